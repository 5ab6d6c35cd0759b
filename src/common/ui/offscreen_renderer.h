// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/display_list.h"

#include <QImage>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QOffscreenSurface;
class QOpenGLContext;

namespace sc {

// Renders recorded canvas frames into pictures with a GL context of its own
// on a thread of its own (an off-screen surface and a framebuffer object),
// never the canvas window's context. Any thread may ask for a picture; the
// requests are served one after the other.
class TOffscreenRenderer {
public:
    TOffscreenRenderer();
    // Stops the render thread; call on the GUI thread.
    ~TOffscreenRenderer();
    TOffscreenRenderer(const TOffscreenRenderer&) = delete;
    TOffscreenRenderer& operator=(const TOffscreenRenderer&) = delete;

    // Makes the surface (on the GUI thread) and the render thread with its
    // context; false with a reason when GL cannot do it.
    bool start(QString* error);
    bool started() const { return m_started; }
    // Renders one frame into `out` (ARGB32, frame size, opaque); blocks until
    // the picture is ready. False with a reason when GL failed.
    bool render(const std::shared_ptr<const TCanvasFrame>& frame, QImage& out, QString* error);

private:
    struct Job;
    void threadMain();

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job*> m_jobs;
    bool m_stop = false;
    bool m_ready = false;
    bool m_started = false;
    QString m_startError;
};

// The 3-D device lent to the character renderer: a context of its own with a
// depth buffer (multisampled when the driver offers it) on an off-screen
// surface, used on the GUI thread.
class T3DCharacterDevice {
public:
    T3DCharacterDevice();
    ~T3DCharacterDevice();
    bool create(QString* error);
    bool makeCurrent();
    void doneCurrent();
    bool multisample() const { return m_multisample; }
    QOpenGLContext* context() const { return m_context.get(); }
    QOffscreenSurface* surface() const { return m_surface.get(); }

private:
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    bool m_multisample = false;
};

} // namespace sc
