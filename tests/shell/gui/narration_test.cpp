// SPDX-License-Identifier: GPL-3.0-or-later
// Narration from the timeline of the program's main window: the start-up
// installs the sound server's microphone, and a narration over a playing
// scene records a tone played into the server's null sink at its time.
#include "common/program_settings.h"
#include "model/audio_clip.h"
#include "model/slide.h"
#include "platform/audio_capture.h"
#include "platform/mp3_decoder.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"
#include "timeline/narration.h"
#include "timeline/ui/timeline_frame.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace sc {
namespace {

namespace fs = std::filesystem;

TEST(NarrationDevice, TheProgramsStartUpInstallsTheSoundServersMicrophone) {
    test::shellApp();
    narrationDevice() = {};
    wireShellCommands();
    const TKNarrationDevice& device = narrationDevice();
    ASSERT_TRUE(device.capture);
    ASSERT_TRUE(device.inputName);
    ASSERT_TRUE(device.available);
    const std::unique_ptr<AudioCapture> capture = device.capture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->backendName(), createAudioCapture()->backendName());
    if (qEnvironmentVariable("SC_TEST_SOUND_SERVER") == QLatin1String("1"))
        EXPECT_EQ(capture->backendName(), "pulse");
    shellCommands() = ShellCommands();
    shellPanelFactories() = ShellPanelFactories();
}

QString pactl(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    p.waitForFinished(5000);
    return p.exitCode() == 0 ? QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()
                             : QString();
}

// A module of the sound server, unloaded with the object.
class ServerModule {
public:
    explicit ServerModule(const QStringList& arguments)
        : m_id(pactl(QStringList{QStringLiteral("load-module")} + arguments)) {}
    ~ServerModule() {
        if (!m_id.isEmpty())
            pactl({QStringLiteral("unload-module"), m_id});
    }
    bool loaded() const { return !m_id.isEmpty(); }

private:
    QString m_id;
};

// What the null sink's monitor delivered, sample by sample with its time.
class MonitorRecording {
public:
    bool start() {
        m_capture = createPulseAudioCapture();
        if (!m_capture)
            return false;
        AudioCaptureSource source;
        source.kind = AudioCaptureSource::Kind::SystemSound;
        const Status started = m_capture->start(source, [this](const AudioCaptureBlock& block) {
            std::lock_guard lock(m_mutex);
            const int channels = m_capture->channels();
            for (size_t f = 0; f < block.frames; ++f)
                m_samples.push_back(
                    {block.timeUs + int64_t(f) * 1'000'000 / m_capture->sampleRate(),
                     block.samples[f * size_t(channels)]});
        });
        return started.ok();
    }
    void stop() { m_capture->stop(); }
    int64_t onsetAfterUs(int64_t afterUs, int level) {
        std::lock_guard lock(m_mutex);
        for (const auto& [t, s] : m_samples)
            if (t >= afterUs && std::abs(int(s)) > level)
                return t;
        return -1;
    }

private:
    std::unique_ptr<AudioCapture> m_capture;
    std::mutex m_mutex;
    std::vector<std::pair<int64_t, int16_t>> m_samples;
};

// Milliseconds into a clip where it first gets loud; -1 when it never does.
double clipOnsetMs(const fs::path& file, int level) {
    Mp3Decoder decoder;
    if (!decoder.openFile(file))
        return -1;
    std::vector<int16_t> buffer(2 * Mp3Decoder::kMaxFrameSamples);
    int64_t at = 0;
    bool end = false;
    while (!end) {
        const int n = decoder.readFrame(buffer.data(), end);
        if (n < 0)
            break;
        for (int i = 0; i < n; ++i)
            if (std::abs(int(buffer[size_t(i)])) > level)
                return double(at + i) * 1000.0 / decoder.sampleRate();
        at += n;
    }
    return -1;
}

// Milliseconds into a 16-bit mono WAV file where it first gets loud.
double waveOnsetMs(const fs::path& file, int level) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = in.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0)
        return -1;
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData() + data + 8);
    const qsizetype count = (bytes.size() - data - 8) / 2;
    for (qsizetype i = 0; i < count; ++i)
        if (std::abs(int(samples[i])) > level)
            return double(i) * 1000.0 / kClipSampleRate;
    return -1;
}

