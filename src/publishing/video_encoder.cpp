// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_encoder.h"

#include "platform/rgb_yuv.h"

#include <cstring>

namespace sc {

namespace {

// Pictures waiting for the encoder; the renderer waits beyond this.
constexpr size_t kMaxQueued = 4;

// Encodes one video on a worker thread fed through a short queue. The write methods copy their
// data into a Sample and push it; run takes samples out in order and encode passes them to the
// writer. m_mutex guards the queue, the stop flag, the failure count and the first error text, and
// one condition variable wakes both sides. While the worker runs, the writer and the colour planes
// are its own, so finish and abort join it before they touch the writer.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size() || a.bytesPerLine() != b.bytesPerLine())
        return false;
    return std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

Status failure(const std::string& reason) {
    return {ErrorKind::Failed, reason.empty() ? "The video could not be encoded." : reason};
}

} // namespace

TKVideoEncoder::TKVideoEncoder() = default;

// A std::thread destroyed while joinable ends the program, so the worker is joined here even if
// finish was not called.
TKVideoEncoder::~TKVideoEncoder() {
    abort();
}

void TKVideoEncoder::setParameters(std::filesystem::path file, VideoContainer container,
                                   const VideoParams& video, const AudioParams& audio) {
    m_file = std::move(file);
    m_container = container;
    m_video = video;
    m_audio = audio;
}

Status TKVideoEncoder::beginWriting() {
    // Ends a worker left from an earlier run and empties its queue, so the object can be used
    // again.
    abort();
    m_failed = 0;
    m_error.clear();
    m_lastPicture = QImage();
    std::error_code ec;
    std::filesystem::remove(m_file, ec);
    if (Status opened = m_writer.open(m_file, m_container, m_video, m_audio); !opened) {
        std::lock_guard lock(m_mutex);
        m_error = opened.message();
        return failure(m_error);
    }
    // Chroma planes have half the size, rounded up: a width of 641 gives 321.
    const int cw = (m_video.width + 1) / 2;
    const int ch = (m_video.height + 1) / 2;
    m_strides[0] = m_video.width;
    m_strides[1] = m_strides[2] = cw;
    m_planes[0].assign(size_t(m_video.width) * m_video.height, 0);
    m_planes[1].assign(size_t(cw) * ch, 0);
    m_planes[2].assign(size_t(cw) * ch, 0);
    // stopThread leaves this flag set; it must be cleared before the new worker starts, or run
    // would return as soon as it found the queue empty.
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return {};
}

bool TKVideoEncoder::push(Sample sample) {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) {
        ++m_failed;
        return false;
    }
    // Waits while four samples are queued. encode raises m_failed without a notify, but the worker
    // keeps taking samples out after a failure, and that wakes this wait.
    m_changed.wait(lock, [&] { return m_queue.size() < kMaxQueued || m_failed > 0; });
    if (m_failed > 0) {
        ++m_failed;
        return false;
    }
    m_queue.push_back(std::move(sample));
    m_changed.notify_all();
    return true;
}

bool TKVideoEncoder::writeVideoSample(const QImage& picture) {
    Sample s;
    s.video = true;
    // The queued picture needs pixels of its own, because the caller may draw into its image again
    // before the worker gets to it.
    s.picture =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
            ? picture.copy()
            : picture.convertToFormat(QImage::Format_RGB32);
    if (s.picture.width() != m_video.width || s.picture.height() != m_video.height) {
        std::lock_guard lock(m_mutex);
        ++m_failed;
        if (m_error.empty())
            m_error = "A picture is not of the video's size.";
        return false;
    }
    return push(std::move(s));
}

bool TKVideoEncoder::writeAudioSample(const int16_t* samples, int frames) {
    Sample s;
    s.video = false;
    // The count is frames times channels: 100 stereo frames are 200 values.
    s.samples.assign(samples, samples + size_t(frames) * size_t(std::max(1, m_audio.channels)));
    return push(std::move(s));
}

void TKVideoEncoder::encode(Sample& s) {
    Status ok;
    if (!s.video) {
        ok = m_writer.addAudio(s.samples.data(),
                               int(s.samples.size()) / std::max(1, m_audio.channels));
    } else {
        // The time stamp is the number of pictures written so far, so callers pass no times.
        const int64_t pts = m_writer.videoFrames();
        if (m_video.codec == VideoCodec::RawBgr24) {
            ok = m_writer.addVideoFrame(s.picture.constBits(), int(s.picture.bytesPerLine()), pts);
        } else {
            // A held picture costs no second conversion.
            if (!samePixels(s.picture, m_lastPicture)) {
                bgraToYuv420(s.picture.constBits(), int(s.picture.bytesPerLine()), m_video.width,
                             m_video.height, m_planes[0].data(), m_strides[0], m_planes[1].data(),
                             m_strides[1], m_planes[2].data(), m_strides[2],
                             m_video.codec == VideoCodec::Mjpeg ? YuvRange::Full
                                                                : YuvRange::Studio);
                // Kept together with the planes: when the next picture is equal, the planes still
                // hold its conversion.
                m_lastPicture = std::move(s.picture);
            }
            const uint8_t* planes[3] = {m_planes[0].data(), m_planes[1].data(), m_planes[2].data()};
            ok = m_writer.addVideoFrameYuv420(planes, m_strides, pts);
        }
    }
    if (!ok) {
        std::lock_guard lock(m_mutex);
        ++m_failed;
        if (m_error.empty())
            m_error = ok.message();
    }
}

void TKVideoEncoder::run() {
    for (;;) {
        Sample s;
        bool broken = false;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
            // The stop flag alone does not end the loop; the queue is emptied first, which is how
            // finish gets the remaining samples encoded.
            if (m_queue.empty())
                return;
            s = std::move(m_queue.front());
            m_queue.pop_front();
            // Read under the lock, while encoding runs outside it so that the renderer can go on
            // queueing.
            broken = m_failed > 0;
            m_changed.notify_all();
        }
        if (!broken)
            encode(s);
    }
}

void TKVideoEncoder::stopThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

Status TKVideoEncoder::finish() {
    stopThread();
    if (failedSamples() > 0 || !m_writer.isOpen()) {
        // The worker has been joined, so m_error can be read without the lock.
        const std::string reason = m_error;
        m_writer.abort();
        return failure(reason);
    }
    if (Status finished = m_writer.finish(); !finished) {
        ++m_failed;
        const std::string reason = finished.message();
        m_writer.abort();
        return failure(reason);
    }
    return {};
}

void TKVideoEncoder::abort() {
    {
        std::lock_guard lock(m_mutex);
        // Dropping the queue before the stop means that at most the sample already in the worker's
        // hands is still encoded.
        m_queue.clear();
    }
    stopThread();
    m_writer.abort();
}

int TKVideoEncoder::failedSamples() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

} // namespace sc
