// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/text_editor_frame.h"

#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/ui/colour_button.h"
#include "common/ui/popup_button.h"
#include "editor/font_apply_all.h"
#include "editor/ui/font_pages.h"
#include "editor/ui/tool_strip_button.h"
#include "model/object_base.h"
#include "objects/editable_text.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace sc {

namespace {

// Builds a strip of text-format controls and passes user input to an edit session it owns. Control
// runs both ways: clicks, popup pages, keys and mouse calls change the session, and the session's
// state callback redraws the controls from the current selection. The m_busy flag marks that
// redraw so handlers that test it don't send the shown values back as edits. OK, Cancel, Escape
// and a press elsewhere in the main window switch off the object's editing state. endEdit() then
// shuts down the timer and event filter and finishes the session, once only.
const char* const kVAlignText[3] = {"Top", "Mid", "Bot"};

} // namespace

// The session is created in the initializer list because buildControls() already reaches the
// object and its settings through it.
TEditorFrame::TEditorFrame(TKBase& object, TKTextEditHost& host, QWidget* canvas, QWidget* parent)
    : QWidget(parent), m_session(std::make_unique<TKTextEditSession>(object, host)),
      m_canvas(canvas) {
    setObjectName(QStringLiteral("EditorFrame"));
    buildControls();
    // Hooked up only after buildControls(), because updateToolbar() dereferences the controls
    // without null checks. The direct call that follows fills them for the first time.
    m_session->onStateChanged = [this] { updateToolbar(); };
    updateToolbar();
    m_caretTimer.setInterval(400);
    connect(&m_caretTimer, &QTimer::timeout, this, [this] { m_session->blinkCaret(); });
    m_caretTimer.start();
    // The filter sits on the application, not on this widget, because a press on some other widget
    // of the main window is never delivered here.
    qApp->installEventFilter(this);
}

TEditorFrame::~TEditorFrame() {
    // Covers a frame destroyed without endEdit(). Removing a filter that is already gone does
    // nothing, so the two calls can both run.
    qApp->removeEventFilter(this);
}

