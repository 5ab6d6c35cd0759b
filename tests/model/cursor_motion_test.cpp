// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/cursor_motion.h"

#include "common/bitmap.h"
#include "model/cursor_path.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace sc;

namespace {

// The place of a point in pixels and its time in frames. Times may have fractions, which several
// tests use to show how they are cut to whole frames.
struct P {
    int x, y;
    double t;
};

// A cursor with one 1 x 1 picture.
struct Fixture {
    TKCursors c;
    // The points name their picture by index, and those made by motion() use index 0, so one
    // picture has to exist first.
    Fixture() { c.addPointer(0, 0, newBitmap(1, 1)); }

    // Adds a motion through its points in the order given. The cursor owns the returned group, so
    // the pointer must not be used once the group has been deleted, split or merged.
    TKCursorGroup* motion(std::initializer_list<P> points, uint8_t path = kPathStraight,
                          uint8_t click = kClickNone) {
        TKCursorGroup* g = c.addGroup();
        g->setPathType(path);
        g->setClickKind(click);
        for (const P& p : points)
            g->addPoint(p.x, p.y, 1.0f, 0, p.t);
        return g;
    }
};

std::vector<P> pointsOf(const TKCursorGroup* g) {
    std::vector<P> out;
    for (int i = 0; i < g->pointCount(); ++i)
        out.push_back({g->getPoint(i)->x(), g->getPoint(i)->y(), g->getPoint(i)->time()});
    return out;
}

void expectPoints(const TKCursorGroup* g, std::initializer_list<P> expected) {
    // An ASSERT in a helper leaves only the helper, not the test that called it. It still protects
    // the lines below from a null group and from indexing past the points.
    ASSERT_NE(g, nullptr);
    const std::vector<P> got = pointsOf(g);
    ASSERT_EQ(got.size(), expected.size());
    size_t i = 0;
    for (const P& e : expected) {
        EXPECT_EQ(got[i].x, e.x) << "point " << i;
        EXPECT_EQ(got[i].y, e.y) << "point " << i;
        // Times are compared exactly, so expected values must be numbers the calculation hits
        // without rounding, such as whole frames.
        EXPECT_EQ(got[i].t, e.t) << "point " << i;
        ++i;
    }
}

// The stored form of the whole cursor. Comparing it before and after a call shows that a refused
// operation changed nothing that is saved.
std::vector<uint8_t> blockOf(TKCursors& c) {
    TKStream s;
    c.saveToStream(s);
    return s.bytes();
}

} // namespace

TEST(CursorMotion, StraightMotionEasesFromFirstToLastPoint) {
    Fixture f;
    // With u as the elapsed part of the motion, the distance covered is 2u - u^2, fast at first
    // and slow at the end. Frame 15 is halfway, and 2 * 0.5 - 0.25 = 0.75 gives x = 75. The middle
    // point lies at y = 99, so it would show in y if it had an influence.
    f.motion({{0, 0, 10.0}, {50, 99, 15.0}, {100, 0, 20.0}});
    const struct {
        int frame;
        int x;
    } cases[] = {{10, 0}, {15, 75}, {20, 100}};
    for (const auto& k : cases) {
        const TKCursorPosition p = f.c.getPointAt(k.frame);
        EXPECT_TRUE(p.inside);
        EXPECT_EQ(p.x, k.x) << k.frame;
        // The point in between plays no part.
        EXPECT_EQ(p.y, 0) << k.frame;
        EXPECT_EQ(p.governing, f.c.getGroup(0)->firstPoint());
    }
}

TEST(CursorMotion, EasingStartsAtTheFrameOfTheFirstPoint) {
    Fixture f;
    // The time 10.7 counts as frame 10, so that frame already belongs to the motion and shows its
    // start.
    f.motion({{0, 0, 10.7}, {100, 0, 20.0}});
    EXPECT_EQ(f.c.getPointAt(10).x, 0);
    // u = 1/10 from frame 10 gives 2u - u^2 = 0.19.
    EXPECT_EQ(f.c.getPointAt(11).x, 19);
}

