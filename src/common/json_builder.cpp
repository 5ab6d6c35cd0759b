// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/json_builder.h"

#include <cstdio>

namespace sc {

// Builds JSON as a tree and turns it into text on demand. The add functions escape names and
// string values at once and store finished member text; a nested object or array is owned by its
// member, whose text then ends at the colon. toText() walks the tree in insertion order, with
// objects and arrays calling each other for nested content. Escaping leaves no bytes above 0x7F in
// the strings it produces.
struct TJSONObject::Member {
    std::string text; // everything up to the value, or the whole member
    // At most one of object and array is set; both stay null for strings, numbers and booleans.
    std::unique_ptr<TJSONObject> object;
    std::unique_ptr<TJSONArray> array;
};

namespace {

std::string_view trimmed(std::string_view s) {
    // Blanks and control characters count as white space at either end.
    size_t b = 0;
    size_t e = s.size();
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
    // trimmed as blanks.
    while (b < e && uint8_t(s[b]) <= ' ')
        ++b;
    while (e > b && uint8_t(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

void appendU(std::string& out, uint32_t unit) {
    // Six characters and the terminating zero need 7 bytes.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(unit & 0xFFFF));
    out += buf;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the
// bytes there are not a valid, shortest-form sequence.
size_t decodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    const uint8_t b0 = uint8_t(s[i]);
    size_t len;
    uint32_t min;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 would lead past
    // U+10FFFF, so neither is accepted as a first byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const uint8_t b = uint8_t(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past the Unicode range and
    // lone surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

TJSONObject::TJSONObject() = default;
TJSONObject::~TJSONObject() {
    clear();
}

void TJSONObject::clear() {
    // Last to first, so nested content goes before its parents' later members.
    while (!m_members.empty())
        m_members.pop_back();
}

void TJSONObject::addMember(std::string text) {
    auto m = std::make_unique<Member>();
    m->text = std::move(text);
    m_members.push_back(std::move(m));
}

void TJSONObject::addString(std::string_view name, std::string_view value) {
    // The text goes into a single-quoted attribute; the page decodes &apos;
    // back to the apostrophe before the script reads the JSON.
    std::string prepared;
    for (char c : trimmed(value)) {
        if (c == '\'')
            prepared += "&apos;";
        else
            prepared += c;
    }
    // Escaping comes after the apostrophe replacement; it leaves the characters of &apos; alone.
    addMember("\"" + escapeString(name) + "\":\"" + escapeString(prepared) + "\"");
}

void TJSONObject::addInteger(std::string_view name, int64_t value) {
    addMember("\"" + escapeString(name) + "\":" + std::to_string(value));
}

void TJSONObject::addBoolean(std::string_view name, bool flag) {
    addMember("\"" + escapeString(name) + "\":" + (flag ? "true" : "false"));
}

TJSONObject& TJSONObject::addObject(std::string_view name) {
    addMember("\"" + escapeString(name) + "\":");
    m_members.back()->object = std::make_unique<TJSONObject>();
    // The reference survives later additions because the vector moves only the owning pointers,
    // not the objects.
    return *m_members.back()->object;
}

TJSONArray& TJSONObject::addArray(std::string_view name) {
    addMember("\"" + escapeString(name) + "\":");
    m_members.back()->array = std::make_unique<TJSONArray>();
    return *m_members.back()->array;
}

std::string TJSONObject::toText() const {
    std::string out = "{";
    for (size_t i = 0; i < m_members.size(); ++i) {
        const Member& m = *m_members[i];
        if (i > 0)
            out += ',';
        out += m.text;
        if (m.object)
            out += m.object->toText();
        else if (m.array)
            out += m.array->toText();
    }
    out += '}';
    return out;
}

std::string TJSONObject::escapeString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        if (b < 0x80) {
            switch (b) {
            case 8:
                out += "\\b";
                break;
            case 9:
                out += "\\t";
                break;
            case 10:
                out += "\\n";
                break;
            case 12:
                out += "\\f";
                break;
            case 13:
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            // JSON permits this escape, and with it the sequence "</" cannot appear in the result.
            case '/':
                out += "\\/";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (b < 0x20)
                    appendU(out, b);
                else
                    out += char(b);
            }
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t len = decodeUtf8(text, i, cp);
        if (len == 0) {
            appendU(out, 0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            appendU(out, 0xD800 + (cp >> 10));
            appendU(out, 0xDC00 + (cp & 0x3FF));
        } else {
            appendU(out, cp);
        }
        i += len;
    }
    return out;
}

TJSONArray::TJSONArray() = default;
TJSONArray::~TJSONArray() {
    clear();
}

void TJSONArray::clear() {
    while (!m_objects.empty())
        m_objects.pop_back();
}

TJSONObject& TJSONArray::addObject() {
    m_objects.push_back(std::make_unique<TJSONObject>());
    return *m_objects.back();
}

std::string TJSONArray::toText() const {
    // An empty array yields "[]".
    std::string out = "[";
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (i > 0)
            out += ',';
        out += m_objects[i]->toText();
    }
    out += ']';
    return out;
}

} // namespace sc
