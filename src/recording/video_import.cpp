// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/video_import.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "platform/atomic_file.h"
#include "platform/c_handles.h"
#include "platform/mp3_encoder.h"
#include "platform/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace sc {

namespace {

// Video times are counted in 100-nanosecond units, 10,000,000 per second.
constexpr int64_t kTicksPerSecond = 10'000'000;
// Reads foreign video and sound files through FFmpeg: one path turns a video stream into evenly
// spaced pictures in a frame store, the other turns a sound stream into a mono MP3. Both open the
// file with restricted formats and pull frames from StreamDecoder. Pictures pass through
// FrameConverter, sound through MonoConverter, an optional resampler and ClipEncoder.
// importVideoFile() runs the two in turn and shares the progress range between them. Each opens
// the file anew, so they share no decoder state.
constexpr AVRational kTickBase{1, 10'000'000};
// Frames are taken at most this often, whatever rate a file claims.
constexpr int64_t kMinStep = kTicksPerSecond / 120;
// Upper bound of the frames one import takes (over nine hours at 30 per
// second), so that a file claiming an absurd length cannot run for ever.
constexpr int64_t kMaxImportFrames = 1'000'000;
// These bounds are checked on the opened codec and again whenever a decoded frame brings a new
// format.
constexpr int kMaxAudioRate = 1'000'000;
constexpr int kMaxAudioChannels = 64;

// A source already at this rate skips the resampler.
constexpr int kClipRate = 22050;
constexpr int kClipBitrate = 64;

// Container formats of real videos and sounds. Playlists, concatenation
// lists and picture sequences are left out: they open further files named
// inside the file.
constexpr const char* kFormatWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,flv,ogg,asf,mpeg,mpegts,mpegvideo,m4v,h264,"
    "hevc,mjpeg,gif,dv,nut,rm,mxf,ivf,obu,yuv4mpegpipe,wav,mp3,aac,flac,w64,aiff,caf";

// Keeps a failed set-up apart from a file that cannot be opened, as the callers report them under
// different codes.
enum class OpenResult { Ok, NoContext, CannotOpen };

// Opens a local file with the outside-input restrictions.
OpenResult openInput(const std::string& fileName, AVInputContextPtr& out) {
    // The context is freed by hand until avformat_open_input() has it; after a successful open,
    // out owns it.
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return OpenResult::NoContext;
    AVDictionaryHolder options;
    if (!options.set("protocol_whitelist", "file") ||
        !options.set("format_whitelist", kFormatWhitelist)) {
        avformat_free_context(raw);
        return OpenResult::NoContext;
    }
    // The "file:" prefix keeps a name such as "x:y.mp4" from naming a protocol.
    const std::string url = "file:" + fileName;
    // On failure the library frees the context itself.
    if (avformat_open_input(&raw, url.c_str(), nullptr, options.address()) < 0)
        return OpenResult::CannotOpen;
    out.reset(raw);
    return OpenResult::Ok;
}

bool isVideoStream(const AVStream* stream) {
    // FFmpeg lists cover art as a video stream, so without the second test a song with a cover
    // would pass for a video.
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The average time per frame in ticks; one second when the file gives none.
int64_t frameStepOf(const AVStream* stream) {
    // The average rate is tried first, then r_frame_rate. A rate of 30000/1001 gives 10,000,000 *
    // 1001 / 30000, rounded to 333667 ticks. The range check comes before the cast, as a double
    // outside int64_t cannot be converted.
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num <= 0 || rate.den <= 0)
            continue;
        const double step = std::nearbyint(double(kTicksPerSecond) * rate.den / rate.num);
        if (step >= 1 && step <= double(INT64_MAX / 64))
            return int64_t(step);
    }
    return kTicksPerSecond;
}

// Length of a stream in ticks; -1 when neither the stream nor the file
// says.
int64_t lengthOf(const AVFormatContext* format, const AVStream* stream) {
    // The stream's own length counts in its time base: 900000 at 1/90000 is 10 seconds, or
    // 100,000,000 ticks. The file's length is the fallback and counts in microseconds.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, kTickBase);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return av_rescale_q(format->duration, AV_TIME_BASE_Q, kTickBase);
    return -1;
}

