// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_base.h"

#include "common/common_unit.h"
#include "model/object_registry.h"
#include "model_test_scene.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
using sc::test::Bytes;
using sc::test::TempDir;
using sc::test::TestInteractive;
using sc::test::TestScene;
using sc::test::TestShape;

namespace {

// Points the object transition folders at a test folder for one scope.
class TransitionFolders {
public:
    // The folder settings are shared by the whole program, so the old values are kept before they
    // are replaced. Declare this after the TempDir it points into: it is then destroyed first, and
    // the settings stop naming the folder before the folder goes.
    explicit TransitionFolders(const std::filesystem::path& root) {
        m_in = ucommon().objectTransitionsInFolder;
        m_out = ucommon().objectTransitionsOutFolder;
        std::filesystem::create_directories(root / "In");
        std::filesystem::create_directories(root / "Out");
        ucommon().objectTransitionsInFolder = (root / "In").string() + "/";
        ucommon().objectTransitionsOutFolder = (root / "Out").string() + "/";
    }
    ~TransitionFolders() {
        ucommon().objectTransitionsInFolder = m_in;
        ucommon().objectTransitionsOutFolder = m_out;
    }

private:
    std::string m_in, m_out;
};

// The smallest transition file the tag reader takes: signature, four words,
// an End tag.
void writeTransitionFile(const std::filesystem::path& file) {
    sc::test::writeFile(file, {'K', 'V', 'B', 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
}

// The base record of a v110 object as the layout gives it.
Bytes fullRecord(int kind, int number, const std::string& name) {
    Bytes b;
    // The two flags after the name are visible and selected, in that order.
    b.u8(kind).u16(number).str(name).u8(1).u8(0);
    // Left, top, right and bottom as 16-bit words measured from the movie's centre. The mask turns
    // -120 into 65416, which is written as 88 FF.
    b.u16(-120 & 0xFFFF).u16(-60 & 0xFFFF).u16(80).u16(40); // bounds
    b.i32(12).i32(95);                                      // frames
    // After the name come speed, duration, direction, accelerate, faster, fade, spin, blur and
    // scale mode. The OUT side on the next line has the same layout.
    b.str("custom").u8(1).u16(20).u8(4).u8(0).u8(1).u8(0).u8(1).u8(1).u8(2);
    b.str("(none)").u8(0).u16(0).u8(3).u8(1).u8(0).u8(1).u8(0).u8(0).u8(1);
    // Timeline row, then the flags shown, locked and attached, then the scale, written as 1500,
    // and the rotations about X, Y and Z.
    b.i32(3).u8(0).u8(1).u8(0).real(1.5).i32(10).i32(-20).i32(30);
    return b;
}

} // namespace

TEST(ObjectBase, NewObjectHasTheDefaults) {
    TestScene scene;
    // construct puts the object into the scene and returns a borrowed pointer, which is why it
    // already has index 0 on the next line.
    auto* o = TKBase::construct<TestShape>(scene);
    EXPECT_EQ(scene.indexOf(o), 0);
    EXPECT_EQ(o->kind(), kKindShape);
    EXPECT_EQ(o->number(), 1);
    EXPECT_EQ(o->name(), "");
    EXPECT_EQ(o->startFrame(), 0);
    EXPECT_EQ(o->endFrame(), 0);
    EXPECT_EQ(o->timelineRow(), 1);
    for (int side : {kTransitionIn, kTransitionOut}) {
        const TKTransition& t = o->transition(side);
        EXPECT_EQ(t.name, "(none)");
        EXPECT_EQ(t.speed, 0);
        EXPECT_EQ(t.duration, 0);
        EXPECT_TRUE(t.accelerate);
        EXPECT_FALSE(t.faster);
        EXPECT_TRUE(t.fade);
        EXPECT_FALSE(t.spin);
        EXPECT_FALSE(t.blur);
        EXPECT_EQ(t.scaleMode, 0);
    }
    // The direction is the one default in which the two sides differ, so it is checked outside the
    // loop.
    EXPECT_EQ(o->transition(kTransitionIn).direction, 2);
    EXPECT_EQ(o->transition(kTransitionOut).direction, 1);
    EXPECT_EQ(o->hasTransitions(), 1);
    EXPECT_EQ(o->hasEvents(), 0);
    EXPECT_EQ(o->depthCount(), 1);
    EXPECT_EQ(o->eventOwner(), nullptr);
    EXPECT_EQ(o->eventNumber(), 0);
    EXPECT_TRUE(o->shownInEditor());
    EXPECT_FALSE(o->locked());
    EXPECT_EQ(o->image().width(), 16);
    EXPECT_EQ(o->image().height(), 16);
    EXPECT_EQ(o->getCaption(), "");
    // The base itself cannot be copied.
    EXPECT_EQ(TKBase::construct<TKBase>(scene)->clone(scene), nullptr);
    // The scene now also holds the plain base object made for the clone check, and that one must
    // satisfy the invariants too.
    EXPECT_TRUE(scene.consistent());
}

TEST(ObjectBase, EveryObjectGetsItsOwnIdentity) {
    TestScene scene;
    auto* a = TKBase::construct<TestShape>(scene);
    auto* b = TKBase::construct<TestShape>(scene);
    // Saved now because `a` is freed below. The allocator may give `c` the same address, so an id
    // must not be derived from where the object lies or be handed out again.
    const int32_t aId = a->id();
    EXPECT_NE(aId, b->id());
    a->deleteFromSlide();
    auto* c = TKBase::construct<TestShape>(scene);
    EXPECT_NE(c->id(), aId);
    EXPECT_NE(c->id(), b->id());
}

TEST(ObjectBase, WritesTheBaseRecordByteForByte) {
    TestScene scene;
    auto* o = TKBase::construct<TestShape>(scene);
    o->setNumber(7);
    o->setName("Shape 7");
    // The record holds whole numbers, so these sides are written rounded to the nearest: -120.4 as
    // -120, -59.6 as -60 and 40.2 as 40.
    o->setBounds({-120.4f, -59.6f, 80.0f, 40.2f});
    o->setStartFrame(12);
    o->setEndFrame(95);
    // Speed 1 gives a custom transition 20 frames. Frames 12 to 95 have room for that, so the end
    // stays at 95.
    o->setCustomTransition(kTransitionIn, 1);
    TKTransition& in = o->transition(kTransitionIn);
    in.direction = 4;
    in.accelerate = false;
    in.faster = true;
    in.fade = false;
    in.spin = true;
    in.blur = true;
    in.scaleMode = 2;
    // This side keeps the name "(none)", yet its direction and flags are written like those of a
    // real transition.
    TKTransition& out = o->transition(kTransitionOut);
    out.direction = 3;
    out.fade = true;
    out.accelerate = true;
    out.scaleMode = 1;
    o->setTimelineRow(3);
    o->setShownInEditor(false);
    o->setLocked(true);
    o->setScale(1.5f);
    o->setRotationX(10);
    o->setRotationY(-20);
    o->setRotationZ(30);
    o->shapeType = 1;

    TKStream s;
    ASSERT_TRUE(o->saveToStream(s, false));
    // The writer puts the kind byte first, here 2 for a shape. The integer added below is
    // shapeType, which follows the base record.
    Bytes expected = fullRecord(2, 7, "Shape 7");
    expected.i32(1);
    EXPECT_EQ(s.bytes(), expected.data);
}

TEST(ObjectBase, FullRecordRoundTrips) {
    TestScene scene;
    Bytes record = fullRecord(2, 7, "Shape 7");
    record.i32(1);
    TKStream s = record.stream(110);
    TKObjectReadResult r = scene.registry.readObject(s, scene, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    // Nothing may be left over: a reader that stops early would make the next object in a file
    // start in the wrong place.
    EXPECT_EQ(s.remaining(), 0);
    // The scene's registry makes this kind with the TestShape factory, so the cast matches the
    // real type.
    auto* o = static_cast<TestShape*>(r.object);
    EXPECT_EQ(o->number(), 7);
    EXPECT_EQ(o->name(), "Shape 7");
    EXPECT_TRUE(o->visible());
    EXPECT_EQ(o->bounds(), (TFloatRect{-120, -60, 80, 40}));
    EXPECT_EQ(o->startFrame(), 12);
    EXPECT_EQ(o->endFrame(), 95);
    EXPECT_EQ(o->transition(kTransitionIn).name, "custom");
    EXPECT_EQ(o->transition(kTransitionIn).duration, 20);
    EXPECT_EQ(o->transition(kTransitionIn).direction, 4);
    EXPECT_FALSE(o->transition(kTransitionIn).accelerate);
    EXPECT_FALSE(o->transition(kTransitionIn).fade);
    EXPECT_TRUE(o->transition(kTransitionIn).spin);
    EXPECT_TRUE(o->transition(kTransitionIn).blur);
    EXPECT_EQ(o->transition(kTransitionIn).scaleMode, 2);
    EXPECT_EQ(o->transition(kTransitionOut).direction, 3);
    EXPECT_EQ(o->timelineRow(), 3);
    EXPECT_FALSE(o->shownInEditor());
    EXPECT_TRUE(o->locked());
    EXPECT_FALSE(o->attached());
    EXPECT_FLOAT_EQ(o->scale(), 1.5f);
    EXPECT_EQ(o->rotationY(), -20);
    EXPECT_EQ(o->shapeType, 1);

    TKStream again;
    // Writing the object again also covers fields that have no check of their own above, such as
    // the speeds, the faster flag and the OUT side's flags.
    o->saveToStream(again, false);
    EXPECT_EQ(again.bytes(), record.data);
}

// Records of the older layouts, built by hand: each gate's fields are present
// only from its version on.
TEST(ObjectBase, ReadsEveryVersionGate) {
    struct Case {
        int version;
        bool hasRow;
    };
    // Version 59 ends after the transitions, while 60 adds the timeline row and the shown and
    // locked flags. 79 still has the layout of 60, with 16-bit frames and bounds from the corner.
    for (const Case c : {Case{59, false}, Case{60, true}, Case{79, true}}) {
        SCOPED_TRACE(c.version);
        Bytes b;
        // There is no kind byte, because loadFromStream is called directly and the registry is
        // what reads that byte. Both flags are 1, so the record claims that the object is
        // selected.
        b.u16(4).str("Old").u8(1).u8(1);
        b.u16(100).u16(50).u16(300).u16(150); // from the top-left corner
        // The middle word must be read and dropped. Taken for the end frame, it would give 777
        // instead of 40.
        b.u16(5).u16(777).u16(40);            // start, spare, end
        // Speed 2 sets the duration to 30, so the stored 99 has no effect. The 33 of the empty OUT
        // side is dropped in the same way.
        b.str("Custom").u8(2).u16(99);
        b.str("(none)").u8(0).u16(33);
        if (c.hasRow)
            b.i32(6).u8(0).u8(1);
        b.i32(9); // the shape's own field

        TestScene scene;
        TKStream s = b.stream(c.version);
        auto* o = TKBase::construct<TestShape>(scene);
        ASSERT_TRUE(o->loadFromStream(s, false)) << o->loadError();
        EXPECT_EQ(s.remaining(), 0);
        EXPECT_EQ(o->number(), 4);
        // The stored flag was 1: a selection is not restored from a record.
        EXPECT_FALSE(o->selected());
        // Half of the 640 by 480 movie is taken off: 100 - 320 = -220, 50 - 240 = -190, 300 - 320
        // = -20 and 150 - 240 = -90.
        EXPECT_EQ(o->bounds(), (TFloatRect{-220, -190, -20, -90}));
        EXPECT_EQ(o->startFrame(), 5);
        EXPECT_EQ(o->endFrame(), 40);
        // "custom" takes the duration of its speed; "(none)" none at all.
        EXPECT_EQ(o->transition(kTransitionIn).name, "custom");
        EXPECT_EQ(o->transition(kTransitionIn).duration, 30);
        EXPECT_EQ(o->transition(kTransitionIn).direction, 2);
        EXPECT_EQ(o->transition(kTransitionOut).duration, 0);
        // Without the row block the constructor's defaults remain: row 1, shown and unlocked. The
        // block stores the opposite flags, so a gate at the wrong version shows up here.
        EXPECT_EQ(o->timelineRow(), c.hasRow ? 6 : 1);
        EXPECT_EQ(o->shownInEditor(), !c.hasRow);
        EXPECT_EQ(o->locked(), c.hasRow);
        EXPECT_FLOAT_EQ(o->scale(), 1.0f);
        EXPECT_EQ(o->shapeType, 9);

        // Written again in the current layout: 32-bit frames, bounds from
        // the centre.
        TKStream out;
        o->saveToStream(out, false);
        out.setPosition(0);
        // Takes the kind byte off the stream, which leaves it where loadFromStream expects to
        // begin.
        EXPECT_EQ(out.readByte(), kKindShape);
        TestScene other;
        auto* copy = TKBase::construct<TestShape>(other);
        ASSERT_TRUE(copy->loadFromStream(out, false));
        EXPECT_EQ(copy->bounds(), o->bounds());
        EXPECT_EQ(copy->endFrame(), 40);
    }
}

TEST(ObjectBase, SelectedFlagIsDroppedAndBoundsAreStoredRounded) {
    TestScene scene;
    auto* o = TKBase::construct<TestShape>(scene);
    o->setSelected(true);
    o->setBounds({0.5f, 1.5f, 2.5f, 40000.0f});
    TKStream s;
    o->saveToStream(s, false);
    // Skips the kind byte, which loadFromStream does not read itself.
    s.setPosition(1);
    TestScene other;
    auto* copy = TKBase::construct<TestShape>(other);
    ASSERT_TRUE(copy->loadFromStream(s, false));
    EXPECT_FALSE(copy->selected());
    // Half to even; a side beyond 16 bits is kept at the limit.
    EXPECT_EQ(copy->bounds(), (TFloatRect{0, 2, 2, 32767}));
}

TEST(ObjectBase, TruncatedRecordNamesTheObjectAndLeavesTheScene) {
    // With this seven-letter name the record is 93 bytes long: the name ends at byte 12, the
    // bounds take 14 to 21, the OUT side starts at 48 and the shape's own field at 89.
    Bytes full = fullRecord(2, 3, "Shape 3");
    full.i32(0);
    // Cut inside the name, inside the bounds, inside the OUT side, in the
    // last rotation and in the kind's own field.
    for (size_t cut :
         {size_t(5), size_t(16), size_t(50), full.data.size() - 6, full.data.size() - 1}) {
        SCOPED_TRACE(cut);
        Bytes part;
        part.data.assign(full.data.begin(), full.data.begin() + long(cut));
        TestScene scene;
        // The failed read must remove its own half-read object and leave this one, so the layer
        // count below is 1 and not 0 or 2.
        TKBase::construct<TestShape>(scene); // an object read before stays
        TKStream s = part.stream(110);
        TKObjectReadResult r = scene.registry.readObject(s, scene, false);
        EXPECT_EQ(r.status, TKObjectReadStatus::Failed);
        EXPECT_EQ(r.object, nullptr);
        EXPECT_EQ(scene.layerCount(), 1);
        // The name is complete after 12 bytes: 1 for the kind, 2 for the number, 2 for the length
        // and 7 characters. Past that point the error quotes the object's name; the cut at 5 comes
        // before the characters, so the kind's name stands in.
        if (cut > 12)
            EXPECT_NE(r.error.find("\"Shape 3\""), std::string::npos) << r.error;
        else
            EXPECT_NE(r.error.find("\"Shape\""), std::string::npos) << r.error;
    }
}

TEST(ObjectBase, FailedReadKeepsFieldsReadSoFar) {
    Bytes b;
    // The one flag byte present is 0, which would hide the object. It must not take effect when
    // the flag after it is missing.
    b.u16(9).str("Half").u8(0); // ends inside the flags
    TestScene scene;
    // Loaded directly and not through the registry, so that the object survives the failure and
    // its fields can be looked at.
    auto* o = TKBase::construct<TestShape>(scene);
    TKStream s = b.stream(110);
    EXPECT_FALSE(o->loadFromStream(s, false));
    EXPECT_EQ(o->number(), 9);
    EXPECT_EQ(o->name(), "Half");
    EXPECT_TRUE(o->visible()); // not reached: the default stays
    EXPECT_FALSE(o->loadError().empty());
}

TEST(ObjectBase, RegistryDispatchesOnTheKindByte) {
    struct Case {
        uint8_t byte;
        TKObjectReadStatus status;
        const char* errorPart;
    };
    // Kinds 4, 19 and 20 are known but have no factory in TestScene, so the error quotes their
    // names. 0 and 21 are no kinds at all and are reported by number, after the high bit is taken
    // off: 0x80 | 21 is reported as 21.
    const Case cases[] = {
        {1, TKObjectReadStatus::NoData, ""},
        {14, TKObjectReadStatus::NoData, ""},
        {16, TKObjectReadStatus::NoData, ""},
        {10, TKObjectReadStatus::LegacyCursor, ""},
        {13, TKObjectReadStatus::LegacyKeyStroke, ""},
        {4, TKObjectReadStatus::Failed, "\"Balloon\""},
        {20, TKObjectReadStatus::Failed, "\"Hotkey\""},
        {0x80 | 19, TKObjectReadStatus::Failed, "\"Blur\""},
        {0, TKObjectReadStatus::Failed, "Unknown object kind 0"},
        {0x80 | 21, TKObjectReadStatus::Failed, "Unknown object kind 21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        TestScene scene;
        Bytes b;
        // The second byte is there to be left alone; the position check below would catch a reader
        // that consumed it.
        b.u8(c.byte).u8(0xEE);
        TKStream s = b.stream(110);
        TKObjectReadResult r = scene.registry.readObject(s, scene, false);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(s.position(), 1); // only the kind byte is consumed
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
        EXPECT_EQ(scene.layerCount(), 0);
    }
}

TEST(ObjectBase, KindByteHighBitSelectsTheSameKind) {
    TestScene scene;
    // 0x82 is the shape kind 2 with the high bit set. The object must report plain 2, since its
    // kind is compared with constants that lack the bit.
    Bytes record = fullRecord(0x82, 1, "Shape 1");
    record.i32(0);
    TKStream s = record.stream(110);
    TKObjectReadResult r = scene.registry.readObject(s, scene, false);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    EXPECT_EQ(r.object->kind(), kKindShape);
}

TEST(ObjectBase, RegistryTakesEachObjectKindOnce) {
    TKObjectRegistry registry;
    auto factory = [](TKObjectScene& s) { return std::make_unique<TestShape>(s); };
    // The first registration wins. The repeat is refused by its return value and does not replace
    // the factory silently.
    EXPECT_TRUE(registry.registerKind(kKindShape, factory));
    EXPECT_FALSE(registry.registerKind(kKindShape, factory));
    // 1, 10, 13 and 14 are kinds that the dispatch test reads without getting an object, and 0 and
    // 21 are numbers it reports as unknown. None of them can have a factory.
    for (uint8_t notAClass : {0, 1, 10, 13, 14, 21, 200})
        EXPECT_FALSE(registry.registerKind(notAClass, factory)) << int(notAClass);
    TestScene scene;
    // This uses the local registry, which knows just the shape kind. The scene's own registry
    // plays no part here.
    const Result<TKBase*> text = registry.createObject(kKindText, scene);
    EXPECT_FALSE(text);
    EXPECT_NE(text.message().find("\"Text\""), std::string::npos);
    EXPECT_TRUE(test::isOk(registry.createObject(kKindShape, scene)));
    // The failed text object left nothing behind, and the shape went into the scene that was
    // passed in.
    EXPECT_EQ(scene.layerCount(), 1);
}

TEST(ObjectBase, NumbersAndDefaultNames) {
    TestScene scene;
    auto* a = TKBase::construct<TestShape>(scene);
    // A new object already carries number 1, so the search has to leave the object itself out;
    // otherwise the first shape would become 2.
    EXPECT_EQ(a->assignNextNumber(), 1);
    auto* b = TKBase::construct<TestShape>(scene);
    EXPECT_EQ(b->assignNextNumber(), 2);
    auto* c = TKBase::construct<TestShape>(scene);
    EXPECT_EQ(c->assignNextNumber(), 3);
    auto* button = scene.adoptObject(std::make_unique<TestInteractive>(scene, kKindButton));
    EXPECT_EQ(button->assignNextNumber(), 1); // other kinds do not count
    b->deleteFromSlide();
    auto* d = TKBase::construct<TestShape>(scene);
    // The next number is one above the highest in use among the other shapes: 1 and 3 remain,
    // which gives 4.
    EXPECT_EQ(d->assignNextNumber(), 4); // 2 is not reused while 3 exists
    d->assignDefaultName();
    EXPECT_EQ(d->name(), "Shape 4");
    button->assignDefaultName();
    EXPECT_EQ(button->name(), "Button 1");
}

TEST(ObjectBase, DefaultDurationCountsBothTransitions) {
    TestScene scene;
    scene.duration = 3;
    auto* o = TKBase::construct<TestShape>(scene);
    // A start of 0 is raised to 1. Three seconds are 90 frames, and the end frame counts as part
    // of the life: 1 + 90 - 1 = 90.
    o->setStartWithDefaultDuration(0);
    EXPECT_EQ(o->startFrame(), 1);
    EXPECT_EQ(o->endFrame(), 90);
    o->setCustomTransition(kTransitionIn, 0);  // 10 frames
    o->setCustomTransition(kTransitionOut, 2); // 30 frames
    // The transitions are added on top of the duration: 50 + 90 - 1 + 10 + 30 = 179.
    o->setStartWithDefaultDuration(50);
    EXPECT_EQ(o->endFrame(), 50 + 90 - 1 + 40);
    // Both ends move by the same amount, from 50 and 179 to 40 and 169, so the length is kept.
    o->offsetFrames(-10);
    EXPECT_EQ(o->startFrame(), 40);
    EXPECT_EQ(o->endFrame(), 169);
}

TEST(ObjectBase, TransitionsFitTheEndAtTheEdgesOfTheFrameRange) {
    // Frames read from a file may lie anywhere in the int range.
    struct Case {
        int32_t start, end, expectedEnd;
    };
    // Two transitions of 20 and 10 frames need the end to be at least start + 30. In the first
    // case the distance is 4000000000, which does not fit in 32 bits, so it has to be computed in
    // a wider type. In the last case the end lies before the start and moves to 100 + 30 = 130.
    const Case cases[] = {
        {-2000000000, 2000000000, 2000000000},     // far apart: the end stays
        {INT32_MAX - 5, INT32_MAX - 5, INT32_MAX}, // no room left: the end stops at the limit
        {INT32_MIN, INT32_MIN, INT32_MIN + 30},
        {100, 90, 130},
    };
    TestScene scene;
    for (const Case& c : cases) {
        auto* o = TKBase::construct<TestShape>(scene);
        o->setStartFrame(c.start);
        o->setEndFrame(c.end);
        o->setCustomTransition(kTransitionIn, 1);  // 20 frames
        o->setCustomTransition(kTransitionOut, 0); // 10 frames
        // Room is made by moving the end; the start stays where it was, even at the limits.
        EXPECT_EQ(o->startFrame(), c.start);
        EXPECT_EQ(o->endFrame(), c.expectedEnd) << c.start << ".." << c.end;
    }
}

TEST(ObjectBase, TransitionsLoadTheirFileOrFallBackToNone) {
    TempDir dir;
    TransitionFolders folders(dir.path());
    // A transition's file is its name, a space, the speed word and the extension. Speed 0 is
    // short, 1 is medium and 2 is long.
    writeTransitionFile(dir / "In/fade in short.kvb");
    writeTransitionFile(dir / "Out/Zoom Out long.kvb"); // matched without case
    sc::test::writeFile(dir / "In/broken medium.kvb", {'K', 'V'});
    // This file is valid and lies just where "../escape" at speed 0 would lead from the In folder.
    // The case can therefore fall back to "(none)" only because the name is refused, not because
    // the file is missing.
    writeTransitionFile(dir.path() / "escape short.kvb");

    struct Case {
        int side;
        const char* name;
        uint8_t speed;
        const char* expectName;
        int expectDuration;
    };
    const Case cases[] = {
        {kTransitionIn, "Fade In", 0, "fade in", 12},
        {kTransitionOut, "zoom out", 2, "zoom out", 12},
        {kTransitionIn, "fade in", 1, "(none)", 0},    // no such speed file
        {kTransitionIn, "broken", 1, "(none)", 0},     // does not parse
        {kTransitionIn, "../escape", 0, "(none)", 0},  // not a plain name
        {kTransitionIn, "..\\escape", 0, "(none)", 0}, // nor with backslashes
        {kTransitionIn, "CUSTOM", 1, "custom", 20},    // custom by any case
        {kTransitionOut, "(none)", 2, "(none)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        auto* o = TKBase::construct<TestShape>(scene);
        o->setStartFrame(1);
        o->setEndFrame(5);
        // The 12 passed here is kept just for a transition whose file loads. A custom one takes 20
        // from its speed, and "(none)" takes 0.
        o->setTransition(c.side, c.name, c.speed, 12);
        const TKTransition& t = o->transition(c.side);
        // The accepted names are stored in lower case, whatever the case of the argument or of the
        // file.
        EXPECT_EQ(t.name, c.expectName);
        EXPECT_EQ(t.duration, c.expectDuration);
        // Parsed data exists exactly in the cases that loaded a file, which are those with
        // duration 12. Custom transitions have no file.
        EXPECT_EQ(t.parsed != nullptr, c.expectDuration == 12);
        // The life grows to hold both transitions.
        EXPECT_EQ(o->endFrame(), std::max(5, 1 + c.expectDuration));
    }
}

TEST(ObjectBase, ReadingReloadsANamedTransitionFile) {
    TempDir dir;
    TransitionFolders folders(dir.path());
    writeTransitionFile(dir / "In/fade in short.kvb");
    Bytes b;
    b.u16(1).str("S").u8(1).u8(0).u16(0).u16(0).u16(10).u16(10).i32(1).i32(100);
    b.str("Fade In").u8(0).u16(15).u8(2).u8(1).u8(0).u8(1).u8(0).u8(0).u8(0);
    // No file exists for "gone", so the stored duration of 15 must go together with the name, or
    // the object would reserve frames for a transition it lacks.
    b.str("gone").u8(1).u16(15).u8(1).u8(1).u8(0).u8(1).u8(0).u8(0).u8(0);
    b.i32(1).u8(1).u8(0).u8(0).real(1).i32(0).i32(0).i32(0);
    b.i32(0); // the shape's own field
    TestScene scene;
    auto* o = TKBase::construct<TestShape>(scene);
    // The same name as stored must still load its file.
    o->transition(kTransitionIn).name = "fade in";
    TKStream s = b.stream(110);
    ASSERT_TRUE(o->loadFromStream(s, false)) << o->loadError();
    EXPECT_EQ(o->transition(kTransitionIn).name, "fade in");
    EXPECT_EQ(o->transition(kTransitionIn).duration, 15);
    // The name was already set before the read, so this pointer is what shows that the file was
    // loaded.
    EXPECT_NE(o->transition(kTransitionIn).parsed, nullptr);
    EXPECT_EQ(o->transition(kTransitionOut).name, "(none)");
    EXPECT_EQ(o->transition(kTransitionOut).duration, 0);
}

TEST(ObjectBase, CopiesMoveOffOccupiedPlacesAndOffTheMovie) {
    struct Case {
        std::vector<TFloatRect> others;
        TFloatRect source;
        TFloatRect expect;
    };
    // A copy moves by 10 in both directions until no object has the same left and top. In the
    // second case 0,0 and 10,10 are taken, which gives 20,20. If the result lies too far right or
    // down, the copy goes to 0,0 with its size kept. The right and bottom of the others do not
    // matter, so {10, 10, 2, 2} will do.
    const Case cases[] = {
        // The source itself is in the way of its copy.
        {{}, {5, 5, 25, 25}, {15, 15, 35, 35}},
        {{{0, 0, 1, 1}, {10, 10, 2, 2}}, {0, 0, 20, 20}, {20, 20, 40, 40}},
        // Only an exact left and top match is in the way.
        {{{10.5f, 9, 1, 1}, {10, 10, 1, 1}}, {0.5f, 0, 20, 20}, {10.5f, 10, 30, 30}},
        // Pushed to a left of 655, beyond the movie width + 10.
        {{}, {645, 0, 700, 50}, {0, 0, 55, 50}},
        // Pushed to a top of 500, beyond the movie height + 10.
        {{}, {-20, 490, 0, 500}, {0, 0, 20, 10}},
    };
    for (const Case& c : cases) {
        TestScene scene;
        for (const TFloatRect& r : c.others)
            TKBase::construct<TestShape>(scene)->setBounds(r);
        auto* source = TKBase::construct<TestShape>(scene);
        source->setBounds(c.source);
        auto* copy = static_cast<TestShape*>(source->clone(scene));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->bounds(), c.expect);
    }
}

TEST(ObjectBase, CopyTakesTheBasePropertiesAndTheSelection) {
    TestScene scene;
    scene.playhead = 40;
    auto* source = TKBase::construct<TestShape>(scene);
    source->setNumber(1);
    source->setName("Mine");
    // The OUT transition set below needs 20 frames, so the end moves from 19 to 10 + 20 = 30
    // before the copy is made.
    source->setStartFrame(10);
    source->setEndFrame(19);
    source->setCustomTransition(kTransitionOut, 1);
    source->transition(kTransitionOut).spin = true;
    source->setRotationZ(45);
    source->setScale(2.0f);
    source->setLocked(true);
    source->setTimelineRow(4);
    source->setSelected(true);
    source->shapeType = 1;

    auto* copy = static_cast<TestShape*>(source->clone(scene));
    ASSERT_NE(copy, nullptr);
    // Number and name are assigned anew in the copy, not taken over: 1 is in use, so it becomes
    // "Shape 2" and not "Mine".
    EXPECT_EQ(copy->number(), 2);
    EXPECT_EQ(copy->name(), "Shape 2");
    // The copy starts at the playhead and keeps the source's distance of 20 frames: 40 + 20 = 60.
    EXPECT_EQ(copy->startFrame(), 40);
    EXPECT_EQ(source->endFrame(), 30); // grew to hold the OUT transition
    EXPECT_EQ(copy->endFrame(), 60);   // same length as the source
    EXPECT_EQ(copy->transition(kTransitionOut).name, "custom");
    EXPECT_TRUE(copy->transition(kTransitionOut).spin);
    EXPECT_EQ(copy->rotationZ(), 45);
    EXPECT_FLOAT_EQ(copy->scale(), 2.0f);
    EXPECT_TRUE(copy->locked());
    EXPECT_EQ(copy->timelineRow(), 4);
    EXPECT_TRUE(copy->selected());
    EXPECT_FALSE(source->selected()); // same scene: the selection moves
    EXPECT_EQ(copy->shapeType, 1);

    TestScene other;
    // The first copy took the selection away, so it is set again. In another scene the copy is
    // selected as well, but the source keeps its own selection.
    source->setSelected(true);
    auto* across = source->clone(other);
    EXPECT_TRUE(across->selected());
    EXPECT_TRUE(source->selected());
}

TEST(ObjectBase, PastedScenesKeepNumbersNamesAndTimes) {
    struct Flags {
        bool pasting, merging;
        uint16_t number;
        const char* name;
        int32_t start;
    };
    // Plain pasting keeps the number, name and start. Merging as well assigns a new number but
    // still keeps the name and start. With neither, the copy becomes "Shape 6" and starts at the
    // playhead, 40.
    for (const Flags f : {Flags{true, false, 5, "Mine", 10}, Flags{true, true, 6, "Mine", 10},
                          Flags{false, false, 6, "Shape 6", 40}}) {
        ucommon().pastingScenes = f.pasting;
        ucommon().mergingScenes = f.merging;
        TestScene scene;
        scene.playhead = 40;
        auto* source = TKBase::construct<TestShape>(scene);
        source->setNumber(5);
        source->setName("Mine");
        source->setBounds({0, 0, 10, 10});
        source->setStartFrame(10);
        source->setEndFrame(20);
        auto* copy = source->clone(scene);
        EXPECT_EQ(copy->number(), f.number);
        EXPECT_EQ(copy->name(), f.name);
        EXPECT_EQ(copy->startFrame(), f.start);
        // Pasting keeps the place even where another object sits.
        EXPECT_EQ(copy->bounds().left, f.pasting ? 0.0f : 10.0f);
    }
    // These settings are shared by the whole program, so a value left on would change how later
    // tests copy objects. The checks in the loop are EXPECTs, so a failed one does not skip this
    // reset.
    ucommon().pastingScenes = false;
    ucommon().mergingScenes = false;
}

TEST(ObjectBase, DeleteFromSlideClearsWhatTheSceneHeldOfIt) {
    TestScene scene;
    auto* button = scene.adoptObject(std::make_unique<TestInteractive>(scene, kKindButton));
    // The button is both the current object and the owner of the shown event. Deleting it must
    // clear both pointers, or they would dangle, and close the event, since 0 means that none is
    // shown.
    scene.edit.current = button;
    scene.edit.owner = button;
    scene.edit.shownEvent = 1;
    button->deleteFromSlide();
    EXPECT_EQ(scene.layerCount(), 0);
    EXPECT_EQ(scene.edit.current, nullptr);
    EXPECT_EQ(scene.edit.owner, nullptr);
    EXPECT_EQ(scene.edit.shownEvent, 0);
}

TEST(ObjectBase, ContextMenuBlocksDeleteAndDuplicateOfInteractiveObjectsInEvents) {
    TestScene scene;
    auto* shape = TKBase::construct<TestShape>(scene);
    auto* zone = scene.adoptObject(std::make_unique<TestInteractive>(scene, kKindClickZone));
    struct Case {
        TKBase* object;
        int shownEvent;
        bool enabled;
    };
    // Deleting and duplicating are blocked by the two conditions together: an interactive object
    // and a shown event. The first three cases each lack at least one of them.
    for (const Case c :
         {Case{shape, 0, true}, Case{shape, 1, true}, Case{zone, 0, true}, Case{zone, 2, false}}) {
        scene.edit.shownEvent = c.shownEvent;
        // updateContextMenu changes the menu it is given, so each round starts from a new default
        // menu.
        TLayerMenu menu = defaultLayerMenu();
        c.object->updateContextMenu(menu);
        EXPECT_EQ(menu[kMenuDelete].enabled, c.enabled);
        EXPECT_EQ(menu[kMenuDuplicate].enabled, c.enabled);
    }
}

TEST(ObjectBase, MenuDeleteRecordsUndoAndDeletes) {
    TestScene scene;
    auto* keep = TKBase::construct<TestShape>(scene);
    auto* gone = TKBase::construct<TestShape>(scene);
    // The command frees the object, so its id has to be read beforehand. After the command `gone`
    // must not be used.
    const int32_t goneId = gone->id();
    scene.edit.clipboard = {gone};

    gone->executeMenuCommand(kMenuDelete);
    EXPECT_EQ(scene.layerCount(), 1);
    EXPECT_EQ(scene.layerAt(0), keep);
    ASSERT_EQ(scene.undo.size(), 1u);
    EXPECT_EQ(scene.undo[0], std::make_pair(TKObjectEdit::Delete, goneId));
    EXPECT_EQ(scene.edits, std::vector<TKObjectEdit>{TKObjectEdit::Delete});
    // The clipboard holds plain pointers. The entry is set to null rather than removed, so the
    // list keeps its length.
    EXPECT_EQ(scene.edit.clipboard, std::vector<TKBase*>{nullptr}) << "the freed object was told";
    EXPECT_EQ(scene.repaints, 1);
}

TEST(ObjectBase, MenuDeleteInsideAnEventSelectsTheOwner) {
    TestScene scene;
    auto* zone = scene.adoptObject(std::make_unique<TestInteractive>(scene, kKindClickZone));
    auto* child = TKBase::construct<TestShape>(scene);
    // The child stays in the scene's list and is also entered in the zone's event 2. Deleting it
    // has to undo both, which the layer count and the children check below verify.
    zone->addEventObject(child, 2);
    scene.edit.owner = zone;
    scene.edit.shownEvent = 2;
    child->executeMenuCommand(kMenuDelete);
    EXPECT_EQ(scene.layerCount(), 1);
    EXPECT_TRUE(zone->event(2).children.empty());
    // The owner becomes the current object, so the editor is not left without one while its event
    // is shown.
    EXPECT_EQ(scene.edit.current, zone);
    EXPECT_TRUE(scene.consistent());
}

TEST(ObjectBase, MenuDuplicateCopiesIntoTheShownEvent) {
    TestScene scene;
    auto* zone = scene.adoptObject(std::make_unique<TestInteractive>(scene, kKindClickZone));
    auto* child = TKBase::construct<TestShape>(scene);
    child->setStartFrame(3);
    child->setEndFrame(9);
    zone->addEventObject(child, 1);
    scene.edit.owner = zone;
    scene.edit.shownEvent = 1;
    // A copy normally starts at the playhead. Inside an event it keeps the source's frames 3 to 9,
    // so 50 must not appear below.
    scene.playhead = 50;

    child->executeMenuCommand(kMenuDuplicate);
    // This has to be an ASSERT, because layerAt(2) returns nullptr if the copy was not added.
    ASSERT_EQ(scene.layerCount(), 3);
    auto* copy = static_cast<TKBase*>(scene.layerAt(2));
    EXPECT_EQ(copy->eventOwner(), zone);
    EXPECT_EQ(copy->startFrame(), 3);
    EXPECT_EQ(copy->endFrame(), 9);
    ASSERT_EQ(scene.undo.size(), 1u);
    // The undo entry names the new copy and not the object whose menu was used.
    EXPECT_EQ(scene.undo[0].second, copy->id());

    // An interactive object is not copied while an event is shown.
    zone->executeMenuCommand(kMenuDuplicate);
    EXPECT_EQ(scene.layerCount(), 3);
    // Two edit reports in total for the two commands, though just one of them added an object.
    EXPECT_EQ(scene.edits.size(), 2u);
    EXPECT_TRUE(scene.consistent());
}

TEST(ObjectBase, MenuCutAndCopyFillTheClipboard) {
    TestScene scene;
    auto* zone = scene.adoptObject(std::make_unique<TestInteractive>(scene, kKindClickZone));
    // Cutting leaves the zone in the scene; it notes the pointer and sets the cut flag. That is
    // why the zone can take the next command.
    zone->executeMenuCommand(kMenuCut);
    EXPECT_EQ(scene.edit.clipboard, std::vector<TKBase*>{zone});
    EXPECT_TRUE(scene.edit.clipboardCut);
    zone->executeMenuCommand(kMenuCopy);
    // Copying replaces the clipboard instead of adding to it, so there is still one entry, now
    // without the cut flag.
    EXPECT_EQ(scene.edit.clipboard, std::vector<TKBase*>{zone});
    EXPECT_FALSE(scene.edit.clipboardCut);
    // A freed object leaves an empty entry behind.
    zone->deleteFromSlide();
    EXPECT_EQ(scene.edit.clipboard, std::vector<TKBase*>{nullptr});
}

TEST(ObjectBase, LayerCommandsRunOnTheScenesList) {
    TestScene scene;
    auto* a = TKBase::construct<TestShape>(scene);
    auto* b = TKBase::construct<TestShape>(scene);
    a->setBounds({0, 0, 10, 10});
    b->setBounds({100, 100, 110, 110});
    // `a` starts at index 0 and ends at 1, the top of the two. The bounds do not touch, so the
    // move does not depend on an overlap.
    a->executeMenuCommand(kMenuForeground);
    EXPECT_EQ(scene.layerAt(1), a);
    EXPECT_EQ(a->getLayerIndex(), 1);
    a->executeMenuCommand(kMenuLock);
    EXPECT_TRUE(a->locked());
}

TEST(ObjectBase, EditingStateChangesOnlyOnce) {
    TestScene scene;
    auto* o = TKBase::construct<TestShape>(scene);
    o->setEditing(true);
    // The repeated call changes nothing and so must not repaint: the count is 1 after two calls
    // and 2 after editing is switched off.
    o->setEditing(true);
    EXPECT_TRUE(o->editing());
    EXPECT_EQ(scene.repaints, 1);
    o->setEditing(false);
    EXPECT_FALSE(o->editing());
    EXPECT_EQ(scene.repaints, 2);
}
