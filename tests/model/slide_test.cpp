// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/frame_store.h"
#include "model/key_strokes_collection.h"
#include "model/object_speech.h"
#include "model/timeline_marks.h"
#include "slide_test_support.h"

#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::TestOwner;
using test::TestShape;

// A balloon, note or text with speech, set up by hand.
class SpeakingObject : public TKBase, public TKSpeechObject {
public:
    // The kind is passed in, so one class can stand for a balloon, a note, a text or a plain
    // shape. The speech and pause answers below come from the fields whatever the kind is.
    SpeakingObject(TKObjectScene& scene, uint8_t kind) : TKBase(scene) { setKind(kind); }
    bool hasSpeech() const override { return speech; }
    int32_t getSpeechStartFrame() const override { return speechStart; }
    int32_t getSpeechFrameCount() const override { return speechFrames; }
    int32_t getPauseFrame() const override { return pauseFrame; }
    // Compares the frame just past the speech with the pause. With the defaults 10 + 50 = 60 is
    // beyond 40, so the speech outlasts the pause; with speechFrames at 10 it ends at 20 and does
    // not.
    bool speechOutlastsPause() const override { return speechStart + speechFrames > pauseFrame; }
    bool pauseEnabled() const override { return pause; }

    // The fields are public so that a test can change them through the pointer from addSpeaker
    // after the slide has taken the object.
    bool speech = true;
    bool pause = false;
    int32_t speechStart = 10;
    int32_t speechFrames = 50;
    int32_t pauseFrame = 40;
};

// Hands a new speaker to the slide and returns a plain pointer to it. The slide owns the object,
// so callers must not delete it. The unchecked cast holds because the object was made as a
// SpeakingObject in the same expression.
SpeakingObject* addSpeaker(TKSlide& slide, uint8_t kind, int32_t start, int32_t end) {
    auto* o = static_cast<SpeakingObject*>(
        slide.adoptObject(std::make_unique<SpeakingObject>(slide, kind)));
    o->setStartFrame(start);
    o->setEndFrame(end);
    return o;
}

TEST(Slide, NewSceneHasTheDefaults) {
    TestOwner owner;
    TKSlide slide(owner);
    // TestOwner gives 3 seconds by default, which is 90 frames at 30 frames a second.
    EXPECT_EQ(slide.frames().getLength(), 90);
    EXPECT_EQ(slide.calcLength(), 90);
    EXPECT_EQ(slide.transition(), "(none)");
    EXPECT_EQ(slide.transitionDuration(), 0);
    EXPECT_EQ(slide.endAction().code, TKClickAction::kContinue);
    EXPECT_EQ(slide.endAction().option, 1);
    EXPECT_EQ(slide.opacity(), 255);
    EXPECT_FLOAT_EQ(slide.scale(), 1.0f);
    EXPECT_EQ(slide.borderWidth(), 2);
    EXPECT_EQ(slide.borderColor(), 0xFF000000u);
    EXPECT_EQ(slide.currentFrame(), 1);
    EXPECT_TRUE(slide.included());
    EXPECT_TRUE(slide.isBlank());
    EXPECT_EQ(slide.viewRect(), (PixelRect{0, 0, 800, 600}));
    int w = 0;
    int h = 0;
    slide.getSceneSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(slide.cursors().host(), &slide);
    EXPECT_EQ(slide.transformation().scene(), &slide);

    // The seconds are changed before the second slide is built, since its starting length comes
    // from the owner: 5 * 30 = 150.
    owner.sceneSeconds = 5;
    TKSlide longer(owner);
    EXPECT_EQ(longer.frames().getLength(), 150);
}

TEST(Slide, CalcLengthReachesTheLastTimedThingButNotEventChildren) {
    TestOwner owner;
    TKSlide slide(owner);
    auto* zone = slide.adoptObject(std::make_unique<test::TestInteractive>(slide, kKindClickZone));
    zone->setEndFrame(50);
    auto* child = TKBase::construct<TestShape>(slide);
    // The child ends at 500, far past everything else, so counting it by mistake would show at
    // once. The zone's own end at 50 is below the scene's 90 frames and does not shorten them.
    child->setEndFrame(500);
    zone->addEventObject(child, 1);
    EXPECT_EQ(slide.calcLength(), 90);

    // From here each new item ends later than all before it, so each check shows that its kind of
    // item is taken into the maximum.
    auto* shape = TKBase::construct<TestShape>(slide);
    shape->setEndFrame(120);
    EXPECT_EQ(slide.calcLength(), 120);
    slide.marks().addMark("m", 130);
    EXPECT_EQ(slide.calcLength(), 130);
    TKKeyStrokeEx* k = slide.keystrokes().add();
    k->setFrames(100, 140);
    EXPECT_EQ(slide.calcLength(), 140);
    TKCursorGroup* g = slide.cursors().addGroup();
    // The cursor point lies at a fractional frame, and 150.7 counts as 150: the fraction is
    // dropped, not rounded up to 151.
    g->addPoint(1, 1, 1.0f, 0, 150.7);
    EXPECT_EQ(slide.calcLength(), 150);
    slide.transformation().add(160, 0, TKViewTransform{});
    EXPECT_EQ(slide.calcLength(), 160);
    auto clip = createSceneClip(slide);
    // The frames are set while the clip is still held here, because the move on the next line
    // leaves this pointer empty.
    clip->setFrames(1, 170);
    slide.addAudioClip(std::move(clip));
    EXPECT_EQ(slide.calcLength(), 170);
    // The result is kept as the frame store's length.
    EXPECT_EQ(slide.frames().getLength(), 170);
}

