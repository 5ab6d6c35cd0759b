// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a whole project: unpacking its file and reading its scenes.
#include "model/project.h"

#include "common/common_unit.h"
#include "common/compressed_bitmap.h"
#include "common/file_utils.h"
#include "common/frame_store.h"
#include "common/pack_files.h"
#include "common/typed_stream.h"
#include "model/cab_reader.h"
#include "model/project_folder_listing.h"
#include "platform/atomic_file.h"

#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace sc {

namespace {

constexpr const char* kIndexFile = kProjectIndexFileName;
constexpr const char* kProjectFile = kProjectSettingsFileName;

// An empty path matches nothing, not even another empty one, and neither does a path that cannot
// be resolved.
bool sameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec1, ec2;
    // The weak form resolves links and ".." in the part that exists, so the folder itself need not
    // exist.
    const fs::path ca = fs::weakly_canonical(fs::path(a), ec1);
    const fs::path cb = fs::weakly_canonical(fs::path(b), ec2);
    if (ec1 || ec2)
        return false;
    // Joining with an empty name gives both paths a trailing separator, so "a/b" and "a/b/"
    // compare equal.
    return (ca / "").lexically_normal() == (cb / "").lexically_normal();
}

// Loads "<n>th.sc51" into the scene's thumbnail and deletes it; without a
// usable file the thumbnail is rendered again later.
void takeThumbnailFile(TKSlide& slide, const fs::path& folder) {
    // Scene 7 has its thumbnail in "7th.sc51".
    const fs::path file = folder / (std::to_string(slide.number()) + "th.sc51");
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        slide.setThumbnailDirty(true);
        return;
    }
    QImage picture;
    if (loadCompressedBitmap(picture, file) && !picture.isNull()) {
        slide.thumbnail() = picture;
        slide.setThumbnailDirty(false);
    } else {
        slide.setThumbnailDirty(true);
    }
    // The file goes even when it could not be read; the dirty flag then has the thumbnail rendered
    // anew.
    fs::remove(file, ec);
}

} // namespace

// Only an unreadable index makes this fail. A scene that cannot be read is noted in
// m_unreadScenes, and the rest are still loaded.
Status TKProject::readScenes(TKProgressSink* progress, bool& cancelled) {
    cancelled = false;
    const fs::path folder(m_workFolder);
    TKStream index;
    if (Status loaded = index.loadFromFile(folder / kIndexFile); !loaded)
        return fail(progress, "Movie cannot be opened: " + loaded.message(), loaded.kind());
    std::vector<TKSceneIndexEntry> entries;
    if (const Status read = readSceneIndex(index, entries); !read)
        return fail(progress, "Movie cannot be opened: " + read.message(), read.kind());

    // The number names a scene's files, so two entries with one number would share them. The first
    // entry wins and later ones are noted as unread.
    std::set<uint16_t> numbers;
    uint16_t highest = 0;
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        const TKSceneIndexEntry& entry = entries[i];
        // This counts duplicates and unreadable scenes as well, since it comes before either is
        // sorted out.
        highest = std::max(highest, entry.number);
        if (progress) {
            progress->setBar(int((i + 1) * 100 / count));
            progress->processMessages();
        }
        if (!numbers.insert(entry.number).second) {
            m_unreadScenes.push_back(
                {entry.name, entry.number,
                 "another scene has the number " + std::to_string(entry.number)});
        } else {
            auto owned = std::make_unique<TKSlide>(*this);
            TKSlide* slide = owned.get();
            slide->setName(entry.name);
            slide->setNumber(entry.number);
            slide->frames().setFileName(m_workFolder + std::to_string(entry.number));
            // The scene joins the list before it is read. If reading fails it is taken off the end
            // again, which relies on nothing else being appended meanwhile.
            m_slides.append(std::move(owned));
            const Status loaded = slide->loadFromFile();
            const std::string& why = loaded.message();
            if (loaded) {
                takeThumbnailFile(*slide, folder);
                slide->releaseImageCache();
            } else {
                m_unreadScenes.push_back({entry.name, entry.number, why});
                if (progress)
                    progress->addError(why.empty() ? "Cannot read scene \"" + entry.name + "\""
                                                   : why);
                m_slides.take(m_slides.count() - 1).reset();
            }
        }
        // The check follows the scene's work, so a cancel leaves the scenes read so far for the
        // caller to clear.
        if (progress && progress->cancelled()) {
            cancelled = true;
            break;
        }
    }
    // New scenes must never take the number, and so the files, of a scene
    // of the file, read or not.
    m_settings.lastSceneNumber = std::max(m_settings.lastSceneNumber, highest);
    // A cancel also ends here with success, so the caller has to look at the flag as well as the
    // status.
    return {};
}

