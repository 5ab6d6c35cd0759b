// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/click_action.h"

#include "common/typed_stream.h"

#include <charconv>

namespace sc {

// Stores a click action as untagged fields, so writer and reader must keep the same order and
// widths. Loading checks no ranges; the name lookups and the strict number parser give fallbacks
// for odd values instead.
void TKClickAction::saveToStream(TKStream& stream) const {
    stream.writeByte(code);
    stream.writeWord(uint16_t(sceneNumber));
    stream.writeString(text);
    stream.writeByte(option);
    stream.writeInteger(value);
}

bool TKClickAction::loadFromStream(TKStream& stream) {
    // The flag is cleared so that the result tells of this record alone; an earlier failure is put
    // back below.
    const bool wasFailed = stream.failed();
    stream.clearFailed();
    code = stream.readByte();
    sceneNumber = int16_t(stream.readWord());
    text = stream.readString();
    option = stream.readByte();
    value = stream.readInteger();
    const bool ok = !stream.failed();
    if (wasFailed)
        stream.setFailed();
    return ok;
}

const char* clickActionName(uint8_t code) {
    static constexpr const char* kNames[] = {"None",        "Continue",  "Go To Scene",
                                             "Go To Movie", "Go To URL", "Send E-Mail",
                                             "Close Movie", "Run EXE",   "Execute JavaScript"};
    return code < std::size(kNames) ? kNames[code] : "";
}

const char* urlWindowName(uint8_t option) {
    switch (option) {
    case 0:
        return "_self";
    case 1:
        return "_blank";
    case 2:
        return "_parent";
    default:
        return "_top";
    }
}

int32_t parseStoredInt(const std::string& text, int32_t fallback) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus but no plus, so the plus is skipped here: +7 gives 7, while +-7
    // gives the fallback.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return fallback;
    }
    if (first == last)
        return fallback;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // An overflow or leftover text, as in 12a, also gives the fallback.
    if (ec != std::errc() || end != last)
        return fallback;
    return value;
}

} // namespace sc
