// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/video_encoder.h"

#include "reelcast/sound_recorder.h"
#include "reelcast/video_data.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

namespace sc::reelcast {

namespace {

// Turns a stored recording into one video file. planOutput picks the container, codecs and size
// multiples from the output type, and encodeRecording gives those multiples to the store's finish
// before it reads a picture, so the writer is opened with the size of a finished picture. The loop
// then writes one picture per movie frame, followed by the sound that belongs beside it, and
// finish ends the file. planOutput looks names up in the same filtered lists that callers see, so
// a compressor without an encoder is not chosen.
constexpr VideoCompressor kVideoCompressors[] = {
    {kDefaultVideoCompressor, VideoCodec::Mjpeg},
    {"MPEG-4 Part 2 Compressor", VideoCodec::Mpeg4},
    {"H.264 Compressor", VideoCodec::H264},
};
constexpr AudioCompressor kAudioCompressors[] = {
    {kDefaultAudioCompressor, AudioCodec::PcmS16},
    {"MPEG Layer-3", AudioCodec::Mp3},
};

// Closes the WAV on every return path of encodeRecording; unique_ptr skips the call for a null
// pointer, so a failed fopen does not reach fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::vector<VideoCompressor> videoCompressors() {
    std::vector<VideoCompressor> list;
    for (const VideoCompressor& c : kVideoCompressors)
        if (VideoWriter::hasEncoder(c.codec))
            list.push_back(c);
    return list;
}

std::vector<AudioCompressor> audioCompressors() {
    std::vector<AudioCompressor> list;
    for (const AudioCompressor& c : kAudioCompressors)
        if (VideoWriter::hasEncoder(c.codec))
            list.push_back(c);
    return list;
}

// The product is formed in double, so large pictures do not overflow int: 1024 x 768 at 30 fps
// gives 786432 x 3 x 30 / 10 = 7077888.
int64_t wmvBitRate(int width, int height, int fps) {
    return int64_t(std::nearbyint(double(width) * height * 3 * fps / 10));
}

OutputPlan planOutput(const EncodeJob& job) {
    OutputPlan plan;
    switch (job.type) {
    case OutputType::Mp4:
        plan = {VideoContainer::Mp4, VideoCodec::H264, AudioCodec::Aac, 16, 16};
        break;
    case OutputType::Wmv:
        plan = {VideoContainer::Asf, VideoCodec::Wmv2, AudioCodec::Wmav2, 2, 2};
        break;
    case OutputType::Avi:
        // The uncompressed plan is set first and a matching name replaces it, so an unknown name
        // leaves that stream uncompressed.
        plan = {VideoContainer::Avi, VideoCodec::RawBgr24, AudioCodec::PcmS16, 1, 1};
        if (job.useCompressor) {
            for (const VideoCompressor& c : videoCompressors())
                if (job.videoCompressor == c.name)
                    plan.video = c.codec;
            for (const AudioCompressor& c : audioCompressors())
                if (job.audioCompressor == c.name)
                    plan.audio = c.codec;
        }
        // The 4:2:0 codecs other than MJPEG need even sides.
        if (plan.video == VideoCodec::Mpeg4 || plan.video == VideoCodec::H264)
            plan.widthMultiple = plan.heightMultiple = 2;
        break;
    }
    return plan;
}

EncodeResult encodeRecording(const EncodeJob& job, const std::function<void(double)>& progress,
                             const std::atomic<bool>& cancel) {
    EncodeResult result;
    auto failed = [&](const std::string& why) {
        result.error = why;
        return result;
    };
    const OutputPlan plan = planOutput(job);
    TVideoData store(job.storeBase);
    if (!store.loadIndex())
        return failed(store.error());
    if (store.records().empty())
        return failed("Nothing was recorded.");
    // The job is const, so its finish is copied before the multiples are replaced. This has to
    // come before the first getFrame, whose size the writer is opened with.
    FrameFinish finish = job.finish;
    finish.widthMultiple = plan.widthMultiple;
    finish.heightMultiple = plan.heightMultiple;
    store.setFinish(finish);
    const int pictures = store.timeCount();

    QImage picture;
    if (!store.getFrame(picture, 0))
        return failed(store.error());
    // The rate sets the playing speed and the sound per picture, not the number of pictures, which
    // comes from timeCount.
    const int fps = job.fps > 0 ? job.fps : 30;

    // Sound, when the recording has a WAV.
    WaveInfo wave;
    std::unique_ptr<std::FILE, FileCloser> sound;
    if (!job.wavFile.empty()) {
        std::string why;
        if (!readWaveInfo(job.wavFile, wave, &why))
            return failed(why);
        sound.reset(std::fopen(job.wavFile.c_str(), "rb"));
        if (!sound || std::fseek(sound.get(), long(wave.dataOffset), SEEK_SET) != 0)
            return failed("Cannot read " + job.wavFile.string());
    }

    VideoParams video{plan.video, picture.width(), picture.height(), fps, 1};
    if (plan.video == VideoCodec::Wmv2)
        video.bitRate = wmvBitRate(picture.width(), picture.height(), fps);
    AudioParams audio;
    if (sound)
        audio = {plan.audio, int(wave.format.sampleRate), int(wave.format.channels)};
    VideoWriter writer;
    if (Status written = writer.open(job.output, plan.container, video, audio); !written)
        return failed(written.message());

    const int64_t channels = wave.format.channels;
    const int64_t rate = wave.format.sampleRate;
    const int64_t soundFrames = sound ? wave.dataBytes / wave.format.blockAlign() : 0;
    int64_t soundDone = 0;
    std::vector<int16_t> samples;
    // No record has index -1, so the first round fetches its picture; later rounds reuse it while
    // the same record is showing.
    int shown = -1;
    for (int n = 0; n < pictures; ++n) {
        if (cancel.load()) {
            writer.abort();
            result.cancelled = true;
            return result;
        }
        const int record = store.recordAtTime(n);
        if (record != shown) {
            if (!store.getFrame(picture, record))
                return failed(store.error());
            // The writer was opened with the first picture's size and addVideoFrame is given no
            // other.
            if (picture.width() != video.width || picture.height() != video.height)
                return failed("A recorded picture has another size than the first.");
            shown = record;
        }
        if (Status written = writer.addVideoFrame(picture.constBits(), int(picture.bytesPerLine()), n); !written)
            return failed(written.message());
        if (sound) {
            // The sound up to the end of this picture; none beyond the video.
            const int64_t until = std::min(soundFrames, (n + 1) * rate / fps);
            // The target is counted from the start, so rounding does not add up: at 44100 Hz and
            // 24 fps the first picture ends at 1837 and the second at 3675, which gives 1837 and
            // then 1838 sample frames.
            if (until > soundDone) {
                samples.resize(size_t((until - soundDone) * channels));
                const size_t want = samples.size() * sizeof(int16_t);
                if (std::fread(samples.data(), 1, want, sound.get()) != want)
                    return failed("Cannot read " + job.wavFile.string());
                if (Status written = writer.addAudio(samples.data(), int(until - soundDone)); !written)
                    return failed(written.message());
                soundDone = until;
            }
        }
        // The last picture reports 1.0 before finish has run, so success is told by result.ok and
        // not by the progress.
        if (progress)
            progress(double(n + 1) / pictures);
    }
    if (Status written = writer.finish(); !written)
        return failed(written.message());
    result.ok = true;
    result.pictures = pictures;
    return result;
}

} // namespace sc::reelcast
