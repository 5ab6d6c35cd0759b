// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/animation_data.h"
#include "characters/track_rules.h"
#include "common/math3d.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKStream;
class TKCharacterAnimationList;

// What the body animations need of their character: the clips of its model,
// the size of its pose block and its start facing.
class TKAnimationHost {
public:
    virtual ~TKAnimationHost() = default;
    // Null when the character has no model.
    virtual TKCharacterAnimationDataManager* clips() = 0;
    virtual int boneCount() const = 0;
    virtual uint8_t startFacing() const = 0;
    virtual std::string modelName() const = 0;
};

enum TKAnimationKind : uint8_t {
    kAnimTransition = 1,
    kAnimLocomotion = 2,
    kAnimAction = 3,
    kAnimPoint = 4,
    kAnimPose = 5,
    kAnimReturnToIdle = 6,
};

// One item of the body track; the kinds below play their clips over it.
class TKCharacterAnimation {
public:
    TKCharacterAnimation(TKAnimationHost& host, TKCharacterAnimationList* owner, uint8_t kind);
    virtual ~TKCharacterAnimation() = default;

    virtual std::string getCaption() const = 0;
    // Resolves the clips for the model and facing and sets the natural
    // length (and travel, effectiveness where the kind has them).
    virtual void prepare() = 0;
    // 0 no blend into the next item, 1 the next blends in from standing,
    // 2 this item blends itself out.
    virtual int getBlendKind(const TKCharacterAnimation& next) const;
    // Mixes this item's end pose into the bones (x = 0 the end pose).
    virtual void blendOut(TMatrix4* bones, float x) const;
    // The pose at an offset inside the item and the travel inside it.
    virtual void computeFrame(int32_t offset, TMatrix4* bones, float& travel) const = 0;
    // The pose held after the item for a scene frame; false when none.
    virtual bool computeAfterEnd(int32_t frame, TMatrix4* bones, float& travel) const;
    virtual void loadFields(TKStream& s) { (void)s; }
    virtual void saveFields(TKStream& s) const { (void)s; }
    // Keys of a pointing item (angle, raise frame), empty for others.
    virtual const std::vector<std::pair<int32_t, int32_t>>* keys() const { return nullptr; }

    bool loadFromStream(TKStream& s);
    void saveToStream(TKStream& s) const;
    int getIndex() const;
    void applyNaturalLength() { end = start + naturalLength - 1; }
    int32_t length() const { return end - start + 1; }

    uint8_t kind = 0;
    int32_t start = 0;
    int32_t end = 0;
    uint8_t facing = 0;
    int32_t naturalLength = 0;
    float distance = 0.0f;
    int32_t minLength = 10;
    int32_t savedStart = 0;
    int32_t savedEnd = 0;
    bool selected = false;
    uint8_t effective = 1;
    TKCharacterAnimationList* owner() const { return m_owner; }
    TKAnimationHost& host() const { return m_host; }

protected:
    // Clip frame of an offset when the item is stretched from n frames.
    int32_t timeScaled(int32_t offset, int32_t n) const;
    TKCharacterAnimationData* clip(const std::string& path) const;
    // A copy of the whole pose of a clip frame into the bones.
    void pose(const TKCharacterAnimationData* c, int32_t frame, TMatrix4* bones,
              bool removeTravel) const;

    TKAnimationHost& m_host;
    TKCharacterAnimationList* m_owner = nullptr;
};

class TKCharacterAnimationTransition : public TKCharacterAnimation {
public:
    TKCharacterAnimationTransition(TKAnimationHost& h, TKCharacterAnimationList* o)
        : TKCharacterAnimation(h, o, kAnimTransition) {}
    std::string getCaption() const override { return "Rotate"; }
    void prepare() override;
    int getBlendKind(const TKCharacterAnimation& next) const override;
    void computeFrame(int32_t offset, TMatrix4* bones, float& travel) const override;
    void loadFields(TKStream& s) override;
    void saveFields(TKStream& s) const override;
    uint8_t endFacing = 0;
    const std::string& clipPath() const { return m_clipPath; }

private:
    std::string m_clipPath;
    TKCharacterAnimationData* m_clip = nullptr;
};

