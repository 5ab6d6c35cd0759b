// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class TJSONArray;

// Builds compact JSON text from members kept in the order they were added.
// Write-only: there is no parser. The text is meant for a single-quoted HTML
// attribute, hence the apostrophe handling of addString.
class TJSONObject {
public:
    TJSONObject();
    ~TJSONObject();
    TJSONObject(const TJSONObject&) = delete;
    TJSONObject& operator=(const TJSONObject&) = delete;

    // Removes every member and frees nested objects and arrays.
    void clear();
    bool isEmpty() const { return m_members.empty(); }

    // "name":"value" with the value trimmed, each apostrophe written as
    // &apos; and then escaped.
    void addString(std::string_view name, std::string_view value);
    void addInteger(std::string_view name, int64_t value);
    void addBoolean(std::string_view name, bool flag);
    // A nested object or array owned by this object; the reference stays
    // valid until clear() or destruction.
    TJSONObject& addObject(std::string_view name);
    TJSONArray& addArray(std::string_view name);

    std::string toText() const;

    // JSON string escaping of UTF-8 text: the short escapes for \b \t \n \f
    // \r, \uXXXX (upper-case hex) for other control characters and for every
    // code point from U+0080 (surrogate pairs above U+FFFF), and a backslash
    // before " / and \. Invalid UTF-8 bytes become \uFFFD.
    static std::string escapeString(std::string_view text);

private:
    struct Member;
    void addMember(std::string text);
    std::vector<std::unique_ptr<Member>> m_members;
};

// A JSON array of objects.
class TJSONArray {
public:
    TJSONArray();
    ~TJSONArray();
    TJSONArray(const TJSONArray&) = delete;
    TJSONArray& operator=(const TJSONArray&) = delete;

    void clear();
    size_t count() const { return m_objects.size(); }
    TJSONObject& addObject();
    std::string toText() const;

private:
    std::vector<std::unique_ptr<TJSONObject>> m_objects;
};

} // namespace sc
