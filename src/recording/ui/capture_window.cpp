// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/capture_window.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "platform/audio_inputs.h"
#include "platform/hotkeys.h"
#include "platform/window_list.h"
#include "recording/active_window_thread.h"
#include "recording/recording_files.h"
#include "recording/sound_recorder.h"
#include "recording/ui/capture_notes.h"
#include "recording/ui/countdown.h"
#include "recording/ui/desktop_commands.h"
#include "recording/ui/rec_options.h"
#include "recording/ui/recording_hotkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <unistd.h>

namespace sc {

namespace {

// Runs the capture window from opening to the end of a take. The user chooses an area, either by
// laying the window's frame around it or, with a shared screen, as a rectangle kept in m_area;
// startClicked then checks that the take can be stopped and hands the area to the TakeController.
// From there the controller's signals drive the window until takeFinished imports a full-motion
// take and finishWith closes. The flags m_starting, m_stopping and m_closed decide which commands
// still count, and a mutex guards the rectangles that isOwnControlAt reads.
const char* const kFormCaption = "Morvek Show Crafter";
const char* const kTrayHint = "Morvek Show Crafter - Click here to stop recording";
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 84;

struct Preset {
    const char* caption;
    int w, h;
};
// The caption is shown text only; the size applied comes from w and h, so a change has to be made
// in both.
constexpr Preset kPresets[] = {
    {"960 x 600 - Web", 960, 600},      {"800 x 600 - CD", 800, 600},
    {"640 x 360 - Blog", 640, 360},     {"480 x 320 - iPhone", 480, 320},
    {"960 x 640 - iPhone 4", 960, 640}, {"320 x 240 - iPod", 320, 240},
    {"1280 x 720 - HD", 1280, 720},
};

// The tray images: 0 recording, 1 active (a shot or the blink), 2 paused.
QIcon trayImage(int index) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    // An index other than 1 or 2 falls through to the plain recording image.
    p.setBrush(index == 2   ? QColor(128, 128, 128)
               : index == 1 ? QColor(255, 90, 90)
                            : QColor(200, 0, 0));
    p.drawEllipse(3, 3, 26, 26);
    if (index == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(11, 10, 4, 12);
        p.drawRect(18, 10, 4, 12);
    }
    return QIcon(pm);
}

QToolButton* toolButton(QWidget* parent, const QString& text, const QString& hint, bool checkable,
                        const QRect& geometry) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setGeometry(geometry);
    b->setAutoRaise(false);
    return b;
}

TKFlatButton* flatButton(QWidget* parent, const QString& text, const QString& hint,
                         const QRect& geometry) {
    auto* b = new TKFlatButton(parent);
    b->setCaption(text);
    b->setToolTip(hint);
    b->setGeometry(geometry);
    return b;
}

