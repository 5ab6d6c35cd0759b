// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class TKBase;
class TKMovie;
class TKSlide;
class TKTimelineMark;
struct TKClickAction;

// Frames a scene's transition takes at the head of its sprite: 0 without
// one, else its duration, or 30 when that is 0.
int32_t sceneTransitionFrames(const TKSlide& slide);

// Whether the published movie may open the address of a Go To URL or Go
// To Movie action: an http, https or mailto address or a relative one
// (judged after dropping blanks and control characters at its ends and
// tabs and line breaks inside, as browsers do). Other schemes (javascript:,
// file: ...) could run code or reach local files.
bool isSafeMovieAddress(std::string_view address);

// The address as a label field: encoded, or empty (with a line in the
// movie's errors) when it is not safe to open.
std::string labelAddress(const std::string& address, TKMovie& movie);

// Where a Go To Scene action lands: the target's position in the scene
// list (0 when no scene has the number) and the frame of the target's
// sprite (1 when no scene has the number).
struct TKSceneTarget {
    int index = 0;
    int32_t frame = 1;
};
// Mark 10000 is the target's first frame, 10001 its end (its length after
// the transition: calcLength() with endByCalcLength, else its frame
// store's length), another id that mark's frame after the transition (0
// when the target has no such mark).
TKSceneTarget goToSceneTarget(const std::vector<TKSlide*>& scenes, int sceneNumber, int32_t markId,
                              bool endByCalcLength);

// ---- Click-action labels --------------------------------------------------------

// What a click action's label says, gathered by each caller from its own
// record (object event, scene end action, timeline mark). The codes of
// marks share the values of TKClickAction::Code.
struct TKActionLabelInput {
    uint8_t code = 0;
    std::string text;          // address, e-mail address, script or program
    TKSceneTarget scene;       // Go To Scene
    uint8_t urlWindow = 0;     // Go To URL
    std::string exeArgument;   // Run EXE's second field
    std::string continueFrame; // Continue: the movie frame it goes on at (objects)
};

// The two parameter fields of the label.
struct TKActionLabelFields {
    std::string p1;
    std::string p2;
    bool operator==(const TKActionLabelFields&) const = default;
};
TKActionLabelFields actionLabelFields(const TKActionLabelInput& input, TKMovie& movie);

// "tag|code$p$p1$p$p2$sc$".
std::string actionBlock(std::string_view tag, uint8_t code, const TKActionLabelFields& fields);

// An object event's fields: Send E-Mail gives its address, Run EXE its
// program's file name without any folder and its option as the second
// field. continueFrame is empty outside a movie build.
TKActionLabelFields objectActionFields(const TKClickAction& action,
                                       const std::string& continueFrame,
                                       const std::vector<TKSlide*>& scenes, TKMovie& movie);

// A scene's "ea" block: empty for None and Send E-Mail, which end a scene
// with nothing; Run EXE gives its value as the second field, Go To Scene
// lands on its value's mark.
std::string endActionBlock(const TKClickAction& action, const std::vector<TKSlide*>& scenes,
                           TKMovie& movie);

// A mark's "ma" block. Go To Scene texts that are not numbers are repaired
// in the mark: the scene becomes sceneNumber, the mark the scene's start.
std::string markActionBlock(TKTimelineMark& mark, int sceneNumber,
                            const std::vector<TKSlide*>& scenes, TKMovie& movie);

// A balloon, note or text whose speech outlasts its pause frame, which is
// `frame`, and whose own pause option does not already stop the movie
// there: the movie stops at that frame until the speech has ended.
bool objectNeedsSpeechPause(const TKBase& object, int32_t frame);

} // namespace sc
