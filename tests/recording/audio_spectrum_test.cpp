// SPDX-License-Identifier: GPL-3.0-or-later
#include "clip_fixtures.h"
#include "recording/audio_spectrum.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// The lowest and highest sample of one window. The defaulted comparison lets whole vectors of
// records be compared at once.
struct Record {
    int16_t lowest, highest;
    bool operator==(const Record&) const = default;
};

std::vector<Record> readPeaks(const std::filesystem::path& file) {
    const auto b = test::readFile(file);
    std::vector<Record> r;
    // Four bytes a record, lowest then highest, each with its low byte first: 0x80, 0xC1 gives
    // -16000. An incomplete record at the end is ignored.
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        r.push_back({int16_t(b[i] | b[i + 1] << 8), int16_t(b[i + 2] | b[i + 3] << 8)});
    return r;
}

// The windows of 183.75 samples, from samples decoded by an outside tool:
// window k ends after sample floor(183.75 × k) + 1, so the first holds 184
// samples and the fraction carries over.
std::vector<Record> expectedPeaks(const std::vector<int16_t>& s) {
    std::vector<Record> r;
    size_t a = 0;
    // The ends for k = 1 to 5 are 184, 368, 552, 736 and 919, so four windows of 184 samples are
    // followed by one of 183. The condition on a stops the loop when a window ends on the last
    // sample.
    for (int k = 1; a < s.size(); ++k) {
        const size_t b = std::min(size_t(std::floor(183.75 * k)) + 1, s.size());
        // The start values are reversed, so the first sample replaces both. They also act as
        // limits: if all samples of a window lie above 32760, its lowest stays 32760.
        Record rec{32760, -32760};
        for (size_t i = a; i < b; ++i) {
            rec.lowest = std::min(rec.lowest, s[i]);
            rec.highest = std::max(rec.highest, s[i]);
        }
        r.push_back(rec);
        a = b;
    }
    return r;
}

// The reverse of readPeaks(). With it the strip tests can set exact peaks without encoding or
// decoding a clip.
void writePeaks(const std::filesystem::path& file, const std::vector<Record>& records) {
    std::vector<uint8_t> b;
    for (const auto& r : records)
        for (int16_t v : {r.lowest, r.highest}) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(uint16_t(v) >> 8));
        }
    test::writeFile(file, b);
}

// Both ends of each range are included: rows 5 to 15 of one column are 11 pixels. The ranges must
// lie inside the image, as QImage::pixel() gives no valid result outside it.
int countColour(const QImage& img, int x0, int x1, int y0, int y1, QRgb colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += img.pixel(x, y) == colour;
    return n;
}

// Opaque grey, the colour of a strip that is neither selected nor hot. The alpha byte is part of
// the comparison.
constexpr QRgb kNormal = 0xFF464646;

} // namespace

TEST(TKAudioSpectrum, NamesThePeaksFileAfterTheClip) {
    TKAudioSpectrum s;
    s.setFileName("/w/scene1s2.mp3");
    // The suffix follows the full name, extension included, so clips that differ only in their
    // extension get separate peaks files.
    EXPECT_EQ(s.peaksFileName(), "/w/scene1s2.mp3-spectrum");
    EXPECT_TRUE(s.strip().isNull());
}

// The peaks match windows cut from the clip as decoded by mpg123. A clip of
// 28800 samples decodes to 29952, where a window ends exactly on the last
// sample: no empty record may follow.
TEST(TKAudioSpectrum, BuildMatchesAnIndependentDecode) {
    test::TempDir dir;
    for (size_t count : {size_t(22050 * 2 + 77), size_t(28800)}) {
        SCOPED_TRACE(count);
        const auto mp3 = dir / "clip.mp3";
        test::writeMp3(mp3, test::speechLike(22050, count), 22050, 1);
        TKAudioSpectrum s;
        s.setFileName(mp3);
        std::vector<int> percents;
        // The range 10 to 60 is handed through to the callback unchanged, while the percentage
        // runs on its own scale and ends at 100, not at 60.
        ASSERT_TRUE(s.build(10, 60, [&](int from, int to, int p) {
            EXPECT_EQ(from, 10);
            EXPECT_EQ(to, 60);
            percents.push_back(p);
        }));
        EXPECT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);
        test::keepArtifact(s.peaksFileName(), "recording_clip.mp3-spectrum");

        // With -s mpg123 writes the raw samples to its standard output, which gives a decode to
        // compare with.
        const auto pcm =
            test::runTool("mpg123", {"-q", "-s", QString::fromStdString(mp3.string())});
        ASSERT_EQ(pcm.exitCode, 0);
        const auto decoded = test::samplesOf(pcm.out);
        // The codec adds its delay and fills up the last frame, so the decoded clip is longer than
        // its source.
        ASSERT_GT(decoded.size(), count);
        const auto peaks = readPeaks(s.peaksFileName());
        EXPECT_EQ(peaks, expectedPeaks(decoded));
        // As many records as windows touched: 163 for 29952 samples.
        size_t windows = 1;
        // Counts a further window as long as the current one ends before the last sample. For
        // 29952 samples window 162 ends at 29768, so one more follows; window 163 ends at 29952
        // and stops the count.
        while (size_t(std::floor(183.75 * double(windows))) + 1 < decoded.size())
            ++windows;
        EXPECT_EQ(peaks.size(), windows);
        // A window without samples would keep its reversed start values and fail here.
        for (const auto& r : peaks)
            ASSERT_LE(r.lowest, r.highest);
    }
}