int roundToInt(double value) {
    // In the default rounding mode halves go to the even number, so 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

// A decoder fed from one stream of a file.
class StreamDecoder {
public:
    // The format and codec are borrowed and must outlive the decoder; the packet is its own. Check
    // isValid() before next(), which uses the packet unchecked.
    StreamDecoder(AVFormatContext* format, int streamIndex, AVCodecContext* codec)
        : m_format(format), m_index(streamIndex), m_codec(codec), m_packet(av_packet_alloc()) {}

    bool isValid() const { return m_packet != nullptr; }

    // The next decoded frame: 1 when one came, 0 at the end of the stream,
    // a negative error code when reading failed. Damaged packets are
    // skipped, as players do.
    int next(AVFrame* frame) {
        for (;;) {
            // Finished frames are taken first and a packet is read only when the decoder asks for
            // input, since one packet may yield several frames or none.
            int r = avcodec_receive_frame(m_codec, frame);
            if (r == 0)
                return 1;
            if (r == AVERROR_EOF)
                return 0;
            if (r != AVERROR(EAGAIN))
                return r;
            if (m_inputDone)
                return 0;
            r = av_read_frame(m_format, m_packet.get());
            if (r == AVERROR_EOF) {
                m_inputDone = true;
                // A null packet tells the decoder that the input has ended, so it hands out the
                // frames it still holds back. Without it the last pictures or samples would be
                // lost.
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (r < 0)
                return r;
            // Packets of the file's other streams are read as well and dropped here.
            if (m_packet->stream_index == m_index) {
                r = avcodec_send_packet(m_codec, m_packet.get());
                // Bad data costs this one packet and the loop goes on, while other errors end the
                // reading. The packet is released on both ways, as the next read reuses it.
                if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN)) {
                    av_packet_unref(m_packet.get());
                    return r;
                }
            }
            av_packet_unref(m_packet.get());
        }
    }

private:
    AVFormatContext* m_format;
    int m_index;
    AVCodecContext* m_codec;
    AVPacketPtr m_packet;
    // Set once the file is read to its end; from then on next() only drains the decoder.
    bool m_inputDone = false;
};

// Opens the decoder of a stream; the error code when that fails.
uint8_t openDecoder(const AVStream* stream, AVCodecContextPtr& out, uint8_t noDecoder,
                    uint8_t decoderFailed) {
    // The caller passes the two codes to return, so pictures and sound keep their own numbers. The
    // output is set only on success.
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return noDecoder;
    AVCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return decoderFailed;
    // Limits the picture area the decoder accepts, since the size in the data may differ from the
    // one the file header gave.
    context->max_pixels = kMaxBitmapSide * kMaxBitmapSide;
    // Zero lets FFmpeg choose the number of threads.
    context->thread_count = 0;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return decoderFailed;
    out = std::move(context);
    return video_error::kNone;
}

std::string errorText(const char* half, uint8_t code) {
    // Code 7 for "Video" reads "Video - error code 7".
    return std::string(half) + " - error code " + std::to_string(code);
}

void report(VideoImportProgress* progress, const char* half, uint8_t code) {
    if (progress)
        progress->showError(errorText(half, code));
}

bool isCancelled(const VideoImportProgress* progress) {
    // Without a progress object the import cannot be cancelled.
    return progress && progress->cancelled();
}

std::string trimmedName(const std::string& name) {
    // A name of blanks alone becomes empty, which importVideoFile() treats as no name; " a b "
    // becomes "a b".
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
}

// Scales decoded frames into w x h pictures of the stored format, opaque.
class FrameConverter {
public:
    bool convert(const AVFrame* frame, QImage& picture) {
        if (!bitmapSizeAllowed(frame->width, frame->height) || frame->format < 0)
            return false;
        // A stream may change its frame size or format midway; the cached context is then
        // replaced, while the output keeps the size of the picture. The call takes over the old
        // context and may free it, hence release() before and reset() after.
        SwsContext* context =
            sws_getCachedContext(m_context.release(), frame->width, frame->height,
                                 AVPixelFormat(frame->format), picture.width(), picture.height(),
                                 AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        m_context.reset(context);
        if (!context)
            return false;
        // BGRA has one plane, so the other three entries stay empty. The picture must already have
        // its size, as the scaler writes straight into its lines.
        uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        if (sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, strides) <=
            0)
            return false;
        // Video pixels carry no transparency; the pictures are shown opaque.
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] |= 0xFF000000u;
        }
        return true;
    }

