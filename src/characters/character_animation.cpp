// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_animation.h"

#include "characters/character_utils.h"
#include "common/path_resolver.h"
#include "common/typed_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sc {

// Plays the body track of a character: for a frame, the list finds the item there, lets it pose
// the bones and smooths the change from the item before. prepare turns an item's stored fields
// into clip paths, clip pointers and a natural length, so it must run after loading and again when
// facing or model change; computeFrame and the blend methods work from those. Items must stand in
// order of their start, because evaluateFrame stops at the first item that lies too late.
// Return-to-idle items depend on the item before them, so removing and loading items ends by
// preparing them again.
std::string idleClipPath(uint8_t facing) {
    const std::string f = facingName(facing);
    return "States\\" + f + "\\" + f;
}

namespace {

bool isPoint(const TKCharacterAnimation& a) {
    return a.kind == kAnimPoint;
}

const TKCharacterAnimationPoint& asPoint(const TKCharacterAnimation& a) {
    return static_cast<const TKCharacterAnimationPoint&>(a);
}

bool changesFacing(const TKCharacterAnimation& a) {
    return a.kind == kAnimTransition || a.kind == kAnimLocomotion;
}

uint8_t endFacingOf(const TKCharacterAnimation& a) {
    if (a.kind == kAnimTransition)
        return static_cast<const TKCharacterAnimationTransition&>(a).endFacing;
    if (a.kind == kAnimLocomotion)
        return static_cast<const TKCharacterAnimationLocomotion&>(a).endFacing;
    return a.facing;
}

// Kinds that let a pointing item that starts raised blend in from standing.
int blendIntoRaisedPoint(const TKCharacterAnimation& next) {
    return isPoint(next) && !asPoint(next).startsAtRest() ? 1 : 0;
}

int32_t frames(const TKCharacterAnimationData* c) {
    return c ? c->frameCount() : 0;
}
float travel(const TKCharacterAnimationData* c, int32_t k) {
    return c ? c->getTravelAt(k) : 0.0f;
}
float total(const TKCharacterAnimationData* c) {
    return c ? c->getTotalTravel() : 0.0f;
}

// Mixes the pose `a` into the bones: x = 0 gives `a`, 1 leaves the bones.
void mixInto(int n, const TMatrix4* a, int stepA, TMatrix4* bones, float x) {
    blendBoneMatrices(n, a, bones, x, false, 1, stepA, bones);
}

} // namespace

// ---- base

TKCharacterAnimation::TKCharacterAnimation(TKAnimationHost& host, TKCharacterAnimationList* owner,
                                           uint8_t k)
    : kind(k), m_host(host), m_owner(owner) {}

// The answer tells evaluateFrame how the start of the next item is smoothed: 0 not at all, 1 by
// mixing in from the idle clip, 2 by mixing in from this item's blendOut.
int TKCharacterAnimation::getBlendKind(const TKCharacterAnimation& next) const {
    (void)next;
    return 0;
}

void TKCharacterAnimation::blendOut(TMatrix4* bones, float x) const {
    (void)bones;
    (void)x;
}

// Poses the gap behind an item. False hands the gap to the idle clip, which is what kinds without
// an override get.
bool TKCharacterAnimation::computeAfterEnd(int32_t frame, TMatrix4* bones, float& travel) const {
    (void)frame;
    (void)bones;
    travel = 0.0f;
    return false;
}

// Reads in the order saveToStream writes. The kind is not among the fields, because the list
// stores it ahead of the item and needs it to create the right class. prepare runs last, since it
// works on the fields that loadFields fills.
bool TKCharacterAnimation::loadFromStream(TKStream& s) {
    facing = s.readByte();
    start = s.readInteger();
    end = s.readInteger();
    loadFields(s);
    if (s.failed())
        return false;
    prepare();
    return true;
}

void TKCharacterAnimation::saveToStream(TKStream& s) const {
    s.writeByte(facing);
    s.writeInteger(start);
    s.writeInteger(end);
    saveFields(s);
}

int TKCharacterAnimation::getIndex() const {
    return m_owner ? m_owner->indexOf(this) : -1;
}

// Maps an offset within the item to a frame of a clip with n frames, so that first meets first and
// last meets last. An item of 21 frames over a clip of 11 sends offset 20 to frame 10 and offset 5
// to 2.5, which rounds to 2.
int32_t TKCharacterAnimation::timeScaled(int32_t offset, int32_t n) const {
    if (length() == n)
        return offset;
    // A one-frame item shows the first frame of its clip.
    if (end == start)
        return 0;
    return int32_t(std::nearbyint(double(offset) / double(end - start) * double(n - 1)));
}

