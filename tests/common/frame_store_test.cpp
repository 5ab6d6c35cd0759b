// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_store.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/compressed_bitmap.h"
#include "status_assert.h"
#include "test_support.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace sc;
namespace fs = std::filesystem;

namespace {

// A screen-like picture: flat bands with a little texture.
QImage screen(int w, int h, uint32_t seed) {
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y) {
        auto row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        // Rows form bands of eight that differ by 0x102030 each, so row 16 adds 0x204060, and
        // every seventh column gets 0x404040 on top. The mask drops what overflows the 24 colour
        // bits, so alpha stays 0xFF.
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | ((seed * 0x9E3779B9u + uint32_t(y / 8) * 0x102030u +
                                     uint32_t(x % 7 == 0) * 0x404040u) &
                                    0xFFFFFFu);
    }
    return img;
}

// Paints in place. scanLine detaches the image first, so copies that still share its pixels, such
// as those kept in a list of expected pictures, are not touched. QRect's right and bottom edges
// are part of the area.
void paint(QImage& img, const QRect& r, uint32_t colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour;
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

// Owns a temporary directory and a store whose files lie in it under the base name rec. Members
// are destroyed in reverse order, so the store goes before the directory.
struct Store {
    test::TempDir dir;
    TKFMFile fm;
    Store() { fm.setFileName((dir.path() / "rec").string()); }
};

// Writes the index to a stream and reads it into a fresh store on the same data.
std::unique_ptr<TKFMFile> reload(TKFMFile& fm) {
    TKStream s;
    fm.writeIndex(s);
    fm.closeDataFile();
    s.setPosition(0);
    // The copy starts without a decoded picture, so its decodes rest on the index and the data
    // file alone. The caller's Store has to outlive it, as the data file lies in that directory.
    auto copy = std::make_unique<TKFMFile>();
    copy->setFileName(fm.fileName());
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(test::isOk(copy->readIndex(s)));
    return copy;
}

// Replaces the records by bare ones that carry just a time. They have no block in the data file,
// which is enough for tests of the timeline and the index.
void setTimes(TKFMFile& fm, const std::vector<double>& times) {
    fm.records().clear();
    for (double t : times) {
        TKFrameRecord r;
        r.time = t;
        fm.records().push_back(std::move(r));
    }
}

std::vector<uint8_t> indexBytes(const TKFMFile& fm) {
    TKStream s;
    fm.writeIndex(s);
    return s.bytes();
}

} // namespace

TEST(FrameStore, KeyAndChangedRecordsFromAppends) {
    Store st;
    QImage a = screen(64, 48, 1);
    ASSERT_TRUE(st.fm.addFrame(a, 1, 1.0));
    ASSERT_EQ(st.fm.count(), 1);
    EXPECT_EQ(st.fm.records()[0].kind, TKFrameRecord::kKey);
    EXPECT_TRUE(st.fm.records()[0].rects.empty()); // the first picture has nothing to differ from

    // an unchanged picture adds nothing
    ASSERT_TRUE(st.fm.addFrame(a, 1, 4.0));
    // No record is made, so frame 4 is still free for the next picture.
    EXPECT_EQ(st.fm.count(), 1);

    QImage b = a;
    // Columns 10 to 12 and rows 5 to 6 change. The stored rectangle has exclusive right and bottom
    // edges, hence 13 and 7, and its payload is 3 * 2 pixels of 4 bytes, 24 in all.
    paint(b, QRect(10, 5, 3, 2), 0xFF123456u);
    ASSERT_TRUE(st.fm.addFrame(b, 1, 4.0));
    ASSERT_EQ(st.fm.count(), 2);
    const TKFrameRecord& d = st.fm.records()[1];
    EXPECT_EQ(d.kind, TKFrameRecord::kChanged);
    ASSERT_EQ(d.rects.size(), 1u);
    EXPECT_EQ(d.rects[0].left, 10);
    EXPECT_EQ(d.rects[0].top, 5);
    EXPECT_EQ(d.rects[0].right, 13);
    EXPECT_EQ(d.rects[0].bottom, 7);
    EXPECT_EQ(d.rects[0].payloadOffset, 0);
    EXPECT_EQ(d.rects[0].payloadSize, 3 * 2 * 4);

    // another size: a key record whose one rectangle covers the new picture
    QImage c = screen(32, 20, 2);
    ASSERT_TRUE(st.fm.addFrame(c, 1, 7.0));
    const TKFrameRecord& k = st.fm.records()[2];
    EXPECT_EQ(k.kind, TKFrameRecord::kKey);
    ASSERT_EQ(k.rects.size(), 1u);
    EXPECT_EQ(k.rects[0].right, 32);
    EXPECT_EQ(k.rects[0].bottom, 20);
    // A key record's block holds the whole picture, so its rectangle only marks the changed area
    // and has no payload of its own.
    EXPECT_EQ(k.rects[0].payloadSize, 0);

    // the blocks hold R, Z and Z stream bytes, back to back
    const auto data = test::readFile(st.fm.dataFilePath());
    int64_t at = 0;
    // Each block starts with two little-endian 32-bit numbers: R, the size of the inflated
    // content, and Z, the size of the zlib stream after them. So Z + 8 is the record's size, and
    // adding the sizes gives the next offset.
    for (const TKFrameRecord& r : st.fm.records()) {
        EXPECT_EQ(r.offset, at);
        EXPECT_EQ(getLE<int32_t>(&data[size_t(at) + 4]) + 8, r.size);
        at += r.size;
    }
    EXPECT_EQ(at, int64_t(data.size()));
    EXPECT_EQ(getLE<int32_t>(&data[0]), 64 * 48 * 4);

    auto fresh = reload(st.fm);
    for (int i = 0; i < 3; ++i) {
        QImage out;
        ASSERT_TRUE(test::isOk(fresh->getFrame(out, i)));
        EXPECT_TRUE(samePixels(out, i == 0 ? a : i == 1 ? b : c)) << i;
    }
}