// The settings keep right and bottom as the edges just past the area. QRect::right() is one less,
// so the sums use the width: x 10 and width 100 give right 110, and fromSettingsRect gets the
// width 100 back.
SettingsRect toSettingsRect(const QRect& r) {
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QRect fromSettingsRect(const SettingsRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

// Connects the hooks to the real desktop. The constructor takes from here what its caller left
// empty. The recorders hook is not set, because making a recorder needs the window's own settings
// and target, which the constructor has at hand.
CaptureEnvironment CaptureEnvironment::desktop() {
    CaptureEnvironment env;
    env.hotkeys = [] { return makeHotkeys(); };
    env.tell = [](const QString& text) { TMessageBoxEx::show(text, kMbOk, kMbIconWarning); };
    env.countdown = [](QWidget* w) { TCountForm::runCountdown(w); };
    env.hasAudioInput = [] { return !audioInputs().deviceNames().empty(); };
    env.systemSoundAvailable = [] { return isSystemSoundAvailable(); };
    env.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    env.options = [](TProgramSettings& s, bool insert, QWidget* parent) {
        return TRecConfigForm::execute(s, insert, parent);
    };
    // The hint's don't-ask flag is read before the dialog and written back after it, in the
    // program-wide settings.
    env.info = [](const QString& text) {
        TProgramSettings& s = programSettings();
        bool dont = s.dontAsk(DontAsk::RecordingHint);
        TInfoForm::showInfo(text, QStringLiteral("trayicon.png"), dont);
        s.setDontAsk(DontAsk::RecordingHint, dont);
    };
    env.activateWindowAt = [](QPoint point, QWidget* own) {
        sc::activateWindowAt(point, NativeWindow(own->winId()));
    };
    env.bringToFront = [](uint64_t window) { activateDesktopWindow(NativeWindow(window)); };
    env.desktopOffer = [] { return desktopCaptureOffer(); };
    env.screenShare = [] { return makeDesktopScreenShare(); };
    return env;
}

TCaptureForm::TCaptureForm(TProgramSettings& settings, CaptureTarget target, bool insertMode,
                           CaptureEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      m_settings(settings), m_target(std::move(target)), m_insertMode(insertMode),
      m_env(std::move(environment)) {
    // The hooks are completed before the panel, the share and the take are set up, so that later
    // code can call them without testing each one.
    const CaptureEnvironment d = CaptureEnvironment::desktop();
    if (!m_env.hotkeys)
        m_env.hotkeys = d.hotkeys;
    if (!m_env.tell)
        m_env.tell = d.tell;
    if (!m_env.countdown)
        m_env.countdown = d.countdown;
    if (!m_env.hasAudioInput)
        m_env.hasAudioInput = d.hasAudioInput;
    if (!m_env.systemSoundAvailable)
        m_env.systemSoundAvailable = d.systemSoundAvailable;
    if (!m_env.trayAvailable)
        m_env.trayAvailable = d.trayAvailable;
    if (!m_env.options)
        m_env.options = d.options;
    if (!m_env.info)
        m_env.info = d.info;
    if (!m_env.activateWindowAt)
        m_env.activateWindowAt = d.activateWindowAt;
    if (!m_env.bringToFront)
        m_env.bringToFront = d.bringToFront;
    // The share hook is filled in only together with the offer. A caller that brings its own offer
    // but no share gets no share, instead of the real portal beside an invented desktop.
    if (!m_env.desktopOffer) {
        m_env.desktopOffer = d.desktopOffer;
        if (!m_env.screenShare)
            m_env.screenShare = d.screenShare;
    }
    if (!m_env.recorders)
        m_env.recorders = [this](TCaptureForm& form, int method, const QRect& area) {
            return makeDesktopRecorder(form, m_settings, m_target, method, area);
        };

    setWindowTitle(QString::fromLatin1(kFormCaption));
    setAutoFillBackground(true);
    setMouseTracking(true);
    buildPanel();
    buildStatusBar();
    setUpScreenShare();
    // The controller reaches the recorder factory through m_env at the time of the call, so a
    // factory supplied by the caller takes the place of makeDesktopRecorder.
    m_take = new TakeController(
        [this](int method, const QRect& area) { return m_env.recorders(*this, method, area); }, {},
        this);
    connect(m_take, &TakeController::problem, this,
            [this](const QString& text) { m_env.tell(text); });
    connect(m_take, &TakeController::starting, this, &TCaptureForm::takeStarting);
    // The take can be ended during the countdown, for instance by the Start/Stop hotkey (see
    // handleHotkey). The state is therefore asked again afterwards, so that the level meter does
    // not appear for a take that is over.
    connect(m_take, &TakeController::countdown, this, [this] {
        m_env.countdown(this);
        repaint();
        if (m_take->state() == TakeController::State::Starting && m_statusBar->isVisible())
            m_meter->show();
    });
    // Set since startClicked. Until this point a second click on Record does nothing, and the
    // Start/Stop hotkey ends the take instead of starting another.
    connect(m_take, &TakeController::started, this, [this] { m_starting = false; });
    connect(m_take, &TakeController::soundLevel, this,
            [this](int level) { m_meter->setValue(level); });
    connect(m_take, &TakeController::stopping, this, &TCaptureForm::takeStopping);
    connect(m_take, &TakeController::finished, this, &TCaptureForm::takeFinished);
}

// The follower and the hotkeys go first, so that neither sends new work to the window while the
// take is being stopped.
TCaptureForm::~TCaptureForm() {
    stopWindowFollower();
    unregisterHotkeys();
    m_hotkeys.reset();
    m_take->stop();
}

// The space an area may lie in: the shared picture if there is one, else the rectangle given by
// the environment, else the union of all screens. Two screens of 1920 x 1080 side by side give
// 3840 x 1080. Without a usable screen a fixed size stands in, so that callers do not calculate
// with an empty rectangle.
QRect TCaptureForm::desktop() const {
    if (screenShared())
        return m_share->source();
    if (!m_env.desktopRect.isEmpty())
        return m_env.desktopRect;
    QRect r;
    for (QScreen* s : QGuiApplication::screens())
        r = r.united(s->geometry());
    return r.isEmpty() ? QRect(0, 0, 1024, 768) : r;
}

// Repeats the panel's left and top margin on the far sides. With the panel at 3, 3 and 300 x 84 in
// size, as buildPanel makes it, the minimum is 306 x 90.
QSize TCaptureForm::panelMinimum() const {
    return QSize(2 * m_panel->x() + m_panel->width(), 2 * m_panel->y() + m_panel->height());
}

void TCaptureForm::buildPanel() {
    m_panel = new QWidget(this);
    m_panel->setGeometry(3, 3, kPanelWidth, kPanelHeight);
    m_panel->setAutoFillBackground(true);
    QPalette pal = m_panel->palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    m_panel->setPalette(pal);
    // Presses on the bare panel arrive in eventFilter, which turns them into a move of the window.
    m_panel->installEventFilter(this);

    m_title = new QLabel(m_panel);
    m_title->setGeometry(0, 0, kPanelWidth, 20);
    m_title->setAutoFillBackground(true);
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::Window, QColor(0x4A, 0x4A, 0x4A));
    tp.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(tp);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Lets presses on the title fall through to the panel, so that the window can be dragged by
    // it.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_btCancel = flatButton(m_panel, QStringLiteral("x"), QStringLiteral("Cancel"),
                            QRect(kPanelWidth - 21, 1, 20, 18));
    m_btClean = flatButton(m_panel, QStringLiteral("_"), QStringLiteral("Show Desktop"),
                           QRect(kPanelWidth - 43, 1, 20, 18));

    m_btStart = flatButton(m_panel, QStringLiteral("Record"), QString(), QRect(4, 24, 64, 26));
    m_btFit = toolButton(m_panel, QStringLiteral("Fit To"),
                         QStringLiteral("Fit to any application open on your desktop"), false,
                         QRect(72, 24, 52, 26));
    auto* lw = new QLabel(QStringLiteral("W"), m_panel);
    lw->setGeometry(128, 28, 12, 18);
    m_edW = new QLineEdit(m_panel);
    m_edW->setGeometry(140, 26, 44, 22);
    auto* lh = new QLabel(QStringLiteral("H"), m_panel);
    lh->setGeometry(188, 28, 12, 18);
    m_edH = new QLineEdit(m_panel);
    m_edH->setGeometry(200, 26, 44, 22);
    // Length and validator only limit what can be typed. The limits that depend on the panel and
    // the desktop are applied in applyTypedSize.
    for (QLineEdit* e : {m_edW, m_edH}) {
        e->setMaxLength(4);
        e->setValidator(new QIntValidator(0, 9999, e));
        connect(e, &QLineEdit::editingFinished, this, &TCaptureForm::applyTypedSize);
    }
    m_btPreset = toolButton(m_panel, QStringLiteral("v"), QStringLiteral("Preset Sizes"), false,
                            QRect(246, 24, 22, 26));
    m_btLocked = toolButton(m_panel, QStringLiteral("L"), QStringLiteral("Lock"), true,
                            QRect(270, 24, 26, 26));

    m_btShots = toolButton(m_panel, QStringLiteral("Shots"), QStringLiteral("Take screen shots"),
                           true, QRect(4, 54, 52, 26));
    m_btFull = toolButton(m_panel, QStringLiteral("Motion"),
                          QStringLiteral("Full-Motion Recording"), true, QRect(58, 54, 56, 26));
    // The two method buttons share a parent and exclude each other, so code that checks one need
    // not release the other.
    m_btShots->setAutoExclusive(true);
    m_btFull->setAutoExclusive(true);
    m_btMic =
        toolButton(m_panel, QStringLiteral("Mic"), QStringLiteral("Record Voice-Over Narration"),
                   true, QRect(122, 54, 44, 26));
    m_btSound = toolButton(m_panel, QStringLiteral("Sound"), QStringLiteral("Record System Sound"),
                           true, QRect(168, 54, 50, 26));
    m_btOptions = flatButton(m_panel, QStringLiteral("Options"), QStringLiteral("Options"),
                             QRect(226, 54, 70, 26));

    m_presetMenu = new QMenu(this);
    m_fitMenu = new QMenu(this);
    connect(m_presetMenu, &QMenu::aboutToShow, this, &TCaptureForm::buildPresetMenu);
    connect(m_fitMenu, &QMenu::aboutToShow, this, &TCaptureForm::buildFitMenu);
    connect(m_btPreset, &QToolButton::clicked, this, [this] {
        m_presetMenu->popup(m_btPreset->mapToGlobal(QPoint(0, m_btPreset->height())));
    });
    connect(m_btFit, &QToolButton::clicked, this,
            [this] { m_fitMenu->popup(m_btFit->mapToGlobal(QPoint(0, m_btFit->height()))); });
    connect(m_btStart, &TKFlatButton::clicked, this, &TCaptureForm::startClicked);
    connect(m_btCancel, &TKFlatButton::clicked, this, &TCaptureForm::cancelClicked);
    connect(m_btClean, &TKFlatButton::clicked, this, [] { showDesktop(); });
    connect(m_btOptions, &TKFlatButton::clicked, this, &TCaptureForm::showOptions);
    connect(m_btLocked, &QToolButton::toggled, this, &TCaptureForm::setLocked);
    // The method buttons use clicked, which setChecked does not emit. With toggled, the setChecked
    // in setMethod would call setMethod again.
    connect(m_btShots, &QToolButton::clicked, this, [this] { setMethod(0); });
    connect(m_btFull, &QToolButton::clicked, this, [this] { setMethod(1); });
    // toggled also fires when code changes the button. updateAudioButtons blocks signals for that
    // reason: otherwise unchecking the button of a missing device would overwrite the user's
    // stored choice.
    connect(m_btMic, &QToolButton::toggled, this, [this](bool on) {
        m_settings.setRecordMicrophone(on);
        m_recordNarration = on;
    });
    connect(m_btSound, &QToolButton::toggled, this, [this](bool on) {
        m_settings.setRecordSystemSound(on);
        m_recordSystemSound = on;
    });
}

// The bar is built hidden and without a final place. beginRecording puts it at the top or bottom
// of the frame, and resizeEvent keeps it there.
void TCaptureForm::buildStatusBar() {
    m_statusBar = new QWidget(this);
    m_statusBar->setAutoFillBackground(true);
    QPalette pal = m_statusBar->palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    m_statusBar->setPalette(pal);
    m_statusBar->resize(400, kCaptureStatusHeight);
    m_btPause = toolButton(m_statusBar, QStringLiteral("Pause"), QString(), true,
                           QRect(2, 2, 60, kCaptureStatusHeight - 4));
    m_btStop = flatButton(m_statusBar, QStringLiteral("End Recording"), QString(),
                          QRect(64, 2, 100, kCaptureStatusHeight - 4));
    m_lbInfo = new QLabel(QStringLiteral("00.00.00"), m_statusBar);
    m_lbInfo->setGeometry(170, 2, 90, kCaptureStatusHeight - 4);
    m_meter = new QProgressBar(m_statusBar);
    m_meter->setRange(0, 100);
    m_meter->setTextVisible(false);
    m_meter->setGeometry(264, 8, 100, 10);
    m_meter->hide();
    m_statusBar->hide();
    connect(m_btPause, &QToolButton::clicked, this, &TCaptureForm::pauseClicked);
    connect(m_btStop, &TKFlatButton::clicked, this, &TCaptureForm::stopClicked);
}

QString TCaptureForm::startHint() const {
    return QStringLiteral("Start Recording (%1)")
        .arg(shortcutDisplayText(m_settings.recordHotkey()));
}

void TCaptureForm::updateSessionTitle() {
    m_title->setText(m_settings.recordingMethod() == kRecordScreenShots
                         ? QStringLiteral("  Take screen shots")
                         : QStringLiteral("  Full-Motion Recording"));
}

// Shots taken in insert mode have no sound, so buttons with a device are then hidden and
// unchecked, while a button without a device stays visible but disabled. With a microphone present
// and its setting on, such a session ends with m_recordNarration false and the setting still on.
void TCaptureForm::updateAudioButtons() {
    const bool shots = m_settings.recordingMethod() == kRecordScreenShots;
    const bool hide = m_insertMode && shots;
    struct B {
        QToolButton* button;
        bool available;
        bool setting;
    } buttons[] = {{m_btMic, m_env.hasAudioInput(), m_settings.recordMicrophone()},
                   {m_btSound, m_env.systemSoundAvailable(), m_settings.recordSystemSound()}};
    for (B& b : buttons) {
        b.button->setEnabled(b.available);
        b.button->setVisible(!(b.available && hide));
        const QSignalBlocker block(b.button);
        b.button->setChecked(b.available && !hide && b.setting);
    }
    m_recordNarration = m_btMic->isEnabled() && m_btMic->isChecked();
    m_recordSystemSound = m_btSound->isEnabled() && m_btSound->isChecked();
}

// Brings the controls in line with the settings and the target, then places the window. With a
// share object the way parts early, because that window does not lie around its area; otherwise
// the frame is centred, the hotkeys are registered and the window is shown.
void TCaptureForm::open() {
    const QRect desk = desktop();
    m_meter->hide();
    m_lbInfo->clear();
    (m_settings.recordingMethod() == kRecordScreenShots ? m_btShots : m_btFull)->setChecked(true);
    updateSessionTitle();
    updateAudioButtons();
    buildPresetMenu();
    {
        // The signal is held back because setLocked should run later, once the window has its
        // place.
        const QSignalBlocker block(m_btLocked);
        m_btLocked->setChecked(m_target.sizeLocked);
    }
    m_locked = m_target.sizeLocked;
    if (m_share) {
        setLocked(m_locked);
        openWithScreenShare();
        return;
    }

    // A project without a size still gives an area of at least 1 x 1. The window is then widened
    // to what the panel needs, so a small project can start with a larger area than its own size.
    const int w = std::max(1, m_target.projectSize.width());
    const int h = std::max(1, m_target.projectSize.height());
    QRect primary = desk;
    if (QScreen* s = QGuiApplication::primaryScreen(); s && m_env.desktopRect.isEmpty())
        primary = s->geometry();
    // Each side is centred by itself: 960 x 600 on a 1920 x 1080 screen at 0, 0 gives left 480 and
    // top 240. A side as long as the screen or longer starts at the desktop's edge.
    const int left = w < primary.width() ? desk.x() + (primary.width() - w) / 2 : desk.x();
    const int top = h < primary.height() ? desk.y() + (primary.height() - h) / 2 : desk.y();
    QRect bounds = boundsForCaptureArea(QRect(left, top, w, h), desk);
    const QSize minimum = panelMinimum();
    bounds.setSize(bounds.size().expandedTo(minimum));
    setGeometry(bounds);
    setLocked(m_locked);
    updateSizeEdits();
    m_btStart->setToolTip(startHint());
    m_hotkeysRegistered = registerHotkeys();
    if (m_settings.captureFitTo())
        startWindowFollower();
    updateRegion();
    show();
    raise();
}

// Makes the window behave like a modal dialog: it opens and then waits in a loop of its own until
// finishWith quits it. A window that was closed during open() gets no loop, since nothing would be
// left to end it.
bool TCaptureForm::recordSession() {
    open();
    if (!m_closed) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    stopWindowFollower();
    unregisterHotkeys();
    return m_result;
}

// The result is stored before closed() is emitted, so that receivers can read it. m_loop is set
// only while recordSession waits; after a plain open() the signal alone tells of the end.
void TCaptureForm::finishWith(bool result) {
    m_result = result;
    m_closed = true;
    hide();
    emit closed();
    if (m_loop)
        m_loop->quit();
}

// Around a frame the area is worked out from the window's geometry each time, with m_status
// telling where the status bar takes room, so it follows each move by itself. With a share object
// the window's place says nothing about the area, and m_area holds it.
QRect TCaptureForm::getCaptureRect() const {
    if (m_share)
        return m_area;
    return captureRectFor(geometry(), m_statusBar->isVisible() || m_status != StatusPlace::Hidden
                                          ? m_status
                                          : StatusPlace::Hidden);
}

// Copies the rectangles under the mutex, so that isOwnControlAt can answer a recorder without
// touching widgets. It has to run after each change of place, size or visibility. A hidden window
// or tray icon leaves an empty rectangle, which contains no point.
void TCaptureForm::updateSharedGeometry() {
    std::lock_guard lock(m_geometryMutex);
    m_sharedBounds = isVisible() ? geometry() : QRect();
    m_sharedCapture = getCaptureRect();
    m_sharedTray = m_tray && m_tray->isVisible() ? m_tray->geometry() : QRect();
}

bool TCaptureForm::isOwnControlAt(QPoint point) const {
    // Where the window's place is unknown, the pointer being over it says.
    if (m_share)
        return m_pointerInside;
    // A point in the window but outside the captured area lies on the frame or the status bar. A
    // click on End Recording therefore counts as the window's own, and one inside the frame
    // belongs to the recorded program.
    std::lock_guard lock(m_geometryMutex);
    if (m_sharedTray.contains(point))
        return true;
    return m_sharedBounds.contains(point) && !m_sharedCapture.contains(point);
}

void TCaptureForm::updateRegion() {
    if (m_share) {
        layoutSharedWindow();
        updateSharedGeometry();
        return;
    }
    // The grips appear under the conditions that mousePressEvent sets for resizing; the two have
    // to stay alike. isHidden() is asked because isVisible() would be false for the panel before
    // the window itself is shown, as during open().
    const bool grips = !m_panel->isHidden() && !m_locked && !m_settings.captureFitTo();
    const QRegion region =
        captureRegion(size(), m_status, m_panel->geometry(), !m_panel->isHidden(), grips);
    setMask(region);
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 m_settings.captureFitTo() ? QColor(0, 255, 0) : QColor(255, 0, 0));
    setPalette(pal);
    updateSharedGeometry();
}

