// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reelcast/frame_finish.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc::reelcast {

// One rectangle of a frame record: right and bottom exclusive; offset and
// size of its pixels in the record's inflated block (0 in key records, whose
// rectangles only say where the picture changed).
struct FrameRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t offset = 0;
    int32_t size = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

struct FrameRecord {
    static constexpr uint8_t kKey = 0;
    static constexpr uint8_t kDelta = 1;
    static constexpr uint8_t kRawPixels = 1;

    uint8_t kind = kKey;
    // Movie frame at which the picture starts showing.
    double time = 0;
    int32_t offset = 0; // of the block in the data file
    int32_t size = 0;   // compressed size + 8; 0: no block
    uint8_t format = kRawPixels;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<FrameRect> rects;
};

// The converter's store of recorded pictures: the data file base + ".sc60"
// holds blocks [uint32 raw size][uint32 compressed size][zlib] of 32-bit
// pixels (rows top-down, blue first, alpha 255): a whole picture in a key
// block, the changed rectangles one after another in a delta block. The index
// file base + ".sc60h" is a stream file with the header "SC60H", 7, 1, 0 and
// the records. Times count movie frames.
//
// A picture equal to the one it would be stored against is not stored; a key
// picture is stored when the area changed since the last key picture exceeds
// 19% of a 1024 x 768 screen. Every count and size read from a file is
// checked before anything is allocated. One thread uses a store at a time.
// Blocks are only ever appended, so the data file never needs compacting.
class TVideoData {
public:
    explicit TVideoData(std::filesystem::path base);
    ~TVideoData();
    TVideoData(const TVideoData&) = delete;
    TVideoData& operator=(const TVideoData&) = delete;

    std::filesystem::path dataFile() const;
    std::filesystem::path indexFile() const;

    const std::vector<FrameRecord>& records() const { return m_records; }
    int32_t extraFrames() const { return m_extraFrames; }
    void setExtraFrames(int32_t frames) { m_extraFrames = frames; }

    // Appends a picture (pixel format 1, raw pixels) shown from `time` on,
    // stored against record baseIndex (-1: the last). A picture that changes
    // nothing is not stored and succeeds.
    bool addFrame(const QImage& bitmap, int baseIndex, double time);

    bool loadIndex();
    bool saveIndex();

    // Frames the recording lasts: round(time of the last record) (at least
    // 1) plus the extra frames; extra + 1 without records.
    int32_t timeCount() const;
    // Record shown at frame t: the first with time(i) <= t < time(i + 1),
    // else the last.
    int recordAtTime(int t) const;
    bool getFrameAtTime(QImage& bitmap, int t);
    // The picture of a record cropped, watermarked and padded by the finish;
    // an empty picture for an index outside the records.
    bool getFrame(QImage& bitmap, int index);
    // The picture of a record as recorded.
    bool buildFrame(QImage& bitmap, int index);
    void setFinish(const FrameFinish& finish) { m_finish = finish; }
    const FrameFinish& finish() const { return m_finish; }

    bool openDataFile(bool forWriting);
    void closeDataFile();

    const std::string& error() const { return m_error; }

private:
    bool fail(const std::string& text);
    bool readBlock(const FrameRecord& rec, std::vector<uint8_t>& content);
    bool appendBlock(FrameRecord& rec, const uint8_t* content, size_t size);
    bool keyNeeded(int base, const QImage& bitmap) const;
    int64_t changedAreaSinceKey(int index) const;

    std::filesystem::path m_base;
    int32_t m_extraFrames = 0;
    std::vector<FrameRecord> m_records;
    int m_fd = -1;
    bool m_writable = false;
    int64_t m_dataEnd = 0;
    QImage m_lastBuilt;
    int m_lastIndex = -1;
    FrameFinish m_finish;
    std::string m_error;
    std::vector<uint8_t> m_content;
};

} // namespace sc::reelcast