TEST(CursorMotion, CustomMotionMovesLinearlyBetweenSuccessivePoints) {
    Fixture f;
    TKCursorGroup* g = f.motion({{0, 0, 10.0}, {10, 0, 14.5}, {101, 0, 20.0}}, kPathCustom);
    // Frame 14: first segment, 4 of 4.5 frames.
    TKMotionPosition m = g->getPositionAt(14);
    EXPECT_EQ(m.x, 8);
    EXPECT_EQ(m.governing, g->getPoint(0));
    // Frame 15: second segment starting at frame 14, one sixth of the way.
    m = g->getPositionAt(15);
    EXPECT_EQ(m.x, 25);
    EXPECT_EQ(m.governing, g->getPoint(1));
    // Past the last point the last point stays.
    m = g->getPositionAt(25);
    EXPECT_EQ(m.x, 101);
    EXPECT_EQ(m.governing, g->getPoint(2));

    Fixture h;
    TKCursorGroup* half = h.motion({{0, 0, 0.0}, {3, 0, 2.0}}, kPathCustom);
    EXPECT_EQ(half->getPositionAt(1).x, 1);
    // Halfway to 3 is 1.5 and gives 1, and halfway to -3 is -1.5 and gives -1. Positions are cut
    // towards zero, where rounding down would give -2.
    TKCursorGroup* back = h.motion({{0, 0, 0.0}, {-3, 0, 2.0}}, kPathCustom);
    EXPECT_EQ(back->getPositionAt(1).x, -1);
}

// The pointer covers 640 pixels in 30 frames but takes at least 5 frames. 300 across and 400 down
// is a distance of 500, and 500 * 30 / 640 = 23.4 gives 23. 106 pixels come to just under 5 frames
// and are raised to 5.
TEST(CursorMotion, MoveDurationGrowsWithDistance) {
    const struct {
        int x2, y2, frames;
    } cases[] = {{0, 0, 5}, {106, 0, 5}, {300, 400, 23}, {640, 0, 30}, {1280, 0, 60}};
    for (const auto& k : cases)
        EXPECT_EQ(getCursorMoveDuration(0, 0, k.x2, k.y2), k.frames) << k.x2 << "," << k.y2;
}

TEST(CursorMotion, ConvexCurvesBendAboveTheChordAndConcaveBelow) {
    // Chords going down-right and up-right; y grows downward.
    const struct {
        // Both chords run from x = 0 to x = 100, so the slope can be divided by the width, and
        // each x has exactly one chord point to compare with.
        P a, b;
    } chords[] = {{{0, 0, 0.0}, {100, 100, 30.0}}, {{0, 100, 0.0}, {100, 0, 30.0}}};
    for (const auto& ch : chords) {
        for (uint8_t path : {kPathConvex, kPathConcave}) {
            Fixture f;
            TKCursorGroup* g = f.motion({ch.a, ch.b}, path);
            const std::vector<FixedPoint> poly = g->buildCurvePolygon();
            ASSERT_GE(poly.size(), 4u);
            EXPECT_EQ(poly.front(), fixedPoint(ch.a.x, ch.a.y));
            EXPECT_EQ(poly.back(), fixedPoint(ch.b.x, ch.b.y));
            // The first and last vertex lie on the chord itself and are left out. The ones between
            // may stray by less than one pixel to the wrong side, which allows for rounding to the
            // fixed-point grid.
            for (size_t i = 1; i + 1 < poly.size(); ++i) {
                const double x = fromFixed(poly[i].x), y = fromFixed(poly[i].y);
                const double chordY = ch.a.y + (ch.b.y - ch.a.y) * (x - ch.a.x) / (ch.b.x - ch.a.x);
                if (path == kPathConvex)
                    EXPECT_LT(y, chordY + 1) << i;
                else
                    EXPECT_GT(y, chordY - 1) << i;
            }
            // The pointer starts at the first vertex and runs along the
            // curve's side of the chord.
            EXPECT_EQ(g->getPositionAt(0).x, ch.a.x);
            EXPECT_EQ(g->getPositionAt(0).y, ch.a.y);
            // Time 15 is half of the motion's 30 frames. There the pointer must be clearly on the
            // curve's side, so no tolerance is given.
            const TKMotionPosition mid = g->getPositionAt(15);
            const double chordY =
                ch.a.y + (ch.b.y - ch.a.y) * double(mid.x - ch.a.x) / (ch.b.x - ch.a.x);
            if (path == kPathConvex)
                EXPECT_LT(mid.y, chordY);
            else
                EXPECT_GT(mid.y, chordY);
            EXPECT_EQ(mid.governing, g->firstPoint());
            // Times outside the motion still give a vertex of the curve.
            for (double t : {-1000.0, 1000.0}) {
                const TKMotionPosition out = g->getPositionAt(t);
                EXPECT_GE(out.x, 0);
                EXPECT_LE(out.x, 100);
            }
        }
    }
}

