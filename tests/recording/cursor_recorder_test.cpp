// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/cursor_recorder.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// Events carry absolute screen points, while recorded points count from this corner: 160 is stored
// as 60.
const QRect kArea(100, 100, 400, 300);

// A fake desktop whose answers the tests can change. The recorder's callbacks hold a pointer to
// it, so it must be declared before the recorder and stay where it is.
struct Fixture {
    AccessibleElement element;
    bool elementFound = true;
    // Starts 10 pixels left of the capture area, so that the stored rectangle has to be clipped.
    std::optional<QRect> window = QRect(90, 150, 200, 100);
    int queries = 0;
    int marksChanged = 0;

    std::unique_ptr<TCursorRecorder> make(bool autoMark = true,
                                          std::function<bool(int)> templates = {}) {
        // make() fills in the element, so a test that wants another name has to set it after this
        // call.
        element.name = "Press Me";
        element.role = role::PushButton;
        element.state = state::Focusable;
        element.location = QRect(140, 140, 60, 30);
        CursorRecorderDesktop d;
        d.pointerImage = [](QImage& picture, int& hx, int& hy) {
            picture = QImage(4, 4, QImage::Format_ARGB32);
            picture.fill(0xFF000000);
            hx = hy = 1;
            return true;
        };
        d.elementAt = [this](QPoint p, AccessibleElement& e) {
            ++queries;
            // Because of this check, presses in these tests must be at (160, 160).
            EXPECT_EQ(p, QPoint(160, 160)); // the absolute point of the press
            // On failure the element passed in is left untouched, so the recorder's own defaults
            // are what gets stored.
            if (elementFound)
                e = element;
            return elementFound;
        };
        d.foregroundWindow = [this] { return window; };
        auto r = std::make_unique<TCursorRecorder>(
            TCursorRecorder::Options{kArea, autoMark, std::move(templates)}, d);
        r->setOnMarksChanged([this] { ++marksChanged; });
        return r;
    }
};

// Leaves out the times, so a group's path can be compared as plain pairs.
std::vector<std::pair<int, int>> positions(const RecordedGroup& g) {
    std::vector<std::pair<int, int>> out;
    for (const RecordedPoint& p : g.points)
        out.emplace_back(p.x, p.y);
    return out;
}

TEST(CursorRecorder, ClickWithoutMotionEndsTheGroupWithTheElement) {
    Fixture f;
    auto r = f.make();
    r->handleEvent(kHookMove, 150, 150, 1.0);
    r->handleEvent(kHookMove, 160, 160, 2.0);
    r->handleEvent(kHookPress, 160, 160, 3.0);
    r->handleEvent(kHookRelease, 160, 160, 3.5);
    const auto& groups = r->cursor().groups();
    ASSERT_EQ(groups.size(), 1u);
    const RecordedGroup& g = groups[0];
    EXPECT_EQ(g.clickKind, kRecClickSingle);
    EXPECT_EQ(positions(g),
              (std::vector<std::pair<int, int>>{{50, 50}, {60, 60}, {60, 60}, {60, 60}}));
    EXPECT_DOUBLE_EQ(g.points.back().time, 3.5);
    EXPECT_EQ(g.elementName, "Press Me");
    EXPECT_EQ(g.role, role::PushButton);
    // The element's 60 × 30 pixels at (140, 140), moved by -100. Right and bottom are one past the
    // last pixel: 40 + 60 = 100 and 40 + 30 = 70.
    EXPECT_EQ(g.elementRect, (PixelRect{40, 40, 100, 70}));
    // The left edge would be -10 and is clipped to 0. The right edge stays at 90 + 200 - 100 =
    // 190.
    EXPECT_EQ(g.windowRect, (PixelRect{0, 50, 190, 150}));
    ASSERT_EQ(r->marks().count(), 1);
    EXPECT_EQ(r->marks().mark(0).name, "Press Me");
    EXPECT_TRUE(r->marks().mark(0).hasAction);
    EXPECT_EQ(r->marks().mark(0).action.x, 60);
    // The mark takes the time of the press, not that of the release at 3.5.
    EXPECT_DOUBLE_EQ(r->marks().mark(0).position, 3.0);
    EXPECT_EQ(f.marksChanged, 1);
}

