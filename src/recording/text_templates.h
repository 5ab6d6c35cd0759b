// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// The sentences that describe a recorded action on a kind of control ("Click
// the %s button."). They come from an INI file chosen by language,
// <folder>/<name>.ini: each section is the group of one accessibility role,
// in role order (group index = role - 1), each key an action name and its
// value the pattern that takes the control's name. The program uses one
// instance; recorder threads read it while the user interface may change the
// template, so every member is safe to call from any thread.
class TTextTemplate {
public:
    // Reads templates from folder: the program gives its data folder's
    // "Text Templates" folder.
    explicit TTextTemplate(std::string folder);
    ~TTextTemplate();
    TTextTemplate(const TTextTemplate&) = delete;
    TTextTemplate& operator=(const TTextTemplate&) = delete;

    // Forgets every group.
    void clear();

    std::string templateName() const;
    // Stores the name and loads its file, unless it equals the current name
    // (compared exactly).
    void setTemplateName(const std::string& name);
    // Reloads the file of the current name. A name other than letters,
    // digits, "_" and "-" names no file and gives no groups, as does a
    // missing or unreadable file.
    void load();

    // The text of action actionName (matched exactly) for the control named
    // controlText in group groupIndex; empty when the group or the action is
    // missing. The pattern's "%s" becomes the control's name (its tabs turned
    // into spaces, one trailing NUL dropped) and "%%" a single "%"; nothing
    // else in the pattern has a meaning, and nothing in the name is read as
    // a pattern.
    void formatText(int groupIndex, const std::string& actionName, std::string& text,
                    const std::string& controlText) const;

    // The section name of group index; empty when out of range.
    void getGroupName(int index, std::string& name) const;
    // Number of actions of group index; 0 when out of range or without any.
    int getItemCount(int index) const;
    int groupCount() const;

private:
    struct ActionEntry {
        std::string name;
        std::string pattern;
    };
    struct Group {
        std::string name;
        // Null for a section without keys.
        std::unique_ptr<std::vector<ActionEntry>> actions;
    };

    void loadLocked();

    mutable std::shared_mutex m_mutex;
    std::string m_folder;
    std::string m_name;
    std::vector<Group> m_groups;
};

// The pattern with every "%s" replaced by value and every "%%" by "%"; any
// other "%" is kept as it stands.
std::string applyTextPattern(std::string_view pattern, std::string_view value);

// Whether name may name a template file: 1 to 64 of A-Z, a-z, 0-9, "_", "-".
bool isValidTemplateName(std::string_view name);

} // namespace sc
