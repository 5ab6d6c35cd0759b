// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/ui/main_form.h"

#include "flash/ui/flash_player.h"
#include "platform/sibling_program.h"
#include "reelcast/run_folder.h"
#include "reelcast/ui/encode_runner.h"
#include "reelcast/ui/recording_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc::reelcast {

// Drives the converter's window through three states: waiting for a movie, recording it and
// offering it for export. openMovie checks the header, replaces the session and starts it; the
// session's finished signal leads to onRecordingFinished, which picks the next state. setUiState
// switches page, buttons and blinking together with m_state, so that they stay in step. Closing
// during a recording is put off until that signal arrives, and a running encoding blocks it.
// Questions to the user go through replaceable prompt functions, whose default versions open
// dialogs on the parent widget.
ConverterPrompts defaultConverterPrompts(QWidget* parent) {
    ConverterPrompts p;
    p.openMovie = [parent](const QString& folder) {
        return QFileDialog::getOpenFileName(parent, QObject::tr("Open"), folder,
                                            QObject::tr("SWF Files(*.swf)"));
    };
    p.saveVideo = [parent](const QString& folder, const QString& proposed, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, QObject::tr("Export"),
                                            QDir(folder).filePath(proposed), filter);
    };
    p.watermarkPicture = [parent] {
        return QFileDialog::getOpenFileName(parent, QObject::tr("Watermark"), QString(),
                                            QObject::tr("All(*.bmp *.jpg *.jpeg *.gif *.png)"));
    };
    p.error = [parent](const QString& text) {
        QMessageBox::critical(parent, QObject::tr("Error"), text);
    };
    p.showResult = [parent](const QString& file) {
        TVideoInfoForm form(file, parent);
        form.exec();
    };
    p.upload = [](const QString& file) { return handOffToUploader(file.toStdString()).ok(); };
    return p;
}

// The option loader and setUiState touch widgets that the three build functions create, the mute
// box of the output page among them, so they must run after those.
TMainForm::TMainForm(ConverterSettings& settings, RunFolder& run, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_run(run),
      m_prompts(defaultConverterPrompts(this)), m_links(ConverterLinks::load()) {
    setObjectName(QStringLiteral("MainForm"));
    // The application's title shows alone until a movie names the window.
    setWindowTitle(QString());
    setMinimumSize(300, 300);
    // As a child object the runner is destroyed with the window, and its destructor cancels the
    // encoding and joins the thread.
    m_runner = new EncodeRunner(this);
    buildToolBar();
    buildPages();
    buildStatusBar();

    // Bounds are kept as edges: 100, 50, 900, 650 gives an 800 by 600 window at 100, 50. An empty
    // or inverted rectangle is skipped.
    const SettingsRect b = m_settings.bounds();
    if (b.right > b.left && b.bottom > b.top)
        setGeometry(b.left, b.top, b.right - b.left, b.bottom - b.top);
    if (m_settings.maximized())
        setWindowState(windowState() | Qt::WindowMaximized);
    loadOutputOptions();
    // Loading the options fires their change handlers, which set this flag; it is cleared so that
    // merely starting up does not count as a change by the user.
    m_settingsChanged = false;
    setUiState(UiState::Idle);
}

TMainForm::~TMainForm() = default;

// ---- Building ---------------------------------------------------------------

void TMainForm::buildToolBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        return b;
    };
    m_btOpen = button("btOpen", tr("Open"));
    m_btSave = button("btSave", tr("Export"));
    m_bvYouTube = new QFrame(bar);
    m_bvYouTube->setObjectName(QStringLiteral("bvYouTube"));
    m_bvYouTube->setFrameShape(QFrame::VLine);
    m_btYouTube = button("btYouTube", tr("Publish To YouTube"));
    m_pStop = new QFrame(bar);
    m_pStop->setObjectName(QStringLiteral("pStop"));
    auto* stopRow = new QHBoxLayout(m_pStop);
    stopRow->setContentsMargins(0, 0, 0, 0);
    m_pRecInfo = new QLabel(tr("Recording"), m_pStop);
    m_pRecInfo->setObjectName(QStringLiteral("pRecInfo"));
    m_pRecInfo->setAlignment(Qt::AlignCenter);
    m_pRecInfo->setMinimumWidth(90);
    m_pRecInfo->setCursor(Qt::PointingHandCursor);
    m_pRecInfo->setAutoFillBackground(true);
    // QLabel has no clicked signal, so eventFilter turns a mouse release here into Finish.
    m_pRecInfo->installEventFilter(this);
    m_btStop = button("btStop", tr("Finish"));
    stopRow->addWidget(m_pRecInfo);
    stopRow->addWidget(m_btStop);
    m_btHelp = button("btHelp", tr("Help"));
    m_btAbout = button("btAbout", tr("About"));
    row->addWidget(m_pStop);
    row->addWidget(m_btOpen);
    row->addWidget(m_btSave);
    row->addWidget(m_bvYouTube);
    row->addWidget(m_btYouTube);
    row->addStretch(1);
    row->addWidget(m_btHelp);
    row->addWidget(m_btAbout);
    addToolBarBreak();
    // Putting the row in the menu bar's place makes it the window's menuWidget(), which encodeThen
    // disables and enables again around an encoding.
    setMenuWidget(bar);

    connect(m_btOpen, &QToolButton::clicked, this, &TMainForm::onOpen);
    connect(m_btSave, &QToolButton::clicked, this, &TMainForm::onExport);
    connect(m_btYouTube, &QToolButton::clicked, this, &TMainForm::onUpload);
    connect(m_btStop, &QToolButton::clicked, this, &TMainForm::onFinish);
    connect(m_btAbout, &QToolButton::clicked, this, &TMainForm::onAbout);
    if (m_links.supportPage.isEmpty()) {
        m_btHelp->setEnabled(false);
        m_btHelp->setToolTip(tr("No help page is set (SupportPage in reelcast.ini)."));
    }
    connect(m_btHelp, &QToolButton::clicked, this,
            [this] { openWithDesktop(m_links.supportPage); });

    m_blink = new QTimer(this);
    m_blink->setInterval(300);
    connect(m_blink, &QTimer::timeout, this, [this] {
        // The tag flips between 0 and 1 at each timeout. At 0 the text turns red on the red
        // background and vanishes, at 1 it turns white again, so a full blink takes 600 ms. An
        // unset property reads as 0, so the first timeout hides the text.
        const bool red = m_blink->property("scTag").toInt() == 0;
        m_blink->setProperty("scTag", red ? 1 : 0);
        QPalette p = m_pRecInfo->palette();
        p.setColor(QPalette::Window, QColor(Qt::red));
        p.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QColor(Qt::white));
        m_pRecInfo->setPalette(p);
    });
    QPalette p = m_pRecInfo->palette();
    p.setColor(QPalette::Window, QColor(Qt::red));
    p.setColor(QPalette::WindowText, QColor(Qt::white));
    m_pRecInfo->setPalette(p);
}

