// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's project commands: new, open, save, close, export and
// share, the companion programs and the help.
#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/help_pages.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/value_controls.h"
#include "editor/ui/new_scene_forms.h"
#include "model/job_relay.h"
#include "model/job_sink.h"
#include "model/slide.h"
#include "platform/record_store.h"
#include "publishing/menu_file.h"
#include "shell/main_window.h"
#include "shell/project_recovery.h"
#include "shell/small_dialogs.h"
#include "shell/take_recovery.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <filesystem>

namespace sc {

namespace {

// Carries out the main window's commands on whole movies: opening, saving, closing, creating,
// importing, recording and exporting. Opening and saving run as jobs inside TProgressForm, with
// m_pendingPath carrying the file path from the command to the job. An opened movie joins
// m_projects once it has been read, while a new one joins at once and is taken out again when its
// recording fails or its video import is discarded. Sharing, export, preview and recording are
// callbacks in shellCommands(), which may be empty. A movie leaving the list is first unbound from
// the timeline and cleaned up.
constexpr char kPscFilter[] = "Morvek Show Crafter Files(*.psc)";

// Returns the absolute folder of a path with a closing slash, so that a file name can be appended
// directly, as saveProject does with folder() + fileName(). For "/home/a/demo.psc" the result is
// "/home/a/"; for "/demo.psc" it is "/", with no second slash added.
std::string folderOf(const QString& path) {
    QString folder = QFileInfo(path).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder.toStdString();
}

// A folder the file dialogs can start in, as an absolute path: the folder
// itself when it exists; the default movies folder is made when missing;
// otherwise the nearest folder above it that exists, else the home folder.
QString existingFolder(const std::string& wanted) {
    if (wanted.empty())
        return QDir::homePath();
    QString folder = QDir::cleanPath(QFileInfo(QString::fromStdString(wanted)).absoluteFilePath());
    const QString movies = QDir::cleanPath(QString::fromStdString(getDefaultMoviesFolder()));
    if (folder == movies && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    // The walk up ends because the absolutePath() of a root is the root itself. With
    // "/data/shows/old" missing and "/data" present, folder becomes "/data/shows" and then
    // "/data", which is returned.
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            return QDir::homePath();
        folder = up;
    }
    return folder;
}

} // namespace

// ---- Opening ------------------------------------------------------------------------------

void TMainForm::openProject(const QString& path) {
    // A second request is turned away before m_pendingPath is overwritten, because the running job
    // may still read it.
    if (TProgressForm::refuseWhileBusy())
        return;
    m_pendingPath = path;
    TProgressForm::execute(tr("Open Movie"), [this] { return doOpenProject(m_pendingPath); });
}

// The job behind openProject. The project is built and read apart from the window, then added to
// m_projects, made current and shown. Every failure before that returns false and leaves the list
// of open movies as it was.
bool TMainForm::doOpenProject(const QString& path) {
    TProgressForm* progress = progressForm();
    const QFileInfo info(path);
    if (progress)
        progress->addTask(info.fileName());
    auto error = [progress](const QString& text) {
        if (progress)
            progress->showError(text);
        return false;
    };
    if (!info.isFile())
        return error(tr("File %1 does not exist.").arg(info.fileName()));
    if (info.suffix().toLower() != QLatin1String("psc"))
        return error(tr("Invalid file extension."));

    const std::string work = createTempSubfolder(ucommon().tempFolder);
    if (work.empty())
        return error(tr("Movie cannot be opened."));
    // This function owns the project until the read succeeds. Folder and file name must be set
    // before loading, because loadFromFile is given only the sink.
    auto owned = std::make_unique<TKProject>(m_context, m_canvasView.get());
    owned->addObserver(*this);
    owned->setWorkFolder(work);
    owned->setFolder(folderOf(info.absoluteFilePath()));
    owned->setFileName(info.fileName().toStdString());
    programSettings().setLastMovieFolder(owned->folder());
    // The project joins the window once it is read: nothing on the GUI
    // thread sees it half done.
    TKProject& reading = *owned;
    Status read;
    // Whatever the loader throws becomes a failed Status with an empty message, so no exception
    // leaves the job and the general text is shown later.
    auto load = [&reading, &read](TKProgressSink* sink) {
        try {
            read = reading.loadFromFile(sink);
        } catch (...) {
            read = {ErrorKind::Failed, ""};
        }
        return read.ok();
    };
    const bool loaded = progress ? progress->runJob([&](TKJobReport& report) {
        TKJobRelayScope relay(reading, report);
        TKJobSink sink(report);
        return load(&sink);
    })
                                 : load(nullptr);
    if (!loaded) {
        if (progress && !progress->errorShown())
            error(read.message().empty() ? tr("Movie cannot be opened.")
                                         : QString::fromStdString(read.message()));
        // The thumbnails go back to the current movie and the timeline lets go of the unread one
        // before it is cleaned up, since owned destroys it on return.
        showInThumbnails(getCurrentProject());
        unbindTimeline(reading);
        reading.cleanup();
        return false;
    }
    TKProject* project = m_projects.add(std::move(owned));
    showInThumbnails(project);
    m_mainNotebook->setCurrentWidget(m_workshop);
    (void)project->backupSceneTimings();
    programSettings().addRecentFile(info.absoluteFilePath().toStdString());
    rebuildRecentMenu();
    m_projects.setCurrentIndex(m_projects.count() - 1);
    sceneChanged();
    // The project joined only now: the facts of its reading found no open
    // project, so the commands that need one are enabled here.
    updateActions();
    m_thumbnails->updateScrollRange();
    if (progress)
        progress->endTask();
    return true;
}

// Opens each chosen file in turn. One that is already open gets a warning and is passed over, and
// the others are still opened.
void TMainForm::onActionOpen() {
    if (editorOpen() || TProgressForm::refuseWhileBusy())
        return;
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Open"), existingFolder(programSettings().lastMovieFolder()),
        QString::fromLatin1(kPscFilter));
    QCoreApplication::processEvents();
    for (const QString& file : files) {
        const QString full = QFileInfo(file).absoluteFilePath();
        if (m_projects.indexOfFile(full.toStdString()) >= 0) {
            TMessageBoxEx::show(tr("'%1' is already open.").arg(QFileInfo(file).fileName()), kMbOk,
                                kMbIconWarning);
            continue;
        }
        openProject(full);
    }
    updateWorkspace();
}

