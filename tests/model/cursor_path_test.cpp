// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/cursor_path.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sc;
using sc::test::readFile;
using sc::test::TempDir;
using sc::test::writeFile;

namespace {

// --- fixtures: cursor blocks written field by field in a version's layout ---

struct PointFields {
    // The defaults equal what the reader must supply when a layout leaves a field out: scale 1.0,
    // highlight off, colour 0x00FFFF, radius 64 and alpha 80 are what the version test expects
    // below 80. The order of the members matters too, because tests fill points with brace lists
    // by position.
    double time = 0;
    int32_t x = 0, y = 0;
    float scale = 1.0f;
    int32_t pointer = 0;
    bool highlight = false;
    uint32_t highlightColor = 0x00FFFF;
    int32_t highlightRadius = 64, highlightAlpha = 80;
};

// Colour 255, size 32 and mute 0 are the values expected of a motion read from a layout below 70;
// the empty rectangles and the -1 role and state are those expected below 80. Change them together
// with the expectations in EachVersionGateReadsItsLayout.
struct GroupFields {
    uint8_t click = 0, path = 0;
    uint32_t clickColor = 255;
    int32_t clickSize = 32;
    uint8_t mute = 0;
    PixelRect window, element;
    std::string elementName;
    int32_t role = -1, state = -1;
    std::string name;
    std::vector<PointFields> points;
};

// The pixels go into the block with no length of their own, so their count has to be w * h * 4
// bytes. A 2 x 1 picture needs 8; any other count would shift everything that follows it.
struct PointerFields {
    int32_t hotX = 0, hotY = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels;
};

// Counts are not stored here. blockBytes takes them from the vector sizes, so a test that needs a
// wrong count has to patch the finished bytes.
struct BlockFields {
    bool locked = false;
    std::vector<PointerFields> pointers;
    std::vector<GroupFields> groups;
};

// Builds the expected bytes independently of TKCursors::saveToStream, so the tests compare the
// real code with a second description of the layout. The version argument alone decides which
// fields are written; the local stream is never given a version.
std::vector<uint8_t> blockBytes(const BlockFields& b, int version) {
    TKStream s;
    // The lock byte sits in front of everything else, so from 100 on each later offset is one
    // higher than in a layout without it.
    if (version >= 100)
        s.writeByte(b.locked);
    s.writeInteger(int32_t(b.pointers.size()));
    for (const auto& p : b.pointers) {
        s.writeInteger(p.hotX);
        s.writeInteger(p.hotY);
        s.writeInteger(p.w);
        s.writeInteger(p.h);
        s.write(p.pixels);
    }
    s.writeInteger(int32_t(b.groups.size()));
    for (const auto& g : b.groups) {
        s.writeByte(g.click);
        s.writeByte(g.path);
        // Gates are cumulative: a block at 80 or above also passes this one and carries the click
        // style before the rectangles and element details.
        if (version >= 70) {
            s.writeCardinal(g.clickColor);
            s.writeInteger(g.clickSize);
            s.writeByte(g.mute);
        }
        if (version >= 80) {
            for (const PixelRect& r : {g.window, g.element}) {
                s.writeInteger(r.left);
                s.writeInteger(r.top);
                s.writeInteger(r.right);
                s.writeInteger(r.bottom);
            }
            s.writeRawString(g.elementName);
            s.writeInteger(g.role);
            s.writeInteger(g.state);
        }
        // The motion name has a four-byte length in front of its characters and no terminator,
        // unlike the element name, which goes through writeRawString. In the rich block "OK" takes
        // 4 bytes (76 to 79), while "Login" takes 9 (88 to 96).
        s.writeInteger(int32_t(g.name.size()));
        s.write(g.name.data(), g.name.size());
        s.writeInteger(int32_t(g.points.size()));
        for (const auto& p : g.points) {
            s.writeDouble(p.time);
            s.writeInteger(p.x);
            s.writeInteger(p.y);
            // The scale stands between the position and the picture index, while the highlight
            // fields follow the index. The gate is therefore tested twice for each point, and
            // merging the two would change the byte order.
            if (version >= 80)
                s.writeReal(p.scale);
            s.writeInteger(p.pointer);
            if (version >= 80) {
                s.writeByte(p.highlight);
                s.writeCardinal(p.highlightColor);
                s.writeInteger(p.highlightRadius);
                s.writeInteger(p.highlightAlpha);
            }
        }
    }
    return s.bytes();
}

// Splits the version into tens and units, the two parts the stream keeps: 79 becomes 7 and 9, 110
// becomes 11 and 0. The reader has no other source for the layout, so the version must match the
// one given to blockBytes.
TKStream streamOf(const std::vector<uint8_t>& bytes, int version) {
    TKStream s;
    s.setBytes(bytes);
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    return s;
}

// One 2 x 1 pointer and one motion of two points, with every field set away
// from its default.
BlockFields richBlock() {
    BlockFields b;
    b.locked = true;
    // Hot spot 3,4 and a size of 2 x 1, with eight different byte values so that a swapped channel
    // or pixel shows up in the comparison.
    b.pointers.push_back({3, 4, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
    GroupFields g;
    g.click = 4;
    g.path = 2;
    g.clickColor = 0x00112233;
    g.clickSize = 50;
    g.mute = 1;
    g.window = {1, 2, 3, 4};
    g.element = {5, 6, 7, 8};
    g.elementName = "OK";
    g.role = 43;
    g.state = 1048576;
    g.name = "Login";
    // The picture index has to stay 0 in both points, since the block holds a single picture and a
    // point that refers beyond it makes the whole block unreadable.
    g.points.push_back({10.5, 100, 200, 1.5f, 0, true, 0x00FF00FF, 90, 200});
    g.points.push_back({20.0, 300, 400, 2.0f, 0, false, 0x0000FFFF, 64, 80});
    b.groups.push_back(g);
    return b;
}

// Fills the picture row by row: with w = 2, the third pixel (i = 2) lands at x 0, y 1. The number
// of pixels has to be a multiple of w, because the height is rounded down and a leftover pixel
// would fall below the last row.
QImage pixelPicture(std::initializer_list<QRgb> pixels, int w) {
    const int h = int(pixels.size()) / w;
    QImage img = newBitmap(w, h);
    int i = 0;
    for (QRgb p : pixels) {
        img.setPixel(i % w, i / w, p);
        ++i;
    }
    return img;
}

// Stands in for the owner of a cursor. Tests pass its address to setHost, so it is declared before
// the cursor and outlives it. Folder and scene number are plain members because the backup test
// changes them between calls on the same cursor.
class FakeHost : public TKCursorsHost {
public:
    void forgetUploadedPointer() override { ++forgets; }
    std::filesystem::path cursorWorkFolder() const override { return folder; }
    int cursorSceneNumber() const override { return number; }

    int forgets = 0;
    std::filesystem::path folder;
    int number = 4;
};

} // namespace

TEST(CursorPath, AppendingARepeatedPointIsRefusedButInsertingItIsNot) {
    TKCursors c;
    TKCursorGroup* g = c.addGroup();
    ASSERT_NE(g->addPoint(1, 2, 1.0f, 0, 5.0), nullptr);
    // A refused append is reported by a null return and leaves the count at 1, so callers that use
    // the returned point have to allow for null.
    EXPECT_EQ(g->addPoint(1, 2, 1.0f, 0, 5.0), nullptr);
    EXPECT_EQ(g->pointCount(), 1);
    // Any one differing value makes it a new point.
    EXPECT_NE(g->addPoint(1, 2, 1.0f, 0, 5.5), nullptr);
    // A negative index is accepted and still yields a point. This and the next insert repeat
    // values already in the motion, which shows that the check for repeats belongs to addPoint
    // alone. Two appended and two inserted points make 4.
    EXPECT_NE(g->insertPoint(-2, 1, 2, 1.0f, 0, 5.0), nullptr);
    EXPECT_NE(g->insertPoint(0, 1, 2, 1.0f, 0, 5.0), nullptr);
    EXPECT_EQ(g->pointCount(), 4);
    EXPECT_EQ(g->getPoint(1)->getIndex(), 1);
    // An index past the end appends.
    TKPoint* tail = g->insertPoint(99, 7, 7, 1.0f, 0, 9.0);
    EXPECT_EQ(g->lastPoint(), tail);
}

TEST(CursorPath, FramesAreTruncatedTimes) {
    TKCursors c;
    TKCursorGroup* g = c.addGroup();
    EXPECT_EQ(g->addPoint(0, 0, 1.0f, 0, 12.9)->getFrame(), 12);
    // A time beyond the 32-bit range is clamped to the largest frame number. A plain conversion of
    // 1e300 to an integer would be undefined behaviour in C++.
    EXPECT_EQ(g->addPoint(0, 0, 1.0f, 0, 1e300)->getFrame(), std::numeric_limits<int32_t>::max());
}

TEST(CursorPath, NamesAreTrimmedAndUnnamedMotionsAreStoredUnderTheirNumber) {
    TKCursors c;
    for (int i = 0; i < 3; ++i)
        c.addGroup()->addPoint(i, i, 1.0f, 0, i * 10.0);
    // The points above refer to picture 0. They can be added without it, but a stored block whose
    // points refer to a picture it does not hold is refused on reading, so the round trip below
    // needs it.
    c.addPointer(0, 0, newBitmap(1, 1));
    c.getGroup(0)->setName("  \tFirst move \r\n");
    EXPECT_EQ(c.getGroup(0)->name(), "First move");
    EXPECT_TRUE(c.getGroup(0)->hasName());
    // A name of blanks alone is trimmed to nothing and counts as no name, so saving gives this
    // motion its one-based number: index 1 is stored as "Cursor 2".
    c.getGroup(1)->setName("   ");
    EXPECT_FALSE(c.getGroup(1)->hasName());
    EXPECT_EQ(c.getGroup(2)->getDisplayName(), "Cursor 3");

    TKStream s;
    c.saveToStream(s);
    // Reading starts at the current position, so the stream is rewound to the start of the block
    // just written.
    s.setPosition(0);
    TKCursors back;
    ASSERT_TRUE(back.loadFromStream(s));
    EXPECT_EQ(back.getGroup(0)->name(), "First move");
    EXPECT_EQ(back.getGroup(1)->name(), "Cursor 2");
    EXPECT_EQ(back.getGroup(2)->name(), "Cursor 3");
}

TEST(CursorPath, BlockIsWrittenInTheNewestLayout) {
    const BlockFields fields = richBlock();
    TKCursors c;
    TKStream in = streamOf(blockBytes(fields, 110), 110);
    ASSERT_TRUE(c.loadFromStream(in));
    TKStream out;
    c.saveToStream(out);
    // Reading and then writing has to reproduce every byte. Because the fixture uses values unlike
    // the defaults, a field that is dropped or written in the wrong place shows up here.
    EXPECT_EQ(out.bytes(), blockBytes(fields, 110));
}

TEST(CursorPath, EachVersionGateReadsItsLayout) {
    const BlockFields fields = richBlock();
    struct Case {
        int version;
        bool hasLock, hasClickStyle, hasDetails;
    };
    // Each gate is tested on both sides: 69 and 70 for the click style, 79 and 80 for the details,
    // 99 and 100 for the lock. 60 and 110 add a point further out at either end.
    const Case cases[] = {
        {60, false, false, false}, {69, false, false, false}, {70, false, true, false},
        {79, false, true, false},  {80, false, true, true},   {99, false, true, true},
        {100, true, true, true},   {110, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        TKStream s = streamOf(blockBytes(fields, k.version), k.version);
        TKCursors c;
        ASSERT_TRUE(c.loadFromStream(s));
        // Nothing may be left over. A reader that takes a gated field for absent could still
        // return success, but would stop short of the end.
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_EQ(c.locked(), k.hasLock);
        ASSERT_EQ(c.pointerCount(), 1);
        const TKCursorPointer* pic = c.getPointer(0);
        EXPECT_EQ(pic->hotSpotX(), 3);
        EXPECT_EQ(pic->hotSpotY(), 4);
        // The second pixel is stored as the bytes 5, 6, 7, 8. Read as a little-endian 32-bit value
        // they give 0x08070605, which puts the alpha in the last byte.
        EXPECT_EQ(pic->pixels().pixel(1, 0), 0x08070605u);
        ASSERT_EQ(c.groupCount(), 1);
        const TKCursorGroup* g = c.getGroup(0);
        EXPECT_EQ(g->clickKind(), 4);
        EXPECT_EQ(g->pathType(), 2);
        EXPECT_EQ(g->name(), "Login");
        EXPECT_EQ(g->clickColor(), TColor(k.hasClickStyle ? 0x00112233u : 255u));
        EXPECT_EQ(g->clickSize(), k.hasClickStyle ? 50 : 32);
        EXPECT_EQ(g->clickMute(), k.hasClickStyle);
        EXPECT_EQ(g->windowRect(), k.hasDetails ? PixelRect({1, 2, 3, 4}) : PixelRect());
        EXPECT_EQ(g->elementRect(), k.hasDetails ? PixelRect({5, 6, 7, 8}) : PixelRect());
        EXPECT_EQ(g->elementName(), k.hasDetails ? "OK" : "");
        EXPECT_EQ(g->elementRole(), k.hasDetails ? 43 : -1);
        EXPECT_EQ(g->elementState(), k.hasDetails ? 1048576 : -1);
        ASSERT_EQ(g->pointCount(), 2);
        const TKPoint* p = g->firstPoint();
        EXPECT_EQ(p->time(), 10.5);
        EXPECT_EQ(p->x(), 100);
        EXPECT_EQ(p->y(), 200);
        EXPECT_EQ(p->scale(), k.hasDetails ? 1.5f : 1.0f);
        EXPECT_EQ(p->highlight(), k.hasDetails);
        EXPECT_EQ(p->highlightColor(), TColor(k.hasDetails ? 0x00FF00FFu : 0x00FFFFu));
        EXPECT_EQ(p->highlightRadius(), k.hasDetails ? 90 : 64);
        EXPECT_EQ(p->highlightAlpha(), k.hasDetails ? 200 : 80);
    }
}

TEST(CursorPath, BlockWithoutLockByteStartsWithThePointerCount) {
    // At 99 the first byte is the low byte of the pointer count, not a lock.
    TKStream s =
        streamOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 99);
    TKCursors c;
    // Set beforehand to show that a layout without a lock byte leaves the present lock state alone
    // rather than clearing it. The 24 bytes are a pointer count of 1, four zero integers for an
    // empty picture, and a group count of 0.
    c.setLocked(true);
    ASSERT_TRUE(c.loadFromStream(s));
    EXPECT_EQ(c.pointerCount(), 1);
    EXPECT_TRUE(c.locked());
}

TEST(CursorPath, StoredRepeatedPointReadsBackAsOneWithTheLaterHighlight) {
    BlockFields b;
    // A picture of 0 x 0 with no pixel bytes is valid and gives the points an index to refer to.
    b.pointers.push_back({0, 0, 0, 0, {}});
    GroupFields g;
    g.points.push_back({5.0, 1, 1, 1.0f, 0, false, 0x00FFFF, 64, 80});
    // Time, position, scale and picture equal those of the point before, and only the highlight
    // differs. Highlight values are thus no part of the comparison, and the reader has to carry
    // them over to the point it keeps.
    g.points.push_back({5.0, 1, 1, 1.0f, 0, true, 0x00123456, 100, 10});
    g.points.push_back({9.0, 2, 2, 1.0f, 0});
    b.groups.push_back(g);
    TKStream s = streamOf(blockBytes(b, 110), 110);
    TKCursors c;
    ASSERT_TRUE(c.loadFromStream(s));
    const TKCursorGroup* rg = c.getGroup(0);
    ASSERT_EQ(rg->pointCount(), 2);
    EXPECT_TRUE(rg->firstPoint()->highlight());
    EXPECT_EQ(rg->firstPoint()->highlightColor(), TColor(0x00123456u));
    EXPECT_EQ(rg->firstPoint()->highlightRadius(), 100);
    EXPECT_EQ(rg->firstPoint()->highlightAlpha(), 10);
}

TEST(CursorPath, DamagedBlocksAreRefusedAndLeaveTheCursorUnchanged) {
    const std::vector<uint8_t> good = blockBytes(richBlock(), 110);
    // Overwrites four bytes in a fresh copy of the good block, so each case has exactly one wrong
    // value and the length stays the same.
    auto withInt = [&](size_t offset, int32_t v) {
        std::vector<uint8_t> b = good;
        std::vector<uint8_t> le;
        putLE(le, v);
        std::copy(le.begin(), le.end(), b.begin() + ptrdiff_t(offset));
        return b;
    };
    // Offsets in the rich block: lock 0, pointer count 1, width 13, height
    // 17, group count 29, name length 88 ("Login" at 92), point count 97.
    ASSERT_EQ(std::string(good.begin() + 92, good.begin() + 97), "Login");
    BlockFields badIndex = richBlock();
    // The block holds one picture, so 0 is the only valid index and 1 is the first one past the
    // end.
    badIndex.groups[0].points[1].pointer = 1;
    BlockFields nanTime = richBlock();
    nanTime.groups[0].points[0].time = std::numeric_limits<double>::quiet_NaN();
    // The cases cover negative counts and sizes, and values that promise more data than the block
    // holds. A width of 0x10000 alone would need 262144 pixel bytes, and a height of 0x7FFFFFFF at
    // width 2 overflows 32-bit arithmetic, so sizes have to be checked before anything is
    // allocated or read.
    const std::vector<std::vector<uint8_t>> damaged = {
        withInt(1, -1),           withInt(1, 0x7FFFFFFF),
        withInt(13, -2),          withInt(13, 0x10000),
        withInt(17, 0x7FFFFFFF),  withInt(29, 1000000),
        withInt(88, -1),          withInt(88, 1 << 30),
        withInt(97, 0x7FFFFFFF),  blockBytes(badIndex, 110),
        blockBytes(nanTime, 110),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        TKCursors c;
        // Gives the cursor one motion and no picture, so that anything kept from a half-read block
        // would change one of the two counts checked below.
        c.addGroup()->addPoint(1, 1, 1.0f, 0, 1.0);
        TKStream s = streamOf(damaged[i], 110);
        const Status read = c.loadFromStream(s);
        EXPECT_FALSE(read);
        EXPECT_FALSE(read.message().empty());
        EXPECT_EQ(c.groupCount(), 1);
        EXPECT_EQ(c.pointerCount(), 0);
    }
    // Every cut short version of the block fails the same way.
    for (size_t n = 0; n < good.size(); ++n) {
        TKCursors c;
        TKStream s = streamOf(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)), 110);
        EXPECT_FALSE(c.loadFromStream(s)) << n;
        EXPECT_EQ(c.groupCount(), 0);
    }
}

