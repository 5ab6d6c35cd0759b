// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preview_window.h"

#include "common/program_settings.h"
#include "common/ui/dialog_style.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "flash/ui/external_api_xml.h"
#include "flash/ui/flash_player.h"
#include "flash/ui/movie_bytes.h"
#include "model/job_relay.h"
#include "model/project.h"
#include "model/slide.h"
#include "publishing/browser_preview.h"
#include "publishing/local_web_server.h"
#include "publishing/movie_build.h"
#include "publishing/ui/export_command.h"
#include "publishing/ui/movie_view.h"
#include "recording/ui/countdown.h"
#include "shell/main_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace sc {

namespace {

// The preview window's state (0 normal, 2 maximized) for the next preview.
int g_windowState = 0;

// The screen a window shows on, else the primary one.
const QScreen* screenNear(const QWidget* widget) {
    // A null widget is allowed and leads to the primary screen. The result can still be null when
    // there is no screen at all, so callers have to test it.
    return widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
}

} // namespace

int TFlashPlayerForm::storedWindowState() {
    return g_windowState;
}

// Any state other than 2 is kept as 0, so the constructor has just two cases to tell apart.
void TFlashPlayerForm::setStoredWindowState(int state) {
    g_windowState = state == 2 ? 2 : 0;
}

