// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bitmap.h"
#include "common/frame_store.h"
#include "common/palette_bmp.h"
#include "status_assert.h"
#include "test_support.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace sc;
namespace fs = std::filesystem;

namespace {

// A flat picture with a few distinct colours (exact in both pixel formats).
QImage flat(int w, int h, uint32_t colour) {
    QImage img = newBitmap(w, h);
    img.fill(colour);
    return img;
}

// Takes the image by value: the first non-const scanLine call detaches it from shared pixel data,
// so the caller's picture stays as it was. QRect edges are inclusive, so QRect(4, 4, 10, 6) paints
// columns 4 to 13 and rows 4 to 9.
QImage painted(QImage img, const QRect& r, uint32_t colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour;
    return img;
}

// Pixels that deflate hardly at all.
QImage noise(int w, int h, uint32_t seed) {
    QImage img = newBitmap(w, h);
    uint32_t v = seed;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat
            // quickly (the lowest just alternates), so the colour comes from the upper 24 bits.
            v = v * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (v >> 8);
        }
    }
    return img;
}

// Two null pictures count as equal, a null and a real one do not. Rows are compared one at a time
// over width * 4 bytes, alpha included.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

// A store of key, changed, changed records at frames 1, 10 and 20 with 10
// extra frames (length 30).
struct Store {
    // Declared before fm and so destroyed after it: the store goes before its directory does.
    test::TempDir dir;
    TKFMFile fm;
    std::vector<QImage> pictures;

    explicit Store(uint8_t format = TKFrameRecord::kFormatRaw) {
        fm.setFileName((dir.path() / "7").string());
        // Each picture is painted on top of the one before. The two changes cover 60 and 64 of
        // 3,072 pixels, about 4 % together, far below the share that would make a key record.
        QImage p = flat(64, 48, 0xFF2040A0u);
        add(p, format, 1.0);
        p = painted(p, QRect(4, 4, 10, 6), 0xFFE0E000u);
        add(p, format, 10.0);
        p = painted(p, QRect(30, 20, 8, 8), 0xFF00C000u);
        add(p, format, 20.0);
        fm.setExtraFrames(10);
    }
    // Keeps pictures[i] equal to what record i shows. This holds only for a picture that differs
    // from the last one, since an unchanged picture adds no record.
    void add(const QImage& p, uint8_t format, double time) {
        EXPECT_TRUE(test::isOk(fm.addFrame(p, format, time)));
        pictures.push_back(p);
    }
    std::vector<double> times() const {
        std::vector<double> t;
        for (const TKFrameRecord& r : fm.records())
            t.push_back(r.time);
        return t;
    }
};

// Every record decodes to the expected picture, in this store and in a
// fresh store that reads the index back from a stream.
void expectPictures(TKFMFile& fm, const std::vector<QImage>& expected) {
    ASSERT_EQ(fm.count(), int(expected.size()));
    TKStream s;
    fm.writeIndex(s);
    s.setPosition(0);
    TKFMFile fresh;
    // The fresh store reads blocks from the same data file, so the offsets in the index are tested
    // along with the pixels.
    fresh.setFileName(fm.fileName());
    ASSERT_TRUE(test::isOk(fresh.readIndex(s)));
    // Backwards first, so that no decode leans on the cache of the one before.
    for (TKFMFile* store : {&fm, &fresh})
        for (int i = fm.count() - 1; i >= 0; --i) {
            store->clearCache();
            QImage out;
            ASSERT_TRUE(test::isOk(store->getFrame(out, i)));
            EXPECT_TRUE(samePixels(out, expected[size_t(i)])) << "record " << i;
        }
}

