// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;
class QFontMetrics;

namespace sc {

// Drawing rules shared by the program's own controls.

// A colour value of the model (0x00BBGGRR or a system colour) as a QColor.
QColor toQColor(TColor colour);
// The opaque colour as a colour value of the model.
TColor fromQColor(const QColor& colour);

// The colour the control paints its background with: its parent's
// background (its own when it has no parent).
QColor parentColour(const QWidget* control);

// Each of R, G and B plus n (n < 0 darkens), kept within 0..255.
QColor addToChannels(const QColor& colour, int n);

// A 3-D frame one pixel wide round the rectangle: a positive contrast lights
// the top and left edges and shades the bottom and right (raised); a
// negative one does the opposite (sunken). The strength grows with |contrast|
// (100 is full white and black).
void drawRaisedFrame(QPainter& painter, const QRect& rect, int contrast);

// Text drawn in the embossed style of disabled controls, top-left at `at`.
void drawDisabledText(QPainter& painter, const QPoint& at, const QString& text);

// The text with characters removed from its end until it fits `room`
// pixels; empty when even one character does not fit.
QString cutToWidth(const QString& text, const QFontMetrics& metrics, int room);
// The same ending in "..." when it had to be cut; "..." alone when nothing
// else fits.
QString cutWithEllipsis(const QString& text, const QFontMetrics& metrics, int room);

// Hue, saturation and lightness, each 0..1.
struct Hsl {
    double h = 0;
    double s = 0;
    double l = 0;
};
Hsl rgbToHsl(int r, int g, int b);
void hslToRgb(const Hsl& hsl, int& r, int& g, int& b);

// The hot look of a toolbar glyph: hue and saturation each raised by 0.6 and
// kept within 0..1 (not wrapped), lightness and alpha unchanged.
QImage tintedGlyph(const QImage& glyph);

// Draws the image at the point with an overall opacity of alpha/255.
void drawGlyph(QPainter& painter, const QPoint& at, const QImage& glyph, int alpha = 255);

} // namespace sc