// The entry counts from 1, as set by rebuildRecentMenu, while recentFile counts from 0: entry 3
// reads recentFile(2). An empty slot or a movie already open does nothing.
void TMainForm::openRecent(int entry) {
    if (editorOpen())
        return;
    const std::string path = programSettings().recentFile(entry - 1);
    if (path.empty() || m_projects.indexOfFile(path) >= 0)
        return;
    openProject(QString::fromStdString(path));
    updateWorkspace();
}

// ---- Saving -------------------------------------------------------------------------------

bool TMainForm::doSaveProject(TKProject& project) {
    TProgressForm* progress = progressForm();
    QString title = !m_pendingPath.isEmpty() ? QFileInfo(m_pendingPath).fileName()
                                             : QString::fromStdString(project.fileName());
    if (title.isEmpty())
        title = tr("Save Movie");
    if (progress)
        progress->addTask(title);
    // saveToFile takes no path, so a new target has to be set on the project before the job
    // starts.
    if (!m_pendingPath.isEmpty()) {
        const QFileInfo info(m_pendingPath);
        project.setFolder(folderOf(info.absoluteFilePath()));
        project.setFileName(info.fileName().toStdString());
    }
    const bool saved = progress ? progress->runJob([&](TKJobReport& report) {
        TKJobRelayScope relay(project, report);
        TKJobSink sink(report);
        return project.saveToFile(&sink).ok();
    })
                                : project.saveToFile().ok();
    if (!saved) {
        if (progress && !progress->errorShown())
            progress->showError(tr("Movie cannot be saved."));
        return false;
    }
    // The movie now holds the recovered take and its changes: the kept take
    // and the recovery copy can go.
    if (m_recovery)
        m_recovery->forget(project);
    // The map is keyed by the project's address. The entry goes only after a successful save,
    // because closeProject treats a remaining one as a take to keep.
    if (auto kept = m_recoveredTakes.find(&project); kept != m_recoveredTakes.end()) {
        discardKeptTake(kept->second);
        m_recoveredTakes.erase(kept);
    }
    if (progress) {
        // A save can succeed and still leave a note. It is shown through showError, yet the result
        // stays true.
        if (!project.saveNote().empty())
            progress->showError(QString::fromStdString(project.saveNote()));
        else
            progress->endTask();
    }
    return true;
}