// Builds the whole window and loads the movie, except for a narration: then loading waits for
// startNarration(). The scenes give the track bar its length and the scene menu its entries; an
// empty list is allowed and hides the scene panel.
TFlashPlayerForm::TFlashPlayerForm(const QString& swfFile, int width, int height, QWidget* parent,
                                   std::vector<TKSceneEntry> scenes,
                                   std::optional<TKNarrationTake> narration)
    : QDialog(parent), m_swfFile(swfFile), m_narration(std::move(narration)),
      m_scenes(std::move(scenes)) {
    int64_t total = 0;
    for (const TKSceneEntry& e : m_scenes)
        total += e.length;
    // The lengths are summed in 64 bits and then brought into the range of int. The lower limit of
    // 1 keeps the track bar's range of 1 to m_total valid when no scenes were passed.
    m_total = int(std::clamp<int64_t>(total, 1, INT32_MAX));
    setObjectName(QStringLiteral("FlashPlayerForm"));
    setWindowTitle(m_narration ? tr("Recording") : tr("Flash Player"));
    // The title panel is the caption: the window has no frame of the
    // window system's own.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // At least one pixel each way, so the size calculations that follow never work with an empty
    // or negative movie.
    m_movieSize = QSize(std::max(width, 1), std::max(height, 1));
    m_title = new QWidget(this);
    m_title->setObjectName(QStringLiteral("pTitle"));
    m_title->setAutoFillBackground(true);
    m_title->setBackgroundRole(QPalette::Mid);
    auto* titleRow = new QHBoxLayout(m_title);
    titleRow->setContentsMargins(8, 0, 8, 0);
    m_titleLabel = new QLabel(m_narration ? tr("Recording") : tr("Preview"), m_title);
    m_titleLabel->setObjectName(QStringLiteral("lbTitle"));
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();
    m_view = new QWidget(this);
    m_view->setObjectName(QStringLiteral("pMovie"));
    m_player = new TShockwaveFlashEx(m_view);
    m_player->setObjectName(QStringLiteral("Player"));
    m_player->setMenu(false);
    m_control = new QWidget(this);
    m_control->setObjectName(QStringLiteral("pControl"));
    auto* controlRow = new QHBoxLayout(m_control);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(2);
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    m_hBar->setObjectName(QStringLiteral("HScrollBar"));
    m_vBar = new QScrollBar(Qt::Vertical, this);
    m_vBar->setObjectName(QStringLiteral("VScrollBar"));
    m_grip = new QSizeGrip(this);
    m_grip->setObjectName(QStringLiteral("pGrip"));
    // Scrolling moves the player by laying out the whole window again; layoutWindow() reads the
    // bar values to place it.
    connect(m_hBar, &QScrollBar::valueChanged, this, &TFlashPlayerForm::layoutWindow);
    connect(m_vBar, &QScrollBar::valueChanged, this, &TFlashPlayerForm::layoutWindow);
    // The two panels together serve as the title bar of the frameless window, so their mouse
    // events pass through eventFilter(), which does the dragging and the double click.
    m_title->installEventFilter(this);
    m_control->installEventFilter(this);

    auto* nav = new QWidget(this);
    m_nav = nav;
    nav->setObjectName(QStringLiteral("pNav"));
    auto* row = new QHBoxLayout(nav);
    row->setContentsMargins(6, 4, 6, 4);
    m_btBrowser = new QPushButton(tr("Browser"), nav);
    m_btBrowser->setObjectName(QStringLiteral("btBrowser"));
    m_btBrowser->setToolTip(tr("Preview in Web Browser (F12)"));
    m_btPlay = new QPushButton(tr("Play"), nav);
    m_btPlay->setObjectName(QStringLiteral("btPlay"));
    m_btStop = new QPushButton(tr("Stop"), nav);
    m_btStop->setObjectName(QStringLiteral("btStop"));
    // The scene panel, for more than one scene, left of the navigation.
    m_sceneButton = new QToolButton(nav);
    m_sceneButton->setObjectName(QStringLiteral("ToolButton"));
    m_sceneButton->setPopupMode(QToolButton::InstantPopup);
    m_sceneMenu = new QMenu(m_sceneButton);
    m_sceneMenu->setObjectName(QStringLiteral("PopupMenu"));
    m_sceneButton->setMenu(m_sceneMenu);
    // The menu hands over the position in m_scenes, not the scene's number in the project;
    // goToScene() looks that number up in the entry.
    for (size_t k = 0; k < m_scenes.size(); ++k) {
        QAction* item = m_sceneMenu->addAction(QString::fromStdString(m_scenes[k].name));
        connect(item, &QAction::triggered, this, [this, k] { goToScene(int(k)); });
    }
    m_btEdit = new QPushButton(tr("Edit Scene"), nav);
    m_btEdit->setObjectName(QStringLiteral("btEdit"));
    // With a single scene there is nothing to choose, so both the scene button and "Edit Scene"
    // stay hidden.
    const bool scenePanel = m_scenes.size() > 1;
    m_sceneButton->setVisible(scenePanel);
    m_btEdit->setVisible(scenePanel);
    if (scenePanel)
        m_sceneButton->setText(QString::fromStdString(m_scenes.front().name));
    m_track = new QSlider(Qt::Horizontal, nav);
    m_track->setObjectName(QStringLiteral("TrackBar"));
    m_track->setRange(1, m_total);
    m_track->setMinimumWidth(160);
    row->addWidget(m_sceneButton);
    row->addWidget(m_btEdit);
    row->addWidget(m_btBrowser);
    row->addWidget(m_btPlay);
    row->addWidget(m_btStop);
    row->addWidget(m_track, 1);
    controlRow->addWidget(nav);
    // Hidden until the movie says it plays.
    nav->hide();

    // The narration panel: the recording's time and level, and "Stop".
    m_rec = new QWidget(this);
    m_rec->setObjectName(QStringLiteral("pRec"));
    auto* rec = new QHBoxLayout(m_rec);
    rec->setContentsMargins(6, 4, 6, 4);
    m_time = new QLabel(QStringLiteral("00:00:000"), m_rec);
    m_time->setObjectName(QStringLiteral("lbTime"));
    m_totalTime = new QLabel(QStringLiteral("/ 00:00:000"), m_rec);
    m_totalTime->setObjectName(QStringLiteral("lbTotalTime"));
    m_meter = new QProgressBar(m_rec);
    m_meter->setObjectName(QStringLiteral("VUMeter"));
    m_meter->setRange(0, 100);
    m_meter->setTextVisible(false);
    m_btStopRec = new QPushButton(tr("Stop"), m_rec);
    m_btStopRec->setObjectName(QStringLiteral("btStopRec"));
    rec->addWidget(m_time);
    rec->addWidget(m_totalTime);
    rec->addWidget(m_meter, 1);
    rec->addWidget(m_btStopRec);
    controlRow->addWidget(m_rec);
    m_rec->setVisible(m_narration.has_value());
    m_btWindowState = new QPushButton(QStringLiteral("□"), m_control);
    m_btWindowState->setObjectName(QStringLiteral("btWindowState"));
    m_btWindowState->setToolTip(tr("Maximize/Minimize"));
    auto* btClose = new QPushButton(QStringLiteral("✕"), m_control);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setToolTip(tr("Close"));
    for (QPushButton* b : {m_btWindowState, btClose}) {
        b->setFlat(true);
        b->setFixedWidth(b->sizeHint().height());
        controlRow->addWidget(b);
    }
    connect(m_btWindowState, &QPushButton::clicked, this, &TFlashPlayerForm::toggleWindowState);
    connect(btClose, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_btStopRec, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_btBrowser, &QPushButton::clicked, this, &TFlashPlayerForm::previewInBrowser);
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, [this] {
        if (!m_narration)
            previewInBrowser();
    });
    // The preview is hidden before editScene runs, so it does not cover the window that goes to
    // the scene. What is passed on is the entry's `index`, its number in the project: in a preview
    // of a few chosen scenes, the first entry may well carry index 4.
    connect(m_btEdit, &QPushButton::clicked, this, [this] {
        hide();
        if (editScene && m_shown >= 0 && size_t(m_shown) < m_scenes.size())
            editScene(m_scenes[size_t(m_shown)].index);
        close();
    });
    // Pressing the track bar holds the movie; releasing seeks it.
    connect(m_track, &QSlider::sliderPressed, this, [this] {
        callMovie(QStringLiteral("scstopmovie"));
        m_timer->stop();
    });
    connect(m_track, &QSlider::sliderReleased, this, [this] { seekTo(m_track->value()); });
    m_timer = new QTimer(this);
    // Whole numbers: 1000 / 30 is 33, so the movie is asked for its position every 66 ms.
    m_timer->setInterval(2 * (1000 / 30));
    connect(m_timer, &QTimer::timeout, this, &TFlashPlayerForm::poll);
    // The movie's own code plays and stops it: it starts again from the
    // beginning after the end, and its sound goes with the picture.
    connect(m_btPlay, &QPushButton::clicked, this,
            [this] { callMovie(QStringLiteral("scplaymovie")); });
    connect(m_btStop, &QPushButton::clicked, this,
            [this] { callMovie(QStringLiteral("scstopmovie")); });
    connect(m_player, &TShockwaveFlashEx::fsCommand, this, &TFlashPlayerForm::onFsCommand);

    // The order matters: fitToMovie() widens its result to the minimum size, and the centring
    // after it needs the final width and height.
    updateMinimumSize();
    fitToMovie();
    if (const QScreen* screen = screenNear(parent ? parent : this))
        move(screen->availableGeometry().center() - QPoint(this->width() / 2, this->height() / 2));
    // Maximizing comes after the normal size and place are settled, because toggleWindowState()
    // remembers them for the way back.
    if (g_windowState == 2)
        toggleWindowState();
    layoutWindow();

    if (m_narration) {
        // The movie and the recorder start together once the window shows.
        m_totalTime->setText(QStringLiteral("/ ") + clockText(m_narration->totalMs));
        return;
    }
    // The timer may start at once, since poll() does nothing until the player reports a loaded
    // movie.
    m_player->loadMovieFromFile(swfFile);
    m_timer->start();
}