TEST(FrameStore, KeyBlocksAreCompleteZlibStreams) {
    // The second key record reuses the unchanged parts of the first one's
    // stream; both must stay whole zlib streams (trailer checked by zlib).
    Store st;
    QImage img = screen(1024, 768, 13);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 1.0));
    // 160,000 of 786,432 pixels change, about 20.3 %, enough for the record after this one to
    // become a key record.
    paint(img, QRect(0, 100, 1000, 160), 0xFF101112u);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 2.0));
    paint(img, QRect(600, 700, 50, 30), 0xFF202122u);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 3.0));
    ASSERT_EQ(st.fm.records()[2].kind, TKFrameRecord::kKey);
    st.fm.closeDataFile();
    const auto data = test::readFile(st.fm.dataFilePath());
    for (int i : {0, 2}) {
        const TKFrameRecord& r = st.fm.records()[size_t(i)];
        const uint8_t* block = &data[size_t(r.offset)];
        ASSERT_EQ(getLE<int32_t>(block), 1024 * 768 * 4);
        std::vector<uint8_t> pixels(1024 * 768 * 4);
        uLongf size = uLongf(pixels.size());
        ASSERT_EQ(uncompress(pixels.data(), &size, block + 8, uLong(r.size - 8)), Z_OK) << i;
        ASSERT_EQ(size, pixels.size());
        // img now holds the third picture, so only record 2 can be compared with it.
        if (i == 2) {
            EXPECT_EQ(std::memcmp(pixels.data(), img.constBits(), pixels.size()), 0);
        }
    }
}

TEST(FrameStore, KeyBlocksFollowAWindowThatKeepsChanging) {
    // A window changing at every grab makes every second record a key record,
    // each built from the last one's stream where the pixels stayed. The
    // window's content alternates between pictures that look like its
    // surroundings (so the stream around it may refer back into it) and
    // others; changes also spill over the window's columns, move away from it
    // and come back. Every key block must stay one zlib stream of exactly its
    // picture, and every record must decode.
    Store st;
    // 168,000 pixels, 21.4 % of the picture: one full change of the window is enough to make the
    // next record a key record.
    const QRect window(300, 200, 420, 400);
    // Under the window and right of it each row repeats its own 64 random
    // pixels: the row above is no help, the same row's pixels 64 back are.
    QImage base = screen(1024, 768, 7);
    std::mt19937 rng(11);
    for (int y = window.top(); y <= window.bottom(); ++y) {
        // One row of 64 random pixels, repeated to the right edge. A match 64 pixels back is 256
        // bytes away, well within deflate's 32 KB window.
        uint32_t period[64];
        for (uint32_t& p : period)
            p = 0xFF000000u | (rng() & 0xFFFFFFu);
        auto row = reinterpret_cast<uint32_t*>(base.scanLine(y));
        for (int x = window.left(); x < base.width(); ++x)
            row[x] = period[x % 64];
    }
    // Copies a window-sized part of content, starting at from, into the window. The part has to
    // lie within content, as the rows are copied unchecked: with the offset of 7 used below, the
    // last column read from base is 726 of 1,024.
    auto fillWindow = [&](QImage& img, const QImage& content, QPoint from) {
        for (int y = 0; y < window.height(); ++y)
            std::memcpy(img.scanLine(window.top() + y) + window.left() * 4,
                        content.constScanLine(from.y() + y) + from.x() * 4,
                        size_t(window.width()) * 4);
    };
    std::vector<std::function<void(QImage&)>> steps;
    // seed is captured by value because it is gone by the time the step runs; the other locals
    // outlive the steps and are captured by reference.
    for (uint32_t seed = 20; seed < 26; ++seed)
        steps.push_back([&, seed](QImage& img) {
            fillWindow(img, screen(window.width(), window.height(), seed), QPoint(0, 0));
        });
    // The window shows what lies under it, and a line beside it widens the
    // change: the stream right of the window refers back into it, which the
    // green pictures then replace.
    steps.push_back([&](QImage& img) { fillWindow(img, base, window.topLeft()); });
    steps.push_back([&](QImage& img) { paint(img, QRect(760, 200, 2, 400), 0xFF0000FFu); });
    steps.push_back([&](QImage& img) { paint(img, window, 0xFF00FF00u); });
    steps.push_back([&](QImage& img) { paint(img, window, 0xFF00FF01u); });
    // Shifting by seven pixels keeps the 64-pixel period inside the window but breaks it at the
    // window's right edge, where the pixels outside still follow the old phase.
    steps.push_back([&](QImage& img) { fillWindow(img, base, window.topLeft() + QPoint(7, 0)); });
    steps.push_back([&](QImage& img) {
        fillWindow(img, screen(window.width(), window.height(), 30), QPoint(0, 0));
        paint(img, QRect(0, 250, 1024, 20), 0xFF336699u); // across the whole width
    });
    // 161,792 pixels, 20.6 %, change below the window, which ends at row 599. Key records keep
    // coming while the window's own pixels stay the same.
    for (uint32_t colour = 0; colour < 6; ++colour)
        steps.push_back([colour](QImage& img) { // elsewhere only: the window stays
            paint(img, QRect(0, 610, 1024, 158), 0xFF000000u | (colour * 0x203040u));
        });
    for (uint32_t seed = 40; seed < 44; ++seed)
        steps.push_back([&, seed](QImage& img) {
            fillWindow(img, screen(window.width(), window.height(), seed), QPoint(0, 0));
        });

    std::vector<QImage> pictures{base};
    ASSERT_TRUE(st.fm.addFrame(base, 1, 1.0));
    // Each step works on a deep copy of the last picture, since the list keeps every picture for
    // the checks below. The time grows by one frame per picture: 2.0, 3.0 and so on.
    for (const auto& step : steps) {
        QImage img = pictures.back().copy();
        step(img);
        ASSERT_TRUE(test::isOk(st.fm.addFrame(img, 1, 1.0 + double(pictures.size()))));
        pictures.push_back(img);
    }
    // Holds only if each step really changed something, as an unchanged picture would add no
    // record and shift the indexes below.
    ASSERT_EQ(st.fm.count(), int(pictures.size()));
    int keys = 0;
    for (const TKFrameRecord& r : st.fm.records())
        keys += r.kind == TKFrameRecord::kKey;
    EXPECT_GE(keys, 10);

    st.fm.closeDataFile();
    const auto data = test::readFile(st.fm.dataFilePath());
    std::vector<uint8_t> pixels(1024 * 768 * 4);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TKFrameRecord& r = st.fm.records()[i];
        if (r.kind != TKFrameRecord::kKey)
            continue;
        uLongf size = uLongf(pixels.size());
        ASSERT_EQ(uncompress(pixels.data(), &size, &data[size_t(r.offset) + 8], uLong(r.size - 8)),
                  Z_OK)
            << "record " << i;
        ASSERT_EQ(size, pixels.size());
        EXPECT_EQ(std::memcmp(pixels.data(), pictures[i].constBits(), pixels.size()), 0)
            << "record " << i;
    }
    auto fresh = reload(st.fm);
    // Tests i before it is decremented, so the unsigned index runs from the last picture down to
    // 0. Clearing the cache after each decode forces the next one to start from stored blocks.
    for (size_t i = pictures.size(); i-- > 0;) {
        QImage out;
        ASSERT_TRUE(test::isOk(fresh->getFrame(out, int(i))));
        fresh->clearCache();
        EXPECT_TRUE(samePixels(out, pictures[i])) << "record " << i;
    }
}