TEST(CursorMotion, FindGroupAtNamesTheMotionOrTheOneBefore) {
    Fixture f;
    EXPECT_EQ(f.c.findGroupAt(5).index, -1);
    // The last frame inside a motion is its end time without the fraction, so an end at 20.5 still
    // includes frame 20. Between motions and after the last one the index names the motion before,
    // with inside false. Before the first motion there is none, hence -1.
    f.motion({{0, 0, 10.0}, {100, 0, 20.5}});
    f.motion({{100, 0, 30.0}, {200, 50, 40.0}});
    const struct {
        int frame, index;
        bool inside;
    } cases[] = {{5, -1, false}, {10, 0, true}, {20, 0, true},
                 {25, 0, false}, {30, 1, true}, {45, 1, false}};
    for (const auto& k : cases) {
        const TKGroupLocation loc = f.c.findGroupAt(k.frame);
        EXPECT_EQ(loc.index, k.index) << k.frame;
        EXPECT_EQ(loc.inside, k.inside) << k.frame;
    }
}

TEST(CursorMotion, PointerRestsBetweenMotions) {
    Fixture f;
    // Without motions there is no governing point, so callers must check it for null. The rest
    // position then has no frame, and its x of 0 says nothing about a real place.
    EXPECT_EQ(f.c.getPointAt(3).governing, nullptr);
    TKRestPosition rest = f.c.getRestPosition(3);
    EXPECT_FALSE(rest.hasFrame);
    EXPECT_EQ(rest.x, 0);

    // A lone point holds the pointer in its place. Frame 100 counts as inside although the point
    // lies at 12, and the rest position still reports the point's own frame.
    f.motion({{7, 8, 12.0}});
    TKCursorPosition p = f.c.getPointAt(100);
    EXPECT_TRUE(p.inside);
    EXPECT_EQ(p.x, 7);
    rest = f.c.getRestPosition(100);
    EXPECT_TRUE(rest.hasFrame);
    EXPECT_EQ(rest.frame, 12);

    Fixture g;
    g.motion({{0, 0, 10.0}, {100, 0, 20.0}});
    g.motion({{100, 0, 30.0}, {200, 50, 40.0}});
    // Before the first motion the pointer already waits at that motion's start, and between two
    // motions it waits at the end of the earlier one. Inside is false in both cases.
    p = g.c.getPointAt(5);
    EXPECT_FALSE(p.inside);
    EXPECT_EQ(p.x, 0);
    p = g.c.getPointAt(25);
    EXPECT_FALSE(p.inside);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.governing, g.c.getGroup(0)->lastPoint());
    // The rest position of a frame inside a motion is where it ends.
    rest = g.c.getRestPosition(35);
    EXPECT_EQ(rest.x, 200);
    EXPECT_EQ(rest.frame, 40);
    // Before the first motion the rest position is that motion's start, so the frame reported is
    // 10, later than the one asked for.
    rest = g.c.getRestPosition(5);
    EXPECT_EQ(rest.frame, 10);
}

TEST(CursorMotion, CacheFollowsTheFrameAndChanges) {
    Fixture f;
    f.c.setCurrentFrame(4);
    EXPECT_EQ(f.c.currentPoint(), nullptr);
    TKCursorGroup* g = f.motion({{0, 0, 10.0}, {100, 0, 20.0}});
    // The position for the frame is worked out once and kept. Halfway through the motion the
    // easing gives 75, and the governing point is the first one.
    f.c.setCurrentFrame(15);
    EXPECT_TRUE(f.c.currentMoving());
    EXPECT_EQ(f.c.currentX(), 75);
    EXPECT_EQ(f.c.currentPoint(), g->firstPoint());
    f.c.setCurrentFrame(25);
    EXPECT_FALSE(f.c.currentMoving());
    EXPECT_EQ(f.c.currentX(), 100);
    // Moving a point makes the cache stale, so the same frame recomputes.
    g->lastPoint()->setPosition(120, 0);
    EXPECT_EQ(f.c.currentFrame(), -1);
    f.c.setCurrentFrame(25);
    EXPECT_EQ(f.c.currentX(), 120);
    // The cached point belonged to the deleted group, so it has to be cleared together with it or
    // it would dangle.
    f.c.deleteGroup(0);
    EXPECT_EQ(f.c.currentPoint(), nullptr);
}