// The player is deleted here, while the form's own members still exist; left to its parent widget,
// it would go in the base class destructor, after them. Stopping the narration is a second net:
// after done() there is no recorder left and the call returns at once.
TFlashPlayerForm::~TFlashPlayerForm() {
    m_timer->stop();
    stopNarration();
    delete m_player;
    m_player = nullptr;
}

// Minutes, seconds and milliseconds, filled with zeros: 83456 ms gives "01:23:456". Negative times
// count as 0, and from 100 minutes on the first field simply grows wider.
QString TFlashPlayerForm::clockText(int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void TFlashPlayerForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Just the first show counts. A later one must neither resize the window nor start a second
    // recording.
    if (m_activated)
        return;
    m_activated = true;
    // Polished at its first show, the title may be taller than guessed.
    updateMinimumSize();
    fitToMovie();
    layoutWindow();
    // After the window is up: the countdown runs over it.
    if (m_narration)
        QTimer::singleShot(0, this, &TFlashPlayerForm::startNarration);
}

// The countdown comes before the movie is loaded, and the recorder is started right after loading,
// so that picture and sound begin close together. A capture source given with the take replaces
// the recorder's default one.
void TFlashPlayerForm::startNarration() {
    if (m_narration->countdown)
        TCountForm::runCountdown(this);
    m_player->loadMovieFromFile(m_swfFile);
    m_recorder = m_narration->capture ? std::make_unique<TMFAudioRecorder>(m_narration->capture)
                                      : std::make_unique<TMFAudioRecorder>();
    m_recorder->setParams(kSoundModeMicrophone, 22050, m_narration->file);
    m_recorder->setInputName(m_narration->inputName);
    QPointer<TFlashPlayerForm> self(this);
    m_recorder->setOnLevel([self](int level, int positionMs) {
        // Levels come on a capture thread; the labels belong to this one.
        QMetaObject::invokeMethod(
            self.data(),
            [self, level, positionMs] {
                if (!self)
                    return;
                // The meter's range is 0 to 100, so a level outside it is limited rather than
                // handed on.
                self->m_meter->setValue(std::clamp(level, 0, 100));
                self->m_time->setText(clockText(positionMs));
            },
            Qt::QueuedConnection);
    });
    // The error is kept before the recorder is dropped. done() then finds no recorder to stop, so
    // the message stays for the caller, who reads it through recordingError().
    if (Status started = m_recorder->start(); !started) {
        m_recordError = QString::fromStdString(started.message());
        m_recorder.reset();
        TMessageBoxEx::show(tr("The narration cannot be recorded: %1").arg(m_recordError), kMbOk,
                            kMbIconWarning);
        done(1);
    }
}

