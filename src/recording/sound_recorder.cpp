// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/sound_recorder.h"

#include "common/common_unit.h"
#include "platform/audio_inputs.h"
#include "recording/recording_files.h"
#include "recording/recording_recovery.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sc {

namespace {

constexpr auto kSaverPeriod = std::chrono::milliseconds(300);
// How far behind the take's time the saver lets a source fall before it
// fills the missing time with silence: sound later than this is taken as
// lost. Well above the 20 ms the captures ask the server for.
constexpr int64_t kSilenceLagUs = 1'000'000;
// A source's sound follows on without gaps, so its time stamps only tell
// when the run of sound began: a block whose stamp puts the run's start
// this much earlier moves it earlier (a stamp is late when its block waited
// for the thread), and stamps that keep it this much later for this long a
// stretch of sound mean sound was lost, which becomes silence.
constexpr int64_t kEarlierUs = 2'000;
constexpr int64_t kLaterUs = 20'000;
constexpr int64_t kLaterSpanMs = 500;
// Peak level of the meter.
constexpr int kLevelFull = 32700;

// Rounds to the nearest sample: 1,500,000 us at 22050 Hz is 33075. Times before 0 give negative
// positions, which padTo treats as already reached.
int64_t samplesAt(int64_t elapsedUs, int rate) {
    return int64_t(std::llround(double(elapsedUs) * rate / 1e6));
}

Status writeFailure(const std::filesystem::path& file) {
    return {ErrorKind::Io, "Cannot write \"" + file.string() + "\": " + std::strerror(errno)};
}

// Writes all of `data`: pwrite may take only a part, and a signal may interrupt it. It leaves the
// file position alone, so header and sound can be written in turn.
bool writeAt(int fd, const void* data, size_t size, uint64_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

} // namespace

bool isSystemSoundAvailable() {
    return systemSoundCaptureAvailable();
}

std::string microphoneSourceName(const std::string& savedDevice) {
    const int index = findAudioInputIndex(savedDevice);
    if (index < 0)
        return {};
    const std::vector<std::string> ids = audioInputs().deviceIds();
    return size_t(index) < ids.size() ? ids[size_t(index)] : std::string();
}

// ---- TMFAudioConverter ---------------------------------------------------------------

void TMFAudioConverter::setFormat(int sourceRate, int channels, int targetRate) {
    m_channels = std::max(1, channels);
    // Source samples per output sample: 2.0 for 44100 to 22050, 0.5 for the other way.
    m_ratio = targetRate > 0 ? float(sourceRate) / float(targetRate) : 1.0f;
    m_accumulator = 0.0f;
}

// Picks or repeats samples without interpolation. The accumulator carries over to the next call,
// so block borders do not disturb the spacing.
void TMFAudioConverter::convert(const int16_t* samples, size_t frames, float volume,
                                std::vector<int16_t>& out) {
    for (size_t f = 0; f < frames; ++f) {
        const int16_t* frame = samples + f * size_t(m_channels);
        int16_t mono = 0;
        // Each channel is divided before it is added, which keeps the sum within 16 bits. The
        // fractions are dropped: 5 and 5 give 2 + 2 = 4.
        for (int c = 0; c < m_channels; ++c)
            mono = int16_t(mono + frame[c] / m_channels);
        const auto value =
            int16_t(std::clamp(std::nearbyint(float(mono) * volume), -32768.0f, 32767.0f));
        if (m_ratio >= 1.0f) {
            // With a ratio of 1.5 the accumulator stands at 0, 0.5, -0.5 and 0 before successive
            // frames, so the first and third are kept and the second is skipped: two of three.
            if (m_accumulator <= 0.0f) {
                out.push_back(value);
                m_accumulator += m_ratio;
            }
            m_accumulator -= 1.0f;
        } else {
            // With a ratio of 0.75, three frames give 2, 1 and 1 copies, four samples in all.
            while (m_accumulator < 1.0f) {
                out.push_back(value);
                m_accumulator += m_ratio;
            }
            m_accumulator -= 1.0f;
        }
    }
}

// ---- TMFAudioDualBuffer --------------------------------------------------------------

TMFAudioDualBuffer::TMFAudioDualBuffer(int mode, int blockSamples)
    : m_mode(mode), m_block(std::max(1, blockSamples)), m_a(size_t(m_block)), m_b(size_t(m_block)) {
}

void TMFAudioDualBuffer::setPaused(bool paused) {
    m_ringA.setPaused(paused);
    m_ringB.setPaused(paused);
}

bool TMFAudioDualBuffer::readBlock(int16_t* out) {
    const size_t bytes = size_t(m_block) * 2;
    if (m_mode == kSoundModeMicrophone)
        return m_ringA.read(out, bytes) == bytes;
    if (m_mode == kSoundModeSystem)
        return m_ringB.read(out, bytes) == bytes;
    // Neither ring is read until both hold a whole block; taking from one alone would shift the
    // two sources against each other.
    if (m_ringA.getFilled() < bytes || m_ringB.getFilled() < bytes)
        return false;
    m_ringA.read(m_a.data(), bytes);
    m_ringB.read(m_b.data(), bytes);
    for (int i = 0; i < m_block; ++i) {
        const int s = int(m_a[size_t(i)]) + int(m_b[size_t(i)]);
        out[i] = int16_t(s >= 32701 ? 32700 : s < -32700 ? -32700 : s);
    }
    return true;
}

// ---- TMFAudioRecorderThread ----------------------------------------------------------

TMFAudioRecorderThread::TMFAudioRecorderThread(std::unique_ptr<AudioCapture> capture,
                                               AudioCaptureSource source, TCircleBufferThread& ring,
                                               int targetRate, std::shared_ptr<TakeClock> clock,
                                               LevelFunction level)
    : m_capture(std::move(capture)), m_source(std::move(source)), m_ring(ring), m_rate(targetRate),
      m_clock(std::move(clock)), m_level(std::move(level)), m_zeros(4096, 0) {}

TMFAudioRecorderThread::~TMFAudioRecorderThread() {
    stop();
}

Status TMFAudioRecorderThread::start() {
    if (!m_capture) {
        m_status = Status(ErrorKind::Failed, "No sound capture");
        return m_status;
    }
    AudioCapture* capture = m_capture.get();
    m_status = capture->start(m_source, [this, capture](const AudioCaptureBlock& block) {
        handleBlock(block, capture->sampleRate(), capture->channels());
    });
    return m_status;
}

void TMFAudioRecorderThread::stop() {
    if (m_capture)
        m_capture->stop();
}

int64_t TMFAudioRecorderThread::emitted() const {
    std::lock_guard lock(m_mutex);
    return m_emitted;
}

int64_t TMFAudioRecorderThread::silenceSamples() const {
    std::lock_guard lock(m_mutex);
    return m_silence;
}

// Converts a captured block to the take's rate, works out from the time stamp where it belongs in
// the take, and hands it to place, which fills gaps with silence. Runs in the capture's callback;
// the lock keeps padTo, called by the saver, from changing the counters in between.
void TMFAudioRecorderThread::handleBlock(const AudioCaptureBlock& block, int sourceRate,
                                         int channels) {
    if (!block.samples || block.frames == 0 || sourceRate <= 0 || channels <= 0)
        return;
    int report = -1, reportPosition = 0;
    {
        std::lock_guard lock(m_mutex);
        if (sourceRate != m_convertedRate || channels != m_convertedChannels) {
            m_converter.setFormat(sourceRate, channels, m_rate);
            m_convertedRate = sourceRate;
            m_convertedChannels = channels;
            m_anchored = false;
        }
        m_out.clear();
        // The sound server's monitor of an output already carries the
        // output's volume and mute, so the sound is taken at full scale.
        m_converter.convert(block.samples, block.frames, 1.0f, m_out);
        // Index of the block's first sample in the run, at the target rate. With `first` 22050 at
        // 22050 Hz, a stamp of 5,000,000 us means the run began at 4,000,000.
        const int64_t first = m_streamSamples;
        m_streamSamples += int64_t(m_out.size());
        // Every block, also those left out, tells where the run began.
        const int64_t runStartUs =
            anchorFor(block.timeUs - int64_t(std::llround(double(first) * 1e6 / m_rate)), first);
        // Before the take starts and while it is paused the sound is left out.
        if (!m_clock->started() || m_clock->paused() || m_ring.isPaused())
            return;
        if (m_level) {
            for (int16_t v : m_out)
                m_peak = std::max(m_peak, std::abs(int(v)));
            m_count += int(m_out.size());
        }
        // The place follows from the run's start plus the samples since, not from the block's own
        // stamp, so small shifts in the stamps make no gaps or cuts.
        place(samplesAt(m_clock->elapsedUs(runStartUs), m_rate) + first, m_out.data(),
              m_out.size());
        if (m_level && m_count > m_rate / 30) {
            report = m_peak;
            reportPosition = int(std::llround(double(m_emitted) / m_rate * 1000.0));
            m_peak = 0;
            m_count = 0;
        }
    }
    // Called without the lock, so a slow listener does not hold up padTo or the counters.
    if (report >= 0)
        m_level(report, reportPosition);
}

// Keeps the believed start of the run and moves it only on clear evidence: with a start of
// 1,000,000, an estimate of 997,000 replaces it at once, while 1,015,000 changes nothing.
int64_t TMFAudioRecorderThread::anchorFor(int64_t estimateUs, int64_t streamPosition) {
    if (!m_anchored) {
        m_anchored = true;
        m_runStartUs = estimateUs;
        m_laterSince = -1;
        return m_runStartUs;
    }
    if (estimateUs < m_runStartUs - kEarlierUs) {
        m_runStartUs = estimateUs;
        m_laterSince = -1;
    } else if (estimateUs > m_runStartUs + kLaterUs) {
        if (m_laterSince < 0) {
            m_laterSince = streamPosition;
            m_laterLeastUs = estimateUs;
        }
        m_laterLeastUs = std::min(m_laterLeastUs, estimateUs);
        // At 22050 Hz the stamps must stay late for 11025 samples. The least late one then becomes
        // the start; if that is 45 ms later, place finds a gap of 992 samples and fills it.
        if (streamPosition - m_laterSince >= int64_t(m_rate) * kLaterSpanMs / 1000) {
            m_runStartUs = m_laterLeastUs;
            m_laterSince = -1;
        }
    } else {
        // One stamp back in range ends the watch: the late ones came from waiting, not from lost
        // sound.
        m_laterSince = -1;
    }
    return m_runStartUs;
}

void TMFAudioRecorderThread::place(int64_t position, const int16_t* samples, size_t count) {
    // With 1000 samples emitted, position 1200 first puts 200 of silence. Position 900 with 300
    // samples drops the first 100 and writes 200; with 80 samples nothing is left to write.
    const int64_t gap = position - m_emitted;
    if (gap > 0) {
        pushSilence(gap);
    } else if (gap < 0) {
        // Sound for a time already written (from before the take, repeated
        // by the server, or moved earlier by a better time stamp).
        const size_t skip = size_t(std::min<int64_t>(int64_t(count), -gap));
        samples += skip;
        count -= skip;
    }
    if (count > 0)
        pushSamples(samples, count);
}

void TMFAudioRecorderThread::pushSamples(const int16_t* samples, size_t count) {
    m_emitted += int64_t(count);
    // Owed silence must go into the ring first, or this sound would land too early.
    if (!flushOwed() || m_ring.write(samples, count * 2) == 0) {
        // The ring is full: the sound is lost, its time becomes silence.
        m_owed += int64_t(count);
        m_silence += int64_t(count);
    }
}

void TMFAudioRecorderThread::pushSilence(int64_t count) {
    m_emitted += count;
    // Silence that does not fit now stays owed and is tried again at the next push or padTo.
    m_owed += count;
    m_silence += count;
    flushOwed();
}

bool TMFAudioRecorderThread::flushOwed() {
    while (m_owed > 0) {
        // The ring counts bytes, two to a sample. Each turn writes at most the 4096 zeros held;
        // with no room the rest stays owed and false tells the caller so.
        const int64_t room = int64_t(m_ring.getFree() / 2);
        const int64_t n = std::min<int64_t>({m_owed, room, int64_t(m_zeros.size())});
        if (n <= 0 || m_ring.write(m_zeros.data(), size_t(n) * 2) == 0)
            return false;
        m_owed -= n;
    }
    return true;
}

// Called through the saver, to bring a source that delivers nothing up to the take's time. Even
// when nothing is missing it tries to hand over owed silence, as the reading may have made room.
void TMFAudioRecorderThread::padTo(int64_t position) {
    std::lock_guard lock(m_mutex);
    if (m_ring.isPaused())
        return;
    if (position > m_emitted) {
        pushSilence(position - m_emitted);
    } else {
        flushOwed();
    }
}

// ---- TMFAudioSaver -------------------------------------------------------------------

TMFAudioSaver::TMFAudioSaver(int sampleRate, TMFAudioDualBuffer& buffer,
                             std::shared_ptr<TakeClock> clock, PadFunction pad)
    : m_rate(sampleRate), m_buffer(buffer), m_clock(std::move(clock)), m_pad(std::move(pad)),
      m_block(size_t(buffer.blockSamples())) {}

TMFAudioSaver::~TMFAudioSaver() {
    {
        // Set under the lock so that the thread cannot miss it between testing m_stop and going to
        // sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

Status TMFAudioSaver::open(const std::filesystem::path& file) {
    m_file = file;
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_status = Status(ErrorKind::Io, "Cannot create \"" + file.string() + "\": " +
                                             std::strerror(errno));
        return m_status;
    }
    m_dataBytes = 0;
    writeHeader();
    return m_status;
}

void TMFAudioSaver::start() {
    m_thread = std::thread([this] { run(); });
}

void TMFAudioSaver::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, kSaverPeriod, [this] { return m_stop; });
        if (m_stop)
            break;
        // Padding and disk writes run unlocked, so m_stop can be set in the meantime.
        lock.unlock();
        const int64_t now = monotonicUs();
        // Five seconds into the take the sources are filled up to second four; sound that arrives
        // less than a second late still finds its place free.
        if (m_pad && m_clock->started() && !m_clock->paused())
            m_pad(samplesAt(m_clock->elapsedUs(now) - kSilenceLagUs, m_rate));
        if (drain())
            writeHeader();
        lock.lock();
    }
}

