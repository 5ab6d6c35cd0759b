// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/cursor_edits.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace sc {

class TColorBtn;
class TGaugePick;
class TKCheckbox;
class TKCursorGroup;
class TKCursors;
class TKSlide;
class TPopupForm;
class TPopupWindow;

// The path type of the selected motion.
class TCPFrame : public QWidget {
    Q_OBJECT

public:
    TCPFrame(TKCursorGroup& group, QWidget* parent = nullptr);
    QToolButton* button(int pathType) const { return m_buttons[pathType]; }
    TKCheckbox* applyToAllBox() const { return m_applyAll; }

private:
    TKCursorGroup& m_group;
    QToolButton* m_buttons[4] = {};
    TKCheckbox* m_applyAll = nullptr;
};

// The scale of the current point and the points after it.
class TCursorSizeFrame : public QWidget {
    Q_OBJECT

public:
    TCursorSizeFrame(TKPoint* point, QWidget* parent = nullptr);
    TGaugePick* gauge() const { return m_size; }
    TKPoint* point() const { return m_point; }
    TKCheckbox* applyToAllBox() const { return m_applyAll; }
    // Sets the gauge (3..30 tenths) and applies it.
    void setSize(int tenths);

private:
    TKPoint* m_point;
    TGaugePick* m_size = nullptr;
    TKCheckbox* m_applyAll = nullptr;
};

// The highlight of the current point and the points after it.
class TCursorHighlightFrame : public QWidget {
    Q_OBJECT

public:
    TCursorHighlightFrame(TKPoint* point, QWidget* parent = nullptr);
    TKCheckbox* enableBox() const { return m_enable; }
    TKPoint* point() const { return m_point; }
    TColorBtn* colourButton() const { return m_colour; }
    TGaugePick* radiusGauge() const { return m_radius; }
    TGaugePick* opacityGauge() const { return m_opacity; }
    TKCheckbox* applyToAllBox() const { return m_applyAll; }
    TKHighlight highlight() const;
    void apply();

private:
    TKPoint* m_point;
    TKCheckbox* m_enable = nullptr;
    TColorBtn* m_colour = nullptr;
    TGaugePick* m_radius = nullptr;
    TGaugePick* m_opacity = nullptr;
    TKCheckbox* m_applyAll = nullptr;
    bool m_loading = false;
};

// The click effect of the selected motion: colour, size and mute.
class TClickEffectFrame : public QWidget {
    Q_OBJECT

public:
    TClickEffectFrame(TKCursorGroup& group, QWidget* parent = nullptr);
    TColorBtn* colourButton() const { return m_colour; }
    TGaugePick* sizeGauge() const { return m_size; }
    TKCheckbox* muteBox() const { return m_mute; }
    TKCheckbox* applyToAllBox() const { return m_applyAll; }
    void apply();

private:
    TKCursorGroup& m_group;
    TColorBtn* m_colour = nullptr;
    TGaugePick* m_size = nullptr;
    TKCheckbox* m_mute = nullptr;
    TKCheckbox* m_applyAll = nullptr;
    bool m_loading = false;
};

// The property frame of a selected cursor motion: its name, the pointer,
// path, scale and highlight popups, the click buttons and the click effect.
class TKCursorsFrame : public QWidget {
    Q_OBJECT

public:
    // playhead and setPlayhead reach the timeline of the scene.
    TKCursorsFrame(TKSlide& slide, std::function<int()> playhead,
                   std::function<void(int)> setPlayhead, QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return m_name; }
    TPopupForm* pointerPopup() const { return m_pointer; }
    TPopupForm* pathPopup() const { return m_path; }
    TPopupForm* sizePopup() const { return m_size; }
    TPopupForm* highlightPopup() const { return m_highlight; }
    TPopupForm* effectPopup() const { return m_effect; }
    QToolButton* clickButton() const { return m_click; }
    QToolButton* doubleClickButton() const { return m_doubleClick; }
    // Shown when the motion can be aligned to a neighbour scene's cursor.
    QWidget* alignPanel() const { return m_align; }
    QToolButton* alignPreviousButton() const { return m_alignPrevious; }
    QToolButton* alignNextButton() const { return m_alignNext; }
    // The page open in a popup, null when none.
    QWidget* openPage() const { return m_page; }

signals:
    // The cursor changed: the canvas or the timeline should show it.
    void cursorChanged();

private:
    TKCursorGroup* group() const;
    // Makes the current point the selected motion's first point unless the
    // cursor is moving inside that motion at the playhead.
    void prepareCursorPopup();
    void openPage(TPopupWindow* popup, QWidget* page);
    void closePage(bool timelineOnly);
    void onClickButtons();
    void showAlignButtons();
    void align(bool previous);

    TKSlide& m_slide;
    std::function<int()> m_playhead;
    std::function<void(int)> m_setPlayhead;
    QLineEdit* m_name = nullptr;
    TPopupForm* m_pointer = nullptr;
    TPopupForm* m_path = nullptr;
    TPopupForm* m_size = nullptr;
    TPopupForm* m_highlight = nullptr;
    TPopupForm* m_effect = nullptr;
    QToolButton* m_click = nullptr;
    QToolButton* m_doubleClick = nullptr;
    QWidget* m_align = nullptr;
    QToolButton* m_alignPrevious = nullptr;
    QToolButton* m_alignNext = nullptr;
    QPointer<QWidget> m_page;
};

} // namespace sc
