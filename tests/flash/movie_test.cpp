// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/movie.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/typed_stream.h"
#include "common/zlib_block.h"
#include "flash/bitmap_coding.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_bitmap.h"
#include "flash/swf_button.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_shape.h"
#include "flash/swf_sound.h"
#include "flash/swf_sprite.h"
#include "flash/swf_tag_code.h"
#include "mp3_fixture.h"
#include "shape_decoder.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <QImage>
#include <gtest/gtest.h>
#include <set>

using namespace sc;
using sc::test::hexDump;
using sc::test::RecKind;

namespace {

// Answers null both for an index past the end and for an object of another type, so one ASSERT_NE
// on the result covers both. The collection, a movie or a sprite, keeps ownership.
template <typename T> T* objectAt(FObjCollection& movie, size_t index) {
    if (index >= movie.objects().size())
        return nullptr;
    return dynamic_cast<T*>(movie.objects()[index].get());
}

// The type has to match as well as the ID. Callers look up a bitmap as the shape's ID minus one,
// because the bitmap methods number the bitmap just before its shape and return the shape's ID.
template <typename T> T* findById(FObjCollection& movie, uint16_t id) {
    for (const auto& obj : movie.objects())
        if (auto* t = dynamic_cast<T*>(obj.get()); t && t->characterId() == id)
            return t;
    return nullptr;
}

// Checks shapes through their written bytes: the shape tag is serialised and decoded again.
// Failures throw, since a helper that returns a value cannot use ASSERT; the test then fails with
// the message.
test::DecodedShape decodedShape(FObjCollection& movie, uint16_t id) {
    auto* shape = findById<FDTDefineShape3>(movie, id);
    if (!shape)
        throw std::runtime_error("no shape " + std::to_string(id));
    FSWFStream s;
    shape->writeToStream(s);
    if (s.failed())
        throw std::runtime_error(s.status().message());
    return test::decodeDefineShape3(s.toBytes());
}

// The path starts at the bottom right corner and runs left, up, right and down, so the four edges
// add up to zero and close it. `at` is the index of the first edge, just after the style change
// record.
void expectRectanglePath(const std::vector<test::DecodedRecord>& recs, size_t at, int w, int h) {
    ASSERT_GE(recs.size(), at + 4);
    const int expected[4][2] = {{-w, 0}, {0, -h}, {w, 0}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(recs[at + size_t(i)].kind, RecKind::Straight);
        EXPECT_EQ(recs[at + size_t(i)].dx, expected[i][0]) << "edge " << i;
        EXPECT_EQ(recs[at + size_t(i)].dy, expected[i][1]) << "edge " << i;
    }
}

// Pixels are given row by row, and there must be at least w * h of them: with w = 3, entry 4 lands
// in row 1, column 1.
QImage picture(int w, int h, const std::vector<uint32_t>& pixels) {
    QImage img = newBitmap(w, h);
    for (int i = 0; i < w * h; ++i)
        reinterpret_cast<uint32_t*>(img.scanLine(i / w))[i % w] = pixels[size_t(i)];
    return img;
}

// A screen-like picture with far more than 256 colours.
QImage busyPicture(int w, int h) {
    // Red grows to the right, green downwards, and blue is the low byte of x * y. In a 32 x 32
    // picture the pixel at (20, 10) has red 159, green 79 and blue 200.
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | uint32_t((x * 255) / w) << 16 | uint32_t((y * 255) / h) << 8 |
                     uint32_t((x * y) & 0xFF);
    }
    return img;
}

// One tag with its header taken off. The body is a copy, so it stays valid after the movie's bytes
// are gone.
struct FlatTag {
    uint16_t code;
    int depth; // 0 on the main timeline, 1 inside a sprite
    std::vector<uint8_t> body;
};

// Reads tags from `pos` up to `end` or to an End tag, whichever comes first. An End tag inside a
// sprite ends only the nested call, and the outer one goes on behind the sprite.
void collectTags(const std::vector<uint8_t>& b, size_t pos, size_t end, int depth,
                 std::vector<FlatTag>& out) {
    while (pos + 2 <= end) {
        uint16_t h = getLE<uint16_t>(b.data() + pos);
        // The header's low six bits are the length and the upper ten the code. A length of 63 says
        // that the real one follows in four bytes.
        size_t len = h & 63;
        pos += 2;
        if (len == 63) {
            len = getLE<uint32_t>(b.data() + pos);
            pos += 4;
        }
        FlatTag t{uint16_t(h >> 6),
                  depth,
                  {b.begin() + std::ptrdiff_t(pos), b.begin() + std::ptrdiff_t(pos + len)}};
        out.push_back(t);
        // A sprite's body starts with two bytes of ID and two of frame count; its own tags come
        // after these four. The sprite was pushed before the descent, which puts it ahead of its
        // tags.
        if (t.code == SwfTag::DefineSprite)
            collectTags(b, pos + 4, pos + len, depth + 1, out);
        pos += len;
        if (t.code == SwfTag::End)
            return;
    }
}

// Every tag of a plain movie, sprites' tags after their sprite.
std::vector<FlatTag> tagsOf(const std::vector<uint8_t>& movie) {
    std::vector<FlatTag> out;
    // The tags are read directly, so the movie must be uncompressed. Eight bytes of signature,
    // version and length come first, then 14 for the stage rectangle, frame rate and frame count.
    // The rectangle is bit-packed, so a writer that packs it differently would move the first tag.
    collectTags(movie, 8 + 14, movie.size(), 0, out);
    return out;
}

// Looks at the flattened list, so tags inside sprites count together with those on the main
// timeline.
int countCode(const std::vector<FlatTag>& tags, uint16_t code) {
    return int(
        std::count_if(tags.begin(), tags.end(), [&](const FlatTag& t) { return t.code == code; }));
}

// A failed save marks the test as failed but does not stop it; the caller then gets whatever was
// written.
std::vector<uint8_t> saved(TKMovie& movie) {
    TKStream s;
    EXPECT_TRUE(test::isOk(movie.saveToStream(s)));
    return s.bytes();
}

// What the project's movie build sets.
struct BuildMovie : TKMovie {
    // The version shows up as the byte 0A in the headers that CompleteMovie checks. SymbolClass
    // tags, which the MP3 stream sprite adds, need at least version 9.
    BuildMovie() {
        setVersion(10);
        setFrameRate(30);
        setSize(640, 480);
        setJpegQuality(80);
    }
};

} // namespace