// Saves the current movie to the given path or, when that is empty, to its own file. A movie
// without a file goes to saveProjectAs, which comes back here with a path. The outcome is not
// returned; closeProject reads it from modified().
void TMainForm::saveProject(const QString& path) {
    TKProject* project = getCurrentProject();
    if (!project || editorOpen() || TProgressForm::refuseWhileBusy())
        return;
    TProgramSettings& prefs = programSettings();
    if (!path.isEmpty()) {
        m_pendingPath = QFileInfo(path).absoluteFilePath();
        prefs.addRecentFile(m_pendingPath.toStdString());
        prefs.setLastMovieFolder(folderOf(m_pendingPath));
    } else if (project->fileName().empty()) {
        saveProjectAs();
        return;
    } else {
        // Asked only when saving over the project's own file and its file version is not 11.0.
        // Answer 0 gives up, 2 picks a new file, and any other goes on. Version 10.5 would be
        // asked about; 11.0 is saved straight away.
        if (project->fileMajorVersion() != 11 || project->fileMinorVersion() != 0) {
            switch (TCompatibilityForm::execute(this)) {
            case 0:
                return;
            case 2:
                saveProjectAs();
                return;
            default:
                break;
            }
        }
        m_pendingPath.clear();
        prefs.addRecentFile(project->folder() + project->fileName());
        prefs.setLastMovieFolder(project->folder());
    }
    copyForRecovery();
    TProgressForm::execute(tr("Save Movie"), [this, project] { return doSaveProject(*project); });
    // The path serves one job only; left filled, it would redirect a doSaveProject run for another
    // movie.
    m_pendingPath.clear();
    RecordStore store;
    // The list of recent movies is kept for this run even when it cannot be stored.
    (void)prefs.saveSettings(store);
    rebuildRecentMenu();
}