// A recording's fast blocks hold the same records, as ordinary zlib streams
// that decode to the same pictures.
TEST(FrameStore, FastCompressionKeepsTheRecordsAndTheirPictures) {
    Store slow, fast;
    fast.fm.setFastCompression(true);
    std::vector<QImage> pictures{screen(320, 240, 3)};
    for (int i = 1; i < 12; ++i) {
        QImage img = pictures.back().copy();
        paint(img, QRect(20 + i * 9, 30, 60, 50), 0xFF000000u | uint32_t(i * 0x151515));
        pictures.push_back(img);
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(slow.fm.addFrame(pictures[i], 1, 1.0 + double(i)));
        ASSERT_TRUE(fast.fm.addFrame(pictures[i], 1, 1.0 + double(i)));
    }
    ASSERT_EQ(fast.fm.count(), slow.fm.count());
    fast.fm.closeDataFile();
    const auto data = test::readFile(fast.fm.dataFilePath());
    for (int i = 0; i < fast.fm.count(); ++i) {
        const TKFrameRecord& a = fast.fm.records()[size_t(i)];
        const TKFrameRecord& b = slow.fm.records()[size_t(i)];
        // The choice between key and changed records counts pixels, not compressed bytes, so the
        // speed setting must not influence it.
        EXPECT_EQ(a.kind, b.kind) << i;
        ASSERT_EQ(a.rects.size(), b.rects.size()) << i;
        std::vector<uint8_t> content(size_t(getLE<int32_t>(&data[size_t(a.offset)])));
        uLongf size = uLongf(content.size());
        ASSERT_EQ(uncompress(content.data(), &size, &data[size_t(a.offset) + 8], uLong(a.size - 8)),
                  Z_OK)
            << i;
        EXPECT_EQ(size, content.size()) << i;
    }
    auto fresh = reload(fast.fm);
    for (size_t i = 0; i < pictures.size(); ++i) {
        QImage out;
        ASSERT_TRUE(test::isOk(fresh->getFrame(out, int(i))));
        EXPECT_TRUE(samePixels(out, pictures[i])) << "record " << i;
    }
}

TEST(FrameStore, StillBandsOfKeyBlocksShrinkAndStillDecode) {
    // A text-like desktop around a window that changes at every grab: the
    // desktop's bands, copied into every key block, are deflated once more at
    // a better level one after another, so later key blocks get smaller while
    // each stays one zlib stream of exactly its picture.
    Store st;
    QImage base = newBitmap(640, 480);
    base.fill(0xFFE8ECF0u);
    // Rows of small strokes, with about one in five left out. The random shifts stay inside the
    // picture: the lowest row reached is y + 3 + 9 - 1 = y + 11, and the loop keeps y + 12 below
    // 480.
    std::mt19937 rng(5);
    for (int y = 4; y + 12 < 480; y += 16)
        for (int x = 4; x + 6 < 640; x += 7)
            if (rng() % 5 != 0)
                paint(base, QRect(x + int(rng() % 3), y + int(rng() % 4), 2, 6 + int(rng() % 4)),
                      0xFF202020u);
    const QRect window(200, 150, 240, 180);
    std::vector<QImage> pictures;
    // Each grab changes about 14 % of the pixels (43,200 of 307,200). One changed record is below
    // the key rule's limit and two are above it, so key records recur throughout the series.
    for (int i = 0; i < 80; ++i) {
        QImage img = base.copy();
        paint(img, window, 0xFF101820u + uint32_t(i));
        // The box moves with i but stays in the window: its left edge is at most 199 columns in,
        // and 199 + 40 is under 240; likewise 149 + 30 is under 180.
        paint(img, QRect(window.left() + (i * 13) % 200, window.top() + (i * 7) % 150, 40, 30),
              0xFFD0D0D0u);
        ASSERT_TRUE(test::isOk(st.fm.addFrame(img, 1, 1.0 + i)));
        pictures.push_back(img);
    }
    ASSERT_EQ(st.fm.count(), int(pictures.size()));
    st.fm.closeDataFile();
    const auto data = test::readFile(st.fm.dataFilePath());
    std::vector<uint8_t> pixels(size_t(640) * 480 * 4);
    std::vector<int32_t> keySizes;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TKFrameRecord& r = st.fm.records()[i];
        if (r.kind != TKFrameRecord::kKey)
            continue;
        keySizes.push_back(r.size);
        uLongf size = uLongf(pixels.size());
        ASSERT_EQ(uncompress(pixels.data(), &size, &data[size_t(r.offset) + 8], uLong(r.size - 8)),
                  Z_OK)
            << "record " << i;
        ASSERT_EQ(size, pixels.size());
        EXPECT_EQ(std::memcmp(pixels.data(), pictures[i].constBits(), pixels.size()), 0)
            << "record " << i;
    }
    ASSERT_GE(keySizes.size(), 12u);
    // The window's bands are cut into pieces at the second key picture; from
    // then on the other bands shrink one after another.
    EXPECT_LT(keySizes.back(), *std::max_element(keySizes.begin(), keySizes.end()) * 95 / 100);
    auto fresh = reload(st.fm);
    for (size_t i = pictures.size(); i-- > 0;) {
        QImage out;
        ASSERT_TRUE(test::isOk(fresh->getFrame(out, int(i))));
        fresh->clearCache();
        EXPECT_TRUE(samePixels(out, pictures[i])) << "record " << i;
    }
}

