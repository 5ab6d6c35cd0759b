// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "common/frame_record.h"
#include "common/typed_stream.h"
#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class FrameBlockDeflater;
class KeyBlockDeflater;

// The frame store of one scene: records on the frame timeline (30 per
// second) whose pictures are zlib blocks appended to the data file
// fileName() + ".sc60". Key records hold a whole picture, changed-rectangle
// records only the rectangles that differ from the picture before. The index
// of records lives in memory and is written into a typed stream: the scene's
// record, or for a recording the index file fileName() + ".sc60h".
//
// Failing operations return the error (and an empty picture where one is
// asked for); the records stay as they were. A store is used by one thread
// at a time and takes no locks.
class TKFMFile {
public:
    TKFMFile();
    ~TKFMFile();
    TKFMFile(const TKFMFile&) = delete;
    TKFMFile& operator=(const TKFMFile&) = delete;

    // A store of a scene without recording: one empty record.
    static std::unique_ptr<TKFMFile> createEmpty();

    // --- names ---
    const std::string& fileName() const { return m_fileName; }
    void setFileName(const std::string& base) { m_fileName = base; }
    std::string dataFilePath() const { return m_fileName + ".sc60"; }
    std::string indexFilePath() const { return m_fileName + ".sc60h"; }

    // --- fields ---
    uint8_t pixelFormat() const { return m_pixelFormat; }
    void setPixelFormat(uint8_t format) { m_pixelFormat = format; }
    bool isEmptyMovie() const { return m_isEmptyMovie; }
    int32_t extraFrames() const { return m_extraFrames; }
    // Kept at most at the longest length the index reader accepts.
    void setExtraFrames(int32_t frames);
    int32_t savedExtraFrames() const { return m_savedExtraFrames; }
    void setSavedExtraFrames(int32_t frames) { m_savedExtraFrames = frames; }
    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    int32_t lastExportWidth() const { return m_lastExportWidth; }
    int32_t lastExportHeight() const { return m_lastExportHeight; }
    void setLastExportSize(int32_t w, int32_t h) {
        m_lastExportWidth = w;
        m_lastExportHeight = h;
    }
    const std::vector<TKFrameRecord>& records() const { return m_records; }
    std::vector<TKFrameRecord>& records() { return m_records; }
    const std::vector<int32_t>& frameTable() const { return m_frameTable; }
    void clearFrameTable() { m_frameTable.clear(); }
    const QImage& cachedPicture() const { return m_cachedPicture; }
    int cachedIndex() const { return m_cachedIndex; }

    // --- appending ---
    // Appends picture P starting at `time` in `format` (0 palette, 1 raw):
    // a key record or a changed-rectangle record by the key rule. A picture
    // equal to the last one adds nothing (and succeeds).
    Status addFrame(const QImage& picture, uint8_t format, double time);
    // A recording appends pictures while the screen keeps changing: its
    // changed-rectangle blocks are deflated at the fastest level. The blocks
    // are ordinary zlib streams either way and read the same.
    void setFastCompression(bool on) { m_fastCompression = on; }
    // Appends a key record whose block is the compressed block of a
    // compressed bitmap file, copied without decoding. False (nothing
    // appended) when the file is missing or malformed.
    Status addFrameFromFile(const std::filesystem::path& file, int time);
    // Appends an empty record at getLength(); answers its index.
    int addEmptyFrame();

    // --- decoding ---
    // Decodes record `index` and caches it. An index outside the records
    // gives a null picture and true, leaving the cache alone; a failed decode
    // gives a null picture and false.
    Status getFrame(QImage& picture, int index);
    void clearCache();
    // Drops everything the store keeps in memory between uses: the decoded
    // picture, the encoder state that lets the next key record copy the
    // unchanged bands of the last one, and the block buffers (for a full-HD
    // take several tens of megabytes). Nothing stored changes; the next
    // append or decode starts afresh.
    void releaseMemory();

    // --- timeline ---
    int count() const { return int(m_records.size()); }
    int getFrameCount() const { return m_records.empty() ? 1 : count(); }
    int getLength() const;
    void setLength(int frames);
    // A record's time; 1.0 without records or for an index outside them.
    double getFrameTime(int index) const;
    int getFrameStart(int index) const;
    // Nothing without records or for an index outside them.
    void setFrameTime(int index, double time);
    void getFrameRange(int index, int& first, int& last) const;
    // Record shown at frame `frame` (1-based); with `rebuild` by a linear
    // search after dropping the frame table, else through the table.
    int frameIndexAt(int frame, bool rebuild = false);
    int findFrameAt(int frame) const;
    void getFrameSizeAt(int frame, int& width, int& height) const;
    void getFirstFrameSize(int& width, int& height) const;
    bool isLastFrameBlank() const;

    // --- data file ---
    Status openDataFile(bool write);
    void closeDataFile();
    bool dataFileOpen() const { return m_fd >= 0; }
    bool dataFileWritable() const { return m_fd >= 0 && m_dataFileWritable; }

    // --- index ---
    // Appends the records of an index read from the stream. A truncated or
    // malformed index gives false and appends nothing.
    Status readIndex(TKStream& stream);
    void writeIndex(TKStream& stream) const;
    // Compacts (a failed compaction only leaves the dead blocks), writes the
    // index file and closes the data file.
    Status saveIndex();
    // Takes over the recording at base path `base`: reads its index file,
    // moves its data file to this store's data file name and deletes the
    // index file. On failure nothing changes and the recording's files stay.
    Status loadFromFile(const std::string& base);

