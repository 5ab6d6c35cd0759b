// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/value_controls.h"

#include "common/ui/control_glyphs.h"
#include "common/ui/control_paint.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Lower bound first, then upper, as the setters apply them; with max < min
// the upper bound wins.
int clampToRange(int value, int min, int max) {
    if (value < min)
        value = min;
    if (value > max)
        value = max;
    return value;
}

// Narrows to int by stopping at its limits, where a plain cast would wrap round.
int saturate(int64_t value) {
    return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- Geometry ---------------------------------------------------------------

std::optional<int> gaugeValueAt(int x, int width, int min, int max) {
    // The line is inset by 15 pixels at each end, which leaves width - 30 for the handle's travel.
    const int64_t room = int64_t(width) - 30;
    if (room <= 0)
        return std::nullopt;
    // The work is in 64 bits because max - min alone can exceed an int. With width 150 and 0..100,
    // x = 75 gives 60 * 100 / 120 = 50; x = 10 gives -4, which the clamp raises to 0.
    const int64_t value = min + (int64_t(x) - 15) * (int64_t(max) - min) / room;
    return clampToRange(saturate(value), min, max);
}

// The inverse of gaugeValueAt: with width 150 and 0..100, position 50 gives 120 * 50 / 100 + 15 =
// 75. The position is not clamped, so one outside the range puts the handle beyond the line.
int gaugeHandleX(int width, int position, int min, int max) {
    const int64_t span = int64_t(max) - min;
    if (span == 0)
        return 15;
    return saturate((int64_t(width) - 30) * (int64_t(position) - min) / span + 15);
}

int trackBarPositionAt(int x, int width, int min, int max) {
    const int room = width - 12;
    if (room <= 0)
        return min;
    // The upper bound is 6 more than the room, so a drag to the far right can pass max: with width
    // 200 and 0..100, x = 200 gives 194 / 188 * 100, rounded to 103. The setter's clamp brings it
    // back.
    const int a = std::clamp(x - 6, 0, std::max(0, width - 6));
    return saturate(int64_t(std::nearbyint(double(a) / room * (double(max) - min) + min)));
}

int trackBarThumbX(int width, int thumbWidth, int position, int min, int max) {
    const double span = double(max) - min;
    const double ratio = span == 0 ? 0.0 : (double(position) - min) / span;
    // The centre travels from 6 to width - 6, and half the thumb is taken off for its left edge.
    // With width 200, a thumb 11 wide and position 50 of 0..100, that is 94 - 5 + 6 = 95.
    return int(std::nearbyint((width - 12) * ratio)) - thumbWidth / 2 + 6;
}

int progressBarFillRight(int left, int right, int position, int min, int max) {
    // A position at or below min fills nothing; the second test also keeps the divisor above zero.
    if (!(min < position && min < max))
        return left;
    const int64_t filled =
        (int64_t(position) - min) * (int64_t(right) - left) / (int64_t(max) - min);
    // A position above max fills the bar and no more: 150 of 0..100 in [0, 150) gives 225, cut to
    // 150.
    return int(std::min<int64_t>(left + filled, right));
}

std::vector<LevelSegment> levelSegments(int width, int level, int max) {
    std::vector<LevelSegment> segments;
    if (max <= 0)
        return segments;
    const int p = 2;
    const int q = width - 3;
    if (q <= p)
        return segments;
    const double span = q - p;
    const int twoThirds = int(2 * span / 3 + p);
    const int fiveSixths = int(5 * span / 6 + p);
    // The level sets only where the lit part ends. With width 120 and level 64 of 128, end is
    // int(57.5 + 2) = 59, so segments start at 2, 8 and so on to 56. A level of 0 or less lights
    // none.
    const int end = int(double(level) * span / max + p);
    const QRgb green = qRgb(0, 0x80, 0), yellow = qRgb(0xFF, 0xFF, 0), red = qRgb(0xFF, 0, 0);
    QRgb colour = green;
    for (int x = p; x < end; ++x) {
        // Segments start every 6 pixels; being 5 wide, they leave a gap of one.
        if ((x - p) % 6 != 0)
            continue;
        segments.push_back({x, colour});
        // The colour is worked out after the segment is stored, so it applies from the next one.
        // With width 120 the limits are 78 and 97: the segment at 80 is still green and 86 is the
        // first yellow one, 98 is still yellow and 104 the first red one.
        if (x > fiveSixths)
            colour = red;
        else if (x > twoThirds)
            colour = yellow;
        else
            colour = green;
    }
    return segments;
}

// ---- TGaugePick -------------------------------------------------------------

TGaugePick::TGaugePick(QWidget* parent) : QWidget(parent) {
    resize(150, 30);
}

void TGaugePick::setPrefix(const QString& text) {
    m_prefix = text;
    update();
}

void TGaugePick::setSuffix(const QString& text) {
    m_suffix = text;
    update();
}

// The position is left alone even if it now lies outside the range; the next setPosition or drag
// clamps it.
void TGaugePick::setMin(int value) {
    m_min = value;
    update();
}

void TGaugePick::setMax(int value) {
    m_max = value;
    update();
}

void TGaugePick::setPosition(int value) {
    value = clampToRange(value, m_min, m_max);
    if (value == m_position)
        return;
    m_position = value;
    update();
}

void TGaugePick::setScale(float value) {
    if (value == m_scale)
        return;
    m_scale = value;
    update();
}

void TGaugePick::setGaugeEnabled(bool value) {
    m_enabled = value;
    update();
}

QString TGaugePick::text() const {
    // A scale of exactly 1 shows the whole number, any other one decimal: scale 0.1 at position 25
    // shows 2.5. The scale affects the text only, not the position or the signal.
    const QString value = m_scale == 1.0f ? QString::number(m_position)
                                          : QString::asprintf("%.1f", double(m_scale) * m_position);
    return m_prefix + QLatin1Char(' ') + value + m_suffix;
}

void TGaugePick::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics metrics(font());
    const QString shown = text();
    const int th = metrics.height();
    if (m_enabled) {
        p.setPen(Qt::black);
        // drawText takes the baseline, so the ascent puts the top of the text at the top of the
        // control.
        p.drawText(QPoint(15, metrics.ascent()), shown);
    } else {
        drawDisabledText(p, QPoint(15, 0), shown);
    }
    p.setPen(Qt::white);
    p.drawLine(15, th + 3, width() - 15, th + 3);
    p.setPen(m_enabled ? QColor(Qt::black) : QColor(0xC0, 0xC0, 0xC0));
    p.drawLine(15, th + 2, width() - 15, th + 2);
    if (m_enabled) {
        const QImage& handle = controlGlyph(ControlGlyph::GaugeHandle);
        const int x = gaugeHandleX(width(), m_position, m_min, m_max);
        p.drawImage(QPoint(x - handle.width() / 2, th + 4), handle);
    }
}

