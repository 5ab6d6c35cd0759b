// SPDX-License-Identifier: GPL-3.0-or-later
// The blur area: its record, its rectangle on a zoomed view, its blur on
// the scene's picture, and the movie, whose recorded pictures must carry the
// blur so that what it hides cannot be read from the file.
#include "objects/blur.h"

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/typed_stream.h"
#include "model/transform_points.h"
#include "objects_test_support.h"
#include "settings_guard.h"
#include "swf_check.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Checks the blur area on a small scene with a known pattern: a grey recording with a black and
// white checkerboard in one rectangle. The fixture stores two such pictures, and the tests put
// their own blur on that slide. The early tests look at the new object, its label, its saved bytes
// and its place under a zoom. The later ones paint the blur on a picture, then write a whole movie
// and let a Python script read its bitmaps back. There the measure is the largest colour step
// between neighbouring pixels, high for bare squares and low once they are blurred.
constexpr int kWidth = 200;
constexpr int kHeight = 100;
// QRect counts its last column and row as inside, so right() is 119 and bottom() is 59. A
// PixelRect ends one past the last pixel, hence the + 1 wherever a test turns one into the other.
const QRect kSecret(40, 20, 80, 40);

// Mid grey with a one-pixel checkerboard (the "password") in the secret
// rectangle; `invert` swaps its squares in its left half.
QImage recording(bool invert) {
    QImage p = newBitmap(kWidth, kHeight);
    p.fill(0xFF808080u);
    for (int y = kSecret.top(); y <= kSecret.bottom(); ++y)
        for (int x = kSecret.left(); x <= kSecret.right(); ++x) {
            const bool odd = ((x + y) & 1) != 0;
            // The centre is (40 + 119) / 2 = 79 in whole numbers, so columns 40 to 78 are swapped
            // and 79 to 119 stay as they were.
            const bool swap = invert && x < kSecret.center().x();
            // At (40, 20) the sum 60 is even, which gives black, or white when inverted. The pixel
            // to its right has the opposite colour, a step of 255 that the movie test looks for.
            p.setPixel(x, y, odd != swap ? 0xFFFFFFFFu : 0xFF000000u);
        }
    return p;
}

struct BlurTest : test::SceneFixture {
    // The tests change the program-wide radius index, so the guard lives exactly as long as the
    // fixture of one test.
    test::ProgramSettingsGuard settings;

    void SetUp() override {
        test::SceneFixture::SetUp();
        slide->frames().setFileName((dir / "work" / "3").string());
        // The second picture differs from the first only inside the secret rectangle. A movie of
        // this slide therefore has to bring a change at frame 40 that lies under the blur.
        ASSERT_TRUE(slide->frames().addFrame(recording(false), TKFrameRecord::kFormatRaw, 1.0));
        ASSERT_TRUE(slide->frames().addFrame(recording(true), TKFrameRecord::kFormatRaw, 40.0));
        // The frame store and the slide each keep a length, and both must be set to the same 90
        // frames.
        slide->frames().setLength(90);
        slide->setLength(90);
    }
    // The new blur registers itself with the slide, as the first test checks through blurs(). The
    // tests use the bare pointer and do not delete it.
    TKBlur* newBlur() { return TKBase::construct<TKBlur>(*slide); }
};

TEST_F(BlurTest, ANewBlurFollowsTheRecordingWithTheLastRadius) {
    // The index has to be set before the blur is built, because a new blur takes its radius from
    // the settings at that moment.
    programSettings().setBlurRadiusIndex(3);
    const TKBlur* b = newBlur();
    EXPECT_EQ(b->kind(), kKindBlur);
    EXPECT_EQ(b->radiusIndex(), 3);
    EXPECT_EQ(b->hasTransitions(), 0);
    EXPECT_TRUE(b->attached());
    EXPECT_FALSE(b->rotatable());
    EXPECT_FALSE(b->wheelScalable());
    // This has to stop the test when the list is empty, since front() on an empty list is
    // undefined.
    ASSERT_EQ(slide->blurs().size(), 1u);
    EXPECT_EQ(slide->blurs().front(), b);
    programSettings().setBlurRadiusIndex(9);
    EXPECT_EQ(newBlur()->radiusIndex(), 1) << "an unknown last radius starts at 1";
}

TEST_F(BlurTest, TheLabelCarriesTheMovieRadiusOfTheIndex) {
    TKBlur* b = newBlur();
    b->setRect({10, 20, 210, 70});
    // The label holds left, top, width, height and radius, each followed by a comma: 210 - 10
    // gives the width 200 and 70 - 20 the height 50. Indexes 1 to 4 stand for the radii 3, 5, 6
    // and 8. An index outside that range gets the nearest end, so 7 gives 8 and 0 gives 3.
    const std::pair<int, const char*> cases[] = {{1, "10,20,200,50,3,"}, {2, "10,20,200,50,5,"},
                                                 {3, "10,20,200,50,6,"}, {4, "10,20,200,50,8,"},
                                                 {7, "10,20,200,50,8,"}, {0, "10,20,200,50,3,"}};
    for (const auto& [index, label] : cases) {
        b->setRadiusIndex(index);
        EXPECT_EQ(b->swfLabel(), label) << index;
    }
}