TEST(TKMovie, BitmapRectShape) {
    TKMovie movie;
    uint16_t id = movie.addBitmapRectShape(5, 7, 10, 10, 3);
    auto d = decodedShape(movie, id);
    // Pixels become twips, 20 to a pixel: x = 5 gives 100, and ten pixels further right is 300.
    EXPECT_EQ(d.bounds.xMin, 100);
    EXPECT_EQ(d.bounds.yMin, 140);
    EXPECT_EQ(d.bounds.xMax, 300);
    EXPECT_EQ(d.bounds.yMax, 340);
    ASSERT_EQ(d.fills.size(), 1u);
    // Type 0x43 is a clipped bitmap fill without smoothing.
    EXPECT_EQ(d.fills[0].type, 0x43);
    EXPECT_EQ(d.fills[0].bitmapId, 3);
    EXPECT_TRUE(d.fills[0].matrix.hasScale);
    // Scales are 16.16 fixed-point numbers: 20 * 65536 = 1310720, so one bitmap pixel covers 20
    // twips, which is one screen pixel.
    EXPECT_EQ(d.fills[0].matrix.scaleX, 1310720);
    EXPECT_EQ(d.fills[0].matrix.scaleY, 1310720);
    EXPECT_FALSE(d.fills[0].matrix.hasRotate);
    EXPECT_EQ(d.fills[0].matrix.tx, 100);
    EXPECT_EQ(d.fills[0].matrix.ty, 140);
    EXPECT_TRUE(d.lines.empty());
    // One style change, four edges and the end record.
    ASSERT_EQ(d.records.size(), 6u);
    EXPECT_EQ(d.records[0].kind, RecKind::Change);
    EXPECT_FALSE(d.records[0].stateLine);
    EXPECT_TRUE(d.records[0].stateFill1);
    EXPECT_EQ(d.records[0].fill1, 1u);
    EXPECT_EQ(d.records[0].moveX, 300);
    EXPECT_EQ(d.records[0].moveY, 340);
    expectRectanglePath(d.records, 1, 200, 200);
    EXPECT_EQ(d.records[5].kind, RecKind::End);
}

TEST(TKMovie, Bitmap32Pixels) {
    struct Case {
        uint32_t pixel;
        const char* argb;
    };
    // Colours are multiplied by alpha and divided by 256, not 255, which is why opaque white loses
    // one step. With alpha 0x80 the colours FF, 80 and 40 become 127.5, 64 and 32.
    const Case cases[] = {
        {0xFFFFFFFF, "FF FE FE FE"},                              // 255 x 255 / 256 = 254.004
        {0x00123456, "00 00 00 00"}, {0x80FF8040, "80 80 40 20"}, // 127.5 ties to even: 128
        {0x03808080, "03 02 02 02"},                              // 1.5 ties to even: 2
        {0x01FFFFFF, "01 01 01 01"}, {0xFF000000, "FF 00 00 00"},
    };
    for (const Case& c : cases) {
        TKMovie movie;
        uint16_t shape = movie.addBitmap32(picture(1, 1, {c.pixel}), 0, 0, false);
        // The bitmap took ID 1, so the returned 2 is the shape that shows it.
        EXPECT_EQ(shape, 2);
        auto* bmp = objectAt<FDTDefineBitsLossless2>(movie, 0);
        ASSERT_NE(bmp, nullptr);
        std::vector<uint8_t> px(4);
        ASSERT_TRUE(zlibInflateExact(bmp->compressedData().data(), bmp->compressedData().size(),
                                     px.data(), 4));
        EXPECT_EQ(hexDump(px), c.argb) << std::hex << c.pixel;
    }

    // The colour key clears every pixel equal to the first one.
    TKMovie movie;
    // The key colour is opaque green. Both green pixels lose all four bytes, alpha included, while
    // red stays and is only multiplied.
    movie.addBitmap32(picture(3, 1, {0xFF00FF00, 0xFF00FF00, 0xFFFF0000}), 0, 0, true);
    auto* bmp = objectAt<FDTDefineBitsLossless2>(movie, 0);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->width(), 3);
    std::vector<uint8_t> px(12);
    ASSERT_TRUE(zlibInflateExact(bmp->compressedData().data(), bmp->compressedData().size(),
                                 px.data(), 12));
    EXPECT_EQ(hexDump(px), "00 00 00 00 00 00 00 00 FF FE 00 00");

    // A null picture answers 0 and adds nothing: the two objects are the bitmap and shape from the
    // call before.
    EXPECT_EQ(movie.addBitmap32(QImage(), 0, 0, false), 0);
    EXPECT_EQ(movie.objects().size(), 2u);
}

TEST(TKMovie, RectangleShape) {
    struct Case {
        int lineWidth;
        int moveX, moveY, w, h;
    };
    // The line is drawn inside the rectangle: the path starts lineWidth / 2 whole pixels in and is
    // lineWidth shorter each way. For width 5 the left edge is at 2 and the length is 95, so the
    // right edge is at 97, or 1940 twips. Width 1 gives 0 and 99, so 1980.
    const Case cases[] = {{1, 1980, 980, 1980, 980},
                          {0, 2000, 1000, 2000, 1000},
                          {4, 1960, 960, 1920, 920},
                          {5, 1940, 940, 1900, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineWidth);
        TKMovie movie;
        uint16_t id =
            movie.addRectangleShape({0, 0, 100, 50}, c.lineWidth, 0x12345678, 0x80, 0xFFAABBCC);
        auto d = decodedShape(movie, id);
        // The bounds stay those of the whole rectangle, whatever the line width does to the path.
        EXPECT_EQ(d.bounds.xMax, 2000);
        EXPECT_EQ(d.bounds.yMax, 1000);
        ASSERT_EQ(d.fills.size(), 1u);
        EXPECT_EQ(d.fills[0].type, 0);
        // The fill's alpha comes from its own argument: the 0x12 in the top byte of the colour is
        // dropped and 0x80 is written.
        EXPECT_EQ(hexDump({d.fills[0].r, d.fills[0].g, d.fills[0].b, d.fills[0].a}), "34 56 78 80");
        if (c.lineWidth > 0) {
            ASSERT_EQ(d.lines.size(), 1u);
            EXPECT_EQ(d.lines[0].width, c.lineWidth * 20);
            EXPECT_EQ(hexDump({d.lines[0].r, d.lines[0].g, d.lines[0].b, d.lines[0].a}),
                      "AA BB CC FF");
        } else {
            EXPECT_TRUE(d.lines.empty());
            EXPECT_EQ(d.lineBits, 0);
        }
        ASSERT_EQ(d.records.size(), 6u);
        // The line style is written even without a line. Style numbers start at 1, and 0 stands
        // for none.
        EXPECT_TRUE(d.records[0].stateLine);
        EXPECT_EQ(d.records[0].line, c.lineWidth > 0 ? 1u : 0u);
        EXPECT_EQ(d.records[0].moveX, c.moveX);
        EXPECT_EQ(d.records[0].moveY, c.moveY);
        expectRectanglePath(d.records, 1, c.w, c.h);
    }
}

