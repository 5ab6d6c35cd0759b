// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/object_event.h"
#include "platform/error.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sc {

class TKBase;
class TKObjectScene;
class TKStream;

// What reading one object record gave.
enum class TKObjectReadStatus : uint8_t {
    Object,          // an object was created, loaded and is on the scene
    NoData,          // kinds 1, 14, 15, 16: the kind byte carries nothing
    LegacyCursor,    // kind 10: an old cursor record follows for the cursor path
    LegacyKeyStroke, // kind 13: an old key-stroke record follows for the key strokes
    Failed,          // see error; nothing was added to the scene
};

struct TKObjectReadResult {
    TKObjectReadStatus status = TKObjectReadStatus::Failed;
    uint8_t kind = 0; // the kind byte's low seven bits
    TKBase* object = nullptr;
    std::string error;
};

enum class TKObjectReadMode : uint8_t {
    Scene,      // any kind of a scene's object list
    EventChild, // only the kinds an event can hold as children
};

// Kinds an event can hold as children in an undo snapshot.
bool isEventChildKind(uint8_t kind);
// Kinds that stand for a class of slide object (2..9, 11, 12, 17..20).
bool isObjectClassKind(uint8_t kind);

// The classes of slide objects, by kind code. Each kind registers a factory
// once at start-up; records of a kind without one cannot be read, and say
// so, so kinds plug in without the readers changing.
class TKObjectRegistry {
public:
    using Factory = std::function<std::unique_ptr<TKBase>(TKObjectScene&)>;

    // False when the code is not an object class kind or already has one.
    bool registerKind(uint8_t kind, Factory factory);
    bool hasKind(uint8_t kind) const;

    // A new object of the kind with its defaults, on the scene (topmost).
    // An error when the kind has no class.
    Result<TKBase*> createObject(uint8_t kind, TKObjectScene& scene) const;

    // Audio clips of event timelines come from one factory.
    void setEventClipFactory(TKEventClipFactory factory);
    std::unique_ptr<TKEventClip> createEventClip(TKBase& owner, int event) const;

    // Reads one object record, kind byte first, creating the object on the
    // scene. A record that cannot be read is reported in error, naming the
    // object or its kind, and the half-read object is removed again; the
    // stream position is then undefined and the caller stops.
    TKObjectReadResult readObject(TKStream& stream, TKObjectScene& scene, bool snapshot,
                                  TKObjectReadMode mode = TKObjectReadMode::Scene) const;

private:
    std::array<Factory, 21> m_factories;
    TKEventClipFactory m_clipFactory;
};

// The registry the program's scenes use; kinds register into it at start-up.
TKObjectRegistry& defaultObjectRegistry();

} // namespace sc
