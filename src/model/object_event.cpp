// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_event.h"

#include "common/frame_store.h"
#include "common/typed_stream.h"
#include "model/media_name.h"
#include "model/object_base.h"
#include "model/object_registry.h"

#include <algorithm>

namespace sc {

namespace {

// Version from which event records keep the playhead.
constexpr int kVersionEventPlayhead = 60;
// Records older than this wrote effect names with a doubled "%".
constexpr int kVersionEffectNameFixed = 90;

// Event numbers start at 1 and the per-event arrays are indexed with e - 1, so 0 has to fail here:
// it would otherwise become a huge index.
bool validEvent(int e) {
    return e >= 1 && e <= kEventCount;
}

} // namespace

// The frame store is created at once because the length accessors dereference it without a null
// check.
TKEvent::TKEvent() : length(TKFMFile::createEmpty()) {}

// Defaulted here rather than in the header, where TKFMFile is only forward declared and unique_ptr
// could not destroy it.
TKEvent::~TKEvent() = default;

int32_t TKEvent::lengthFrames() const {
    return length->extraFrames() + 1;
}

// A 25-frame event is stored as 24 extra frames, and a one-frame event as 0.
void TKEvent::setLengthFrames(int32_t frames) {
    length->setExtraFrames(frames - 1);
}

// Returns string literals and never null; kindStoresEvent relies on this when it reads the first
// character to tell whether the kind has the event.
const char* eventCaption(uint8_t kind, int event) {
    switch (kind) {
    case kKindButton:
        return event == 1 ? "On Press" : event == 3 ? "On RollOver" : "";
    case kKindClickZone:
        return event == 1   ? "On Success"
               : event == 2 ? "On Failure"
               : event == 3 ? "On RollOver"
                            : "";
    case kKindEdit:
        return event == 1 ? "On Pass" : event == 2 ? "On Error" : event == 3 ? "On RollOver" : "";
    default:
        return "";
    }
}

bool kindStoresEvent(uint8_t kind, int event) {
    return *eventCaption(kind, event) != '\0';
}

// Only the first doubled percent sign shrinks, and the trailing one is tested afterwards: "Zoom
// 50%%" becomes "Zoom 50%" and then "Zoom 50".
std::string fixOldEffectName(const std::string& name) {
    if (name == kTransitionNone)
        return name;
    std::string fixed = name;
    const size_t doubled = fixed.find("%%");
    if (doubled != std::string::npos)
        fixed.erase(doubled, 1);
    if (!fixed.empty() && fixed.back() == '%')
        fixed.pop_back();
    return fixed;
}

std::optional<std::filesystem::path> effectFilePath(const std::string& effect,
                                                    const std::filesystem::path& effectsFolder) {
    // An empty name must stop here, or the lookup below would be for a file called just ".swf".
    if (effect == kTransitionNone || effect.empty())
        return std::nullopt;
    return resolveMediaName(effectsFolder, effect + ".swf");
}

// ---- Operations on the events of an object ---------------------------------------------

void TKBase::addEventObject(TKBase* child, int e) {
    if (!child)
        return;
    // With an event number outside 1..3 only the number on the child changes; no list is touched
    // and its owner link stays as it was.
    if (!validEvent(e)) {
        child->m_eventNumber = uint8_t(e);
        return;
    }
    // A child belongs to one event at a time, so it leaves its former list first. This also covers
    // a move between two events of the same object, for example from 1 to 3.
    if (child->m_eventOwner && (child->m_eventOwner != this || child->m_eventNumber != e))
        child->m_eventOwner->removeEventObject(child, child->m_eventNumber);
    auto& children = event(e).children;
    // Adding a child again to the event it is already in keeps a single entry.
    if (std::find(children.begin(), children.end(), child) == children.end())
        children.push_back(child);
    // The links are set last because removeEventObject above clears them.
    child->m_eventOwner = this;
    child->m_eventNumber = uint8_t(e);
}

void TKBase::removeEventObject(TKBase* child, int e) {
    if (!child || !validEvent(e))
        return;
    auto& children = event(e).children;
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    // The back link is cleared only when it points here, so a child that meanwhile belongs to
    // another object keeps its owner.
    if (child->m_eventOwner == this) {
        child->m_eventOwner = nullptr;
        child->m_eventNumber = 0;
    }
}

void TKBase::setEventEffect(const std::string& name, int e) {
    if (validEvent(e))
        event(e).effect = name;
}

void TKBase::setEventEffectLoop(uint8_t loop, int e) {
    if (validEvent(e))
        event(e).effectLoop = loop;
}

void TKBase::setEventAction(const TKClickAction& action, int e) {
    if (validEvent(e))
        event(e).action = action;
}

void TKBase::setEventPlayhead(int32_t frame, int e) {
    if (validEvent(e))
        event(e).playhead = frame;
}

int32_t TKBase::getEventPlayhead(int e) const {
    // Gives 1 for an invalid event, the same frame a new event starts with.
    return validEvent(e) ? event(e).playhead : 1;
}

void TKBase::setEventScroll(int32_t horizontal, int32_t vertical, int e) {
    if (!validEvent(e))
        return;
    event(e).scrollPos = horizontal;
    event(e).vertScrollPos = vertical;
}

void TKBase::setEventLength(int32_t frames, int e) {
    if (validEvent(e))
        event(e).setLengthFrames(frames);
}

// Lengthens the event to its latest child or clip end and never shortens it: with a length of 40,
// a child ending at 55 and a clip ending at 50, the result is 55. An invalid event gives 0.
int32_t TKBase::fitEventLength(int e) {
    if (!validEvent(e))
        return 0;
    TKEvent& ev = event(e);
    int32_t length = ev.lengthFrames();
    for (const TKBase* child : ev.children)
        length = std::max(length, child->m_endFrame);
    for (const auto& clip : ev.audioClips)
        length = std::max(length, clip->endFrame());
    if (length != ev.lengthFrames())
        ev.setLengthFrames(length);
    return length;
}

// Adds to what the target event already holds: cloned children and clips are appended, while
// length, effect, loop and action are overwritten. Playhead and scroll positions are not copied.
void TKBase::copyEventTo(TKBase& target, int e) const {
    if (!validEvent(e))
        return;
    const TKEvent& from = event(e);
    TKEvent& to = target.event(e);
    for (const TKBase* child : from.children) {
        // The clone is made for the target's scene, which may differ from this one; a child that
        // cannot be cloned is left out and the rest still copied.
        TKBase* copy = child->clone(target.m_scene);
        if (!copy)
            continue;
        target.addEventObject(copy, e);
        copy->m_startFrame = child->m_startFrame;
        copy->m_endFrame = child->m_endFrame;
    }
    to.length->setExtraFrames(from.length->extraFrames());
    to.effect = from.effect;
    to.effectLoop = from.effectLoop;
    for (const auto& clip : from.audioClips)
        if (auto copy = clip->clone(target, e))
            to.audioClips.push_back(std::move(copy));
    to.action = from.action;
}

void TKBase::deleteEventContents(int e) {
    if (!validEvent(e))
        return;
    TKEvent& ev = event(e);
    // Each deleted child leaves the list itself.
    while (!ev.children.empty()) {
        TKBase* child = ev.children.back();
        // The entry and the back link go before the deletion, so the list holds no pointer to a
        // deleted child and the loop shrinks by one each pass.
        ev.children.pop_back();
        child->m_eventOwner = nullptr;
        child->m_eventNumber = 0;
        child->deleteFromSlide();
    }
    // Only the sound files are deleted here; the clip objects stay in audioClips.
    for (const auto& clip : ev.audioClips)
        clip->deleteFile();
}

void TKBase::remapSceneLinks(const TKConvertArray& convert) {
    for (TKEvent& ev : m_events) {
        TKClickAction& action = ev.action;
        if (action.code != TKClickAction::kGoToScene)
            continue;
        // The old scene and mark are read once, before the table is searched, so the entries are
        // compared with the original link and the first match wins. The mark is kept as decimal
        // text in the action.
        const int32_t scene = action.sceneNumber;
        const int32_t mark = parseStoredInt(action.text, TKClickAction::kSceneStartMark);
        for (const TKConvertEntry& entry : convert) {
            if (entry.oldScene == scene && entry.oldMark == mark) {
                action.sceneNumber = entry.newScene;
                action.text = std::to_string(entry.newMark);
                break;
            }
        }
    }
}

// ---- Event record -------------------------------------------------------------------------

bool TKBase::saveEventToStream(int e, TKStream& stream, bool snapshot) {
    if (!validEvent(e))
        return false;
    TKEvent& ev = event(e);
    bool ok = true;
    stream.writeInteger(ev.length->extraFrames());
    stream.writeString(ev.effect);
    stream.writeByte(ev.effectLoop);
    ev.action.saveToStream(stream);
    stream.writeInteger(ev.playhead);

    // The count is a 16-bit word, so it is capped at 65535 and the loop stops at the same limit,
    // keeping count and records in step.
    stream.writeWord(uint16_t(std::min<size_t>(ev.audioClips.size(), 65535)));
    // The save call stands before "&& ok" so that the remaining clips are still written after one
    // fails.
    for (size_t i = 0; i < ev.audioClips.size() && i < 65535; ++i)
        ok = ev.audioClips[i]->saveToStream(stream, snapshot) && ok;

    const size_t childCount = std::min<size_t>(ev.children.size(), 65535);
    stream.writeWord(uint16_t(childCount));
    for (size_t i = 0; i < childCount; ++i) {
        // Kind and number are enough to find the child again among the scene's objects once they
        // have been read.
        stream.writeByte(ev.children[i]->m_kind);
        stream.writeWord(ev.children[i]->m_number);
    }
    // A snapshot also carries the children's full records, each preceded by its id, so they can be
    // re-created without looking them up in the scene.
    if (snapshot) {
        stream.writeWord(uint16_t(childCount));
        for (size_t i = 0; i < childCount; ++i) {
            stream.writeInteger(ev.children[i]->m_id);
            ok = ev.children[i]->saveToStream(stream, true) && ok;
        }
    }
    return ok;
}

bool TKBase::loadEventFromStream(int e, TKStream& stream, bool snapshot) {
    if (!validEvent(e))
        return loadFailed("event " + std::to_string(e) + " does not exist");
    const char* const kTruncated = "an event record ends early";
    const int version = stream.getVersion();

    // The leading fields go into locals first, so a record that ends within them leaves the event
    // unchanged.
    const int32_t extraFrames = stream.readInteger();
    std::string effect = stream.readString();
    const uint8_t loop = stream.readByte();
    TKClickAction action;
    action.loadFromStream(stream);
    const int32_t playhead = version >= kVersionEventPlayhead ? stream.readInteger() : 1;
    if (stream.failed())
        return loadFailed(kTruncated);
    if (version < kVersionEffectNameFixed)
        effect = fixOldEffectName(effect);

    TKEvent& ev = event(e);
    ev.length->setExtraFrames(extraFrames);
    ev.effect = std::move(effect);
    ev.effectLoop = loop;
    ev.action = action;
    ev.playhead = playhead;

    // Each clip record holds at least one byte, each child reference three
    // and each snapshot child five: counts beyond what is left are damage.
    const uint16_t clipCount = stream.readWord();
    if (stream.failed() || clipCount > stream.remaining())
        return loadFailed(kTruncated);
    const TKObjectRegistry& registry = m_scene.objectRegistry();
    for (uint16_t i = 0; i < clipCount; ++i) {
        std::unique_ptr<TKEventClip> clip = registry.createEventClip(*this, e);
        // Without a clip object there is nothing that knows how long the record is, so it cannot
        // be skipped and the load stops.
        if (!clip)
            return loadFailed("its audio clips cannot be read");
        if (!clip->loadFromStream(stream, snapshot).ok() || stream.failed())
            return loadFailed("an audio clip of an event is damaged");
        ev.audioClips.push_back(std::move(clip));
    }

    const uint16_t refCount = stream.readWord();
    // For example, 100 references need 300 more bytes; with 299 left the record is refused before
    // the loop starts.
    if (stream.failed() || int64_t(refCount) * 3 > stream.remaining())
        return loadFailed(kTruncated);
    // The references are only kept for now, since the objects they name may come later in the
    // scene; resolveEventChildRefs turns them into children.
    auto& refs = m_eventChildRefs[size_t(e - 1)];
    refs.clear();
    for (uint16_t i = 0; i < refCount; ++i) {
        TKEventChildRef ref;
        ref.kind = stream.readByte();
        ref.number = stream.readWord();
        refs.push_back(ref);
    }

    if (snapshot) {
        const uint16_t childCount = stream.readWord();
        if (stream.failed() || int64_t(childCount) * 5 > stream.remaining())
            return loadFailed(kTruncated);
        auto& children = m_snapshotChildren[size_t(e - 1)];
        children.clear();
        for (uint16_t i = 0; i < childCount; ++i) {
            const int32_t formerId = stream.readInteger();
            TKObjectReadResult read =
                registry.readObject(stream, m_scene, true, TKObjectReadMode::EventChild);
            if (read.status != TKObjectReadStatus::Object)
                return loadFailed("a child of an event: " + read.error);
            children.push_back({formerId, read.object});
            // The scene already owns the object that was read; this only links it to the event.
            addEventObject(read.object, e);
        }
    }
    return !stream.failed() || loadFailed(kTruncated);
}

// Must run after all objects of the scene are in the layer list, because a reference without a
// match is dropped.
void TKBase::resolveEventChildRefs() {
    const T3DLayerList& list = m_scene.layerList();
    for (int e = 1; e <= kEventCount; ++e) {
        auto& refs = m_eventChildRefs[size_t(e - 1)];
        for (const TKEventChildRef& ref : refs) {
            for (int i = 0; i < list.layerCount(); ++i) {
                auto* object = dynamic_cast<TKBase*>(list.layerAt(i));
                // The first object with this kind and number decides: the search ends there even
                // if it is then refused as a child.
                if (object && object->m_kind == ref.kind && object->m_number == ref.number) {
                    // Interactive objects are never children: a reference to
                    // one (or to the owner itself) would make a cycle.
                    if (object != this && !object->m_hasEvents)
                        addEventObject(object, e);
                    break;
                }
            }
        }
        // Emptied so that a second call does not add the same children again.
        refs.clear();
    }
}

} // namespace sc
