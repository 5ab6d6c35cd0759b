// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sc {

// The progress window as an export sees it: the build's bar, messages and
// cancel flag, plus headings, task lines, the byte counters of transfers
// and the question asked when a target file is in use. Every member has a
// neutral default, so exports run in tests and tools without a window.
class TKExportProgress : public TKProgressSink {
public:
    virtual void addHeading(const std::string& text) { (void)text; }
    virtual void addSeparator() {}
    // A new task line; done shows it completed at once.
    virtual void addTask(const std::string& text, bool done = false) { (void)text, (void)done; }
    virtual void endTask() {}
    virtual void restartClock() {}

    // Runs step on the thread that owns the canvas and waits for it: an
    // export shows scenes on the canvas and renders them only through here,
    // so a worker never writes what the canvas draws. Without a window the
    // export runs on that thread and the step runs at once.
    virtual void onCanvasThread(const std::function<void()>& step) { step(); }

    // A target is in use: true to try again, false to give up.
    virtual bool askRetry(const std::string& question) {
        (void)question;
        return false;
    }

    int64_t bytesTotal() const { return m_bytesTotal; }
    void setBytesTotal(int64_t bytes) { m_bytesTotal = bytes; }
    int64_t bytesDone() const { return m_bytesDone; }
    void setBytesDone(int64_t bytes) { m_bytesDone = bytes; }

private:
    int64_t m_bytesTotal = 0;
    int64_t m_bytesDone = 0;
};

} // namespace sc
