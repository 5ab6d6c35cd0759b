// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of a frame store's records, the compaction of its data file and the
// timing snapshot.
#include "common/bitmap.h"
#include "common/frame_store.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace sc {

namespace {

// A record to be encoded again in place of `r`: its timing, format and size,
// no block, no rectangles and no SWF parts.
TKFrameRecord shellOf(const TKFrameRecord& r) {
    TKFrameRecord s;
    s.kind = r.kind;
    s.time = r.time;
    s.format = r.format;
    s.width = r.width;
    s.height = r.height;
    s.savedTime = r.savedTime;
    return s;
}

void clearSwfParts(TKFrameRecord& r) {
    r.swfCache.clear();
    r.swfPartCount = 0;
    r.swfPreviousPlaced = false;
    r.swfReference = TKFrameRecord::kSwfOnNothing;
}

} // namespace

Status TKFMFile::encodeRecord(TKFrameRecord& rec, const QImage& source, const QImage& previous) {
    const QImage picture = toBitmapFormat(source);
    if (isEmptyBitmap(picture)) {
        // No picture: an empty record, which shows nothing.
        rec.kind = TKFrameRecord::kKey;
        rec.offset = 0;
        rec.size = 0;
        rec.width = 0;
        rec.height = 0;
        rec.rects.clear();
        return {};
    }
    if (!bitmapSizeAllowed(picture.width(), picture.height()))
        return fail(ErrorKind::TooLarge, "Frame picture size out of range");
    const bool previousFits = !isEmptyBitmap(previous) && previous.size() == picture.size();
    const bool key = rec.kind == TKFrameRecord::kKey || rec.width != picture.width() ||
                     rec.height != picture.height() || !previousFits;
    RectsArray changed;
    if (previousFits)
        findChangedRects(previous, picture, changed);
    if (!key)
        return writeDeltaBlock(rec, picture, changed);

    // A key record's rectangles say where it differs from the picture before;
    // the whole picture when nothing can be compared or nothing differs, so
    // that the SWF export still writes it.
    std::vector<TKFrameRect> rects;
    if (changed.empty())
        rects.push_back({0, 0, picture.width(), picture.height(), 0, 0, false});
    for (const PixelRect& c : changed)
        rects.push_back({c.left, c.top, c.right, c.bottom, 0, 0, false});
    if (Status s = writeKeyBlock(rec, picture); !s)
        return s;
    rec.rects = std::move(rects);
    return {};
}

Status TKFMFile::storedPicture(TKFrameRecord& rec, const QImage& previous, const QImage& picture,
                               QImage& out) {
    if (rec.isEmpty()) {
        out = QImage();
        return {};
    }
    // Raw pixels store the picture exactly; palette blocks store its
    // 256-colour reduction, which only a decode gives.
    if (rec.format == TKFrameRecord::kFormatRaw) {
        out = toBitmapFormat(picture);
        return {};
    }
    if (rec.kind == TKFrameRecord::kKey)
        return decodeKey(rec, out);
    out = previous;
    return paintChanged(rec, out);
}

Status TKFMFile::removeRecords(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    const int next = last + 1;
    const bool reencode = next >= first && next < count();
    TKFrameRecord rebuilt;
    if (reencode) {
        QImage picture;
        QImage previous;
        if (Status s = getFrame(picture, next); !s)
            return s;
        if (first > 0) {
            if (Status s = getFrame(previous, first - 1); !s)
                return s;
        }
        rebuilt = shellOf(m_records[size_t(next)]);
        if (Status s = encodeRecord(rebuilt, picture, previous); !s)
            return s;
    }

    if (reencode)
        m_records[size_t(next)] = std::move(rebuilt);
    if (first <= last)
        m_records.erase(m_records.begin() + first, m_records.begin() + last + 1);
    // The SWF parts of the record after the re-encoded one sit on top of its
    // sprite, which the next export makes anew.
    if (reencode && first + 1 < count())
        clearSwfParts(m_records[size_t(first + 1)]);
    clearCache();
    m_frameTable.clear();
    m_modified = true;
    return {};
}

Status TKFMFile::replaceFrame(const QImage& source, int index, bool noFollow) {
    if (m_records.empty() && index == 0)
        return addFrame(source, TKFrameRecord::kFormatRaw, 1.0);
    if (index < 0 || index >= count())
        return fail(ErrorKind::Missing,
                    "Frame record " + std::to_string(index) + " does not exist");
    const QImage picture = toBitmapFormat(source);

    // Everything that depends on the old pictures is decoded first.
    QImage previous;
    QImage following;
    if (index > 0) {
        if (Status s = getFrame(previous, index - 1); !s)
            return s;
    }
    const bool follow = !noFollow && index + 1 < count();
    if (follow) {
        if (Status s = getFrame(following, index + 1); !s)
            return s;
    }

    TKFrameRecord rec = shellOf(m_records[size_t(index)]);
    if (Status s = encodeRecord(rec, picture, previous); !s)
        return s;
    TKFrameRecord next;
    if (follow) {
        // The following record keeps showing its own picture, now encoded
        // against the new one.
        QImage stored;
        if (Status s = storedPicture(rec, previous, picture, stored); !s)
            return s;
        next = shellOf(m_records[size_t(index + 1)]);
        if (Status s = encodeRecord(next, following, stored); !s)
            return s;
    }

    m_records[size_t(index)] = std::move(rec);
    if (follow)
        m_records[size_t(index + 1)] = std::move(next);
    const int after = follow ? index + 2 : index + 1;
    if (after < count())
        clearSwfParts(m_records[size_t(after)]);
    clearCache();
    m_modified = true;
    return {};
}

