// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/speech_engine.h"

#include "common/byte_order.h"
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "platform/atomic_file.h"
#include "platform/resampler.h"
#include "platform/speech_synth.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <system_error>

namespace sc {

// ---------------------------------------------------------------------------
// Viseme track

void TTTSVisemeGrabber::handleViseme(int32_t streamPosition, uint8_t currentViseme) {
    // Events are kept in call order, and buildVisemeArray walks them from the back, so calls must
    // come with ascending positions. Positions are byte offsets into the WAV's sample data, not
    // sample numbers.
    m_events.push_back({currentViseme, streamPosition});
}

// Has to be called after the last shape: the end position alone sets the length of the track, and
// zero or less gives an empty one.
void TTTSVisemeGrabber::handleEndStream(int32_t streamPosition) {
    m_endPosition = streamPosition;
    m_done = true;
}

// Turns the shapes' byte positions into one entry per video frame. The first pass gives every
// frame the shape sounding in it, the second softens the changes. A missing byte rate or an empty
// stream gives an empty track.
TVisemeDataArray buildVisemeArray(const TTTSVisemeGrabber& grabber, int bytesPerSecond) {
    TVisemeDataArray track;
    if (bytesPerSecond <= 0 || grabber.endPosition() <= 0)
        return track;
    // The length is rounded to the nearest frame while the starts below are cut down. If a frame
    // spans 100 bytes, a stream of 140 bytes has one frame and one of 160 bytes has two.
    const double frames =
        static_cast<double>(grabber.endPosition()) * kVisemeFramesPerSec / bytesPerSecond;
    const auto count = static_cast<int64_t>(std::nearbyint(frames));
    if (count <= 0)
        return track;
    track.assign(static_cast<size_t>(count), TVisemeData{});

    // From the last shape back: each holds its frames up to the one before
    // the next shape's start.
    int64_t last = count - 1;
    const auto& events = grabber.events();
    // Example with 5 frames and shapes starting at frames 0, 3 and 3: the last fills 3 to 4, the
    // middle one finds its range used up and writes nothing, the first fills 0 to 2. Of several
    // shapes starting in one frame the latest therefore wins, and frames before the first shape
    // keep the default entry.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        const int64_t start = static_cast<int64_t>(std::max<int32_t>(it->position, 0)) *
                              kVisemeFramesPerSec / bytesPerSecond;
        // A start can lie at or past the rounded-down length, which leaves `last` beyond the track
        // too, so the bound is taken again for each shape.
        for (int64_t f = start; f <= std::min(last, count - 1); ++f)
            track[static_cast<size_t>(f)].viseme = it->viseme;
        last = start - 1;
    }

    // Blend the two frames of every change; the primary shapes stay.
    for (size_t d = 0; d + 1 < track.size(); ++d) {
        const uint8_t a = track[d].viseme;
        const uint8_t b = track[d + 1].viseme;
        // A shape that lasts one frame is written twice. For a, b, c the middle frame first
        // becomes b with a, then b with c, so only the blend with its successor stays. The
        // comparison still works because the first field keeps the frame's own shape.
        if (a != b) {
            track[d] = {a, 50, b, 50};
            track[d + 1] = {b, 50, a, 50};
        }
    }
    return track;
}

