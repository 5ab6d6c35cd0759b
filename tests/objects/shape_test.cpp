// SPDX-License-Identifier: GPL-3.0-or-later
// The shape: its style and rotation rule, its record in every layout, its
// copy, and the movie shape it becomes.
#include "objects/shape.h"

#include "common/program_settings.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_sprite.h"
#include "model/edit_state.h"
#include "model/project.h"
#include "objects_test_support.h"
#include "settings_guard.h"
#include "test_context.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace sc {
namespace {

// New shapes take their style from the program settings and a test here writes to them, so each
// test's fixture holds a settings guard.
struct ShapeTest : test::SceneFixture {
    test::ProgramSettingsGuard settings;

    TKShape* newShape() { return TKBase::construct<TKShape>(*slide); }
};

// The order matters: the built-in defaults can be seen only before a style is stored as the last
// used one.
TEST_F(ShapeTest, NewShapesTakeTheLastUsedStyle) {
    const TKShape* s = newShape();
    EXPECT_EQ(s->kind(), kKindShape);
    EXPECT_EQ(s->style(), TKShapeStyle{});
    EXPECT_EQ(s->bounds(), (TFloatRect{0, 0, 150, 150}));
    EXPECT_EQ(s->depthCount(), 2);
    EXPECT_FALSE(s->rotatable()) << "the outer area is filled by default";

    // Every value differs from the built-in style. With the outer area off, the next shape can be
    // turned as soon as it is constructed, without a call of applyRotationRule.
    storeLastShapeStyle(programSettings(), {0xFF102030, 7, 0xFF405060, 33, false});
    const TKShape* t = newShape();
    EXPECT_EQ(t->style(), (TKShapeStyle{0xFF102030, 7, 0xFF405060, 33, false}));
    EXPECT_TRUE(t->rotatable());
}

// Goes through the project's createObject instead of constructing the shape directly, so the kinds
// are registered first.
TEST_F(ShapeTest, TheToolsMakeRectanglesAndEllipsesOfTheirSize) {
    registerObjectKinds();
    test::TempDir work;
    TKProject p(test::testContext());
    p.setWorkFolder(work.path().string());
    ASSERT_TRUE(p.setSize(320, 240));
    TKSlide* scene = p.addScene();
    struct Case {
        int tool;
        uint8_t type;
        float size;
    };
    for (const Case c :
         {Case{kRectangleTool, kShapeRectangle, 150}, Case{kEllipseTool, kShapeEllipse, 100}}) {
        SCOPED_TRACE(c.tool);
        auto* s = dynamic_cast<TKShape*>(p.createObject(c.tool, 10, 20, scene, 60));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->shapeType(), c.type);
        EXPECT_EQ(s->bounds().width(), c.size);
        EXPECT_EQ(s->bounds().height(), c.size);
        // The position given to createObject is the centre of the shape: at x = 10 the rectangle
        // of 150 has its left edge at -65 and the ellipse of 100 at -40.
        EXPECT_EQ(s->bounds().left + c.size / 2, 10.0f);
    }
}

// The rule has to leave an allowed angle alone and drop a forbidden one. A new shape has its outer
// area filled, so that is switched off before the angle is set.
TEST_F(ShapeTest, FillingTheOuterAreaForbidsTurning) {
    TKShape* s = newShape();
    s->setFillOuterArea(false);
    s->applyRotationRule();
    s->setRotationZ(30);
    s->applyRotationRule();
    EXPECT_TRUE(s->rotatable());
    EXPECT_EQ(s->rotationZ(), 30);

    // The angle of 30 is still set here, so the 0 expected below shows that the rule resets it and
    // doesn't merely forbid later turns.
    s->setFillOuterArea(true);
    s->applyRotationRule();
    EXPECT_FALSE(s->rotatable());
    EXPECT_EQ(s->rotationZ(), 0);
}

