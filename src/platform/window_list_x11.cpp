// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_list.h"
#include "platform/x11_display.h"
#include "platform/x11_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <optional>

namespace sc {

namespace {

// Deeper window trees than this are not searched for a client window.
constexpr int kMaxDepth = 8;

// Reads a property of format 32 (CARDINAL, WINDOW, ATOM lists).
std::vector<unsigned long> longsProperty(Display* dpy, Window window, Atom property, Atom type,
                                         long maxCount = 4096) {
    // Stays empty when the property is missing, has another type or cannot be read, so callers
    // treat these cases alike.
    std::vector<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so maxCount is the number of values; a longer list is cut
    // there without an error.
    if (XGetWindowProperty(dpy, window, property, 0, maxCount, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data) {
        // The call also succeeds when the property has another type, so success alone does not
        // prove that the data can be read as longs.
        if (format == 32 && actualType == type) {
            // Format 32 data comes as an array of long, whatever its width.
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        XFree(data);
    }
    return values;
}

// Asks for zero bytes of any type, so just the description of the property comes back; an actual
// type of None means that the window does not have it.
bool hasProperty(Display* dpy, Window window, Atom property) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(dpy, window, property, 0, 0, False, AnyPropertyType,
                                       &actualType, &format, &count, &after, &data) == Success;
    // Xlib can allocate a buffer even for zero bytes of data, so it has to be freed here too.
    if (data)
        XFree(data);
    return ok && actualType != None;
}

// Answers from the properties the window manager keeps and, where they are missing, from the
// window tree itself. Each public query takes the display lock first and then sets an error trap,
// so the trap ends before the lock is released. The private helpers take neither and must be
// called with both in place.
class X11WindowList final : public WindowList {
public:
    explicit X11WindowList(std::shared_ptr<X11Display> x) : m_x(std::move(x)) {
        Display* dpy = m_x->display();
        auto lock = m_x->lock();
        // The position in this list is the only link between a name and its member: the
        // assignments below must follow the same order and number.
        const char* names[] = {"_NET_ACTIVE_WINDOW",
                               "_NET_CLIENT_LIST_STACKING",
                               "_NET_CLIENT_LIST",
                               "_NET_FRAME_EXTENTS",
                               "_GTK_FRAME_EXTENTS",
                               "_NET_WM_NAME",
                               "UTF8_STRING",
                               "_NET_WM_PID",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN",
                               "_NET_WM_STATE_MAXIMIZED_VERT",
                               "_NET_WM_STATE_MAXIMIZED_HORZ",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_DESKTOP",
                               "_NET_WM_WINDOW_TYPE_DOCK",
                               "WM_STATE",
                               "_NET_WORKAREA",
                               "_NET_CURRENT_DESKTOP"};
        Atom atoms[std::size(names)];
        // One request fetches all the atoms. False creates names that the server does not know
        // yet, so a window manager started later uses the same atoms.
        XInternAtoms(dpy, const_cast<char**>(names), int(std::size(names)), False, atoms);
        Atom* a = atoms;
        m_active = *a++;
        m_clientListStacking = *a++;
        m_clientList = *a++;
        m_frameExtents = *a++;
        m_gtkFrameExtents = *a++;
        m_wmName = *a++;
        m_utf8 = *a++;
        m_wmPid = *a++;
        m_wmState = *a++;
        m_stateHidden = *a++;
        m_stateMaxVert = *a++;
        m_stateMaxHorz = *a++;
        m_windowType = *a++;
        m_typeDesktop = *a++;
        m_typeDock = *a++;
        m_icccmState = *a++;
        m_workArea = *a++;
        m_currentDesktop = *a++;
    }

    NativeWindow activeWindow() override {
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        X11ErrorTrap trap(dpy);
        // The window manager sets this only once some window was activated.
        const auto active = longsProperty(dpy, root(), m_active, XA_WINDOW, 1);
        // A value of None means that no window is active, so the input focus is asked as well.
        if (!active.empty() && active[0] != None)
            return active[0];
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        // None and PointerRoot are special focus values, not windows that could be looked up.
        if (focus == None || focus == PointerRoot || focus == root())
            return 0;
        // The focus often sits on a child inside the application's window, so the search climbs
        // from there.
        const Window top = topLevelOf(dpy, focus);
        return trap.sync() == 0 ? top : 0;
    }

    std::vector<NativeWindow> topLevelWindows() override {
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        X11ErrorTrap trap(dpy);
        std::vector<NativeWindow> windows;
        // The stacking list comes first because it runs from bottom to top; the plain client list
        // is in the order in which the windows were first mapped and serves as a substitute.
        for (Atom list : {m_clientListStacking, m_clientList}) {
            const auto clients = longsProperty(dpy, root(), list, XA_WINDOW);
            if (!clients.empty()) {
                windows.assign(clients.begin(), clients.end());
                return windows;
            }
        }
        // No window manager that keeps the lists: the children of the root,
        // bottom to top, each resolved to the window of its application.
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, root(), &rootReturn, &parent, &children, &count))
            return windows;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Override-redirect windows are menus, tool tips and the like, which bypass the window
            // manager, and InputOnly windows show nothing. A child that has vanished is skipped as
            // well.
            if (!XGetWindowAttributes(dpy, children[i], &attributes) ||
                attributes.override_redirect || attributes.c_class == InputOnly)
                continue;
            // A child without WM_STATE anywhere in the searched levels stands for itself.
            windows.push_back(clientOf(dpy, children[i], 0).value_or(children[i]));
        }
        if (children)
            XFree(children);
        trap.sync();
        return windows;
    }

