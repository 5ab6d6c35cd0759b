// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/job.h"
#include "model/project.h"

namespace sc {

// The host of a project while a job works on it: every call the project
// makes from the job's worker is carried out by the window's host on the
// GUI thread, which the job waits for. Installed for the job and removed
// after it.
class TKJobHost final : public TKProjectHost {
public:
    // Keeps references only, so the wrapped host and the report must both outlive this object.
    TKJobHost(TKProjectHost& host, TKJobReport& report) : m_host(host), m_report(report) {}

    void updateCaption() override {
        run([&] { m_host.updateCaption(); });
    }
    // The answer comes back through a local the step captures by reference. That holds only
    // because run returns after the step has finished; the other calls that return a value work
    // the same way.
    int64_t statusDuration() const override {
        int64_t d = 0;
        run([&] { d = m_host.statusDuration(); });
        return d;
    }
    // The lambda refers to the caller's string instead of copying it, which again relies on run
    // waiting for the step.
    void setStatusText(const std::string& text, int64_t duration) override {
        run([&] { m_host.setStatusText(text, duration); });
    }
    void repaintProjectsPanel() override {
        run([&] { m_host.repaintProjectsPanel(); });
    }
    void refreshThumbnail(TKSlide& slide) override {
        run([&] { m_host.refreshThumbnail(slide); });
    }
    void showInThumbnails(TKProject* project) override {
        run([&] { m_host.showInThumbnails(project); });
    }
    void detachCharacterPanel() override {
        run([&] { m_host.detachCharacterPanel(); });
    }
    void storeTimelineSelection(TKSlide& slide) override {
        run([&] { m_host.storeTimelineSelection(slide); });
    }
    void displaySlide(TKSlide& slide) override {
        run([&] { m_host.displaySlide(slide); });
    }
    uint16_t insertAnchorScene() const override {
        uint16_t n = 0;
        run([&] { n = m_host.insertAnchorScene(); });
        return n;
    }
    bool choosePicture(TKBase& image, int source) override {
        bool chosen = false;
        run([&] { chosen = m_host.choosePicture(image, source); });
        return chosen;
    }
    void saveMenuStyle(const std::filesystem::path& menuFile) override {
        run([&] { m_host.saveMenuStyle(menuFile); });
    }
    void setCanvasBackground(const TKCanvasBackground& background) override {
        run([&] { m_host.setCanvasBackground(background); });
    }
    void setCanvasWatermark(const TKCanvasWatermark& watermark) override {
        run([&] { m_host.setCanvasWatermark(watermark); });
    }
    void repaintCanvas() override {
        run([&] { m_host.repaintCanvas(); });
    }
    void resizeCanvasIfNeeded(int width, int height) override {
        run([&] { m_host.resizeCanvasIfNeeded(width, height); });
    }
    int timelinePlayhead() const override {
        int t = 1;
        run([&] { t = m_host.timelinePlayhead(); });
        return t;
    }
    bool confirmObjectDelete() override {
        bool yes = true;
        run([&] { yes = m_host.confirmObjectDelete(); });
        return yes;
    }

private:
    // Const so that the const queries above can use it too; the report is held by reference, so
    // its non-const calls remain possible here.
    void run(const std::function<void()>& step) const { m_report.onStarter(step); }

    TKProjectHost& m_host;
    TKJobReport& m_report;
};

// Puts a job host in place of the project's host for a scope.
class TKJobHostScope {
public:
    // Members are initialised in declaration order: the project's present host is read first, then
    // handed to the job host that wraps it.
    TKJobHostScope(TKProject& project, TKJobReport& report)
        : m_project(project), m_host(project.host()), m_jobHost(m_host, report) {
        // Done in the body, when the job host is complete, since the project can call it from here
        // on.
        m_project.setHost(&m_jobHost);
    }
    // Runs before the members are destroyed, so the project stops pointing at the job host while
    // it still exists. Nested scopes must end in reverse order, as each puts back the host it
    // found.
    ~TKJobHostScope() { m_project.setHost(&m_host); }
    // A copy would put the old host back when it ended, even with the first scope still open.
    TKJobHostScope(const TKJobHostScope&) = delete;
    TKJobHostScope& operator=(const TKJobHostScope&) = delete;

private:
    TKProject& m_project;
    TKProjectHost& m_host;
    TKJobHost m_jobHost;
};

} // namespace sc
