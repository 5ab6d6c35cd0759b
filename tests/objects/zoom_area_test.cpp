// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom area: its framed picture, its record, its copy onto other
// scenes, the zoom motion and the dimming fade of the movie.
#include "objects/zoom_area.h"

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_sprite.h"
#include "model/edit_state.h"
#include "model/movie_build_state.h"
#include "objects/click_zone.h"
#include "objects_test_support.h"
#include "settings_guard.h"
#include "test_context.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A recorded scene of 640 x 480 whose pixels tell their place: red = x / 4,
// green = y / 2.
struct ZoomAreaTest : test::SceneFixture {
    // Held for the whole test, because storing a last zoom style changes the program-wide
    // settings.
    test::ProgramSettingsGuard settings;
    // Collects the refusal messages in the order they arrive, in place of showing them.
    std::vector<std::string> refusals;
    std::string savedIn, savedOut;

    void SetUp() override {
        // The base fixture goes first: the slide that is recorded further down comes from it.
        test::SceneFixture::SetUp();
        savedIn = ucommon().objectTransitionsInFolder;
        savedOut = ucommon().objectTransitionsOutFolder;
        const fs::path root = fs::path(SC_TEST_DEPOT_DIR) / "Transitions" / "Object";
        ucommon().objectTransitionsInFolder = (root / "In").string() + "/";
        ucommon().objectTransitionsOutFolder = (root / "Out").string() + "/";
        record(*slide, 640, 480);
        // The handler keeps a pointer to this fixture, so TearDown has to clear it before the
        // fixture is destroyed.
        setZoomAreaRefusalMessage([this](const std::string& m) { refusals.push_back(m); });
    }
    void TearDown() override {
        setZoomAreaRefusalMessage({});
        ucommon().objectTransitionsInFolder = savedIn;
        ucommon().objectTransitionsOutFolder = savedOut;
    }

