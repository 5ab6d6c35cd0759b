// SPDX-License-Identifier: GPL-3.0-or-later
// The PipeWire stream of a screen cast: pictures in shared memory or in
// DMA-BUF buffers that the CPU may map, and the pointer's metadata.
#include "platform/screen_share.h"

#include <linux/dma-buf.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sc {

namespace {

// Receives a granted screen cast over PipeWire and lets other threads copy pictures from it.
// openPipeWireShare creates a PipeWireShare, and connect() starts its loop thread and offers the
// formats. On that thread paramChanged settles format and buffers, process keeps the newest
// picture's buffer and fail stores the first error; grab, pointer and the waits read this state
// from outside. The loop's lock covers PipeWire calls and m_mutex the shared state. Where both are
// needed the loop's lock comes first, as callbacks already run under it.
constexpr int kMaxSide = 16384;
// Room for the pointer's metadata with a bitmap of up to 256 x 256.
constexpr size_t cursorMetaSize(int side) {
    // Four bytes a pixel after the two headers: a side of 64 takes 16384 bytes for the bitmap.
    return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + size_t(side) * size_t(side) * 4;
}

void initPipeWire() {
    // pw_init must come before other PipeWire calls; the flag lets several shares open from
    // different threads with one initialisation.
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// The formats offered, shared memory before DMA-BUF: the pictures are read
// by the CPU, which memory of the graphics card serves slowly.
const spa_pod* buildFormat(spa_pod_builder* b, bool dmabuf, int maxRate) {
    // The pod is written into the builder's memory, so the returned pointer lasts only as long as
    // the caller's buffer.
    spa_pod_frame f;
    spa_pod_builder_push_object(b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), 0);
    spa_pod_builder_add(b, SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    // A choice names its default first and then the alternatives. That is why BGRx stands twice
    // and the count is 9 for eight formats, all with four bytes a pixel.
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(
                            9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                            SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                            SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
                        0);
    if (dmabuf) {
        // Only linear buffers can be read row by row without the GPU.
        spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_modifier,
                             SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
        // Default and single alternative are both 0, the linear layout, so no tiled layout is
        // offered.
        spa_pod_frame m;
        spa_pod_builder_push_choice(b, &m, SPA_CHOICE_Enum, 0);
        spa_pod_builder_long(b, 0);
        spa_pod_builder_long(b, 0);
        spa_pod_builder_pop(b, &m);
    }
    const spa_rectangle sizeDef = SPA_RECTANGLE(1920, 1080);
    const spa_rectangle sizeMin = SPA_RECTANGLE(1, 1);
    const spa_rectangle sizeMax = SPA_RECTANGLE(kMaxSide, kMaxSide);
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_size,
                        SPA_POD_CHOICE_RANGE_Rectangle(&sizeDef, &sizeMin, &sizeMax), 0);
    const spa_fraction rateDef = SPA_FRACTION(uint32_t(maxRate), 1);
    const spa_fraction rateMin = SPA_FRACTION(0, 1);
    const spa_fraction rateMax = SPA_FRACTION(360, 1);
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&rateDef, &rateMin, &rateMax), 0);
    // With a maxRate of 30 this allows 1 to 30 pictures a second. maxRate must be at least 1 or
    // the range would be upside down; openPipeWireShare clamps it.
    const spa_fraction maxMin = SPA_FRACTION(1, 1);
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_maxFramerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&rateDef, &maxMin, &rateDef), 0);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &f));
}

// Holds at most one buffer, borrowed from the stream. It goes back when a newer picture replaces
// it, when the format changes or when the share ends.
class PipeWireShare final : public ScreenShare {
public:
    // Only stores its arguments. The work that can fail is in connect(), so the destructor cleans
    // up after a failed attempt too.
    PipeWireShare(std::shared_ptr<PortalConnection> portal, ScreenCastGrant grant)
        : m_portal(std::move(portal)), m_grant(std::move(grant)) {}

