// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recorded_cursor.h"

#include "common/bitmap.h"
#include "common/code_page.h"
#include "common/typed_stream.h"
#include "recording/recording_journal.h"

#include <cmath>
#include <cstring>

namespace sc {

namespace {

// Journal entry types.
constexpr uint8_t kLogPointer = 'P';
constexpr uint8_t kLogGroup = 'G';
// Case matters: replay tells a point from a pointer picture only by this lower-case letter.
constexpr uint8_t kLogPoint = 'p';
constexpr uint8_t kLogClick = 'C';
constexpr uint8_t kLogElement = 'E';
constexpr uint8_t kLogMerge = 'M';

// Defaults of a motion's click effect and of a point, as the scene's cursor
// has them.
constexpr uint32_t kClickColour = 0x0000FF;
constexpr int32_t kClickSize = 32;
constexpr uint32_t kHighlightColour = 0x00FFFF;
constexpr int32_t kHighlightRadius = 64;
constexpr int32_t kHighlightAlpha = 80;

constexpr size_t kMaxElementNameBytes = 255;

// Both pictures must hold four bytes a pixel, the form findOrAddPointer compares. Two null
// pictures have equal sizes and count as the same.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    if (a.isNull())
        return true;
    // Rows are compared one by one over their pixels only, so bytes an image may keep behind a row
    // do not matter.
    const size_t rowBytes = size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

// A UTF-8 name cut so that its stored form has at most 255 bytes, on a
// character boundary.
std::string limitStoredName(const std::string& name) {
    std::string cut = name;
    // The stored form may differ in length from the UTF-8 text, so it is measured again after each
    // cut. At the end of a name, the bytes E2 82 AC go together: pop_back takes AC, the inner loop
    // 82 and the last step the lead byte E2.
    while (toStoredText(cut).size() > kMaxElementNameBytes && !cut.empty()) {
        cut.pop_back();
        while (!cut.empty() && (uint8_t(cut.back()) & 0xC0) == 0x80)
            cut.pop_back();
        if (!cut.empty() && (uint8_t(cut.back()) & 0x80))
            cut.pop_back();
    }
    return cut;
}

// Works on 64-bit coordinates so that the difference of two 32-bit ones cannot overflow. From
// (0,0) to (7,7) the root of 98 is about 9.9, which gives 9.
int64_t truncDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const double dx = double(x2 - x1), dy = double(y2 - y1);
    return int64_t(std::trunc(std::sqrt(dx * dx + dy * dy)));
}

// Infinity and NaN become 0, because converting them to int is undefined.
int truncFrame(double time) {
    return std::isfinite(time) ? int(std::trunc(time)) : 0;
}

// The order left, top, right, bottom has to stay the same as in readRect, which takes the log's
// rectangles apart again.
void writeRect(TKStream& s, const PixelRect& r) {
    s.writeInteger(r.left);
    s.writeInteger(r.top);
    s.writeInteger(r.right);
    s.writeInteger(r.bottom);
}

PixelRect readRect(TKStream& s) {
    PixelRect r;
    r.left = s.readInteger();
    r.top = s.readInteger();
    r.right = s.readInteger();
    r.bottom = s.readInteger();
    return r;
}

} // namespace

// Does nothing without a journal. Callers with a payload test m_journal themselves first, which
// spares building the payload for nothing.
void RecordedCursor::log(uint8_t type, const TKStream& payload) {
    if (m_journal)
        m_journal->append(type, payload);
}

// Returns the index that points use to name their pointer. An entry is reused only when hotspot
// and converted pixels both match; a negative hotspot skips the search and adds a new entry each
// time. New entries go at the end, so indexes returned earlier stay valid.
int RecordedCursor::findOrAddPointer(const QImage& source, int32_t hotX, int32_t hotY) {
    const QImage picture = source.isNull() ? QImage() : toBitmapFormat(source);
    if (hotX >= 0 && hotY >= 0)
        for (size_t i = 0; i < m_pointers.size(); ++i)
            if (m_pointers[i].hotX == hotX && m_pointers[i].hotY == hotY &&
                samePixels(m_pointers[i].picture, picture))
                return int(i);
    m_pointers.push_back({hotX, hotY, picture});
    // The entry is written before the caller learns the index, so in the log a pointer precedes
    // the points that use it, as replay demands. A null picture is logged with size 0 by 0 and no
    // pixel rows.
    if (m_journal) {
        TKStream s;
        s.writeInteger(hotX);
        s.writeInteger(hotY);
        s.writeInteger(picture.width());
        s.writeInteger(picture.height());
        for (int y = 0; y < picture.height(); ++y)
            s.write(picture.constScanLine(y), size_t(picture.width()) * 4);
        log(kLogPointer, s);
    }
    return int(m_pointers.size()) - 1;
}

