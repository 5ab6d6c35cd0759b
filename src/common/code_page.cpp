// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/code_page.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace sc {

namespace {

// Converts text between the UTF-8 used in memory and the 8-bit code page used for storage. Both
// public conversions return pure ASCII unchanged and hand everything else to convert, which runs
// iconv and puts a fallback where a character has no counterpart. The code page name is shared
// state behind the mutex, so a change affects only conversions started after it.
std::mutex g_mutex;
std::string g_codePage = "CP1252";

// Converts with iconv, replacing each unconvertible input unit by `fallback`.
// `unit` is the byte length to skip on an invalid input sequence.
std::string convert(std::string_view in, const char* from, const char* to,
                    std::string_view fallback, bool* lossy) {
    // iconv_open takes the target first, the reverse of this function's order. With a name iconv
    // does not know, the input comes back unconverted and is reported as lossy.
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        if (lossy)
            *lossy = true;
        return std::string(in);
    }
    std::string out;
    out.reserve(in.size() * 2);
    char buf[512];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // iconv may have converted a prefix before it stopped, so its output is kept before the
        // result is looked at.
        out.append(buf, size_t(dst - buf));
        if (rc != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one input character and put the fallback.
        if (lossy)
            *lossy = true;
        out.append(fallback);
        size_t skip = 1;
        // One bad character gives one fallback: E4 B8 AD, which CP1252 lacks, is skipped as three
        // bytes for a single '?', while E4 followed by 'A' skips one byte and keeps the 'A'.
        if (std::string_view(from) == "UTF-8") {
            auto c = static_cast<unsigned char>(*src);
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // never skip into or past a following lead byte
            size_t i = 1;
            while (i < skip && i < srcLeft && (static_cast<unsigned char>(src[i]) & 0xC0) == 0x80)
                ++i;
            skip = i;
        }
        if (skip > srcLeft)
            skip = srcLeft;
        src += skip;
        srcLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

} // namespace

void setStoredCodePage(const std::string& iconvName) {
    std::lock_guard lock(g_mutex);
    g_codePage = iconvName;
}

const std::string& storedCodePage() {
    std::lock_guard lock(g_mutex);
    return g_codePage;
}

std::string toStoredText(std::string_view utf8, bool* lossy) {
    if (lossy)
        *lossy = false;
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Relies on the code page keeping ASCII in the bytes below 0x80.
    if (ascii)
        return std::string(utf8);
    return convert(utf8, "UTF-8", storedCodePage().c_str(), "?", lossy);
}

std::string fromStoredText(std::string_view stored) {
    bool ascii = true;
    for (char c : stored)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(stored);
    return convert(stored, storedCodePage().c_str(), "UTF-8", "\xEF\xBF\xBD", nullptr);
}

} // namespace sc
