// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/transition_preview.h"

#include "publishing/video_transitions.h"

#include <QPainter>
#include <QResizeEvent>

namespace sc {
namespace {

// A sample scene: a window with its title bar and a few lines of content in
// the scene's colours, so every kind of transition shows.
QImage sampleScene(QSize size, const QColor& back, const QColor& window, const QColor& accent) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(back);
    QPainter p(&image);
    const QRectF frame(size.width() * 0.12, size.height() * 0.14, size.width() * 0.76,
                       size.height() * 0.72);
    p.fillRect(frame, window);
    p.fillRect(QRectF(frame.topLeft(), QSizeF(frame.width(), frame.height() * 0.16)), accent);
    for (int line = 0; line < 4; ++line)
        p.fillRect(QRectF(frame.left() + frame.width() * 0.08,
                          frame.top() + frame.height() * (0.3 + 0.15 * line),
                          frame.width() * (0.8 - 0.12 * line), frame.height() * 0.06),
                   accent.lighter(150));
    return image;
}

} // namespace

TTransitionPreview::TTransitionPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pPreview"));
    m_timer.setInterval(1000 / 30);
    connect(&m_timer, &QTimer::timeout, this, &TTransitionPreview::advance);
    drawSamples();
}

void TTransitionPreview::drawSamples() {
    m_from = sampleScene(size(), QColor(40, 90, 160), QColor(235, 240, 250), QColor(60, 120, 200));
    m_to = sampleScene(size(), QColor(200, 110, 30), QColor(255, 248, 235), QColor(220, 140, 40));
}

void TTransitionPreview::playScene(const std::string& name, int frames) {
    // A page not shown yet has had no resize event.
    if (m_from.size() != size())
        drawSamples();
    m_caption.clear();
    m_name = name;
    m_frames = std::max(1, frames);
    m_step = 0;
    m_frame = m_from;
    m_timer.start();
    update();
}

void TTransitionPreview::showCaption(const QString& caption) {
    stop();
    m_caption = caption;
    m_frame = QImage();
    update();
}

void TTransitionPreview::stop() {
    m_timer.stop();
}

void TTransitionPreview::advance() {
    if (m_step >= m_frames) {
        stop();
        return;
    }
    ++m_step;
    QImage backdrop(m_to.size(), QImage::Format_ARGB32);
    backdrop.fill(Qt::white);
    renderTransitionFrame(m_name, m_frames, m_step, m_to, m_from, backdrop, m_frame);
    if (m_step >= m_frames)
        stop();
    update();
}

void TTransitionPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drawSamples();
}

void TTransitionPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_frame.isNull())
        p.drawImage(rect(), m_frame);
    else
        p.drawText(rect(), Qt::AlignCenter, m_caption);
    p.setPen(Qt::gray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace sc