class TKCharacterAnimationLocomotion : public TKCharacterAnimation {
public:
    TKCharacterAnimationLocomotion(TKAnimationHost& h, TKCharacterAnimationList* o)
        : TKCharacterAnimation(h, o, kAnimLocomotion) {}
    std::string getCaption() const override { return style; }
    void prepare() override;
    int getBlendKind(const TKCharacterAnimation& next) const override;
    void computeFrame(int32_t offset, TMatrix4* bones, float& travel) const override;
    void loadFields(TKStream& s) override;
    void saveFields(TKStream& s) const override;
    // Travel after offset frames of the item (the walk preview's ghost).
    float travelAt(int32_t offset) const;
    uint8_t endFacing = 0;
    std::string style = "generic";
    int32_t steps = 1;
    const std::string& outPath() const { return m_outPath; }

private:
    int32_t cycleFrames() const;
    float cycleTravel() const;
    bool m_oneStepCycle = false;
    std::string m_inPath, m_cyclePath, m_outPath;
    TKCharacterAnimationData* m_in = nullptr;
    TKCharacterAnimationData* m_cycle = nullptr;
    TKCharacterAnimationData* m_out = nullptr;
};

class TKCharacterAnimationAction : public TKCharacterAnimation {
public:
    TKCharacterAnimationAction(TKAnimationHost& h, TKCharacterAnimationList* o,
                               uint8_t k = kAnimAction)
        : TKCharacterAnimation(h, o, k) {}
    std::string getCaption() const override { return getClipName(); }
    void prepare() override;
    int getBlendKind(const TKCharacterAnimation& next) const override;
    void computeFrame(int32_t offset, TMatrix4* bones, float& travel) const override;
    void loadFields(TKStream& s) override;
    void saveFields(TKStream& s) const override;
    // The clip name after its last backslash, in lower case.
    std::string getClipName() const;
    std::string clipName;
    int32_t loopStart = -1;
    int32_t loopEnd = -1;
    TKCharacterAnimationData* data() const { return m_clip; }

protected:
    void resolveClip();
    TKCharacterAnimationData* m_clip = nullptr;
};

class TKCharacterAnimationPoint : public TKCharacterAnimation {
public:
    TKCharacterAnimationPoint(TKAnimationHost& h, TKCharacterAnimationList* o);
    std::string getCaption() const override { return "Point"; }
    void prepare() override;
    int getBlendKind(const TKCharacterAnimation& next) const override;
    void blendOut(TMatrix4* bones, float x) const override;
    void computeFrame(int32_t offset, TMatrix4* bones, float& travel) const override;
    bool computeAfterEnd(int32_t frame, TMatrix4* bones, float& travel) const override;
    void loadFields(TKStream& s) override;
    void saveFields(TKStream& s) const override;
    const std::vector<std::pair<int32_t, int32_t>>* keys() const override { return &m_keys; }
    void setKeys(std::vector<std::pair<int32_t, int32_t>> keys) { m_keys = std::move(keys); }
    bool startsAtRest() const;
    bool endsAtRest() const;
    void applyKey(int32_t angle, int32_t raise, TMatrix4* bones) const;
    // The arm lowered by x (0 the last key, 1 at rest).
    void loweredPose(TMatrix4* bones, float x) const;

private:
    std::vector<std::pair<int32_t, int32_t>> m_keys;
    std::unique_ptr<TKCharacterAnimationData> m_clips[4]; // RU, RL, LU, LL
};

class TKCharacterAnimationPose : public TKCharacterAnimationAction {
public:
    TKCharacterAnimationPose(TKAnimationHost& h, TKCharacterAnimationList* o)
        : TKCharacterAnimationAction(h, o, kAnimPose) {}
    void prepare() override;
    int getBlendKind(const TKCharacterAnimation& next) const override;
    void blendOut(TMatrix4* bones, float x) const override;
    void computeFrame(int32_t offset, TMatrix4* bones, float& travel) const override;
    bool computeAfterEnd(int32_t frame, TMatrix4* bones, float& travel) const override;
};