TKCharacterAnimationData* TKCharacterAnimation::clip(const std::string& path) const {
    TKCharacterAnimationDataManager* m = m_host.clips();
    return m ? m->getData(path) : nullptr;
}

void TKCharacterAnimation::pose(const TKCharacterAnimationData* c, int32_t frame, TMatrix4* bones,
                                bool removeTravel) const {
    if (c)
        copyClipFrame(m_host.boneCount(), *c, bones, removeTravel, frame);
}

// ---- 1 transition

void TKCharacterAnimationTransition::prepare() {
    effective = 0;
    if (facing == endFacing) {
        m_clipPath = idleClipPath(facing);
    } else {
        m_clipPath = "Transitions\\" + facingName(facing) + "-" + facingName(endFacing);
        effective = 1;
    }
    m_clip = clip(m_clipPath);
    naturalLength = frames(m_clip);
}

int TKCharacterAnimationTransition::getBlendKind(const TKCharacterAnimation& next) const {
    return blendIntoRaisedPoint(next);
}

void TKCharacterAnimationTransition::computeFrame(int32_t offset, TMatrix4* bones,
                                                  float& travel) const {
    travel = 0.0f;
    pose(m_clip, timeScaled(offset, naturalLength), bones, false);
}

void TKCharacterAnimationTransition::loadFields(TKStream& s) {
    endFacing = s.readByte();
}
void TKCharacterAnimationTransition::saveFields(TKStream& s) const {
    s.writeByte(endFacing);
}

// ---- 2 walk

void TKCharacterAnimationLocomotion::prepare() {
    if (steps == 0)
        return;
    const std::string styleFolder = "Locomotion\\" + style;
    const auto guide = resolveStoredName(host().clips() ? host().clips()->getAnimationsFolder()
                                                        : std::filesystem::path(),
                                         styleFolder + "\\guide.txt");
    m_oneStepCycle = guide && host().clips() && readStepsPerCycle(*guide) == 1;
    const std::string base = styleFolder + "\\" + (steps >= 1 ? "left" : "right") + "\\";
    m_inPath = base + "In\\in-" + facingName(facing);
    m_cyclePath = base + style;
    m_outPath = base + "Out\\out-" + facingName(endFacing);
    // One step less than asked is left to the cycle. In a cycle of two steps an odd rest stops
    // halfway, so the out clip has two variants: 4 steps leave 3 and take "-2", 3 steps leave 2
    // and take "-1".
    const int32_t n = std::abs(steps) - 1;
    if (!m_oneStepCycle)
        m_outPath += n % 2 ? "-2" : "-1";
    m_in = clip(m_inPath);
    m_cycle = clip(m_cyclePath);
    m_out = clip(m_outPath);
    naturalLength = frames(m_in) + cycleFrames() + frames(m_out);
    distance = total(m_in) + cycleTravel() - travel(m_out, 0);
}

int32_t TKCharacterAnimationLocomotion::cycleFrames() const {
    // With a cycle of 30 frames and 4 steps, n is 3: a two-step cycle gives 30 + 15 = 45 frames
    // and a one-step cycle 90.
    const int32_t n = std::abs(steps) - 1, cf = frames(m_cycle);
    if (m_oneStepCycle)
        return n * cf;
    return (n / 2) * cf + (n % 2 ? cf / 2 : 0);
}

float TKCharacterAnimationLocomotion::cycleTravel() const {
    const int32_t n = std::abs(steps) - 1, cf = frames(m_cycle);
    // Travel is measured from the first frame of the cycle, which need not be at 0. A two-step
    // cycle running from 2 to 102, with 52 at its middle frame, gives 100 + 50 = 150 when n is 3.
    const float t0 = travel(m_cycle, 0), full = total(m_cycle) - t0;
    if (m_oneStepCycle)
        return float(n) * full;
    return float(n / 2) * full + (n % 2 ? travel(m_cycle, cf / 2) - t0 : 0.0f);
}

int TKCharacterAnimationLocomotion::getBlendKind(const TKCharacterAnimation& next) const {
    return blendIntoRaisedPoint(next);
}

