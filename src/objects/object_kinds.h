// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/object_registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace sc {

class TKBase;

// A property value: flags, numbers and colours (0x00BBGGRR or 0xAARRGGBB
// by the type), texts (UTF-8; rich texts as RTF).
using TKPropertyValue = std::variant<bool, int64_t, std::string>;

enum class TKPropertyType : uint8_t {
    Flag,
    Integer, // within min..max
    Choice,  // an index into choices
    Text,
    RichText,
    Colour, // 0x00BBGGRR
    Argb,   // 0xAARRGGBB
};

// One property of a kind: what the editor shows and how it reads and sets
// it on an object of the kind. A set refuses (false) a value of the wrong
// type or out of range and changes nothing then.
struct TKPropertyDescriptor {
    const char* id = "";
    const char* caption = "";
    TKPropertyType type = TKPropertyType::Text;
    int64_t min = 0;
    int64_t max = 0;
    std::vector<std::string> choices;
    std::function<TKPropertyValue(const TKBase&)> get;
    std::function<bool(TKBase&, const TKPropertyValue&)> set;
};

// A kind of slide object: its code, its name, how a new one is made and the
// properties it describes itself with. A new object's values are the
// kind's defaults (some come from the last used settings).
struct TKObjectKindDescriptor {
    uint8_t kind = 0;
    const char* id = "";
    const char* displayName = "";
    TKObjectRegistry::Factory factory;
    std::vector<TKPropertyDescriptor> properties;

    const TKPropertyDescriptor* property(const std::string& propertyId) const;
};

// Every kind this library supplies.
const std::vector<TKObjectKindDescriptor>& objectKindDescriptors();
const TKObjectKindDescriptor* findObjectKind(uint8_t kind);

// Registers the kinds' factories in the registry; kinds already registered
// there are left as they are. Also sets up what the project's tools need of
// the kinds.
void registerObjectKinds(TKObjectRegistry& registry);
// The same for the registry the program's scenes use.
void registerObjectKinds();

} // namespace sc