// Line size and opacity are clamped to the nearest end of their range, so 300 becomes 255 and -4
// becomes 0. An unknown shape type is not clamped but falls back to the rectangle.
TEST_F(ShapeTest, SettersKeepTheirRanges) {
    TKShape* s = newShape();
    s->setLineSize(25);
    EXPECT_EQ(s->lineSize(), kShapeMaxLineSize);
    s->setLineSize(-1);
    EXPECT_EQ(s->lineSize(), 0);
    s->setOpacity(300);
    EXPECT_EQ(s->opacity(), 255);
    s->setOpacity(-4);
    EXPECT_EQ(s->opacity(), 0);
    s->setShapeType(7);
    EXPECT_EQ(s->shapeType(), kShapeRectangle);
}

// A canvas that notes the shapes it is asked to draw.
class ShapeCanvas : public T3DLayerCanvas {
public:
    // The members are filled by position in the push_back calls below, so their order must match
    // the braces there.
    struct Call {
        bool ellipse;
        uint32_t outline;
        float lineWidth;
        bool inverted;
        uint32_t fill;
    };
    void drawRectangle(T3DBitmapLayer&, uint32_t outline, float lineWidth, bool inverted,
                       uint32_t fill) override {
        // Only the arguments are noted and nothing is painted. The flag in front tells the two
        // methods apart in the one list, which also keeps the order of the calls.
        calls.push_back({false, outline, lineWidth, inverted, fill});
    }
    void drawEllipse(T3DBitmapLayer&, uint32_t outline, float lineWidth, bool inverted,
                     uint32_t fill) override {
        calls.push_back({true, outline, lineWidth, inverted, fill});
    }
    std::vector<Call> calls;
};

class CanvasOwner : public test::ObjectsOwner {
public:
    // canvas() is const but hands out a pointer through which the canvas is changed, so the member
    // below has to be mutable.
    T3DLayerCanvas* canvas() const override { return &shapes; }
    mutable ShapeCanvas shapes;
};

// Uses a scene with an owner of its own, so that draw() reaches the noting canvas. The owner
// borrows the fixture's folder.
TEST_F(ShapeTest, TheCanvasDrawsTheShapeFromItsStyle) {
    CanvasOwner drawn;
    drawn.folder = owner.folder;
    TKSlide scene(drawn);
    auto* s = TKBase::construct<TKShape>(scene);
    // The outline's alpha of 0x80 must not reach the canvas, which is to get 0xFF112233. The
    // fill's alpha of 0xFF is replaced by the opacity: 127 is 0x7F, giving 0x7F445566.
    s->setStyle({0x80112233, 4, 0xFF445566, 127, true});
    s->draw();
    s->setShapeType(kShapeEllipse);
    s->setFillOuterArea(false);
    s->draw();
    const auto& calls = drawn.shapes.calls;
    // Exactly two calls are allowed, one for each draw(), so neither constructing the shape nor
    // its setters may draw. The assertion also guards the indexing below.
    ASSERT_EQ(calls.size(), 2u);
    // The border is opaque, the fill takes the shape's opacity.
    EXPECT_FALSE(calls[0].ellipse);
    EXPECT_TRUE(calls[0].inverted);
    EXPECT_EQ(calls[0].outline, 0xFF112233u);
    EXPECT_EQ(calls[0].lineWidth, 4.0f);
    EXPECT_EQ(calls[0].fill, 0x7F445566u);
    EXPECT_TRUE(calls[1].ellipse);
    EXPECT_FALSE(calls[1].inverted);
}

// ---- Record -----------------------------------------------------------------------------------