void TCaptureForm::updateSizeEdits() {
    const QRect r = getCaptureRect();
    m_edW->setText(QString::number(r.width()));
    m_edH->setText(QString::number(r.height()));
}

void TCaptureForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_status == StatusPlace::Bottom)
        m_statusBar->setGeometry(0, height() - kCaptureStatusHeight, width(), kCaptureStatusHeight);
    else if (m_status == StatusPlace::Top)
        m_statusBar->setGeometry(0, 0, width(), kCaptureStatusHeight);
    // The mask depends on the window's size, so it has to be built anew after a resize.
    updateRegion();
    updateSizeEdits();
}

void TCaptureForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A move changes neither the size nor the mask, so refreshing the copied rectangles is enough.
    updateSharedGeometry();
}

// Limits both typed sides, writes the accepted numbers back into the boxes and then resizes the
// area. Presets come through here too, so they obey the same limits.
void TCaptureForm::applyTypedSize() {
    const QRect desk = desktop();
    auto side = [&](QLineEdit* e, int current, int panelSide, int deskSide) {
        bool ok = false;
        const int v = e->text().toInt(&ok);
        // A text that is not a number keeps the current side.
        const int typed = ok ? clampTypedSide(v, panelSide, deskSide) : current;
        e->setText(QString::number(typed));
        return typed;
    };
    const QRect r = getCaptureRect();
    const int w = side(m_edW, r.width(), m_panel->width(), desk.width());
    const int h = side(m_edH, r.height(), m_panel->height(), desk.height());
    // An unchanged size leaves early. Otherwise just leaving a box could shift a frame that the
    // user had put partly off the desktop.
    if (w == r.width() && h == r.height())
        return;
    // The area keeps its corner but stays on the desktop.
    if (m_share) {
        setSharedArea(QRect(r.topLeft(), QSize(w, h)));
        return;
    }
    setGeometry(boundsForCaptureArea(QRect(r.topLeft(), QSize(w, h)), desk));
    updateRegion();
}