void TEditorFrame::buildControls() {
    // One row: the property panel is a strip above the canvas.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);

    btOK = toolStripButton(this, QStringLiteral("btOK"), tr("OK"), tr("Ok"), false);
    btCancel =
        toolStripButton(this, QStringLiteral("btCancel"), tr("Cancel"), tr("Cancel(Esc)"), false);
    row->addWidget(btOK);
    row->addWidget(btCancel);
    row->addSpacing(8);

    pfFontName = new TPopupForm(this);
    pfFontName->setObjectName(QStringLiteral("pfFontName"));
    pfFontName->setCaption(QStringLiteral("Tahoma"));
    pfFontName->setToolTip(tr("Font Name"));
    pfFontName->setFixedSize(130, 24);
    pfFontSize = new TPopupForm(this);
    pfFontSize->setObjectName(QStringLiteral("pfFontSize"));
    pfFontSize->setCaption(QStringLiteral("12"));
    pfFontSize->setToolTip(tr("Font Size"));
    pfFontSize->setFixedSize(44, 24);
    row->addWidget(pfFontName);
    row->addWidget(pfFontSize);

    makeStyleButtons(this, BoldButton, ItalicButton, UnderlineButton);
    row->addWidget(BoldButton);
    row->addWidget(ItalicButton);
    row->addWidget(UnderlineButton);
    row->addSpacing(8);

    // The array position is the alignment value itself: 0 left, 1 centre, 2 right, 3 justified.
    // The same index goes to setAlignment() and picks the button in updateToolbar(), so the three
    // arrays must keep one order.
    const QString alignNames[4] = {QStringLiteral("LeftAlign"), QStringLiteral("CenterAlign"),
                                   QStringLiteral("RightAlign"), QStringLiteral("JustifiedAlign")};
    const QString alignText[4] = {QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("R"),
                                  QStringLiteral("J")};
    const QString alignHints[4] = {tr("Align Left"), tr("Center"), tr("Align Right"),
                                   tr("Justified")};
    for (int i = 0; i < 4; ++i) {
        alignButtons[i] = toolStripButton(this, alignNames[i], alignText[i], alignHints[i], true);
        // Auto-exclusive buttons under one parent form a group: checking one unchecks the others,
        // and a click can't uncheck the current one. updateToolbar() relies on this and checks a
        // single button.
        alignButtons[i]->setAutoExclusive(true);
        row->addWidget(alignButtons[i]);
        connect(alignButtons[i], &QToolButton::clicked, this, [this, i] {
            if (!m_busy)
                m_session->setAlignment(i);
        });
    }

    VAlign =
        toolStripButton(this, QStringLiteral("VAlign"), QString(), tr("Vertical Alignment"), false);
    VAlign->setPopupMode(QToolButton::InstantPopup);
    auto* ppmVAlign = new QMenu(VAlign);
    ppmVAlign->setObjectName(QStringLiteral("ppmVAlign"));
    // The position is the value given to setVerticalAlign() and must match the order of
    // kVAlignText: 0 top, 1 middle, 2 bottom.
    const QString vNames[3] = {tr("Align Top"), tr("Align Middle"), tr("Align Bottom")};
    for (int i = 0; i < 3; ++i) {
        QAction* item = ppmVAlign->addAction(vNames[i]);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] {
            m_session->setVerticalAlign(i);
            updateToolbar();
        });
    }
    // A checkable action flips its own mark when triggered, so the marks are set again from the
    // session at each opening. With verticalAlign() at 1, only the middle entry ends up checked.
    connect(ppmVAlign, &QMenu::aboutToShow, this, [this, ppmVAlign] {
        const QList<QAction*> items = ppmVAlign->actions();
        for (int i = 0; i < items.size(); ++i)
            items[i]->setChecked(i == m_session->verticalAlign());
    });
    VAlign->setMenu(ppmVAlign);
    row->addWidget(VAlign);
    row->addSpacing(8);

    ForeColor = new TColorBtn(this);
    ForeColor->setObjectName(QStringLiteral("ForeColor"));
    ForeColor->setStyle(TColorBtnStyle::csText);
    ForeColor->setToolTip(tr("Text Color"));
    BackColor = new TColorBtn(this);
    BackColor->setObjectName(QStringLiteral("BackColor"));
    BackColor->setStyle(TColorBtnStyle::csFill);
    BackColor->setAllowTransparent(true);
    BackColor->setToolTip(tr("Background Color"));
    ForeColor->setFixedSize(40, 24);
    BackColor->setFixedSize(40, 24);
    row->addWidget(ForeColor);
    row->addWidget(BackColor);
    row->addSpacing(8);

    btAutoCalculateSize = toolStripButton(this, QStringLiteral("btAutoCalculateSize"), tr("Size"),
                                          tr("Auto-Calculate Size"), true);
    btAutoCalculateTime = toolStripButton(this, QStringLiteral("btAutoCalculateTime"), tr("Time"),
                                          tr("Auto-Calculate Time"), true);
    pfFontApplyAll = new TPopupForm(this);
    pfFontApplyAll->setObjectName(QStringLiteral("pfFontApplyAll"));
    pfFontApplyAll->setCaption(tr("All"));
    pfFontApplyAll->setToolTip(tr("Apply font to all objects"));
    pfFontApplyAll->setFixedSize(44, 24);
    row->addWidget(btAutoCalculateSize);
    row->addWidget(btAutoCalculateTime);
    row->addWidget(pfFontApplyAll);
    row->addStretch(1);

    const TProgramSettings& s = object().scene().context().settings();
    // Set before the toggled handlers are connected below, so loading the stored options doesn't
    // call setAutoSize() or setAutoTime() on the session.
    btAutoCalculateSize->setChecked(s.autoTextSize());
    btAutoCalculateTime->setChecked(s.autoTextTime());

    ppmEdit = new QMenu(this);
    ppmEdit->setObjectName(QStringLiteral("ppmEdit"));
    QAction* undo = ppmEdit->addAction(tr("Undo"), this, [this] { m_session->undo(); });
    ppmEdit->addSeparator();
    QAction* cut = ppmEdit->addAction(tr("Cut"), this, [this] { m_session->cut(); });
    QAction* copy = ppmEdit->addAction(tr("Copy"), this, [this] { m_session->copy(); });
    QAction* paste = ppmEdit->addAction(tr("Paste"), this, [this] { m_session->paste(); });
    QAction* del = ppmEdit->addAction(tr("Delete"), this, [this] { m_session->deleteSelection(); });
    ppmEdit->addSeparator();
    ppmEdit->addAction(tr("Select All"), this, [this] { m_session->selectAll(); });
    // The entries are enabled at each opening, since selection, undo state and clipboard may
    // change in between. The action pointers are captured by value because they are locals that
    // are gone when the menu opens.
    connect(ppmEdit, &QMenu::aboutToShow, this, [=, this] {
        undo->setEnabled(m_session->canUndo());
        paste->setEnabled(m_session->canPaste());
        const bool selected = m_session->hasSelection();
        cut->setEnabled(selected);
        copy->setEnabled(selected);
        del->setEnabled(selected);
    });

    connect(btOK, &QToolButton::clicked, this, &TEditorFrame::okClick);
    connect(btCancel, &QToolButton::clicked, this, &TEditorFrame::cancelEdit);
    for (QToolButton* b : {BoldButton, ItalicButton, UnderlineButton})
        connect(b, &QToolButton::clicked, this, &TEditorFrame::applyStyles);
    connect(ForeColor, &TColorBtn::colorSelected, this, [this] {
        if (!m_busy)
            m_session->setTextColour(ForeColor->selectedColor());
    });
    connect(BackColor, &TColorBtn::colorSelected, this, [this] {
        if (!m_busy)
            m_session->setBackColour(BackColor->selectedColor());
    });
    connect(btAutoCalculateSize, &QToolButton::toggled, this, [this](bool on) {
        if (!m_busy)
            m_session->setAutoSize(on);
    });
    connect(btAutoCalculateTime, &QToolButton::toggled, this, [this](bool on) {
        if (!m_busy)
            m_session->setAutoTime(on);
    });

    // A new page is made for each opening, starting from the font in the caption and a preview of
    // the session's text. Its close request goes to the popup button, and the choice is read in
    // the deactivate handler.
    connect(pfFontName, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        m_fontPage = new TFontSelectorFrame(pfFontName->caption(),
                                            QString::fromStdString(m_session->previewText()));
        popup->hostPage(m_fontPage);
        connect(m_fontPage, &TFontSelectorFrame::closeRequested, pfFontName,
                &TPopupForm::popupDeactivated);
    });
    // The font is applied on closing, and only if one was chosen; otherwise caption and session
    // stay as they were. With no page open the handler returns at once, so a repeated deactivation
    // is harmless.
    connect(pfFontName, &TPopupForm::formPopupDeactivate, this, [this] {
        if (!m_fontPage)
            return;
        if (m_fontPage->chosen() && !m_busy) {
            pfFontName->setCaption(m_fontPage->chosenFont());
            m_session->setFontName(m_fontPage->chosenFont().toStdString());
        }
        // Deleted later rather than at once, because this handler can be running inside a signal
        // the page itself emitted.
        m_fontPage->deleteLater();
        m_fontPage = nullptr;
    });
    // Unlike the font name, a size is applied as soon as the page reports it, while the popup may
    // still be open. Closing only discards the page.
    connect(pfFontSize, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        m_sizePage = new TFontSizeFrame(captionSize(pfFontSize->caption()), [this](int points) {
            if (m_busy)
                return;
            pfFontSize->setCaption(QString::number(points));
            m_session->setFontSize(points);
        });
        popup->hostPage(m_sizePage);
    });
    connect(pfFontSize, &TPopupForm::formPopupDeactivate, this, [this] {
        if (m_sizePage)
            m_sizePage->deleteLater();
        m_sizePage = nullptr;
    });
    // Both closures read the session and scene when they run, so they work with the selection of
    // that moment and not the one present while the strip was built.
    connectFontApplyAll(
        pfFontApplyAll, object(), [this] { return m_session->selectionAttributes(); },
        [this] { object().scene().repaintCanvas(); });
    if (TKEditableText* text = editableTextOf(object()))
        pfFontApplyAll->setToolTip(
            tr("Apply to all %1").arg(QString::fromStdString(text->editableKindPlural())));
}

