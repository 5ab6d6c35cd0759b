// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/frame_finish.h"

#include <QPainter>
#include <algorithm>

namespace sc::reelcast {

namespace {

// Turns a recorded picture into the one the encoder gets, in a fixed order: crop, watermark,
// padding. finishFrame does the drawing and takes its sizes from croppedSize and finishedSize,
// which callers can also use alone to learn the size in advance. A crop that leaves nothing
// travels through all three as an empty size or a null image.
int roundUp(int value, int multiple) {
    if (multiple <= 1)
        return value;
    return (value + multiple - 1) / multiple * multiple;
}

bool anyCrop(const FrameFinish& f) {
    return f.cropTop > 0 || f.cropBottom > 0 || f.cropLeft > 0 || f.cropRight > 0;
}

} // namespace

QSize croppedSize(QSize picture, const FrameFinish& f) {
    if (!anyCrop(f))
        return picture;
    // Negative crops count as zero, so they cannot enlarge the picture: width 320 with left 10 and
    // right -4 gives 310.
    const int w = picture.width() - std::max(0, f.cropLeft) - std::max(0, f.cropRight);
    const int h = picture.height() - std::max(0, f.cropTop) - std::max(0, f.cropBottom);
    return w > 0 && h > 0 ? QSize(w, h) : QSize();
}

QSize finishedSize(QSize picture, const FrameFinish& f) {
    const QSize cropped = croppedSize(picture, f);
    if (cropped.isEmpty())
        return QSize();
    return QSize(roundUp(cropped.width(), f.widthMultiple),
                 roundUp(cropped.height(), f.heightMultiple));
}

QPoint watermarkPosition(QSize p, QSize w, const FrameFinish& f) {
    switch (f.corner) {
    case WatermarkCorner::LeftTop:
        return {f.watermarkX, f.watermarkY};
    case WatermarkCorner::RightTop:
        // Offsets count inwards from the chosen corner: a mark 50 wide on a picture 320 wide with
        // watermarkX 5 starts at 265.
        return {p.width() - w.width() - f.watermarkX, f.watermarkY};
    case WatermarkCorner::RightBottom:
        return {p.width() - w.width() - f.watermarkX, p.height() - w.height() - f.watermarkY};
    case WatermarkCorner::LeftBottom:
        return {f.watermarkX, p.height() - w.height() - f.watermarkY};
    }
    return {};
}

QImage finishFrame(const QImage& source, const FrameFinish& f) {
    const QSize cropped = croppedSize(source.size(), f);
    if (source.isNull() || cropped.isEmpty())
        return QImage();
    QImage picture = source.convertToFormat(QImage::Format_RGB32);
    if (anyCrop(f)) {
        QImage out(cropped, QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter painter(&out);
        painter.drawImage(QPoint(0, 0), picture,
                          QRect(std::max(0, f.cropLeft), std::max(0, f.cropTop), cropped.width(),
                                cropped.height()));
        // Painting must end before the image is shared with picture.
        painter.end();
        picture = out;
    }
    if (!f.watermark.isNull() && f.opacity > 0) {
        QImage mark = f.watermark.convertToFormat(QImage::Format_ARGB32);
        if (f.transparent) {
            // The key is copied before the loop, which clears that very pixel. The comparison
            // includes alpha, so the same colour with another alpha stays.
            const QRgb key = mark.pixel(0, 0);
            for (int y = 0; y < mark.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(mark.scanLine(y));
                for (int x = 0; x < mark.width(); ++x)
                    if (row[x] == key)
                        row[x] = 0;
            }
        }
        // The mark is drawn before padding, so its position refers to the cropped picture and not
        // to the black border.
        QPainter painter(&picture);
        painter.setOpacity(std::clamp(f.opacity, 0, 255) / 255.0);
        painter.drawImage(watermarkPosition(picture.size(), mark.size(), f), mark);
    }
    // Takes the source's size because finishedSize crops by itself; the size of picture would be
    // cropped twice.
    const QSize padded = finishedSize(source.size(), f);
    if (padded != picture.size()) {
        QImage out(padded, QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter painter(&out);
        // An odd remainder goes to the right and bottom: 101 padded to 112 leaves 5 on the left
        // and 6 on the right.
        painter.drawImage(QPoint((padded.width() - picture.width()) / 2,
                                 (padded.height() - picture.height()) / 2),
                          picture);
        painter.end();
        picture = out;
    }
    return picture;
}

} // namespace sc::reelcast