void TCaptureForm::applyPresetSize(int width, int height) {
    snapOff();
    m_edW->setText(QString::number(width));
    m_edH->setText(QString::number(height));
    applyTypedSize();
}

// Unlike a preset, a recent area brings its own place, so it does not go through the size boxes;
// they are updated afterwards.
void TCaptureForm::applyRecentArea(const QRect& area) {
    snapOff();
    if (m_share) {
        setSharedArea(area);
        return;
    }
    setGeometry(boundsForCaptureArea(area, desktop()));
    updateRegion();
    updateSizeEdits();
}

void TCaptureForm::fullScreen() {
    snapOff();
    if (m_share) {
        setSharedArea(m_share->source());
        return;
    }
    // The screen under the window's centre is the one to fill. A centre that lies on no screen
    // falls back to the primary one.
    QScreen* s = QGuiApplication::screenAt(geometry().center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    const QRect monitor = m_env.desktopRect.isEmpty() && s ? s->geometry() : desktop();
    // The frame goes just outside the monitor, so that the captured area inside it is the whole
    // monitor.
    setGeometry(monitor.adjusted(-kCaptureFrameWidth, -kCaptureFrameWidth, kCaptureFrameWidth,
                                 kCaptureFrameWidth));
    updateRegion();
    updateSizeEdits();
}

// Built anew each time the menu is about to show, so that it lists the recent areas as the
// settings hold them then.
void TCaptureForm::buildPresetMenu() {
    m_presetMenu->clear();
    for (const Preset& p : kPresets) {
        QAction* a = m_presetMenu->addAction(QString::fromLatin1(p.caption));
        connect(a, &QAction::triggered, this, [this, p] { applyPresetSize(p.w, p.h); });
    }
    QMenu* recent = nullptr;
    for (int i = 0; i < kCaptureRectCount; ++i) {
        const QRect r = fromSettingsRect(m_settings.captureRect(i));
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        // The submenu is made with the first usable area, so without one there is neither a
        // separator nor an empty submenu.
        if (!recent) {
            m_presetMenu->addSeparator();
            recent = m_presetMenu->addMenu(QStringLiteral("Recent Areas"));
        }
        QAction* a = recent->addAction(
            QStringLiteral("%1x%2 @ (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()));
        connect(a, &QAction::triggered, this, [this, r] { applyRecentArea(r); });
    }
}

void TCaptureForm::buildFitMenu() {
    m_fitMenu->clear();
    if (m_share) {
        buildSharedFitMenu();
        return;
    }
    QAction* snap = m_fitMenu->addAction(QStringLiteral("Snap To Active Window"));
    snap->setCheckable(true);
    snap->setChecked(m_settings.captureFitTo());
    connect(snap, &QAction::triggered, this, &TCaptureForm::toggleSnap);
    m_fitMenu->addSeparator();
    struct Entry {
        QString title;
        uint64_t window;
    };
    std::vector<Entry> entries;
    WindowList& windows = windowList();
    const int64_t self = int64_t(getpid());
    for (NativeWindow w : windows.topLevelWindows()) {
        WindowInfo info;
        if (!windows.windowInfo(w, info))
            continue;
        const QString title = info.title.left(255).trimmed();
        // Leaves out windows that cannot sensibly be recorded: untitled or invisible ones, the
        // desktop's shell and the program's own windows, known by process and also by title.
        if (title.isEmpty() || title == QLatin1String("Program Manager") || !info.visible ||
            info.desktopShell || info.processId == self ||
            title == QApplication::applicationDisplayName() || title == windowTitle())
            continue;
        entries.push_back({title, w});
    }
    // Sorted without regard to case. The stable sort keeps windows with equal titles in the order
    // the list gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
    });
    for (const Entry& e : entries) {
        QAction* a = m_fitMenu->addAction(e.title);
        // The entry keeps just the window's number. The window may be gone or minimized by the
        // time it is chosen, which snapToWindow tests.
        connect(a, &QAction::triggered, this, [this, w = e.window] { snapToWindow(w, true); });
    }
    if (!entries.empty())
        m_fitMenu->addSeparator();
    QAction* full = m_fitMenu->addAction(QStringLiteral("Full Screen"));
    m_fitMenu->setDefaultAction(full);
    connect(full, &QAction::triggered, this, &TCaptureForm::fullScreen);
}

// Lays the frame around a window. The menu asks for the window to be brought to front as well; the
// follower does not, as it reports the window that is already active.
void TCaptureForm::snapToWindow(uint64_t window, bool bringToFront) {
    WindowInfo info;
    WindowList& windows = windowList();
    if (!windows.windowInfo(window, info) || !info.visible || info.minimized)
        return;
    // The frame stays on top of the window it now surrounds.
    if (bringToFront)
        m_env.bringToFront(window);
    const QRect desk = desktop();
    const QRect work = windows.workArea();
    // Counts only what the work area leaves free at the bottom. A desktop ending at 1080 and a
    // work area ending at 1040 give 40; a missing work area, or one that reaches further down,
    // gives 0.
    const int taskbar =
        work.isEmpty() ? 0 : std::max(0, (desk.y() + desk.height()) - (work.y() + work.height()));
    const QRect r = snapAreaFor(info.frame, desk, info.maximized, taskbar);
    if (r.isEmpty())
        return;
    const int f = kCaptureFrameWidth;
    // A locked size is kept: only the corner moves to the window, which may then be larger or
    // smaller than the captured area.
    if (m_locked)
        move(r.x() - f, r.y() - f);
    else
        setGeometry(r.adjusted(-f, -f, f, f));
    raise();
    updateRegion();
    updateSizeEdits();
}

// The setting itself is the state of the mode. The follower and the frame's colour and grips are
// brought in line after it changes.
void TCaptureForm::toggleSnap() {
    m_settings.setCaptureFitTo(!m_settings.captureFitTo());
    if (m_settings.captureFitTo())
        startWindowFollower();
    else
        stopWindowFollower();
    updateRegion();
}

// Called before a size or place is set by hand. A follower left running would move the frame away
// again at the next change of the active window.
void TCaptureForm::snapOff() {
    if (m_settings.captureFitTo())
        toggleSnap();
}

// Does nothing while a follower exists or where windows cannot be listed. The follower's report is
// queued to the GUI thread with the window's number only; snapToWindow reads the window's place
// again when the call arrives.
void TCaptureForm::startWindowFollower() {
    if (m_follower || !isVisible() || !m_offer.windowList)
        return;
    QPointer<TCaptureForm> self(this);
    m_follower = std::make_unique<TActiveWindowThread>(
        NativeWindow(winId()), [self](NativeWindow window, const QRect&) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, window] {
                    // Tested on arrival and not on sending, because a take may have begun or the
                    // mode been switched off while the call was waiting. The frame must not move
                    // once a take is starting.
                    if (!self || self->recording() || self->m_starting ||
                        !self->m_settings.captureFitTo())
                        return;
                    WindowInfo info;
                    if (!windowList().windowInfo(window, info))
                        return;
                    const QString title = info.title.left(255).trimmed();
                    if (title.isEmpty() || title == QLatin1String("Program Manager") ||
                        title == QApplication::applicationDisplayName())
                        return;
                    self->snapToWindow(window, false);
                },
                Qt::QueuedConnection);
        });
    m_follower->start();
}