TEST(CursorPath, ReadingAppendsAfterWhatTheCursorHolds) {
    TKCursors c;
    c.addPointer(0, 0, newBitmap(4, 4));
    c.addGroup()->addPoint(0, 0, 1.0f, 0, 1.0);
    TKStream s = streamOf(blockBytes(richBlock(), 110), 110);
    ASSERT_TRUE(c.loadFromStream(s));
    ASSERT_EQ(c.groupCount(), 2);
    // The block stores index 0, but one picture is already held, so the reader has to add the
    // earlier picture count: 0 + 1 = 1.
    ASSERT_EQ(c.pointerCount(), 2);
    // The appended points keep pointing at their own picture.
    EXPECT_EQ(c.getGroup(1)->firstPoint()->pointerIndex(), 1);
}

TEST(CursorPath, CompactDropsUnusedPicturesAndRenumbersPoints) {
    FakeHost host;
    TKCursors c;
    c.setHost(&host);
    // The hot spot x equals the original index, which makes each picture recognisable after its
    // position in the list has changed.
    for (int i = 0; i < 3; ++i)
        c.addPointer(i, 0, pixelPicture({QRgb(0xFF000000u + QRgb(i))}, 1));
    TKCursorGroup* g = c.addGroup();
    g->addPoint(0, 0, 1.0f, 0, 1.0);
    // Uses pictures 0 and 2 and leaves 1 unused. Compacting removes 1, moves 2 down to 1 and has
    // to rewrite this point's index to match; otherwise it would refer past the end.
    g->addPoint(1, 0, 1.0f, 2, 2.0);
    c.compact();
    // The host is told once, because whatever it remembers about an uploaded picture may no longer
    // fit the new numbering.
    EXPECT_EQ(host.forgets, 1);
    ASSERT_EQ(c.pointerCount(), 2);
    EXPECT_EQ(c.getPointer(1)->hotSpotX(), 2);
    EXPECT_EQ(g->getPoint(0)->pointerIndex(), 0);
    EXPECT_EQ(g->getPoint(1)->pointerIndex(), 1);
    EXPECT_FALSE(c.changed());
}

