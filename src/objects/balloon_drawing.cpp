// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a balloon: its skin, text, top picture and continue button.
#include "objects/balloon.h"

#include "common/bitmap.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text_painter.h"
#include "objects/in_place_text.h"
#include "objects/picture_blend.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

// ---- Drawing ----------------------------------------------------------------------------------

void TKBalloon::render() {
    // Fills m_image with skin, text and top picture but no button. The movie output calls drawBody
    // on its own through a callback, so a button drawn there would end up in the body picture too.
    drawBody(m_image);
    if (m_button.clickToContinue && m_button.buttonMode == kContinueAttach &&
        !isEmptyBitmap(m_image)) {
        int x = 0, y = 0;
        // The last argument selects the editor's limits for x; the movie output calls the same
        // method with false.
        const QImage button = continueButtonPicture(m_image.width(), x, y, m_image.height(), true);
        copyPictureInto(m_image, button, x, y);
    }
    uploadImage();
}

void TKBalloon::drawBody(QImage& picture) const {
    // The edges are widened to double before the subtraction, and the size is clamped before it
    // becomes an int, so extreme bounds cannot overflow the conversion.
    const double bw = std::nearbyint(double(m_bounds.right) - m_bounds.left);
    const double bh = std::nearbyint(double(m_bounds.bottom) - m_bounds.top);
    const int W = int(std::clamp(bw, 0.0, double(kMaxBitmapSide)));
    const int H = int(std::clamp(bh, 0.0, double(kMaxBitmapSide)));
    // Without area the picture becomes null, which also makes render leave out the button.
    if (W <= 0 || H <= 0) {
        picture = QImage();
        return;
    }
    picture = newBitmap(W, H);
    // Transparent white, the same value paintBalloonSkin gives its empty pixels.
    picture.fill(0x00FFFFFFu);
    drawSkinScaled(picture, m_skin);

    TKInPlaceTextView* view = inPlaceTextView();
    // While the text is edited in place, the editor's own picture stands in for the stored text;
    // drawing both would show the text twice.
    if (view && editing() && scene().context().settings().inPlaceTextEditor())
        blendPictureInto(picture, view->textPicture(), view->getTextLeft(), view->getTextTop());
    else
        drawRichTextToBitmap(m_text, picture, m_textMargins, m_vertAlign, true, clNone, false);

    if (isCustomStyle() || isEmptyBitmap(m_topPicture))
        return;
    const int sw = m_skin.width(), sh = m_skin.height();
    if (m_topSide >= 0 && m_topSide <= 3 && !isEmptyBitmap(m_skin)) {
        // The corner under the overlay shows the unscaled skin up to its
        // first opaque pixel on each row.
        const bool right = m_topSide == 1 || m_topSide == 2;
        const bool bottom = m_topSide == 2 || m_topSide == 3;
        // Rows and columns are counted from the corner inwards, up to half the skin. With side 2,
        // r = 0 is the bottom row and i = 0 the rightmost column. Copied pixels replace those of
        // the scaled skin, transparent ones included, which clears stretched parts the overlay
        // would not cover.
        for (int r = 0; r <= sh / 2 && r < sh; ++r) {
            const int sy = bottom ? sh - 1 - r : r;
            const int ty = bottom ? H - 1 - r : r;
            if (ty < 0 || ty >= H)
                continue;
            // Rows are accessed as 32-bit pixels, so both the skin and the picture must be in such
            // a format.
            const QRgb* in = reinterpret_cast<const QRgb*>(m_skin.constScanLine(sy));
            QRgb* out = reinterpret_cast<QRgb*>(picture.scanLine(ty));
            for (int i = 0; i <= sw / 2 && i < sw; ++i) {
                const QRgb p = in[right ? sw - 1 - i : i];
                if (qAlpha(p) == 255)
                    break;
                const int tx = right ? W - 1 - i : i;
                if (tx >= 0 && tx < W)
                    out[tx] = p;
            }
        }
    }
    const int ow = m_topPicture.width(), oh = m_topPicture.height();
    int x = 0, y = 0;
    // The overlay keeps its own size and sits flush in its corner: at side 1, a width of 300 and
    // an overlay of 80 give x = 220. Sides 0 and -1 both leave it at the top left.
    switch (m_topSide) {
    case 1:
        x = W - ow;
        break;
    case 2:
        x = W - ow;
        y = H - oh;
        break;
    case 3:
        y = H - oh;
        break;
    default:
        break;
    }
    blendPictureInto(picture, m_topPicture, x, y);
}

QImage TKBalloon::continueButtonPicture(int w, int& x, int& y, int h, bool inCanvas) const {
    QImage button;
    drawContinueButton(m_button.buttonCaption, m_button.buttonBorderColor, m_button.buttonFillColor,
                       m_button.buttonFontName, m_button.buttonFontSize, m_button.buttonTextColor,
                       m_button.buttonFontStyle, w, button);
    const int bw = button.width(), bh = button.height();
    const int t = m_tailAngle;
    // x0 and y0 are the button's centre, put on the side away from the tail. At angle 45 the tail
    // points down and left, so the button goes to the top right.
    int x0 = 0, y0 = 0;
    if (t <= 90) {
        x0 = w - m_textMargins.right;
        y0 = m_textMargins.top - 8;
    } else if (t <= 180) {
        x0 = w - m_textMargins.right;
        y0 = h - m_textMargins.bottom + 8;
    } else if (t <= 270) {
        x0 = m_textMargins.left;
        y0 = h - m_textMargins.bottom + 8;
    } else {
        // Opposite the tail, at the top edge of the text area.
        x0 = m_textMargins.left;
        y0 = m_textMargins.top - 8;
    }
    x = x0 - bw / 2;
    y = y0 - bh / 2;
    // With w = 300, a right margin of 28 and a button 80 wide, x starts at 272 - 40 = 232. The
    // canvas limits it to 218, the movie to 219. A button wider than the picture starts at 1 or 0,
    // because the left limit is applied last.
    if (inCanvas) {
        x = std::max(std::min(x, w - bw - 2), 1);
    } else {
        if (x + bw > w - 1)
            x = w - bw - 1;
        if (x < 0)
            x = 0;
    }
    return button;
}

} // namespace sc