void TCaptureForm::stopWindowFollower() {
    if (m_follower) {
        m_follower->stop();
        m_follower.reset();
    }
}

void TCaptureForm::setMethod(int method) {
    // Where take-shot recording is unavailable the request becomes full motion. If the desktop has
    // no hotkeys, asking for shots stores full motion and checks m_btFull.
    if (method == kRecordScreenShots &&
        !takeShotsUnavailableReason(m_offer, m_settings.autoRecording()).isEmpty())
        method = kRecordFullMotion;
    const bool shots = method == kRecordScreenShots;
    m_settings.setRecordingMethod(shots ? kRecordScreenShots : kRecordFullMotion);
    (shots ? m_btShots : m_btFull)->setChecked(true);
    updateSessionTitle();
    // Here the settings themselves are switched off, not just the buttons, so going back to full
    // motion in the same session does not turn the sound on again.
    if (shots && m_insertMode) {
        m_settings.setRecordMicrophone(false);
        m_settings.setRecordSystemSound(false);
    }
    updateAudioButtons();
}

// Fixes the size but not the place: the boxes become read-only, the presets disappear and
// updateRegion drops the grips. The button's signal is blocked because its toggled leads back
// here.
void TCaptureForm::setLocked(bool locked) {
    m_locked = locked;
    {
        const QSignalBlocker block(m_btLocked);
        m_btLocked->setChecked(locked);
    }
    for (QLineEdit* e : {m_edW, m_edH}) {
        e->setReadOnly(locked);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, locked ? palette().color(QPalette::Button) : QColor(Qt::white));
        e->setPalette(p);
    }
    m_btPreset->setVisible(!locked);
    updateRegion();
}