// The cases stand close to both limits: 4.9 frames is still a click and 5.0 a drag, and 14 pixels
// is still a click and 15 a drag. Reaching one limit is enough.
TEST(CursorRecorder, ReleaseAfterMotionIsAClickOrADrag) {
    struct Case {
        double held; // frames between the last motion point and the release
        int dx;      // release distance from the press
        bool drag;
    } cases[] = {{4.0, 14, false}, {5.0, 0, true}, {0.5, 15, true}, {4.9, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << " dx " << c.dx);
        Fixture f;
        auto r = f.make();
        r->handleEvent(kHookMove, 150, 150, 1.0);
        r->handleEvent(kHookPress, 160, 160, 2.0);
        r->handleEvent(kHookMove, 160 + c.dx, 160, 5.0); // opens the motion group
        r->handleEvent(kHookRelease, 160 + c.dx, 160, 5.0 + c.held);
        const auto& groups = r->cursor().groups();
        // A drag keeps both groups: the first holds the press with its element, the second becomes
        // the drag.
        if (c.drag) {
            ASSERT_EQ(groups.size(), 2u);
            EXPECT_EQ(groups[1].clickKind, kRecClickDrag);
            EXPECT_EQ(groups[0].elementName, "Press Me");
            // The mark stands at the frame where the motion began.
            ASSERT_EQ(r->marks().count(), 2);
            EXPECT_EQ(r->marks().mark(1).name, kDragAndDropMarkName);
            EXPECT_DOUBLE_EQ(r->marks().mark(1).position, 5.0);
        } else {
            // For a click the motion group is merged back into the group of the press, which keeps
            // the path travelled and gets no second mark.
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_EQ(groups[0].clickKind, kRecClickSingle);
            EXPECT_EQ(groups[0].pathType, kRecPathCustom);
            // The press's element stays with the merged click.
            EXPECT_EQ(groups[0].elementName, "Press Me");
            EXPECT_EQ(groups[0].points.back().x, 60 + c.dx);
            EXPECT_EQ(r->marks().count(), 1);
        }
    }
}

TEST(CursorRecorder, GroupsPointsAndEdges) {
    Fixture f;
    auto r = f.make();
    // A release with fewer than two groups adds nothing.
    r->handleEvent(kHookMove, 110, 110, 1.0);
    r->handleEvent(kHookRelease, 110, 110, 2.0);
    ASSERT_EQ(r->cursor().groupCount(), 1);
    // Only the move is stored, so the next gap is measured from 1.0 and not from the release at
    // 2.0.
    EXPECT_EQ(r->cursor().groups()[0].points.size(), 1u);
    // A move more than 15 frames later opens a group that starts where the
    // last one ended, at the new time.
    r->handleEvent(kHookMove, 120, 120, 18.5);
    ASSERT_EQ(r->cursor().groupCount(), 2);
    const RecordedGroup& g = r->cursor().groups()[1];
    ASSERT_EQ(g.points.size(), 2u);
    EXPECT_EQ(positions(g), (std::vector<std::pair<int, int>>{{10, 10}, {20, 20}}));
    EXPECT_DOUBLE_EQ(g.points[0].time, 18.5);
    // Points outside the area go to its nearest edge (the far edges count).
    r->handleEvent(kHookMove, 50, 900, 19.0);
    // 50 - 100 is -50 and becomes 0, and 900 - 100 is 800 and becomes 300, the full height and not
    // 299.
    EXPECT_EQ(positions(r->cursor().groups()[1]).back(), std::make_pair(0, 300));
    // Codes the recorder does not take change nothing.
    r->handleEvent(8, 200, 200, 19.5);
    EXPECT_EQ(r->cursor().groups()[1].points.size(), 3u);
}

