// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_shape.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "shape_decoder.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::hexBytes;
using sc::test::hexDump;

namespace {

// Tests shape records and the DefineShape3 tag at three levels: exact bytes of single edges, a
// decoder that reads the written records back, and a whole movie given to an outside parser. A
// shape is built in a fixed order: add the styles, call finishStyles, add the records, close with
// an end record. Adding a style returns the index that later change records use to select it. The
// misuse test breaks that order one step at a time and expects the save to report it.
std::vector<uint8_t> bytesOf(const FShapeRec& rec) {
    FSWFStream s;
    rec.writeToStream(s);
    s.flushBits();
    EXPECT_FALSE(s.failed()) << s.status().message();
    return s.toBytes();
}

// Serialises a complete tag, header included. A failed stream is reported here, so callers can go
// straight to comparing bytes.
std::vector<uint8_t> tagBytes(FObj& tag) {
    FSWFStream s;
    tag.writeToStream(s);
    EXPECT_FALSE(s.failed()) << s.status().message();
    return s.toBytes();
}

// Sum of the moves a list of decoded edges makes.
std::pair<int64_t, int64_t> travel(const std::vector<test::DecodedRecord>& recs) {
    // A curve's anchor is given relative to its control point, so the end of the edge is the sum
    // of both moves. 64-bit totals leave room for edges near the 32-bit limit.
    int64_t x = 0, y = 0;
    for (const auto& r : recs) {
        x += r.dx + r.anchorX;
        y += r.dy + r.anchorY;
    }
    return {x, y};
}

} // namespace

TEST(SwfShape, StraightEdgeForms) {
    struct Case {
        int dx, dy, numBits;
        bool general, vertical;
        const char* hex;
    };
    // The width is the smallest signed one that holds the move, but at least 2, and the record
    // stores it less 2 in four bits. That makes 15 + 2 = 17 the widest field. For -20, 6 bits
    // reach down to -32, giving 1 1 0100 0 1 101100, or D1 B0. Only the general form stores both
    // coordinates.
    const Case cases[] = {
        {0, -20, 6, false, true, "D1 B0"},           // vertical, NumBits 6 written as 4
        {1, 0, 2, false, false, "C0 40"},            // horizontal, NumBits 2 written as 0
        {0, 0, 2, false, true, "C1 00"},             // no move: vertical form of 2-bit zero
        {-3, 7, 4, true, false, "CB AE"},            // general line
        {65535, 0, 17, false, false, "FC 7F FF 80"}, // the longest single record
    };
    for (const Case& c : cases) {
        FShapeRecEdgeStraight e{Twips(c.dx), Twips(c.dy)};
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        EXPECT_EQ(e.numBits(), c.numBits);
        EXPECT_EQ(e.generalLine(), c.general);
        EXPECT_EQ(e.verticalLine(), c.vertical);
        EXPECT_EQ(e.pieceCount(), 1);
        EXPECT_EQ(hexDump(bytesOf(e)), c.hex);
    }
}

TEST(SwfShape, CurvedEdgeBytes) {
    FShapeRecEdgeCurved zero{Twips(0), Twips(0), Twips(0), Twips(0)};
    EXPECT_EQ(zero.numBits(), 2);
    EXPECT_EQ(hexDump(bytesOf(zero)), "80 00");
    // All four fields share the width of the largest value: 4140 lies between 4096 and 8192, so it
    // takes 13 bits plus sign. The record is then 6 + 4 * 14 = 62 bits, padded to 8 bytes.
    FShapeRecEdgeCurved c{Twips(-2930), Twips(2930), Twips(-4140), Twips(0)};
    EXPECT_EQ(c.numBits(), 14);
    EXPECT_EQ(hexDump(bytesOf(c)), "B3 48 E2 DC AF D4 00 00");
}