    // Static, so a test can make the same picture again and compare against it. For 640 x 480 the
    // red stays below 160 and the green below 240, so neither wraps around. Pixel (250, 125) has
    // red 62 and green 62.
    static QImage picture(int w, int h) {
        QImage p = newBitmap(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.setPixel(x, y, qRgb((x / 4) & 0xFF, (y / 2) & 0xFF, 90));
        return p;
    }
    // Gives a scene one frame picture and a length of 120. Scenes that get no call to this stay
    // blank, which the paste test relies on.
    static void record(TKSlide& s, int w, int h) {
        (void)s.frames().addFrame(picture(w, h), TKFrameRecord::kFormatRaw, 1.0);
        s.frames().setLength(120);
    }

    // Sets the source before building the picture, since the picture's size follows from the
    // source. The area is registered with the slide, so the pointer is valid until deleteFromSlide
    // or the end of the slide.
    TKZoomArea* newZoom(const PixelRect& source) {
        auto* z = TKBase::construct<TKZoomArea>(*slide);
        z->setSourceRect(source);
        z->rebuildBitmap();
        return z;
    }
};

TEST_F(ZoomAreaTest, ANewZoomAreaTakesTheLastStyleAndZoomsInAndOut) {
    // Has to be stored before the zoom area is constructed, because construction is when the last
    // style is taken over.
    storeLastZoomStyle(programSettings(), {0xFF112233, 4, 0xFF445566, 90, false, 0xFF778899});
    TKZoomArea* z = newZoom({0, 0, 32, 32});
    EXPECT_EQ(z->kind(), kKindZoomArea);
    EXPECT_EQ(z->style(), (TKZoomStyle{0xFF112233, 4, 0xFF445566, 90, false, 0xFF778899}));
    EXPECT_FALSE(z->resizable());
    EXPECT_EQ(z->depthCount(), 2);
    EXPECT_EQ(z->coverColor(), kZoomDefaultCoverColor);
    EXPECT_EQ(z->transition(kTransitionIn).name, "zoom in");
    EXPECT_EQ(z->transition(kTransitionOut).name, "zoom out");
    EXPECT_EQ(z->transition(kTransitionIn).duration, 10);
    // The slide keeps its own list of zoom areas; constructing an area enters it there and
    // deleteFromSlide takes it out again. After that call z must not be used.
    ASSERT_EQ(slide->zoomAreas().size(), 1u);
    EXPECT_EQ(slide->zoomAreas()[0], z);
    z->deleteFromSlide();
    EXPECT_TRUE(slide->zoomAreas().empty());
}

TEST_F(ZoomAreaTest, ThePictureIsTheSourceFramedByItsMargin) {
    // Expected sizes for a source of 100 x 50. The margin is the border, plus 12 when there is a
    // glow, and it is added on both sides: border 2 with glow gives 14, so the picture is 100 + 28
    // = 128 wide and 50 + 28 = 78 high.
    struct Case {
        int border;
        bool glow;
        int width, height, margin;
    };
    for (const Case c : {Case{2, false, 104, 54, 2}, Case{2, true, 128, 78, 14},
                         Case{0, false, 100, 50, 0}, Case{10, true, 144, 94, 22}}) {
        // Gives each case its own number in a failure message: 20, 21, 0 and 101.
        SCOPED_TRACE(c.border * 10 + c.glow);
        TKZoomArea* z = newZoom({200, 100, 300, 150});
        z->setStyle({0xFF0000FF, c.border, 0xFF000000, 150, c.glow, 0xFFFFFFFF});
        // newZoom built the picture with the style in force at that moment. The new style changes
        // the margin, so the picture has to be built again.
        z->rebuildBitmap();
        EXPECT_EQ(z->margin(), c.margin);
        ASSERT_EQ(z->image().size(), QSize(c.width, c.height));
        EXPECT_EQ(z->bounds().width(), float(c.width));
        // The middle of the copy is the middle of the source.
        const QImage source = picture(640, 480);
        // The source begins at (200, 100) and its copy begins at (margin, margin). Adding (50, 25)
        // to both gives the same pixel.
        EXPECT_EQ(z->image().pixel(c.margin + 50, c.margin + 25), source.pixel(250, 125));
        if (c.border > 0) {
            // Picks the second pixel column of the border. With a glow the border starts further
            // in, behind the glow's own margin.
            const int edge = 1 + (c.glow ? kZoomGlowMargin : 0);
            EXPECT_EQ(z->image().pixel(edge, c.height / 2), 0xFF0000FFu);
        }
        if (c.glow) {
            EXPECT_GT(qAlpha(z->image().pixel(12, c.height / 2)), 0) << "the glow block";
        }
    }
}

// ---- Record -----------------------------------------------------------------------------------

TKStream zoomRecord(int version, bool complete = true) {
    // Builds the stored form of a zoom area: the base record, then thirteen values. They are the
    // four sides of the source, the six values of the style, the cover flag, the cover colour and
    // the live flag. Passing false for complete leaves out the last one.
    TKStream s;
    test::writeBaseRecord(s, kKindZoomArea, version);
    for (int32_t v : {10, 20, 110, 70})
        s.writeInteger(v);
    s.writeInteger(int32_t(0xFF102030));
    s.writeInteger(3);
    s.writeInteger(int32_t(0xFF405060));
    s.writeInteger(99);
    s.writeBoolean(true);
    s.writeInteger(int32_t(0xFF708090));
    s.writeBoolean(true);
    s.writeInteger(int32_t(0xFFA0B0C0));
    if (complete)
        s.writeBoolean(true);
    // The version is stored as two parts, so 59 becomes 5 and 9, and 110 becomes 11 and 0.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    // Rewinds the stream, so the reader starts at the base record.
    s.setPosition(0);
    return s;
}

TEST_F(ZoomAreaTest, RecordsOfEachBaseLayoutReadAndWriteTheThirteenValues) {
    for (int version : {59, 60, 80, 110}) {
        SCOPED_TRACE(version);
        TKStream s = zoomRecord(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // Nothing may be left over: a base layout read with the wrong length for its version would
        // leave bytes behind or run short.
        EXPECT_EQ(s.remaining(), 0);
        auto* z = dynamic_cast<TKZoomArea*>(r.object);
        ASSERT_TRUE(z);
        EXPECT_EQ(z->sourceRect(), (PixelRect{10, 20, 110, 70}));
        EXPECT_EQ(z->style(), (TKZoomStyle{0xFF102030, 3, 0xFF405060, 99, true, 0xFF708090}));
        EXPECT_TRUE(z->cover());
        EXPECT_EQ(z->coverColor(), 0xFFA0B0C0u);
        EXPECT_TRUE(z->live());
        // The picture was rebuilt for the source: 100 x 50 and a margin of 15.
        EXPECT_EQ(z->image().size(), QSize(130, 80));

        TKStream out;
        ASSERT_TRUE(z->saveToStream(out, false));
        // The expected bytes come from version 110 for each version read, as the zoom area's own
        // values have the same form in all of them.
        TKStream expected = zoomRecord(110);
        const std::vector<uint8_t>& want = expected.bytes();
        const std::vector<uint8_t>& bytes = out.bytes();
        // The zoom area's own part is 43 bytes: eight integers of four bytes, then a flag, an
        // integer, a flag, an integer and a flag.
        const size_t own = 4 * 4 + 4 * 4 + 1 + 4 + 1 + 4 + 1;
        // Keeps the subtraction from the end of the vector below within its bounds.
        ASSERT_GE(bytes.size(), own);
        // Compares from the end, which leaves the base record in front out of the comparison.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(own), bytes.end()),
                  std::vector<uint8_t>(want.end() - long(own), want.end()));
    }
}

// The record lacks its final flag. Besides the error text, the layer count must be the same as
// before, so the half-read object is not left on the slide.
TEST_F(ZoomAreaTest, ARecordThatEndsEarlyIsReported) {
    TKStream s = zoomRecord(110, false);
    const int before = slide->layers().count();
    const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
    EXPECT_EQ(r.status, TKObjectReadStatus::Failed);
    EXPECT_NE(r.error.find("the zoom area record ends early"), std::string::npos) << r.error;
    EXPECT_EQ(slide->layers().count(), before);
}

TEST_F(ZoomAreaTest, AHugeStoredSourceIsKeptButNotAllocated) {
    TKStream s;
    test::writeBaseRecord(s, kKindZoomArea, 110);
    // A source two thousand million pixels wide and 40 high.
    for (int32_t v : {0, 0, 2000000000, 40})
        s.writeInteger(v);
    // These zeros are the first four style values. With border 0 here and the glow flag false
    // after them, the margin is 0.
    for (int i = 0; i < 4; ++i)
        s.writeInteger(0);
    s.writeBoolean(false);
    s.writeInteger(0);
    s.writeBoolean(false);
    s.writeInteger(0);
    s.writeBoolean(false);
    s.setVersion(11, 0);
    s.setPosition(0);
    const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    auto* z = dynamic_cast<TKZoomArea*>(r.object);
    // The stored rectangle keeps its value, while the picture's width stops at 16384. The height
    // of 40 is below that limit and stays as it is.
    EXPECT_EQ(z->sourceRect().right, 2000000000);
    EXPECT_EQ(z->image().size(), QSize(16384, 40));
}

// ---- Copies -----------------------------------------------------------------------------------

TEST_F(ZoomAreaTest, PastingRefusesBlankAndSmallScenesAndMovesASourceInside) {
    // The source is 100 x 100 and sticks out of a 640 x 480 scene on the right and at the bottom,
    // though it would fit if moved.
    TKZoomArea* z = newZoom({600, 400, 700, 500});
    z->setCover(true);
    z->setLive(true);
    // This scene has no recording, so there is nothing to magnify. The next one has a recording of
    // 80 x 80, smaller than the source. Both pastes return null and give one message each.
    auto blank = newSlide(4);
    EXPECT_EQ(z->clone(*blank), nullptr);
    auto small = newSlide(5);
    record(*small, 80, 80);
    EXPECT_EQ(z->clone(*small), nullptr);
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0], "Cannot paste a Zoom Area onto a blank scene.");
    EXPECT_NE(refusals[1].find("exceeds the size of this scene"), std::string::npos);

    auto target = newSlide(6);
    record(*target, 640, 480);
    auto* copy = dynamic_cast<TKZoomArea*>(z->clone(*target));
    ASSERT_TRUE(copy);
    // A source that sticks out moves to the origin with its size kept; it is not pushed to the
    // nearest edge, which would give {540, 380, 640, 480}.
    EXPECT_EQ(copy->sourceRect(), (PixelRect{0, 0, 100, 100}));
    EXPECT_TRUE(copy->cover());
    EXPECT_TRUE(copy->live());
    EXPECT_EQ(copy->style(), z->style());
    ASSERT_EQ(target->zoomAreas().size(), 1u);
    EXPECT_EQ(target->zoomAreas()[0], copy);
}