void TCaptureForm::showOptions() {
    // While the dialog is open the hotkeys are released, so pressing one there cannot start a
    // take. Registering them afterwards picks up changed combinations.
    if (m_hotkeysRegistered)
        unregisterHotkeys();
    const bool snapping = m_settings.captureFitTo();
    // A running follower could otherwise move the frame whenever the active window changes during
    // the dialog.
    if (snapping)
        stopWindowFollower();
    m_env.options(m_settings, m_insertMode, this);
    m_hotkeysRegistered = registerHotkeys();
    if (snapping)
        startWindowFollower();
    updateSessionTitle();
    m_btStart->setToolTip(startHint());
    (m_settings.recordingMethod() == kRecordScreenShots ? m_btShots : m_btFull)->setChecked(true);
    updateAudioButtons();
    updateNotes();
}

// ---- Hotkeys ----------------------------------------------------------------------

bool TCaptureForm::registerHotkeys() {
    // Made on first use and then kept. A null result is replaced by makeNoneHotkeys(), so the code
    // below has an object to call.
    if (!m_hotkeys) {
        m_hotkeys = m_env.hotkeys ? m_env.hotkeys() : nullptr;
        if (!m_hotkeys)
            m_hotkeys = makeNoneHotkeys();
        QPointer<TCaptureForm> self(this);
        // Queued, so that a take is not started or stopped inside the hotkey object's own
        // callback.
        m_hotkeys->setCallback([self](int id) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, id] {
                    if (self)
                        self->handleHotkey(id);
                },
                Qt::QueuedConnection);
        });
    }
    const bool pause = registerShortcut(*m_hotkeys, kPauseHotkeyId, m_settings.pauseHotkey()) ==
                       HotkeyStatus::Registered;
    const bool stop =
        pause && registerShortcut(*m_hotkeys, kStartStopHotkeyId, m_settings.recordHotkey()) ==
                     HotkeyStatus::Registered;
    // Both hotkeys are held or none. If the pause key is free but the record key is taken, the
    // pause key is registered first, then given back, and the result is false.
    if (!pause || !stop) {
        m_hotkeys->unregisterAll();
        return false;
    }
    return true;
}

void TCaptureForm::unregisterHotkeys() {
    if (m_hotkeys)
        m_hotkeys->unregisterAll();
    // With the flag cleared, the next startClicked tries to register again.
    m_hotkeysRegistered = false;
}

void TCaptureForm::handleHotkey(int id) {
    // One key both starts and stops, and the state decides which. Between the click on Record and
    // the moment the take becomes active, while the take is stopping and after closing, it does
    // nothing.
    if (recording()) {
        if (id == kPauseHotkeyId) {
            // setChecked does not emit clicked, so pauseClicked has to be called here as well.
            m_btPause->setChecked(!paused());
            pauseClicked(!paused());
        } else if (id == kStartStopHotkeyId) {
            stopRecording();
        }
    } else if (id == kStartStopHotkeyId && m_starting && m_take->active()) {
        // Pressed again during the start or the countdown: end the take.
        stopRecording();
    } else if (id == kStartStopHotkeyId && !m_starting && !m_stopping && !m_closed) {
        startClicked();
    }
}

// ---- The take -------------------------------------------------------------------