void TKCharacterAnimationLocomotion::computeFrame(int32_t offset, TMatrix4* bones,
                                                  float& travelOut) const {
    travelOut = 0.0f;
    if (steps == 0)
        return;
    // The item is treated as one long clip of in, cycle and out. With 10 in frames, a cycle of 30
    // and 45 cycle frames, index 45 is frame 5 of the second round and index 55 the first out
    // frame. The poses are asked for without travel, because travelOut reports it separately.
    const int32_t i = timeScaled(offset, naturalLength);
    const int32_t inFrames = frames(m_in), cf = frames(m_cycle), cyc = cycleFrames();
    if (i < inFrames) {
        pose(m_in, i, bones, true);
        travelOut = travel(m_in, i);
    } else if (i < inFrames + cyc && cyc > 0) {
        const int32_t k = i - inFrames;
        pose(m_cycle, k % cf, bones, true);
        // Adds the whole in travel, the full rounds and the way inside this round, with the
        // cycle's own first value taken off so that the position does not jump.
        travelOut = total(m_in) + (total(m_cycle) - travel(m_cycle, 0)) * float(k / cf) +
                    travel(m_cycle, k % cf) - travel(m_cycle, 0);
    } else {
        const int32_t k = i - cyc - inFrames;
        pose(m_out, k, bones, true);
        travelOut = total(m_in) + cycleTravel() + travel(m_out, k) - travel(m_out, 0);
    }
}

float TKCharacterAnimationLocomotion::travelAt(int32_t offset) const {
    std::vector<TMatrix4> bones(size_t(std::max(host().boneCount(), 2)));
    float t = 0.0f;
    computeFrame(offset, bones.data(), t);
    return t;
}

void TKCharacterAnimationLocomotion::loadFields(TKStream& s) {
    endFacing = s.readByte();
    style = s.readString();
    steps = s.readInteger();
}

void TKCharacterAnimationLocomotion::saveFields(TKStream& s) const {
    s.writeByte(endFacing);
    s.writeString(style);
    s.writeInteger(steps);
}

// ---- 3 action

std::string TKCharacterAnimationAction::getClipName() const {
    const size_t slash = clipName.find_last_of('\\');
    return lowerCase(slash == std::string::npos ? clipName : clipName.substr(slash + 1));
}

void TKCharacterAnimationAction::resolveClip() {
    m_clip = clip("States\\" + facingName(facing) + "\\" + clipName);
    loopStart = loopEnd = -1;
    if (host().clips())
        readGuideLoopRange(host().clips()->getAnimationsFolder(), getClipName(), loopStart,
                           loopEnd);
}

void TKCharacterAnimationAction::prepare() {
    resolveClip();
    naturalLength = frames(m_clip);
}

int TKCharacterAnimationAction::getBlendKind(const TKCharacterAnimation& next) const {
    return blendIntoRaisedPoint(next);
}

void TKCharacterAnimationAction::computeFrame(int32_t i, TMatrix4* bones, float& travelOut) const {
    travelOut = 0.0f;
    const int32_t L = length(), n = frames(m_clip);
    int32_t k;
    // An item longer than its clip repeats the loop and keeps the speed of the rest. With a clip
    // of 100 frames, a loop from 40 to 60 and 200 frames to fill, the tail starts at 200 - 40 =
    // 160: offset 95 shows (95 - 40) % 20 + 40 = 55, offset 159 shows 59 and offset 160 shows 60.
    // Without a loop, or when the item is not longer, the clip is stretched or squeezed instead.
    if (L > n && loopStart < loopEnd) {
        const int32_t tail = L - (n - loopEnd);
        if (i <= loopStart)
            k = i;
        else if (i >= tail)
            k = i + n - L;
        else
            k = (i - loopStart) % (loopEnd - loopStart) + loopStart;
    } else {
        k = timeScaled(i, n);
    }
    pose(m_clip, k, bones, false);
}

void TKCharacterAnimationAction::loadFields(TKStream& s) {
    clipName = s.readString();
}
void TKCharacterAnimationAction::saveFields(TKStream& s) const {
    s.writeString(clipName);
}

// ---- 4 point

TKCharacterAnimationPoint::TKCharacterAnimationPoint(TKAnimationHost& h,
                                                     TKCharacterAnimationList* o)
    : TKCharacterAnimation(h, o, kAnimPoint) {}