TEST(FrameStore, KeyRuleCountsChangesSinceTheLastKeyRecord) {
    // 150,000 changed pixels, then 3,000 (19.45 % of 786,432: still a changed
    // record next) or 3,700 (19.54 %: a key record next).
    struct Case {
        int secondHeight;
        uint8_t expected;
    };
    // The sums are 153,000 and 153,700 pixels, which lie on either side of the limit. The fourth
    // picture changes just four pixels, so its own size cannot be what decides.
    for (const Case c : {Case{30, TKFrameRecord::kChanged}, Case{37, TKFrameRecord::kKey}}) {
        Store st;
        QImage img = screen(1024, 768, 3);
        ASSERT_TRUE(st.fm.addFrame(img, 1, 1.0));
        paint(img, QRect(0, 0, 1000, 150), 0xFF010203u);
        ASSERT_TRUE(st.fm.addFrame(img, 1, 2.0));
        paint(img, QRect(0, 300, 100, c.secondHeight), 0xFF040506u);
        ASSERT_TRUE(st.fm.addFrame(img, 1, 3.0));
        // Before the third picture 150,000 pixels had changed, 19.07 %, so it is a changed record
        // in both cases.
        ASSERT_EQ(st.fm.records()[2].kind, TKFrameRecord::kChanged);
        paint(img, QRect(500, 600, 2, 2), 0xFF070809u);
        ASSERT_TRUE(st.fm.addFrame(img, 1, 4.0));
        ASSERT_EQ(st.fm.count(), 4);
        EXPECT_EQ(st.fm.records()[3].kind, c.expected) << c.secondHeight;
        QImage out;
        auto fresh = reload(st.fm);
        ASSERT_TRUE(fresh->getFrame(out, 3));
        EXPECT_TRUE(samePixels(out, img));
    }
}

TEST(FrameStore, AnyFrameDecodesInAnyOrder) {
    for (uint8_t format : {uint8_t(1), uint8_t(0)}) {
        Store st;
        std::mt19937 rng(7);
        std::vector<QImage> pictures;
        QImage img = screen(80, 60, 4);
        double t = 1.0;
        // Three random rectangles change per picture, each in one of 200 greys. Together with the
        // 16 colours of the base picture that makes at most 216, which fit the 256 entries of an
        // 8-bit palette.
        for (int i = 0; i < 60; ++i) {
            if (i == 25)
                img = screen(70, 50, 5); // a size change in the middle
            else if (i > 0)
                for (int n = 0; n < 3; ++n)
                    paint(img,
                          QRect(int(rng() % 60), int(rng() % 40), 1 + int(rng() % 12),
                                1 + int(rng() % 10)),
                          0xFF000000u | uint32_t(rng() % 200) * 0x010101u);
            ASSERT_TRUE(test::isOk(st.fm.addFrame(img, format, t)));
            pictures.push_back(img);
            t += 3.0;
        }
        ASSERT_EQ(st.fm.count(), 60);
        auto fresh = reload(st.fm);
        std::vector<int> order(60);
        for (int i = 0; i < 60; ++i)
            order[size_t(i)] = i;
        // Random order, then a short walk back from the end and one forward from the start, so
        // that decodes meet a cached picture both before and after the record they need.
        std::shuffle(order.begin(), order.end(), rng);
        order.insert(order.end(), {59, 58, 57, 0, 1, 2, 3});
        for (int i : order) {
            QImage out;
            ASSERT_TRUE(test::isOk(fresh->getFrame(out, i)));
            ASSERT_TRUE(samePixels(out, pictures[size_t(i)]))
                << "format " << int(format) << " record " << i;
            EXPECT_EQ(fresh->cachedIndex(), i);
        }
        // An index past the end is no error: the call succeeds, clears the caller's picture and
        // does not touch the cache, which still holds record 3, the last one in the order.
        QImage out = newBitmap(2, 2);
        EXPECT_TRUE(fresh->getFrame(out, 60));
        EXPECT_TRUE(out.isNull());
        EXPECT_EQ(fresh->cachedIndex(), 3); // left alone
    }
}

TEST(FrameStore, LongChainsDecodeWithoutRecursion) {
    // One changed pixel per record never reaches the key rule: a decode from
    // an empty cache walks back over every record.
    Store st;
    QImage img = screen(16, 16, 6);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 1.0));
    const int n = 30000;
    for (int i = 1; i < n; ++i) {
        // Walks over the 256 pixels row by row. A pixel comes up again after 256 pictures with
        // another value, so it really changes each time.
        reinterpret_cast<uint32_t*>(img.scanLine((i / 16) % 16))[i % 16] =
            0xFF000000u | uint32_t(i);
        ASSERT_TRUE(st.fm.addFrame(img, 1, 1.0 + i));
    }
    ASSERT_EQ(st.fm.count(), n);
    EXPECT_EQ(st.fm.records().back().kind, TKFrameRecord::kChanged);
    auto fresh = reload(st.fm);
    QImage out;
    ASSERT_TRUE(test::isOk(fresh->getFrame(out, n - 1)));
    EXPECT_TRUE(samePixels(out, img));
}

TEST(FrameStore, CoveredRectanglesAreNotRead) {
    // A later record paints over the whole rectangle of record 1, so record
    // 1's block is never read when record 2 is decoded.
    Store st;
    QImage img = screen(40, 40, 8);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 1.0));
    paint(img, QRect(10, 10, 4, 4), 0xFF0000FFu);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 2.0));
    paint(img, QRect(8, 8, 10, 10), 0xFF00FF00u);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 3.0));
    auto fresh = reload(st.fm);
    fresh->records()[1].offset = 1 << 30; // unreadable
    QImage out;
    ASSERT_TRUE(test::isOk(fresh->getFrame(out, 2)));
    EXPECT_TRUE(samePixels(out, img));
    // Decoding record 1 itself does need the block: the call fails and the output is null instead
    // of a half-painted picture.
    EXPECT_FALSE(fresh->getFrame(out, 1));
    EXPECT_TRUE(out.isNull());
}

TEST(FrameStore, IndexTimesAreMadeStrictlyIncreasing) {
    struct Case {
        std::vector<double> in, out;
    };
    // Records are ordered by whole frame, not by full time, and one that shares a frame with its
    // predecessor moves on by whole frames, so the fraction survives: 5.2 after 5.7 becomes 6.2. A
    // move can push the next one: in 1, 2.9, 2.1, 3 the 2.1 becomes 3.1, which makes the 3 a 4. In
    // the last case -0.5 truncates to frame 0; 0.5 and 1.5 would fall on the taken frames 0 and 1,
    // so it ends at 2.5.
    const Case cases[] = {
        {{1, 5, 5}, {1, 5, 6}},
        {{1, 7, 4}, {1, 4, 7}},
        {{1, 5, 5, 5}, {1, 5, 6, 7}},
        {{1, 7, 4, 3}, {1, 3, 4, 7}},
        {{1.5, 5.7, 5.2}, {1.5, 5.7, 6.2}},
        {{1, 2.9, 2.1, 3}, {1, 2.9, 3.1, 4}},
        {{0, 0, -0.5}, {0, 1, 2.5}}, // frames truncate toward zero
    };
    for (const Case& c : cases) {
        TKFMFile src;
        setTimes(src, c.in);
        TKStream s;
        src.writeIndex(s);
        s.setPosition(0);
        TKFMFile fm;
        ASSERT_TRUE(test::isOk(fm.readIndex(s)));
        ASSERT_EQ(fm.count(), int(c.out.size()));
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_DOUBLE_EQ(fm.getFrameTime(int(i)), c.out[i]) << "case " << c.in[1] << " #" << i;
    }
}

