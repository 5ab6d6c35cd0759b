// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scene stand-in for object tests, and small object kinds built on the
// object base: a plain kind with one field of its own, two interactive kinds
// that store their events like the real ones, and an event audio clip.

#include "common/bitmap_layer.h"
#include "common/typed_stream.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "stored_edit_state.h"
#include "test_context.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sc::test {

// Serves as the scene and as its own layer list, so a layer index is a position in `objects`. That
// vector owns the objects, and the pointers tests hold are borrowed. Tests set fields such as
// playhead, duration and width before an action and read undo, edits and repaints after it.
class TestScene : public TKObjectScene, public T3DLayerList {
public:
    const TKContext& context() const override { return test::testContext(); }
    TestScene();

    // T3DLayerList
    int layerCount() const override { return int(objects.size()); }
    // An index outside the list gives nullptr instead of reading past the end.
    T3DBitmapLayer* layerAt(int index) const override {
        return index >= 0 && index < layerCount() ? objects[size_t(index)].get() : nullptr;
    }
    // Swaps the owning pointers and not the objects, so raw pointers held by a test stay valid.
    // Both indices must be in range.
    void exchangeLayers(int a, int b) override {
        std::swap(objects[size_t(a)], objects[size_t(b)]);
    }

    // TKObjectScene
    T3DLayerList& layerList() override { return *this; }
    TKBase* adoptObject(std::unique_ptr<TKBase> object) override {
        objects.push_back(std::move(object));
        return objects.back().get();
    }
    // Finds the owner by address; an object that is not in the list is left alone.
    void deleteObject(TKBase& object) override {
        auto it = std::find_if(objects.begin(), objects.end(),
                               [&](const auto& p) { return p.get() == &object; });
        if (it == objects.end())
            return;
        // The entry leaves the list before the object is destroyed, so a destructor that calls
        // back sees a list without it. The reference passed in dangles after the reset.
        std::unique_ptr<TKBase> gone = std::move(*it);
        objects.erase(it);
        gone.reset();
    }
    const TKObjectRegistry& objectRegistry() const override { return registry; }
    int movieWidth() const override { return width; }
    int movieHeight() const override { return height; }
    std::filesystem::path workingFolder() const override { return folder; }
    // Counts up before returning, so a new scene hands out 1 first.
    int nextSnapshotNumber() override { return ++snapshotCounter; }
    int objectDurationSeconds() const override { return duration; }
    TKEditState& editState() const override { return edit; }
    int timelinePlayhead() const override { return playhead; }
    // Keeps the id instead of a pointer, so a test can still check the entry after the object is
    // freed.
    void addObjectUndo(TKObjectEdit edit, TKBase& object) override {
        undo.push_back({edit, object.id()});
    }
    void objectsEdited(TKObjectEdit edit) override { edits.push_back(edit); }
    void repaintCanvas() override { ++repaints; }

    // Checks every object's invariants; the first broken one in why.
    bool consistent(std::string* why = nullptr) const;
    int indexOf(const TKBase* object) const { return indexOfLayer(object); }

    // Before the objects, which tell it when they go.
    mutable StoredEditState edit;
    std::vector<std::unique_ptr<TKBase>> objects;
    TKObjectRegistry registry;
    int width = 640;
    int height = 480;
    std::filesystem::path folder;
    int snapshotCounter = 0;
    int duration = 2;
    int playhead = 1;
    int repaints = 0;
    std::vector<std::pair<TKObjectEdit, int32_t>> undo;
    std::vector<TKObjectEdit> edits;
};

// Kind 2 with one field of its own after the base record.
class TestShape : public TKBase {
public:
    explicit TestShape(TKObjectScene& scene) : TKBase(scene) { setKind(kKindShape); }

    bool saveToStream(TKStream& stream, bool snapshot) override {
        if (!TKBase::saveToStream(stream, snapshot))
            return false;
        // Must stay behind the base record, because loading reads the base fields first and then
        // this integer.
        stream.writeInteger(shapeType);
        return true;
    }
    bool loadFromStream(TKStream& stream, bool snapshot) override {
        if (!TKBase::loadFromStream(stream, snapshot))
            return false;
        shapeType = stream.readInteger();
        return !stream.failed() || loadFailed("the shape record ends early");
    }
    TKBase* clone(TKObjectScene& scene) const override {
        // The copy joins the scene, which owns it, before assignFrom runs. The base assignment
        // knows nothing of shapeType, so that field is copied separately.
        auto* copy = TKBase::construct<TestShape>(scene);
        copy->assignFrom(*this);
        copy->shapeType = shapeType;
        return copy;
    }
    void render() override {
        ++renders;
        TKBase::render();
    }

    int32_t shapeType = 0;
    int renders = 0;
};

