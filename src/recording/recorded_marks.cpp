// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recorded_marks.h"

#include "common/code_page.h"
#include "common/typed_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sc {

namespace {

// Keeps the marks of a take sorted by whole frame and serialises them. New marks enter through
// addMark, which refuses near neighbours, gives out an id and re-sorts; addRecordedMark builds on
// it and attaches the click data afterwards. Adding or deleting a mark can shift the indexes of
// others, while an id stays with its mark.
constexpr size_t kMaxControlNameBytes = 255;

void writeLongString(TKStream& s, const std::string& utf8, size_t limit = std::string::npos) {
    // The limit counts stored bytes, not UTF-8 ones, so the cut has to follow the conversion.
    std::string stored = toStoredText(utf8);
    if (stored.size() > limit)
        stored.resize(limit);
    s.writeInteger(int32_t(stored.size()));
    s.write(stored.data(), stored.size());
}

} // namespace

int RecordedMark::frame() const {
    if (!std::isfinite(position))
        return 0;
    // Cuts towards zero: 12.9 gives 12 and -3.7 gives -3. The clamp is needed because converting a
    // double outside the range of int is undefined.
    const double t = std::trunc(position);
    return int(std::clamp(t, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

int RecordedMarks::addMark(const std::string& name, double position) {
    for (const RecordedMark& m : m_marks)
        if (std::fabs(double(m.frame()) - position) <= 1.0)
            return -1;
    RecordedMark mark;
    mark.id = maxId() + 1;
    mark.position = position;
    mark.name = name;
    const int32_t id = mark.id;
    m_marks.push_back(std::move(mark));
    std::stable_sort(
        m_marks.begin(), m_marks.end(),
        [](const RecordedMark& a, const RecordedMark& b) { return a.frame() < b.frame(); });
    // Sorting may have moved the new mark, so it is found again by its id.
    for (size_t i = 0; i < m_marks.size(); ++i)
        if (m_marks[i].id == id)
            return int(i);
    return -1;
}

int RecordedMarks::addRecordedMark(const RecordedAction& action, double position) {
    const int index = addMark(action.controlName, position);
    if (index >= 0) {
        m_marks[size_t(index)].hasAction = true;
        m_marks[size_t(index)].action = action;
    }
    return index;
}

void RecordedMarks::deleteMark(int index) {
    if (index >= 0 && index < count())
        m_marks.erase(m_marks.begin() + index);
}

int32_t RecordedMarks::maxId() const {
    int32_t highest = 0;
    for (const RecordedMark& m : m_marks)
        highest = std::max(highest, m.id);
    return highest;
}

void RecordedMarks::saveToStream(TKStream& s) const {
    s.writeInteger(count());
    for (const RecordedMark& m : m_marks) {
        s.writeInteger(m.id);
        s.writeDouble(m.position);
        writeLongString(s, m.name);
        s.writeInteger(0); // action None
        writeLongString(s, "");
        writeLongString(s, "");
        // The action fields follow only when this byte is 1, so a reader must test it first.
        s.writeByte(m.hasAction ? 1 : 0);
        if (m.hasAction) {
            s.writeInteger(m.action.x);
            s.writeInteger(m.action.y);
            writeLongString(s, m.action.controlName, kMaxControlNameBytes);
            s.writeInteger(m.action.role);
            s.writeInteger(m.action.state);
        }
    }
}

Status RecordedMarks::saveToFile(const std::filesystem::path& path, bool durable) const {
    TKStream s;
    saveToStream(s);
    return s.saveToFile(path, 0, durable);
}

} // namespace sc