TEST(FrameStore, IndexLayoutAndOlderForms) {
    TKFMFile src;
    TKFrameRecord r;
    r.kind = 1;
    r.time = 2.5;
    // Needs more than 32 bits, so a narrow offset field would lose its top digit.
    r.offset = 0x123456789LL;
    r.size = 99;
    r.format = 0;
    r.width = 10;
    r.height = 8;
    r.rects.push_back({1, 2, 3, 4, 5, 6, false});
    src.records().push_back(r);
    src.setExtraFrames(7);
    src.setPixelFormat(0);
    const std::vector<uint8_t> bytes = indexBytes(src);
    // 13 bytes of index head (format, pixel format, extra frames, record count), 34 of record head
    // and 24 for the rectangle: 71. The reads below use these offsets, so the record starts at
    // byte 13 and its time at 14.
    ASSERT_EQ(bytes.size(), 4u + 1 + 4 + 4 + 1 + 8 + 8 + 4 + 1 + 4 + 4 + 4 + 24);
    EXPECT_EQ(getLE<int32_t>(&bytes[0]), 2);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(getLE<int32_t>(&bytes[5]), 7);
    EXPECT_EQ(getLE<int32_t>(&bytes[9]), 1);
    EXPECT_EQ(bytes[13], 1);
    double t;
    std::memcpy(&t, &bytes[14], 8);
    EXPECT_EQ(t, 2.5);
    EXPECT_EQ(getLE<int64_t>(&bytes[22]), 0x123456789LL);

    // Format 1 (32-bit offsets) in a stream older than 10.0 (no pixel-format
    // byte): read, then written back as format 2.
    std::vector<uint8_t> old;
    putLE<int32_t>(old, 1);
    putLE<int32_t>(old, -4); // negative extra frames read as 0
    putLE<int32_t>(old, 1);
    old.push_back(0);
    const double one = 1.0;
    old.insert(old.end(), reinterpret_cast<const uint8_t*>(&one),
               reinterpret_cast<const uint8_t*>(&one) + 8);
    putLE<int32_t>(old, 1000);
    putLE<int32_t>(old, 50);
    old.push_back(1);
    putLE<int32_t>(old, 4);
    putLE<int32_t>(old, 3);
    putLE<int32_t>(old, 0);
    TKStream s;
    s.setBytes(old);
    // Tells the reader that no pixel-format byte follows the format number. Otherwise it would
    // take the first byte of the extra frames for it and be one byte off from there on.
    s.setVersion(9, 0);
    TKFMFile fm;
    ASSERT_TRUE(test::isOk(fm.readIndex(s)));
    EXPECT_EQ(fm.pixelFormat(), 1);
    EXPECT_EQ(fm.extraFrames(), 0);
    ASSERT_EQ(fm.count(), 1);
    EXPECT_EQ(fm.records()[0].offset, 1000);
    EXPECT_EQ(fm.records()[0].size, 50);
    const std::vector<uint8_t> again = indexBytes(fm);
    EXPECT_EQ(getLE<int32_t>(&again[0]), 2);
    // Byte 13 + 1 + 8 = 22: the offset has been widened to 64 bits.
    EXPECT_EQ(getLE<int64_t>(&again[1 + 4 + 4 + 4 + 1 + 8]), 1000);
}

