// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/typed_stream.h"
#include "model/key_strokes_collection.h"
#include "model/timeline_marks.h"
#include "slide_test_support.h"
#include "test_support.h"

#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TestOwner;
using test::TestShape;
using test::written;

// Checks how a scene is written to a stream and read back, for the current layout, for older
// stream versions and for undo snapshots. Records are either produced by saving a filled scene or
// put together field by field, then loaded into a fresh slide whose fields, files and unread bytes
// are compared. A record is a fixed part followed by object records, and many tests build on that
// by appending bytes to a saved scene. A snapshot also moves the scene's data files aside while
// saving and back while loading, so those tests save first, rewind and then load. Damaged records
// must fail with a message.
std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// Saves into a new stream and returns its bytes. With snapshot set, saving also moves the scene's
// files away, so the default leaves the folder alone.
std::vector<uint8_t> saved(TKSlide& slide, bool snapshot = false) {
    TKStream s;
    std::string why;
    EXPECT_TRUE(test::isOk(slide.saveToStream(s, snapshot)));
    return s.bytes();
}

// A scene with every stored field away from its default.
void fillScene(TKSlide& slide) {
    slide.setName("Intro");
    slide.setNumber(3);
    slide.setIncluded(false);
    slide.setNote("a note");
    slide.setTransition("wipe", 2, 12);
    TKClickAction end;
    end.code = TKClickAction::kGoToScene;
    end.sceneNumber = 5;
    end.value = TKClickAction::kSceneEndMark;
    slide.setEndAction(end);
    slide.setCurrentFrame(7);
    slide.setViewLocked(true);
    slide.setRotation(10, -20, 30.5f);
    slide.setScale(1.5f);
    slide.setOpacity(200);
    slide.setOffset(4, -5);
    slide.setBorder(true);
    slide.setBorderWidth(3);
    slide.setBorderColor(0xFF112233);
    slide.setBorderPadding(4);
    slide.setReflection(true);
    slide.keystrokes().setMute(true);
    slide.keystrokes().add()->setFrames(5, 20);
    slide.marks().addMark("Here", 40);
    slide.transformation().add(30, 10, TKViewTransform{});
    // The clip is set up while this function still owns it. Moving it into the scene at the end
    // gives up that ownership.
    auto clip = createSceneClip(slide);
    clip->setName("Voice Over");
    clip->setIndex(1);
    clip->setDuration(70000); // stored as its low 16 bits
    clip->setFrames(2, 95);
    slide.addAudioClip(std::move(clip));
}

// The scene's own fields are written out by hand here, while nested blocks come from their own
// writers. The test therefore pins the order and width of the scene's fields, and a change inside
// a nested block does not break it.
TEST(SlideRecord, WritesTheRecordByteForByte) {
    TestOwner owner;
    TKSlide slide(owner);
    fillScene(slide);
    auto* shape = TKBase::construct<TestShape>(slide);
    shape->setEndFrame(50);

    Bytes e;
    // Record tag, name, number, the included flag, note, then the transition with its option and
    // duration.
    e.u8(0).str("Intro").u16(3).u8(0).str("a note").str("wipe").u8(2).i32(12);
    // One clip follows its 16-bit count. Its duration of 70000 does not fit 16 bits and is stored
    // as 70000 - 65536 = 4464.
    e.u16(1).str("Voice Over").u16(1).u16(70000 - 65536).i32(2).i32(95).i32(1).u8(0);
    test::raw(e, written([&](TKStream& s) { slide.endAction().saveToStream(s); }));
    test::raw(e, written([&](TKStream& s) { slide.frames().writeIndex(s); }));
    test::raw(e, written([&](TKStream& s) { slide.cursors().saveToStream(s); }));
    test::raw(e, written([&](TKStream& s) { slide.marks().saveToStream(s); }));
    // The playhead stands between the marks and the transformation points.
    e.i32(7);
    test::raw(e, written([&](TKStream& s) { slide.transformation().saveToStream(s); }));
    // The view lock comes first, then three rotations, scale, opacity and the two offsets.
    e.u8(1).real(10).real(-20).real(30.5).real(1.5).u16(200).real(4).real(-5);
    // Border flag, width, colour and padding, followed by the flags for reflection and drop
    // shadow.
    e.u8(1).i32(3).i32(int32_t(0xFF112233)).i32(4).u8(1).u8(0);
    e.u8(1).i32(1).u16(1).i32(5).i32(20).u8(0).i32(0).i32(0);
    // Objects come last and have no count in front of them; the list simply runs to the end of the
    // stream.
    test::raw(e, written([&](TKStream& s) { shape->saveToStream(s, false); }));

    const std::vector<uint8_t> bytes = saved(slide);
    // Both byte rows are printed in hex on failure, so the first differing field can be found by
    // eye.
    EXPECT_EQ(bytes, e.data) << "written:  " << hex(bytes) << "\nexpected: " << hex(e.data);
}