TEST(TKAudioSpectrum, MissingOrUndecodableClip) {
    test::TempDir dir;
    TKAudioSpectrum s;
    s.setFileName(dir / "a.mp3");
    test::writeFile(s.peaksFileName(), {1, 2, 3, 4});
    EXPECT_FALSE(s.build()); // no MP3: the old peaks stay
    EXPECT_EQ(test::readFile(s.peaksFileName()), (std::vector<uint8_t>{1, 2, 3, 4}));
    // These bytes hold no MPEG frame. Unlike a missing clip, an undecodable one counts as built
    // and replaces the old peaks with an empty file.
    test::writeFile(dir / "a.mp3", std::vector<uint8_t>(500, 0x11));
    EXPECT_TRUE(s.build());
    EXPECT_TRUE(test::readFile(s.peaksFileName()).empty());
    // An empty peaks file draws the centre line and both marks only.
    s.drawStrip(0, 9, 4, 20, 0, 100, false, false);
    ASSERT_EQ(s.strip().width(), 40);
    EXPECT_EQ(countColour(s.strip(), 0, 39, 10, 10, kNormal), 40);
    // Columns 0 and 39 are left out because the marks stand there.
    EXPECT_EQ(countColour(s.strip(), 1, 38, 0, 9, kNormal), 0);
    EXPECT_EQ(countColour(s.strip(), 0, 0, 5, 15, kNormal), 11);
}

TEST(TKAudioSpectrum, DrawStripIsBuiltWhenThePeaksAreMissing) {
    test::TempDir dir;
    test::writeMp3(dir / "a.mp3", test::tone(200, 22050, 22050), 22050, 1);
    TKAudioSpectrum s;
    s.setFileName(dir / "a.mp3");
    s.drawStrip(0, 29, 2, 20, 0, 300, false, false);
    // No build() was called: drawStrip() made the missing peaks file itself.
    EXPECT_TRUE(std::filesystem::exists(s.peaksFileName()));
    // Frames 0 to 29 are 30 frames of 2 pixels.
    EXPECT_EQ(s.strip().width(), 60);
    EXPECT_EQ(s.strip().height(), 20);
}

TEST(TKAudioSpectrum, StripWidthFollowsZoomAndVisibleFrames) {
    test::TempDir dir;
    TKAudioSpectrum s;
    s.setFileName(dir / "a.mp3");
    // Half-amplitude peaks, four records for each of 100 frames. No a.mp3 is needed, since the
    // peaks file already exists.
    writePeaks(s.peaksFileName(), std::vector<Record>(4 * 100, Record{-16000, 16000}));
    // The width is the number of visible clip frames times ppf. The frame at viewFirst +
    // viewLength still counts: a view of 50+20 shows frames 50 to 70, so 21 × 4 = 84, and a view
    // of 0+40 shows 10 to 40, so 31 × 4 = 124.
    struct Case {
        int clipFirst, clipLast, ppf, viewFirst, viewLength;
        int width;
    } cases[] = {
        {10, 34, 4, 0, 200, 100}, // 25 frames inside the view
        {10, 34, 1, 0, 200, 25},    {10, 34, 2, 0, 200, 50},
        {10, 109, 4, 50, 20, 84},   // covers the view: 21 frames
        {10, 109, 4, 0, 40, 124},   // starts inside, ends after
        {10, 109, 4, 100, 100, 40}, // starts before, ends inside
        {10, 34, 4, 40, 100, 0},    // ends before the view
        {300, 340, 4, 0, 100, 0},   // starts after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clipFirst << ".." << c.clipLast << " view "
                                          << c.viewFirst << "+" << c.viewLength << " @" << c.ppf);
        s.drawStrip(c.clipFirst, c.clipLast, c.ppf, 20, c.viewFirst, c.viewLength, false, false);
        const QImage& img = s.strip();
        ASSERT_EQ(c.width == 0 ? 0 : img.width(), c.width);
        if (c.width == 0) {
            EXPECT_TRUE(img.isNull());
            continue;
        }
        const int w = img.width();
        // Every column of loud peaks reaches from about y 5 to y 15.
        EXPECT_EQ(countColour(img, w / 2, w / 2, 7, 13, kNormal), 7);
        EXPECT_EQ(countColour(img, 0, w - 1, 10, 10, kNormal), w);
    }
}