void TCaptureForm::startClicked() {
    // The order is: settle the area and the sound, make the checks that can refuse a take, show
    // the hint, then prepare. A refusal that leaves the window open has to clear m_starting, or
    // Record would do nothing from then on.
    if (m_starting || m_closed)
        return;
    m_starting = true;
    // The hotkey can arrive while a size is still being typed. Applied here, the size on show is
    // also the size recorded.
    if (m_edW->hasFocus() || m_edH->hasFocus())
        applyTypedSize();
    // Asked again at each start, as a device may have gone since the window opened.
    if (!m_env.hasAudioInput())
        m_recordNarration = false;
    if (!m_env.systemSoundAvailable())
        m_recordSystemSound = false;
    if (m_insertMode && m_settings.recordingMethod() == kRecordScreenShots)
        m_recordNarration = m_recordSystemSound = false;
    // From here on the area must not change, or the checks below would hold for a different frame
    // than the one recorded.
    stopWindowFollower();
    if (m_share && !screenShared()) {
        m_env.tell(QStringLiteral("No screen is shared: choose one with Fit To."));
        m_starting = false;
        return;
    }

    // Say before the take which hotkeys another program holds, and refuse a
    // take that nothing could stop.
    if (!m_hotkeysRegistered) {
        // A combination that was taken when the window opened may be free by now, so registration
        // is tried once more.
        unregisterHotkeys();
        m_hotkeysRegistered = registerHotkeys();
    }
    // A desktop without system-wide hotkeys was told of before.
    if (!m_hotkeysRegistered && m_offer.hotkeys) {
        std::vector<uint16_t> taken;
        for (uint16_t s : {m_settings.pauseHotkey(), m_settings.recordHotkey()})
            if (!m_hotkeys || !shortcutIsFree(*m_hotkeys, s))
                taken.push_back(s);
        // Each shortcut may test as free although registering the pair failed. The message needs a
        // key to name, and then names the Start/Stop one.
        if (taken.empty())
            taken.push_back(m_settings.recordHotkey());
        m_env.tell(hotkeyProblemsText(taken));
    }
    // The window of a shared screen shows its status bar within itself.
    const bool statusRoom = m_share || statusPlaceFor(geometry(), desktop()) != StatusPlace::Hidden;
    const bool tray = m_settings.trayIconWhileRecording() && m_env.trayAvailable();
    // The status bar, the tray icon and the hotkey each can end a take, and one of them is enough.
    // A frame without room for the bar is still accepted when the tray icon will show.
    if (!statusRoom && !tray && !m_hotkeysRegistered) {
        m_env.tell(QStringLiteral(
            "The recording could not be stopped: there is no room for the status bar next to "
            "the frame, the tray icon is not shown and the Start/Stop hotkey is not available. "
            "Make the frame smaller, show the tray icon or choose another hotkey."));
        m_starting = false;
        if (m_settings.captureFitTo())
            startWindowFollower();
        return;
    }

    m_env.info(QStringLiteral("To stop recording click the Show Crafter icon in the system tray "
                              "or press the %1 key")
                   .arg(shortcutDisplayText(m_settings.recordHotkey())));
    // The hint may let events run while it is open, so the window is asked again whether it is
    // still in use.
    if (m_closed)
        return;
    if (m_take->prepare(m_settings.recordingMethod(), getCaptureRect())) {
        beginRecording();
    } else {
        if (m_settings.captureFitTo())
            startWindowFollower();
        m_starting = false;
    }
}

void TCaptureForm::beginRecording() {
    m_panel->hide();
    const QRect desk = desktop();
    const QRect bounds = geometry();
    // Chosen from the bounds without the bar, and set before setGeometry, because resizeEvent and
    // getCaptureRect read m_status as soon as the size changes.
    m_status = m_share ? StatusPlace::Hidden : statusPlaceFor(bounds, desk);
    if (m_share) {
        beginSharedRecording();
    } else if (m_status == StatusPlace::Bottom) {
        // The window grows by the bar's height on the chosen side. getCaptureRect allows for the
        // bar through m_status, so the area stays the one given to prepare.
        setGeometry(bounds.adjusted(0, 0, 0, kCaptureStatusHeight));
        m_statusBar->setGeometry(0, height() - kCaptureStatusHeight, width(), kCaptureStatusHeight);
        m_statusBar->show();
    } else if (m_status == StatusPlace::Top) {
        setGeometry(bounds.adjusted(0, -kCaptureStatusHeight, 0, 0));
        m_statusBar->setGeometry(0, 0, width(), kCaptureStatusHeight);
        m_statusBar->show();
    }
    if (m_settings.trayIconWhileRecording() && m_env.trayAvailable()) {
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(this);
            m_tray->setToolTip(QString::fromLatin1(kTrayHint));
            connect(m_tray, &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason reason) {
                        // A single and a double click both end the take; other activations, such
                        // as the one for a context menu, do not.
                        if (reason == QSystemTrayIcon::Trigger ||
                            reason == QSystemTrayIcon::DoubleClick)
                            stopClicked();
                    });
        }
        m_tray->setIcon(trayImage(0));
        m_tray->show();
    }
    // Has to follow the hiding of the panel and the placing of the bar, since the mask is built
    // from both.
    updateRegion();
    // Makes the window under the middle of the area active, so that the user's keys go to the
    // program being recorded and not to this window.
    m_env.activateWindowAt(getCaptureRect().center(), this);
    TakeSound sound;
    sound.narration = m_recordNarration;
    sound.systemSound = m_recordSystemSound;
    sound.folder = std::filesystem::path(m_target.workFolder);
    sound.microphoneInput = microphoneSourceName(m_settings.recordingDevice());
    // The delay gives the event loop time to show the window without its panel before the take
    // starts.
    m_take->startAfter(400, std::move(sound));
}

void TCaptureForm::takeStarting() {
    const bool shots = m_settings.recordingMethod() == kRecordScreenShots;
    m_lbInfo->setText(shots ? QStringLiteral("%1 shots").arg(0) : QStringLiteral("00:00:00"));
    const QRect area = getCaptureRect();
    // Inserted takes leave the project's size alone. Otherwise the project takes the size of the
    // recorded area, which is also remembered for the next one.
    if (!m_insertMode) {
        if (m_target.setMovieSize)
            m_target.setMovieSize(area.size());
        m_settings.setLastProjectWidth(area.width());
        m_settings.setLastProjectHeight(area.height());
    }
    // Remembered in insert mode too; buildPresetMenu offers it under Recent Areas.
    m_settings.addCaptureRect(toSettingsRect(area));
}

// Serves the button and the hotkey alike, with down meaning that the take is to pause. Called
// without a running take, it changes nothing.
void TCaptureForm::pauseClicked(bool down) {
    if (!recording())
        return;
    {
        const QSignalBlocker block(m_btPause);
        m_btPause->setChecked(down);
    }
    QPalette p = m_lbInfo->palette();
    p.setColor(QPalette::WindowText, down ? QColor(192, 192, 192) : QColor(Qt::black));
    m_lbInfo->setPalette(p);
    m_btPause->setStyleSheet(down ? QStringLiteral("color: red;") : QString());
    if (down) {
        if (m_tray)
            m_tray->setIcon(trayImage(2));
        m_meter->setVisible(false);
        m_take->setPaused(true);
    } else {
        m_take->setPaused(false);
        // The meter comes back only when sound is being recorded and the bar it sits on is
        // visible.
        if (m_take->soundRunning() && m_statusBar->isVisible())
            m_meter->show();
        if (m_tray)
            m_tray->setIcon(trayImage(0));
    }
}

void TCaptureForm::stopClicked() {
    // Deferred, so that the window and the tray icon are not hidden inside the signal of the very
    // control that was clicked. The hotkey arrives as a queued call and can use stopRecording
    // directly.
    m_take->stopAfter(50);
}

void TCaptureForm::stopRecording() {
    m_take->stop();
}

void TCaptureForm::takeStopping() {
    // Keeps a Start/Stop press that is already queued from beginning a new take while this one
    // ends; releasing the hotkeys stops further presses.
    m_stopping = true;
    unregisterHotkeys();
    if (m_tray)
        m_tray->hide();
    m_meter->hide();
    // Kept for takeFinished, which passes it to the full-motion import.
    m_stoppedArea = getCaptureRect();
    hide();
}