TEST(CursorMotion, ClickSoundsNeedAnUnmutedClick) {
    Fixture f;
    TKCursorGroup* g = f.motion({{0, 0, 1.0}, {5, 5, 9.0}});
    EXPECT_FALSE(f.c.hasClickSounds());
    // Giving the motion a click makes it audible, and muting it takes the sound away again
    // although the click itself stays.
    g->setClickKind(kClickDouble);
    EXPECT_TRUE(f.c.hasClickSounds());
    g->setClickMute(true);
    EXPECT_FALSE(f.c.hasClickSounds());
}

TEST(CursorMotion, AddMotionToAnEmptyCursorPlacesTheArrow) {
    TKCursors c;
    // The frame is passed by reference: it goes in as the playhead and may come back changed. A
    // first motion is a single point, so here it stays at 12.
    int frame = 12;
    EXPECT_EQ(c.addMotion(50, 60, frame), AddMotionResult::Added);
    EXPECT_EQ(frame, 12);
    ASSERT_EQ(c.groupCount(), 1);
    expectPoints(c.getGroup(0), {{50, 60, 12.0}});
    EXPECT_EQ(c.getGroup(0)->pathType(), kPathStraight);
    // The cursor had no picture for the new point to refer to, so the built-in arrow is added with
    // it.
    ASSERT_EQ(c.pointerCount(), 1);
    EXPECT_FALSE(c.getPointer(0)->pixels().isNull());
    EXPECT_EQ(builtInArrowPointer().pixel(0, 0), 0xFF000000u);
}

TEST(CursorMotion, AddMotionAfterALonePointStartsNoEarlierThanFrameOne) {
    TKCursors c;
    int frame = 5;
    c.addMotion(0, 0, frame);
    // Moving 640 pixels takes 30 frames. Ending at frame 3 would need a start at -27, so the lone
    // point goes to frame 1 instead, the motion ends at 31, and the frame handed back moves there
    // too.
    frame = 3;
    EXPECT_EQ(c.addMotion(640, 0, frame), AddMotionResult::Added);
    expectPoints(c.getGroup(0), {{0, 0, 1.0}, {640, 0, 31.0}});
    EXPECT_EQ(frame, 31);

    TKCursors d;
    frame = 5;
    d.addMotion(0, 0, frame);
    // There is room for the 30 frames here, so the motion ends at the playhead. The lone point
    // moves from frame 5 to 100 - 30 = 70 and thus keeps still for as long as possible.
    frame = 100;
    d.addMotion(640, 0, frame);
    expectPoints(d.getGroup(0), {{0, 0, 70.0}, {640, 0, 100.0}});
    EXPECT_EQ(frame, 100);
}

TEST(CursorMotion, AddMotionLinksWithTheNeighbouringRestPosition) {
    Fixture f;
    f.motion({{0, 0, 10.0}, {100, 0, 20.0}});
    f.motion({{300, 300, 60.0}, {350, 300, 70.0}}, kPathCustom);
    const std::vector<uint8_t> before = blockOf(f.c);

    const struct {
        int frame;
        AddMotionResult result;
    } refused[] = {
        {15, AddMotionResult::InsideMotion},
        {8, AddMotionResult::NotEnoughTime},  // shortened to 1 frame before frame 10
        {22, AddMotionResult::NotEnoughTime}, // shortened to 1 frame after frame 20
    };
    // A refusal must leave both the caller's frame and the stored cursor as they were, and have a
    // message to show.
    for (const auto& k : refused) {
        int frame = k.frame;
        EXPECT_EQ(f.c.addMotion(500, 0, frame), k.result) << k.frame;
        EXPECT_EQ(frame, k.frame);
        EXPECT_EQ(blockOf(f.c), before) << k.frame;
        EXPECT_FALSE(addMotionMessage(k.result).empty());
    }
    EXPECT_EQ(addMotionMessage(AddMotionResult::InsideMotion),
              "You cannot add a new cursor inside an existing cursor motion, please move the "
              "Playhead.");
    EXPECT_EQ(addMotionMessage(AddMotionResult::NotEnoughTime),
              "There is not enough time to move the cursor, please move the Playhead.");

    // Before the first motion: from the target to the first point, shortened
    // to end a frame before it.
    int frame = 2;
    EXPECT_EQ(f.c.addMotion(500, 0, frame), AddMotionResult::Added);
    ASSERT_EQ(f.c.groupCount(), 3);
    expectPoints(f.c.getGroup(0), {{500, 0, 2.0}, {0, 0, 9.0}});

    // After a motion: from its end to the target; the next motion now starts
    // at the target along a straight path.
    frame = 50;
    EXPECT_EQ(f.c.addMotion(400, 0, frame), AddMotionResult::Added);
    ASSERT_EQ(f.c.groupCount(), 4);
    expectPoints(f.c.getGroup(2), {{100, 0, 36.0}, {400, 0, 50.0}});
    expectPoints(f.c.getGroup(3), {{400, 0, 60.0}, {350, 300, 70.0}});
    EXPECT_EQ(f.c.getGroup(3)->pathType(), kPathStraight);
}