TEST(SlideRecord, RoundTripsEveryStoredField) {
    TestOwner owner;
    TKSlide slide(owner);
    fillScene(slide);
    const std::vector<uint8_t> first = saved(slide);

    TKSlide back(owner);
    TKStream s;
    s.setBytes(first);
    std::string why;
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, false)));
    // Nothing may be left over: a field read too narrow would show up here even if its value
    // happened to look right.
    EXPECT_EQ(s.remaining(), 0);
    EXPECT_EQ(back.name(), "Intro");
    EXPECT_EQ(back.number(), 3);
    EXPECT_FALSE(back.included());
    EXPECT_EQ(back.note(), "a note");
    EXPECT_EQ(back.transition(), "wipe");
    EXPECT_EQ(back.transitionOption(), 2);
    EXPECT_EQ(back.transitionDuration(), 12);
    EXPECT_EQ(back.endAction(), slide.endAction());
    EXPECT_EQ(back.currentFrame(), 7);
    EXPECT_TRUE(back.viewLocked());
    EXPECT_FLOAT_EQ(back.rotationZ(), 30.5f);
    EXPECT_FLOAT_EQ(back.scale(), 1.5f);
    EXPECT_EQ(back.opacity(), 200);
    EXPECT_FLOAT_EQ(back.offsetY(), -5.0f);
    EXPECT_EQ(back.borderColor(), 0xFF112233u);
    EXPECT_TRUE(back.reflection());
    EXPECT_FALSE(back.dropShadow());
    EXPECT_TRUE(back.keystrokes().mute());
    EXPECT_EQ(back.keystrokes().count(), 1);
    EXPECT_EQ(back.marks().getCount(), 1);
    EXPECT_EQ(back.transformation().count(), 1);
    ASSERT_EQ(back.audioItems().size(), 1u);
    EXPECT_EQ(back.audioItems()[0]->duration(), 70000u - 65536u);
    EXPECT_EQ(back.audioItems()[0]->endFrame(), 95);
    // The frame store is named after the scene in the working folder.
    EXPECT_EQ(back.frames().fileName(), (owner.folder / "3").string());
    // Not stored: the view rectangle keeps its default.
    EXPECT_EQ(back.viewRect(), (PixelRect{0, 0, 800, 600}));

    // Saving the loaded scene again must give the same bytes, which also covers stored fields that
    // have no check of their own above.
    EXPECT_EQ(saved(back), first);
}

// An event stores its children as kind and number, not as pointers, so loading has to find the
// matching objects again. The shapes get different numbers for that reason.
TEST(SlideRecord, RoundTripRelinksEventChildrenByKindAndNumber) {
    TestOwner owner;
    TKSlide slide(owner);
    slide.setNumber(2);
    auto* button = slide.adoptObject(std::make_unique<test::TestInteractive>(slide, kKindButton));
    auto* zone = slide.adoptObject(std::make_unique<test::TestInteractive>(slide, kKindClickZone));
    auto* a = TKBase::construct<TestShape>(slide);
    a->setNumber(1);
    auto* b = TKBase::construct<TestShape>(slide);
    b->setNumber(2);
    auto* top = TKBase::construct<TestShape>(slide);
    top->setNumber(3);
    button->addEventObject(a, 3);
    zone->addEventObject(b, 2);

    TKSlide back(owner);
    TKStream s;
    s.setBytes(saved(slide));
    std::string why;
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, false)));
    // Event children stay in the scene's object list too, so the two owners and three shapes make
    // five.
    ASSERT_EQ(back.layers().count(), 5);
    TKBase* backButton = back.layers().getItem(0);
    TKBase* backZone = back.layers().getItem(1);
    ASSERT_EQ(backButton->event(3).children.size(), 1u);
    // The event must point at the very object in the list and not at a second copy of it.
    EXPECT_EQ(backButton->event(3).children[0], back.layers().getItem(2));
    ASSERT_EQ(backZone->event(2).children.size(), 1u);
    EXPECT_EQ(backZone->event(2).children[0]->number(), 2);
    // The shape that was in no event must not pick up an owner while the links are restored.
    EXPECT_EQ(back.layers().getItem(4)->eventOwner(), nullptr);
    EXPECT_TRUE(test::isOk(back.checkConsistency()));
}

// A record in the layout of stream version v, with the values the tests
// below expect back. Sub-blocks are empty in the layout of that version.
Bytes gateRecord(int v) {
    Bytes b;
    b.u8(0).str("Old").u16(4).u8(1);
    if (v >= 40)
        b.str("note");
    // Until version 79 the mute flag follows the note. From 80 on it is part of the key-stroke
    // block at the end of this record.
    if (v >= 40 && v < 80)
        b.u8(1); // key-stroke mute
    if (v < 80)
        b.i32(0).u8(2).u16(180).u8(0).i32(0).i32(0); // fit mode 2, opacity 180
    // Written in mixed case on purpose: the reader is expected to give the name back in lower
    // case.
    b.str("Cross FADE").u8(1).i32(9);
    if (v >= 40)
        b.u16(0); // no clips
    else
        b.i32(0).u16(0).u16(0); // no old narration
    // Before version 60 the length is stored as such. Later it follows from the frame index, where
    // 59 extra frames also make a length of 60.
    if (v < 60)
        b.u16(60).i32(0); // old length, no stop frames
    if (v >= 51)
        b.u8(TKClickAction::kGoToUrl).u16(0).str("http://a").u8(2).i32(0);
    if (v >= 60) {
        b.i32(2);
        // From version 100 the frame index has one more byte at two places, here and after the
        // record count.
        if (v >= 100)
            b.u8(1);
        b.i32(59).i32(0); // extra frames, no records
        if (v >= 100)
            b.u8(0);
        b.i32(0).i32(0); // cursor: no pictures, no motions
        b.i32(0);        // marks
        b.i32(7);        // playhead
    }
    if (v >= 65) {
        // Versions 65 to 79 have a byte in front of the number of transformation points.
        if (v < 80)
            b.u8(0);
        b.i32(0);
    }
    // From version 80 the view settings are stored one by one and replace the fit mode and opacity
    // written earlier for older versions.
    if (v >= 80) {
        b.u8(1).real(10).real(20).real(30).real(2).u16(180).real(4).real(-5);
        b.u8(1).i32(3).i32(int32_t(0xFF112233)).i32(4).u8(0).u8(1);
        b.u8(1).i32(0); // key strokes: muted, none
    }
    return b;
}

