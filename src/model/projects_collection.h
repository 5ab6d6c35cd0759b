// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKProject;

// The main window's open projects, in the order they were opened. The list
// owns them.
class TKProjectsCollection {
public:
    TKProjectsCollection();
    ~TKProjectsCollection();
    TKProjectsCollection(const TKProjectsCollection&) = delete;
    TKProjectsCollection& operator=(const TKProjectsCollection&) = delete;

    int count() const { return int(m_list.size()); }
    // Null for an index out of range.
    TKProject* getItem(int index) const;
    // -1 when the project is not in the list.
    int indexOf(const TKProject* project) const;
    // Appends; answers the project.
    TKProject* add(std::unique_ptr<TKProject> project);
    // Hands the project out of the list; null when it is not in it.
    std::unique_ptr<TKProject> take(const TKProject* project);
    // The names of the open projects (for unique names of new ones).
    std::vector<std::string> names() const;

    // Repaints the open-projects panel (the panel sets the callback).
    void setOnRepaint(std::function<void()> callback) { m_onRepaint = std::move(callback); }
    void repaint() const {
        if (m_onRepaint)
            m_onRepaint();
    }

private:
    std::vector<std::unique_ptr<TKProject>> m_list;
    std::function<void()> m_onRepaint;
};

} // namespace sc
