// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/click_zone.h"

#include "common/program_settings.h"
#include "objects/balloon.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "interactive_test_support.h"
#include "objects_test_support.h"
#include "swf_check.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::SceneFixture;

// Shared base for the zone tests. The scene fixture supplies the slide, the object registry and a
// working folder, and a test starts from newZone() or from a record built by zoneRecord(). Tests
// hold plain pointers to objects that live in the slide, so a loop that makes several zones takes
// each one off with deleteFromSlide().
struct ClickZoneTest : SceneFixture {
    TKClickZone* newZone() {
        auto* z = TKBase::construct<TKClickZone>(*slide);
        z->setNumber(1);
        return z;
    }
};

TEST_F(ClickZoneTest, NewZoneLastsTwentyFourFramesWithoutTransitions) {
    TKClickZone* z = newZone();
    // Both ends of the frame range belong to the zone, hence the + 1: frames 1 to 24 make 24
    // frames, although the difference is 23.
    EXPECT_EQ(z->endFrame() - z->startFrame() + 1, 24);
    EXPECT_EQ(z->hasTransitions(), 0);
    EXPECT_EQ(z->hasEvents(), 1);
    EXPECT_TRUE(z->handCursor());
    EXPECT_EQ(z->clickKind(), TKClickZone::kClick);
    // The expected look is read from the program settings and not written as numbers, so the test
    // still holds when a default there changes.
    const TProgramSettings& s = test::testContext().settings();
    EXPECT_EQ(z->fillColor(), s.clickZoneFillColour());
    EXPECT_EQ(z->opacity(), s.clickZoneOpacity());
    EXPECT_EQ(z->lineSize(), s.clickZoneLineSize());
}

// ---- Picture ----------------------------------------------------------------------------------

TEST_F(ClickZoneTest, PictureWithoutBorderHasADottedFrameAndDiagonalHatching) {
    // Line size 0 asks for no border, so the red passed as border colour must not matter; the edge
    // gets the black and white dots instead.
    const QImage p = drawClickZonePicture(40, 20, 0xFF00FF00u, 51, 0xFFFF0000u, 0);
    ASSERT_EQ(p.size(), QSize(40, 20));
    // Four black dots and one white round the edge, from the top-left corner.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(p.pixel(x, 0), x % 5 == 4 ? 0xFFFFFFFFu : 0xFF000000u) << x;
    // Either alpha passes here: 130 belongs to a hatch dot and 51 is the opacity handed to the
    // drawing. The checks below pin down which pixels are which.
    EXPECT_EQ(qAlpha(p.pixel(10, 10)) == 130 || qAlpha(p.pixel(10, 10)) == 51, true);
    // Row 3 has its dot at x = 3 + 4, the next row one further left.
    const QRgb hatch = qRgba(0, 0x7F, 0, 130);
    // The three dots checked have x + y = 10, 10 and 15: moving down a row shifts a dot one to the
    // left, and dots in a row are 5 apart.
    EXPECT_EQ(p.pixel(7, 3), hatch);
    EXPECT_EQ(p.pixel(6, 4), hatch);
    EXPECT_EQ(p.pixel(12, 3), hatch);
    // Here x + y = 11, between two dots, so the plain fill colour shows with the opacity that was
    // passed in.
    EXPECT_EQ(p.pixel(8, 3), qRgba(0, 0xFF, 0, 51));
    // Nothing in the last four rows and columns inside the frame.
    for (int x = 1; x < 39; ++x)
        EXPECT_NE(p.pixel(x, 16), hatch) << x;
}

