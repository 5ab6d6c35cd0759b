// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/audio_spectrum.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "platform/atomic_file.h"
#include "platform/mp3_decoder.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <vector>

namespace sc {

namespace {

// Turns an MP3 clip into a file of peak records and paints the visible part of its waveform from
// that file. build() folds decoded samples into lowest and highest pairs, replaces the peaks file
// and clears the key of the last drawing, so that the next drawStrip() paints afresh. drawStrip()
// builds the file itself when it is absent, reads just the records in view and skips the work when
// the key is unchanged. setFileName() has to come first, since both work from the names it stores.
constexpr int16_t kStartLowest = 32760;
constexpr int16_t kStartHighest = -32760;

void verticalLine(QImage& img, int x, int y1, int y2, QRgb colour) {
    // A column outside the image is skipped and rows are clamped. A sample of -32768 maps to row 2
    // × height, one below the last row of the double-height image.
    if (x < 0 || x >= img.width())
        return;
    if (y1 > y2)
        std::swap(y1, y2);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, img.height() - 1);
    for (int y = y1; y <= y2; ++y)
        img.setPixel(x, y, colour);
}

} // namespace

void TKAudioSpectrum::setFileName(const std::filesystem::path& mp3FileName) {
    m_mp3FileName = mp3FileName;
    // replace_extension() changes the path it is called on, so it works on a copy: clip.mp3 gives
    // clip.mp3-spectrum.
    m_peaksFileName = std::filesystem::path(mp3FileName).replace_extension(".mp3-spectrum");
}

void TKAudioSpectrum::resetKey() {
    // The visible range never starts below 0, so -1 cannot match and forces a redraw; m_keyHot can
    // keep its value.
    m_keyFirst = -1;
    m_keyEnd = -1;
    m_keyPixelsPerFrame = -1;
    m_keySelected = false;
}

bool TKAudioSpectrum::build(int from, int to, const Progress& progress) {
    std::error_code ec;
    if (m_mp3FileName.empty() || !std::filesystem::exists(m_mp3FileName, ec))
        return false;
    std::vector<uint8_t> records;
    Mp3Decoder dec;
    if (dec.openFile(m_mp3FileName)) {
        std::vector<int16_t> frame(2 * Mp3Decoder::kMaxFrameSamples);
        float counter = 0.0f;
        int inWindow = 0; // samples taken into the open record
        // The lowest starts high and the highest low, so that ordinary samples replace both.
        int16_t lowest = kStartLowest, highest = kStartHighest;
        bool end = false;
        while (!end) {
            const int n = dec.readFrame(frame.data(), end);
            for (int i = 0; i < n; ++i) {
                lowest = std::min(lowest, frame[i]);
                highest = std::max(highest, frame[i]);
                counter += 1.0f;
                ++inWindow;
                // The remainder carries over: the first four records take 184 samples each,
                // leaving 0.25, 0.5, 0.75 and 1.0, and the fifth takes 183. Restarting at 0 would
                // let the records drift away from the frames.
                if (counter > kPeakWindow) {
                    putLE(records, lowest);
                    putLE(records, highest);
                    counter -= kPeakWindow;
                    inWindow = 0;
                    lowest = kStartLowest;
                    highest = kStartHighest;
                }
            }
            if (progress) {
                int64_t done = 0, total = 0;
                dec.progress(done, total);
                // The total can be 0, which would divide by zero.
                if (total != 0)
                    progress(from, to, static_cast<int>(done * 100 / total));
            }
        }
        dec.close();
        // The last, partly filled record; none when the clip ended on a
        // record boundary (an empty record would draw as a full-height bar).
        if (inWindow > 0) {
            putLE(records, lowest);
            putLE(records, highest);
        }
    }
    // This also runs when the decoder could not open the MP3: the empty file then exists, and
    // drawStrip() does not decode again at each call.
    const bool written = writeFileAtomically(m_peaksFileName, records).ok();
    resetKey();
    return written;
}

bool TKAudioSpectrum::buildWithProgress(WaitWindow& wait) {
    wait.start();
    const bool ok = build(
        0, 100, [&wait](int from, int to, int percent) { wait.setProgress(from, to, percent); });
    // Reached after a failed build too, so start() is matched by finish().
    wait.finish();
    return ok;
}

