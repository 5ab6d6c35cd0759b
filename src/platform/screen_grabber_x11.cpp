// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen_grabber.h"
#include "platform/x11_error_trap.h"
#include "platform/x_image_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace sc {

namespace {

// Largest picture side the program handles anywhere.
constexpr int kMaxSide = 16384;

// Scales a channel of `bits` bits to 8 bits.
uint32_t channelTo8(unsigned long value, int bits) {
    // An absent channel gives 0; going on would divide by (1 << 0) - 1, which is 0.
    if (bits <= 0)
        return 0;
    // Wide channels keep their top 8 bits: 1023 of 10 bits becomes 1023 >> 2 = 255.
    if (bits >= 8)
        return uint32_t(value >> (bits - 8));
    // The largest value maps to 255, and adding half the divisor rounds to nearest: 16 of 5 bits
    // gives (4080 + 15) / 31 = 132.
    return uint32_t((value * 255 + ((1ul << bits) - 1) / 2) / ((1ul << bits) - 1));
}

// Takes a colour mask apart once per image, so that to8() is cheap for each pixel. Mask 0xF800
// gives shift 11 and 5 bits. The bit count serves as the width, so the mask's bits must be
// contiguous.
struct ChannelMask {
    unsigned long mask = 0;
    int shift = 0;
    int bits = 0;
    explicit ChannelMask(unsigned long m) : mask(m) {
        // For a zero mask countr_zero would return the full width of the type, an undefined shift
        // in to8(); both fields stay 0 instead.
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    uint32_t to8(unsigned long pixel) const { return channelTo8((pixel & mask) >> shift, bits); }
};

// Four pixels at a time; the compiler maps this onto the vector unit.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

// Copies a row of 0x00RRGGBB pixels with every alpha set to 255.
void copyOpaqueRow(const uint8_t* src, uint32_t* dst, int width) {
    constexpr Pixels4 alpha = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        Pixels4 v;
        // memcpy puts no alignment demand on either row, unlike a load through a Pixels4 pointer.
        std::memcpy(&v, src + size_t(x) * 4, sizeof v);
        v |= alpha;
        std::memcpy(dst + x, &v, sizeof v);
    }
    // Handles the last width % 4 pixels: a row of 7 takes one vector round and three here.
    for (; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, src + size_t(x) * 4, 4);
        dst[x] = p | 0xFF000000u;
    }
}

// Owns its display connection and keeps one shared segment from grab to grab. m_shmImage describes
// the segment for the last area size and is rebuilt when that size changes.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    X11ScreenGrabber(Display* display, bool allowSharedMemory)
        : m_display(display), m_root(DefaultRootWindow(display)),
          m_visual(DefaultVisual(display, DefaultScreen(display))),
          m_depth(DefaultDepth(display, DefaultScreen(display))),
          m_useShm(allowSharedMemory && XShmQueryExtension(display)) {}

    ~X11ScreenGrabber() override {
        // The server's side is detached through the connection, so this must come before
        // XCloseDisplay.
        releaseSegment();
        XCloseDisplay(m_display);
    }

    QRect screenRect() override {
        Window root;
        int x, y;
        unsigned int width = 0, height = 0, border, depth;
        X11ErrorTrap trap(m_display);
        if (!XGetGeometry(m_display, m_root, &root, &x, &y, &width, &height, &border, &depth) ||
            trap.sync() != 0)
            return QRect();
        return QRect(0, 0, int(width), int(height));
    }

    bool grab(const QRect& rect, QImage& image) override {
        if (rect.isEmpty() || rect.width() > kMaxSide || rect.height() > kMaxSide)
            return false;
        // The size is asked anew for each grab, so a changed desktop size is noticed.
        const QRect screen = screenRect();
        // The server refuses to read root window areas beyond the screen, so only the visible part
        // is requested.
        const QRect part = rect.intersected(screen);

        if (image.size() != rect.size() || image.format() != QImage::Format_ARGB32)
            image = QImage(rect.size(), QImage::Format_ARGB32);
        if (image.isNull())
            return false;
        if (part != rect)
            image.fill(0xFF000000u);
        if (part.isEmpty())
            return true;
        // Where the part lies in the image: a rect starting at x = -10 has its visible part at 0,
        // so the copy begins in column 10.
        const QPoint offset = part.topLeft() - rect.topLeft();
        // When the shared copy fails, the same grab is retried through the connection.
        return (m_useShm && grabShared(part, image, offset)) || grabPlain(part, image, offset);
    }

    bool usesSharedMemory() const override { return m_useShm; }