void TKCharacterAnimationPoint::prepare() {
    static const char* const names[4] = {"Point Right Upper", "Point Right Lower",
                                         "Point Left Upper", "Point Left Lower"};
    TKCharacterAnimationDataManager* m = host().clips();
    for (int k = 0; k < 4; ++k) {
        // Each item owns its four clips and reads them from file at every prepare, past the
        // manager's store. A clip that fails to load stays without frames, and applyKey then finds
        // no column in it.
        m_clips[k] = std::make_unique<TKCharacterAnimationData>(
            host().modelName(), m ? m->getAnimationsFolder() : std::filesystem::path());
        if (m)
            m_clips[k]->loadFromFile("States\\" + facingName(facing) + "\\Point\\" + names[k]);
    }
    naturalLength = int32_t(m_keys.size());
}

// This and endsAtRest differ for a point without keys: it does not start at rest, so others blend
// into it, yet it ends at rest, so nothing has to be lowered after it.
bool TKCharacterAnimationPoint::startsAtRest() const {
    return !m_keys.empty() && m_keys.front() == std::pair<int32_t, int32_t>(0, 0);
}

bool TKCharacterAnimationPoint::endsAtRest() const {
    return m_keys.empty() || m_keys.back() == std::pair<int32_t, int32_t>(0, 0);
}

// A key is an angle and a raise, and the raise is the frame taken from the clips. Angles from 30
// to 160 mix from right upper to right lower, those from 210 to 340 from left lower to left upper:
// 95 gives (95 - 30) / 130 = 0.5. With a raise above 0, an angle outside these ranges, or a raise
// beyond either clip, leaves the bones as they were.
void TKCharacterAnimationPoint::applyKey(int32_t a, int32_t r, TMatrix4* bones) const {
    const int n = host().boneCount();
    const TKCharacterAnimationData* ru = m_clips[0].get();
    if (!ru)
        return;
    // At raise 0 the angle does not matter, so the first frame of one clip serves for all, even
    // for angles outside the two ranges, such as the 0 of a rest key.
    if (r == 0) {
        copyClipFrame(n, *ru, bones, false, 0);
        return;
    }
    const TKCharacterAnimationData *from = nullptr, *to = nullptr;
    float x = 0.0f;
    if (a >= 30 && a <= 160) {
        from = ru;
        to = m_clips[1].get();
        x = float(a - 30) / 130.0f;
    } else if (a >= 210 && a <= 340) {
        from = m_clips[3].get();
        to = m_clips[2].get();
        x = float(a - 210) / 130.0f;
    } else {
        return;
    }
    const TMatrix4 *pa = from->column(r), *pb = to ? to->column(r) : nullptr;
    if (pa && pb)
        blendBoneMatrices(n, pa, pb, x, false, to->frameCount(), from->frameCount(), bones);
}

void TKCharacterAnimationPoint::loweredPose(TMatrix4* bones, float x) const {
    if (m_keys.empty())
        return;
    // Keeps the last angle and lowers the raise: from 20, x = 0.25 gives 15 and x = 1 gives 0.
    const auto [a, r] = m_keys.back();
    applyKey(a, int32_t(std::nearbyint(float(r) - float(r) * x)), bones);
}

int TKCharacterAnimationPoint::getBlendKind(const TKCharacterAnimation& next) const {
    switch (next.kind) {
    case kAnimPoint: {
        const auto* k = next.keys();
        if (m_keys.empty() || !k || k->empty())
            return endsAtRest() ? 0 : 2;
        return m_keys.back() != k->front() ? 2 : 0;
    }
    // The return item lowers the arm itself from the last key, so no blend is added.
    case kAnimReturnToIdle:
        return 0;
    default:
        return endsAtRest() ? 0 : 2;
    }
}

void TKCharacterAnimationPoint::blendOut(TMatrix4* bones, float x) const {
    // The copy starts from the current bones, because loweredPose may leave its target alone, and
    // the mix then has the same pose on both sides.
    std::vector<TMatrix4> lowered(bones, bones + host().boneCount());
    loweredPose(lowered.data(), x);
    mixInto(host().boneCount(), lowered.data(), 1, bones, x);
}

void TKCharacterAnimationPoint::computeFrame(int32_t offset, TMatrix4* bones,
                                             float& travelOut) const {
    travelOut = 0.0f;
    const int32_t k = timeScaled(offset, int32_t(m_keys.size()));
    if (k >= 0 && k < int32_t(m_keys.size()))
        applyKey(m_keys[size_t(k)].first, m_keys[size_t(k)].second, bones);
}

bool TKCharacterAnimationPoint::computeAfterEnd(int32_t frame, TMatrix4* bones,
                                                float& travelOut) const {
    (void)frame;
    computeFrame(end - start, bones, travelOut);
    return true;
}