void TMainForm::buildPages() {
    // The order of the addWidget calls fixes the page numbers setUiState uses: 0 the opening hint,
    // 1 the recording view, 2 the output options.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));

    auto* input = new QWidget(m_pages);
    auto* inputLayout = new QVBoxLayout(input);
    auto* lbOpen = new QLabel(tr("Press 'Open' button to load your SWF file"), input);
    lbOpen->setObjectName(QStringLiteral("lbOpen"));
    lbOpen->setAlignment(Qt::AlignCenter);
    inputLayout->addWidget(lbOpen);
    m_pages->addWidget(input);

    auto* record = new QWidget(m_pages);
    auto* grid = new QGridLayout(record);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_viewRect = new QWidget(record);
    m_viewRect->setObjectName(QStringLiteral("pViewRect"));
    m_viewRect->setAutoFillBackground(true);
    QPalette dark = m_viewRect->palette();
    dark.setColor(QPalette::Window, QColor(0x4A, 0x4A, 0x4A));
    m_viewRect->setPalette(dark);
    m_viewRect->installEventFilter(this);
    m_hBar = new QScrollBar(Qt::Horizontal, record);
    m_hBar->setObjectName(QStringLiteral("HRangeBar"));
    m_vBar = new QScrollBar(Qt::Vertical, record);
    m_vBar->setObjectName(QStringLiteral("VRangeBar"));
    grid->addWidget(m_viewRect, 0, 0);
    grid->addWidget(m_vBar, 0, 1);
    grid->addWidget(m_hBar, 1, 0);
    connect(m_hBar, &QScrollBar::valueChanged, this, [this] { layoutView(); });
    connect(m_vBar, &QScrollBar::valueChanged, this, [this] { layoutView(); });
    m_pages->addWidget(record);

    m_pages->addWidget(buildOutputPage());
    setCentralWidget(m_pages);

    m_popup = new QMenu(this);
    QAction* finish = m_popup->addAction(tr("Finish"));
    finish->setObjectName(QStringLiteral("itFinish"));
    connect(finish, &QAction::triggered, this, &TMainForm::onFinish);
}

