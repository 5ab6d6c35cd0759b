// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/label_text.h"

namespace sc {

namespace {

// Turns author text into a form that cannot break the label grammar, and back. One table of
// characters and their codes drives both directions, so encoding and decoding stay inverse.
// labelTextNeedsEscape decides whether encodeLabelText copies the text or writes the mark and the
// coded characters; decodeLabelText goes by the mark alone.
struct Escape {
    char plain;
    std::string_view coded;
};
constexpr Escape kEscapes[] = {{'%', "%25"}, {'$', "%24"}, {'|', "%7C"}, {',', "%2C"}};

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

bool labelTextNeedsEscape(std::string_view text) {
    // A lone '%' is no reason to escape: "50%" stays as it is, since decoding leaves unmarked text
    // alone.
    return text.find("$sc$") != std::string_view::npos ||
           text.find("$p$") != std::string_view::npos ||
           text.find_first_of("|,") != std::string_view::npos || endsWith(text, "$p") ||
           endsWith(text, "$sc") || text.starts_with(kLabelTextEscapeMark);
}

// For example "a,b%" becomes "$e$a%2Cb%25".
std::string encodeLabelText(std::string_view text) {
    if (!labelTextNeedsEscape(text))
        return std::string(text);
    std::string out(kLabelTextEscapeMark);
    out.reserve(out.size() + text.size() + text.size() / 4);
    for (char c : text) {
        bool escaped = false;
        for (const Escape& e : kEscapes) {
            if (c == e.plain) {
                out += e.coded;
                escaped = true;
                break;
            }
        }
        if (!escaped)
            out += c;
    }
    return out;
}

std::string decodeLabelText(std::string_view label) {
    if (!label.starts_with(kLabelTextEscapeMark))
        return std::string(label);
    std::string_view body = label.substr(kLabelTextEscapeMark.size());
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        bool decoded = false;
        if (body[i] == '%') {
            for (const Escape& e : kEscapes) {
                // The hex digits are matched in either case.
                if (body.size() - i >= 3 && body[i + 1] == e.coded[1] &&
                    (body[i + 2] | 0x20) == (e.coded[2] | 0x20)) {
                    out += e.plain;
                    // With the loop's own increment this passes all three characters, so a decoded
                    // '%' is not read again: "%2524" gives "%24", not "$".
                    i += 2;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out += body[i];
    }
    return out;
}

} // namespace sc
