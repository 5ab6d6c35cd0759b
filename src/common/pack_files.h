// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class AtomicFile;

// The project file container (".psc"): joins files into one file and splits
// it again. Layout, little-endian:
//   19 bytes magic "MORVEKSHOWCRAFTER01"
//   int64 movie length
//   138 x 104 x 4 thumbnail bytes (B, G, R, A; rows top to bottom)
//   records up to the end of the file: int64 name length n, n bytes of the
//   bare file name in stored 8-bit text, int64 data size s, s bytes of data.
// Older files start with "MORVEK SHOW CRAFTER" and have no movie length and
// no thumbnail: their first record follows the magic. Both are read, only the
// current form is written. Nothing is compressed here.
class TPackFiles {
public:
    static constexpr int kThumbnailWidth = 138;
    static constexpr int kThumbnailHeight = 104;
    static constexpr int64_t kThumbnailBytes = int64_t(kThumbnailWidth) * kThumbnailHeight * 4;
    static constexpr int64_t kMagicSize = 19;
    static constexpr int64_t kRecordsOffset = kMagicSize + 8 + kThumbnailBytes; // 57,435
    // Longest record name accepted when unpacking.
    static constexpr int64_t kMaxNameLength = 255;

    static const char kMagic[];    // "MORVEKSHOWCRAFTER01"
    static const char kOldMagic[]; // "MORVEK SHOW CRAFTER"

    // What readHeader() reads.
    enum HeaderPart { kReadMovieLength = 1, kReadThumbnail = 2 };

    TPackFiles();

    // Appends a path to pack; nothing is opened yet. A path added twice is
    // packed twice.
    void addFile(const std::filesystem::path& path);
    // Appends the first `length` bytes of a file that may grow meanwhile (a
    // frame store being appended to); a file shorter than that fails.
    void addFile(const std::filesystem::path& path, int64_t length);
    // Appends a record of bytes held in memory under a bare file name.
    void addData(const std::string& name, std::vector<uint8_t> bytes);

    int64_t movieLength() const { return m_movieLength; }
    void setMovieLength(int64_t frames) { m_movieLength = frames; }

    // 138 x 104, all transparent black after construction. A picture of
    // another size is scaled to 138 x 104 when packed.
    QImage& thumbnail() { return m_thumbnail; }
    const QImage& thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QImage& picture) { m_thumbnail = picture; }

    // Writes the container. The target is replaced only when the whole file
    // was written, so a failure leaves an existing target intact. The file
    // list is kept. `cancelled` is asked between chunks; when it answers
    // true packing stops as a failure. A failure's message starts with
    // "Cannot pack files" (or "Cannot extract files" for unpack) and says
    // why, for example "Cannot pack files: cannot write /x/a.psc: No space
    // left on device" or "Cannot extract files: the file is truncated".
    Status pack(const std::filesystem::path& target, const std::function<bool()>& cancelled = {});

    // Extracts every record into `folder` (created when missing; its parent
    // must exist). Files of the same name are overwritten; on a failure the
    // files extracted before it stay.
    Status unpack(const std::filesystem::path& source, const std::filesystem::path& folder);

    // Reads only the header: kReadMovieLength fills movieLength(),
    // kReadThumbnail fills thumbnail(). Ok when the file carries the current
    // magic; an older pack gives Unsupported.
    Status readHeader(const std::filesystem::path& source, int what);

private:
    struct Entry {
        std::filesystem::path path;                       // a file, or
        std::shared_ptr<const std::vector<uint8_t>> data; // bytes in memory
        std::string name;                                 // of in-memory bytes
        int64_t length = -1;                              // -1: the whole file
    };

    static Status fail(ErrorKind kind, const std::string& text);
    Status packEntry(AtomicFile& out, const Entry& entry, const std::function<bool()>& cancelled);

    std::vector<Entry> m_entries;
    int64_t m_movieLength = 0;
    QImage m_thumbnail;
};

} // namespace sc