// "12" gives 12, while the "--" that updateToolbar() shows for a size below 1 doesn't parse and
// gives 8. The range of a parsed number isn't checked here.
int TEditorFrame::captionSize(const QString& caption) {
    bool ok = false;
    const int size = caption.toInt(&ok);
    return ok ? size : 8;
}

// Copies the session's state into the controls. m_busy stays set throughout, so that a signal
// caused by a setter here isn't taken for a user's choice and written back over the selection.
void TEditorFrame::updateToolbar() {
    m_busy = true;
    const TKTextAttributes a = m_session->selectionAttributes();
    pfFontName->setCaption(QString::fromStdString(a.fontName));
    pfFontSize->setCaption(a.size < 1 ? QStringLiteral("--") : QString::number(a.size));
    BoldButton->setChecked(a.bold);
    ItalicButton->setChecked(a.italic);
    UnderlineButton->setChecked(a.underline);
    // The clamp keeps the index inside the four buttons: a value of 7 would check the last one,
    // justified.
    alignButtons[std::clamp(a.alignment, 0, 3)]->setChecked(true);
    ForeColor->setSelectedColor(a.colour);
    // A default-constructed colour counts as no background, just like clNone, so both show as
    // transparent.
    BackColor->setSelectedColor(a.background == clNone || a.background == TColor{} ? clNone
                                                                            : a.background);
    VAlign->setText(tr(kVAlignText[std::clamp(m_session->verticalAlign(), 0, 2)]));
    m_busy = false;
}