TEST(CursorPath, WritingCompactsOnlyAfterADeletion) {
    TKCursors c;
    c.addPointer(0, 0, newBitmap(1, 1));
    c.addGroup()->addPoint(0, 0, 1.0f, 0, 1.0);
    c.addGroup()->addPoint(5, 5, 1.0f, 0, 9.0);
    c.addPointer(1, 1, newBitmap(1, 1)); // unused
    TKStream s1;
    c.saveToStream(s1);
    // With nothing deleted, saving keeps the unused picture, so the picture count alone does not
    // set off compacting.
    EXPECT_EQ(c.pointerCount(), 2);
    c.getGroup(1)->deletePoint(0);
    // Deleting a point sets the changed mark. The next save sees it and compacts first, which
    // drops the unused picture; compact itself clears the mark again.
    EXPECT_TRUE(c.changed());
    TKStream s2;
    c.saveToStream(s2);
    EXPECT_EQ(c.pointerCount(), 1);
}

TEST(CursorPath, PicturesAreSharedOnlyWhenHotSpotAndPixelsMatch) {
    TKCursors c;
    const QImage a = pixelPicture({0xFF112233u, 0x80445566u}, 2);
    // A deep copy has its own pixel memory, so finding it again at index 0 shows that contents are
    // compared and not image identity.
    QImage b = a.copy();
    EXPECT_EQ(c.findOrAddPointer(a, 1, 1), 0);
    EXPECT_EQ(c.findOrAddPointer(b, 1, 1), 0);
    EXPECT_EQ(c.findOrAddPointer(b, 0, 1), 1);
    b.setPixel(1, 0, 0x80445567u);
    EXPECT_EQ(c.findOrAddPointer(b, 1, 1), 2);
    // A hot spot of -1 never matches, not even an identical picture added with the same values:
    // the second call returns 4 instead of 3.
    EXPECT_EQ(c.findOrAddPointer(a, -1, 1), 3);
    EXPECT_EQ(c.findOrAddPointer(a, -1, 1), 4);
    // Same pixel bytes in another shape are another picture.
    EXPECT_EQ(c.findOrAddPointer(pixelPicture({0xFF112233u, 0x80445566u}, 1), 1, 1), 5);
    EXPECT_EQ(c.pointerCount(), 6);
}