TEST(TKAudioSpectrum, MarksShowOnlyAtVisibleClipEnds) {
    test::TempDir dir;
    TKAudioSpectrum s;
    s.setFileName(dir / "a.mp3");
    writePeaks(s.peaksFileName(), std::vector<Record>(4 * 100, Record{0, 0})); // silence
    // The clip covers frames 10 to 109. A view from 20 on misses its start, and a view of 0+50
    // ends before its last frame.
    struct Case {
        int viewFirst, viewLength;
        bool start, end;
    } cases[] = {
        {0, 200, true, true}, {20, 200, false, true}, {0, 50, true, false}, {20, 30, false, false}};
    for (const auto& c : cases) {
        s.drawStrip(10, 109, 4, 20, c.viewFirst, c.viewLength, false, false);
        const QImage& img = s.strip();
        const int w = img.width();
        ASSERT_GT(w, 2);
        // Silence: only the centre line in the middle of the strip.
        EXPECT_EQ(countColour(img, 0, w - 1, 10, 10, kNormal), w);
        EXPECT_EQ(countColour(img, 1, w - 2, 0, 9, kNormal), 0);
        EXPECT_EQ(countColour(img, 1, w - 2, 11, 19, kNormal), 0);
        // A mark fills all 11 rows from 5 to 15. Without one, silence leaves only the centre pixel
        // in the column.
        EXPECT_EQ(countColour(img, 0, 0, 5, 15, kNormal) == 11, c.start) << c.viewFirst;
        EXPECT_EQ(countColour(img, w - 1, w - 1, 5, 15, kNormal) == 11, c.end) << c.viewFirst;
    }
}

TEST(TKAudioSpectrum, ColourFollowsHotAndSelected) {
    test::TempDir dir;
    TKAudioSpectrum s;
    s.setFileName(dir / "a.mp3");
    writePeaks(s.peaksFileName(), std::vector<Record>(40, Record{0, 0}));
    // Hot wins over selected: with both set, the colour is the same as for hot alone.
    for (auto [selected, hot, colour] : {std::tuple{false, false, 0xFF464646u},
                                         {true, false, 0xFF00007Fu},
                                         {true, true, 0xFF7F7F7Fu},
                                         {false, true, 0xFF7F7F7Fu}}) {
        s.drawStrip(0, 9, 4, 20, 0, 100, selected, hot);
        // Row 10 is the centre line, which is drawn even for silence, and column 5 is clear of the
        // marks at both ends.
        EXPECT_EQ(s.strip().pixel(5, 10), colour);
    }
}

// A repeated call draws nothing; build() makes the next call redraw.
TEST(TKAudioSpectrum, UnchangedKeyKeepsTheStrip) {
    test::TempDir dir;
    test::writeMp3(dir / "a.mp3", std::vector<int16_t>(22050, 0), 22050, 1);
    TKAudioSpectrum s;
    s.setFileName(dir / "a.mp3");
    // Loud peaks are written for a silent clip on purpose, so that a later build from the MP3
    // visibly changes the strip.
    writePeaks(s.peaksFileName(), std::vector<Record>(4 * 30, Record{-30000, 30000}));
    s.drawStrip(0, 29, 4, 20, 0, 100, false, false);
    const QImage loud = s.strip();
    EXPECT_GE(countColour(loud, 50, 50, 0, 19, kNormal), 14);
    // The file changes without the object being told. The call below has the same arguments, so
    // the loud strip must stay.
    writePeaks(s.peaksFileName(), std::vector<Record>(4 * 30, Record{0, 0}));
    s.drawStrip(0, 29, 4, 20, 0, 100, false, false);
    EXPECT_EQ(s.strip(), loud);
    ASSERT_TRUE(s.build()); // the silent MP3
    s.drawStrip(0, 29, 4, 20, 0, 100, false, false);
    // After build() the silent peaks are in use, and only the centre line is left in the column.
    EXPECT_EQ(countColour(s.strip(), 50, 50, 0, 19, kNormal), 1);
}

TEST(TKAudioSpectrum, WaitWindowShowsTheBuild) {
    test::TempDir dir;
    test::writeMp3(dir / "a.mp3", test::tone(200, 22050, 22050), 22050, 1);
    struct Wait : WaitWindow {
        std::vector<std::string> log;
        void start() override { log.push_back("start"); }
        void setProgress(int from, int to, int) override {
            // Repeated progress calls are logged once, so the expected log does not depend on
            // their number. Reading back() needs an entry, so start() has to come first.
            if (log.back() != "progress")
                log.push_back("progress");
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, 100);
        }
        void finish() override { log.push_back("finish"); }
    } wait;
    TKAudioSpectrum s;
    s.setFileName(dir / "a.mp3");
    EXPECT_TRUE(s.buildWithProgress(wait));
    EXPECT_EQ(wait.log, (std::vector<std::string>{"start", "progress", "finish"}));
}
