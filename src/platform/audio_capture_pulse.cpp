// SPDX-License-Identifier: GPL-3.0-or-later
// Sound capture and the list of sound inputs through the sound server's
// asynchronous client API (PulseAudio; PipeWire serves the same API).
#include "platform/audio_capture.h"
#include "platform/audio_inputs.h"
#include "platform/error.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace sc {

namespace {

// Records from a PulseAudio source and lists the inputs that are not monitors. Every task opens a
// PulseConnection, takes its Lock, and then looks up sources or runs a stream while waitUntil()
// gives the loop's thread room to work. A capture keeps its connection from a successful start()
// until stop(); probes and listings drop theirs on return. Sound arrives on the loop's thread,
// where onRead leads to readAvailable(), which stamps the blocks and hands them to the caller's
// callback. A Lock has to be gone before its connection closes, because closing joins that thread.
constexpr auto kConnectTimeout = std::chrono::seconds(3);
// Fragments of this length keep the sound arriving soon after it is heard,
// and make a sink that renders ahead (a null sink) render in small steps.
constexpr int kFragmentMs = 20;

// One connection to the sound server with its own event thread. Every call
// on the context or its streams happens with the loop locked.
class PulseConnection {
public:
    ~PulseConnection() { close(); }

    // Returns early from any step and leaves what was already created to close(), which copes with
    // a half-open connection. Nothing before the loop's start needs the lock, since no event
    // thread exists yet. Call it once per object: it sets the pointers without releasing earlier
    // ones.
    Status open(const char* clientName) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return {ErrorKind::Failed, "Sound server: cannot create the event loop"};
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), clientName);
        if (!m_context)
            return {ErrorKind::Failed, "Sound server: cannot create a client"};
        pa_context_set_state_callback(m_context, &PulseConnection::onState, this);
        // PA_CONTEXT_NOAUTOSPAWN keeps a mere probe from launching a sound server; a null server
        // name means the default one.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return {ErrorKind::Failed,
                    std::string("Sound server: ") + pa_strerror(pa_context_errno(m_context))};
        if (pa_threaded_mainloop_start(m_loop) < 0)
            return {ErrorKind::Failed, "Sound server: cannot start the event loop"};
        m_started = true;
        Lock lock(*this);
        // The wait also ends when the context fails or terminates, so a refused connection is
        // reported without using up the timeout. That is why the state is read once more below: a
        // true result alone does not mean connected.
        const bool ready = waitUntil([this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!ready || pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return {ErrorKind::Failed, "Sound server: no connection"};
        return {};
    }

    // The order matters. Disconnecting needs the lock while the thread runs; the lock must then be
    // released, because stopping joins the thread, which may need the lock to finish. Only after
    // that can the context and the loop be freed without locking. Each step checks its own member,
    // so a partly opened connection and a second call are both fine. Not to be called from a loop
    // callback.
    void close() {
        if (m_started) {
            pa_threaded_mainloop_lock(m_loop);
            if (m_context)
                pa_context_disconnect(m_context);
            pa_threaded_mainloop_unlock(m_loop);
            pa_threaded_mainloop_stop(m_loop);
            m_started = false;
        }
        if (m_context) {
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        if (m_loop) {
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
        }
    }

    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }

    struct Lock {
        // Keeps the loop pointer rather than the connection, so start() can move the owning
        // unique_ptr while the lock is held. Declare a Lock after its connection: locals are
        // destroyed in reverse, which unlocks before close() runs.
        explicit Lock(PulseConnection& c) : loop(c.m_loop) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    // With the loop locked: waits (releasing the lock meanwhile) until done()
    // holds, at most kConnectTimeout. Callbacks that change what done() reads
    // signal the loop.
    template <typename Done> bool waitUntil(Done done) {
        // The limit applies to each wait, not to a whole open() or start(), so several slow steps
        // add up. done() is tested before the clock, so a condition met during the last sleep
        // still counts as success.
        const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // The loop's wait has no timeout, so poll in short steps.
            pa_threaded_mainloop_unlock(m_loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(m_loop);
        }
        return true;
    }

    // With the loop locked: runs an introspection operation to its end.
    bool finish(pa_operation* op) {
        if (!op)
            return false;
        // Any state but running ends the wait, including an operation cancelled because the
        // connection broke. True therefore means only that no callback is pending; callers judge
        // by the data they collected.
        const bool done =
            waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        // The callbacks write into the caller's local variables. Cancelling guarantees that a late
        // answer does not reach them after the caller has returned.
        if (!done)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

private:
    static void onState(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseConnection*>(self)->m_loop, 0);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
};

struct SourceInfo {
    bool found = false;
    std::string name;
    std::string description;
    bool monitor = false;
    uint32_t rate = 0;
    uint8_t channels = 0;
};

// Copies the strings because the server's record is valid only during the callback. A source
// without a description shows its name instead.
void copySource(const pa_source_info* i, SourceInfo& out) {
    out.found = true;
    out.name = i->name ? i->name : "";
    out.description = i->description ? i->description : out.name;
    // Only a monitor refers to a sink; for a real input this index is PA_INVALID_INDEX.
    out.monitor = i->monitor_of_sink != PA_INVALID_INDEX;
    out.rate = i->sample_spec.rate;
    out.channels = i->sample_spec.channels;
}

// With the loop locked: the source of that name (special names such as
// "@DEFAULT_MONITOR@" included).
SourceInfo lookUpSource(PulseConnection& c, const std::string& name) {
    // The callback gets the entry with eol 0 and then an end mark, or a nonzero eol alone on an
    // error. An unknown name thus leaves found false, which is what callers test.
    SourceInfo info;
    auto cb = [](pa_context*, const pa_source_info* i, int eol, void* data) {
        if (eol == 0 && i)
            copySource(i, *static_cast<SourceInfo*>(data));
    };
    c.finish(pa_context_get_source_info_by_name(c.context(), name.c_str(), cb, &info));
    return info;
}

// Keeps the order in which the server reports the sources. When the wait times out, the list holds
// just what had arrived, possibly nothing.
std::vector<SourceInfo> listSources(PulseConnection& c) {
    std::vector<SourceInfo> list;
    auto cb = [](pa_context*, const pa_source_info* i, int eol, void* data) {
        if (eol == 0 && i) {
            SourceInfo s;
            copySource(i, s);
            static_cast<std::vector<SourceInfo>*>(data)->push_back(std::move(s));
        }
    };
    c.finish(pa_context_get_source_info_list(c.context(), cb, &list));
    return list;
}

class PulseAudioCapture final : public AudioCapture {
public:
    ~PulseAudioCapture() override { stop(); }

    Status start(const AudioCaptureSource& source, Callback callback) override {
        // A running capture ends first, even if the new start then fails. It also ensures that no
        // read callback is using the format fields and m_callback while they are replaced below.
        stop();
        auto conn = std::make_unique<PulseConnection>();
        if (Status opened = conn->open("Show Crafter"); !opened) {
            return opened;
        }
        PulseConnection::Lock lock(*conn);

        SourceInfo info;
        if (source.kind == AudioCaptureSource::Kind::SystemSound) {
            info = lookUpSource(*conn, "@DEFAULT_MONITOR@");
            if (!info.found || !info.monitor) {
                return {ErrorKind::Failed, "Sound server: the default output has no monitor to record"};
            }
        } else {
            // A named source that is gone does not fail the start: found stays false and the
            // default input is looked up instead.
            if (!source.name.empty())
                info = lookUpSource(*conn, source.name);
            if (!info.found)
                info = lookUpSource(*conn, "@DEFAULT_SOURCE@");
            // A server whose default source is an output's monitor records
            // the first real input instead, when it has one.
            if (info.found && info.monitor)
                for (const SourceInfo& s : listSources(*conn))
                    if (!s.monitor) {
                        // The swap also applies when the caller named a monitor as the input. If
                        // the list has no real input, info keeps the monitor and that is recorded.
                        info = s;
                        break;
                    }
            if (!info.found) {
                return {ErrorKind::Failed, "Sound server: no sound input"};
            }
        }
        // The rate is a divisor in the time stamps and the channel count sets the frame size, so
        // neither may be zero.
        if (info.rate == 0 || info.channels == 0 || info.channels > PA_CHANNELS_MAX) {
            return {ErrorKind::Failed, "Sound server: the source has no usable format"};
        }

        pa_sample_spec sampleFormat{};
        // The server converts to 16-bit samples, while rate and channels stay the source's own.
        sampleFormat.format = PA_SAMPLE_S16LE;
        sampleFormat.rate = info.rate;
        sampleFormat.channels = info.channels;
        pa_stream* stream = pa_stream_new(conn->context(), "Recording", &sampleFormat, nullptr);
        if (!stream) {
            return {ErrorKind::Failed, std::string("Sound server: ") + pa_strerror(pa_context_errno(conn->context()))};
        }
        // Set before the stream connects, because onRead uses these fields on the loop's thread
        // and can run while the wait below has the lock released. The callback may therefore be
        // called before start() returns. Stereo gives 2 * 2 = 4 bytes a frame.
        m_rate = int(sampleFormat.rate);
        m_channels = int(sampleFormat.channels);
        m_frameBytes = size_t(m_channels) * 2;
        m_callback = std::move(callback);
        pa_stream_set_state_callback(stream, &PulseAudioCapture::onStreamState, conn.get());
        pa_stream_set_read_callback(stream, &PulseAudioCapture::onRead, this);

        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // At 48000 Hz stereo, 20 ms is 960 frames of 4 bytes, so 3840 bytes.
        attr.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * 1000, &sampleFormat));
        // These three matter only for playback; the all-ones value leaves them to the server.
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        const auto flags = pa_stream_flags_t(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        bool ok = pa_stream_connect_record(stream, info.name.c_str(), &attr, flags) >= 0;
        ok = ok && conn->waitUntil([stream] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!ok || pa_stream_get_state(stream) != PA_STREAM_READY) {
            // Callbacks are detached first so that disconnecting cannot call into a connection
            // that is about to be destroyed.
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            return {ErrorKind::Failed,
                    std::string("Sound server: cannot record from \"") + info.name + "\""};
        }
        m_stream = stream;
        // Moving the pointer leaves the connection at its address, so the state callback's user
        // data and the held lock stay valid.
        m_connection = std::move(conn);
        return {};
    }

    // Must not be called from the capture callback, since it joins the thread that callback runs
    // on. Does nothing without a successful start. The inner block releases the lock before the
    // connection is reset, and m_callback is cleared last, when no thread can still be inside it.
    void stop() override {
        if (!m_connection)
            return;
        {
            PulseConnection::Lock lock(*m_connection);
            if (m_stream) {
                pa_stream_set_read_callback(m_stream, nullptr, nullptr);
                pa_stream_set_state_callback(m_stream, nullptr, nullptr);
                pa_stream_disconnect(m_stream);
                pa_stream_unref(m_stream);
                m_stream = nullptr;
            }
        }
        // Ends the event thread: no callback runs after this.
        m_connection.reset();
        m_callback = nullptr;
    }

    bool isActive() const override { return m_stream != nullptr; }
    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    std::string backendName() const override { return "pulse"; }

private:
    static void onStreamState(pa_stream*, void* conn) {
        pa_threaded_mainloop_signal(static_cast<PulseConnection*>(conn)->loop(), 0);
    }

    static void onRead(pa_stream* s, size_t, void* self) {
        static_cast<PulseAudioCapture*>(self)->readAvailable(s);
    }

    // When the first readable sample was heard: sound reaches the stream
    // as it is captured (a monitor's as it is played, within the fragment
    // length asked for), so what is readable now ends about now. The
    // server's own latency figures are not used: for monitors they are
    // unreliable until its first timing update.
    int64_t firstReadableTimeUs(pa_stream* s) {
        // With 3840 readable bytes at 48000 Hz stereo, 960 frames are queued, so the first one is
        // stamped 20000 microseconds before now. If the size cannot be read, now is the best
        // guess.
        const int64_t now = monotonicUs();
        const size_t readable = pa_stream_readable_size(s);
        if (readable == size_t(-1))
            return now;
        return now - int64_t(readable / m_frameBytes) * 1'000'000 / m_rate;
    }

    // Takes one time stamp for the whole batch and advances it by each block's length, so blocks
    // read together join up: after 960 frames at 48000 Hz the next starts 20000 microseconds
    // later.
    void readAvailable(pa_stream* s) {
        int64_t t = firstReadableTimeUs(s);
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            // Zero bytes means that the queue is empty, and then nothing may be dropped. A null
            // pointer with a size is a hole, which must be dropped like data.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const size_t frames = bytes / m_frameBytes;
            if (frames > 0) {
                AudioCaptureBlock block;
                block.frames = frames;
                block.timeUs = t;
                if (data) {
                    block.samples = static_cast<const int16_t*>(data);
                } else {
                    // A hole in the stream: silence of its length.
                    m_silence.assign(frames * size_t(m_channels), 0);
                    block.samples = m_silence.data();
                }
                if (m_callback)
                    m_callback(block);
                t += int64_t(frames) * 1'000'000 / m_rate;
            }
            // Dropping releases the fragment, so the samples are valid only until the callback
            // returns; a caller that keeps them has to copy.
            pa_stream_drop(s);
        }
    }

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    Callback m_callback;
    int m_rate = 0;
    int m_channels = 0;
    size_t m_frameBytes = 2;
    std::vector<int16_t> m_silence;
};