TEST(CursorPath, AssignCopiesThroughAStreamAndNothingEmpties) {
    TKCursors src;
    TKStream s = streamOf(blockBytes(richBlock(), 110), 110);
    ASSERT_TRUE(src.loadFromStream(s));
    src.setSelectedGroup(0);
    TKCursors dst;
    dst.assign(&src);
    EXPECT_TRUE(dst.locked());
    // The selection has no field in the block, so assign has to copy it apart from the stream that
    // carries the rest.
    EXPECT_EQ(dst.selectedGroup(), 0);
    TKStream a, b;
    src.saveToStream(a);
    dst.saveToStream(b);
    EXPECT_EQ(a.bytes(), b.bytes());

    dst.setLocked(true);
    dst.assign(nullptr);
    EXPECT_EQ(dst.groupCount(), 0);
    EXPECT_EQ(dst.pointerCount(), 0);
    // Assigning null empties motions and pictures but keeps the lock of the destination.
    EXPECT_TRUE(dst.locked());
}

TEST(CursorPath, CursorFileHasTheFmcHeaderAndReadsBack) {
    TempDir dir;
    TKCursors c;
    TKStream s = streamOf(blockBytes(richBlock(), 110), 110);
    ASSERT_TRUE(c.loadFromStream(s));
    const auto path = dir / kRecordingCursorFileName;
    ASSERT_TRUE(c.saveToFile(path));
    const std::vector<uint8_t> file = readFile(path);
    // The file is the three letters, two version bytes and a zero byte, followed by the block with
    // nothing in between. 11 and 0 stand for version 110 in the same split that streamOf uses.
    std::vector<uint8_t> expected = {'F', 'M', 'C', 11, 0, 0};
    const std::vector<uint8_t> block = blockBytes(richBlock(), 110);
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(file, expected);
    sc::test::keepArtifact(path, "cursor_rec.fmc");

    TKCursors back;
    ASSERT_TRUE(back.loadFromFile(path));
    EXPECT_EQ(back.groupCount(), 1);
    EXPECT_EQ(back.getGroup(0)->pointCount(), 2);

    // A file of an older program is read in its own layout.
    std::vector<uint8_t> old = {'F', 'M', 'C', 7, 9, 0};
    const std::vector<uint8_t> oldBlock = blockBytes(richBlock(), 79);
    old.insert(old.end(), oldBlock.begin(), oldBlock.end());
    writeFile(dir / "old.fmc", old);
    TKCursors fromOld;
    ASSERT_TRUE(fromOld.loadFromFile(dir / "old.fmc"));
    EXPECT_EQ(fromOld.getGroup(0)->clickSize(), 50);
    // The block was built with scale 1.5, but a layout at 79 has no scale field, so the default
    // comes back. The click size of 50 does survive, since its gate is at 70.
    EXPECT_EQ(fromOld.getGroup(0)->firstPoint()->scale(), 1.0f);
}