class TKCharacterAnimationReturnToIdle : public TKCharacterAnimation {
public:
    TKCharacterAnimationReturnToIdle(TKAnimationHost& h, TKCharacterAnimationList* o)
        : TKCharacterAnimation(h, o, kAnimReturnToIdle) {
        naturalLength = 5;
    }
    std::string getCaption() const override { return "Idle"; }
    void prepare() override;
    void computeFrame(int32_t offset, TMatrix4* bones, float& travel) const override;
    void loadFields(TKStream& s) override;

private:
    const TKCharacterAnimation* previous() const;
};

// What one evaluated frame gives besides the pose.
struct TKAnimationFrame {
    float travelInside = 0.0f;
    float travelBefore = 0.0f;
    int32_t angle = 0;
    int32_t raise = 0;
};

// The body track.
class TKCharacterAnimationList {
public:
    explicit TKCharacterAnimationList(TKAnimationHost& host) : m_host(host) {}

    TKCharacterAnimationTransition* addTransition();
    TKCharacterAnimationLocomotion* addLocomotion();
    TKCharacterAnimationAction* addAction();
    TKCharacterAnimationPoint* addPoint();
    TKCharacterAnimationPose* addPose();
    TKCharacterAnimationReturnToIdle* addReturnToIdle();
    // A new item of a kind (1..6) for the list; null for other kinds.
    std::unique_ptr<TKCharacterAnimation> create(uint8_t kind);

    int count() const { return int(m_items.size()); }
    TKCharacterAnimation* getItem(int index) const {
        return index >= 0 && index < count() ? m_items[size_t(index)].get() : nullptr;
    }
    int indexOf(const TKCharacterAnimation* item) const;
    void clear() { m_items.clear(); }
    void sort();
    void remove(int index);
    void deleteSelected();
    void storeRanges();
    void restoreRanges();
    void selectAll(bool selected);
    void moveSelected(int32_t delta) { moveSelectedItems(m_items, delta); }
    void resizeItemStart(int index, int32_t delta);
    void resizeItemEnd(int index, int32_t delta);
    uint8_t getFacingAtFrame(int32_t frame) const;
    float getTravelBefore(int32_t frame) const;
    float getTotalTravel() const;
    // Poses the bones (host.boneCount() of them) for a scene frame.
    void evaluateFrame(int32_t frame, TMatrix4* bones, TKAnimationFrame& out);
    void prepareAll();
    void updateReturnToIdleItems();
    void updateOrientations();
    bool getGapsAround(int32_t frame, int32_t& before, int32_t& after) const {
        return gapsAround(m_items, frame, before, after);
    }
    int32_t insertLength = 0;
    bool replaceWarning = false;
    bool canInsertAt(int32_t frame) const { return sc::canInsertAt(m_items, frame, insertLength); }
    void deleteOverlapping(int32_t first, int32_t last);
    void moveItemsFromFrame(int32_t frame, TKCharacterAnimationList& other);
    void shiftFrom(int32_t frame, int32_t delta);
    int32_t lastEnd() const { return m_items.empty() ? 0 : m_items.back()->end; }

    void saveToStream(TKStream& s) const;
    // Reads the list; false when it is damaged (an unknown item kind stops
    // the list there, or the record is cut short). The items read so far stay.
    bool loadFromStream(TKStream& s);
    bool damaged() const { return m_damaged; }

    int32_t currentIndex() const { return m_currentIndex; }
    int32_t prevIndex() const { return m_prevIndex; }
    int32_t overlapIndex() const { return m_overlapIndex; }
    uint8_t facingAtFrame() const { return m_facingAtFrame; }
    TKAnimationHost& host() const { return m_host; }
    std::vector<std::unique_ptr<TKCharacterAnimation>>& items() { return m_items; }

private:
    template <class T> T* append();
    TKCharacterAnimationData* idleClip(uint8_t facing);

    TKAnimationHost& m_host;
    std::vector<std::unique_ptr<TKCharacterAnimation>> m_items;
    std::string m_idleClipPath;
    TKCharacterAnimationData* m_idleClip = nullptr;
    int32_t m_currentFrame = 0;
    uint8_t m_facingAtFrame = 0;
    int32_t m_prevIndex = -1;
    int32_t m_overlapIndex = -1;
    int32_t m_currentIndex = -1;
    bool m_damaged = false;
};

// The standing clip's path of a facing ("States\A\A").
std::string idleClipPath(uint8_t facing);

} // namespace sc