    // Works from whatever stage connect() reached; null pointers mark what was not created. The
    // loop thread still runs at first, so the stream and the core are taken down under its lock.
    ~PipeWireShare() override {
        if (m_loop) {
            pw_thread_loop_lock(m_loop);
            if (m_stream) {
                {
                    // This lock must end before the disconnect, which can call back into fail() or
                    // removeBuffer(). Both take m_mutex, and it is not recursive.
                    std::lock_guard lock(m_mutex);
                    releaseHeld();
                }
                pw_stream_disconnect(m_stream);
                pw_stream_destroy(m_stream);
            }
            if (m_core)
                pw_core_disconnect(m_core);
            // Unlocked before the stop, which joins the loop thread: that thread needs the lock to
            // finish. The context goes only after no thread uses it.
            pw_thread_loop_unlock(m_loop);
            pw_thread_loop_stop(m_loop);
            if (m_context)
                pw_context_destroy(m_context);
            pw_thread_loop_destroy(m_loop);
        }
        // Still set only when connect() did not get as far as handing the descriptor over.
        if (m_grant.pipewireFd >= 0)
            close(m_grant.pipewireFd);
        // Comes last, when the stream is gone. For this call the share keeps the portal connection
        // alive.
        if (m_portal && !m_grant.session.isEmpty())
            m_portal->call(m_grant.session, QStringLiteral("org.freedesktop.portal.Session"),
                           QStringLiteral("Close"), {}, 2000);
    }

    // To be called once, before the share is handed out. Early returns leave the cleanup to the
    // destructor, but once the loop is locked they must unlock it first.
    Status connect(int maxRate) {
        initPipeWire();
        m_loop = pw_thread_loop_new("sc-screen-share", nullptr);
        if (!m_loop) {
            return {ErrorKind::Failed, "The screen stream could not be started."};
        }
        // Created before the loop thread starts and so without the lock; after the start, PipeWire
        // calls need it.
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        if (!m_context || pw_thread_loop_start(m_loop) < 0) {
            return {ErrorKind::Failed, "The screen stream could not be started."};
        }
        pw_thread_loop_lock(m_loop);
        // The core takes the descriptor over.
        m_core = pw_context_connect_fd(m_context, m_grant.pipewireFd, nullptr, 0);
        // Forgotten even when connecting failed, since PipeWire closes the descriptor then as
        // well. A second close could hit an unrelated file that got the same number.
        m_grant.pipewireFd = -1;
        if (!m_core) {
            pw_thread_loop_unlock(m_loop);
            return {ErrorKind::Failed, "The screen stream of the desktop could not be reached."};
        }
        // Static because PipeWire keeps a pointer to the table. The lambdas capture nothing, so
        // that they convert to C callbacks, and get the object through data.
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = [](void* data, uint32_t id, int, int res, const char* message) {
                // Errors of other objects carry other ids; only one on the core itself ends the
                // share.
                if (id == PW_ID_CORE)
                    static_cast<PipeWireShare*>(data)->fail(
                        std::string("The screen stream failed: ") +
                        (message ? message : spa_strerror(res)));
            };
            return e;
        }();
        pw_core_add_listener(m_core, &m_coreListener, &coreEvents, this);

