// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters_ui_support.h"
#include "timeline/timeline_editor.h"
#include "timeline/ui/character_tracks_painter.h"
#include "timeline/ui/timeline_frame.h"
#include "timeline/ui/timeline_painter.h"

#include <QAction>
#include <QMenu>

using namespace sc;

namespace {

// Tests how a character's tracks are laid out, painted and operated in the timeline. The fixture
// binds a scene of 300 frames to a timeline at zoom 2, so an item's x positions are twice its
// frame numbers. Geometry and colours are checked on that timeline, the colours by painting it
// into an image and reading single pixels. The last test builds a timeline frame of its own for
// presses and menus.
class CharacterTracks : public test::CharacterScenes {
protected:
    void SetUp() override {
        CharacterScenes::SetUp();
        c = &bindScene(addScene(300));
        timeline.setZoom(2);
        timeline.setBodySize(700, 300);
        timeline.setPlayhead(1);
    }
    // Paints the current state into a new image with an editor made for this call, so a test has
    // to call it again after each change.
    QImage paint() {
        QImage body(700, 300, QImage::Format_ARGB32);
        TKTimelineEditor editor(timeline);
        TKTimelinePainter(timeline, editor).paint(body);
        return body;
    }
    // QColor made from a pixel value ignores its alpha, so the result compares equal to an opaque
    // colour.
    static QColor at(const QImage& body, int x, int y) { return QColor(body.pixel(x, y)); }
    TKCharacter* c = nullptr;
};

} // namespace

TEST_F(CharacterTracks, RowsLieUnderTheTransformationTrack) {
    // Without points the eyes row starts at 55; rows are 21 px apart.
    EXPECT_EQ(characterRowTop(timeline, kTrackEyes), 55);
    EXPECT_EQ(characterRowBottom(timeline, kTrackEyes), 73);
    EXPECT_EQ(characterRowTop(timeline, kTrackHead), 76);
    EXPECT_EQ(characterRowTop(timeline, kTrackSpeech), 97);
    // The fourth row starts at 55 + 3 x 21 = 118 and, like the others, ends 18 below its top.
    EXPECT_EQ(characterRowBottom(timeline, kTrackAnimations), 136);
    // Items run from start x zoom to end x zoom, less the scroll.
    EXPECT_EQ(characterItemRect(timeline, kTrackHead, 10, 40, false),
              QRect(QPoint(20, 76), QPoint(80, 94)));
    timeline.setScrollPos(5);
    // The scroll counts in frames, not pixels: (10 - 5) x 2 = 10.
    EXPECT_EQ(characterItemRect(timeline, kTrackHead, 10, 40, true).left(), 10);
    // No insert length is set on the eyes track, so there is no span to show.
    EXPECT_TRUE(characterSpanRect(timeline, kTrackEyes).isEmpty());
}

TEST_F(CharacterTracks, ItemsHoldsAndSpansArePainted) {
    TKCharacterEyes* eyes = c->eyesTrack().add();
    eyes->start = 10;
    eyes->end = 40;
    // Frames 10 to 40 need 31 samples. They are all zero, so the eyes end at rest and the track
    // stays empty after the bar.
    eyes->setSamples(std::vector<TKCharacterEyes::Sample>(31, {0.0f, 0.0f}));
    TKCharacterHead* head = c->headTrack().add();
    head->start = 20;
    head->end = 50;
    // The last sample is not at rest: the head holds it to the scene's end.
    head->setSamples(std::vector<TKCharacterHead::Sample>(31, {5.0f, 5.0f, 0.0f, 0.0f}));
    head->selected = true;
    QImage body = paint();
    EXPECT_EQ(at(body, 75, 64), QColor(0, 138, 138)); // eyes bar
    EXPECT_NE(at(body, 90, 64), QColor(0, 138, 138)); // past its end: no hold
    // The head item covers x 40 to 100, so 95 is still on the bar, while 300 further down is well
    // past it.
    EXPECT_EQ(at(body, 95, 85), QColor(0, 105, 155)); // the selected head bar
    const QColor hold = at(body, 300, 85);            // its hold band
    EXPECT_GT(hold.green(), 200);
    EXPECT_GT(hold.blue(), 200);
    // The span of a tab at the playhead, red under a replace question.
    timeline.setPlayhead(100);
    c->eyesTrack().insertLength = 30;
    body = paint();
    const QRect span = characterSpanRect(timeline, kTrackEyes);
    // 30 frames at zoom 2 make the span 60 pixels wide, from 199 to 259, with the playhead at 100
    // x 2 = 200. The pixel read below, at x 230, lies near its middle.
    EXPECT_EQ(span, QRect(QPoint(199, 55), QPoint(259, 73)));
    const QColor plain = at(body, 230, 64);
    c->eyesTrack().replaceWarning = true;
    body = paint();
    const QColor warned = at(body, 230, 64);
    // Compared with the plain span and not with a fixed colour, so the check asks for a clear
    // shift to red and leaves the exact shade open.
    EXPECT_GT(warned.red(), plain.red() + 30);
    EXPECT_LT(warned.green(), plain.green() - 30);
}

