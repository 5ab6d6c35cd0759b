// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rich_text_painter.h"

#include "common/bitmap.h"
#include "common/image_utils.h"
#include "common/rich_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace sc {

namespace {

// Paints a laid-out rich text in three passes, character backgrounds, glyphs and then underlines,
// over a picture or for a text being edited. The picture route parses the RTF, picks a hinting per
// fragment, lays the text out, paints on a copy of the area inside the margins and copies the
// pixels back, with a shadow on request. The passes share the text object's layout and a vertical
// offset y0, so the rectangle must be set before they run. They stop at the first line or
// paragraph that starts below the area.
QColor foreColourOf(const QTextCharFormat& format) {
    if (format.foreground().style() == Qt::NoBrush)
        return Qt::black; // the automatic colour
    QColor c = format.foreground().color();
    // Text is painted opaque, whatever alpha the format's brush carries.
    c.setAlpha(255);
    return c;
}

// Small sizes are drawn with hinted outlines, larger ones as designed.
void chooseHinting(TRTFText& text) {
    const QFont defaults = text.document().defaultFont();
    // Fragments are collected first and changed afterwards, since merging a format can split or
    // join the very fragments the iterators walk over. The noted positions stay right because a
    // format change moves no characters.
    std::vector<std::pair<int, int>> small, large; // position, length
    for (QTextBlock block = text.document().begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment without a size of its own takes the document's default. The size is
            // rounded before the test, halves to even: 12.5 points becomes 12 and is hinted, 12.6
            // becomes 13 and is not.
            const double points = f.charFormat().hasProperty(QTextFormat::FontPointSize)
                                      ? f.charFormat().fontPointSize()
                                      : defaults.pointSizeF();
            (std::nearbyint(points) < 13 ? small : large).emplace_back(f.position(), f.length());
        }
    QTextCharFormat hinted;
    hinted.setFontHintingPreference(QFont::PreferFullHinting);
    QTextCharFormat unhinted;
    unhinted.setFontHintingPreference(QFont::PreferNoHinting);
    for (const auto& [pos, len] : small)
        text.mergeCharFormat(pos, pos + len, hinted);
    for (const auto& [pos, len] : large)
        text.mergeCharFormat(pos, pos + len, unhinted);
}

void paintBackgrounds(TRTFText& text, QPainter& p, double y0, int areaHeight) {
    const int n = text.storyLength();
    for (int i = 0; i < n; ++i) {
        const RichTextCharBox box = text.charBox(i);
        // The top is tested without y0. That is enough because y0 is above 0 only when the whole
        // text is lower than the area.
        if (!box.valid || box.top >= areaHeight)
            break;
        const QTextCharFormat format = text.charFormatAt(i);
        if (format.background().style() == Qt::NoBrush)
            continue;
        QColor c = format.background().color();
        c.setAlpha(255);
        const QRectF r(box.left, box.top + y0, box.right - box.left, box.bottom - box.top);
        p.fillRect(r.toRect(), c);
    }
}

void paintGlyphs(TRTFText& text, QPainter& p, double y0, int areaHeight, TColor outline) {
    const bool outlined = outline != clNone;
    // Without an outline, black merely fills in for clNone; the pen made from it is then not used.
    const TColor outlineRgb = outlined ? colorToRGB(outline) : clBlack;
    const QPen outlinePen(QColor(redOf(outlineRgb), greenOf(outlineRgb), blueOf(outlineRgb)), 1.0);
    for (QTextBlock block = text.document().begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = layout->position() + QPointF(0, y0);
        // The test looks at the paragraph's start, so one that begins inside the area and runs
        // past its bottom is still handed to the painter whole.
        if (origin.y() >= areaHeight)
            break;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor fore = foreColourOf(fragment.charFormat());
            for (QGlyphRun run : fragment.glyphRuns()) {
                // Underlines are drawn per character below; strike-out is
                // not part of the painted look.
                run.setUnderline(false);
                run.setStrikeOut(false);
                run.setOverline(false);
                if (!outlined) {
                    p.setPen(fore);
                    p.drawGlyphRun(origin, run);
                    continue;
                }
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                    // The path lies around the glyph's own origin, hence the later shift by the
                    // paragraph's origin plus the glyph's position. Blanks have an empty path and
                    // are passed over.
                    QPainterPath path = font.pathForGlyph(glyphs[g]);
                    if (path.isEmpty())
                        continue;
                    // With the default odd-even rule, contours that overlap within a glyph would
                    // leave holes.
                    path.setFillRule(Qt::WindingFill);
                    path.translate(origin + positions[g]);
                    p.fillPath(path, fore);
                    // The pen is centred on the contour, so stroking after the fill lays half of
                    // the line over the glyph's edge.
                    p.strokePath(path, outlinePen);
                }
            }
        }
    }
}