        m_stream =
            pw_stream_new(m_core, "Show Crafter screen",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!m_stream) {
            pw_thread_loop_unlock(m_loop);
            return {ErrorKind::Failed, "The screen stream could not be started."};
        }
        static const pw_stream_events streamEvents = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            // An error is often followed by a change to unconnected. fail() keeps the first text,
            // so the real cause is not overwritten.
            e.state_changed = [](void* data, pw_stream_state, pw_stream_state state,
                                 const char* message) {
                auto* self = static_cast<PipeWireShare*>(data);
                if (state == PW_STREAM_STATE_ERROR)
                    self->fail(std::string("The screen stream failed: ") +
                               (message ? message : "unknown error"));
                else if (state == PW_STREAM_STATE_UNCONNECTED)
                    self->fail("The desktop ended the screen sharing.");
            };
            e.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
                static_cast<PipeWireShare*>(data)->paramChanged(id, param);
            };
            e.remove_buffer = [](void* data, pw_buffer* buffer) {
                static_cast<PipeWireShare*>(data)->removeBuffer(buffer);
            };
            e.process = [](void* data) { static_cast<PipeWireShare*>(data)->process(); };
            return e;
        }();
        pw_stream_add_listener(m_stream, &m_streamListener, &streamEvents, this);

        uint8_t buffer[2048];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[2] = {buildFormat(&b, false, maxRate),
                                    buildFormat(&b, true, maxRate)};
        // MAP_BUFFERS lets PipeWire map what it can; grab() maps a DMA-BUF itself where data stays
        // null. Success here means only that connecting has begun: the format, the pictures and
        // later errors arrive through the callbacks.
        const int res = pw_stream_connect(
            m_stream, PW_DIRECTION_INPUT, m_grant.node,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 2);
        pw_thread_loop_unlock(m_loop);
        if (res < 0) {
            return {ErrorKind::Failed,
                    std::string("The screen stream could not be connected: ") + spa_strerror(res)};
        }
        return {};
    }

    QRect sourceRect() override {
        std::lock_guard lock(m_mutex);
        // The format's size wins because the pictures really have it. At position (1920, 0), a
        // 2560 x 1440 stream covers x from 1920 to 4479.
        if (m_haveFormat)
            return QRect(m_grant.position, m_size);
        // Until the stream's format is settled, the size the portal gave.
        return m_grant.size.isValid() ? QRect(m_grant.position, m_grant.size) : QRect();
    }

    bool waitForPicture(int waitMs) override {
        std::unique_lock lock(m_mutex);
        // An error ends the wait early, and the test of m_held after it tells the two cases apart.
        // A picture that is already there returns at once.
        return m_pictureCond.wait_for(lock, std::chrono::milliseconds(waitMs), [this] {
            return m_held || !m_error.empty();
        }) && m_held;
    }

    bool grab(const QRect& rect, QImage& image) override {
        // Held during the whole copy, so process() cannot give the buffer back to the desktop
        // while its rows are being read. Only the wait below releases it.
        std::unique_lock lock(m_mutex);
        if (!m_held) {
            // The first picture of a fresh share is on its way.
            m_pictureCond.wait_for(lock, std::chrono::milliseconds(1000),
                                   [this] { return m_held || !m_error.empty(); });
            if (!m_held)
                return false;
        }
        spa_data& d = m_held->buffer->datas[0];
        const uint8_t* base = static_cast<const uint8_t*>(d.data);
        void* mapped = nullptr;
        size_t mappedBytes = 0;
        if (!base && d.type == SPA_DATA_DmaBuf && d.fd >= 0) {
            // mmap wants an offset on a page boundary, so the mapping starts at 0 and mapoffset is
            // added afterwards. With maxsize 8294400 and mapoffset 4096 it spans 8298496 bytes.
            mappedBytes = size_t(d.maxsize) + size_t(d.mapoffset);
            mapped = mmap(nullptr, mappedBytes, PROT_READ, MAP_SHARED, int(d.fd), 0);
            if (mapped == MAP_FAILED)
                return false;
            base = static_cast<const uint8_t*>(mapped) + d.mapoffset;
            // Tells the driver that the CPU starts reading, so that caches and device memory
            // agree. The matching end comes before the unmapping below.
            dma_buf_sync sync{DMA_BUF_SYNC_START | DMA_BUF_SYNC_READ};
            ioctl(int(d.fd), DMA_BUF_IOCTL_SYNC, &sync);
        }
        bool ok = false;
        if (base && d.chunk) {
            // The offset wraps at the buffer's size: 120 in a buffer of 100 becomes 20, which
            // leaves 80 bytes. The maximum with 1 avoids a division by zero.
            const uint32_t offset = d.chunk->offset % std::max<uint32_t>(d.maxsize, 1);
            StreamPicture picture;
            picture.data = base + offset;
            picture.bytes = d.maxsize > offset ? size_t(d.maxsize - offset) : 0;
            // A stride of 0 is taken as rows without padding: 1920 pixels make 7680 bytes.
            picture.stride = d.chunk->stride != 0 ? d.chunk->stride : m_size.width() * 4;
            picture.size = m_size;
            picture.format = m_format;
            // From screen to picture coordinates: for a stream at (1920, 0), a rect at (2000, 10)
            // becomes one at (80, 10).
            ok = copyStreamPicture(picture, rect.translated(-m_grant.position), image);
        }
        // Null when PipeWire had mapped the buffer; that mapping is not ours to undo.
        if (mapped) {
            dma_buf_sync sync{DMA_BUF_SYNC_END | DMA_BUF_SYNC_READ};
            ioctl(int(d.fd), DMA_BUF_IOCTL_SYNC, &sync);
            munmap(mapped, mappedBytes);
        }
        return ok;
    }

    bool pointer(StreamCursorState& state) override {
        if (!pointerIsData())
            return false;
        std::lock_guard lock(m_mutex);
        if (!m_cursor.known)
            return false;
        state = m_cursor;
        // The stream counts from its own corner: (100, 50) on a monitor at (1920, 0) becomes
        // (2020, 50). Only the caller's copy is moved, so repeated calls do not add up.
        state.position += m_grant.position;
        return true;
    }

    // Needs no lock, because the cursor mode does not change after construction.
    bool pointerIsData() const override { return m_grant.cursorMode == kCursorMetadata; }

    bool ended() override {
        std::lock_guard lock(m_mutex);
        // Stays true once set, as nothing clears m_error.
        return !m_error.empty();
    }