// The inputs of the sound server: every source that is not a monitor.
class PulseAudioInputs final : public AudioInputs {
public:
    std::vector<std::string> deviceNames() override { return query(false); }
    std::vector<std::string> deviceIds() override { return query(true); }

private:
    // Names and ids come from separate connections but with the same filter and server order, so
    // they match by position as long as the sources do not change between the two calls.
    static std::vector<std::string> query(bool ids) {
        std::vector<std::string> out;
        PulseConnection conn;
        if (!conn.open("Show Crafter"))
            return out;
        PulseConnection::Lock lock(conn);
        for (const SourceInfo& s : listSources(conn))
            if (!s.monitor)
                out.push_back(ids ? s.name : s.description);
        return out;
    }
};

} // namespace

// The probe closes on return, and each start() opens a connection of its own, so a server that
// answers here may still be gone by then. Null makes createAudioCapture() fall back to the null
// capture.
std::unique_ptr<AudioCapture> createPulseAudioCapture() {
    PulseConnection probe;
    if (!probe.open("Show Crafter"))
        return nullptr;
    return std::make_unique<PulseAudioCapture>();
}

bool systemSoundCaptureAvailable() {
    PulseConnection conn;
    if (!conn.open("Show Crafter"))
        return false;
    PulseConnection::Lock lock(conn);
    const SourceInfo monitor = lookUpSource(conn, "@DEFAULT_MONITOR@");
    // Applies the same test as start() does for system sound, but opens no stream, so recording
    // can still be refused later.
    return monitor.found && monitor.monitor;
}

std::unique_ptr<AudioInputs> makePulseAudioInputs() {
    PulseConnection probe;
    if (!probe.open("Show Crafter"))
        return nullptr;
    return std::make_unique<PulseAudioInputs>();
}

} // namespace sc