TEST(TKMovie, EllipseShape) {
    TKMovie movie;
    auto d = decodedShape(movie, movie.addEllipseShape({0, 0, 100, 100}, 0, 0xFF0000, 255, 0));
    // A style change, eight curves of an eighth of the ellipse each, and the end record.
    ASSERT_EQ(d.records.size(), 10u);
    // The start lies at 0.8535 of the diameter on both axes: 0.8535 * 2000 = 1707, the point at 45
    // degrees to the lower right.
    EXPECT_EQ(d.records[0].moveX, 1707);
    EXPECT_EQ(d.records[0].moveY, 1707);
    const auto& first = d.records[1];
    EXPECT_EQ(first.kind, RecKind::Curved);
    // The control point is 0.1465 of the diameter away, 293 twips. From there the anchor is 414 to
    // the left, which gives x = 1707 - 293 - 414 = 1000 and y = 1707 + 293 = 2000, the bottom of
    // the circle.
    EXPECT_EQ(first.dx, -293);
    EXPECT_EQ(first.dy, 293);
    EXPECT_EQ(first.anchorX, -414);
    EXPECT_EQ(first.anchorY, 0);
    // Through the bottom, left, top and right extremes back to the start.
    int64_t x = d.records[0].moveX, y = d.records[0].moveY;
    std::vector<std::pair<int64_t, int64_t>> anchors;
    for (size_t i = 1; i <= 8; ++i) {
        // A curve's anchor is stored relative to its control point, so both steps have to be added
        // to reach the curve's end.
        x += d.records[i].dx + d.records[i].anchorX;
        y += d.records[i].dy + d.records[i].anchorY;
        anchors.emplace_back(x, y);
    }
    EXPECT_EQ(anchors[0], std::make_pair(int64_t(1000), int64_t(2000)));
    EXPECT_EQ(anchors[2], std::make_pair(int64_t(0), int64_t(1000)));
    EXPECT_EQ(anchors[4], std::make_pair(int64_t(1000), int64_t(0)));
    EXPECT_EQ(anchors[6], std::make_pair(int64_t(2000), int64_t(1000)));
    // The eighth curve must end exactly on the start, or rounding in the steps would leave the
    // outline open.
    EXPECT_EQ(anchors[7], std::make_pair(int64_t(1707), int64_t(1707)));

    // With a line the path moves inside by the line's outer half.
    auto l = decodedShape(movie, movie.addEllipseShape({10, 20, 110, 70}, 3, 0, 255, 0));
    // W = 97 x 20, H = 47 x 20, x0 = 12 x 20, y0 = 22 x 20.
    EXPECT_EQ(l.records[0].moveX, (8535 * 1940 + 2400000) / 10000);
    // The 4400000 is y0, 440 twips, times 10000. The sum is 12422900, and dividing drops the
    // fraction: 1242.
    EXPECT_EQ(l.records[0].moveY, (8535 * 940 + 4400000) / 10000);
    // 1465 * 1940 / 10000 is 284.21, cut to 284; the sign is applied to the product, and integer
    // division rounds towards zero.
    EXPECT_EQ(l.records[1].dx, -(1465 * 1940) / 10000);
    EXPECT_EQ(l.records[0].line, 1u);
}

TEST(TKMovie, HoleAndFrameShapes) {
    TKMovie movie;
    auto hole = decodedShape(
        movie, movie.addEllipseHoleShape({20, 20, 60, 40}, 0, 0x000000, 128, 0, {0, 0, 100, 80}));
    // The bounds are those of the outer rectangle, 100 x 80 pixels, not of the ellipse.
    EXPECT_EQ(hole.bounds.xMin, 0);
    EXPECT_EQ(hole.bounds.yMax, 1600);
    // The ellipse comes first with its change record and eight curves, then a second change record
    // at index 9, the four edges of the outer rectangle and the end.
    ASSERT_EQ(hole.records.size(), 1u + 8 + 1 + 4 + 1);
    const auto& outer = hole.records[9];
    EXPECT_EQ(outer.kind, RecKind::Change);
    EXPECT_TRUE(outer.stateFill1);
    EXPECT_EQ(outer.fill1, 1u);
    EXPECT_TRUE(outer.stateLine);
    EXPECT_EQ(outer.line, 0u);
    EXPECT_EQ(outer.moveX, 2000);
    EXPECT_EQ(outer.moveY, 1600);
    expectRectanglePath(hole.records, 10, 2000, 1600);

    // Line width 3: t = 1, h = 2, o = 1.
    auto frame = decodedShape(
        movie, movie.addFrameShape({20, 20, 60, 40}, 3, 0x000000, 255, 0xFFFFFF, {0, 0, 100, 80}));
    // The outer path reaches 10 pixels beyond the left and top: the bounds
    // hold it.
    EXPECT_EQ(frame.bounds.xMin, -200);
    // The outer path ends at y = 80 and is 90 pixels high, so it begins at -10, or -200 twips.
    EXPECT_EQ(frame.bounds.yMin, -200);
    EXPECT_EQ(frame.bounds.xMax, 2000);
    EXPECT_EQ(frame.bounds.yMax, 1600);
    ASSERT_EQ(frame.records.size(), 1u + 4 + 1 + 4 + 1);
    EXPECT_EQ(frame.records[0].moveX, 61 * 20);
    EXPECT_EQ(frame.records[0].moveY, 41 * 20);
    EXPECT_EQ(frame.records[0].line, 1u);
    // Going 45 pixels left from 61 and 25 up from 41 reaches 16 on both axes, so the line runs
    // around the rectangle of 20 to 60 by 20 to 40 without touching its inside.
    expectRectanglePath(frame.records, 1, (40 + 4 + 1) * 20, (20 + 4 + 1) * 20);
    EXPECT_EQ(frame.records[5].moveX, 2000);
    EXPECT_EQ(frame.records[5].line, 0u);
    // The outer path is 110 x 90 pixels, ten more than the given rectangle each way.
    expectRectanglePath(frame.records, 6, 110 * 20, 90 * 20);
    EXPECT_EQ(2000 - 110 * 20, frame.bounds.xMin);
}

