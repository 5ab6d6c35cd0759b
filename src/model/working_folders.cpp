// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/working_folders.h"

#include "platform/atomic_file.h"

#include <charconv>
#include <pugixml.hpp>
#include <sstream>
#include <utility>

namespace sc {

// Holds an ordered list of folders with the index of the selected one, and moves both between
// memory and an XML file. Edits change memory only, so a caller runs save() to keep them. After
// each operation the index is -1 or a position in the list. add() and change() pass paths through
// withTrailingSlash(), which leaves an empty path empty rather than turning it into the root
// folder.
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

TWorkingFolders::TWorkingFolders(std::filesystem::path file) : m_file(std::move(file)) {}

bool TWorkingFolders::load() {
    std::error_code ec;
    if (m_file.empty() || !std::filesystem::is_regular_file(m_file, ec))
        return false;
    // A missing file has returned by now with the list untouched; from here on the old folders are
    // gone, even if parsing fails.
    m_selected = -1;
    m_folders.clear();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(m_file.c_str());
    const pugi::xml_node data = doc.child("data");
    // A file cut short is read up to the fault: the folders before it stay.
    for (pugi::xml_node folder : data.child("folders").children("folder"))
        m_folders.push_back({folder.text().get(), folder.attribute("lastfile").value()});
    if (!parsed || !data)
        return false;
    const std::string selected = data.child("selected").text().get();
    int index = -1;
    const auto [end, error] =
        std::from_chars(selected.data(), selected.data() + selected.size(), index);
    // The whole text must be a number: "2" passes, "2x" or an empty element fails. The selection
    // then stays -1 while the folders read above are kept.
    if (error != std::errc() || end != selected.data() + selected.size())
        return false;
    // An index outside the list is no failure: 7 with three folders gives -1 and still answers
    // true.
    m_selected = index >= 0 && index < count() ? index : -1;
    return true;
}

Status TWorkingFolders::save() const {
    pugi::xml_document doc;
    auto declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node data = doc.append_child("data");
    data.append_child("selected").text().set(m_selected);
    pugi::xml_node list = data.append_child("folders");
    for (const Folder& f : m_folders) {
        pugi::xml_node folder = list.append_child("folder");
        folder.append_attribute("lastfile") = f.lastFile.c_str();
        folder.text().set(f.path.c_str());
    }
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::string text = out.str();
    std::error_code ec;
    // The error_code overload keeps a failure from throwing; ec is not examined, and the caller's
    // Status comes from commit().
    std::filesystem::create_directories(m_file.parent_path(), ec);
    AtomicFile file(m_file);
    (void)file.write(text.data(), text.size());
    return file.commit(false);
}

void TWorkingFolders::setDefaults(const std::string& samples, const std::string& movies,
                                  const std::string& desktop) {
    clear();
    for (const std::string& path : {samples, movies, desktop})
        add(path);
    // Set last, because clear() resets the selection and add() never moves it.
    m_selected = 0;
}

void TWorkingFolders::setSelectedIndex(int index) {
    m_selected = index >= 0 && index < count() ? index : -1;
}

const TWorkingFolders::Folder* TWorkingFolders::selected() const {
    return m_selected >= 0 && m_selected < count() ? &m_folders[size_t(m_selected)] : nullptr;
}

void TWorkingFolders::setLastFile(int index, const std::string& name) {
    if (index >= 0 && index < count())
        m_folders[size_t(index)].lastFile = name;
}

void TWorkingFolders::add(const std::string& path) {
    m_folders.push_back({withTrailingSlash(path), {}});
}

void TWorkingFolders::change(int index, const std::string& path) {
    if (index >= 0 && index < count())
        m_folders[size_t(index)] = {withTrailingSlash(path), {}};
}

void TWorkingFolders::remove(int index) {
    if (index < 0 || index >= count())
        return;
    m_folders.erase(m_folders.begin() + index);
    // Later folders have shifted down by one: with 3 selected, removing 1 makes it 2, the same
    // folder, while removing 4 leaves it at 3.
    if (index == m_selected)
        m_selected = -1;
    else if (index < m_selected)
        --m_selected;
}

void TWorkingFolders::swap(int a, int b) {
    if (a < 0 || b < 0 || a >= count() || b >= count())
        return;
    std::swap(m_folders[size_t(a)], m_folders[size_t(b)]);
    // The else matters: with a second plain if, a selection just moved from a to b would go
    // straight back to a.
    if (m_selected == a)
        m_selected = b;
    else if (m_selected == b)
        m_selected = a;
}

void TWorkingFolders::clear() {
    m_folders.clear();
    m_selected = -1;
}

} // namespace sc