void TKCharacterAnimationPoint::loadFields(TKStream& s) {
    m_keys.clear();
    const int32_t n = s.readInteger();
    if (n <= 0 || s.failed())
        return;
    // A key takes eight bytes, so a count larger than the rest of the stream can hold is refused
    // before memory is reserved. The product is made in 64 bits so that it cannot overflow.
    if (int64_t(n) * 8 > s.remaining()) {
        s.setFailed();
        return;
    }
    m_keys.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        // The angle is read in a statement of its own, because the order in which call arguments
        // are evaluated is not fixed and the raise must come second.
        const int32_t a = s.readInteger();
        m_keys.emplace_back(a, s.readInteger());
    }
}

void TKCharacterAnimationPoint::saveFields(TKStream& s) const {
    s.writeInteger(int32_t(m_keys.size()));
    for (const auto& [a, r] : m_keys) {
        s.writeInteger(a);
        s.writeInteger(r);
    }
}

// ---- 5 pose

void TKCharacterAnimationPose::prepare() {
    resolveClip();
    // Without a range the middle of the clip is held: 60 frames give 29 and 30, a loop of one
    // frame.
    if (loopStart == -1 && loopEnd == -1) {
        loopStart = frames(m_clip) / 2 - 1;
        loopEnd = frames(m_clip) / 2;
    }
    // The item itself covers the way into the pose; the hold plays afterwards in computeAfterEnd.
    naturalLength = loopStart;
}

int TKCharacterAnimationPose::getBlendKind(const TKCharacterAnimation& next) const {
    return next.kind == kAnimReturnToIdle ? 0 : 2;
}

void TKCharacterAnimationPose::blendOut(TMatrix4* bones, float x) const {
    // Plays the frames behind the loop while the next item fades in: with 60 frames and loopEnd
    // 30, x = 0 shows 29, 0.5 shows 44 and 1 shows 59, the last one.
    const int32_t k = loopEnd + int32_t(std::nearbyint(float(frames(m_clip) - loopEnd) * x)) - 1;
    const TMatrix4* tail = m_clip ? m_clip->column(k) : nullptr;
    if (tail)
        mixInto(host().boneCount(), tail, m_clip->frameCount(), bones, x);
}

void TKCharacterAnimationPose::computeFrame(int32_t offset, TMatrix4* bones,
                                            float& travelOut) const {
    travelOut = 0.0f;
    pose(m_clip, timeScaled(offset, loopStart), bones, false);
}

bool TKCharacterAnimationPose::computeAfterEnd(int32_t frame, TMatrix4* bones,
                                               float& travelOut) const {
    travelOut = 0.0f;
    if (frames(m_clip) == 0)
        return false;
    // The place in the loop follows the scene frame, not the item's end: for a loop from 40 to 60,
    // frame 125 shows 40 + 5 = 45. An empty range would divide by zero, so it holds loopStart.
    const int32_t k = loopEnd > loopStart ? loopStart + frame % (loopEnd - loopStart) : loopStart;
    pose(m_clip, k, bones, false);
    return true;
}

// ---- 6 return to idle

const TKCharacterAnimation* TKCharacterAnimationReturnToIdle::previous() const {
    const int i = getIndex();
    return i > 0 ? owner()->getItem(i - 1) : nullptr;
}

// The length comes from what has to be undone: a frame for each unit of the last raise, 5 at
// least, or the frames of the pose clip behind its loop. Behind other items the length stays and
// effective is 0. The item must already be in the list, since getIndex is -1 before that and no
// previous item is found.
void TKCharacterAnimationReturnToIdle::prepare() {
    effective = 0;
    const TKCharacterAnimation* p = previous();
    int32_t wanted = 0;
    if (p && isPoint(*p) && !asPoint(*p).endsAtRest()) {
        effective = 1;
        wanted = std::max(p->keys()->back().second, 5);
    } else if (p && p->kind == kAnimPose) {
        effective = 1;
        const auto& q = static_cast<const TKCharacterAnimationPose&>(*p);
        wanted = frames(q.data()) - q.loopEnd;
    }
    const int index = getIndex();
    const TKCharacterAnimation* next = index >= 0 ? owner()->getItem(index + 1) : nullptr;
    // Growing must not run into the next item: with start 100, a wanted 30 and the next start at
    // 120, the item gets 20 frames. Shrinking needs no such limit.
    if (wanted > naturalLength && next)
        wanted = std::min(wanted, next->start - start);
    if (wanted >= 1 && wanted != naturalLength) {
        naturalLength = wanted;
        applyNaturalLength();
    }
}