Status TKFMFile::deleteFrame(int index) {
    const int n = count();
    if (index < 0 || index >= n)
        return fail(ErrorKind::Missing,
                    "Frame record " + std::to_string(index) + " does not exist");
    int64_t extra = m_extraFrames;
    // The previous record shows for the removed last one's time as well.
    if (index == n - 1 && n > 1)
        extra += int64_t(getFrameStart(index)) - getFrameStart(index - 1);
    const double firstTime = m_records.front().time;
    if (Status s = removeRecords(index, index); !s)
        return s;
    m_extraFrames = int32_t(std::clamp<int64_t>(extra, 0, INT32_MAX));
    // The record that follows the first one starts where it did.
    if (index == 0 && n > 1)
        m_records.front().time = firstTime;
    return {};
}

Status TKFMFile::deleteTimeRange(int first, int last, bool shift) {
    const int length = getLength();
    const int a = std::max(first, 1);
    const int b = std::min(last, length);
    if (b < a)
        return {};
    const int n = b - a + 1;
    auto shownAt = [this](int frame) {
        for (int k = count() - 1; k >= 0; --k)
            if (getFrameStart(k) <= frame)
                return k;
        return -1;
    };
    int i = shownAt(a);
    int j = shownAt(b);

    if (i == j) {
        // The range lies inside the span of one record.
        if (!shift)
            return {};
        if (i == count() - 1) {
            m_extraFrames = std::max(m_extraFrames - n, 1);
            clearCache();
            return {};
        }
        if (i >= 0 && getFrameStart(i) == a && getFrameStart(i + 1) == b + 1) {
            // The range is the record's whole span: the record goes.
            if (Status s = removeRecords(i, i); !s)
                return s;
            --i;
        }
        for (int k = i + 1; k < count(); ++k)
            m_records[size_t(k)].time -= n;
        m_frameTable.clear();
        clearCache();
        return {};
    }

    const bool toEnd = b == length;
    if (i >= 0 && getFrameStart(i) == a)
        --i; // record i lies inside the range
    if (toEnd)
        ++j; // so does record j, up to the end
    // The records inside go; the record shown at b keeps its picture,
    // encoded against record i.
    if (Status s = removeRecords(i + 1, j - 1); !s)
        return s;
    if (a == 1 && toEnd) {
        m_extraFrames = 0;
        m_frameTable.clear();
        m_modified = true;
        return {};
    }

    const int r = toEnd ? i : i + 1;
    const bool haveR = r >= 0 && r < count();
    if (a == 1) {
        if (haveR) {
            if (count() == 1)
                m_extraFrames = std::max(m_extraFrames - (b - getFrameStart(r) + 1), 1);
            m_records[size_t(r)].time = 1.0;
        }
    } else if (haveR && r == count() - 1 && !toEnd) {
        m_extraFrames = std::max(m_extraFrames - (b - getFrameStart(r) + 1), 1);
        m_records[size_t(r)].time = double(b) + 1.0;
    } else if (toEnd) {
        setLength(length - n);
    } else if (haveR) {
        m_records[size_t(r)].time = double(b) + 1.0;
    }

    if (shift && count() > 1)
        for (int k = std::max(i + 1, 0); k < count(); ++k)
            m_records[size_t(k)].time = std::max(m_records[size_t(k)].time - n, 1.0);
    m_frameTable.clear();
    m_modified = true;
    clearCache();
    return {};
}

Status TKFMFile::compact() {
    if (!m_modified)
        return {};
    const std::string path = dataFilePath();
    const bool hasBlocks = std::any_of(m_records.begin(), m_records.end(),
                                       [](const TKFrameRecord& r) { return r.size > 0; });
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (hasBlocks)
            return fail(ErrorKind::Missing,
                        "Cannot compact frame data \"" + path + "\": the file is missing");
        m_modified = false;
        return {};
    }
    auto failed = [&](const std::string& why) {
        return fail(ErrorKind::Io, "Cannot compact frame data \"" + path + "\": " + why);
    };

    AtomicFile copy(path);
    if (!copy.isOpen() || m_compactFault == CompactStep::CreateCopy)
        return failed(copy.status() ? "cannot create the copy" : copy.status().message());
    std::vector<int64_t> offsets(m_records.size());
    std::vector<uint8_t> block;
    int64_t end = 0;
    for (size_t k = 0; k < m_records.size(); ++k) {
        const TKFrameRecord& rec = m_records[k];
        offsets[k] = end;
        if (rec.size <= 0)
            continue;
        block.resize(size_t(rec.size));
        if (m_compactFault == CompactStep::ReadBlock)
            return failed("cannot read a block");
        if (Status read = readRaw(rec.offset, block.data(), block.size()); !read)
            return failed(read.message());
        if (m_compactFault == CompactStep::WriteBlock || !copy.write(block))
            return failed(copy.status() ? "cannot write a block" : copy.status().message());
        end += rec.size;
    }
    // Until the copy replaces the data file, the old offsets stay right.
    if (m_compactFault == CompactStep::Commit)
        return failed("cannot replace the data file");
    if (Status committed = copy.commit(); !committed)
        return failed(committed.message());
    closeDataFile();
    for (size_t k = 0; k < m_records.size(); ++k)
        m_records[k].offset = offsets[k];
    m_modified = false;
    return {};
}

void TKFMFile::saveTimes() {
    for (TKFrameRecord& rec : m_records)
        rec.savedTime = rec.time;
    m_savedExtraFrames = m_extraFrames;
}

void TKFMFile::restoreTimes() {
    for (TKFrameRecord& rec : m_records)
        rec.time = rec.savedTime;
    m_extraFrames = m_savedExtraFrames;
    m_frameTable.clear();
}

void TKFMFile::clearSpriteCaches() {
    for (TKFrameRecord& rec : m_records)
        clearSwfParts(rec);
}

} // namespace sc