private:
    SwsContextPtr m_context;
};

// Mono samples at the clip's rate go in, the MP3 comes out into the target
// file, which is replaced only by finish().
class ClipEncoder {
public:
    explicit ClipEncoder(const std::string& target) : m_target(target) {
        m_coder.setMode(TLameMode::MONO);
        m_coder.setSampleRate(kClipRate);
        m_coder.setBitrate(kClipBitrate);
    }

    bool open() {
        // The buffer and chunk sizes below are asked for after the stream has been set up.
        if (m_coder.initStream() != 0)
            return false;
        m_out.emplace(m_target);
        if (!m_out->isOpen())
            return false;
        m_mp3.resize(size_t(m_coder.outputBufferSize()));
        m_pending.reserve(size_t(m_coder.chunkSamples()) * 2);
        return true;
    }

    // Takes blocks of whatever length and encodes whole chunks: with chunks of 1000 samples, 2500
    // pending ones give two chunks and leave 500 for the next call.
    bool feed(const int16_t* samples, size_t count) {
        m_pending.insert(m_pending.end(), samples, samples + count);
        const size_t chunk = size_t(m_coder.chunkSamples());
        size_t used = 0;
        bool ok = true;
        while (ok && m_pending.size() - used >= chunk) {
            ok = encode(m_pending.data() + used);
            used += chunk;
        }
        // The used samples are removed once after the loop, so the rest is moved a single time.
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
        return ok;
    }

    // The last short chunk is completed with silence rather than left with
    // whatever the buffer held before.
    bool finish() {
        if (!m_pending.empty()) {
            m_pending.resize(size_t(m_coder.chunkSamples()), 0);
            if (!encode(m_pending.data()))
                return false;
            m_pending.clear();
        }
        int bytes = 0;
        // Closing the stream yields the encoder's last bytes, which must be written before the
        // commit puts the new file in place.
        if (m_coder.deinitStream(m_mp3.data(), int(m_mp3.size()), bytes) != 0 ||
            !m_out->write(m_mp3.data(), size_t(bytes)))
            return false;
        m_coder.closeStream();
        return m_out->commit().ok();
    }

private:
    bool encode(const int16_t* chunk) {
        // The coder sets how many bytes the chunk produced, and just those are written.
        int bytes = 0;
        return m_coder.encodeChunk(chunk, m_mp3.data(), int(m_mp3.size()), bytes) == 0 &&
               m_out->write(m_mp3.data(), size_t(bytes));
    }

    std::string m_target;
    TLameCoder m_coder;
    std::optional<AtomicFile> m_out;
    std::vector<uint8_t> m_mp3;
    std::vector<int16_t> m_pending;
};

// Turns decoded frames of any sample format and layout into 16-bit mono at
// the stream's rate: mono stays, more channels are mixed down to two and
// two become round(left / 2 + right / 2).
class MonoConverter {
public:
    explicit MonoConverter(int rate) : m_rate(rate) {}
    ~MonoConverter() { av_channel_layout_uninit(&m_inLayout); }
    // A copy would share the memory that m_inLayout may own, and the destructor would release it
    // twice.
    MonoConverter(const MonoConverter&) = delete;
    MonoConverter& operator=(const MonoConverter&) = delete;

    bool convert(const AVFrame* frame, std::vector<int16_t>& mono) {
        if (!configure(frame))
            return false;
        return run(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, mono);
    }