// ---- Movie ------------------------------------------------------------------------------------

TEST_F(ZoomAreaTest, TheDimmingFadeReachesAndLeavesFullOpacity) {
    TKZoomArea* z = newZoom({100, 100, 200, 160});
    z->setStartFrame(1);
    z->setEndFrame(40);
    z->setCustomTransition(kTransitionIn, 0);
    z->setCustomTransition(kTransitionOut, 0);
    TKMovie movie;
    FDTSprite screen(movie), background(movie);
    // The frame plan is built before the first frame is written, as it is in each test here that
    // asks for motion or labels.
    z->buildFramePlan(movie, 30);
    std::vector<int32_t> alpha;
    // Frames count from 0 here, so index 0 is start frame 1. dimAlpha holds the value of the frame
    // just written, so it is read after each call.
    for (int f = 0; f < 40; ++f) {
        z->writeSwfFrame(movie, f, screen, background);
        alpha.push_back(z->dimAlpha());
    }
    // The fade takes ten steps and the first frame already shows one of them: 256 / 10 is 25.6,
    // rounded to 26. Index 9 is the tenth step and reaches 256.
    EXPECT_EQ(alpha[0], 26);
    EXPECT_EQ(alpha[9], 256) << "the fade in ends at full opacity";
    EXPECT_EQ(alpha[20], 256);
    // The fade reaches 0 at index 38, one before the last frame.
    EXPECT_EQ(alpha[39 - 1], 0) << "the fade out ends at nothing";
    EXPECT_TRUE(std::is_sorted(alpha.begin(), alpha.begin() + 10));
}

