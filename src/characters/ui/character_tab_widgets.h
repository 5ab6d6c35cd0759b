// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QGridLayout;
class QLabel;
class QSlider;
class QToolButton;
class QWidget;

namespace sc {

class TCharacterControllerFrame;
struct TCharacterDirectContext;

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
// A tab around the controller pad: the buttons' row (the caller adds its
// own button and the stretch), the pad and the speed gauge at `speed`.
struct TPadTabParts {
    TDirectButtons buttons;
    QHBoxLayout* row = nullptr;
    TCharacterControllerFrame* pad = nullptr;
    QGridLayout* grid = nullptr;
    QSlider* speed = nullptr;
    QLabel* speedValue = nullptr;
};
TPadTabParts buildPadTab(QWidget* tab, int speed);
// A drag on the pad plays the scene from the playhead to its end, and its
// end stops the run; release drops every hook of the pad.
void playSceneWithPad(TCharacterControllerFrame& pad, TCharacterDirectContext& context);
void releasePad(TCharacterControllerFrame& pad);

// The grey note of a page whose work is not there yet; the page is disabled
// and says so in its hint.
void markNotAvailable(QWidget* page);

} // namespace sc
