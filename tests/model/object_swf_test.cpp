// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_base.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/slide.h"
#include "slide_test_support.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace sc {
namespace {

using test::TestInteractive;
using test::TestOwner;
using test::TestShape;

// A shape that defines a rectangle and wraps it like the real kinds.
class SwfShape : public TestShape {
public:
    explicit SwfShape(TKObjectScene& scene) : TestShape(scene) {}
    // Sets the rectangle as the object's character first, because defineBaseSprite wraps whatever
    // id is set and refuses id 0. Afterwards the object's id is that of the outer wrapper. When
    // nothing is drawable it returns false before adding anything to the movie.
    bool defineSwfCharacters(TKMovie& movie, FDTSprite&, FDTSprite&) override {
        ++defines;
        if (!drawable)
            return false;
        setSwfCharacterId(movie.addRectangleShape({0, 0, 40, 20}, 0, 0xFFFF0000u, 255, 0));
        return defineBaseSprite(movie, 1.0, 1.0);
    }
    // Counts calls, including those that return false, so a test can prove that the characters are
    // defined once however many frames are written.
    int defines = 0;
    bool drawable = true;
};

// Kind 11, which is not one of the kinds whose wrapper turns only by its
// own rotations.
class Animation : public TKBase {
public:
    explicit Animation(TKObjectScene& scene) : TKBase(scene) { setKind(kKindAnimation); }
};

// Member order matters: the slide refers to the owner and is declared last, so it is destroyed
// first, while the owner and the folder still exist.
struct Scene {
    test::TempDir dir;
    TestOwner owner;
    std::unique_ptr<TKSlide> slide;
    Scene() {
        owner.folder = dir.path();
        slide = std::make_unique<TKSlide>(owner);
        slide->setNumber(1);
    }
    // The box is 40 by 20 and centred on the origin, so an expected position is just the stage
    // centre plus the transition's offset. The slide owns the object; the returned pointer is a
    // view.
    template <class T = SwfShape> T* object(int start, int end) {
        T* o = TKBase::construct<T>(*slide);
        o->setBounds({-20, -10, 20, 10});
        o->setStartFrame(start);
        o->setEndFrame(end);
        return o;
    }
};

// Points the object transition folders at a test folder for one scope.
class TransitionFolders {
public:
    // Saves the two shared folder settings before replacing them, as they are global to the
    // process. The new values end in a slash.
    explicit TransitionFolders(const std::filesystem::path& root) {
        m_in = ucommon().objectTransitionsInFolder;
        m_out = ucommon().objectTransitionsOutFolder;
        std::filesystem::create_directories(root / "In");
        std::filesystem::create_directories(root / "Out");
        ucommon().objectTransitionsInFolder = (root / "In").string() + "/";
        ucommon().objectTransitionsOutFolder = (root / "Out").string() + "/";
    }
    // Puts the old folders back so that later tests do not look in a deleted directory. Declare
    // this object after the TempDir, so that it is destroyed before the folder goes.
    ~TransitionFolders() {
        ucommon().objectTransitionsInFolder = m_in;
        ucommon().objectTransitionsOutFolder = m_out;
    }

private:
    std::string m_in, m_out;
};

// A transition movie of `frames` frames: frame n moves the object 10 x n
// pixels right and sets the alpha multiplier to 64 x (n + 1).
void writeTransitionMovie(const std::filesystem::path& file, int frames) {
    TKMovie movie;
    const uint16_t shape = movie.addRectangleShape({0, 0, 10, 10}, 0, 0xFF000000u, 255, 0);
    for (int n = 0; n < frames; ++n) {
        // Offsets are in twips, 20 to the pixel, so 200 x n is 10 x n pixels. Frame 2 stands at
        // 400 twips, or 20 pixels.
        const FMatrix m(false, Fixed16::one(), Fixed16::one(), false, 0, 0, Twips(200 * n),
                        Twips(0));
        const FCXFormWAlpha cx(false, true, Fixed8(256), Fixed8(256), Fixed8(256),
                               Fixed8(64 * (n + 1)), 0, 0, 0, 0);
        // The first frame places the shape at depth 1; later ones carry the move flag and no
        // character, changing what already stands at that depth.
        movie.addObject(std::make_unique<FCTPlaceObject2>(
            false, false, n == 0, n != 0, 1, n == 0 ? shape : 0, m, cx, 0, std::string(), 0));
        movie.addObject(std::make_unique<FCTShowFrame>());
    }
    // A failed ASSERT in a helper returns from the helper only. The calling test is marked as
    // failed but still runs on.
    ASSERT_TRUE(movie.saveToFile(file, Twips(2000), Twips(2000), 30, false));
}

// Keeps the order of the tags in the sprite. The pointers belong to the sprite and end with it.
template <class T> std::vector<const T*> tagsOf(const FDTSprite& sprite) {
    std::vector<const T*> out;
    for (const auto& o : sprite.objects())
        if (const auto* t = dynamic_cast<const T*>(o.get()))
            out.push_back(t);
    return out;
}

// Returns null when no sprite has the id, for instance when the id belongs to a plain shape.
const FDTSprite* spriteById(const TKMovie& movie, uint16_t id) {
    for (const auto& o : movie.objects())
        if (const auto* s = dynamic_cast<const FDTSprite*>(o.get()); s && s->characterId() == id)
            return s;
    return nullptr;
}

// A sprite without a label gives an empty string, so a comparison fails cleanly instead of reading
// past an empty list.
std::string firstLabel(const FDTSprite& sprite) {
    const auto labels = tagsOf<FCTFrameLabel>(sprite);
    return labels.empty() ? std::string() : labels.front()->name().text();
}

TEST(ObjectSwf, CustomTransitionsMoveFadeTurnAndScale) {
    struct Case {
        const char* what;
        std::function<void(TKBase&)> setUp;
        int frame;
        float dx, dy;
        int32_t alpha, rotation;
        float scale;
    };
    // Untouched outputs keep these values.
    constexpr float U = -999.0f;
    // These markers are passed in as the starting values. A marker that comes back unchanged
    // proves that the transition left that output alone, which a 0 could not show.
    constexpr int32_t N = -1;
    auto in = [](std::function<void(TKTransition&)> change) {
        return [change](TKBase& o) {
            o.setCustomTransition(kTransitionIn, 0); // 10 frames
            change(o.transition(kTransitionIn));
        };
    };
    auto out = [](std::function<void(TKTransition&)> change) {
        return [change](TKBase& o) {
            o.setCustomTransition(kTransitionOut, 0);
            change(o.transition(kTransitionOut));
        };
    };
    // Changes nothing, so the row runs with the defaults of a custom transition: sideways from 640
    // pixels, fading, and with acceleration.
    const auto leftwards = [](TKTransition&) {};
    // An IN starting at frame 11 has k = frame - 10 and ends at rest at k = 10. Alpha is 255 x k /
    // 10 rounded: 25.5 gives 26 at frame 11. Uniform motion covers 64 pixels in that frame, while
    // the default covers 122. From below, the distance is 480, so the first step is 96 - 4.8 =
    // 91.2, rounded to 91.
    const Case cases[] = {
        // r = 640, mean speed 64 doubled, a = -12.8: p(1) = round(121.6).
        {"first IN frame", in(leftwards), 11, 640 - 122, U, 26, N, U},
        {"last IN frame is at rest", in(leftwards), 20, 0, U, 255, N, U},
        {"before the IN", in(leftwards), 10, U, U, N, N, U},
        {"faster start", in([](TKTransition& t) { t.faster = true; }), 11, 640 - 150, U, 26, N, U},
        {"from the left", in([](TKTransition& t) { t.direction = 1; }), 11, 122 - 640, U, 26, N, U},
        {"from below", in([](TKTransition& t) { t.direction = 3; }), 11, U, 480 - 91, 26, N, U},
        {"uniform motion", in([](TKTransition& t) { t.accelerate = false; }), 11, 640 - 64, U, 26,
         N, U},
        {"shrinking from nine times", in([](TKTransition& t) {
             // This mode runs from scale 9 down to 1 over ten frames, so the first frame has 9 - 8
             // x 1 / 10 = 8.2. Direction 0 leaves both offsets alone, and without a fade the alpha
             // is untouched too.
             t.scaleMode = 1;
             t.direction = 0;
             t.fade = false;
         }),
         11, U, U, N, N, 8.2f},
        {"growing", in([](TKTransition& t) {
             // Growing starts from nothing and reaches full size at the tenth frame: frame 12 is
             // the second, giving 2 / 10 = 0.2 and alpha 51.
             t.scaleMode = 2;
             t.direction = 0;
         }),
         12, U, U, 51, N, 0.2f},
        {"one turn", in([](TKTransition& t) {
             // One turn is 360 degrees over ten frames, hence 36 after the first.
             t.spin = true;
             t.direction = 0;
         }),
         11, U, U, 26, 36, U},
        // OUT of 10 frames ending at 60: k = 1 at frame 52, q = 9.
        {"first OUT frame", out(leftwards), 52, 640 - 634, U, 230, N, U},
        {"gone after the OUT", out(leftwards), 61, 640, U, 0, N, U},
        {"before the OUT", out(leftwards), 51, U, U, N, N, U},
        {"OUT grows", out([](TKTransition& t) {
             // An OUT grows from 1 to 9. Frame 56 is k = 5, so the scale is 1 + 8 x 5 / 10 = 5.
             t.scaleMode = 2;
             t.direction = 0;
             t.fade = false;
         }),
         56, U, U, N, N, 1.0f + 0.5f * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        TKBase* o = s.object(11, 60);
        c.setUp(*o);
        // Set again after the transition is in place, so that the OUT rows can count on an end at
        // frame 60.
        o->setEndFrame(60);
        float dx = U, dy = U, scale = U;
        int32_t alpha = N, rotation = N;
        o->getTransitionTransform(c.frame, true, dx, dy, alpha, rotation, scale);
        // Offsets are rounded to whole pixels, so they can be compared exactly. Scales are
        // fractions and need the tolerant comparison.
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
        EXPECT_EQ(alpha, c.alpha);
        EXPECT_EQ(rotation, c.rotation);
        EXPECT_FLOAT_EQ(scale, c.scale);
    }
}

TEST(ObjectSwf, CanvasShowsTransitionsOnlyWhileTheScenePlays) {
    Scene s;
    TKBase* o = s.object(11, 60);
    o->setCustomTransition(kTransitionIn, 0);
    o->setEndFrame(60);
    s.slide->setCurrentFrame(11);
    auto transform = [&] {
        float dx = 0, dy = 0, scale = 1;
        // These are the resting values, so a pair of 0 and 255 means that no transition was
        // applied.
        int32_t rotation = 0, opacity = 255;
        o->getFrameTransform(dx, dy, scale, rotation, opacity);
        return std::make_pair(dx, opacity);
    };
    test::ScopedEditState edit(*s.slide);
    EXPECT_EQ(transform(), std::make_pair(0.0f, 255));
    s.slide->setPlaying(true);
    // The offset is 640 - 122 = 518 and the opacity 26, the same as the first IN frame in the
    // table above.
    EXPECT_EQ(transform(), std::make_pair(518.0f, 26));
    // While an event timeline is edited the scene's own objects stand still.
    auto* zone = s.slide->adoptObject(std::make_unique<TestInteractive>(*s.slide, kKindClickZone));
    s.slide->setEventOwner(zone);
    s.slide->setEventKind(kEventSuccess);
    EXPECT_EQ(transform(), std::make_pair(0.0f, 255));
}

TEST(ObjectSwf, NamedTransitionsReadTheirFileFrameByFrame) {
    test::TempDir dir;
    TransitionFolders folders(dir.path());
    writeTransitionMovie(dir / "In/slide short.kvb", 3);
    Scene s;
    TKBase* o = s.object(5, 40);
    // The object's own turn tells the two modes apart. The absolute result ignores it and gives
    // rotation 0 and scale 1, while the other mode returns the 30 degrees and keeps the scale that
    // was passed in.
    o->setRotationZ(30);
    o->setTransition(kTransitionIn, "Slide", 0, 3);
    ASSERT_EQ(o->transition(kTransitionIn).name, "slide");

    struct Case {
        int n;
        bool absolute;
        float dx;
        int32_t alpha;
        int32_t rotation;
    };
    // Frames past the file's end take its last placement.
    const Case cases[] = {{0, true, 0, 64, 0},
                          {1, true, 10, 128, 0},
                          {2, false, 20, 192, 30},
                          {7, false, 20, 192, 30}};
    // The frame number counts from 0. Number 7 lies beyond the three frames of the file and
    // repeats frame 2, with offset 20 and alpha 192.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        float scale = 2.0f, dx = -1, dy = -1;
        int32_t rotation = -1, alpha = 255;
        // Mind the argument order: scale and rotation come first and dy stands before dx, unlike
        // getTransitionTransform. Swapping the two offsets would still compile.
        o->getNamedTransitionTransform(kTransitionIn, c.n, c.absolute, scale, rotation, alpha, dy,
                                       dx);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, 0.0f);
        EXPECT_EQ(alpha, c.alpha);
        EXPECT_EQ(rotation, c.rotation);
        EXPECT_FLOAT_EQ(scale, c.absolute ? 1.0f : 2.0f);
    }
    // The plan gives the IN one entry per frame of the file.
    TKMovie movie;
    // Entry 0 of the plan is the object's own start frame. Action 4 marks an IN frame, so entries
    // 0 to 2 match the file and entry 3 has nothing to do.
    o->buildFramePlan(movie, 30);
    EXPECT_EQ(o->framePlan()[0].action, 4);
    EXPECT_EQ(o->framePlan()[2].action, 4);
    EXPECT_EQ(o->framePlan()[3].action, 0);
}

