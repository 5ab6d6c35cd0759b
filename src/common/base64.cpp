// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base64.h"

namespace sc {

namespace {

// Converts bytes to padded Base64 text and back. Encoding packs three bytes into a 24-bit number
// and looks up its four 6-bit digits in this table; decoding reverses that through sextet, whose
// ranges must agree with the table's order. The string and vector wrappers size their buffers with
// the length functions and then call the buffer versions, so a length formula and the loop that
// fills the buffer have to change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, or -1.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

size_t calcBase64EncodedLength(size_t byteCount) {
    // Adding 2 rounds the division up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters, and
    // 0 bytes give 0.
    return (byteCount + 2) / 3 * 4;
}

size_t calcBase64DecodedLength(std::string_view text) {
    const size_t n = text.size();
    if (n == 0 || n % 4 != 0)
        return 0;
    size_t bytes = n / 4 * 3;
    // The second to last character is tested first because "xx==" ends in '=' too. "TQ==" gives 3
    // - 2 = 1 byte.
    if (text[n - 2] == '=')
        bytes -= 2;
    else if (text[n - 1] == '=')
        bytes -= 1;
    return bytes;
}

void encodeBase64Buffer(const void* data, size_t size, char* out) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // The first byte goes into the high bits: 4D 61 6E splits into 19, 22, 5, 46, which is
        // "TWFu".
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    const size_t rest = size - i;
    if (rest == 1) {
        // Eight bits fill one digit and the top two bits of the next; the rest stay zero, so 4D
        // becomes "TQ==".
        const uint32_t v = uint32_t(p[i]) << 16;
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (rest == 2) {
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = '=';
    }
}

std::string encodeBase64(const void* data, size_t size) {
    std::string out(calcBase64EncodedLength(size), '\0');
    encodeBase64Buffer(data, size, out.data());
    return out;
}

bool decodeBase64Buffer(std::string_view text, uint8_t* out, size_t outCapacity, size_t* written) {
    const size_t need = calcBase64DecodedLength(text);
    // Empty text also has a need of 0, so it fails here. Checking the capacity first is what
    // bounds the writes in the loop.
    if (need == 0 || need > outCapacity)
        return false;
    const size_t groups = text.size() / 4;
    size_t o = 0;
    for (size_t g = 0; g < groups; ++g) {
        const char* c = text.data() + g * 4;
        const bool last = g + 1 == groups;
        const int a = sextet(c[0]);
        const int b = sextet(c[1]);
        if (a < 0 || b < 0)
            return false;
        // A -1 here may still be legal padding, so these two are judged only once the padding is
        // known.
        int d2 = sextet(c[2]);
        int d3 = sextet(c[3]);
        // Padding only in the last group: "xx==" ends after one byte,
        // "xxx=" after two.
        const bool pad2 = last && c[2] == '=' && c[3] == '=';
        const bool pad3 = last && !pad2 && c[3] == '=';
        // "TQ=A" fails because its third character is '=' without pad2, and '=' in an earlier
        // group fails because last is false.
        if ((d2 < 0 && !pad2) || (d3 < 0 && !pad2 && !pad3))
            return false;
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(d2 < 0 ? 0 : d2) << 6 |
                           uint32_t(d3 < 0 ? 0 : d3);
        out[o++] = uint8_t(v >> 16);
        if (!pad2)
            out[o++] = uint8_t(v >> 8);
        if (!pad2 && !pad3)
            out[o++] = uint8_t(v);
    }
    if (written)
        *written = o;
    return true;
}

std::vector<uint8_t> decodeBase64(std::string_view text) {
    std::vector<uint8_t> out(calcBase64DecodedLength(text));
    if (out.empty() || !decodeBase64Buffer(text, out.data(), out.size()))
        return {};
    return out;
}

} // namespace sc
