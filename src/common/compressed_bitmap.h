// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// Compressed bitmap file (".sc51", ".cap"), little-endian:
//   int32 width, int32 height, int32 N, N bytes of one zlib stream of the
//   width x height x 4 pixel bytes (B, G, R, A; rows top to bottom).
// An empty picture is 0 x 0 with the zlib stream of no bytes. The bytes from
// offset 8 on (N and the stream) are the "compressed block", which the frame
// store copies into its data file unchanged.
// Raw bitmap file (".sc31", read only): int32 width, int32 height, then the
// pixel bytes uncompressed.

// Size of the file header before the compressed block.
constexpr size_t kCompressedBitmapSizeBytes = 8;
// Size of the whole header: width, height and N.
constexpr size_t kCompressedBitmapHeaderBytes = 12;

// The compressed block of a picture: int32 N followed by the N bytes of the
// zlib stream (default level) of its pixels. A null picture gives the block
// of zero pixels.
std::vector<uint8_t> encodeCompressedBlock(const QImage& picture);

// Decodes a compressed block (N, then the stream) of a width x height picture
// from `size` bytes at `data`. Checks the size against kMaxBitmapSide, N
// against the bytes given and the inflated length before anything is
// allocated. A 0 x 0 (or 0 x h) size gives a null picture. Bytes after the
// stream are ignored. On failure returns the error and
// leaves `picture` untouched.
Status decodeCompressedBlock(const uint8_t* data, size_t size, int64_t width, int64_t height,
                             QImage& picture);

// Whole-file forms in memory.
std::vector<uint8_t> encodeCompressedBitmap(const QImage& picture);
Status decodeCompressedBitmap(const uint8_t* data, size_t size, QImage& picture);
Status decodeRawBitmap(const uint8_t* data, size_t size, QImage& picture);

// Writes the compressed file; the target is replaced atomically, so a failure
// leaves any old file intact.
Status saveCompressedBitmap(const QImage& picture, const std::filesystem::path& file);

// Reads a compressed file; the picture takes its size and pixels. On failure
// the picture is untouched.
Status loadCompressedBitmap(QImage& picture, const std::filesystem::path& file);

// Reads a raw (uncompressed) file.
Status loadRawBitmap(QImage& picture, const std::filesystem::path& file);

// Reads only the width and height of either file form. False when the file
// cannot be read, is shorter than 8 bytes or holds a negative size.
Status readBitmapFileSize(const std::filesystem::path& file, int& width, int& height);

// Reads a compressed file's size and its compressed block (the bytes from
// offset 8: N and exactly N stream bytes), for copying into another container
// without decoding. Checks the size caps and that N fits in the file; the
// stream itself is not inflated.
Status readCompressedBitmapBlock(const std::filesystem::path& file, int& width, int& height,
                                 std::vector<uint8_t>& block);

} // namespace sc
