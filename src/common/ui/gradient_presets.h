// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QColor>
#include <QImage>
#include <functional>

namespace sc {

// The gradient presets page: 16 vertical two-colour gradients in a 4 x 4
// grid of 48-pixel cells; a click picks the cell's top and bottom colours.
class TGradientsFrame : public TFrame {
    Q_OBJECT

public:
    explicit TGradientsFrame(QWidget* parent = nullptr);
    static QImage presetPicture();
    // Picks the cell under the point of the picture; false outside the grid.
    bool pick(QPoint point);
    bool chosen() const { return m_chosen; }
    QColor firstColour() const { return m_first; }
    QColor secondColour() const { return m_second; }
    std::function<void()> onChosen;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    int m_highlight = -1;
    bool m_chosen = false;
    QColor m_first;
    QColor m_second;
};

} // namespace sc
