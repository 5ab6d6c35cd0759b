// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_event.h"

#include "common/frame_store.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "model_test_scene.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::Bytes;
using sc::test::TestClip;
using sc::test::TestInteractive;
using sc::test::TestScene;
using sc::test::TestShape;

namespace {

// The scene owns the new object through adoptObject. The returned pointer is only a view of it,
// valid while the object stays on the scene.
TKBase* addZone(TestScene& scene, uint8_t kind = kKindClickZone) {
    return scene.adoptObject(std::make_unique<TestInteractive>(scene, kind));
}

// Gives the shape an explicit number because a stored child reference is the pair of kind and
// number. Two shapes sharing a number on one scene could not be told apart when references are
// resolved.
TestShape* addShape(TestScene& scene, uint16_t number) {
    auto* s = TKBase::construct<TestShape>(scene);
    s->setNumber(number);
    s->setName("Shape " + std::to_string(number));
    return s;
}

// Reads a list of object records as a scene does, then re-links children.
bool readAll(TKStream& s, TestScene& scene, bool snapshot, std::string* error = nullptr) {
    // Reads until the next tag is no object tag. A Failed status ends the read at once, before any
    // linking; any other status lets the loop go on.
    while (s.isObjectTagNext()) {
        TKObjectReadResult r = scene.registry.readObject(s, scene, snapshot);
        if (r.status == TKObjectReadStatus::Failed) {
            if (error)
                *error = r.error;
            return false;
        }
    }
    // Linking waits until the whole list is read, because an owner may be stored before its
    // children. In the round trip below the zone comes first and its shapes third and fourth, so
    // linking during the read would find nothing.
    for (auto& o : scene.objects)
        o->resolveEventChildRefs();
    return true;
}

} // namespace

TEST(ObjectEvent, NewEventsHaveTheDefaults) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    for (int e = 1; e <= 3; ++e) {
        const TKEvent& ev = zone->event(e);
        EXPECT_TRUE(ev.children.empty());
        EXPECT_TRUE(ev.audioClips.empty());
        EXPECT_EQ(ev.effect, "(none)");
        EXPECT_EQ(ev.effectLoop, 0);
        EXPECT_EQ(ev.action.code, TKClickAction::kContinue);
        EXPECT_EQ(ev.action.option, 1);
        // Event 2 alone starts with value 1. That is the failure event of a click zone, where the
        // value is written to the label as the number of attempts.
        EXPECT_EQ(ev.action.value, e == 2 ? 1 : 0);
        EXPECT_EQ(ev.lengthFrames(), 1);
        EXPECT_EQ(ev.playhead, 1);
    }
}

TEST(ObjectEvent, WritesTheEventRecordByteForByte) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TestShape* a = addShape(scene, 1);
    TestShape* b = addShape(scene, 2);
    // The length is kept as the frames beyond the first, so 50 frames are stored as 49. The
    // version test below goes the other way: a stored 19 reads back as 20 frames.
    zone->setEventLength(50, 1);
    zone->setEventEffect("sparkle", 1);
    zone->setEventEffectLoop(1, 1);
    TKClickAction go;
    go.code = TKClickAction::kGoToScene;
    go.sceneNumber = 3;
    go.text = "10001";
    go.value = 0;
    zone->setEventAction(go, 1);
    zone->setEventPlayhead(7, 1);
    auto clip = std::make_unique<TestClip>();
    clip->start = 2;
    clip->end = 40;
    clip->file = "a.mp3";
    zone->event(1).audioClips.push_back(std::move(clip));
    zone->addEventObject(a, 1);
    zone->addEventObject(b, 1);

    TKStream s;
    ASSERT_TRUE(zone->saveEventToStream(1, s, false));
    // The record order is length less one, effect and its loop byte, the action (code, scene
    // number, text, option, value), playhead, counted clips, then counted children. Each child
    // takes a kind byte and a number word, so the two shapes become 2, 1 and 2, 2. The option was
    // not set above and shows its default of 1.
    Bytes expected;
    expected.i32(49).str("sparkle").u8(1);
    expected.u8(2).u16(3).str("10001").u8(1).i32(0);
    expected.i32(7);
    expected.u16(1).i32(2).i32(40).str("a.mp3");
    expected.u16(2).u8(2).u16(1).u8(2).u16(2);
    EXPECT_EQ(s.bytes(), expected.data);

    // A snapshot begins with the same bytes as the scene record and appends a second child list: a
    // count, then for each child its id and its full record. Skipping the size of the expected
    // bytes lands on that count.
    TKStream snap;
    ASSERT_TRUE(zone->saveEventToStream(1, snap, true));
    snap.setPosition(int64_t(expected.data.size()));
    EXPECT_EQ(snap.readWord(), 2);
    EXPECT_EQ(snap.readInteger(), a->id());
    EXPECT_EQ(snap.readByte(), kKindShape); // the child's whole record follows
}

