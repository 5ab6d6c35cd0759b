// SPDX-License-Identifier: GPL-3.0-or-later
// libatspi pulls in GLib, whose headers must come before any Qt header.
#include <atspi/atspi.h>

#include "platform/accessibility.h"
#include "platform/foreign_caret.h"
#include "platform/window_list.h"
#include "platform/x11_display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace sc {

namespace {

// Limits of one call to an application, and of the first connection.
constexpr int kCallTimeoutMs = 250;
constexpr int kStartupTimeoutMs = 1000;
// Element trees deeper than this are not followed.
constexpr int kMaxDepth = 64;
// Elements visited at most while looking for the focused one.
constexpr int kMaxFocusSearch = 4000;
// How long the take-shot recorder waits for the caret.
constexpr int kCaretTimeoutMs = 300;

// One row of the role table; several AT-SPI roles may share one stored number.
struct RoleMapping {
    AtspiRole atspi;
    int role;
};

// Searched from the top by roleFromAtspi. A role without a row becomes role::Client, which is why
// the unknown kinds are listed explicitly with NoRole.
constexpr RoleMapping kRoles[] = {
    {ATSPI_ROLE_INVALID, role::NoRole},
    {ATSPI_ROLE_UNKNOWN, role::NoRole},
    {ATSPI_ROLE_REDUNDANT_OBJECT, role::NoRole},
    {ATSPI_ROLE_EXTENDED, role::NoRole},
    {ATSPI_ROLE_TITLE_BAR, role::TitleBar},
    {ATSPI_ROLE_MENU_BAR, role::MenuBar},
    {ATSPI_ROLE_SCROLL_BAR, role::ScrollBar},
    {ATSPI_ROLE_ALERT, role::Alert},
    {ATSPI_ROLE_NOTIFICATION, role::Alert},
    {ATSPI_ROLE_FRAME, role::Window},
    {ATSPI_ROLE_WINDOW, role::Window},
    {ATSPI_ROLE_POPUP_MENU, role::MenuPopup},
    {ATSPI_ROLE_MENU, role::MenuItem},
    {ATSPI_ROLE_MENU_ITEM, role::MenuItem},
    {ATSPI_ROLE_CHECK_MENU_ITEM, role::MenuItem},
    {ATSPI_ROLE_RADIO_MENU_ITEM, role::MenuItem},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, role::MenuItem},
    {ATSPI_ROLE_TOOL_TIP, role::ToolTip},
    {ATSPI_ROLE_APPLICATION, role::Application},
    {ATSPI_ROLE_DOCUMENT_FRAME, role::Document},
    {ATSPI_ROLE_DOCUMENT_TEXT, role::Document},
    {ATSPI_ROLE_DOCUMENT_WEB, role::Document},
    {ATSPI_ROLE_DOCUMENT_EMAIL, role::Document},
    {ATSPI_ROLE_DOCUMENT_SPREADSHEET, role::Document},
    {ATSPI_ROLE_DOCUMENT_PRESENTATION, role::Document},
    {ATSPI_ROLE_PANEL, role::Pane},
    {ATSPI_ROLE_SCROLL_PANE, role::Pane},
    {ATSPI_ROLE_SPLIT_PANE, role::Pane},
    {ATSPI_ROLE_LAYERED_PANE, role::Pane},
    {ATSPI_ROLE_ROOT_PANE, role::Pane},
    {ATSPI_ROLE_GLASS_PANE, role::Pane},
    {ATSPI_ROLE_OPTION_PANE, role::Pane},
    {ATSPI_ROLE_DIRECTORY_PANE, role::Pane},
    {ATSPI_ROLE_VIEWPORT, role::Pane},
    {ATSPI_ROLE_INTERNAL_FRAME, role::Pane},
    {ATSPI_ROLE_CHART, role::Chart},
    {ATSPI_ROLE_DIALOG, role::Dialog},
    {ATSPI_ROLE_FILE_CHOOSER, role::Dialog},
    {ATSPI_ROLE_COLOR_CHOOSER, role::Dialog},
    {ATSPI_ROLE_FONT_CHOOSER, role::Dialog},
    {ATSPI_ROLE_GROUPING, role::Grouping},
    {ATSPI_ROLE_SEPARATOR, role::Separator},
    {ATSPI_ROLE_TOOL_BAR, role::ToolBar},
    {ATSPI_ROLE_STATUS_BAR, role::StatusBar},
    {ATSPI_ROLE_TABLE, role::Table},
    {ATSPI_ROLE_COLUMN_HEADER, role::ColumnHeader},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, role::ColumnHeader},
    {ATSPI_ROLE_ROW_HEADER, role::RowHeader},
    {ATSPI_ROLE_TABLE_ROW_HEADER, role::RowHeader},
    {ATSPI_ROLE_TABLE_ROW, role::Row},
    {ATSPI_ROLE_TABLE_CELL, role::Cell},
    {ATSPI_ROLE_LINK, role::Link},
    {ATSPI_ROLE_LIST, role::List},
    {ATSPI_ROLE_LIST_BOX, role::List},
    {ATSPI_ROLE_LIST_ITEM, role::ListItem},
    {ATSPI_ROLE_TREE, role::Outline},
    {ATSPI_ROLE_TREE_TABLE, role::Outline},
    {ATSPI_ROLE_TREE_ITEM, role::OutlineItem},
    {ATSPI_ROLE_PAGE_TAB, role::PageTab},
    {ATSPI_ROLE_PAGE_TAB_LIST, role::PageTabList},
    {ATSPI_ROLE_IMAGE, role::Graphic},
    {ATSPI_ROLE_ICON, role::Graphic},
    {ATSPI_ROLE_DESKTOP_ICON, role::Graphic},
    {ATSPI_ROLE_IMAGE_MAP, role::Graphic},
    {ATSPI_ROLE_LABEL, role::StaticText},
    {ATSPI_ROLE_STATIC, role::StaticText},
    {ATSPI_ROLE_CAPTION, role::StaticText},
    {ATSPI_ROLE_HEADING, role::StaticText},
    {ATSPI_ROLE_ACCELERATOR_LABEL, role::StaticText},
    {ATSPI_ROLE_TEXT, role::Text},
    {ATSPI_ROLE_ENTRY, role::Text},
    {ATSPI_ROLE_PASSWORD_TEXT, role::Text},
    {ATSPI_ROLE_PARAGRAPH, role::Text},
    {ATSPI_ROLE_TERMINAL, role::Text},
    {ATSPI_ROLE_EDITBAR, role::Text},
    {ATSPI_ROLE_DATE_EDITOR, role::Text},
    {ATSPI_ROLE_PUSH_BUTTON, role::PushButton},
    {ATSPI_ROLE_TOGGLE_BUTTON, role::PushButton},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, role::ButtonMenu},
    {ATSPI_ROLE_CHECK_BOX, role::CheckButton},
    {ATSPI_ROLE_RADIO_BUTTON, role::RadioButton},
    {ATSPI_ROLE_COMBO_BOX, role::ComboBox},
    {ATSPI_ROLE_PROGRESS_BAR, role::ProgressBar},
    {ATSPI_ROLE_LEVEL_BAR, role::ProgressBar},
    {ATSPI_ROLE_DIAL, role::Dial},
    {ATSPI_ROLE_SLIDER, role::Slider},
    {ATSPI_ROLE_SPIN_BUTTON, role::SpinButton},
    {ATSPI_ROLE_ANIMATION, role::Animation},
};

