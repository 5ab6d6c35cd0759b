// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/timeline_marks.h"

#include "common/code_page.h"
#include "common/typed_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sc {

namespace {

// Smallest stored mark: id, position, three empty strings, action, flag.
constexpr int64_t kMinMarkBytes = 4 + 8 + 4 + 4 + 4 + 4 + 1;
// Counts bytes of the stored text, not characters. Saving and loading both cut a recorded control
// name to this length.
constexpr size_t kMaxControlNameBytes = 255;

// The text is converted before its length is taken, because the length counts stored bytes, which
// is what readLongString reads back.
void writeLongString(TKStream& s, const std::string& utf8) {
    const std::string stored = toStoredText(utf8);
    s.writeInteger(int32_t(stored.size()));
    s.write(stored.data(), stored.size());
}

// A string with a 32-bit length; false when the length is negative or
// passes the end of the stream.
bool readLongString(TKStream& s, std::string& out, size_t keep = std::string::npos) {
    const int32_t n = s.readInteger();
    // Tested before the buffer is made, so a damaged length cannot ask for more memory than the
    // stream has bytes left.
    if (s.failed() || n < 0 || n > s.remaining())
        return false;
    std::string stored(size_t(n), '\0');
    if (n > 0 && !s.readBytes(stored.data(), size_t(n)))
        return false;
    // Cut only after all n bytes are read, so the stream stands at the next field: of 300 bytes
    // with keep 255, 300 are consumed and 255 kept.
    if (stored.size() > keep)
        stored.resize(keep);
    out = fromStoredText(stored);
    return true;
}

} // namespace

// ---- TKTimelineMark ------------------------------------------------------------------

int TKTimelineMark::getFrame() const {
    // Loading stores whatever double the stream holds, so NaN and infinity can get here; they
    // count as frame 0.
    if (!std::isfinite(m_position))
        return 0;
    const double t = std::trunc(m_position);
    // The limits are compared as doubles before the cast, since converting a double outside int's
    // range is undefined behaviour.
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

// Stores a private copy in place of any earlier one. The flag is separate: saveToStream writes the
// record only when setHasRecordedAction(true) was called too.
void TKTimelineMark::setRecordedAction(const TKRecordedAction& action) {
    m_recordedAction = std::make_unique<TKRecordedAction>(action);
}

// Copies the recorded action itself, so each mark owns its own. The id and position come along as
// well; appendShifted overwrites both afterwards.
void TKTimelineMark::assign(const TKTimelineMark& source) {
    m_hasRecordedAction = source.m_hasRecordedAction;
    m_recordedAction = source.m_recordedAction
                           ? std::make_unique<TKRecordedAction>(*source.m_recordedAction)
                           : nullptr;
    m_action = source.m_action;
    m_param1 = source.m_param1;
    m_param2 = source.m_param2;
    m_name = source.m_name;
    m_id = source.m_id;
    m_position = source.m_position;
}

const char* TKTimelineMark::getActionCaption() const {
    // Indexed by the action code, so the order must follow the Action enum.
    static const char* const kCaptions[] = {"None",        "Stop",      "Go To Scene",
                                            "Go To Movie", "Go To URL", "Send E-Mail",
                                            "Close",       "Run EXE",   "Javascript"};
    // Codes 9 to 255 can occur, as setAction takes any byte; they fall back to the first caption.
    return m_action <= kJavaScript ? kCaptions[m_action] : kCaptions[0];
}

// ---- TKTimelineMarks -----------------------------------------------------------------

TKTimelineMark* TKTimelineMarks::getMark(int index) const {
    if (index < 0 || index >= getCount())
        return nullptr;
    return m_items[size_t(index)].get();
}

int TKTimelineMarks::addMark(const std::string& name, double position) {
    // Compares the truncated frame of each mark with the untruncated new position: a mark at 10.9
    // counts as 10, so 11.0 is refused and 11.5 accepted.
    for (const auto& m : m_items)
        if (std::fabs(double(m->getFrame()) - position) <= 1.0)
            return -1;
    auto mark = std::make_unique<TKTimelineMark>();
    mark->setId(getMaxId() + 1);
    mark->setPosition(position);
    mark->setName(name);
    // Sorting moves the owning pointers, not the marks, so this address still finds the new mark
    // afterwards.
    TKTimelineMark* raw = mark.get();
    m_items.push_back(std::move(mark));
    sortItems();
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == raw)
            return int(i);
    return -1;
}

