// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

namespace sc::reelcast {

enum class WatermarkCorner { LeftTop, RightTop, RightBottom, LeftBottom };

// What is done to each recorded picture before it is encoded: crop, a
// watermark, and padding to the size multiples of the output.
struct FrameFinish {
    int cropTop = 0;
    int cropBottom = 0;
    int cropLeft = 0;
    int cropRight = 0;
    // Null: no watermark.
    QImage watermark;
    int watermarkX = 5;
    int watermarkY = 5;
    WatermarkCorner corner = WatermarkCorner::RightBottom;
    int opacity = 255; // 0..255
    // Pixels equal to the watermark's top-left pixel are left out.
    bool transparent = false;
    int widthMultiple = 1;
    int heightMultiple = 1;
};

// The size after cropping; empty when the crop leaves no picture.
QSize croppedSize(QSize picture, const FrameFinish& finish);
// The size the encoder gets: cropped, then each side rounded up to its
// multiple. Empty when the crop leaves no picture.
QSize finishedSize(QSize picture, const FrameFinish& finish);
// Where the watermark's top-left corner goes on a picture of that size.
QPoint watermarkPosition(QSize picture, QSize watermark, const FrameFinish& finish);
// The picture cropped (on opaque black), watermarked and centred on opaque
// black of the padded size, as 32-bit opaque pixels. Null when the crop
// leaves no picture.
QImage finishFrame(const QImage& picture, const FrameFinish& finish);

} // namespace sc::reelcast
