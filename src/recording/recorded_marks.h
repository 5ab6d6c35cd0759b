// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKStream;

// What the recorder knew about a click that made a mark (the scene's
// recorded-action record).
struct RecordedAction {
    int32_t x = 0; // relative to the capture area
    int32_t y = 0;
    std::string controlName; // UTF-8, at most 255 stored bytes
    int32_t role = -1;
    int32_t state = -1;
};

struct RecordedMark {
    int32_t id = 0;
    double position = 0.0; // frames
    std::string name;
    bool hasAction = false;
    RecordedAction action;

    int frame() const;
};

// The marks of a take: one per described click and one per drag and drop,
// written as the marks record of "rec.mrk" (the layout the scene's marks
// read: count, then per mark id, position, name, action 0, two empty
// parameters and the optional recorded action, strings with a 32-bit
// length). Kept sorted by frame; a mark within one frame of another is
// refused.
class RecordedMarks {
public:
    int count() const { return int(m_marks.size()); }
    const RecordedMark& mark(int index) const { return m_marks[size_t(index)]; }

    // The new mark's index after sorting, or -1 when a mark lies within 1.0
    // of the position's frame.
    int addMark(const std::string& name, double position);
    // A mark named after the action's control that carries the action.
    int addRecordedMark(const RecordedAction& action, double position);
    void deleteMark(int index);
    int32_t maxId() const;

    void saveToStream(TKStream& s) const;
    // A typed-stream file holding just the record ("rec.mrk"), written
    // atomically.
    // Not durable: without waiting for the disk (see AtomicFile::commit).
    Status saveToFile(const std::filesystem::path& path, bool durable = true) const;

private:
    std::vector<RecordedMark> m_marks;
};

} // namespace sc
