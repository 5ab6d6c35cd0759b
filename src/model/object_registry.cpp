// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_registry.h"

#include "common/bitmap_layer.h"
#include "common/typed_stream.h"
#include "model/object_base.h"

#include <vector>

namespace sc {

// Decides what readObject accepts in EventChild mode. Buttons, click zones and edit boxes, the
// kinds with event captions, are absent, so events do not nest in a snapshot.
bool isEventChildKind(uint8_t kind) {
    switch (kind) {
    case kKindShape:
    case kKindImage:
    case kKindBalloon:
    case kKindNote:
    case kKindText:
    case kKindAnimation:
    case kKindTextAnimation:
    case kKindFLV:
    case kKindZoomArea:
        return true;
    default:
        return false;
    }
}

// The ranges depend on the numeric order of the kind codes. Every accepted code must stay below
// the size of m_factories, because registerKind indexes the array right after this test.
bool isObjectClassKind(uint8_t kind) {
    return (kind >= kKindShape && kind <= kKindEdit) || kind == kKindAnimation ||
           kind == kKindTextAnimation || (kind >= kKindFLV && kind <= kKindHotkey);
}

namespace {

std::string quotedKind(uint8_t kind) {
    return std::string("\"") + objectKindName(kind) + "\" (" + std::to_string(kind) + ")";
}

} // namespace

bool TKObjectRegistry::registerKind(uint8_t kind, Factory factory) {
    // The kind test comes first as it guards the array index. An existing factory is never
    // replaced.
    if (!isObjectClassKind(kind) || !factory || m_factories[kind])
        return false;
    m_factories[kind] = std::move(factory);
    return true;
}

bool TKObjectRegistry::hasKind(uint8_t kind) const {
    // The bounds test is needed because a kind byte from a stream can be as high as 127, while the
    // array has 21 slots.
    return kind < m_factories.size() && bool(m_factories[kind]);
}

Result<TKBase*> TKObjectRegistry::createObject(uint8_t kind, TKObjectScene& scene) const {
    if (!hasKind(kind))
        return Error{ErrorKind::Unsupported,
                     isObjectClassKind(kind)
                         ? "Objects of kind " + quotedKind(kind) + " are not supported."
                         : "Unknown object kind " + std::to_string(kind) + "."};
    std::unique_ptr<TKBase> object = m_factories[kind](scene);
    if (!object)
        return Error{ErrorKind::Failed,
                     "An object of kind " + quotedKind(kind) + " cannot be created."};
    // Ownership passes to the scene here; the pointer handed back does not own the object.
    return scene.adoptObject(std::move(object));
}

void TKObjectRegistry::setEventClipFactory(TKEventClipFactory factory) {
    m_clipFactory = std::move(factory);
}

std::unique_ptr<TKEventClip> TKObjectRegistry::createEventClip(TKBase& owner, int event) const {
    // Null when no factory is set, which loadEventFromStream reports as a failed load.
    return m_clipFactory ? m_clipFactory(owner, event) : nullptr;
}

TKObjectReadResult TKObjectRegistry::readObject(TKStream& stream, TKObjectScene& scene,
                                                bool snapshot, TKObjectReadMode mode) const {
    TKObjectReadResult result;
    if (stream.remaining() < 1) {
        result.error = "An object record is missing.";
        return result;
    }
    // The top bit is masked off, so 0x83 and 0x03 both give kind 3.
    result.kind = uint8_t(stream.readByte() & 0x7F);

    // These kinds return before an object is made, leaving the stream just after the kind byte,
    // where the caller goes on with a legacy record.
    if (mode == TKObjectReadMode::Scene) {
        switch (result.kind) {
        case kKindBase:
        case 14:
        case 15:
        case 16:
            result.status = TKObjectReadStatus::NoData;
            return result;
        case kKindCursorData:
            result.status = TKObjectReadStatus::LegacyCursor;
            return result;
        case kKindKeyStrokes:
            result.status = TKObjectReadStatus::LegacyKeyStroke;
            return result;
        default:
            break;
        }
    } else if (!isEventChildKind(result.kind)) {
        // The status needs no change on the error paths, since a result starts out as Failed.
        result.error =
            isObjectClassKind(result.kind)
                ? "Objects of kind " + quotedKind(result.kind) + " cannot be children of an event."
                : "Unknown object kind " + std::to_string(result.kind) + ".";
        return result;
    }

    T3DLayerList& layers = scene.layerList();
    // Taken before the object is created, so on failure all layers from this index on belong to
    // this record.
    const int before = layers.layerCount();
    Result<TKBase*> made = createObject(result.kind, scene);
    if (!made) {
        result.error = made.message();
        return result;
    }
    TKBase* object = *made;
    if (!object->loadFromStream(stream, snapshot) || stream.failed()) {
        // The texts are copied out now because the object is deleted further down.
        const std::string why =
            object->loadError().empty() ? "the record ends early" : object->loadError();
        const std::string who = object->name().empty()
                                    ? "An object of kind " + quotedKind(result.kind)
                                    : "The object \"" + object->name() + "\"";
        result.error = who + " cannot be read: " + why + ".";
        // The object and whatever its record created (snapshot children)
        // were appended after `before`: remove them all, newest first.
        std::vector<TKBase*> created;
        // The objects are collected before any is deleted, as deleting changes the list being
        // indexed. With 5 layers before, the object at 5 and its children at 6 and 7, the order of
        // removal is 7, 6, 5, so children go before their owner.
        for (int i = before; i < layers.layerCount(); ++i)
            if (auto* o = dynamic_cast<TKBase*>(layers.layerAt(i)))
                created.push_back(o);
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            (*it)->deleteFromSlide();
        return result;
    }
    result.status = TKObjectReadStatus::Object;
    result.object = object;
    return result;
}

TKObjectRegistry& defaultObjectRegistry() {
    // Built on the first call, so kinds can register during static initialisation whatever order
    // the source files are initialised in.
    static TKObjectRegistry registry;
    return registry;
}

// The default for scenes; an override can supply a different set of kinds.
const TKObjectRegistry& TKObjectScene::objectRegistry() const {
    return defaultObjectRegistry();
}

} // namespace sc