Status TKProject::loadFromFile(TKProgressSink* progress) {
    // Notes from an earlier load must not mix with those of this one.
    m_unreadScenes.clear();
    m_unreadScenesAccepted = false;
    if (progress)
        progress->setBar(0);
    const fs::path source = filePath();
    const fs::path folder(m_workFolder);
    if (m_workFolder.empty())
        return fail(progress, "Movie cannot be opened.");

    removeStaleTemporaries(source);
    TPackFiles pack;
    if (Status unpacked = pack.unpack(source, folder); !unpacked) {
        // The cabinet format is tried only after the normal unpacking failed. For any other file
        // the first error is the one reported.
        if (!isCabinetFile(source))
            return fail(progress, unpacked.message(), unpacked.kind());
        // Older program versions packed the folder as a cabinet; whatever the
        // failed unpack left goes first.
        deleteFolderTree(m_workFolder, m_workFolder);
        if (Status extracted = extractCabinet(source, folder); !extracted)
            return fail(progress, "Movie cannot be opened: " + extracted.message(),
                        extracted.kind());
    }

    TKStream stream;
    if (Status loaded = stream.loadFromFile(folder / kProjectFile); !loaded)
        return fail(progress, "Movie cannot be opened: " + loaded.message(), loaded.kind());
    // Version 11.0 is the newest accepted: 10.7 passes, 11.1 and 12.0 do not.
    if (stream.majorVersion() > 11 || (stream.majorVersion() == 11 && stream.minorVersion() > 0))
        return fail(progress, "Incorrect file version number.", ErrorKind::Unsupported);

    // Reading goes into a copy, so a failure halfway leaves the project's settings as they were.
    TKProjectSettings read = m_settings;
    TKProjectReadNotes notes;
    if (const Status status = readProjectSettings(stream, read, &notes); !status)
        return fail(progress, "Movie cannot be opened: " + status.message(), status.kind());
    m_fileMajorVersion = stream.majorVersion();
    m_fileMinorVersion = stream.minorVersion();
    m_settings = std::move(read);
    // The listing is complete before the first deletion, so the folder does not change while it is
    // walked. The size test skips a file named just ".hmod".
    if (notes.deleteHmodFiles)
        for (const std::string& name : folderListing(m_workFolder))
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".hmod") == 0) {
                std::error_code ec;
                fs::remove(folder / name, ec);
            }
    if (notes.resetMenuStyle) {
        std::error_code ec;
        if (fs::is_regular_file(folder / "menu.xml", ec))
            notify(&TKProjectObserver::menuStyleOutdated, *this, folder / "menu.xml");
    }
    // Sample projects never publish into the program's folder.
    if (sameFolder(m_folder, m_context.folders().samplesFolder))
        m_settings.outputFolder = getDefaultMoviesFolder();
    unprotectPasswords();
    checkTemplatePaths();

    bool cancelled = false;
    // The scenes come after the settings: readScenes raises lastSceneNumber, and assigning the
    // settings later would undo that.
    if (Status read = readScenes(progress, cancelled); !read)
        return read;
    measureMenuHeight();
    // A partly loaded project is not kept: its scenes and the unpacked working folder go.
    if (cancelled) {
        cleanup();
        return {ErrorKind::Cancelled, "The opening was stopped."};
    }
    if (progress)
        progress->setBar(100);
    notify(&TKProjectObserver::timingChanged, *this);
    // This comes at the end, so a change flagged by an earlier step does not leave a freshly
    // opened project marked as modified.
    setModified(false);
    return {};
}

// Observers hear about the current scene while it still exists, and about the cleared project once
// the list is empty.
void TKProject::cleanup() {
    if (TKSlide* current = getCurrentSlide())
        notify(&TKProjectObserver::currentSceneLeaving, *this, *current);
    m_slides.clear();
    notify(&TKProjectObserver::projectCleared, *this);
    // The guard keeps an empty path from reaching a call that deletes a whole folder tree.
    if (!m_workFolder.empty())
        deleteFolderTree(m_workFolder);
}

} // namespace sc
