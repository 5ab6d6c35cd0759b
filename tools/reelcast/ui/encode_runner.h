// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reelcast/video_encoder.h"

#include <QObject>
#include <atomic>
#include <thread>

namespace sc::reelcast {

// Runs one encoding on a thread of its own and reports to the GUI thread
// through queued signals. Destroying the runner cancels the encoding and
// waits for it.
class EncodeRunner : public QObject {
    Q_OBJECT

public:
    explicit EncodeRunner(QObject* parent = nullptr);
    ~EncodeRunner() override;

    // False when an encoding already runs.
    bool start(const EncodeJob& job);
    void cancel() { m_cancel = true; }
    bool running() const { return m_running; }

signals:
    void progress(int percent);
    void finished(const sc::reelcast::EncodeResult& result);

private:
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    std::thread m_thread;
};

} // namespace sc::reelcast
