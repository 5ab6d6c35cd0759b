// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/gradient_presets.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace sc {

// ---- gradients ----------------------------------------------------------------------

namespace {

// Draws 16 two-colour gradients once into a picture, shows it as a widget and turns a click into a
// pair of colours. Painting and picking share that one picture: a mouse move sets the highlighted
// cell, and a press then reads two pixels of the cell under it and calls onChosen. A press does
// nothing until a move has set the highlight.
constexpr int kCell = 48;

// Top and bottom colours of the 16 presets, row by row.
constexpr QRgb kPresets[16][2] = {
    {0xFFFFFF, 0xC0C0C0}, {0xFFFFFF, 0x9DC3E6}, {0xFFFFFF, 0xA9D18E}, {0xFFFFFF, 0xFFD966},
    {0xDEEBF7, 0x2E75B6}, {0xE2F0D9, 0x548235}, {0xFFF2CC, 0xBF9000}, {0xFBE5D6, 0xC55A11},
    {0xF2F2F2, 0x404040}, {0xEDE7F6, 0x5E35B1}, {0xFCE4EC, 0xC2185B}, {0xE0F7FA, 0x00838F},
    {0x4472C4, 0x1F3864}, {0x70AD47, 0x385723}, {0xFFC000, 0x7F6000}, {0x000000, 0x595959},
};

} // namespace

QImage TGradientsFrame::presetPicture() {
    // Four cells of 48 make 192; the 3 extra pixels leave room for the highlight frame, which ends
    // at 144 + 1 + 48 = 193 in the last column.
    QImage picture(195, 195, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    for (int i = 0; i < 16; ++i) {
        const int x = (i % 4) * kCell, y = (i / 4) * kCell;
        QLinearGradient gradient(0, y + 3, 0, y + kCell - 1);
        gradient.setColorAt(0, QColor::fromRgb(kPresets[i][0]));
        gradient.setColorAt(1, QColor::fromRgb(kPresets[i][1]));
        p.fillRect(QRect(x + 3, y + 3, kCell - 4, kCell - 4), gradient);
    }
    return picture;
}

TGradientsFrame::TGradientsFrame(QWidget* parent) : TFrame(parent), m_picture(presetPicture()) {
    setObjectName(QStringLiteral("GradientsFrame"));
    setFixedSize(m_picture.size());
    setMouseTracking(true);
}

bool TGradientsFrame::pick(QPoint point) {
    const int column = point.x() / kCell, row = point.y() / kCell;
    // Integer division rounds towards zero, so x = -10 gives column 0; the sign needs its own
    // test.
    if (point.x() < 0 || point.y() < 0 || column > 3 || row > 3)
        return false;
    const int cx = column * kCell + kCell / 2;
    // Samples four pixels inside the gradient's ends, at y 7 and 43 in the top row, so the colours
    // lie close to the table's entries.
    m_first = m_picture.pixelColor(cx, row * kCell + 3 + 4);
    m_second = m_picture.pixelColor(cx, row * kCell + kCell - 1 - 4);
    // The colours and the flag are set before the callback, which may read them.
    m_chosen = true;
    if (onChosen)
        onChosen();
    return true;
}

void TGradientsFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    if (m_highlight >= 0) {
        const int x = (m_highlight % 4) * kCell, y = (m_highlight / 4) * kCell;
        p.setPen(Qt::black);
        p.drawRect(x + 1, y + 1, kCell, kCell);
    }
}

void TGradientsFrame::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int column = point.x() / kCell, row = point.y() / kCell;
    const int cell = column <= 3 && row <= 3 ? row * 4 + column : -1;
    if (cell != m_highlight) {
        m_highlight = cell;
        update();
    }
}

void TGradientsFrame::mousePressEvent(QMouseEvent* event) {
    if (m_highlight >= 0)
        pick(event->position().toPoint());
}

} // namespace sc