TEST(FrameStore, MalformedIndexesAreRejectedWhole) {
    TKFMFile src;
    TKFrameRecord r;
    r.kind = 1;
    r.time = 1.0;
    r.width = 10;
    r.height = 8;
    r.size = 20;
    r.rects.push_back({1, 2, 3, 4, 0, 8, false});
    src.records().push_back(r);
    src.records().push_back(r);
    const std::vector<uint8_t> good = indexBytes(src);

    // every truncation fails and appends nothing
    for (size_t cut = 0; cut < good.size(); ++cut) {
        TKStream s;
        s.setBytes(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        TKFMFile fm;
        EXPECT_FALSE(fm.readIndex(s)) << "cut at " << cut;
        EXPECT_EQ(fm.count(), 0);
    }

    const size_t rec = 13; // first record
    struct Case {
        const char* name;
        size_t at;
        int64_t value;
        int bytes;
    };
    // Each case overwrites one field of the first record or of the index head. The bounds follow
    // from that record, 10 x 8 with a rectangle from (1, 2) to (3, 4): a right edge of 11 or a
    // bottom of 9 leaves the picture, and a right edge of 1 meets the left one. The huge time is
    // 2^1023, finite but beyond what an int frame number can hold.
    const Case cases[] = {
        {"index format", 0, 3, 4},
        {"huge record count", 9, 0x7FFFFFFF, 4},
        {"extra frames", 5, 0x7FFFFFFF, 4},
        {"kind", rec, 7, 1},
        {"time", rec + 1, 0x7FF8000000000000LL, 8}, // NaN
        {"huge time", rec + 1, 0x7FE0000000000000LL, 8},
        {"offset", rec + 9, -1, 8},
        {"size", rec + 17, -1, 4},
        {"pixel format", rec + 21, 2, 1},
        {"width", rec + 22, 16385, 4},
        {"height", rec + 26, -1, 4},
        {"rect count", rec + 30, 0x10000000, 4},
        {"negative rect count", rec + 30, -1, 4},
        {"rect left", rec + 34, -1, 4},
        {"rect right", rec + 42, 11, 4},
        {"rect bottom", rec + 46, 9, 4},
        {"empty rect", rec + 42, 1, 4},
        {"payload offset", rec + 50, -8, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < c.bytes; ++i)
            bad[c.at + size_t(i)] = uint8_t(uint64_t(c.value) >> (8 * i));
        TKStream s;
        s.setBytes(bad);
        TKFMFile fm;
        // Differs from the 0 in the stream, so a failed read that had already stored the stream's
        // extra frames would show.
        fm.setExtraFrames(3);
        const Status read = fm.readIndex(s);
        EXPECT_FALSE(read) << c.name;
        EXPECT_FALSE(read.message().empty()) << c.name;
        EXPECT_EQ(fm.count(), 0) << c.name;
        EXPECT_EQ(fm.extraFrames(), 3) << c.name;
    }
}

TEST(FrameStore, CorruptBlocksGiveErrors) {
    Store st;
    QImage img = screen(30, 20, 9);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 1.0));
    paint(img, QRect(3, 3, 5, 5), 0xFFABCDEFu);
    ASSERT_TRUE(st.fm.addFrame(img, 1, 2.0));
    st.fm.closeDataFile();
    const std::vector<uint8_t> data = test::readFile(st.fm.dataFilePath());
    const TKFrameRecord key = st.fm.records()[0];
    const TKFrameRecord delta = st.fm.records()[1];

    struct Case {
        const char* name;
        int record; // decoded record
        std::function<void(std::vector<uint8_t>&, std::vector<TKFrameRecord>&)> damage;
    };
    // The key block holds 30 * 20 * 4 = 2,400 bytes and the changed one 5 * 5 * 4 = 100. A payload
    // offset of 4 then ends at 104, past R, and a payload of 8 is too short for 25 pixels. Bytes 0
    // to 3 of a block are R and 4 to 7 are Z, so setting byte 7 to 0x10 claims at least
    // 268,435,456 bytes; bytes 8 and 9 are the zlib header.
    const Case cases[] = {
        {"offset past the end", 0, [](auto&, auto& r) { r[0].offset = 1 << 20; }},
        {"size past the end", 0, [&](auto&, auto& r) { r[0].size = int32_t(data.size()) + 1; }},
        {"size below a header", 0, [](auto&, auto& r) { r[0].size = 4; }},
        {"no block", 0, [](auto&, auto& r) { r[0].size = 0; }},
        {"R too small", 0, [](auto& d, auto&) { d[0] = 1, d[1] = d[2] = d[3] = 0; }},
        {"R huge", 1, [&](auto& d, auto&) { d[size_t(delta.offset) + 3] = 0x7F; }},
        {"Z beyond the block", 0, [](auto& d, auto&) { d[7] = 0x10; }},
        {"zlib garbage", 0, [](auto& d, auto&) { d[8] ^= 0xFF, d[9] ^= 0xFF; }},
        {"payload past R", 1, [](auto&, auto& r) { r[1].rects[0].payloadOffset = 4; }},
        {"payload too short", 1, [](auto&, auto& r) { r[1].rects[0].payloadSize = 8; }},
        {"rect outside picture", 1, [](auto&, auto& r) { r[1].rects[0].right = 31; }},
        {"changed record first", 0, [](auto&, auto& r) { r[0].kind = 1; }},
        {"size differs along the chain", 1, [](auto&, auto& r) { r[0].width = 29; }},
        {"empty record before", 1, [](auto&, auto& r) { r[0].width = r[0].height = 0; }},
        {"BMP payload that is not one", 1, [](auto&, auto& r) { r[1].format = 0; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = data;
        std::vector<TKFrameRecord> recs{key, delta};
        c.damage(d, recs);
        test::TempDir dir;
        TKFMFile fm;
        fm.setFileName((dir.path() / "x").string());
        test::writeFile(fm.dataFilePath(), d);
        fm.records() = recs;
        // Starts as a real picture, so the null check proves that a failed decode clears it.
        QImage out = newBitmap(3, 3);
        const Status decoded = fm.getFrame(out, c.record);
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_TRUE(out.isNull()) << c.name;
        EXPECT_FALSE(decoded.message().empty()) << c.name;
    }

    // a missing data file
    TKFMFile fm;
    fm.setFileName((st.dir.path() / "none").string());
    fm.records().push_back(key);
    QImage out;
    EXPECT_FALSE(fm.getFrame(out, 0));
}

// A length beyond what an index may hold (24 hours of frames) is kept at
// that limit, so that the saved index opens again.
TEST(FrameStore, AnOverlongLengthIsKeptAtWhatTheIndexCanHold) {
    // 30 frames a second for 24 hours: 2,592,000.
    constexpr int kLongest = 30 * 60 * 60 * 24;
    Store empty;
    empty.fm.setLength(INT32_MAX);
    EXPECT_EQ(empty.fm.extraFrames(), kLongest);
    // The timeline starts at frame 1, so the length is one more than the extra frames.
    EXPECT_EQ(reload(empty.fm)->getLength(), kLongest + 1);

    Store recorded;
    setTimes(recorded.fm, {1.0, 5.0});
    recorded.fm.setLength(INT32_MAX);
    EXPECT_EQ(reload(recorded.fm)->extraFrames(), kLongest);
    recorded.fm.setExtraFrames(INT32_MAX);
    EXPECT_EQ(reload(recorded.fm)->extraFrames(), kLongest);
}

TEST(FrameStore, LengthAndLookups) {
    TKFMFile empty;
    EXPECT_EQ(empty.getLength(), 1);
    EXPECT_EQ(empty.getFrameCount(), 1);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.getFrameTime(0), 1.0);
    EXPECT_TRUE(empty.isLastFrameBlank());
    empty.setLength(40);
    EXPECT_EQ(empty.extraFrames(), 39);
    EXPECT_EQ(empty.getLength(), 40);
    EXPECT_EQ(empty.frameIndexAt(12), 0);

    TKFMFile fm;
    // Times count by their whole frame: the records start at 1, 5, 9 and 20, and four extra frames
    // make the length 24.
    setTimes(fm, {1.0, 5.5, 9.9, 20.2});
    // Record i gets the size i + 1, so the size looked up at a frame tells which record was found.
    for (auto& r : fm.records())
        r.width = r.height = int32_t(&r - fm.records().data() + 1);
    fm.setExtraFrames(4);
    EXPECT_EQ(fm.getLength(), 24);
    EXPECT_EQ(fm.getFrameStart(1), 5);

    // frame -> record through the table, the linear search and the sizes
    const std::pair<int, int> shown[] = {{-3, 0}, {1, 0},  {4, 0},  {5, 1},  {8, 1},
                                         {9, 2},  {19, 2}, {20, 3}, {24, 3}, {99, 3}};
    // Frames before the first or past the last record are clamped, so -3 gives record 0 and 99
    // gives record 3. Both ways of looking up have to agree.
    for (auto [frame, index] : shown) {
        EXPECT_EQ(fm.frameIndexAt(frame), index) << frame;
        EXPECT_EQ(fm.frameIndexAt(frame, true), index) << frame;
        int w = -1, h = -1;
        fm.getFrameSizeAt(frame, w, h);
        EXPECT_EQ(w, index + 1) << frame;
    }
    // the table follows appends and length changes
    fm.addEmptyFrame();
    // The blank record is placed at the old length, frame 24. A table built before it would still
    // give record 3 there.
    EXPECT_EQ(fm.records().back().time, 24.0);
    EXPECT_EQ(fm.frameIndexAt(24), 4);
    EXPECT_TRUE(fm.isLastFrameBlank());

    int first = 0, last = 0;
    fm.getFrameRange(1, first, last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 8);
    fm.getFrameRange(4, first, last);
    EXPECT_EQ(first, 24);
    EXPECT_EQ(last, fm.getLength());
    fm.getFrameRange(99, first, last); // clamped to the last record
    EXPECT_EQ(first, 24);

    // a length at or before the last record's start gives one second after it
    fm.setLength(10);
    EXPECT_EQ(fm.extraFrames(), 30);
    fm.setLength(50);
    EXPECT_EQ(fm.extraFrames(), 26);
    EXPECT_EQ(fm.getLength(), 50);

    // out-of-range indexes
    EXPECT_EQ(fm.getFrameTime(17), 1.0);
    // Ignored: there are five records, and writing past them must not add one.
    fm.setFrameTime(17, 3.0);
    EXPECT_EQ(fm.count(), 5);

    TKFMFile one;
    setTimes(one, {1.0});
    one.setExtraFrames(9);
    one.getFrameRange(0, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 10);
}

