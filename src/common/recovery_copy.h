// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sc {

// A copy of an open project as a project pack (TPackFiles), taken in a
// moment on the thread that edits the project and written later by another
// thread, while the editing goes on.
//
// The records are serialised into memory when the copy is taken. The files
// of the working folder are frozen by a second name in a folder of the copy
// on the same file system: the working folder replaces a file by renaming a
// new one over it, so the second name keeps the version of the moment; a
// file that is only appended to (a frame store) is taken at its length of
// the moment. The folder of the copy goes with the object.
class TRecoveryCopy {
public:
    // frozenFolder: a new empty folder on the working folder's file system.
    explicit TRecoveryCopy(std::filesystem::path frozenFolder = {});
    ~TRecoveryCopy();
    TRecoveryCopy(TRecoveryCopy&& other) noexcept;
    TRecoveryCopy& operator=(TRecoveryCopy&& other) noexcept;
    TRecoveryCopy(const TRecoveryCopy&) = delete;
    TRecoveryCopy& operator=(const TRecoveryCopy&) = delete;

    void setMovieLength(int64_t frames) { m_movieLength = frames; }
    void setThumbnail(const QImage& picture) { m_thumbnail = picture; }
    // A record held in memory.
    void addBytes(const std::string& name, std::vector<uint8_t> bytes);
    // A picture written as a compressed bitmap file by the writing thread
    // (QImage copies share their pixels until one of them changes).
    void addPicture(const std::string& name, const QImage& picture);
    // A file of the working folder, frozen as it is now. Where no second
    // name can be made it is listed as it is and read when written. False
    // when the file cannot be read at all.
    bool addFile(const std::filesystem::path& file);

    // Writes the copy as a project pack to target, replacing it only when
    // complete; `cancelled` is asked between chunks.
    Status write(const std::filesystem::path& target, const std::function<bool()>& cancelled) const;

    // Puts what the copy holds in memory into its folder as files, with the
    // list of its files last, so that the copy outlives its process: a
    // later start finds the folder and writes the copy from it
    // (fromFolder). `note` is kept beside it. An error when a file of the
    // copy lies outside the folder (it could not be frozen) or a file cannot
    // be written.
    Status persist(const std::string& note);
    // The copy a folder of a persisted copy holds, owning that folder; empty
    // when the folder holds none or lacks a file of it.
    static std::optional<TRecoveryCopy> fromFolder(const std::filesystem::path& folder,
                                                   std::string* note = nullptr);
    // The folder stays when the object goes (a copy not written yet).
    void keepFolder() { m_frozenFolder.clear(); }
    // Marks a persisted copy as written: a later start leaves its folder.
    void markWritten();

private:
    enum class Kind { Bytes, Picture, File };
    struct Item {
        Kind kind = Kind::Bytes;
        std::string name;
        std::vector<uint8_t> bytes;
        QImage picture;
        std::filesystem::path file;
        int64_t length = -1;
    };
    void release();

    std::filesystem::path m_frozenFolder;
    int64_t m_movieLength = 0;
    QImage m_thumbnail;
    std::vector<Item> m_items;
};

} // namespace sc