    // The samples the converter still holds.
    bool flush(std::vector<int16_t>& mono) { return !m_context || run(nullptr, 0, mono); }

private:
    bool configure(const AVFrame* frame) {
        // Some files give just a channel count without an order; they get FFmpeg's default layout
        // for that count, so the mixing has positions to work with.
        AVChannelLayout layout{};
        if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&layout, &frame->ch_layout);
        else
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        // The set-up is kept while format, rate and layout stay the same; rebuilding it for every
        // frame would break the sound's continuity.
        const bool same = m_context && frame->format == m_inFormat &&
                          frame->sample_rate == m_inRate &&
                          av_channel_layout_compare(&layout, &m_inLayout) == 0;
        if (same) {
            av_channel_layout_uninit(&layout);
            return true;
        }
        const int channels = layout.nb_channels;
        if (channels <= 0 || channels > kMaxAudioChannels || frame->sample_rate <= 0 ||
            frame->sample_rate > kMaxAudioRate || frame->format < 0) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        // What the old set-up still holds belongs before the new frames.
        if (m_context && !run(nullptr, 0, m_carry)) {
            av_channel_layout_uninit(&layout);
            return false;
        }
        // Set after the old converter has been drained, because run() uses this count to read the
        // interleaved samples and the old ones may have another.
        m_outChannels = channels == 1 ? 1 : 2;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, m_outChannels);
        SwrContext* raw = nullptr;
        const bool ok = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, m_rate, &layout,
                                            AVSampleFormat(frame->format), frame->sample_rate, 0,
                                            nullptr) >= 0 &&
                        swr_init(raw) >= 0;
        av_channel_layout_uninit(&outLayout);
        // Taken over even when the set-up failed, so the context is freed in either case.
        m_context.reset(raw);
        av_channel_layout_uninit(&m_inLayout);
        // A plain struct copy that hands the layout's memory over: the old layout is released just
        // before, and the local one must not be released afterwards.
        m_inLayout = layout;
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;
        // With no context, the next frame sets the converter up anew.
        if (!ok)
            m_context.reset();
        return ok;
    }

    bool run(const uint8_t** input, int count, std::vector<int16_t>& mono) {
        // Samples drained at a format change come out ahead of the new ones. While that draining
        // itself runs, mono is m_carry, and the test keeps the vector from being appended to
        // itself.
        if (!m_carry.empty() && &mono != &m_carry) {
            mono.insert(mono.end(), m_carry.begin(), m_carry.end());
            m_carry.clear();
        }
        for (;;) {
            // An upper bound of the samples per channel that this call can give; the buffer is
            // sized by it and n tells how many really came.
            const int room = swr_get_out_samples(m_context.get(), count);
            if (room < 0)
                return false;
            if (room == 0)
                return true;
            m_interleaved.resize(size_t(room) * size_t(m_outChannels));
            uint8_t* out = reinterpret_cast<uint8_t*>(m_interleaved.data());
            const int n = swr_convert(m_context.get(), &out, room, input, count);
            if (n < 0)
                return false;
            for (int i = 0; i < n; ++i) {
                if (m_outChannels == 1) {
                    mono.push_back(m_interleaved[size_t(i)]);
                } else {
                    // The sum is formed as int, so two samples of 32767 add up to 65534 without
                    // overflow and give 32767. Samples 1 and 4 give 2.5, rounded to 2.
                    const int sum = m_interleaved[2 * size_t(i)] + m_interleaved[2 * size_t(i) + 1];
                    mono.push_back(int16_t(std::nearbyint(sum / 2.0)));
                }
            }
            // A call with input converts all of it; the end of the input is
            // drained until nothing comes.
            if (input || n == 0)
                return true;
        }
    }

    int m_rate;
    SwrContextPtr m_context;
    AVChannelLayout m_inLayout{};
    int m_inFormat = -1;
    int m_inRate = 0;
    int m_outChannels = 1;
    std::vector<int16_t> m_interleaved;
    // Samples drained from the previous set-up, waiting for the next run() into the caller's
    // vector.
    std::vector<int16_t> m_carry;
};

} // namespace

