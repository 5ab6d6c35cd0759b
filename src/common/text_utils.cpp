// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text_utils.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <iconv.h>
#include <memory>
#include <openssl/evp.h>

namespace sc {

namespace {

// Holds stateless text helpers: ASCII case folding, trimming, frame and reading times, shortening,
// hashing, and decoding of 8-bit text. Searches for ASCII characters scan the UTF-8 bytes
// directly, which works because multi-byte sequences contain no byte below 0x80. Shortening must
// not cut a character in two, so it goes through UTF-32 and back. Decoding runs in stages: iconv
// with the requested code page, then 1252 if that page is unknown, then Unicode composition.
std::string encodeUtf8(char32_t c) {
    return QString::fromUcs4(&c, 1).toStdString();
}

std::u32string toCodePoints(std::string_view utf8) {
    std::u32string out;
    for (char32_t c : QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUcs4())
        out += c;
    return out;
}

std::string fromCodePoints(const std::u32string& text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
}

// 8-bit text to UTF-8 through iconv; false when iconv does not know the code
// page. Each byte that starts no valid character becomes U+FFFD.
bool convertWithIconv(std::string_view in, const std::string& codePage, std::string& out) {
    // An unknown code page is the only cause of false; undecodable bytes still give true, with
    // replacements in the output.
    iconv_t cd = iconv_open("UTF-8", codePage.c_str());
    if (cd == iconv_t(-1))
        return false;
    out.clear();
    char buf[512];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        // iconv advances dst and room, so both start afresh each round. The bytes it wrote are
        // appended even after an error, since they belong to characters before the bad one.
        char* dst = buf;
        size_t room = sizeof buf;
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, size_t(dst - buf));
        // E2BIG only means that buf is full. src and left already stand at the unread input, so
        // the next round goes on from there.
        if (rc != size_t(-1) || errno == E2BIG)
            continue;
        // Reached for an invalid sequence or one cut off at the end of the input. Skipping exactly
        // one byte guarantees progress and gives the following byte its own chance to start a
        // character.
        out += "\xEF\xBF\xBD";
        ++src;
        --left;
        // Puts the converter back in its initial state, so the bad sequence does not affect what
        // follows.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

} // namespace

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string formatFrameTime(int64_t frame) {
    // In 64 bits: frame x 1000 overflows 32 bits after about 20 hours.
    const int64_t ms = frame * 1000;
    // ms is 30 times the real milliseconds, which keeps the division by 30 to the end. Frame 1801
    // gives 1801000: 1 minute, 60 % 60 = 0 seconds, 60033 % 1000 = 33, so "01:00.033".
    const int64_t minutes = ms / 1800000;
    const int64_t seconds = (ms / 30000) % 60;
    const int64_t millis = (ms / 30) % 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64, minutes, seconds,
                  millis);
    return text;
}

int computeTextDuration(std::string_view text, int wordsPerMinute) {
    int64_t words = 0;
    if (!text.empty()) {
        const size_t n = text.size();
        size_t j = text.find_first_not_of(' ');
        size_t k = text.find_last_not_of(' ');
        if (j == std::string_view::npos) {
            j = 0;
            k = n - 1;
        }
        if (j < k) {
            words = 1;
            // A space counts only after a non-space, so a run of spaces separates words once: "a
            // b c" has 3 words, which at 180 words per minute take 30 frames.
            for (size_t p = j + 1; p <= k; ++p)
                if (text[p] == ' ' && text[p - 1] != ' ')
                    ++words;
        }
    }
    int64_t frames;
    if (wordsPerMinute <= 0)
        frames = words > 0 ? 300 : 0;
    else
        frames = words * 1800 / wordsPerMinute;
    return int(std::clamp<int64_t>(frames, 15, 300));
}

bool hasNonSpaceText(std::string_view text) {
    return text.find_first_not_of(' ') != std::string_view::npos;
}

std::string trimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::string trimChar(std::string_view text, char32_t c) {
    const std::string unit = encodeUtf8(c);
    // An empty unit would match forever in the loops below without shortening the text.
    if (unit.empty())
        return std::string(text);
    while (text.size() >= unit.size() && text.substr(0, unit.size()) == unit)
        text.remove_prefix(unit.size());
    while (text.size() >= unit.size() && text.substr(text.size() - unit.size()) == unit)
        text.remove_suffix(unit.size());
    return std::string(text);
}

std::string ellipsizeMiddle(std::string_view text, int maxWidth, const TextWidthFunction& width) {
    std::string whole(text);
    if (width(whole) <= maxWidth)
        return whole;
    // Cutting works on code points, so no UTF-8 sequence is split.
    const std::u32string chars = toCodePoints(text);
    std::u32string left = chars.substr(0, chars.size() / 2);
    std::u32string right = chars.substr(chars.size() / 2);
    bool fromRight = true;
    // Characters go alternately from the inner ends, the right half first: "abc...def",
    // "abc...ef", "ab...ef". The loop also stops when one half is empty, so the result can still
    // be wider than maxWidth.
    while (!left.empty() && !right.empty()) {
        if (width(fromCodePoints(left) + "..." + fromCodePoints(right)) <= maxWidth)
            break;
        if (fromRight)
            right.erase(0, 1);
        else
            left.pop_back();
        fromRight = !fromRight;
    }
    return fromCodePoints(left) + "..." + fromCodePoints(right);
}

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty string, which callers can tell from a real one by its length.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string getEndActionName(int code) {
    static const char* const names[] = {"None",        "Continue",  "Go To Scene",
                                        "Go To Movie", "Go To URL", "Send E-Mail",
                                        "Close Movie", "Run EXE",   "JavaScript"};
    // The upper bound has to match the last index of names; a new name needs both changed.
    if (code < 0 || code > 8)
        return {};
    return names[code];
}

std::string ansiToWideByCodePage(std::string_view bytes, int codePage) {
    QString text;
    // Byte 0x41 becomes U+F041, while bytes below 0x20, such as tab and line feed, keep their own
    // value.
    if (codePage == 42) {
        // The symbol code page puts its printable bytes in the private-use
        // block U+F020..U+F0FF.
        for (unsigned char b : bytes)
            text += QChar(b >= 0x20 ? char16_t(0xF000 + b) : char16_t(b));
    } else {
        std::string utf8;
        if (!convertWithIconv(bytes, "CP" + std::to_string(codePage), utf8))
            convertWithIconv(bytes, "CP1252", utf8);
        text = QString::fromStdString(utf8);
    }
    // Some code pages store accents as separate combining characters; composing turns e plus
    // U+0301 into the single U+00E9.
    return text.normalized(QString::NormalizationForm_C).toStdString();
}

std::string helpPageUrl(std::string_view pageId, std::string_view language,
                        std::string_view englishAddress, std::string_view frenchAddress) {
    const bool french = QString::fromUtf8(language.data(), qsizetype(language.size()))
                            .compare(QLatin1String("french"), Qt::CaseInsensitive) == 0;
    std::string url(french ? frenchAddress : englishAddress);
    // Encoding keeps characters such as & or # in the id from changing the address: "a b" is
    // appended as "a%20b".
    url += QUrl::toPercentEncoding(QString::fromUtf8(pageId.data(), qsizetype(pageId.size())))
               .toStdString();
    return url;
}

} // namespace sc
