// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/projects_collection.h"

#include "model/project.h"

namespace sc {

// Keeps the open projects and the link each one has back to its list. add sets that link, and take
// and the destructor clear it, so a project that has left does not point at the list. An index is
// a position in the list and drops by one when an earlier project is taken out.
TKProjectsCollection::TKProjectsCollection() = default;

TKProjectsCollection::~TKProjectsCollection() {
    while (!m_list.empty()) {
        // The link is cleared while the project still exists; pop_back then destroys it, last one
        // first.
        m_list.back()->m_collection = nullptr;
        m_list.pop_back();
    }
}

TKProject* TKProjectsCollection::getItem(int index) const {
    return index >= 0 && index < count() ? m_list[size_t(index)].get() : nullptr;
}

int TKProjectsCollection::indexOf(const TKProject* project) const {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].get() == project)
            return int(i);
    return -1;
}

TKProject* TKProjectsCollection::add(std::unique_ptr<TKProject> project) {
    project->m_collection = this;
    m_list.push_back(std::move(project));
    return m_list.back().get();
}

std::unique_ptr<TKProject> TKProjectsCollection::take(const TKProject* project) {
    const int index = indexOf(project);
    if (index < 0)
        return nullptr;
    std::unique_ptr<TKProject> out = std::move(m_list[size_t(index)]);
    m_list.erase(m_list.begin() + index);
    out->m_collection = nullptr;
    return out;
}

std::vector<std::string> TKProjectsCollection::names() const {
    std::vector<std::string> out;
    out.reserve(m_list.size());
    for (const auto& p : m_list)
        out.push_back(p->name());
    return out;
}

} // namespace sc
