// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/video_writer.h"

#include "platform/c_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

namespace sc {

namespace {

// Sizes a picture may have: the largest a frame store holds.
constexpr int kMaxSide = 16384;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// The results are the short names of FFmpeg's muxers, not file extensions: Asf gives "asf" here,
// while extension() gives ".wmv".
const char* formatName(VideoContainer container) {
    switch (container) {
    case VideoContainer::Avi:
        return "avi";
    case VideoContainer::Mp4:
        return "mp4";
    case VideoContainer::Asf:
        return "asf";
    case VideoContainer::WebM:
        return "webm";
    }
    return "";
}

const char* encoderName(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::Mjpeg:
        return "mjpeg";
    case VideoCodec::RawBgr24:
        return "rawvideo";
    case VideoCodec::H264:
        return "libx264";
    case VideoCodec::Wmv2:
        return "wmv2";
    case VideoCodec::Mpeg4:
        return "mpeg4";
    case VideoCodec::Vp8:
        return "libvpx";
    }
    return "";
}

const char* encoderName(AudioCodec codec) {
    switch (codec) {
    case AudioCodec::None:
        return "";
    case AudioCodec::PcmS16:
        return "pcm_s16le";
    case AudioCodec::Aac:
        return "aac";
    case AudioCodec::Wmav2:
        return "wmav2";
    case AudioCodec::Mp3:
        return "libmp3lame";
    case AudioCodec::Vorbis:
        return "libvorbis";
    }
    return "";
}

// The 4:2:0 codecs need even sides; MJPEG pads by itself.
bool needsEvenSides(VideoCodec codec) {
    return codec == VideoCodec::H264 || codec == VideoCodec::Wmv2 || codec == VideoCodec::Mpeg4 ||
           codec == VideoCodec::Vp8;
}

// The encoder's rate closest to the one asked for (the same when listed).
int closestRate(const AVCodec* codec, int rate) {
    // An encoder without a list sets no limit on the rate, so the wanted one is kept.
    if (!codec->supported_samplerates)
        return rate;
    int best = 0;
    // The list ends with a zero. With 48000 and 44100 listed, 47000 gives 48000 (1000 away against
    // 2900). On a tie the rate listed first stays, because the comparison is strict.
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (best == 0 || std::abs(*r - rate) < std::abs(best - rate))
            best = *r;
    return best;
}

// Per output stream: what FFmpeg's muxing example keeps in its OutputStream.
struct OutputStream {
    // Owned by the format context in Impl::output, so it must not be freed here or used after that
    // context is gone.
    AVStream* stream = nullptr;
    AVCodecContextPtr codec;
    AVFramePtr frame;
    // Time stamp of the next sound frame, counted in samples at the encoder's rate. Pictures bring
    // their own pts instead.
    int64_t nextPts = 0;
    // Audio only: the conversion from the caller's samples and the samples
    // waiting for a whole encoder frame.
    SwrContextPtr resampler;
    // Holds samples already converted to the encoder's format and rate, so its fill level compares
    // directly with frameSize.
    AVAudioFifoPtr fifo;
    // Samples per channel in one encoder frame.
    int frameSize = 0;
    int64_t framesIn = 0;
};

} // namespace

// State of one file from open() until finish() or abort(). Members are destroyed in reverse order,
// so the packet and both OutputStream members go before the output that owns their streams.
struct VideoWriter::Impl {
    std::filesystem::path file;
    AVOutputContextPtr output;
    OutputStream video;
    OutputStream audio;
    AVPacketPtr packet;
    VideoParams videoParams;
    AudioParams audioParams;
    YuvRange range = YuvRange::Studio;
    bool hasAudio = false;
    // True from the moment the file is created on disk until finish() has succeeded; it tells
    // abort() to delete the file.
    bool fileOpened = false;
    bool headerWritten = false;
    // Set by fail() and never cleared: after any error this file takes no more data, and only a
    // new open() with a fresh Impl starts again.
    bool broken = false;
    // Starts below zero so that the first picture may have pts 0.
    int64_t lastVideoPts = -1;
    int64_t videoWritten = 0;
    // Samples per channel at the encoder's rate, which may differ from the caller's, with the
    // silence that pads a last frame included.
    int64_t audioWritten = 0;
};

VideoWriter::VideoWriter() = default;

// A writer destroyed before finish() has succeeded deletes its partial file.
VideoWriter::~VideoWriter() {
    abort();
}