bool TMFAudioSaver::drain() {
    // After a failed write no more sound is written, and m_dataBytes still counts the whole blocks
    // before it.
    if (m_fd < 0 || !m_status)
        return false;
    bool wrote = false;
    while (m_buffer.readBlock(m_block.data())) {
        const size_t bytes = m_block.size() * 2;
        if (!writeAt(m_fd, m_block.data(), bytes, kRecWaveHeaderBytes + m_dataBytes)) {
            m_status = writeFailure(m_file);
            return false;
        }
        m_dataBytes += bytes;
        wrote = true;
    }
    return wrote;
}

bool TMFAudioSaver::writeHeader() {
    if (m_fd < 0)
        return false;
    // The header's sizes have 32 bits; the cap leaves room for the 38 bytes that the RIFF size
    // counts besides the data. Longer sound is still written.
    const uint32_t data = uint32_t(std::min<uint64_t>(m_dataBytes, 0xFFFFFFFFull - 38));
    const auto header = recordingWaveHeader(uint32_t(m_rate), data);
    if (!writeAt(m_fd, header.data(), header.size(), 0)) {
        if (m_status)
            m_status = writeFailure(m_file);
        return false;
    }
    return true;
}

// Call after the captures have stopped and the rings are no longer paused. The thread is joined
// first, so from there on only the caller touches the file and m_status.
Status TMFAudioSaver::finish(int64_t endPosition) {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Fills quiet sources up to the take's end, so that in the mixed mode both rings can be read
    // that far.
    if (m_pad)
        m_pad(endPosition);
    drain();
    writeHeader();
    if (m_fd >= 0) {
        if (::close(m_fd) != 0 && m_status)
            m_status = writeFailure(m_file);
        m_fd = -1;
    }
    return m_status;
}