bool probeVideo(const std::string& fileName, int& width, int& height, bool& hasAudio,
                int& frameRate) {
    // The results are set before anything can fail, so a false answer still leaves defined values.
    // After a file with sound but no video, hasAudio is true.
    width = 0;
    height = 0;
    hasAudio = false;
    frameRate = 1;
    AVInputContextPtr format;
    if (openInput(fileName, format) != OpenResult::Ok ||
        avformat_find_stream_info(format.get(), nullptr) < 0)
        return false;
    const AVStream* video = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            hasAudio = true;
        else if (!video && isVideoStream(stream))
            video = stream;
    }
    if (!video)
        return false;
    // A file that gives no usable size still counts as a video, with width and height left at 0.
    if (video->codecpar->width > 0 && video->codecpar->height > 0) {
        width = video->codecpar->width;
        height = video->codecpar->height;
    }
    // A step of 333667 ticks gives 29.97, so 30 per second; slower than one frame per second is
    // raised to 1.
    frameRate = std::max(1, roundToInt(double(kTicksPerSecond) / double(frameStepOf(video))));
    return true;
}

Status importVideoFrames(const std::string& fileName, int rate, TKFMFile& frames, int progressStart,
                         int progressEnd, VideoImportProgress* progress) {
    using namespace video_error;
    // Shows the error and builds the status in one go, so the failing exits below report once. A
    // read failure counts as an I/O error, the others as plain failures.
    const auto fail = [&](uint8_t code) {
        report(progress, "Video", code);
        return Status(code == kVideoReadFailed ? ErrorKind::Io : ErrorKind::Failed,
                      errorText("Video", code));
    };
    AVInputContextPtr format;
    switch (openInput(fileName, format)) {
    case OpenResult::NoContext:
        return fail(kVideoNoContext);
    case OpenResult::CannotOpen:
        return fail(kVideoCannotOpen);
    case OpenResult::Ok:
        break;
    }
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return fail(kVideoNoStreamInfo);
    if (format->nb_streams == 0)
        return fail(kVideoNoStreams);
    // The first real video stream is taken, the same choice as in probeVideo().
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams && index < 0; ++i)
        if (isVideoStream(format->streams[i]))
            index = int(i);
    if (index < 0)
        return fail(kVideoNoVideo);
    const AVStream* stream = format->streams[index];
    // The length decides how many pictures are taken, so unlike the sound import this one cannot
    // go on without it.
    const int64_t length = lengthOf(format.get(), stream);
    if (length <= 0)
        return fail(kVideoNoLength);
    // The size is checked before the decoder and the picture are created from it.
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    if (!bitmapSizeAllowed(width, height))
        return fail(kVideoBadSize);
    AVCodecContextPtr codec;
    if (const uint8_t code = openDecoder(stream, codec, kVideoNoDecoder, kVideoDecoderFailed))
        return fail(code);

    int64_t step = frameStepOf(stream);
    // The wished rate can only lower the file's own: at 30 per second (333333 ticks) a rate of 10
    // raises the step to 1,000,000, while 60 would need 166667 and changes nothing. A rate of 0 or
    // less keeps the file's.
    if (rate > 0) {
        const int64_t wanted = int64_t(std::nearbyint(double(kTicksPerSecond) / rate));
        if (step < wanted)
            step = wanted;
    }
    step = std::max(step, kMinStep);

    StreamDecoder decoder(format.get(), index, codec.get());
    // One frame is the picture on show, the other is read ahead to learn when it ends.
    AVFramePtr current(av_frame_alloc());
    AVFramePtr next(av_frame_alloc());
    if (!decoder.isValid() || !current || !next)
        return fail(kVideoReadFailed);
    // Times of frames count from the stream's start, so the first frame is
    // at 0 like the first picture of a recording.
    int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : AV_NOPTS_VALUE;
    int64_t lastPts = 0;
    // A frame without a timestamp gets the time of the one before it. With a time base of 1/90000
    // and an origin of 3000, a timestamp of 6000 gives 3000/90000 of a second, or 333333 ticks.
    const auto ticksOf = [&](const AVFrame* frame) {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return lastPts;
        if (origin == AV_NOPTS_VALUE)
            origin = pts;
        lastPts = av_rescale_q(pts - origin, stream->time_base, kTickBase);
        return lastPts;
    };

    // A stream that ends before its first frame fails here too, as there would be nothing to show.
    int r = decoder.next(next.get());
    if (r <= 0)
        return fail(kVideoReadFailed);
    bool haveNext = true;
    int64_t nextPts = ticksOf(next.get());
    bool haveCurrent = false;

    QImage picture = newBitmap(width, height);
    if (picture.isNull())
        return fail(kVideoReadFailed);
    FrameConverter converter;
    // Used for the progress bar alone; at least 1, so the division below is defined.
    const double total = std::max(1.0, std::nearbyint(double(length) / double(step)));
    int64_t i = 0;
    bool cancelled = false;
    // A length of 10,000,000 and a step of 1,000,000 give ten pictures, at 0 to 9,000,000 ticks.
    for (; i < kMaxImportFrames && i * step < length && !cancelled; ++i) {
        const int64_t t = i * step;
        // The picture at t is the last frame that starts at or before t (the
        // first frame for times before it).
        bool changed = false;
        // With frames every 333333 ticks and a step of 1,000,000, the second picture passes over
        // two frames and shows the fourth. Where the video has a longer gap, the loop does not run
        // and the same picture is added again without a new conversion.
        while (haveNext && (!haveCurrent || nextPts <= t)) {
            // The move needs an empty target, so the old frame is released first.
            av_frame_unref(current.get());
            av_frame_move_ref(current.get(), next.get());
            haveCurrent = true;
            changed = true;
            r = decoder.next(next.get());
            if (r < 0)
                return fail(kVideoReadFailed);
            // Once the stream has ended, the last frame stays on show until the length is filled.
            haveNext = r > 0;
            if (haveNext)
                nextPts = ticksOf(next.get());
        }
        if (changed && !converter.convert(current.get(), picture))
            return fail(kVideoReadFailed);
        // Times count thirtieths of a second from 1: at a step of 1,000,000 the first picture gets
        // 1 and the second 30 * 0.1 + 1 = 4.
        const double time = std::nearbyint(double(i) * 30.0 * double(step) / kTicksPerSecond) + 1;
        if (!frames.addFrame(picture, TKFrameRecord::kFormatRaw, time))
            return fail(kVideoReadFailed);
        if (progress) {
            progress->setPosition(progressStart + (progressEnd - progressStart) *
                                                      std::min(1.0, double(i + 1) / total));
            progress->processMessages();
        }
        // Asked after processMessages(), so a Cancel handled there ends the loop at once. The
        // pictures added so far stay in the store.
        cancelled = isCancelled(progress);
    }
    // The thirtieths each picture lasts beyond its first: a step of 1,000,000 gives 3 - 1 = 2, and
    // 333333 gives 0. It is set after a cancel as well, so the pictures kept have their timing.
    if (i > 0)
        frames.setExtraFrames(
            std::max(0, roundToInt(30.0 * double(step) / double(kTicksPerSecond)) - 1));
    if (cancelled)
        return {ErrorKind::Cancelled, "The import was cancelled."};
    return {};
}

