// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/cursor_swf.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_shape.h"
#include "flash/swf_sprite.h"
#include "model/cursor_path.h"
#include "model/transform_points.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace sc {
namespace {

// Checks how recorded cursor motions become a plan with one entry per frame and then SWF tags. A
// test fills a Fixture with pointer pictures and motions, has plan() build the entries, and lets
// writeAll() turn them into tags in the sprite, which tags() and frameTags() read back. Pictures
// and motions must be added before planning, and planning must come before writing. Definitions
// such as click sprites land in the movie, while placements, moves and removals land in the
// sprite. Other tests call the shape cache, the click label and the zoom clip directly.
constexpr uint16_t kPointerBase = 300;
// In SWF a higher depth is drawn on top, so pointers, expected from 301 upwards, cover the
// highlight at 20 and the click effects at 22 and 23. The wide gap leaves room for the pointer
// depth to rise with each change of picture.
constexpr uint16_t kHighlightBase = 20;

// A 640 x 480 recording seen whole: picture pixels map to the frame centre
// one to one.
class WholeView : public TKTransformationScene {
public:
    PixelRect transformationSceneRect() const override { return {0, 0, 640, 480}; }
    TKViewTransform baseTransform() const override {
        TKViewTransform v;
        v.viewRect = {0, 0, 640, 480};
        return v;
    }
    // Ignoring the new transform keeps the one-to-one mapping, so expected positions can be worked
    // out by hand whatever the planner sets.
    void setBaseTransform(const TKViewTransform&) override {}
    bool isPlayingOrBuilding() const override { return true; }
};

QImage picture(uint32_t colour, int w = 12, int h = 19) {
    // The colour is written as a raw pixel value, so callers give the alpha byte as well:
    // 0xFF112233 is opaque. The default size suits tests that look only at positions and tags.
    QImage img = newBitmap(w, h);
    img.fill(colour);
    return img;
}

struct Fixture {
    // Members are initialised in the order they are declared: the scene must stand before the view
    // that takes its address, and the movie before the sprite built on it.
    WholeView scene;
    TKTransformationPoints view{&scene};
    TKFMFile frames;
    TKCursors cursors;
    TKCursorList list;
    TKMovie movie;
    FDTSprite sprite{movie};