TEST_F(ZoomAreaTest, AViewWithoutWidthCountsAsTheWholeFrame) {
    TKViewTransform base = slide->baseTransform();
    // Left and right are both 300, so the view has no width and dividing by it would give infinity
    // or NaN.
    base.viewRect = {300, 100, 300, 400};
    slide->setBaseTransform(base);
    TKZoomArea* z = newZoom({100, 100, 200, 160});
    z->setAttached(true);
    z->setStartFrame(1);
    z->setEndFrame(40);
    TKMovie movie;
    z->buildFramePlan(movie, 30);
    float scale = 0, rz = 0;
    int32_t rotation = 0, alpha = 0;
    float dx = 0, dy = 0;
    // The vertical offset is passed before the horizontal one.
    z->getNamedTransitionTransform(kTransitionIn, 0, true, scale, rotation, alpha, dy, dx);
    EXPECT_TRUE(std::isfinite(scale) && std::isfinite(dx) && std::isfinite(dy));
    (void)rz;
    // A detached area puts its view into the label as text, where a bad number would show up as
    // "nan" or "inf".
    z->setAttached(false);
    const std::string label = z->zoomManagerLabel();
    EXPECT_EQ(label.find("nan"), std::string::npos) << label;
    EXPECT_EQ(label.find("inf"), std::string::npos) << label;
    // An empty view counts as zoom 1. A view 320 wide in a frame of 640 gives 640 / 320 = 2.
    EXPECT_EQ(viewZoom(640, {300, 100, 300, 400}), 1.0);
    EXPECT_EQ(viewZoom(640, {0, 0, 320, 240}), 2.0);
}

