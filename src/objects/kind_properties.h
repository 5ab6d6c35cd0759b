// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/object_base.h"
#include "objects/object_kinds.h"

#include <string>
#include <utility>
#include <vector>

namespace sc {

// Builders of the properties of one kind K from plain accessors.
template <class K> struct TKKindProperties {
    using Type = TKPropertyType;

    // Null when o is not a K, so each caller tests the result. The getters use this overload and
    // the setters the one below.
    static const K* cast(const TKBase& o) { return dynamic_cast<const K*>(&o); }
    static K* cast(TKBase& o) { return dynamic_cast<K*>(&o); }

    static TKPropertyDescriptor flag(const char* id, const char* caption, bool (*get)(const K&),
                                     void (*set)(K&, bool)) {
        TKPropertyDescriptor d{id, caption, Type::Flag, 0, 1, {}, {}, {}};
        // The closure holds only the function pointer and gets the object on each call, so one
        // descriptor serves every object of the kind.
        d.get = [get](const TKBase& o) -> TKPropertyValue {
            const K* k = cast(o);
            return k ? get(*k) : false;
        };
        d.set = [set](TKBase& o, const TKPropertyValue& v) {
            K* k = cast(o);
            // The value has to hold a bool already; a number is refused, not converted.
            const bool* b = std::get_if<bool>(&v);
            if (!k || !b)
                return false;
            set(*k, *b);
            return true;
        };
        return d;
    }

    static TKPropertyDescriptor number(const char* id, const char* caption, Type type, int64_t min,
                                       int64_t max, int64_t (*get)(const K&),
                                       void (*set)(K&, int64_t),
                                       std::vector<std::string> choices = {}) {
        // choices is a by-value parameter, so the list can be moved into the descriptor. It stays
        // empty for a plain number.
        TKPropertyDescriptor d{id, caption, type, min, max, std::move(choices), {}, {}};
        d.get = [get](const TKBase& o) -> TKPropertyValue {
            const K* k = cast(o);
            // An object of another kind reads as 0, even where 0 lies outside min and max.
            return k ? get(*k) : int64_t(0);
        };
        d.set = [set, min, max](TKBase& o, const TKPropertyValue& v) {
            K* k = cast(o);
            const int64_t* n = std::get_if<int64_t>(&v);
            // Both ends are allowed: with min 1 and max 5, 1 and 5 are set, while 0 and 6 leave
            // the object unchanged and answer false.
            if (!k || !n || *n < min || *n > max)
                return false;
            set(*k, *n);
            return true;
        };
        return d;
    }

    static TKPropertyDescriptor text(const char* id, const char* caption, Type type,
                                     std::string (*get)(const K&),
                                     void (*set)(K&, const std::string&)) {
        // The limits are 0 because text has none; the setter accepts a string of any length, the
        // empty one too.
        TKPropertyDescriptor d{id, caption, type, 0, 0, {}, {}, {}};
        d.get = [get](const TKBase& o) -> TKPropertyValue {
            const K* k = cast(o);
            return k ? get(*k) : std::string();
        };
        d.set = [set](TKBase& o, const TKPropertyValue& v) {
            K* k = cast(o);
            const std::string* s = std::get_if<std::string>(&v);
            if (!k || !s)
                return false;
            set(*k, *s);
            return true;
        };
        return d;
    }
};

// The descriptors of the kinds that live in files of their own.
TKObjectKindDescriptor textKindDescriptor();
TKObjectKindDescriptor noteKindDescriptor();
// A new note of the note tool is a Normal note.
void setNoteToolSetup();

} // namespace sc