void TMainForm::saveProjectAs() {
    TKProject* project = getCurrentProject();
    if (!project || editorOpen() || TProgressForm::refuseWhileBusy())
        return;
    // The project's own folder and file, else the last movie folder and the
    // project's name.
    const bool hasFile = !project->fileName().empty();
    const QString folder =
        existingFolder(hasFile ? project->folder() : programSettings().lastMovieFolder());
    const QString name = hasFile ? QString::fromStdString(project->fileName())
                                 : QString::fromStdString(project->name()) + QStringLiteral(".psc");
    QFileDialog dialog(this, tr("Save As"), folder, QString::fromLatin1(kPscFilter));
    dialog.setObjectName(QStringLiteral("PSCSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("psc"));
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    saveProjectAsPath(dialog.selectedFiles().first());
}

void TMainForm::saveProjectAsPath(const QString& path) {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    const QString chosen = QFileInfo(path).completeBaseName();
    const QString oldBase =
        QFileInfo(QString::fromStdString(project->fileName())).completeBaseName();
    const QString name = QString::fromStdString(project->name());
    // The name follows the file when there was no file yet or when it equals the old base name
    // apart from case. A movie "Demo" in demo.psc saved as tour.psc becomes "tour"; one named
    // "Spring sale" in demo.psc keeps its name. A choice differing only in case renames nothing.
    if (project->fileName().empty() || oldBase.compare(name, Qt::CaseInsensitive) == 0)
        if (chosen.compare(name, Qt::CaseInsensitive) != 0)
            project->rename(chosen.toStdString());
    saveProject(path);
    if (project->slides().currentIndex() < 0)
        showPropertiesOfProject(*project);
    updateCaption();
    if (QAction* close = action(QStringLiteral("ActionCloseMovie")))
        close->setText(tr("Close '%1'").arg(QString::fromStdString(project->name())));
    m_projects.repaint();
}

// saveProject works on the current movie, so each one is made current in turn, and the last stays
// current afterwards.
void TMainForm::onActionSaveAll() {
    for (int i = 0; i < m_projects.count(); ++i) {
        m_projects.setCurrentIndex(i);
        saveProject(QString());
    }
}

// ---- Closing ------------------------------------------------------------------------------

bool TMainForm::closeProject() {
    // Returns whether the way is clear: true once the movie is gone or when there was none, false
    // when it stays open, which stops closeAllProjects.
    TKProject* project = getCurrentProject();
    if (!project)
        return true;
    if (editorOpen())
        return false;
    m_timeline->closeMarkNameEditor();
    m_timeline->stopPreview();
    if (project->modified()) {
        const int answer = TMessageBoxEx::show(
            tr("Save changes to '%1' ?").arg(QString::fromStdString(project->name())),
            kMbYesNoCancel, kMbIconQuestion);
        // An answer of kIdNone counts as Cancel, so nothing is closed without a clear choice.
        if (answer == kIdCancel || answer == kIdNone)
            return false;
        if (answer == kIdYes) {
            saveProject(QString());
            // saveProject gives no result, so the modified flag tells how it went. Still set after
            // a failed save or a cancelled Save As, it keeps the movie open.
            if (project->modified())
                return false;
        }
    }
    // The timeline, canvas and character panel let go of the movie before its data is cleaned up
    // and it leaves the list; otherwise they would still refer to it.
    m_timeline->setActive(false);
    if (m_canvas) {
        m_canvas->setActive(false);
        m_canvas->setLayers(nullptr);
    }
    m_characterPanel->setSlide(nullptr);
    // A recovered take whose movie was not saved stays kept for later; what
    // else of a recording the working folder still holds is kept now.
    if (m_recoveredTakes.erase(project) == 0)
        keepTakeFilesOf(*project, tr("A recording of '%1' was not all made part of the movie.")
                                      .arg(QString::fromStdString(project->name())));
    // Saved, or closed without its changes: its recovery copy goes.
    if (m_recovery)
        m_recovery->forget(*project);
    unbindTimeline(*project);
    project->cleanup();
    m_projects.remove(m_projects.indexOfProject(project));
    m_projects.panel()->updateScrollRange();
    rebuildRecentMenu();
    updateWorkspace();
    return true;
}

// Closes movies one at a time and stops at the first that stays open. closeProject works on the
// current movie, so index 0 is chosen when none is current; without that it would return true each
// time and the loop would not end.
bool TMainForm::closeAllProjects() {
    bool ok = true;
    while (ok && m_projects.count() > 0) {
        if (!getCurrentProject())
            m_projects.setCurrentIndex(0);
        ok = closeProject();
    }
    return ok;
}

void TMainForm::menuStyleOutdated(TKProject& project, const std::filesystem::path& menuFile) {
    (void)project;
    saveMenuStyle(menuFile);
}

// ---- New projects ---------------------------------------------------------------------------

TKProject* TMainForm::addNewProject(const QString& name, int width, int height, TColor background) {
    // Unlike an opened movie, a new one joins the list before it is filled in, so callers can add
    // scenes to it at once. The list owns it, and the returned pointer must not be used after the
    // movie is removed.
    auto owned = std::make_unique<TKProject>(m_context, m_canvasView.get());
    owned->addObserver(*this);
    owned->setWorkFolder(createTempSubfolder(ucommon().tempFolder));
    TKProject* project = m_projects.add(std::move(owned));
    project->rename(name.toStdString());
    project->setSize(width, height);
    // The original size is read back from the project, so it is the size the project really has,
    // while the program settings keep the requested one.
    project->settings().orgWidth = project->width();
    project->settings().orgHeight = project->height();
    project->settings().backgroundColor1 = background;
    programSettings().setLastProjectWidth(width);
    programSettings().setLastProjectHeight(height);
    m_projects.setCurrentIndex(m_projects.count() - 1);
    showInThumbnails(project);
    return project;
}

// The names of the open movies are passed along with the folder, because a movie not yet saved has
// no file there that would show its name as taken.
QString TMainForm::defaultMovieName() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_projects.count(); ++i)
        names.push_back(m_projects.getItem(i)->name());
    return QString::fromStdString(
        makeUniqueProjectName(programSettings().lastMovieFolder(), "untitled", names));
}

void TMainForm::newBlankMovie() {
    const TProgramSettings& prefs = programSettings();
    const QString name = defaultMovieName();
    // Each side falls back on its own when the stored value is not above zero: a stored 800 by 0
    // gives 800 by 480.
    const int w = prefs.lastProjectWidth() > 0 ? prefs.lastProjectWidth() : 640;
    const int h = prefs.lastProjectHeight() > 0 ? prefs.lastProjectHeight() : 480;
    TKProject* created = nullptr;
    // created is captured by reference and filled while the form runs, so both the form's answer
    // and the pointer are tested before a scene is added.
    const bool ok = TBlankForm::execute(
        name, w, h,
        [this, &created](const BlankMovie& m) {
            created = addNewProject(m.name, m.width, m.height, m.background);
        },
        this);
    if (!ok || !created)
        return;
    created->addScene();
    m_thumbnails->updateChanged();
    m_thumbnails->updateScrollRange();
    updateWorkspace();
}

