// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/skin_margins.h"

#include <string>

namespace sc {

// What the text editors need of an object whose rich text the author edits
// (balloons, and every later kind with a text): its RTF, the vertical
// alignment of the text in its area, the margins around that area, how the
// box follows the text's height, and its spoken version. The editors are
// written against this alone, so a new kind only implements it.
class TKEditableText {
public:
    virtual ~TKEditableText() = default;

    virtual std::string editableText() const = 0;
    virtual void setEditableText(const std::string& rtf) = 0;
    // 0 top, 1 middle, 2 bottom.
    virtual int editableVerticalAlign() const = 0;
    virtual void setEditableVerticalAlign(int value) = 0;
    virtual SkinMargins editableTextMargins() const = 0;
    // Gives the box the height boxHeight (margins included), keeping the
    // side the kind keeps; the width stays.
    virtual void setBoxHeightForText(float boxHeight) = 0;
    // Speaks the text again when the object has a spoken version; false when
    // it has none or speaking failed.
    virtual bool regenerateSpeech() { return false; }
    // The word for "Apply to all ..." captions ("balloons").
    virtual std::string editableKindPlural() const = 0;
};

} // namespace sc
