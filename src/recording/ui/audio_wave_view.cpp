// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_wave_view.h"

#include "recording/audio_edit_session.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Draws the samples of an edit session and turns mouse input into that session's cursor and
// selection. Two values fix what is on screen: m_zoom, in pixels per sample, and m_first, the
// sample at the left edge; painting and hit testing both derive from them. Zooming passes through
// setZoomKeeping and scrollTo, which clamp m_first, bring the scroll bar in line and request a
// repaint. The scroll bar feeds back the other way through its valueChanged handler. The samples,
// cursor and selection stay in the session, so lengthChanged must run after the sample count
// changes.
const QColor kWaveColour(0x33, 0x00, 0x99);
const QColor kCentreColour(0xAA, 0xAA, 0xAA);
const QColor kRulerColour(0xEF, 0xEF, 0xEF);
const QColor kSelectionColour(0x00, 0xFF, 0x00, 0x7F);

} // namespace

TAEWaveView::TAEWaveView(TKAudioEditSession& session, QScrollBar* scrollBar, QWidget* parent)
    : QWidget(parent), m_session(session), m_scroll(scrollBar) {
    setObjectName(QStringLiteral("ScopeImage"));
    setMinimumSize(200, 100);
    // The bar counts pixels of the whole sound at the current zoom, so dividing by the zoom gives
    // a sample: position 100 at zoom 0.5 is sample 200.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int position) {
        m_first = std::llround(position / m_zoom);
        clampFirst();
        update();
    });
}

QString TAEWaveView::timeText(int64_t samples, int rate) {
    // The product is formed in 64 bits before the division, so long sounds do not overflow. 66150
    // samples at a rate of 44100 give 1500 ms, shown as 00:01:500; a rate of 0 shows zero.
    const int64_t ms = rate > 0 ? std::max<int64_t>(samples, 0) * 1000 / rate : 0;
    return QString::asprintf("%.2d:%.2d:%.3d", int(ms / 60000), int(ms / 1000 % 60),
                             int(ms % 1000));
}

void TAEWaveView::lengthChanged() {
    // A width of at least 1 keeps the fitting zoom above zero, because other methods divide by it.
    const int w = std::max(width(), 1);
    const int32_t count = m_session.count();
    // 80000 samples in 800 pixels fit at 0.01. A sound shorter than the view stays at 1.0 and
    // leaves the rest of the width blank.
    m_fit = count > w ? double(w) / count : 1.0;
    if (w >= count * m_zoom || m_zoom < m_fit)
        m_zoom = m_fit;
    clampFirst();
    updateScrollBar();
    update();
}

void TAEWaveView::resetZoom() {
    m_zoom = m_fit;
    m_first = 0;
    updateScrollBar();
    update();
}

void TAEWaveView::zoomIn() {
    setZoomKeeping(std::min(m_zoom * 2, 1.0));
}

void TAEWaveView::zoomOut() {
    setZoomKeeping(std::max(m_zoom / 2, m_fit));
}

void TAEWaveView::maxZoom() {
    setZoomKeeping(1.0);
}

int TAEWaveView::zoomPercent() const {
    // The percentage is relative to the fitting zoom: 0.04 against a fit of 0.01 reads 400.
    return int(std::lround(m_zoom * 100 / m_fit));
}

bool TAEWaveView::sampleVisible(int64_t sample) const {
    const double x = (sample - m_first) * m_zoom;
    return x >= 0 && x < width();
}

void TAEWaveView::setZoomKeeping(double zoom) {
    // The cursor stays where it is when it shows, else the middle sample.
    const int64_t cursor = m_session.cursor();
    // Both the pixel and the sample must be taken at the old zoom, before m_zoom changes. With
    // m_first 1000, zoom 0.5 and the cursor at 1200, x is 100; at zoom 1.0 scrollTo then starts
    // the view at 1100.
    const bool onCursor = sampleVisible(cursor);
    const int x = onCursor ? int((cursor - m_first) * m_zoom) : width() / 2;
    const int64_t kept = onCursor ? cursor : sampleAt(width() / 2);
    m_zoom = zoom;
    scrollTo(kept, x);
}

void TAEWaveView::scrollTo(int64_t sample, int x) {
    m_first = sample - std::llround(x / m_zoom);
    clampFirst();
    updateScrollBar();
    update();
}

void TAEWaveView::clampFirst() {
    const int32_t count = m_session.count();
    // The last allowed start leaves one pixel spare at the right: 10000 samples, a width of 799
    // and zoom 0.5 give 8400. Short sounds make this negative, and the inner max then keeps the
    // bounds of the clamp in order.
    const int64_t last = int64_t(std::floor(count - (width() + 1) / m_zoom));
    m_first = std::clamp<int64_t>(m_first, 0, std::max<int64_t>(last, 0));
    if (m_zoom <= m_fit)
        m_first = 0;
}

void TAEWaveView::updateScrollBar() {
    // Without the blocker, setRange and setValue would fire valueChanged, and its handler would
    // overwrite m_first with a value rounded to whole pixels, which at zoom 0.01 is a step of 100
    // samples.
    const QSignalBlocker hold(m_scroll);
    const int range = int(m_session.count() * m_zoom + 0.5);
    m_scroll->setRange(0, std::max(range - width(), 0));
    m_scroll->setPageStep(width());
    m_scroll->setValue(int(std::lround(m_first * m_zoom)));
}

int64_t TAEWaveView::sampleAt(int x) const {
    // The result is not limited to the sound, so callers clamp it themselves.
    return int64_t(std::trunc(x / m_zoom)) + m_first;
}