namespace {

// Reads one UTF-8 code point; malformed bytes come back one at a time.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    // The caller must pass an index inside the text. The index moves by at least one byte on every
    // path, which is what ends the loops that call this.
    const auto c = static_cast<unsigned char>(s[i]);
    int len = 1;
    char32_t cp = c;
    if (c >= 0xF0 && c < 0xF8) {
        len = 4;
        cp = c & 0x07;
    } else if (c >= 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xC0) {
        len = 2;
        cp = c & 0x1F;
    }
    // Catches ASCII and stray continuation bytes (length 1), the bytes from 0xF8 up, which the
    // 0xE0 branch above also takes in, and a sequence cut off by the end of the text.
    if (len == 1 || c >= 0xF8 || i + len > s.size()) {
        ++i;
        return c;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is used up, so the byte that broke the sequence is read again on its
        // own: C3 41 gives U+00C3 and then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        // Each continuation byte adds six bits: C3 A6 starts with 3 and becomes 3 * 64 + 0x26 =
        // 0xE6, which is æ.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

// Writes the shortest form for the value, the reverse of nextCodePoint: 0xE6 becomes C3 A6. It
// does not check for surrogates; appendEscaped keeps those out of the markup.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Marks that change how a sound is said but not the shape of the mouth.
bool isPhoneticModifier(char32_t cp) {
    // Dropping tie bars lets an affricate written with U+0361 between its letters match the
    // table's plain two-letter entry.
    return (cp >= 0x0300 && cp <= 0x036F) || // combining diacritics and tie bars
           (cp >= 0x02B0 && cp <= 0x02FF) || // modifier letters: stress, length, ʰ ʲ ʷ
           (cp >= 0x1DC0 && cp <= 0x1DFF) || cp == 0x203F || cp == 0x035C || cp == '\'' ||
           cp == ',' || cp == ':' || cp == '-' || cp == '.' || (cp >= '0' && cp <= '9');
}

// The sound is UTF-8, so its size counts bytes rather than letters; visemeOfPhoneme compares
// lengths in that unit.
struct PhonemeShape {
    std::string_view ipa;
    uint8_t viseme;
};

// IPA sounds by mouth shape: 1 ae ax ah, 2 aa, 3 ao, 4 ey eh uh, 5 er,
// 6 y iy ih ix, 7 w uw, 8 ow, 9 aw, 10 oy, 11 ay, 12 h, 13 r, 14 l, 15 s z,
// 16 sh ch jh zh, 17 th dh, 18 f v, 19 d t n, 20 k g ng, 21 p b m.
// Diphthongs and affricates are listed whole; the longest match wins.
constexpr std::array kPhonemeShapes = std::to_array<PhonemeShape>({
    {"_", 0},   {"æ", 1},   {"ə", 1},   {"ʌ", 1},   {"ɐ", 1},   {"ɘ", 1},   {"ɑ", 2},   {"a", 2},
    {"ɒ", 3},   {"ɔ", 3},   {"e", 4},   {"ɛ", 4},   {"ʊ", 4},   {"ø", 4},   {"œ", 4},   {"ɤ", 4},
    {"ɶ", 4},   {"ɜ", 5},   {"ɚ", 5},   {"ɝ", 5},   {"ɞ", 5},   {"i", 6},   {"ɪ", 6},   {"ɨ", 6},
    {"ᵻ", 6},   {"j", 6},   {"ʝ", 6},   {"y", 7},   {"ʏ", 7},   {"u", 7},   {"ʉ", 7},   {"ɯ", 7},
    {"w", 7},   {"ʍ", 7},   {"ɥ", 7},   {"ɰ", 7},   {"o", 8},   {"ɵ", 8},   {"oʊ", 8},  {"əʊ", 8},
    {"ɔʊ", 8},  {"aʊ", 9},  {"ɑʊ", 9},  {"æʊ", 9},  {"ɐʊ", 9},  {"ɔɪ", 10}, {"oɪ", 10}, {"ɔy", 10},
    {"aɪ", 11}, {"ɑɪ", 11}, {"ʌɪ", 11}, {"ɐɪ", 11}, {"æɪ", 11}, {"h", 12},  {"ɦ", 12},  {"ʔ", 12},
    {"ħ", 12},  {"ʕ", 12},  {"r", 13},  {"ɹ", 13},  {"ɾ", 13},  {"ʁ", 13},  {"ʀ", 13},  {"ɻ", 13},
    {"ɽ", 13},  {"ɺ", 13},  {"l", 14},  {"ɫ", 14},  {"ɬ", 14},  {"ɮ", 14},  {"ʎ", 14},  {"ɭ", 14},
    {"ʟ", 14},  {"s", 15},  {"z", 15},  {"ts", 15}, {"dz", 15}, {"ʃ", 16},  {"ʒ", 16},  {"tʃ", 16},
    {"dʒ", 16}, {"ɕ", 16},  {"ʑ", 16},  {"tɕ", 16}, {"dʑ", 16}, {"ʂ", 16},  {"ʐ", 16},  {"tʂ", 16},
    {"dʐ", 16}, {"ç", 16},  {"θ", 17},  {"ð", 17},  {"f", 18},  {"v", 18},  {"ɸ", 18},  {"β", 18},
    {"ʋ", 18},  {"ɱ", 18},  {"pf", 18}, {"t", 19},  {"d", 19},  {"n", 19},  {"ʈ", 19},  {"ɖ", 19},
    {"ɳ", 19},  {"ɲ", 19},  {"ɗ", 19},  {"k", 20},  {"g", 20},  {"ɡ", 20},  {"ŋ", 20},  {"x", 20},
    {"ɣ", 20},  {"q", 20},  {"ɢ", 20},  {"χ", 20},  {"c", 20},  {"ɟ", 20},  {"ɠ", 20},  {"ɴ", 20},
    {"p", 21},  {"b", 21},  {"m", 21},  {"ɓ", 21},  {"ʙ", 21},
});

// Shape of a sound the table does not know: teeth slightly apart.
constexpr uint8_t kNeutralViseme = 19;

} // namespace

// Reduces a phoneme name to its bare letters and takes the table entry that is the longest prefix
// of them. A stressed "ˈaɪə" becomes "aɪə"; "a" matches with 1 byte and "aɪ" with 3, so the result
// is 11. Letters after the matched prefix have no effect.
uint8_t visemeOfPhoneme(std::string_view ipa) {
    std::string base;
    for (size_t i = 0; i < ipa.size();) {
        char32_t cp = nextCodePoint(ipa, i);
        if (isPhoneticModifier(cp))
            continue;
        if (cp >= 'A' && cp <= 'Z')
            cp = cp - 'A' + 'a';
        appendUtf8(base, cp);
    }
    // A name made only of marks has no mouth shape of its own and gets 0, the same as "_".
    if (base.empty())
        return 0;
    size_t bestLength = 0;
    uint8_t best = kNeutralViseme;
    for (const PhonemeShape& s : kPhonemeShapes) {
        // The strict comparison makes the result independent of the table's order as long as no
        // sound is listed twice with different shapes. With no match the neutral shape stays.
        if (s.ipa.size() > bestLength && base.starts_with(s.ipa)) {
            bestLength = s.ipa.size();
            best = s.viseme;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Speech markup

namespace {

// A tag as parseTag read it. `closing` and `empty` are never both set, and attribute values are
// kept raw, with entities not decoded.
struct MarkupTag {
    std::string name; // lower case
    bool closing = false;
    bool empty = false;                            // <name ... />
    std::map<std::string, std::string> attributes; // names in lower case
    size_t end = 0;                                // index after '>'
};

// The cast matters: the character functions are undefined for negative values, which bytes of
// UTF-8 text are where char is signed.
bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == ':';
}

// Parses a tag at `pos` ('<'); nullopt when the text there is not one.
std::optional<MarkupTag> parseTag(std::string_view text, size_t pos) {
    // Whatever fails here is no error: the caller then writes the '<' as ordinary text. In "a < b"
    // a space follows the sign, so the result is nullopt and the sign is spoken text.
    MarkupTag tag;
    size_t i = pos + 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    if (i >= text.size() || !isNameStart(text[i]))
        return std::nullopt;
    const size_t nameStart = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    tag.name = lowerAscii(std::string(text.substr(nameStart, i - nameStart)));
    auto skipSpace = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    for (;;) {
        // Remembers where the blanks should begin. An attribute must be set off by white space, so
        // speed="1"absspeed="2" with nothing between makes the whole tag plain text.
        const size_t before = i;
        skipSpace();
        if (i >= text.size())
            return std::nullopt;
        if (text[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        // A closing tag cannot also be self-closing: with both slashes it fails at the next test.
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>' && !tag.closing) {
            tag.empty = true;
            tag.end = i + 2;
            return tag;
        }
        if (tag.closing || i == before || !isNameStart(text[i]))
            return std::nullopt;
        const size_t attrStart = i;
        while (i < text.size() && isNameChar(text[i]))
            ++i;
        std::string attr = lowerAscii(std::string(text.substr(attrStart, i - attrStart)));
        skipSpace();
        if (i >= text.size() || text[i] != '=')
            return std::nullopt;
        ++i;
        skipSpace();
        // Quotes are required, so speed=5 is not accepted. Either kind will do, and the other kind
        // may then occur inside the value.
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            return std::nullopt;
        const char quote = text[i++];
        // A '<' inside the value is refused, because a forgotten closing quote would otherwise run
        // on to a quote in a later tag and swallow the text between.
        const size_t close = text.find(quote, i);
        if (close == std::string_view::npos ||
            text.substr(i, close - i).find('<') != std::string_view::npos)
            return std::nullopt;
        // Of an attribute given twice, the last value counts.
        tag.attributes[attr] = std::string(text.substr(i, close - i));
        i = close + 1;
    }
}

// A whole-number attribute, clamped to [low, high]; nullopt when it is
// missing or not a number.
std::optional<int> intAttribute(const MarkupTag& tag, std::initializer_list<const char*> names,
                                int low, int high) {
    // The names are tried in order and the first one present decides, even when its value is
    // unusable: speed="x" with absspeed="3" gives nullopt, not 3.
    for (const char* name : names) {
        auto it = tag.attributes.find(name);
        if (it == tag.attributes.end())
            continue;
        std::string_view v = it->second;
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front())))
            v.remove_prefix(1);
        // from_chars accepts a minus sign but no plus sign, so the plus is taken off first.
        if (!v.empty() && v.front() == '+')
            v.remove_prefix(1);
        long long value = 0;
        // Parsing stops at the first character that is no digit, and the rest is ignored: "7.9"
        // gives 7.
        const std::errc ec = std::from_chars(v.data(), v.data() + v.size(), value).ec;
        // A number too long for 64 bits is clamped like any other, by its sign. This error means
        // digits were read, so the view is not empty here.
        if (ec == std::errc::result_out_of_range)
            return v.front() == '-' ? low : high;
        if (ec != std::errc())
            return std::nullopt;
        return static_cast<int>(std::clamp<long long>(value, low, high));
    }
    return std::nullopt;
}

// All text of the input passes through here on its way into the markup, decoded entities included,
// so that none of it can be taken for a tag.
void appendEscaped(std::string& out, char32_t cp) {
    switch (cp) {
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '&':
        out += "&amp;";
        break;
    case '"':
        out += "&quot;";
        break;
    default:
        // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage
        // return, and no surrogates. A space takes their place, which keeps the words on both
        // sides apart.
        if (cp == 0 || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r'))
            out += ' ';
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            out += ' ';
        else
            appendUtf8(out, cp);
    }
}

// Decodes an entity at `pos` ('&'); nullopt when there is none.
std::optional<char32_t> parseEntity(std::string_view text, size_t pos, size_t& end) {
    // The limit leaves room for the longest code point: "&#x10FFFF;" has its semicolon 9 places
    // after the ampersand. It also keeps a lone ampersand from pairing with a semicolon far on in
    // the text.
    const size_t semi = text.find(';', pos);
    if (semi == std::string_view::npos || semi - pos > 10)
        return std::nullopt;
    const std::string_view body = text.substr(pos + 1, semi - pos - 1);
    // Set before the body is checked, so the value means something only when a code point is
    // returned.
    end = semi + 1;
    // The names are matched exactly, so "&LT;" is no entity and stays text.
    static const std::map<std::string_view, char32_t> named = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    if (auto it = named.find(body); it != named.end())
        return it->second;
    if (body.size() < 2 || body[0] != '#')
        return std::nullopt;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return std::nullopt;
        // Testing after each digit also rules out overflow, since the value never exceeds 0x10FFFF
        // before it is multiplied. "&#65;" goes 6, then 65, which is 'A'.
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    return value;
}

// A percentage for SSML prosody.
std::string percent(double value) {
    // Rounded rather than cut, so 111.6 becomes "112%".
    return std::to_string(static_cast<int>(std::nearbyint(value))) + "%";
}

} // namespace

// Translates the markup in one pass. Known tags become SSML elements or vanish, everything else is
// escaped text. End tags are taken from the stack of open scopes and not from the input, so the
// output nests properly even where the input does not. Speed 10 around "hi" gives a prosody
// element of rate 300% around "hi", all inside the speak element.
std::string speechMarkupToSsml(std::string_view text) {
    // Open scopes of the input; each holds the SSML end tags to write when
    // it ends. The first is the whole text, which holds the effect of empty
    // rate, pitch and volume tags given outside any element.
    struct Scope {
        std::string name;
        std::vector<std::string> closers;
    };
    // The scope of the whole text has no name and is skipped by the search for a closing tag, so
    // the stack never runs empty before the end.
    std::vector<Scope> scopes(1);
    std::string out = "<speak>";

    auto closeScope = [&](Scope& scope) {
        // Last opened, first closed: the end tags were stored in the order in which their elements
        // were opened.
        for (auto it = scope.closers.rbegin(); it != scope.closers.rend(); ++it)
            out += *it;
    };

    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            std::optional<MarkupTag> tag = parseTag(text, i);
            static const std::array<std::string_view, 13> known = {
                "silence",  "rate",     "pitch",   "volume", "emph", "spell", "pron",
                "bookmark", "partofsp", "context", "voice",  "lang", "sapi"};
            // A well-formed tag with any other name counts as text, and its characters go out
            // escaped one by one.
            if (tag && std::find(known.begin(), known.end(), tag->name) != known.end()) {
                i = tag->end;
                if (tag->closing) {
                    // Searches from the innermost scope outwards and ends everything opened inside
                    // the match along with it. If emph is still open when rate is closed, the
                    // emphasis ends first, then the prosody; the later closing emph finds no scope
                    // and is dropped.
                    for (size_t s = scopes.size(); s-- > 1;) {
                        if (scopes[s].name != tag->name)
                            continue;
                        while (scopes.size() > s) {
                            closeScope(scopes.back());
                            scopes.pop_back();
                        }
                        break;
                    }
                    continue;
                }
                std::string open;
                std::string closer;
                if (tag->name == "silence") {
                    // Without a usable length nothing is written. Longer pauses are cut to the
                    // limit on a whole speech.
                    if (auto ms = intAttribute(*tag, {"msec"}, 0, kMaxSpeechSeconds * 1000))
                        out += "<break time=\"" + std::to_string(*ms) + "ms\"/>";
                    continue; // never a container
                } else if (tag->name == "rate") {
                    // Both spellings are treated alike, with `speed` taking precedence.
                    if (auto v = intAttribute(*tag, {"speed", "absspeed"}, -10, 10)) {
                        // Each step of -10..10 is a tenth of a factor of three.
                        const double factor = std::pow(3.0, *v / 10.0);
                        // Speed 0 gives 100%, 1 gives 112%, 10 gives 300% and -10 gives 33%.
                        open = "<prosody rate=\"" + percent(100 * factor) + "\">";
                        closer = "</prosody>";
                    }
                } else if (tag->name == "pitch") {
                    if (auto v = intAttribute(*tag, {"middle", "absmiddle"}, -10, 10)) {
                        // A semitone per step.
                        const double factor = std::pow(2.0, *v / 12.0);
                        // Twelve steps would double the pitch; the limits of 10 and -10 give 178%
                        // and 56%.
                        open = "<prosody pitch=\"" + percent(100 * factor) + "\">";
                        closer = "</prosody>";
                    }
                } else if (tag->name == "volume") {
                    if (auto v = intAttribute(*tag, {"level"}, 0, 100)) {
                        open = "<prosody volume=\"" + percent(*v) + "\">";
                        closer = "</prosody>";
                    }
                } else if (tag->name == "emph" && !tag->empty) {
                    open = "<emphasis>";
                    closer = "</emphasis>";
                } else if (tag->name == "spell" && !tag->empty) {
                    open = "<say-as interpret-as=\"characters\">";
                    closer = "</say-as>";
                }
                // Both strings are still empty for tags that are recognized but have no SSML form
                // here, such as bookmark or voice, and for a setting whose attribute is missing or
                // not a number.
                out += open;
                // The end tag goes to the enclosing scope: an empty rate tag inside emph opens a
                // prosody element that is closed just before the emphasis ends.
                if (tag->empty) {
                    // An empty setting tag lasts to the end of its element.
                    if (!closer.empty())
                        scopes.back().closers.push_back(closer);
                } else {
                    // Pushed even with nothing to close, so that the tag's own closing tag finds
                    // it. Otherwise the end of an inner rate without attributes would end an outer
                    // rate too early.
                    Scope scope{tag->name, {}};
                    if (!closer.empty())
                        scope.closers.push_back(closer);
                    scopes.push_back(std::move(scope));
                }
                continue;
            }
            // Only the sign itself is used up; the characters after it are read as text on the
            // next rounds.
            appendEscaped(out, '<');
            ++i;
            continue;
        }
        if (text[i] == '&') {
            size_t end = 0;
            if (auto cp = parseEntity(text, i, end)) {
                appendEscaped(out, *cp);
                i = end;
            } else {
                // An ampersand that starts no entity stands for itself, so "R&D" needs no escaping
                // by the user.
                appendEscaped(out, '&');
                ++i;
            }
            continue;
        }
        appendEscaped(out, nextCodePoint(text, i));
    }
    // Ends the elements the input left open, and last those opened by empty tags at the top level.
    while (!scopes.empty()) {
        closeScope(scopes.back());
        scopes.pop_back();
    }
    out += "</speak>";
    return out;
}