void paintUnderlines(TRTFText& text, QPainter& p, double y0, int areaHeight) {
    const QFont defaults = text.document().defaultFont();
    const int n = text.storyLength();
    for (int i = 0; i < n; ++i) {
        const RichTextCharBox box = text.charBox(i);
        if (!box.valid || box.top >= areaHeight)
            break;
        const QTextCharFormat format = text.charFormatAt(i);
        if (!format.fontUnderline() || box.right <= box.left)
            continue;
        // Measured for the layout device, so that line width and offset match the 96-dpi layout
        // and not the resolution of the paint target.
        const QFontMetricsF metrics(format.font().resolve(defaults), richTextLayoutDevice());
        const int rows = std::max(1, int(std::nearbyint(metrics.lineWidth())));
        // A width of 2.4 gives 2 rows; with the baseline at 20 and an underline offset of 1.3 the
        // centre rounds to 21, so rows 20 and 21 are filled.
        const int top = int(std::nearbyint(box.baseline + y0 + metrics.underlinePos())) - rows / 2;
        // Both edges are rounded, not the width, so characters that share an edge get underlines
        // that meet without a gap.
        const int left = int(std::nearbyint(box.left));
        const int right = int(std::nearbyint(box.right));
        p.fillRect(QRect(left, top, right - left, rows), foreColourOf(format));
    }
}

// Every pixel that is not transparent casts a blurred black halo under the
// picture.
void castShadow(QImage& target) {
    // Set aside before the loop turns the target itself into the shadow's mask.
    const QImage original = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < target.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        // Colour goes and alpha stays: a pixel of alpha 128 becomes black of alpha 128 and casts a
        // fainter halo than an opaque one.
        for (int x = 0; x < target.width(); ++x)
            line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
    }
    blurBitmap(target, 1, 2);
    QImage blended = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&blended);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(0, 0, original);
    }
    target = blended.convertToFormat(kBitmapFormat);
}

} // namespace

void paintEditedText(TRTFText& text, QPainter& p, int selectionFrom, int selectionTo,
                     const QColor& highlight) {
    // The caller must have updated the extent beforehand, as the passes stop at this height.
    const int height = text.neededRect().height();
    p.setRenderHint(QPainter::Antialiasing, false);
    paintBackgrounds(text, p, 0, height);
    // The range is cut to the story; an empty or reversed one highlights nothing. Painted here,
    // the highlight covers character backgrounds but stays under the glyphs.
    for (int i = std::max(selectionFrom, 0); i < selectionTo && i < text.storyLength(); ++i) {
        const RichTextCharBox box = text.charBox(i);
        if (!box.valid)
            break;
        // A paragraph end shows as a small cell so that a selected empty
        // line can be seen.
        const double right = box.right > box.left ? box.right : box.left + 4;
        p.fillRect(QRectF(box.left, box.top, right - box.left, box.bottom - box.top).toRect(),
                   highlight);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // With a height of 0 the first paragraph, at 0, would already count as below the area, hence
    // at least 1.
    paintGlyphs(text, p, 0, std::max(height, 1), clNone);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintUnderlines(text, p, 0, std::max(height, 1));
}

void drawRichTextToBitmap(std::string_view rtf, QImage& target, const SkinMargins& margins,
                          int verticalAlignment, bool wordWrap, TColor outlineColour, bool shadow) {
    if (isEmptyBitmap(target))
        return;
    const int w = target.width() - margins.left - margins.right;
    const int h = target.height() - margins.top - margins.bottom;
    if (w <= 0 || h <= 0 || margins.left < 0 || margins.top < 0)
        return;
    TRTFText text;
    text.setWordWrap(wordWrap);
    text.setRTF(rtf);
    const std::string plain = text.getText();
    // The cast keeps UTF-8 bytes from 0x80 up from turning negative and passing for blanks. An
    // empty text passes the test too, so the picture is left untouched, without a shadow.
    if (std::all_of(plain.begin(), plain.end(), [](char c) { return uint8_t(c) <= ' '; }))
        return;
    target = toBitmapFormat(target);

    chooseHinting(text);
    text.setRect({0, 0, w, h});
    text.updateExtent();
    // Without word wrap the needed width is that of the widest line, so this second layout aligns
    // centred and right-aligned lines within that width and not within the area.
    text.setRect(text.neededRect());
    // With h = 100 and a text 61 high, 39 rows are free: centring starts at 19, bottom alignment
    // at 39. A text that is too high starts at 0 and loses its lower end.
    const int free = h - text.neededRect().height();
    double y0 = 0;
    if (free > 0 && verticalAlignment == kTextAlignCenter)
        y0 = free / 2;
    else if (free > 0 && verticalAlignment == kTextAlignBottom)
        y0 = free;

    // The text is painted over a copy of the area, then the area replaced.
    QImage work = target.copy(margins.left, margins.top, w, h)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The painter must be gone before the picture it paints on is converted, hence the block.
        QPainter p(&work);
        p.setRenderHint(QPainter::Antialiasing, false);
        paintBackgrounds(text, p, y0, h);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        paintGlyphs(text, p, y0, h, outlineColour);
        p.setRenderHint(QPainter::Antialiasing, false);
        paintUnderlines(text, p, y0, h);
    }
    work = work.convertToFormat(kBitmapFormat);
    // Copied row by row because the two pictures differ in row length; both hold 4 bytes per
    // pixel, so a left margin of 10 skips 40 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(target.scanLine(margins.top + y) + size_t(margins.left) * 4,
                    work.constScanLine(y), size_t(w) * 4);

    if (shadow)
        castShadow(target);
}

} // namespace sc
