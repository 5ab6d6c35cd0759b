// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menus and tool strips.
#include "common/common_unit.h"
#include "common/help_pages.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/toolbar.h"
#include "model/object_registry.h"
#include "model/project.h"
#include "shell/main_window.h"
#include "shell/shell_glyphs.h"
#include "shell/small_dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <algorithm>

namespace sc {

namespace {

// The tool code of a new cursor motion, which is no object.
constexpr int kCursorTool = 7;

// Builds the path of a file in the program's own folder, the same one startSiblingProgram uses, so
// that what the Extras menu finds is also what gets started.
QString programFile(const QString& name) {
    return QDir(QString::fromStdString(ucommon().programFolder)).filePath(name);
}

} // namespace

// Builds the menu bar from File to Help. Entries whose work comes from shellCommands() are made in
// any case and hidden near the end when their command is not set, so those commands must be in
// place before this runs. Recent movies and enabled states are left to rebuildRecentMenu and
// updateActions.
void TMainForm::buildMenus() {
    // Makes one menu entry. The object name is what action() is asked for later, and adding the
    // entry to the window as well ties its shortcut to the window, not just to the menu.
    auto add = [this](QMenu* menu, const char* name, const QString& caption,
                      const QKeySequence& keys = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty())
            a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    auto newMenu = [this](const char* name, const QString& caption) {
        QMenu* m = m_menuBar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    // File.
    QMenu* file = newMenu("MenuFile", tr("&File"));
    QMenu* newSub = file->addMenu(tr("&New"));
    newSub->setObjectName(QStringLiteral("MenuNew"));
    connect(add(newSub, "ActionBlank", tr("&Blank")), &QAction::triggered, this,
            &TMainForm::newBlankMovie);
    connect(add(newSub, "ActionRecordScreen", tr("&Record the screen")), &QAction::triggered, this,
            &TMainForm::onActionRecordScreen);
    connect(add(newSub, "ActionImportImages", tr("Import &Images")), &QAction::triggered, this,
            [this] { onActionImport(false); });
    connect(add(newSub, "ActionImportVideo", tr("Import &Video File")), &QAction::triggered, this,
            [this] { onActionImport(true); });
    file->addSeparator();
    connect(add(file, "ActionOpen", tr("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O)),
            &QAction::triggered, this, &TMainForm::onActionOpen);
    m_recentMenu = file->addMenu(tr("Open &Recent"));
    m_recentMenu->setObjectName(QStringLiteral("MenuOpenRecent"));
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("ActionOpenRecent"));
    file->addSeparator();
    connect(add(file, "ActionSave", tr("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, [this] { saveProject(QString()); });
    connect(add(file, "ActionSaveAs", tr("Save &As...")), &QAction::triggered, this,
            &TMainForm::saveProjectAs);
    connect(add(file, "ActionSaveAll", tr("Save A&ll")), &QAction::triggered, this,
            &TMainForm::onActionSaveAll);
    file->addSeparator();
    // The project and the command are looked up at each click, not when the menu is built, since
    // the current movie changes. The canvas is repainted because the command may have changed what
    // it shows.
    connect(add(file, "ActionLocalize", tr("Locali&ze...")), &QAction::triggered, this, [this] {
        if (TKProject* project = getCurrentProject(); project && shellCommands().localize) {
            shellCommands().localize(*project);
            repaintCanvas();
        }
    });
    file->addSeparator();
    connect(add(file, "ActionExport", tr("&Export"), QKeySequence(Qt::Key_F10)),
            &QAction::triggered, this, &TMainForm::onActionExport);
    connect(add(file, "ActionExportAll", tr("Export A&ll")), &QAction::triggered, this,
            &TMainForm::onActionExportAll);
    connect(add(file, "ActionExportOptions", tr("Export O&ptions..."),
                QKeySequence(Qt::CTRL | Qt::Key_E)),
            &QAction::triggered, this, &TMainForm::onActionExportOptions);
    connect(add(file, "ActionShare", tr("S&hare..."), QKeySequence(Qt::Key_F11)),
            &QAction::triggered, this, [this] { movieTaskClick(3); });
    file->addSeparator();
    connect(add(file, "ActionCloseMovie", tr("&Close")), &QAction::triggered, this,
            [this] { closeProject(); });
    connect(add(file, "ActionCloseAll", tr("Close All")), &QAction::triggered, this,
            [this] { closeAllProjects(); });
    file->addSeparator();
    connect(add(file, "ActionExit", tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, &QWidget::close);

    // Edit.
    QMenu* edit = newMenu("MenuEdit", tr("&Edit"));
    // Ten blanks are added after translation, so a translated text need not contain them. They
    // widen the entry ahead of the shortcut.
    const QString pad(10, QLatin1Char(' '));
    connect(add(edit, "ActionUndo", tr("&Undo") + pad, QKeySequence(Qt::CTRL | Qt::Key_Z)),
            &QAction::triggered, this, &TMainForm::onActionUndo);
    connect(
        add(edit, "ActionRedo", tr("&Redo") + pad, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)),
        &QAction::triggered, this, &TMainForm::onActionRedo);
    edit->addSeparator();
    connect(add(edit, "ActionCut", tr("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X)),
            &QAction::triggered, this, &TMainForm::onActionCut);
    connect(add(edit, "ActionCopy", tr("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C)),
            &QAction::triggered, this, &TMainForm::onActionCopy);
    connect(add(edit, "ActionPaste", tr("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V)),
            &QAction::triggered, this, &TMainForm::onActionPaste);
    connect(add(edit, "ActionDelete", tr("&Delete"), QKeySequence(Qt::Key_Delete)),
            &QAction::triggered, this, &TMainForm::onActionDelete);
    edit->addSeparator();
    connect(add(edit, "ActionDuplicate", tr("D&uplicate")), &QAction::triggered, this,
            &TMainForm::onActionDuplicate);
    edit->addSeparator();
    connect(add(edit, "ActionSelectAll", tr("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A)),
            &QAction::triggered, this, &TMainForm::onActionSelectAll);
    edit->addSeparator();
    connect(add(edit, "ActionPersonalize", tr("Pe&rsonalize...")), &QAction::triggered, this,
            [this] { runPersonalize(false); });
    connect(add(edit, "ActionPreferences", tr("Pr&eferences...")), &QAction::triggered, this,
            &TMainForm::onActionPreferences);

    // View.
    QMenu* view = newMenu("MenuView", tr("&View"));
    QAction* movies = add(view, "ActionViewMovies", tr("&Movies"));
    movies->setCheckable(true);
    // The stored setting is flipped and updatePanels applies it; the check mark that Qt toggles by
    // itself is not read here.
    connect(movies, &QAction::triggered, this, [this] {
        programSettings().setMoviesPanelVisible(!programSettings().moviesPanelVisible());
        updatePanels();
    });
    QAction* timeline = add(view, "ActionViewTimeline", tr("&Timeline"));
    timeline->setCheckable(true);
    connect(timeline, &QAction::triggered, this, &TMainForm::onActionViewTimeline);
    QAction* helper = add(view, "ActionViewTimelineHelper", tr("Timeline &Helper"));
    helper->setCheckable(true);
    connect(helper, &QAction::triggered, this, [this] {
        programSettings().setTimelineSidePanelVisible(
            !programSettings().timelineSidePanelVisible());
        updatePanels();
        // The helper is refreshed only when it has just been switched on, after updatePanels has
        // applied the new setting.
        if (programSettings().timelineSidePanelVisible())
            m_timeline->refreshHelper();
    });
    view->addSeparator();
    QAction* grid = add(view, "ActionGrid", tr("&Grid"));
    grid->setCheckable(true);
    connect(grid, &QAction::triggered, this, &TMainForm::onActionGrid);
    QAction* snap = add(view, "ActionSnapToGrid", tr("&Snap to grid"));
    snap->setCheckable(true);
    connect(snap, &QAction::triggered, this, &TMainForm::onActionSnapToGrid);

    // Preview.
    QMenu* preview = newMenu("MenuPreview", tr("&Preview"));
    connect(add(preview, "ActionPreviewScenes", tr("&Scene(s)"), QKeySequence(Qt::Key_F8)),
            &QAction::triggered, this, &TMainForm::onActionPreviewScenes);
    connect(add(preview, "ActionPreviewMovie", tr("&Movie"), QKeySequence(Qt::Key_F9)),
            &QAction::triggered, this, &TMainForm::onActionPreviewMovie);

    // Extras: the companion programs beside this one.
    QMenu* extras = newMenu("MenuExtras", tr("E&xtras"));
    // The order of the entries must match the files table further down, which is applied by
    // position: the second entry, ActionCloud, is shown or hidden by the file vessa.
    struct Sibling {
        const char* action;
        const char* caption;
        const char* file;
    };
    for (const Sibling& s : {Sibling{"ActionPollux", "Pollux", "pollux"},
                             Sibling{"ActionCloud", "Upload To Cloud Storage", "vessa"},
                             Sibling{"ActionYouTube", "Upload To YouTube", "uplinker"},
                             Sibling{"ActionReelcast", "Reelcast Converter", "reelcast"}}) {
        const QString fileName = QString::fromLatin1(s.file);
        connect(add(extras, s.action, tr(s.caption)), &QAction::triggered, this,
                [this, fileName] { startSiblingProgram(fileName); });
    }
    // Looks for the programs again each time the menu opens, so one added or removed while this
    // program runs appears or disappears. The file name comes from the scFile property, which is
    // set below, before the menu can be opened.
    connect(extras, &QMenu::aboutToShow, this, [extras] {
        for (QAction* a : extras->actions())
            if (!a->isSeparator())
                a->setVisible(QFileInfo(programFile(a->property("scFile").toString())).isFile());
    });
    const char* files[] = {"pollux", "vessa", "uplinker", "reelcast"};
    // Entries and files are paired by position, which holds as long as the menu has these four
    // actions first, in this order and with no separator between them.
    for (int i = 0; i < 4; ++i) {
        QAction* a = extras->actions().at(i);
        a->setProperty("scFile", QString::fromLatin1(files[i]));
        a->setVisible(QFileInfo(programFile(QString::fromLatin1(files[i]))).isFile());
    }
    const QList<QAction*> extraActions = extras->actions();
    // With none of the programs present the whole Extras menu is hidden from the bar; a single one
    // is enough to keep it.
    extras->menuAction()->setVisible(std::any_of(extraActions.begin(), extraActions.end(),
                                                 [](QAction* a) { return a->isVisible(); }));

    // Help.
    QMenu* help = newMenu("MenuHelp", tr("&Help"));
    // The file name is simply appended, so helpFolder has to end in a slash.
    const QString manual =
        QString::fromStdString(ucommon().helpFolder) + QStringLiteral("manual.pdf");
    QAction* guide = add(help, "ActionUserGuide", tr("User &Guide"));
    connect(guide, &QAction::triggered, this, [manual] {
        if (QFileInfo(manual).isFile())
            openUrl(QUrl::fromLocalFile(manual).toString());
    });
    // Shown only where the manual is installed.
    connect(help, &QMenu::aboutToShow, guide,
            [guide, manual] { guide->setVisible(QFileInfo(manual).isFile()); });
    guide->setVisible(QFileInfo(manual).isFile());
    connect(add(help, "ActionSamples", tr("&Samples")), &QAction::triggered, this,
            [] { openHelpPage(helpPage("samples")); });
    connect(add(help, "ActionTutorials", tr("&Tutorials")), &QAction::triggered, this,
            [] { openHelpPage(helpPage("tutorials")); });
    help->addSeparator();
    connect(add(help, "ActionHelpIndex", tr("Morvek Help &Center")), &QAction::triggered, this,
            [] { openHelpPage(helpPage("welcome")); });
    connect(add(help, "ActionSupportDesk", tr("Morvek Support &Desk")), &QAction::triggered, this,
            [] { openHelpPage(helpPage("support")); });
    help->addSeparator();
    connect(add(help, "ActionCheckNewVersion", tr("Check for &new version")), &QAction::triggered,
            this, [] { openHelpPage(helpPage("version")); });
    help->addSeparator();
    connect(add(help, "ActionAbout", tr("&About")), &QAction::triggered, this,
            [this] { TAboutForm::execute(this); });

    // Commands whose work is provided elsewhere are shown once it is.
    const ShellCommands& c = shellCommands();
    // Each name must belong to an entry made above, because the result of action() is used without
    // a test. Both export entries depend on the same exportProject, and both previews on
    // previewMovie.
    const std::pair<const char*, bool> provided[] = {
        {"ActionRecordScreen", bool(c.recordScreen)},
        {"ActionLocalize", bool(c.localize)},
        {"ActionExport", bool(c.exportProject)},
        {"ActionExportAll", bool(c.exportProject)},
        {"ActionExportOptions", bool(c.exportOptions)},
        {"ActionShare", bool(c.shareMovie)},
        {"ActionPreferences", bool(c.preferences)},
        {"ActionPersonalize", bool(c.personalize)},
        {"ActionPreviewScenes", bool(c.previewMovie)},
        {"ActionPreviewMovie", bool(c.previewMovie)},
    };
    for (const auto& [name, there] : provided)
        action(QString::fromLatin1(name))->setVisible(there);

    connect(m_btClose, &TToolBtn::clicked, this, [this] { closeProject(); });
    connect(m_btObjHelp, &TToolBtn::clicked, this, &TMainForm::onHelpButton);
    // Enabled states are refreshed just before one of these menus drops down. Extras and Help are
    // left out; they have handlers of their own that set visibility.
    for (QMenu* m : {file, edit, view, preview})
        connect(m, &QMenu::aboutToShow, this, &TMainForm::updateActions);
    rebuildRecentMenu();
}

// Builds the three vertical strips for movie commands, scene commands and object tools. The tags
// in the first two are the numbers movieTaskClick and sceneTaskClick switch on, so they must
// change together. Tool availability is worked out at the end, because it goes through the buttons
// and menus made here.
void TMainForm::createToolbars() {
    // The glyph lists are members and are filled first, because each toolbar is given only their
    // address.
    m_movieTaskGlyphs = movieTaskGlyphs();
    m_sceneTaskGlyphs = sceneTaskGlyphs();
    m_toolGlyphs = toolGlyphs();

    m_movieTasks = new TKToolbar(m_sheetProject);
    m_movieTasks->setObjectName(QStringLiteral("MovieTasks"));
    m_movieTasks->setGeometry(1, 4, 28, 154);
    m_movieTasks->setImages(&m_movieTaskGlyphs);
    m_movieTasks->addButton(0, kToolbarCommand, nullptr, tr("Preview Movie (F9)"));
    m_movieTasks->addButton(1, kToolbarCommand, nullptr, tr("Export Options (CTRL-E)"));
    m_movieTasks->addButton(2, kToolbarCommand, nullptr, tr("Export Movie (F10)"));
    m_movieTasks->addButton(3, kToolbarCommand, nullptr, tr("Share Movie (F11)"));
    m_movieTasks->addButton(4, kToolbarCommand, nullptr, tr("Insert new scenes"));
    const ShellCommands& c = shellCommands();
    // One flag per button, in tag order. Inserting scenes is always on, because movieTaskClick
    // falls back to the window's own insert form when no command is set.
    const bool provided[5] = {bool(c.previewMovie), bool(c.exportOptions), bool(c.exportProject),
                              bool(c.shareMovie), true};
    for (int i = 0; i < 5; ++i) {
        m_movieTasks->setButtonEnabled(i, provided[i]);
        // A button without its command stays visible but disabled, and its hint says why; the
        // matching menu entries are hidden instead.
        if (!provided[i])
            m_movieTasks->setButtonHint(i, notAvailableHint(m_movieTasks->button(i).hint));
    }
    connect(m_movieTasks, &TKToolbar::buttonClick, this, &TMainForm::movieTaskClick);

    m_sceneTasks = new TKToolbar(m_sheetFrame);
    m_sceneTasks->setObjectName(QStringLiteral("SceneTasks"));
    m_sceneTasks->setGeometry(1, 4, 28, 123);
    m_sceneTasks->setImages(&m_sceneTaskGlyphs);
    m_sceneTasks->addButton(0, kToolbarCommand, nullptr, tr("Go to Thumbnail view (F5)"));
    m_sceneTasks->addButton(1, kToolbarCommand, nullptr, tr("Go to previous scene (F6)"));
    m_sceneTasks->addButton(2, kToolbarCommand, nullptr, tr("Go to next scene (F7)"));
    m_sceneTasks->addButton(3, kToolbarCommand, nullptr, tr("Preview current scene (F8)"));
    m_sceneTasks->setButtonEnabled(3, bool(c.previewMovie));
    if (!c.previewMovie)
        m_sceneTasks->setButtonHint(3, notAvailableHint(m_sceneTasks->button(3).hint));
    connect(m_sceneTasks, &TKToolbar::buttonClick, this, &TMainForm::sceneTaskClick);

    auto variants = [this](const char* name, std::initializer_list<const char*> items) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        for (const char* item : items)
            m->addAction(tr(item));
        return m;
    };
    m_ppmTextTool = variants("ppmTextTool", {"Text", "Animated Text"});
    m_ppmShapeTool = variants("ppmShapeTool", {"Rectangle", "Ellipse"});
    m_ppmClickTool = variants("ppmClickTool", {"Button", "Click Zone"});
    m_ppmImage = new QMenu(this);
    m_ppmImage->setObjectName(QStringLiteral("ppmImage"));
    // The numbers 61 to 63 are stored as item data, which applyToolAvailability reads, and go to
    // addObjectAt at a click.
    const std::pair<const char*, int> images[] = {
        {"Image from file", 61}, {"Image from cliparts", 62}, {"Take screenshot", 63}};
    for (const auto& [caption, kind] : images) {
        // The copy is needed for the capture: before C++20 a lambda cannot capture a structured
        // binding.
        const int k = kind;
        QAction* item = m_ppmImage->addAction(tr(caption));
        item->setData(k);
        // An image item acts at once: the tools are released first, then the object is added with
        // zero for both points.
        connect(item, &QAction::triggered, this, [this, k] {
            releaseTools();
            addObjectAt(k, {0.0f, 0.0f}, {0.0f, 0.0f});
        });
    }

    m_tools = new TKToolbar(m_sheetFrame);
    m_tools->setObjectName(QStringLiteral("ObjectTools"));
    // Placed under the scene strip, which ends at 4 + 123 = 127; starting at 133 leaves a gap of 6
    // pixels.
    m_tools->setGeometry(1, 133, 28, 336);
    m_tools->setImages(&m_toolGlyphs);
    // A tag is not a position. Tags skip 3, 5 and 10, each after a button whose menu has two
    // variants, so the button with tag 7 sits at index 5. The cursor's tag has to equal
    // kCursorTool.
    m_tools->addButton(0, kToolbarTool, nullptr, tr("Add a new balloon (B)"));
    m_tools->addButton(1, kToolbarTool, nullptr, tr("Add a new note (N)"));
    m_tools->addButton(2, kToolbarTool, m_ppmTextTool,
                       tr("Add a new text (T) or animated text (X)"));
    m_tools->addButton(4, kToolbarTool, m_ppmShapeTool,
                       tr("Add a new rectangle (R) or ellipse (L)"));
    m_tools->addButton(6, kToolbarMenu, m_ppmImage,
                       tr("Add a new image from file (F), cliparts (P) or take screen shot (H)"));
    m_tools->addButton(7, kToolbarTool, nullptr, tr("Add a new cursor (C)"));
    m_tools->addButton(8, kToolbarTool, nullptr, tr("Add a new edit zone (E)"));
    m_tools->addButton(9, kToolbarTool, m_ppmClickTool,
                       tr("Add a new button (U) or click zone (Z)"));
    m_tools->addButton(11, kToolbarTool, nullptr, tr("Add a new animation (A)"));
    m_tools->addButton(12, kToolbarTool, nullptr, tr("Add a new flash video (V)"));
    m_tools->addButton(13, kToolbarTool, nullptr, tr("Add a new zoom area (O)"));
    m_tools->addButton(14, kToolbarTool, nullptr, tr("Add a new blur area (S)"));
    m_tools->addButton(15, kToolbarTool, nullptr, tr("Add a new hotkey (K)"));
    connect(m_tools, &TKToolbar::buttonDown, this, &TMainForm::onToolsDown);

    for (TToolBtn* b : m_eventButtons) {
        b->setGlyph(QImage());
        b->setHotGlyph(QImage());
    }
    buildUtilityMenus();
    applyToolAvailability();
}

// Tells whether a tool code can be used. The cursor motion has no entry to look for and is always
// allowed; any other code needs both a tool and a registered object of its kind. A code without a
// tool gives false before the registry is asked.
bool TMainForm::toolAvailable(int tag) {
    if (tag == kCursorTool)
        return true;
    const TKObjectTool* tool = objectToolFor(tag);
    return tool && defaultObjectRegistry().hasKind(tool->kind);
}

QString TMainForm::notAvailableHint(const QString& hint) {
    return tr("%1 - not available in this version").arg(hint);
}

// Works out for each tool button whether it can be used and records it in m_toolButtonAvailable by
// button position, not by tag. Plain buttons go by their own tag, buttons with a menu by their
// items. The buttons and menus must exist already.
void TMainForm::applyToolAvailability() {
    m_toolButtonAvailable.assign(size_t(m_tools->buttonCount()), false);
    for (int i = 0; i < m_tools->buttonCount(); ++i) {
        const TKToolbarBtn& button = m_tools->button(i);
        const QString hint = button.hint;
        bool any = false;
        if (!button.menu) {
            any = toolAvailable(button.tag);
        } else {
            // A button with a menu can be used when one of its items can.
            for (QAction* item : button.menu->actions()) {
                // Every item is visited even after a usable one is found, because each needs its
                // own state and hint. The item's data is read as its tool code; an item without
                // data would count as code 0.
                const bool on = toolAvailable(item->data().toInt());
                item->setEnabled(on);
                item->setToolTip(on ? QString() : notAvailableHint(item->text()));
                any = any || on;
            }
            // A QMenu shows no tooltips unless told to, so the item hints would otherwise stay
            // unseen.
            button.menu->setToolTipsVisible(true);
            // A tool with variants shows one that can be made.
            if (button.kind != kToolbarMenu && !toolAvailable(button.tag))
                for (QAction* item : button.menu->actions())
                    if (item->isEnabled()) {
                        // The first usable item is taken and the search ends. If none of the items
                        // is enabled, nothing is chosen and the button is disabled below.
                        m_tools->chooseVariant(item);
                        break;
                    }
        }
        m_toolButtonAvailable[size_t(i)] = any;
        m_tools->setButtonEnabled(i, any);
        if (!any)
            m_tools->setButtonHint(i, notAvailableHint(hint));
    }
}

// Fills the Open Recent submenu afresh from the stored list. It is called after opening, saving
// and closing, since these change the list or which of its movies are open. Before the submenu has
// been made it does nothing.
void TMainForm::rebuildRecentMenu() {
    if (!m_recentMenu)
        return;
    // Clearing also deletes the old entries, which belong to this menu, and their connections with
    // them.
    m_recentMenu->clear();
    const auto recent = programSettings().recentFiles();
    int entries = 0;
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString path = QString::fromStdString(recent[size_t(i)]);
        // A movie deleted meanwhile is left out.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        const QString name = QFileInfo(path).fileName();
        // The last four characters, the length of ".psc", are cut off and the rest is put in lower
        // case: "Spring.psc" is listed as "spring". The full path remains in the status tip and
        // tooltip.
        QAction* a = m_recentMenu->addAction(name.left(name.size() - 4).toLower());
        a->setStatusTip(path);
        a->setToolTip(path);
        // The number is the position in the stored list plus 1, not the position in the menu. If
        // the second stored path is left out, the third still carries 3, and openRecent finds the
        // right path.
        a->setData(i + 1);
        a->setEnabled(m_projects.indexOfFile(path.toStdString()) < 0);
        const int entry = i + 1;
        connect(a, &QAction::triggered, this, [this, entry] { openRecent(entry); });
        ++entries;
    }
    // When every slot is empty or its file is gone, the submenu itself is disabled.
    m_recentMenu->setEnabled(entries > 0);
}

} // namespace sc