TEST(CursorMotion, SplitGroupJoinsTheTwoPartsAtTheSplitPosition) {
    Fixture f;
    TKCursorGroup* g =
        f.motion({{0, 0, 10.0}, {50, 0, 15.0}, {100, 0, 20.0}}, kPathStraight, kClickSingle);
    g->setClickColor(TColor(0x00ABCDEF));
    g->setClickSize(70);
    g->setClickMute(true);
    g->setName("Move");
    g->firstPoint()->setHighlight(true);
    // At frame 12 a fifth of the time has passed: 2 * 0.2 - 0.04 = 0.36 gives x = 36. Both parts
    // get a point there, so the pointer does not jump at the joint.
    f.c.splitGroup(0, 12);
    ASSERT_EQ(f.c.groupCount(), 2);
    const TKCursorGroup* a = f.c.getGroup(0);
    const TKCursorGroup* b = f.c.getGroup(1);
    expectPoints(a, {{0, 0, 10.0}, {36, 0, 12.0}});
    expectPoints(b, {{36, 0, 12.0}, {50, 0, 15.0}, {100, 0, 20.0}});
    // The click belongs to the end of the motion and so goes to the second part. Its colour, size
    // and mute setting stay with the first part, though, while the second has the default red and
    // is not muted.
    EXPECT_EQ(a->clickKind(), kClickNone);
    EXPECT_EQ(a->clickColor(), TColor(0x00ABCDEF));
    EXPECT_EQ(a->clickSize(), 70);
    EXPECT_TRUE(a->clickMute());
    EXPECT_EQ(b->clickKind(), kClickSingle);
    EXPECT_EQ(b->clickColor(), clRed);
    EXPECT_FALSE(b->clickMute());
    EXPECT_FALSE(a->hasName());
    // The highlight of the governing point travels with the copies.
    EXPECT_TRUE(a->firstPoint()->highlight());
    EXPECT_TRUE(b->firstPoint()->highlight());

    // Split at the last point's time: every point goes into the first part.
    Fixture h;
    h.motion({{0, 0, 10.0}, {10, 0, 15.0}, {20, 0, 20.0}}, kPathCustom, kClickSingle);
    h.c.splitGroup(0, 20);
    expectPoints(h.c.getGroup(0), {{0, 0, 10.0}, {10, 0, 15.0}, {20, 0, 20.0}});
    expectPoints(h.c.getGroup(1), {{20, 0, 20.0}});

    const std::vector<uint8_t> before = blockOf(h.c);
    // There is no group 5 and no group -1. Both calls must do nothing, which the stored bytes
    // prove.
    h.c.splitGroup(5, 12);
    h.c.splitGroup(-1, 12);
    EXPECT_EQ(blockOf(h.c), before);
}

