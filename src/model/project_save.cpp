// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a whole project: its files and scenes packed into one file.
#include "model/project.h"

#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/pack_files.h"
#include "common/typed_stream.h"
#include "model/key_strokes_collection.h"
#include "model/media_name.h"
#include "model/object_base.h"
#include "model/object_event.h"
#include "model/project_folder_listing.h"
#include "model/scene_sounds.h"
#include "platform/atomic_file.h"

#include <system_error>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Both names are relative to the working folder: writeProjectFiles writes them there and packList
// puts them at the head of the pack.
constexpr const char* kIndexFile = kProjectIndexFileName;
constexpr const char* kProjectFile = kProjectSettingsFileName;

} // namespace

// ---- Saving ------------------------------------------------------------------------

Status TKProject::fail(TKProgressSink* progress, const std::string& text, ErrorKind kind) {
    // A caller without a progress sink still gets the text through the returned Status, so the
    // error line is an extra, not the only report.
    if (progress)
        progress->addError(text);
    return Status(kind, text);
}

// Writes the scene index and the settings record into the working folder, where packList picks
// them up. The settings carry the stored form of the passwords, so protectPasswords has to run
// before this.
Status TKProject::writeProjectFiles() {
    std::vector<TKSceneIndexEntry> entries;
    for (int i = 0; i < m_slides.count(); ++i) {
        const TKSlide* slide = m_slides.getItem(i);
        // The entries follow the order of the scene list. Each pairs a name with the scene's own
        // number, which need not match its position and is what the names of the scene's files are
        // built from.
        entries.push_back({slide->name(), slide->number()});
    }
    TKStream index;
    writeSceneIndex(index, entries);
    TKStream project;
    writeProjectSettings(project, m_settings);
    const fs::path folder(m_workFolder);
    Status saved = index.saveToFile(folder / kIndexFile, 0);
    if (saved)
        saved = project.saveToFile(folder / kProjectFile, 0);
    // A failure of either file ends the save here; the second file is not tried once the first has
    // failed.
    if (!saved)
        return saved;
    // Replaced characters do not fail the save. They only leave a note, which saveToFile clears at
    // the start of the next one.
    if (index.lossy() || project.lossy())
        m_saveNote = "Some texts hold characters the project file cannot store; they were "
                     "saved as \"?\".";
    return {};
}

// Appends the files that belong to one object. A file that does not exist is left out without an
// error, since an object need not have each kind of file.
void TKProject::addObjectFiles(const TKSlide& slide, const TKBase& object,
                               std::vector<fs::path>& files) const {
    const fs::path folder(m_workFolder);
    const std::string n = std::to_string(slide.number());
    const std::string id = std::to_string(object.number());
    std::error_code ec;
    // Balloons, notes and texts with speech keep it in a file of their own.
    const std::string speech = speechFileName(slide.number(), object.kind(), object.number());
    if (!speech.empty() && fs::is_regular_file(folder / speech, ec))
        files.push_back(folder / speech);
    if (object.kind() == kKindImage) {
        // Only the first extension found is packed. For scene 3 and object 7 the names tried are
        // "3i7.sc51", "3i7.png" and "3i7.gif"; if the first exists, the other two are not looked
        // at.
        for (const char* ext : {".sc51", ".png", ".gif"}) {
            const fs::path file = folder / (n + "i" + id + ext);
            if (fs::is_regular_file(file, ec)) {
                files.push_back(file);
                break;
            }
        }
        return;
    }
    // Each event clip with its peaks file.
    for (int e = 1; e <= kEventCount; ++e) {
        // Object kinds differ in the events they store; events the kind does not store are passed
        // over, so clips found under them do not reach the pack.
        if (!kindStoresEvent(object.kind(), e))
            continue;
        for (const auto& clip : object.event(e).audioClips)
            for (const fs::path& file : {clip->getFileName(), clip->getSpectrumFileName()})
                if (!file.empty() && fs::is_regular_file(file, ec))
                    files.push_back(file);
    }
}