TEST(FrameStore, LengthsAtTheEdgesOfTheIntRangeStayInIt) {
    // A scene's length may come from any frame a file holds; the extra
    // frames stay within what an index may hold (24 hours of frames).
    constexpr int kLongest = 30 * 60 * 60 * 24;
    TKFMFile early;
    // A start far before frame 1. The expected length is still 1 + 2,592,000, so the start counts
    // as frame 1 here.
    setTimes(early, {-2000000.0});
    early.setLength(INT_MAX);
    EXPECT_EQ(early.extraFrames(), kLongest);
    EXPECT_EQ(early.getLength(), kLongest + 1);

    TKFMFile empty;
    empty.setLength(INT_MIN);
    // One less than INT_MIN does not fit an int, so the value stays at the edge.
    EXPECT_EQ(empty.extraFrames(), INT_MIN);
    empty.setLength(INT_MAX);
    EXPECT_EQ(empty.extraFrames(), kLongest);
    EXPECT_EQ(empty.getLength(), kLongest + 1);
}

TEST(FrameStore, EmptyStoreOfAScene) {
    auto fm = TKFMFile::createEmpty();
    EXPECT_TRUE(fm->isEmptyMovie());
    // A scene's empty store has one record without a block, while a default-built store has none.
    ASSERT_EQ(fm->count(), 1);
    EXPECT_EQ(fm->records()[0].time, 1.0);
    EXPECT_EQ(fm->records()[0].size, 0);
    int w = -1, h = -1;
    fm->getFirstFrameSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(fm->isLastFrameBlank());
    // A record without a block decodes to a null picture, and that is no error.
    QImage out = newBitmap(2, 2);
    EXPECT_TRUE(fm->getFrame(out, 0));
    EXPECT_TRUE(out.isNull());
}

TEST(FrameStore, RecordingIsSavedAndTakenOver) {
    test::TempDir dir;
    const std::string rec = (dir.path() / "rec").string();
    TKFMFile recording;
    recording.setFileName(rec);
    QImage img = screen(50, 40, 10);
    ASSERT_TRUE(recording.addFrame(img, 1, 1.1));
    paint(img, QRect(1, 1, 9, 9), 0xFF777777u);
    ASSERT_TRUE(recording.addFrame(img, 1, 4.3));
    recording.setExtraFrames(5);
    ASSERT_TRUE(test::isOk(recording.saveIndex()));
    // Saving has to release the data file, which loadFromFile later moves.
    EXPECT_FALSE(recording.dataFileOpen());
    const auto index = test::readFile(rec + ".sc60h");
    ASSERT_GE(index.size(), 8u);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 5), "SC60H");
    EXPECT_EQ(index[5], 11);
    EXPECT_EQ(index[6], 0);
    EXPECT_EQ(index[7], 0);

    // a failed move keeps the recording's index and data
    TKFMFile lost;
    lost.setFileName((dir.path() / "missing" / "7").string());
    EXPECT_FALSE(lost.loadFromFile(rec));
    EXPECT_EQ(lost.count(), 0);
    EXPECT_TRUE(fs::exists(rec + ".sc60h"));
    EXPECT_TRUE(fs::exists(rec + ".sc60"));

    TKFMFile scene;
    scene.setFileName((dir.path() / "3").string());
    // Takes over the recording: the data file is moved to the scene's own name and the index file
    // is gone afterwards, so rec can be loaded only once.
    ASSERT_TRUE(test::isOk(scene.loadFromFile(rec)));
    EXPECT_FALSE(fs::exists(rec + ".sc60h"));
    EXPECT_FALSE(fs::exists(rec + ".sc60"));
    EXPECT_TRUE(fs::exists(dir.path() / "3.sc60"));
    ASSERT_EQ(scene.count(), 2);
    EXPECT_EQ(scene.extraFrames(), 5);
    EXPECT_EQ(scene.getLength(), 9);
    QImage out;
    ASSERT_TRUE(scene.getFrame(out, 1));
    EXPECT_TRUE(samePixels(out, img));

    // appending after loading keeps the blocks already there
    paint(img, QRect(20, 20, 5, 5), 0xFF101010u);
    ASSERT_TRUE(scene.addFrame(img, 1, 8.0));
    // Without this the picture just appended could come from memory instead of the file.
    scene.clearCache();
    ASSERT_TRUE(scene.getFrame(out, 2));
    EXPECT_TRUE(samePixels(out, img));
    ASSERT_TRUE(scene.getFrame(out, 0));
    EXPECT_TRUE(samePixels(out, screen(50, 40, 10)));

    // a missing index changes nothing
    EXPECT_FALSE(scene.loadFromFile(rec));
    EXPECT_EQ(scene.count(), 3);
}