TEST(CursorMotion, MergingJoinsMotionsWithoutClicksInBetween) {
    Fixture f;
    f.motion({{0, 0, 10.0}, {10, 0, 20.0}});
    TKCursorGroup* b = f.motion({{10, 0, 20.0}, {30, 0, 30.0}}, kPathStraight, kClickDouble);
    b->lastPoint()->setHighlight(true);
    f.c.mergeWithNext(1); // no motion after it
    EXPECT_EQ(f.c.groupCount(), 2);
    // The end of the first motion and the start of the second are the same point at frame 20, so
    // it is kept once and three points remain. The path becomes custom because a straight one
    // would ignore the point in the middle. The click and the highlight at the end come from the
    // second motion.
    f.c.mergeWithNext(0);
    ASSERT_EQ(f.c.groupCount(), 1);
    const TKCursorGroup* m = f.c.getGroup(0);
    expectPoints(m, {{0, 0, 10.0}, {10, 0, 20.0}, {30, 0, 30.0}});
    EXPECT_EQ(m->pathType(), kPathCustom);
    EXPECT_EQ(m->clickKind(), kClickDouble);
    EXPECT_TRUE(m->lastPoint()->highlight());

    Fixture chain;
    EXPECT_FALSE(chain.c.mergeAdjacentGroups());
    // Motions whose gap is one frame are joined, as from 20 to 21 and from 30 to 31. The joined
    // ends differ in time, so both points are kept, which makes six. The fourth also follows after
    // one frame, but the click before it keeps it apart.
    chain.motion({{0, 0, 10.0}, {10, 0, 20.0}});
    chain.motion({{10, 0, 21.0}, {20, 0, 30.0}});
    chain.motion({{20, 0, 31.0}, {30, 0, 40.0}}, kPathStraight, kClickSingle);
    chain.motion({{30, 0, 41.0}, {40, 0, 50.0}});
    chain.motion({{40, 0, 53.0}, {50, 0, 60.0}});
    EXPECT_TRUE(chain.c.mergeAdjacentGroups());
    // The first three merge (the clicking one may end a merge but is never
    // merged into the next); the gap of 3 frames keeps the last apart.
    ASSERT_EQ(chain.c.groupCount(), 3);
    EXPECT_EQ(chain.c.getGroup(0)->pointCount(), 6);
    EXPECT_EQ(chain.c.getGroup(0)->clickKind(), kClickSingle);
    // The result tells whether anything was merged. A second run finds nothing more to join, so
    // the first has done the whole work.
    EXPECT_FALSE(chain.c.mergeAdjacentGroups());
}