// Collects the media that belongs to the project as a whole rather than to a scene. Each file is
// optional, and packList calls this once, before it goes through the scenes.
void TKProject::projectMediaFiles(std::vector<fs::path>& files) const {
    const fs::path folder(m_workFolder);
    std::error_code ec;
    auto addIfExists = [&](const fs::path& file) {
        if (fs::is_regular_file(file, ec))
            files.push_back(file);
    };
    addIfExists(folder / "sound.mp3");
    const std::vector<std::string> listing = folderListing(m_workFolder);
    for (const std::string& name : listing)
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".hmod") == 0)
            files.push_back(folder / name);
    addIfExists(folder / "preloader.sc51");
    addIfExists(folder / "logo.sc51");
    addIfExists(folder / "menu.xml");
    if (m_settings.backgroundType == 2 && m_settings.backgroundPicture == "custom")
        addIfExists(folder / "wallpaper.sc51");
}

// Collects the sound clips, keystroke pictures and object files of one scene. It only reads the
// scene; the scene file, frames and thumbnail are written and listed by packList.
void TKProject::sceneMediaFiles(const TKSlide& slide, std::vector<fs::path>& files) const {
    const fs::path folder(m_workFolder);
    std::error_code ec;
    auto addIfExists = [&](const fs::path& file) {
        if (fs::is_regular_file(file, ec))
            files.push_back(file);
    };
    for (const auto& clip : slide.audioItems()) {
        addIfExists(clip->getFileName());
        addIfExists(clip->getSpectrumFileName());
    }
    const TKKeyStrokesCollection& keys = slide.keystrokes();
    for (int k = 0; k < keys.count(); ++k)
        for (const TKKImageEx& image : keys.getItem(k)->images())
            if (auto file = resolveMediaName(folder, image.name + ".sc51"))
                addIfExists(*file);
    const TKLayersCollection& layers = slide.layers();
    for (int k = 0; k < layers.count(); ++k)
        addObjectFiles(slide, *layers.getItem(k), files);
}

// Lists what goes into the pack, and also saves: each scene file and thumbnail is written to the
// working folder just before it is listed. After an error or a stop, the scenes already written
// stay there.
Result<std::vector<fs::path>> TKProject::packList(TKProgressSink* progress) {
    std::vector<fs::path> files;
    const fs::path folder(m_workFolder);
    std::error_code ec;
    auto addIfExists = [&](const fs::path& file) {
        if (fs::is_regular_file(file, ec))
            files.push_back(file);
    };
    addIfExists(folder / kIndexFile);
    addIfExists(folder / kProjectFile);
    projectMediaFiles(files);

    const int count = m_slides.count();
    for (int i = 0; i < count; ++i) {
        TKSlide& slide = *m_slides.getItem(i);
        if (progress) {
            // With 4 scenes the bar shows 25, 50, 75 and 100. The division is safe from zero
            // because the loop body runs only when there is at least one scene.
            progress->setBar((i + 1) * 100 / count);
            progress->processMessages();
        }
        // An error that comes without a text gets one naming the scene, so the user can tell which
        // scene failed; an error with a text is passed on as it is.
        if (Status saved = slide.saveToFile(); !saved)
            return saved.message().empty()
                       ? Error{saved.kind(), "Cannot save scene \"" + slide.name() + "\""}
                       : saved.error();
        const std::string n = std::to_string(slide.number());
        files.push_back(slide.sceneFilePath());
        if (TKSceneCharacter* character = slide.character())
            addIfExists(character->getDataFileName());
        const fs::path data = slide.frames().dataFilePath();
        if (fs::is_regular_file(data, ec)) {
            // The frame store closes its data file before the file is listed, so that packing does
            // not meet it still held open.
            slide.frames().closeDataFile();
            files.push_back(data);
        }
        const fs::path thumb = folder / (n + "th.sc51");
        if (Status saved = saveCompressedBitmap(slide.thumbnail(), thumb); !saved)
            return saved.error().prefixed("Cannot save the thumbnail of scene \"" + slide.name() +
                                          "\": ");
        files.push_back(thumb);
        sceneMediaFiles(slide, files);
        // A stop takes effect between scenes: the one in progress is written and listed in full
        // before the flag is looked at.
        if (progress && progress->cancelled())
            return Error{ErrorKind::Cancelled, "The save was stopped."};
    }
    return files;
}