TEST(TKMovie, ImageButton) {
    const QImage up = picture(2, 2, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF});
    const QImage down = picture(2, 2, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000});
    struct Case {
        // The flags say which pictures are handed over besides the first; the others are passed as
        // null pictures.
        const char* what;
        bool over, down, hit;
        int shapes;
        std::vector<int> recordShapes; // shape of each record by its order
    };
    // IDs: button 1, then bitmap and shape pairs 2/3, 4/5, ...
    const Case cases[] = {{"only up", false, false, false, 1, {3, 3, 3, 3}},
                          {"up and down", false, true, false, 2, {3, 3, 5, 5}},
                          {"all four", true, true, true, 4, {3, 5, 7, 9}}};
    // A missing "over" picture falls back to the "up" shape, and a missing "hit" picture to the
    // shape used for "down". In the second case this gives 3, 3, 5, 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKMovie movie;
        uint16_t id = movie.addImageButton(up, c.over ? up : QImage(), c.down ? down : QImage(),
                                           c.hit ? down : QImage(), 4, 5, 1);
        // The button takes its ID before its pictures are added, but it is added to the movie
        // after them, so that the shapes are defined before the button refers to them.
        EXPECT_EQ(id, 1);
        auto* button = dynamic_cast<FDTDefineButton2*>(movie.objects().back().get());
        ASSERT_NE(button, nullptr);
        // Each picture handed over adds a bitmap and a shape, even when it equals another one: in
        // the last case "over" is the "up" picture again and still gets shape 5.
        EXPECT_EQ(movie.objects().size(), size_t(c.shapes) * 2 + 1);
        ASSERT_EQ(button->records().size(), 4u);
        // Columns are hit test, down, over and up, so the rows say that the records come in the
        // order up, over, down, hit, each for one state.
        const bool states[4][4] = {{false, false, false, true},
                                   {false, false, true, false},
                                   {false, true, false, false},
                                   {true, false, false, false}};
        for (size_t i = 0; i < 4; ++i) {
            const auto& r = button->records()[i];
            EXPECT_EQ(r.characterId(), c.recordShapes[i]) << i;
            EXPECT_EQ(r.depth(), 1);
            EXPECT_TRUE(r.matrix().isIdentity());
            EXPECT_EQ(r.stateHitTest(), states[i][0]);
            EXPECT_EQ(r.stateDown(), states[i][1]);
            EXPECT_EQ(r.stateOver(), states[i][2]);
            EXPECT_EQ(r.stateUp(), states[i][3]);
        }
        auto d = decodedShape(movie, 3);
        // Position 4, 5 in pixels, in twips.
        EXPECT_EQ(d.bounds.xMin, 80);
        EXPECT_EQ(d.bounds.yMin, 100);
    }
}

TEST(TKMovie, Placements) {
    TKMovie movie;
    // The flag bits are 1 for move, 2 for character, 4 for matrix and 8 for colour transform.
    // Character 0 means that what is already at the depth is changed, so the move bit takes the
    // place of the character bit.
    auto* a = movie.placeCharacter(7, 2);
    EXPECT_EQ(a->flags(), 0x06); // matrix, character
    EXPECT_TRUE(a->matrix() && a->matrix()->isIdentity());
    auto* b = movie.placeCharacter(0, 3);
    EXPECT_EQ(b->flags(), 0x01); // a bare move
    auto* c = movie.addPlaceObject(5, FMatrix(), FCXFormWAlpha(), 4);
    // Character, matrix and colour transform: 2 + 4 + 8 = 14.
    EXPECT_EQ(c->flags(), 0x0E);
    auto* d = movie.addPlaceObject(0, std::nullopt, FCXFormWAlpha(), 4);
    EXPECT_EQ(d->flags(), 0x09);
    EXPECT_EQ(movie.objects().size(), 4u);
}

