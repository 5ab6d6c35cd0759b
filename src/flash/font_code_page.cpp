// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/font_code_page.h"

#include "common/code_page.h"
#include "common/vocabulary.h"

#include <cerrno>
#include <iconv.h>

namespace sc {

namespace {

// Converts text between UTF-8, UTF-16 and the 8-bit code pages that fonts use. The Unicode forms
// are decoded and encoded by hand, one code point at a time, while code pages go through iconv,
// except the symbol one, which is plain arithmetic. Input that cannot be converted is replaced
// instead of ending the conversion: by U+FFFD on the way to Unicode, by '?' on the way to bytes.
// The functions share no state, so a converter lives for one call only.
constexpr char16_t kReplacement = 0xFFFD;

// 1361 goes by a name of its own; the rest are built from the number, so 1252 gives "CP1252". A
// name iconv does not know shows up later as a converter that is not ok().
std::string iconvName(uint16_t codePage) {
    if (codePage == 1361)
        return "JOHAB";
    return "CP" + std::to_string(codePage);
}

// Owns one iconv descriptor. A failed iconv_open leaves the value -1, which must not reach
// iconv_close, hence the test in the destructor.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from)
        : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok())
            iconv_close(m_cd);
    }
    // Two copies would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != iconv_t(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Expects at most U+10FFFF. U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and
// its low ten bits 0x200 give 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid or overlong
// sequences and surrogates give U+FFFD and consume one byte.
char32_t nextCodePoint(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text is refused before its trail bytes are read.
    if (len == 0 || i + size_t(len) > text.size()) {
        ++i;
        return kReplacement;
    }
    // The mask strips the length bits of the lead byte. E2 82 AC has length 3 and mask 0x0F, so cp
    // runs 0x2, 0x82, 0x20AC.
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char t = byte(i + size_t(k));
        if ((t & 0xC0) != 0x80) {
            // Only the lead byte is passed over, so a good character right behind a broken
            // sequence is still decoded.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += size_t(len);
    return cp;
}

// Encodes surrogates without complaint, so the caller has to replace them first.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

uint16_t codePageOfCharset(uint16_t charset) {
    return charsetToCodePage(charset);
}

std::u16string ansiToWide(std::string_view text, uint16_t codePage) {
    std::u16string out;
    out.reserve(text.size());
    if (codePage == kSymbolCodePage) {
        for (char c : text)
            out += char16_t(0xF000 + static_cast<unsigned char>(c));
        return out;
    }
    Iconv cd("UTF-16LE", iconvName(codePage));
    // Without a converter only ASCII is certain.
    if (!cd.ok()) {
        for (char c : text)
            out += static_cast<unsigned char>(c) < 0x80 ? char16_t(c) : kReplacement;
        return out;
    }
    char* src = const_cast<char*>(text.data());
    size_t srcLeft = text.size();
    // Room for 256 UTF-16 units. Longer text takes several rounds: E2BIG only means the buffer is
    // full, and src already stands where the next round goes on.
    char buf[512];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
        // Drained before the error is looked at, so that the characters converted ahead of a bad
        // byte come out ahead of its U+FFFD.
        for (char* p = buf; p + 1 < dst; p += 2)
            out +=
                char16_t(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
        if (rc == size_t(-1) && errno != E2BIG) {
            // An undefined byte, or a lead byte without its trail byte.
            out += kReplacement;
            ++src;
            --srcLeft;
        }
    }
    return out;
}

std::string wideToAnsi(std::u16string_view text, uint16_t codePage, bool* lossy) {
    if (lossy)
        *lossy = false;
    std::string out;
    out.reserve(text.size());
    // A genuine '?' in the text looks the same in the output; only the flag tells them apart.
    auto lost = [&] {
        out += '?';
        if (lossy)
            *lossy = true;
    };
    if (codePage == kSymbolCodePage) {
        for (char16_t c : text) {
            // U+F041 and U+0041 both become byte 0x41, so the way back through ansiToWide always
            // gives the U+F000 form.
            if (c >= 0xF000 && c <= 0xF0FF)
                out += char(c - 0xF000);
            else if (c < 0x100)
                out += char(c);
            else
                lost();
        }
        return out;
    }
    Iconv cd(iconvName(codePage), "UTF-16LE");
    // One character at a time, so that an unconvertible one is replaced
    // without losing its neighbours; a surrogate pair travels together.
    for (size_t i = 0; i < text.size();) {
        // An unpaired surrogate stays a single unit.
        size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                           ? 2
                           : 1;
        char in[4];
        for (size_t k = 0; k < units; ++k) {
            // Low byte first, to agree with the "UTF-16LE" the converter was opened with.
            in[2 * k] = char(text[i + k] & 0xFF);
            in[2 * k + 1] = char(text[i + k] >> 8);
        }
        // Advanced before converting because the failure branches use continue; from here on the
        // character's last unit is text[i - 1].
        i += units;
        if (!cd.ok()) {
            if (units == 1 && text[i - 1] < 0x80)
                out += char(text[i - 1]);
            else
                lost();
            continue;
        }
        char* src = in;
        size_t srcLeft = 2 * units;
        char buf[16];
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        if (iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0) {
            // Puts the converter back into its initial state, so a failed character cannot affect
            // the next one.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            lost();
            continue;
        }
        out.append(buf, size_t(dst - buf));
    }
    return out;
}

uint16_t charToCodePageCode(char16_t c, uint16_t codePage) {
    bool lossy = false;
    // The flag decides, not the byte, so a real '?' still yields 0x3F.
    std::string bytes = wideToAnsi(std::u16string_view(&c, 1), codePage, &lossy);
    if (lossy || bytes.empty() || bytes.size() > 2)
        return 0;
    if (bytes.size() == 1)
        return static_cast<unsigned char>(bytes[0]);
    // Bytes 82 A0 give 0x82A0.
    return uint16_t(static_cast<unsigned char>(bytes[0]) << 8 |
                    static_cast<unsigned char>(bytes[1]));
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        appendUtf16(out, nextCodePoint(utf8, i));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string textToFontChars(std::string_view utf8, uint16_t codePage) {
    if (codePage != kSymbolCodePage)
        return utf8ToUtf16(utf8);
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        // Kept so that the character's own UTF-8 bytes can be handed to toStoredText.
        size_t start = i;
        char32_t cp = nextCodePoint(utf8, i);
        if (cp < 0x80) {
            out += char16_t(0xF000 + cp);
        } else if (cp >= 0xF000 && cp <= 0xF0FF) {
            out += char16_t(cp);
        } else {
            // The byte the stored text keeps for this character.
            bool lossy = false;
            std::string stored = toStoredText(utf8.substr(start, i - start), &lossy);
            // A stored byte 0xE9 becomes U+F0E9; a character without a single-byte form keeps its
            // own code point.
            if (!lossy && stored.size() == 1)
                out += char16_t(0xF000 + static_cast<unsigned char>(stored[0]));
            else
                appendUtf16(out, cp);
        }
    }
    return out;
}

} // namespace sc
