// SPDX-License-Identifier: GPL-3.0-or-later
// New movies made of pictures or of a video and new scenes inserted into a
// movie, through the main window's File menu and its movie task button.
#include "common/frame_store.h"
#include "common/ui/check_controls.h"
#include "common/ui/toolbar.h"
#include "editor/ui/images_page.h"
#include "editor/ui/insert_position_page.h"
#include "editor/ui/movie_size_page.h"
#include "editor/ui/new_scene_forms.h"
#include "editor/ui/video_page.h"
#include "media_probe.h"
#include "model/audio_clip.h"
#include "model/slide.h"
#include "platform/hotkeys.h"
#include "platform/mp3_decoder.h"
#include "recording/recording_files.h"
#include "recording/ui/capture_window.h"
#include "recording/ui/record_session.h"
#include "settings_guard.h"
#include "shell/main_window.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Runs `act` on the first visible top-level widget of type T once it shows.
template <typename T> void whenShown(QTimer& poll, const std::function<void(T*)>& act) {
    // A modal dialog keeps the caller from going on until it closes, but timers still fire in the
    // dialog's own event loop. So the poll is started before the call that opens the dialog.
    poll.setInterval(20);
    // The timer is captured by reference and must live until the widget has shown; `act` is
    // copied, so a temporary may be passed.
    QObject::connect(&poll, &QTimer::timeout, [&poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<T*>(w); shown && shown->isVisible()) {
                // Stopped before `act` runs, because `act` may open another dialog whose event
                // loop would let this timer fire again on the same widget.
                poll.stop();
                act(shown);
                // The list of widgets may be out of date once `act` has closed some, so the loop
                // must not go on.
                return;
            }
    });
    poll.start();
}

// Writes a plain picture of the given size and returns its path as a QString. A failed save is
// reported as a test failure, but the path is returned all the same.
QString savePicture(const fs::path& file, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
    return QString::fromStdString(file.string());
}

using NewScenes = test::WiredMainWindow;

TEST_F(NewScenes, ImportImagesMakesAMovieAndInsertAddsScenesWhereChosen) {
    test::ProgramSettingsGuard settings;
    const QString first = savePicture(dir / "first.png", 800, 500);
    const QString second = savePicture(dir / "second.png", 400, 300);

    // File > New > Import Images: the pictures come through the open dialog.
    QTimer formPoll, filePoll;
    // The handlers are nested: the one for the file dialog is armed only when the form shows, just
    // before the click that opens that dialog.
    whenShown<TImagesForm>(formPoll, [&](TImagesForm* form) {
        whenShown<QFileDialog>(filePoll, [&](QFileDialog* files) {
            // The names typed, as a user would: the dialog's list of the
            // folder fills in later and cannot be waited for.
            files->setDirectory(QString::fromStdString(dir.path().string()));
            // The object name Qt gives the name field of its own file dialog; a native dialog
            // would have no such child.
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The dialog takes several files as quoted names separated by spaces, relative to the
            // directory set above.
            name->setText(QStringLiteral("\"first.png\" \"second.png\""));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        form->helperFrame()->nameEdit()->setText(QStringLiteral("Pictures"));
        // Returns only after the file dialog has closed, so the list can be counted on the next
        // line.
        form->imagesFrame()->addButton()->click();
        EXPECT_EQ(form->imagesFrame()->listBox()->count(), 2);
        form->okButton()->click();
    });
    QAction* import = window->action(QStringLiteral("ActionImportImages"));
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->isVisible());
    test::closeProgressWindows([&] { import->trigger(); });
    TKProject* project = window->getCurrentProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->name(), "Pictures");
    ASSERT_EQ(project->slides().count(), 2);
    // Scenes take their names from the files without the extension, in the order in which they
    // were chosen.
    EXPECT_EQ(project->slides().getItem(0)->name(), "first");
    EXPECT_EQ(project->slides().getItem(1)->name(), "second");

    // "Insert new scenes": a blank scene at the beginning.
    ASSERT_TRUE(window->movieTasks()->getButtonEnabled(4));
    QTimer insertPoll;
    whenShown<TInsertForm>(insertPoll, [](TInsertForm* form) {
        // Leaves the kind of scene at its preset choice and goes on to the position page, where
        // the same button reads Finish.
        form->nextButton()->click();
        form->positionFrame()->radio(0)->setChecked(true);
        EXPECT_EQ(form->nextButton()->caption(), QStringLiteral("Finish"));
        form->nextButton()->click();
    });
    window->movieTaskClick(4);
    ASSERT_EQ(project->slides().count(), 3);
    // The name follows the number of scenes and not the place: the third scene made is "Scene 3"
    // although it comes first.
    EXPECT_EQ(project->slides().getItem(0)->name(), "Scene 3");
    // The wizard stores the chosen position, here the index of the radio button, in the program
    // settings.
    EXPECT_EQ(programSettings().insertPosition(), 0);
}