TEST(SlideRecord, ReadsEveryVersionGate) {
    // The pairs 39/40, 50/51, 59/60, 64/65 and 79/80 lie on both sides of a gate. 100 is the first
    // version with the additional frame index bytes, and 31 and 110 are the ends of the tested
    // range.
    for (int v : {31, 39, 40, 50, 51, 59, 60, 64, 65, 79, 80, 100, 110}) {
        SCOPED_TRACE("version " + std::to_string(v));
        test::TempDir dir;
        TestOwner owner;
        owner.folder = dir.path();
        TKSlide slide(owner);
        TKStream s = gateRecord(v).stream(v);
        std::string why;
        ASSERT_TRUE(test::isOk(slide.loadFromStream(s, false)));
        // A gate placed one version too early or too late reads too much or too little and leaves
        // the stream at the wrong position.
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_EQ(slide.name(), "Old");
        EXPECT_EQ(slide.number(), 4);
        EXPECT_EQ(slide.note(), v >= 40 ? "note" : "");
        EXPECT_EQ(slide.keystrokes().mute(), v >= 40);
        EXPECT_EQ(slide.opacity(), 180);
        EXPECT_EQ(slide.transition(), "cross fade");
        EXPECT_EQ(slide.transitionDuration(), 9);
        EXPECT_EQ(slide.endAction().code,
                  v >= 51 ? TKClickAction::kGoToUrl : TKClickAction::kContinue);
        EXPECT_EQ(slide.endAction().text, v >= 51 ? "http://a" : "");
        EXPECT_EQ(slide.frames().getLength(), 60);
        // Older records have no playhead, so the scene keeps its default, frame 1.
        EXPECT_EQ(slide.currentFrame(), v >= 60 ? 7 : 1);
        EXPECT_EQ(slide.viewLocked(), v >= 80);
        EXPECT_FLOAT_EQ(slide.scale(), v >= 80 ? 2.0f : 1.0f);
        // Without a stored border the width stays at its default of 2.
        EXPECT_EQ(slide.borderWidth(), v >= 80 ? 3 : 2);
        EXPECT_EQ(slide.dropShadow(), v >= 80);
        EXPECT_TRUE(slide.audioItems().empty());
    }
}

TEST(SlideRecord, UnknownTagGivesOnlyTheDefaults) {
    TestOwner owner;
    TKSlide slide(owner);
    // The first byte is 1 where a record starts with 0. The name and number behind it are well
    // formed, so finding them empty shows that reading stopped at the tag.
    TKStream s = Bytes().u8(1).str("Name").u16(9).u8(0).stream(110);
    std::string why;
    why = slide.loadFromStream(s, false).message();
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why.find("record tag"), std::string::npos);
    EXPECT_EQ(slide.name(), "");
    EXPECT_EQ(slide.number(), 0);
}

TEST(SlideRecord, NoneTransitionLosesItsDuration) {
    TestOwner owner;
    TKSlide slide(owner);
    // The name is also put into lower case on the way, so it reads back as "(none)" and the 25
    // frames become 0.
    slide.setTransition("(None)", 0, 25);
    TKSlide back(owner);
    TKStream s;
    s.setBytes(saved(slide));
    ASSERT_TRUE(back.loadFromStream(s, false));
    EXPECT_EQ(back.transition(), "(none)");
    EXPECT_EQ(back.transitionDuration(), 0);
}

TEST(SlideRecord, ObjectListEndsAtAByteOutsideTheKinds) {
    TestOwner owner;
    TKSlide empty(owner);
    // A scene without objects saves just the fixed part, so whatever is appended to it is read as
    // the object list.
    const std::vector<uint8_t> head = saved(empty);
    struct Case {
        std::vector<uint8_t> tail;
        int64_t left; // bytes the reader must leave unread
    };
    const Case cases[] = {
        {{1, 14, 15, 16}, 0},                          // consumed, no data
        {{14, 0, 2}, 2},                               // 0 ends the list unconsumed
        {{15, 21}, 1},        {{255}, 1}, {{0x8E}, 1}, // kinds are 1..20 as peeked, whole byte
    };
    for (const Case& c : cases) {
        TKSlide slide(owner);
        std::vector<uint8_t> bytes = head;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        TKStream s;
        s.setBytes(bytes);
        std::string why;
        // Reaching such a byte ends the list without an error. How far the reader went can be told
        // from the unread bytes alone.
        EXPECT_TRUE(test::isOk(slide.loadFromStream(s, false)));
        EXPECT_EQ(s.remaining(), c.left);
        EXPECT_EQ(slide.layers().count(), 0);
    }
}

