// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKStream;
class TTextTemplate;

// What the recorder knew about a click that made a mark.
struct TKRecordedAction {
    int32_t x = 0;
    int32_t y = 0;
    // Name of the control under the click: at most 255 stored bytes.
    std::string controlName;
    int32_t role = -1;
    int32_t state = -1;

    bool operator==(const TKRecordedAction&) const = default;
};

// One named point in time of a scene, with an optional movie action.
class TKTimelineMark {
public:
    // Action codes of a mark.
    enum Action : uint8_t {
        kNone = 0,
        kStop = 1,
        kGoToScene = 2,
        kGoToMovie = 3,
        kGoToUrl = 4,
        kSendEmail = 5,
        kClose = 6,
        kRunExe = 7,
        kJavaScript = 8,
    };

    // The position truncated toward zero.
    int getFrame() const;
    double position() const { return m_position; }
    void setPosition(double position) { m_position = position; }
    int32_t id() const { return m_id; }
    void setId(int32_t id) { m_id = id; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    uint8_t action() const { return m_action; }
    void setAction(uint8_t action) { m_action = action; }
    const std::string& param1() const { return m_param1; }
    const std::string& param2() const { return m_param2; }
    void setParams(std::string p1, std::string p2) {
        m_param1 = std::move(p1);
        m_param2 = std::move(p2);
    }
    bool hasRecordedAction() const { return m_hasRecordedAction; }
    void setHasRecordedAction(bool has) { m_hasRecordedAction = has; }
    // The recorded action; null when the mark has none.
    const TKRecordedAction* recordedAction() const { return m_recordedAction.get(); }
    void setRecordedAction(const TKRecordedAction& action);
    void assign(const TKTimelineMark& source);
    // Caption of the action ("Stop"); "None" for an unknown code.
    const char* getActionCaption() const;

private:
    bool m_hasRecordedAction = false;
    std::unique_ptr<TKRecordedAction> m_recordedAction;
    uint8_t m_action = kNone;
    std::string m_param1;
    std::string m_param2;
    std::string m_name;
    int32_t m_id = 0;
    double m_position = 0.0;
};

// The marks of one scene, kept sorted by frame.
class TKTimelineMarks {
public:
    TKTimelineMarks() = default;
    TKTimelineMarks(const TKTimelineMarks&) = delete;
    TKTimelineMarks& operator=(const TKTimelineMarks&) = delete;

    int getCount() const { return int(m_items.size()); }
    // Null for an index out of range.
    TKTimelineMark* getMark(int index) const;
    int selected() const { return m_selected; }
    void setSelected(int index) { m_selected = index; }
    int current() const { return m_current; }
    void setCurrent(int index) { m_current = index; }

    // Adds a mark unless one lies within 1 frame of the position; answers
    // the new mark's index after sorting, or -1.
    int addMark(const std::string& name, double position);
    int addRecordedMark(const TKRecordedAction& action, double position);
    void deleteMark(int index);
    int32_t getMaxId() const;
    void clear();
    // Deletes the marks of frames first..last; with shift the marks at or
    // after last move back by the range's length.
    void deleteRange(int first, int last, bool shift);
    // Keeps the marks before frame; target gets those at or after it,
    // moved so that frame becomes frame 1.
    void splitAt(int frame, TKTimelineMarks& target);
    // Appends the source's marks moved by offset, their ids past this
    // list's highest id; the source ends up empty.
    void appendShifted(int offset, TKTimelineMarks& source);
    // A copy of the source's marks (empty for nullptr).
    void assign(const TKTimelineMarks* source);

    // The action text templates that describe the marks' recorded actions
    // (not owned; null when none were given).
    const TTextTemplate* textTemplate() const { return m_template; }
    void setTextTemplate(const TTextTemplate* templates) { m_template = templates; }

    // The marks record: count, then per mark id, position, name, action,
    // both parameters and the optional recorded action, strings with a
    // 32-bit length.
    void saveToStream(TKStream& s) const;
    // Appends the stored marks in stored order. A truncated or damaged
    // record gives an error saying why and appends nothing.
    Status loadFromStream(TKStream& s);

private:
    void sortItems();

    std::vector<std::unique_ptr<TKTimelineMark>> m_items;
    int m_selected = -1;
    int m_current = -1;
    const TTextTemplate* m_template = nullptr;
};

} // namespace sc
