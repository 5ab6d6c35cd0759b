// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "flash/swf_movie.h"
#include "flash/swf_records.h"

#include <QImage>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sc {

class FCTPlaceObject2;
class FDTDefineBitsLosslessBase;
class TKStream;

// The movie the program builds: a tag list with the stage size, frame rate,
// compression and JPEG quality, and helpers that turn pictures and simple
// geometry into finished characters in one call. Helpers add what they make
// to the movie in definition order and return the character ID (0 when
// nothing was added).
//
// Coordinates are pixels (the helpers multiply by 20); shape colours are
// 0xAARRGGBB values whose alpha byte is ignored, the fill's alpha being a
// separate argument; rectangles are left, top, right, bottom.
//
// Problems that do not stop the build (a missing sound file, a bad cache, a
// cache file that cannot be written) are collected in errors() for the
// build's progress window; the picture or sound in question is re-encoded,
// or left out together with whatever refers to it.
class TKMovie : public FObjCollection {
public:
    // Frame rate of the program's timelines, which the sound streams follow.
    static constexpr int kProgramFrameRate = 30;

    TKMovie() = default;

    bool compressed() const { return m_compressed; }
    void setCompressed(bool compressed) { m_compressed = compressed; }
    int jpegQuality() const { return m_jpegQuality; }
    void setJpegQuality(int quality) { m_jpegQuality = quality; }
    int frameRate() const { return m_frameRate; }
    void setFrameRate(int fps) { m_frameRate = fps; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

    // Non-fatal problems of the build, in the order they happened.
    const std::vector<std::string>& errors() const { return m_errors; }
    void reportError(std::string message) { m_errors.push_back(std::move(message)); }

    // ---- bitmaps ----

    // A DefineShape3 showing bitmap `bitmapId` at (x, y) at its own size
    // (one bitmap pixel on one stage pixel). Bitmap 0 gives a plain clip
    // rectangle.
    uint16_t addBitmapRectShape(int x, int y, int width, int height, uint16_t bitmapId);
    // A 32-bit picture with alpha (DefineBitsLossless2) and its rectangle.
    uint16_t addBitmap32(const QImage& bitmap, int x, int y, bool colorKey);
    // A JPEG picture at jpegQuality() (DefineBitsJPEG2) and its rectangle.
    // The JPEG bytes also go to the cache file and/or replace the content of
    // the cache stream when given.
    uint16_t addBitmapJPEG(const QImage& bitmap, int x, int y, const std::string& cacheFileName,
                           bool grey, TKStream* cacheStream);
    // A JPEG picture from a cache: the stream (whole) when given, else the
    // file. A cache that is missing, not a JPEG file or not of the given
    // size is reported; then the picture is encoded from `fallback` (which
    // rewrites the cache) when given, else 0.
    uint16_t addJPEGFromCache(int width, int height, int x, int y, const std::string& cacheFileName,
                              TKStream* cacheStream, const QImage* fallback = nullptr,
                              bool grey = false);
    // The picture reduced to 256 colours (DefineBitsLossless) and its
    // rectangle; caches as addBitmapLossless8.
    uint16_t addBitmap256(const QImage& bitmap, int x, int y, const std::string& cacheFileName,
                          bool grey, TKStream* cacheStream);
    // An 8-bit palette picture (Format_Indexed8 with 1..256 colours) and its
    // rectangle. The cache file receives the colour count and the compressed
    // data; the cache stream gets a record (x, y, width, height, colour count,
    // compressed size, data) appended at its position.
    uint16_t addBitmapLossless8(const QImage& bitmap8, int x, int y,
                                const std::string& cacheFileName, TKStream* cacheStream);
    // A cached 8-bit picture: from the stream at its position (colour count,
    // size, data) when given, else from the file (colour count, data). The
    // data is checked against the size before it is used. A bad cache is
    // reported; then the picture is re-encoded from `fallback` at (x, y)
    // when given (addBitmap256, rewriting a cache file; a cache stream is
    // left at its end for its owner to rebuild), else 0 is returned.
    uint16_t addLosslessFromCache(int width, int height, int x, int y,
                                  const std::string& cacheFileName, TKStream* cacheStream,
                                  const QImage* fallback = nullptr, bool grey = false);
    // The next record of a cache stream (x, y, width, height, then as
    // addLosslessFromCache). A bad record is reported, 0 is returned and the
    // stream is left at its end, since the records after it cannot be found;
    // the owner then adds its pictures afresh.
    uint16_t addLosslessFromStream(TKStream& stream);

    // A DefineButton2 from up to four pictures (null images are missing);
    // a missing picture reuses the shape of the state before it, and a state
    // with no picture at or before it gets no record.
    uint16_t addImageButton(const QImage& up, const QImage& over, const QImage& down,
                            const QImage& hit, int x, int y, uint16_t depth);

    // ---- shapes ----

    uint16_t addRectangleShape(const PixelRect& rect, int lineWidth, uint32_t fillColor,
                               uint8_t fillAlpha, uint32_t lineColor);
    uint16_t addEllipseShape(const PixelRect& rect, int lineWidth, uint32_t fillColor,
                             uint8_t fillAlpha, uint32_t lineColor);
    // The outer rectangle filled with the ellipse left out.
    uint16_t addEllipseHoleShape(const PixelRect& ellipseRect, int lineWidth, uint32_t fillColor,
                                 uint8_t fillAlpha, uint32_t lineColor, const PixelRect& outerRect);
    // The outer rectangle filled with the inner rectangle left out; the outer
    // path reaches 10 pixels beyond outerRect at the left and top.
    uint16_t addFrameShape(const PixelRect& innerRect, int lineWidth, uint32_t fillColor,
                           uint8_t fillAlpha, uint32_t lineColor, const PixelRect& outerRect);

    // ---- placements ----

    // A PlaceObject2 of the character (or, for ID 0, a move of the depth).
    FCTPlaceObject2* addPlaceObject(uint16_t characterId, std::optional<FMatrix> matrix,
                                    std::optional<FCXFormWAlpha> cxform, uint16_t depth);
    // The character at the depth with an identity matrix (a bare move for 0).
    FCTPlaceObject2* placeCharacter(uint16_t characterId, uint16_t depth);

    // ---- sound ----

    // A sprite that streams the MP3 file, one block of frames per timeline
    // frame after an empty first frame, bound to the class "sctts"; with
    // withEndLabel it ends with the label "p" and one more frame. 0 when the
    // file does not exist; 0 and an error line when it holds no MP3 audio.
    uint16_t addMP3StreamSprite(const std::filesystem::path& fileName, bool withEndLabel);

    // ---- pictures shared by content ----

    // The bitmaps added through addSharedBitmap256 (bitmap_batch.h) by a key
    // of their content, and the rectangle shapes made of them by place.
    struct SharedPictures {
        struct Place {
            uint16_t bitmap = 0;
            int x = 0;
            int y = 0;
            auto operator<=>(const Place&) const = default;
        };
        std::unordered_multimap<uint64_t, const FDTDefineBitsLosslessBase*> bitmaps;
        std::map<Place, uint16_t> shapes;
    };
    SharedPictures& sharedPictures() { return m_sharedPictures; }

    // ---- saving ----

    // Saves with the movie's size, frame rate and compression. Sounds whose
    // file is missing are reported and left out together with the
    // StartSound tags that name them. Answers as FObjCollection::saveToFile.
    Status saveToFile(const std::filesystem::path& fileName);
    // The same bytes, never compressed, replacing the stream's content.
    Status saveToStream(TKStream& stream);
    using FObjCollection::saveToBuffer;
    using FObjCollection::saveToFile;

private:
    // Reads every sound file; the missing and unreadable ones are reported
    // and left out with the StartSound tags that name them.
    void prepareSounds();

    bool m_compressed = false;
    int m_jpegQuality = 0;
    int m_frameRate = 0;
    int m_width = 0, m_height = 0;
    std::vector<std::string> m_errors;
    SharedPictures m_sharedPictures;
};

} // namespace sc
