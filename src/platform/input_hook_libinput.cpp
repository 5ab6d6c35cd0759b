// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks and keys read from the input devices themselves, where the desktop
// passes no global input to programs (Wayland): libinput over the event
// devices this user may read (for example as a member of the group
// "input"). The devices are only read, never grabbed, so the desktop gets
// every event as before.
#include "platform/input_devices.h"
#include "platform/input_hook.h"
#include "platform/input_translator.h"
#include "platform/monotonic_clock.h"
#include "platform/screen_share.h"

#include <fcntl.h>
#include <libinput.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace sc {

namespace {

// libinput opens and closes device nodes through these two functions rather than by itself. It
// expects a negative errno on failure, so -1 from open() has to be turned into, say, -EACCES.
const libinput_interface kInterface = {
    [](const char* path, int flags, void*) -> int {
        const int fd = open(path, flags | O_CLOEXEC);
        return fd < 0 ? -errno : fd;
    },
    [](int fd, void*) { close(fd); },
};

// Where the desktop says the pointer is: the screen share's pointer data.
bool sharedPointer(QPoint& point) {
    // The local shared_ptr keeps the share alive through the call, even if the current share is
    // replaced meanwhile. InputTranslator calls this function on the hook's thread.
    const std::shared_ptr<ScreenShare> share = currentScreenShare();
    StreamCursorState state;
    if (!share || !share->pointer(state))
        return false;
    point = state.position;
    return true;
}

// The area the pointer moves in: the shared screen.
QRect pointerArea() {
    const std::shared_ptr<ScreenShare> share = currentScreenShare();
    // An empty rectangle stands for "no share yet"; handle() asks again while it has one.
    return share ? share->sourceRect() : QRect();
}

// One worker thread owns the libinput context while it runs: run() polls, handle() turns each
// libinput event into a DeviceInput, and the translator makes of it what the callback gets.
// install() sets every member before the thread starts and remove() clears them after the join, so
// only m_stop has to be atomic.
class LibinputInputHook final : public InputHook {
public:
    // Destroying a joinable std::thread ends the process, so the thread is joined here first.
    ~LibinputInputHook() override { remove(); }

    // Unavailable means that no pointer device can be used, Failed that something else went wrong
    // or that the hook is already installed. The callback runs on the hook's thread.
    InputHookStatus install(bool withKeys, Callback callback) override {
        if (m_thread.joinable())
            return InputHookStatus::Failed;
        // Keyboards are not even opened when keys are not asked for.
        std::vector<InputDevice> wanted;
        for (InputDevice& d : inputDevices())
            if (d.readable && (d.pointer || (withKeys && d.keyboard)))
                wanted.push_back(std::move(d));
        bool anyPointer = false;
        for (const InputDevice& d : wanted)
            anyPointer = anyPointer || d.pointer;
        // A keyboard alone is not enough: without a pointer device there are no clicks to report.
        if (!anyPointer)
            return InputHookStatus::Unavailable;

        // A path context knows just the devices added to it below, so one plugged in later is not
        // picked up until the next install.
        m_li = libinput_path_create_context(&kInterface, nullptr);
        if (!m_li)
            return InputHookStatus::Failed;
        // Adding a device can still fail after it was listed as readable. Such a device is
        // skipped, and the hook stands as long as one with the pointer capability was added.
        bool pointerAdded = false;
        for (const InputDevice& d : wanted)
            if (libinput_device* dev = libinput_path_add_device(m_li, d.node.c_str()))
                pointerAdded = pointerAdded ||
                               libinput_device_has_capability(dev, LIBINPUT_DEVICE_CAP_POINTER);
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!pointerAdded || m_wake < 0) {
            closeAll();
            return pointerAdded ? InputHookStatus::Failed : InputHookStatus::Unavailable;
        }
        // This may be empty when nothing is shared yet; handle() then begins the tracker again
        // once there is an area.
        m_area = pointerArea();
        pointerTracker().begin(m_area);
        m_translator = std::make_unique<InputTranslator>(pointerTracker(), withKeys, sharedPointer);
        m_callback = std::move(callback);
        // Cleared before the thread starts, since an earlier remove() left it true and run() would
        // return at once.
        m_stop = false;
        m_thread = std::thread([this] { run(); });
        return InputHookStatus::Installed;
    }