TEST(ObjectEvent, SceneRecordRoundTripRelinksChildrenByKindAndNumber) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TKBase* button = addZone(scene, kKindButton);
    TestShape* a = addShape(scene, 1);
    TestShape* b = addShape(scene, 2);
    TestShape* c = addShape(scene, 3);
    zone->addEventObject(a, 2);
    zone->addEventObject(b, 3);
    // The child goes to event 3 because a button stores events 1 and 3 but not 2; a child in event
    // 2 would not be written.
    button->addEventObject(c, 3);
    TKStream s;
    for (auto& o : scene.objects)
        ASSERT_TRUE(o->saveToStream(s, false));

    TestScene back;
    s.setPosition(0);
    std::string error;
    ASSERT_TRUE(readAll(s, back, false, &error)) << error;
    // Five layers are the zone, the button and three shapes. The children came back from their own
    // records, and the event records merely point at them, so linking adds no layer.
    ASSERT_EQ(back.layerCount(), 5);
    auto* zone2 = static_cast<TKBase*>(back.layerAt(0));
    auto* button2 = static_cast<TKBase*>(back.layerAt(1));
    ASSERT_EQ(zone2->event(2).children.size(), 1u);
    EXPECT_EQ(zone2->event(2).children[0], back.layerAt(2));
    ASSERT_EQ(zone2->event(3).children.size(), 1u);
    EXPECT_EQ(zone2->event(3).children[0], back.layerAt(3));
    EXPECT_TRUE(zone2->event(1).children.empty());
    ASSERT_EQ(button2->event(3).children.size(), 1u);
    EXPECT_EQ(button2->event(3).children[0]->number(), 3);
    EXPECT_EQ(button2->event(3).children[0]->eventOwner(), button2);
    EXPECT_TRUE(back.consistent());
}

TEST(ObjectEvent, SnapshotRecreatesChildrenWithTheirFormerIdentity) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TestShape* a = addShape(scene, 1);
    TestShape* b = addShape(scene, 2);
    // A value other than the usual one, set so that the check after reading proves the child's own
    // record was restored and not just its kind and number.
    a->shapeType = 5;
    zone->addEventObject(a, 1);
    zone->addEventObject(b, 1);
    TKStream s;
    ASSERT_TRUE(zone->saveToStream(s, true)); // a snapshot holds only the owner

    TestScene back;
    s.setPosition(0);
    TKObjectReadResult r = back.registry.readObject(s, back, true);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(s.remaining(), 0);
    // One object record yields three layers: the owner and the two children rebuilt from the
    // snapshot.
    ASSERT_EQ(back.layerCount(), 3);
    const auto& restored = r.object->snapshotChildren(1);
    ASSERT_EQ(restored.size(), 2u);
    // Rebuilt children get fresh ids, so the id stored in the snapshot is kept beside each one as
    // formerId. Callers need that pair to map an old object to its replacement, in the order the
    // children were listed.
    EXPECT_EQ(restored[0].formerId, a->id());
    EXPECT_EQ(restored[1].formerId, b->id());
    EXPECT_NE(restored[0].object->id(), a->id());
    EXPECT_EQ(static_cast<TestShape*>(restored[0].object)->shapeType, 5);
    EXPECT_EQ(r.object->event(1).children.size(), 2u);
    EXPECT_EQ(restored[1].object->eventOwner(), r.object);
    // The references stored beside them name the same children once more.
    r.object->resolveEventChildRefs();
    EXPECT_EQ(r.object->event(1).children.size(), 2u);
    EXPECT_TRUE(back.consistent());
}