TEST_F(ClickZoneTest, BorderLiesOnePixelInsideTheTransparentEdge) {
    // With line size 2 the columns from the left are: 0 transparent, 1 and 2 border, 3 and on
    // fill. On the far side the border ends at 30 - 2 = 28.
    const QImage p = drawClickZonePicture(30, 30, 0xFF00FF00u, 200, 0xFFFF0000u, 2);
    EXPECT_EQ(qAlpha(p.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(p.pixel(15, 29)), 0);
    EXPECT_EQ(p.pixel(1, 15), 0xFFFF0000u);
    EXPECT_EQ(p.pixel(2, 15), 0xFFFF0000u);
    EXPECT_EQ(p.pixel(3, 15), qRgba(0, 0xFF, 0, 200));
    EXPECT_EQ(p.pixel(28, 28), 0xFFFF0000u);
}

// ---- Record -----------------------------------------------------------------------------------

// A zone record in the layout of `version` with values unlike the defaults.
TKStream zoneRecord(int version) {
    // The order of the writes below is the record layout itself. Moving one shifts the fields
    // after it and the reader takes them for something else.
    TKStream s;
    test::writeBaseRecord(s, kKindClickZone, version);
    // Versions are written as major times ten plus minor, so 40 means 4.0 and 110 means 11.0.
    if (version >= 40)
        s.writeByte(0); // no hand cursor
    if (version >= 41) {
        // The stream takes signed integers; the cast keeps the 32 bits of the colour, whose top
        // byte would not fit a positive int32_t.
        s.writeInteger(int32_t(0xFF0000FFu));
        s.writeByte(3);
        s.writeInteger(int32_t(0xFF123456u));
        s.writeInteger(90);
    } else {
        // The first old action is the one for success and the second the one for failure. The
        // reading test relies on this order.
        test::writeOldAction(s, TKClickAction::kGoToUrl, "http://a.example/");
        test::writeOldAction(s, TKClickAction::kCloseMovie, "");
        // Numbers of the two old notes, success first. They come back as child references {note,
        // 4} and {note, 5}.
        s.writeWord(4);
        s.writeWord(5);
    }
    if (version >= 51)
        s.writeByte(TKClickZone::kRightClick);
    // Events follow the click kind byte. Event e gets code e and the text "target e", so events
    // read in the wrong order would show.
    if (version >= 41)
        for (int e = 1; e <= 3; ++e)
            test::writeEvent(s, version, uint8_t(e), "target " + std::to_string(e));
    // Splits the number again: 51 becomes 5 and 1, 110 becomes 11 and 0.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    // Writing left the position at the end; the reader has to begin at the first byte.
    s.setPosition(0);
    return s;
}

TEST_F(ClickZoneTest, RecordsOfEachVersionReadTheirFieldsAndKeepTheRest) {
    const TProgramSettings& settings = test::testContext().settings();
    // The versions lie on both sides of each change in the layout: 39 and 40 for the hand cursor,
    // 40 and 41 for the colours and events, 50 and 51 for the click kind. 110 stands for later
    // records.
    for (int version : {39, 40, 41, 50, 51, 110}) {
        SCOPED_TRACE(version);
        TKStream s = zoneRecord(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // The reader must use up the record exactly. A byte left over would mean that it misjudged
        // the layout of this version.
        EXPECT_EQ(s.remaining(), 0);
        auto* z = dynamic_cast<TKClickZone*>(r.object);
        ASSERT_TRUE(z);
        // From 40 on the record says 0. Version 39 has no such byte, so the zone keeps its
        // default, which is true.
        EXPECT_EQ(z->handCursor(), version < 40);
        EXPECT_EQ(z->clickKind(), version >= 51 ? TKClickZone::kRightClick : TKClickZone::kClick);
        if (version >= 41) {
            EXPECT_EQ(z->borderColor(), 0xFF0000FFu);
            EXPECT_EQ(z->lineSize(), 3);
            EXPECT_EQ(z->fillColor(), 0xFF123456u);
            EXPECT_EQ(z->opacity(), 90);
            for (int e = 1; e <= 3; ++e) {
                EXPECT_EQ(z->event(e).action.code, e);
                EXPECT_EQ(z->event(e).action.text, "target " + std::to_string(e));
            }
            // The new layout was written without children, so no reference to an old note may turn
            // up.
            EXPECT_TRUE(z->eventChildRefs(kEventSuccess).empty());
        } else {
            // Old records: the colours keep their defaults, no line, no fill;
            // the two actions and notes become events 1 and 2.
            EXPECT_EQ(z->fillColor(), settings.clickZoneFillColour());
            EXPECT_EQ(z->lineSize(), 0);
            EXPECT_EQ(z->opacity(), 0);
            EXPECT_EQ(z->event(kEventSuccess).action.code, TKClickAction::kGoToUrl);
            EXPECT_EQ(z->event(kEventSuccess).action.text, "http://a.example/");
            EXPECT_EQ(z->event(kEventFailure).action.code, TKClickAction::kCloseMovie);
            EXPECT_EQ(z->eventChildRefs(kEventSuccess),
                      (std::vector<TKEventChildRef>{{kKindNote, 4}}));
            EXPECT_EQ(z->eventChildRefs(kEventFailure),
                      (std::vector<TKEventChildRef>{{kKindNote, 5}}));
        }
        // Takes the zone away so that the next version is read into a slide without it.
        z->deleteFromSlide();
    }
}

TEST_F(ClickZoneTest, SavedRecordReadsBackTheSame) {
    TKClickZone* z = newZone();
    // Four different distances from zero, so two sides swapped in saving or reading would be
    // noticed.
    z->setBounds({-40, -20, 60, 30});
    z->setHandCursor(false);
    z->setBorderColor(0xFF112233u);
    z->setLineSize(4);
    z->setFillColor(0xFF445566u);
    z->setOpacity(77);
    z->setClickKind(TKClickZone::kDoubleClick);
    TKClickAction go;
    go.code = TKClickAction::kGoToScene;
    go.sceneNumber = 2;
    go.text = "10001";
    z->setEventAction(go, kEventSuccess);
    // The same action object is filled again: the scene number 2 from the first use stays in it
    // beside the new code, text and value.
    go.code = TKClickAction::kJavaScript;
    go.text = "alert(1);\nalert(2);";
    go.value = 3;
    z->setEventAction(go, kEventFailure);

    TKStream s;
    ASSERT_TRUE(z->saveToStream(s, false));
    s.setPosition(0);
    // Reading into another slide keeps the result apart from the zone that was saved.
    auto other = newSlide(4);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    auto* c = dynamic_cast<TKClickZone*>(r.object);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->bounds(), z->bounds());
    EXPECT_FALSE(c->handCursor());
    EXPECT_EQ(c->borderColor(), 0xFF112233u);
    EXPECT_EQ(c->lineSize(), 4);
    EXPECT_EQ(c->fillColor(), 0xFF445566u);
    EXPECT_EQ(c->opacity(), 77);
    EXPECT_EQ(c->clickKind(), TKClickZone::kDoubleClick);
    // Whole actions are compared, for all three events. The roll-over event was not touched, so
    // its default has to survive as well.
    for (int e = 1; e <= 3; ++e)
        EXPECT_EQ(c->event(e).action, z->event(e).action) << e;
    EXPECT_EQ(c->image(), z->image());
}

// An undo snapshot carries the events' children with it.
TEST_F(ClickZoneTest, SnapshotBringsBackTheEventChildren) {
    TKClickZone* z = newZone();
    auto* child = TKBase::construct<TKBalloon>(*slide);
    child->setNumber(4);
    child->setName("Well done");
    z->addEventObject(child, kEventSuccess);
    TKStream s;
    // The flag true asks for the event children too, and the reading below must pass the same
    // value to match the layout.
    ASSERT_TRUE(z->saveToStream(s, true));
    s.setPosition(0);
    auto other = newSlide(5);
    const TKObjectReadResult r = owner.registry.readObject(s, *other, true);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    auto* copy = dynamic_cast<TKClickZone*>(r.object);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->event(kEventSuccess).children.size(), 1u);
    EXPECT_EQ(copy->event(kEventSuccess).children[0]->name(), "Well done");
    // The child has to point to the zone that was just read and not to the one it was saved from.
    EXPECT_EQ(copy->event(kEventSuccess).children[0]->eventOwner(), copy);
}