    // Must not be called from the callback, as the thread would then join itself.
    void remove() override {
        if (!m_thread.joinable())
            return;
        // The flag is set before the write, so the woken loop sees it. Should the write fail, the
        // 100 ms timeout in run() still brings the loop back to the flag.
        m_stop = true;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_wake, &one, sizeof one);
        m_thread.join();
        // Only after the join, because the thread uses the context and both descriptors until
        // then.
        closeAll();
        pointerTracker().end();
        m_callback = nullptr;
        m_translator.reset();
    }

    bool isInstalled() const override { return m_thread.joinable(); }

private:
    void run() {
        pollfd fds[2] = {{libinput_get_fd(m_li), POLLIN, 0}, {m_wake, POLLIN, 0}};
        while (!m_stop) {
            // A signal (EINTR) is no reason to stop; the dispatch below then simply finds nothing
            // new.
            if (poll(fds, 2, 100) < 0 && errno != EINTR)
                break;
            if (m_stop)
                break;
            // Dispatch reads the descriptor and fills libinput's queue, which is emptied before
            // the next poll. Each event taken from it belongs to the caller and must be destroyed.
            libinput_dispatch(m_li);
            while (libinput_event* e = libinput_get_event(m_li)) {
                handle(e);
                libinput_event_destroy(e);
            }
        }
    }

    void handle(libinput_event* e) {
        // A share opened after the hook gives the area only now.
        if (m_area.isEmpty()) {
            m_area = pointerArea();
            if (!m_area.isEmpty())
                pointerTracker().begin(m_area);
        }
        DeviceInput in;
        switch (libinput_event_get_type(e)) {
        case LIBINPUT_EVENT_POINTER_MOTION: {
            libinput_event_pointer* p = libinput_event_get_pointer_event(e);
            in.kind = DeviceInput::Motion;
            in.dx = libinput_event_pointer_get_dx(p);
            in.dy = libinput_event_pointer_get_dy(p);
            in.timeUs = int64_t(libinput_event_pointer_get_time_usec(p));
            break;
        }
        case LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE: {
            libinput_event_pointer* p = libinput_event_get_pointer_event(e);
            in.kind = DeviceInput::MotionAbsolute;
            // A width and height of 1 scale the position to a fraction: the middle of a tablet's
            // range gives 0.5.
            in.fx = libinput_event_pointer_get_absolute_x_transformed(p, 1);
            in.fy = libinput_event_pointer_get_absolute_y_transformed(p, 1);
            in.timeUs = int64_t(libinput_event_pointer_get_time_usec(p));
            break;
        }
        case LIBINPUT_EVENT_POINTER_BUTTON: {
            libinput_event_pointer* p = libinput_event_get_pointer_event(e);
            in.kind = DeviceInput::Button;
            in.code = libinput_event_pointer_get_button(p);
            in.pressed =
                libinput_event_pointer_get_button_state(p) == LIBINPUT_BUTTON_STATE_PRESSED;
            in.timeUs = int64_t(libinput_event_pointer_get_time_usec(p));
            break;
        }
        // Only real wheels arrive here; finger and continuous scrolling are separate event types
        // and end in the default branch.
        case LIBINPUT_EVENT_POINTER_SCROLL_WHEEL: {
            libinput_event_pointer* p = libinput_event_get_pointer_event(e);
            in.kind = DeviceInput::Wheel;
            in.timeUs = int64_t(libinput_event_pointer_get_time_usec(p));
            break;
        }
        case LIBINPUT_EVENT_KEYBOARD_KEY: {
            libinput_event_keyboard* k = libinput_event_get_keyboard_event(e);
            in.kind = DeviceInput::Key;
            in.code = libinput_event_keyboard_get_key(k);
            in.pressed = libinput_event_keyboard_get_key_state(k) == LIBINPUT_KEY_STATE_PRESSED;
            in.timeUs = int64_t(libinput_event_keyboard_get_time_usec(k));
            break;
        }
        default:
            return;
        }
        // The translator answers nothing for input that has no event of its own, such as a key
        // release.
        if (std::optional<InputEvent> event = m_translator->translate(in); event && m_callback)
            m_callback(*event);
    }

    // Also cleans up after an install() that got only halfway, hence the tests. Dropping the last
    // reference makes libinput close its devices through kInterface.
    void closeAll() {
        if (m_li)
            libinput_unref(m_li);
        m_li = nullptr;
        if (m_wake >= 0)
            close(m_wake);
        m_wake = -1;
    }

    libinput* m_li = nullptr;
    QRect m_area;
    int m_wake = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    Callback m_callback;
    std::unique_ptr<InputTranslator> m_translator;
};

} // namespace

std::unique_ptr<InputHook> makeLibinputInputHook() {
    return std::make_unique<LibinputInputHook>();
}

} // namespace sc