bool VideoWriter::hasEncoder(VideoCodec codec) {
    return avcodec_find_encoder_by_name(encoderName(codec)) != nullptr;
}

bool VideoWriter::hasEncoder(AudioCodec codec) {
    // None needs no encoder and therefore counts as present.
    return codec == AudioCodec::None || avcodec_find_encoder_by_name(encoderName(codec));
}

const char* VideoWriter::extension(VideoContainer container) {
    switch (container) {
    case VideoContainer::Avi:
        return ".avi";
    case VideoContainer::Mp4:
        return ".mp4";
    case VideoContainer::Asf:
        return ".wmv";
    case VideoContainer::WebM:
        return ".webm";
    }
    return "";
}

bool VideoWriter::isOpen() const {
    // An Impl exists from the start of open(), so its presence alone is not enough: the header
    // must be written and no call may have failed since.
    return m_impl && m_impl->headerWritten && !m_impl->broken;
}

int64_t VideoWriter::videoFrames() const {
    // Counts live while a file is in work; afterwards it gives the total finish() kept. After
    // abort() of an unfinished file the answer is 0, because open() cleared the total.
    return m_impl ? m_impl->videoWritten : m_videoFrames;
}

int64_t VideoWriter::audioFrames() const {
    return m_impl ? m_impl->audioWritten : m_audioFrames;
}

namespace {

ErrorKind errorKind(VideoWriterError error) {
    switch (error) {
    case VideoWriterError::BadParameters:
    case VideoWriterError::NoEncoder:
        return ErrorKind::Unsupported;
    case VideoWriterError::WriteFailed:
        return ErrorKind::Io;
    default:
        return ErrorKind::Failed;
    }
}

} // namespace

// The first error wins: later failures return the same status, so a caller that notices the
// problem late still sees its cause. open() resets it. Misuse, such as a picture out of order,
// also ends the file, since the Impl is marked broken in every case.
Status VideoWriter::fail(VideoWriterError error, const std::string& text) {
    if (m_error == VideoWriterError::None) {
        m_error = error;
        m_status = Status(errorKind(error), text);
    }
    if (m_impl)
        m_impl->broken = true;
    return m_status;
}