    // --- editing ---
    // Gives record `index` a new picture: the record is encoded again against
    // the one before it (a key record when there is none or its size
    // differs), and unless `noFollow` the record after it is encoded against
    // the new picture so that it still shows its own. A null picture makes
    // the record empty. A store without records takes the picture as its
    // first record at frame 1. Every new encoding is complete before a
    // record is replaced: on failure the records are as before.
    Status replaceFrame(const QImage& picture, int index, bool noFollow = false);
    // Removes record `index`; the record after it is encoded against the one
    // before, and the previous record shows for the removed one's time.
    // False (nothing changed) when the index is outside the records or a
    // picture cannot be decoded or encoded.
    Status deleteFrame(int index);
    // Removes frames `first` to `last` of the timeline. Without `shift` the
    // range shows the picture shown just before it; with `shift` the frames
    // are cut out and every later record starts that many frames earlier.
    Status deleteTimeRange(int first, int last, bool shift);
    // Rewrites the data file with the blocks of the live records only, in
    // record order. The copy is written beside the data file and replaces
    // it only when complete; on failure the data file, the offsets and
    // modified() stay as they were. Nothing when modified() is false.
    Status compact();
    // Keeps every record's time and the extra frames, and brings them back.
    void saveTimes();
    void restoreTimes();
    // Empties every record's cached SWF parts.
    void clearSpriteCaches();

    // Steps of compact() at which a test makes it fail.
    enum class CompactStep { None, CreateCopy, ReadBlock, WriteBlock, Commit };
    void failCompactAtForTesting(CompactStep step) { m_compactFault = step; }

    // --- building blocks of the record encodings ---
    // Encodes `picture` as record `rec`'s key block and appends it; sets
    // kind, offset, size, width and height (the rectangles are the caller's).
    Status writeKeyBlock(TKFrameRecord& rec, const QImage& picture);
    // Encodes the given rectangles of `picture` as `rec`'s changed-rectangle
    // block and appends it; sets kind, rects with their payloads, offset,
    // size, width and height. No rectangles give no block (size 0).
    Status writeDeltaBlock(TKFrameRecord& rec, const QImage& picture, const RectsArray& changed);
    // Reads and inflates at least the first `needed` bytes (all when -1) of
    // a record's block into `content`; answers R through `contentSize`.
    Status readBlock(const TKFrameRecord& rec, std::vector<uint8_t>& content,
                     int64_t* contentSize = nullptr, int64_t needed = -1);

private:
    // The failure as an error value.
    Status fail(ErrorKind kind, const std::string& text);
    Status fail(const Status& status);
    Status decodeFrame(QImage& picture, int index);
    Status decodeKey(const TKFrameRecord& rec, QImage& picture);
    Status paintChanged(const TKFrameRecord& rec, QImage& picture);
    bool needsKeyFrame(const QImage& picture) const;
    // Appends the block in m_blockBuffer of `blockSize` bytes (when -1, the
    // block compressed from m_contentBuffer) and sets the record's offset and
    // size.
    Status finishBlock(TKFrameRecord& rec, int64_t blockSize = -1);
    Status appendBytes(const uint8_t* data, size_t size, int64_t& offset);
    Status readRaw(int64_t offset, void* out, size_t size);
    // Reads a record's block into m_blockBuffer and checks its header;
    // answers R and the zlib stream's bytes.
    Status loadBlock(const TKFrameRecord& rec, int64_t& contentSize, const uint8_t*& stream,
                     size_t& streamSize);
    Status parseIndex(TKStream& stream, std::vector<TKFrameRecord>& records, uint8_t& pixelFormat,
                      int32_t& extraFrames);
    // Makes m_cachedPicture the picture of the last record.
    Status cacheLastPicture();
    // Editing steps (frame_store_edit.cpp).
    // Encodes `picture` into `rec` (a fresh copy of the record it replaces)
    // against `previous`, the picture of the record before (null when none).
    Status encodeRecord(TKFrameRecord& rec, const QImage& picture, const QImage& previous);
    // The picture a freshly encoded record decodes to.
    Status storedPicture(TKFrameRecord& rec, const QImage& previous, const QImage& picture,
                         QImage& out);
    // Removes records first..last (an empty range removes nothing) and
    // encodes the record after them against the record before them.
    Status removeRecords(int first, int last);

    std::string m_fileName;
    uint8_t m_pixelFormat = 1;
    bool m_isEmptyMovie = false;
    int32_t m_extraFrames = 0;
    int32_t m_savedExtraFrames = 0;
    std::vector<TKFrameRecord> m_records;
    int m_fd = -1;
    bool m_dataFileWritable = false;
    int64_t m_dataSize = 0; // end of the open data file
    QImage m_cachedPicture;
    int m_cachedIndex = -1;
    bool m_modified = false;
    std::vector<int32_t> m_frameTable;
    int32_t m_lastExportWidth = 0;
    int32_t m_lastExportHeight = 0;
    CompactStep m_compactFault = CompactStep::None;
    bool m_fastCompression = false;

    // Reused between blocks so appends do not allocate picture-sized buffers.
    std::unique_ptr<FrameBlockDeflater> m_deflater;
    std::unique_ptr<KeyBlockDeflater> m_keyBands;
    std::vector<uint8_t> m_blockBuffer;
    std::vector<uint8_t> m_contentBuffer;
};

} // namespace sc