TEST(CursorRecorder, MarksNeedAnAutoMarkANameAndATemplate) {
    // After the first case, each one switches off a single condition, which alone must prevent the
    // mark.
    struct Case {
        bool autoMark;
        bool found;
        bool templated;
        int marks;
    } cases[] = {{true, true, true, 1},
                 {false, true, true, 0},
                 {true, false, true, 0},
                 {true, true, false, 0}};
    for (const Case& c : cases) {
        Fixture f;
        f.elementFound = c.found;
        // A value no role gives, so the check below fails if the template function was not asked.
        int askedGroup = -100;
        auto r = f.make(c.autoMark, [&](int group) {
            askedGroup = group;
            return c.templated;
        });
        r->handleEvent(kHookMove, 150, 150, 1.0);
        r->handleEvent(kHookPress, 160, 160, 2.0);
        EXPECT_EQ(r->marks().count(), c.marks);
        // The element is looked up once even when no mark is wanted, because the group stores it
        // as well.
        EXPECT_EQ(f.queries, 1);
        if (c.autoMark && c.found) {
            // Templates are asked for by the role's number less one.
            EXPECT_EQ(askedGroup, role::PushButton - 1);
        }
        if (!c.found) {
            EXPECT_EQ(r->cursor().groups()[0].role, -1);
            EXPECT_EQ(r->cursor().groups()[0].elementRect, PixelRect{});
        }
    }
}

TEST(CursorRecorder, FinishDropsShortMotionsAndTheTrayClick) {
    Fixture f;
    auto r = f.make();
    // Set after make(), which would put the usual name back.
    f.element.name = kTrayIconHint;
    r->handleEvent(kHookMove, 150, 150, 1.0);
    r->handleEvent(kHookMove, 155, 150, 2.0);
    // A two-point group, then a click on the own tray icon.
    r->handleEvent(kHookMove, 160, 160, 30.0);
    r->handleEvent(kHookPress, 160, 160, 31.0);
    r->handleEvent(kHookRelease, 160, 160, 31.5);
    ASSERT_EQ(r->marks().count(), 1);
    EXPECT_EQ(r->cursor().groupCount(), 2);
    r->finish();
    // The mark with the tray hint is removed, although its click group stays. The group that goes
    // is the first one, a motion of just two points.
    EXPECT_EQ(r->marks().count(), 0);
    ASSERT_EQ(r->cursor().groupCount(), 1);
    EXPECT_EQ(r->cursor().groups()[0].clickKind, kRecClickSingle);
}

TEST(CursorRecorder, ClipAndRoleRules) {
    const QRect area(100, 100, 400, 300);
    EXPECT_EQ(clipToCaptureRect(QRect(), area), PixelRect{});
    // A rectangle that covers the whole area is stored as empty, just like one that lies outside
    // it.
    EXPECT_EQ(clipToCaptureRect(QRect(0, 0, 2000, 2000), area), PixelRect{});
    // The left edge is clipped from -50 to 0, and the right edge is 50 + 100 - 100 = 50.
    EXPECT_EQ(clipToCaptureRect(QRect(50, 150, 100, 20), area), (PixelRect{0, 50, 50, 70}));
    EXPECT_EQ(clipToCaptureRect(QRect(600, 150, 10, 10), area), PixelRect{});

    // A state of -1 means that none is known. It has all bits set, so a plain mask test would turn
    // Text into Link. A role of -1 stays as it is, while NoRole becomes a push button.
    struct Case {
        int role, state, stored;
    } cases[] = {{role::Text, state::Linked, role::Link},
                 {role::Text, 0, role::Text},
                 {role::Text, -1, role::Text},
                 {role::NoRole, 0, role::PushButton},
                 {role::SplitButton, 0, role::PushButton},
                 {role::CheckButton, 0, role::CheckButton},
                 {-1, -1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(normaliseRecordedRole(c.role, c.state), c.stored) << c.role;
}

} // namespace
} // namespace sc