TEST(TKMovie, Mp3StreamSprite) {
    test::TempDir dir;
    auto file = dir / "speech.mp3";
    // The clip's 20 frames lie between an ID3v2 and an ID3v1 tag. Both must be skipped, or the
    // block counts below would differ.
    auto bytes = test::id3v2Tag(100);
    test::append(bytes, test::mp3Clip(20));
    test::append(bytes, test::id3v1Tag()); // must not add silent frames
    test::writeFile(file, bytes);

    for (bool label : {false, true}) {
        SCOPED_TRACE(label);
        BuildMovie movie;
        uint16_t id = movie.addMP3StreamSprite(file, label);
        ASSERT_EQ(id, 1);
        ASSERT_EQ(movie.objects().size(), 2u);
        auto* sprite = objectAt<FDTSprite>(movie, 0);
        ASSERT_NE(sprite, nullptr);
        auto* symbol = objectAt<FCTSymbolClass>(movie, 1);
        ASSERT_NE(symbol, nullptr);
        // The symbol tag ties the sprite's ID to a class name, and it follows the sprite that it
        // names.
        EXPECT_EQ(symbol->characterId(), 1);
        EXPECT_EQ(symbol->className().text(), "sctts");

        const auto& tags = sprite->objects();
        ASSERT_GE(tags.size(), 2u);
        EXPECT_TRUE(tags[0]->isFrame()); // the first frame is empty
        auto* head = dynamic_cast<FDTSoundStreamHead2*>(tags[1].get());
        ASSERT_NE(head, nullptr);
        // Rate code 2 is 22050 Hz. At 30 frames a second each movie frame plays 22050 / 30 = 735
        // samples.
        EXPECT_EQ(head->rateCode(), 2);
        EXPECT_FALSE(head->stereo());
        EXPECT_EQ(head->sampleCount(), 735);

        std::vector<int> framesPerBlock;
        std::vector<int> seeks;
        int showFrames = 0;
        bool labelSeen = false;
        // Tag 0 is the empty first frame and tag 1 the stream head, both checked above.
        for (size_t i = 2; i < tags.size(); ++i) {
            if (auto* block = dynamic_cast<FDTSoundStreamBlock*>(tags[i].get())) {
                framesPerBlock.push_back(int(block->frameCount()));
                seeks.push_back(block->seekSamples());
                EXPECT_EQ(block->samplesPerMp3Frame(), 576);
            } else if (auto* l = dynamic_cast<FCTFrameLabel*>(tags[i].get())) {
                EXPECT_EQ(l->name().text(), "p");
                labelSeen = true;
            } else {
                EXPECT_TRUE(tags[i]->isFrame());
                ++showFrames;
            }
        }
        // After movie frame n the blocks hold as many whole MP3 frames of 576 samples as fit into
        // n * 735. After three that is 2205 / 576, so 3; after four it is 2940 / 576, so 5, and
        // the fourth block carries two. All blocks together hold the clip's 20 frames.
        EXPECT_EQ(framesPerBlock,
                  (std::vector<int>{1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 1}));
        // The seek value is how far playback is ahead of the block's first sample: the samples
        // played so far minus those in earlier blocks. For the second block it is 735 - 576 = 159,
        // for the fifth 4 * 735 - 5 * 576 = 60.
        EXPECT_EQ(seeks, (std::vector<int>{0, 159, 318, 477, 60, 219, 378, 537, 120, 279, 438, 21,
                                           180, 339, 498, 81}));
        EXPECT_EQ(labelSeen, label);
        // The first empty frame lies before this loop's range, so the sprite has one frame more
        // than is counted here. The label brings a frame of its own.
        EXPECT_EQ(showFrames, 16 + (label ? 1 : 0));
        EXPECT_EQ(sprite->frameCount(), 17 + (label ? 1 : 0));
        EXPECT_TRUE(movie.errors().empty());
        if (label)
            test::expectOutsideParserAccepts(saved(movie), "stream.swf");
    }
}

TEST(TKMovie, Mp3StreamSpriteOfOtherFiles) {
    test::TempDir dir;
    TKMovie movie;
    // A missing file answers 0 without an error, unlike a file that exists but holds no MP3
    // frames, which is reported below.
    EXPECT_EQ(movie.addMP3StreamSprite(dir / "missing.mp3", false), 0);
    EXPECT_TRUE(movie.objects().empty());
    EXPECT_TRUE(movie.errors().empty());

    test::writeFile(dir / "noise.mp3", std::vector<uint8_t>(3000, 0x33));
    EXPECT_EQ(movie.addMP3StreamSprite(dir / "noise.mp3", false), 0);
    EXPECT_TRUE(movie.objects().empty());
    ASSERT_EQ(movie.errors().size(), 1u);

    // A damaged frame in the middle costs that frame, not the rest.
    auto clip = test::mp3Clip(30);
    // Frames in this clip are 208 bytes long, so this overwrites the first sync byte of the
    // eleventh. The reader has to find the next header again, which leaves 29 of 30.
    clip[10 * 208] = 0x12;
    test::writeFile(dir / "damaged.mp3", clip);
    uint16_t id = movie.addMP3StreamSprite(dir / "damaged.mp3", false);
    ASSERT_NE(id, 0);
    size_t frames = 0;
    // The sprite is at index 0 because both failed calls before it added nothing.
    for (const auto& tag : objectAt<FDTSprite>(movie, 0)->objects())
        if (auto* block = dynamic_cast<FDTSoundStreamBlock*>(tag.get()))
            frames += block->frameCount();
    EXPECT_EQ(frames, 29u);

    // 44,100 Hz stereo: rate code 3, 1,470 samples a frame.
    std::vector<uint8_t> big;
    for (int i = 0; i < 5; ++i)
        test::append(big, test::mp3Frame(test::kMp3Header44kStereo, 417, i));
    test::writeFile(dir / "stereo.mp3", big);
    TKMovie m2;
    m2.addMP3StreamSprite(dir / "stereo.mp3", false);
    auto* head = dynamic_cast<FDTSoundStreamHead2*>(objectAt<FDTSprite>(m2, 0)->objects()[1].get());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->rateCode(), 3);
    EXPECT_TRUE(head->stereo());
    // 44100 / 30 = 1470. This movie sets no frame rate, so the number also depends on the default
    // being 30.
    EXPECT_EQ(head->sampleCount(), 1470);
}

// A sound whose file is gone when the movie is written is reported, and the
// StartSound tags that name it go with it, so no tag names a missing ID.
TEST(TKMovie, MissingSoundIsLeftOutWithItsStartSounds) {
    test::TempDir dir;
    auto kept = dir / "kept.mp3";
    auto gone = dir / "gone.mp3";
    test::writeFile(kept, test::mp3Clip(5));
    test::writeFile(gone, test::mp3Clip(5));

    BuildMovie movie;
    // The sounds have rate code 2, are mono and hold 5 * 576 = 2880 samples.
    auto* a = movie.addObject(std::make_unique<FDTDefineSoundMP3>(movie, 2, false, 2880, kept));
    auto* b = movie.addObject(std::make_unique<FDTDefineSoundMP3>(movie, 2, false, 2880, gone));
    auto sprite = std::make_unique<FDTSprite>(movie);
    sprite->addObject(std::make_unique<FCTStartSound>(b->characterId(), FSoundInfo()));
    sprite->addObject(std::make_unique<FCTStartSound>(a->characterId(), FSoundInfo()));
    sprite->addObject(std::make_unique<FCTShowFrame>());
    movie.addObject(std::move(sprite));
    // The lost sound is started both inside the sprite and on the main timeline, so removal has to
    // reach nested tags as well.
    movie.addObject(std::make_unique<FCTStartSound>(b->characterId(), FSoundInfo()));
    movie.addObject(std::make_unique<FCTShowFrame>());
    std::filesystem::remove(gone);

    auto file = dir / "movie.swf";
    // A lost sound does not fail the save: the movie is written without it and the loss stands in
    // the error list.
    ASSERT_TRUE(test::isOk(movie.saveToFile(file)));
    ASSERT_EQ(movie.errors().size(), 1u);
    EXPECT_NE(movie.errors()[0].find("gone.mp3"), std::string::npos);
    auto tags = tagsOf(test::readFile(file));
    EXPECT_EQ(countCode(tags, SwfTag::DefineSound), 1);
    ASSERT_EQ(countCode(tags, SwfTag::StartSound), 1);
    for (const auto& t : tags) {
        if (t.code == SwfTag::StartSound) {
            // The tag's body starts with the ID of the sound it plays; the one left must be the
            // kept sound's.
            EXPECT_EQ(getLE<uint16_t>(t.body.data()), a->characterId());
        }
    }
    test::expectOutsideParserAccepts(file);

    // A second save reports nothing new.
    ASSERT_TRUE(movie.saveToFile(file));
    // Errors add up over the life of the movie, so reporting the same sound again would make this
    // 2.
    EXPECT_EQ(movie.errors().size(), 1u);
}