TEST(CursorPath, BackupsLiveInTheWorkingFolderUnderTheSceneNumber) {
    TempDir dir;
    FakeHost host;
    host.folder = dir.path();
    TKCursors c;
    c.setHost(&host);
    c.addPointer(0, 0, newBitmap(1, 1));
    c.addGroup()->addPoint(10, 20, 1.0f, 0, 3.0);
    EXPECT_EQ(cursorBackupFileName(4), "bkup_scene4.fmc");
    ASSERT_TRUE(c.saveBackup());
    ASSERT_TRUE(std::filesystem::exists(dir / "bkup_scene4.fmc"));

    TKCursors back;
    back.setHost(&host);
    back.addGroup()->addPoint(1, 1, 1.0f, 0, 1.0);
    // Loading a backup replaces what the cursor holds, unlike loadFromStream, which appends: one
    // motion remains, and it is the saved one.
    ASSERT_TRUE(back.loadBackup());
    ASSERT_EQ(back.groupCount(), 1);
    EXPECT_EQ(back.getGroup(0)->firstPoint()->x(), 10);

    // No backup: nothing changes and nothing is reported.
    host.number = 5;
    // A backup that does not exist counts as success, so a caller cannot tell from the status
    // alone whether anything was loaded.
    EXPECT_TRUE(back.loadBackup());
    EXPECT_EQ(back.getGroup(0)->firstPoint()->x(), 10);

    // A damaged backup is reported and changes nothing.
    writeFile(dir / "bkup_scene5.fmc", {'F', 'M', 'C', 11, 0, 0, 0, 5});
    const Status damaged = back.loadBackup();
    EXPECT_FALSE(damaged);
    EXPECT_FALSE(damaged.message().empty());
    EXPECT_EQ(back.getGroup(0)->firstPoint()->x(), 10);

    // A folder that is gone makes the write fail with a reason.
    host.folder = dir / "missing";
    const Status unwritten = c.saveBackup();
    EXPECT_FALSE(unwritten);
    EXPECT_FALSE(unwritten.message().empty());

    TKCursors orphan;
    // Folder and scene number come from the host, so without one the save fails.
    EXPECT_FALSE(orphan.saveBackup());
}