TEST(SlideRecord, StopsAtTheFirstDamagedObjectAndNamesIt) {
    TestOwner owner;
    TKSlide slide(owner);
    slide.setName("Demo");
    slide.setNumber(6);
    TKBase::construct<TestShape>(slide)->setName("Kept");
    std::vector<uint8_t> bytes = saved(slide);
    // A shape whose record stops after its kind byte and a few bytes, then a
    // whole one that must not be read.
    std::vector<uint8_t> whole = bytes;
    // Three bytes follow the kind byte, too few for a shape, so the reader runs out of data inside
    // this record.
    bytes.insert(bytes.end(), {kKindShape, 3, 0, 'a'});

    TKSlide back(owner);
    TKStream s;
    s.setBytes(bytes);
    std::string why;
    why = back.loadFromStream(s, false).message();
    EXPECT_FALSE(why.empty());
    // The message names the scene by number and name, and the object by its position counted from
    // 1: the intact shape is record 1, the damaged one record 2.
    EXPECT_NE(why.find("scene 6 (Demo)"), std::string::npos) << why;
    EXPECT_NE(why.find("object record 2"), std::string::npos) << why;
    // Objects read before the damage stay in the scene although the load reports a failure.
    ASSERT_EQ(back.layers().count(), 1);
    EXPECT_EQ(back.layers().getItem(0)->name(), "Kept");

    // A kind without a class is named too.
    whole.push_back(kKindHotkey);
    TKSlide other(owner);
    TKStream t;
    t.setBytes(whole);
    why = other.loadFromStream(t, false).message();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(other.layers().count(), 1);
}

TEST(SlideRecord, CountsAreCheckedBeforeAnythingIsMade) {
    // A clip count far beyond the bytes of the record.
    Bytes clips;
    // The record ends right after the count of 65535, so not even one clip could be read.
    clips.u8(0).str("").u16(1).u8(1).str("").str("(none)").u8(0).i32(0).u16(65535);
    // A stop-frame count far beyond the bytes (version 5.0).
    Bytes stops;
    stops.u8(0).str("").u16(1).u8(1).str("").u8(0).i32(0).u8(0).u16(255).u8(0).i32(0).i32(0);
    // The old length of 60 comes first, then a stop-frame count of 0x7FFFFFFF with no bytes behind
    // it. Making room for that many before checking would exhaust memory.
    stops.str("(none)").u8(0).i32(0).u16(0).u16(60).i32(0x7FFFFFFF);
    struct Case {
        Bytes bytes;
        int version;
        const char* message;
    };
    const Case cases[] = {{clips, 110, "audio clip count"}, {stops, 50, "stop frame count"}};
    for (const Case& c : cases) {
        TestOwner owner;
        TKSlide slide(owner);
        TKStream s = c.bytes.stream(c.version);
        std::string why;
        why = slide.loadFromStream(s, false).message();
    EXPECT_FALSE(why.empty());
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
        // A refused count must leave no clips or marks behind, not even a partly filled list.
        EXPECT_TRUE(slide.audioItems().empty());
        EXPECT_EQ(slide.marks().getCount(), 0);
    }
}

TEST(SlideRecord, TruncatedRecordsFailWithAMessage) {
    TestOwner owner;
    TKSlide full(owner);
    // fillScene adds no objects, so the whole record is the fixed part. With objects, a cut
    // between two of them would be a regular end of the list and load without an error.
    fillScene(full);
    const std::vector<uint8_t> bytes = saved(full);
    // Every cut inside the fixed part of the record must fail, never crash.
    for (size_t cut = 0; cut + 1 < bytes.size(); cut += 3) {
        TKSlide slide(owner);
        TKStream s;
        // Takes the first cut bytes. The loop ends before the full length, since the complete
        // record would load.
        s.setBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + int64_t(cut)));
        std::string why;
        why = slide.loadFromStream(s, false).message();
    EXPECT_FALSE(why.empty()) << cut;
    }
}

// Version 3.x and 5.x: narration, stop frames and the background picture
// were separate files beside the record.
Bytes oldRecord(int v, uint16_t start, uint16_t end, std::vector<int32_t> stopFrames) {
    Bytes b;
    b.u8(0).str("Old").u16(4).u8(1);
    if (v >= 40)
        b.str("").u8(0);
    b.i32(0).u8(0).u16(255).u8(0).i32(0).i32(0);
    b.str("(none)").u8(0).i32(0);
    // From version 40 there is a clip count, here 0. Before that a single narration is described
    // by its duration of 2500 and its first and last frame.
    if (v >= 40)
        b.u16(0);
    else
        b.i32(2500).u16(start).u16(end);
    // The length of 120 frames is followed by the number of stop frames and then the frames
    // themselves.
    b.u16(120).i32(int32_t(stopFrames.size()));
    for (int32_t f : stopFrames)
        b.i32(f);
    return b;
}

