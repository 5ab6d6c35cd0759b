// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_tab.h"

#include "characters/character.h"
#include "characters/ui/character_direct_clips.h"
#include "model/canvas/slide_canvas.h"
#include "timeline/timeline.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <chrono>

namespace sc {

// ---- context ---------------------------------------------------------------------------------

int32_t TCharacterDirectContext::playhead() const {
    // A negative playhead counts as frame 0, so callers can use the result as a start frame
    // without testing it.
    return timeline ? std::max(timeline->getPlayhead(), 0) : 0;
}

int32_t TCharacterDirectContext::lastFrame() const {
    // Frames count from 0: a scene 100 frames long ends at 99.
    return timeline ? timeline->sceneLength() - 1 : 0;
}

void TCharacterDirectContext::refresh() const {
    if (timeline)
        timeline->refresh();
}

// The readings have no fixed origin, so only the difference between two of them means anything,
// and both must come from the same clock.
int64_t TCharacterDirectContext::nowMs() const {
    if (clockMs)
        return clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- tab -------------------------------------------------------------------------------------

TCharacterDirectTab::TCharacterDirectTab(TCharacterDirectContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {}

// The Stop form has no parent, so it wouldn't go away with the tab. Left open, it would go on
// blocking the other windows, and its click handler would call into a destroyed tab.
TCharacterDirectTab::~TCharacterDirectTab() {
    if (m_stop)
        hideCharacterStopButton(m_stop);
}

void TCharacterDirectTab::setCharacter(TKCharacter* character) {
    if (character == m_character)
        return;
    // A preview has to end while the old character is still bound, because its end callback and
    // the span reset work on the bound character.
    if (m_busy)
        stopPreview();
    if (m_character) {
        // The span is cleared before the pointer changes, since track() answers for the character
        // bound at that moment; later, the old track would keep showing a pending length.
        setSpan(0);
        unbindCharacter();
    }
    m_character = character;
    if (m_character) {
        bindCharacter();
        setSpan(0);
    }
    updateCaption();
}

// Does nothing without a character. A track that offers no length field is left alone, but the
// timeline is still repainted.
void TCharacterDirectTab::setSpan(int32_t length) {
    if (!m_character)
        return;
    if (int32_t* field = track().insertLength)
        *field = length;
    m_context.refresh();
}

void TCharacterDirectTab::pointerEntered() {
    // While a preview runs or the replace question is open, pointer moves are ignored so that the
    // span on the track stays put. A leave missed during a preview is made up for in endPreview().
    if (m_busy)
        return;
    m_mouseInside = true;
    setSpan(pendingLength());
    enteredTab();
}

void TCharacterDirectTab::pointerLeft() {
    if (m_busy)
        return;
    m_mouseInside = false;
    setSpan(0);
    leftTab();
}

bool TCharacterDirectTab::event(QEvent* e) {
    // Moving onto a child control is no leaving: only a pointer that really
    // crossed the tab's edge counts.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave) {
        // The position is read from the cursor itself, and the tests of m_mouseInside below keep a
        // repeated Enter or Leave from running the hooks twice.
        const bool over = rect().contains(mapFromGlobal(QCursor::pos()));
        if (e->type() == QEvent::Enter && over && !m_mouseInside)
            pointerEntered();
        else if (e->type() == QEvent::Leave && !over && m_mouseInside)
            pointerLeft();
    }
    return QWidget::event(e);
}

bool TCharacterDirectTab::confirmReplace(QAbstractButton* at, int32_t length, bool* replace) {
    TCharacterTrackRef t = track();
    const int32_t frame = m_context.playhead();
    if (replace)
        *replace = false;
    // canInsertAt takes only a frame, so the length is put into the track's own field before
    // asking. A track without this test goes straight to the question.
    if (t.canInsertAt && t.insertLength) {
        *t.insertLength = length;
        if (t.canInsertAt(frame))
            return true;
    }
    if (t.replaceWarning)
        *t.replaceWarning = true;
    m_context.refresh();
    // Busy keeps the popup's own enter and leave events from clearing the span while the question
    // is open.
    m_busy = true;
    const bool ok = executeCharacterReplace(at);
    m_busy = false;
    if (t.replaceWarning)
        *t.replaceWarning = false;
    m_context.refresh();
    // A caller that passed `replace` gets only the flag and the old items stay. Otherwise the
    // range is cleared here with both ends included: at playhead 40 with length 10, frames 40 to
    // 49 go.
    if (ok && replace)
        *replace = true;
    else if (ok && t.clearRange && length > 0)
        t.clearRange(frame, frame + length - 1);
    return ok;
}

namespace {

// The pointers and lambdas refer straight into the list, so a ref is valid only as long as the
// character's track lives. Fetch a new one through track() for each use instead of storing it.
template <class List> TCharacterTrackRef replacingTrack(List& list) {
    TCharacterTrackRef ref;
    ref.insertLength = &list.insertLength;
    ref.replaceWarning = &list.replaceWarning;
    ref.canInsertAt = [&list](int32_t f) { return list.canInsertAt(f); };
    ref.clearRange = [&list](int32_t a, int32_t b) { list.deleteOverlapping(a, b); };
    return ref;
}

} // namespace

TCharacterTrackRef TCharacterDirectTab::animationTrackRef() {
    return m_character ? replacingTrack(m_character->animationTrack()) : TCharacterTrackRef{};
}

TCharacterTrackRef TCharacterDirectTab::speechTrackRef() {
    return m_character ? replacingTrack(m_character->speechTrack()) : TCharacterTrackRef{};
}

// A span of 0 means there is nothing to let go of at the playhead, and no question is asked.
// dropPending is called untested, so it must hold a function; it runs before finishAdd() so that
// the caption update there sees the pending result gone.
void TCharacterDirectTab::idleClick(QAbstractButton* at, const std::function<void()>& dropPending) {
    if (!m_character)
        return;
    const int32_t span = idleSpanAt(*m_character, m_context.playhead());
    if (span == 0 || !confirmReplace(at, span))
        return;
    const int32_t start = m_context.playhead();
    const int32_t n = addReturnToIdleAt(*m_character, start);
    dropPending();
    finishAdd(start + n, true);
}

void TCharacterDirectTab::idleButtonEvent(QEvent* event) {
    if (!m_character || m_busy)
        return;
    // Hovering shows the idle item's span in place of the tab's own pending one, which comes back
    // when the pointer leaves the button.
    if (event->type() == QEvent::Enter)
        setSpan(idleSpanAt(*m_character, m_context.playhead()));
    else if (event->type() == QEvent::Leave)
        setSpan(pendingLength());
}

void TCharacterDirectTab::finishAdd(int32_t endFrame, bool bodyItem) {
    if (!m_character)
        return;
    m_character->slide().owner().projectModified();
    setSpan(0);
    if (TKTimeline* t = m_context.timeline) {
        if (bodyItem)
            t->clearSnapshot();
        // The scene must grow before play() below, as the new item may end past the old last
        // frame.
        t->extendSceneToObjects();
        t->updateHorzScrollBar();
        t->refresh();
    }
    slideCanvas(m_character->slide()).updateCharacterOnCanvas();
    if (m_context.repaintCanvas)
        m_context.repaintCanvas();
    updateCaption();
    if (TKTimeline* t = m_context.timeline)
        t->play(endFrame);
}

void TCharacterDirectTab::runPreview(QAbstractButton* at, int32_t endFrame,
                                     std::function<void()> onEnd) {
    m_busy = true;
    m_onPreviewEnd = std::move(onEnd);
    m_stop = showCharacterStopButton(at, [this] { stopPreview(); });
    if (TKTimeline* t = m_context.timeline) {
        // The end is held inside the scene: asked for 120 in a scene of 100 frames, it runs to 99.
        t->playPreview(std::min(endFrame, m_context.lastFrame()), [this] { stopPreview(); });
        // If the timeline didn't start, its end callback can't be relied on, so the preview is
        // ended here; otherwise the tab would stay busy under a modal Stop button.
        if (!t->playing())
            stopPreview();
    } else {
        stopPreview();
    }
}

void TCharacterDirectTab::stopPreview() {
    if (!m_busy)
        return;
    endPreview();
}

// The callback is moved out and the member emptied first, so a nested call can't run it twice. It
// runs while the tab is still busy and before the timeline is told to stop.
void TCharacterDirectTab::endPreview() {
    auto onEnd = std::move(m_onPreviewEnd);
    m_onPreviewEnd = nullptr;
    if (onEnd)
        onEnd();
    if (TKTimeline* t = m_context.timeline)
        t->stopPreview();
    if (m_stop)
        hideCharacterStopButton(m_stop);
    m_stop = nullptr;
    m_busy = false;
    // Catches up on a pointer that left during the preview, when pointerLeft() was ignored.
    if (!rect().contains(mapFromGlobal(QCursor::pos())) && m_mouseInside) {
        m_mouseInside = false;
        setSpan(0);
        leftTab();
    }
}

// ---- Stop button and Replace popup -----------------------------------------------------------

QWidget* showCharacterStopButton(QAbstractButton* at, std::function<void()> onStop) {
    auto* form =
        new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    form->setObjectName(QStringLiteral("CharacterStopForm"));
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Modal without a loop of its own: only the Stop button takes input.
    form->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QHBoxLayout(form);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* stop = new QToolButton(form);
    stop->setObjectName(QStringLiteral("btStop"));
    stop->setToolTip(QObject::tr("Stop"));
    stop->setText(QStringLiteral("\u25A0"));
    stop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(stop);
    // With the form as context object, the connection ends when the form is deleted.
    QObject::connect(stop, &QToolButton::clicked, form, [onStop = std::move(onStop)] {
        if (onStop)
            onStop();
    });
    if (at) {
        // The extra pixel on each side matches the layout margin, so the Stop button covers `at`
        // exactly: for a 24x24 button at (100, 50) the form is 26x26 at (99, 49).
        const QRect r(at->mapToGlobal(QPoint(0, 0)), at->size());
        form->setGeometry(r.adjusted(-1, -1, 1, 1));
    }
    form->show();
    form->activateWindow();
    return form;
}

void hideCharacterStopButton(QWidget* stop) {
    if (!stop)
        return;
    // WA_DeleteOnClose deletes the form later from the event loop, so this may be called from the
    // Stop button's own click handler.
    stop->hide();
    stop->close();
}

bool executeCharacterReplace(QAbstractButton* at) {
    // Being a popup, the dialog also closes on a click outside it, which counts as a refusal like
    // the cancel button.
    QDialog dialog(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    dialog.setObjectName(QStringLiteral("CharacterReplaceDlg"));
    dialog.setFixedSize(150, 39);
    dialog.setStyleSheet(QStringLiteral("#CharacterReplaceDlg { border: 2px solid #464646; }"));
    auto* layout = new QHBoxLayout(&dialog);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(QObject::tr("Replace ?"), &dialog);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* ok = new QToolButton(&dialog);
    ok->setObjectName(QStringLiteral("btOk"));
    ok->setText(QStringLiteral("\u2714"));
    auto* cancel = new QToolButton(&dialog);
    cancel->setObjectName(QStringLiteral("btCancel"));
    cancel->setText(QStringLiteral("\u2716"));
    layout->addWidget(label);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    QObject::connect(ok, &QToolButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QToolButton::clicked, &dialog, &QDialog::reject);
    // The layout has to place the buttons before the position of Ok is read below.
    dialog.adjustSize();
    if (at) {
        const QPoint centre = at->mapToGlobal(at->rect().center());
        // Puts the centre of Ok on the centre of `at`: with `at` centred at (400, 300) and Ok at
        // (90, 19) inside the dialog, its corner goes to (310, 281), and a second click on the
        // same spot accepts.
        dialog.move(centre - ok->geometry().center());
    }
    return dialog.exec() == QDialog::Accepted;
}

} // namespace sc
