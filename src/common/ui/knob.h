// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace sc {

// The program's rotary control: a round, focusable control whose position
// runs from min at the bottom clockwise around a full turn to max. Angles
// are degrees counter-clockwise from the right (0 right, 90 up, 270 down).
class TKnob : public QWidget {
    Q_OBJECT

public:
    explicit TKnob(QWidget* parent = nullptr);

    int min() const { return m_min; }
    int max() const { return m_max; }
    int position() const { return m_position; }
    void setMin(int value) { setParams(m_position, value, m_max); }
    void setMax(int value) { setParams(m_position, m_min, value); }
    void setPosition(int value) { setParams(value, m_min, m_max); }
    void setParams(int position, int min, int max);
    int pageSize() const { return m_pageSize; }
    void setPageSize(int value) { m_pageSize = value; }
    bool springLoaded() const { return m_springLoaded; }
    void setSpringLoaded(bool value) { m_springLoaded = value; }
    // Shows "<value> <text>" while the knob is visible.
    void setPositionLabel(QLabel* label) { m_label = label; }
    void setText(const QString& text) { m_text = text; }
    // A non-empty knob picture gives the control its size.
    void setKnobGlyph(const QImage& glyph);
    void setIndicatorGlyph(const QImage& glyph) { m_indicatorGlyph = glyph, update(); }

    // Degrees per unit; 0 when min equals max.
    double step() const { return m_step; }
    // The indicator's angle.
    int angle() const { return m_angle; }
    int angleToPosition(int angle) const;
    // The angle of a point around the centre of the control.
    int pointAngle(QPoint point) const;

signals:
    // After every change of the position.
    void changed(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showLabelValue(int value);

    int m_min = 0;
    int m_max = 360;
    int m_position = 0;
    int m_pageSize = 10;
    bool m_springLoaded = false;
    double m_step = 1.0;
    int m_angle = 270;
    int m_mouseAngle = 270;
    bool m_dragging = false;
    QString m_text;
    QPointer<QLabel> m_label;
    QImage m_knobGlyph;
    QImage m_indicatorGlyph;
};

} // namespace sc