void TKCharacterAnimationReturnToIdle::computeFrame(int32_t offset, TMatrix4* bones,
                                                    float& travelOut) const {
    travelOut = 0.0f;
    const TKCharacterAnimation* p = previous();
    if (!p)
        return;
    if (isPoint(*p)) {
        asPoint(*p).loweredPose(bones, float(offset) / float(std::max(length(), 1)));
    } else if (p->kind == kAnimPose) {
        const auto& q = static_cast<const TKCharacterAnimationPose&>(*p);
        pose(q.data(), timeScaled(offset, std::max(naturalLength, 5)) + q.loopEnd, bones, false);
    }
}

void TKCharacterAnimationReturnToIdle::loadFields(TKStream& s) {
    (void)s;
    naturalLength = end - start + 1;
}

// ---- the list

template <class T> T* TKCharacterAnimationList::append() {
    // New items go to the back whatever their start, so a caller that gives one an earlier start
    // has to call sort. The list owns the item; the returned pointer stays good while the vector
    // grows and ends with the item.
    auto item = std::make_unique<T>(m_host, this);
    T* raw = item.get();
    m_items.push_back(std::move(item));
    return raw;
}

TKCharacterAnimationTransition* TKCharacterAnimationList::addTransition() {
    return append<TKCharacterAnimationTransition>();
}
TKCharacterAnimationLocomotion* TKCharacterAnimationList::addLocomotion() {
    return append<TKCharacterAnimationLocomotion>();
}
TKCharacterAnimationAction* TKCharacterAnimationList::addAction() {
    return append<TKCharacterAnimationAction>();
}
TKCharacterAnimationPoint* TKCharacterAnimationList::addPoint() {
    return append<TKCharacterAnimationPoint>();
}
TKCharacterAnimationPose* TKCharacterAnimationList::addPose() {
    return append<TKCharacterAnimationPose>();
}
TKCharacterAnimationReturnToIdle* TKCharacterAnimationList::addReturnToIdle() {
    return append<TKCharacterAnimationReturnToIdle>();
}

std::unique_ptr<TKCharacterAnimation> TKCharacterAnimationList::create(uint8_t k) {
    switch (k) {
    case kAnimTransition:
        return std::make_unique<TKCharacterAnimationTransition>(m_host, this);
    case kAnimLocomotion:
        return std::make_unique<TKCharacterAnimationLocomotion>(m_host, this);
    case kAnimAction:
        return std::make_unique<TKCharacterAnimationAction>(m_host, this);
    case kAnimPoint:
        return std::make_unique<TKCharacterAnimationPoint>(m_host, this);
    case kAnimPose:
        return std::make_unique<TKCharacterAnimationPose>(m_host, this);
    case kAnimReturnToIdle:
        return std::make_unique<TKCharacterAnimationReturnToIdle>(m_host, this);
    default:
        return nullptr;
    }
}

int TKCharacterAnimationList::indexOf(const TKCharacterAnimation* item) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

void TKCharacterAnimationList::sort() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return a->start < b->start; });
}

void TKCharacterAnimationList::remove(int index) {
    if (index < 0 || index >= count())
        return;
    m_items.erase(m_items.begin() + index);
    updateReturnToIdleItems();
}

void TKCharacterAnimationList::deleteSelected() {
    std::erase_if(m_items, [](const auto& it) { return it->selected; });
    updateReturnToIdleItems();
}

void TKCharacterAnimationList::storeRanges() {
    storeItemRanges(m_items);
}

void TKCharacterAnimationList::restoreRanges() {
    restoreItemRanges(m_items);
}

void TKCharacterAnimationList::selectAll(bool selected) {
    selectItems(m_items, selected);
}

void TKCharacterAnimationList::resizeItemStart(int index, int32_t delta) {
    TKCharacterAnimation* it = getItem(index);
    if (!it)
        return;
    if (delta < 0) {
        const int32_t limit = index == 0 ? 1 : m_items[size_t(index - 1)]->end + 1;
        it->start = std::max(it->start + delta, limit);
    } else if (delta > 0) {
        // With an item from 10 to 30 and a minLength of 5, a delta of 18 would leave 3 frames, so
        // the start stops at 26.
        if (it->end - (it->start + delta) + 1 <= it->minLength)
            it->start = it->end - it->minLength + 1;
        else
            it->start += delta;
    }
}

