// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace sc {

// What the peaks builder needs of the shared wait window; the shell supplies it.
class WaitWindow {
public:
    virtual ~WaitWindow() = default;
    virtual void start() = 0;
    // The stripe covers from + percent × (to − from) / 100 percent.
    virtual void setProgress(int from, int to, int percent) = 0;
    virtual void finish() = 0;
};

// Samples per peak record: a quarter of a frame at 22050 Hz and 30 frames
// per second.
constexpr float kPeakWindow = 183.75f;
// Bytes of peak records per frame of a 22050 Hz clip: four (lowest, highest)
// pairs of little-endian 16-bit values.
constexpr int kPeakBytesPerFrame = 16;

// The waveform of one MP3 clip: its peaks file and the strip the timeline
// draws from it.
//
// The peaks file (the MP3's name with the extension ".mp3-spectrum") has no
// header: records of the lowest then the highest sample (signed 16-bit,
// little-endian) of windows of 183.75 samples, the fraction carried from
// window to window; record 4 × f is the first of frame f of the clip.
class TKAudioSpectrum {
public:
    using Progress = std::function<void(int from, int to, int percent)>;

    // Stores the MP3's name and derives the peaks file's name from it.
    void setFileName(const std::filesystem::path& mp3FileName);
    const std::filesystem::path& mp3FileName() const { return m_mp3FileName; }
    const std::filesystem::path& peaksFileName() const { return m_peaksFileName; }

    // Decodes the MP3 and replaces the peaks file. A missing MP3 writes
    // nothing; one that cannot be decoded gives an empty peaks file. Progress
    // gets from and to unchanged and the percent decoded. True when a peaks
    // file was written.
    bool build(int from = 0, int to = 100, const Progress& progress = {});
    // build(0, 100) with the wait window showing its progress.
    bool buildWithProgress(WaitWindow& wait);

    // Brings strip() up to date for the visible part of the clip.
    // ClipFirst and ClipLast are the clip's first and last timeline frames,
    // ViewFirst and ViewLength the visible frames. A repeated call with the
    // same visible range, zoom and state redraws nothing.
    void drawStrip(int clipFirst, int clipLast, int pixelsPerFrame, int height, int viewFirst,
                   int viewLength, bool selected, bool hot);
    const QImage& strip() const { return m_strip; }

private:
    void resetKey();

    std::filesystem::path m_mp3FileName;
    std::filesystem::path m_peaksFileName;
    QImage m_strip;
    int m_keyFirst = -1;
    int m_keyEnd = -1;
    int m_keyPixelsPerFrame = -1;
    bool m_keySelected = false;
    bool m_keyHot = false;
};

} // namespace sc
