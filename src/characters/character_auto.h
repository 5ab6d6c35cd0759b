// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/character_controller.h"
#include "platform/error.h"

#include <cstdint>
#include <string>

namespace sc {

class TKCharacter;
class TKCharacterAudio;
class TKCharacterAnimation;
struct TTSEnvironment;

// Walks never grow beyond this many steps: a model whose walk clips are
// missing or do not travel would otherwise never cover the distance.
inline constexpr int32_t kMaxAutoWalkSteps = 60;
// A head turn never takes more samples than this.
inline constexpr int kMaxHeadTurnSamples = 900;

// Speaks the text into a new clip of the speech track starting at the frame,
// with one mouth entry per frame from the synthesizer's phonemes. With
// `literal` nothing in the text is read as speech markup (texts made from
// outside names). An error for a blank text or when speaking or encoding
// failed.
Result<TKCharacterAudio*> addCharacterSpeech(TKCharacter& character, int32_t frame,
                                             const std::string& text, const TTSEnvironment& env,
                                             bool literal = false);

// Movie pixels covered by a walk of these values; 0 for 0 steps.
int32_t measureWalk(TKCharacter& character, uint8_t startFacing, uint8_t endFacing, int32_t steps,
                    const std::string& style);

// The walk style for a distance in a direction (+1 right, -1 left).
std::string chooseWalkStyle(const TKCharacter& character, uint8_t facing, int direction,
                            int32_t distance);

// A walk next to a target x (movie pixels) from a frame.
struct TKWalkPlan {
    uint8_t startFacing = 0;
    uint8_t endFacing = 0;
    std::string style = "forward";
    int32_t steps = 0;
};
// True when a walk is needed; the plan holds the facings even when not.
// The walk level (percent) comes from the settings of the scene's context.
bool planCharacterWalk(TKCharacter& character, int32_t frame, int32_t targetX, TKWalkPlan& plan);

// Adds the planned walk at the frame, or a turn when only the facing
// changes; null when neither is needed.
TKCharacterAnimation* addCharacterWalkTo(TKCharacter& character, int32_t frame, int32_t targetX);

// Adds a head item that turns the head from the front towards the target
// (movie pixels), or back from it with `back`, at the head speed and
// flexibility of the settings.
TKCharacterHead* addCharacterHeadTurn(TKCharacter& character, int32_t frame, int32_t targetX,
                                      bool back, int32_t targetY);
// The samples of such a turn for a target offset (dx, dy) from the head.
std::vector<TKCharacterHead::Sample> headTurnSamples(int32_t dx, int32_t dy, bool back, int speed,
                                                     int flexibility);

// The mimic action of a role tag such as "[SLIDER]"; `unknown` for a tag
// the table does not know.
std::string mimicActionForRole(const std::string& tag, const std::string& unknown = "click");
// The role tag of a template group: its name in capitals without spaces, in
// brackets ("Push Button" gives "[PUSHBUTTON]").
std::string roleTagOfGroup(const std::string& groupName);
// Adds the mimic action of a step whose role group is named `groupName`
// ("Push Button") at the frame, in the facing the character has there.
TKCharacterAnimation* addCharacterMimicForStep(TKCharacter& character, int32_t frame,
                                               const std::string& groupName);

// Intro: the character starts beyond the nearer movie edge and walks in to
// x (centred movie pixels); x becomes that start position.
TKCharacterAnimation* addCharacterWalkIn(TKCharacter& character, int32_t frame, int32_t& x);
// End: walks from x off the nearer edge, ending to the front.
TKCharacterAnimation* addCharacterWalkOut(TKCharacter& character, uint8_t startFacing,
                                          int32_t frame, int32_t x);

} // namespace sc
