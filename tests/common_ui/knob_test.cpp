// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/knob.h"
#include "qt_test_app.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace sc {
namespace {

// Drives a 40 x 40 knob, made afresh for each test, through setters, keys and mouse events, and
// checks the position that results. The points in the tests are widget coordinates, so their
// expected positions depend on the size set up here. Positions run from 0 at the bottom over 90 at
// the left and 180 at the top to 360.
class Knob : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before the first widget is made.
        test::ensureWidgetsApplication();
        knob = std::make_unique<TKnob>();
        knob->resize(40, 40);
    }
    std::unique_ptr<TKnob> knob;
};

TEST_F(Knob, MinSitsAtTheBottomAndTheValueGrowsClockwise) {
    struct Case {
        QPoint point;
        int position;
    };
    for (const Case& c :
         {Case{{20, 2}, 180}, Case{{2, 20}, 90}, Case{{38, 20}, 270}, Case{{20, 39}, 0}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(knob->angleToPosition(knob->pointAngle(c.point)), c.position);
    }
    // Just right of the bottom is nearly a full turn.
    EXPECT_NEAR(knob->angleToPosition(knob->pointAngle({21, 39})), 359, 3);
    knob->setPosition(90);
    // angle() has another zero than the position: 90, at the left, reads as 180 here, so the two
    // must not be interchanged.
    EXPECT_EQ(knob->angle(), 180) << "90 points left";
    knob->setPosition(400);
    EXPECT_EQ(knob->position(), 360) << "kept in the range";
}

TEST_F(Knob, KeysStepAndJump) {
    knob->setPosition(100);
    QTest::keyClick(knob.get(), Qt::Key_PageUp);
    EXPECT_EQ(knob->position(), 110);
    QTest::keyClick(knob.get(), Qt::Key_Down);
    EXPECT_EQ(knob->position(), 109);
    QTest::keyClick(knob.get(), Qt::Key_End);
    EXPECT_EQ(knob->position(), 360);
    QTest::keyClick(knob.get(), Qt::Key_Up);
    EXPECT_EQ(knob->position(), 360) << "Up at Max stays";
    QTest::keyClick(knob.get(), Qt::Key_Home);
    EXPECT_EQ(knob->position(), 0);
}

TEST_F(Knob, ADragSetsThePositionAndHoveringOnlyTheLabel) {
    QLabel label;
    knob->setPositionLabel(&label);
    knob->setText(QString(QChar(0x00B0)));
    knob->setPosition(10);
    QMouseEvent hover(QEvent::MouseMove, QPointF(20, 2), QPointF(20, 2), Qt::NoButton, Qt::NoButton,
                      {});
    QApplication::sendEvent(knob.get(), &hover);
    // A move with no button held changes the label alone: it shows 180, the point under the mouse,
    // while the position stays 10.
    EXPECT_EQ(knob->position(), 10);
    EXPECT_EQ(label.text(), QString("180 ") + QChar(0x00B0));
    QSignalSpy changes(knob.get(), &TKnob::changed);
    QTest::mousePress(knob.get(), Qt::LeftButton, {}, {20, 2});
    EXPECT_EQ(knob->position(), 180);
    QTest::mouseRelease(knob.get(), Qt::LeftButton, {}, {20, 2});
    EXPECT_EQ(knob->position(), 180);
    EXPECT_GE(changes.count(), 1);
}

TEST_F(Knob, ASpringLoadedKnobReturnsToZero) {
    knob->setSpringLoaded(true);
    QSignalSpy changes(knob.get(), &TKnob::changed);
    QTest::mousePress(knob.get(), Qt::LeftButton, {}, {2, 20});
    EXPECT_EQ(knob->position(), 90);
    QTest::mouseRelease(knob.get(), Qt::LeftButton, {}, {2, 20});
    EXPECT_EQ(knob->position(), 0);
    // One signal for the press (0 to 90) and one for the return on release (90 to 0).
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(Knob, EqualMinAndMaxMapEveryAngleToMin) {
    // An empty range leaves nothing to divide a turn by, so the step is 0 and an angle such as 123
    // still gives 5.
    knob->setParams(5, 5, 5);
    EXPECT_EQ(knob->step(), 0.0);
    EXPECT_EQ(knob->angleToPosition(123), 5);
}

} // namespace
} // namespace sc