// A shape record of `version`: an ellipse with every value off its default.
TKStream shapeRecord(int version, bool complete = true) {
    TKStream s;
    // The part common to all objects comes first, then the shape's own fields. They carry no names
    // in the stream, so they must be written in the order in which the reader takes them.
    test::writeBaseRecord(s, kKindShape, version);
    s.writeByte(kShapeEllipse);
    if (version >= 60)
        s.writeBoolean(false);
    // The cast keeps the bits of the colour, as writeInteger takes a signed value; in the stream
    // it is 33 22 11 FF.
    s.writeInteger(int32_t(0xFF112233));
    s.writeByte(4);
    s.writeInteger(int32_t(0xFF445566));
    // Leaving out the opacity, the last field, makes a record that breaks off at the end of the
    // fill colour.
    if (complete)
        s.writeInteger(200);
    // The stream carries the version as two parts: 59 becomes 5 and 9, 110 becomes 11 and 0. The
    // reader picks the layout by it.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST_F(ShapeTest, RecordsOfEachLayoutReadAndWriteTheCurrentOne) {
    // 59 and 60 lie on either side of the change that added the outer area's flag; 110 is the
    // current layout.
    for (int version : {59, 60, 110}) {
        SCOPED_TRACE(version);
        TKStream s = shapeRecord(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // A wrong layout would leave bytes over or run short, so an empty rest shows that exactly
        // the fields of this version were read.
        EXPECT_EQ(s.remaining(), 0);
        auto* shape = dynamic_cast<TKShape*>(r.object);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->number(), 7);
        EXPECT_EQ(shape->shapeType(), kShapeEllipse);
        // Before 6.0 there was no outer area: it stays off.
        EXPECT_EQ(shape->style(), (TKShapeStyle{0xFF112233, 4, 0xFF445566, 200, false}));
        EXPECT_TRUE(shape->rotatable());

        // Written again in the current layout, byte for byte.
        TKStream out;
        ASSERT_TRUE(shape->saveToStream(out, false));
        // The 15 bytes of the shape's own part: type, outer area flag, outline, line size, fill
        // and opacity. Integers are stored with the low byte first, so 200 is 200, 0, 0, 0.
        const std::vector<uint8_t> own = {kShapeEllipse, 0,    0x33, 0x22, 0x11, 0xFF, 4, 0x66,
                                          0x55,          0x44, 0xFF, 200,  0,    0,    0};
        const std::vector<uint8_t>& bytes = out.bytes();
        ASSERT_GE(bytes.size(), own.size());
        // Only the tail is compared, because the part common to all objects stands in front of it.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(own.size()), bytes.end()), own);
        out.setPosition(0);
        const TKObjectReadResult again = owner.registry.readObject(out, *slide, false);
        ASSERT_EQ(again.status, TKObjectReadStatus::Object) << again.error;
        EXPECT_EQ(dynamic_cast<TKShape*>(again.object)->style(), shape->style());
        EXPECT_EQ(again.object->bounds(), shape->bounds());
    }
}

// The record lacks its opacity. The reader must name the shape record in its error and leave the
// layer count as it was, so no half-read shape stays on the slide.
TEST_F(ShapeTest, ADamagedRecordIsReportedAndLeavesNothing) {
    TKStream s = shapeRecord(110, false);
    const int before = slide->layers().count();
    const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
    EXPECT_EQ(r.status, TKObjectReadStatus::Failed);
    EXPECT_NE(r.error.find("the shape record ends early"), std::string::npos) << r.error;
    EXPECT_EQ(slide->layers().count(), before);
}

// Here the test sets the flag after the angle and does not call applyRotationRule before saving.
// The shape read back must still have no angle and refuse turning.
TEST_F(ShapeTest, ARecordWithTheOuterAreaFilledCannotBeTurned) {
    TKShape* s = newShape();
    s->setFillOuterArea(false);
    s->applyRotationRule();
    s->setRotationZ(45);
    s->setFillOuterArea(true);
    TKStream out;
    ASSERT_TRUE(s->saveToStream(out, false));
    out.setPosition(0);
    const TKObjectReadResult r = owner.registry.readObject(out, *slide, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(r.object->rotationZ(), 0);
    EXPECT_FALSE(r.object->rotatable());
}

// An editor's state that keeps only the event owner.
class OwnerState : public TKEditState {
public:
    TKBase* eventOwner() const override { return owner; }
    void setEventOwner(TKBase* o) override { owner = o; }
    // A plain pointer: the state doesn't own the object and never deletes it.
    TKBase* owner = nullptr;
};

// The event owner is asked for through the slide's edit state, so each of the two slides needs a
// state of its own.
TEST_F(ShapeTest, ACopyHasTheStyleAndTakesOverTheEventOwnership) {
    OwnerState here, there;
    slide->setEditState(&here);
    TKShape* s = newShape();
    s->setShapeType(kShapeEllipse);
    s->setStyle({0xFF0000FF, 5, 0xFF00FF00, 90, false});
    s->setBounds({-40, -30, 60, 50});
    // The shape must be the event owner before it is cloned, as that is what the copy takes over
    // on the other slide.
    slide->setEventOwner(s);
    auto other = newSlide(4);
    other->setEditState(&there);
    auto* copy = dynamic_cast<TKShape*>(s->clone(*other));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->shapeType(), kShapeEllipse);
    EXPECT_EQ(copy->style(), s->style());
    EXPECT_EQ(copy->bounds(), s->bounds());
    EXPECT_EQ(other->eventOwner(), copy);
    other->setEditState(nullptr);
    // The slide belongs to the fixture and outlives the local states, so it must not keep a
    // pointer to one of them.
    slide->setEditState(nullptr);
}

