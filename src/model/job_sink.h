// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/job.h"
#include "model/project.h"

namespace sc {

// A job's report as the project's long work sees it. The work already runs
// on the job's worker, so work on files alone runs at once.
class TKJobSink : public TKProgressSink {
public:
    explicit TKJobSink(TKJobReport& report) : m_report(report) {}

    void setBar(int percent) override { m_report.setBar(percent); }
    bool cancelled() const override { return m_report.cancelled(); }
    void addError(const std::string& text) override { m_report.addError(text); }

    TKJobReport& report() { return m_report; }

private:
    TKJobReport& m_report;
};

} // namespace sc
