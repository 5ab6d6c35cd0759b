// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap_layer.h"
#include "common/colour_utils.h"
#include "common/rich_text.h"
#include "objects/in_place_text.h"

#include <QImage>
#include <QTextCursor>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sc {

class TKBase;
class TKEditableText;
class TProgramSettings;

// What a text editor asks of the windows around it. The defaults do nothing,
// so that an editor runs in tests without them.
class TKTextEditHost {
public:
    virtual ~TKTextEditHost() = default;
    virtual void repaintCanvas() {}
    virtual void refreshTimeline() {}
    // Timeline bars that overlap after an automatic time move to free rows.
    virtual void resolveRowOverlaps() {}
    virtual void projectModified() {}
    // Writing the text back failed; the object keeps its last good text.
    virtual void reportEditFailure(const std::string& why) { (void)why; }
};

// The object of a text editor: null when the object's kind has no text.
TKEditableText* editableTextOf(TKBase& object);

// The times an automatic timing may change, kept when editing starts so that
// every automatic timing starts from them and a cancel returns to them: the
// start, end and row of every object of the scene and the scene's length.
class TKTimingSnapshot {
public:
    void take(TKBase& object);
    void restore() const;

private:
    struct Item {
        TKBase* object = nullptr;
        int32_t start = 0;
        int32_t end = 0;
        int32_t row = 0;
    };
    std::vector<Item> m_items;
    TKBase* m_object = nullptr;
    int m_sceneLength = -1;
};

// The automatic timing of an edited text: the object's end follows the
// reading time of its text from the snapshot's times, and the scene grows to
// the object's end. Nothing for a locked object or with the option off.
void autoCalculateTextTime(TKBase& object, const TKTimingSnapshot& snapshot, TKTextEditHost& host);

// Character attributes of a selection, as the tool strips show them.
struct TKTextAttributes {
    std::string fontName; // empty: mixed
    int size = 0;         // 0: mixed
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // 0 left, 1 centre, 2 right, 3 justified.
    int alignment = 0;
    TColor colour{};
    TColor background = clNone; // clNone: automatic
};

// The in-place text editor's model: the text of one object being edited on
// the canvas, its selection and caret, and the picture of the text that the
// object paints in place of its own text while it is edited. Every edit is
// written back to the object at once, the box grows with the text and the
// object's time follows it; cancel brings back the text, box and times of
// the start.
//
// Keys use Qt key codes, mouse points object pixels. Needs a
// QGuiApplication (layout and clipboard).
class TKTextEditSession : public TKInPlaceTextView {
public:
    // The object must have an editable text (editableTextOf).
    TKTextEditSession(TKBase& object, TKTextEditHost& host);
    ~TKTextEditSession() override;
    TKTextEditSession(const TKTextEditSession&) = delete;
    TKTextEditSession& operator=(const TKTextEditSession&) = delete;

    TKBase& object() const { return m_object; }
    TRTFText& model() { return m_model; }
    bool cancelled() const { return m_cancelled; }
    // Told after each change of the text, selection or formats.
    std::function<void()> onStateChanged;

    // --- input ---
    // Keys with Ctrl are the edit and style commands; others move the caret
    // (Shift extends the selection) or delete. True when the key was used.
    bool keyDown(int key, Qt::KeyboardModifiers modifiers);
    // Typed characters: Backspace deletes backwards, Return opens a
    // paragraph, tabs and control codes are ignored.
    void keyPress(const QString& text);
    void mouseDown(int x, int y, bool doubleClick);
    void mouseMove(int x, int y);
    void mouseUp() { m_dragging = false; }

    // --- edit commands ---
    void undo();
    void cut();
    void copy() const;
    void paste();
    void deleteSelection();
    void selectAll();
    bool canUndo() const;
    bool canPaste() const;
    bool hasSelection() const { return m_cursor.hasSelection(); }
    int selectionStart() const { return m_cursor.selectionStart(); }
    int selectionEnd() const { return m_cursor.selectionEnd(); }
    void setSelection(int from, int to);

    // --- formats, on the selection or, without one, on the whole text ---
    void applyStyles(bool bold, bool italic, bool underline);
    void setAlignment(int alignment);
    void setTextColour(TColor colour);
    // clNone: the automatic background.
    void setBackColour(TColor colour);
    void setFontName(const std::string& name);
    void setFontSize(int points);
    TKTextAttributes selectionAttributes() const;
    // The selection's text, or the whole text when the selection is blank.
    std::string previewText() const;
    void setVerticalAlign(int value);
    int verticalAlign() const;
    void setAutoSize(bool on);
    void setAutoTime(bool on);

    // --- ending ---
    // Brings back the text, alignment, box and times of the start.
    void cancel();
    // Writes the text to the object and speaks it again when its plain text
    // changed. Nothing after a cancel.
    void finish();
    // Writes the text to the object; on failure the object keeps its last
    // good text and the host is told.
    bool applyTextToObject();

    // --- caret ---
    void blinkCaret();
    bool caretShown() const { return !m_caretHidden; }

    // --- TKInPlaceTextView ---
    QImage textPicture() const override { return m_picture; }
    int getTextLeft() const override;
    int getTextTop() const override;

    // The text area of the box: box less the margins, never negative.
    int areaWidth() const;
    int areaHeight() const;

    // For tests: the next write-back fails.
    void failNextApplyForTesting() { m_failNextApply = true; }

private:
    TProgramSettings& settings() const;
    // Lays the text out and grows (or with auto size fits) the box.
    void updateLayout();
    void renderText();
    // What follows every edit of the text.
    void afterEdit();
    // After a change of the selection only.
    void afterMove();
    // The selection, else the whole text.
    std::pair<int, int> formatRange() const;
    void mergeFormat(const QTextCharFormat& format);
    int hitPosition(int x, int y);

    TKBase& m_object;
    TKEditableText& m_text;
    TKTextEditHost& m_host;
    TFloatRect m_savedBounds;
    std::string m_initialText;
    std::string m_initialPlain;
    int m_initialVerticalAlign = 1;
    TKTimingSnapshot m_snapshot;
    TRTFText m_model;
    QTextCursor m_cursor;
    QImage m_picture;
    int m_layoutHeight = 0;
    bool m_caretHidden = false;
    bool m_skipBlink = false;
    bool m_dragging = false;
    bool m_cancelled = false;
    bool m_failNextApply = false;
};

} // namespace sc
