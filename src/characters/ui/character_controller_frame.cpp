// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_controller_frame.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace sc {

namespace {

// Draws a round pad with a handle and records for as long as the user drags it. Mouse events of
// the inner image widget pass through eventFilter to pressAt, moveTo and releaseAt; a press on the
// handle starts the recording and the scene, and a release or the end of the scene stops both.
// m_recording decides whether a mouse move drags the handle or only changes its highlight. Handle
// positions are offsets from kCenter, while mouse positions are pixels of the image widget.
constexpr int kHandleSize = 26;
constexpr int kMarkerSize = 40;

} // namespace

QImage TCharacterControllerFrame::padBackground() {
    QImage picture(250, 250, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shade(125, 125, 125);
    shade.setColorAt(0.0, QColor(250, 250, 250));
    shade.setColorAt(1.0, QColor(205, 205, 205));
    p.setBrush(shade);
    p.setPen(QPen(QColor(150, 150, 150), 2));
    p.drawEllipse(QRectF(2, 2, 246, 246));
    p.setPen(QPen(QColor(180, 180, 180), 1, Qt::DotLine));
    p.drawEllipse(QPointF(125, 125), 20, 20);
    p.drawLine(QPointF(125, 10), QPointF(125, 240));
    p.drawLine(QPointF(10, 125), QPointF(240, 125));
    return picture;
}

QImage TCharacterControllerFrame::handlePicture(bool hot) {
    QImage picture(kHandleSize, kHandleSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient starts up and left of the middle at 13, 13, so that the disc looks like a lit
    // ball.
    QRadialGradient shade(9, 9, 16);
    shade.setColorAt(0.0, hot ? QColor(255, 190, 120) : QColor(150, 200, 255));
    shade.setColorAt(1.0, hot ? QColor(220, 110, 20) : QColor(30, 90, 170));
    p.setBrush(shade);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawEllipse(QRectF(1, 1, kHandleSize - 2, kHandleSize - 2));
    return picture;
}

QImage TCharacterControllerFrame::markerPicture() {
    QImage picture(kMarkerSize, kMarkerSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 40, 40, 200), 2));
    p.setBrush(Qt::NoBrush);
    // The ring is wider than the handle, so it stays visible around it when the handle sits in the
    // centre.
    p.drawEllipse(QRectF(3, 3, kMarkerSize - 6, kMarkerSize - 6));
    return picture;
}

TCharacterControllerFrame::TCharacterControllerFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CharacterControllerFrame"));
    setFixedSize(kImageSize + 42, kImageSize + 40);
    m_background = padBackground();
    m_image = new QWidget(this);
    m_image->setObjectName(QStringLiteral("Image32"));
    m_image->setGeometry(21, 30, kImageSize, kImageSize);
    // Without tracking, Qt reports moves only while a button is down and the handle would not
    // light up under the pointer.
    m_image->setMouseTracking(true);
    // The image is a plain QWidget, so its painting and mouse handling are done in this frame's
    // eventFilter.
    m_image->installEventFilter(this);
    m_rec = new QLabel(QStringLiteral(" REC "), this);
    m_rec->setObjectName(QStringLiteral("pRec"));
    m_rec->setStyleSheet(QStringLiteral("background: #d01010; color: white; font-weight: bold;"));
    m_rec->move(2, 2);
    m_rec->hide();
}

void TCharacterControllerFrame::setBackground(const QImage& picture) {
    m_background = picture;
    m_image->update();
}

bool TCharacterControllerFrame::recIndicatorVisible() const {
    // isHidden looks at the label's own state; isVisible would also be false while the frame
    // itself is not shown.
    return !m_rec->isHidden();
}

void TCharacterControllerFrame::setHandlePos(TPadPoint p) {
    m_handle = p;
    m_image->update();
}

bool TCharacterControllerFrame::overHandle(QPoint at) const {
    // The hit area is the square around the handle, corners included: at offset 0 it reaches from
    // kCenter - 13 to kCenter + 12.
    const QRect r(kCenter + m_handle.x - kHandleSize / 2, kCenter + m_handle.y - kHandleSize / 2,
                  kHandleSize, kHandleSize);
    return r.contains(at);
}

void TCharacterControllerFrame::pressAt(QPoint at) {
    if (m_recording || !overHandle(at))
        return;
    // Remembers where on the handle it was gripped, so it does not jump under the pointer. Gripped
    // 4 pixels right of its middle, a pointer at kCenter + 34 puts it at 30, before clamping.
    m_grab = QPoint(at.x() - kCenter - m_handle.x, at.y() - kCenter - m_handle.y);
    // The position is limited before the recording starts, so the start callback already finds a
    // valid one.
    setHandlePos(clampPosition(m_handle));
    startRecording();
}

void TCharacterControllerFrame::moveTo(QPoint at) {
    if (!m_recording) {
        const bool hot = overHandle(at);
        // Repaints only when the pointer enters or leaves the handle, not on every move.
        if (hot != m_hot) {
            m_hot = hot;
            m_image->update();
        }
        return;
    }
    TPadPoint p = clampPosition({at.x() - kCenter - m_grab.x(), at.y() - kCenter - m_grab.y()});
    // Close to the centre the handle snaps to exactly 0, 0, and the ring shows that it did.
    m_markerVisible = isNearCenter(p);
    if (m_markerVisible)
        p = {};
    setHandlePos(p);
}

void TCharacterControllerFrame::releaseAt(QPoint at) {
    (void)at;
    if (m_recording)
        stopRecording();
}

void TCharacterControllerFrame::startRecording() {
    // Set before the callbacks, so that a scene which finishes at once still finds a recording to
    // stop in previewDone.
    m_recording = true;
    m_rec->show();
    if (onStartRecording)
        onStartRecording();
    if (onPlayScene)
        onPlayScene([this] { previewDone(); });
}

void TCharacterControllerFrame::stopRecording() {
    if (!m_recording)
        return;
    m_grab = QPoint();
    // The recorder is told first, while the scene is still running; only then is the scene
    // stopped.
    if (onStopRecording)
        onStopRecording();
    // Cleared before the run stops: its end must not stop the recording twice.
    m_recording = false;
    if (onStopScene)
        onStopScene();
    m_rec->hide();
    m_markerVisible = false;
    m_hot = false;
    m_image->update();
}

// Does nothing after a release has already ended the recording, so either end may come first.
void TCharacterControllerFrame::previewDone() {
    if (m_recording)
        stopRecording();
}

bool TCharacterControllerFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_image)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // Returning true keeps the event from the widget's own handler. paintImage may only be
        // called from here, as Qt allows painting on a widget only during its paint event.
        paintImage(m_image);
        return true;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            pressAt(e->position().toPoint());
        // Presses of other buttons are consumed as well, without starting anything.
        return true;
    }
    case QEvent::MouseMove:
        moveTo(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        releaseAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TCharacterControllerFrame::paintImage(QWidget* target) {
    QPainter p(target);
    // Drawn from back to front: the pad, the ring, then the handle on top.
    p.drawImage(kCenter - m_background.width() / 2, kCenter - m_background.height() / 2,
                m_background);
    if (m_markerVisible)
        p.drawImage(kCenter - kMarkerSize / 2, kCenter + 1 - kMarkerSize / 2, markerPicture());
    p.drawImage(kCenter + m_handle.x - kHandleSize / 2, kCenter + m_handle.y - kHandleSize / 2,
                handlePicture(m_hot));
}

} // namespace sc