void TKAudioSpectrum::drawStrip(int clipFirst, int clipLast, int pixelsPerFrame, int height,
                                int viewFirst, int viewLength, bool selected, bool hot) {
    std::error_code ec;
    if (m_peaksFileName.empty())
        return;
    if (!std::filesystem::exists(m_peaksFileName, ec)) {
        // When no file results, the return comes before the key is touched, so the next call tries
        // again.
        build();
        if (!std::filesystem::exists(m_peaksFileName, ec))
            return;
    }

    // The visible part of the clip, in frames from the clip's start: [first, end).
    const int64_t viewEnd = int64_t(viewFirst) + viewLength;
    const int64_t clipLength = int64_t(clipLast) - clipFirst + 1;
    int64_t first = 0, end = 0;
    // For a clip at 100 to 199 and a view from 150 of length 100, the range is [50, 100). For a
    // view from 0 of length 150, it is [0, 51), as the frame at viewEnd counts. Without overlap
    // both stay 0.
    if (clipLast >= viewFirst && clipFirst <= viewEnd) {
        first = clipFirst < viewFirst ? int64_t(viewFirst) - clipFirst : 0;
        end = clipLast < viewEnd ? clipLength : viewEnd - clipFirst + 1;
    }

    if (first == m_keyFirst && end == m_keyEnd && pixelsPerFrame == m_keyPixelsPerFrame &&
        selected == m_keySelected && hot == m_keyHot)
        return;
    m_keyFirst = static_cast<int>(first);
    m_keyEnd = static_cast<int>(end);
    m_keyPixelsPerFrame = pixelsPerFrame;
    m_keySelected = selected;
    m_keyHot = hot;

    const QRgb colour = hot ? 0xFF7F7F7F : selected ? 0xFF00007F : 0xFF464646;
    const int64_t width = int64_t(pixelsPerFrame) * (end - first);
    // The width is checked while still 64-bit, for the strip and for the double-height working
    // image. A clip out of view leaves a null strip.
    if ((first == 0 && end == 0) || !bitmapSizeAllowed(width, height) ||
        !bitmapSizeAllowed(width, int64_t(height) * 2)) {
        m_strip = QImage();
        return;
    }
    const int w = static_cast<int>(width);

    // Silence lies at row `height`, with a full strip height above and below it; the smooth
    // scaling further down squeezes this into the strip.
    QImage work(w, 2 * height, kBitmapFormat);
    work.fill(0x00FFFFFFu);
    const double scale = height / 32768.0;

    // Only the records of the visible frames are read.
    std::ifstream in(m_peaksFileName, std::ios::binary);
    const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(m_peaksFileName, ec));
    const int64_t startByte = first * kPeakBytesPerFrame;
    // The byte before the range's end; rounding up to whole records restores it: for frames [0, 2)
    // it is 31, and 32 bytes are read.
    const int64_t stopByte = std::min(end * kPeakBytesPerFrame - 1, ec ? 0 : fileSize);
    std::vector<uint8_t> bytes;
    if (in && stopByte > startByte) {
        // Whole records up to the end of the last one that starts in range.
        const int64_t want =
            std::min<int64_t>(((stopByte - startByte + 3) / 4) * 4, fileSize - startByte);
        bytes.resize(static_cast<size_t>(want));
        in.seekg(startByte);
        in.read(reinterpret_cast<char*>(bytes.data()), want);
        bytes.resize(static_cast<size_t>(in.gcount()) / 4 * 4);
    }
    // A frame has four records: one column merges all four at 1 pixel per frame and two at 2
    // pixels; otherwise it shows one.
    const size_t perColumn = pixelsPerFrame == 1 ? 4 : pixelsPerFrame == 2 ? 2 : 1;
    const size_t usable = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(bytes.size()), stopByte - startByte));
    size_t pos = 0;
    for (int x = 0; pos < usable; ++x) {
        int lowest = getLE<int16_t>(bytes.data() + pos);
        int highest = getLE<int16_t>(bytes.data() + pos + 2);
        pos += 4;
        for (size_t k = 1; k < perColumn && pos + 4 <= bytes.size(); ++k, pos += 4) {
            lowest = std::min<int>(lowest, getLE<int16_t>(bytes.data() + pos));
            highest = std::max<int>(highest, getLE<int16_t>(bytes.data() + pos + 2));
        }
        // Rows grow downwards, so samples are subtracted: at height 40, a lowest of -16384 gives
        // row 60 and a highest of 8192 gives row 30.
        const int y1 = height - static_cast<int>(std::nearbyint(lowest * scale));
        const int y2 = height - static_cast<int>(std::nearbyint(highest * scale));
        verticalLine(work, x, y1, y2, colour);
    }

    m_strip = QImage(w, height, kBitmapFormat);
    m_strip.fill(0x00FFFFFFu);
    {
        // The enclosing block ends the painter before setPixel() writes to the same image.
        QPainter p(&m_strip);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 1, w, height - 3), work);
    }
    for (int x = 0; x < w; ++x)
        m_strip.setPixel(x, height / 2, colour);
    // The end marks appear only where the clip's real first or last frame is in view; at height 40
    // they span rows 10 to 30.
    if (first == 0)
        verticalLine(m_strip, 0, height / 4, 3 * (height / 4), colour);
    if (end == clipLength)
        verticalLine(m_strip, w - 1, height / 4, 3 * (height / 4), colour);
}

} // namespace sc