TEST_F(ZoomAreaTest, AttachedZoomInTakesTheShortTurnAndEndsWhole) {
    // The zoom in takes ten frames and the first has already done a tenth of the turn, so nine
    // tenths of it are left. From 90 degrees that is -81. From 270 the short way is 90 the other
    // way round, which gives 81 and not -243.
    struct Case {
        int32_t rotation;
        int32_t firstTurn;
    };
    for (const Case c : {Case{90, -81}, Case{270, 81}, Case{0, 0}}) {
        SCOPED_TRACE(c.rotation);
        TKZoomArea* z = newZoom({100, 100, 200, 160});
        z->setAttached(true);
        z->setRotationZ(c.rotation);
        z->setStartFrame(1);
        z->setEndFrame(40);
        TKMovie movie;
        z->buildFramePlan(movie, 30);
        float scale = 0, dx = 0, dy = 0;
        int32_t rotation = 0, alpha = 0;
        z->getNamedTransitionTransform(kTransitionIn, 0, true, scale, rotation, alpha, dy, dx);
        EXPECT_EQ(rotation, c.firstTurn);
        EXPECT_EQ(alpha, 255);
        // Frame 9 is the last of the ten; there the picture has its own scale, with no turn and no
        // horizontal offset left.
        z->getNamedTransitionTransform(kTransitionIn, 9, true, scale, rotation, alpha, dy, dx);
        EXPECT_EQ(scale, 1.0f);
        EXPECT_EQ(rotation, 0);
        EXPECT_FLOAT_EQ(dx, 0.0f);
        // Clears the slide, so the next case starts without this area.
        z->deleteFromSlide();
    }
}

TEST_F(ZoomAreaTest, TheLabelsCarryTheStyleAndTheZoomFrames) {
    TKZoomArea* z = newZoom({100, 100, 200, 160});
    z->setStyle({0xFF010203, 3, 0xFF000000, 150, true, 0xFFFFFFFF});
    z->setLive(true);
    z->setStartFrame(5);
    z->setEndFrame(64);
    TKMovie movie;
    z->buildFramePlan(movie, 30);
    // The colours are written as decimal numbers without their alpha: 0xFF010203 becomes 65536 + 2
    // * 256 + 3 = 66051. The 3 before it is the border width, and the 1 after the glow colour is
    // the live flag. A live area adds two more numbers.
    EXPECT_EQ(z->zoomLabel(), "0,0,0,0,1000000,1000000,3,66051,1,16777215,1,100,100,");
    const std::string m = z->zoomManagerLabel();
    // Zoom in over frames 5..14; out over the OUT frames before the removal.
    EXPECT_EQ(m.rfind("1,1,5,14,56,63,", 0), 0u) << m;
}

TEST_F(ZoomAreaTest, AnEventChildIsNeverLiveInTheMovieAndKeepsItsOwnFrames) {
    // This local variable hides the fixture's owner for the rest of the test.
    auto* owner = TKBase::construct<TKClickZone>(*slide);
    owner->setStartFrame(5);
    owner->setEndFrame(64);
    TKZoomArea* z = newZoom({100, 100, 200, 160});
    z->setLive(true);
    z->setStartFrame(5);
    z->setEndFrame(64);
    // Puts the zoom area into event 1 of the click zone. From here on its eventOwner is set, which
    // is what separates it from the second area below.
    owner->addEventObject(z, 1);
    ASSERT_EQ(z->eventOwner(), owner);
    TKMovieBuildState build;
    build.scene = slide.get();
    build.sceneTransitionFrames = 15;
    // The slide holds a plain pointer to this local object, so it is set back to null before the
    // test returns.
    slide->swfState().build = &build;
    TKMovie movie;
    z->buildFramePlan(movie, 30);
    // The area was set live, yet the flag at the end is 0 and the two extra numbers are missing.
    EXPECT_EQ(z->zoomLabel(), "0,0,0,0,1000000,1000000,2,0,1,16777215,0,");
    const std::string m = z->zoomManagerLabel();
    EXPECT_EQ(m.rfind("1,1,5,14,", 0), 0u) << "not shifted by the transition: " << m;

    // A zoom area on the scene itself is shifted.
    TKZoomArea* own = newZoom({100, 100, 200, 160});
    own->setStartFrame(5);
    own->setEndFrame(64);
    // The 15 transition frames move the zoom in from 5..14 to 20..29.
    own->buildFramePlan(movie, 40);
    EXPECT_EQ(own->zoomManagerLabel().rfind("1,1,20,29,", 0), 0u) << own->zoomManagerLabel();
    slide->swfState().build = nullptr;
}

} // namespace
} // namespace sc
