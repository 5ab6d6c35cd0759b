// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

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
    const std::vector<std::filesystem::path>& files() const { return m_files; }

    int64_t movieLength() const { return m_movieLength; }
    void setMovieLength(int64_t frames) { m_movieLength = frames; }

    // 138 x 104, all transparent black after construction. A picture of
    // another size is scaled to 138 x 104 when packed.
    QImage& thumbnail() { return m_thumbnail; }
    const QImage& thumbnail() const { return m_thumbnail; }
    void setThumbnail(const QImage& picture) { m_thumbnail = picture; }

    // Text of the last failure; empty after a success.
    const std::string& errorText() const { return m_errorText; }

    // Writes the container. The target is replaced only when the whole file
    // was written, so a failure leaves an existing target intact. The file
    // list is kept.
    bool pack(const std::filesystem::path& target);

    // Extracts every record into `folder` (created when missing; its parent
    // must exist). Files of the same name are overwritten; on a failure the
    // files extracted before it stay.
    bool unpack(const std::filesystem::path& source, const std::filesystem::path& folder);

    // Reads only the header: kReadMovieLength fills movieLength(),
    // kReadThumbnail fills thumbnail(). True when the file carries the current
    // magic; an older pack gives false with an empty error text.
    bool readHeader(const std::filesystem::path& source, int what);

private:
    bool fail(const std::string& text);

    std::vector<std::filesystem::path> m_files;
    int64_t m_movieLength = 0;
    QImage m_thumbnail;
    std::string m_errorText;
};

} // namespace sc