private:
    // Copies part of the root window through the shared segment; on the first
    // failure to attach memory, copies go through the connection from then on.
    bool grabShared(const QRect& part, QImage& target, QPoint offset) {
        if (!m_shmImage || m_shmImage->width != part.width() ||
            m_shmImage->height != part.height()) {
            if (m_shmImage) {
                // For a shared image this frees only the structure; the segment stays attached for
                // reuse.
                XDestroyImage(m_shmImage);
                m_shmImage = nullptr;
            }
            // This image without data exists only to learn bytes_per_line, and from it the segment
            // size.
            XImage* probe =
                XShmCreateImage(m_display, m_visual, unsigned(m_depth), ZPixmap, nullptr, &m_shm,
                                unsigned(part.width()), unsigned(part.height()));
            if (!probe) {
                m_useShm = false;
                return false;
            }
            const size_t needed = size_t(probe->bytes_per_line) * size_t(probe->height);
            XDestroyImage(probe);
            // Must precede the real image, which takes its address from m_shm; growing the segment
            // replaces that address.
            if (!ensureSegment(needed)) {
                m_useShm = false;
                return false;
            }
            m_shmImage =
                XShmCreateImage(m_display, m_visual, unsigned(m_depth), ZPixmap, m_shm.shmaddr,
                                &m_shm, unsigned(part.width()), unsigned(part.height()));
            if (!m_shmImage) {
                m_useShm = false;
                return false;
            }
        }
        X11ErrorTrap trap(m_display);
        const bool got = XShmGetImage(m_display, m_root, m_shmImage, part.x(), part.y(), AllPlanes);
        // m_useShm stays set here, so the next grab tries the segment again.
        if (trap.sync() != 0 || !got)
            return false;
        copyXImagePixels(m_shmImage, target, offset);
        return true;
    }

    bool grabPlain(const QRect& part, QImage& target, QPoint offset) {
        X11ErrorTrap trap(m_display);
        XImage* img = XGetImage(m_display, m_root, part.x(), part.y(), unsigned(part.width()),
                                unsigned(part.height()), AllPlanes, ZPixmap);
        const int error = trap.sync();
        if (!img)
            return false;
        // The image is destroyed whether or not its pixels were usable.
        if (error == 0)
            copyXImagePixels(img, target, offset);
        XDestroyImage(img);
        return error == 0;
    }

    bool ensureSegment(size_t bytes) {
        // The segment only grows, so a smaller area reuses it without another attach.
        if (m_segmentSize >= bytes)
            return true;
        releaseSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        m_shm = XShmSegmentInfo{};
        m_shm.shmid = id;
        m_shm.shmaddr = static_cast<char*>(address);
        m_shm.readOnly = False;
        bool attached;
        {
            X11ErrorTrap trap(m_display);
            // XShmAttach only queues the request; a refusal by the server shows up at trap.sync(),
            // not in the return value.
            attached = XShmAttach(m_display, &m_shm) && trap.sync() == 0;
        }
        // The segment goes away by itself once both sides have detached.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(address);
            m_shm = XShmSegmentInfo{};
            return false;
        }
        // Set only after both sides have attached, because releaseSegment() takes a nonzero size
        // as the sign that there is something to detach.
        m_segmentSize = bytes;
        return true;
    }

    void releaseSegment() {
        // The image points into the segment, so it goes before the memory does.
        if (m_shmImage) {
            XDestroyImage(m_shmImage);
            m_shmImage = nullptr;
        }
        if (m_segmentSize == 0)
            return;
        {
            X11ErrorTrap trap(m_display);
            XShmDetach(m_display, &m_shm);
            trap.sync();
        }
        shmdt(m_shm.shmaddr);
        // Cleared only after both detach calls, which still need the old id and address.
        m_shm = XShmSegmentInfo{};
        m_segmentSize = 0;
    }

    Display* m_display;
    Window m_root;
    Visual* m_visual;
    int m_depth;
    bool m_useShm;
    XShmSegmentInfo m_shm{};
    size_t m_segmentSize = 0;
    XImage* m_shmImage = nullptr;
};

} // namespace

// Writes the whole of img at offset without clipping, so target must be a 32-bit image large
// enough for both. With generic set, the per-pixel path is used even where the fast one would fit.
void copyXImagePixels(XImage* img, QImage& target, QPoint offset, bool generic) {
    const int w = img->width, h = img->height;
    // The fast path needs each pixel in memory to be the native word 0x00RRGGBB already, so that
    // only the alpha is missing.
    const bool direct = !generic && std::endian::native == std::endian::little &&
                        img->bits_per_pixel == 32 && img->byte_order == LSBFirst &&
                        img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                        img->blue_mask == 0xFF;
    if (direct) {
        for (int y = 0; y < h; ++y)
            copyOpaqueRow(reinterpret_cast<const uint8_t*>(img->data) +
                              size_t(y) * size_t(img->bytes_per_line),
                          reinterpret_cast<uint32_t*>(target.scanLine(offset.y() + y)) + offset.x(),
                          w);
        return;
    }
    const ChannelMask red(img->red_mask), green(img->green_mask), blue(img->blue_mask);
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(target.scanLine(offset.y() + y)) + offset.x();
        for (int x = 0; x < w; ++x) {
            // XGetPixel copes with the image's depth and byte order; the masks then pick out the
            // channels.
            const unsigned long p = XGetPixel(img, x, y);
            dst[x] = 0xFF000000u | (red.to8(p) << 16) | (green.to8(p) << 8) | blue.to8(p);
        }
    }
}

std::unique_ptr<ScreenGrabber> makeX11ScreenGrabber(bool allowSharedMemory) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // The grabber takes over the connection and closes it in its destructor.
    return std::make_unique<X11ScreenGrabber>(display, allowSharedMemory);
}

} // namespace sc