// Can be called any number of times: the recorder is dropped at the end, and a call without one
// returns at once. An error while stopping is kept as the recording's error, so an unfinished file
// does not count as a success.
void TFlashPlayerForm::stopNarration() {
    if (!m_recorder)
        return;
    if (Status stopped = m_recorder->stop(); !stopped)
        m_recordError = QString::fromStdString(stopped.message());
    m_recorder.reset();
    m_meter->setValue(0);
}

void TFlashPlayerForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutWindow();
}

// m_fittedSize is the size this method gave last, and it is how a resize by the user is noticed.
// If 640 x 400 was given and the minimum width then grew to 700, a window of 700 x 400 still
// counts as untouched, while 800 x 400 was sized by the user and is left alone.
void TFlashPlayerForm::fitToMovie() {
    // A window the user has sized or maximized keeps its size.
    // (A minimum size that grew may have widened the window by itself.)
    if (m_maximized || (m_fittedSize.isValid() && size() != m_fittedSize.expandedTo(minimumSize())))
        return;
    const QScreen* screen = screenNear(parentWidget() ? parentWidget() : this);
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The movie with the title when the screen, less the scroll bars,
    // holds it; else half the screen.
    QSize fit(m_movieSize.width(), m_movieSize.height() + std::max(m_control->sizeHint().height(),
                                                                   m_title->sizeHint().height()));
    // With 1920 x 1040 available and bars of 16, a movie of 1280 x 720 under a title of 36 needs
    // 1280 x 756 and is kept, as the limit is 1904 x 1024. A movie 1920 wide is over it, so the
    // window becomes 960 x 520 and gets scroll bars.
    if (fit.width() > room.width() - bar || fit.height() > room.height() - bar)
        fit = room.size() / 2;
    resize(fit.expandedTo(minimumSize()));
    m_fittedSize = size();
    // A window that grew stays on the screen.
    if (isVisible() && !room.contains(geometry())) {
        // Right and bottom are corrected first, left and top last. If the window is larger than
        // the room, the top-left corner wins and the title stays within reach.
        QRect placed = geometry();
        placed.moveRight(std::min(placed.right(), room.right()));
        placed.moveBottom(std::min(placed.bottom(), room.bottom()));
        placed.moveLeft(std::max(placed.left(), room.left()));
        placed.moveTop(std::max(placed.top(), room.top()));
        move(placed.topLeft());
    }
}

// Leaves room for the controls and a piece of the title: the label's right edge plus 80, at most
// 200. An edge at 60 gives 140, one at 150 gives 200. It has to run again when the controls
// change, as onFsCommand() does after showing the navigation.
void TFlashPlayerForm::updateMinimumSize() {
    const QSize control = m_control->sizeHint();
    const int label = m_titleLabel->geometry().right() > 0 ? m_titleLabel->geometry().right()
                                                           : m_titleLabel->sizeHint().width();
    setMinimumSize(control.width() + std::min(200, label + 80), control.height());
}

// Places every part by hand from the current window size, m_maximized and the scroll positions. It
// can be called at any time and is the one place where the title, bars, view, player and controls
// are positioned.
void TFlashPlayerForm::layoutWindow() {
    const int w = width(), h = height();
    const QSize control = m_control->sizeHint();
    const int titleHeight =
        m_maximized ? 0 : std::max(control.height(), m_title->sizeHint().height());
    m_title->setVisible(!m_maximized);
    m_title->setGeometry(0, 0, w, titleHeight);
    // Scroll bars for the sides of the movie the free space cannot hold; a
    // bar takes room from the other side.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int movieW = m_movieSize.width(), movieH = m_movieSize.height();
    int viewW = w, viewH = h - titleHeight;
    // Each bar can make the other necessary, so the sides are checked in turn. A movie of 800 x
    // 600 in 800 x 590 with bars of 16 first needs the vertical bar; that leaves 784 of width, so
    // the horizontal one follows and the view ends at 784 x 574. No further round is needed, as by
    // then both bars are shown.
    bool needH = viewW < movieW, needV = viewH < movieH;
    if (needH)
        viewH -= bar;
    needV = needV || viewH < movieH;
    if (needV)
        viewW -= bar;
    if (!needH && viewW < movieW) {
        needH = true;
        viewH -= bar;
    }
    viewW = std::max(viewW, 0);
    viewH = std::max(viewH, 0);
    m_hBar->setVisible(needH);
    m_vBar->setVisible(needV);
    // The grip fills the corner between the two bars, so it appears only when both are there.
    m_grip->setVisible(needH && needV);
    {
        // A new range can change a bar's value, and valueChanged would call this method again from
        // within itself. Nothing is lost by holding the signals, because the values are read
        // below, after the ranges are set.
        const QSignalBlocker hold(m_hBar), holdV(m_vBar);
        m_hBar->setRange(0, needH ? movieW - viewW : 0);
        m_hBar->setPageStep(std::max(viewW, 1));
        m_vBar->setRange(0, needV ? movieH - viewH : 0);
        m_vBar->setPageStep(std::max(viewH, 1));
    }
    m_hBar->setGeometry(0, titleHeight + viewH, viewW, bar);
    m_vBar->setGeometry(viewW, titleHeight, bar, viewH);
    m_grip->setGeometry(viewW, titleHeight + viewH, bar, bar);
    m_view->setGeometry(0, titleHeight, viewW, viewH);
    // Centred in the free space; a scrolled side follows its bar.
    const int x = needH ? -m_hBar->value() : (viewW - movieW) / 2;
    const int y = needV ? -m_vBar->value() : (viewH - movieH) / 2;
    // The player keeps the movie's full size even when the view is smaller, so the picture is not
    // scaled; the view, as its parent, cuts off what sticks out. A movie 800 wide in a view of
    // 1000 sits at x = 100, and one scrolled by 16 sits at x = -16.
    m_player->setGeometry(x, y, movieW, movieH);
    // The control area keeps to the top-right corner (inside the bar when
    // maximized).
    const int right = w - (m_maximized && needV ? bar : 0);
    m_control->setGeometry(right - control.width(), 0, control.width(),
                           m_maximized ? control.height() : titleHeight);
    // The controls overlap the title, or the movie when maximized, so they must lie on top to be
    // seen and clicked.
    m_control->raise();
    m_grip->raise();
}

