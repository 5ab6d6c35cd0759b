// SPDX-License-Identifier: GPL-3.0-or-later
// A full-motion take with sound through the capture window on a real X
// session and a real sound server, on a machine kept busy with twice as
// many CPU hogs as it has cores: a picture change, a click and a tone made
// at one moment land at that moment in the scene's frames, cursor and both
// sound clips.
#include "../platform/x11_test_support.h"
#include "../recording/recording_test_support.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "model/audio_clip.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "recording/recorded_cursor.h"
#include "recording/ui/capture_window.h"
#include "recording_ui_support.h"
#include "settings_guard.h"
#include "test_context.h"
#include "test_support.h"

#include <QTest>
#include <gtest/gtest.h>
#include <thread>

// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace sc {
namespace {

constexpr int kRate = 20; // the highest capture rate
constexpr double kTakeFrameMs = 1000.0 / 30;
// Twice as many CPU hogs as the machine has cores, for as long as it lives.
class MachineLoad {
public:
    MachineLoad() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        m_started = m_process.start(
            {"stress-ng", "--cpu", std::to_string(2 * cores), "--timeout", "120s", "--quiet"});
    }
    ~MachineLoad() {
        // stress-ng ends its workers on SIGTERM.
        m_process.kill(SIGTERM);
        m_process.wait();
    }
    bool started() const { return m_started; }

private:
    test::ChildProcess m_process;
    bool m_started = false;
};

double framesOf(int64_t us) {
    return double(us) / 1000.0 / kTakeFrameMs;
}

TEST(TakeSyncX11, PictureClickAndToneOfOneMomentStayTogetherUnderLoad) {
    if (!test::inPrivateSession() || !test::haveSoundServer() || !test::haveProgram("stress-ng"))
        GTEST_SKIP() << "needs the private X session with a sound server and stress-ng";
    test::application();
    test::ProgramSettingsGuard guard;
    TProgramSettings& settings = programSettings();
    settings.setRecordingMethod(1);
    settings.setCaptureRate(kRate);
    settings.setRecordMicrophone(true);
    settings.setRecordSystemSound(true);
    settings.setInsertCursors(true);
    settings.setTrayIconWhileRecording(false);

    test::TempDir dir;
    TKProject project(test::testContext());
    project.setWorkFolder(dir.path().string() + "/");
    CaptureTarget target;
    target.workFolder = project.workFolder();
    target.projectSize = QSize(640, 400);
    target.importFullMotion = [&project](const QRect& area) {
        return project.importRecording(area.width(), area.height());
    };
    target.setMovieSize = [&project](QSize size) { project.setSize(size.width(), size.height()); };
    CaptureEnvironment env = CaptureEnvironment::desktop();
    std::vector<QString> told;
    env.tell = [&told](const QString& text) { told.push_back(text); };
    env.info = [](const QString&) {};
    // The test server's input is the monitor of its output.
    env.hasAudioInput = [] { return true; };

    TCaptureForm form(settings, target, false, env);
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.getCaptureRect();
    // A window of the test's own inside the area: grey, then red.
    const QRect spot(area.x() + 200, area.y() + 150, 120, 90);
    test::TestWindow window(spot.x(), spot.y(), spot.width(), spot.height(), true);
    ASSERT_TRUE(window.show());
    window.draw(std::vector<uint32_t>(size_t(spot.width() * spot.height()), 0x808080), spot.width(),
                spot.height());

    MachineLoad load;
    ASSERT_TRUE(load.started());
    form.startClicked();
    // The countdown runs before the take.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.recording(); }, 20000))
        << (told.empty() ? std::string() : told.back().toStdString());
    QTest::qWait(200);

    // The moment, half a second into the take: the picture changes, the
    // pointer clicks on it, the tone plays.
    test::TonePlayer tone;
    ASSERT_TRUE(tone.open(0.3, 12000));
    Display* display = window.display();
    XTestFakeMotionEvent(display, -1, spot.center().x(), spot.center().y(), 0);
    XSync(display, False);
    QTest::qWait(300);
    window.draw(std::vector<uint32_t>(size_t(spot.width() * spot.height()), 0xFF0000), spot.width(),
                spot.height());
    const int64_t pictureUs = monotonicUs();
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    const int64_t clickUs = monotonicUs();
    int64_t writtenUs = 0;
    const int64_t toneUs = tone.play(&writtenUs);
    ASSERT_GE(toneUs, 0);
    // The sound server played it at once, having settled before the take (a
    // server still rendering far ahead plays new sound a second late); on a
    // busy machine its own thread may take a moment.
    EXPECT_LT(framesOf(toneUs - writtenUs), 3.0);
    QTest::qWait(800);
    form.stopClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.finished(); }, 20000));
    ASSERT_TRUE(form.result()) << (told.empty() ? std::string() : told.back().toStdString());

    ASSERT_EQ(project.slides().count(), 1);
    TKSlide& scene = *project.slides().getItem(0);
    // The take begins with its first frame.
    TKFMFile& store = scene.frames();
    ASSERT_GE(store.count(), 2);
    EXPECT_EQ(store.getFrameTime(0), 1.0);

    // Take times of what the scene holds.
    double clickTime = -1;
    for (int i = 0; i < scene.cursors().groupCount(); ++i)
        if (scene.cursors().getGroup(i)->clickKind() == kRecClickSingle)
            clickTime = scene.cursors().getGroup(i)->lastPoint()->time();
    ASSERT_GE(clickTime, 1.0) << scene.cursors().groupCount() << " motions";
    const QPoint inside = spot.center() - area.topLeft();
    double pictureTime = -1;
    for (int i = 0; i < store.count() && pictureTime < 0; ++i) {
        QImage picture;
        ASSERT_TRUE(store.getFrame(picture, i));
        if ((picture.pixel(inside) & 0xFFFFFF) == 0xFF0000)
            pictureTime = store.getFrameTime(i);
    }
    ASSERT_GE(pictureTime, 1.0);

    // The click where it was made, to a take frame; the picture in the
    // first copy after the change, at most one copy (1/20 s) later.
    const double pictureLag = pictureTime - clickTime + framesOf(clickUs - pictureUs);
    std::printf("picture %.2f frames after its change, tone played %.2f after it was handed "
                "over and recorded",
                pictureLag, framesOf(toneUs - writtenUs));
    EXPECT_GE(pictureLag, -1.0);
    EXPECT_LE(pictureLag, 30.0 / kRate + 1.0);

    // Both clips hold the tone where it played, within a take frame.
    ASSERT_EQ(scene.audioItems().size(), 2u);
    for (const auto& item : scene.audioItems()) {
        SCOPED_TRACE(item->name());
        EXPECT_EQ(item->startFrame(), 1);
        const std::vector<int16_t> sound = test::decodeClip(item->getFileName());
        const int64_t onset = test::firstLoudSample(sound, 3000);
        ASSERT_GE(onset, test::kMp3LeadIn);
        const double toneTime = 1.0 + double(onset - test::kMp3LeadIn) * 30.0 / kClipSampleRate;
        const double toneLag = toneTime - clickTime - framesOf(toneUs - clickUs);
        std::printf(" %s %.2f", item->name().c_str(), toneLag);
        EXPECT_NEAR(toneLag, 0.0, 1.0);
    }
    std::printf(" frames\n");
}

} // namespace
} // namespace sc
