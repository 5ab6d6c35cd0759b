// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <functional>
#include <string>

namespace sc {

class TKBase;

// What "apply font to all" gives every other object of a kind.
struct TKFontApplyAll {
    std::string fontName;
    int size = 12;
    int styles = 0; // 1 bold, 2 italic, 4 underline
    TColor colour{};
    bool setName = true;
    bool setSize = true;
    bool setStyles = false;
    bool setColour = true;
    bool autoSize = true;
};

// Gives the font settings to every object of the target's kind on every
// scene of its project, the target itself left as it is; their boxes are
// sized again when asked. progress(percent) is told after each scene and
// stops the run after that scene when it answers false. Answers the number of
// objects changed.
struct TKTextAttributes;

// The settings of the page's toggles for a selection's attributes; a mixed
// name or size is never applied.
TKFontApplyAll fontToApplyFrom(const TKTextAttributes& attributes, bool autoSize, bool name,
                               bool size, bool style, bool colour);

int applyFontToAll(TKBase& target, const TKFontApplyAll& font,
                   const std::function<bool(int percent)>& progress = {});

} // namespace sc