TEST(TKMovie, JpegBitmapAndItsCache) {
    test::TempDir dir;
    const QImage pic = busyPicture(40, 30);
    const std::string cacheFile = (dir / "bg.jpg").string();
    BuildMovie movie;
    TKStream cache;
    cache.write(std::vector<uint8_t>(5000, 0xEE)); // stale content is replaced
    uint16_t id = movie.addBitmapJPEG(pic, 3, 4, cacheFile, false, &cache);
    EXPECT_EQ(id, 2);
    auto* jpeg = objectAt<FDTDefineBitsJPEG2>(movie, 0);
    ASSERT_NE(jpeg, nullptr);
    // The cache file, the cache stream and the tag must hold the same bytes, with nothing in front
    // and nothing of the old 5000 bytes behind.
    EXPECT_EQ(test::readFile(cacheFile), jpeg->data());
    EXPECT_EQ(cache.bytes(), jpeg->data());
    int w = 0, h = 0;
    ASSERT_TRUE(readJpegSize(jpeg->data(), w, h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(decodedShape(movie, id).bounds.xMin, 60);

    // From the caches: the same bytes, no new encoding.
    uint16_t fromStream = movie.addJPEGFromCache(40, 30, 0, 0, cacheFile, &cache);
    uint16_t fromFile = movie.addJPEGFromCache(40, 30, 0, 0, cacheFile, nullptr);
    ASSERT_NE(fromStream, 0);
    ASSERT_NE(fromFile, 0);
    // IDs are for the shapes, and each bitmap has the number before its shape's.
    EXPECT_EQ(findById<FDTDefineBitsJPEG2>(movie, fromStream - 1)->data(), jpeg->data());
    EXPECT_EQ(findById<FDTDefineBitsJPEG2>(movie, fromFile - 1)->data(), jpeg->data());
    EXPECT_TRUE(movie.errors().empty());

    // Grey pictures come back grey.
    BuildMovie grey;
    // An empty file name and a null stream mean that nothing is cached.
    grey.addBitmapJPEG(busyPicture(32, 32), 0, 0, {}, true, nullptr);
    QImage decoded;
    const auto& data = objectAt<FDTDefineBitsJPEG2>(grey, 0)->data();
    ASSERT_TRUE(decoded.loadFromData(data.data(), int(data.size()), "JPG"));
    QRgb p = decoded.pixel(20, 10);
    // The source pixel has red 159, green 79 and blue 200, so nearly equal channels can only come
    // from the grey conversion. The margin of 6 leaves room for JPEG loss.
    EXPECT_NEAR(qRed(p), qGreen(p), 6);
    EXPECT_NEAR(qGreen(p), qBlue(p), 6);
    test::keepArtifact(data, "TKMovie.JpegBitmapAndItsCache.grey.jpg");

    grey.placeCharacter(2, 1);
    grey.addObject(std::make_unique<FCTShowFrame>());
    auto file = dir / "jpeg.swf";
    ASSERT_TRUE(grey.saveToFile(file));
    test::expectOutsideParserAccepts(file);
}

// A cache that is missing, damaged or of another size is reported, never a
// silently missing picture: with the picture at hand it is encoded again.
TEST(TKMovie, BadJpegCache) {
    test::TempDir dir;
    const QImage pic = busyPicture(40, 30);
    auto good = encodeJpeg(pic, 80);
    ASSERT_TRUE(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool exists;
    };
    // Twenty bytes keep the start of a real JPEG but cut it off long before the picture data ends.
    std::vector<uint8_t> truncated(good->begin(), good->begin() + 20);
    const Case cases[] = {{"missing", {}, false},
                          {"truncated", truncated, true},
                          {"not a JPEG", std::vector<uint8_t>(300, 1), true},
                          {"other size", *encodeJpeg(busyPicture(41, 30), 80), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cacheFile = (dir / "cache.jpg").string();
        // Each case starts from its own cache, since the one before left a rewritten file that
        // works.
        std::filesystem::remove(cacheFile);
        if (c.exists)
            test::writeFile(cacheFile, c.bytes);
        BuildMovie movie;
        // Without the picture there is nothing to encode from: the call answers 0, reports once
        // and leaves no half-made bitmap in the movie.
        EXPECT_EQ(movie.addJPEGFromCache(40, 30, 0, 0, cacheFile, nullptr), 0);
        EXPECT_EQ(movie.errors().size(), 1u);
        EXPECT_TRUE(movie.objects().empty());

        // With the picture the bad cache is reported all the same, which is why the count rises to
        // 2 although the call succeeds.
        uint16_t id = movie.addJPEGFromCache(40, 30, 0, 0, cacheFile, nullptr, &pic);
        EXPECT_NE(id, 0);
        EXPECT_EQ(movie.errors().size(), 2u);
        // The cache was rewritten and now serves.
        EXPECT_NE(movie.addJPEGFromCache(40, 30, 0, 0, cacheFile, nullptr), 0);
        EXPECT_EQ(movie.errors().size(), 2u);
    }
}

TEST(TKMovie, Bitmap256AndItsCaches) {
    test::TempDir dir;
    const QImage few = picture(5, 2,
                               {0xFF112233, 0xFF112233, 0xFFFFFFFF, 0xFF000000, 0xFF112233,
                                0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF112233, 0x00112233});
    const std::string cacheFile = (dir / "part.sc").string();
    TKStream stream;
    BuildMovie movie;
    uint16_t a = movie.addBitmap256(few, 7, 8, cacheFile, false, &stream);
    // Both pictures append to the same stream; the second has no cache file.
    uint16_t b = movie.addBitmap256(busyPicture(64, 48), 100, 50, {}, false, &stream);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    auto* first = findById<FDTDefineBitsLossless>(movie, a - 1);
    auto* second = findById<FDTDefineBitsLossless>(movie, b - 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->colorCount(), 3); // exact colours; alpha is ignored
    EXPECT_LE(second->colorCount(), 256);
    // The busy picture has to be reduced, and the result must still use a good part of the table.
    EXPECT_GT(second->colorCount(), 16);

    // The exact colours survive.
    std::vector<uint8_t> block(3 * 3 + 8 * 2);
    // The data is a table of three colours with three bytes each, then two rows of indexes. Rows
    // are padded to a multiple of four bytes, so five pixels take eight.
    ASSERT_TRUE(zlibInflateExact(first->compressedData().data(), first->compressedData().size(),
                                 block.data(), block.size()));
    // Colours are numbered as they first appear: blue-grey 0, white 1, black 2. The last pixel has
    // alpha 0 but the same colour as the first, so it gets index 0 too.
    EXPECT_EQ(hexDump({block.begin(), block.begin() + 9}), "11 22 33 FF FF FF 00 00 00");
    EXPECT_EQ(hexDump({block.begin() + 9, block.end()}),
              "00 00 01 02 00 00 00 00 02 02 01 00 00 00 00 00");

    // The file cache: the colour count, then the data.
    auto file = test::readFile(cacheFile);
    // The file holds no width or height, so the caller has to supply them, as the
    // addLosslessFromCache call below does with 5 and 2.
    ASSERT_EQ(file.size(), 4 + first->compressedSize());
    EXPECT_EQ(getLE<int32_t>(file.data()), 3);

    // The stream cache: two records, replayed in order.
    stream.setPosition(0);
    BuildMovie replay;
    // A stream record, unlike the cache file, carries its own position and size, so no sizes are
    // passed. The calls must follow the order of writing.
    uint16_t ra = replay.addLosslessFromStream(stream);
    uint16_t rb = replay.addLosslessFromStream(stream);
    // Each call must consume exactly its own record; otherwise the next one would start at the
    // wrong byte.
    EXPECT_EQ(stream.remaining(), 0);
    ASSERT_NE(ra, 0);
    ASSERT_NE(rb, 0);
    EXPECT_TRUE(replay.errors().empty());
    auto* ca = findById<FDTDefineBitsLosslessCache>(replay, ra - 1);
    auto* cb = findById<FDTDefineBitsLosslessCache>(replay, rb - 1);
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->compressedData(), first->compressedData());
    EXPECT_EQ(cb->compressedData(), second->compressedData());
    EXPECT_EQ(cb->width(), 64);
    auto shape = decodedShape(replay, rb);
    // The position 100, 50 came back from the record: 100 * 20 = 2000.
    EXPECT_EQ(shape.bounds.xMin, 2000);
    EXPECT_EQ(shape.bounds.yMin, 1000);

    uint16_t rf = replay.addLosslessFromCache(5, 2, 0, 0, cacheFile, nullptr);
    ASSERT_NE(rf, 0);
    EXPECT_EQ(findById<FDTDefineBitsLosslessCache>(replay, rf - 1)->compressedData(),
              first->compressedData());
    test::expectOutsideParserAccepts(saved(replay), "replay.swf");
}

TEST(TKMovie, BadLosslessCache) {
    const QImage pic = picture(3, 1, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
    TKStream good;
    TKMovie source;
    source.addBitmap256(pic, 1, 2, {}, false, &good);
    const std::vector<uint8_t> record = good.bytes();
    ASSERT_GT(record.size(), 24u);

    // Answers a copy of the good record with one little-endian integer replaced. Width is at byte
    // 8, height at 12, colour count at 16 and data size at 20; the compressed data starts at 24.
    // The cast to unsigned makes shifting a negative value yield its plain bytes.
    auto withInt = [&](size_t at, int32_t v) {
        auto r = record;
        for (int i = 0; i < 4; ++i)
            r.at(at + size_t(i)) = uint8_t(uint32_t(v) >> (8 * i));
        return r;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto damaged = record;
    // Byte 26 is the third byte of the compressed data, so the header stays valid and only
    // unpacking can notice the change.
    damaged[26] ^= 0x5A;
    const Case cases[] = {
        {"truncated header", {record.begin(), record.begin() + 10}},
        {"truncated data", {record.begin(), record.end() - 3}},
        {"huge width", withInt(8, 1 << 30)},
        {"negative height", withInt(12, -1)},
        {"colour count 0", withInt(16, 0)},
        {"colour count 1000", withInt(16, 1000)},
        {"data size past the end", withInt(20, 1 << 30)},
        {"negative data size", withInt(20, -8)},
        {"damaged data", damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKStream s;
        s.write(c.bytes);
        s.write(record); // a good record after the bad one is not reached
        s.setPosition(0);
        TKMovie movie;
        EXPECT_EQ(movie.addLosslessFromStream(s), 0);
        EXPECT_EQ(movie.errors().size(), 1u);
        // After a bad record the next one's start cannot be relied on, because the data size may
        // be what is wrong. The reader therefore gives up the rest of the stream.
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_TRUE(movie.objects().empty());
    }

    // A damaged cache file is encoded again from the picture and rewritten.
    test::TempDir dir;
    const std::string cacheFile = (dir / "cache.sc").string();
    // The colour count 3 is plausible, so this file fails on its three bytes of data, not on its
    // header.
    test::writeFile(cacheFile, {3, 0, 0, 0, 1, 2, 3});
    TKMovie movie;
    EXPECT_EQ(movie.addLosslessFromCache(3, 1, 0, 0, cacheFile, nullptr), 0);
    EXPECT_NE(movie.addLosslessFromCache(3, 1, 0, 0, cacheFile, nullptr, &pic), 0);
    // Both calls report the damaged file, the second although it succeeds with the picture. The
    // last call finds the rewritten cache and adds no error.
    EXPECT_EQ(movie.errors().size(), 2u);
    EXPECT_NE(movie.addLosslessFromCache(3, 1, 0, 0, cacheFile, nullptr), 0);
    EXPECT_EQ(movie.errors().size(), 2u);
}

TEST(TKMovie, Lossless8Input) {
    TKMovie movie;
    // An indexed picture without a colour table cannot be written, and neither can the 32-bit one
    // after it; each is reported. A null picture also answers 0, but without an error.
    QImage noTable(4, 4, QImage::Format_Indexed8);
    noTable.fill(0);
    EXPECT_EQ(movie.addBitmapLossless8(noTable, 0, 0, {}, nullptr), 0);
    EXPECT_EQ(movie.addBitmapLossless8(busyPicture(4, 4), 0, 0, {}, nullptr), 0);
    EXPECT_EQ(movie.errors().size(), 2u);
    EXPECT_EQ(movie.addBitmapLossless8(QImage(), 0, 0, {}, nullptr), 0);
    EXPECT_EQ(movie.errors().size(), 2u);
    EXPECT_TRUE(movie.objects().empty());

    // Row padding bytes are zero whatever the picture's own padding holds.
    QImage img(5, 1, QImage::Format_Indexed8);
    img.setColorTable({0xFF000000, 0xFFFFFFFF});
    // The whole buffer, padding included, is set to 0xFF first, then only the five real pixels to
    // index 1. A row copied with its padding would show FF in the last three bytes below.
    std::memset(img.bits(), 0xFF, size_t(img.sizeInBytes()));
    std::memset(img.bits(), 1, 5);
    ASSERT_NE(movie.addBitmapLossless8(img, 0, 0, {}, nullptr), 0);
    auto* bmp = objectAt<FDTDefineBitsLossless>(movie, 0);
    // Two colours of three bytes and one row of five pixels padded to eight.
    std::vector<uint8_t> block(6 + 8);
    ASSERT_TRUE(zlibInflateExact(bmp->compressedData().data(), bmp->compressedData().size(),
                                 block.data(), block.size()));
    EXPECT_EQ(hexDump(block), "00 00 00 FF FF FF 01 01 01 01 01 00 00 00");
}

TEST(TKMovie, Quantisers) {
    const QImage busy = busyPicture(80, 60);
    QImage a, b;
    ASSERT_TRUE(quantizeTo256(busy, a));
    ASSERT_TRUE(quantizeThroughJpeg(busy, b));
    // Both ways of reducing colours must meet the same limits: an indexed picture of the same
    // size, with a table that fits one-byte indexes.
    for (const QImage* q : {&a, &b}) {
        EXPECT_EQ(q->format(), QImage::Format_Indexed8);
        EXPECT_EQ(q->size(), busy.size());
        EXPECT_GE(q->colorCount(), 2);
        EXPECT_LE(q->colorCount(), 256);
        // Near the original colour.
        QRgb o = busy.pixel(40, 30), p = q->pixel(40, 30);
        // Only red and green are compared. Blue changes by 30 from one column to the next in this
        // row, more than the margin.
        EXPECT_NEAR(qRed(o), qRed(p), 24);
        EXPECT_NEAR(qGreen(o), qGreen(p), 24);
    }

    // The weights add up to 256, so white stays white. Fractions are dropped: red gives 61 * 255 /
    // 256 = 60.8, so 60 or 3C, and green 173.3, so AD.
    struct Grey {
        uint32_t in, out;
    };
    // (61 R + 174 G + 21 B) / 256, alpha kept.
    for (Grey g : {Grey{0xFFFF0000, 0xFF3C3C3C}, Grey{0x8000FF00, 0x80ADADAD},
                   Grey{0xFF0000FF, 0xFF141414}, Grey{0xFFFFFFFF, 0xFFFFFFFF}})
        EXPECT_EQ(greyCopy(picture(1, 1, {g.in})).pixel(0, 0), g.out) << std::hex << g.in;
}

TEST(TKMovie, CompleteMovie) {
    test::TempDir dir;
    test::writeFile(dir / "voice.mp3", test::mp3Clip(12));
    BuildMovie movie;
    movie.setCompressed(true);
    uint16_t bg = movie.addBitmap256(busyPicture(64, 48), 0, 0, {}, false, nullptr);
    uint16_t icon = movie.addBitmap32(picture(2, 1, {0x80FF0000, 0xFF00FF00}), 5, 5, false);
    uint16_t rect = movie.addRectangleShape({10, 10, 200, 100}, 2, 0xFFFF00, 200, 0x000000);
    uint16_t ell = movie.addEllipseShape({-50, -40, 50, 40}, 1, 0x00FF00, 255, 0x0000FF);
    uint16_t hole = movie.addEllipseHoleShape({100, 100, 200, 160}, 0, 0, 128, 0, {0, 0, 640, 480});
    uint16_t frame =
        movie.addFrameShape({100, 100, 200, 160}, 3, 0, 128, 0xFF0000, {0, 0, 640, 480});
    uint16_t button = movie.addImageButton(picture(1, 1, {0xFF0000FF}), QImage(),
                                           picture(1, 1, {0xFFFF0000}), QImage(), 0, 0, 1);
    uint16_t sound = movie.addMP3StreamSprite(dir / "voice.mp3", true);
    uint16_t depth = 1;
    // Each character gets a depth of its own, since a depth holds one character at a time.
    for (uint16_t id : {bg, icon, rect, ell, hole, frame, button, sound}) {
        ASSERT_NE(id, 0);
        movie.placeCharacter(id, depth++);
    }
    movie.addObject(std::make_unique<FCTShowFrame>());
    // Character 0 at depth 1 only touches the background placed there, so the second frame shows
    // the same characters as the first.
    movie.placeCharacter(0, 1);
    movie.addObject(std::make_unique<FCTShowFrame>());
    auto file = dir / "complete.swf";
    ASSERT_TRUE(test::isOk(movie.saveToFile(file)));
    auto bytes = test::readFile(file);
    // The letters CWS mark a compressed movie, and 0A is version 10.
    EXPECT_EQ(hexDump({bytes.begin(), bytes.begin() + 4}), "43 57 53 0A");
    EXPECT_TRUE(movie.errors().empty());
    test::expectOutsideParserAccepts(file);

    TKStream plain;
    ASSERT_TRUE(movie.saveToStream(plain));
    // Writing to a stream gives the plain form, FWS, although compression is switched on for the
    // file.
    EXPECT_EQ(hexDump({plain.bytes().begin(), plain.bytes().begin() + 4}), "46 57 53 0A");
    // The header's length field has to count the whole movie, header included.
    EXPECT_EQ(getLE<uint32_t>(plain.data() + 4), plain.size());
}