void TGaugePick::dragTo(int x) {
    const std::optional<int> value = gaugeValueAt(x, width(), m_min, m_max);
    if (!value || *value == m_position)
        return;
    // Stored before the signal, so a handler that reads position() sees the new value. The
    // handler's answer then replaces it without a clamp to min..max.
    m_position = *value;
    int answer = *value;
    emit positionChange(answer);
    m_position = answer;
    update();
}

void TGaugePick::mousePressEvent(QMouseEvent* event) {
    if (!m_enabled)
        return;
    if (rect().contains(event->position().toPoint())) {
        m_dragging = true;
        dragTo(event->position().toPoint().x());
    }
}

void TGaugePick::mouseMoveEvent(QMouseEvent* event) {
    // A drag goes on outside the control, since only the press is tested against its rectangle;
    // gaugeValueAt holds the value in range.
    if (m_dragging && m_enabled)
        dragTo(event->position().toPoint().x());
}

void TGaugePick::mouseReleaseEvent(QMouseEvent*) {
    if (m_enabled)
        m_dragging = false;
}

// ---- TTrackBar32 ------------------------------------------------------------

TTrackBar32::TTrackBar32(QWidget* parent) : QWidget(parent) {
    resize(200, 40);
    m_thumb = controlGlyph(ControlGlyph::TrackBarThumb);
    // Turned upside down once here, so that painting only has to choose between the two images.
    m_flippedThumb = m_thumb.mirrored(false, true);
}