TEST(CursorMotion, RemoveShortMotionsKeepsClicksAndRealMoves) {
    const struct {
        std::vector<P> points;
        uint8_t click;
        bool kept;
        uint8_t clickAfter;
    } cases[] = {
        {{{0, 0, 1.0}, {50, 0, 30.0}}, kClickNone, false, 0},
        {{{0, 0, 10.0}, {1, 0, 12.0}, {2, 0, 14.0}}, 2, true, kClickSingle},
        {{{0, 0, 10.0}, {5, 0, 15.0}, {9, 0, 20.0}}, kClickNone, false, 0},
        {{{0, 0, 10.0}, {5, 0, 15.0}, {9, 0, 21.0}}, kClickNone, true, 0},
        {{{0, 0, 10.0}, {5, 0, 15.0}, {6, 8, 20.0}}, kClickNone, true, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Fixture f;
        TKCursorGroup* g = f.c.addGroup();
        g->setClickKind(cases[i].click);
        for (const P& p : cases[i].points)
            g->addPoint(p.x, p.y, 1.0f, 0, p.t);
        f.c.removeShortMotions();
        ASSERT_EQ(f.c.groupCount(), cases[i].kept ? 1 : 0) << i;
        if (cases[i].kept) {
            EXPECT_EQ(f.c.getGroup(0)->clickKind(), cases[i].clickAfter) << i;
        }
    }
}

TEST(CursorMotion, DeleteFrameRangeInsideAMotionPullsLaterPointsBack) {
    Fixture f;
    // A point on each frame with x = 10 * t, so that x still tells the original time of a point
    // after the deletion.
    TKCursorGroup* g = f.c.addGroup();
    for (int t = 0; t <= 20; ++t)
        g->addPoint(t * 10, 0, 1.0f, 0, t);
    // Frames 5 to 9 are five frames, both ends included, so the point from frame 10 moves to 5 and
    // the last one from 20 to 15. Four of the 21 points go. The time 5 appears twice, and x = 100
    // identifies the second as the former frame 10.
    f.c.deleteFrameRange(5, 9, true);
    std::vector<double> times;
    for (const P& p : pointsOf(g))
        times.push_back(p.t);
    const std::vector<double> expected = {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(times, expected);
    EXPECT_EQ(g->getPoint(6)->x(), 100);
    EXPECT_TRUE(f.c.changed());
}

TEST(CursorMotion, DeleteFrameRangeCutsMotionEnds) {
    // The range covers the start of the motion: it starts again at the
    // range's end with the position there.
    Fixture a;
    a.motion({{0, 0, 10.0}, {50, 0, 15.0}, {100, 0, 20.0}});
    // The new start is frame 13, the first after the range: 2 * 0.3 - 0.09 = 0.51 gives x = 51.
    // With false as the last argument the remaining points keep their times.
    a.c.deleteFrameRange(5, 12, false);
    expectPoints(a.c.getGroup(0), {{51, 0, 13.0}, {50, 0, 15.0}, {100, 0, 20.0}});
    // The range covers its end: it stops at the range's start.
    Fixture b;
    b.motion({{0, 0, 10.0}, {50, 0, 15.0}, {100, 0, 20.0}});
    // Eight tenths of the way the easing gives 1.6 - 0.64 = 0.96, so the motion now ends at x = 96
    // on the first deleted frame.
    b.c.deleteFrameRange(18, 30, false);
    expectPoints(b.c.getGroup(0), {{0, 0, 10.0}, {50, 0, 15.0}, {96, 0, 18.0}});
    // A motion inside the range goes; later ones move back.
    Fixture c;
    c.motion({{0, 0, 10.0}, {10, 0, 20.0}});
    c.motion({{10, 0, 30.0}, {20, 0, 40.0}});
    c.motion({{20, 0, 50.0}, {30, 0, 60.0}});
    // The range 25 to 45 holds 21 frames, so with true the last motion moves from 50 and 60 to 29
    // and 39.
    c.c.deleteFrameRange(25, 45, true);
    ASSERT_EQ(c.c.groupCount(), 2);
    expectPoints(c.c.getGroup(1), {{20, 0, 29.0}, {30, 0, 39.0}});
}

TEST(CursorMotion, DeleteFrameRangeMovesALonePoint) {
    // A point behind the range moves back by its 5 frames, one inside it goes to the range's
    // start, and one before it stays. A lone point moves although the last argument is false.
    const struct { double time, after; } cases[] = {{20.0, 15.0}, {7.5, 5.0}, {3.0, 3.0}};
    for (const auto& k : cases) {
        Fixture f;
        f.motion({{1, 1, k.time}});
        f.c.setCurrentFrame(8);
        f.c.deleteFrameRange(5, 9, false);
        EXPECT_EQ(f.c.getGroup(0)->firstPoint()->time(), k.after) << k.time;
        EXPECT_EQ(f.c.currentFrame(), 8);
    }
    TKCursors empty;
    empty.deleteFrameRange(1, 10, true);
    EXPECT_EQ(empty.groupCount(), 0);
}

TEST(CursorMotion, SplitAtFrameMovesTheRestIntoTheOtherCursor) {
    auto build = [](Fixture& f) {
        f.motion({{0, 0, 10.0}, {100, 0, 20.0}});
        f.motion({{100, 0, 30.0}, {200, 0, 40.0}});
    };
    {
        Fixture f;
        build(f);
        TKCursors t;
        // The other cursor counts from 1 at the split frame, so times drop by 14: 15 becomes 1, 20
        // becomes 6 and 30 becomes 16. The motion that is cut gets a joint at x = 75 in both
        // cursors.
        f.c.splitAtFrame(15, t);
        ASSERT_EQ(f.c.groupCount(), 1);
        expectPoints(f.c.getGroup(0), {{0, 0, 10.0}, {75, 0, 15.0}});
        ASSERT_EQ(t.groupCount(), 2);
        expectPoints(t.getGroup(0), {{75, 0, 1.0}, {100, 0, 6.0}});
        expectPoints(t.getGroup(1), {{100, 0, 16.0}, {200, 0, 26.0}});
        // The moved points refer to their picture by index, so the other cursor needs the picture
        // as well.
        EXPECT_EQ(t.pointerCount(), 1);
    }
    {
        Fixture f;
        build(f);
        TKCursors t;
        // The frame lies between the motions, so nothing is cut and no joint is added. The second
        // motion moves over whole, 24 frames earlier.
        f.c.splitAtFrame(25, t);
        ASSERT_EQ(f.c.groupCount(), 1);
        expectPoints(f.c.getGroup(0), {{0, 0, 10.0}, {100, 0, 20.0}});
        ASSERT_EQ(t.groupCount(), 1);
        expectPoints(t.getGroup(0), {{100, 0, 6.0}, {200, 0, 16.0}});
    }
    {
        Fixture f;
        build(f);
        TKCursors t;
        // The split comes before both motions, so this cursor is left empty and the other takes
        // them over, each time lowered by 4.
        f.c.splitAtFrame(5, t);
        EXPECT_EQ(f.c.groupCount(), 0);
        ASSERT_EQ(t.groupCount(), 2);
        expectPoints(t.getGroup(0), {{0, 0, 6.0}, {100, 0, 16.0}});
    }
}

TEST(CursorMotion, AppendFromTakesOverMotionsWithTheirPictures) {
    Fixture f;
    f.motion({{0, 0, 10.0}, {10, 0, 20.0}});
    f.motion({{10, 0, 30.0}}); // a lone point is dropped
    TKCursors s;
    QImage pic = newBitmap(2, 2);
    pic.fill(uint(0xFF00FF00u));
    s.addPointer(1, 1, pic);
    // These settings differ from those of the target's motion, so the checks below can tell what
    // is carried over. The name is the one thing expected to get lost.
    TKCursorGroup* sg = s.addGroup();
    sg->setClickKind(kClickSingle);
    sg->setPathType(kPathConcave);
    sg->setClickSize(12);
    sg->setName("gone");
    sg->addPoint(5, 5, 2.0f, 0, 1.0)->setHighlight(true);
    sg->addPoint(9, 9, 2.0f, 0, 8.0);
    // A lone point in the source, which is dropped like the one in the target. Two groups remain:
    // one motion from each side.
    s.addGroup()->addPoint(1, 1, 1.0f, 0, 20.0);

    // The first argument is added to the times, so 1 and 8 become 101 and 108. The source is
    // emptied by this, and sg must not be used afterwards.
    f.c.appendFrom(100, s);
    EXPECT_EQ(s.groupCount(), 0);
    EXPECT_EQ(s.pointerCount(), 0);
    ASSERT_EQ(f.c.groupCount(), 2);
    const TKCursorGroup* g = f.c.getGroup(1);
    expectPoints(g, {{5, 5, 101.0}, {9, 9, 108.0}});
    EXPECT_EQ(g->clickKind(), kClickSingle);
    EXPECT_EQ(g->pathType(), kPathConcave);
    EXPECT_EQ(g->clickSize(), 12);
    EXPECT_FALSE(g->hasName());
    EXPECT_EQ(g->firstPoint()->scale(), 2.0f);
    EXPECT_TRUE(g->firstPoint()->highlight());
    ASSERT_EQ(f.c.pointerCount(), 2);
    // The point named picture 0 in its old cursor, but here that is the 1 x 1 picture. The hot
    // spot of 1 and the green pixel show that its index now leads to the added picture.
    const TKCursorPointer* p = f.c.pointerOf(*g->firstPoint());
    EXPECT_EQ(p->hotSpotX(), 1);
    EXPECT_EQ(p->pixels().pixel(0, 0), 0xFF00FF00u);
    EXPECT_TRUE(f.c.changed());
}

TEST(CursorMotion, PropertiesStateFollowsTheSelectedMotion) {
    Fixture f;
    f.motion({{0, 0, 10.0}, {10, 0, 20.0}}, kPathStraight, kClickSingle);
    f.motion({{10, 0, 30.0}, {20, 0, 40.0}}, kPathStraight, kClickDouble)->setName("Save");
    // Without a selected motion the state is marked as not valid, and its other fields should not
    // be relied on.
    EXPECT_FALSE(f.c.getPropertiesState(true, true).valid);
    f.c.setSelectedGroup(0);
    TKCursorsFrameState st = f.c.getPropertiesState(true, true);
    EXPECT_TRUE(st.valid);
    // A motion without a name is shown by its position counted from 1, so group 0 is "Cursor 1". A
    // name of its own takes precedence, as "Save" does below.
    EXPECT_EQ(st.name, "Cursor 1");
    EXPECT_TRUE(st.clickDown);
    EXPECT_FALSE(st.doubleClickDown);
    EXPECT_TRUE(st.effectEnabled);
    // With both arguments true the first motion offers alignment to the previous side alone. In
    // the second call neither side is offered, and the common flag turns false with them.
    EXPECT_TRUE(st.alignPreviousVisible);
    EXPECT_FALSE(st.alignNextVisible);
    EXPECT_TRUE(st.alignVisible);
    f.c.setSelectedGroup(1);
    st = f.c.getPropertiesState(true, false);
    EXPECT_EQ(st.name, "Save");
    EXPECT_TRUE(st.doubleClickDown);
    EXPECT_FALSE(st.alignPreviousVisible);
    EXPECT_FALSE(st.alignNextVisible);
    EXPECT_FALSE(st.alignVisible);
}