// Maximizing is done by hand, by filling the screen's available area and remembering the old
// geometry. m_maximized is set before setGeometry(), because the resize event it can cause runs
// layoutWindow(), which reads the flag.
void TFlashPlayerForm::toggleWindowState() {
    if (!m_maximized) {
        m_normalGeometry = geometry();
        m_maximized = true;
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        setGeometry(s ? s->availableGeometry() : geometry());
    } else {
        m_maximized = false;
        setGeometry(m_normalGeometry);
    }
    // Needed even after setGeometry(): a hidden window, or one whose size does not change, gets no
    // resize event at this point, yet the title has to appear or vanish.
    layoutWindow();
}

bool TFlashPlayerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_title && watched != m_control)
        return QDialog::eventFilter(watched, event);
    // The cast is made before the type is known, so `mouse` may be used only within the mouse
    // cases below.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // Limited to the title panel, so that a double click in the control area does not switch
        // the window's size.
        if (watched == m_title && mouse->button() == Qt::LeftButton) {
            toggleWindowState();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            break;
        // Wayland windows cannot place themselves: its compositor moves
        // them. Elsewhere the window follows the pointer by hand.
        if (QGuiApplication::platformName() == QLatin1String("wayland") && windowHandle() &&
            windowHandle()->startSystemMove())
            return true;
        // The distance from the window's corner to the pointer stays fixed during the drag.
        // Pressed at (500, 300) over a window at (400, 280) it is (100, 20); a pointer at (520,
        // 310) then puts the window at (420, 290).
        m_dragOffset = mouse->globalPosition().toPoint() - pos();
        return true;
    case QEvent::MouseMove:
        if (m_dragOffset && (mouse->buttons() & Qt::LeftButton)) {
            move(mouse->globalPosition().toPoint() - *m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Without an offset, MouseMove is left to the normal handling, so this ends the drag.
        m_dragOffset.reset();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The common way out for the close button, both ways of stopping a recording and the movie's own
// "quit". It keeps the window state for the next preview and ends polling, movie and recording
// before the dialog closes. The result is 1 for a plain close and 2 when the browser took over.
void TFlashPlayerForm::done(int result) {
    setStoredWindowState(m_maximized ? 2 : 0);
    m_timer->stop();
    if (m_player && m_player->isLoaded())
        callMovie(QStringLiteral("scstopmovie"));
    stopNarration();
    QDialog::done(result);
}

// Without a handler nothing happens. If the handler fails, its reason is shown and the preview
// stays open; after a success the preview closes, so the movie does not play in two places.
void TFlashPlayerForm::previewInBrowser() {
    if (!browserPreview)
        return;
    QString why;
    if (!browserPreview(&why)) {
        TMessageBoxEx::show(why, kMbOk, kMbIconWarning);
        return;
    }
    done(2);
}

// Takes the number out of the player's XML answer: "<number>42</number>" gives 42, and 12.7 is cut
// to 12. An answer of another kind, text that is no number, and values below 1 or beyond the range
// of int all give frame 1, so the caller always gets a frame the track bar can show.
int TFlashPlayerForm::frameOfAnswer(const QString& reply) {
    const QString open = QStringLiteral("<number>"), close = QStringLiteral("</number>");
    if (!reply.startsWith(open) || !reply.endsWith(close))
        return 1;
    bool ok = false;
    const double value =
        reply.mid(open.size(), reply.size() - open.size() - close.size()).trimmed().toDouble(&ok);
    return ok && value >= 1 && value <= INT32_MAX ? int(value) : 1;
}

int TFlashPlayerForm::sceneOfFrame(int frame) const {
    int64_t end = 0;
    for (size_t k = 0; k < m_scenes.size(); ++k) {
        // The movie counts a scene's first frame as the running length of
        // the scenes before it.
        end += m_scenes[k].length;
        // With scenes of 30 and 60 frames, frame 29 belongs to entry 0 and frame 30 already to
        // entry 1. Frames from 90 on fall out of the loop and count as the last scene.
        if (frame < end)
            return int(k);
    }
    return m_scenes.empty() ? 0 : int(m_scenes.size()) - 1;
}

// m_shown is what "Edit Scene" goes by, so it is set together with the button's text. An entry
// outside the list, such as 0 with no scenes, leaves the text as it is.
void TFlashPlayerForm::showScene(int entry) {
    m_shown = entry;
    if (entry >= 0 && size_t(entry) < m_scenes.size())
        m_sceneButton->setText(QString::fromStdString(m_scenes[size_t(entry)].name));
}

void TFlashPlayerForm::poll() {
    // One request at a time: a slow player does not pile them up.
    if (m_polling || !m_player->isLoaded())
        return;
    m_polling = true;
    // The answer may come after the window has closed, so the callback holds a guarded pointer and
    // checks it before it touches the form.
    QPointer<TFlashPlayerForm> self(this);
    m_player->callFunction(externalInvokeToXml({QStringLiteral("scmoviecurrentframe"), {}}),
                           [self](bool ok, const QString& reply) {
                               if (!self)
                                   return;
                               self->m_polling = false;
                               // An answer that was under way when the user took hold of the
                               // handle is dropped, else it would pull the handle back. The flag
                               // above is cleared before this test, so polling can go on
                               // afterwards.
                               if (self->m_track->isSliderDown())
                                   return;
                               const int frame = ok ? frameOfAnswer(reply) : 1;
                               // setValue() does not emit sliderReleased, so following the movie
                               // never sets off a seek.
                               self->m_track->setValue(frame);
                               self->showScene(self->sceneOfFrame(frame));
                           });
}

// Switches the button's text at once and does not wait for the next poll. The movie gets the
// scene's project number, written as text, and not the position in the menu.
void TFlashPlayerForm::goToScene(int entry) {
    if (entry < 0 || size_t(entry) >= m_scenes.size())
        return;
    showScene(entry);
    const QString index = QString::number(m_scenes[size_t(entry)].index);
    m_player->callFunction(externalInvokeToXml(
        {QStringLiteral("scgotoscene"), QJsonArray{index, QStringLiteral("1")}}));
}

// The frame is limited to the track bar's range: with 90 frames in all, 200 becomes 90. The timer
// start belongs to the drag, whose beginning stopped the polling.
void TFlashPlayerForm::seekTo(int frame) {
    frame = std::clamp(frame, 1, m_total);
    m_track->setValue(frame);
    m_player->callFunction(externalInvokeToXml({QStringLiteral("scgotoframe"), QJsonArray{frame}}));
    showScene(sceneOfFrame(frame));
    m_timer->start();
}

// Sends a call without arguments and without a callback, so an answer or a failure goes unnoticed
// here. For calls whose answer matters, see poll().
void TFlashPlayerForm::callMovie(const QString& function) {
    m_player->callFunction(externalInvokeToXml({function, {}}));
}

// The movie controls the window through these commands; unknown ones are ignored. "stopcapture"
// counts only while narrating, and "showplayer" only when not, so a recording never shows the
// navigation and its polling timer stays off.
void TFlashPlayerForm::onFsCommand(const QString& command, const QString& args) {
    if (command == QLatin1String("quit"))
        done(1);
    else if (command == QLatin1String("stopcapture")) {
        if (m_narration)
            done(1);
    } else if (command == QLatin1String("showplayer")) {
        // isHidden() asks whether the panel itself was hidden, whatever its parents show, so this
        // also works before the window is up. The work is done for the first such command; later
        // ones find the panel shown.
        if (!m_narration && m_nav->isHidden()) {
            m_nav->show();
            updateMinimumSize();
            // The navigation may make the title taller: the window grows
            // with it so the movie keeps fitting.
            fitToMovie();
            layoutWindow();
        }
    } else if (command == QLatin1String("javascript"))
        TMessageBoxEx::show(args, kMbOk, kMbIconWarning);
}

// Both callbacks are set before exec(), since the buttons that use them work as soon as the window
// is up. The call blocks until the preview closes, so what the callbacks refer to has to last just
// that long.
void TFlashPlayerForm::showMovie(const QString& swfFile, int width, int height, QWidget* parent,
                                 std::vector<TKSceneEntry> scenes,
                                 std::function<void(int)> editScene,
                                 std::function<bool(QString*)> browserPreview) {
    TFlashPlayerForm form(swfFile, width, height, parent, std::move(scenes));
    form.editScene = std::move(editScene);
    form.browserPreview = std::move(browserPreview);
    form.exec();
}

Result<std::filesystem::path> buildPreviewMovie(TKProject& project, int mode,
                                                std::vector<TKSceneEntry>* scenes,
                                                const std::vector<TKSlide*>& chosen) {
    // Mode 1 is the scene and 2 the selection; any other number builds the whole movie.
    const TKBuildMode buildMode = mode == 1   ? TKBuildMode::Scene
                                  : mode == 2 ? TKBuildMode::Selection
                                              : TKBuildMode::Movie;
    std::filesystem::path movie;
    // Starts out as a failure, so that a job that never gets to build anything is reported as an
    // error. The job's results come back through these captured locals, not through the return
    // value of executeJob().
    Status built(ErrorKind::Failed, "The preview could not be built.");
    TProgressForm::executeJob(QObject::tr("Preview"), [&](TKJobReport& report) {
        TKJobRelayScope relay(project, report);
        TKProgressFormSink sink(report);
        std::vector<TKSceneEntry> entries;
        built = buildMoviePreview(project, buildMode, &sink, false, &entries, chosen);
        // A cancelled build is no error to list: the user asked for it. Other failures are added
        // to the progress window's messages.
        if (!built && built.kind() != ErrorKind::Cancelled)
            sink.addError(built.message());
        if (!built)
            return false;
        // The caller's list is filled only after a successful build, so a failed one leaves it
        // unchanged.
        if (scenes)
            *scenes = entries;
        movie = std::filesystem::path(project.workFolder()) /
                (project.settings().swfInfo.fileName + ".swf");
        return true;
    });
    if (!movie.empty())
        return movie;
    if (built.kind() == ErrorKind::Cancelled)
        return Error{ErrorKind::Cancelled, "The preview was cancelled."};
    return built.ok() ? Error{ErrorKind::Failed, "The preview could not be built."} : built.error();
}

// Asks up to two questions, first about the size and then about characters, and any answer but yes
// ends the preview. Mode 1 judges the current scene alone; other modes, a selection among them,
// judge the whole project. The two DontAsk values are the ones offered on the confirmation page of
// the preferences.
bool confirmPreview(TKProject& project, int mode) {
    const QString scene =
        QObject::tr("When previewing a scene, SC generates a temporary Flash file.");
    QString sizeQuestion, characterQuestion;
    bool large = false, characters = false;
    if (mode == 1) {
        // Without a current slide both conditions stay false, so no question is asked.
        const TKSlide* slide = project.getCurrentSlide();
        large = slide && slide->isVeryLong();
        characters = slide && slide->character() && slide->character()->isShown();
        sizeQuestion =
            scene + QObject::tr("\r\nHowever, the Flash format is not ideal for movies as "
                                "large as yours. The Flash plug-in may experience problems."
                                "\r\nIt is recommended that you export the movie in MP4 "
                                "format.\r\n\r\nDo you still want to preview the scene in "
                                "Flash format ?");
        characterQuestion = scene + QObject::tr("\r\nCharacters are not exported in Flash format."
                                                "\r\nIt is recommended that you export the movie "
                                                "in MP4 format.\r\n\r\nDo you still want to "
                                                "preview the scene in Flash format ?");
    } else {
        large = project.isLargeMovie();
        characters = project.hasCharacters();
        sizeQuestion = QObject::tr(
            "When previewing the movie, SC generates a temporary Flash file.\r\nHowever, the "
            "Flash format is not ideal for movies as large as yours. The Flash plug-in may "
            "experience problems.\r\nIt is recommended that you export the movie in MP4 "
            "format.\r\n\r\nDo you still want to preview the movie in Flash format  ?");
        characterQuestion = scene + QObject::tr("\r\nCharacters are not exported in Flash format."
                                                "\r\nIt is recommended that you export the movie "
                                                "in MP4 format.\r\n\r\nDo you still want to "
                                                "preview the movie in Flash format ?");
    }
    if (large && TMessageBoxEx::showWithDontAsk(sizeQuestion, kMbYesNo, kMbIconQuestion,
                                                DontAsk::LargeSwfMovie) != kIdYes)
        return false;
    if (characters && TMessageBoxEx::showWithDontAsk(characterQuestion, kMbYesNo, kMbIconQuestion,
                                                     DontAsk::CharacterPreview) != kIdYes)
        return false;
    return true;
}

// Writes the page, gets its address from the local web server and opens it. Each step that fails
// ends the work with a reason in `why`, which must not be null.
bool previewProjectInBrowser(const TKProject& project, const std::filesystem::path& movie,
                             QString* why) {
    const Result<std::filesystem::path> written = writeBrowserPreview(project, movie);
    if (!written) {
        *why = QString::fromStdString(written.message());
        return false;
    }
    const std::filesystem::path& page = *written;
    // Both services are needed, the server for the address and the opener for the browser, so they
    // are tested before either is used.
    const TKViewServices& services = viewServices();
    if (!services.webServer || !services.openInBrowser) {
        *why = QObject::tr("The program has no web server for its pages.");
        return false;
    }
    // Only the preview's own folder is served, on the loopback address.
    const Result<QUrl> url = services.webServer->urlOf(page.parent_path(), page.filename());
    if (!url) {
        *why = QObject::tr("The page cannot be served to the web browser: %1")
                   .arg(QString::fromStdString(url.message()));
        return false;
    }
    return services.openInBrowser(*url, why);
}

// The full path of a preview: ask, build, find the size, show. The window is modal, so the project
// and the movie that the callbacks refer to stay in place while it is open.
void previewProject(TKProject& project, int mode, QWidget* parent,
                    const std::vector<TKSlide*>& chosen) {
    if (!confirmPreview(project, mode))
        return;
    std::vector<TKSceneEntry> scenes;
    // A cancelled and a failed build both become an empty path and end here without a further
    // message; buildPreviewMovie() has already added the errors to the progress window.
    const std::filesystem::path movie =
        buildPreviewMovie(project, mode, &scenes, chosen).value_or({});
    if (movie.empty())
        return;
    const QString file = QString::fromStdString(movie.string());
    // The stage holds the player and menu bars besides the scenes.
    int width = project.width(), height = project.height();
    QFile swf(file);
    PreparedMovie header;
    QString error;
    // The size in the movie's own header is taken only when the file can be read and both sides
    // are positive; otherwise the project's size stays in use.
    if (swf.open(QIODevice::ReadOnly) && prepareMovie(swf.readAll(), header, error) &&
        header.width > 0 && header.height > 0) {
        width = header.width;
        height = header.height;
    }
    TFlashPlayerForm::showMovie(
        file, width, height, parent, std::move(scenes),
        [&project](int index) {
            // The main window is looked up when the button is pressed, not when the preview opens,
            // and the index is checked against the project's scenes before it is used.
            TMainForm* main = mainForm();
            if (main && index >= 0 && index < project.slides().count())
                main->goToScene(index);
        },
        [&project, movie](QString* why) { return previewProjectInBrowser(project, movie, why); });
}

} // namespace sc

namespace sc {

// Builds the whole movie, plays it and records the microphone into `wav` meanwhile. It returns
// true only when the recording reported no error and the file exists afterwards.
bool previewWithNarration(TKProject& project, const std::filesystem::path& wav) {
    QString reason;
    // Tested before the build, so the user does not wait for a movie that could not be played.
    if (!TShockwaveFlashEx::playerUsable(&reason)) {
        TMessageBoxEx::show(QObject::tr("The movie cannot be previewed: %1").arg(reason), kMbOk,
                            kMbIconWarning);
        return false;
    }
    std::vector<TKSceneEntry> scenes;
    bool built = false;
    TProgressForm::executeJob(QObject::tr("Preview"), [&](TKJobReport& report) {
        TKJobRelayScope relay(project, report);
        TKProgressFormSink sink(report);
        const Status preview = buildMoviePreview(project, TKBuildMode::Movie, &sink, true, &scenes);
        if (!preview && preview.kind() != ErrorKind::Cancelled)
            sink.addError(preview.message());
        built = preview.ok();
        return built;
    });
    if (!built)
        return false;
    const std::filesystem::path movie = std::filesystem::path(project.workFolder()) /
                                        (project.settings().swfInfo.fileName + ".swf");
    int64_t frames = 0;
    for (const TKSceneEntry& entry : scenes)
        frames += entry.length;
    TKNarrationTake take;
    take.file = wav;
    // At 30 frames a second: 450 frames give 15000 ms, shown as "/ 00:15:000". The product is
    // formed in 64 bits before it is cut to int.
    take.totalMs = int(frames * 1000 / 30);
    take.inputName = microphoneSourceName(programSettings().recordingDevice());
    std::error_code ec;
    // An earlier recording is removed first, so the check at the end cannot mistake it for the new
    // one. The error code keeps a missing file from throwing.
    std::filesystem::remove(wav, ec);
    {
        // No scenes are passed, because a narration never shows the navigation. The inner block
        // destroys the form, and with it any recorder still running, before the file is looked
        // for.
        TFlashPlayerForm form(QString::fromStdString(movie.string()), project.width(),
                              project.height(), mainForm(), {}, take);
        form.exec();
        if (!form.recordingError().isEmpty())
            return false;
    }
    return std::filesystem::is_regular_file(wav, ec);
}

} // namespace sc