    Fixture() {
        // One record of 640 x 480 matches the rectangle of WholeView, so recording and view agree
        // and no scaling enters the expected numbers.
        TKFrameRecord rec;
        rec.width = 640;
        rec.height = 480;
        frames.records().push_back(std::move(rec));
    }
    // A motion from (x0, y0) at t0 to (x1, y1) at t1 with picture `pointer`.
    TKCursorGroup* motion(int x0, int y0, double t0, int x1, int y1, double t1, int pointer = 0,
                          uint8_t click = kClickNone) {
        // The group belongs to the cursors; the returned pointer lets a test adjust the path,
        // colour or highlight before it calls plan(). Both points carry the same picture number,
        // so a change of picture takes a second motion.
        TKCursorGroup* g = cursors.addGroup();
        g->addPoint(x0, y0, 1.0f, pointer, t0);
        g->addPoint(x1, y1, 1.0f, pointer, t1);
        g->setClickKind(click);
        return g;
    }
    TKCursorSwf plan(int frameCount, bool silent = false) {
        // The writer works with the fixture's own list, which is why a test can count the defined
        // pointer sprites in f.list afterwards.
        TKCursorSwf swf(cursors, list);
        swf.buildFramePlan(movie, frameCount, view, frames, kPointerBase, kHighlightBase, silent);
        return swf;
    }
    void writeAll(TKCursorSwf& swf) {
        for (int i = 0; i < int(swf.framePlan().size()); ++i) {
            swf.writeSwfFrame(movie, i, sprite);
            // Each frame's tags are closed by exactly one ShowFrame. frameTags() relies on this to
            // tell the frames apart, and a frame without cursor changes still takes up its place.
            sprite.addObject(std::make_unique<FCTShowFrame>());
        }
    }
    template <class T> std::vector<const T*> tags() const {
        // The pointers are borrowed from the sprite's objects and are good only while the sprite
        // keeps them.
        std::vector<const T*> out;
        for (const auto& o : sprite.objects())
            if (const auto* t = dynamic_cast<const T*>(o.get()))
                out.push_back(t);
        return out;
    }
    // The tags of one frame (index from 0) of the sprite.
    std::vector<const FObj*> frameTags(int frame) const {
        std::vector<const FObj*> out;
        // Counts the ShowFrames passed so far. For frame 39 the tags after the 39th ShowFrame are
        // collected, and the 40th ends the search. A frame past the end gives an empty list.
        int f = 0;
        for (const auto& o : sprite.objects()) {
            if (o->isFrame()) {
                if (f++ == frame)
                    break;
                continue;
            }
            if (f == frame)
                out.push_back(o.get());
        }
        return out;
    }
};

std::vector<uint8_t> kinds(const TKCursorSwf& swf) {
    std::vector<uint8_t> out;
    for (const TKCursorFrameEntry& e : swf.framePlan())
        out.push_back(e.kind);
    return out;
}

TEST(CursorSwf, ClickLabelGivesSignedOpaqueColourSizeAndMute) {
    struct Case {
        uint32_t colour;
        int32_t size;
        bool mute;
        const char* label;
    };
    // TColor keeps red in its low byte, while the label holds opaque ARGB read as a signed number.
    // Red 0x0000FF thus becomes 0xFFFF0000, or -65536, and blue 0xFF0000 becomes 0xFF0000FF, or
    // -16776961. White has all bits set and gives -1.
    const Case cases[] = {
        {0x0000FF, 32, false, "-65536,32,0$sc$"}, // red
        {0x00FF00, 40, true, "-16711936,40,1$sc$"},
        {0xFF0000, 8, false, "-16776961,8,0$sc$"}, // blue
        {0xFFFFFF, 0, false, "-1,0,0$sc$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clickEffectLabel(TColor(c.colour), c.size, c.mute), c.label);
}

TEST(CursorSwf, PointerIsPlacedOnceAndThenOnlyMoved) {
    Fixture f;
    f.cursors.addPointer(0, 0, picture(0xFF112233));
    // Times count from 1 and plan entries from 0: the motion from time 1 to 30 covers entries 0 to
    // 29, and from entry 30 on the pointer rests.
    f.motion(100, 100, 1, 300, 200, 30);
    TKCursorSwf swf = f.plan(60);
    const std::vector<uint8_t> k = kinds(swf);
    ASSERT_EQ(k.size(), 60u);
    EXPECT_EQ(k[0], TKCursorFrameEntry::kPlace);
    EXPECT_EQ(swf.framePlan()[0].depth, kPointerBase + 1);
    // The shadowed picture of 12 x 19 pixels, at the picture's corner.
    EXPECT_EQ(swf.framePlan()[0].x.get(), 20 * (100 - 320));
    EXPECT_EQ(swf.framePlan()[0].y.get(), 20 * (100 - 240));
    EXPECT_FLOAT_EQ(swf.framePlan()[0].scale, 1.0f);
    for (size_t i = 1; i < k.size(); ++i) {
        EXPECT_TRUE(k[i] == TKCursorFrameEntry::kMove || k[i] == TKCursorFrameEntry::kNothing) << i;
        if (i >= 30) {
            EXPECT_EQ(k[i], TKCursorFrameEntry::kNothing) << i;
        }
    }
    f.writeAll(swf);
    int placements = 0;
    for (const auto* p : f.tags<FCTPlaceObject2>()) {
        // A PlaceObject2 with a character puts a new object on the stage; without one it changes
        // the object already at that depth. Both must name depth 301, or a move would miss the
        // pointer.
        if (p->hasCharacter()) {
            ++placements;
            EXPECT_EQ(p->depth(), kPointerBase + 1);
            EXPECT_NE(p->characterId(), 0);
        } else {
            EXPECT_EQ(p->depth(), kPointerBase + 1);
        }
    }
    EXPECT_EQ(placements, 1);
    EXPECT_TRUE(f.tags<FCTRemoveObject2>().empty());
    EXPECT_EQ(f.list.pointerSpriteCount(), 1);
}

TEST(CursorSwf, ChangeOfPictureReplacesThePointerOneDepthHigher) {
    Fixture f;
    f.cursors.addPointer(0, 0, picture(0xFF112233));
    f.cursors.addPointer(0, 0, picture(0xFF445566));
    f.motion(100, 100, 1, 200, 100, 20, 0);
    // The second motion starts at time 40, hence entry 39, and uses the other picture.
    f.motion(200, 100, 40, 250, 150, 50, 1);
    TKCursorSwf swf = f.plan(60);
    EXPECT_EQ(swf.framePlan()[39].kind, TKCursorFrameEntry::kReplace);
    EXPECT_EQ(swf.framePlan()[39].depth, kPointerBase + 2);
    f.writeAll(swf);
    const auto tags = f.frameTags(39);
    ASSERT_EQ(tags.size(), 3u);
    // Order matters here: the old pointer at 301 and the highlight depth are cleared first, then
    // the new picture is placed at 302.
    const auto* r1 = dynamic_cast<const FCTRemoveObject2*>(tags[0]);
    const auto* r2 = dynamic_cast<const FCTRemoveObject2*>(tags[1]);
    const auto* p = dynamic_cast<const FCTPlaceObject2*>(tags[2]);
    ASSERT_TRUE(r1 && r2 && p);
    EXPECT_EQ(r1->depth(), kPointerBase + 1);
    EXPECT_EQ(r2->depth(), kHighlightBase);
    EXPECT_EQ(p->depth(), kPointerBase + 2);
    EXPECT_TRUE(p->hasCharacter());
    // Later moves go to the new depth.
    const auto later = f.frameTags(41);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(dynamic_cast<const FCTPlaceObject2*>(later[0])->depth(), kPointerBase + 2);
}

TEST(CursorSwf, ClicksComeTwoFramesBeforeTheLastPointAndKeepThePointerWorking) {
    Fixture f;
    f.cursors.addPointer(0, 0, picture(0xFF112233));
    TKCursorGroup* g = f.motion(100, 100, 60, 400, 300, 100.0, 0, kClickDouble);
    g->setPathType(kPathCustom); // linear: the pointer moves in every frame
    g->setClickColor(clRed);
    TKCursorSwf swf = f.plan(120);
    // The last point is at time 100 and the click falls in entry 98. The first half of the double
    // click comes three entries earlier, in 95.
    const TKCursorFrameEntry& click = swf.framePlan()[98];
    EXPECT_EQ(click.click, TKCursorFrameEntry::kClick);
    // The hot spot itself, not the picture's corner.
    EXPECT_EQ(click.clickX.get(), 20 * (400 - 320));
    EXPECT_EQ(click.clickY.get(), 20 * (300 - 240));
    EXPECT_EQ(swf.framePlan()[95].click, TKCursorFrameEntry::kFirstOfDoubleClick);
    // The pointer still moves in the click's frame.
    EXPECT_EQ(click.kind, TKCursorFrameEntry::kMove);
    f.writeAll(swf);

    // Finds a newly placed character that is not at the pointer's depth, which leaves the click
    // effect. The result is null when the frame has none.
    auto effectAt = [&](int frame) -> const FCTPlaceObject2* {
        const FCTPlaceObject2* found = nullptr;
        for (const FObj* t : f.frameTags(frame))
            if (const auto* p = dynamic_cast<const FCTPlaceObject2*>(t);
                p && p->hasCharacter() && p->depth() != kPointerBase + 1)
                found = p;
        return found;
    };
    const FCTPlaceObject2* second = effectAt(98);
    const FCTPlaceObject2* firstOfTwo = effectAt(95);
    ASSERT_TRUE(second && firstOfTwo);
    // The two halves use different depths, 22 and 23, so the later one needs no removal of the
    // earlier.
    EXPECT_EQ(second->depth(), kHighlightBase + 2);
    EXPECT_EQ(firstOfTwo->depth(), kHighlightBase + 3);
    // Each click is its own sprite, bound to the click class, with the label.
    int bound = 0;
    for (const auto& o : f.movie.objects()) {
        if (const auto* s = dynamic_cast<const FCTSymbolClass*>(o.get());
            s && s->className().text() == "scmouseclick")
            ++bound;
        if (const auto* s = dynamic_cast<const FDTSprite*>(o.get());
            s && s->characterId() == second->characterId()) {
            ASSERT_FALSE(s->objects().empty());
            const auto* label = dynamic_cast<const FCTFrameLabel*>(s->objects()[0].get());
            ASSERT_TRUE(label);
            // The label combines the red set above with size 32 and sound on; the test sets
            // neither of the last two, so they are the defaults.
            EXPECT_EQ(label->name().text(), "-65536,32,0$sc$");
        }
    }
    EXPECT_EQ(bound, 2);
}

TEST(CursorSwf, ClickInTheFirstFrameStillPlacesThePointer) {
    Fixture f;
    f.cursors.addPointer(0, 0, picture(0xFF112233));
    // The motion ends at time 1.5, so two frames earlier would lie before the plan. The click is
    // expected in entry 0, together with the placement of the pointer.
    f.motion(100, 100, 1, 110, 100, 1.5, 0, kClickDouble);
    TKCursorSwf swf = f.plan(10, true);
    EXPECT_EQ(swf.framePlan()[0].kind, TKCursorFrameEntry::kPlace);
    EXPECT_EQ(swf.framePlan()[0].click, TKCursorFrameEntry::kClick);
    EXPECT_TRUE(swf.framePlan()[0].clickMute); // a preview during narration
    // k = 0: no first click of a double click.
    for (const TKCursorFrameEntry& e : swf.framePlan())
        EXPECT_NE(e.click, TKCursorFrameEntry::kFirstOfDoubleClick);
    f.writeAll(swf);
    int placed = 0;
    for (const FObj* t : f.frameTags(0))
        if (const auto* p = dynamic_cast<const FCTPlaceObject2*>(t); p && p->hasCharacter())
            ++placed;
    EXPECT_EQ(placed, 2); // the pointer and the click effect
}

TEST(CursorSwf, NothingIsWrittenWithoutMotionOrPicture) {
    struct Case {
        const char* what;
        bool picture;
        bool motion;
    };
    for (const Case c : {Case{"no picture", false, true}, Case{"no motion", true, false}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.picture)
            f.cursors.addPointer(0, 0, picture(0xFF112233));
        if (c.motion)
            f.motion(100, 100, 1, 300, 200, 30, 0, kClickSingle);
        TKCursorSwf swf = f.plan(40);
        for (const TKCursorFrameEntry& e : swf.framePlan()) {
            EXPECT_EQ(e.kind, TKCursorFrameEntry::kNothing);
            EXPECT_EQ(e.click, TKCursorFrameEntry::kNothing);
        }
        f.writeAll(swf);
        EXPECT_EQ(f.sprite.objects().size(), 40u); // the ShowFrames only
        // An id of 0 means that no clip was defined.
        EXPECT_EQ(swf.writeZoomAreaSwf(f.movie, 0, {0, 0, 100, 100}, 1, 10), 0);
    }
}

TEST(CursorSwf, PointerOutsideTheViewIsScaledAway) {
    Fixture f;
    f.cursors.addPointer(0, 0, picture(0xFF112233));
    // The whole motion runs left of the picture, at negative x. The pointer is still placed, at
    // the centre with scale 0, so that later frames have an object to move.
    f.motion(-50, 10, 1, -40, 10, 5);
    TKCursorSwf swf = f.plan(3);
    const TKCursorFrameEntry& e = swf.framePlan()[0];
    EXPECT_EQ(e.kind, TKCursorFrameEntry::kPlace);
    EXPECT_EQ(e.x.get(), 0);
    EXPECT_EQ(e.y.get(), 0);
    EXPECT_EQ(e.scale, 0.0f);
}

TEST(CursorSwf, PicturesAndHighlightsAreDefinedOncePerBuild) {
    TKMovie movie;
    TKCursorList list;
    const uint16_t a = list.getPointerSprite(movie, picture(0xFF112233));
    // Equal pixels (the hot spot is not part of the picture) share one sprite.
    EXPECT_EQ(list.getPointerSprite(movie, picture(0xFF112233)), a);
    EXPECT_NE(list.getPointerSprite(movie, picture(0xFF112234)), a);
    // A null picture yields id 0 and adds no entry, so the count below stays at two.
    EXPECT_EQ(list.getPointerSprite(movie, QImage()), 0);
    EXPECT_EQ(list.pointerSpriteCount(), 2);

    const uint16_t h1 = list.getHighlightShape(movie, TColor(0x00FFFF), 1.0f, 80, 64);
    const uint16_t h2 = list.getHighlightShape(movie, TColor(0x00FFFF), 2.0f, 80, 64);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(list.getHighlightShape(movie, TColor(0x00FFFF), 1.0f, 80, 64), h1);
    // Makes sure both shapes were really found; without it the loop would pass when neither id
    // turned up.
    int seen = 0;
    for (const auto& o : movie.objects())
        if (const auto* s = dynamic_cast<const FDTDefineShape3*>(o.get())) {
            if (s->characterId() == h1) {
                // Half of the 64 pixel size is 32 pixels, or 640 twips. At scale 2 the shape is
                // drawn half as large, 16 pixels or 320 twips.
                EXPECT_EQ(s->bounds().xMax().get(), 32 * 20);
                ++seen;
            } else if (s->characterId() == h2) {
                EXPECT_EQ(s->bounds().xMax().get(), 16 * 20);
                ++seen;
            }
        }
    EXPECT_EQ(seen, 2);
    list.clear();
    EXPECT_EQ(list.pointerSpriteCount(), 0);
    EXPECT_EQ(list.highlightShapeCount(), 0);
}

TEST(CursorSwf, ZoomClipRemovesASwitchedOffHighlight) {
    Fixture f;
    f.cursors.addPointer(0, 0, picture(0xFF112233));
    TKCursorGroup* g = f.motion(100, 100, 1, 120, 100, 5);
    // Only the first point is highlighted, so the disc has to go before the clip ends.
    g->getPoint(0)->setHighlight(true);
    TKCursorSwf swf = f.plan(10);
    const uint16_t id = swf.writeZoomAreaSwf(f.movie, 0, {50, 50, 250, 250}, 7, 9);
    ASSERT_NE(id, 0);
    const FDTSprite* clip = nullptr;
    for (const auto& o : f.movie.objects())
        if (const auto* s = dynamic_cast<const FDTSprite*>(o.get()); s && s->characterId() == id)
            clip = s;
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frameCount(), 10);
    const auto* label = dynamic_cast<const FCTFrameLabel*>(clip->objects()[0].get());
    ASSERT_TRUE(label);
    // The first number in the label is the 7 passed to writeZoomAreaSwf().
    EXPECT_EQ(label->name().text(), "7,");
    // The disc is placed in the first frame and removed once a point
    // without highlight governs; nothing takes its depth afterwards.
    std::string ops;
    for (const auto& o : clip->objects()) {
        if (const auto* r = dynamic_cast<const FCTRemoveObject2*>(o.get()); r && r->depth() == 1)
            ops += 'R';
        if (const auto* p = dynamic_cast<const FCTPlaceObject2*>(o.get()); p && p->depth() == 1)
            ops += p->hasCharacter() ? 'P' : 'M';
    }
    // The operations at depth 1 are kept as letters: R removes, P places a character, M moves. The
    // depth is cleared before the disc is placed, and a sequence such as RPMR passes, while a
    // second P or a last M fails.
    EXPECT_EQ(ops.substr(0, 2), "RP");
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 'P'), 1);
    EXPECT_EQ(ops.back(), 'R');
}

} // namespace
} // namespace sc
