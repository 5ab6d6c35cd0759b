// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/offscreen_renderer.h"

#include "common/ui/gl_renderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QThread>
#include <cstring>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace sc {

namespace {

// Reads the bound framebuffer into an ARGB32 picture, top row first. The
// renderer keeps the target's alpha opaque (only its clears write alpha).
bool readBack(QOpenGLFunctions& gl, bool es, int w, int h, QImage& out) {
    QImage image(w, h, QImage::Format_ARGB32);
    // QImage is null when its buffer cannot be allocated, so this test has to come before GL is
    // handed a pointer to write through.
    if (image.isNull())
        return false;
    // Rows of a 32-bit picture follow each other without padding; GL reads
    // them bottom row first.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // On a little-endian machine, BGRA bytes already have the memory layout of an ARGB32 pixel, so
    // desktop GL needs no conversion. The ES path asks for RGBA instead and reorders the channels
    // below.
    gl.glReadPixels(0, 0, w, h, es ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, image.bits());
    if (gl.glGetError() != GL_NO_ERROR)
        return false;
    const size_t stride = size_t(w) * 4;
    std::vector<uint8_t> row(stride);
    // Swaps rows from the outside in. With h = 5, rows 0 and 4 and then 1 and 3 change places,
    // while row 2 stays where it is.
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* top = image.scanLine(y);
        uint8_t* bottom = image.scanLine(h - 1 - y);
        std::memcpy(row.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, row.data(), stride);
    }
    if (es) {
        // RGBA bytes into ARGB32.
        for (int y = 0; y < h; ++y) {
            auto* px = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(px + x);
                // p points into the very pixel being written; this works because the whole right
                // side is computed before the store. Bytes 0x10, 0x20, 0x30 become 0xFF102030, and
                // the alpha read from GL is dropped for full opacity.
                px[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            }
        }
    }
    out = std::move(image);
    return true;
}

} // namespace

// One request, living on the stack of the render() call that made it. The queue holds only a
// pointer, which stays valid because that call does not return before done is set.
struct TOffscreenRenderer::Job {
    std::shared_ptr<const TCanvasFrame> frame;
    QImage result;
    QString error;
    bool ok = false;
    bool done = false;
};

TOffscreenRenderer::TOffscreenRenderer() = default;