TEST_F(CharacterTracks, AnimationGlyphsFollowTheKind) {
    TKTimelineCharacter::Bar walk;
    walk.kind = 2;
    // Only the walk, kind 2, has two pictures, one for each direction.
    walk.walksLeft = true;
    EXPECT_EQ(characterGlyph(kTrackAnimations, walk), 21);
    walk.walksLeft = false;
    EXPECT_EQ(characterGlyph(kTrackAnimations, walk), 22);
    // Indexed by the kind: 0 has no picture, and 2 gives 22 because a new bar does not walk left.
    const int want[] = {-1, 20, 22, 23, 24, 25, 26};
    for (uint8_t kind = 0; kind <= 6; ++kind) {
        TKTimelineCharacter::Bar b;
        b.kind = kind;
        EXPECT_EQ(characterGlyph(kTrackAnimations, b), want[kind]) << int(kind);
    }
    EXPECT_EQ(characterGlyph(kTrackEyes, {}), 18);
    EXPECT_EQ(characterGlyph(kTrackHead, {}), 19);
    EXPECT_FALSE(characterGlyphImage(21).isNull());
}

TEST_F(CharacterTracks, PressesSelectItemsAndTheirMenusDelete) {
    TKTimelineFrame frame;
    frame.resize(900, 400);
    // The binding joins the scene to this frame's own timeline, apart from the fixture's. It is
    // detached at the end, while both still exist.
    auto view = std::make_unique<TKSceneTimelineBinding>(c->slide());
    view->attach(frame.timeline());
    for (int32_t start : {10, 60, 110}) {
        TKCharacterEyes* e = c->eyesTrack().add();
        e->start = start;
        e->end = start + 30;
        e->setSamples(std::vector<TKCharacterEyes::Sample>(31, {0.0f, 0.0f}));
    }
    TKTimeline& t = frame.timeline();
    t.setZoom(2);
    int track = -1;
    // The items start at x 20, 120 and 220 and are 60 wide, so x 140 hits the second one. At y 50
    // the point is above the eyes row, which starts at 55.
    EXPECT_EQ(frame.characterItemAt(QPoint(140, 64), track), 1);
    EXPECT_EQ(track, kTrackEyes);
    EXPECT_EQ(frame.characterItemAt(QPoint(140, 50), track), -1);

    int clicked = -1;
    // Packs track and index into one number, so a single comparison checks both.
    QObject::connect(&frame, &TKTimelineFrame::characterItemClicked,
                     [&](int k, int index, bool) { clicked = k * 10 + index; });
    ASSERT_TRUE(frame.pressCharacterItem(QPoint(140, 64), false, false, {}));
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(c->eyesTrack().getItem(1)->selected);
    EXPECT_FALSE(c->eyesTrack().getItem(0)->selected);
    // The press also moves the playhead to the start of the item it selected.
    EXPECT_EQ(t.getPlayhead(), 60);

    std::unique_ptr<QMenu> menu(frame.characterMenu(kTrackEyes, 1, nullptr));
    EXPECT_EQ(menu->objectName(), QStringLiteral("ppmCharacterEye"));
    menu->findChild<QAction*>(QStringLiteral("itDeleteFromHereToEnd"))->trigger();
    // Deleting from the second item to the end takes the third with it; the one before stays.
    ASSERT_EQ(c->eyesTrack().count(), 1);
    EXPECT_EQ(c->eyesTrack().getItem(0)->start, 10);
    // A menu is built for one item index, so the first item needs a new one. reset() deletes the
    // old menu, which the test owns.
    menu.reset(frame.characterMenu(kTrackEyes, 0, nullptr));
    menu->findChild<QAction*>(QStringLiteral("itDelete"))->trigger();
    EXPECT_EQ(c->eyesTrack().count(), 0);
    view->detach();
}
