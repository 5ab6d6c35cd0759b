// SPDX-License-Identifier: GPL-3.0-or-later
// The capture window where it cannot frame the area it records (a Wayland
// desktop places windows itself and tells programs nothing about the
// screen): the desktop shares a screen through its own dialog, the area is
// chosen on that screen (whole, typed, preset or picked on a still picture
// of it), and the window is a small panel that says what the take will lack.
// During the take the window shows its status bar, so End Recording always
// remains.
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "recording/ui/capture_notes.h"
#include "recording/ui/capture_window.h"
#include "recording/ui/region_picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <algorithm>

namespace sc {

namespace {

// Runs the capture window on a desktop where the recorded area lies on a screen shared through the
// desktop's own dialog. setUpScreenShare obtains the share object once, and shareScreen then asks
// for a screen and gets its answer in a callback. That answer sets the area through setSharedArea,
// which fits it to the shared source, and decides whether Start is enabled. updateNotes rebuilds
// the text under the panel from the offer and settings, then has layoutSharedWindow size the
// window around it. When a take begins, beginSharedRecording swaps the panel for the status bar.
constexpr int kNotesGap = 4;
constexpr int kSharedStatusWidth = 400;

// The area moved and cut so that it lies on the source.
QRect fitInside(const QRect& area, const QRect& source) {
    // With nothing shared yet the area stays as asked. This also keeps the clamps valid, since a
    // source of width 0 would put the upper bound below the lower bound of 1.
    if (source.isEmpty())
        return area;
    const int w = std::clamp(area.width(), 1, source.width());
    const int h = std::clamp(area.height(), 1, source.height());
    // The size is cut first, so the upper bound here cannot fall below the source's left edge.
    // With a source of 1920x1080 at 0,0, an area of 400x300 at 1800,100 keeps its size and moves
    // to 1520,100.
    const int x = std::clamp(area.x(), source.x(), source.x() + source.width() - w);
    const int y = std::clamp(area.y(), source.y(), source.y() + source.height() - h);
    return QRect(x, y, w, h);
}

} // namespace

// m_share stays null when the desktop frames the area itself or gives no share, and the other
// methods test it for that. Once it is set, updateNotes uses m_notes without a test, so the label
// must be made here, before the first request.
void TCaptureForm::setUpScreenShare() {
    m_offer = m_env.desktopOffer ? m_env.desktopOffer() : CaptureDesktopOffer();
    if (m_offer.framesTheArea || !m_env.screenShare)
        return;
    m_share = m_env.screenShare();
    if (!m_share)
        return;
    m_notes = new QLabel(this);
    m_notes->setWordWrap(true);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notes->setObjectName(QStringLiteral("captureNotes"));
    // Enter and leave tell whether a click went to this window.
    installEventFilter(this);
    if (!m_offer.showDesktop) {
        m_btClean->setEnabled(false);
        m_btClean->setToolTip(QStringLiteral("Show Desktop is not available on this desktop"));
    }
}

bool TCaptureForm::screenShared() const {
    return m_share && !m_share->source().isEmpty();
}

// Start is off until the answer to shareScreen turns it on. The hotkeys are registered just where
// the offer includes them, because the && skips the call otherwise.
void TCaptureForm::openWithScreenShare() {
    m_btStart->setToolTip(startHint());
    m_hotkeysRegistered = m_offer.hotkeys && registerHotkeys();
    m_btStart->setEnabled(false);
    updateSizeEdits();
    show();
    raise();
    shareScreen(false, false);
}

// One request runs at a time, and none during a take or its start, when the source must not change
// under the recording. m_askingToShare is cleared in the callback, so a new request has to wait
// for that answer.
void TCaptureForm::shareScreen(bool window, bool fresh) {
    if (!m_share || m_askingToShare || recording() || m_starting)
        return;
    m_askingToShare = true;
    m_btStart->setEnabled(false);
    updateNotes();
    // The answer may come after the window is destroyed; the guarded pointer is then null and the
    // callback leaves without touching it.
    QPointer<TCaptureForm> self(this);
    m_share->request(window, fresh, [self](const QString& error, bool cancelled) {
        if (!self)
            return;
        self->m_askingToShare = false;
        const QRect source = self->m_share->source();
        if (error.isEmpty() && !source.isEmpty()) {
            // The area of the project's size in the middle of the screen,
            // or the area already chosen when it lies on the new screen.
            QRect area = self->m_area;
            if (area.isEmpty() || !source.contains(area)) {
                // A project larger than the screen is cut to the screen before it is centred. A
                // 1280x720 project on a 1920x1080 screen at 0,0 gets its corner at 320,180.
                const QSize size = self->m_target.projectSize.boundedTo(source.size());
                area = QRect(source.x() + (source.width() - size.width()) / 2,
                             source.y() + (source.height() - size.height()) / 2, size.width(),
                             size.height());
            }
            self->setSharedArea(area);
        } else if (!cancelled && !error.isEmpty()) {
            // A cancelled request shows no message, since the user closed the dialog on purpose.
            self->m_env.tell(error);
        }
        // Start depends on whether a source exists now, not on how this request ended. Cancelling
        // the choice of another screen leaves Start enabled if the share still has its earlier
        // source.
        self->m_btStart->setEnabled(self->screenShared());
        self->updateNotes();
    });
}

void TCaptureForm::setSharedArea(const QRect& area) {
    m_area = fitInside(area, m_share ? m_share->source() : QRect());
    updateSizeEdits();
    updateSharedGeometry();
}

void TCaptureForm::selectAreaOnScreen() {
    if (!screenShared())
        return;
    QImage still;
    if (!m_share->still(still)) {
        m_env.tell(QStringLiteral("The shared screen has shown no picture yet. Try again in a "
                                  "moment."));
        return;
    }
    const QRect source = m_share->source();
    // The picker works in the picture's own coordinates, which begin at 0,0, and the result is
    // moved to where the source lies. With a source at 1920,0, a selection at 100,50 becomes
    // 2020,50.
    TTakeShotForm picker(still, QRect(QPoint(0, 0), still.size()));
    if (picker.exec())
        setSharedArea(picker.selection().translated(source.topLeft()));
}

void TCaptureForm::layoutSharedWindow() {
    clearMask();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    QSize size;
    // The bar's visibility selects between the two layouts, so callers show or hide it before
    // calling this method.
    if (m_statusBar->isVisible()) {
        m_statusBar->setGeometry(0, 0, kSharedStatusWidth, kCaptureStatusHeight);
        size = m_statusBar->size();
    } else {
        const QRect panel = m_panel->geometry();
        // QRect::bottom() is the last row inside the rectangle, hence the 1. A 300x200 panel at
        // 8,8 ends at row 207, so what follows starts at 208; without notes the window becomes
        // 316x216, with the same margin on both sides.
        int bottom = panel.bottom() + 1;
        if (m_notes && !m_notes->text().isEmpty()) {
            m_notes->setGeometry(panel.x(), bottom + kNotesGap, panel.width(),
                                 m_notes->heightForWidth(panel.width()));
            m_notes->show();
            bottom = m_notes->geometry().bottom() + 1;
        } else if (m_notes) {
            m_notes->hide();
        }
        size = QSize(panel.right() + 1 + panel.x(), bottom + panel.y());
    }
    if (this->size() != size)
        resize(size);
}

void TCaptureForm::updateNotes() {
    if (!m_share)
        return;
    // Take shots need what this desktop may lack.
    const QString reason = takeShotsUnavailableReason(m_offer, m_settings.autoRecording());
    m_btShots->setEnabled(reason.isEmpty());
    m_btShots->setToolTip(reason.isEmpty() ? QStringLiteral("Take screen shots") : reason);
    // Done before the method is read below, so the notes describe the method in force after the
    // change.
    if (!reason.isEmpty() && m_settings.recordingMethod() == kRecordScreenShots)
        setMethod(1);

    CaptureNotesInput in;
    in.offer = m_offer;
    in.shared = screenShared();
    in.pointerIsData = m_share->pointerIsData();
    in.windowsOffered = m_share->windowsOffered();
    in.method = m_settings.recordingMethod();
    in.autoRecording = m_settings.autoRecording();
    in.recordKeystrokes = m_settings.recordKeystrokes();
    in.insertCursors = m_settings.insertCursors();
    in.tray = m_settings.trayIconWhileRecording() && m_env.trayAvailable();
    QStringList notes = captureNotes(in);
    if (m_askingToShare)
        notes.prepend(QStringLiteral("Waiting for the desktop to share the screen..."));
    m_notes->setText(notes.join(QLatin1Char('\n')));
    if (!recording() && !m_starting)
        m_btStart->setToolTip(screenShared() ? startHint()
                                             : QStringLiteral("No screen is shared yet"));
    // The new text may wrap to another number of lines, so the window is fitted again after each
    // change.
    layoutSharedWindow();
}

// Needs a share, because m_share is used here without a test. The enabled states are those at the
// moment of building, so the menu has to be built anew to follow a later share.
void TCaptureForm::buildSharedFitMenu() {
    m_fitMenu->setToolTipsVisible(true);
    QAction* snap = m_fitMenu->addAction(QStringLiteral("Snap To Active Window"));
    snap->setEnabled(false);
    snap->setToolTip(QStringLiteral("This desktop does not tell programs which window is active"));
    m_fitMenu->addSeparator();
    QAction* another = m_fitMenu->addAction(QStringLiteral("Share Another Screen..."));
    connect(another, &QAction::triggered, this, [this] { shareScreen(false, true); });
    if (m_share->windowsOffered()) {
        QAction* window = m_fitMenu->addAction(QStringLiteral("Share A Window..."));
        connect(window, &QAction::triggered, this, [this] { shareScreen(true, true); });
    }
    QAction* pick = m_fitMenu->addAction(QStringLiteral("Select Area On The Screen..."));
    pick->setEnabled(screenShared());
    connect(pick, &QAction::triggered, this, &TCaptureForm::selectAreaOnScreen);
    m_fitMenu->addSeparator();
    QAction* full = m_fitMenu->addAction(QStringLiteral("Full Screen"));
    full->setEnabled(screenShared());
    m_fitMenu->setDefaultAction(full);
    connect(full, &QAction::triggered, this, &TCaptureForm::fullScreen);
}

void TCaptureForm::beginSharedRecording() {
    m_panel->hide();
    if (m_notes)
        m_notes->hide();
    m_status = StatusPlace::Hidden;
    // The bar must be visible before the layout runs, or the window would be sized for the panel.
    m_statusBar->show();
    layoutSharedWindow();
}

} // namespace sc