void TTrackBar32::setPosition(int value) {
    value = clampToRange(value, m_min, m_max);
    if (value == m_position)
        return;
    m_position = value;
    update();
}

void TTrackBar32::setMin(int value) {
    // Because a bound stops at the other one, the order of calls matters: to go from 0..100 to
    // 200..300, raise max first, or setMin(200) takes 100.
    m_min = value > m_max ? m_max : value;
    // Brings the position into the new range. The update after it is still needed, as the thumb
    // moves with the range even when the position stays.
    setPosition(m_position);
    update();
}

void TTrackBar32::setMax(int value) {
    m_max = value < m_min ? m_min : value;
    setPosition(m_position);
    update();
}

void TTrackBar32::setFlag(bool& flag, bool value) {
    if (flag == value)
        return;
    flag = value;
    update();
}

void TTrackBar32::setTrackFill(bool value) {
    setFlag(m_trackFill, value);
}
void TTrackBar32::setFlip(bool value) {
    setFlag(m_flip, value);
}
void TTrackBar32::setShowMarginMarks(bool value) {
    setFlag(m_showMarginMarks, value);
}
void TTrackBar32::setShowMiddleMark(bool value) {
    setFlag(m_showMiddleMark, value);
}
void TTrackBar32::setFlatTrack(bool value) {
    setFlag(m_flatTrack, value);
}

void TTrackBar32::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), parentColour(this));
    const int mid = height() / 2;
    // The track, right and bottom exclusive.
    const QRect track(QPoint(6, mid - 2), QPoint(width() - 6 - 1, mid + 3 - 1));
    const QImage& thumb = m_flip ? m_flippedThumb : m_thumb;
    const int thumbX = trackBarThumbX(width(), thumb.width(), m_position, m_min, m_max);
    if (m_flatTrack) {
        p.fillRect(track, QColor(0x5F, 0x5F, 0x5F));
    } else {
        p.fillRect(track, QColor(0xE5, 0xE5, 0xE5));
        if (m_trackFill) {
            // The fill ends under the middle of the thumb. The track is 5 rows high, so the inset
            // of 2 leaves a single row.
            const int centre = thumbX + thumb.width() / 2;
            const QRect fill =
                QRect(QPoint(track.left(), track.top()), QPoint(centre - 1, track.bottom()))
                    .adjusted(2, 2, -2, -2);
            // Near the left end the inset leaves nothing: at position min the fill would start and
            // end around x = 6.
            if (fill.isValid())
                p.fillRect(fill, toQColor(TColor(0xBA8024)));
        }
        drawRaisedFrame(p, track, -30);
    }
    const QColor mark(0x7F, 0x7F, 0x7F);
    const int trackRight = track.right() + 1;
    // Marks stand above the track, or below it when flipped. At height 40 the track's top is 18,
    // so the upper marks are 14 pixels high.
    auto markAt = [&](int x) {
        if (m_flip)
            p.fillRect(QRect(x, trackRight > 0 ? track.bottom() + 2 : 0, 1, 3), mark);
        else
            p.fillRect(QRect(x, 0, 1, std::max(0, track.top() - 4)), mark);
    };
    if (m_showMiddleMark)
        markAt(track.left() + (trackRight - track.left()) / 2 - 1);
    if (m_showMarginMarks) {
        markAt(track.left());
        markAt(trackRight);
    }
    // The unflipped thumb sits one pixel higher.
    const int thumbY = m_flip ? mid - thumb.height() / 2 : mid - thumb.height() / 2 - 1;
    p.drawImage(QPoint(thumbX, thumbY), thumb);
}

void TTrackBar32::dragTo(int x) {
    const int before = m_position;
    setPosition(trackBarPositionAt(x, width(), m_min, m_max));
    // The comparison comes after the setter's clamp, so dragging on past an end raises nothing.
    // Only drags raise the signal; setPosition from code does not.
    if (m_position != before)
        emit changed();
}

