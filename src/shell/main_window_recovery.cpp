// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's recovery of recordings that were cut off: each kept take
// is offered once the window is up and recovered into a new movie.
#include "common/file_utils.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "model/project.h"
#include "platform/user_folders.h"
#include "publishing/ui/export_command.h"
#include "shell/main_window.h"
#include "shell/take_recovery.h"

namespace sc {

namespace fs = std::filesystem;

void TMainForm::offerRecoveredTakes(const std::vector<fs::path>& takes) {
    for (const fs::path& take : takes) {
        const int answer = TMessageBoxEx::show(
            tr("A recording was interrupted before it was finished.\r\nDo you want to recover "
               "it into a new movie?\r\n\r\nYes recovers it, No deletes it, Cancel keeps it "
               "until the next start."),
            kMbYesNoCancel, kMbIconQuestion);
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

fs::path TMainForm::keepTakeFilesOf(TKProject& project, const QString& lead) {
    if (project.workFolder().empty())
        return {};
    std::string error;
    const QSize size(project.settings().orgWidth, project.settings().orgHeight);
    const fs::path kept = keepTakeFiles(project.workFolder(), keptTakesFolder(), temporaryBase(),
                                        kWorkingFolderProgram, size, &error);
    if (!kept.empty()) {
        TMessageBoxEx::show(
            tr("%1 Its files are kept in\r\n%2").arg(lead, QString::fromStdString(kept.string())),
            kMbOk, kMbIconWarning);
    } else if (!error.empty()) {
        TMessageBoxEx::show(
            tr("%1 Its files cannot be kept: %2").arg(lead, QString::fromStdString(error)), kMbOk,
            kMbIconError);
    }
    return kept;
}

TKProject* TMainForm::recoverTake(const fs::path& take) {
    std::vector<std::string> names;
    for (int i = 0; i < m_projects.count(); ++i)
        names.push_back(m_projects.getItem(i)->name());
    const QString name = QString::fromStdString(
        makeUniqueProjectName(programSettings().lastMovieFolder(), "recovered", names));
    QSize size = keptTakeSize(take);
    if (size.isEmpty())
        size = QSize(640, 480);
    TKProject* project = addNewProject(name, size.width(), size.height(), 0x95640);
    if (!project)
        return nullptr;
    bool imported = false;
    TProgressForm::execute(tr("Recover Recording"), [&] {
        TProgressForm* form = progressForm();
        if (!form)
            return false;
        TKProgressFormSink sink(*form);
        std::string error;
        if (!copyTakeInto(take, project->workFolder(), &error)) {
            sink.addError("Cannot copy the recording: " + error);
            return false;
        }
        imported = project->importRecording(size.width(), size.height(), &sink);
        return imported;
    });
    if (!imported) {
        unbindTimeline(*project);
        project->cleanup();
        m_projects.remove(m_projects.indexOfProject(project));
        projectChanged();
        updateWorkspace();
        return nullptr;
    }
    project->backupSceneTimings();
    project->setModified(true);
    m_recoveredTakes[project] = take;
    projectChanged();
    m_thumbnails->updateChanged();
    m_thumbnails->updateScrollRange();
    updateWorkspace();
    return project;
}

} // namespace sc
