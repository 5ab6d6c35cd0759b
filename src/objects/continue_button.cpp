// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/continue_button.h"

#include "common/bitmap.h"
#include "common/image_utils.h"
#include "common/program_settings.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Renders the two looks of a click-to-continue control, a small framed button and a wide message
// band, and supplies the default settings, font and caption rules behind them. Both drawing
// functions replace the caller's picture with a new bitmap, take their fonts from
// continueButtonFont and write text through drawPlainText, so text is measured and drawn with the
// same font. The button writes its caption straight onto its shaded fill; the band draws its
// message large, reduces it and blends it over a transparent ground. No state is kept between
// calls.
QString toQString(const std::string& text) {
    // Line breaks of a plain text would draw as boxes; the band shows one line.
    QString s = QString::fromStdString(text);
    // The pair goes first so that a Windows line break becomes one space; the single replacements
    // below would turn it into two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\v'), QLatin1Char(' '));
    return s;
}

QRgb lighten(QRgb c, int amount) {
    // Clamping keeps a channel within its byte: 240 + 100 gives 255, where qRgba alone would keep
    // the low byte of 340, which is 84.
    auto ch = [&](int v) { return std::clamp(v + amount, 0, 255); };
    return qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), qAlpha(c));
}

// The cast holds only for pictures with 32 bits a pixel, and y must be a valid row.
QRgb* rowOf(QImage& img, int y) {
    return reinterpret_cast<QRgb*>(img.scanLine(y));
}

// Fills [left, right) x [top, bottom) clipped to the picture.
void fillRect(QImage& img, int left, int top, int right, int bottom, QRgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, img.width());
    bottom = std::min(bottom, img.height());
    // Clipping can leave a span that ends before it starts: in a picture 8 wide, 10..12 becomes
    // 10..8. Taking max(right, left) makes it empty.
    for (int y = top; y < bottom; ++y)
        std::fill(rowOf(img, y) + left, rowOf(img, y) + std::max(right, left), colour);
}

// Writes the text with its top-left at (x, y) without anti-aliasing, over
// the picture's pixels.
void drawPlainText(QImage& picture, const QFont& font, const QString& text, int x, int y,
                   QRgb colour) {
    QImage canvas = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before canvas is converted below.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(QColor::fromRgba(colour));
        // drawText takes the baseline, so the ascent is added to make y the top of the line.
        p.drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
    }
    picture = canvas.convertToFormat(kBitmapFormat);
}

// Straight-alpha "over" of s onto d.
QRgb blendOver(QRgb s, QRgb d) {
    const int sa = qAlpha(s);
    if (sa == 255)
        return s;
    // Past this test sa is at least 1, so oa is too and mix cannot divide by zero. Half-opaque
    // white (128) over opaque black: da = 127, oa = 255, each channel (255 * 128 + 127) / 255 =
    // 128.
    if (sa == 0)
        return d;
    const int da = qAlpha(d) * (255 - sa) / 255;
    const int oa = sa + da;
    auto mix = [&](int sc, int dc) { return (sc * sa + dc * da + oa / 2) / oa; };
    return qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)), oa);
}

} // namespace

TKContinueSettings continueSettingsFromLastUsed(const TProgramSettings& settings) {
    TKContinueSettings s;
    s.clickToContinue = false;
    s.buttonBorderColor = settings.continueBorderColour();
    s.buttonFillColor = settings.continueFillColour();
    s.buttonTextColor = settings.continueTextColour();
    s.buttonUsesText = settings.continueTextOnly();
    s.buttonMode = settings.pauseStyle();
    // Reads the mode set on the line above, so the two must stay in this order.
    s.buttonCaption =
        s.buttonMode != kContinueAttach ? kContinuePauseMessage : kContinueButtonCaption;
    s.bandColor = settings.continueGradientColour1();
    // Clamped before narrowing, since 300 would otherwise wrap to 44.
    s.bandAlpha = uint8_t(std::clamp(settings.continueAlpha1(), 0, 255));
    s.bandRolloverColor = settings.continueGradientColour2();
    s.bandRolloverAlpha = uint8_t(std::clamp(settings.continueAlpha2(), 0, 255));
    s.buttonFontName = settings.continueFontName();
    s.buttonFontSize = settings.continueFontSize();
    s.buttonFontStyle = settings.continueFontStyle();
    return s;
}

