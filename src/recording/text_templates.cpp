// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/text_templates.h"

#include "common/code_page.h"
#include "common/common_unit.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>

namespace sc {

namespace {

// Template files are a few kilobytes; anything far larger is not one.
constexpr std::streamoff kMaxTemplateFileBytes = 1 << 20;

// Loads the action sentences of a template file and fills control names into them. loadLocked
// checks the name, reads the file whole, lets parseIni split it into sections and turns each
// section into one group, so a group's index is its section's position in the file. formatText,
// getGroupName and getItemCount then look groups up by that index. The name and the groups share
// one mutex: readers take it shared, while clear, setTemplateName and load take it exclusively.
std::string_view trimmed(std::string_view text) {
    // Lines are cut at '\n', so a CRLF file leaves a '\r' at the end; left there, it would hide a
    // closing quote from parseIni.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first, since std::equal reads as many characters of b as a has.
    // The casts keep bytes above 0x7F from reaching tolower as negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte calls for. 0x80 to 0xC1 and 0xF5 upwards
        // cannot start a character and fail at once.
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // A sequence cut off by the end of the text fails here, before the loop below would read
        // past it: with size 3, a three-byte lead at index 1 gives 1 + 2 >= 3.
        if (i + extra >= text.size() && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// One section of the file with its key lines in order.
struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
};

// Reads the file the way the system's profile functions do: sections in file
// order (empty ones kept), "key=value" lines with blanks around both trimmed
// and one pair of enclosing quotes removed from the value, ";" comment lines
// and lines before the first section ignored.
std::vector<IniSection> parseIni(std::string text) {
    // The byte order mark has to go first, or the first line would not begin with '[' and its
    // section would be lost.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    // Files are UTF-8, or 8-bit text as older templates were written.
    if (!isValidUtf8(text))
        text = fromStoredText(text);
    std::vector<IniSection> sections;
    size_t start = 0;
    // "<=" lets an empty last line through, which is skipped below. The last pass sets end to the
    // size and start one past it, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // For "[Button]" close is 7, so 6 characters from index 1 give "Button". Without a "]"
            // the rest of the line is the name.
            const size_t close = line.find(']');
            sections.push_back(
                {std::string(trimmed(line.substr(
                     1, close == std::string_view::npos ? std::string_view::npos : close - 1))),
                 {}});
            continue;
        }
        // The first "=" splits the line, so a value may itself contain "=".
        const size_t equals = line.find('=');
        if (sections.empty() || equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        std::string_view value = trimmed(line.substr(equals + 1));
        if (key.empty())
            continue;
        // Two characters are needed so that a lone quote does not count as both ends of a pair.
        // Blanks inside the quotes survive, as trimming came before.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        sections.back().keys.emplace_back(std::string(key), std::string(value));
    }
    return sections;
}

bool readTemplateFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg answers -1 on failure, which is refused here along with files over the limit.
    if (size < 0 || size > kMaxTemplateFileBytes)
        return false;
    in.seekg(0);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

std::string applyTextPattern(std::string_view pattern, std::string_view value) {
    std::string out;
    out.reserve(pattern.size() + value.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            if (next == 's' || next == 'S') {
                // The value goes straight to the output and is not scanned again, so a "%s" inside
                // it stays as text. A "%" at the very end of the pattern falls through and is
                // copied.
                out += value;
                ++i;
                continue;
            }
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

bool isValidTemplateName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

TTextTemplate::TTextTemplate() = default;

TTextTemplate::TTextTemplate(std::string folder) : m_folder(std::move(folder)) {}

TTextTemplate::~TTextTemplate() = default;

void TTextTemplate::clear() {
    std::unique_lock lock(m_mutex);
    m_groups.clear();
}

std::string TTextTemplate::templateName() const {
    std::shared_lock lock(m_mutex);
    return m_name;
}

void TTextTemplate::setTemplateName(const std::string& name) {
    std::unique_lock lock(m_mutex);
    // The same name does not read the file again; load() does that after the file has changed.
    if (name == m_name)
        return;
    m_name = name;
    loadLocked();
}

void TTextTemplate::load() {
    std::unique_lock lock(m_mutex);
    loadLocked();
}

// The caller must hold m_mutex exclusively; locking here again would deadlock. The groups are
// dropped first, so each early return leaves an empty template rather than the previous one.
void TTextTemplate::loadLocked() {
    m_groups.clear();
    // Checked before the path is built, which keeps slashes and dots out of the file name.
    if (!isValidTemplateName(m_name))
        return;
    std::string folder = m_folder.empty() ? ucommon().textTemplatesFolder : m_folder;
    if (folder.empty())
        return;
    if (folder.back() != '/')
        folder += '/';
    std::string text;
    if (!readTemplateFile(folder + m_name + ".ini", text))
        return;
    const std::vector<IniSection> sections = parseIni(std::move(text));
    // Repeated and empty sections still give a group each, so later indexes do not shift. Sections
    // [A] with x=1, [B] and [a] with y=2 give three groups, the third named "a" but holding x=1.
    for (const IniSection& section : sections) {
        // A repeated section name reads the keys of its first section.
        const auto first = std::find_if(sections.begin(), sections.end(), [&](const IniSection& s) {
            return sameIgnoringCase(s.name, section.name);
        });
        Group group{section.name, nullptr};
        if (!first->keys.empty()) {
            group.actions = std::make_unique<std::vector<ActionEntry>>();
            for (const auto& entry : first->keys) {
                // A repeated key reads the value of its first line.
                const std::string& key = entry.first;
                // The search always succeeds, at the latest on the entry itself. "Click=one" and
                // "click=two" give two entries, both with the pattern "one", and getItemCount
                // counts both.
                const auto firstKey =
                    std::find_if(first->keys.begin(), first->keys.end(),
                                 [&](const auto& kv) { return sameIgnoringCase(kv.first, key); });
                group.actions->push_back({key, firstKey->second});
            }
        }
        m_groups.push_back(std::move(group));
    }
}

void TTextTemplate::formatText(int groupIndex, const std::string& actionName, std::string& text,
                               const std::string& controlText) const {
    // Emptied before anything is looked up, so a miss leaves no old text; text and controlText
    // must therefore be different strings.
    text.clear();
    std::shared_lock lock(m_mutex);
    if (groupIndex < 0 || groupIndex >= static_cast<int>(m_groups.size()))
        return;
    const Group& group = m_groups[static_cast<size_t>(groupIndex)];
    if (!group.actions)
        return;
    for (const ActionEntry& entry : *group.actions) {
        if (entry.name != actionName)
            continue;
        std::string control = controlText;
        std::replace(control.begin(), control.end(), '\t', ' ');
        if (!control.empty() && control.back() == '\0')
            control.pop_back();
        text = applyTextPattern(entry.pattern, control);
        return;
    }
}

void TTextTemplate::getGroupName(int index, std::string& name) const {
    std::shared_lock lock(m_mutex);
    if (index >= 0 && index < static_cast<int>(m_groups.size()))
        name = m_groups[static_cast<size_t>(index)].name;
    else
        name.clear();
}

int TTextTemplate::getItemCount(int index) const {
    std::shared_lock lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_groups.size()))
        return 0;
    const Group& group = m_groups[static_cast<size_t>(index)];
    return group.actions ? static_cast<int>(group.actions->size()) : 0;
}

int TTextTemplate::groupCount() const {
    std::shared_lock lock(m_mutex);
    return static_cast<int>(m_groups.size());
}

} // namespace sc
