// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A project stand-in for scene tests, two tiny object kinds with records
// simple enough to write by hand in any version's stream, and byte helpers.

#include "model/slide.h"
#include "model_test_scene.h"
#include "test_context.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace sc::test {

// Lets a slide be built and streamed without a real project by answering its owner's questions
// from plain public fields. A test sets those fields, in some cases before it builds the slide,
// and reads back what the slide reported, such as the scene numbers whose export cache went stale.
// Objects are created through a registry that the owner fills itself or that a test puts in its
// place. The mini objects read short records through that same path, and the byte helpers compose
// such records or the ones expected from a writer.
class TestOwner : public TKSlideOwner {
public:
    const TKContext& context() const override { return test::testContext(); }
    TestOwner() {
        registry.registerKind(kKindShape,
                              [](TKObjectScene& s) { return std::make_unique<TestShape>(s); });
        registry.registerKind(kKindButton, [](TKObjectScene& s) {
            return std::make_unique<TestInteractive>(s, kKindButton);
        });
        registry.registerKind(kKindClickZone, [](TKObjectScene& s) {
            return std::make_unique<TestInteractive>(s, kKindClickZone);
        });
        // Both arguments are ignored: whatever object and event ask for a clip, they get a new
        // TestClip that the caller owns.
        registry.setEventClipFactory([](TKBase&, int) -> std::unique_ptr<TKEventClip> {
            return std::make_unique<TestClip>();
        });
    }

    std::filesystem::path workingFolder() const override { return folder; }
    // Counts up before returning, so the first number given out is 1 and none repeats within one
    // owner.
    int nextTempNumber() override { return ++tempNumber; }
    int movieWidth() const override { return width; }
    int movieHeight() const override { return height; }
    int baseSceneWidth() const override { return baseWidth; }
    int baseSceneHeight() const override { return baseHeight; }
    int sceneDurationSeconds() const override { return sceneSeconds; }
    bool videoNoAudio() const override { return noAudio; }
    void exportCacheStale(uint16_t number) override { staleScenes.push_back(number); }
    // A custom registry replaces the built-in one completely; the two are not merged, so a kind
    // missing from the custom one is not looked up here.
    const TKObjectRegistry& objectRegistry() const override {
        return customRegistry ? *customRegistry : registry;
    }

    std::filesystem::path folder;
    int tempNumber = 0;
    int width = 640;
    int height = 480;
    int baseWidth = 800;
    int baseHeight = 600;
    int sceneSeconds = 3;
    bool noAudio = false;
    std::vector<uint16_t> staleScenes;
    TKObjectRegistry registry;
    // Not owned: the registry a test sets here must live as long as the owner uses it.
    const TKObjectRegistry* customRegistry = nullptr;
};

// Kind 3 with a hand-written record: number, start, end, visible.
class MiniObject : public TKBase {
public:
    explicit MiniObject(TKObjectScene& scene) : TKBase(scene) { setKind(kKindImage); }
    bool saveToStream(TKStream& s, bool) override {
        // The kind byte is written first but loadFromStream does not read it back. It must already
        // be consumed when loading starts, or each field would be read one byte off.
        s.writeByte(kind());
        s.writeWord(number());
        s.writeInteger(startFrame());
        s.writeInteger(endFrame());
        s.writeByte(visible() ? 1 : 0);
        return true;
    }
    bool loadFromStream(TKStream& s, bool) override {
        setNumber(s.readWord());
        setStartFrame(s.readInteger());
        setEndFrame(s.readInteger());
        setVisible(s.readByte() != 0);
        // The stream is checked once after all reads, so a short record is reported here and not
        // field by field. The fields may already have been set by then.
        return !s.failed() || loadFailed("the mini record ends early");
    }
};

// Kind 8 with a hand-written record: number, then for events 1 and 2 a
// count byte and (kind byte, number) child references.
class MiniZone : public TKBase {
public:
    explicit MiniZone(TKObjectScene& scene) : TKBase(scene) {
        setKind(kKindClickZone);
        setHasEvents(1);
    }
    bool loadFromStream(TKStream& s, bool) override {
        setNumber(s.readWord());
        // Events are numbered from 1 while the reference lists start at 0, hence the e - 1 below.
        // A count byte of 0 leaves that event's list empty.
        for (int e = 1; e <= 2; ++e) {
            const int n = s.readByte();
            for (int i = 0; i < n; ++i) {
                TKEventChildRef ref;
                ref.kind = s.readByte();
                // Just the kind and number are kept; no child is looked up while the record is
                // read.
                ref.number = s.readWord();
                m_eventChildRefs[size_t(e - 1)].push_back(ref);
            }
        }
        return !s.failed() || loadFailed("the mini zone record ends early");
    }
};

// Knows the image and click zone kinds alone and sets no event clip factory. It is returned by
// value, so a test has to keep it in a variable before pointing customRegistry at it.
inline TKObjectRegistry makeMiniRegistry() {
    TKObjectRegistry r;
    r.registerKind(kKindImage, [](TKObjectScene& s) { return std::make_unique<MiniObject>(s); });
    r.registerKind(kKindClickZone, [](TKObjectScene& s) { return std::make_unique<MiniZone>(s); });
    return r;
}

// Appends the bit pattern of a double, lowest byte first. The shifts fix that order whatever the
// machine's own is: 1.0 becomes six zero bytes, then F0 and 3F.
inline Bytes& dbl(Bytes& b, double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        b.u8(int((u >> (8 * i)) & 0xFF));
    return b;
}

// Appends the bytes as they are, with no length in front, and returns the buffer so that calls can
// be chained.
inline Bytes& raw(Bytes& b, const std::vector<uint8_t>& bytes) {
    b.data.insert(b.data.end(), bytes.begin(), bytes.end());
    return b;
}

// The bytes a writer gives, for composing expected records.
template <class F> std::vector<uint8_t> written(F&& write) {
    TKStream s;
    write(s);
    // The bytes are returned by value, so they outlive the local stream.
    return s.bytes();
}

} // namespace sc::test
