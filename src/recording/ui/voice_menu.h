// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/speech_engine.h"

#include <functional>

class QMenu;

namespace sc {

// Empties the menu and fills it with the voice entries of buildVoiceMenu:
// every voice (the configured one checked), a separator, and the
// more-voices entry, which opens its address on the desktop. Picking a voice
// stores it as the configured voice and then calls picked with whether it
// differs from the one configured before. Call it each time the menu opens.
void fillVoiceMenu(QMenu* menu, const TTSEnvironment& env,
                   const std::function<void(bool changed)>& picked);

} // namespace sc