void TKCharacterAnimationList::resizeItemEnd(int index, int32_t delta) {
    TKCharacterAnimation* it = getItem(index);
    if (!it)
        return;
    if (delta > 0) {
        const TKCharacterAnimation* next = getItem(index + 1);
        it->end = next ? std::min(it->end + delta, next->start - 1) : it->end + delta;
    } else if (delta < 0) {
        if (it->end + delta - it->start + 1 <= it->minLength)
            it->end = it->start + it->minLength - 1;
        else
            it->end += delta;
    }
}

uint8_t TKCharacterAnimationList::getFacingAtFrame(int32_t frame) const {
    uint8_t f = m_host.startFacing();
    for (const auto& it : m_items) {
        if (it->start >= frame)
            break;
        // A turn counts once its item is over; during a walk the facing is still the one it began
        // with.
        if (it->end < frame && changesFacing(*it))
            f = endFacingOf(*it);
    }
    return f;
}

float TKCharacterAnimationList::getTravelBefore(int32_t frame) const {
    float d = 0.0f;
    for (const auto& it : m_items) {
        if (it->end >= frame)
            break;
        d += it->distance;
    }
    return d;
}

float TKCharacterAnimationList::getTotalTravel() const {
    float d = 0.0f;
    for (const auto& it : m_items)
        d += it->distance;
    return d;
}

TKCharacterAnimationData* TKCharacterAnimationList::idleClip(uint8_t facing) {
    const std::string path = idleClipPath(facing);
    if (path != m_idleClipPath || !m_idleClip) {
        m_idleClipPath = path;
        m_idleClip = m_host.clips() ? m_host.clips()->getData(path) : nullptr;
    }
    return m_idleClip;
}

// First finds the last finished item and the one under the frame, then poses either the gap or the
// item, and blends at the end. The result and the indices are reset at the start, so nothing of
// the former frame remains in them.
void TKCharacterAnimationList::evaluateFrame(int32_t f, TMatrix4* bones, TKAnimationFrame& out) {
    out = TKAnimationFrame{};
    const int n = m_host.boneCount();
    uint8_t facing = m_host.startFacing();
    m_currentFrame = f;
    m_prevIndex = m_currentIndex = m_overlapIndex = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const TKCharacterAnimation& it = *m_items[i];
        if (it.end < f) {
            m_prevIndex = int32_t(i);
            if (changesFacing(it))
                facing = endFacingOf(it);
        } else if (it.start <= f) {
            m_currentIndex = int32_t(i);
            if (i + 1 < m_items.size() && m_items[i + 1]->start < f && m_items[i + 1]->end >= f)
                m_overlapIndex = int32_t(i + 1);
            break;
        } else {
            break;
        }
    }
    m_facingAtFrame = facing;
    const TKCharacterAnimation* prev =
        m_prevIndex >= 0 ? m_items[size_t(m_prevIndex)].get() : nullptr;
    for (int32_t i = 0; i <= m_prevIndex; ++i)
        out.travelBefore += m_items[size_t(i)]->distance;

    if (m_currentIndex < 0) {
        float unused = 0.0f;
        bool posed = false;
        if (prev) {
            posed = prev->computeAfterEnd(f, bones, unused);
            if (const auto* keys = prev->keys(); keys && !keys->empty()) {
                out.angle = keys->back().first;
                out.raise = keys->back().second;
            }
        }
        if (!posed) {
            // An empty idle clip poses nothing.
            TKCharacterAnimationData* idle = idleClip(facing);
            // Idle restarts behind each item: with the previous end at 100 and 24 idle frames,
            // frame 130 shows 30 % 24 = 6. With no item before, the scene frame itself counts.
            if (idle && idle->frameCount() > 0)
                copyClipFrame(n, *idle, bones, false,
                              (f - (prev ? prev->end : 0)) % idle->frameCount());
        }
        return;
    }

    const TKCharacterAnimation& c = *m_items[size_t(m_currentIndex)];
    const int32_t offset = f - c.start;
    c.computeFrame(offset, bones, out.travelInside);
    if (const auto* keys = c.keys(); keys && offset >= 0 && offset < int32_t(keys->size())) {
        out.angle = (*keys)[size_t(offset)].first;
        out.raise = (*keys)[size_t(offset)].second;
    }
    // The first item has nothing to blend from, and below 4 frames a quarter rounds down to 0.
    if (!prev || c.naturalLength < 4)
        return;
    // The blend lasts a quarter of the natural length, 20 frames at most: 60 gives 15, 100 gives
    // 20. For 15, x is 0 on the item's first frame, which shows the old pose alone, and 1 at
    // offset 15, where the item's own pose stands.
    const int32_t blend = std::min(c.naturalLength / 4, 20);
    if (blend <= 0 || offset > blend)
        return;
    const float x = float(offset) / float(blend);
    switch (prev->getBlendKind(c)) {
    case 1: {
        TKCharacterAnimationData* idle = idleClip(facing);
        if (idle && idle->frameCount() > 0)
            mixInto(n, idle->column(offset % idle->frameCount()), idle->frameCount(), bones, x);
        break;
    }
    case 2:
        prev->blendOut(bones, x);
        out.travelInside *= x;
        break;
    default:
        break;
    }
}

