// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's recovery after a crash: kept takes and the recovery
// copies of movies that were not saved are offered once the window is up;
// the open movies get recovery copies of their own.
#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "model/job_relay.h"
#include "model/job_sink.h"
#include "model/project.h"
#include "platform/user_folders.h"
#include "publishing/ui/export_command.h"
#include "shell/main_window.h"
#include "shell/project_recovery.h"
#include "shell/take_recovery.h"

#include <QFileInfo>
#include <QStackedWidget>

namespace sc {

namespace fs = std::filesystem;

// Offers what an interrupted session left behind and keeps recovery copies of the open movies
// while this one runs. The copies depend on m_recovery, which is created here: until then
// copyForRecovery does nothing and openRecoveredMovie returns null. A left-over movie is read back
// from its pack, while a left-over take is imported into a new movie. Both ways mark the result as
// modified, and on failure take the half-made movie out of the timeline and clean it up before
// returning null.
void TMainForm::startRecoveryCopies() {
    m_recovery = std::make_unique<ProjectRecovery>(
        keptTakesFolder(),
        [this] {
            // The list is built from m_projects on every call, so movies opened or closed after
            // the start are accounted for.
            std::vector<TKProject*> open;
            for (int i = 0; i < m_projects.count(); ++i)
                open.push_back(m_projects.getItem(i));
            return open;
        },
        [](const TKProject& project, const std::string& why) {
            TMessageBoxEx::show(
                tr("The recovery copy of '%1' cannot be written: %2\r\nSave the "
                   "movie to keep your work.")
                    .arg(QString::fromStdString(project.name()), QString::fromStdString(why)),
                kMbOk, kMbIconWarning);
        });
    m_recovery->start(ProjectRecovery::defaultIntervalSeconds());
}

// The null check lets callers such as recoverTake ask for a copy without knowing whether the
// recovery has been started.
void TMainForm::copyForRecovery() {
    if (m_recovery)
        m_recovery->copyChanged();
}

void TMainForm::offerRecoveredMovies(const std::vector<fs::path>& unwrittenCopies) {
    // Unfinished copies are completed before any question is asked. The callback then enters this
    // method again without paths, which leads past this branch to the questions.
    if (!unwrittenCopies.empty() && m_recovery) {
        m_recovery->completeCopies(unwrittenCopies, [this] { offerRecoveredMovies(); });
        return;
    }
    for (RecoveredMovie& movie : findRecoveredMovies(keptTakesFolder())) {
        const QString name = QString::fromStdString(movie.name.empty() ? "untitled" : movie.name);
        const QString when = movie.written.isValid()
                                 ? movie.written.toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                 : tr("before");
        const int answer = TMessageBoxEx::show(
            tr("Show Crafter ended before '%1' was saved.\r\nOpen its recovery copy of "
               "%2?\r\n\r\nYes opens it, No deletes it, Cancel keeps it until the next start.")
                .arg(name, when),
            kMbYesNoCancel, kMbIconQuestion);
        if (answer == kIdNo) {
            movie.lock.removeFolder();
        } else if (answer == kIdYes) {
            // The folder is read before the call because the entry, with its lock, is moved away
            // there and can no longer be asked when the error message is built.
            const QString folder = QString::fromStdString(movie.lock.folder().string());
            if (!openRecoveredMovie(std::move(movie)))
                TMessageBoxEx::show(tr("The recovery copy of '%1' cannot be opened. It is kept "
                                       "in\r\n%2")
                                        .arg(name, folder),
                                    kMbOk, kMbIconError);
        }
        // Cancel: the lock goes with the entry, the copy stays for the next start.
    }
}

// Takes the entry by value and so owns its lock. On an early return the lock is released but the
// folder is not removed, which is what the caller's message tells the user.
TKProject* TMainForm::openRecoveredMovie(RecoveredMovie movie) {
    const std::string work = createTempSubfolder(ucommon().tempFolder);
    // adopt needs m_recovery at the end, so its absence is settled before a project is made.
    if (work.empty() || !m_recovery)
        return nullptr;
    auto owned = std::make_unique<TKProject>(m_context, m_canvasView.get());
    owned->addObserver(*this);
    owned->setWorkFolder(work);
    // loadFromFile gets only a sink, so the project has to point at the pack while it is read. The
    // movie's own place is set again after loading.
    owned->setFolder(movie.pack.parent_path().string());
    owned->setFileName(movie.pack.filename().string());
    // The project joins the window once it is read.
    TKProject& reading = *owned;
    bool loaded = false;
    // The job captures locals by reference, and loaded carries its outcome out. It stays false
    // unless the read succeeds.
    TProgressForm::executeJob(tr("Open Movie"), [&](TKJobReport& report) {
        report.addTask(movie.name);
        TKJobRelayScope relay(reading, report);
        TKJobSink sink(report);
        const Status read = reading.loadFromFile(&sink);
        loaded = read.ok();
        if (!loaded)
            report.addError(read.message().empty() ? tr("Movie cannot be opened.").toStdString()
                                                   : read.message());
        return loaded;
    });
    // The project is not in m_projects yet and is destroyed with owned on return. The thumbnails
    // go back to the current movie and the timeline is unbound first, so that neither is left on
    // it.
    if (!loaded) {
        showInThumbnails(getCurrentProject());
        unbindTimeline(reading);
        reading.cleanup();
        updateWorkspace();
        return nullptr;
    }
    TKProject* project = m_projects.add(std::move(owned));
    showInThumbnails(project);
    // The movie stands for its own file again, with that file's version; its
    // changes are not saved there yet.
    const QFileInfo file(QString::fromStdString(movie.file));
    // A movie without a file of its own must not keep the pack's folder and name, so both are
    // cleared. Otherwise the path is split: /movies/trip/day.abc gives the folder /movies/trip and
    // the name day.abc.
    if (movie.file.empty()) {
        project->setFolder({});
        project->setFileName({});
    } else {
        project->setFolder(file.absolutePath().toStdString());
        project->setFileName(file.fileName().toStdString());
    }
    project->setFileVersion(uint8_t(movie.majorVersion), uint8_t(movie.minorVersion));
    project->setModified(true);
    // The entry is given up here together with its lock, so everything needed from it, such as the
    // file and the version numbers, is read above.
    m_recovery->adopt(*project, std::move(movie));
    m_mainNotebook->setCurrentWidget(m_workshop);
    (void)project->backupSceneTimings();
    // The movie just added is taken to be the last one: with three open, index 2 becomes current.
    m_projects.setCurrentIndex(m_projects.count() - 1);
    sceneChanged();
    m_thumbnails->updateScrollRange();
    updateCaption();
    updateWorkspace();
    return project;
}

void TMainForm::offerRecoveredTakes(const std::vector<fs::path>& takes) {
    for (const fs::path& take : takes) {
        const int answer = TMessageBoxEx::show(
            tr("A recording was interrupted before it was finished.\r\nDo you want to recover "
               "it into a new movie?\r\n\r\nYes recovers it, No deletes it, Cancel keeps it "
               "until the next start."),
            kMbYesNoCancel, kMbIconQuestion);
        // Cancel matches neither branch and leaves the take alone. recoverTake runs only after a
        // Yes, and the message follows only when it returns null.
        if (answer == kIdNo) {
            discardKeptTake(take);
        } else if (answer == kIdYes && !recoverTake(take)) {
            TMessageBoxEx::show(tr("The recording could not be recovered. Its files are kept "
                                   "in\r\n%1")
                                    .arg(QString::fromStdString(take.string())),
                                kMbOk, kMbIconError);
        }
    }
}

// Returns the folder the files were kept in. The path is empty when there is no work folder, when
// keeping fails, or when nothing was kept; only the failure is reported among these. The text in
// lead opens either message.
fs::path TMainForm::keepTakeFilesOf(TKProject& project, const QString& lead) {
    if (project.workFolder().empty())
        return {};
    const QSize size(project.settings().orgWidth, project.settings().orgHeight);
    const Result<fs::path> kept = keepTakeFiles(project.workFolder(), keptTakesFolder(),
                                                temporaryBase(), kWorkingFolderProgram, size);
    if (!kept) {
        TMessageBoxEx::show(
            tr("%1 Its files cannot be kept: %2").arg(lead, QString::fromStdString(kept.message())),
            kMbOk, kMbIconError);
        return {};
    }
    if (!kept->empty())
        TMessageBoxEx::show(
            tr("%1 Its files are kept in\r\n%2").arg(lead, QString::fromStdString(kept->string())),
            kMbOk, kMbIconWarning);
    return *kept;
}

TKProject* TMainForm::recoverTake(const fs::path& take) {
    // The names of the open movies are passed along too, since a movie that was not saved yet
    // cannot be found in the folder.
    std::vector<std::string> names;
    for (int i = 0; i < m_projects.count(); ++i)
        names.push_back(m_projects.getItem(i)->name());
    const QString name = QString::fromStdString(
        makeUniqueProjectName(programSettings().lastMovieFolder(), "recovered", names));
    // QSize counts as empty when either side is zero or less, so 800 x 0 also falls back to 640 x
    // 480.
    QSize size = keptTakeSize(take);
    if (size.isEmpty())
        size = QSize(640, 480);
    TKProject* project = addNewProject(name, size.width(), size.height(), kRecordingBackground);
    if (!project)
        return nullptr;
    bool imported = false;
    TProgressForm::executeJob(tr("Recover Recording"), [&](TKJobReport& report) {
        TKJobRelayScope relay(*project, report);
        TKJobSink sink(report);
        // The files must be in the project's work folder before importRecording, which is given no
        // path. A failed copy ends the job with imported still false.
        if (Status copied = copyTakeInto(take, project->workFolder()); !copied) {
            sink.addError("Cannot copy the recording: " + copied.message());
            return false;
        }
        imported = project->importRecording(size.width(), size.height(), &sink);
        return imported;
    });
    // Unlike in openRecoveredMovie, the project is already in m_projects here, so it must also be
    // removed there. That comes after the unbinding and cleanup, which still use the pointer.
    if (!imported) {
        unbindTimeline(*project);
        project->cleanup();
        m_projects.remove(m_projects.indexOfProject(project));
        projectChanged();
        updateWorkspace();
        return nullptr;
    }
    (void)project->backupSceneTimings();
    project->setModified(true);
    // The take folder is noted for this project and not deleted. The copy that follows is made at
    // once instead of waiting for the next interval.
    m_recoveredTakes[project] = take;
    copyForRecovery();
    projectChanged();
    m_thumbnails->updateChanged();
    m_thumbnails->updateScrollRange();
    updateWorkspace();
    return project;
}

} // namespace sc