TEST_F(BlurTest, TheRecordRoundTripsAndADamagedOneStopsTheLoad) {
    TKBlur* b = newBlur();
    b->setRect({-5, 7, 300, 90});
    b->setRadiusIndex(4);
    TKStream out;
    ASSERT_TRUE(b->saveToStream(out, false));
    // Four 32-bit numbers with the low byte first, then one byte for the radius index, 17 bytes in
    // all. The left edge -5 becomes FB FF FF FF, and the right edge 300 is 0x12C, stored as 2C 01
    // 00 00.
    const std::vector<uint8_t> own = {0xFB, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0x2C,
                                      1,    0,    0,    90,   0, 0, 0, 4};
    const std::vector<uint8_t>& bytes = out.bytes();
    ASSERT_GE(bytes.size(), own.size());
    // Only the tail is compared, because the fields shared with other objects come before the
    // blur's own.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(own.size()), bytes.end()), own);

    // Saving leaves the position at the end, so the stream must be rewound before it is read.
    out.setPosition(0);
    const TKObjectReadResult r = owner.registry.readObject(out, *slide, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    auto* again = dynamic_cast<TKBlur*>(r.object);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rect(), (PixelRect{-5, 7, 300, 90}));
    EXPECT_EQ(again->radiusIndex(), 4);

    // Dropping three bytes takes the radius index and the upper half of the bottom edge, so the
    // record breaks off in the middle of a number.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
    TKStream damaged;
    damaged.write(cut);
    damaged.setPosition(0);
    const int before = slide->layers().count();
    const TKObjectReadResult bad = owner.registry.readObject(damaged, *slide, false);
    EXPECT_EQ(bad.status, TKObjectReadStatus::Failed);
    EXPECT_NE(bad.error.find("the blur record ends early"), std::string::npos) << bad.error;
    // The count must be as before: a failed read may not leave a half-filled blur among the
    // layers.
    EXPECT_EQ(slide->layers().count(), before);
}

TEST_F(BlurTest, OnAZoomedViewTheRectangleStaysInRecordingPixels) {
    TKBlur* b = newBlur();
    // From frame 30 the view shows the middle half of the 200 x 100
    // recording; the base view (not shown without points) stays whole.
    TKViewTransform zoomed = slide->baseTransform();
    // The view is 100 x 50 pixels of a 200 x 100 recording, a zoom of two around the centre (100,
    // 50).
    zoomed.viewRect = {50, 25, 150, 75};
    slide->setViewRect({0, 0, 640, 480});
    slide->transformation().add(30.0, 0, zoomed);
    // Frame 40 lies after the point at 30, so the zoomed view applies when the bounds are set.
    slide->setCurrentFrame(40);
    // Bounds are measured from the centre of the view. At zoom two, -40 is 20 recording pixels to
    // the left of 100, which gives 80, and -20 is 10 above 50, which gives 40.
    b->setBounds({-40, -20, 40, 20});
    EXPECT_EQ(b->rect(), (PixelRect{80, 40, 120, 60}));
    // The view changes: the layer moves so that it covers the same pixels.
    slide->transformation().clear();
    // Here the rectangle is the fixed value and the bounds follow from it. Without the zoom one
    // unit is one pixel again, so the bounds shrink to half while the rectangle stays the same.
    b->applyRectToBounds();
    EXPECT_EQ(b->bounds(), (TFloatRect{-20, -10, 20, 10}));
    EXPECT_EQ(b->rect(), (PixelRect{80, 40, 120, 60}));
}

TEST_F(BlurTest, OnlyThePartOnThePictureIsBlurred) {
    TKBlur* b = newBlur();
    b->setRadiusIndex(2);
    struct Case {
        PixelRect rect;
        QRect changed; // where the picture may change
    };
    // The first rectangle runs from x = -20 to 60, so only columns 0 to 59 lie on the picture. The
    // second lies wholly outside; its empty QRect contains no point, so every pixel must keep its
    // colour.
    const Case cases[] = {
        {{kSecret.left() - 60, kSecret.top(), kSecret.left() + 20, kSecret.bottom() + 1},
         QRect(0, kSecret.top(), kSecret.left() + 20, kSecret.height())},
        {{400, 300, 450, 350}, QRect()},
    };
    for (const Case& c : cases) {
        b->setRect(c.rect);
        QImage p = recording(false);
        // A deep copy, so painting on p cannot reach the pixels it is compared with.
        const QImage before = p.copy();
        b->paintBlur(p);
        // In the first case 20 columns and 40 rows of squares lie under the blur, 800 pixels. More
        // than 400 pixels must change, which a blur that does nothing would miss.
        int changedInside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool differs = p.pixel(x, y) != before.pixel(x, y);
                if (!c.changed.contains(x, y))
                    EXPECT_FALSE(differs) << x << "," << y;
                else if (differs)
                    ++changedInside;
            }
        if (!c.changed.isEmpty())
            EXPECT_GT(changedInside, 20 * c.changed.height() / 2) << "the squares are smoothed";
    }
}