// Records into a new movie while the window is hidden. After a failure the take files are kept
// before the movie is cleaned up and removed; from then on project must not be used, which is why
// later steps test recorded.
void TMainForm::onActionRecordScreen() {
    if (!shellCommands().recordScreen)
        return;
    std::vector<std::string> names;
    for (int i = 0; i < m_projects.count(); ++i)
        names.push_back(m_projects.getItem(i)->name());
    const QString name = QString::fromStdString(
        makeUniqueProjectName(programSettings().lastMovieFolder(), "untitled", names));
    copyForRecovery();
    TKProject* project = addNewProject(name, 640, 480, kRecordingBackground);
    hide();
    if (m_recovery)
        m_recovery->suspend(true);
    const bool recorded = shellCommands().recordScreen(*project);
    if (m_recovery)
        m_recovery->suspend(false);
    if (!recorded) {
        keepTakeFilesOf(*project, tr("The recording could not be made into a movie."));
        unbindTimeline(*project);
        project->cleanup();
        m_projects.remove(m_projects.indexOfProject(project));
    }
    projectChanged();
    if (recorded) {
        (void)project->backupSceneTimings();
        m_thumbnails->updateChanged();
        copyForRecovery();
    }
    show();
    onBringToFront();
    updateWorkspace();
    QCoreApplication::processEvents();
    if (recorded) {
        if (programSettings().showPersonalizeAfterRecording())
            runPersonalize(true);
    }
}

// Uses the import command when one is set, else the window's own forms, which call scenesAdded
// themselves.
void TMainForm::onActionImport(bool video) {
    const auto& run = video ? shellCommands().importVideo : shellCommands().importImages;
    if (!run) {
        if (video)
            newMovieFromVideo();
        else
            newMovieFromImages();
        return;
    }
    copyForRecovery();
    if (!run())
        return;
    scenesAdded();
}

// Shared by the imports and the scene insertion. The thumbnails are brought up to date before
// their scroll range, which depends on them.
void TMainForm::scenesAdded() {
    copyForRecovery();
    projectChanged();
    m_thumbnails->updateChanged();
    m_thumbnails->updateScrollRange();
    updateWorkspace();
}

void TMainForm::newMovieFromImages() {
    if (editorOpen() || TProgressForm::refuseWhileBusy())
        return;
    copyForRecovery();
    const auto create = [this](const QString& name, int width, int height) {
        return addNewProject(name, width, height, BlankMovie().background);
    };
    // A cancelled import keeps the movie with the scenes made until then.
    if (TImagesForm::execute(defaultMovieName(), create, this) != TImagesFrame::Import::Empty)
        scenesAdded();
}

void TMainForm::newMovieFromVideo() {
    if (editorOpen() || TProgressForm::refuseWhileBusy())
        return;
    copyForRecovery();
    const auto create = [this](const QString& name, int width, int height) {
        return addNewProject(name, width, height, BlankMovie().background);
    };
    const auto discard = [this](TKProject& project) { discardNewProject(project); };
    if (TVideoForm::execute(defaultMovieName(), create, discard, this))
        scenesAdded();
}

// Takes back a movie made by addNewProject, in the order closeProject uses but without asking to
// save.
void TMainForm::discardNewProject(TKProject& project) {
    unbindTimeline(project);
    project.cleanup();
    m_projects.remove(m_projects.indexOfProject(&project));
    m_projects.panel()->updateScrollRange();
    projectChanged();
    updateWorkspace();
}

// Call this only when recordScenes is set, as it is not tested here; insertNewScenes offers the
// service under that condition.
bool TMainForm::recordIntoOpenProject(TKProject& project) {
    hide();
    if (m_recovery)
        m_recovery->suspend(true);
    const bool recorded = shellCommands().recordScenes(project);
    if (m_recovery)
        m_recovery->suspend(false);
    show();
    onBringToFront();
    return recorded;
}

void TMainForm::insertNewScenes(TKProject& project) {
    if (editorOpen() || TProgressForm::refuseWhileBusy())
        return;
    InsertServices services;
    if (shellCommands().recordScenes)
        services.record = [this](TKProject& p) { return recordIntoOpenProject(p); };
    if (TInsertForm::execute(project, m_thumbnails->selectedScenes(), std::move(services), this))
        scenesAdded();
}