    bool windowInfo(NativeWindow window, WindowInfo& info) override {
        if (window == 0)
            return false;
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        X11ErrorTrap trap(dpy);
        // Collected in a local copy, so the caller's info stays unchanged when any step fails.
        WindowInfo result;
        result.window = window;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, window, &attributes) || trap.sync() != 0)
            return false;
        if (!frameLocked(dpy, window, attributes, result.frame))
            return false;
        result.title = titleOf(dpy, window);
        const auto pid = longsProperty(dpy, window, m_wmPid, XA_CARDINAL, 1);
        result.processId = pid.empty() ? 0 : int64_t(pid[0]);

        // WM_STATE is both the name of the property and its type, hence the same atom twice. Its
        // first value is the state.
        const auto icccm = longsProperty(dpy, window, m_icccmState, m_icccmState, 1);
        const bool iconic = !icccm.empty() && icccm[0] == IconicState;
        bool hidden = false, maxVert = false, maxHorz = false;
        for (unsigned long state : longsProperty(dpy, window, m_wmState, XA_ATOM)) {
            hidden |= state == m_stateHidden;
            maxVert |= state == m_stateMaxVert;
            maxHorz |= state == m_stateMaxHorz;
        }
        // Either sign is enough: the older WM_STATE says iconic, the newer _NET_WM_STATE says
        // hidden.
        result.minimized = iconic || hidden;
        // A window stretched in one direction only does not count as maximised.
        result.maximized = maxVert && maxHorz;
        // Window managers commonly unmap minimised windows, so the map state alone would report
        // those as not visible.
        result.visible = attributes.map_state == IsViewable || result.minimized;
        for (unsigned long type : longsProperty(dpy, window, m_windowType, XA_ATOM))
            result.desktopShell |= type == m_typeDesktop || type == m_typeDock;
        // The window can vanish between the reads above, which would leave empty properties that
        // look like real answers.
        if (trap.sync() != 0)
            return false;
        info = std::move(result);
        return true;
    }

    bool windowFrameRect(NativeWindow window, QRect& frame) override {
        if (window == 0)
            return false;
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        X11ErrorTrap trap(dpy);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, window, &attributes) || trap.sync() != 0)
            return false;
        // The caller's rectangle is written only after the last error check.
        QRect result;
        if (!frameLocked(dpy, window, attributes, result) || trap.sync() != 0)
            return false;
        frame = result;
        return true;
    }

    NativeWindow windowAt(QPoint point) override {
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        X11ErrorTrap trap(dpy);
        // The children of the root in stacking order hold every window on
        // the screen, also the unmanaged ones (menus, tool tips, panels that
        // bypass the window manager).
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, root(), &rootReturn, &parent, &children, &count))
            return 0;
        Window found = 0;
        // XQueryTree lists the children from bottom to top, so counting down meets the topmost
        // window first.
        for (unsigned int i = count; i-- > 0 && !found;) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(dpy, children[i], &attributes) ||
                attributes.map_state != IsViewable || attributes.c_class == InputOnly)
                continue;
            const int border = attributes.border_width;
            // The position is the outer corner of the border, while width and height leave the
            // border out: 800 wide with a border of 2 covers 804 pixels.
            const QRect outer(attributes.x, attributes.y, attributes.width + 2 * border,
                              attributes.height + 2 * border);
            if (!outer.contains(point))
                continue;
            // The child of the root is often the window manager's frame; the caller gets the
            // application's window inside it, or the child itself when none is found, as for a
            // menu.
            const Window client = clientOf(dpy, children[i], 0).value_or(children[i]);
            // A point in the shadow a window draws around itself is not on it.
            XWindowAttributes clientAttributes;
            QRect frame;
            if (client != children[i] && XGetWindowAttributes(dpy, client, &clientAttributes) &&
                frameLocked(dpy, client, clientAttributes, frame) && !frame.contains(point))
                continue;
            found = client;
        }
        if (children)
            XFree(children);
        return trap.sync() == 0 ? found : 0;
    }

    QRect workArea() override {
        auto lock = m_x->lock();
        Display* dpy = m_x->display();
        X11ErrorTrap trap(dpy);
        const auto current = longsProperty(dpy, root(), m_currentDesktop, XA_CARDINAL, 1);
        const auto areas = longsProperty(dpy, root(), m_workArea, XA_CARDINAL);
        // Without a current desktop the first one is taken.
        const size_t desktop = current.empty() ? 0 : current[0];
        // The property holds x, y, width and height for each desktop in turn. Desktop 2 uses the
        // values 8 to 11, so at least 12 must be there; a shorter list leads to the fallback
        // below.
        if (areas.size() >= 4 * (desktop + 1)) {
            const unsigned long* a = &areas[4 * desktop];
            return QRect(int(long(a[0])), int(long(a[1])), int(a[2]), int(a[3]));
        }
        // Without a usable work area the whole root window is returned, panels included.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, root(), &attributes) || trap.sync() != 0)
            return QRect();
        return QRect(0, 0, attributes.width, attributes.height);
    }