// Per bitmap of the movie (DefineBitsLossless and Lossless2, also inside
// sprites): its size and the largest colour step between two neighbouring
// pixels; and, through the outside parser, the classes and labels.
constexpr const char* kProbe = R"(
import io, struct, sys, zlib
sys.path.insert(0, sys.argv[1])
import swfcheck
from yaswfp import swfparser
data = open(sys.argv[2], "rb").read()
def walk(tags):
    for t in tags:
        name = getattr(t, "name", "")
        if name == "DefineSprite":
            walk(t.ControlTags)
        elif name == "SymbolClass":
            for _, n in t.Symbols:
                print("class", n)
        elif name == "FrameLabel":
            print("label", t.Name)
walk(swfparser.SWFParser(io.BytesIO(data)).tags)
body = zlib.decompress(data[8:]) if data[:3] == b"CWS" else data[8:]
nbits = body[0] >> 3
pos = (5 + 4 * nbits + 7) // 8 + 4
def bitmaps(buf, pos, end):
    while pos < end:
        code = struct.unpack_from("<H", buf, pos)[0]; pos += 2
        kind, length = code >> 6, code & 0x3F
        if length == 0x3F:
            length = struct.unpack_from("<I", buf, pos)[0]; pos += 4
        if kind == 39:
            bitmaps(buf, pos + 4, pos + length)
        elif kind in (20, 36):
            fmt, w, h = buf[pos + 2], *struct.unpack_from("<HH", buf, pos + 3)
            alpha = kind == 36
            if fmt == 3:
                colours = buf[pos + 7] + 1
                raw = zlib.decompress(buf[pos + 8:pos + length])
                size = 4 if alpha else 3
                pal = [raw[i * size:i * size + 3] for i in range(colours)]
                stride = (w + 3) // 4 * 4
                px = lambda x, y: pal[raw[colours * size + y * stride + x]]
            else:
                raw = zlib.decompress(buf[pos + 7:pos + length])
                px = lambda x, y: raw[(y * w + x) * 4 + 1:(y * w + x) * 4 + 4]
            step = 0
            for y in range(h):
                for x in range(w - 1):
                    a, b = px(x, y), px(x + 1, y)
                    step = max(step, max(abs(a[i] - b[i]) for i in range(3)))
            print("bitmap %dx%d step=%d" % (w, h, step))
        pos += length
bitmaps(body, pos, len(body))
)";

std::vector<std::string> probe(const fs::path& swf) {
    QProcess p;
    // With -c the script sees the folder of the check script as argv[1], from which it imports
    // swfcheck, and the movie as argv[2].
    p.start("/usr/bin/python3",
            {"-c", kProbe, QString::fromStdString(test::swfCheckScript().parent_path().string()),
             QString::fromStdString(swf.string())});
    std::vector<std::string> lines;
    // The limit is two minutes. A failed run is reported here but does not end the calling test,
    // which goes on with an empty list.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return lines;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

// Reads the number after "step=" in the lines that begin with "bitmap ", so "bitmap 200x100
// step=255" gives 255. Class and label lines are passed over. With no bitmap at all it returns 0,
// so callers must look at the count as well.
int largestStep(const std::vector<std::string>& lines, int* bitmaps) {
    int most = 0;
    *bitmaps = 0;
    for (const std::string& l : lines)
        if (l.rfind("bitmap ", 0) == 0) {
            ++*bitmaps;
            most = std::max(most, std::stoi(l.substr(l.find("step=") + 5)));
        }
    return most;
}

TEST_F(BlurTest, TheMovieHoldsNoPictureOfWhatTheBlurHides) {
    // Without a blur the checkerboard is in the file, as recorded.
    const fs::path plain = dir / "plain.swf";
    test::writeSceneMovie(*slide, kWidth, kHeight, plain);
    int count = 0;
    // This shows that the probe can see the squares at all; without it, the low step expected
    // further down would prove little.
    EXPECT_GT(largestStep(probe(plain), &count), 200);

    TKBlur* b = newBlur();
    b->setRect({kSecret.left(), kSecret.top(), kSecret.right() + 1, kSecret.bottom() + 1});
    // Index 1 gives the smallest radius, 3, so the squares must vanish even under the weakest
    // blur.
    b->setRadiusIndex(1);
    // The blur spans the whole slide, so both the picture at frame 1 and the one at frame 40 fall
    // under it.
    b->setStartFrame(1);
    b->setEndFrame(90);
    const fs::path movie = dir / "blurred.swf";
    test::writeSceneMovie(*slide, kWidth, kHeight, movie);
    test::expectOutsideParserAccepts(movie);
    const std::vector<std::string> found = probe(movie);
    EXPECT_EQ(std::count(found.begin(), found.end(), "class scblur"), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), "label 40,20,80,40,3,"), 1);
    // The first picture and the change at frame 40 are both there, and no
    // bitmap shows the squares side by side.
    EXPECT_LT(largestStep(found, &count), 60);
    // A probe that found no bitmaps would report a step of 0 and pass the check above; the count
    // rules that out.
    EXPECT_GE(count, 2);
}

} // namespace
} // namespace sc