TEST(ObjectEvent, ReadsTheVersionGates) {
    struct Case {
        int version;
        const char* stored;
        const char* effect;
        int32_t playhead;
    };
    // Two gates are tried on both sides. Below version 60 no playhead is stored and it reads as 1;
    // from 60 on the stored 9 is used. Below version 90 the effect name goes through the old-name
    // repair, so "glow%%1%" becomes "glow%1" at 89 or earlier but stays as stored at 90.
    const Case cases[] = {
        {59, "glow%%1%", "glow%1", 1},   {60, "glow%%1%", "glow%1", 9},
        {89, "a%%b%%c%", "a%b%%c", 9},   {89, "(none)", "(none)", 9},
        {90, "glow%%1%", "glow%%1%", 9}, {110, "glow", "glow", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b;
        b.i32(19).str(c.stored).u8(0).u8(1).u16(0).str("").u8(1).i32(0);
        // The field must be left out for older versions, as the reader would otherwise take its
        // four bytes for the clip and child counts. The check that nothing remains catches a gate
        // set at the wrong version.
        if (c.version >= 60)
            b.i32(9);
        b.u16(0).u16(0);
        TestScene scene;
        TKBase* zone = addZone(scene);
        TKStream s = b.stream(c.version);
        ASSERT_TRUE(zone->loadEventFromStream(1, s, false)) << zone->loadError();
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_EQ(zone->event(1).effect, c.effect);
        EXPECT_EQ(zone->event(1).playhead, c.playhead);
        EXPECT_EQ(zone->event(1).lengthFrames(), 20);
    }
}

TEST(ObjectEvent, OldEffectNamesAreFixed) {
    // The repair turns the first "%%" into "%" and drops one "%" at the end. For "a%%b%%c%" this
    // gives "a%b%%c", the second pair staying double; "50%%%" becomes "50%". Names without a
    // percent sign, and the empty name, pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"50%%%", "50%"},   {"a%%b%", "a%b"}, {"a%%b%%c%", "a%b%%c"},
        {"plain", "plain"}, {"100%", "100"},  {"(none)", "(none)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fixOldEffectName(in), out) << in;
}

TEST(ObjectEvent, DamagedEventRecordsFailWithAReason) {
    // Builds a sound record up to and including the playhead. Each case that starts from it is
    // therefore damaged only in the clip or child part that it appends.
    auto head = [] {
        Bytes b;
        b.i32(0).str("(none)").u8(0).u8(1).u16(0).str("").u8(1).i32(0).i32(1);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool withClips;
        bool snapshot;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated head", Bytes().i32(0).str("(no"), true, false});
    cases.push_back({"more clips than bytes", head().u16(500).u8(0), true, false});
    // The clip data itself is complete here. The load has to fail because the factory is cleared
    // below, so no clip object can be made to read it.
    cases.push_back(
        {"clip without a clip type", head().u16(1).i32(1).i32(2).str("x"), false, false});
    cases.push_back({"damaged clip", head().u16(1).i32(1), true, false});
    // Announces three children but carries the kind and number of one, so the record ends inside
    // the list.
    cases.push_back({"more children than bytes", head().u16(0).u16(3).u8(2).u16(1), true, false});
    cases.push_back(
        {"snapshot count beyond the bytes", head().u16(0).u16(0).u16(9).i32(1), true, true});
    // A click zone cannot be the child of an event.
    Bytes nested = head().u16(0).u16(0).u16(1).i32(77).u8(kKindClickZone);
    nested.append(Bytes().u16(1).str("Z"));
    cases.push_back({"interactive snapshot child", nested, true, true});
    Bytes unknown = head().u16(0).u16(0).u16(1).i32(77).u8(33).u8(0).u8(0).u8(0).u8(0);
    cases.push_back({"unknown snapshot child", unknown, true, true});

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestScene scene;
        // Clearing the factory has to happen before the load, since the registry is asked for
        // clips while the event is being read.
        if (!c.withClips)
            scene.registry.setEventClipFactory({});
        TKBase* zone = addZone(scene);
        TKStream s = c.bytes.stream(110);
        EXPECT_FALSE(zone->loadEventFromStream(1, s, c.snapshot));
        EXPECT_FALSE(zone->loadError().empty());
        EXPECT_EQ(scene.layerCount(), 1); // no half-read child stays
    }
}

// The object's name is read before its events, so a cut near the end can still be reported with
// the name of the damaged object. The half-read owner must not stay on the scene either.
TEST(ObjectEvent, DamagedEventFailsTheObjectRecordWithItsName) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    zone->setName("Zone 1");
    TKStream s;
    zone->saveToStream(s, false);
    std::vector<uint8_t> bytes = s.bytes();
    bytes.resize(bytes.size() - 3);
    TestScene back;
    TKStream cut;
    cut.setBytes(bytes);
    TKObjectReadResult r = back.registry.readObject(cut, back, false);
    EXPECT_EQ(r.status, TKObjectReadStatus::Failed);
    EXPECT_NE(r.error.find("\"Zone 1\""), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("event"), std::string::npos) << r.error;
    EXPECT_EQ(back.layerCount(), 0);
}

TEST(ObjectEvent, FailedSnapshotLeavesNoChildBehind) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    zone->setName("Zone 1");
    TestShape* a = addShape(scene, 1);
    zone->addEventObject(a, 1);
    TKStream s;
    ASSERT_TRUE(zone->saveToStream(s, true));
    std::vector<uint8_t> bytes = s.bytes();
    bytes.resize(bytes.size() - 2); // inside event 3, after event 1 made its child
    TestScene back;
    TKStream cut;
    cut.setBytes(bytes);
    // By the time event 3 fails, the owner and the child of event 1 both exist. Failure has to
    // take back both, which is why the layer count returns to 0 and not to 1.
    TKObjectReadResult r = back.registry.readObject(cut, back, true);
    EXPECT_EQ(r.status, TKObjectReadStatus::Failed);
    EXPECT_NE(r.error.find("\"Zone 1\""), std::string::npos) << r.error;
    EXPECT_EQ(back.layerCount(), 0);
}

TEST(ObjectEvent, AddAndRemoveChildren) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TKBase* other = addZone(scene);
    TestShape* a = addShape(scene, 1);
    // A null child is ignored, leaving the event's list empty.
    zone->addEventObject(nullptr, 1);
    EXPECT_TRUE(zone->event(1).children.empty());
    zone->addEventObject(a, 1);
    zone->addEventObject(a, 1); // listed once
    EXPECT_EQ(zone->event(1).children.size(), 1u);
    EXPECT_EQ(a->eventOwner(), zone);
    EXPECT_EQ(a->eventNumber(), 1);
    // Moving to another event leaves the first one.
    other->addEventObject(a, 3);
    EXPECT_TRUE(zone->event(1).children.empty());
    EXPECT_EQ(a->eventOwner(), other);
    EXPECT_TRUE(scene.consistent());
    other->removeEventObject(a, 3);
    EXPECT_EQ(a->eventOwner(), nullptr);
    EXPECT_EQ(a->eventNumber(), 0);
    EXPECT_EQ(scene.layerCount(), 3); // removing never frees
    // Another event number only sets the child's number.
    zone->addEventObject(a, 4);
    EXPECT_EQ(a->eventNumber(), 4);
    EXPECT_EQ(a->eventOwner(), nullptr);
    // Event numbers outside 1 to 3 are answered with neutral values instead of touching an event:
    // playhead 1 and fitted length 0.
    EXPECT_EQ(zone->getEventPlayhead(0), 1);
    EXPECT_EQ(zone->fitEventLength(7), 0);
}

