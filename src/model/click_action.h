// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKStream;

// What the movie does when an object event happens or a scene ends.
//
// The parameters come from project files and are only stored here: whoever
// carries an action out (a preview, an exported page) must treat the URL,
// program and script texts as untrusted.
struct TKClickAction {
    enum Code : uint8_t {
        kNone = 0,
        kContinue = 1,
        kGoToScene = 2,
        kGoToMovie = 3,
        kGoToUrl = 4,
        kSendEmail = 5,
        kCloseMovie = 6,
        kRunExe = 7,
        kJavaScript = 8,
    };

    // Mark ids of Go To Scene targets that are not marks.
    static constexpr int32_t kSceneStartMark = 10000;
    static constexpr int32_t kSceneEndMark = 10001;

    uint8_t code = kContinue;
    // Go To Scene: the target scene's number (not its index).
    int16_t sceneNumber = 0;
    // Object event Go To Scene: the target mark id in decimal; otherwise the
    // movie file, address, e-mail address, program or script.
    std::string text;
    // Go To URL: target window 0 "_self", 1 "_blank", 2 "_parent", 3 "_top";
    // Run EXE of an object event: the "Close" box.
    uint8_t option = 1;
    // Object event 2: attempts 1..9. Scene end: Go To Scene mark id, Run EXE
    // close flag.
    int32_t value = 0;

    bool operator==(const TKClickAction&) const = default;

    // Code, scene number (16 bits), text, option, value.
    void saveToStream(TKStream& stream) const;
    // False when the stream ran out (the fields read so far are kept).
    bool loadFromStream(TKStream& stream);
};

// Names of the action codes as the event page lists them; empty for a code
// above 8.
const char* clickActionName(uint8_t code);

// The target window of a Go To URL option; 3 and above are "_top".
const char* urlWindowName(uint8_t option);

// One re-pointing of Go To Scene links after scenes were split or merged.
struct TKConvertEntry {
    int16_t oldScene = 0;
    int16_t oldMark = 0;
    int16_t newScene = 0;
    int16_t newMark = 0;

    bool operator==(const TKConvertEntry&) const = default;
};
using TKConvertArray = std::vector<TKConvertEntry>;

// Decimal value of a stored number text (optional sign, digits only, within
// 32 bits); fallback for anything else.
int32_t parseStoredInt(const std::string& text, int32_t fallback);

} // namespace sc
