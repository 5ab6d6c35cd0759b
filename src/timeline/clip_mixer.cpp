// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/clip_mixer.h"

#include "platform/mp3_decoder.h"
#include "platform/resampler.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace sc {

namespace {

// Samples of silence an MP3 starts with: the encoder's look-ahead (576) and
// the decoder's filter bank (529). The project's clips carry no tag giving
// it, so a clip would sound 50 ms late at 22,050 Hz.
constexpr int64_t kMp3StartDelay = 1105;

// The output's buffers: small ones keep a paused or stopped clip from
// sounding on.
constexpr size_t kBufferSamples = 1024;
constexpr int kBufferCount = 3;
constexpr size_t kQueueSamples = kBufferSamples * kBufferCount;

} // namespace

// One clip being played. Frames go from the decoder through decodeMore() into `pending`, from
// which mix() takes them at `position`. Once a voice is in m_voices, its fields are touched only
// with m_mutex held.
struct TKClipMixer::Voice {
    int id = 0;
    Mp3Decoder decoder;
    std::unique_ptr<KResampler> resampler;
    std::vector<int16_t> pending; // decoded mono samples at kRate
    size_t position = 0;
    bool playing = false;
    bool ended = false;
    int64_t startAtUs = -1; // begins when this time is heard; -1 at once
    int volume = 1000;
    int64_t skip = kMp3StartDelay; // leading samples still to drop

    // Refills `pending` with the next frame; false at the end of the file.
    bool decodeMore() {
        if (ended)
            return false;
        int16_t frame[2 * Mp3Decoder::kMaxFrameSamples];
        bool end = false;
        const int n = decoder.readFrame(frame, end);
        if (end && n == 0) {
            ended = true;
            return false;
        }
        // The delay can span frames: with 576 samples each, the first goes whole, the second loses
        // 529 and keeps 47.
        const int dropped = int(std::min<int64_t>(skip, n));
        skip -= dropped;
        std::vector<int16_t> mono(static_cast<size_t>(n - dropped));
        // The second channel starts kMaxFrameSamples into the buffer. The sum is made in int, so
        // two loud samples cannot overflow before halving.
        for (int i = dropped; i < n; ++i)
            mono[size_t(i - dropped)] =
                decoder.channels() == 2
                    ? int16_t((int(frame[i]) + frame[Mp3Decoder::kMaxFrameSamples + i]) / 2)
                    : frame[i];
        pending.clear();
        position = 0;
        if (decoder.sampleRate() != kRate) {
            if (!resampler)
                resampler = std::make_unique<KResampler>(decoder.sampleRate(), kRate);
            resampler->resample(mono.data(), n, pending);
        } else {
            pending = std::move(mono);
        }
        if (end)
            ended = true;
        return true;
    }
};

TKClipMixer::TKClipMixer(std::unique_ptr<AudioOutput> output)
    : m_output(output ? std::move(output) : createAudioOutput()) {}

TKClipMixer::~TKClipMixer() {
    stop();
}

bool TKClipMixer::start() {
    if (m_started)
        return true;
    {
        // Reset before the output starts, because its callback may set the clock through mix() at
        // once.
        std::lock_guard lock(m_mutex);
        m_clockStartUs = -1;
        m_mixedSamples = 0;
    }
    AudioOutput::Format format;
    format.sampleRate = kRate;
    format.channels = 1;
    format.bitsPerSample = 16;
    // Sizes are in bytes, two for each sample. The callback fills the buffer even when no voice
    // plays, so the sample count keeps running.
    const Status ok = m_output->start(
        format, kBufferSamples * 2, kBufferCount,
        [this](uint8_t* buffer, size_t size) {
            const size_t count = size / 2;
            std::vector<int16_t> samples(count);
            mix(samples.data(), count);
            std::memcpy(buffer, samples.data(), count * 2);
            return count * 2;
        },
        [] {});
    if (!ok) {
        m_error = ok.message();
        return false;
    }
    m_started = true;
    return true;
}