int TKTimelineMarks::addRecordedMark(const TKRecordedAction& action, double position) {
    const int index = addMark(action.controlName, position);
    // A refused position gives -1, and then nothing is recorded.
    if (index >= 0) {
        TKTimelineMark* mark = m_items[size_t(index)].get();
        mark->setHasRecordedAction(true);
        mark->setRecordedAction(action);
    }
    return index;
}

void TKTimelineMarks::deleteMark(int index) {
    if (index < 0 || index >= getCount())
        return;
    m_items.erase(m_items.begin() + index);
}

int32_t TKTimelineMarks::getMaxId() const {
    // Starting at 0 makes the first id handed out by addMark 1.
    int32_t highest = 0;
    for (const auto& m : m_items)
        highest = std::max(highest, m->id());
    return highest;
}

void TKTimelineMarks::clear() {
    while (!m_items.empty())
        m_items.pop_back();
}

void TKTimelineMarks::deleteRange(int first, int last, bool shift) {
    // Runs from the end, because deleting a mark moves the later ones down by one index.
    for (int i = getCount() - 1; i >= 0; --i) {
        const int f = m_items[size_t(i)]->getFrame();
        if (f >= first && f <= last)
            deleteMark(i);
    }
    if (!shift)
        return;
    // Computed in double so that a wide range cannot overflow int. Frames 10 to 19 give 10, and a
    // mark at 25.5 moves to 15.5.
    const double length = double(last) - first + 1;
    for (const auto& m : m_items)
        if (m->getFrame() >= last)
            m->setPosition(m->position() - length);
}

void TKTimelineMarks::splitAt(int frame, TKTimelineMarks& target) {
    // Target first receives a copy of the whole list, replacing its own marks; then each list
    // drops the other's part. The copy must precede the deletions here.
    target.assign(this);
    for (int i = getCount() - 1; i >= 0; --i)
        if (m_items[size_t(i)]->getFrame() >= frame)
            deleteMark(i);
    for (int i = target.getCount() - 1; i >= 0; --i) {
        TKTimelineMark* m = target.m_items[size_t(i)].get();
        if (m->getFrame() < frame)
            target.deleteMark(i);
        else
            m->setPosition(m->position() - (double(frame) - 1));
    }
}

void TKTimelineMarks::appendShifted(int offset, TKTimelineMarks& source) {
    // Appending a list to itself would grow the vector while the loop walks it.
    if (&source == this)
        return;
    // Read once before the loop, since the copies raise the highest id. With base 5, source ids 1
    // and 3 become 6 and 8.
    const int32_t base = getMaxId();
    for (const auto& m : source.m_items) {
        auto copy = std::make_unique<TKTimelineMark>();
        copy->assign(*m);
        copy->setPosition(m->position() + offset);
        copy->setId(base + m->id());
        // Copies go behind the present marks in source order; no sort follows.
        m_items.push_back(std::move(copy));
    }
    source.clear();
}

void TKTimelineMarks::assign(const TKTimelineMarks* source) {
    // Must come before clear, which would otherwise empty the source too.
    if (source == this)
        return;
    clear();
    if (!source)
        return;
    // The copy is a save and a load through memory, so a field missing from the record would be
    // lost here as well. Selected, current and the template are not part of it.
    TKStream temp;
    source->saveToStream(temp);
    // Writing leaves the position at the end, so it is rewound before loading.
    temp.setPosition(0);
    (void)loadFromStream(temp);
}

