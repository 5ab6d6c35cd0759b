// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/text_edit_session.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class QMenu;
class QToolButton;

namespace sc {

class TColorBtn;
class TFontSelectorFrame;
class TPopupForm;
class TPopupWindow;

// The tool strip of the in-place text editor, shown in the property panel
// while an object's text is edited on the canvas. It owns the edit session;
// the main window hands it the keys and the canvas's mouse events, and a
// click outside the canvas and the panel ends the editing (keeping the text).
class TEditorFrame : public QWidget {
    Q_OBJECT

public:
    // canvas: the widget whose clicks belong to the editing.
    TEditorFrame(TKBase& object, TKTextEditHost& host, QWidget* canvas, QWidget* parent);
    ~TEditorFrame() override;

    TKTextEditSession& session() { return *m_session; }
    TKBase& object() const { return m_session->object(); }

    // --- what the main window routes here ---
    // A key with its text; Escape cancels. Always used.
    void handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    void handleMouseDown(bool left, int x, int y, bool doubleClick);
    void handleMouseMove(int x, int y);
    void handleMouseUp(bool right, const QPoint& global);

    // OK: ends the editing and keeps the text.
    void okClick();
    // Cancel: restores the object, then ends the editing.
    void cancelEdit();
    // The editing ends (told by the object): the text is written back unless
    // it was cancelled.
    void endEdit();

    QToolButton* btOK = nullptr;
    QToolButton* btCancel = nullptr;
    TPopupForm* pfFontName = nullptr;
    TPopupForm* pfFontSize = nullptr;
    QToolButton* BoldButton = nullptr;
    QToolButton* ItalicButton = nullptr;
    QToolButton* UnderlineButton = nullptr;
    QToolButton* alignButtons[4] = {};
    QToolButton* VAlign = nullptr;
    TColorBtn* ForeColor = nullptr;
    TColorBtn* BackColor = nullptr;
    QToolButton* btAutoCalculateSize = nullptr;
    QToolButton* btAutoCalculateTime = nullptr;
    TPopupForm* pfFontApplyAll = nullptr;
    QMenu* ppmEdit = nullptr;

    // The font-size page while it is open.
    QWidget* fontSizePage() const { return m_sizePage; }
    // The size a caption opens the size page at: 8 for one that is no number.
    static int captionSize(const QString& caption);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void updateToolbar();
    void applyStyles();

    std::unique_ptr<TKTextEditSession> m_session;
    QPointer<QWidget> m_canvas;
    QTimer m_caretTimer;
    QWidget* m_sizePage = nullptr;
    TFontSelectorFrame* m_fontPage = nullptr;
    bool m_busy = false;
    bool m_ended = false;
};

} // namespace sc