// Turns the end of the take into the window's result. A take-shot take has done its import by the
// time it stops, so its status is the answer; a full-motion take is imported here. Without a
// recorder, or without an import function for full motion, the result is false.
void TCaptureForm::takeFinished(const TakeEnd& end) {
    bool ok = false;
    if (end.hadRecorder) {
        if (m_take->method() == 0)
            ok = end.stopped;
        else if (end.stopped)
            ok = m_target.importFullMotion && m_target.importFullMotion(m_stoppedArea);
        else if (!end.error.empty())
            m_env.tell(QString::fromStdString(end.error));
    }
    // What went wrong with the sound is said once the take is imported.
    if (!end.soundProblems.isEmpty())
        m_env.tell(end.soundProblems.join(QLatin1Char('\n')));
    finishWith(ok);
}

void TCaptureForm::cancelClicked() {
    // Ignored once a take is starting or running, because closing here would leave it going behind
    // a hidden window. Such a take is ended by stopping it.
    if (recording() || m_starting)
        return;
    m_cancelled = true;
    finishWith(false);
}

void TCaptureForm::showRecorderText(const QString& text) {
    m_lbInfo->setText(text);
}

void TCaptureForm::setTrayIconIndex(int index) {
    // A blink or shot image that arrives late must not replace the pause image. pauseClicked
    // therefore sets the icon directly and not through this method.
    if (m_tray && m_tray->isVisible() && !paused())
        m_tray->setIcon(trayImage(index));
}

// ---- Moving and resizing ----------------------------------------------------------

void TCaptureForm::mousePressEvent(QMouseEvent* event) {
    // The frame can be dragged only while the panel shows, which means not during a take. With a
    // share object the desktop moves the window, started from eventFilter.
    if (event->button() != Qt::LeftButton || m_panel->isHidden() || m_share) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    // Caption stands for a move. A locked or following frame skips the hit test, so a press on its
    // border moves it too.
    FrameHit hit = FrameHit::Caption;
    if (!m_locked && !m_settings.captureFitTo())
        hit = captureHitTest(p.x(), p.y(), width(), height());
    // Empty edges mean a move. m_dragHit then holds -1, while 0 means no drag and a positive
    // number holds the edges as bits: the top left corner is 1 for the top plus 2 for the left, so
    // 3.
    Qt::Edges edges;
    switch (hit) {
    case FrameHit::Left:
        edges = Qt::LeftEdge;
        break;
    case FrameHit::Top:
        edges = Qt::TopEdge;
        break;
    case FrameHit::TopLeft:
        edges = Qt::TopEdge | Qt::LeftEdge;
        break;
    case FrameHit::Right:
        edges = Qt::RightEdge;
        break;
    case FrameHit::Bottom:
        edges = Qt::BottomEdge;
        break;
    case FrameHit::BottomRight:
        edges = Qt::BottomEdge | Qt::RightEdge;
        break;
    case FrameHit::TopRight:
        edges = Qt::TopEdge | Qt::RightEdge;
        break;
    case FrameHit::BottomLeft:
        edges = Qt::BottomEdge | Qt::LeftEdge;
        break;
    default:
        break;
    }
    // Moving is allowed even when locked; resizing only when not.
    m_dragHit = int(edges) == 0 ? -1 : int(edges);
    m_dragStart = event->globalPosition().toPoint();
    m_dragBounds = geometry();
    event->accept();
}

void TCaptureForm::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragHit == 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Measured from the press and the bounds at that time, not from the last event, so rounding or
    // a stop at the minimum size does not add up over the drag.
    const QPoint d = event->globalPosition().toPoint() - m_dragStart;
    QRect r = m_dragBounds;
    if (m_dragHit == -1) {
        r.translate(d);
    } else {
        const Qt::Edges e = Qt::Edges(m_dragHit);
        const QSize min = panelMinimum();
        // Each edge stops where the panel would no longer fit, while the opposite edge stays put.
        // QRect::right() is left plus width minus 1, hence the 1 in the sums: with right at 999
        // and a minimum width of 306, left goes no further than 694.
        if (e & Qt::LeftEdge)
            r.setLeft(std::min(r.left() + d.x(), r.right() - min.width() + 1));
        if (e & Qt::RightEdge)
            r.setRight(std::max(r.right() + d.x(), r.left() + min.width() - 1));
        if (e & Qt::TopEdge)
            r.setTop(std::min(r.top() + d.y(), r.bottom() - min.height() + 1));
        if (e & Qt::BottomEdge)
            r.setBottom(std::max(r.bottom() + d.y(), r.top() + min.height() - 1));
    }
    setGeometry(r);
    event->accept();
}

void TCaptureForm::mouseReleaseEvent(QMouseEvent* event) {
    m_dragHit = 0;
    QWidget::mouseReleaseEvent(event);
}

bool TCaptureForm::eventFilter(QObject* watched, QEvent* event) {
    // With a share object this is what isOwnControlAt answers with, as the window cannot learn its
    // own place there.
    if (watched == this && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        m_pointerInside = event->type() == QEvent::Enter;
    // A press on the panel itself (not on its controls) moves the window:
    // the desktop moves it where programs cannot place their windows.
    if (watched == m_panel && m_share && event->type() == QEvent::MouseButtonPress) {
        // The window system takes over the drag from here, so no bounds are kept and m_dragHit
        // stays 0.
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        return true;
    }
    if (watched == m_panel) {
        // The cast is made for every panel event, but me is read only behind a test of the type.
        // That order has to stay, since a paint event, for example, is no QMouseEvent.
        auto* me = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            // The panel received the press, so the moves that follow come to it and are handled
            // below instead of in mouseMoveEvent. The value -1 means the same as there.
            m_dragHit = -1;
            m_dragStart = me->globalPosition().toPoint();
            m_dragBounds = geometry();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragHit == -1) {
            move(m_dragBounds.topLeft() + me->globalPosition().toPoint() - m_dragStart);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_dragHit == -1) {
            m_dragHit = 0;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TCaptureForm::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
}

// Until finishWith has set m_closed a close request is refused, so recordSession cannot be left
// waiting for a window that has gone.
void TCaptureForm::closeEvent(QCloseEvent* event) {
    // Closed only by the window's own commands.
    if (!m_closed)
        event->ignore();
}

} // namespace sc