// Opens the motion that addPoint, setClickKind and setElement then fill; they work on the last
// group and do nothing before the first one exists.
void RecordedCursor::addGroup() {
    m_groups.emplace_back();
    log(kLogGroup, TKStream());
}

// False means nothing was added or logged: there is no group, or the point repeats the last one in
// all four values. The same position at a later time is kept.
bool RecordedCursor::addPoint(int32_t x, int32_t y, int32_t pointer, double time) {
    if (m_groups.empty())
        return false;
    std::vector<RecordedPoint>& points = m_groups.back().points;
    if (!points.empty()) {
        const RecordedPoint& l = points.back();
        if (l.x == x && l.y == y && l.time == time && l.pointer == pointer)
            return false;
    }
    points.push_back({time, x, y, pointer});
    if (m_journal) {
        TKStream s;
        s.writeDouble(time);
        s.writeInteger(x);
        s.writeInteger(y);
        s.writeInteger(pointer);
        log(kLogPoint, s);
    }
    return true;
}

void RecordedCursor::setClickKind(uint8_t kind) {
    if (m_groups.empty())
        return;
    m_groups.back().clickKind = kind;
    if (m_journal) {
        TKStream s;
        s.writeByte(kind);
        log(kLogClick, s);
    }
}

void RecordedCursor::setElement(const PixelRect& windowRect, const PixelRect& elementRect,
                                const std::string& name, int32_t role, int32_t state) {
    if (m_groups.empty())
        return;
    RecordedGroup& g = m_groups.back();
    g.windowRect = windowRect;
    g.elementRect = elementRect;
    g.elementName = limitStoredName(name);
    g.role = role;
    g.state = state;
    if (m_journal) {
        TKStream s;
        writeRect(s, windowRect);
        writeRect(s, elementRect);
        // The shortened name is logged, so the log and the group hold the same text.
        s.writeRawString(g.elementName);
        s.writeInteger(role);
        s.writeInteger(state);
        log(kLogElement, s);
    }
}

// Folds group index + 1 into group index. The earlier group keeps its rectangles, element name,
// role and state, and takes over the later one's click kind. With three groups, 0 and 1 are valid;
// 2 has no successor and is ignored.
void RecordedCursor::mergeWithNext(int index) {
    if (index < 0 || index + 1 >= groupCount())
        return;
    RecordedGroup merged = m_groups[size_t(index)];
    const RecordedGroup& next = m_groups[size_t(index) + 1];
    merged.clickKind = next.clickKind;
    merged.pathType = kRecPathCustom;
    // Skips a point equal to the one before it, so a motion that starts exactly where and when the
    // previous one ended adds no double point at the seam.
    for (const RecordedPoint& p : next.points) {
        if (!merged.points.empty()) {
            const RecordedPoint& l = merged.points.back();
            if (l.x == p.x && l.y == p.y && l.time == p.time && l.pointer == p.pointer)
                continue;
        }
        merged.points.push_back(p);
    }
    m_groups[size_t(index)] = std::move(merged);
    m_groups.erase(m_groups.begin() + index + 1);
    if (m_journal) {
        TKStream s;
        // Later groups have moved down by one, so this index is right only when the log is
        // replayed in its original order.
        s.writeInteger(index);
        log(kLogMerge, s);
    }
}

// Drops motions too small to keep and reduces the remaining clicks to single ones. It goes from
// the back so that erasing a group does not shift those still to be visited. Nothing of this is
// logged.
void RecordedCursor::removeShortMotions() {
    for (int i = groupCount() - 1; i >= 0; --i) {
        RecordedGroup& g = m_groups[size_t(i)];
        // Two points or fewer are dropped even when the motion ends in a click.
        if (g.points.size() <= 2) {
            m_groups.erase(m_groups.begin() + i);
        } else if (g.clickKind != kRecClickNone) {
            g.clickKind = kRecClickSingle;
        } else {
            const RecordedPoint& a = g.points.front();
            const RecordedPoint& b = g.points.back();
            // Both limits must hold, and only the end points count. Times 100.2 and 110.9 truncate
            // to 100 and 110, a difference of 10, which still qualifies; a distance of 10 does
            // not.
            if (int64_t(truncFrame(b.time)) - truncFrame(a.time) <= 10 &&
                truncDistance(a.x, a.y, b.x, b.y) < 10)
                m_groups.erase(m_groups.begin() + i);
        }
    }
}