// ---- video ----------------------------------------------------------------------------

constexpr int kVideoWidth = 320, kVideoHeight = 240;

// One second of the test pattern at 10 frames per second with a 440 Hz tone,
// and ffmpeg's own decode of its frames.
bool makeToneVideo(const fs::path& video, const fs::path& frames) {
    // False both when the tool cannot be started and when it ends with an error, so callers can
    // skip the test in either case.
    const auto run = [](const QStringList& args) {
        const test::MediaToolResult r = test::runMediaTool("ffmpeg", args);
        return r.started && r.exitCode == 0;
    };
    // The second run reads the file the first one wrote, so && keeps it from starting after a
    // failure. Its output is bare pixels, four bytes each, without headers or row padding.
    return run({"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=320x240:rate=10:duration=1", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-q:v", "2",
                "-c:a", "aac", "-shortest", QString::fromStdString(video.string())}) &&
           run({"-loglevel", "error", "-y", "-i", QString::fromStdString(video.string()), "-f",
                "rawvideo", "-pix_fmt", "bgra", QString::fromStdString(frames.string())});
}

// Largest difference of any single byte between two pictures. Both must have 32 bits per pixel, as
// each row is compared over width times 4 bytes.
int largestDifference(const QImage& a, const QImage& b) {
    // Pictures of different sizes give 256, one more than two bytes can differ, so they fail
    // whatever the tolerance.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* pa = a.constScanLine(y);
        const uint8_t* pb = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i)
            largest = std::max(largest, std::abs(int(pa[i]) - int(pb[i])));
    }
    return largest;
}

// Chooses the video in the dialog the way the user does: File > New >
// Import Video File, the open dialog, then `more` before Ok.
void chooseVideoAndConfirm(QTimer& formPoll, QTimer& filePoll, const fs::path& video,
                           const std::function<void(TVideoForm*)>& more) {
    // `video` and `more` are copied because this function returns before the form shows. The two
    // timers are the caller's and must stay alive until the import has been triggered.
    whenShown<TVideoForm>(formPoll, [&filePoll, video, more](TVideoForm* form) {
        whenShown<QFileDialog>(filePoll, [video](QFileDialog* files) {
            files->setDirectory(QString::fromStdString(video.parent_path().string()));
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(video.filename().string()));
            QMetaObject::invokeMethod(files, "accept");
        });
        form->videoFrame()->openButton()->click();
        EXPECT_EQ(form->videoFrame()->fileNameEdit()->text().toStdString(), video.string());
        // Runs after the file has been chosen, so the form already holds the video's size, rate
        // and sound, and before Ok reads the settings.
        more(form);
        form->okButton()->click();
    });
}

