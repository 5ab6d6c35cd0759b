// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: creation, messages, shutdown, and the tracking of the
// current project and scene.
#include "shell/main_window.h"
#include "common/ui/progress_window.h"
#include "shell/app_startup.h"
#include "shell/project_recovery.h"
#include "shell/splash_form.h"
#include "shell/start_page.h"

#include "characters/character_device.h"
#include "characters/model_manager.h"
#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/offscreen_renderer.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/shell_services.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/toolbar.h"
#include "editor/ui/image_browser.h"
#include "editor/ui/image_viewer.h"
#include "model/slide.h"
#include "model/working_folders.h"
#include "platform/record_store.h"
#include "recording/text_templates.h"
#include "shell/dictionary.h"
#include "shell/project_panel.h"
#include "shell/shell_glyphs.h"
#include "shell/small_dialogs.h"
#include "shell/workspace_layout.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QVBoxLayout>

namespace sc {

namespace {

// Builds the main window, runs its start and its end, and keeps its parts in step with the current
// project and scene. The constructor lays out empty hosts; formCreate() then loads the settings,
// makes the canvas and fills the hosts through the panel factories. A change of scene ends in
// sceneChanged(), a change of project in projectChanged(), and updateWorkspace() switches between
// start page and workshop. On closing, the settings are collected first, then stored while the
// panels are released. Other code finds the window through mainForm(), which reads the pointer
// kept here.
QPointer<TMainForm>& mainFormInstance() {
    static QPointer<TMainForm> form;
    return form;
}

constexpr char kProductTitle[] = "Morvek Show Crafter";

// Sets the colour in the palette and turns on background filling, without which a plain child
// widget would not paint it. With the default, invalid text colour the text colours stay as they
// are.
void setBackground(QWidget* w, const QColor& colour, const QColor& text = QColor()) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    if (text.isValid()) {
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::ButtonText, text);
    }
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The object name is more than a label: part() finds widgets by it.
QWidget* panel(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// Created at the first call, so it can be filled before any window exists. The panel factories
// must be in place before initWorkspace() runs, which reads them once.
ShellPanelFactories& shellPanelFactories() {
    static ShellPanelFactories factories;
    return factories;
}

ShellCommands& shellCommands() {
    static ShellCommands commands;
    return commands;
}

// Null before a window is constructed and again once its destructor has run, so callers test the
// result.
TMainForm* mainForm() {
    return mainFormInstance();
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    // Set before buildWindow(), so that mainForm() already answers while the parts are being made.
    mainFormInstance() = this;
    m_timeline = std::make_unique<ShellTimeline>();
    m_thumbnails = std::make_unique<ShellThumbnails>();
    m_characterPanel = std::make_unique<ShellCharacterPanel>();
    // Fires once, about 10 ms after formCreate() starts it, so the project of the command line is
    // opened from the event loop and not during creation.
    m_startupTimer.setSingleShot(true);
    m_startupTimer.setInterval(10);
    connect(&m_startupTimer, &QTimer::timeout, this, &TMainForm::onStartupTimer);
    // The enabled states of the commands follow the state between events,
    // as an idle handler would.
    m_updateTimer.setInterval(200);
    connect(&m_updateTimer, &QTimer::timeout, this, &TMainForm::updateActions);
    // Single shot: openHandedProjects() starts it again for as long as the window is not free.
    m_handedTimer.setSingleShot(true);
    m_handedTimer.setInterval(200);
    connect(&m_handedTimer, &QTimer::timeout, this, &TMainForm::openHandedProjects);
    buildWindow();
}

TMainForm::~TMainForm() {
    // Takes back the access given by lendCharacterDevice() before the canvas behind it goes away.
    setCharacterRenderDevice({});
    qApp->removeEventFilter(this);
    m_updateTimer.stop();
    m_startupTimer.stop();
    m_handedTimer.stop();
    if (!m_closeAccepted) {
        // Closed without the close handler (tests, a failed start): the
        // projects go without questions, their working folders with them.
        while (TKProject* project = m_projects.getCurrent()) {
            // The timeline lets go of the project's scenes before they are cleaned up and removed.
            unbindTimeline(*project);
            project->cleanup();
            m_projects.remove(m_projects.currentIndex());
        }
        m_projects.clear();
    }
    // The projects are gone by now, so the canvas must not keep their layers.
    if (m_canvas) {
        m_canvas->setLayers(nullptr);
        m_canvas->setActive(false);
    }
    ShellServices& services = shellServices();
    // The callbacks capture this window and must not outlive it. The test leaves the services
    // alone when another window has registered itself since, or when formCreate() never ran.
    if (services.mainWindow == this) {
        services.mainWindow = nullptr;
        services.markCurrentProjectModified = nullptr;
        services.setMainShortcutsEnabled = nullptr;
        services.openHelpPage = nullptr;
        services.browseImages = nullptr;
        services.viewImage = nullptr;
    }
    // Cleared by hand so that mainForm() is already null while the members and child widgets are
    // destroyed after this body.
    if (mainFormInstance() == this)
        mainFormInstance() = nullptr;
}

TKSlide* TMainForm::currentSlide() const {
    TKProject* project = getCurrentProject();
    return project ? project->getCurrentSlide() : nullptr;
}

// ---- The window's parts ---------------------------------------------------------------

void TMainForm::buildWindow() {
    setWindowTitle(QString::fromLatin1(kProductTitle));
    resize(1191, 814);
    setMinimumSize(700, 450);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    // Hint bar with the menus.
    m_pHint = panel(central, "pHint");
    m_pHint->setFixedHeight(23);
    setBackground(m_pHint, QColor(0x2E, 0x2E, 0x2E), Qt::white);
    auto* hintRow = new QHBoxLayout(m_pHint);
    hintRow->setContentsMargins(0, 0, 2, 0);
    hintRow->setSpacing(2);
    m_menuBar = new QMenuBar(m_pHint);
    m_menuBar->setObjectName(QStringLiteral("ActionMainMenuBar"));
    // Keeps the menu bar inside the hint row, also on platforms that would move it to a menu bar
    // shared by the whole desktop.
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setStyleSheet(
        QStringLiteral("QMenuBar { background: #2E2E2E; color: white; }"
                       "QMenuBar::item { padding: 3px 8px; background: transparent; }"
                       "QMenuBar::item:selected { background: #46A3FF; }"));
    hintRow->addWidget(m_menuBar);
    hintRow->addStretch(1);
    m_lbHint = new QLabel(m_pHint);
    m_lbHint->setObjectName(QStringLiteral("lbHint"));
    m_lbHint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = f;
    small.setPointSize(7);
    m_lbHint->setFont(small);
    m_lbHint->setMinimumWidth(50);
    m_lbHint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    hintRow->addWidget(m_lbHint, 1);
    m_btObjHelp = new TToolBtn(m_pHint);
    m_btObjHelp->setObjectName(QStringLiteral("btObjHelp"));
    m_btObjHelp->setGrouped(false);
    m_btObjHelp->setToolTip(tr("Help"));
    m_btObjHelp->setGlyph(helpGlyph());
    m_btObjHelp->setFixedSize(21, 21);
    hintRow->addWidget(m_btObjHelp);
    m_btClose = new TToolBtn(m_pHint);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    m_btClose->setGrouped(false);
    m_btClose->setToolTip(tr("Close"));
    m_btClose->setGlyph(closeGlyph());
    m_btClose->setFixedSize(21, 21);
    // Hidden until updateWorkspace() finds an open project.
    m_btClose->hide();
    hintRow->addWidget(m_btClose);
    column->addWidget(m_pHint);

    // Holds two pages, the start page and the workshop; updateWorkspace() chooses between them by
    // the number of open projects.
    m_mainNotebook = new QStackedWidget(central);
    m_mainNotebook->setObjectName(QStringLiteral("MainNotebook"));
    column->addWidget(m_mainNotebook, 1);

    // The start page's host.
    m_pIntro = panel(m_mainNotebook, "pIntro");
    setBackground(m_pIntro, QColor(0x4A, 0x4A, 0x4A));
    m_mainNotebook->addWidget(m_pIntro);

    // The workshop.
    m_workshop = panel(m_mainNotebook, "WORKSHOP");
    m_mainNotebook->addWidget(m_workshop);
    auto* workshopRow = new QHBoxLayout(m_workshop);
    workshopRow->setContentsMargins(0, 0, 0, 0);
    workshopRow->setSpacing(0);
    m_splMovies = new QSplitter(Qt::Horizontal, m_workshop);
    m_splMovies->setObjectName(QStringLiteral("splMovies"));
    // Dragging the handle stops at a pane's minimum width instead of folding the pane away.
    m_splMovies->setChildrenCollapsible(false);
    m_splMovies->setHandleWidth(3);
    workshopRow->addWidget(m_splMovies);

    m_pMovies = panel(m_splMovies, "pMovies");
    m_pMovies->setMinimumWidth(110);
    auto* moviesColumn = new QVBoxLayout(m_pMovies);
    moviesColumn->setContentsMargins(0, 0, 0, 0);
    moviesColumn->setSpacing(0);
    m_pProjectsCollection = panel(m_pMovies, "pProjectsCollection");
    auto* hostLayout = new QVBoxLayout(m_pProjectsCollection);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    moviesColumn->addWidget(m_pProjectsCollection, 1);
    m_statusPane = new QLabel(m_pMovies);
    m_statusPane->setObjectName(QStringLiteral("StatusPane"));
    m_statusPane->setFixedHeight(20);
    m_statusPane->setContentsMargins(4, 0, 4, 0);
    setBackground(m_statusPane, QColor(0xE4, 0xE4, 0xE4));
    moviesColumn->addWidget(m_statusPane);
    m_splMovies->addWidget(m_pMovies);

    auto* right = new QWidget(m_splMovies);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    m_panelProp = panel(right, "PanelProp");
    m_panelProp->setFixedHeight(30);
    setBackground(m_panelProp, QColor(0xF0, 0xF0, 0xF0));
    auto* propLayout = new QHBoxLayout(m_panelProp);
    propLayout->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(m_panelProp);
    auto* editorRow = new QHBoxLayout;
    editorRow->setSpacing(0);
    rightColumn->addLayout(editorRow, 1);
    m_splMovies->addWidget(right);
    // The right side takes the extra width when the window grows, so the movies list keeps its
    // own.
    m_splMovies->setStretchFactor(1, 1);

    // Its two pages belong to the two pages of m_notebook: project tools with the thumbnails,
    // frame tools with the scene. sceneChanged() switches both stacks together.
    m_pgcTool = new QStackedWidget(right);
    m_pgcTool->setObjectName(QStringLiteral("pgcTool"));
    m_pgcTool->setFixedWidth(30);
    setBackground(m_pgcTool, QColor(0xE8, 0xE8, 0xE8));
    m_sheetProject = panel(m_pgcTool, "sheetProject");
    m_sheetFrame = panel(m_pgcTool, "sheetFrame");
    m_pgcTool->addWidget(m_sheetProject);
    m_pgcTool->addWidget(m_sheetFrame);
    editorRow->addWidget(m_pgcTool);

    m_notebook = new QStackedWidget(right);
    m_notebook->setObjectName(QStringLiteral("Notebook"));
    editorRow->addWidget(m_notebook, 1);
    m_pThumbnails = panel(m_notebook, "pThumbnails");
    setBackground(m_pThumbnails, QColor(0x6A, 0x6A, 0x6A));
    auto* thumbLayout = new QVBoxLayout(m_pThumbnails);
    thumbLayout->setContentsMargins(0, 0, 0, 0);
    m_notebook->addWidget(m_pThumbnails);
    m_framePage = panel(m_notebook, "FRAME");
    m_notebook->addWidget(m_framePage);
    auto* frameColumn = new QVBoxLayout(m_framePage);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    m_splTimeline = new QSplitter(Qt::Vertical, m_framePage);
    m_splTimeline->setObjectName(QStringLiteral("splTimeline"));
    m_splTimeline->setChildrenCollapsible(false);
    m_splTimeline->setHandleWidth(3);
    frameColumn->addWidget(m_splTimeline);
    m_splTimelineHelper = new QSplitter(Qt::Horizontal, m_splTimeline);
    m_splTimelineHelper->setObjectName(QStringLiteral("splTimelineHelper"));
    m_splTimelineHelper->setChildrenCollapsible(false);
    m_splTimelineHelper->setHandleWidth(3);
    m_splTimeline->addWidget(m_splTimelineHelper);

    m_pContainer = panel(m_splTimelineHelper, "pContainer");
    setBackground(m_pContainer, QColor(0x6A, 0x6A, 0x6A));
    m_pContainer->installEventFilter(this);
    m_splTimelineHelper->addWidget(m_pContainer);
    // The container gets no layout, so the range bars, the grip, the strip and the canvas have to
    // be placed by code whenever its size changes.
    m_hRangeBar = new QScrollBar(Qt::Horizontal, m_pContainer);
    m_hRangeBar->setObjectName(QStringLiteral("HRangeBar"));
    m_hRangeBar->hide();
    m_vRangeBar = new QScrollBar(Qt::Vertical, m_pContainer);
    m_vRangeBar->setObjectName(QStringLiteral("VRangeBar"));
    m_vRangeBar->hide();
    m_grip = panel(m_pContainer, "pGrip");
    setBackground(m_grip, QColor(0xD8, 0xD8, 0xD8));
    m_grip->hide();
    connect(m_hRangeBar, &QScrollBar::valueChanged, this, &TMainForm::onRangeBarChanged);
    connect(m_vRangeBar, &QScrollBar::valueChanged, this, &TMainForm::onRangeBarChanged);

    // The strip below the canvas.
    m_pUtils = panel(m_pContainer, "pUtils");
    m_pUtils->setFixedHeight(24);
    setBackground(m_pUtils, QColor(0xDC, 0xDC, 0xDC));
    auto* utilsRow = new QHBoxLayout(m_pUtils);
    utilsRow->setContentsMargins(4, 1, 4, 1);
    utilsRow->setSpacing(6);
    m_pTimelineObjectEvents = panel(m_pUtils, "pTimelineObjectEvents");
    auto* eventsRow = new QHBoxLayout(m_pTimelineObjectEvents);
    eventsRow->setContentsMargins(0, 0, 0, 0);
    eventsRow->setSpacing(2);
    // Names and captions are read with the same index, which is also the button's place in
    // m_eventButtons; 1 is "btError" with "On Failure".
    const char* eventNames[3] = {"btSuccess", "btError", "btHint"};
    const char* eventCaptions[3] = {"On Success", "On Failure", "On RollOver"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TToolBtnEx(m_pTimelineObjectEvents);
        b->setObjectName(QString::fromLatin1(eventNames[i]));
        b->setCaption(tr(eventCaptions[i]));
        b->setGrouped(true);
        b->setAllowAllUp(true);
        b->setFixedSize(80, 20);
        m_eventButtons[i] = b;
        eventsRow->addWidget(b);
        connect(b, &TToolBtn::pressed, this, [this] {
            if (m_canvas)
                m_canvas->setPanMode(false);
            // The press changed the down state already.
            eventButtonsChanged();
        });
    }
    m_pTimelineObjectEvents->hide();
    utilsRow->addWidget(m_pTimelineObjectEvents);

    m_pProjSize = panel(m_pUtils, "pProjSize");
    m_pProjSize->setToolTip(tr("Movie Size"));
    auto* sizeRow = new QHBoxLayout(m_pProjSize);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    m_lbProjSize = new QLabel(m_pProjSize);
    m_lbProjSize->setCursor(Qt::PointingHandCursor);
    sizeRow->addWidget(m_lbProjSize);
    // Panel and label are both watched, because a press on the label goes to the label first.
    // eventFilter() treats the two alike, here and for the percentage.
    m_pProjSize->installEventFilter(this);
    m_lbProjSize->installEventFilter(this);
    utilsRow->addWidget(m_pProjSize);

    m_pPercent = panel(m_pUtils, "pPercent");
    m_pPercent->setToolTip(tr("Design Time"));
    auto* percentRow = new QHBoxLayout(m_pPercent);
    percentRow->setContentsMargins(0, 0, 0, 0);
    m_lbPercent = new QLabel(QStringLiteral("100%"), m_pPercent);
    m_lbPercent->setObjectName(QStringLiteral("lbPercent"));
    m_lbPercent->setCursor(Qt::PointingHandCursor);
    // Makes Qt send HoverEnter and HoverLeave to the label, which eventFilter() needs to recolour
    // it.
    m_lbPercent->setAttribute(Qt::WA_Hover);
    percentRow->addWidget(m_lbPercent);
    m_pPercent->installEventFilter(this);
    m_lbPercent->installEventFilter(this);
    utilsRow->addWidget(m_pPercent);

    m_btAuto = new TKFlatButton(m_pUtils);
    m_btAuto->setObjectName(QStringLiteral("btAuto"));
    m_btAuto->setCaption(tr("Auto"));
    m_btAuto->setFixedSize(60, 20);
    utilsRow->addWidget(m_btAuto);
    m_btRemoveAll = new TKFlatButton(m_pUtils);
    m_btRemoveAll->setObjectName(QStringLiteral("btRemoveAll"));
    m_btRemoveAll->setCaption(tr("Remove"));
    m_btRemoveAll->setToolTip(tr("Remove"));
    m_btRemoveAll->setFixedSize(70, 20);
    utilsRow->addWidget(m_btRemoveAll);
    m_iAutomaticKey = new QLabel(m_pUtils);
    m_iAutomaticKey->setObjectName(QStringLiteral("iAutomaticKey"));
    m_iAutomaticKey->setToolTip(tr("Automatic Keyframing"));
    m_iAutomaticKey->setCursor(Qt::PointingHandCursor);
    m_iAutomaticKey->installEventFilter(this);
    utilsRow->addWidget(m_iAutomaticKey);
    utilsRow->addStretch(1);
    // The position in these arrays is the switch's number: 0 movies, 1 character, 2 helper, 3
    // timeline. The same number goes to the switch and to onLayoutSwitchClicked(), so the order
    // must not be changed on its own.
    const char* switchNames[4] = {"shLayoutMovies", "shLayoutCharacter", "shLayoutHelper",
                                  "shLayoutTimeline"};
    const char* switchHints[4] = {"Movies", "Direct your character", "Helper", "Timeline"};
    for (int i = 0; i < 4; ++i) {
        auto* s = new TLayoutSwitch(i, tr(switchHints[i]), m_pUtils);
        s->setObjectName(QString::fromLatin1(switchNames[i]));
        connect(s, &TLayoutSwitch::clicked, this, [this, i] { onLayoutSwitchClicked(i); });
        m_layoutSwitches[i] = s;
        utilsRow->addWidget(s);
    }

    m_pCharacterContainer = panel(m_splTimelineHelper, "pCharacterContainer");
    m_pCharacterContainer->setMinimumWidth(150);
    m_pCharacterContainer->hide();
    m_splTimelineHelper->addWidget(m_pCharacterContainer);
    m_pTimelineHelper = panel(m_splTimelineHelper, "pTimelineHelper");
    m_pTimelineHelper->setMinimumWidth(174);
    setBackground(m_pTimelineHelper, QColor(0xF4, 0xF4, 0xF4));
    // This layout starts empty and is reached later through layout(). initWorkspace() adds the
    // helper widget to it without a null test, so it has to exist; the same holds for the
    // timeline's host below.
    new QVBoxLayout(m_pTimelineHelper);
    m_pTimelineHelper->layout()->setContentsMargins(0, 0, 0, 0);
    m_splTimelineHelper->addWidget(m_pTimelineHelper);
    m_splTimelineHelper->setStretchFactor(0, 1);

    m_pTimeLine = panel(m_splTimeline, "pTimeLine");
    setBackground(m_pTimeLine, QColor(0x3C, 0x3C, 0x3C));
    new QVBoxLayout(m_pTimeLine);
    m_pTimeLine->layout()->setContentsMargins(0, 0, 0, 0);
    m_splTimeline->addWidget(m_pTimeLine);
    m_splTimeline->setStretchFactor(0, 1);
    // The signal comes when the user drags the handle. setSizes() does not send it, so restoring
    // the width in formCreate() does not write it back.
    connect(m_splMovies, &QSplitter::splitterMoved, this,
            [this] { programSettings().setMoviesPanelWidth(m_pMovies->width()); });
    connect(m_splTimelineHelper, &QSplitter::splitterMoved, this, [this] {
        // A hidden helper has no useful width; the test keeps the last visible one in the
        // settings.
        if (m_pTimelineHelper->isVisible())
            programSettings().setTimelineSidePanelWidth(m_pTimelineHelper->width());
    });
    connect(m_splTimeline, &QSplitter::splitterMoved, this, [this] {
        // Only the height of the expanded timeline is remembered, so a collapsed one does not
        // overwrite it.
        if (m_timeline->isExpanded())
            m_timeline->setExpandedHeight(m_pTimeLine->height());
    });

    m_ppmPercent = new QMenu(this);
    m_ppmPercent->setObjectName(QStringLiteral("ppmPercent"));
    auto* percentGroup = new QActionGroup(m_ppmPercent);
    for (int percent : {100, 70, 50, 30}) {
        QAction* a = m_ppmPercent->addAction(QStringLiteral("%1%").arg(percent));
        a->setCheckable(true);
        a->setData(percent);
        // The percentages and "Shrink to fit" share one exclusive group, so checking one of them
        // unchecks the others.
        a->setActionGroup(percentGroup);
        connect(a, &QAction::triggered, this, [this, percent] { setZoomPercent(percent); });
    }
    m_ppmPercent->addSeparator();
    QAction* fit = m_ppmPercent->addAction(tr("Shrink to fit"));
    fit->setObjectName(QStringLiteral("itShrinkToFit"));
    fit->setCheckable(true);
    fit->setActionGroup(percentGroup);
    connect(fit, &QAction::triggered, this, &TMainForm::setShrinkToFit);
    connect(m_ppmPercent, &QMenu::aboutToShow, this, &TMainForm::onPercentMenuAboutToShow);

    buildMenus();
}

void TMainForm::showHint(const QString& hint) {
    // Takes what follows the last bar: "Save|Saves the movie" shows "Saves the movie", and a text
    // without a bar is shown whole.
    const QString text = hint.section(QLatin1Char('|'), -1);
    const QFontMetrics metrics(m_lbHint->font());
    // Long hints lose their middle. In a label 204 pixels wide the text is cut to 200, which
    // leaves room for the blank added at the end.
    m_lbHint->setText(text.isEmpty()
                          ? QString()
                          : metrics.elidedText(text, Qt::ElideMiddle, m_lbHint->width() - 4) +
                                QLatin1Char(' '));
}

// ---- Creation ------------------------------------------------------------------------

bool TMainForm::formCreate() {
    // These callbacks hold a pointer to this window, so the destructor clears them again. The ones
    // that need a project ask for the current one when they are called.
    ShellServices& services = shellServices();
    services.mainWindow = this;
    services.markCurrentProjectModified = [this] {
        if (TKProject* project = getCurrentProject())
            project->setModified(true);
    };
    // Switches the window's shortcuts: eventFilter() passes keys to formKeyDown() only while this
    // flag is on.
    services.setMainShortcutsEnabled = [this](bool on) { m_keyPreview = on; };
    services.openHelpPage = [](const QString& page) { openHelpPage(page); };
    services.browseImages = [this](const QString& root, const QString& caption,
                                   const QString& category, const QString& mask) {
        return executeImageBrowser(root, caption, category, mask, &programDictionary(), this);
    };
    services.viewImage = [this](const QString& caption, const QString& fileName) {
        return executeImageViewer(caption, fileName, this);
    };

    addFlashTrustPath(ucommon().tempFolder);
    // Installed on the application, the filter sees the events of every widget, dialogs included.
    // eventFilter() therefore checks which window a widget belongs to.
    qApp->installEventFilter(this);

    // The configuration record: the stored one, else the defaults.
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen the settings are probed for 1024 x 768.
        const QSize size = screen ? screen->size() : QSize(1024, 768);
        SettingsEnvironment env = probeSettingsEnvironment(size.width(), size.height());
        env.firstCharacterName = "Amy";
        programSettings().loadSettingsOrDefaults(RecordStore(), env);
    }
    // The pictures are loaded before one is applied; 1 is the picture for automatic keyframing
    // switched on, 0 for switched off.
    m_automaticKeyPictures = automaticKeyPictures();
    applyAutomaticKeyPicture(programSettings().autoKeyframing() ? 1 : 0);
    m_lbHint->clear();

    createToolbars();
    createStartPage();

    TProjectsFrame* frame = m_projects.createPanel(m_pProjectsCollection);
    m_pProjectsCollection->layout()->addWidget(frame);
    frame->closeCurrentProject = [this] { closeProject(); };
    frame->confirmSceneDelete = [] {
        return TMessageBoxEx::showWithDontAsk(QObject::tr("Are you sure you want to delete ?"),
                                              kMbYesNo, kMbIconQuestion,
                                              DontAsk::DeleteScene) == kIdYes;
    };
    frame->scenesChanged = [this] { m_thumbnails->updateScrollRange(); };
    // These two tie the collection to the window: a new scene changes the visible page and tools,
    // a new project also refills the canvas and thumbnails.
    m_projects.onSceneChanged = [this] { sceneChanged(); };
    m_projects.onProjectChanged = [this] { projectChanged(); };

    m_canvas = new T3DScene(m_pContainer);
    m_canvas->setObjectName(QStringLiteral("Canvas"));
    m_canvas->setGeometry(0, 0, 400, 400);
    connectCanvas();
    connectTextEditor();
    // On failure the reason, and the detail after an empty line, stay in m_creationError. The
    // timers have not started yet, and the destructor cleans up since no close was accepted.
    if (!m_canvas->createDevices()) {
        m_creationError = m_canvas->lastError();
        if (!m_canvas->errorDetail().isEmpty())
            m_creationError += QStringLiteral("\n\n") + m_canvas->errorDetail();
        return false;
    }
    // Needs the canvas made above and the settings loaded earlier, from which it takes the grid.
    initScene();
    lendCharacterDevice();
    // The models' files load now, as the splash says; their OpenGL side
    // waits for the first character drawn.
    characterModels().loadAll(
        [](const std::string& line) { setSplashStatus(QString::fromStdString(line)); });
    setSplashStatus(tr("Initializing..."));
    initWorkspace();
    startRecoveryCopies();

    const TProgramSettings& prefs = programSettings();
    QList<int> sizes = m_splMovies->sizes();
    // Checked because both sizes are read below. With 1188 pixels to share and no stored width,
    // the movies list gets 140 and the right side 1048; the right side is never given less than
    // 100.
    if (sizes.size() == 2) {
        const int movies = prefs.moviesPanelWidth() > 0 ? prefs.moviesPanelWidth() : 140;
        const int total = sizes[0] + sizes[1];
        m_splMovies->setSizes({movies, std::max(total - movies, 100)});
    }
    const int helper = prefs.timelineSidePanelWidth() > 0 ? prefs.timelineSidePanelWidth() : 205;
    m_pTimelineHelper->resize(helper, m_pTimelineHelper->height());
    m_timeline->setExpandedHeight(prefs.timelineHeight() > 0 ? prefs.timelineHeight() : 250);
    m_timeline->setExpanded(prefs.timelineExpanded());
    m_timeline->setZoom(prefs.timelineZoom() > 0 ? prefs.timelineZoom() : 2);
    m_timeline->setMagnet(prefs.timelineMagnet());
    m_timeline->setShowAllChanges(prefs.timelineShowAllChanges());
    m_timeline->setShowCurrentChange(prefs.timelineShowCurrentChange());
    updatePanels();

    // The timers start last, when everything their handlers touch exists.
    m_updateTimer.start();
    m_startupTimer.start();
    return true;
}

void TMainForm::lendCharacterDevice() {
    // The canvas makes its character device when a character is first drawn.
    QPointer<T3DScene> canvas = m_canvas;
    // Both callbacks hold their own QPointer to the canvas. Once the canvas is destroyed, making
    // the device current fails with "no canvas" and releasing it does nothing, so neither touches
    // a dead object.
    setCharacterRenderDevice(
        {[canvas](bool& multisampled) -> Status {
             T3DCharacterDevice* device = canvas ? canvas->characterDevice() : nullptr;
             if (!device || !device->makeCurrent())
                 return {ErrorKind::Failed,
                         canvas ? canvas->errorDetail().toStdString() : "no canvas"};
             // The caller learns of multisampling only after the device has been made current; on
             // failure the argument is left unchanged.
             multisampled = device->multisample();
             return {};
         },
         [canvas] {
             if (T3DCharacterDevice* device = canvas ? canvas->characterDevice() : nullptr)
                 device->doneCurrent();
         }});
}

void TMainForm::initWorkspace() {
    const UCommon& common = ucommon();
    // This instance's own working folder: other instances keep theirs.
    if (!common.tempFolder.empty())
        deleteFolderTree(common.tempFolder, common.tempFolder);

    // The result is not needed: a missing file leaves the dictionary empty, and names are then
    // shown untranslated.
    programDictionary().loadFromFile(std::filesystem::path(common.programFolder) /
                                     TDictionary::kFileName);

    ShellPanelFactories& factories = shellPanelFactories();
    if (factories.timeline)
        if (auto timeline = factories.timeline(m_pTimeLine, m_pTimelineHelper))
            m_timeline = std::move(timeline);
    if (QWidget* w = m_timeline->widget())
        m_pTimeLine->layout()->addWidget(w);
    if (QWidget* w = m_timeline->helperWidget())
        m_pTimelineHelper->layout()->addWidget(w);
    if (factories.thumbnails)
        if (auto thumbnails = factories.thumbnails(m_pThumbnails, m_sceneEditor.clipboard()))
            m_thumbnails = std::move(thumbnails);
    if (QWidget* w = m_thumbnails->widget())
        m_pThumbnails->layout()->addWidget(w);
    m_thumbnails->openScene = [this](int index) { goToScene(index); };
    // The command is looked up at the moment of use; when it is not installed, the request does
    // nothing.
    m_thumbnails->previewSelection = [](TKProject& project, const std::vector<TKSlide*>& scenes) {
        if (shellCommands().previewScenes)
            shellCommands().previewScenes(project, scenes);
    };
    m_thumbnails->personalize = [this] { runPersonalize(false); };
    m_thumbnails->scenesEdited = [this](TKProject& project) {
        repaintProjectsPanel();
        updateStatusText(project);
    };
    if (factories.characterPanel)
        if (auto panel = factories.characterPanel(m_pCharacterContainer))
            m_characterPanel = std::move(panel);
    // Handed over after the exchange above, because replacing m_timeline destroys the earlier
    // object and this is a plain pointer.
    m_projects.panel()->setTimeline(m_timeline.get());

    const TProgramSettings& prefs = programSettings();
    const SettingsRect bounds = prefs.mainWindowBounds();
    // The stored right and bottom lie one past the window, while QRect's corners are inclusive.
    // Left 100 and right 900 become columns 100 to 899, a width of 800; formClose() adds the 1
    // back.
    const QRect rect(QPoint(bounds.left, bounds.top), QPoint(bounds.right - 1, bounds.bottom - 1));
    // A stored place is used only when it is not below the minimum size and its centre lies on a
    // screen. An empty record, or a place on a monitor since removed, leaves the default geometry.
    if (rect.width() >= minimumWidth() && rect.height() >= minimumHeight() &&
        QGuiApplication::screenAt(rect.center()))
        setGeometry(rect);
    updateWorkspace();
}

// Puts the canvas into a neutral state: no layers, cursor path or background, no rotation or
// offset, scale 1 and full opacity. Grid and snapping come from the settings.
void TMainForm::initScene() {
    if (!m_canvas)
        return;
    const TProgramSettings& prefs = programSettings();
    m_canvas->setLayers(nullptr);
    m_canvas->clearCursorPath();
    m_canvas->setShowGrid(prefs.gridVisible());
    m_canvas->setSnapToGrid(prefs.snapToGrid());
    m_canvas->setGridColor(prefs.gridColour());
    // Smaller stored values are raised to 3, so an unset 0 also gives a grid of 3.
    m_canvas->setGridSize(std::max(prefs.gridSize(), 3));
    m_canvas->setRotationX(0.0f);
    m_canvas->setRotationY(0.0f);
    m_canvas->setRotationZ(0.0f);
    m_canvas->setBackgroundScale(1.0f);
    m_canvas->setOffsetX(0.0f);
    m_canvas->setOffsetY(0.0f);
    m_canvas->setBackgroundOpacity(255);
    m_canvas->setHasBackground(false);
    // The view covers the whole frame as the canvas has it now.
    m_canvas->setViewRect(
        {0.0f, 0.0f, float(m_canvas->frameWidth()), float(m_canvas->frameHeight())});
    m_canvas->setActive(true);
}

void TMainForm::onStartupTimer() {
    openCommandLineProject(m_commandLine);
}

// Does nothing unless the arguments are exactly one existing project file. updateWorkspace()
// follows in any case, so the window shows whatever state openProject() left.
void TMainForm::openCommandLineProject(const QStringList& arguments) {
    const QString file = projectOfCommandLine(arguments);
    if (file.isEmpty())
        return;
    openProject(file);
    updateWorkspace();
}

// The window comes to the front even if the project is then refused or has to wait. The path joins
// the list first, so one that must wait is kept.
void TMainForm::openHandedProject(const QString& path) {
    onBringToFront();
    m_handedProjects << path;
    openHandedProjects();
}

// Runs directly for each new path and again from the timer. It either drops the waiting paths,
// puts them off by 200 ms, or opens them all.
void TMainForm::openHandedProjects() {
    // A job works on the projects: the request is refused, not queued.
    if (TProgressForm::refuseWhileBusy()) {
        // Paths still waiting from earlier requests are dropped too, and with them the pending
        // retry.
        m_handedTimer.stop();
        m_handedProjects.clear();
        return;
    }
    // A dialog or a recording holds the window: later.
    if (QApplication::activeModalWidget() || !isVisible()) {
        // The timer is single shot, so it is started again at each failed try; paths arriving
        // meanwhile gather in the same list.
        m_handedTimer.start();
        return;
    }
    m_handedTimer.stop();
    // The list is emptied before anything is opened. A path that arrives while a project loads
    // goes into the fresh list and does not disturb this loop.
    const QStringList paths = std::exchange(m_handedProjects, {});
    for (const QString& path : paths) {
        // Each path passes the same test as a command line, so a missing file or another extension
        // is skipped and the rest go on.
        const QString file = projectOfCommandLine({path});
        if (file.isEmpty())
            continue;
        // A project that is already open is only made current, not opened a second time.
        if (const int open = m_projects.indexOfFile(file.toStdString()); open >= 0)
            m_projects.setCurrentIndex(open);
        else
            openProject(file);
        updateWorkspace();
    }
}

// ---- Closing --------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event) {
    // Once accepted, a further close event skips formClose() and so asks nothing again. The flag
    // also tells the destructor that the projects have been dealt with.
    if (m_closeAccepted || formClose()) {
        m_closeAccepted = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// Answers false only when closeAllProjects() does; nothing has been stopped or stored at that
// point, so the window can go on working.
bool TMainForm::formClose() {
    if (!closeAllProjects())
        return false;
    // The recovery copies of the closed movies are gone before the end.
    if (m_recovery)
        m_recovery->waitIdle();
    m_startupTimer.stop();
    m_updateTimer.stop();
    TProgramSettings& prefs = programSettings();
    // A minimized window leaves the stored state and place alone. A maximized one stores only its
    // state (2, otherwise 0), so the last normal place is kept.
    if (!isMinimized()) {
        prefs.setMainWindowState(isMaximized() ? 2 : 0);
        if (!isMaximized()) {
            const QRect g = geometry();
            // QRect's right() is left plus width minus 1: a window 800 wide at 100 answers 899 and
            // is stored as 900, the form initWorkspace() reads.
            prefs.setMainWindowBounds({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
        }
    }
    // The settings set here and above reach the store only through releaseWorkspace(), so these
    // calls must come before it.
    saveCanvasSettings();
    saveWorkingFolders();
    releaseWorkspace();
    m_projects.clear();
    return true;
}

void TMainForm::saveCanvasSettings() {
    if (!m_canvas)
        return;
    m_canvas->setActive(false);
    programSettings().setGridVisible(m_canvas->showGrid());
    programSettings().setSnapToGrid(m_canvas->snapToGrid());
}

// Reads the timeline's values into the settings while the timeline still exists, releases the
// panels, writes the settings to the store and finally deletes the working folder's contents.
void TMainForm::releaseWorkspace() {
    TProgramSettings& prefs = programSettings();
    prefs.setTimelineExpanded(m_timeline->isExpanded());
    prefs.setTimelineHeight(m_timeline->expandedHeight());
    prefs.setTimelineZoom(m_timeline->zoom());
    prefs.setTimelineMagnet(m_timeline->magnet());
    prefs.setTimelineShowAllChanges(m_timeline->showAllChanges());
    prefs.setTimelineShowCurrentChange(m_timeline->showCurrentChange());
    programDictionary().clear();
    m_thumbnails->releaseResources();
    m_characterPanel->releaseResources();
    RecordStore store;
    // Nothing is left to tell about settings that cannot be stored on the way out.
    (void)prefs.saveSettings(store);
    const UCommon& common = ucommon();
    // An unset folder is skipped, so no deletion starts from an empty path.
    if (!common.tempFolder.empty())
        deleteFolderTree(common.tempFolder, common.tempFolder);
}

// ---- Messages ---------------------------------------------------------------------------

void TMainForm::onBringToFront() {
    // Only the minimized flag is taken out. The other flags stay, so a window that was maximized
    // before comes back maximized.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// Locking only stops the canvas and sets the flag. Unlocking does the real work: it resets the
// device if that is possible, lays the scene out again and then asks for a repaint.
void TMainForm::setSessionLocked(bool locked) {
    if (locked) {
        m_sessionLocked = true;
        if (m_canvas)
            m_canvas->setActive(false);
        return;
    }
    m_sessionLocked = false;
    if (m_canvas && m_canvas->isDeviceResettable())
        m_canvas->resetDevice();
    updateSceneLayout();
    if (m_canvas) {
        // In the thumbnail view there is no current scene, and the canvas stays inactive after
        // unlocking.
        m_canvas->setActive(currentSlide() != nullptr);
        m_canvas->update();
    }
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
}

// Answering true ends the event here, so the watched widget does not get it. Hints, resizes and
// hover changes are only observed and go on to their widget.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // False for objects that are not widgets and for widgets in dialogs, which have a window of
    // their own. Where it is true, the widget pointer is not null.
    const bool ours = widget && widget->window() == this;
    switch (event->type()) {
    case QEvent::KeyPress:
        // The text editor is asked before the shortcuts, so a key it takes while a text is edited
        // does not also run a command.
        if (ours && routeKeyToTextEditor(watched, static_cast<QKeyEvent*>(event)))
            return true;
        if (ours && m_keyPreview) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (formKeyDown(key->key(), key->modifiers()))
                return true;
        }
        break;
    case QEvent::Enter:
        // A widget without a tool tip leaves the hint of the one before it in place.
        if (ours && !widget->toolTip().isEmpty())
            showHint(widget->toolTip());
        break;
    case QEvent::StatusTip:
        if (ours)
            showHint(static_cast<QStatusTipEvent*>(event)->tip());
        break;
    case QEvent::Resize:
        if (watched == m_pContainer)
            onContainerResized();
        break;
    case QEvent::MouseButtonPress:
        if (watched == m_pProjSize || watched == m_lbProjSize) {
            showSlideInfo();
            return true;
        }
        if (watched == m_pPercent || watched == m_lbPercent) {
            // The menu opens with its upper left corner at the lower left corner of the percentage
            // panel.
            m_ppmPercent->popup(m_pPercent->mapToGlobal(QPoint(0, m_pPercent->height())));
            return true;
        }
        if (watched == m_iAutomaticKey) {
            onAutomaticKeyClicked();
            return true;
        }
        // A press on the bare strip lets the event buttons up but is not used up, so normal
        // handling follows.
        if (watched == m_pUtils || watched == m_pTimelineObjectEvents)
            releaseEventButtons();
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        // The text turns dark red under the mouse and black again when it leaves.
        if (watched == m_lbPercent) {
            QPalette p = m_lbPercent->palette();
            p.setColor(QPalette::WindowText, event->type() == QEvent::HoverEnter
                                                 ? QColor(0x80, 0, 0)
                                                 : QColor(Qt::black));
            m_lbPercent->setPalette(p);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Current project and scene ---------------------------------------------------------

void TMainForm::updateCaption() {
    // A modified project "Demo" with the scene "Intro" adds " - demo* [intro]" to the title. Only
    // the added part is put in lower case, and without a project the title stands alone.
    QString caption = QString::fromLatin1(kProductTitle);
    if (TKProject* project = getCurrentProject()) {
        QString text = QString::fromStdString(project->name());
        if (project->modified())
            text += QLatin1Char('*');
        if (TKSlide* slide = project->getCurrentSlide())
            text += QStringLiteral(" [") + QString::fromStdString(slide->name()) + QLatin1Char(']');
        caption += QStringLiteral(" - ") + text.toLower();
    }
    setWindowTitle(caption);
}

// Ignores an index outside 0 to count - 1, so it cannot lead to the thumbnails;
// goToThumbnailView() is there for that.
void TMainForm::goToScene(int index) {
    TKProject* project = getCurrentProject();
    if (!project || index < 0 || index >= project->slides().count())
        return;
    project->slides().setCurrentIndex(index);
    m_projects.panel()->scrollToCurrent();
    m_projects.repaint();
    sceneChanged();
}

void TMainForm::goToThumbnailView() {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    // The index -1 means that no scene is current, which sceneChanged() takes as the thumbnail
    // view.
    project->slides().setCurrentIndex(-1);
    m_projects.panel()->scrollToCurrent();
    m_projects.repaint();
    sceneChanged();
}

// From the thumbnails (-1) this leads to scene 0. On the last scene, say 4 of 5, the index stays
// and the tools are not released, but the views are still refreshed.
void TMainForm::goToNextScene() {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    const int index = project->slides().currentIndex();
    if (index < project->slides().count() - 1) {
        project->slides().setCurrentIndex(index + 1);
        releaseTools();
    }
    m_projects.panel()->scrollToCurrent();
    m_projects.repaint();
    sceneChanged();
}

void TMainForm::goToPreviousScene() {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    const int index = project->slides().currentIndex();
    // Stops at scene 0, so stepping back does not fall into the thumbnail view.
    if (index > 0) {
        project->slides().setCurrentIndex(index - 1);
        releaseTools();
    }
    m_projects.panel()->scrollToCurrent();
    m_projects.repaint();
    sceneChanged();
}

// Makes the window match the project's current index: below 0 it shows the thumbnails and the
// project's properties, otherwise the scene with its timeline and canvas. The index must be set
// before the call.
void TMainForm::sceneChanged() {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    const int index = project->slides().currentIndex();
    if (index < 0) {
        // In the thumbnail view no scene may stay attached to the timeline, which is switched off
        // further down.
        unbindTimeline(*project);
        m_notebook->setCurrentWidget(m_pThumbnails);
        m_pgcTool->setCurrentWidget(m_sheetProject);
        m_movieTasks->update();
        m_thumbnails->repaint();
        showPropertiesOfProject(*project);
        m_thumbnails->takeFocus();
        m_timeline->setActive(false);
        if (m_canvas)
            m_canvas->setActive(false);
    } else {
        // Button 1 needs a scene before the current one, button 2 a scene after it. On the first
        // of three scenes only button 2 is enabled.
        m_sceneTasks->setButtonEnabled(1, index > 0);
        m_sceneTasks->setButtonEnabled(2, index < project->slides().count() - 1);
        m_notebook->setCurrentWidget(m_framePage);
        m_pgcTool->setCurrentWidget(m_sheetFrame);
        // The track panels are laid out before the scroll bars are updated, and the timeline
        // becomes active only after both.
        m_timeline->layoutTrackPanels();
        m_timeline->updateScrollBars();
        m_timeline->setActive(true);
        if (m_canvas) {
            m_canvas->setActive(true);
            m_canvas->update();
        }
    }
    updateCaption();
    updateLayoutButtons();
}

// Goes through all scenes of the project, since it does not know which one is attached; empty
// slots are skipped.
void TMainForm::unbindTimeline(TKProject& project) {
    for (int i = 0; i < project.slides().count(); ++i)
        if (const TKSlide* slide = project.slides().getItem(i))
            m_sceneEditor.detachTimeline(*slide);
}

// Detaches the scenes of the other projects from the timeline, empties canvas and thumbnails, and
// fills them again from the current project. With no project left, both stay empty.
void TMainForm::projectChanged() {
    for (int i = 0; i < m_projects.count(); ++i)
        if (TKProject* other = m_projects.getItem(i); other && other != getCurrentProject())
            unbindTimeline(*other);
    if (m_canvas) {
        m_canvas->setActive(false);
        // The old layers go before the new frame size and background are set, so the canvas does
        // not combine one project's layers with another's frame.
        m_canvas->setLayers(nullptr);
        m_canvas->clearCursorPath();
    }
    m_thumbnails->showProject(nullptr);
    TKProject* project = getCurrentProject();
    if (project) {
        if (m_canvas)
            m_canvas->setFrameSize(project->width(), project->height());
        m_thumbnails->showProject(project);
        setCanvasBackground(project->getCanvasBackground());
        setCanvasWatermark(project->getCanvasWatermark());
        updateSceneLayout();
        updateStatusText(*project);
        if (QAction* close = action(QStringLiteral("ActionCloseMovie")))
            close->setText(tr("Close '%1'").arg(QString::fromStdString(project->name())));
    }
    updateCaption();
}

// Called after projects have been opened or closed. Without one it shows the start page with a
// fresh list of recent files; with one it shows the workshop. Menus and buttons follow the same
// test.
void TMainForm::updateWorkspace() {
    const bool open = m_projects.count() > 0;
    for (const char* name : {"MenuEdit", "MenuView"})
        if (QMenu* m = menu(QString::fromLatin1(name)))
            m->menuAction()->setVisible(open);
    // The preview menu also needs its command to be installed; an open project alone does not show
    // it.
    if (QMenu* m = menu(QStringLiteral("MenuPreview")))
        m->menuAction()->setVisible(open && bool(shellCommands().previewMovie));
    m_btClose->setVisible(open);
    m_btObjHelp->setVisible(open);
    if (!open) {
        setWindowTitle(QString::fromLatin1(kProductTitle));
        if (QAction* close = action(QStringLiteral("ActionCloseMovie")))
            close->setText(tr("Close"));
        m_mainNotebook->setCurrentWidget(m_pIntro);
        rebuildRecentMenu();
        if (m_intro) {
            m_intro->updateRecentList();
            m_intro->setStartMovieShown(true);
        }
    } else {
        if (m_intro)
            m_intro->setStartMovieShown(false);
        updatePanels();
        m_mainNotebook->setCurrentWidget(m_workshop);
        // Runs after the workshop page is chosen and brings the page inside it in line with the
        // current scene.
        sceneChanged();
        m_projects.panel()->updateScrollRange();
    }
    // The commands for all movies appear from two open projects on; "ActionExportAll" also needs
    // the export command to be installed.
    const bool several = m_projects.count() > 1;
    for (const char* name : {"ActionSaveAll", "ActionExportAll", "ActionCloseAll"})
        if (QAction* a = action(QString::fromLatin1(name)))
            a->setVisible(several && (std::string_view(name) != "ActionExportAll" ||
                                      bool(shellCommands().exportProject)));
    updateActions();
}

// The hooks capture this window, so a frame must not call them after the window is gone.
ProjectFrameHooks TMainForm::projectFrameHooks() {
    ProjectFrameHooks hooks;
    hooks.repaintProjectsPanel = [this] { m_projects.repaint(); };
    hooks.refreshThumbnails = [this] { m_thumbnails->updateChanged(); };
    // A new movie size goes to the canvas first, and the layout is then worked out from it.
    hooks.designSizeChanged = [this](int w, int h) {
        if (m_canvas)
            m_canvas->setFrameSize(w, h);
        updateSceneLayout();
    };
    hooks.waitAnchor = [this]() -> QWidget* { return m_btObjHelp; };
    return hooks;
}

void TMainForm::showPropertiesOfProject(TKProject& project) {
    // Clears the selection first, so that no object stays selected while the bar shows the
    // project.
    if (m_canvas)
        m_canvas->deselectAll();
    showProjectFrame(project, m_panelProp, projectFrameHooks());
}

// ---- Look-ups ----------------------------------------------------------------------------

QAction* TMainForm::action(const QString& name) const {
    // Searches all descendants by object name and gives null when there is none, which is why the
    // callers in this class test the result. Renaming an action therefore breaks its look-up
    // without a compile error.
    return findChild<QAction*>(name);
}

QMenu* TMainForm::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

QWidget* TMainForm::part(const QString& name) const {
    return findChild<QWidget*>(name);
}

} // namespace sc
