// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/skin_margins.h"

#include "common/bitmap.h"

#include <algorithm>

namespace sc {

namespace {

// Turns a small frame picture into a frame of any size. findSkinMargins converts the picture in
// place, reads the text margins from two magenta pixels and paints those over, so it has to run
// before the same picture goes to drawSkinScaled if the markers are not to show. drawSkinScaled
// splits the picture at half its width and height, puts the four quarters in the target's corners
// and fills the gaps from the single column and row at the split. Both convert to the common
// bitmap format first, because pixels are then accessed as 32-bit QRgb values.
bool isMarker(QRgb p) {
    return (p & 0x00FFFFFF) == 0x00FF00FF;
}

QRgb* row(QImage& img, int y) {
    return reinterpret_cast<QRgb*>(img.scanLine(y));
}

// The marker takes its right neighbour's pixel, or its left one at the right
// edge of the picture.
void eraseMarker(QImage& skin, int x, int y) {
    QRgb* p = row(skin, y);
    if (x + 1 < skin.width())
        p[x] = p[x + 1];
    else if (x > 0)
        p[x] = p[x - 1];
}

// Straight-alpha "over" of s onto d.
QRgb blendOver(QRgb s, QRgb d) {
    const int sa = qAlpha(s);
    if (sa == 255)
        return s;
    if (sa == 0)
        return d;
    // What remains of d's alpha under s. For sa = 128 over an opaque pixel, da = 127 and oa = 255.
    // oa is at least sa, which is above zero here, so mix does not divide by zero.
    const int da = qAlpha(d) * (255 - sa) / 255;
    const int oa = sa + da;
    auto mix = [&](int sc, int dc) { return (sc * sa + dc * da + oa / 2) / oa; };
    return qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)), oa);
}

// Stretches the source rectangle onto the target rectangle, nearest pixel;
// rectangles are left, top, right, bottom with right and bottom exclusive.
void stretch(QImage& target, int dl, int dt, int dr, int db, const QImage& src, int sl, int st,
             int sr, int sb, bool blend) {
    const int dw = dr - dl, dh = db - dt, sw = sr - sl, sh = sb - st;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    for (int y = std::max(dt, 0); y < std::min(db, target.height()); ++y) {
        // Measured from dt, not from the clipped start, so clipping does not shift the picture.
        // Two source rows on six target rows give row 0 three times, then row 1 three times.
        const int syy = st + int(int64_t(y - dt) * sh / dh);
        if (syy < 0 || syy >= src.height())
            continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(syy));
        QRgb* out = row(target, y);
        for (int x = std::max(dl, 0); x < std::min(dr, target.width()); ++x) {
            const int sxx = sl + int(int64_t(x - dl) * sw / dw);
            if (sxx < 0 || sxx >= src.width())
                continue;
            out[x] = blend ? blendOver(in[sxx], out[x]) : in[sxx];
        }
    }
}

} // namespace

SkinMargins findSkinMargins(QImage& skin) {
    SkinMargins m;
    if (isEmptyBitmap(skin))
        return m;
    skin = toBitmapFormat(skin);
    const int w = skin.width(), h = skin.height();
    // The lambda lets return leave both loops at the first marker. Row 0 and column 0 are not
    // searched: a 20 x 20 skin is scanned over rows 1..9 and columns 1..10.
    [&] {
        for (int y = 1; y <= h / 2 - 1; ++y)
            for (int x = 1; x <= w / 2 && x < w; ++x)
                if (isMarker(row(skin, y)[x])) {
                    m.left = x;
                    m.top = y;
                    eraseMarker(skin, x, y);
                    return;
                }
    }();
    [&] {
        for (int y = h / 2; y <= h - 1; ++y)
            for (int x = w / 2; x < w; ++x)
                if (isMarker(row(skin, y)[x])) {
                    // In a 20 x 20 skin a marker at x = 14, y = 15 gives right 6 and bottom 5.
                    m.right = w - x;
                    m.bottom = h - y;
                    eraseMarker(skin, x, y);
                    return;
                }
    }();
    return m;
}

void drawSkinScaled(QImage& target, const QImage& skinPicture, bool blend) {
    if (isEmptyBitmap(skinPicture) || isEmptyBitmap(target))
        return;
    target = toBitmapFormat(target);
    const QImage skin = toBitmapFormat(skinPicture);
    const int tw = target.width(), th = target.height();
    const int sw = skin.width(), sh = skin.height();
    const int hw = sw / 2, hh = sh / 2;
    auto draw = [&](int sl, int st, int sr, int sb, int dl, int dt, int dr, int db) {
        stretch(target, dl, dt, dr, db, skin, sl, st, sr, sb, blend);
    };
    draw(0, 0, hw, hh, 0, 0, hw, hh);
    draw(hw, 0, sw, hh, tw - hw, 0, tw, hh);
    draw(hw, hh, sw, sh, tw - hw, th - hh, tw, th);
    draw(0, hh, hw, sh, 0, th - hh, hw, th);
    // A 20-pixel-wide skin on a 50-pixel target fills columns 10..39 from skin column 10. On a
    // narrower target there is no gap to fill, and the right corners overlap the left ones.
    if (tw >= sw) {
        draw(hw, 0, hw + 1, hh, hw, 0, tw - hw, hh);
        draw(hw, hh, hw + 1, sh, hw, th - hh, tw - hw, th);
    }
    if (th >= sh) {
        draw(0, hh, hw, hh + 1, 0, hh, hw, th - hh);
        draw(hw, hh, sw, hh + 1, tw - hw, hh, tw, th - hh);
    }
    if (tw >= sw && th >= sh)
        draw(hw, hh, hw + 1, hh + 1, hw, hh, tw - hw, th - hh);
}

} // namespace sc
