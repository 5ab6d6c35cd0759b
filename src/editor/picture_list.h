// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

namespace sc {

// Largest width and height a picture becomes a scene at.
inline constexpr int kPictureListSide = 2000;
// Largest decoded size of a listed picture, in bytes of pixels: larger
// files are refused before they are decoded.
inline constexpr int64_t kPictureDecodeLimit = int64_t(256) << 20;

// One picture chosen for new scenes: its full path (of any length) and its
// size fitted into 2000 x 2000.
struct PictureEntry {
    std::string path;
    int width = 0;
    int height = 0;
};

// The picture of a file; a null image when it cannot be decoded, is empty,
// or would take more than kPictureDecodeLimit (refused before decoding).
QImage readListedPicture(const std::string& path);
// The open dialog's filter of picture files.
QString pictureFileFilter();

// The size a picture file is listed with: its size fitted into 2000 x 2000;
// 0 x 0 when the file cannot be decoded, is empty, or would take more than
// kPictureDecodeLimit.
QSize listedPictureSize(const std::string& path);

// The largest width and the largest height over the entries, taken
// separately; 0 x 0 when there are none.
QSize largestPictureSize(const std::vector<PictureEntry>& entries);

// "w x h" as the pages show sizes ("1200x900"); empty for 0 x 0.
QString pictureSizeText(QSize size);

// The name of a new movie from what was typed: trimmed and cleaned of the
// characters a file name cannot hold, whether typed or pasted; fallback when
// nothing is left or the rest is "." or "..".
QString newMovieName(const QString& typed, const QString& fallback);

// The scene new scenes are placed before or after: the selected scene with
// the highest index, else the last scene; -1 without scenes.
int insertReferenceIndex(const std::vector<int>& selectedIndices, int sceneCount);

} // namespace sc