void TKCharacterAnimationList::prepareAll() {
    for (auto& it : m_items)
        it->prepare();
    // The cached idle clip is looked up by path, and the path stays the same when the model
    // changes, so the pointer has to be dropped here.
    m_idleClip = nullptr;
}

void TKCharacterAnimationList::updateReturnToIdleItems() {
    for (auto& it : m_items)
        if (it->kind == kAnimReturnToIdle)
            it->prepare();
}

// Makes each item begin in the facing the one before ended with. prepare is needed because clip
// paths contain the facing; items that already fit are left alone.
void TKCharacterAnimationList::updateOrientations() {
    uint8_t f = m_host.startFacing();
    for (auto& it : m_items) {
        if (it->facing != f) {
            it->facing = f;
            it->prepare();
        }
        if (changesFacing(*it))
            f = endFacingOf(*it);
    }
}

void TKCharacterAnimationList::deleteOverlapping(int32_t first, int32_t last) {
    std::erase_if(m_items, [&](const auto& it) { return overlaps(*it, first, last); });
    updateReturnToIdleItems();
}

// Items from the frame on are written out and read back under the other list, so their clips come
// from that list's host. An item that began earlier stays whole, even if it reaches past the
// frame.
void TKCharacterAnimationList::moveItemsFromFrame(int32_t frame, TKCharacterAnimationList& other) {
    for (const auto& it : m_items) {
        if (it->start < frame)
            continue;
        TKStream s;
        it->saveToStream(s);
        s.setPosition(0);
        std::unique_ptr<TKCharacterAnimation> copy = other.create(it->kind);
        if (!copy || !copy->loadFromStream(s))
            continue;
        // The frame becomes frame 1 of the other scene: with a cut at 50, an item from 60 to 80
        // goes to 11 to 31.
        copy->start = it->start - frame + 1;
        copy->end = it->end - frame + 1;
        other.m_items.push_back(std::move(copy));
    }
    other.sort();
    other.updateReturnToIdleItems();
    std::erase_if(m_items, [&](const auto& it) { return it->start >= frame; });
    sort();
    updateReturnToIdleItems();
}

void TKCharacterAnimationList::shiftFrom(int32_t frame, int32_t delta) {
    for (auto& it : m_items)
        if (it->start >= frame) {
            it->start += delta;
            it->end += delta;
        }
}

void TKCharacterAnimationList::saveToStream(TKStream& s) const {
    s.writeInteger(int32_t(m_items.size()));
    for (const auto& it : m_items) {
        s.writeByte(it->kind);
        it->saveToStream(s);
    }
}

bool TKCharacterAnimationList::loadFromStream(TKStream& s) {
    // The old items go first, so a damaged stream leaves just the items read before the damage.
    m_items.clear();
    m_idleClip = nullptr;
    m_damaged = false;
    const int32_t n = s.readInteger();
    if (s.failed()) {
        m_damaged = true;
        return false;
    }
    // Every item holds at least its kind, facing, start and end.
    if (n > 0 && int64_t(n) * 10 > s.remaining()) {
        s.setFailed();
        m_damaged = true;
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        // An unknown kind's record has no known length: what follows it
        // cannot be read.
        std::unique_ptr<TKCharacterAnimation> item = create(s.readByte() & 0x7F);
        if (s.failed() || !item || !item->loadFromStream(s)) {
            m_damaged = true;
            updateReturnToIdleItems();
            return false;
        }
        m_items.push_back(std::move(item));
    }
    // While being read an item is not in the list yet, so a return to idle could not see the item
    // before it; it gets its length here.
    updateReturnToIdleItems();
    return true;
}

} // namespace sc
