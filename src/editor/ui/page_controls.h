// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace sc {

class TGaugePick;
class TKCheckbox;
class TKProject;

// The controls the editor's pages share: a check box with its caption and a
// labelled gauge over a range.
TKCheckbox* pageCheckbox(const QString& caption, QWidget* parent, int width = 160);
TGaugePick* pageGauge(const QString& prefix, int min, int max, QWidget* parent);
// An "Apply to all" over the project's scenes, handed the progress callback
// of the job it runs in (the percent done; false once Cancel was pressed).
using TKApplyToAllWork = std::function<bool(const std::function<bool(int percent)>& step)>;
// Runs the work as a job in the progress window, the project's facts
// carried to this thread meanwhile; false when it failed or was cancelled.
bool runApplyToAll(const QString& title, TKProject* project, const TKApplyToAllWork& work);

} // namespace sc