void TKClipMixer::stop() {
    if (m_started) {
        m_output->stop();
        m_started = false;
    }
}

// The caller must hold m_mutex for as long as it uses the answer, because removeVoice() may free
// the voice.
TKClipMixer::Voice* TKClipMixer::find(int voice) const {
    for (const auto& v : m_voices)
        if (v->id == voice)
            return v.get();
    return nullptr;
}

int TKClipMixer::addVoice(const std::filesystem::path& file) {
    auto voice = std::make_unique<Voice>();
    // Opened before the lock is taken, so that reading the file does not hold up the audio
    // callback.
    if (!voice->decoder.openFile(file))
        return -1;
    std::lock_guard lock(m_mutex);
    voice->id = m_nextId++;
    const int id = voice->id;
    m_voices.push_back(std::move(voice));
    return id;
}

void TKClipMixer::removeVoice(int voice) {
    // Outlives the lock below, so the decoder is freed without making mix() wait.
    std::unique_ptr<Voice> gone;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_voices.begin(), m_voices.end(),
                               [&](const auto& v) { return v->id == voice; });
        if (it == m_voices.end())
            return;
        gone = std::move(*it);
        m_voices.erase(it);
    }
}

void TKClipMixer::setVoicePlaying(int voice, bool playing) {
    std::lock_guard lock(m_mutex);
    if (Voice* v = find(voice))
        v->playing = playing;
}

// `heardUs` is a steady_clock time in microseconds, the scale of m_clockStartUs. The flag and the
// time change under one lock, so mix() cannot start the clip early in between.
void TKClipMixer::playVoiceAt(int voice, int64_t heardUs) {
    std::lock_guard lock(m_mutex);
    if (Voice* v = find(voice)) {
        v->playing = true;
        v->startAtUs = heardUs;
    }
}

bool TKClipMixer::voiceWaiting(int voice) const {
    std::lock_guard lock(m_mutex);
    const Voice* v = find(voice);
    return v && v->playing && v->startAtUs >= 0;
}

int64_t TKClipMixer::sampleTimeUs(int64_t sample) const {
    std::lock_guard lock(m_mutex);
    if (m_clockStartUs < 0)
        return -1;
    return m_clockStartUs + sample * 1'000'000 / kRate;
}

