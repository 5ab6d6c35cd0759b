// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"
#include "platform/video_writer.h"

#include <QImage>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sc {

// One video file of an export, encoded on a thread of its own so that the
// next picture is rendered while the last one is encoded. The lifecycle is
// fixed: setParameters, beginWriting, any number of writeVideoSample and
// writeAudioSample in time order, then finish (or abort). A picture equal to
// the one before it is not converted again. Every sample that cannot be
// encoded is counted; after the first failure the file is broken and finish
// fails, deleting it.
class TKVideoEncoder {
public:
    TKVideoEncoder();
    ~TKVideoEncoder();
    TKVideoEncoder(const TKVideoEncoder&) = delete;
    TKVideoEncoder& operator=(const TKVideoEncoder&) = delete;

    void setParameters(std::filesystem::path file, VideoContainer container,
                       const VideoParams& video, const AudioParams& audio);
    Status beginWriting();
    // A picture of the video's size (any 32-bit format, alpha ignored).
    bool writeVideoSample(const QImage& picture);
    // Mono or stereo samples of the audio parameters' rate.
    bool writeAudioSample(const int16_t* samples, int frames);
    // Waits for the queued samples, flushes and closes the file. An error
    // (the file deleted) when anything failed: the first failure's reason.
    Status finish();
    // Stops and deletes the file.
    void abort();

    int failedSamples() const;
    int64_t videoFrames() const { return m_writer.videoFrames(); }
    const std::filesystem::path& file() const { return m_file; }

private:
    struct Sample {
        bool video = true;
        QImage picture;
        std::vector<int16_t> samples;
    };
    void run();
    void encode(Sample& sample);
    bool push(Sample sample);
    void stopThread();

    std::filesystem::path m_file;
    VideoContainer m_container = VideoContainer::Mp4;
    VideoParams m_video;
    AudioParams m_audio;
    VideoWriter m_writer;

    // The encoding thread's state.
    std::vector<uint8_t> m_planes[3];
    int m_strides[3] = {0, 0, 0};
    QImage m_lastPicture;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Sample> m_queue;
    bool m_stopping = false;
    int m_failed = 0;
    std::string m_error;
    std::thread m_thread;
};

} // namespace sc