TEST_F(NewScenes, TheVideoWizardMakesAMovieOfTheVideosFramesAndSound) {
    test::ProgramSettingsGuard settings;
    const fs::path video = dir / "Tone Demo.mp4";
    const fs::path frames = dir / "frames.raw";
    if (!makeToneVideo(video, frames))
        GTEST_SKIP() << "ffmpeg could not make the test video";
    QAction* import = window->action(QStringLiteral("ActionImportVideo"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isVisible());
    QTimer formPoll, filePoll;
    chooseVideoAndConfirm(formPoll, filePoll, video, [](TVideoForm* form) {
        form->helperFrame()->nameEdit()->setText(QStringLiteral("Tone Movie"));
        EXPECT_EQ(form->helperFrame()->projectWidth(), kVideoWidth);
        // The rate starts at the video's own 10 frames per second.
        EXPECT_EQ(form->videoFrame()->rateBar()->value(), 10);
        // A failed ASSERT leaves only this lambda; the helper still presses Ok, so the dialog
        // closes and the test does not hang.
        ASSERT_TRUE(form->videoFrame()->audioBox()->isEnabled());
        form->videoFrame()->audioBox()->setChecked(true);
    });
    const QStringList errors = test::closeProgressWindows([&] { import->trigger(); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    TKProject* project = window->getCurrentProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->name(), "Tone Movie");
    EXPECT_EQ(project->width(), kVideoWidth);
    EXPECT_EQ(project->height(), kVideoHeight);
    ASSERT_EQ(project->slides().count(), 1);
    TKSlide& scene = *project->slides().getItem(0);
    EXPECT_EQ(scene.name(), "Tone Demo");

    // Every frame of the video, as ffmpeg decodes it, at its time.
    const std::vector<uint8_t> raw = test::readFile(frames);
    // 320 x 240 x 4 = 307200 bytes a frame, so the ten frames of the second take 3072000 bytes.
    const size_t frameBytes = size_t(kVideoWidth) * kVideoHeight * 4;
    ASSERT_EQ(raw.size(), frameBytes * 10);
    ASSERT_EQ(scene.frames().count(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Ten frames a second fall on every third frame of the scene's 30 a second, counted from
        // 1: 1, 4, 7 and so on up to 28.
        EXPECT_EQ(scene.frames().getFrameTime(i), 3 * i + 1);
        QImage picture;
        ASSERT_TRUE(scene.frames().getFrame(picture, i).ok());
        QImage expected(kVideoWidth, kVideoHeight, QImage::Format_ARGB32);
        // One copy is enough because a 32-bit QImage has no padding at the end of its rows. The
        // bgra bytes match Format_ARGB32 on a little-endian machine.
        std::memcpy(expected.bits(), raw.data() + frameBytes * size_t(i), frameBytes);
        // Allows two levels per byte for rounding in the colour conversion.
        EXPECT_LE(largestDifference(picture.convertToFormat(QImage::Format_ARGB32), expected), 2);
    }

    // The sound: the clip format, and the tone for the video's second.
    ASSERT_EQ(scene.audioItems().size(), 1u);
    const auto* clip = dynamic_cast<const TKAudio*>(scene.audioItems()[0].get());
    ASSERT_NE(clip, nullptr);
    const fs::path clipFile = clip->getFileName();
    const auto probed = test::probeMedia(clipFile.string(), QStringLiteral("a:0"));
    EXPECT_EQ(probed.at("codec_name"), "mp3");
    EXPECT_EQ(probed.at("sample_rate"), "22050");
    EXPECT_EQ(probed.at("channels"), "1");
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.openFile(clipFile).ok());
    std::vector<int16_t> samples, buffer(2 * Mp3Decoder::kMaxFrameSamples);
    for (bool end = false; !end;) {
        const int n = decoder.readFrame(buffer.data(), end);
        // A negative count reports an error and adds nothing; without std::max the range would end
        // before it begins.
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + std::max(n, 0));
    }
    // The level separates the tone from the near silence that encoding may put before and after
    // it.
    const auto loud = [](int16_t v) { return std::abs(int(v)) > 1000; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    ASSERT_NE(first, samples.end());
    const size_t begin = size_t(first - samples.begin());
    // One past the last loud sample, worked out from the back: with 10 samples and the last loud
    // one at index 7, the reverse distance is 2 and the end is 8.
    const size_t end = samples.size() - size_t(last - samples.rbegin());
    // The tone may be off by one scene frame, a thirtieth of a second.
    EXPECT_NEAR(double(end - begin) / 22050.0, 1.0, 1.0 / 30);
    int crossings = 0;
    // Starts one later than the tone, since each step compares a sample with the one before it.
    for (size_t i = begin + 1; i < end; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    // A sine changes sign twice a period, so about 880 changes in one second give 880 / 2 / 1.0 =
    // 440 Hz.
    EXPECT_NEAR(crossings / 2.0 / (double(end - begin) / 22050.0), 440.0, 10.0);
}

TEST_F(NewScenes, AFailedOrCancelledVideoImportLeavesNoMovieAndSaysSo) {
    test::ProgramSettingsGuard settings;
    const fs::path good = dir / "good.mp4";
    if (!makeToneVideo(good, dir / "frames.raw"))
        GTEST_SKIP() << "ffmpeg could not make the test video";
    QAction* import = window->action(QStringLiteral("ActionImportVideo"));
    // The first round spoils the file after it was chosen, the second cancels a good import. Both
    // must end without a movie, each with its own message.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        const fs::path video = dir / (cancel ? "cancelled.mp4" : "spoilt.mp4");
        // Each round works on its own copy, so the good video stays intact for the next one.
        fs::copy_file(good, video, fs::copy_options::overwrite_existing);
        QTimer formPoll, filePoll;
        chooseVideoAndConfirm(formPoll, filePoll, video, [&](TVideoForm* form) {
            if (!cancel) {
                // The file changes between the choice and the import.
                test::writeFile(video, std::vector<uint8_t>(4096, 0x5A));
                return;
            }
            // Wraps the import step: Cancel is pressed first, then the project's own import runs
            // with the same request and sink and has to notice the cancellation.
            form->videoFrame()->setImporter([](TKProject& project, const VideoImportRequest& r,
                                               TKProgressSink& sink) {
                // Cancel is pressed as the import starts.
                QMetaObject::invokeMethod(
                    qApp,
                    [] {
                        if (TProgressForm* progress = progressForm())
                            progress->cancelButton()->click();
                    },
                    Qt::BlockingQueuedConnection);
                return project.importVideo(r.file, r.rate, r.withAudio, r.height, r.width, &sink);
            });
        });
        // Must exist before the import is triggered, as the message appears during that call.
        test::MessageBoxAnswers answers;
        test::closeProgressWindows([&] { import->trigger(); });
        EXPECT_EQ(window->projects().count(), 0);
        EXPECT_EQ(window->getCurrentProject(), nullptr);
        EXPECT_EQ(answers.lastText(),
                  cancel ? QStringLiteral("The video import was cancelled. No movie was made.")
                         : QStringLiteral("The video could not be imported. No movie was made."));
    }
}

// ---- recording -------------------------------------------------------------------------

// A recorder whose take, once stopped, is three frames in the working folder
// where the capture window's import finds them.
class TakeWritingRecorder : public CaptureRecorder {
public:
    // Takes the counter by reference because the capture code owns the recorder; the test can
    // still read the count when the recorder is gone.
    TakeWritingRecorder(fs::path work, int& stops) : m_work(std::move(work)), m_stops(stops) {}
    Status prepare() override { return {}; }
    Status start(std::shared_ptr<TakeClock>) override { return {}; }
    void setPaused(bool) override {}
    Status stop() override {
        // Counted before anything is written, so a take that fails to save counts as well.
        ++m_stops;
        TKFMFile store;
        store.setFileName((m_work / kRecFrameStoreBase).string());
        // Three frames at the times 1, 11 and 21. The first one that cannot be stored ends the
        // take with a failure.
        for (int i = 0; i < 3; ++i)
            if (!store
                     .addFrame(test::testFrame(320, 200, i), TKFrameRecord::kFormatRaw,
                               1.0 + 10 * i)
                     .ok())
                return {ErrorKind::Failed, {}};
        // The index is saved last, once it can cover all three frames.
        return store.saveIndex().ok() ? Status() : Status(ErrorKind::Failed, {});
    }

private:
    fs::path m_work;
    int& m_stops;
};

// Reports every hotkey as free and registers nothing with the system. The callback is dropped, so
// no key can end a take and the test has to press the window's own buttons.
class FreeHotkeys : public Hotkeys {
public:
    void setCallback(Callback) override {}
    HotkeyStatus registerHotkey(int, uint16_t, int) override { return HotkeyStatus::Registered; }
    void unregisterHotkey(int) override {}
    void unregisterAll() override {}
    HotkeyStatus probe(uint16_t, int) override { return HotkeyStatus::Registered; }
};

TEST_F(NewScenes, TheInsertWizardRecordsAdditionalScenesWhereChosen) {
    test::ProgramSettingsGuard settings;
    TKProject* project = openTwoSceneProject(dir / "movies" / "Two.psc", "Two");
    ASSERT_NE(project, nullptr);
    // Kept for the check after the insertion, as the recorded frames have a size of their own, 320
    // by 200.
    const int movieWidth = project->width();
    programSettings().setRecordingMethod(kRecordFullMotion);
    // Both sound sources are off, so the take consists of frames alone.
    programSettings().setRecordMicrophone(false);
    programSettings().setRecordSystemSound(false);

    int stops = 0;
    bool hiddenDuringTake = false;
    CaptureEnvironment env;
    env.recorders = [&](TCaptureForm&, int, const QRect&) {
        return std::make_unique<TakeWritingRecorder>(project->workFolder(), stops);
    };
    env.hotkeys = [] { return std::make_unique<FreeHotkeys>(); };
    // A message to the user is not expected in this test, so one counts as a failure and its text
    // is shown.
    env.tell = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    // An empty countdown lets the take start without a wait.
    env.countdown = [](QWidget*) {};
    env.hasAudioInput = [] { return false; };
    env.systemSoundAvailable = [] { return false; };
    env.trayAvailable = [] { return false; };
    env.options = [](TProgramSettings&, bool, QWidget*) { return true; };
    env.info = [](const QString&) {};
    env.activateWindowAt = [](QPoint, QWidget*) {};
    env.desktopRect = QRect(0, 0, 1280, 1024);
    shellCommands().recordScenes = [&](TKProject& into) {
        // Read on entry, so it shows that the window was already hidden when the wizard called the
        // command.
        hiddenDuringTake = !window->isVisible();
        return recordIntoProject(into, window.get(), nullptr, true, &env);
    };

    // The author: starts the take in the capture window and ends it, or
    // cancels the window. The presses go through the event queue, as the
    // start may run a loop of its own.
    QTimer author;
    author.setInterval(20);
    // 0: nothing pressed yet; 1: start pressed, waiting for the recording to run; 2: stop or
    // cancel pressed, nothing left to do.
    int phase = 0;
    bool cancelTake = false;
    QObject::connect(&author, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* capture = qobject_cast<TCaptureForm*>(w); capture && capture->isVisible()) {
                if (phase == 0 && cancelTake) {
                    // With the window as context, Qt drops the queued press if the window is
                    // destroyed first.
                    QTimer::singleShot(0, capture, [capture] { capture->cancelClicked(); });
                    phase = 2;
                } else if (phase == 0) {
                    QTimer::singleShot(0, capture, [capture] { capture->startClicked(); });
                    // Set as soon as the press is queued, so the next tick, 20 ms later, cannot
                    // queue a second one.
                    phase = 1;
                } else if (phase == 1 && capture->recording()) {
                    // Stop is pressed only once the window reports that it is recording, so it
                    // cannot overtake the start.
                    QTimer::singleShot(0, capture, [capture] { capture->stopClicked(); });
                    phase = 2;
                }
                return;
            }
    });
    author.start();
    QTimer insertPoll;
    // Kept in a variable because both rounds make the same choices; only the author's `cancelTake`
    // tells them apart.
    const std::function<void(TInsertForm*)> recordAtTheBeginning = [](TInsertForm* form) {
        ASSERT_TRUE(form->recordChoice()->isEnabled());
        form->recordChoice()->click();
        form->nextButton()->click();
        form->positionFrame()->radio(0)->setChecked(true);
        // Skip finishes at once through the hotkey check.
        form->skipButton()->click();
    };
    whenShown<TInsertForm>(insertPoll, recordAtTheBeginning);
    test::closeProgressWindows([&] { window->movieTaskClick(4); });
    author.stop();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(hiddenDuringTake);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(project->slides().count(), 3);
    TKSlide& recorded = *project->slides().getItem(0);
    EXPECT_EQ(recorded.frames().count(), 3);
    // The former first scene has moved to the second place, so the take was inserted before it and
    // replaced nothing.
    EXPECT_EQ(project->slides().getItem(1)->name(), "Scene 1");
    EXPECT_EQ(project->width(), movieWidth) << "an insertion keeps the movie's size";

    // A take cancelled in the capture window inserts nothing.
    phase = 0;
    // The author now goes from phase 0 straight to 2 by pressing cancel.
    cancelTake = true;
    hiddenDuringTake = false;
    const std::vector<std::string> names = project->getSceneNames();
    author.start();
    // A second timer, because whenShown() adds a connection each time and the first timer would
    // run both handlers.
    QTimer secondPoll;
    whenShown<TInsertForm>(secondPoll, recordAtTheBeginning);
    test::closeProgressWindows([&] { window->movieTaskClick(4); });
    author.stop();
    EXPECT_TRUE(hiddenDuringTake);
    EXPECT_TRUE(window->isVisible());
    // The counter runs over both rounds, so 1 means that the cancelled take never reached the
    // recorder's stop().
    EXPECT_EQ(stops, 1);
    // Compares names and order, so a scene added, lost or moved would show.
    EXPECT_EQ(project->getSceneNames(), names);
}

} // namespace
} // namespace sc