TEST(SlideRecord, OldNarrationBecomesAClip) {
    struct Case {
        uint16_t start;
        uint16_t end;
        bool clip;
    };
    // A start and end of 1 means that there was no narration. An end before the start, as in 5 to
    // 1, still counts as one and is carried over unchanged.
    for (const Case& c : {Case{1, 1, false}, Case{1, 76, true}, Case{5, 1, true}}) {
        test::TempDir dir;
        // The old sound is named after the scene number alone. As a clip it also gets the clip
        // index, so 4.mp3 becomes 4s1.mp3.
        test::writeFile(dir / "4.mp3", {0xFF, 0xF3, 1, 2});
        TestOwner owner;
        owner.folder = dir.path();
        TKSlide slide(owner);
        TKStream s = oldRecord(31, c.start, c.end, {}).stream(31);
        std::string why;
        ASSERT_TRUE(test::isOk(slide.loadFromStream(s, false)));
        ASSERT_EQ(slide.audioItems().size(), c.clip ? 1u : 0u);
        if (!c.clip) {
            // Without a narration in the record the sound file is left where it is.
            EXPECT_TRUE(fs::exists(dir / "4.mp3"));
            continue;
        }
        const TKSceneClip& clip = *slide.audioItems()[0];
        EXPECT_EQ(clip.name(), "Voice Over");
        EXPECT_EQ(clip.index(), 1);
        EXPECT_EQ(clip.duration(), 2500u);
        EXPECT_EQ(clip.startFrame(), c.start);
        EXPECT_EQ(clip.endFrame(), c.end);
        // The file is moved and not copied, so the old name must be gone.
        EXPECT_FALSE(fs::exists(dir / "4.mp3"));
        EXPECT_EQ(test::readFile(dir / "4s1.mp3"), (std::vector<uint8_t>{0xFF, 0xF3, 1, 2}));
    }
}

TEST(SlideRecord, OldStopFramesAndBackgroundAreConverted) {
    test::TempDir dir;
    QImage picture(32, 24, QImage::Format_ARGB32);
    picture.fill(0xFF336699);
    // The old background picture lies beside the record and is found by the scene number.
    ASSERT_TRUE(saveCompressedBitmap(picture, dir / "4.sc51"));
    TestOwner owner;
    owner.folder = dir.path();
    TKSlide slide(owner);
    TKStream s = oldRecord(50, 0, 0, {20, 21, 60}).stream(50);
    std::string why;
    ASSERT_TRUE(test::isOk(slide.loadFromStream(s, false)));

    // Last first: 60, 21, then 20 is refused next to 21.
    ASSERT_EQ(slide.marks().getCount(), 2);
    // Marks are kept in frame order, so 21 comes first although 60 was added before it.
    EXPECT_EQ(slide.marks().getMark(0)->getFrame(), 21);
    EXPECT_EQ(slide.marks().getMark(1)->getFrame(), 60);
    EXPECT_EQ(slide.marks().getMark(0)->name(), "Stop");
    EXPECT_TRUE(slide.hasStopMarkAt(60));

    // The background picture has become the one recorded frame, and its file is used up.
    ASSERT_EQ(slide.frames().count(), 1);
    EXPECT_FALSE(fs::exists(dir / "4.sc51"));
    // The stored length of 120 now consists of that first frame and 119 extra ones.
    EXPECT_EQ(slide.frames().extraFrames(), 119);
    QImage first;
    ASSERT_TRUE(slide.getChangeImage(first, 0));
    EXPECT_EQ(first.size(), picture.size());
    EXPECT_EQ(first.pixel(3, 3), 0xFF336699u);
    EXPECT_FALSE(slide.isBlank());
}

// A version 7.9 record whose recording is w x h, holding one cursor motion
// through (10, 20), with the old fit mode given.
Bytes fitRecord(uint8_t fitMode, int w, int h) {
    Bytes b;
    b.u8(0).str("Fit").u16(4).u8(1).str("").u8(0);
    // The fit mode is the byte under test; the fields around it are neutral, with an opacity of
    // 255.
    b.i32(0).u8(fitMode).u16(255).u8(0).i32(0).i32(0);
    b.str("(none)").u8(0).i32(0).u16(0);
    b.u8(1).u16(0).str("").u8(1).i32(0);
    // Frame index: one key record of w x h without a block.
    b.i32(2).i32(0).i32(1);
    b.u8(0);
    test::dbl(b, 1.0);
    b.i32(0).i32(0).i32(0).u8(1).i32(w).i32(h).i32(0);
    // Cursor: a 0 x 0 picture, one motion with one point.
    b.i32(1).i32(0).i32(0).i32(0).i32(0);
    b.i32(1).u8(0).u8(0).i32(0).i32(32).u8(0).i32(0).i32(1);
    test::dbl(b, 5.0);
    b.i32(10).i32(20).i32(0);
    b.i32(0).i32(1); // marks, playhead
    // No transformation points are stored, so the scale that the tests see can only come from the
    // fit mode.
    b.u8(0).i32(0);  // transformation points
    return b;
}