// An edge longer than one record holds becomes several records that end at
// the same point, instead of a field that does not fit.
TEST(SwfShape, LongEdgesAreSplit) {
    struct Case {
        int cx, cy, ax, ay;
        bool curved;
        int pieces;
    };
    // The counts of the straight edges follow from at most 65535 per piece in either direction,
    // rounded up on the longer axis: 200000 / 65535 is just over 3, so 4 pieces. -131071 needs 3
    // because pieces of -65536 are not used. The 0 given for curves is a filler that is not
    // compared.
    const Case cases[] = {
        {65536, 0, 0, 0, false, 2},       {200000, -70000, 0, 0, false, 4},
        {-131071, 5, 0, 0, false, 3},     {0, 0x7FFFFFFF, 0, 0, false, 32769},
        {100000, 0, 0, -100000, true, 0}, {-400000, 300000, 250000, 90000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "," + std::to_string(c.cy));
        std::unique_ptr<FShapeRec> rec;
        int pieces = 0;
        if (c.curved) {
            auto e = std::make_unique<FShapeRecEdgeCurved>(Twips(c.cx), Twips(c.cy), Twips(c.ax),
                                                           Twips(c.ay));
            // The count has to be read before the move below leaves `e` empty.
            pieces = e->pieceCount();
            rec = std::move(e);
        } else {
            auto e = std::make_unique<FShapeRecEdgeStraight>(Twips(c.cx), Twips(c.cy));
            pieces = e->pieceCount();
            EXPECT_EQ(pieces, c.pieces);
            rec = std::move(e);
        }
        FSWFStream s;
        rec->writeToStream(s);
        // The decoder reads until an end record, so the edge needs one behind it. It is popped
        // again before counting, or it would pass for a piece.
        FShapeRecEnd().writeToStream(s);
        ASSERT_FALSE(s.failed()) << s.status().message();
        auto bytes = s.toBytes();
        test::BitSource src(bytes);
        auto recs = test::readShapeRecords(src, 0, 0);
        ASSERT_EQ(recs.back().kind, test::RecKind::End);
        recs.pop_back();
        // pieceCount has to agree with what was really written, for curves as well as straight
        // edges.
        ASSERT_EQ(int(recs.size()), pieces);
        for (const auto& r : recs) {
            EXPECT_EQ(r.kind, c.curved ? test::RecKind::Curved : test::RecKind::Straight);
            EXPECT_LE(r.numBits, 17);
        }
        auto [x, y] = travel(recs);
        EXPECT_EQ(x, int64_t(c.cx) + c.ax);
        EXPECT_EQ(y, int64_t(c.cy) + c.ay);
    }
}

TEST(SwfShape, DefineShape3Bytes) {
    FObjCollection movie;
    FDTDefineShape3 shape(movie, FRect(Twips(0), Twips(0), Twips(400), Twips(400)));
    // The ID is taken from the movie on construction; this shape is never added to the movie and
    // still has one.
    EXPECT_EQ(shape.characterId(), 1);
    // Style indices start at 1, since 0 stands for no style.
    EXPECT_EQ(shape.addSolidFill(FColor(255, 0, 0)), 1); // written as RGBA
    // Closes the style lists, which settles the index widths: one fill needs 1 bit, no lines need
    // 0. The records below depend on those widths.
    shape.finishStyles();
    ASSERT_NE(shape.shape(), nullptr);
    EXPECT_EQ(shape.shape()->numFillBits(), 1);
    EXPECT_EQ(shape.shape()->numLineBits(), 0);
    // Moves to (400, 400) and selects fill 1. The four edges then go left, up, right and down and
    // end where they began, so the outline is closed.
    shape.addShapeRecord(std::make_unique<FShapeRecChange>(false, true, false, true, Twips(400),
                                                           Twips(400), 0, 1, 0));
    shape.addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(-400), Twips(0)));
    shape.addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), Twips(-400)));
    shape.addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(400), Twips(0)));
    shape.addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), Twips(400)));
    shape.addShapeRecord(std::make_unique<FShapeRecEnd>());
    EXPECT_EQ(hexDump(tagBytes(shape)),
              "1E 08 "                // code 32, 30 bytes
              "01 00 "                // ID
              "50 00 C8 00 0C 80 "    // RECT 0, 400, 0, 400
              "01 00 FF 00 00 FF 00 " // one solid red fill, no lines
              "10 "                   // NumFillBits 1, NumLineBits 0
              "15 4C 83 21 E0 9C 38 67 0E 06 43 85 90 00");
}

TEST(SwfShape, StyleCountForms) {
    // The values sit on both sides of the switch in count format: up to 254 the count is one byte,
    // from 255 on it is FF and a 16-bit number, so 300 becomes FF 2C 01.
    for (int count : {254, 255, 300}) {
        FObjCollection movie;
        FDTDefineShape3 shape(movie, FRect());
        for (int i = 0; i < count; ++i)
            shape.addSolidFill(FColor(1, 2, 3));
        shape.finishStyles();
        shape.addShapeRecord(std::make_unique<FShapeRecEnd>());
        auto bytes = tagBytes(shape);
        // Long header (6), ID (2), the zero RECT (08 00): the array follows.
        std::vector<uint8_t> head(bytes.begin() + 10, bytes.begin() + 13);
        SCOPED_TRACE(count);
        // In the short form the second and third bytes already belong to the first fill, so only
        // one byte is compared.
        if (count < 255)
            EXPECT_EQ(head[0], count);
        else
            EXPECT_EQ(head, (std::vector<uint8_t>{0xFF, uint8_t(count), uint8_t(count >> 8)}));
        auto d = test::decodeDefineShape3(bytes);
        EXPECT_EQ(int(d.fills.size()), count);
        // The index width has to reach the last style: 8 bits for 254 and 255, 9 for 300.
        EXPECT_EQ(d.fillBits, FSWFStream::bitCount(uint32_t(count), 0));
    }
}