TEST(ObjectEvent, FreeingOwnerOrChildKeepsLinksSound) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TestShape* a = addShape(scene, 1);
    TestShape* b = addShape(scene, 2);
    zone->addEventObject(a, 1);
    zone->addEventObject(b, 1);
    // Deleting a child also takes it out of its owner's list, so the list never holds a dangling
    // pointer. Deleting the owner works the other way: the remaining child stays on the scene and
    // loses its owner and event number.
    b->deleteFromSlide();
    EXPECT_EQ(zone->event(1).children, std::vector<TKBase*>{a});
    zone->deleteFromSlide();
    EXPECT_EQ(a->eventOwner(), nullptr);
    EXPECT_EQ(a->eventNumber(), 0);
    EXPECT_TRUE(scene.consistent());
}

TEST(ObjectEvent, FitLengthTakesTheLatestEnd) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TestShape* a = addShape(scene, 1);
    zone->setEventLength(30, 1);
    EXPECT_EQ(zone->event(1).length->extraFrames(), 29);
    // The fitted length is the largest of the current length, the children's end frames and the
    // clips' end frames. It goes 30, then 45 with the shape, then 60 with the clip, and is stored
    // in the event as well as returned.
    EXPECT_EQ(zone->fitEventLength(1), 30);
    a->setEndFrame(45);
    zone->addEventObject(a, 1);
    EXPECT_EQ(zone->fitEventLength(1), 45);
    auto clip = std::make_unique<TestClip>();
    clip->end = 60;
    zone->event(1).audioClips.push_back(std::move(clip));
    EXPECT_EQ(zone->fitEventLength(1), 60);
    EXPECT_EQ(zone->event(1).lengthFrames(), 60);
    a->setEndFrame(10);
    EXPECT_EQ(zone->fitEventLength(1), 60); // never shrinks
}