private:
    // Must be called without m_mutex, which it takes itself. Waiters are woken after the unlock,
    // so they can take the mutex straight away.
    void fail(const std::string& text) {
        {
            std::lock_guard lock(m_mutex);
            if (m_error.empty())
                m_error = text;
        }
        m_pictureCond.notify_all();
    }

    void paramChanged(uint32_t id, const spa_pod* param) {
        // A null param means that the format was withdrawn; size and format then keep their last
        // values.
        if (!param || id != SPA_PARAM_Format)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        // Only the DMA-BUF offer had a modifier, so its presence shows which of the two offers was
        // accepted.
        const bool dmabuf = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier) != nullptr;
        {
            std::lock_guard lock(m_mutex);
            // m_size and m_format describe the held buffer. Keeping an old buffer beside a new
            // size would make grab() read it with the wrong measures.
            releaseHeld();
            m_size = QSize(int(info.size.width), int(info.size.height));
            m_format = streamPixelFormatOf(info.format);
            m_haveFormat = m_format != StreamPixelFormat::Unknown;
        }
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        // A mask with one bit for each memory type, not a type number.
        const int dataTypes =
            dmabuf ? 1 << SPA_DATA_DmaBuf : (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
        const spa_pod* params[3];
        // One buffer stays with the grabbers; the desktop needs two more to
        // go on drawing meanwhile.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 3, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(dataTypes)));
        params[1] = static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(int(cursorMetaSize(64)), int(cursorMetaSize(1)),
                                     int(cursorMetaSize(256)))));
        // The cursor metadata is last so that the count alone can leave it out when the pointer
        // does not come as data.
        pw_stream_update_params(m_stream, params, pointerIsData() ? 3 : 2);
    }

    void removeBuffer(pw_buffer* buffer) {
        std::lock_guard lock(m_mutex);
        // PipeWire frees the buffer after this callback, so the pointer must go, and without
        // queueing it back. The lock waits for a grab() that still reads it.
        if (m_held == buffer)
            m_held = nullptr;
    }

    // Keeps the newest buffer that holds a picture and gives the others
    // back at once, so the desktop always has buffers to fill.
    void process() {
        pw_buffer* newest = nullptr;
        // Empties the queue: of three pictures the first two go back and the third is kept. The
        // pointer is taken from each buffer first, so movement in a skipped one is not lost.
        while (pw_buffer* b = pw_stream_dequeue_buffer(m_stream)) {
            takeCursor(b);
            if (!hasPicture(b)) {
                pw_stream_queue_buffer(m_stream, b);
                continue;
            }
            if (newest)
                pw_stream_queue_buffer(m_stream, newest);
            newest = b;
        }
        // With nothing new, the picture held so far stays for the grabbers.
        if (!newest)
            return;
        pw_buffer* old = nullptr;
        {
            // Waits for a running grab(). After the exchange no reader can reach the old buffer,
            // so it is queued without the lock.
            std::lock_guard lock(m_mutex);
            old = m_held;
            m_held = newest;
        }
        if (old)
            pw_stream_queue_buffer(m_stream, old);
        m_pictureCond.notify_all();
    }

    // The header metadata is optional, and a buffer without it passes. The chunk's size counts
    // only for shared memory; a DMA-BUF passes even with size 0.
    bool hasPicture(pw_buffer* b) const {
        spa_buffer* buf = b->buffer;
        if (!buf || buf->n_datas < 1 || !buf->datas[0].chunk)
            return false;
        if (auto* h = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)));
            h && (h->flags & SPA_META_HEADER_FLAG_CORRUPTED))
            return false;
        const spa_chunk* chunk = buf->datas[0].chunk;
        if (chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)
            return false;
        // A buffer of pointer movement alone carries no picture.
        return chunk->size > 0 || buf->datas[0].type == SPA_DATA_DmaBuf;
    }

    void takeCursor(pw_buffer* b) {
        if (!pointerIsData())
            return;
        spa_meta* meta = spa_buffer_find_meta(b->buffer, SPA_META_Cursor);
        if (!meta || !meta->data)
            return;
        // pointer() reads m_cursor from other threads. A buffer without cursor metadata has
        // returned above and leaves the last known state.
        std::lock_guard lock(m_mutex);
        takeStreamCursor(meta->data, meta->size, m_cursor);
    }

    // The lock is held.
    void releaseHeld() {
        // Queueing is a PipeWire call, so callers must also be on the loop thread or hold the
        // loop's lock, as paramChanged and the destructor do.
        if (m_held && m_stream)
            pw_stream_queue_buffer(m_stream, m_held);
        m_held = nullptr;
    }

    std::shared_ptr<PortalConnection> m_portal;
    // Read without a lock: only pipewireFd changes after construction, in connect().
    ScreenCastGrant m_grant;
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    // PipeWire links the hooks into its own lists, so they must keep their address while the
    // stream and the core exist.
    spa_hook m_coreListener{};
    spa_hook m_streamListener{};

    mutable std::mutex m_mutex; // everything below
    std::condition_variable m_pictureCond;
    // Null until the first picture and again after a format change.
    pw_buffer* m_held = nullptr;
    QSize m_size;
    StreamPixelFormat m_format = StreamPixelFormat::Unknown;
    bool m_haveFormat = false;
    // In stream coordinates; pointer() adds the stream's position.
    StreamCursorState m_cursor;
    // Empty while the share is running; its text doubles as the ended flag.
    std::string m_error;
};

} // namespace

Result<std::shared_ptr<ScreenShare>> openPipeWireShare(std::shared_ptr<PortalConnection> portal,
                                                       ScreenCastGrant grant, int maxRate) {
    auto share = std::make_shared<PipeWireShare>(std::move(portal), std::move(grant));
    // A rate of 0 becomes 1 and 1000 becomes 360, which keeps the ranges in buildFormat valid. On
    // failure the share is destroyed on return and closes the portal session.
    if (Status connected = share->connect(std::clamp(maxRate, 1, 360)); !connected)
        return connected.error();
    return std::shared_ptr<ScreenShare>(std::move(share));
}

} // namespace sc