// Building out of order is a fault of the builder: the movie refuses to save
// instead of writing a broken shape.
TEST(SwfShape, MisuseFailsTheMovie) {
    enum Step { StyleAfterFinish, RecordBeforeFinish, NeverFinished, NoEndRecord, NullStyle };
    for (Step step :
         {StyleAfterFinish, RecordBeforeFinish, NeverFinished, NoEndRecord, NullStyle}) {
        SCOPED_TRACE(int(step));
        FObjCollection movie;
        auto shape = std::make_unique<FDTDefineShape3>(movie, FRect());
        // The early record is the only fault in this case; finishStyles and a proper end record
        // still follow.
        if (step == RecordBeforeFinish)
            shape->addShapeRecord(std::make_unique<FShapeRecEnd>());
        if (step == NullStyle) {
            // A refused style gets index 0, the same value that means no style.
            EXPECT_EQ(shape->addFillStyle(nullptr), 0);
        }
        if (step != NeverFinished)
            shape->finishStyles();
        if (step == StyleAfterFinish) {
            EXPECT_EQ(shape->addSolidFill(FColor(0, 0, 0)), 0);
        }
        // NeverFinished skips the record too, otherwise it would also be a case of
        // RecordBeforeFinish.
        if (step != NeverFinished && step != NoEndRecord)
            shape->addShapeRecord(std::make_unique<FShapeRecEnd>());
        movie.addObject(std::move(shape));
        std::vector<uint8_t> out;
        // The add calls for records give no result here, so the save is where the fault shows. Its
        // message has to name the shape by its ID.
        const Status saved = movie.saveToBuffer(out, Twips(100), Twips(100), 30, false);
        EXPECT_NE(saved.message().find("Shape 1"), std::string::npos) << saved.message();
    }
}

TEST(SwfShape, GlyphShapeBytes) {
    FShape glyph;
    // A glyph has no style lists to derive the widths from, so they are set by hand: 1 bit is
    // enough to select fill 1, and no line style is used.
    glyph.setFillBits(1);
    glyph.setLineBits(0);
    glyph.addRecord(std::make_unique<FShapeRecChange>(false, true, false, true, Twips(100),
                                                      Twips(-200), 0, 1, 0));
    glyph.addRecord(
        std::make_unique<FShapeRecEdgeCurved>(Twips(50), Twips(0), Twips(0), Twips(50)));
    glyph.addRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(-50), Twips(-50)));
    glyph.addRecord(std::make_unique<FShapeRecEnd>());
    FSWFStream s;
    glyph.writeToStream(s);
    s.writeTagHeader(1, 0); // the next tag starts on a byte boundary
    ASSERT_FALSE(s.failed()) << s.status().message();
    EXPECT_EQ(hexDump(s.toBytes()), "10 15 26 49 C6 56 40 00 32 D7 3A 70 00 40 00");
}

TEST(SwfShape, MovieWithShapesPassesTheOutsideParser) {
    FObjCollection movie;
    movie.setVersion(10);
    // At 200000 twips a side, each edge below exceeds the 65535 a record can hold, so the parser
    // also gets to read split edges.
    auto shape = std::make_unique<FDTDefineShape3>(
        movie, FRect(Twips(0), Twips(0), Twips(200000), Twips(200000)));
    int fill = shape->addSolidFill(FColor(0, 128, 255));
    int line = shape->addLineStyle(Twips(40), FColor(0, 0, 0));
    // No record selects this fill. It puts a style with a matrix into the list and raises the fill
    // count to two.
    shape->addFillStyle(std::make_unique<FFillStyleBitmap>(0xFFFF, FMatrix()));
    shape->finishStyles();
    shape->addShapeRecord(std::make_unique<FShapeRecChange>(true, true, false, true, Twips(200000),
                                                            Twips(200000), 0, fill, line));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(-200000), Twips(0)));
    // Control and anchor moves add up to (0, -200000), from (0, 200000) to the origin; the
    // diagonal after it returns to the start.
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeCurved>(Twips(-70000), Twips(-100000),
                                                                Twips(70000), Twips(-100000)));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(200000), Twips(200000)));
    shape->addShapeRecord(std::make_unique<FShapeRecEnd>());
    // `shape` is empty after the move, so the ID is read through the pointer addObject returns.
    // The placement below needs it.
    uint16_t id = movie.addObject(std::move(shape))->characterId();
    movie.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, 1, id, FMatrix(),
                                                      std::nullopt, 0, "", 0));
    movie.addObject(std::make_unique<FCTShowFrame>());
    test::TempDir dir;
    auto file = dir / "shapes.swf";
    ASSERT_TRUE(test::isOk(movie.saveToFile(file, Twips(12800), Twips(9600), 30, false)));
    test::expectOutsideParserAccepts(file);
}