Status importVideoAudio(const std::string& fileName, const std::string& audioFile,
                        int progressStart, int progressEnd, VideoImportProgress* progress) {
    using namespace video_error;
    const auto fail = [&](uint8_t code) {
        report(progress, "Audio", code);
        return Status(code == kAudioReadFailed ? ErrorKind::Io : ErrorKind::Failed,
                      errorText("Audio", code));
    };
    AVInputContextPtr format;
    switch (openInput(fileName, format)) {
    case OpenResult::NoContext:
        return fail(kAudioNoContext);
    case OpenResult::CannotOpen:
        return fail(kAudioCannotOpen);
    case OpenResult::Ok:
        break;
    }
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return fail(kAudioNoStreamInfo);
    // FFmpeg picks the stream here, with no wish for a certain one, instead of simply taking the
    // first.
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return fail(kAudioNoStream);
    const AVStream* stream = format->streams[index];
    AVCodecContextPtr codec;
    if (const uint8_t code = openDecoder(stream, codec, kAudioNoDecoder, kAudioDecoderFailed))
        return fail(code);
    const int sourceRate = codec->sample_rate;
    const int channels = codec->ch_layout.nb_channels;
    if (sourceRate <= 0 || sourceRate > kMaxAudioRate || channels <= 0 ||
        channels > kMaxAudioChannels)
        return fail(kAudioBadFormat);
    // The length merely scales the progress bar, so a missing one is replaced by one second rather
    // than failing the import.
    int64_t duration = lengthOf(format.get(), stream);
    if (duration <= 0)
        duration = kTicksPerSecond;

    StreamDecoder decoder(format.get(), index, codec.get());
    AVFramePtr frame(av_frame_alloc());
    if (!decoder.isValid() || !frame)
        return fail(kAudioNoBuffers);
    // From here on the early returns skip finish(), so a failed or cancelled import does not
    // replace an existing target file.
    ClipEncoder encoder(audioFile);
    if (!encoder.open())
        return fail(kAudioNoEncoder);
    std::optional<KResampler> resampler;
    if (sourceRate != kClipRate) {
        resampler.emplace(sourceRate, kClipRate);
        if (!resampler->isValid())
            return fail(kAudioBadFormat);
    }
    // Built for the stream's opening rate: should later frames come at another one, they are
    // converted back to it, and the resampler's input rate stays right.
    MonoConverter mono(sourceRate);

    std::vector<int16_t> samples, resampled;
    // Passes the collected samples on to the encoder, through the resampler if there is one, and
    // empties the vector for the next frame.
    const auto push = [&]() {
        const std::vector<int16_t>* out = &samples;
        if (resampler) {
            resampled.clear();
            resampler->resample(samples.data(), int(samples.size()), resampled);
            out = &resampled;
        }
        const bool ok = encoder.feed(out->data(), out->size());
        samples.clear();
        return ok;
    };
    const double total =
        std::max(1.0, std::trunc(double(duration) * sourceRate / double(kTicksPerSecond)));
    double position = 0;
    bool cancelled = false;
    for (;;) {
        const int r = decoder.next(frame.get());
        if (r < 0)
            return fail(kAudioReadFailed);
        if (r == 0)
            break;
        const bool converted = mono.convert(frame.get(), samples);
        // Counted before the frame is released, which resets its sample count.
        position += frame->nb_samples;
        av_frame_unref(frame.get());
        if (!converted)
            return fail(kAudioBadFormat);
        if (!push())
            return fail(kAudioReadFailed);
        if (progress) {
            progress->setPosition(progressStart +
                                  (progressEnd - progressStart) * std::min(1.0, position / total));
            progress->processMessages();
        }
        if ((cancelled = isCancelled(progress)))
            break;
    }
    if (cancelled)
        return {ErrorKind::Cancelled, "The import was cancelled."};
    // The stages are emptied in the order the sound takes: the mono converter first, then the
    // resampler, then the encoder. Flushing a later stage earlier would put the tail out of order
    // or lose it.
    if (!mono.flush(samples) || !push())
        return fail(kAudioReadFailed);
    if (resampler) {
        resampled.clear();
        resampler->flush(resampled);
        if (!encoder.feed(resampled.data(), resampled.size()))
            return fail(kAudioReadFailed);
    }
    if (!encoder.finish())
        return fail(kAudioReadFailed);
    return {};
}

// Pictures come first, then the sound, which is tried even when the pictures failed; the two flags
// tell the caller which half went wrong.
void importVideoFile(const std::string& fileName, TKFMFile& frames, int rate, bool withAudio,
                     const std::string& audioFile, int progressStart, int progressEnd,
                     bool& videoFailed, bool& audioFailed, VideoImportProgress* progress) {
    videoFailed = false;
    audioFailed = false;
    // With sound, the pictures get three quarters of the range: from 0 to 100 they end at 75 and
    // the sound fills the rest.
    const int pictureEnd =
        withAudio ? progressStart + roundToInt((progressEnd - progressStart) * 0.75) : progressEnd;
    videoFailed = trimmedName(fileName).empty() ||
                  !importVideoFrames(fileName, rate, frames, progressStart, pictureEnd, progress);
    if (!isCancelled(progress) && withAudio)
        audioFailed = trimmedName(audioFile).empty() ||
                      !importVideoAudio(fileName, audioFile, pictureEnd, progressEnd, progress);
    // After a cancel no error is shown, though the bar still moves to its end below.
    if (!isCancelled(progress) && videoFailed && progress)
        progress->showError("Video stream error");
    if (progress)
        progress->setPosition(progressEnd);
}

} // namespace sc