// Shifting a 64-bit value by 64 or more is undefined, so a type beyond the mask counts as not set.
bool has(uint64_t states, AtspiStateType type) {
    const unsigned bit = static_cast<unsigned>(type);
    return bit < 64 && (states >> bit) & 1;
}

// Narrower than the set of roles mapped to role::Text: a paragraph, for one, is not treated as an
// input field when stateFromAtspi derives the read-only bit.
bool isTextRole(int atspiRole) {
    return atspiRole == ATSPI_ROLE_TEXT || atspiRole == ATSPI_ROLE_ENTRY ||
           atspiRole == ATSPI_ROLE_PASSWORD_TEXT || atspiRole == ATSPI_ROLE_TERMINAL;
}

// GLib expects the error pointer to be null when it is passed in, so a variable used for several
// calls must go through here after each of them.
void clearError(GError*& error) {
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
}

// Owns one GObject reference.
template <typename T> class Ref {
public:
    // Takes over the caller's reference without adding one. Wrapping a borrowed pointer would
    // therefore release it once too often.
    explicit Ref(T* object = nullptr) : m_object(object) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // The source is emptied, so that the reference is released by one owner alone.
    Ref(Ref&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    Ref& operator=(Ref&& other) noexcept {
        // Without this test, moving an object onto itself would release the reference and then
        // keep the dead pointer.
        if (this != &other) {
            reset();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() {
        if (m_object)
            g_object_unref(m_object);
        m_object = nullptr;
    }

private:
    T* m_object;
};

// Packs the state set into one number, bit n standing for AtspiStateType n: ATSPI_STATE_ACTIVE,
// value 1, sets 0x2. If the set cannot be read the result is 0, which stateFromAtspi turns into
// unavailable and invisible.
uint64_t stateBits(AtspiAccessible* accessible) {
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(accessible));
    uint64_t bits = 0;
    if (!set)
        return bits;
    GArray* states = atspi_state_set_get_states(set.get());
    if (!states)
        return bits;
    for (guint i = 0; i < states->len; ++i) {
        const int type = g_array_index(states, AtspiStateType, i);
        if (type >= 0 && type < 64)
            bits |= uint64_t(1) << type;
    }
    // TRUE frees the elements together with the array.
    g_array_free(states, TRUE);
    return bits;
}

// True when an accessibility bus can be found without starting anything:
// an unguarded first call would have D-Bus launch a session bus of its own.
bool accessibilityBusReachable() {
    // Either variable is enough; its address is not tried here.
    if (std::getenv("AT_SPI_BUS_ADDRESS") || std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::error_code error;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // missing.
        if (std::filesystem::exists(std::filesystem::path(runtime) / "bus", error))
            return true;
    }
    std::shared_ptr<X11Display> x = X11Display::shared();
    if (!x)
        return false;
    // Held until the function returns, so the Xlib calls below run under the lock of the shared
    // display.
    auto lock = x->lock();
    Display* dpy = x->display();
    // True asks for an existing atom without creating one; None means that nobody has used the
    // name on this display.
    const Atom bus = XInternAtom(dpy, "AT_SPI_BUS", True);
    if (bus == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Zero length is requested because only the property's existence matters; for a missing
    // property the type stays None.
    const bool found =
        XGetWindowProperty(dpy, DefaultRootWindow(dpy), bus, 0, 0, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        type != None;
    // Xlib allocates a buffer even for a property of zero length, so it has to be freed although
    // nothing was read.
    if (data)
        XFree(data);
    return found;
}

// All AT-SPI calls of the process run on one worker thread: the library is
// not thread-safe and cannot be started twice, and an application that hangs
// then only holds the worker.
class AtspiWorker {
public:
    // The worker thread starts with the first query, not with the creation of the reader objects.
    static AtspiWorker& instance() {
        static AtspiWorker worker;
        return worker;
    }

    // The flag is set under the mutex so that run() cannot miss it between testing its condition
    // and going to sleep. The join waits for a query in progress, as run() looks at the flag only
    // between queries.
    ~AtspiWorker() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // The answer is gathered in a local object and copied out on success alone, which keeps the
    // promise that a failed query leaves the element untouched.
    bool elementAt(QPoint point, AccessibleElement& element, int timeoutMs) {
        Answer answer;
        if (!ask(Request::Element, point, timeoutMs, answer))
            return false;
        element = answer.element;
        return true;
    }

    bool caretPosition(QPoint& position, int timeoutMs) {
        Answer answer;
        if (!ask(Request::Caret, QPoint(), timeoutMs, answer))
            return false;
        position = answer.caret;
        return true;
    }

private:
    enum class Request { Element, Caret };
    struct Answer {
        bool found = false;
        AccessibleElement element;
        QPoint caret;
    };

    // The window list is made first so that it outlives the worker.
    AtspiWorker() : m_windows(windowList()), m_thread([this] { run(); }) {}

    // Hands one request to the worker and waits for its answer. A single deadline covers both
    // waits: of 300 ms, a caller that queued for 100 ms behind another has 200 ms left. The caller
    // mutex is taken before m_mutex and held to the end, so there is one request at a time, while
    // the worker needs m_mutex alone.
    bool ask(Request kind, QPoint point, int timeoutMs, Answer& answer) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock callers(m_callerMutex, std::defer_lock);
        if (!callers.try_lock_until(deadline))
            return false;
        std::unique_lock lock(m_mutex);
        // A query that timed out may still be waiting for its application.
        if (m_busy)
            return false;
        // The serial ties an answer to its request. If request 7 times out and is answered later,
        // the next caller waits for 8 and cannot take the old result for its own.
        const uint64_t serial = ++m_requested;
        m_kind = kind;
        m_point = point;
        // Cleared by the worker, not by the caller. After a timeout it stays set until the slow
        // query ends, and new callers fail at once instead of queueing behind it.
        m_busy = true;
        m_wake.notify_all();
        // The condition variable serves both directions, so a wake-up alone proves nothing; the
        // serial decides.
        if (!m_wake.wait_until(lock, deadline, [&] { return m_answered == serial; }))
            return false;
        if (!m_result.found)
            return false;
        answer = m_result;
        return true;
    }

    // The worker's loop. It holds the mutex except while a query runs.
    void run() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [&] { return m_stop || m_requested != m_answered; });
            if (m_stop)
                break;
            // The request is copied while the lock is held, since the query itself runs without
            // it.
            const uint64_t serial = m_requested;
            const Request kind = m_kind;
            const QPoint point = m_point;
            // Unlocked during the query so that the waiting caller can give up at its deadline and
            // others can see m_busy.
            lock.unlock();
            Answer answer;
            answer.found =
                kind == Request::Element ? query(point, answer.element) : queryCaret(answer.caret);
            lock.lock();
            // Result, serial and busy flag change under one lock, so a caller that sees its serial
            // also sees the matching result.
            m_result = std::move(answer);
            m_answered = serial;
            m_busy = false;
            m_wake.notify_all();
        }
    }

    // Runs on the worker thread before each query. A failure is not remembered, so a bus that
    // appears later is found by the next query; success is kept for good.
    bool ensureInitialised() {
        if (m_initialised)
            return true;
        if (!accessibilityBusReachable())
            return false;
        // atspi_init returns 0 on success and 1 when the library was already started; larger
        // values are errors.
        if (atspi_init() > 1)
            return false;
        // The library's connection is served from a context of this thread,
        // never from the one the program's event loop runs.
        m_context = g_main_context_new();
        atspi_set_main_context(m_context);
        atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
        m_initialised = true;
        return true;
    }

    // Goes from the top window at the point to its process, from there to that application's
    // accessible window, and down to the deepest element, which describe() reads.
    bool query(QPoint point, AccessibleElement& element) {
        if (!ensureInitialised())
            return false;
        // Drop what the bus told us meanwhile; its change events are not read.
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        // The application whose window is on top at the point, when known.
        int64_t topPid = 0;
        if (const NativeWindow top = m_windows.windowAt(point)) {
            WindowInfo info;
            if (m_windows.windowInfo(top, info))
                topPid = info.processId;
        }
        const int64_t ownPid = getpid();
        // Fails outright when one of our own windows is on top; searching on would report a window
        // hidden beneath it.
        if (topPid == ownPid)
            return false;

        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop)
            return false;
        // Makes the library ask the applications again instead of answering from what it kept of
        // an earlier query.
        atspi_accessible_clear_cache(desktop.get());
        Ref<AtspiAccessible> window = findWindow(desktop.get(), point, topPid, ownPid);
        // No accessible window of the expected process holds the point, so the search is repeated
        // with pid 0, which admits any application but our own.
        if (!window && topPid != 0)
            window = findWindow(desktop.get(), point, 0, ownPid);
        if (!window)
            return false;
        Ref<AtspiAccessible> target = deepestAt(std::move(window), point);
        return describe(target.get(), element);
    }

    // The caret of the focused text of the foreground application: the top
    // left of the character at the caret offset, or the right edge of the
    // last character when the caret stands after it.
    bool queryCaret(QPoint& caret) {
        if (!ensureInitialised())
            return false;
        // Works off messages that have piled up since the last query, without waiting for new
        // ones.
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        int64_t activePid = 0;
        // When the active window or its process is not known, activePid stays 0 and findFocused
        // looks through all other applications.
        if (const NativeWindow active = m_windows.activeWindow()) {
            WindowInfo info;
            if (m_windows.windowInfo(active, info))
                activePid = info.processId;
        }
        const int64_t ownPid = getpid();
        if (activePid == ownPid)
            return false;
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop)
            return false;
        atspi_accessible_clear_cache(desktop.get());
        Ref<AtspiAccessible> focused = findFocused(desktop.get(), activePid, ownPid);
        if (!focused)
            return false;
        // An element without the text interface has no caret to report.
        Ref<AtspiText> text(atspi_accessible_get_text_iface(focused.get()));
        if (!text)
            return false;
        GError* error = nullptr;
        const gint offset = atspi_text_get_caret_offset(text.get(), &error);
        if (error || offset < 0) {
            clearError(error);
            return false;
        }
        // A failure here is not fatal: the attempts below that find no usable character box lead
        // on to the box of the whole field.
        const gint count = atspi_text_get_character_count(text.get(), &error);
        clearError(error);
        // Fetches the screen box of one character. A box without width and height is refused as
        // unknown, while one with a zero width, as a line break may have, still gives a position.
        auto extentsOf = [&](gint at, QRect& r) {
            AtspiRect* e =
                atspi_text_get_character_extents(text.get(), at, ATSPI_COORD_TYPE_SCREEN, &error);
            clearError(error);
            if (!e)
                return false;
            r = QRect(e->x, e->y, e->width, e->height);
            g_free(e);
            return r.width() > 0 || r.height() > 0;
        };
        QRect r;
        // In "abc" an offset of 1 gives the left edge of "b". An offset of 3 has no character of
        // its own and takes the next branch.
        if (offset < count && extentsOf(offset, r)) {
            caret = r.topLeft();
            return true;
        }
        if (offset > 0 && extentsOf(offset - 1, r)) {
            // Adds the width itself because QRect::right() lies one pixel further left: x = 40 and
            // width 8 give 48, not 47.
            caret = QPoint(r.x() + r.width(), r.y());
            return true;
        }
        // An empty field: the caret stands at the start of its box.
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(focused.get()));
        if (!component)
            return false;
        AtspiRect* box =
            atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
        clearError(error);
        if (!box)
            return false;
        // Stricter than for a character: a field must have both width and height for its corner to
        // count.
        const bool found = box->width > 0 && box->height > 0;
        if (found)
            caret = QPoint(box->x, box->y);
        g_free(box);
        return found;
    }

    // The focused element in the active window of the application with
    // process pid (of any application but our own when pid is 0).
    Ref<AtspiAccessible> findFocused(AtspiAccessible* desktop, int64_t pid, int64_t ownPid) {
        GError* error = nullptr;
        const gint apps = atspi_accessible_get_child_count(desktop, &error);
        clearError(error);
        for (gint i = 0; i < apps; ++i) {
            Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop, i, &error));
            clearError(error);
            if (!app)
                continue;
            const int64_t appPid = atspi_accessible_get_process_id(app.get(), &error);
            // Without a process id our own windows could not be told apart, so the application is
            // passed over.
            if (error) {
                clearError(error);
                continue;
            }
            if (appPid == ownPid || (pid != 0 && appPid != pid))
                continue;
            const gint windows = atspi_accessible_get_child_count(app.get(), &error);
            clearError(error);
            for (gint w = 0; w < windows; ++w) {
                Ref<AtspiAccessible> window(
                    atspi_accessible_get_child_at_index(app.get(), w, &error));
                clearError(error);
                // Focus is looked for in active windows alone, since an element in another window
                // may also be marked as focused.
                if (!window || !has(stateBits(window.get()), ATSPI_STATE_ACTIVE))
                    continue;
                // Every window gets the full allowance, so a large one cannot use up the share of
                // the next.
                int budget = kMaxFocusSearch;
                if (Ref<AtspiAccessible> found = focusedBelow(std::move(window), 0, budget))
                    return found;
            }
        }
        return Ref<AtspiAccessible>();
    }

    // Depth first through the showing elements, at most `budget` of them.
    Ref<AtspiAccessible> focusedBelow(Ref<AtspiAccessible> node, int depth, int& budget) {
        // The counter is shared by the whole recursion, so it limits the elements of a window and
        // not those of one branch. Each visit costs calls to the other application, which is why
        // both size and depth are bounded.
        if (--budget < 0 || depth > kMaxDepth)
            return Ref<AtspiAccessible>();
        const uint64_t states = stateBits(node.get());
        // Tested before the visibility check, so a focused element is accepted even when it is not
        // marked as showing.
        if (has(states, ATSPI_STATE_FOCUSED))
            return node;
        // A hidden element ends its branch. The window itself, at depth 0, is exempt, as it was
        // chosen for being active.
        if (depth > 0 && !has(states, ATSPI_STATE_SHOWING))
            return Ref<AtspiAccessible>();
        GError* error = nullptr;
        const gint children = atspi_accessible_get_child_count(node.get(), &error);
        clearError(error);
        // Testing the budget here also saves fetching children that could no longer be visited.
        for (gint c = 0; c < children && budget > 0; ++c) {
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(node.get(), c, &error));
            clearError(error);
            if (!child)
                continue;
            if (Ref<AtspiAccessible> found = focusedBelow(std::move(child), depth + 1, budget))
                return found;
        }
        return Ref<AtspiAccessible>();
    }

    // The showing top-level window holding the point among the windows of
    // the applications with process pid (any but our own when pid is 0); an
    // active window wins over the others.
    Ref<AtspiAccessible> findWindow(AtspiAccessible* desktop, QPoint point, int64_t pid,
                                    int64_t ownPid) {
        GError* error = nullptr;
        const gint apps = atspi_accessible_get_child_count(desktop, &error);
        clearError(error);
        // The first inactive window that fits, kept while the search goes on for an active one.
        Ref<AtspiAccessible> best;
        for (gint i = 0; i < apps; ++i) {
            Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop, i, &error));
            clearError(error);
            if (!app)
                continue;
            const int64_t appPid = atspi_accessible_get_process_id(app.get(), &error);
            if (error) {
                clearError(error);
                continue;
            }
            if (appPid == ownPid || (pid != 0 && appPid != pid))
                continue;
            const gint windows = atspi_accessible_get_child_count(app.get(), &error);
            clearError(error);
            for (gint w = 0; w < windows; ++w) {
                Ref<AtspiAccessible> window(
                    atspi_accessible_get_child_at_index(app.get(), w, &error));
                clearError(error);
                if (!window)
                    continue;
                // Read once and used for both the showing and the active test, as each read is a
                // call to the application.
                const uint64_t states = stateBits(window.get());
                if (!has(states, ATSPI_STATE_SHOWING))
                    continue;
                Ref<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
                if (!component)
                    continue;
                const bool inside = atspi_component_contains(component.get(), point.x(), point.y(),
                                                             ATSPI_COORD_TYPE_SCREEN, &error);
                clearError(error);
                if (!inside)
                    continue;
                // Ends the search at once, even if an inactive match was found earlier.
                if (has(states, ATSPI_STATE_ACTIVE))
                    return window;
                if (!best)
                    best = std::move(window);
            }
        }
        return best;
    }

    // Asks each element for its child at the point and descends until there is no component
    // interface, no child, or the element names itself. The last element reached is the answer, at
    // worst the window. The depth limit also ends a chain of elements that refer to each other in
    // a circle.
    Ref<AtspiAccessible> deepestAt(Ref<AtspiAccessible> current, QPoint point) {
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            Ref<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
            if (!component)
                break;
            GError* error = nullptr;
            Ref<AtspiAccessible> child(atspi_component_get_accessible_at_point(
                component.get(), point.x(), point.y(), ATSPI_COORD_TYPE_SCREEN, &error));
            clearError(error);
            if (!child || child.get() == current.get())
                break;
            current = std::move(child);
        }
        return current;
    }

    bool describe(AtspiAccessible* accessible, AccessibleElement& element) {
        GError* error = nullptr;
        // The role is the one property that must be readable. A failed name or position is left
        // empty and the element still counts as found.
        const AtspiRole atspiRole = atspi_accessible_get_role(accessible, &error);
        if (error) {
            clearError(error);
            return false;
        }
        gchar* name = atspi_accessible_get_name(accessible, &error);
        clearError(error);
        element.name = name ? name : "";
        // g_free accepts null, so a missing name needs no test.
        g_free(name);
        element.role = roleFromAtspi(atspiRole);
        element.state = stateFromAtspi(stateBits(accessible), atspiRole);
        element.location = QRect();
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
        if (component) {
            AtspiRect* extents =
                atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
            clearError(error);
            if (extents) {
                // Boxes without a positive size are dropped, so an empty location keeps its
                // meaning of "not known".
                if (extents->width > 0 && extents->height > 0)
                    element.location =
                        QRect(extents->x, extents->y, extents->width, extents->height);
                g_free(extents);
            }
        }
        return true;
    }

    // Lets callers queue up, each with its own deadline; a plain mutex has no timed wait.
    std::timed_mutex m_callerMutex;
    // Guards the request, the answer and the flags shared between callers and worker.
    std::mutex m_mutex;
    // Signals both new requests and finished answers, hence notify_all and a condition at every
    // wait.
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_busy = false;
    // Equal to m_answered when no request is open; the worker sleeps as long as they match.
    uint64_t m_requested = 0;
    uint64_t m_answered = 0;
    Request m_kind = Request::Element;
    QPoint m_point;
    Answer m_result;
    WindowList& m_windows;
    // Worker thread only. The library stays connected for the life of the
    // process.
    bool m_initialised = false;
    GMainContext* m_context = nullptr;
    // Declared last because members are initialised in order of declaration: run() starts at once
    // and needs all the others to be ready.
    std::thread m_thread;
};

