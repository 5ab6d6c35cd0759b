// SPDX-License-Identifier: GPL-3.0-or-later
// A take recorded on a real desktop and imported into a project: the scene
// shows what the screen showed, its cursor holds the clicks and its clips
// the sound, each at the moment it happened.
#include "../platform/x11_test_support.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "desktop_take_support.h"
#include "model/audio_clip.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/timeline_marks.h"
#include "platform/accessibility.h"
#include "platform/audio_inputs.h"
#include "platform/screen_grabber.h"
#include "recording/full_motion_recorder.h"
#include "recording/recorded_cursor.h"
#include "recording/recording_files.h"
#include "recording/sound_recorder.h"
#include "recording_test_support.h"
#include "settings_guard.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace sc {
namespace {

using test::TempDir;

using test::haveDesktopAndSound;
using test::recordAt;
using test::TestApplication;
using test::xdotool;

// Puts back the recording preferences the import reads.
struct PrefsGuard : test::ProgramSettingsGuard {
    PrefsGuard() {
        TProgramSettings& p = programSettings();
        p.setRecordMicrophone(true);
        p.setRecordSystemSound(true);
        p.setAutoMarks(true);
    }
};

TEST(RecordingImportX11, ScriptedTakeBecomesASceneOfTheScreenClicksAndSound) {
    if (!haveDesktopAndSound())
        GTEST_SKIP() << "needs the private X session with a sound server, xdotool and paplay";
    PrefsGuard prefs;
    TempDir dir;
    TKProject project{test::testContext()};
    project.setWorkFolder(dir.path().string());

    test::ScriptedTake take;
    ASSERT_NO_FATAL_FAILURE(test::recordScriptedTake(dir.path(), take));
    const QRect area = take.area;
    const QPoint target = take.app.button.center();
    const std::shared_ptr<TakeClock> clock = take.clock;
    const QImage& reference = take.reference;
    const int64_t referenceUs = take.referenceUs;
    const int64_t toneMs = take.toneMs;

    TKProgressSink sink;
    ASSERT_TRUE(project.importRecording(area.width(), area.height(), &sink));
    ASSERT_EQ(project.slides().count(), 1);
    TKSlide& scene = *project.slides().getItem(0);
    EXPECT_FLOAT_EQ(scene.scale(), 1.0f);

    // The scene's frames are the screen: the record of the reference moment
    // decodes to the copy taken then, pixel for pixel.
    TKFMFile& store = scene.frames();
    ASSERT_GE(store.count(), 1);
    QImage shown;
    ASSERT_TRUE(store.getFrame(shown, recordAt(store, clock->frameTime(referenceUs))));
    ASSERT_EQ(shown.size(), reference.size());
    EXPECT_EQ(shown, reference);
    test::keepArtifact(std::filesystem::path(store.dataFilePath()), "import_take_scene.sc60");

    // The click on the button, where it was and with its accessible name.
    TKCursors& cursors = scene.cursors();
    const TKCursorGroup* click = nullptr;
    for (int i = 0; i < cursors.groupCount(); ++i)
        if (cursors.getGroup(i)->clickKind() == kRecClickSingle)
            click = cursors.getGroup(i);
    ASSERT_TRUE(click) << cursors.groupCount() << " motions";
    EXPECT_EQ(click->elementName(), "Press Me");
    EXPECT_EQ(click->lastPoint()->x(), target.x() - area.x());
    EXPECT_EQ(click->lastPoint()->y(), target.y() - area.y());
    test::expectClickOfTake(click->lastPoint()->time(), take);
    ASSERT_GE(scene.marks().getCount(), 1);
    EXPECT_EQ(scene.marks().getMark(0)->name(), "Press Me");

    // Both clips hold the tone where it was played, within a frame.
    ASSERT_EQ(scene.audioItems().size(), 2u);
    for (const auto& item : scene.audioItems()) {
        SCOPED_TRACE(item->name());
        EXPECT_EQ(item->startFrame(), 1);
        const std::vector<int16_t> sound = test::decodeClip(item->getFileName());
        const int64_t onset = test::firstLoudSample(sound, 3000);
        ASSERT_GE(onset, test::kMp3LeadIn);
        const double onsetMs = double(onset - test::kMp3LeadIn) * 1000.0 / kClipSampleRate;
        EXPECT_NEAR(onsetMs, double(toneMs), 1000.0 / 30);
    }
    EXPECT_EQ(scene.audioItems()[0]->name(), "Voice Over");
    EXPECT_EQ(scene.audioItems()[1]->name(), "Computer Sound");
    for (const char* gone : {"rec.sc60", "rec.sc60h", "rec.wav", "recsc.wav", "rec.fmc", "rec.mrk"})
        EXPECT_FALSE(std::filesystem::exists(dir / gone)) << gone;
}

} // namespace
} // namespace sc
