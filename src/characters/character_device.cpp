// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_device.h"

#include "characters/model_manager.h"
#include "common/common_unit.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <memory>

namespace sc {

namespace {

// Holds what character rendering shares across the process: the model registry, the lent render
// device and a fallback OpenGL context with its offscreen surface. Each sits in a function-local
// static. withCharacterRenderContext ties them to drawing: it begins the lent device if that has a
// `begin`, else the fallback context, runs the callback, ends what it began and makes the earlier
// context current again.
std::unique_ptr<TK3DModelManager>& registry() {
    static std::unique_ptr<TK3DModelManager> models;
    return models;
}

TKCharacterRenderDevice& device() {
    static TKCharacterRenderDevice d;
    return d;
}

// The characters' own context, made on the first render without a lent
// device.
struct OwnContext {
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    // Set before the first attempt, so a failed creation is not repeated on every frame;
    // releaseCharacterRenderContext() clears it to allow another.
    bool tried = false;
    ~OwnContext() {
        // At exit the application (and its display connection) may be gone
        // already; a context cannot be destroyed then, so the process keeps it.
        if (!QGuiApplication::instance()) {
            (void)context.release();
            (void)surface.release();
        }
    }
};

OwnContext& ownContext() {
    static OwnContext c;
    return c;
}

Status beginOwn() {
    OwnContext& c = ownContext();
    if (!c.tried) {
        c.tried = true;
        if (QGuiApplication::instance()) {
            c.surface = std::make_unique<QOffscreenSurface>();
            c.surface->create();
            c.context = std::make_unique<QOpenGLContext>();
            if (!c.context->create())
                c.context.reset();
        }
    }
    if (!c.context || !c.context->makeCurrent(c.surface.get()))
        return {ErrorKind::Failed, "no OpenGL context for the character"};
    return {};
}

} // namespace

void releaseCharacterRenderContext() {
    OwnContext& c = ownContext();
    // The context goes before the surface it was made current on, the same order in which the
    // struct's members are destroyed.
    c.context.reset();
    c.surface.reset();
    c.tried = false;
}

TK3DModelManager& characterModels() {
    // The folder setting is read only when the registry is made; a later change needs
    // setCharacterModelsFolder().
    if (!registry())
        registry() = std::make_unique<TK3DModelManager>(ucommon().charactersFolder);
    return *registry();
}

void setCharacterModelsFolder(const std::filesystem::path& folder) {
    // The old registry stays alive: characters hold its models.
    static std::vector<std::unique_ptr<TK3DModelManager>> retired;
    if (registry())
        retired.push_back(std::move(registry()));
    registry() = std::make_unique<TK3DModelManager>(folder);
}

void setCharacterRenderDevice(TKCharacterRenderDevice d) {
    device() = std::move(d);
}

Status withCharacterRenderContext(const std::function<Status(bool multisampled)>& draw) {
    // Both are read before `begin` or beginOwn() replaces the current context.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    const TKCharacterRenderDevice& d = device();
    bool multisampled = false;
    const bool lent = bool(d.begin);
    if (Status begun = lent ? d.begin(multisampled) : beginOwn(); !begun)
        return begun;
    Status drawn = draw(multisampled);
    if (lent && d.end)
        d.end();
    else if (!lent)
        ownContext().context->doneCurrent();
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    return drawn;
}

} // namespace sc