// ---- Movie ------------------------------------------------------------------------------------

TEST_F(ShapeTest, TheMovieRectangleGrowsByHalfTheBorder) {
    struct Case {
        float w, h;
        double scale;
        int line;
        PixelRect rect;
    };
    // The rectangle lies around 0, half the scaled size plus half the border to each side, and
    // fractions are cut off. 150 with border 3 gives 75 + 1.5 = 76.5, so 76; a height of 50 at
    // scale 1.5 with border 2 gives 37.5 + 1 = 38.5, so 38.
    for (const Case& c :
         {Case{150, 150, 1.0, 3, {-76, -76, 76, 76}}, Case{100, 60, 2.0, 0, {-100, -60, 100, 60}},
          Case{100, 50, 1.5, 2, {-76, -38, 76, 38}}}) {
        SCOPED_TRACE(c.line);
        TKShape* s = newShape();
        s->setBounds({0, 0, c.w, c.h});
        s->setLineSize(c.line);
        EXPECT_EQ(s->swfShapeRect(c.scale), c.rect);
    }
}

// A scene owner whose movie size cannot be read while armed, so that a
// movie build fails half-way.
class FailingOwner : public test::ObjectsOwner {
public:
    int movieWidth() const override {
        // The switch lets one test build the same shape before, during and after the failure.
        if (armed)
            throw std::runtime_error("no movie size");
        return width;
    }
    bool armed = false;
};

// The build works at scale 1 for a while, so the shape's own 1.5 has to come back on the normal
// way out and also when an exception leaves the build.
TEST_F(ShapeTest, TheMovieBuildPutsTheScaleBackAlsoWhenItFails) {
    FailingOwner failing;
    failing.folder = owner.folder;
    TKSlide scene(failing);
    auto* s = TKBase::construct<TKShape>(scene);
    s->setBounds({-50, -50, 50, 50});
    s->setScale(1.5f);

    TKMovie movie;
    movie.setSize(640, 480);
    FDTSprite screen(movie), background(movie);
    // The scale goes into the geometry; the wrapper's label says 1.
    s->setFillOuterArea(false);
    ASSERT_TRUE(s->defineSwfCharacters(movie, screen, background));
    EXPECT_NE(s->swfCharacterId(), 0);
    EXPECT_EQ(s->scale(), 1.5f);

    s->setFillOuterArea(true);
    // Armed only now, after the first build has passed. With the outer area filled the build needs
    // the movie's size and so runs into the exception.
    failing.armed = true;
    EXPECT_THROW(s->defineSwfCharacters(movie, screen, background), std::runtime_error);
    EXPECT_EQ(s->scale(), 1.5f);
    failing.armed = false;
    // The same shape and movie are used again after the failure, which must not stop a later
    // build.
    ASSERT_TRUE(s->defineSwfCharacters(movie, screen, background));
    EXPECT_EQ(s->scale(), 1.5f);
    // The outer area fills the movie around its centre.
    EXPECT_EQ(s->swfCenterX(), 320);
    EXPECT_EQ(s->swfCenterY(), 240);
}

} // namespace
} // namespace sc