TOffscreenRenderer::~TOffscreenRenderer() {
    if (m_thread.joinable()) {
        {
            // The flag changes under the mutex so that the worker cannot test it, miss the
            // notification and then sleep forever.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The surface goes only after the join, since the worker's context is current on it until the
    // thread ends.
    m_surface.reset();
}

bool TOffscreenRenderer::start(QString* error) {
    if (m_started)
        return true;
    if (!QGuiApplication::instance()) {
        if (error)
            *error = QStringLiteral("no application object");
        return false;
    }
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
        if (error)
            *error = QStringLiteral("the OpenGL driver cannot render on a second thread");
        return false;
    }
    m_surface = std::make_unique<QOffscreenSurface>();
    m_surface->setFormat(QSurfaceFormat::defaultFormat());
    // Qt wants an off-screen surface created on the GUI thread, so this cannot move into
    // threadMain(), which merely uses it.
    m_surface->create();
    if (!m_surface->isValid()) {
        if (error)
            *error = QStringLiteral("cannot create an off-screen surface");
        m_surface.reset();
        return false;
    }
    m_thread = std::thread([this] { threadMain(); });
    std::unique_lock lock(m_mutex);
    // Blocks until the worker has reported whether its context and renderer came up; m_startError
    // is written before m_ready under the same mutex.
    m_done.wait(lock, [this] { return m_ready; });
    if (!m_startError.isEmpty()) {
        lock.unlock();
        m_thread.join();
        m_surface.reset();
        if (error)
            *error = m_startError;
        return false;
    }
    m_started = true;
    return true;
}

bool TOffscreenRenderer::render(const std::shared_ptr<const TCanvasFrame>& frame, QImage& out,
                                QString* error) {
    if (!m_started || !frame) {
        if (error)
            *error = QStringLiteral("the off-screen renderer is not running");
        return false;
    }
    Job job;
    job.frame = frame;
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(&job);
    m_wake.notify_all();
    // m_done is shared by all waiting callers, so each wakes for other jobs too and must check its
    // own flag.
    m_done.wait(lock, [&job] { return job.done; });
    if (!job.ok) {
        if (error)
            *error = job.error;
        return false;
    }
    out = std::move(job.result);
    return true;
}

void TOffscreenRenderer::threadMain() {
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    QString failure;
    if (!context->create())
        failure = QStringLiteral("cannot create an OpenGL context");
    else if (!context->makeCurrent(m_surface.get()))
        failure = QStringLiteral("cannot make the off-screen OpenGL context current");
    TGLRenderer renderer;
    // The general message is used only when initialize() fails without giving a reason of its own.
    if (failure.isEmpty() && !renderer.initialize(&failure) && failure.isEmpty())
        failure = QStringLiteral("cannot build the OpenGL programs");
    {
        std::lock_guard lock(m_mutex);
        m_startError = failure;
        m_ready = true;
    }
    m_done.notify_all();
    if (!failure.isEmpty())
        return;

    QOpenGLFunctions& gl = *context->functions();
    const bool es = context->isOpenGLES();
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Leaving depends on an empty queue, not on m_stop alone: with two jobs queued at the
            // stop, both are still rendered, so no caller is left waiting.
            if (m_jobs.empty())
                break;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        const TCanvasFrame& frame = *job->frame;
        bool ok = false;
        QString err;
        QImage result;
        if (frame.width <= 0 || frame.height <= 0) {
            err = QStringLiteral("empty frame");
        } else {
            // The framebuffer is kept between jobs and rebuilt only when the frame size changes.
            if (!fbo || fbo->width() != frame.width || fbo->height() != frame.height)
                fbo = std::make_unique<QOpenGLFramebufferObject>(frame.width, frame.height);
            if (!fbo->isValid() || !fbo->bind()) {
                err = QStringLiteral("cannot create a %1 x %2 framebuffer")
                          .arg(frame.width)
                          .arg(frame.height);
                // Dropping the failed framebuffer makes the next job build a new one, even at the
                // same size.
                fbo.reset();
            } else {
                renderer.render(frame, 0, 0, frame.width, frame.height);
                ok = readBack(gl, es, frame.width, frame.height, result);
                if (!ok)
                    err = QStringLiteral("cannot read the rendered picture back");
                fbo->release();
            }
        }
        {
            std::lock_guard lock(m_mutex);
            job->ok = ok;
            job->error = err;
            job->result = std::move(result);
            // Once the lock is released the caller may return and destroy the job, so nothing may
            // touch it after this block.
            job->done = true;
        }
        m_done.notify_all();
    }
    // GL objects must be freed while their context is still current, hence before doneCurrent().
    fbo.reset();
    renderer.release();
    context->doneCurrent();
}

T3DCharacterDevice::T3DCharacterDevice() = default;

T3DCharacterDevice::~T3DCharacterDevice() {
    m_context.reset();
    m_surface.reset();
}

bool T3DCharacterDevice::create(QString* error) {
    QSurfaceFormat fmt = QSurfaceFormat::defaultFormat();
    fmt.setDepthBufferSize(24);
    fmt.setSamples(4);
    m_surface = std::make_unique<QOffscreenSurface>();
    m_surface->setFormat(fmt);
    m_surface->create();
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(fmt);
    // The order matters: each step needs the one before it, and the first failure skips the rest.
    if (!m_surface->isValid() || !m_context->create() || !m_context->makeCurrent(m_surface.get())) {
        if (error)
            *error = QStringLiteral("cannot create the character's OpenGL context");
        m_context.reset();
        m_surface.reset();
        return false;
    }
    // The four samples were only a request; the format of the created context tells what the
    // driver granted.
    m_multisample = m_context->format().samples() > 1;
    QOpenGLFunctions* gl = m_context->functions();
    // These settings belong to the context, so they persist through later makeCurrent() and
    // doneCurrent() calls.
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    m_context->doneCurrent();
    return true;
}

bool T3DCharacterDevice::makeCurrent() {
    // Gives false before create() and after a failed one, as both leave m_context null.
    return m_context && m_context->makeCurrent(m_surface.get());
}

void T3DCharacterDevice::doneCurrent() {
    if (m_context)
        m_context->doneCurrent();
}

} // namespace sc
