// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QSlider;
class QToolButton;
class QWidget;

namespace sc {

// The controls the direction tabs share.
QToolButton* directButton(QWidget* parent, const char* name, const QString& hint,
                          const QString& text, bool enabled = true);
// Add, Preview and Clear (or another hint for the third) in a row, disabled.
struct TDirectButtons {
    QToolButton* add = nullptr;
    QToolButton* preview = nullptr;
    QToolButton* remove = nullptr;
};
TDirectButtons addDirectButtons(QWidget* parent, QBoxLayout* row, const QString& removeHint);
// A gauge with its caption, value and reset button (to 50) in a grid row.
QSlider* directGauge(QGridLayout* grid, int row, const QString& caption, QLabel*& value,
                     const char* resetName, QWidget* parent);
// The grey note of a page whose work is not there yet; the page is disabled
// and says so in its hint.
void markNotAvailable(QWidget* page);

} // namespace sc