TEST(SlideRecord, OldFitModesScaleTheRecordingAndItsCursor) {
    // Traced for the point (10, 20): mode 0 adds half the free space, 10 + 160 = 170 and 20 + 120
    // = 140. Mode 1 with 320 x 160 doubles the point and adds (480 - 320) / 2 = 80 below, giving
    // (20, 120). Mode 3 scales each axis by itself, so 1280 x 480 halves x to 5 and leaves y at
    // 20.
    struct Case {
        uint8_t mode;
        int w;
        int h;
        float scale;
        int x;
        int y;
    };
    // Movie 640 x 480.
    const Case cases[] = {
        {0, 320, 240, 1.0f, 170, 140}, // centred
        {1, 320, 160, 2.0f, 20, 120},  // fitted to the width, centred vertically
        {2, 320, 240, 2.0f, 10, 20},   // unchanged
        {3, 320, 240, 2.0f, 20, 40},   // stretched
        {9, 320, 240, 2.0f, 10, 20},   // unknown modes leave the path
        {3, 1280, 480, 0.5f, 5, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        TestOwner owner;
        TKSlide slide(owner);
        TKStream s = fitRecord(c.mode, c.w, c.h).stream(79);
        std::string why;
        ASSERT_TRUE(test::isOk(slide.loadFromStream(s, false)));
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_FLOAT_EQ(slide.scale(), c.scale);
        ASSERT_EQ(slide.cursors().groupCount(), 1);
        const TKPoint* p = slide.cursors().getGroup(0)->firstPoint();
        EXPECT_EQ(p->x(), c.x);
        EXPECT_EQ(p->y(), c.y);
    }
    // Without a recorded size the cursor path goes.
    TestOwner owner;
    TKSlide slide(owner);
    // A size of 0 x 0 gives nothing to divide by, so the path cannot be scaled and is dropped.
    TKStream s = fitRecord(1, 0, 0).stream(79);
    ASSERT_TRUE(slide.loadFromStream(s, false));
    EXPECT_EQ(slide.cursors().groupCount(), 0);
}

TEST(SlideRecord, OldEventChildrenGetTheirLengthOrGo) {
    TestOwner owner;
    const TKObjectRegistry mini = test::makeMiniRegistry();
    // The owner keeps the address of the registry, so it must stay alive while the slides below
    // are loaded.
    owner.customRegistry = &mini;
    // The two versions lie on both sides of the conversion: 40 is still converted, 41 is loaded as
    // it stands.
    for (int v : {40, 41}) {
        SCOPED_TRACE("version " + std::to_string(v));
        Bytes b;
        b.u8(0).str("E").u16(4).u8(1).str("").u8(0);
        b.i32(0).u8(0).u16(255).u8(0).i32(0).i32(0);
        b.str("(none)").u8(0).i32(0).u16(0).u16(90).i32(0);
        // Zone 1: event 1 holds image 1 (shown), event 2 holds image 2 (hidden).
        b.u8(kKindClickZone).u16(1).u8(1).u8(kKindImage).u16(1).u8(1).u8(kKindImage).u16(2);
        // Shown from frame 11 to 40, both included, which is where the event length of 40 - 11 + 1
        // = 30 comes from.
        b.u8(kKindImage).u16(1).i32(11).i32(40).u8(1);
        b.u8(kKindImage).u16(2).i32(1).i32(9).u8(0);
        TKSlide slide(owner);
        TKStream s = b.stream(v);
        std::string why;
        ASSERT_TRUE(test::isOk(slide.loadFromStream(s, false)));
        TKBase* zone = slide.layers().getItem(0);
        ASSERT_EQ(zone->event(1).children.size(), 1u);
        if (v == 40) {
            EXPECT_EQ(zone->event(1).lengthFrames(), 30);
            // In version 40 the hidden image is removed from its event and from the scene, so two
            // of the three objects remain.
            EXPECT_TRUE(zone->event(2).children.empty());
            EXPECT_EQ(slide.layers().count(), 2);
        } else {
            EXPECT_EQ(zone->event(2).children.size(), 1u);
            EXPECT_EQ(slide.layers().count(), 3);
        }
        EXPECT_TRUE(test::isOk(slide.checkConsistency()));
    }
}

TEST(SlideRecord, SnapshotSetsTheFrameDataAsideAndBringsItBack) {
    test::TempDir dir;
    TestOwner owner;
    owner.folder = dir.path();
    TKSlide slide(owner);
    slide.setNumber(3);
    auto* zone = slide.adoptObject(std::make_unique<test::TestInteractive>(slide, kKindClickZone));
    auto* child = TKBase::construct<TestShape>(slide);
    zone->addEventObject(child, 1);
    // This shape belongs to no event. Together with the zone it is written as a top-level object,
    // while the child travels inside the zone.
    TKBase::construct<TestShape>(slide)->setNumber(2);
    // Stands in for the scene's frame data, which is named after the scene number.
    test::writeFile(dir / "3.sc60", {1, 2, 3});

    TKStream s;
    std::string why;
    // Saving as a snapshot changes the folder as well: the frame data is moved to the next
    // snapshot name, here u1.sc.
    ASSERT_TRUE(test::isOk(slide.saveToStream(s, true)));
    EXPECT_FALSE(fs::exists(dir / "3.sc60"));
    EXPECT_EQ(test::readFile(dir / "u1.sc"), (std::vector<uint8_t>{1, 2, 3}));

    // The marker after the key strokes names both files; the character
    // marker ends the record.
    TKSlide plain(owner);
    plain.setNumber(3);
    // An empty scene with the same number has a fixed part of the same length, so this is the
    // offset where the snapshot's own data begins.
    const size_t fixed = saved(plain).size();
    Bytes marker;
    // A byte of 1, then the path the file was moved to, then the path it came from.
    marker.u8(1).str((dir / "u1.sc").string()).str((dir / "3.sc60").string());
    ASSERT_GT(s.size(), int64_t(fixed + marker.data.size()));
    EXPECT_EQ(std::vector<uint8_t>(s.bytes().begin() + int64_t(fixed),
                                   s.bytes().begin() + int64_t(fixed + marker.data.size())),
              marker.data);
    // A final 0 says that no character file was set aside.
    EXPECT_EQ(s.bytes().back(), 0);

    TKSlide back(owner);
    // The stream stands at its end after saving and has to be rewound before it can be read.
    s.setPosition(0);
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, true)));
    EXPECT_EQ(s.remaining(), 0);
    EXPECT_EQ(test::readFile(dir / "3.sc60"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir / "u1.sc"));
    // Only top-level objects were written; the child came back inside its
    // owner's event.
    ASSERT_EQ(back.layers().count(), 3);
    // The zone was written first and therefore comes back at index 0.
    TKBase* backZone = back.layers().getItem(0);
    ASSERT_EQ(backZone->event(1).children.size(), 1u);
    EXPECT_TRUE(test::isOk(back.checkConsistency()));
}

