// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/region_picker.h"

#include "common/bitmap.h"
#include "common/ui/check_controls.h"
#include "platform/desktop_session.h"
#include "platform/screen_grabber.h"
#include "platform/screenshot_portal.h"
#include "recording/ui/capture_geometry.h"
#include "recording/ui/shutter_sound.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace sc {

// Lets the user pick a rectangle on a frozen picture of the screen and returns that part of it.
// takeShot obtains the picture and runs the form, which shows a dark grey copy with the selection
// in its real colours. Mouse events first span a rectangle, then move or resize it, while OK,
// Cancel and Escape end in finish. Until then m_tag is 0; afterwards 1 means accepted and 2
// cancelled. Widget coordinates serve directly as picture coordinates, without scaling.
QImage TTakeShotForm::greyedAndDarkened(const QImage& screen) {
    // The 32-bit format is what allows each row to be addressed as QRgb values below.
    QImage out = screen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = row[x];
            // Intensity as the picture library weighs it (61, 174, 21 of 256).
            const int i = (qRed(c) * 61 + qGreen(c) * 174 + qBlue(c) * 21) >> 8;
            // The weights add up to 256, so white stays 255 and becomes 185 here. Pure red weighs
            // 60 and is clamped to 0 instead of going negative.
            const int v = std::max(0, i - 70);
            row[x] = qRgba(v, v, v, 255);
        }
    }
    return out;
}

TTakeShotForm::TTakeShotForm(const QImage& screen, const QRect& desktop, QSize fixedSize,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_screen(screen.convertToFormat(QImage::Format_ARGB32)), m_grey(greyedAndDarkened(screen)) {
    setGeometry(desktop);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    m_bar = new QWidget(this);
    m_bar->setAutoFillBackground(true);
    QPalette pal = m_bar->palette();
    pal.setColor(QPalette::Window, QColor(0x4A, 0x4A, 0x4A));
    pal.setColor(QPalette::WindowText, Qt::white);
    m_bar->setPalette(pal);
    auto* layout = new QHBoxLayout(m_bar);
    auto* hint = new QLabel(
        QStringLiteral("Hold down the left mouse button and drag to make your selection."), m_bar);
    layout->addWidget(hint);
    m_info = new QLabel(m_bar);
    m_info->hide();
    layout->addWidget(m_info);
    m_ok = new TKFlatButton(m_bar);
    m_ok->setCaption(QStringLiteral("OK"));
    m_ok->setFixedSize(70, 24);
    m_ok->setEnabled(false);
    m_cancel = new TKFlatButton(m_bar);
    m_cancel->setCaption(QStringLiteral("Cancel"));
    m_cancel->setFixedSize(70, 24);
    layout->addWidget(m_ok);
    layout->addWidget(m_cancel);
    // The bar takes its size from the layout first, because centring it needs the final width.
    m_bar->adjustSize();
    m_bar->move((width() - m_bar->width()) / 2, 0);
    connect(m_ok, &TKFlatButton::clicked, this, &TTakeShotForm::ok);
    connect(m_cancel, &TKFlatButton::clicked, this, &TTakeShotForm::cancel);

    // A fixed size starts with a finished selection that can be moved but not resized. m_tracking
    // is set too, since mouseReleaseEvent ignores releases without it and a move would then never
    // end.
    if (fixedSize.width() > 0 && fixedSize.height() > 0) {
        m_rect = pickFixedSelection(fixedSize, m_screen.size());
        m_selected = m_tracking = !m_rect.isEmpty();
        m_resizable = false;
        selectionChanged();
    }
}

TTakeShotForm::~TTakeShotForm() = default;

void TTakeShotForm::selectionChanged() {
    if (m_selected || m_tracking) {
        m_info->setText(QStringLiteral("L %1  T %2  W %3  H %4")
                            .arg(m_rect.x())
                            .arg(m_rect.y())
                            .arg(m_rect.width())
                            .arg(m_rect.height()));
        m_info->show();
    }
    // During the first drag m_selected is still false, so OK stays disabled until the button is
    // released on an acceptable rectangle.
    m_ok->setEnabled(m_selected && pickSelectionAcceptable(m_rect));
    update();
}

void TTakeShotForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_grey);
    if ((m_selected || m_tracking) && !m_rect.isEmpty()) {
        p.drawImage(m_rect.topLeft(), m_screen, m_rect);
        p.setPen(QPen(QColor(255, 0, 0), 1));
        p.setBrush(Qt::NoBrush);
        // Both frames lie outside the selection and cover none of its pixels. For a selection
        // spanning 100 to 149, the first draws its lines at 99 and 150, the second at 98 and 151.
        p.drawRect(m_rect.adjusted(-1, -1, 0, 0));
        p.drawRect(m_rect.adjusted(-2, -2, 1, 1));
    }
}

void TTakeShotForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    if (m_selected) {
        m_mode = pickHitTest(pt.x(), pt.y(), m_rect, m_resizable);
        if (m_mode != kPickNone) {
            // The press point and the rectangle at that moment are kept, so each move applies the
            // whole offset to the original rectangle and no rounding or clamping adds up.
            m_press = pt;
            m_pressRect = m_rect;
        }
    } else {
        m_start = pt;
        m_rect = QRect(pt, QSize(0, 0));
        m_tracking = true;
    }
}