namespace {

// An old cursor object record after its kind byte.
std::vector<uint8_t> oldRecord(int16_t left, int16_t top, uint16_t s, uint16_t m, uint16_t e,
                               uint8_t click, int32_t hotX, int32_t hotY, const QImage& pic,
                               int version) {
    TKStream out;
    out.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    out.writeWord(7);
    out.writeRawString("Cursor");
    out.writeBoolean(true);
    out.writeBoolean(false);
    out.writeSmallInt(left);
    out.writeSmallInt(top);
    out.writeSmallInt(int16_t(left + 32));
    out.writeSmallInt(int16_t(top + 32));
    // Three frame numbers in a row. When the record follows another, s is the frame where the
    // earlier motion ends and m the one where the new motion opens, as the values 10 and 20 in the
    // test below show.
    out.writeWord(s);
    out.writeWord(m);
    out.writeWord(e);
    for (int i = 0; i < 2; ++i) {
        out.writeRawString("(none)");
        out.writeByte(0);
        out.writeWord(0);
    }
    out.writeByte(click);
    out.writeByte(0);
    out.writeByte(0);
    out.writeInteger(hotX);
    out.writeInteger(hotY);
    // Up to version 50 the picture is its width, its height and bare rows of four bytes per pixel;
    // later versions use the stream's own bitmap format. The test runs 50 and 51 to cover both
    // sides of this switch.
    if (version <= 50) {
        out.writeInteger(pic.width());
        out.writeInteger(pic.height());
        for (int y = 0; y < pic.height(); ++y)
            out.write(pic.constScanLine(y), size_t(pic.width()) * 4);
    } else {
        out.writeBitmap(pic);
    }
    return out.bytes();
}

} // namespace