// ---------------------------------------------------------------------------
// Speaking

namespace {

SpeechSynth& synthOf(const TTSEnvironment& env) {
    return env.synth ? *env.synth : systemSpeechSynth();
}

// Without settings in the environment all calls share this one object, so a voice stored by
// pickVoice is seen by later calls.
TProgramSettings& settingsOf(const TTSEnvironment& env) {
    static TProgramSettings defaults;
    return env.settings ? *env.settings : defaults;
}

// Audio of one speaking call at the WAV rate, with its mouth shapes.
struct SpokenText {
    std::vector<int16_t> samples;
    TTTSVisemeGrabber grabber;
    std::vector<int64_t> wordSamples; // where each word begins, at the WAV rate
};

// Synthesizes the text and brings samples, shapes and word starts to the WAV rate. On false
// `spoken` may already hold samples, so callers must discard it.
bool speak(const std::string& text, int volume, const TTSEnvironment& env, SpokenText& spoken) {
    SpeechSynth& synth = synthOf(env);
    if (!synth.isAvailable())
        return false;
    SpeechRequest request;
    request.text = speechMarkupToSsml(text);
    request.markup = true;
    request.voice = selectConfiguredVoice(env);
    request.volume = volume;
    // Counted at the synthesizer's own rate, and widened to 64 bits before the multiplication. The
    // length is tested again below, after resampling.
    request.maxSamples = static_cast<int64_t>(synth.sampleRate()) * kMaxSpeechSeconds;
    request.cancelled = env.cancelled;

    SpeechSynthesis synthesis;
    if (synth.synthesize(request, synthesis) != SpeechStatus::Ok || synthesis.sampleRate <= 0)
        return false;

    const int rate = synthesis.sampleRate;
    if (rate == kSpeechWaveRate) {
        spoken.samples = std::move(synthesis.samples);
    } else {
        KResampler resampler(rate, kSpeechWaveRate);
        if (!resampler.isValid())
            return false;
        // The extra 64 samples are slack for rounding and for what the flush adds; the size is
        // only a hint.
        spoken.samples.reserve(synthesis.samples.size() * kSpeechWaveRate / rate + 64);
        resampler.resample(synthesis.samples.data(), static_cast<int>(synthesis.samples.size()),
                           spoken.samples);
        // Gets out what the resampler still holds back; without it the end of the speech could be
        // missing.
        resampler.flush(spoken.samples);
    }
    if (spoken.samples.size() > static_cast<size_t>(kSpeechWaveRate) * kMaxSpeechSeconds)
        return false;

    const auto total = static_cast<int64_t>(spoken.samples.size());
    // Converts a position from the synthesis rate to the WAV rate: sample 11025 at 22050 Hz
    // becomes 24000. The clamp keeps marks at the very end inside the audio, whose resampled
    // length need not match the exact ratio.
    const auto atWaveRate = [&](int64_t sample) {
        return std::clamp(static_cast<int64_t>(
                              std::nearbyint(static_cast<double>(sample) * kSpeechWaveRate / rate)),
                          int64_t{0}, total);
    };
    // Doubled because the grabber counts bytes and a sample has two, matching the byte rate later
    // given to buildVisemeArray.
    for (const SpeechPhoneme& p : synthesis.phonemes)
        spoken.grabber.handleViseme(static_cast<int32_t>(atWaveRate(p.sample) * 2),
                                    visemeOfPhoneme(p.name));
    for (const SpeechWord& w : synthesis.words)
        spoken.wordSamples.push_back(atWaveRate(w.sample));
    spoken.grabber.handleEndStream(static_cast<int32_t>(total * 2));
    return true;
}

// A 48 kHz 16-bit mono PCM WAV; the file appears only when written whole.
bool writeSpeechWave(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + static_cast<size_t>(dataBytes));
    auto tag = [&](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes. One second of
    // sound has 96000 data bytes and the value 96036.
    putLE<uint32_t>(bytes, 36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    // Length of the format fields that follow, up to the data tag.
    putLE<uint32_t>(bytes, 16);
    putLE<uint16_t>(bytes, 1); // PCM
    putLE<uint16_t>(bytes, 1); // mono
    putLE<uint32_t>(bytes, kSpeechWaveRate);
    putLE<uint32_t>(bytes, kSpeechWaveBytesPerSec);
    // Bytes per sample frame, then bits per sample. Both go with mono 16-bit sound and must change
    // together with the byte rate.
    putLE<uint16_t>(bytes, 2);
    putLE<uint16_t>(bytes, 16);
    tag("data");
    putLE<uint32_t>(bytes, dataBytes);
    for (int16_t v : samples)
        putLE<int16_t>(bytes, v);
    return writeFileAtomically(file, bytes).ok();
}

// Also true for an empty string.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// Common path of the calls that need mouth shapes. The outputs are cleared first and filled only
// after everything has succeeded, so after a failure they are empty. A null `wavFile` means that
// no file is written.
bool speakWithVisemes(const std::string& text, const std::filesystem::path* wavFile,
                      TVisemeDataArray& visemes, const TTSEnvironment& env,
                      std::vector<int32_t>* wordFrames = nullptr) {
    visemes.clear();
    if (wordFrames)
        wordFrames->clear();
    if (isBlank(text))
        return false;
    // Removes the earlier speech first, so that a failure below does not leave an old file that no
    // longer fits the text. The error is ignored, as there may be no such file.
    if (wavFile) {
        std::error_code ec;
        std::filesystem::remove(*wavFile, ec);
    }
    SpokenText spoken;
    // Characters speak at the voice's own full volume.
    if (!speak(text, 100, env, spoken))
        return false;
    if (wavFile && !writeSpeechWave(*wavFile, spoken.samples))
        return false;
    visemes = buildVisemeArray(spoken.grabber, kSpeechWaveBytesPerSec);
    // Cut down by the same kind of division as the shapes' starts, so a word and a shape beginning
    // at one sample share a frame. A word mark at the very end can give a frame equal to the
    // track's size, so check it before using it as an index.
    if (wordFrames)
        for (int64_t sample : spoken.wordSamples)
            wordFrames->push_back(
                static_cast<int32_t>(sample * kVisemeFramesPerSec / kSpeechWaveRate));
    return true;
}

// One object for the whole program, built on first use. moreVoices() hands out a reference to it,
// so a holder sees a later change of the URL.
TTSMoreVoices& moreVoicesState() {
    static TTSMoreVoices state{
        "More voices...", "https://github.com/espeak-ng/espeak-ng/blob/master/docs/languages.md",
        false};
    return state;
}

} // namespace

// The order matters: an index into this list is the tag of a menu item.
std::vector<std::string> listTTSVoices(const TTSEnvironment& env) {
    std::vector<std::string> names;
    for (const SpeechVoice& v : synthOf(env).voices())
        names.push_back(v.name);
    return names;
}

// Returns the saved voice only while the synthesizer still lists exactly that name, otherwise an
// empty string. The setting itself is left alone, so the voice is used again once it is back.
std::string selectConfiguredVoice(const TTSEnvironment& env) {
    const std::string configured = settingsOf(env).ttsVoice();
    if (configured.empty())
        return {};
    for (const SpeechVoice& v : synthOf(env).voices())
        if (v.name == configured)
            return configured;
    return {};
}

// Uses the volume from the settings, unlike the calls with visemes. The file is touched only after
// the speech has succeeded, so a failure to speak leaves an existing one as it was.
bool speakTextToWave(const std::string& text, const std::filesystem::path& wavFile,
                     const TTSEnvironment& env) {
    SpokenText spoken;
    const int volume = std::clamp(settingsOf(env).ttsVolume(), 0, 100);
    return speak(text, volume, env, spoken) && writeSpeechWave(wavFile, spoken.samples);
}

bool speakTextWithVisemes(const std::string& text, const std::filesystem::path& wavFile,
                          TVisemeDataArray& visemes, const TTSEnvironment& env) {
    return speakWithVisemes(text, &wavFile, visemes, env);
}

bool speakTextWithWords(const std::string& text, const std::filesystem::path& wavFile,
                        TVisemeDataArray& visemes, std::vector<int32_t>& wordFrames,
                        const TTSEnvironment& env) {
    return speakWithVisemes(text, &wavFile, visemes, env, &wordFrames);
}

// The speech is still synthesized in full, because the shapes' timing comes from it.
bool getTextVisemes(const std::string& text, TVisemeDataArray& visemes, const TTSEnvironment& env) {
    return speakWithVisemes(text, nullptr, visemes, env);
}

// Speaks to the WAV file and converts that to MP3. The result is kSpeechFailed when there is no
// speech, otherwise whatever the conversion returns.
int speakTextToClip(const std::string& text, const std::filesystem::path& wavFile,
                    const std::filesystem::path& mp3File, const TTSEnvironment& env) {
    std::error_code ec;
    // Needed here because speakTextToWave keeps an existing file when speaking fails.
    std::filesystem::remove(wavFile, ec);
    if (!speakTextToWave(text, wavFile, env))
        return kSpeechFailed;
    // Stays empty when the caller cannot cancel. Otherwise each progress report asks the caller's
    // function again, so cancelling covers the conversion as well as the speech.
    TConvertProgressEvent progress;
    if (env.cancelled)
        progress = [&env](int, bool& cancel) { cancel = env.cancelled(); };
    return convertWaveToMp3(wavFile, mp3File, 64, true, 22050, progress);
}

const TTSMoreVoices& moreVoices() {
    return moreVoicesState();
}

void setMoreVoicesUrl(const std::string& url) {
    moreVoicesState().url = url;
}

// Lists the voices, then a separator, then the entry for more voices. No voice is checked when the
// saved one is not in the list.
std::vector<TTSVoiceMenuItem> buildVoiceMenu(const TTSEnvironment& env) {
    std::vector<TTSVoiceMenuItem> items;
    const std::vector<std::string> names = listTTSVoices(env);
    const std::string configured = settingsOf(env).ttsVoice();
    for (size_t i = 0; i < names.size(); ++i) {
        TTSVoiceMenuItem item;
        item.caption = names[i];
        // pickVoice looks this index up in a freshly read list, so it fits only while the
        // installed voices stay the same.
        item.tag = static_cast<int>(i);
        item.checked = names[i] == configured;
        items.push_back(std::move(item));
    }
    // With no voices the menu holds just the last entry, without a line above it.
    if (!names.empty()) {
        TTSVoiceMenuItem separator;
        separator.kind = TTSVoiceMenuItem::Kind::Separator;
        separator.caption = "-";
        items.push_back(separator);
    }
    TTSVoiceMenuItem more;
    more.kind = TTSVoiceMenuItem::Kind::MoreVoices;
    more.caption = moreVoices().caption;
    more.isDefault = moreVoices().isDefault;
    items.push_back(std::move(more));
    return items;
}

// True only when the choice differs from the saved voice. A tag outside the list changes nothing
// and gives false.
bool pickVoice(int tag, const TTSEnvironment& env) {
    const std::vector<std::string> names = listTTSVoices(env);
    if (tag < 0 || static_cast<size_t>(tag) >= names.size())
        return false;
    TProgramSettings& settings = settingsOf(env);
    // Compared before storing; afterwards the two names would be equal.
    const bool changed = names[static_cast<size_t>(tag)] != settings.ttsVoice();
    settings.setTtsVoice(names[static_cast<size_t>(tag)]);
    return changed;
}

} // namespace sc