private:
    Window root() const { return DefaultRootWindow(m_x->display()); }

    // The client area in root coordinates, grown by the decorations the
    // window manager draws around it and shrunk by the shadow margins a
    // window that draws its own decorations declares.
    bool frameLocked(Display* dpy, Window window, const XWindowAttributes& attributes,
                     QRect& frame) {
        int x = 0, y = 0;
        Window child;
        // The position in attributes is relative to the parent, which is the frame once the window
        // manager has wrapped the window, so the origin is translated to root coordinates instead.
        if (!XTranslateCoordinates(dpy, window, root(), 0, 0, &x, &y, &child))
            return false;
        const int border = attributes.border_width;
        // The translated origin lies inside the window's own border, so the border is added on all
        // sides.
        QRect rect(x - border, y - border, attributes.width + 2 * border,
                   attributes.height + 2 * border);
        const auto wm = longsProperty(dpy, window, m_frameExtents, XA_CARDINAL, 4);
        // A client of 800x600 at (100,130) without a border and with extents 4, 4, 30, 4 gets a
        // frame of 808x634 at (96,100).
        if (wm.size() == 4) // left, right, top, bottom
            rect.adjust(-int(wm[0]), -int(wm[2]), int(wm[1]), int(wm[3]));
        const auto gtk = longsProperty(dpy, window, m_gtkFrameExtents, XA_CARDINAL, 4);
        // Margins that would use up the whole width or height are ignored, so the rectangle cannot
        // turn empty or inverted. Margins of 26 left and right shrink a width of 852 to 800.
        if (gtk.size() == 4 && int(gtk[0] + gtk[1]) < rect.width() &&
            int(gtk[2] + gtk[3]) < rect.height())
            rect.adjust(int(gtk[0]), int(gtk[2]), -int(gtk[1]), -int(gtk[3]));
        frame = rect;
        return true;
    }

    // Prefers the UTF-8 title in _NET_WM_NAME and turns to the older WM_NAME, which may be in
    // another encoding, when that is missing or empty.
    QString titleOf(Display* dpy, Window window) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QString title;
        // The length is in units of four bytes, so up to 4096 bytes of the title are read.
        if (XGetWindowProperty(dpy, window, m_wmName, 0, 1024, False, m_utf8, &actualType, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (actualType == m_utf8 && format == 8)
                title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
            XFree(data);
        }
        if (!title.isEmpty())
            return title;
        XTextProperty text{};
        if (XGetWMName(dpy, window, &text) && text.value) {
            char** list = nullptr;
            int items = 0;
            // Negative results are errors, while a positive one counts characters that could not
            // be converted and still delivers a list, hence the comparison with >=. Only the first
            // string is used.
            if (Xutf8TextPropertyToTextList(dpy, &text, &list, &items) >= Success && list &&
                items > 0)
                title = QString::fromUtf8(list[0]);
            if (list)
                XFreeStringList(list);
            XFree(text.value);
        }
        return title;
    }

    // The window under top that carries WM_STATE (the application's own
    // window inside the frame the window manager put around it).
    std::optional<Window> clientOf(Display* dpy, Window top, int depth) {
        // Tested before descending, so a window that carries WM_STATE itself is returned at once
        // and its children are not searched.
        if (hasProperty(dpy, top, m_icccmState))
            return top;
        // Callers start at depth 0, so windows at depth 8 are still tested but their children are
        // not.
        if (depth >= kMaxDepth)
            return std::nullopt;
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, top, &rootReturn, &parent, &children, &count))
            return std::nullopt;
        std::optional<Window> found;
        // Searches depth first from the topmost child down and stops at the first match.
        for (unsigned int i = count; i-- > 0 && !found;)
            found = clientOf(dpy, children[i], depth + 1);
        if (children)
            XFree(children);
        return found;
    }

    // The application window holding window: the nearest ancestor with
    // WM_STATE, else the ancestor just below the root.
    Window topLevelOf(Display* dpy, Window window) {
        Window current = window;
        // The limit ends the climb even if the tree changes meanwhile. Starting at the root gives
        // 0, because its parent is None.
        for (int depth = 0; depth < 64 && current != None; ++depth) {
            if (hasProperty(dpy, current, m_icccmState))
                return current;
            Window rootReturn, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(dpy, current, &rootReturn, &parent, &children, &count))
                return 0;
            // The query returns the children along with the parent; they are not needed here but
            // must be freed before any return.
            if (children)
                XFree(children);
            // No WM_STATE was met on the way up, so the window directly below the root stands for
            // the application.
            if (parent == rootReturn)
                return current;
            current = parent;
        }
        return 0;
    }

    // Shared ownership keeps the display object alive as long as this list exists.
    std::shared_ptr<X11Display> m_x;
    // Set once in the constructor and only read afterwards.
    Atom m_active, m_clientListStacking, m_clientList, m_frameExtents, m_gtkFrameExtents;
    Atom m_wmName, m_utf8, m_wmPid, m_wmState, m_stateHidden, m_stateMaxVert, m_stateMaxHorz;
    Atom m_windowType, m_typeDesktop, m_typeDock, m_icccmState, m_workArea, m_currentDesktop;
};

} // namespace

std::unique_ptr<WindowList> makeX11WindowList() {
    std::shared_ptr<X11Display> x = X11Display::shared();
    if (!x)
        return nullptr;
    return std::make_unique<X11WindowList>(std::move(x));
}

} // namespace sc