// ---- TMFAudioRecorder ----------------------------------------------------------------

TMFAudioRecorder::TMFAudioRecorder() : TMFAudioRecorder(CaptureFactory(&createAudioCapture)) {}

TMFAudioRecorder::TMFAudioRecorder(CaptureFactory factory) : m_factory(std::move(factory)) {}

TMFAudioRecorder::~TMFAudioRecorder() {
    stop();
}

void TMFAudioRecorder::setParams(int mode, int sampleRate, const std::filesystem::path& fileName) {
    m_mode = std::clamp(mode, kSoundModeSystem, kSoundModeBoth);
    m_rate = std::max(1, sampleRate);
    m_block = std::max(1, m_rate / 30);
    m_file = fileName;
}

Status TMFAudioRecorder::start(std::shared_ptr<TakeClock> clock) {
    if (m_started)
        return {};
    // Opening the sound file empties it, which would destroy a cut-off take's sound under the same
    // name.
    if (!m_file.empty() && holdsInterruptedRecording(m_file.parent_path()))
        return {ErrorKind::Failed,
                "The folder holds a recording that was cut off; recover or discard it first."};
    // Without a clock from the caller the take begins at once. With one, blocks are left out until
    // the caller starts it.
    const bool ownClock = !clock;
    m_clock = ownClock ? std::make_shared<TakeClock>() : std::move(clock);
    if (ownClock)
        m_clock->start(monotonicUs());
    m_buffer = std::make_unique<TMFAudioDualBuffer>(m_mode, m_block);
    m_paused = false;
    m_peaks[0] = m_peaks[1] = 0;
    m_positions[0] = m_positions[1] = 0;

    auto levelOf = [this](int source) -> TMFAudioRecorderThread::LevelFunction {
        if (!m_onLevel)
            return {};
        return [this, source](int peak, int position) { handleLevel(source, peak, position); };
    };
    if (m_mode == kSoundModeMicrophone || m_mode == kSoundModeBoth) {
        AudioCaptureSource source{AudioCaptureSource::Kind::Input, m_inputName};
        m_microphone = std::make_unique<TMFAudioRecorderThread>(
            m_factory(), source, m_buffer->ringA(), m_rate, m_clock, levelOf(1));
    }
    if (m_mode == kSoundModeSystem || m_mode == kSoundModeBoth) {
        AudioCaptureSource source{AudioCaptureSource::Kind::SystemSound, {}};
        m_loopback = std::make_unique<TMFAudioRecorderThread>(
            m_factory(), source, m_buffer->ringB(), m_rate, m_clock, levelOf(0));
    }
    if (!m_file.empty()) {
        m_saver =
            std::make_unique<TMFAudioSaver>(m_rate, *m_buffer, m_clock, [this](int64_t position) {
                if (m_microphone)
                    m_microphone->padTo(position);
                if (m_loopback)
                    m_loopback->padTo(position);
            });
        // The file is opened before the captures start, so on failure nothing is running yet. The
        // buffer goes last because the others refer to it.
        if (Status opened = m_saver->open(m_file); !opened) {
            m_saver.reset();
            m_microphone.reset();
            m_loopback.reset();
            m_buffer.reset();
            return opened;
        }
    }
    // A source that cannot start records silence; its status keeps why.
    if (m_microphone)
        (void)m_microphone->start();
    if (m_loopback)
        (void)m_loopback->start();
    if (m_saver)
        m_saver->start();
    m_started = true;
    return {};
}