void TTrackBar32::mousePressEvent(QMouseEvent* event) {
    m_dragging = true;
    dragTo(event->position().toPoint().x());
}

void TTrackBar32::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging)
        dragTo(event->position().toPoint().x());
}

void TTrackBar32::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}

// ---- TG32_ProgressBar -------------------------------------------------------

TG32_ProgressBar::TG32_ProgressBar(QWidget* parent) : QWidget(parent) {
    resize(150, 16);
}

void TG32_ProgressBar::setBackColor(TColor colour) {
    m_backColor = colour;
    update();
}

void TG32_ProgressBar::setColor(TColor colour) {
    m_color = colour;
    update();
}

void TG32_ProgressBar::setFramed(bool value) {
    m_framed = value;
    update();
}

void TG32_ProgressBar::setMin(int value) {
    m_min = value;
    update();
}

void TG32_ProgressBar::setMax(int value) {
    m_max = value;
    update();
}

void TG32_ProgressBar::setPosition(int value) {
    if (value == m_position)
        return;
    // Kept as given, even outside min..max; progressBarFillRight limits what is painted.
    m_position = value;
    update();
    emit progressChange(value);
}

void TG32_ProgressBar::setExactPosition(double value) {
    // Clamped before the cast, because converting a double beyond the range of int is undefined.
    // Going from 41.6 to 41.7 leaves the position at 42, so only the exact signal is raised the
    // second time.
    setPosition(int(std::clamp(std::nearbyint(value), double(INT32_MIN), double(INT32_MAX))));
    emit progressChangeExact(value);
}

void TG32_ProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    if (m_framed) {
        p.setPen(QColor(0x10, 0x10, 0x10));
        p.setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
        // height, hence the -1.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    const QColor back = toQColor(m_backColor);
    p.fillRect(r, back);
    const QColor edge = addToChannels(back, -32);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), edge);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), edge);

    QRect bar = m_framed ? rect().adjusted(1, 1, -1, -1) : rect();
    const int right =
        progressBarFillRight(bar.left(), bar.left() + bar.width(), m_position, m_min, m_max);
    // The helper's right edge is exclusive and QRect's is inclusive. Framed at width 150, position
    // 50 of 0..100 gives 75, so the bar runs from 1 to 74, and from 2 to 73 after the inset.
    bar.setRight(right - 1);
    if (bar.width() > 0) {
        bar.adjust(1, 1, -1, -1);
        // A filled part of one or two pixels vanishes in the inset and is not painted.
        if (bar.isValid())
            p.fillRect(bar, toQColor(m_color));
    }
}

// ---- KLevelControl ----------------------------------------------------------

KLevelControl::KLevelControl(QWidget* parent) : QWidget(parent) {
    resize(120, 14);
}

void KLevelControl::setActive(bool value) {
    m_active = value;
    repaint();
}

void KLevelControl::setMax(int value) {
    m_max = value;
    repaint();
}

void KLevelControl::setLevel(int value) {
    m_level = value;
    // Painted at once rather than queued, so the meter follows the level even while the event loop
    // is busy.
    repaint();
}

void KLevelControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Inner rectangle: the client less 2, and 1 more at the right and bottom.
    const QRect inner(QPoint(2, 2), QPoint(width() - 4, height() - 4));
    p.fillRect(inner, parentColour(this));
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(inner.adjusted(-2, -2, 1, 1));
    // An inactive meter keeps its frame and background but shows no segments, whatever its level.
    if (!m_active)
        return;
    // Segments run from one row below the inner top to two rows above its
    // exclusive bottom, five pixels wide.
    const int top = inner.top() + 1;
    const int bottom = inner.bottom() - 1;
    for (const LevelSegment& segment : levelSegments(width(), m_level, m_max))
        p.fillRect(QRect(QPoint(segment.x, top), QPoint(segment.x + 4, bottom)),
                   QColor::fromRgb(segment.colour));
}

} // namespace sc