void TAEWaveView::paintRuler(QPainter& painter, int centre) {
    const int rate = m_session.sampleRate();
    const int w = width();
    painter.fillRect(0, 0, w, kRulerHeight, kRulerColour);
    if (rate <= 0)
        return;
    // About fourteen steps of whole milliseconds across the view.
    int64_t step = int64_t(w * 1000.0 / 14 / m_zoom / rate);
    // Zoomed out, the step rounds up to the next millisecond; at full zoom it becomes the next
    // multiple of 5. A width of 1400 at zoom 1 and rate 44100 gives 2, which becomes 5.
    if (m_zoom < 1)
        ++step;
    else
        step = step / 5 * 5 + 5;
    step = std::max<int64_t>(step, 1);
    const int64_t startMs = m_first * 1000 / rate;
    QFont font = painter.font();
    font.setPointSize(7);
    painter.setFont(font);
    // Starting from a multiple of the step keeps the marks on the same times while the view
    // scrolls. The first mark may lie left of the view.
    for (int64_t ms = startMs / step * step;; ms += step) {
        const int x = int((double(ms) * rate / 1000 - m_first) * m_zoom);
        if (x > w)
            break;
        painter.setPen(Qt::black);
        painter.drawLine(x, 12, x, 14);
        painter.drawText(x + 2, 11, timeText(ms * rate / 1000, rate));
        painter.setPen(kCentreColour);
        painter.drawLine(x, centre + 3, x, centre - 4);
    }
}

void TAEWaveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int h = height();
    // A height of 100 gives half 40 and centre 55, so full-scale samples span y 15 to 95.
    const int half = (h - 15) / 2 - 2;
    const int centre = 15 + half;
    const double scale = double(half) / 32768;
    const std::vector<int16_t>& samples = m_session.samples();
    const int32_t count = m_session.count();
    painter.setPen(kCentreColour);
    painter.drawLine(0, centre, width(), centre);
    painter.setPen(kWaveColour);
    if (m_zoom < 1) {
        // The lowest and highest sample of each column.
        double column = std::fmod(m_first * m_zoom, 1.0);
        // Low and high start at 0 rather than at a sample, so each bar touches the centre line.
        int x = 0, low = 0, high = 0;
        for (int64_t i = m_first; i < count && x < width(); ++i) {
            low = std::min<int>(low, samples[size_t(i)]);
            high = std::max<int>(high, samples[size_t(i)]);
            column += m_zoom;
            if (column >= 1) {
                painter.drawLine(x, int(centre - low * scale), x, int(centre - high * scale));
                // Keeping the remainder instead of resetting to 0 stops the columns drifting away
                // from the samples when the zoom does not divide 1 evenly.
                column -= 1;
                low = high = 0;
                ++x;
            }
        }
    } else {
        // The zoom is exactly 1 here, so pixel x is sample m_first + x.
        QPolygon line;
        for (int x = 0; x < width() && m_first + x < count; ++x)
            line << QPoint(x, int(centre - samples[size_t(m_first + x)] * scale));
        painter.drawPolyline(line);
    }
    // The ruler follows the waveform so that its band and centre ticks lie on top.
    paintRuler(painter, centre);

    // The visible part of the selection, then the cursor.
    if (m_session.hasSelection()) {
        const double from = (m_session.selectionStart() - m_first) * m_zoom;
        const double to = (m_session.selectionEnd() - m_first) * m_zoom;
        if (to >= 0 && from <= width())
            painter.fillRect(QRectF(std::max(from, 0.0), kRulerHeight,
                                    std::min(to, double(width())) - std::max(from, 0.0),
                                    h - kRulerHeight),
                             kSelectionColour);
    }
    if (sampleVisible(m_session.cursor())) {
        painter.setPen(Qt::red);
        const int x = int(std::trunc(m_zoom * (m_session.cursor() - m_first)));
        painter.drawLine(x, kRulerHeight, x, h);
    }
}

void TAEWaveView::mousePressEvent(QMouseEvent* event) {
    // An empty sound is refused because count() - 1 would put the cursor at -1.
    if (event->button() != Qt::LeftButton || m_session.count() == 0 ||
        event->position().y() < 15)
        return;
    const int64_t at = std::llround(event->position().x() / m_zoom) + m_first;
    m_session.setCursor(int32_t(std::min<int64_t>(at, m_session.count() - 1)));
    m_anchor = m_session.cursor();
    m_session.select(m_anchor, m_anchor);
    m_dragging = true;
    update();
    emit selectionChanged();
}

void TAEWaveView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    const int x = std::clamp(int(event->position().x()), 0, width());
    // Beyond an edge the view follows the pointer.
    if (event->position().x() < 0)
        scrollTo(m_first - int64_t(5 / m_zoom), 0);
    else if (event->position().x() > width())
        scrollTo(sampleAt(width()) + int64_t(5 / m_zoom), width());
    // Any scrolling has already happened, so sampleAt uses the new m_first. Clearing the lowest
    // bit turns 1001 into 1000, and the upper bound is count() so that a selection can include the
    // last sample.
    const int64_t sample = std::clamp<int64_t>(sampleAt(x) & ~int64_t(1), 0, m_session.count());
    m_session.select(m_anchor, int32_t(sample));
    update();
    emit selectionChanged();
}

void TAEWaveView::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
    emit selectionChanged();
}

void TAEWaveView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lengthChanged();
}

} // namespace sc