TEST(ObjectEvent, CopyEventToAnotherObject) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TestShape* a = addShape(scene, 1);
    a->setStartFrame(4);
    a->setEndFrame(30);
    zone->addEventObject(a, 2);
    zone->setEventLength(33, 2);
    zone->setEventEffect("ring", 2);
    zone->setEventEffectLoop(1, 2);
    TKClickAction url;
    url.code = TKClickAction::kGoToUrl;
    url.text = "https://example.org/";
    url.option = 0;
    url.value = 3;
    zone->setEventAction(url, 2);
    auto clip = std::make_unique<TestClip>();
    clip->file = "1c1e1.mp3";
    zone->event(2).audioClips.push_back(std::move(clip));

    TestScene other;
    TKBase* target = addZone(other);
    // The target lies on another scene, so the child has to be recreated there; sharing the
    // pointer would leave one object with two owners. Length, effect, action and clips are carried
    // over too.
    zone->copyEventTo(*target, 2);
    const TKEvent& ev = target->event(2);
    ASSERT_EQ(ev.children.size(), 1u);
    EXPECT_EQ(&ev.children[0]->scene(), &other);
    EXPECT_EQ(ev.children[0]->startFrame(), 4);
    EXPECT_EQ(ev.children[0]->endFrame(), 30);
    EXPECT_EQ(ev.lengthFrames(), 33);
    EXPECT_EQ(ev.effect, "ring");
    EXPECT_EQ(ev.effectLoop, 1);
    EXPECT_EQ(ev.action, url);
    ASSERT_EQ(ev.audioClips.size(), 1u);
    // The prefix shows that the clip was duplicated with a file name of its own, so deleting one
    // event's clip files leaves the other's alone.
    EXPECT_EQ(static_cast<TestClip&>(*ev.audioClips[0]).file, "copy of 1c1e1.mp3");
    EXPECT_EQ(other.layerCount(), 2);
    EXPECT_TRUE(other.consistent());
    EXPECT_EQ(zone->event(2).children.size(), 1u); // the source is untouched
}

TEST(ObjectEvent, DeleteEventContentsFreesChildrenAndClipFiles) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    TestShape* a = addShape(scene, 1);
    TestShape* b = addShape(scene, 2);
    TestShape* keep = addShape(scene, 3);
    zone->addEventObject(a, 1);
    zone->addEventObject(b, 1);
    zone->addEventObject(keep, 2);
    zone->event(1).audioClips.push_back(std::make_unique<TestClip>());
    zone->event(1).audioClips.push_back(std::make_unique<TestClip>());
    // The counter is static and runs on across tests, so only the difference counts. Of four
    // layers, the zone and the child of event 2 remain.
    const int before = TestClip::deletedFiles();
    zone->deleteEventContents(1);
    EXPECT_EQ(scene.layerCount(), 2);
    EXPECT_TRUE(zone->event(1).children.empty());
    EXPECT_EQ(TestClip::deletedFiles() - before, 2);
    EXPECT_EQ(zone->event(2).children.size(), 1u);
    EXPECT_TRUE(scene.consistent());
}