TEST(Slide, IsVeryLongPastEightMinutes) {
    TestOwner owner;
    TKSlide slide(owner);
    // Eight minutes are 8 * 60 * 30 = 14400 frames. That length itself is not yet very long; one
    // frame more is.
    slide.setLength(14400);
    EXPECT_FALSE(slide.isVeryLong());
    slide.setLength(14401);
    EXPECT_TRUE(slide.isVeryLong());
}

TEST(Slide, AudioAndSoundQueries) {
    TestOwner owner;
    TKSlide slide(owner);
    EXPECT_FALSE(slide.hasAudio());
    // Muted key strokes give no audio.
    slide.keystrokes().add()->setFrames(1, 30);
    // Muting has to silence the key strokes for both queries, although the key stroke itself stays
    // in the collection.
    slide.keystrokes().setMute(true);
    EXPECT_FALSE(slide.hasAudio());
    EXPECT_FALSE(slide.hasSound());
    TKCursorGroup* g = slide.cursors().addGroup();
    g->addPoint(1, 1, 1.0f, 0, 5);
    // A click sound on a cursor group counts for hasSound but not for hasAudio, so the two queries
    // part here.
    g->setClickKind(kClickSingle);
    EXPECT_FALSE(slide.hasAudio());
    EXPECT_TRUE(slide.hasSound());

    slide.keystrokes().setMute(false);
    EXPECT_TRUE(slide.hasAudio());
    // The unmuted key strokes would keep hasAudio true, so they are removed before the next
    // sources are tried one by one.
    slide.keystrokes().clear();

    // A clip of an event child's owner counts.
    auto* zone = slide.adoptObject(std::make_unique<test::TestInteractive>(slide, kKindClickZone));
    zone->event(2).audioClips.push_back(std::make_unique<test::TestClip>());
    EXPECT_TRUE(slide.hasAudio());
    zone->event(2).audioClips.clear();
    EXPECT_FALSE(slide.hasAudio());

    SpeakingObject* note = addSpeaker(slide, kKindNote, 1, 60);
    EXPECT_TRUE(slide.hasAudio());
    // The note stays in the scene with its kind unchanged; it stops counting as audio because
    // hasSpeech now says no.
    note->speech = false;
    EXPECT_FALSE(slide.hasAudio());
}

TEST(Slide, ExportLengthAddsTransitionAndSpeechBeyondThePause) {
    TestOwner owner;
    TKSlide slide(owner);
    // The last argument is the transition's length, the 15 frames added in each expected sum
    // below.
    slide.setTransition("fade", 0, 15);
    addSpeaker(slide, kKindBalloon, 1, 80); // speech 10..59 outlasts pause 40: +20
    SpeakingObject* quiet = addSpeaker(slide, kKindText, 1, 80);
    quiet->speechFrames = 10; // ends before the pause: nothing
    SpeakingObject* late = addSpeaker(slide, kKindNote, 1, 80);
    late->pauseFrame = 95; // pause beyond the length: nothing
    // This speech would end at 90 + 50 = 140 and outlast its pause at 95 by 45 frames. The pause
    // is past the 90 frames of the scene, so none of them are added.
    late->speechStart = 90;
    SpeakingObject* shape = addSpeaker(slide, kKindShape, 1, 80); // not a speaking kind
    (void)shape;

    EXPECT_EQ(slide.getExportLength(90), 90 + 15 + 20);
    // A length of 0 stands for the slide's own calcLength, which gives the same sum as passing it
    // in.
    EXPECT_EQ(slide.getExportLength(0), slide.calcLength() + 15 + 20);
    // Without audio in the movie the 20 speech frames fall away, while the transition stays: 90 +
    // 15 = 105.
    owner.noAudio = true;
    EXPECT_EQ(slide.getExportLength(90), 105);
}

