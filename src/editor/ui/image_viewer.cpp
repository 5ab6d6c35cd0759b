// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/image_viewer.h"

#include "common/compressed_bitmap.h"
#include "common/image_utils.h"
#include "common/ui/dialog_style.h"
#include "common/ui/shell_services.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

namespace sc {
namespace {

// Shows one picture at full size and lets the user pan it. The two scroll bars hold the pan
// position: dragging sets their values, and a changed value moves the picture label inside the
// panel. An event filter on the panel and the label supplies the input, with a panel resize
// recomputing the bar ranges. The file is read before the window is built, so an unreadable one
// opens nothing.
constexpr int kMargin = 5;

} // namespace

TImgViewForm::TImgViewForm(const QString& caption, const QImage& picture, QWidget* parent)
    : QDialog(parent), m_size(picture.size()) {
    setWindowTitle(QStringLiteral(" ") + caption);
    resize(588, 496);
    m_client = new QWidget(this);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_client);
    auto* grid = new QGridLayout(m_client);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_panel = new QWidget(m_client);
    m_panel->setObjectName(QStringLiteral("Panel"));
    m_panel->setAutoFillBackground(true);
    QPalette white = m_panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_panel->setPalette(white);
    m_panel->installEventFilter(this);
    m_picture = new QLabel(m_panel);
    m_picture->setObjectName(QStringLiteral("Image"));
    m_picture->setPixmap(QPixmap::fromImage(picture));
    m_picture->resize(m_size);
    m_picture->setCursor(Qt::OpenHandCursor);
    m_picture->installEventFilter(this);
    m_vertical = new QScrollBar(Qt::Vertical, m_client);
    m_horizontal = new QScrollBar(Qt::Horizontal, m_client);
    grid->addWidget(m_panel, 0, 0);
    grid->addWidget(m_vertical, 0, 1);
    grid->addWidget(m_horizontal, 1, 0);
    connect(m_horizontal, &QScrollBar::valueChanged, this, &TImgViewForm::placePicture);
    connect(m_vertical, &QScrollBar::valueChanged, this, &TImgViewForm::placePicture);
}

// The extension is compared without regard to case, so "A.SC51" takes the compressed path too.
// Whatever a failed loader left in the image is dropped, which lets callers test for null alone.
QImage TImgViewForm::loadViewedPicture(const QString& fileName) {
    QImage picture;
    const std::string name = fileName.toStdString();
    const bool loaded = fileName.endsWith(QLatin1String(".sc51"), Qt::CaseInsensitive)
                            ? bool(loadCompressedBitmap(picture, name))
                            : loadBitmapFile(name, picture);
    return loaded ? picture : QImage();
}

// The bars span the picture and its margins; a window's worth is one page.
void TImgViewForm::updateRanges() {
    const int wide = m_size.width() + 2 * kMargin;
    const int high = m_size.height() + 2 * kMargin;
    m_horizontal->setPageStep(m_panel->width());
    // With a picture 800 wide and a panel 600 wide, wide is 810 and the range 0 to 210. At 210 the
    // label sits at 5 - 210 = -205 and ends at 595, leaving the right margin of 5. A picture that
    // fits gets the range 0 to 0 and cannot be moved.
    m_horizontal->setRange(0, std::max(0, wide - m_panel->width()));
    m_vertical->setPageStep(m_panel->height());
    m_vertical->setRange(0, std::max(0, high - m_panel->height()));
    // The bars signal only when their value changes, so the label is placed here as well; the
    // first layout depends on it.
    placePicture();
}

void TImgViewForm::placePicture() {
    m_picture->move(kMargin - m_horizontal->value(), kMargin - m_vertical->value());
}

bool TImgViewForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panel && event->type() == QEvent::Resize)
        updateRanges();
    if (watched != m_picture)
        return QDialog::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        // Global coordinates are needed because the label moves under the pointer during the drag,
        // which would shift positions measured relative to it.
        m_pressed = mouse->globalPosition().toPoint();
        m_pressedPositions = {m_horizontal->value(), m_vertical->value()};
        m_picture->setCursor(Qt::ClosedHandCursor);
        return true;
    case QEvent::MouseMove:
        if (!m_dragging)
            break;
        {
            const QPoint now = mouse->globalPosition().toPoint();
            // Pressed at x 300 with the bar at 50, a pointer now at 280 gives 300 + 50 - 280 = 70,
            // so the picture follows 20 pixels to the left. The bar clamps values outside its
            // range.
            m_horizontal->setValue(m_pressed.x() + m_pressedPositions.x() - now.x());
            m_vertical->setValue(m_pressed.y() + m_pressedPositions.y() - now.y());
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            break;
        m_dragging = false;
        m_picture->setCursor(Qt::OpenHandCursor);
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

bool executeImageViewer(const QString& caption, const QString& fileName, QWidget* parent) {
    const QImage picture = TImgViewForm::loadViewedPicture(fileName);
    if (picture.isNull())
        return false;
    TImgViewForm form(caption, picture, parent ? parent : shellServices().mainWindow.data());
    styleSizeableForm(&form, form.client(), false);
    form.exec();
    return true;
}

} // namespace sc
