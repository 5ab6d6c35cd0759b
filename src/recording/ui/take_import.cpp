// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/take_import.h"

#include "common/ui/progress_window.h"
#include "common/ui/value_controls.h"
#include "model/project.h"

namespace sc {

namespace {

// The progress window as the project's import sees it.
class TakeImportProgress final : public TKProgressSink {
public:
    explicit TakeImportProgress(TProgressForm& form) : m_form(form) {}

    void setBar(int percent) override {
        m_form.progressBar()->setPosition(percent);
        m_form.progressBar()->repaint();
    }
    bool cancelled() const override { return m_form.cancelled(); }
    void addError(const std::string& text) override {
        m_form.showError(QString::fromStdString(text));
    }
    void runFileWork(const FileWork& work) override { m_form.runInBackground(work); }

private:
    TProgressForm& m_form;
};

} // namespace

bool runTakeImport(const QString& title, const std::function<bool(TKProgressSink&)>& import) {
    return TProgressForm::execute(title, [&] {
        TProgressForm* form = progressForm();
        if (!form)
            return false;
        form->addTask(title);
        TakeImportProgress sink(*form);
        const bool ok = import(sink);
        form->endTask();
        return ok;
    });
}

} // namespace sc