TEST(CursorPath, OldCursorRecordsBecomeMotions) {
    const QImage pic = pixelPicture({0xFF0000FFu, 0xFF00FF00u}, 2);
    for (int version : {31, 50, 51, 59}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> all;
        // Both records share picture and hot spot, so only one picture is kept. Positions are the
        // left and top edge plus the hot spot: 100 + 2 and 50 + 3 give 102,53, and the second
        // record gives 202,63. Its click value 2 turns into click kind 4 on the earlier motion.
        for (const auto& rec : {oldRecord(100, 50, 1, 1, 1, 0, 2, 3, pic, version),
                                oldRecord(200, 60, 10, 20, 40, 2, 2, 3, pic, version)})
            all.insert(all.end(), rec.begin(), rec.end());
        TKStream s = streamOf(all, version);
        TKCursors c;
        // Each call consumes exactly one record and leaves the stream at the next. The second call
        // depends on the first, since it finishes the motion which that one began.
        ASSERT_TRUE(c.loadOldCursorObject(s));
        ASSERT_TRUE(c.loadOldCursorObject(s));
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_EQ(c.pointerCount(), 1);
        ASSERT_EQ(c.groupCount(), 2);
        // The earlier motion ends at frame 10 at this record's position and
        // takes its click; a new one opens at frame 20.
        const TKCursorGroup* g0 = c.getGroup(0);
        ASSERT_EQ(g0->pointCount(), 2);
        EXPECT_EQ(g0->firstPoint()->x(), 102);
        EXPECT_EQ(g0->firstPoint()->y(), 53);
        EXPECT_EQ(g0->lastPoint()->time(), 10.0);
        EXPECT_EQ(g0->lastPoint()->x(), 202);
        EXPECT_EQ(g0->lastPoint()->y(), 63);
        EXPECT_EQ(g0->clickKind(), 4);
        const TKCursorGroup* g1 = c.getGroup(1);
        ASSERT_EQ(g1->pointCount(), 1);
        EXPECT_EQ(g1->firstPoint()->time(), 20.0);
        EXPECT_EQ(c.getPointer(0)->pixels().pixel(1, 0), 0xFF00FF00u);
    }
    // A damaged record is refused and changes nothing.
    std::vector<uint8_t> rec = oldRecord(0, 0, 1, 2, 3, 1, 0, 0, pic, 59);
    // The picture is written last, so the cut falls inside its data, after all the other fields
    // have been read. Nothing may be added to the cursor before the picture is complete.
    rec.resize(rec.size() - 3);
    TKStream s = streamOf(rec, 59);
    TKCursors c;
    EXPECT_FALSE(c.loadOldCursorObject(s));
    EXPECT_EQ(c.groupCount(), 0);
    EXPECT_EQ(c.pointerCount(), 0);
}