TEST(ObjectSwf, FramePlanPlacesTransitionsAndRemoves) {
    // Both ends are included and count from the object's start frame, not from the scene's. With a
    // start at 10, entry 50 is scene frame 60.
    struct Run {
        int first, last, action;
    };
    struct Case {
        const char* what;
        std::function<void(TKBase&)> setUp;
        int end;
        std::vector<Run> runs; // entries not listed are 0
    };
    // The actions seen here are 1 to place, 3 to remove, 4 for an IN frame and 5 for an OUT frame.
    // An object that lasts to the scene's end gets no removal. With the end at 60 the removal is
    // entry 50, and the ten-frame OUT fills entries 42 to 49 before it.
    const Case cases[] = {
        {"stays to the scene's end", [](TKBase&) {}, 90, {{0, 0, 1}}},
        {"leaves before the end", [](TKBase&) {}, 60, {{0, 0, 1}, {50, 50, 3}}},
        // An OUT of n frames gets n - 2 entries before the removal.
        {"custom IN and OUT",
         [](TKBase& o) {
             o.setCustomTransition(kTransitionIn, 0);
             o.setCustomTransition(kTransitionOut, 0);
         },
         60,
         {{0, 9, 4}, {42, 49, 5}, {50, 50, 3}}},
        {"life shorter than both transitions",
         [](TKBase& o) {
             // From 10 to 15 there are six entries. The IN is cut to the first five, the OUT gets
             // none, and the last entry still removes the object.
             o.setCustomTransition(kTransitionIn, 0);
             o.setCustomTransition(kTransitionOut, 0);
         },
         15,
         {{0, 4, 4}, {5, 5, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        // A second object keeps the scene at 90 frames. Without it the scene would end with the
        // tested object, and no removal would be planned.
        s.object(20, 90); // the scene lasts 90 frames
        TKBase* o = s.object(10, c.end);
        c.setUp(*o);
        o->setEndFrame(c.end);
        // The scene length has to be up to date before the plan is built, because the plan
        // compares the object's end with it.
        s.slide->calcLength();
        TKMovie movie;
        o->buildFramePlan(movie, 44);
        EXPECT_EQ(o->swfDepth(), 44);
        std::vector<int> expected(size_t(c.end - 10 + 1), 0);
        for (const Run& r : c.runs)
            for (int j = r.first; j <= r.last; ++j)
                expected[size_t(j)] = r.action;
        std::vector<int> actual;
        for (const TKFramePlanEntry& e : o->framePlan())
            actual.push_back(e.action);
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(o->swfCenterX(), 320);
        EXPECT_EQ(o->swfCenterY(), 240);
    }
    Scene s;
    TKBase* attached = s.object(1, 10);
    // An attached object is placed relative to its own origin, so the centre is 0, 0 and not the
    // middle of the stage.
    attached->setAttached(true);
    TKMovie movie;
    attached->buildFramePlan(movie, 10);
    EXPECT_EQ(attached->swfCenterX(), 0);
    EXPECT_EQ(attached->swfCenterY(), 0);
}

TEST(ObjectSwf, WrapperLabelCarriesTurnsAndScales) {
    struct Case {
        const char* what;
        std::function<TKBase*(Scene&)> make;
        double sx, sy;
        const char* label;
    };
    // The label holds a flag, the X, Y and Z turns, and the two scales in millionths. A Z turn of
    // 90 is written as 360 - 90 = 270, and a scale of 1.5 as 1500000.
    const Case cases[] = {
        {"turned shape",
         [](Scene& s) {
             TKBase* o = s.object(1, 10);
             o->setRotationZ(90);
             return o;
         },
         1, 1, "1,0,0,270,1000000,1000000,"},
        {"plain shape, scale alone does not turn it",
         [](Scene& s) {
             TKBase* o = s.object(1, 10);
             o->setScale(1.5f);
             return o;
         },
         1, 1, "0,0,0,0,1500000,1500000,"},
        {"attached shape keeps no X and Y turns",
         [](Scene& s) {
             // The X turn of 20 is written as 0 for an attached object, yet the flag is still 1.
             TKBase* o = s.object(1, 10);
             o->setAttached(true);
             o->setRotationX(20);
             return o;
         },
         1, 1, "1,0,0,0,1000000,1000000,"},
        {"animation scaled by its drawing", [](Scene& s) { return s.object<Animation>(1, 10); },
         0.5, 2, "1,0,0,0,500000,2000000,"},
        {"animation on a view that scales",
         [](Scene& s) {
             // The slide's scale of 0.5 shows in the flag alone; the scale fields stay at 1000000.
             // The next case has the same object on an unscaled slide, and its flag is 0.
             TKBase* o = s.object<Animation>(1, 10);
             o->setAttached(true);
             s.slide->setScale(0.5f);
             return o;
         },
         1, 1, "1,0,0,0,1000000,1000000,"},
        {"animation on a still view",
         [](Scene& s) {
             TKBase* o = s.object<Animation>(1, 10);
             o->setAttached(true);
             return o;
         },
         1, 1, "0,0,0,0,1000000,1000000,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        EXPECT_EQ(c.make(s)->getSwfLabel(c.sx, c.sy), c.label);
    }
}

TEST(ObjectSwf, BaseSpriteWrapsTheCharacterTwice) {
    Scene s;
    SwfShape* o = s.object(1, 10);
    o->setRotationZ(90);
    TKMovie movie;
    FDTSprite screen(movie), background(movie);
    ASSERT_TRUE(o->defineSwfCharacters(movie, screen, background));
    // After the definition the object's id names the outer sprite. It places the inner sprite,
    // which carries the label and in turn places the drawn character at depth 1. Following the ids
    // in that order checks each link.
    const FDTSprite* outer = spriteById(movie, o->swfCharacterId());
    ASSERT_TRUE(outer);
    const auto outerPlace = tagsOf<FCTPlaceObject2>(*outer);
    ASSERT_EQ(outerPlace.size(), 1u);
    const FDTSprite* inner = spriteById(movie, outerPlace[0]->characterId());
    ASSERT_TRUE(inner);
    EXPECT_EQ(firstLabel(*inner), "1,0,0,270,1000000,1000000,");
    EXPECT_EQ(inner->frameCount(), 1);
    const auto innerPlace = tagsOf<FCTPlaceObject2>(*inner);
    ASSERT_EQ(innerPlace.size(), 1u);
    EXPECT_EQ(innerPlace[0]->depth(), 1);
    EXPECT_NE(innerPlace[0]->characterId(), 0);
    // The class must be bound to the inner sprite, the one with the label. Binding it to the outer
    // one would not satisfy this check.
    bool bound = false;
    for (const auto& t : movie.objects())
        if (const auto* sc = dynamic_cast<const FCTSymbolClass*>(t.get()))
            bound = bound || (sc->characterId() == inner->characterId() &&
                              sc->className().text() == "scbase");
    EXPECT_TRUE(bound);

    // Without a character nothing is wrapped.
    o->setSwfCharacterId(0);
    EXPECT_FALSE(o->defineBaseSprite(movie, 1, 1));
}

TEST(ObjectSwf, FramesPlaceFadeBlurAndRemove) {
    Scene s;
    s.object(1, 90);
    SwfShape* o = s.object(11, 60);
    o->setCustomTransition(kTransitionIn, 0);
    o->transition(kTransitionIn).blur = true;
    o->setEndFrame(60);
    s.slide->calcLength();
    TKMovie movie;
    FDTSprite screen(movie), background(movie);
    // The plan has to exist before frames are written, since writeSwfFrame acts on its entries. It
    // also fixes the depth, 44, used by every tag below.
    o->buildFramePlan(movie, 44);
    // Runs over the whole scene, counting from 0, and so also covers the frames before the object
    // appears at frame 11 and after it leaves at frame 60.
    for (int i = 0; i < 90; ++i)
        o->writeSwfFrame(movie, i, screen, background);
    EXPECT_EQ(o->defines, 1); // defined once, at the first IN frame

    const auto places = tagsOf<FCTPlaceObject3>(screen);
    // Ten placements are the ten IN frames. The frames after them write none, as the object simply
    // stays on the display list until it is removed.
    ASSERT_EQ(places.size(), 10u);
    const FCTPlaceObject3& first = *places[0];
    EXPECT_TRUE(first.hasCharacter());
    EXPECT_FALSE(first.move());
    EXPECT_EQ(first.depth(), 44);
    EXPECT_EQ(first.characterId(), o->swfCharacterId());
    ASSERT_TRUE(first.matrix() && first.cxform());
    // The offset of 518 is added to the stage centre at 320, giving 838 pixels or 16760 twips. The
    // vertical position is the centre alone.
    EXPECT_EQ(first.matrix()->translateX().get(), (640 - 122 + 320) * 20);
    EXPECT_EQ(first.matrix()->translateY().get(), 240 * 20);
    EXPECT_EQ(first.cxform()->alphaMult().raw, 26);
    ASSERT_EQ(first.filters().size(), 1u);
    const auto* blur = dynamic_cast<const FBlurFilter*>(first.filters()[0].get());
    ASSERT_TRUE(blur);
    // The blur lies along the direction of movement, so a sideways IN has none vertically.
    EXPECT_EQ(blur->blurX(), 180);
    EXPECT_EQ(blur->blurY(), 0);
    // Only the first placement may name the character. The later ones modify the object at the
    // same depth and would otherwise try to place it anew.
    for (size_t k = 1; k < places.size(); ++k) {
        EXPECT_TRUE(places[k]->move());
        EXPECT_FALSE(places[k]->hasCharacter());
    }
    EXPECT_EQ(places.back()->cxform()->alphaMult().raw, 255);

    // The last frame removes the object from both sprites.
    const auto removedScreen = tagsOf<FCTRemoveObject2>(screen);
    const auto removedBackground = tagsOf<FCTRemoveObject2>(background);
    ASSERT_EQ(removedScreen.size(), 1u);
    ASSERT_EQ(removedBackground.size(), 1u);
    EXPECT_EQ(removedScreen[0]->depth(), 44);
    EXPECT_TRUE(tagsOf<FCTPlaceObject2>(background).empty());

    // A kind with nothing to draw writes nothing, not even at action 1.
    SwfShape* empty = s.object(1, 20);
    empty->drawable = false;
    FDTSprite screen2(movie), background2(movie);
    empty->buildFramePlan(movie, 60);
    for (int i = 0; i < 20; ++i)
        empty->writeSwfFrame(movie, i, screen2, background2);
    EXPECT_TRUE(tagsOf<FCTPlaceObject2>(screen2).empty());
}

TEST(ObjectSwf, EventLabelsCarryTheActionSafely) {
    struct Case {
        const char* what;
        int event;
        TKClickAction action;
        const char* head; // the label up to the sprite ids
        bool error;
    };
    // The defaults are option 1, value 0 and no scene, so a case spells out just the fields that
    // matter to it.
    auto act = [](uint8_t code, std::string text, uint8_t option = 1, int32_t value = 0,
                  int16_t scene = 0) {
        TKClickAction a;
        a.code = code;
        a.text = std::move(text);
        a.option = option;
        a.value = value;
        a.sceneNumber = scene;
        return a;
    };
    // Fields are joined by "$p$" and the label ends in "$sc$". Text holding a comma or a dollar
    // sign is escaped and marked with "$e$", so "go($p$)" cannot be taken for a separator. A
    // refused address leaves its field empty but keeps the others in place. A scene number that is
    // not in the project becomes 0. The number field is 1 except in the failure case, where it is
    // the value 3.
    const Case cases[] = {
        {"web address", 1, act(TKClickAction::kGoToUrl, "https://example.org/", 0),
         "4$p$https://example.org/$p$_self$p$n$p$1$p$n$p$", false},
        {"address with a separator", 1, act(TKClickAction::kGoToUrl, "http://a.org/?x=1,2", 3),
         "4$p$$e$http://a.org/?x=1%2C2$p$_top$p$n$p$1$p$n$p$", false},
        {"script address refused", 1, act(TKClickAction::kGoToUrl, " JavaScript:alert(1)"),
         "4$p$$p$_blank$p$n$p$1$p$n$p$", true},
        {"local file movie refused", 1, act(TKClickAction::kGoToMovie, "file:///etc/passwd"),
         "3$p$$p$$p$n$p$1$p$n$p$", true},
        {"relative movie", 3, act(TKClickAction::kGoToMovie, "next/part2.swf"),
         "3$p$next/part2.swf$p$$p$n$p$1$p$n$p$", false},
        {"deleted scene", 1, act(TKClickAction::kGoToScene, "10001", 1, 0, 77),
         "2$p$0$p$1$p$n$p$1$p$n$p$", false},
        {"failure attempts", 2, act(TKClickAction::kJavaScript, "go($p$)", 1, 3),
         "8$p$$e$go(%24p%24)$p$$p$n$p$3$p$n$p$", false},
        {"program", 1, act(TKClickAction::kRunExe, "tool.exe", 1),
         "7$p$tool.exe$p$1$p$n$p$1$p$n$p$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        auto* zone =
            s.slide->adoptObject(std::make_unique<TestInteractive>(*s.slide, kKindClickZone));
        zone->setEventAction(c.action, c.event);
        zone->setEventLength(0, c.event);
        TKMovie movie;
        FDTSprite a(movie), b(movie);
        zone->defineEventSwf(movie, a, b, c.event);
        // Each sprite's label ends with its own id followed by its partner's, so the pair is
        // swapped in the second label while the head is the same.
        const std::string ids =
            std::to_string(a.characterId()) + "$p$" + std::to_string(b.characterId()) + "$sc$";
        const std::string idsBack =
            std::to_string(b.characterId()) + "$p$" + std::to_string(a.characterId()) + "$sc$";
        EXPECT_EQ(firstLabel(a), std::string(c.head) + ids);
        EXPECT_EQ(firstLabel(b), std::string(c.head) + idsBack);
        EXPECT_EQ(!movie.errors().empty(), c.error);
        // Length 0 and no effect: the label frame and two empty frames.
        EXPECT_EQ(a.frameCount(), 3);
        EXPECT_EQ(b.frameCount(), 3);
    }
}

TEST(ObjectSwf, EventChildrenPlayOnTheEventTimeline) {
    Scene s;
    auto* zone = s.slide->adoptObject(std::make_unique<TestInteractive>(*s.slide, kKindClickZone));
    SwfShape* child = s.object(2, 5);
    zone->addEventObject(child, kEventSuccess);
    zone->setEventLength(6, kEventSuccess);
    TKMovie movie;
    FDTSprite a(movie), b(movie);
    // The child needs no plan of its own from the test: defineEventSwf assigns its depth and
    // writes its frames.
    zone->defineEventSwf(movie, a, b, kEventSuccess);
    // The label frame, six event frames and the closing frame.
    EXPECT_EQ(a.frameCount(), 8);
    EXPECT_EQ(b.frameCount(), 8);
    // The depth follows from the layer index, three depths to a layer, starting from 4.
    EXPECT_EQ(child->swfDepth(), 3 * child->getLayerIndex() + 4);
    const auto places = tagsOf<FCTPlaceObject3>(a);
    // One placement and one removal cover the child's life from 2 to 5: it has no transition, and
    // it ends before the event's sixth frame.
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0]->depth(), child->swfDepth());
    EXPECT_EQ(tagsOf<FCTRemoveObject2>(a).size(), 1u);
}

} // namespace
} // namespace sc
