// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/balloon_skin.h"

#include "common/bitmap.h"
#include "common/image_utils.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace sc {

namespace {

// Border widths beyond this are drawn at this width: a stored value may be
// anything, and a wider border would cover the text area.
constexpr int kMaxBorderWidth = 12;

// Unit vector in picture coordinates, where y grows downwards: 0 gives (0, 1), straight down, 90
// gives (-1, 0), left, and 45 gives about (-0.71, 0.71), down and left.
QPointF tailDirection(int angle) {
    const double a = angle * std::numbers::pi / 180.0;
    return {-std::sin(a), std::cos(a)};
}

// Where the ray from the centre along d leaves the rectangle.
QPointF rayExit(const QRectF& r, const QPointF& c, const QPointF& d) {
    // t is the distance to the nearest side the ray runs towards, given a centre inside the
    // rectangle. Components close to zero are skipped, since the ray never meets those sides and
    // the division would blow up.
    double t = 1e9;
    if (d.x() > 1e-9)
        t = std::min(t, (r.right() - c.x()) / d.x());
    if (d.x() < -1e-9)
        t = std::min(t, (r.left() - c.x()) / d.x());
    if (d.y() > 1e-9)
        t = std::min(t, (r.bottom() - c.y()) / d.y());
    if (d.y() < -1e-9)
        t = std::min(t, (r.top() - c.y()) / d.y());
    return c + d * t;
}

// Builds the body and the tail as one closed shape. The fill, bevel, border and shadow all use
// this path, so they stay aligned.
QPainterPath outline(const TKBalloonSkinLook& look) {
    const QRectF body(look.inset, look.inset, look.width - 2.0 * look.inset,
                      look.height - 2.0 * look.inset);
    QPainterPath path;
    if (look.ellipse) {
        path.addEllipse(body);
    } else {
        // The radius is 15% of the shorter side. A 130 x 110 skin with inset 14 has a body of 102
        // x 82 and so a radius of 12.3; a radius of 0 gives square corners.
        const double radius = look.rounded ? std::min(body.width(), body.height()) * 0.15 : 0.0;
        path.addRoundedRect(body, radius, radius);
    }

    const QPointF c = body.center();
    const QPointF d = tailDirection(look.angle);
    // The tip stops 2 pixels short of the picture's edge, while the body stops at the inset; the
    // difference is the visible length of the tail.
    const QPointF tip = rayExit(QRectF(2, 2, look.width - 4.0, look.height - 4.0), c, d);
    const QPointF edge = rayExit(body, c, d);
    // The tail's base lies well inside the body, so the union has no seam.
    const QPointF base = c + (edge - c) * 0.55;
    // Half the width of the tail's base, 9.9 pixels for a height of 110. The vector across is
    // perpendicular to the tail, so the base is the same width at any angle.
    const double half = std::min(look.width, look.height) * 0.09;
    const QPointF across(-d.y() * half, d.x() * half);
    QPainterPath tail;
    tail.moveTo(base + across);
    tail.lineTo(tip);
    tail.lineTo(base - across);
    tail.closeSubpath();
    // Uniting the shapes removes the lines inside the body, which the border stroke would
    // otherwise draw across it.
    return path.united(tail).simplified();
}

} // namespace

QImage paintBalloonSkin(const TKBalloonSkinLook& look) {
    // The lower limit of 8 also keeps the inset's range valid: 8 / 3 is 2, so its upper limit
    // never falls below its lower limit of 2, as std::clamp requires.
    const int w = std::clamp(look.width, 8, int(kMaxBitmapSide));
    const int h = std::clamp(look.height, 8, int(kMaxBitmapSide));
    TKBalloonSkinLook l = look;
    l.width = w;
    l.height = h;
    l.inset = std::clamp(look.inset, 2, std::min(w, h) / 3);
    const int border = std::clamp(look.borderWidth, 0, kMaxBorderWidth);
    const QPainterPath path = outline(l);

    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (look.shadow) {
        QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            // The inner block ends this painter before the shadow's pixels are converted and
            // blurred.
            QPainter p(&shadow);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(3, 3);
            p.fillPath(path, QColor(0, 0, 0, 90));
        }
        QImage soft = shadow.convertToFormat(kBitmapFormat);
        blurBitmap(soft, 2, 2);
        QPainter p(&canvas);
        p.drawImage(0, 0, soft);
    }
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        // The alpha byte is forced to opaque, so a colour stored without alpha still fills the
        // body.
        p.fillPath(path, QColor::fromRgba(look.bodyColor | 0xFF000000u));
        if (look.bevel) {
            // The bevel is a white sheen that fades out halfway down and a dark shade that starts
            // at 80% of the height; the band between them shows the plain body colour.
            const QRectF box = path.boundingRect();
            QLinearGradient light(box.topLeft(), box.bottomLeft());
            light.setColorAt(0.0, QColor(255, 255, 255, 150));
            light.setColorAt(0.5, QColor(255, 255, 255, 0));
            light.setColorAt(0.8, QColor(0, 0, 0, 0));
            light.setColorAt(1.0, QColor(0, 0, 0, 50));
            p.fillPath(path, light);
        }
        // A width of 0 has to skip the stroke, because Qt draws a pen of width 0 as a one-pixel
        // line. The stroke is centred on the path, so half of it lies outside the body.
        if (border > 0) {
            QPen pen(QColor::fromRgba(look.borderColor | 0xFF000000u), border);
            pen.setJoinStyle(Qt::RoundJoin);
            p.strokePath(path, pen);
        }
    }
    QImage skin = canvas.convertToFormat(kBitmapFormat);
    // Empty pixels come out of the premultiplied canvas as transparent black. They are made
    // transparent white so that later scaling has no dark colour to mix into the edges.
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(skin.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(row[x]) == 0)
                row[x] = 0x00FFFFFFu;
    }
    return skin;
}

QImage renderCustomBalloonSkin(const std::array<int64_t, 8>& request) {
    auto rgb = [](int64_t v) { return QRgb(0xFF000000u | (uint32_t(v) & 0xFFFFFFu)); };
    TKBalloonSkinLook look;
    look.width = kCustomSkinWidth;
    look.height = kCustomSkinHeight;
    look.inset = 14;
    look.angle = int(request[0] % 360);
    look.ellipse = request[1] != 0;
    look.bodyColor = rgb(request[2]);
    // The width is limited while still 64 bits wide, so a huge value cannot wrap into the valid
    // range when narrowed.
    look.borderWidth = int(std::clamp<int64_t>(request[3], 0, kMaxBorderWidth));
    look.borderColor = rgb(request[4]);
    look.rounded = request[5] != 0;
    look.bevel = request[6] != 0;
    look.shadow = request[7] != 0;
    return paintBalloonSkin(look);
}

} // namespace sc
