// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of an open project for the recovery after a crash, taken while the
// project is edited.
#include "model/project.h"

#include "common/frame_store.h"
#include "common/recovery_copy.h"
#include "common/typed_stream.h"

#include <system_error>

namespace sc {

namespace fs = std::filesystem;

// Gathers a project's present state into a recovery copy without saving the project. Settings,
// scene index and scene records are serialized in memory and handed over as bytes, while media and
// frame data are handed over as files by path. The project-wide parts go in first, then each scene
// adds its record, character data, frames, thumbnail and media. Passwords are reduced to store
// references or left empty.
TKProjectSettings TKProject::settingsForCopy() const {
    TKProjectSettings settings = m_settings;
    // A password the store holds is named by its reference; one typed since
    // the last save is not stored anywhere (never in clear) and must be
    // typed again after a recovery.
    auto stored = [](const SecretSlot& slot, const std::string& password) -> std::string {
        // The reference is kept only while the password still equals what it resolved to; after an
        // edit from "a" to "b" it would bring back "a", so the result is empty.
        if (slot.state == TKPasswordState::Remembered && slot.resolved == password)
            return slot.reference;
        // An unresolved reference survives as long as nothing has been typed in its place.
        if (slot.state == TKPasswordState::Missing && password.empty())
            return slot.reference;
        return {};
    };
    settings.storedFtpPassword = stored(m_ftpSecret, m_settings.ftp.password);
    settings.storedSmtpPassword = stored(m_smtpSecret, m_settings.emailInfo.smtp.password);
    return settings;
}

Status TKProject::takeRecoveryCopy(TRecoveryCopy& copy) {
    if (m_workFolder.empty())
        return {ErrorKind::Failed, "the project has no working folder"};
    copy.setMovieLength(getTotalDuration());
    QImage thumbnail;
    getThumbnail(thumbnail);
    copy.setThumbnail(thumbnail);

    std::vector<TKSceneIndexEntry> entries;
    for (int i = 0; i < m_slides.count(); ++i) {
        const TKSlide* slide = m_slides.getItem(i);
        entries.push_back({slide->name(), slide->number()});
    }
    TKStream index;
    writeSceneIndex(index, entries);
    copy.addBytes(kProjectIndexFileName, index.fileBytes(kProjectIndexFileName));
    TKStream project;
    writeProjectSettings(project, settingsForCopy());
    copy.addBytes(kProjectSettingsFileName, project.fileBytes(kProjectSettingsFileName));

    std::vector<fs::path> files;
    projectMediaFiles(files);
    // The result of addFile is ignored here, so a media file that cannot be added does not end the
    // copy, unlike frame data below.
    for (const fs::path& file : files)
        copy.addFile(file);

    std::error_code ec;
    for (int i = 0; i < m_slides.count(); ++i) {
        TKSlide& slide = *m_slides.getItem(i);
        TKStream record;
        // An early return leaves the parts added so far in the copy, so a caller must check the
        // status before using it.
        if (Status written = slide.saveCopyToStream(record); !written)
            return written;
        const std::string n = std::to_string(slide.number());
        const std::string recordName = slide.sceneFilePath().filename().string();
        copy.addBytes(recordName, record.fileBytes(recordName));
        if (TKSceneCharacter* character = slide.character())
            if (fs::is_regular_file(character->getDataFileName(), ec))
                copy.addFile(character->getDataFileName());
        const fs::path data = slide.frames().dataFilePath();
        // With ec, a missing file or a failed query gives false instead of throwing, so a scene
        // without a frame file is passed over; only an existing file that cannot be added is an
        // error.
        if (fs::is_regular_file(data, ec) && !copy.addFile(data))
            return {ErrorKind::Io, "cannot read the frame data \"" + data.string() + "\""};
        // The name uses the slide's own number, not the loop index: number 3 gives "3th.sc51".
        copy.addPicture(n + "th.sc51", slide.thumbnail());
        // The vector is shared with the project list and earlier scenes, so their entries are
        // dropped first.
        files.clear();
        sceneMediaFiles(slide, files);
        for (const fs::path& file : files)
            copy.addFile(file);
    }
    return {};
}

} // namespace sc
