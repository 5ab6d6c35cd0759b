// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QWidget>

class QSpinBox;
class QToolButton;

namespace sc {

// A width and a height (10..5000) for an export, with three buttons beside
// them: "Maintain Aspect Ratio" (the side whose edit does not have the
// focus follows the other by the reference size's ratio), the reset button
// (the reference size) and the preset sizes. The buttons take no focus, so
// the aspect button knows which side the user was typing in; they show only
// while the sides can be edited.
class TSizePairEdit : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinSide = 10;
    static constexpr int kMaxSide = 5000;

    TSizePairEdit(QSize reference, const QString& resetCaption, QWidget* parent = nullptr);

    QSize value() const;
    // Sides out of range are held at the nearest limit.
    void setValue(QSize size);
    void setReference(QSize reference) { m_reference = reference; }
    // Enables the sides and shows the buttons.
    void setAdjustable(bool adjustable);

    // Derives the width from the height (fromHeight) or the height from the
    // width by the reference's ratio; the aspect button derives from the
    // side that has the focus.
    void keepAspect(bool fromHeight);

    QSpinBox* widthEdit() const { return m_width; }
    QSpinBox* heightEdit() const { return m_height; }
    QToolButton* aspectButton() const { return m_aspect; }
    QToolButton* resetButton() const { return m_reset; }
    QToolButton* presetButton() const { return m_presets; }

private:
    QSize m_reference;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QToolButton* m_aspect;
    QToolButton* m_reset;
    QToolButton* m_presets;
};

} // namespace sc
