// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/transition_preview.h"

#include "publishing/video_transitions.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace sc {
namespace {

// A sample scene: a window with its title bar and a few lines of content in
// the scene's colours, so every kind of transition shows.
QImage sampleScene(QSize size, const QColor& back, const QColor& window, const QColor& accent) {
    // At least one pixel each way, since an empty image is null and can't be painted on.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(back);
    QPainter p(&image);
    const QRectF frame(size.width() * 0.12, size.height() * 0.14, size.width() * 0.76,
                       size.height() * 0.72);
    p.fillRect(frame, window);
    p.fillRect(QRectF(frame.topLeft(), QSizeF(frame.width(), frame.height() * 0.16)), accent);
    // The lines start at 0.30, 0.45, 0.60 and 0.75 of the window's height and shrink from 0.80 to
    // 0.44 of its width, so all four stay inside it.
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
    // Whole-number division gives 33 ms, close to the 30 frames a second used for the page's
    // durations.
    m_timer.setInterval(1000 / 30);
    connect(&m_timer, &QTimer::timeout, this, &TTransitionPreview::advance);
    drawSamples();
}

void TTransitionPreview::drawSamples() {
    m_from = sampleScene(size(), QColor(40, 90, 160), QColor(235, 240, 250), QColor(60, 120, 200));
    m_to = sampleScene(size(), QColor(200, 110, 30), QColor(255, 248, 235), QColor(220, 140, 40));
}

// Turns the steps into one placement per frame and starts playing. Clearing m_name is what makes
// advance() draw the object instead of a scene.
void TTransitionPreview::playObject(const QImage& picture, QPointF centre, QSize stage,
                                    const std::vector<TKTransitionStep>& steps, bool out) {
    m_caption.clear();
    m_name.clear();
    m_object = picture;
    m_centre = centre;
    m_stage = stage.expandedTo(QSize(1, 1));
    m_placements.clear();
    // An OUT transition gets a default step in front and an empty placement at the end, so the
    // last picture shows the stage without the object. Ten steps thus play as twelve frames; an IN
    // transition plays just its ten.
    if (out)
        m_placements.emplace_back(TKTransitionStep());
    m_placements.insert(m_placements.end(), steps.begin(), steps.end());
    if (out)
        m_placements.emplace_back(std::nullopt);
    m_frames = int(m_placements.size());
    m_step = 0;
    m_frame = QImage();
    m_timer.start();
    // Draws the first placement at once instead of after the first tick. With no placements this
    // call stops the timer again.
    advance();
}

void TTransitionPreview::paintObjectFrame() {
    QImage frame(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    frame.fill(Qt::white);
    // advance() raises m_step before drawing, so steps count from 1 and the first uses placement
    // 0.
    const std::optional<TKTransitionStep>& placement = m_placements[size_t(m_step - 1)];
    if (placement && !m_object.isNull()) {
        // The stage fitted into the preview, centred.
        const double k = std::min(double(frame.width()) / m_stage.width(),
                                  double(frame.height()) / m_stage.height());
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Painter transforms act on the picture in reverse order: it is scaled and turned about
        // its own centre, moved to its place on the stage, then shrunk with the stage. The
        // object's centre is therefore measured from the middle of the stage, not from its corner.
        p.translate(frame.width() / 2.0, frame.height() / 2.0);
        p.scale(k, k);
        p.translate(m_centre.x() + placement->dx, m_centre.y() + placement->dy);
        p.rotate(placement->rotation);
        p.scale(placement->scale, placement->scale);
        p.setOpacity(std::clamp(placement->alpha, 0, 255) / 255.0);
        p.drawImage(QPointF(-m_object.width() / 2.0, -m_object.height() / 2.0), m_object);
    }
    m_frame = frame;
}

void TTransitionPreview::playScene(const std::string& name, int frames) {
    // A page not shown yet has had no resize event.
    if (m_from.size() != size())
        drawSamples();
    m_caption.clear();
    m_name = name;
    // No placements means a scene is playing.
    m_placements.clear();
    // While the page loads, the name is chosen before any speed is set and frames is still 0; one
    // frame is then the least that can play.
    m_frames = std::max(1, frames);
    m_step = 0;
    m_frame = m_from;
    m_timer.start();
    update();
}

void TTransitionPreview::showCaption(const QString& caption) {
    stop();
    m_caption = caption;
    // paintEvent() draws the caption only when there is no frame.
    m_frame = QImage();
    update();
}

void TTransitionPreview::stop() {
    m_timer.stop();
}

// One tick of the timer. With m_frames at 10 it draws steps 1 to 10 and stops right after the
// tenth, leaving that last frame on view.
void TTransitionPreview::advance() {
    if (m_step >= m_frames) {
        stop();
        return;
    }
    ++m_step;
    if (!m_placements.empty() && m_name.empty()) {
        paintObjectFrame();
    } else {
        QImage backdrop(m_to.size(), QImage::Format_ARGB32);
        backdrop.fill(Qt::white);
        // The order is the scene coming in, then the one going out; the result is written into
        // m_frame.
        renderTransitionFrame(m_name, m_frames, m_step, m_to, m_from, backdrop, m_frame);
    }
    if (m_step >= m_frames)
        stop();
    update();
}

void TTransitionPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A transition in progress picks up the resized samples at its next step; until then
    // paintEvent() stretches the old frame to fit.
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
    // A one-pixel outline reaches one pixel beyond its rectangle on the right and bottom, so the
    // rectangle is shrunk to keep those edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace sc
