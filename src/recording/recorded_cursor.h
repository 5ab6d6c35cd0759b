// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class RecordingJournal;
class TKStream;
struct JournalEntry;

// Click kinds and path type of recorded motions.
inline constexpr uint8_t kRecClickNone = 0;
inline constexpr uint8_t kRecClickSingle = 1;
inline constexpr uint8_t kRecClickDrag = 2;
inline constexpr uint8_t kRecPathCustom = 3;

// A pointer picture seen during a take.
struct RecordedPointer {
    int32_t hotX = 0;
    int32_t hotY = 0;
    QImage picture; // Format_ARGB32, or null for an empty picture
};

struct RecordedPoint {
    double time = 0.0; // frames
    int32_t x = 0;
    int32_t y = 0;
    int32_t pointer = 0;
};

// One cursor motion as the recorder builds it. Rectangles are relative to
// the capture area; all zero means none.
struct RecordedGroup {
    uint8_t clickKind = kRecClickNone;
    uint8_t pathType = kRecPathCustom;
    PixelRect windowRect;
    PixelRect elementRect;
    std::string elementName; // UTF-8, at most 255 stored bytes
    int32_t role = -1;
    int32_t state = -1;
    std::vector<RecordedPoint> points;
};

// The cursor of a take, built by the mouse thread: the pointer pictures and
// the motions with their points, written as the cursor block of "rec.fmc"
// (the layout the scene's cursor reads). It sits below the project model,
// so it keeps only what recording needs: appending, the two clean-ups of a
// finished take and the block writer.
//
// With a journal set, every change is also logged to it the moment it is
// made, so that replay() can rebuild the cursor of a take that was cut off.
class RecordedCursor {
public:
    const std::vector<RecordedPointer>& pointers() const { return m_pointers; }
    const std::vector<RecordedGroup>& groups() const { return m_groups; }
    int groupCount() const { return int(m_groups.size()); }
    // The last motion; nullptr without motions.
    const RecordedGroup* lastGroup() const { return m_groups.empty() ? nullptr : &m_groups.back(); }

    void setJournal(RecordingJournal* journal) { m_journal = journal; }

    // The first picture with this hot spot and the same pixels, else a new
    // one. A negative hot spot never matches.
    int findOrAddPointer(const QImage& picture, int32_t hotX, int32_t hotY);
    // Appends an empty motion: path Custom, no click, no element, role and
    // state -1.
    void addGroup();
    // Appends a point to the last motion; a point equal to the last one
    // (position, time and picture) is refused. False without motions too.
    bool addPoint(int32_t x, int32_t y, int32_t pointer, double time);
    // Of the last motion.
    void setClickKind(uint8_t kind);
    void setElement(const PixelRect& windowRect, const PixelRect& elementRect,
                    const std::string& name, int32_t role, int32_t state);
    // Joins motion `index` and the next into one Custom motion with the
    // click kind of the second and the element data of the first (the press
    // that made the click); nothing without a next motion.
    void mergeWithNext(int index);

    // Deletes motions of at most 2 points and click-less motions of at most
    // 10 frames that move less than 10 pixels; every other click becomes a
    // single click.
    void removeShortMotions();

    // The cursor block in the newest layout (lock byte, pictures, motions).
    void saveToStream(TKStream& s) const;
    // A typed-stream file holding just the block ("rec.fmc").
    Status saveToFile(const std::filesystem::path& path) const;

    // Applies one logged change; false for an entry that is not one (a
    // damaged journal), leaving the cursor as it was.
    bool replay(const JournalEntry& entry);

private:
    void log(uint8_t type, const TKStream& payload);

    std::vector<RecordedPointer> m_pointers;
    std::vector<RecordedGroup> m_groups;
    RecordingJournal* m_journal = nullptr;
};

} // namespace sc
