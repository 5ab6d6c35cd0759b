// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace sc {

class TGaugePick;
class TKCheckbox;

// The controls the editor's pages share: a check box with its caption and a
// labelled gauge over a range.
TKCheckbox* pageCheckbox(const QString& caption, QWidget* parent, int width = 160);
TGaugePick* pageGauge(const QString& prefix, int min, int max, QWidget* parent);
// One step of an "Apply to all" run in the progress window: moves its bar
// and answers false once Cancel was pressed.
bool progressWindowStep(int percent);

} // namespace sc