void TTakeShotForm::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    if (m_selected && m_mode == kPickNone) {
        // The hit-test code indexes this table directly, so its order must follow the values of
        // the pick codes.
        static const Qt::CursorShape shapes[] = {
            Qt::ArrowCursor,     Qt::SizeAllCursor,  Qt::SizeHorCursor,   Qt::SizeVerCursor,
            Qt::SizeHorCursor,   Qt::SizeVerCursor,  Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
            Qt::SizeFDiagCursor, Qt::SizeBDiagCursor};
        setCursor(shapes[pickHitTest(pt.x(), pt.y(), m_rect, m_resizable)]);
    } else if (m_selected) {
        m_rect = pickDrag(m_pressRect, m_mode, pt.x() - m_press.x(), pt.y() - m_press.y(),
                          m_screen.size());
        // A negative m_start means that no drag is under way, as after a click that spanned
        // nothing.
        selectionChanged();
    } else if (m_start.x() >= 0 && (event->buttons() & Qt::LeftButton)) {
        // The span is cut to the picture, so dragging past an edge cannot select pixels that do
        // not exist.
        m_rect = pickSpan(m_start, pt).intersected(QRect(QPoint(0, 0), m_screen.size()));
        selectionChanged();
    }
}

void TTakeShotForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_tracking)
        return;
    // Releasing after a move or resize only ends that drag; m_tracking stays set for the next one.
    if (m_selected) {
        m_mode = kPickNone;
    } else if (m_rect.isEmpty()) {
        // A click without a drag returns to the initial state, and the next press starts a new
        // rectangle.
        m_start = QPoint(-1, -1);
        m_tracking = false;
        update();
    } else {
        m_selected = true;
        setCursor(Qt::ArrowCursor);
        selectionChanged();
    }
}

void TTakeShotForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        cancel();
    else
        QWidget::keyPressEvent(event);
}

void TTakeShotForm::closeEvent(QCloseEvent* event) {
    // Closing is refused while no result is set, so the window cannot vanish while exec still
    // waits in its loop.
    if (m_tag == 0)
        event->ignore();
}

void TTakeShotForm::finish(int tag) {
    // The first result stands; later calls change nothing.
    if (m_tag != 0)
        return;
    m_tag = tag;
    if (tag == 1) {
        m_result = m_screen.copy(m_rect);
        // Alpha is forced to opaque, whatever the grabbed picture held in that byte; the colour
        // bits stay untouched.
        for (int y = 0; y < m_result.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_result.scanLine(y));
            for (int x = 0; x < m_result.width(); ++x)
                row[x] |= 0xFF000000u;
        }
        playShutterSound();
    }
    hide();
    // There is no loop to quit when the form finishes outside exec.
    if (m_loop)
        m_loop->quit();
}

void TTakeShotForm::ok() {
    if (m_selected && pickSelectionAcceptable(m_rect))
        finish(1);
}

void TTakeShotForm::cancel() {
    finish(2);
}

bool TTakeShotForm::exec() {
    // A desktop that places windows itself puts a full-screen one over the
    // screen.
    if (isWaylandSession())
        showFullScreen();
    else
        show();
    raise();
    activateWindow();
    setFocus();
    // If a result was set before exec, the loop is skipped, because nothing would be left to quit
    // it.
    if (m_tag == 0) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        // The loop lives on this stack frame, so the pointer must not outlast it.
        m_loop = nullptr;
    }
    return m_tag == 1;
}

// Returns false on cancel, a failed grab or a size that does not fit, leaving the picture
// untouched. A fixed size needs both values positive; 640 by 0 means a free selection.
bool TTakeShotForm::takeShot(QImage& picture, int width, int height) {
    QImage screen;
    QRect desktop;
    if (isWaylandSession()) {
        // Programs there copy the screen only through the desktop portal.
        Result<QImage> shot = portalScreenshot();
        if (!shot)
            return false;
        screen = std::move(shot).value();
        // The portal delivers only an image, so its size stands in for the desktop rectangle,
        // starting at 0,0.
        desktop = QRect(QPoint(0, 0), screen.size());
        if (!bitmapSizeAllowed(desktop.width(), desktop.height()) ||
            (width > 0 && height > 0 && (width > desktop.width() || height > desktop.height())))
            return false;
    } else {
        auto grabber = makeScreenGrabber();
        desktop = grabber->screenRect();
        if (desktop.isEmpty() || !bitmapSizeAllowed(desktop.width(), desktop.height()))
            return false;
        if (width > 0 && height > 0 && (width > desktop.width() || height > desktop.height()))
            return false;
        if (!grabber->grab(desktop, screen))
            return false;
    }
    TTakeShotForm form(screen, desktop, QSize(width, height));
    if (!form.exec())
        return false;
    picture = form.result();
    return true;
}

} // namespace sc
