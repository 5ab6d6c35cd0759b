// SPDX-License-Identifier: GPL-3.0-or-later
#include "projector/projector_fields.h"

#include "publishing/projector_layout.h"

#include <cstdint>

namespace sc::projector {

namespace {

template <size_t N> struct Field {
    Marker marker;
    uint8_t bytes[N];
};

// The reserved fields, each after its marker. The export finds them in the
// program file and writes the movie's texts there; the program reads them
// back from memory, so the block must stay writable data the compiler cannot
// fold: it is read through a volatile pointer.
struct FieldBlock {
    Field<1> flag;
    Field<kTextBytes> title;
    Field<kTextBytes> company;
    Field<kTextBytes> name;
    Field<kDescriptionBytes> description;
};

[[gnu::used]] constinit FieldBlock s_fields = {
    {kFlagMarker, {}}, {kTitleMarker, {}},       {kCompanyMarker, {}},
    {kNameMarker, {}}, {kDescriptionMarker, {}},
};

template <size_t N> QString readText(const Field<N>& field) {
    const volatile uint8_t* bytes = field.bytes;
    QString text;
    for (size_t i = 0; i + 1 < N; i += 2) {
        const char16_t c = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

} // namespace

ProjectorTexts projectorTexts() {
    const volatile uint8_t* flag = s_fields.flag.bytes;
    ProjectorTexts texts;
    texts.patched = *flag == kPatchedFlag;
    texts.title = readText(s_fields.title);
    texts.company = readText(s_fields.company);
    texts.projectName = readText(s_fields.name);
    texts.description = readText(s_fields.description);
    return texts;
}

} // namespace sc::projector