TEST(ObjectEvent, RemapsGoToSceneLinks) {
    // Each entry reads old scene, old label, new scene, new label. Scene 1 is split here: its
    // start moves to scene 5 while its label 10001 moves to scene 6, so the scene number alone
    // cannot pick the entry.
    const TKConvertArray convert = {{1, 10000, 5, 10000}, {1, 10001, 6, 10001}, {2, 7, 2, 12}};
    struct Case {
        uint8_t code;
        int16_t scene;
        const char* text;
        int16_t newScene;
        const char* newText;
    };
    const Case cases[] = {
        {TKClickAction::kGoToScene, 1, "10000", 5, "10000"},
        {TKClickAction::kGoToScene, 1, "10001", 6, "10001"},
        {TKClickAction::kGoToScene, 2, "7", 2, "12"},
        {TKClickAction::kGoToScene, 1, "start", 5, "10000"}, // not a number: scene start
        {TKClickAction::kGoToScene, 3, "10000", 3, "10000"}, // no entry
        {TKClickAction::kGoToUrl, 1, "10000", 1, "10000"},   // other actions stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestScene scene;
        TKBase* zone = addZone(scene);
        TKClickAction a;
        a.code = c.code;
        a.sceneNumber = c.scene;
        a.text = c.text;
        zone->setEventAction(a, 3);
        zone->remapSceneLinks(convert);
        EXPECT_EQ(zone->event(3).action.sceneNumber, c.newScene);
        EXPECT_EQ(zone->event(3).action.text, c.newText);
    }
}

TEST(ObjectEvent, ChildReferencesNeverMakeCycles) {
    TestScene scene;
    TKBase* zone = addZone(scene);
    // References match by kind and number, so the zones need distinct numbers for the list below
    // to name the zone itself first and the other zone second.
    zone->setNumber(1);
    TKBase* other = addZone(scene);
    other->setNumber(2);
    addShape(scene, 1);
    Bytes b;
    b.i32(0).str("(none)").u8(0).u8(1).u16(0).str("").u8(1).i32(0).i32(1).u16(0);
    b.u16(4).u8(kKindClickZone).u16(1).u8(kKindClickZone).u16(2).u8(kKindShape).u16(1);
    b.u8(kKindShape).u16(9); // not on the scene
    TKStream s = b.stream(110);
    ASSERT_TRUE(zone->loadEventFromStream(1, s, false));
    // Loading keeps all four references unjudged, since their targets may not be read yet.
    // Resolving then drops the zone itself, the other zone and the absent shape 9, links shape 1,
    // and empties the list so that a second call adds nothing.
    EXPECT_EQ(zone->eventChildRefs(1).size(), 4u);
    zone->resolveEventChildRefs();
    ASSERT_EQ(zone->event(1).children.size(), 1u);
    EXPECT_EQ(zone->event(1).children[0]->kind(), kKindShape);
    EXPECT_TRUE(zone->eventChildRefs(1).empty());
    EXPECT_TRUE(scene.consistent());
}

TEST(ObjectEvent, KindsStoreTheirOwnEvents) {
    EXPECT_STREQ(eventCaption(kKindButton, 1), "On Press");
    // An event that the kind lacks has an empty caption, not a null one, so callers can print it
    // without a check.
    EXPECT_STREQ(eventCaption(kKindButton, 2), "");
    EXPECT_STREQ(eventCaption(kKindClickZone, 2), "On Failure");
    EXPECT_STREQ(eventCaption(kKindEdit, 2), "On Error");
    EXPECT_STREQ(eventCaption(kKindEdit, 3), "On RollOver");
    EXPECT_TRUE(kindStoresEvent(kKindButton, 3));
    EXPECT_FALSE(kindStoresEvent(kKindButton, 2));
    EXPECT_FALSE(kindStoresEvent(kKindShape, 1));
}

TEST(ObjectEvent, EffectFilesArePlainNamesInTheEffectsFolder) {
    sc::test::TempDir dir;
    sc::test::writeFile(dir / "Sparkle.swf", {1});
    // The lookup ignores case: "sparkle" finds Sparkle.swf and returns the name as it is on disk.
    // Names with a slash or backslash give no path, nor does "(none)".
    EXPECT_EQ(effectFilePath("sparkle", dir.path()), dir / "Sparkle.swf");
    EXPECT_FALSE(effectFilePath("(none)", dir.path()));
    EXPECT_FALSE(effectFilePath("../sparkle", dir.path()));
    EXPECT_FALSE(effectFilePath("sub\\sparkle", dir.path()));
    EXPECT_FALSE(effectFilePath("/etc/passwd", dir.path()));
}