TEST_F(ClickZoneTest, DamagedRecordIsReportedAndLeavesNoObject) {
    TKStream whole = zoneRecord(110);
    const int64_t size = whole.size();
    // The cuts take away the last byte, 30 bytes and 100 bytes, so that reading breaks off at
    // different depths of the record.
    for (int64_t cut : {size - 1, size - 30, size - 100}) {
        TKStream s;
        s.setBytes(std::vector<uint8_t>(whole.bytes().begin(), whole.bytes().begin() + cut));
        // The new stream is given only the bytes, so the version 11.0 has to be set again before
        // reading.
        s.setVersion(11, 0);
        // The count taken before the reading shows whether a half-read zone stayed behind in the
        // slide.
        const int before = slide->layers().count();
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        EXPECT_EQ(r.status, TKObjectReadStatus::Failed) << cut;
        EXPECT_EQ(slide->layers().count(), before) << cut;
    }
}

TEST_F(ClickZoneTest, CloneCopiesFieldsAndEvents) {
    TKClickZone* z = newZone();
    z->setBounds({0, 0, 50, 40});
    z->setLineSize(2);
    z->setOpacity(120);
    z->setClickKind(TKClickZone::kRightClick);
    TKClickAction url;
    url.code = TKClickAction::kGoToUrl;
    url.text = "https://b.example/";
    // The action sits on the roll-over event, the one that neither old records nor the tests of
    // saving fill.
    z->setEventAction(url, kEventRollOver);
    auto* c = dynamic_cast<TKClickZone*>(z->clone(*slide));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->lineSize(), 2);
    EXPECT_EQ(c->opacity(), 120);
    EXPECT_EQ(c->clickKind(), TKClickZone::kRightClick);
    EXPECT_EQ(c->event(kEventRollOver).action, url);
    EXPECT_EQ(c->image(), z->image());
}