TEST(FrameStore, KeyRecordFromACompressedBitmapFile) {
    Store st;
    const QImage img = screen(33, 17, 11);
    const fs::path file = st.dir / "shot.cap";
    ASSERT_TRUE(saveCompressedBitmap(img, file));
    ASSERT_TRUE(st.fm.addFrameFromFile(file, 1));
    ASSERT_EQ(st.fm.count(), 1);
    const TKFrameRecord& r = st.fm.records()[0];
    EXPECT_EQ(r.kind, TKFrameRecord::kKey);
    // The record's block is four bytes shorter than the file, whose first four bytes are not part
    // of it.
    EXPECT_EQ(r.size, int32_t(fs::file_size(file)) - 4);
    EXPECT_TRUE(r.rects.empty());
    QImage out;
    ASSERT_TRUE(test::isOk(st.fm.getFrame(out, 0)));
    EXPECT_TRUE(samePixels(out, img));

    EXPECT_FALSE(st.fm.addFrameFromFile(st.dir / "none.cap", 4));
    EXPECT_EQ(st.fm.count(), 1);
}

TEST(FrameStore, BadAppendsChangeNothing) {
    Store st;
    EXPECT_FALSE(st.fm.addFrame(QImage(), 1, 1.0));
    // 2 is neither the palette format (0) nor the raw one (1).
    EXPECT_FALSE(st.fm.addFrame(screen(4, 4, 1), 2, 1.0));
    EXPECT_EQ(st.fm.count(), 0);
    // a data file that cannot be created
    st.fm.setFileName((st.dir.path() / "no" / "such").string());
    const Status added = st.fm.addFrame(screen(4, 4, 1), 1, 1.0);
    EXPECT_FALSE(added);
    EXPECT_EQ(st.fm.count(), 0);
    EXPECT_FALSE(added.message().empty());
}

// Writes the seed inputs of the two frame-store fuzz targets from a small
// real store. Run by hand: --gtest_also_run_disabled_tests
// --gtest_filter=FrameStore.DISABLED_WriteFuzzSeeds
TEST(FrameStore, DISABLED_WriteFuzzSeeds) {
    const fs::path seeds = test::dataDir() / "fuzz";
    for (uint8_t format : {uint8_t(1), uint8_t(0)}) {
        Store st;
        QImage img = screen(12, 10, 12);
        ASSERT_TRUE(st.fm.addFrame(img, format, 1.0));
        paint(img, QRect(0, 0, 12, 5), 0xFF334455u); // top half, as the block target expects
        // The two halves together change all 120 pixels, so the next picture is stored as a key
        // record and the seed holds key, changed and key records.
        paint(img, QRect(0, 5, 12, 5), 0xFF556677u);
        ASSERT_TRUE(st.fm.addFrame(img, format, 4.0));
        paint(img, QRect(2, 2, 3, 3), 0xFF000000u);
        ASSERT_TRUE(st.fm.addFrame(img, format, 7.0));
        st.fm.setExtraFrames(3);
        st.fm.closeDataFile();

        // The leading byte is 1 for an index with a pixel-format byte and 0 for the older form
        // written below.
        std::vector<uint8_t> index{1};
        const std::vector<uint8_t> body = indexBytes(st.fm);
        index.insert(index.end(), body.begin(), body.end());
        const std::string name = format == 1 ? "raw" : "palette";
        test::writeFile(seeds / "frame_store_index" / (name + ".bin"), index);

        // Three bytes lead: width - 1, height - 1 and whether the blocks are in palette format.
        // The data file follows as it is.
        std::vector<uint8_t> block{12 - 1, 10 - 1, uint8_t(format == 0)};
        const std::vector<uint8_t> data = test::readFile(st.fm.dataFilePath());
        block.insert(block.end(), data.begin(), data.end());
        test::writeFile(seeds / "frame_store_block" / (name + ".bin"), block);
    }
    // an older index: no pixel-format byte
    TKFMFile old;
    setTimes(old, {1.0, 3.0, 3.0});
    std::vector<uint8_t> index{0};
    std::vector<uint8_t> body = indexBytes(old);
    body.erase(body.begin() + 4); // drop the pixel-format byte
    index.insert(index.end(), body.begin(), body.end());
    test::writeFile(seeds / "frame_store_index" / "old_version.bin", index);
}

// Releasing the store's memory drops its decoded picture and its encoder
// state; every picture still decodes, and appending goes on with records
// that decode to their own pictures (the next key record starts afresh).
TEST(FrameStore, ReleasingMemoryKeepsEveryPictureAndAppendingGoesOn) {
    Store s;
    std::vector<QImage> pictures;
    QImage img = screen(640, 480, 1);
    for (int i = 0; i < 6; ++i) {
        // Large changes make every second record a key record.
        paint(img, QRect(20 + i * 30, 40, 420, 380), 0xFF000000u | uint32_t(i * 0x202020));
        pictures.push_back(img.copy());
        ASSERT_TRUE(s.fm.addFrame(pictures.back(), TKFrameRecord::kFormatRaw, 1.0 + 10 * i));
        // Released in the middle of recording, so the next append finds neither the last picture
        // nor the encoder's state in memory.
        if (i == 2) {
            s.fm.releaseMemory();
            EXPECT_EQ(s.fm.cachedIndex(), -1);
            EXPECT_TRUE(s.fm.cachedPicture().isNull());
        }
    }
    ASSERT_EQ(s.fm.count(), 6);
    int keys = 0;
    for (const TKFrameRecord& r : s.fm.records())
        keys += r.kind == TKFrameRecord::kKey;
    // 159,600 of 307,200 pixels, 52 %, change each time, so records 0, 2 and 4 are key records.
    EXPECT_GE(keys, 3);
    s.fm.releaseMemory();
    auto fresh = reload(s.fm);
    for (int i = 5; i >= 0; --i) {
        QImage decoded;
        ASSERT_TRUE(test::isOk(fresh->getFrame(decoded, i)));
        EXPECT_TRUE(samePixels(decoded, pictures[size_t(i)])) << "record " << i;
        // The original store is read as well: after its own release it has to decode from the file
        // just like the fresh one.
        ASSERT_TRUE(test::isOk(s.fm.getFrame(decoded, i)));
        EXPECT_TRUE(samePixels(decoded, pictures[size_t(i)])) << "record " << i;
    }
}