void TMainForm::buildStatusBar() {
    const int widths[5] = {200, 100, 70, 150, 50};
    for (int i = 0; i < 5; ++i) {
        m_status[i] = new QLabel(this);
        m_status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_status[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_status[i], i == 4 ? 1 : 0);
    }
}

// ---- States -----------------------------------------------------------------

void TMainForm::setUiState(UiState state) {
    m_state = state;
    const bool uploader = siblingProgramExists(kUploaderProgram);
    switch (state) {
    case UiState::Idle:
        m_pages->setCurrentIndex(0);
        m_btOpen->show();
        m_btSave->hide();
        m_bvYouTube->hide();
        m_btYouTube->hide();
        m_pStop->hide();
        // The first three panels describe the movie and are emptied; the elapsed time and the loss
        // report stay readable.
        for (int i = 0; i < 3; ++i)
            m_status[i]->clear();
        m_blink->stop();
        break;
    case UiState::Recording:
        m_pages->setCurrentIndex(1);
        m_btOpen->hide();
        m_btSave->hide();
        m_btYouTube->hide();
        m_bvYouTube->hide();
        m_pStop->show();
        m_blink->start();
        break;
    case UiState::Recorded:
        m_pages->setCurrentIndex(2);
        m_btOpen->show();
        m_btSave->show();
        // The hand-off is offered only where the uploader is installed.
        m_btYouTube->setVisible(uploader);
        m_bvYouTube->setVisible(uploader);
        m_pStop->hide();
        m_blink->stop();
        // The WAV file in the run folder decides whether there is sound. currentJob relies on this
        // flag, and without sound there is nothing to mute.
        m_soundRecorded = QFileInfo::exists(QString::fromStdString(m_run.wavFile().string()));
        m_ckMute->setEnabled(m_soundRecorded);
        break;
    }
}

bool TMainForm::encoding() const {
    return m_runner && m_runner->running();
}

// ---- Opening and recording --------------------------------------------------

void TMainForm::openFromCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty())
        return;
    const QFileInfo file(arguments.first());
    if (!file.isFile() || file.suffix().compare(QLatin1String("swf"), Qt::CaseInsensitive) != 0)
        return;
    m_settings.setLastFolder(file.absolutePath().toStdString());
    openMovie(file.absoluteFilePath());
}

void TMainForm::onOpen() {
    // Opening replaces the session and the movie data and deletes cached videos of the same name,
    // so it must not happen under a running recording or encoding.
    if (m_state == UiState::Recording || encoding())
        return;
    const QString file = m_prompts.openMovie(QString::fromStdString(m_settings.lastFolder()));
    if (file.isEmpty())
        return;
    m_settings.setLastFolder(QFileInfo(file).absolutePath().toStdString());
    openMovie(file);
}

QString TMainForm::movieName() const {
    return QFileInfo(m_movieFile).fileName();
}

bool TMainForm::openMovie(const QString& file) {
    SwfHeaderInfo info;
    // The header is read before anything is touched, so after a rejected file the current movie,
    // its recording and the page remain as they were.
    if (!readSwfHeaderInfo(file.toStdString(), info)) {
        m_prompts.error(tr("Invalid SWF file."));
        return false;
    }
    m_movie = info;
    m_movieFile = file;
    setWindowTitle(movieName());
    // Cached videos are found by movie name and type, so one left from an earlier recording under
    // the same name would otherwise be exported in place of the new one.
    m_run.deleteEncodedFiles(movieName().toStdString());
    m_status[0]->setText(movieName());
    m_status[1]->setText(QStringLiteral("%1x%2").arg(info.width).arg(info.height));
    m_status[2]->setText(QStringLiteral("%1fps").arg(info.fps));
    m_status[3]->clear();

    // The old session goes first, as both use the same view and the same files of the run folder.
    // m_session is a QPointer and turns null by itself on deletion.
    delete m_session;
    m_session = new RecordingSession(
        m_viewRect, {m_run.storeBase().string(), m_run.rawSound(), m_run.wavFile()}, info.fps,
        this);
    // Example: 3723004 ms shows as 01:02:03:004. The hours are not wrapped, so longer recordings
    // just count on.
    connect(m_session, &RecordingSession::elapsed, this, [this](qint64 ms) {
        m_status[3]->setText(QString::asprintf("%.2d:%.2d:%.2d:%.3d", int(ms / 3600000),
                                               int(ms / 60000 % 60), int(ms / 1000 % 60),
                                               int(ms % 1000)));
    });
    connect(m_session, &RecordingSession::finished, this, &TMainForm::onRecordingFinished);
    if (!m_session->start(file)) {
        m_prompts.error(tr("The movie cannot be played: %1").arg(m_session->error()));
        delete m_session;
        setUiState(UiState::Idle);
        return false;
    }
    TShockwaveFlashEx* player = m_session->player();
    player->resize(info.width, info.height);
    player->setPopupMenu(m_popup);
    player->show();
    // The state must be Recording before layoutView is called, which returns at once in any other
    // state and would leave the player unplaced.
    setUiState(UiState::Recording);
    layoutView();
    return true;
}

