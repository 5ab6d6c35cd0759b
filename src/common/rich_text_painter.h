// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/skin_margins.h"

#include <QColor>
#include <QImage>
#include <string_view>

class QPainter;

namespace sc {

class TRTFText;

// Vertical alignment codes of the text inside its area.
inline constexpr int kTextAlignTop = 0;
inline constexpr int kTextAlignCenter = 1;
inline constexpr int kTextAlignBottom = 2;

// Paints an RTF text over a 32-bit picture, inside the margins (the area is
// the picture less the margins): character backgrounds, then the glyphs at
// their baselines in their colours, with underlines; with an outline colour
// (clNone for none) each glyph is also outlined 1 pixel wide. A text lower
// than the area is placed by the vertical alignment. The text is painted
// over what the area already holds, and the area's pixels are replaced by
// the result.
//
// With the shadow flag the whole picture then casts a soft dark halo: every
// pixel that is not transparent, text or not.
//
// Nothing happens when the text's plain text is only blanks or the margins
// leave no room. Bidirectional and shaped scripts are laid out by the text
// engine; they need no separate path. Needs a QGuiApplication.
void drawRichTextToBitmap(std::string_view rtf, QImage& target, const SkinMargins& margins,
                          int verticalAlignment, bool wordWrap, TColor outlineColour = clNone,
                          bool shadow = false);

// Paints a text being edited, laid out in its rectangle, at the painter's
// origin: character backgrounds, the cells of positions [selectionFrom,
// selectionTo) in the highlight colour, then glyphs and underlines as
// drawRichTextToBitmap paints them.
void paintEditedText(TRTFText& text, QPainter& painter, int selectionFrom, int selectionTo,
                     const QColor& highlight);

} // namespace sc