void VideoWriter::abort() {
    if (!m_impl)
        return;
    // Both values are copied because the reset destroys the Impl that holds them. The file is
    // removed only after it has been closed.
    const bool remove = m_impl->fileOpened;
    const std::filesystem::path file = m_impl->file;
    m_impl.reset(); // closes the encoders and the file
    if (remove) {
        // The overload with an error code does not throw on a file system error, which matters
        // because the destructor runs this code.
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

// ---- Phase 1 to 3: streams, encoders, header --------------------------------

Status VideoWriter::open(const std::filesystem::path& file, VideoContainer container,
                       const VideoParams& video, const AudioParams& audio) {
    // Opening again while a file is unfinished gives that file up and deletes it.
    abort();
    m_error = VideoWriterError::None;
    m_status = Status();
    m_videoFrames = m_audioFrames = 0;
    m_impl = std::make_unique<Impl>();
    Impl& d = *m_impl;
    d.file = file;
    d.videoParams = video;
    d.audioParams = audio;
    d.hasAudio = audio.codec != AudioCodec::None;
    // Selects the value range for the conversion in addVideoFrame(). It must agree with the
    // color_range given to the encoder below, or players would show wrong contrast.
    d.range = video.codec == VideoCodec::Mjpeg ? YuvRange::Full : YuvRange::Studio;

    if (video.width <= 0 || video.height <= 0 || video.width > kMaxSide || video.height > kMaxSide)
        return fail(VideoWriterError::BadParameters, "Picture size " + std::to_string(video.width) +
                                                         " x " + std::to_string(video.height) +
                                                         " is not possible.");
    if (needsEvenSides(video.codec) && (video.width % 2 || video.height % 2))
        return fail(VideoWriterError::BadParameters,
                    std::string(encoderName(video.codec)) + " needs an even width and height.");
    // The zero checks come first and protect the division. It is an integer division, so
    // 30000/1001 counts as 29 and 2001/2 as 1000, which still passes.
    if (video.fpsNum <= 0 || video.fpsDen <= 0 || video.fpsNum / video.fpsDen > 1000)
        return fail(VideoWriterError::BadParameters, "Frame rate is not possible.");
    if (d.hasAudio && (audio.sampleRate < 8000 || audio.sampleRate > 192000 || audio.channels < 1 ||
                       audio.channels > 2))
        return fail(VideoWriterError::BadParameters, "Sound format is not possible.");

    AVFormatContext* raw = nullptr;
    int rc =
        avformat_alloc_output_context2(&raw, nullptr, formatName(container), file.string().c_str());
    if (rc < 0 || !raw)
        return fail(VideoWriterError::OpenFailed, "Cannot create the muxer: " + avError(rc));
    d.output.reset(raw);
    AVFormatContext* oc = d.output.get();

    d.packet.reset(av_packet_alloc());
    if (!d.packet)
        return fail(VideoWriterError::OpenFailed, "Out of memory.");

    // Video stream.
    const AVCodec* vcodec = avcodec_find_encoder_by_name(encoderName(video.codec));
    if (!vcodec)
        return fail(VideoWriterError::NoEncoder,
                    std::string("The encoder ") + encoderName(video.codec) + " is not available.");
    // Only a clear "no" (0) is refused. A negative answer means that the muxer cannot tell, and
    // the attempt goes on.
    if (avformat_query_codec(oc->oformat, vcodec->id, FF_COMPLIANCE_NORMAL) == 0)
        return fail(VideoWriterError::BadParameters, std::string(encoderName(video.codec)) +
                                                         " cannot go into " +
                                                         formatName(container) + " files.");
    d.video.stream = avformat_new_stream(oc, nullptr);
    d.video.codec.reset(avcodec_alloc_context3(vcodec));
    if (!d.video.stream || !d.video.codec)
        return fail(VideoWriterError::OpenFailed, "Out of memory.");
    // The new stream is the last one, so the picture stream gets id 0 and a sound stream added
    // later gets 1.
    d.video.stream->id = int(oc->nb_streams) - 1;
    AVCodecContext* vc = d.video.codec.get();
    vc->width = video.width;
    vc->height = video.height;
    // One tick is the length of one picture, so callers count pts in pictures: at 30000/1001
    // pictures a second, pts 30 lies at 30 * 1001 / 30000 = 1.001 seconds.
    vc->time_base = AVRational{video.fpsDen, video.fpsNum};
    vc->framerate = AVRational{video.fpsNum, video.fpsDen};
    d.video.stream->time_base = vc->time_base;
    d.video.stream->avg_frame_rate = vc->framerate;
    if (video.bitRate > 0)
        vc->bit_rate = video.bitRate;
    switch (video.codec) {
    case VideoCodec::RawBgr24:
        vc->pix_fmt = AV_PIX_FMT_BGR24;
        break;
    case VideoCodec::Mjpeg:
        // MJPEG uses the full value range, matching YuvRange::Full chosen above; the other YUV
        // codecs below use the limited range of YuvRange::Studio.
        vc->pix_fmt = AV_PIX_FMT_YUVJ420P;
        vc->color_range = AVCOL_RANGE_JPEG;
        vc->colorspace = AVCOL_SPC_BT470BG;
        break;
    default:
        vc->pix_fmt = AV_PIX_FMT_YUV420P;
        vc->color_range = AVCOL_RANGE_MPEG;
        vc->colorspace = AVCOL_SPC_SMPTE170M;
        break;
    }
    // Without a bit rate the quality-driven codecs keep a fixed quantiser.
    if (video.bitRate <= 0 &&
        (video.codec == VideoCodec::Mjpeg || video.codec == VideoCodec::Mpeg4)) {
        vc->flags |= AV_CODEC_FLAG_QSCALE;
        // global_quality is measured in lambda units, so the quantiser 3 is scaled by
        // FF_QP2LAMBDA.
        vc->global_quality = FF_QP2LAMBDA * 3;
    }
    // About one key picture per second: 30000/1001 gives a group of 29. Rates below one per second
    // divide to 0, which the maximum lifts to 1.
    if (video.codec == VideoCodec::Mpeg4 || video.codec == VideoCodec::Wmv2)
        vc->gop_size = std::max(1, video.fpsNum / video.fpsDen);
    if (video.codec == VideoCodec::H264) {
        // The chain stops at the first option that fails and leaves its code in rc for the
        // message. A negative crf is not passed on, so the encoder keeps its own default.
        if ((rc = av_opt_set(vc->priv_data, "profile", "main", 0)) < 0 ||
            (rc = av_opt_set(vc->priv_data, "preset", "medium", 0)) < 0 ||
            (video.crf >= 0 &&
             (rc = av_opt_set_double(vc->priv_data, "crf", double(video.crf), 0)) < 0))
            return fail(VideoWriterError::OpenFailed, "Cannot set up libx264: " + avError(rc));
    }
    if (video.codec == VideoCodec::Vp8) {
        // Resilient to losses, encoded as fast as it comes, on four threads;
        // the quantiser range stays libvpx's own.
        vc->thread_count = 4;
        if ((rc = av_opt_set_int(vc->priv_data, "error-resilient", 1, 0)) < 0 ||
            (rc = av_opt_set(vc->priv_data, "deadline", "realtime", 0)) < 0 ||
            (rc = av_opt_set_int(vc->priv_data, "undershoot-pct", 0, 0)) < 0)
            return fail(VideoWriterError::OpenFailed, "Cannot set up libvpx: " + avError(rc));
        if (video.bitRate > 0) {
            // Constant rate with 5-second buffers.
            vc->rc_min_rate = vc->rc_max_rate = video.bitRate;
            // The buffer size is counted in bits: 1,000,000 bits a second gives 5,000,000. The
            // field is an int, hence the upper limit.
            vc->rc_buffer_size = int(std::min<int64_t>(video.bitRate * 5, INT_MAX));
            vc->rc_initial_buffer_occupancy = vc->rc_buffer_size;
        }
    }
    // Some containers, MP4 among them, store the codec's setup data once in the file header rather
    // than in the packets. The encoder must know this before it is opened.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // Audio stream.
    const AVCodec* acodec = nullptr;
    if (d.hasAudio) {
        acodec = avcodec_find_encoder_by_name(encoderName(audio.codec));
        if (!acodec)
            return fail(VideoWriterError::NoEncoder, std::string("The encoder ") +
                                                         encoderName(audio.codec) +
                                                         " is not available.");
        if (avformat_query_codec(oc->oformat, acodec->id, FF_COMPLIANCE_NORMAL) == 0)
            return fail(VideoWriterError::BadParameters, std::string(encoderName(audio.codec)) +
                                                             " cannot go into " +
                                                             formatName(container) + " files.");
        d.audio.stream = avformat_new_stream(oc, nullptr);
        d.audio.codec.reset(avcodec_alloc_context3(acodec));
        if (!d.audio.stream || !d.audio.codec)
            return fail(VideoWriterError::OpenFailed, "Out of memory.");
        d.audio.stream->id = int(oc->nb_streams) - 1;
        AVCodecContext* ac = d.audio.codec.get();
        // The encoder's first listed format is used, and the resampler set up below converts to
        // it, so callers can pass 16-bit samples whatever the codec wants.
        ac->sample_fmt = acodec->sample_fmts ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        ac->sample_rate = closestRate(acodec, audio.encoderSampleRate > 0 ? audio.encoderSampleRate
                                                                          : audio.sampleRate);
        av_channel_layout_default(&ac->ch_layout, audio.channels);
        // PCM gets no default because its bit rate follows from sample rate, channels and sample
        // size.
        if (audio.bitRate > 0)
            ac->bit_rate = audio.bitRate;
        else if (audio.codec != AudioCodec::PcmS16)
            ac->bit_rate = audio.channels == 2 ? 128000 : 64000;
        // One tick is one sample, which lets drainAudio() advance the time stamps by the number of
        // samples sent.
        ac->time_base = AVRational{1, ac->sample_rate};
        d.audio.stream->time_base = ac->time_base;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    // Encoders, their frames and the stream parameters.
    if ((rc = avcodec_open2(vc, vcodec, nullptr)) < 0)
        return fail(VideoWriterError::OpenFailed,
                    std::string("Cannot open ") + encoderName(video.codec) + ": " + avError(rc));
    // Must follow avcodec_open2(), which settles the final parameters and the codec's setup data,
    // and must precede the file header, which is written from this copy.
    if ((rc = avcodec_parameters_from_context(d.video.stream->codecpar, vc)) < 0)
        return fail(VideoWriterError::OpenFailed,
                    "Cannot copy the video parameters: " + avError(rc));
    d.video.frame.reset(av_frame_alloc());
    if (!d.video.frame)
        return fail(VideoWriterError::OpenFailed, "Out of memory.");
    d.video.frame->format = vc->pix_fmt;
    d.video.frame->width = vc->width;
    d.video.frame->height = vc->height;
    d.video.frame->color_range = vc->color_range;
    d.video.frame->colorspace = vc->colorspace;
    // Format and size must be set before this call. An alignment of 0 leaves the choice to FFmpeg,
    // so linesize may be larger than a row of pixels and copies have to go row by row.
    if ((rc = av_frame_get_buffer(d.video.frame.get(), 0)) < 0)
        return fail(VideoWriterError::OpenFailed, "Cannot make a picture buffer: " + avError(rc));

    if (d.hasAudio) {
        AVCodecContext* ac = d.audio.codec.get();
        if ((rc = avcodec_open2(ac, acodec, nullptr)) < 0)
            return fail(VideoWriterError::OpenFailed, std::string("Cannot open ") +
                                                          encoderName(audio.codec) + ": " +
                                                          avError(rc));
        if ((rc = avcodec_parameters_from_context(d.audio.stream->codecpar, ac)) < 0)
            return fail(VideoWriterError::OpenFailed,
                        "Cannot copy the sound parameters: " + avError(rc));
        // Encoders with a fixed size dictate it; AAC, for example, normally takes 1024 samples.
        // Those that accept any size, such as PCM, report none and are fed blocks of 1024.
        d.audio.frameSize =
            (acodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || ac->frame_size <= 0
                ? 1024
                : ac->frame_size;
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, audio.channels);
        SwrContext* swr = nullptr;
        rc = swr_alloc_set_opts2(&swr, &ac->ch_layout, ac->sample_fmt, ac->sample_rate, &inLayout,
                                 AV_SAMPLE_FMT_S16, audio.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        d.audio.resampler.reset(swr);
        if (rc < 0 || !swr || (rc = swr_init(swr)) < 0)
            return fail(VideoWriterError::OpenFailed, "Cannot convert the sound: " + avError(rc));
        // The initial room is one encoder frame; the FIFO grows by itself when more is written.
        d.audio.fifo.reset(
            av_audio_fifo_alloc(ac->sample_fmt, ac->ch_layout.nb_channels, d.audio.frameSize));
        d.audio.frame.reset(av_frame_alloc());
        if (!d.audio.fifo || !d.audio.frame)
            return fail(VideoWriterError::OpenFailed, "Out of memory.");
    }

    // The file and its header.
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        // The file is created only now, after all encoders have opened, so a failure further up
        // does not cut an existing file of this name to nothing.
        if ((rc = avio_open(&oc->pb, file.string().c_str(), AVIO_FLAG_WRITE)) < 0)
            return fail(VideoWriterError::OpenFailed,
                        "Cannot create " + file.string() + ": " + avError(rc));
        d.fileOpened = true;
    }
    AVDictionaryHolder options;
    // Moves the index to the front of the file when the trailer is written, so that playback can
    // start before the whole file has been loaded.
    if (container == VideoContainer::Mp4 && !options.set("movflags", "+faststart"))
        return fail(VideoWriterError::OpenFailed, "Out of memory.");
    if (container == VideoContainer::Mp4 && video.mp4TimeScale > 0 &&
        !options.set("video_track_timescale", std::to_string(video.mp4TimeScale).c_str()))
        return fail(VideoWriterError::OpenFailed, "Out of memory.");
    // The muxer may replace the time base of a stream here, so packets need the rescaling in
    // encodeAndWrite() even though both bases were equal before.
    if ((rc = avformat_write_header(oc, options.address())) < 0)
        return fail(VideoWriterError::WriteFailed, "Cannot write the file header: " + avError(rc));
    d.headerWritten = true;
    return {};
}

// ---- Phase 4: the send/receive loop -----------------------------------------

namespace {

// Sends one frame (or the flush, with null) and writes every packet the
// encoder gives back; answers the failing call's code, or 0.
int encodeAndWrite(AVFormatContext* oc, OutputStream& os, AVFrame* frame, AVPacket* packet,
                   std::string& what) {
    // Every call collects all packets that are ready before it returns, so the encoder has room
    // for the next frame and should not answer EAGAIN here.
    int rc = avcodec_send_frame(os.codec.get(), frame);
    if (rc < 0) {
        what = "encoder refused a frame";
        return rc;
    }
    for (;;) {
        rc = avcodec_receive_packet(os.codec.get(), packet);
        // Both codes are normal ends: EAGAIN means that the encoder wants more input, EOF that a
        // flush is complete. One frame may give no packet at all, since an encoder can hold
        // pictures back.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return 0;
        if (rc < 0) {
            what = "encoder failed";
            return rc;
        }
        // Converts from encoder ticks to stream ticks: with bases 1/25 and 1/12800, a pts of 3
        // becomes 3 * 512 = 1536.
        av_packet_rescale_ts(packet, os.codec->time_base, os.stream->time_base);
        packet->stream_index = os.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one
        // serves the next turn. It may hold packets back to order sound and pictures by time.
        rc = av_interleaved_write_frame(oc, packet);
        if (rc < 0) {
            what = "cannot write to the file";
            return rc;
        }
    }
}

} // namespace

Status VideoWriter::addVideoFrame(const uint8_t* bgra, int stride, int64_t pts) {
    if (!isOpen())
        return fail(VideoWriterError::WrongOrder, "The video file is not open.");
    Impl& d = *m_impl;
    // Four bytes per pixel: a width of 640 needs a stride of at least 2560. Negative strides, as
    // for pictures stored bottom-up, are refused too.
    if (!bgra || stride < d.videoParams.width * 4)
        return fail(VideoWriterError::BadParameters, "The picture is not of the video's size.");
    // Each pts must be greater than the last; gaps are allowed.
    if (pts <= d.lastVideoPts)
        return fail(VideoWriterError::WrongOrder, "Pictures must come in time order.");
    AVFrame* f = d.video.frame.get();
    // The encoder may still refer to the previous picture's buffer. In that case this call gives
    // the frame a buffer of its own; writing into the old one would alter a picture not yet
    // encoded.
    int rc = av_frame_make_writable(f);
    if (rc < 0)
        return fail(VideoWriterError::EncodeFailed, "Cannot reuse the picture: " + avError(rc));
    if (d.videoParams.codec == VideoCodec::RawBgr24)
        bgraToBgr24(bgra, stride, f->width, f->height, f->data[0], f->linesize[0], false);
    else
        bgraToYuv420(bgra, stride, f->width, f->height, f->data[0], f->linesize[0], f->data[1],
                     f->linesize[1], f->data[2], f->linesize[2], d.range);
    f->pts = pts;
    std::string what;
    // The test on the text depends on the wording encodeAndWrite() uses when the muxer fails. If
    // that wording changes, such errors other than EIO are reported as EncodeFailed instead of
    // WriteFailed.
    if ((rc = encodeAndWrite(d.output.get(), d.video, f, d.packet.get(), what)) < 0)
        return fail(rc == AVERROR(EIO) || what.starts_with("cannot write")
                        ? VideoWriterError::WriteFailed
                        : VideoWriterError::EncodeFailed,
                    "Video: " + what + ": " + avError(rc));
    d.lastVideoPts = pts;
    // Counts pictures handed to the encoder, not packets in the file; some may still wait inside
    // the encoder until finish().
    ++d.videoWritten;
    return {};
}

Status VideoWriter::addVideoFrameYuv420(const uint8_t* const planes[3], const int strides[3],
                                      int64_t pts) {
    if (!isOpen())
        return fail(VideoWriterError::WrongOrder, "The video file is not open.");
    Impl& d = *m_impl;
    // The planes are copied without conversion, so the caller must deliver the range the encoder
    // was told: full for MJPEG, limited for the other YUV codecs.
    if (d.videoParams.codec == VideoCodec::RawBgr24)
        return fail(VideoWriterError::BadParameters, "Uncompressed video takes RGB pictures.");
    if (pts <= d.lastVideoPts)
        return fail(VideoWriterError::WrongOrder, "Pictures must come in time order.");
    AVFrame* f = d.video.frame.get();
    int rc = av_frame_make_writable(f);
    if (rc < 0)
        return fail(VideoWriterError::EncodeFailed, "Cannot reuse the picture: " + avError(rc));
    for (int p = 0; p < 3; ++p) {
        // The two colour planes have half the size, rounded up, because MJPEG allows odd sides: a
        // width of 5 gives 3 colour samples per row.
        const int w = p == 0 ? f->width : (f->width + 1) / 2;
        const int h = p == 0 ? f->height : (f->height + 1) / 2;
        if (!planes[p] || strides[p] < w)
            return fail(VideoWriterError::BadParameters, "The picture is not of the video's size.");
        for (int y = 0; y < h; ++y)
            std::memcpy(f->data[p] + int64_t(y) * f->linesize[p],
                        planes[p] + int64_t(y) * strides[p], size_t(w));
    }
    f->pts = pts;
    std::string what;
    if ((rc = encodeAndWrite(d.output.get(), d.video, f, d.packet.get(), what)) < 0)
        return fail(VideoWriterError::EncodeFailed, "Video: " + what + ": " + avError(rc));
    d.lastVideoPts = pts;
    ++d.videoWritten;
    return {};
}

namespace {

// Encodes whole encoder frames from the FIFO; with `drain` also the rest,
// as a short last frame (padded with silence where the codec needs whole
// frames).
int drainAudio(AVFormatContext* oc, OutputStream& os, AVPacket* packet, bool drain,
               int64_t& written, std::string& what) {
    AVCodecContext* ac = os.codec.get();
    // True when the encoder accepts a last frame shorter than frameSize, so that no silence has to
    // be added.
    const bool variable = os.codec->codec->capabilities &
                          (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME);
    for (;;) {
        const int queued = av_audio_fifo_size(os.fifo.get());
        // Without `drain` a remainder smaller than one frame stays queued for the next call.
        if (queued <= 0 || (queued < os.frameSize && !drain))
            return 0;
        // With frames of 1024 and 2500 samples queued, two full frames go out and 452 remain. When
        // draining, those form a short frame, or a full one with 572 samples of silence.
        const int take = std::min(queued, os.frameSize);
        const int samples = variable ? take : os.frameSize;
        AVFrame* f = os.frame.get();
        // Each turn gets a new buffer because the encoder may keep a reference to the last one.
        // The unref also clears the frame's fields, so they are all set again below.
        av_frame_unref(f);
        f->format = ac->sample_fmt;
        f->sample_rate = ac->sample_rate;
        f->nb_samples = samples;
        int rc = av_channel_layout_copy(&f->ch_layout, &ac->ch_layout);
        if (rc >= 0)
            rc = av_frame_get_buffer(f, 0);
        if (rc < 0) {
            what = "cannot make a sound frame";
            return rc;
        }
        if (samples > take &&
            (rc = av_samples_set_silence(f->data, take, samples - take, f->ch_layout.nb_channels,
                                         ac->sample_fmt)) < 0) {
            what = "cannot pad the last sound frame";
            return rc;
        }
        if (av_audio_fifo_read(os.fifo.get(), reinterpret_cast<void**>(f->data), take) != take) {
            what = "cannot read the queued sound";
            return AVERROR(EINVAL);
        }
        // Time advances by the samples sent, padding included, so the sound stays gapless whatever
        // the size of the caller's blocks.
        f->pts = os.nextPts;
        os.nextPts += samples;
        if ((rc = encodeAndWrite(oc, os, f, packet, what)) < 0)
            return rc;
        written += samples;
    }
}

} // namespace

Status VideoWriter::addAudio(const int16_t* samples, int frames) {
    if (!isOpen())
        return fail(VideoWriterError::WrongOrder, "The video file is not open.");
    Impl& d = *m_impl;
    if (!d.hasAudio)
        return fail(VideoWriterError::WrongOrder, "The video file has no sound.");
    // An empty block is accepted before the pointer is checked, so null with a count of 0 is no
    // error.
    if (frames <= 0)
        return {};
    if (!samples)
        return fail(VideoWriterError::BadParameters, "No samples.");
    OutputStream& os = d.audio;
    AVCodecContext* ac = os.codec.get();
    // An upper limit for the output, which also covers samples the resampler kept from earlier
    // calls.
    const int room = swr_get_out_samples(os.resampler.get(), frames);
    if (room < 0)
        return fail(VideoWriterError::EncodeFailed, "Cannot convert the sound: " + avError(room));
    uint8_t** converted = nullptr;
    int lineSize = 0;
    int rc = av_samples_alloc_array_and_samples(&converted, &lineSize, ac->ch_layout.nb_channels,
                                                std::max(room, 1), ac->sample_fmt, 0);
    if (rc < 0)
        return fail(VideoWriterError::EncodeFailed, "Out of memory.");
    // The caller's samples are interleaved, so one pointer covers both channels; the output may
    // have one plane per channel.
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    // The result counts samples per channel. It can be smaller than the room or even 0 while the
    // resampler holds samples back for its filter.
    const int made = swr_convert(os.resampler.get(), converted, room, in, frames);
    if (made > 0 &&
        av_audio_fifo_write(os.fifo.get(), reinterpret_cast<void**>(converted), made) < made)
        rc = AVERROR(ENOMEM);
    // All planes share one block that starts at the first pointer, so that block and then the
    // pointer array are freed. Both error checks wait until this is done, or they would leak the
    // memory.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (made < 0)
        return fail(VideoWriterError::EncodeFailed, "Cannot convert the sound: " + avError(made));
    if (rc < 0)
        return fail(VideoWriterError::EncodeFailed, "Cannot queue the sound.");
    os.framesIn += frames;
    std::string what;
    if ((rc = drainAudio(d.output.get(), os, d.packet.get(), false, d.audioWritten, what)) < 0)
        return fail(VideoWriterError::EncodeFailed, "Sound: " + what + ": " + avError(rc));
    return {};
}

// ---- Phase 5 and 6: flush and trailer ---------------------------------------

Status VideoWriter::finish() {
    if (!isOpen())
        return fail(VideoWriterError::WrongOrder, "The video file is not open.");
    Impl& d = *m_impl;
    std::string what;
    int rc = 0;
    if (d.hasAudio) {
        // What the resampler still holds, then the rest of the queue.
        OutputStream& os = d.audio;
        AVCodecContext* ac = os.codec.get();
        uint8_t** converted = nullptr;
        int lineSize = 0;
        // With no new input this is what the resampler may still hold; at least 1, because a
        // buffer for 0 samples cannot be allocated.
        const int room = std::max(1, swr_get_out_samples(os.resampler.get(), 0));
        if (av_samples_alloc_array_and_samples(&converted, &lineSize, ac->ch_layout.nb_channels,
                                               room, ac->sample_fmt, 0) < 0)
            return fail(VideoWriterError::EncodeFailed, "Out of memory.");
        // Null input tells the resampler to give out its remaining samples.
        const int made = swr_convert(os.resampler.get(), converted, room, nullptr, 0);
        if (made > 0 &&
            av_audio_fifo_write(os.fifo.get(), reinterpret_cast<void**>(converted), made) < made)
            rc = AVERROR(ENOMEM);
        av_freep(&converted[0]);
        av_freep(&converted);
        if (made < 0 || rc < 0)
            return fail(VideoWriterError::EncodeFailed, "Cannot convert the sound.");
        // The order matters: the queue is emptied first, because after the null frame the encoder
        // accepts no more sound.
        if ((rc = drainAudio(d.output.get(), os, d.packet.get(), true, d.audioWritten, what)) < 0 ||
            (rc = encodeAndWrite(d.output.get(), os, nullptr, d.packet.get(), what)) < 0)
            return fail(VideoWriterError::EncodeFailed, "Sound: " + what + ": " + avError(rc));
    }
    // Pictures the encoder has held back come out here; without this flush the end of the video
    // would be missing.
    if ((rc = encodeAndWrite(d.output.get(), d.video, nullptr, d.packet.get(), what)) < 0)
        return fail(VideoWriterError::EncodeFailed, "Video: " + what + ": " + avError(rc));
    // Must follow the flush of both encoders, since no packet can be added after the trailer. It
    // also writes the packets the muxer still holds for ordering.
    if ((rc = av_write_trailer(d.output.get())) < 0)
        return fail(VideoWriterError::WriteFailed, "Cannot finish the file: " + avError(rc));
    AVFormatContext* oc = d.output.get();
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) {
        // Output is buffered, so a failed write, as on a full disk, may show only in this field
        // and not in an earlier return value.
        if (oc->pb->error < 0)
            return fail(VideoWriterError::WriteFailed,
                        "Cannot write the file: " + avError(oc->pb->error));
        // Closing writes out the last buffered bytes and can therefore fail as well. On each
        // failure in this method the Impl stays with fileOpened set, so the next abort(), open()
        // or the destructor deletes the file.
        if ((rc = avio_closep(&oc->pb)) < 0)
            return fail(VideoWriterError::WriteFailed, "Cannot close the file: " + avError(rc));
    }
    // Done: the file stays.
    m_videoFrames = d.videoWritten;
    // The totals must be stored before the Impl goes, because videoFrames() and audioFrames() read
    // them from the writer afterwards.
    m_audioFrames = d.audioWritten;
    d.fileOpened = false;
    d.headerWritten = false;
    m_impl.reset();
    return {};
}

} // namespace sc
