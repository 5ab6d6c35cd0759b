// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishing/export_progress.h"

namespace sc {

class TKProject;
class TProgressForm;

// The progress window as the export sees it.
class TKProgressFormSink : public TKExportProgress {
public:
    explicit TKProgressFormSink(TProgressForm& form) : m_form(form) {}

    void setBar(int percent) override;
    void processMessages() override;
    bool cancelled() const override;
    void addError(const std::string& text) override;
    void addHeading(const std::string& text) override;
    void addSeparator() override;
    void addTask(const std::string& text, bool done = false) override;
    void endTask() override;
    void restartClock() override;
    // On a worker thread while the window stays responsive.
    void runFileWork(const FileWork& work) override;
    // Retry or Cancel, with the error icon.
    bool askRetry(const std::string& question) override;

private:
    TProgressForm& m_form;
};

// The Export command for a project with the settings the export options
// stored in it: the size question of a large Flash movie, the run inside
// the progress window "Export", then the summary. False when the user
// declined the question or a step failed (the caller opens the export
// options again); true after a success and when the user cancelled.
bool exportProject(TKProject& project);

} // namespace sc