void TMFAudioRecorder::setPaused(bool paused) {
    if (!m_started || paused == m_paused)
        return;
    m_paused = paused;
    // Sound is left out while either the rings or the clock are paused, so it stays out between
    // these two steps, on pausing as on resuming.
    m_buffer->setPaused(paused);
    if (paused)
        m_clock->pause(monotonicUs());
    else
        m_clock->resume(monotonicUs());
}

Status TMFAudioRecorder::stop() {
    if (!m_started)
        return {};
    // Taken before the captures stop, so that the time this takes does not lengthen the sound.
    const int64_t end =
        m_clock->started() ? samplesAt(m_clock->elapsedUs(monotonicUs()), m_rate) : 0;
    if (m_microphone)
        m_microphone->stop();
    if (m_loopback)
        m_loopback->stop();
    // padTo does nothing on a paused ring, so a take stopped while paused needs the rings opened
    // before finish.
    if (m_paused)
        m_buffer->setPaused(false);
    Status finished;
    if (m_saver)
        finished = m_saver->finish(end);
    m_started = false;
    return finished;
}

std::vector<std::string> TMFAudioRecorder::sourceErrors() const {
    std::vector<std::string> errors;
    // The sources stay after stop, so their errors can still be asked for until the next start.
    for (const auto* t : {m_microphone.get(), m_loopback.get()})
        if (t && !t->status().ok())
            errors.push_back(t->status().message());
    return errors;
}

int64_t TMFAudioRecorder::silenceSamples() const {
    int64_t n = 0;
    for (const auto* t : {m_microphone.get(), m_loopback.get()})
        if (t)
            n += t->silenceSamples();
    return n;
}

void TMFAudioRecorder::handleLevel(int source, int peak, int positionMs) {
    int level = 0, position = 0;
    {
        // Both capture threads come here. Each report updates its own source and uses the other's
        // latest values for the mix.
        std::lock_guard lock(m_levelMutex);
        m_peaks[source] = peak;
        m_positions[source] = positionMs;
        if (m_mode == kSoundModeMicrophone) {
            level = int(std::nearbyint(double(m_peaks[1]) * 100 / kLevelFull));
            position = m_positions[1];
        } else if (m_mode == kSoundModeSystem) {
            level = int(std::nearbyint(double(m_peaks[0]) * 100 / kLevelFull));
            position = m_positions[0];
        } else {
            level = int(std::nearbyint(double(m_peaks[0] + m_peaks[1]) * 100 / kLevelFull));
            position = (m_positions[0] + m_positions[1]) / 2;
        }
    }
    if (m_onLevel)
        m_onLevel(level, position);
}

} // namespace sc
