// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishing/export_progress.h"

namespace sc {

class TKJobReport;
class TKProject;
class TKSlide;

// A job's report in the progress window as an export sees it; the question
// of a target in use is asked on the GUI thread.
class TKProgressFormSink : public TKExportProgress {
public:
    explicit TKProgressFormSink(TKJobReport& report) : m_report(report) {}

    void setBar(int percent) override;
    bool cancelled() const override;
    void addError(const std::string& text) override;
    void addHeading(const std::string& text) override;
    void addSeparator() override;
    void addTask(const std::string& text, bool done = false) override;
    void endTask() override;
    void restartClock() override;
    void onCanvasThread(const std::function<void()>& step) override;
    // Retry or Cancel, with the error icon.
    bool askRetry(const std::string& question) override;

private:
    TKJobReport& m_report;
};

// The Export command for a project with the settings the export options
// stored in it: the size question of a large Flash movie, the run inside
// the progress window "Export", then the summary. False when the user
// declined the question or a step failed (the caller opens the export
// options again); true after a success and when the user cancelled.
// `selected`: the scenes chosen in the strip, for the "Selected" range.
bool exportProject(TKProject& project, const std::vector<TKSlide*>& selected = {});

} // namespace sc