// Time until the next sample to be mixed is heard. Before the first buffer it is the length of the
// full queue. With the clock started at 1,000,000, 3072 samples mixed at 22,050 Hz and the time
// now 1,100,000, it is 39,319.
int64_t TKClipMixer::leadUs() const {
    std::lock_guard lock(m_mutex);
    int64_t lead = int64_t(kQueueSamples) * 1'000'000 / kRate;
    if (m_clockStartUs >= 0)
        lead = m_clockStartUs + m_mixedSamples * 1'000'000 / kRate -
               std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    return std::clamp<int64_t>(lead, 0, 500'000);
}

void TKClipMixer::setVoiceVolume(int voice, int volume) {
    std::lock_guard lock(m_mutex);
    if (Voice* v = find(voice))
        v->volume = std::clamp(volume, 0, 1000);
}

bool TKClipMixer::seekVoice(int voice, int64_t milliseconds) {
    std::lock_guard lock(m_mutex);
    Voice* v = find(voice);
    if (!v)
        return false;
    const int64_t sample =
        std::max<int64_t>(milliseconds, 0) * v->decoder.sampleRate() / 1000 + kMp3StartDelay;
    // The target already includes the start delay (2000 ms at 22,050 Hz is sample 45,205), so
    // decodeMore() must not drop it again.
    v->skip = 0;
    v->pending.clear();
    v->position = 0;
    v->ended = false;
    if (v->resampler)
        v->resampler = std::make_unique<KResampler>(v->decoder.sampleRate(), kRate);
    return v->decoder.seekSample(sample);
}

void TKClipMixer::mix(int16_t* out, size_t count) {
    // Summed in 32 bits and limited only at the end, so loud voices together clip instead of
    // wrapping round.
    std::vector<int32_t> sum(count, 0);
    {
        std::lock_guard lock(m_mutex);
        if (m_clockStartUs < 0)
            m_clockStartUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
        for (const auto& v : m_voices) {
            if (!v->playing)
                continue;
            size_t first = 0;
            if (v->startAtUs >= 0) {
                // The sample of this buffer that is heard at the start time.
                const int64_t at =
                    (v->startAtUs - m_clockStartUs) * kRate / 1'000'000 - m_mixedSamples;
                // Not in this buffer: the voice keeps waiting. At 22,050 Hz a start 100,000
                // microseconds after the clock's is sample 2205, so buffers of 1024 give 2205,
                // 1181 and then 157, where it begins in the third.
                if (at >= int64_t(count))
                    continue;
                first = size_t(std::max<int64_t>(at, 0));
                v->startAtUs = -1;
            }
            for (size_t i = first; i < count;) {
                if (v->position >= v->pending.size() && !v->decodeMore())
                    break;
                const size_t take = std::min(count - i, v->pending.size() - v->position);
                for (size_t k = 0; k < take; ++k)
                    sum[i + k] += int32_t(v->pending[v->position + k]) * v->volume / 1000;
                v->position += take;
                i += take;
            }
        }
        // Counted with no voice playing too, as the start times are measured against it.
        m_mixedSamples += int64_t(count);
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
}

// ---- TMCIMP3 ----------------------------------------------------------------------------

TMCIMP3::TMCIMP3(TKClipMixer& mixer, std::filesystem::path fileName)
    : m_mixer(mixer), m_fileName(std::move(fileName)), m_alias(m_fileName.stem().string()) {
    // A file that cannot be opened gives -1; the object then only keeps its state and no call
    // reaches the mixer.
    m_voice = m_mixer.addVoice(m_fileName);
    apply();
}

TMCIMP3::~TMCIMP3() {
    if (m_voice > 0)
        m_mixer.removeVoice(m_voice);
}

void TMCIMP3::apply() {
    if (m_voice <= 0)
        return;
    // Volume first, or a buffer mixed between the two calls would start the clip at the old one.
    m_mixer.setVoiceVolume(m_voice, m_volume);
    m_mixer.setVoicePlaying(m_voice, m_playing && !m_paused);
}

void TMCIMP3::play() {
    if (m_paused)
        m_paused = false;
    else if (!m_playing)
        m_playing = true;
    m_primed = false;
    apply();
}

// Does not go through apply(), which would set the voice playing without its start time, so a
// buffer could begin it too early.
void TMCIMP3::playAt(int64_t heardUs) {
    m_playing = true;
    m_paused = false;
    m_primed = false;
    if (m_voice <= 0)
        return;
    m_mixer.setVoiceVolume(m_voice, m_volume);
    m_mixer.playVoiceAt(m_voice, heardUs);
}

bool TMCIMP3::waiting() const {
    return m_voice > 0 && m_mixer.voiceWaiting(m_voice);
}

void TMCIMP3::pause() {
    if (m_playing && !m_paused) {
        m_paused = true;
        apply();
    }
}

void TMCIMP3::stop() {
    if (m_playing) {
        m_playing = false;
        apply();
    }
}

void TMCIMP3::setVolume(uint16_t value) {
    if (value == m_volume)
        return;
    m_volume = std::min<uint16_t>(value, 1000);
    apply();
}

void TMCIMP3::seek(int64_t milliseconds) {
    if (m_voice > 0)
        m_mixer.seekVoice(m_voice, milliseconds);
}

// Leaves the clip playing but paused, so the next play() only has to lift the pause. A buffer
// mixed between play() and pause() is silent because of the volume 0, and the volume ends at 1000
// whatever it was. play() clears m_primed, so it is set last.
void TMCIMP3::prime() {
    setVolume(0);
    play();
    pause();
    setVolume(1000);
    m_primed = true;
}

} // namespace sc