// The server has no microphone: its default input is the null sink's
// monitor, which the narration records.
class NarrationWithSound : public test::WiredMainWindow {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION") ||
            qEnvironmentVariable("SC_TEST_SOUND_SERVER") != QLatin1String("1"))
            GTEST_SKIP() << "needs the X session of with_xvfb.sh and with_sound_server.sh";
        test::WiredMainWindow::SetUp();
        programSettings().setRecordingDevice("");
    }
};

TEST_F(NarrationWithSound, NarratingOverAPlayingSceneRecordsTheToneAtItsTime) {
    TKProject* project = openTwoSceneProject(dir / "in" / "Lesson.psc", "Lesson");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* scene = window->currentSlide();
    ASSERT_NE(scene, nullptr);
    auto* frame = window->findChild<TKTimelineFrame*>();
    ASSERT_NE(frame, nullptr);
    TKTimeline& timeline = frame->timeline();
    const size_t clipsBefore = scene->audioItems().size();
    scene->frames().setLength(std::max(scene->frames().getLength(), 150));
    timeline.refresh();
    timeline.setPlayhead(31);
    auto* button = frame->findChild<QWidget*>(QStringLiteral("btNarrate"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->toolTip().toStdString();

    MonitorRecording monitor;
    ASSERT_TRUE(monitor.start());
    // A fresh null sink drops the first of what its monitor records.
    QTest::qWait(1500);
    test::pointerClick(button);
    TKNarration& narration = frame->narration();
    ASSERT_TRUE(test::waitUntil([&] { return timeline.narrating(); }));
    ASSERT_TRUE(test::waitUntil([&] { return timeline.getPlayhead() >= 31 + 20; }));
    // The tone comes while the scene plays on.
    {
        ServerModule tone({QStringLiteral("module-sine"), QStringLiteral("sink=t"),
                           QStringLiteral("frequency=440")});
        ASSERT_TRUE(tone.loaded());
        ASSERT_TRUE(test::waitUntil([&] { return timeline.getPlayhead() >= 31 + 60; }, 10000));
    }
    // A click elsewhere ends the narration.
    test::pointerClick(frame->body(), QPoint(frame->body()->width() - 20, 10));
    ASSERT_TRUE(test::waitUntil([&] { return !timeline.narrating(); }));
    ASSERT_TRUE(
        test::waitUntil([&] { return narration.state() == TKNarration::State::Idle; }, 30000));
    monitor.stop();
    ASSERT_TRUE(narration.error().isEmpty()) << narration.error().toStdString();

    ASSERT_EQ(scene->audioItems().size(), clipsBefore + 1);
    const TKSceneClip& clip = *scene->audioItems().back();
    EXPECT_EQ(clip.name(), "Narration");
    EXPECT_EQ(clip.startFrame(), 31);
    EXPECT_EQ(timeline.getPlayhead(), 31);

    // The tone is in the clip where the scene was when it sounded.
    const int64_t onset = monitor.onsetAfterUs(narration.originUs(), 2000);
    ASSERT_GT(onset, narration.originUs()) << "the monitor heard the tone";
    const double expectedMs = double(onset - narration.originUs()) / 1000.0;
    const double heardMs = clipOnsetMs(clip.getFileName(), 2000);
    std::printf("tone sounded %.1f ms into the narration, %.1f ms into its clip\n", expectedMs,
                heardMs);
    ASSERT_GE(heardMs, 0.0) << "the clip holds the tone";
    // The recording holds it at its time; the coder's delay puts it up to
    // a few frames late in the clip.
    EXPECT_NEAR(waveOnsetMs(scene->workingFolder() / kNarrationWaveName, 2000), expectedMs, 35.0);
    EXPECT_NEAR(heardMs, expectedMs + 30.0, 60.0);
    test::keepArtifact(clip.getFileName(), "narration_clip.mp3");
    test::keepArtifact(scene->workingFolder() / kNarrationWaveName, "narration.wav");
}

} // namespace
} // namespace sc