TEST(Slide, StopMarksAndPauses) {
    TestOwner owner;
    TKSlide slide(owner);
    const int m = slide.marks().addMark("Stop", 20);
    // The action makes this a stop mark. The mark at 40 keeps its default action and must not be
    // taken for a stop.
    slide.marks().getMark(m)->setAction(TKTimelineMark::kStop);
    slide.marks().addMark("plain", 40);
    EXPECT_TRUE(slide.hasStopMarkAt(20));
    EXPECT_FALSE(slide.hasStopMarkAt(40));
    // The stop at 20 lies on the upper bound and still counts. Starting at 21 leaves it out, and
    // the plain mark at 40 inside that range is no pause.
    EXPECT_TRUE(slide.hasPauseBetween(10, 20));
    EXPECT_FALSE(slide.hasPauseBetween(21, 60));

    SpeakingObject* balloon = addSpeaker(slide, kKindBalloon, 30, 70);
    balloon->pauseFrame = 50;
    EXPECT_FALSE(slide.hasPauseBetween(45, 55)); // pause option off
    balloon->pause = true;
    EXPECT_TRUE(slide.hasPauseBetween(45, 55));
    EXPECT_FALSE(slide.hasPauseBetween(51, 60));
    // The object must overlap: not ending before First, starting before Last.
    balloon->pauseFrame = 30;
    // The pause at 30 is within 25 to 30, but the balloon starts at 30, which is not before the
    // last frame. Moving the last frame to 31 makes the two overlap.
    EXPECT_FALSE(slide.hasPauseBetween(25, 30));
    EXPECT_TRUE(slide.hasPauseBetween(25, 31));
    // The pause at 72 is within 71 to 90, yet the balloon has already ended at 70, so it gives no
    // pause.
    balloon->pauseFrame = 72;
    EXPECT_FALSE(slide.hasPauseBetween(71, 90));
    SpeakingObject* text = addSpeaker(slide, kKindText, 1, 90);
    text->pause = true;
    text->pauseFrame = 80;
    EXPECT_FALSE(slide.hasPauseBetween(75, 85)); // texts have no pause option
}

TEST(Slide, DeletingObjectsKeepsTheEditingStateValid) {
    TestOwner owner;
    TKSlide slide(owner);
    auto* zone = slide.adoptObject(std::make_unique<test::TestInteractive>(slide, kKindClickZone));
    auto* shape = TKBase::construct<TestShape>(slide);
    slide.addZoomArea(shape);
    slide.addBlur(shape);
    test::ScopedEditState edit(slide);
    slide.selectObject(shape);
    // The owner has to be set before the event kind, because a kind is refused while there is no
    // owner, as the end of this test shows.
    slide.setEventOwner(zone);
    slide.setEventKind(2);
    EXPECT_TRUE(slide.isEditingEvent());
    EXPECT_TRUE(slide.checkConsistency());

    // The shape is selected and also listed as a zoom area and a blur. All three must let go of
    // it, or they would still refer to a deleted object.
    shape->deleteFromSlide();
    EXPECT_EQ(slide.currentObject(), nullptr);
    EXPECT_TRUE(slide.zoomAreas().empty());
    EXPECT_TRUE(slide.blurs().empty());
    // Losing the owner resets the event kind too, so a kind from the deleted zone cannot be left
    // behind.
    zone->deleteFromSlide();
    EXPECT_EQ(slide.eventOwner(), nullptr);
    EXPECT_EQ(slide.eventKind(), 0);
    EXPECT_FALSE(slide.isEditingEvent());
    EXPECT_TRUE(test::isOk(slide.checkConsistency()));

    // No event kind without an owner.
    slide.setEventKind(3);
    EXPECT_EQ(slide.eventKind(), 0);
}

TEST(Slide, ClipNamesAndIndexes) {
    TestOwner owner;
    TKSlide slide(owner);
    EXPECT_EQ(slide.nextClipIndex(), 1);
    for (const char* name : {"Voice Over", "Voice Over (2)"}) {
        auto clip = createSceneClip(slide);
        clip->setName(name);
        // The index is asked for before the clip is added, so the two clips get 1 and 2 and the
        // next free one is 3.
        clip->setIndex(slide.nextClipIndex());
        slide.addAudioClip(std::move(clip));
    }
    EXPECT_EQ(slide.nextClipIndex(), 3);
    // The name is trimmed and its first letter raised, and the rest keeps its case. The comparison
    // ignores case, so both the plain name and the one with (2) are taken and (3) is the next free
    // one.
    EXPECT_EQ(slide.uniqueClipName("  voice over "), "Voice over (3)");
    EXPECT_EQ(slide.uniqueClipName("music"), "Music");
}

TEST(Slide, ClearExportCacheTellsTheProject) {
    TestOwner owner;
    TKSlide slide(owner);
    // The number is what the owner is told, so it is set before the cache is cleared.
    slide.setNumber(4);
    slide.clearExportCache();
    EXPECT_EQ(owner.staleScenes, std::vector<uint16_t>{4});
}

TEST(Slide, BaseTransformIsTheSceneView) {
    TestOwner owner;
    TKSlide slide(owner);
    TKViewTransform t;
    t.viewRect = PixelRect{1, 2, 3, 4};
    t.alpha = 100;
    t.offsetX = 5.5f;
    t.scale = 2.0f;
    t.rotationZ = 30.0f;
    slide.setBaseTransform(t);
    EXPECT_EQ(slide.baseTransform(), t);
    EXPECT_EQ(slide.opacity(), 100);
    // The base view rectangle of 1, 2, 3, 4 must not leak into this one, which stays the full 800
    // by 600 scene.
    EXPECT_EQ(slide.transformationSceneRect(), (PixelRect{0, 0, 800, 600}));
}

} // namespace
} // namespace sc
