// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/job.h"
#include "model/project.h"

namespace sc {

// Carries the facts a project and its scenes announce while a job works on
// them from its worker to the thread that started the job, and waits there
// until every observer was told: views are never told on the worker, and
// they see the document as it was when the fact happened. A fact announced
// on the starting thread is told at once.
class TKJobRelay final : public TKFactCarrier {
public:
    explicit TKJobRelay(TKJobReport& report) : m_report(report) {}

    void carry(const std::function<void()>& tell) const override { m_report.onStarter(tell); }

private:
    TKJobReport& m_report;
};

// Puts a job relay in place of the project's carrier for a scope, and puts
// the one before back after it.
class TKJobRelayScope {
public:
    TKJobRelayScope(TKProject& project, TKJobReport& report)
        : m_project(project), m_previous(project.factCarrier()), m_relay(report) {
        m_project.setFactCarrier(&m_relay);
    }
    ~TKJobRelayScope() { m_project.setFactCarrier(m_previous); }
    TKJobRelayScope(const TKJobRelayScope&) = delete;
    TKJobRelayScope& operator=(const TKJobRelayScope&) = delete;

private:
    TKProject& m_project;
    const TKFactCarrier* m_previous;
    TKJobRelay m_relay;
};

} // namespace sc