// All three states are sent together, whichever button was clicked. With bold on, clicking italic
// sends true, true, false.
void TEditorFrame::applyStyles() {
    if (m_busy)
        return;
    m_session->applyStyles(BoldButton->isChecked(), ItalicButton->isChecked(),
                           UnderlineButton->isChecked());
}

void TEditorFrame::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (key == Qt::Key_Escape) {
        cancelEdit();
        return;
    }
    // The session gets the key first. If it doesn't take it, a key held with Ctrl is still dropped
    // here, so its text is not typed as a character.
    if (m_session->keyDown(key, modifiers) || (modifiers & Qt::ControlModifier))
        return;
    // Backspace and Enter are passed as the control characters 8 and carriage return, whatever
    // text the key event carried. Other keys are typed only if they have text, so a bare Shift
    // does nothing.
    if (key == Qt::Key_Backspace)
        m_session->keyPress(QString(QChar(8)));
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        m_session->keyPress(QStringLiteral("\r"));
    else if (!text.isEmpty())
        m_session->keyPress(text);
}

void TEditorFrame::handleMouseDown(bool left, int x, int y, bool doubleClick) {
    if (left)
        m_session->mouseDown(x, y, doubleClick);
}

void TEditorFrame::handleMouseMove(int x, int y) {
    m_session->mouseMove(x, y);
}

// The session sees the release of either button before the menu opens, so a drag is closed before
// the menu's commands can act on the selection.
void TEditorFrame::handleMouseUp(bool right, const QPoint& global) {
    m_session->mouseUp();
    if (right)
        ppmEdit->popup(global);
}

void TEditorFrame::okClick() {
    object().setEditing(false);
}

// cancel() must come first: switching editing off leads to endEdit() and finish(), which would
// write the edited text back if the session were not yet cancelled.
void TEditorFrame::cancelEdit() {
    m_session->cancel();
    object().setEditing(false);
}

void TEditorFrame::endEdit() {
    if (m_ended)
        return;
    // Set before finish(), so that a further call made while the session is finishing returns at
    // once and the text isn't written twice.
    m_ended = true;
    m_caretTimer.stop();
    qApp->removeEventFilter(this);
    m_session->finish();
}

bool TEditorFrame::eventFilter(QObject* watched, QEvent* event) {
    if (m_ended || event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    // A click anywhere in the main window outside the canvas and the panel
    // ends the editing; windows of their own (popups, dialogs) do not.
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* main = window();
    // Watched objects that aren't widgets, and presses in another window or while the main window
    // isn't active, are left alone.
    if (!widget || !main || widget->window() != main || QApplication::activeWindow() != main)
        return QWidget::eventFilter(watched, event);
    // The whole parent panel counts as inside, so a press on something beside this strip in the
    // same panel keeps the editing alive.
    const QWidget* panel = parentWidget() ? parentWidget() : this;
    const bool inside = widget == panel || panel->isAncestorOf(widget) ||
                        (m_canvas && (widget == m_canvas || m_canvas->isAncestorOf(widget)));
    if (!inside) {
        TKBase& edited = object();
        // Ending is put off to the next event loop pass, so the press reaches its target before
        // the editing is torn down. The guard skips the call if the frame was destroyed meanwhile,
        // and then the captured object isn't touched either.
        QTimer::singleShot(0, main, [guard = QPointer<TEditorFrame>(this), &edited] {
            if (guard)
                edited.setEditing(false);
        });
    }
    // The press is passed on, not consumed, so the clicked control still reacts to it.
    return QWidget::eventFilter(watched, event);
}

} // namespace sc