// ---- Export and share -------------------------------------------------------------------------

void TMainForm::onActionExport() {
    // Does nothing while a mouse button is down. A false result from the exporter leads to the
    // export options, from where the export can start again.
    TKProject* project = getCurrentProject();
    if (!project || editorOpen() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    copyForRecovery();
    if (shellCommands().exportProject && !shellCommands().exportProject(*project))
        movieTaskClick(1);
}

void TMainForm::onActionExportAll() {
    for (int i = 0; i < m_projects.count(); ++i) {
        m_projects.setCurrentIndex(i);
        onActionExport();
    }
}

void TMainForm::onActionExportOptions() {
    TKProject* project = getCurrentProject();
    if (!project || editorOpen() || !shellCommands().exportOptions)
        return;
    if (shellCommands().exportOptions(*project))
        movieTaskClick(2);
}

// Runs a button of the movie strip by its tag. Tags 1 and 2 call each other: accepted options
// start the export, and an export that returns false opens the options again. This goes on until
// the options return false, the export returns true or one of the two is not provided.
void TMainForm::movieTaskClick(int tag) {
    TKProject* project = getCurrentProject();
    if (!project)
        return;
    const ShellCommands& c = shellCommands();
    switch (tag) {
    case 0:
        if (c.previewMovie)
            c.previewMovie(*project, 0);
        break;
    case 1:
        if (c.exportOptions && c.exportOptions(*project))
            movieTaskClick(2);
        break;
    case 2:
        copyForRecovery();
        if (c.exportProject && !c.exportProject(*project))
            movieTaskClick(1);
        break;
    case 3:
        if (c.shareMovie && !editorOpen())
            c.shareMovie(*project);
        break;
    case 4:
        // Inserting stands between two recovery copies, one of the movie as it was and one with
        // what was added. Without a provided command the window's own form is used.
        copyForRecovery();
        if (c.insertScenes)
            c.insertScenes(*project);
        else
            insertNewScenes(*project);
        copyForRecovery();
        break;
    default:
        break;
    }
}

void TMainForm::sceneTaskClick(int tag) {
    switch (tag) {
    case 0:
        goToThumbnailView();
        break;
    case 1:
        goToPreviousScene();
        break;
    case 2:
        goToNextScene();
        break;
    case 3:
        if (TKProject* project = getCurrentProject(); project && shellCommands().previewMovie)
            shellCommands().previewMovie(*project, 1);
        break;
    default:
        break;
    }
}

// Starts a program from this program's own folder without waiting for it. A missing file is passed
// over without a message.
void TMainForm::startSiblingProgram(const QString& fileName) {
    const QString path = QDir(QString::fromStdString(ucommon().programFolder)).filePath(fileName);
    if (QFileInfo(path).isFile())
        QProcess::startDetached(path, {});
}

// ---- Help button ------------------------------------------------------------------------------

void TMainForm::onHelpButton() {
    // Links the object name of a property frame to its help page. The table is static, so helpPage
    // is called for the entries once, at the first use.
    static const std::pair<const char*, QString> pages[] = {
        {"ProjectFrame", helpPage("movie")},      {"SlideForm", helpPage("scenes")},
        {"BalloonFrame", helpPage("balloon")},    {"NoteFrame", helpPage("note")},
        {"TextFrame", helpPage("text")},          {"TextAnimationForm", helpPage("animated_text")},
        {"ShapeForm", helpPage("rectangle")},     {"ImageForm", helpPage("image")},
        {"CursorForm", helpPage("cursor")},       {"EditFrame", helpPage("edit_zone")},
        {"ButtonFrame", helpPage("button")},      {"ClickZoneFrame", helpPage("click_zone")},
        {"AnimationForm", helpPage("animation")}, {"FLVFrame", helpPage("flash_video")},
        {"ZoomAreaFrame", helpPage("zoom_area")}, {"BlurFrame", helpPage("blur")},
        {"HotkeyFrame", helpPage("hotkey")},
    };
    const QList<QWidget*> frames = m_panelProp->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (frames.isEmpty())
        return;
    // The first direct child of the property panel is taken as the frame on show. A name that is
    // not in the table opens nothing.
    const QString name = frames.first()->objectName();
    for (const auto& [frame, page] : pages)
        if (name == QLatin1String(frame)) {
            openHelpPage(page);
            return;
        }
}

} // namespace sc
