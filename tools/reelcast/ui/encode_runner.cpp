// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/ui/encode_runner.h"

#include <QMetaObject>
#include <cmath>

namespace sc::reelcast {

// Runs encodeRecording on a worker thread and posts changed percentages and the final result back
// to the runner's own thread as queued calls. The worker never touches m_running, so that needs no
// lock; m_cancel is atomic because both sides use it.
EncodeRunner::EncodeRunner(QObject* parent) : QObject(parent) {}

EncodeRunner::~EncodeRunner() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool EncodeRunner::start(const EncodeJob& job) {
    if (m_running)
        return false;
    // A finished worker stays joinable, and assigning a new std::thread over a joinable one would
    // terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    m_cancel = false;
    m_running = true;
    m_thread = std::thread([this, job] {
        int shown = -1;
        const EncodeResult result = encodeRecording(
            job,
            [this, &shown](double p) {
                const int percent = int(std::nearbyint(100 * p));
                if (percent != shown) {
                    shown = percent;
                    QMetaObject::invokeMethod(
                        this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
                }
            },
            m_cancel);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_running = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace sc::reelcast