TEST(SlideRecord, SnapshotPathsStayInsideTheWorkingFolder) {
    test::TempDir dir;
    test::TempDir outside;
    test::writeFile(outside / "u5.sc", {9});
    TestOwner owner;
    owner.folder = dir.path();
    TKSlide plain(owner);
    std::vector<uint8_t> bytes = saved(plain);
    Bytes tail;
    // A well-formed marker whose two paths both lie outside the working folder, followed by the 0
    // for no character.
    tail.u8(1).str((outside / "u5.sc").string()).str((outside / "stolen").string()).u8(0);
    bytes.insert(bytes.end(), tail.data.begin(), tail.data.end());
    TKSlide slide(owner);
    TKStream s;
    s.setBytes(bytes);
    std::string why;
    why = slide.loadFromStream(s, true).message();
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
    // The load must fail without touching the other folder: the source stays and the target is not
    // created.
    EXPECT_TRUE(fs::exists(outside / "u5.sc"));
    EXPECT_FALSE(fs::exists(outside / "stolen"));
}

// Replaces the scene's character by one that counts calls. The scene creates it through the
// factory, so the counters are static and can be read without holding the object. They are shared
// by all instances and are not reset, so a test that expects 1 depends on no earlier test having
// used them.
class FakeCharacter : public TKSceneCharacter {
public:
    explicit FakeCharacter(TKSlide& slide) : m_slide(slide) {}
    bool isShown() const override { return shown; }
    int32_t getLastFrame() const override { return 300; }
    fs::path getDataFileName() const override {
        return m_slide.workingFolder() / (std::to_string(m_slide.number()) + "char.sc");
    }
    Status saveToFile() override {
        test::writeFile(getDataFileName(), {7});
        return {};
    }
    Status loadFromFile() override {
        ++loads();
        return {};
    }
    // Counts the call and writes nothing, so a test has to create the character file itself before
    // it takes a snapshot.
    Status saveForUndo() override {
        ++undoSaves();
        return {};
    }
    // Fails when the data file is absent, which makes the order visible: the scene has to move the
    // file back before it calls this.
    Status loadForUndo() override {
        ++undoLoads();
        if (!fs::exists(getDataFileName()))
            return {ErrorKind::Missing, "the character file is gone"};
        return {};
    }
    static int& loads() {
        static int n = 0;
        return n;
    }
    static int& undoSaves() {
        static int n = 0;
        return n;
    }
    static int& undoLoads() {
        static int n = 0;
        return n;
    }
    bool shown = true;

private:
    TKSlide& m_slide;
};

// Installs the fake for as long as the guard lives. The destructor also runs when an ASSERT leaves
// the test early, so later tests do not get a character by accident.
struct CharacterFactoryGuard {
    CharacterFactoryGuard() {
        setSceneCharacterFactory(
            [](TKSlide& slide) { return std::make_unique<FakeCharacter>(slide); });
    }
    ~CharacterFactoryGuard() { setSceneCharacterFactory(nullptr); }
};

TEST(SlideRecord, SnapshotCarriesTheCharacterFile) {
    CharacterFactoryGuard guard;
    test::TempDir dir;
    TestOwner owner;
    owner.folder = dir.path();
    TKSlide slide(owner);
    slide.setNumber(5);
    ASSERT_NE(slide.character(), nullptr);
    // With no recording in the scene, the length comes from the last frame of the character.
    EXPECT_EQ(slide.calcLength(), 300);
    test::writeFile(dir / "5char.sc", {7});

    TKStream s;
    std::string why;
    ASSERT_TRUE(test::isOk(slide.saveToStream(s, true)));
    EXPECT_EQ(FakeCharacter::undoSaves(), 1);
    EXPECT_FALSE(fs::exists(dir / "5char.sc"));
    Bytes tail;
    // The marker is 255 here, followed by the same pair of paths as for frame data: the new place
    // first, then the old one.
    tail.u8(255).str((dir / "u1.sc").string()).str((dir / "5char.sc").string());
    // The comparison below runs backwards from the end, so the record must be at least as long as
    // the expected tail.
    ASSERT_GE(s.bytes().size(), tail.data.size());
    EXPECT_TRUE(std::equal(tail.data.rbegin(), tail.data.rend(), s.bytes().rbegin()));

    TKSlide back(owner);
    s.setPosition(0);
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, true)));
    EXPECT_TRUE(fs::exists(dir / "5char.sc"));
    EXPECT_EQ(FakeCharacter::undoLoads(), 1);
}