// ---- Movie ------------------------------------------------------------------------------------

// Which sprite of the zone's pair holds which named placements.
TEST_F(ClickZoneTest, MovieSpritesHoldTheHitAreasOnTheSideTheZoneFollows) {
    struct Case {
        bool attached;
        bool failureUsed;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.attached) + std::to_string(c.failureUsed));
        TKClickZone* z = newZone();
        z->setBounds({-50, -20, 50, 20});
        z->setStartFrame(1);
        z->setEndFrame(24);
        z->setAttached(c.attached);
        // The failure action is cleared first, so the error area can appear only in the cases that
        // set an action below.
        TKClickAction none;
        none.code = TKClickAction::kNone;
        z->setEventAction(none, kEventFailure);
        if (c.failureUsed) {
            TKClickAction close;
            close.code = TKClickAction::kCloseMovie;
            z->setEventAction(close, kEventFailure);
        }
        const test::ParsedMovie m = test::writeObjectMovie(*z, dir / "zone.swf");
        ASSERT_TRUE(m.accepted) << m.output;
        const std::vector<const test::ParsedSprite*> zones = m.spritesOfClass("scclickzone");
        // A zone is written as two sprites of the same class, taken here in the order in which
        // they stand in the movie.
        ASSERT_EQ(zones.size(), 2u) << m.output;
        const test::ParsedSprite& s1 = *zones[0];
        const test::ParsedSprite& s2 = *zones[1];
        // An attached zone has its hit areas in the second sprite, a free one in the first.
        const test::ParsedSprite& shapes = c.attached ? s2 : s1;
        const test::ParsedSprite& other = c.attached ? s1 : s2;
        EXPECT_TRUE(shapes.places("czshape"));
        EXPECT_TRUE(shapes.places("czsuccess"));
        // The success area is placed in both sprites. The shape and the error area belong to one
        // side alone.
        EXPECT_TRUE(other.places("czsuccess"));
        EXPECT_FALSE(other.places("czshape"));
        EXPECT_EQ(shapes.places("czerror"), c.failureUsed);
        EXPECT_FALSE(other.places("czerror"));
        // hand, kind, six transform fields, own id, twin id.
        EXPECT_EQ(s1.label, "1$p$0$p$0$p$0$p$0$p$0$p$1000000$p$1000000$p$" + std::to_string(s1.id) +
                                "$p$" + std::to_string(s2.id) + "$sc$");
        // The count stays at six in every case, also where the failure event has no action.
        EXPECT_EQ(m.spritesOfClass("scevent").size(), 6u);
        EXPECT_EQ(s1.frames, 2);
        z->deleteFromSlide();
    }
}

} // namespace
} // namespace sc