// The order and width of the fields are the file format. Values a recording does not have, such as
// click colour and highlight, are filled with the constants above.
void RecordedCursor::saveToStream(TKStream& s) const {
    s.writeBoolean(false); // not locked
    s.writeInteger(int32_t(m_pointers.size()));
    for (const RecordedPointer& p : m_pointers) {
        s.writeInteger(p.hotX);
        s.writeInteger(p.hotY);
        s.writeInteger(p.picture.width());
        s.writeInteger(p.picture.height());
        for (int y = 0; y < p.picture.height(); ++y)
            s.write(p.picture.constScanLine(y), size_t(p.picture.width()) * 4);
    }
    s.writeInteger(int32_t(m_groups.size()));
    for (size_t gi = 0; gi < m_groups.size(); ++gi) {
        const RecordedGroup& g = m_groups[gi];
        s.writeByte(g.clickKind);
        s.writeByte(g.pathType);
        s.writeCardinal(kClickColour);
        s.writeInteger(kClickSize);
        s.writeByte(0); // click sound on
        writeRect(s, g.windowRect);
        writeRect(s, g.elementRect);
        s.writeString(g.elementName);
        s.writeInteger(g.role);
        s.writeInteger(g.state);
        // Motions are stored under their display name; a recorded one has
        // no name of its own.
        const std::string name = "Cursor " + std::to_string(gi + 1);
        // The number comes from the position at saving, so merged or removed groups leave no gaps.
        // "Cursor 1" is stored as the length 8 followed by its eight bytes.
        s.writeInteger(int32_t(name.size()));
        s.write(name.data(), name.size());
        s.writeInteger(int32_t(g.points.size()));
        for (const RecordedPoint& p : g.points) {
            s.writeDouble(p.time);
            s.writeInteger(p.x);
            s.writeInteger(p.y);
            s.writeReal(1.0f);
            s.writeInteger(p.pointer);
            s.writeBoolean(false);
            s.writeCardinal(kHighlightColour);
            s.writeInteger(kHighlightRadius);
            s.writeInteger(kHighlightAlpha);
        }
    }
}

Status RecordedCursor::saveToFile(const std::filesystem::path& path) const {
    TKStream s;
    saveToStream(s);
    return s.saveToFile(path, 0);
}

// Rebuilds the cursor from one log entry, and must be called in the order of the log. False means
// the entry was refused and the pointers and groups are unchanged.
bool RecordedCursor::replay(const JournalEntry& entry) {
    TKStream s;
    s.setBytes(entry.payload);
    switch (entry.type) {
    case kLogPointer: {
        const int32_t hx = s.readInteger();
        const int32_t hy = s.readInteger();
        const int32_t w = s.readInteger();
        const int32_t h = s.readInteger();
        // Width and height must both be zero (a null picture) or both positive, and the pixels
        // must fill the rest of the payload exactly. All this is checked before the picture is
        // allocated.
        if (s.failed() || w < 0 || h < 0 || (w > 0) != (h > 0) || !bitmapSizeAllowed(w, h) ||
            bitmapByteSize(w, h) != s.remaining())
            return false;
        QImage picture;
        if (w > 0) {
            picture = newBitmap(w, h);
            if (picture.isNull())
                return false;
            for (int y = 0; y < h; ++y)
                s.readBytes(picture.scanLine(y), size_t(w) * 4);
        }
        // Added without looking for an equal one: the log has one entry per list element, and the
        // indexes in later points count on that.
        m_pointers.push_back({hx, hy, picture});
        return true;
    }
    case kLogGroup:
        m_groups.emplace_back();
        return true;
    case kLogPoint: {
        RecordedPoint p;
        p.time = s.readDouble();
        p.x = s.readInteger();
        p.y = s.readInteger();
        p.pointer = s.readInteger();
        // A point may only name a pointer that an earlier entry has already added.
        if (s.failed() || m_groups.empty() || p.pointer < 0 ||
            p.pointer >= int32_t(m_pointers.size()))
            return false;
        m_groups.back().points.push_back(p);
        return true;
    }
    case kLogClick: {
        const uint8_t kind = s.readByte();
        if (s.failed() || m_groups.empty())
            return false;
        m_groups.back().clickKind = kind;
        return true;
    }
    case kLogElement: {
        const PixelRect window = readRect(s);
        const PixelRect element = readRect(s);
        std::string name = s.readRawString();
        const int32_t role = s.readInteger();
        const int32_t state = s.readInteger();
        if (s.failed() || m_groups.empty())
            return false;
        RecordedGroup& g = m_groups.back();
        g.windowRect = window;
        g.elementRect = element;
        g.elementName = limitStoredName(name);
        g.role = role;
        g.state = state;
        return true;
    }
    case kLogMerge: {
        const int32_t index = s.readInteger();
        // Tested here as well because mergeWithNext ignores a bad index silently, while replay has
        // to report it.
        if (s.failed() || index < 0 || index + 1 >= groupCount())
            return false;
        // mergeWithNext logs what it does, so the journal is detached meanwhile; otherwise
        // replaying a merge would append it to the log again.
        RecordingJournal* journal = m_journal;
        m_journal = nullptr;
        mergeWithNext(index);
        m_journal = journal;
        return true;
    }
    default:
        return false;
    }
}

} // namespace sc