TEST(SlideRecord, SceneFileRoundTrip) {
    test::TempDir dir;
    TestOwner owner;
    owner.folder = dir.path();
    TKSlide slide(owner);
    fillScene(slide);
    std::string why;
    ASSERT_TRUE(test::isOk(slide.saveToFile()));
    const std::vector<uint8_t> file = test::readFile(dir / "3.sc");
    ASSERT_GE(file.size(), 5u);
    // The file is a header of five bytes followed by the same bytes that saving to a stream gives.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 5),
              (std::vector<uint8_t>{'S', 'C', 11, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 5, file.end()), saved(slide));
    test::keepArtifact(dir / "3.sc", "scene_record_3.sc");

    TKSlide back(owner);
    // The number selects the file to read, so it has to be set before loading; everything else
    // comes from the file.
    back.setNumber(3);
    ASSERT_TRUE(test::isOk(back.loadFromFile()));
    EXPECT_EQ(back.name(), "Intro");

    // A missing scene file leaves the scene empty and is no error.
    TKSlide missing(owner);
    missing.setNumber(8);
    EXPECT_TRUE(test::isOk(missing.loadFromFile()));
    EXPECT_EQ(missing.name(), "");
}

TEST(SlideRecord, ClipSnapshotMovesItsFiles) {
    test::TempDir dir;
    TestOwner owner;
    owner.folder = dir.path();
    TKSlide slide(owner);
    slide.setNumber(2);
    auto clip = createSceneClip(slide);
    clip->setIndex(4);
    slide.addAudioClip(std::move(clip));
    // A clip's files are named by scene number and clip index, here scene 2 and clip 4. The
    // spectrum file goes with the sound.
    test::writeFile(dir / "2s4.mp3", {1});
    test::writeFile(dir / "2s4.mp3-spectrum", {2});

    TKStream s;
    std::string why;
    ASSERT_TRUE(test::isOk(slide.saveToStream(s, true)));
    EXPECT_FALSE(fs::exists(dir / "2s4.mp3"));
    // The snapshot names are handed out in order, the sound first and then its spectrum.
    EXPECT_EQ(test::readFile(dir / "u1.sc"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::readFile(dir / "u2.sc"), std::vector<uint8_t>{2});

    TKSlide back(owner);
    s.setPosition(0);
    ASSERT_TRUE(test::isOk(back.loadFromStream(s, true)));
    // Both files return under their old names, each with its own content, so the two cannot have
    // been swapped.
    EXPECT_EQ(test::readFile(dir / "2s4.mp3"), std::vector<uint8_t>{1});
    EXPECT_EQ(test::readFile(dir / "2s4.mp3-spectrum"), std::vector<uint8_t>{2});
}

TEST(SlideRecord, ClipRecordsFollowTheirGates) {
    // Clip records in a version 6.0 and a version 7.9 scene: 16-bit frames,
    // then row and lock.
    for (int v : {59, 60, 79}) {
        SCOPED_TRACE("version " + std::to_string(v));
        Bytes b;
        b.u8(0).str("").u16(1).u8(1).str("").u8(0);
        b.i32(0).u8(0).u16(255).u8(0).i32(0).i32(0);
        b.str("(none)").u8(0).i32(0);
        // One clip: name, index 2, duration 3000 and the frames 10 to 99, all numbers in 16 bits.
        b.u16(1).str("Music").u16(2).u16(3000).u16(10).u16(99);
        if (v >= 60)
            b.i32(4).u8(1);
        // The scene's own length and its stop-frame count stand here until version 59, after the
        // clips.
        if (v < 60)
            b.u16(90).i32(0);
        b.u8(1).u16(0).str("").u8(1).i32(0);
        // Empty frame index, cursor and marks, then the playhead at frame 1.
        if (v >= 60)
            b.i32(2).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1);
        if (v >= 65)
            b.u8(0).i32(0);
        TestOwner owner;
        TKSlide slide(owner);
        TKStream s = b.stream(v);
        std::string why;
        ASSERT_TRUE(test::isOk(slide.loadFromStream(s, false)));
        // If the row and lock were read in version 59 or skipped in 60, each later field would
        // shift and the stream would not end here.
        EXPECT_EQ(s.remaining(), 0);
        ASSERT_EQ(slide.audioItems().size(), 1u);
        EXPECT_EQ(slide.audioItems()[0]->name(), "Music");
        EXPECT_EQ(slide.audioItems()[0]->endFrame(), 99);
    }
}

} // namespace
} // namespace sc
