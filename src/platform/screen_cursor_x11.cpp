// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen_cursor.h"
#include "platform/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace sc {

namespace {

// Pointer images are small; anything larger is not a cursor.
constexpr int kMaxCursorSide = 1024;

class X11ScreenCursor final : public ScreenCursor {
public:
    explicit X11ScreenCursor(std::shared_ptr<X11Display> x) : m_x(std::move(x)) {}

    bool currentCursor(CursorImage& image) override {
        auto lock = m_x->lock();
        XFixesCursorImage* c = XFixesGetCursorImage(m_x->display());
        if (!c)
            return false;
        bool ok = c->width > 0 && c->height > 0 && c->width <= kMaxCursorSide &&
                  c->height <= kMaxCursorSide && c->pixels;
        if (ok) {
            image.width = c->width;
            image.height = c->height;
            image.hotX = c->xhot < c->width ? c->xhot : 0;
            image.hotY = c->yhot < c->height ? c->yhot : 0;
            image.serial = c->cursor_serial;
            const size_t count = size_t(c->width) * size_t(c->height);
            image.pixels.resize(count);
            // XFixes hands out one pixel per unsigned long.
            for (size_t i = 0; i < count; ++i)
                image.pixels[i] = uint32_t(c->pixels[i]);
        }
        XFree(c);
        return ok;
    }

    // The theme's images of named shapes need the cursor library, which is
    // not used yet.
    bool standardCursor(StandardCursor, CursorImage&) override { return false; }

private:
    std::shared_ptr<X11Display> m_x;
};

} // namespace

std::unique_ptr<ScreenCursor> makeX11ScreenCursor() {
    std::shared_ptr<X11Display> x = X11Display::shared();
    if (!x)
        return nullptr;
    auto lock = x->lock();
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(x->display(), &eventBase, &errorBase))
        return nullptr;
    lock.unlock();
    return std::make_unique<X11ScreenCursor>(std::move(x));
}

} // namespace sc