// Holds no state of its own; every instance uses the same worker, so element and caret queries
// also wait for each other.
class AtspiAccessibility final : public Accessibility {
public:
    bool elementAt(QPoint point, AccessibleElement& element, int timeoutMs) override {
        return AtspiWorker::instance().elementAt(point, element, timeoutMs);
    }
};

} // namespace

// The rows are compared in order and the first match wins.
int roleFromAtspi(int atspiRole) {
    for (const RoleMapping& mapping : kRoles) {
        if (mapping.atspi == atspiRole)
            return mapping.role;
    }
    return role::Client;
}

int stateFromAtspi(uint64_t s, int atspiRole) {
    int bits = 0;
    // Either of the two states is enough for the element to count as available.
    if (!has(s, ATSPI_STATE_ENABLED) && !has(s, ATSPI_STATE_SENSITIVE))
        bits |= state::Unavailable;
    if (has(s, ATSPI_STATE_SELECTED))
        bits |= state::Selected;
    if (has(s, ATSPI_STATE_FOCUSED))
        bits |= state::Focused;
    // A toggle button is stored as a push button, so its checked state becomes Pressed. The next
    // test leaves it out, so that it does not get Checked as well.
    if (has(s, ATSPI_STATE_PRESSED) ||
        (atspiRole == ATSPI_ROLE_TOGGLE_BUTTON && has(s, ATSPI_STATE_CHECKED)))
        bits |= state::Pressed;
    if (has(s, ATSPI_STATE_CHECKED) && atspiRole != ATSPI_ROLE_TOGGLE_BUTTON)
        bits |= state::Checked;
    if (has(s, ATSPI_STATE_INDETERMINATE))
        bits |= state::Mixed;
    // Input fields that lack the editable state are read-only even if the application does not say
    // so.
    if (has(s, ATSPI_STATE_READ_ONLY) || (isTextRole(atspiRole) && !has(s, ATSPI_STATE_EDITABLE)))
        bits |= state::ReadOnly;
    if (has(s, ATSPI_STATE_IS_DEFAULT))
        bits |= state::Default;
    // Expanded wins. An element that could be expanded but is not counts as collapsed even without
    // the explicit state.
    if (has(s, ATSPI_STATE_EXPANDED))
        bits |= state::Expanded;
    else if (has(s, ATSPI_STATE_EXPANDABLE) || has(s, ATSPI_STATE_COLLAPSED))
        bits |= state::Collapsed;
    if (has(s, ATSPI_STATE_BUSY))
        bits |= state::Busy;
    if (has(s, ATSPI_STATE_ANIMATED))
        bits |= state::Animated;
    // Offscreen is kept for elements that are visible in principle but not showing at present; an
    // invisible one gets Invisible alone.
    if (!has(s, ATSPI_STATE_VISIBLE))
        bits |= state::Invisible;
    else if (!has(s, ATSPI_STATE_SHOWING))
        bits |= state::Offscreen;
    if (has(s, ATSPI_STATE_RESIZABLE))
        bits |= state::Sizeable;
    if (has(s, ATSPI_STATE_FOCUSABLE))
        bits |= state::Focusable;
    if (has(s, ATSPI_STATE_SELECTABLE))
        bits |= state::Selectable;
    if (has(s, ATSPI_STATE_MULTISELECTABLE))
        bits |= state::MultiSelectable;
    if (has(s, ATSPI_STATE_VISITED))
        bits |= state::Traversed;
    if (has(s, ATSPI_STATE_HAS_POPUP))
        bits |= state::HasPopup;
    // This bit and the next follow from the role, not from the state set.
    if (atspiRole == ATSPI_ROLE_LINK)
        bits |= state::Linked;
    if (atspiRole == ATSPI_ROLE_PASSWORD_TEXT)
        bits |= state::Protected;
    return bits;
}

// Goes through the same worker as the element queries, so a hanging application makes this fail as
// well instead of blocking the recorder.
class AtspiForeignCaret final : public ForeignCaret {
public:
    bool caretPosition(QPoint& position) override {
        return AtspiWorker::instance().caretPosition(position, kCaretTimeoutMs);
    }
};

// Tests only for an X display. The bus is looked for at the first query, so an object is returned
// even when no accessibility service runs.
std::unique_ptr<ForeignCaret> makeAtspiForeignCaret() {
    if (!X11Display::shared())
        return nullptr;
    return std::make_unique<AtspiForeignCaret>();
}

// The nullptr makes accessibility() fall back to the reader that finds nothing.
std::unique_ptr<Accessibility> makeAtspiAccessibility() {
    if (!X11Display::shared())
        return nullptr;
    return std::make_unique<AtspiAccessibility>();
}

} // namespace sc