// An interactive kind: the base record, then the events its kind stores.
class TestInteractive : public TKBase {
public:
    // One class serves both interactive kinds, so the caller passes the kind, and it decides which
    // events are stored.
    TestInteractive(TKObjectScene& scene, uint8_t kind) : TKBase(scene) {
        setKind(kind);
        setHasEvents(1);
    }
    bool saveToStream(TKStream& stream, bool snapshot) override {
        if (!TKBase::saveToStream(stream, snapshot))
            return false;
        // Events are numbered from 1. This loop writes no marker for an event it skips, so loading
        // must apply the same test in the same order to stay in step with the bytes.
        for (int e = 1; e <= kEventCount; ++e)
            if (kindStoresEvent(kind(), e) && !saveEventToStream(e, stream, snapshot))
                return false;
        return true;
    }
    bool loadFromStream(TKStream& stream, bool snapshot) override {
        if (!TKBase::loadFromStream(stream, snapshot))
            return false;
        for (int e = 1; e <= kEventCount; ++e)
            if (kindStoresEvent(kind(), e) && !loadEventFromStream(e, stream, snapshot))
                return false;
        return true;
    }
    TKBase* clone(TKObjectScene& scene) const override {
        // The constructor needs the kind as well as the scene, so the copy is built here and
        // handed to the scene to own.
        auto* copy = scene.adoptObject(std::make_unique<TestInteractive>(scene, kind()));
        copy->assignFrom(*this);
        return copy;
    }
};

// Event clip record: start, end (int32) and the file name.
class TestClip : public TKEventClip {
public:
    bool saveToStream(TKStream& stream, bool snapshot) override {
        (void)snapshot;
        stream.writeInteger(start);
        stream.writeInteger(end);
        stream.writeString(file);
        return true;
    }
    Status loadFromStream(TKStream& stream, bool snapshot) override {
        (void)snapshot;
        start = stream.readInteger();
        end = stream.readInteger();
        file = stream.readString();
        // One check covers the three reads. The fields are assigned before it, so a Truncated
        // status can leave them changed.
        if (stream.failed())
            return {ErrorKind::Truncated, "the clip record ends early"};
        return {};
    }
    int32_t endFrame() const override { return end; }
    std::unique_ptr<TKEventClip> clone(TKBase& owner, int event) const override {
        (void)owner, (void)event;
        auto copy = std::make_unique<TestClip>(*this);
        // The copy constructor takes over the frames; the name is altered so that a copy can be
        // told from its source, "a.wav" becoming "copy of a.wav".
        copy->file = "copy of " + file;
        return copy;
    }
    void deleteFile() override { ++deletedFiles(); }

    // The counter is shared by the clips of the whole test program and is not reset here. The
    // reference lets a test set it back or compare with an earlier value.
    static int& deletedFiles() {
        static int count = 0;
        return count;
    }

    int32_t start = 0;
    int32_t end = 0;
    std::string file;
};

// Registers three kinds and the clip factory. Reading or creating a kind without a factory fails,
// which the registry tests rely on.
inline TestScene::TestScene() {
    registry.registerKind(kKindShape,
                          [](TKObjectScene& s) { return std::make_unique<TestShape>(s); });
    registry.registerKind(kKindButton, [](TKObjectScene& s) {
        return std::make_unique<TestInteractive>(s, kKindButton);
    });
    registry.registerKind(kKindClickZone, [](TKObjectScene& s) {
        return std::make_unique<TestInteractive>(s, kKindClickZone);
    });
    registry.setEventClipFactory(
        [](TKBase&, int) -> std::unique_ptr<TKEventClip> { return std::make_unique<TestClip>(); });
}

inline bool TestScene::consistent(std::string* why) const {
    for (const auto& object : objects)
        if (!object->checkConsistency(why))
            return false;
    return true;
}

// Little-endian record bytes built by hand, to compare with what the writer
// produces and to make records of older layouts.
class Bytes {
public:
    Bytes& u8(int v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    // Low byte first: 0xFF88 becomes 88 FF.
    Bytes& u16(int v) {
        u8(v & 0xFF);
        return u8((v >> 8) & 0xFF);
    }
    Bytes& i32(int32_t v) {
        // Shifting the unsigned value gives the two's complement bytes of negative numbers: -20
        // becomes EC FF FF FF.
        const auto u = uint32_t(v);
        for (int i = 0; i < 4; ++i)
            u8(int((u >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& str(const std::string& s) {
        // A 16-bit length comes before the characters and no terminator follows: "Old" becomes 03
        // 00 and three bytes.
        u16(int(s.size()));
        for (char c : s)
            u8(uint8_t(c));
        return *this;
    }
    // Stored in thousandths, with the rest cut off: 1.5 becomes 1500.
    Bytes& real(double v) { return i32(int32_t(v * 1000.0)); }
    Bytes& append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }

    TKStream stream(int version) const {
        TKStream s;
        s.setBytes(data);
        // The last decimal digit is the minor version: 110 becomes 11 and 0, 59 becomes 5 and 9.
        s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
        return s;
    }

    std::vector<uint8_t> data;
};

} // namespace sc::test