QFont continueButtonFont(const std::string& name, int32_t points, uint8_t style) {
    QFont font(QString::fromStdString(name));
    // 8 points give 10.67, rounded to 11 pixels. Sizes outside 1..1000 points are pulled to the
    // nearer end.
    const double pixels = std::nearbyint(std::clamp(points, 1, 1000) * 96.0 / 72.0);
    font.setPixelSize(std::max(int(pixels), 1));
    font.setBold((style & kContinueFontBold) != 0);
    font.setItalic((style & kContinueFontItalic) != 0);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Only the comparison is trimmed; a caption that matches neither default is returned with its
// spaces. A change between the two band modes keeps the pause message.
std::string continueCaptionForMode(const std::string& caption, uint8_t newMode) {
    const QString trimmed = QString::fromStdString(caption).trimmed();
    if (newMode == kContinueAttach && trimmed == QLatin1String(kContinuePauseMessage))
        return kContinueButtonCaption;
    if (newMode != kContinueAttach && trimmed == QLatin1String(kContinueButtonCaption))
        return kContinuePauseMessage;
    return caption;
}

// Blankness is tested after trimming, so a caption of spaces alone also counts as blank.
std::string continueCaptionFromInput(const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    return trimmed.isEmpty() ? std::string(kContinueBlankCaption) : trimmed.toStdString();
}

int continueButtonHeight(const std::string& caption, const std::string& fontName, int32_t fontSize,
                         uint8_t fontStyle) {
    const QFont font = continueButtonFont(fontName, fontSize, fontStyle);
    (void)caption; // every caption of one font has the font's line height
    return QFontMetrics(font).height() + 16;
}

void drawContinueButton(const std::string& caption, uint32_t borderColor, uint32_t fillColor,
                        const std::string& fontName, int32_t fontSize, uint32_t textColor,
                        uint8_t fontStyle, int largestWidth, QImage& picture) {
    const QFont font = continueButtonFont(fontName, fontSize, fontStyle);
    const QFontMetrics metrics = QFontMetrics(font);
    const QString text = toQString(caption);
    // A text 60 wide gives 72, or 50 when largestWidth is 50; the caption is not shortened for
    // that, it just runs past the right edge. The lower bound of 1 covers a largestWidth of zero
    // or less.
    const int w = std::clamp(std::min(metrics.horizontalAdvance(text) + 12, largestWidth), 1,
                             int(kMaxBitmapSide));
    const int h = std::clamp(metrics.height() + 6, 1, int(kMaxBitmapSide));
    picture = newBitmap(w, h);
    // The outermost ring of pixels keeps this plain fill, because the shading and the frame both
    // stay inside it.
    picture.fill(fillColor);

    // Inner rectangle (1, 1, w - 1, h - 1), right and bottom exclusive.
    const int left = 1, top = 1, right = w - 1, bottom = h - 1;
    // A half of zero would divide by zero below, so very low buttons stay unshaded.
    const int half = (bottom - top) / 2;
    if (half > 0)
        for (int y = top + 1; y <= bottom - 2; ++y) {
            // With h = 20, half is 9: the amount falls from 189 at y = 2 to 100 at y = 10, drops
            // to 11 at y = 11 and climbs to 77 at y = 17.
            const int amount =
                y <= top + half ? 200 - (100 * (y - top)) / half : (100 * (y - top - half)) / half;
            const QRgb colour = lighten(fillColor, amount);
            for (int x = left + 1; x <= right - 2; ++x)
                rowOf(picture, y)[x] = colour;
        }
    if (right > left && bottom > top) {
        for (int x = left; x < right; ++x) {
            rowOf(picture, top)[x] = borderColor;
            rowOf(picture, bottom - 1)[x] = borderColor;
        }
        for (int y = top; y < bottom; ++y) {
            rowOf(picture, y)[left] = borderColor;
            rowOf(picture, y)[right - 1] = borderColor;
        }
    }
    drawPlainText(picture, font, text, 5, 2, textColor);
}

void drawPauseBand(const std::string& message, const std::string& fontName, int32_t fontSize,
                   uint32_t textColor, uint8_t fontStyle, int width, int height, QImage& picture) {
    width = std::clamp(width, 1, int(kMaxBitmapSide));
    height = std::clamp(height, 1, int(kMaxBitmapSide));
    picture = newBitmap(width, height);
    picture.fill(0x00FFFFFFu);

    // Bars are 30% as wide as they are high. Height 36 gives e = 5, so they cover 10..15 and
    // 18..23. At height 20 or less fillRect gets empty rectangles and no sign appears.
    const int e = int(std::nearbyint((height - 20) * 0.3));
    fillRect(picture, 10, 10, e + 10, height - 10, textColor);
    fillRect(picture, e + 13, 10, 2 * e + 13, height - 10, textColor);
    const int barsRight = 2 * e + 13;

    const QFont font = continueButtonFont(fontName, fontSize, fontStyle);
    const QFontMetrics metrics = QFontMetrics(font);
    QString text = toQString(message);
    // The message is centred on the full width, so the sign's room is kept free on both sides:
    // width 400 with barsRight 23 leaves 346, which starts at 27, four pixels clear of the bars.
    const int room = width - 2 * barsRight - 8;
    while (!text.isEmpty() && metrics.horizontalAdvance(text) > room) {
        // A surrogate pair is removed whole, so no half character is left at the end.
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    }
    const int tw = metrics.horizontalAdvance(text);
    const int th = metrics.height();
    if (text.isEmpty() || tw <= 0 || th <= 0)
        return;

    // Drawn large and reduced, so the message is smooth although each size
    // is drawn without anti-aliasing.
    const QFont large = continueButtonFont(fontName, std::clamp(fontSize, 1, 250) * 4, fontStyle);
    // Measured anew, as each size is rounded by itself: 8 points are 11 pixels, but 32 points are
    // 43, not 44.
    const QFontMetrics largeMetrics(large);
    const int lw = std::clamp(largeMetrics.horizontalAdvance(text), 1, int(kMaxBitmapSide));
    const int lh = std::clamp(largeMetrics.height(), 1, int(kMaxBitmapSide));
    QImage big = newBitmap(lw, lh);
    big.fill(textColor & 0x00FFFFFFu);
    drawPlainText(big, large, text, 0, 0, textColor);
    const QImage reduced = resampleBitmap(big, tw, th);
    if (reduced.isNull())
        return;
    const int ox = (width - tw) / 2;
    const int oy = (height - th) / 2;
    // A message taller than the band has a negative oy, and its rows outside are skipped at top
    // and bottom alike.
    for (int y = 0; y < th; ++y) {
        const int ty = oy + y;
        if (ty < 0 || ty >= height)
            continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(reduced.constScanLine(y));
        QRgb* out = rowOf(picture, ty);
        for (int x = 0; x < tw; ++x) {
            const int tx = ox + x;
            if (tx >= 0 && tx < width)
                out[tx] = blendOver(in[x], out[tx]);
        }
    }
}

} // namespace sc