void TMainForm::onFinish() {
    if (m_state == UiState::Recording && m_session)
        m_session->finish();
}

void TMainForm::onRecordingFinished(bool ok) {
    if (!ok && m_session && !m_session->error().isEmpty())
        m_prompts.error(m_session->error());
    // What a busy machine could not keep up with shows in the last panel.
    m_status[4]->clear();
    if (m_session && (m_session->droppedPictures() > 0 || m_session->droppedSound() > 0))
        m_status[4]->setText(tr("Lost: %1 pictures, %2 of sound")
                                 .arg(m_session->droppedPictures())
                                 .arg(m_session->droppedSound()));
    // A movie that never played left nothing to export.
    const bool nothing = !ok && m_session && m_session->grabs() == 0;
    // A failed recording that grabbed at least one picture still counts as recorded and can be
    // exported; only a failure with no picture at all returns to the opening page.
    setUiState(nothing ? UiState::Idle : UiState::Recorded);
    emit recordingFinished(ok);
    // The state is no longer Recording here, so this second close gets past the check in
    // closeEvent that put off the first.
    if (m_closeWhenFinished)
        close();
}

void TMainForm::layoutView() {
    if (m_state != UiState::Recording || !m_session || !m_session->player())
        return;
    TShockwaveFlashEx* player = m_session->player();
    const QSize view = m_viewRect->size();
    const QSize movie(m_movie.width, m_movie.height);
    // Works along one axis. With a view of 800 and a movie of 600 the bar hides and the movie
    // starts at 100; with a view of 400 the range is 0 to 200, and a bar value of 150 puts it at
    // -150. setRange may correct the value and so enter layoutView again through valueChanged;
    // showing or hiding a bar resizes the view, which does the same.
    auto place = [](QScrollBar* bar, int viewSide, int movieSide) {
        bar->setRange(0, std::max(0, movieSide - viewSide));
        bar->setPageStep(viewSide);
        bar->setVisible(movieSide > viewSide);
        return viewSide >= movieSide ? (viewSide - movieSide) / 2 : -bar->value();
    };
    const int x = place(m_hBar, view.width(), movie.width());
    const int y = place(m_vBar, view.height(), movie.height());
    player->move(x, y);
}

// ---- Window events ----------------------------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pRecInfo && event->type() == QEvent::MouseButtonRelease)
        onFinish();
    if (watched == m_viewRect && event->type() == QEvent::Resize)
        layoutView();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::storeBounds() {
    // The geometry of a maximized or minimized window is not the one to return to, so the last
    // normal bounds stay stored.
    if (isMaximized() || isMinimized())
        return;
    const QRect g = geometry();
    // Right and bottom are left plus width and top plus height, as the constructor expects.
    // QRect::right() is one less, 899 for a width of 800 at 100, and would shrink the window by a
    // pixel on every start.
    m_settings.setBounds({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    storeBounds();
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    storeBounds();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_state == UiState::Recording && m_session) {
        // The recording is finished first; the window closes after it.
        m_closeWhenFinished = true;
        m_session->finish();
        event->ignore();
        return;
    }
    if (encoding()) {
        // The worker needs time to stop, so the close is refused after asking it to cancel, and
        // the window stays open.
        m_runner->cancel();
        event->ignore();
        return;
    }
    // The maximized state is stored apart from the bounds, which storeBounds leaves alone in that
    // state, so the next start can restore both.
    m_settings.setMaximized(isMaximized());
    storeBounds();
    delete m_session;
    event->accept();
}

void TMainForm::onAbout() {
    TAboutForm about(QCoreApplication::applicationVersion(), m_links, this);
    about.exec();
}

} // namespace sc::reelcast