TEST(CursorPath, ScaleToRectMapsHotSpotPositions) {
    TKCursors c;
    c.addPointer(10, 20, newBitmap(1, 1));
    TKCursorGroup* g = c.addGroup();
    g->addPoint(100, 100, 1.0f, 0, 1.0);
    // Equal rectangles leave the point exactly as it was, with no hot spot taken off.
    c.scaleToRect({0, 0, 800, 600}, {0, 0, 800, 600});
    EXPECT_EQ(g->firstPoint()->x(), 100);
    c.scaleToRect({0, 0, 800, 600}, {0, 0, 400, 300});
    // Halving works on the position less the hot spot: (100 - 10) * 400 / 800 = 45 and (100 - 20)
    // * 300 / 600 = 40.
    EXPECT_EQ(g->firstPoint()->x(), 45);
    EXPECT_EQ(g->firstPoint()->y(), 40);
    // An empty source span leaves that axis alone.
    c.scaleToRect({0, 0, 0, 600}, {0, 0, 400, 300});
    EXPECT_EQ(g->firstPoint()->x(), 45);
}

TEST(CursorPath, ShadowedPictureLiesOverASoftShadow) {
    TKCursors c;
    c.addPointer(0, 0, pixelPicture({0xFFFF0000u, 0u, 0u, 0u}, 2));
    const TKCursorPointer* p = c.getPointer(0);
    const QImage sh = p->getShadowedBitmap();
    // The shadow needs room, so the result is two pixels larger each way. The picture keeps its
    // place at the top left, and getBitmap still returns the plain 2 x 2 original.
    ASSERT_EQ(sh.size(), QSize(4, 4));
    EXPECT_EQ(sh.pixel(0, 0), 0xFFFF0000u);
    // Below and right of the opaque pixel lies dark shadow; far corners stay
    // transparent white.
    EXPECT_GT(qAlpha(sh.pixel(1, 1)), 0);
    // The only opaque pixel is pure red, so a red value of 0 here shows that the colour comes from
    // the shadow and not from the picture.
    EXPECT_EQ(qRed(sh.pixel(1, 1)), 0);
    EXPECT_EQ(sh.pixel(0, 3) & 0x00FFFFFFu, 0x00FFFFFFu);
    EXPECT_EQ(p->getBitmap().size(), QSize(2, 2));
}

TEST(CursorPath, CurrentPictureIsShadowedUpTo32Pixels) {
    TKCursors c;
    c.addPointer(0, 0, newBitmap(32, 32));
    // One side above 32 is enough to go without a shadow: at 33 x 10 the picture comes back in its
    // own size, while 32 x 32 grows to 34 x 34.
    c.addPointer(0, 0, newBitmap(33, 10));
    TKCursorGroup* g = c.addGroup();
    g->addPoint(0, 0, 1.0f, 0, 1.0);
    c.setCurrentFrame(1);
    EXPECT_EQ(c.getCurrentPointerBitmap().size(), QSize(34, 34));
    g->firstPoint()->setPointerIndex(1);
    c.setCurrentFrame(1);
    EXPECT_EQ(c.getCurrentPointerBitmap().size(), QSize(33, 10));
    c.clear();
    c.setCurrentFrame(1);
    // With no motion left there is no current picture, and callers get a null image instead of a
    // stale one.
    EXPECT_TRUE(c.getCurrentPointerBitmap().isNull());
}