void TKTimelineMarks::saveToStream(TKStream& s) const {
    s.writeInteger(getCount());
    for (const auto& m : m_items) {
        s.writeInteger(m->id());
        s.writeDouble(m->position());
        writeLongString(s, m->name());
        s.writeInteger(m->action());
        writeLongString(s, m->param1());
        writeLongString(s, m->param2());
        const TKRecordedAction* rec = m->hasRecordedAction() ? m->recordedAction() : nullptr;
        // The flag promises a record; a mark without one stores none.
        s.writeByte(rec ? 1 : 0);
        if (rec) {
            s.writeInteger(rec->x);
            s.writeInteger(rec->y);
            // Written by hand instead of with writeLongString, because the cut applies to the
            // converted bytes.
            std::string stored = toStoredText(rec->controlName);
            if (stored.size() > kMaxControlNameBytes)
                stored.resize(kMaxControlNameBytes);
            s.writeInteger(int32_t(stored.size()));
            s.write(stored.data(), stored.size());
            s.writeInteger(rec->role);
            s.writeInteger(rec->state);
        }
    }
}

Status TKTimelineMarks::loadFromStream(TKStream& s) {
    // Marks the stream as failed along with building the error, so a caller that goes on reading
    // can notice through the stream too.
    auto fail = [&](const std::string& why, ErrorKind kind = ErrorKind::Malformed) {
        s.setFailed();
        return Status(kind, "The timeline marks cannot be read: " + why + ".");
    };
    const int32_t n = s.readInteger();
    if (s.failed())
        return fail("the record ends early", ErrorKind::Truncated);
    // Bounds the count before the reserve. A mark takes at least 29 bytes, so with 100 bytes left
    // a count of 3 passes and 4 is refused.
    if (n < 0 || int64_t(n) > s.remaining() / kMinMarkBytes)
        return fail("the mark count " + std::to_string(n) + " does not fit the record");

    // Marks gather here first, so an error in a later mark leaves the list as it was.
    std::vector<std::unique_ptr<TKTimelineMark>> read;
    read.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        auto m = std::make_unique<TKTimelineMark>();
        const std::string which = "mark " + std::to_string(i + 1);
        // The id and position are not tested at once; readLongString asks for the stream's failed
        // state right after.
        m->setId(s.readInteger());
        m->setPosition(s.readDouble());
        std::string name;
        if (!readLongString(s, name))
            return fail(which + " has a damaged name");
        m->setName(std::move(name));
        // Stored as a 32-bit integer, of which only the low byte is kept.
        m->setAction(uint8_t(s.readInteger() & 0xFF));
        std::string p1;
        std::string p2;
        if (!readLongString(s, p1) || !readLongString(s, p2))
            return fail(which + " has a damaged parameter");
        m->setParams(std::move(p1), std::move(p2));
        const uint8_t has = s.readByte();
        if (s.failed())
            return fail("the record ends early", ErrorKind::Truncated);
        // Any non-zero flag announces a recorded action.
        if (has != 0) {
            TKRecordedAction rec;
            rec.x = s.readInteger();
            rec.y = s.readInteger();
            if (!readLongString(s, rec.controlName, kMaxControlNameBytes))
                return fail(which + " has a damaged recorded action");
            rec.role = s.readInteger();
            rec.state = s.readInteger();
            if (s.failed())
                return fail("the record ends early", ErrorKind::Truncated);
            m->setHasRecordedAction(true);
            m->setRecordedAction(rec);
        }
        read.push_back(std::move(m));
    }
    // Reached only when the whole record was read. The marks join those already present, without
    // sorting.
    for (auto& m : read)
        m_items.push_back(std::move(m));
    return {};
}

// Compares whole frames, so 10.2 and 10.9 are equal and keep their order. Only addMark calls this;
// the other methods rely on the order they find.
void TKTimelineMarks::sortItems() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return a->getFrame() < b->getFrame(); });
}

} // namespace sc