// Order matters here: passwords, project files, backup, scene files, pack. The modified flag,
// unread scenes and undo scenes are touched only after the pack has succeeded, so a failed save
// leaves the project marked as it was.
Status TKProject::saveToFile(TKProgressSink* progress) {
    m_saveNote.clear();
    if (mustAskBeforeSaving()) {
        std::string names;
        for (const TKUnreadScene& scene : m_unreadScenes)
            names += (names.empty() ? "" : ", ") + scene.name;
        return fail(progress,
                    "Saving would lose the scenes that could not be read: " + names + ".");
    }
    if (m_folder.empty() || m_fileName.empty() || m_workFolder.empty())
        return fail(progress, "Movie cannot be saved.");
    if (progress)
        progress->setBar(0);
    // The current scene may have changed since its thumbnail was made. Observers are told now, so
    // that a view can render it before getThumbnail and packList use it below.
    if (TKSlide* current = getCurrentSlide()) {
        current->setThumbnailDirty(true);
        notify(&TKProjectObserver::thumbnailStale, *this, *current);
    }
    m_fileMajorVersion = kStreamMajorVersion;
    m_fileMinorVersion = kStreamMinorVersion;

    // Puts each password into the secret store and its reference into the settings;
    // writeProjectFiles stores only that reference.
    protectPasswords();
    if (Status written = writeProjectFiles(); !written)
        return fail(progress, "Movie cannot be saved: " + written.message(), written.kind());

    // The project file never leaves its own name: the backup is a second
    // name (or a copy) of it, and the new pack replaces it atomically.
    const fs::path target = filePath();
    // Saves that were killed before leave their temporary files beside it.
    removeStaleTemporaries(target);
    fs::path backup = target;
    backup.replace_extension(".~psc");
    std::error_code ec;
    bool haveBackup = false;
    if (fs::is_regular_file(target, ec)) {
        // Creating a hard link fails when the new name already exists, so an old backup has to go
        // first. Where the file system has no hard links, the copy below takes over.
        fs::remove(backup, ec);
        fs::create_hard_link(target, backup, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
        }
        // Reached with an error only when both the link and the copy failed. The save stops before
        // the pack touches the project file.
        if (ec)
            return fail(progress,
                        "Cannot create the backup \"" + backup.string() + "\": " + ec.message(),
                        ErrorKind::Io);
        haveBackup = true;
    }
    // The backup lives only as long as the save. Without an earlier project file there is none,
    // and this does nothing; a failed removal is ignored because it must not change the result of
    // the save.
    auto dropBackup = [&] {
        if (haveBackup) {
            std::error_code ignored;
            fs::remove(backup, ignored);
        }
    };

    TPackFiles pack;
    pack.setMovieLength(getTotalDuration());
    getThumbnail(pack.thumbnail());
    const Result<std::vector<fs::path>> files = packList(progress);
    if (!files) {
        dropBackup();
        // A stop asked for is no error line.
        if (progress && files.error().kind != ErrorKind::Cancelled)
            progress->addError(files.message());
        return files.status();
    }
    for (const fs::path& file : *files)
        pack.addFile(file);
    if (Status packed = pack.pack(target); !packed) {
        dropBackup();
        return fail(progress, packed.message(), packed.kind());
    }
    dropBackup();
    // The new file no longer holds the unread scenes, so there is nothing left to ask about on the
    // next save.
    m_unreadScenes.clear();
    m_unreadScenesAccepted = false;
    setModified(false);
    if (progress)
        progress->setBar(100);
    if (m_undoSlides)
        m_undoSlides->clear();
    return {};
}

} // namespace sc