// Makes writes past `limit` bytes of any file fail, as a full disk does.
class FileSizeLimit {
public:
    // The default action of SIGXFSZ ends the process; with the signal ignored, a write past the
    // limit returns an error that the store can report. Only the soft limit is lowered, because an
    // unprivileged process could not raise the hard one again. The limit covers the whole process,
    // so keep the object's scope down to the edit under test.
    explicit FileSizeLimit(rlim_t limit) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit now = m_old;
        now.rlim_cur = limit;
        m_set = setrlimit(RLIMIT_FSIZE, &now) == 0;
    }
    ~FileSizeLimit() {
        // The limit goes back first, so that no write can meet the old signal handler while the
        // low limit still holds.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

TEST(FrameStoreEdit, ReplacingIntoAStoreWithoutRecordsAddsAKeyRecordAtFrameOne) {
    test::TempDir dir;
    TKFMFile fm;
    fm.setFileName((dir.path() / "1").string());
    const QImage p = flat(20, 10, 0xFF112233u);
    ASSERT_TRUE(fm.replaceFrame(p, 0));
    ASSERT_EQ(fm.count(), 1);
    EXPECT_EQ(fm.records()[0].kind, TKFrameRecord::kKey);
    EXPECT_DOUBLE_EQ(fm.records()[0].time, 1.0);
    expectPictures(fm, {p});
    const Status replaced = fm.replaceFrame(p, 3);
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(replaced.message().empty());
    EXPECT_EQ(fm.count(), 1);
}

TEST(FrameStoreEdit, ReplacedPictureKeepsTheFollowingRecordsPicture) {
    for (uint8_t format : {TKFrameRecord::kFormatRaw, TKFrameRecord::kFormatPalette}) {
        SCOPED_TRACE(int(format));
        Store st(format);
        // Plants a stale sprite cache in the following record; re-encoding that record has to drop
        // it.
        st.fm.records()[2].swfCache.writeInteger(1);
        st.fm.records()[2].swfPartCount = 1;
        // The red area lies outside record 2's own change. Record 2 was stored as differences from
        // the old picture 1, so unless it is encoded again against p, the red would show through
        // in it.
        const QImage p = painted(st.pictures[1], QRect(40, 30, 20, 10), 0xFFFF0000u);
        ASSERT_TRUE(test::isOk(st.fm.replaceFrame(p, 1)));
        EXPECT_TRUE(st.fm.modified());
        EXPECT_EQ(st.fm.records()[1].kind, TKFrameRecord::kChanged);
        EXPECT_EQ(st.fm.records()[2].kind, TKFrameRecord::kChanged);
        EXPECT_EQ(st.fm.records()[2].swfCache.size(), 0);
        expectPictures(st.fm, {st.pictures[0], p, st.pictures[2]});

        // Without following, the next record paints its old rectangles over
        // the new picture.
        const QImage q = painted(st.pictures[1], QRect(0, 40, 64, 8), 0xFF0000FFu);
        // Record 2 keeps the rectangles it got in the step above. Those changes lie in rows 20 to
        // 39 and the blue strip in rows 40 to 47, so the strip stays visible in record 2 and only
        // the green square differs from q.
        ASSERT_TRUE(st.fm.replaceFrame(q, 1, true));
        expectPictures(st.fm, {st.pictures[0], q, painted(q, QRect(30, 20, 8, 8), 0xFF00C000u)});
    }
}

TEST(FrameStoreEdit, PictureOfAnotherSizeMakesKeyRecords) {
    Store st;
    const QImage small = flat(32, 24, 0xFF808080u);
    // A changed record needs a picture of its own size below it. Record 1 no longer has that over
    // the 64 x 48 first picture, nor has record 2 over the new 32 x 24 one.
    ASSERT_TRUE(st.fm.replaceFrame(small, 1));
    EXPECT_EQ(st.fm.records()[1].kind, TKFrameRecord::kKey);
    EXPECT_EQ(st.fm.records()[1].width, 32);
    ASSERT_EQ(st.fm.records()[1].rects.size(), 1u);
    EXPECT_EQ(st.fm.records()[1].rects[0].right, 32);
    // The following record is of the old size: a key record now.
    EXPECT_EQ(st.fm.records()[2].kind, TKFrameRecord::kKey);
    expectPictures(st.fm, {st.pictures[0], small, st.pictures[2]});

    // A following record that already has the new size stays a changed one.
    Store nd;
    nd.add(painted(nd.pictures[2], QRect(0, 0, 2, 2), 0xFF000000u), 1, 25.0);
    ASSERT_TRUE(nd.fm.replaceFrame(small, 2));
    ASSERT_TRUE(nd.fm.replaceFrame(painted(small, QRect(1, 1, 3, 3), 0xFFFFFFFFu), 3));
    EXPECT_EQ(nd.fm.records()[3].kind, TKFrameRecord::kKey);
    // A key record holds its whole picture, so it does not depend on the record replaced before
    // it.
    ASSERT_TRUE(nd.fm.replaceFrame(flat(32, 24, 0xFF101010u), 2));
    EXPECT_EQ(nd.fm.records()[3].kind, TKFrameRecord::kKey);
}

TEST(FrameStoreEdit, PaletteKeyRecordStoresAnEightBitBmp) {
    Store st(TKFrameRecord::kFormatPalette);
    const QImage p = painted(flat(50, 30, 0xFF336699u), QRect(5, 5, 10, 10), 0xFFFFFFFFu);
    ASSERT_TRUE(st.fm.replaceFrame(p, 0));
    const TKFrameRecord& r = st.fm.records()[0];
    EXPECT_EQ(r.kind, TKFrameRecord::kKey);
    EXPECT_EQ(r.format, TKFrameRecord::kFormatPalette);
    std::vector<uint8_t> content;
    ASSERT_TRUE(test::isOk(st.fm.readBlock(r, content)));
    // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP; the check also
    // guards the reads below. The bit count sits at byte 14 + 14 = 28.
    ASSERT_GT(content.size(), 54u);
    EXPECT_EQ(content[0], 'B');
    EXPECT_EQ(content[1], 'M');
    EXPECT_EQ(content[28], 8); // bits per pixel
    QImage decoded;
    ASSERT_TRUE(readPaletteBmp(content.data(), content.size(), decoded));
    EXPECT_TRUE(samePixels(decoded, p));
    expectPictures(st.fm, {p, st.pictures[1], st.pictures[2]});
}

TEST(FrameStoreEdit, DeletingRecords) {
    {
        SCOPED_TRACE("the last one");
        Store st;
        ASSERT_TRUE(st.fm.deleteFrame(2));
        EXPECT_EQ(st.times(), (std::vector<double>{1.0, 10.0}));
        EXPECT_EQ(st.fm.getLength(), 30); // the previous record shows 20 frames more
        expectPictures(st.fm, {st.pictures[0], st.pictures[1]});
    }
    {
        SCOPED_TRACE("the first one");
        Store st;
        // Record 1 takes over frame 1 and, with nothing left to build on, has to become a key
        // record.
        ASSERT_TRUE(st.fm.deleteFrame(0));
        EXPECT_EQ(st.times(), (std::vector<double>{1.0, 20.0}));
        EXPECT_EQ(st.fm.records()[0].kind, TKFrameRecord::kKey);
        expectPictures(st.fm, {st.pictures[1], st.pictures[2]});
    }
    {
        SCOPED_TRACE("one in the middle");
        Store st;
        // Frames 10 to 19 now show record 0, and record 2 has to carry the yellow area too, which
        // only record 1 held before.
        ASSERT_TRUE(st.fm.deleteFrame(1));
        EXPECT_EQ(st.times(), (std::vector<double>{1.0, 20.0}));
        EXPECT_TRUE(st.fm.modified());
        // Deleting empties the frame table, so no lookup can use the old record indexes.
        EXPECT_TRUE(st.fm.frameTable().empty());
        expectPictures(st.fm, {st.pictures[0], st.pictures[2]});
        EXPECT_FALSE(st.fm.deleteFrame(2));
        EXPECT_EQ(st.fm.count(), 2);
    }
}

TEST(FrameStoreEdit, FailedReencodingLeavesTheRecordsAsTheyWere) {
    // The re-encoded record after the edited one needs far more room than
    // the disk has left: the edit fails and nothing of it shows.
    struct Case {
        const char* what;
        bool replace;
    };
    for (const Case c : {Case{"replace", true}, Case{"delete", false}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        TKFMFile fm;
        fm.setFileName((dir.path() / "3").string());
        // Replacing record 1 with a 32 x 32 picture forces the noisy 64 x 64 record after it to
        // become a key record; deleting record 0 does the same to record 1. Such a block needs
        // roughly 12 KB, as three of the four bytes of each pixel are noise.
        const QImage a = flat(64, 64, 0xFF000000u);
        const QImage b = noise(64, 64, 5);
        const QImage d = painted(b, QRect(0, 0, 4, 4), 0xFFFFFFFFu);
        ASSERT_TRUE(fm.addFrame(a, 1, 1.0));
        ASSERT_TRUE(fm.addFrame(b, 1, 5.0));
        ASSERT_TRUE(fm.addFrame(d, 1, 9.0));
        fm.closeDataFile();
        const std::vector<uint8_t> before = test::readFile(fm.dataFilePath());
        TKStream index;
        fm.writeIndex(index);
        // Lives outside the block below, so that the size limit is lifted again before the checks
        // run.
        Status ok;
        {
            // Room for a flat picture's block, not for a noisy one's.
            FileSizeLimit limit(before.size() + 2048);
            ASSERT_TRUE(limit.set());
            ok = c.replace ? fm.replaceFrame(flat(32, 32, 0xFF404040u), 1) : fm.deleteFrame(0);
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(ok.message().empty());
        TKStream after;
        fm.writeIndex(after);
        EXPECT_EQ(after.bytes(), index.bytes());
        expectPictures(fm, {a, b, d});
    }
}

TEST(FrameStoreEdit, DeletingTimeRanges) {
    // Both frame bounds are inclusive. With shift, later records move up by last - first + 1
    // frames; without it the timeline keeps its length unless nothing is left.
    struct Case {
        int first, last;
        bool shift;
        std::vector<double> times;
        int length;
        std::vector<int> pictures; // source picture of each record left
    };
    // Traced for 5 to 15 with shift: 11 frames go. Record 1 showed 10 to 19, keeps 16 to 19 and
    // now starts at 5; record 2 moves from 20 to 9; the length drops from 30 to 19. For 12 to 25,
    // 14 frames go and record 2's first remaining frame, 26, becomes 12. For 1 to 12 the first
    // record vanishes and record 1, now starting at 13 - 12 = 1, has to be a key record.
    const Case cases[] = {
        {5, 9, false, {1, 10, 20}, 30, {0, 1, 2}}, // inside one record: nothing changes
        {5, 9, true, {1, 5, 15}, 25, {0, 1, 2}},   // cut out of record 0's span
        {10, 19, false, {1, 10, 20}, 30, {0, 1, 2}},
        {10, 19, true, {1, 10}, 20, {0, 2}},        // record 1's whole span
        {25, 30, true, {1, 10, 20}, 24, {0, 1, 2}}, // inside the last record
        {5, 15, false, {1, 16, 20}, 30, {0, 1, 2}}, // shows record 0 up to 15
        {5, 15, true, {1, 5, 9}, 19, {0, 1, 2}},
        {12, 25, false, {1, 10, 26}, 30, {0, 1, 2}},
        {12, 25, true, {1, 10, 12}, 16, {0, 1, 2}},
        {15, 30, true, {1, 10}, 14, {0, 1}}, // up to the end
        {1, 12, true, {1, 8}, 18, {1, 2}},   // from the start
        {1, 30, false, {}, 1, {}},           // everything
        {0, 99, true, {}, 1, {}},            // clamped to the timeline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) +
                     (c.shift ? " shifted" : ""));
        Store st;
        ASSERT_TRUE(test::isOk(st.fm.deleteTimeRange(c.first, c.last, c.shift)));
        EXPECT_EQ(st.times(), c.times);
        EXPECT_EQ(st.fm.getLength(), c.length);
        std::vector<QImage> expected;
        for (int p : c.pictures)
            expected.push_back(st.pictures[size_t(p)]);
        expectPictures(st.fm, expected);
        if (!st.fm.records().empty()) {
            EXPECT_EQ(st.fm.records()[0].kind, TKFrameRecord::kKey);
        }
    }
}

TEST(FrameStoreEdit, CompactionKeepsOnlyLiveBlocksInRecordOrder) {
    Store st;
    // Nothing edited: the data file stays as it is.
    st.fm.closeDataFile();
    // The time stamp shows a rewrite even when the content would come out the same.
    const fs::file_time_type stamp = fs::last_write_time(st.fm.dataFilePath());
    const std::vector<uint8_t> appended = test::readFile(st.fm.dataFilePath());
    ASSERT_TRUE(st.fm.compact());
    EXPECT_EQ(fs::last_write_time(st.fm.dataFilePath()), stamp);

    const QImage p = painted(st.pictures[1], QRect(50, 40, 5, 5), 0xFF00FFFFu);
    ASSERT_TRUE(st.fm.replaceFrame(p, 1));
    ASSERT_TRUE(st.fm.modified());
    // Replacing appended a new block and left the old one in place, which gives compaction
    // something to drop.
    ASSERT_GT(fs::file_size(st.fm.dataFilePath()), appended.size());
    ASSERT_TRUE(test::isOk(st.fm.compact()));
    EXPECT_FALSE(st.fm.modified());
    int64_t at = 0;
    // Blocks must follow each other in record order without gaps, so each offset is the sum of the
    // sizes before it.
    for (const TKFrameRecord& r : st.fm.records()) {
        EXPECT_EQ(r.offset, at);
        at += r.size;
    }
    EXPECT_EQ(int64_t(fs::file_size(st.fm.dataFilePath())), at);
    expectPictures(st.fm, {st.pictures[0], p, st.pictures[2]});

    // The recording's save compacts before it writes the index.
    ASSERT_TRUE(st.fm.deleteFrame(1));
    ASSERT_TRUE(test::isOk(st.fm.saveIndex()));
    EXPECT_FALSE(st.fm.modified());
    EXPECT_EQ(int64_t(fs::file_size(st.fm.dataFilePath())),
              st.fm.records()[0].size + st.fm.records()[1].size);
    expectPictures(st.fm, {st.pictures[0], st.pictures[2]});
}

TEST(FrameStoreEdit, FailedCompactionLeavesAReadableStore) {
    using Step = TKFMFile::CompactStep;
    for (Step step : {Step::CreateCopy, Step::ReadBlock, Step::WriteBlock, Step::Commit}) {
        SCOPED_TRACE(int(step));
        Store st;
        const QImage p = flat(64, 48, 0xFF654321u);
        // Leaves the old block of record 2 unused in the file, so compact has work to do and
        // reaches the failing step.
        ASSERT_TRUE(st.fm.replaceFrame(p, 2));
        st.fm.closeDataFile();
        const std::vector<uint8_t> data = test::readFile(st.fm.dataFilePath());
        TKStream index;
        st.fm.writeIndex(index);

        st.fm.failCompactAtForTesting(step);
        const Status compacted = st.fm.compact();
        EXPECT_FALSE(compacted);
        EXPECT_FALSE(compacted.message().empty());
        // Still modified, so a later save or compact tries again.
        EXPECT_TRUE(st.fm.modified());
        EXPECT_EQ(test::readFile(st.fm.dataFilePath()), data);
        TKStream after;
        st.fm.writeIndex(after);
        EXPECT_EQ(after.bytes(), index.bytes());
        expectPictures(st.fm, {st.pictures[0], st.pictures[1], p});
        // No half-written copy stays behind.
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(st.dir.path()))
            ++files;
        // Only the data file is there; the index went to a stream, not to the disk.
        EXPECT_EQ(files, 1);

        st.fm.failCompactAtForTesting(Step::None);
        ASSERT_TRUE(test::isOk(st.fm.compact()));
        expectPictures(st.fm, {st.pictures[0], st.pictures[1], p});
    }

    // The recording's save still writes its index when compaction fails.
    {
        Store st;
        ASSERT_TRUE(st.fm.deleteFrame(1));
        st.fm.failCompactAtForTesting(Step::Commit);
        ASSERT_TRUE(test::isOk(st.fm.saveIndex()));
        TKFMFile taken;
        taken.setFileName((st.dir.path() / "8").string());
        // Reads the index that saveIndex wrote, which shows that its offsets still fit the data
        // file that was not compacted.
        ASSERT_TRUE(test::isOk(taken.loadFromFile(st.fm.fileName())));
        expectPictures(taken, {st.pictures[0], st.pictures[2]});
    }

    // A block that lies past the end of the data file fails for real.
    Store st;
    ASSERT_TRUE(st.fm.deleteFrame(1));
    // Moves the block 1,048,576 bytes on, far beyond the small data file.
    st.fm.records()[1].offset += 1 << 20;
    EXPECT_FALSE(st.fm.compact());
    EXPECT_TRUE(st.fm.modified());
    // The same distance back finds the block again, so the failed attempt changed no offset.
    st.fm.records()[1].offset -= 1 << 20;
    expectPictures(st.fm, {st.pictures[0], st.pictures[2]});
}

TEST(FrameStoreEdit, SavedTimesComeBack) {
    Store st;
    st.fm.saveTimes();
    // Removes ten frames: record 1 keeps 13 to 19 and starts at 3, record 2 moves to 10, so frame
    // 5 belongs to record 1 until the times are restored.
    ASSERT_TRUE(st.fm.deleteTimeRange(3, 12, true));
    st.fm.setExtraFrames(2);
    EXPECT_EQ(st.fm.frameIndexAt(5), 1);
    st.fm.restoreTimes();
    EXPECT_EQ(st.times(), (std::vector<double>{1, 10, 20}));
    EXPECT_EQ(st.fm.extraFrames(), 10);
    EXPECT_EQ(st.fm.frameIndexAt(5), 0); // the frame table follows the times again

    st.fm.records()[1].swfCache.writeInteger(3);
    st.fm.records()[1].swfPartCount = 1;
    st.fm.clearSpriteCaches();
    EXPECT_EQ(st.fm.records()[1].swfCache.size(), 0);
    EXPECT_EQ(st.fm.records()[1].swfPartCount, 0);
}
