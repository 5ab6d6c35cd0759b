// SPDX-License-Identifier: GPL-3.0-or-later
// The video page, the new movie from a video and the insert wizard's steps,
// recording hotkey check and video choice, off screen.
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "editor/ui/insert_position_page.h"
#include "editor/ui/movie_size_page.h"
#include "editor/ui/new_scene_forms.h"
#include "editor/ui/video_page.h"
#include "media_probe.h"
#include "message_box_answers.h"
#include "model/project.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"
#include "platform/virtual_keys.h"
#include "project_test_support.h"
#include "qt_test_app.h"
#include "recording_ui_support.h"
#include "settings_guard.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A short test video made by ffmpeg; empty when it could not be made.
QString makeVideo(const fs::path& file, const QString& size, int rate, bool sound) {
    // A generated test picture needs no file of its own. With a duration of 0.2 seconds a rate of
    // 10 gives two frames, which the frame counts further down rely on.
    QStringList args{"-loglevel",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("testsrc=size=%1:rate=%2:duration=0.2").arg(size).arg(rate)};
    // The second input has to follow the first and precede the output's options, since ffmpeg
    // applies options to the file named after them.
    if (sound)
        args << "-f"
             << "lavfi"
             << "-i"
             << "sine=frequency=440:duration=0.2"
             << "-c:a"
             << "aac";
    args << "-c:v"
         << "mpeg4"
         << "-shortest" << QString::fromStdString(file.string());
    const test::MediaToolResult made = test::runMediaTool("ffmpeg", args);
    // A tool that is absent and one that fails both give an empty name, which the callers turn
    // into a skipped test.
    return made.started && made.exitCode == 0 ? QString::fromStdString(file.string()) : QString();
}

// Closes the progress window whenever it waits for "Close".
class ProgressCloser {
public:
    // Pressing by caption matters: while work is running the same button cancels it. Declare the
    // object before the call that blocks, since the polling lasts as long as the object does.
    ProgressCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            TProgressForm* form = progressForm();
            if (form && form->cancelButton()->caption() == QStringLiteral("Close"))
                form->cancelButton()->click();
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// An import that presses Cancel in the progress window at its first step and
// then lets the project's own import see it.
class CancellingSink : public TKProgressSink {
public:
    // Keeps a reference, so the inner sink has to outlive this one.
    explicit CancellingSink(TKProgressSink& inner) : m_inner(inner) {}
    // Has to run on a thread other than the application's, or the blocking call would wait for
    // itself. The flag lets the click happen once, at the first step reported.
    void setBar(int percent) override {
        if (!m_pressed) {
            m_pressed = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    if (TProgressForm* form = progressForm())
                        form->cancelButton()->click();
                },
                Qt::BlockingQueuedConnection);
        }
        // Passed on after the click was handled, so the import's next look at cancelled() can
        // already see it.
        m_inner.setBar(percent);
    }
    // The answer comes from the real sink, so a test shows that the button's click travels through
    // the window to the import.
    bool cancelled() const override { return m_inner.cancelled(); }
    void addError(const std::string& text) override { m_inner.addError(text); }

private:
    TKProgressSink& m_inner;
    bool m_pressed = false;
};

// Has the form setImporter() takes. The wrapping sink lives on the stack, which is enough because
// the import is finished when this returns.
bool cancellingImport(TKProject& project, const VideoImportRequest& r, TKProgressSink& sink) {
    CancellingSink cancelling(sink);
    // importVideo takes the height before the width.
    return project.importVideo(r.file, r.rate, r.withAudio, r.height, r.width, &cancelling);
}

class NewSceneWizards : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureWidgetsApplication();
        programSettings().setProgressPinned(false);
    }
    // Hotkeys of a desk the test controls, for the recording options.
    InsertServices fakeServices() {
        // The lambdas keep a pointer to the fixture, so a form using them has to be gone before
        // the fixture is; the tests hold their forms as local objects.
        InsertServices services;
        // Reports success and counts, but adds no scene.
        services.record = [this](TKProject&) {
            ++recordings;
            return true;
        };
        // Fixed answers about sound devices make the recording options the same on a machine with
        // or without them.
        services.recOptions.hasAudioInput = [] { return true; };
        services.recOptions.systemSoundAvailable = [] { return false; };
        // Each request gets a new object, but all share one desk, through which a test decides
        // which keys are taken.
        services.recOptions.hotkeys = [this] { return std::make_unique<test::FakeHotkeys>(desk); };
        services.recOptions.deviceOptions = false;
        return services;
    }

    test::ProgramSettingsGuard settings;
    test::TempDir dir;
    std::shared_ptr<test::HotkeyDesk> desk = std::make_shared<test::HotkeyDesk>();
    int recordings = 0;
};

TEST_F(NewSceneWizards, ProbingAVideoOffersItsRateAndSizesTheNewMovie) {
    const QString large = makeVideo(dir / "large.mp4", "1920x1080", 50, false);
    const QString sound = makeVideo(dir / "sound.mp4", "320x240", 10, true);
    // Without ffmpeg there is nothing to probe, so the test is skipped and not failed.
    if (large.isEmpty() || sound.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test videos";
    THelperFrame helper(QStringLiteral("untitled"));
    TVideoFrame page;
    page.setHelperFrame(&helper);
    EXPECT_TRUE(page.optionsPanel()->isHidden());

    ASSERT_TRUE(page.chooseFile(large));
    EXPECT_FALSE(page.optionsPanel()->isHidden());
    EXPECT_EQ(page.sizeLabel()->text(), QStringLiteral("1920x1080"));
    EXPECT_EQ(page.rateBar()->minimum(), 1);
    // The slider stops at 30 although the video runs at 50. For the slower video below the limit
    // is its own rate of 10.
    EXPECT_EQ(page.rateBar()->maximum(), 30);
    EXPECT_EQ(page.rateBar()->value(), 30);
    EXPECT_EQ(page.rateLabel()->text(), QStringLiteral("30 frames per second"));
    EXPECT_FALSE(page.audioBox()->isEnabled()) << "the video has no sound";
    EXPECT_EQ(helper.projectWidth(), 1920);
    EXPECT_EQ(helper.projectHeight(), 1080);
    // The size link puts the size back after the user changed it.
    helper.setProjectSize(800, 600);
    page.sizeClicked();
    EXPECT_EQ(helper.projectWidth(), 1920);

    ASSERT_TRUE(page.chooseFile(sound));
    EXPECT_EQ(page.rateBar()->maximum(), 10);
    EXPECT_TRUE(page.audioBox()->isEnabled());
    // Sound is offered when the video has some, but it is not taken until the user ticks the box.
    EXPECT_FALSE(page.audioBox()->checked());
    page.rateBar()->setValue(4);
    EXPECT_EQ(page.rateLabel()->text(), QStringLiteral("4 frames per second"));

    // What holds no picture clears the name and hides the options.
    test::writeFile(dir / "notes.mp4", std::vector<uint8_t>(2048, 'x'));
    EXPECT_FALSE(page.chooseFile(QString::fromStdString((dir / "notes.mp4").string())));
    EXPECT_TRUE(page.fileNameEdit()->text().isEmpty());
    EXPECT_TRUE(page.optionsPanel()->isHidden());

    // Inside the insert wizard the size is only shown.
    TVideoFrame inserted;
    // In insert mode the movie already has its size. Choosing the same large video leaves the
    // helper at 800, where it was set to 1920 above, and the label is no longer underlined as a
    // link.
    inserted.setInsertMode(true);
    inserted.setHelperFrame(&helper);
    helper.setProjectSize(800, 600);
    ASSERT_TRUE(inserted.chooseFile(large));
    EXPECT_EQ(helper.projectWidth(), 800);
    EXPECT_FALSE(inserted.sizeLabel()->font().underline());
}

TEST_F(NewSceneWizards, VideoDialogNeedsAnExistingFileAndDiscardsTheMovieOfAFailedImport) {
    const QString video = makeVideo(dir / "clip.mp4", "320x240", 10, true);
    if (video.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    struct Case {
        const char* name;
        bool damage; // the file is spoilt between the probe and the import
        bool cancel; // Cancel is pressed in the progress window
        // Whether execute() succeeds. When it does not, the discard callback must have been called
        // and the movie must hold no scene.
        bool made;
        const char* told;
    };
    const Case cases[] = {
        {"imported", false, false, true, ""},
        {"failed", true, false, false, "The video could not be imported. No movie was made."},
        {"cancelled", false, true, false, "The video import was cancelled. No movie was made."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own copy, because the damaging one overwrites its file.
        const fs::path file = dir / (std::string(c.name) + ".mp4");
        fs::copy_file(video.toStdString(), file, fs::copy_options::overwrite_existing);
        std::unique_ptr<TKProject> made;
        // The callback only notes the movie. The test still owns it and can count its scenes
        // afterwards.
        TKProject* discarded = nullptr;
        // Queued before execute() blocks, so it runs in the dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TVideoForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            // A name of no file turns red and the dialog stays.
            form->videoFrame()->fileNameEdit()->setText(
                QString::fromStdString((dir / "missing.mp4").string()));
            form->okButton()->click();
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(form->videoFrame()->fileNameEdit()->styleSheet().contains("#ff0000"));
            ASSERT_TRUE(form->videoFrame()->chooseFile(QString::fromStdString(file.string())));
            EXPECT_TRUE(form->videoFrame()->fileNameEdit()->styleSheet().isEmpty());
            // Spoilt after chooseFile accepted it, so the failure happens in the import and not in
            // the probe.
            if (c.damage)
                test::writeFile(file, std::vector<uint8_t>(4096, 0x5A));
            // Swaps the import function for the one that presses Cancel; the dialog's own steps
            // stay the same.
            if (c.cancel)
                form->videoFrame()->setImporter(cancellingImport);
            form->okButton()->click();
        });
        // Both helpers have to be alive during execute(): a failed import can leave the progress
        // window waiting for "Close", and the message that follows waits for an answer.
        ProgressCloser closer;
        test::MessageBoxAnswers answers;
        const bool ok = TVideoForm::execute(
            QStringLiteral("untitled"),
            [&](const QString&, int, int) {
                made = test::makeProject(dir / ("work-" + std::string(c.name)));
                return made.get();
            },
            [&](TKProject& project) { discarded = &project; });
        EXPECT_EQ(ok, c.made);
        ASSERT_TRUE(made);
        EXPECT_EQ(discarded != nullptr, !c.made);
        EXPECT_EQ(answers.lastText(), QString::fromLatin1(c.told));
        // The movie keeps the video's scene, or none at all.
        EXPECT_EQ(made->slides().count(), c.made ? 1 : 0);
        // 0.2 seconds at 10 frames per second give two frames.
        if (c.made)
            EXPECT_GE(made->slides().getItem(0)->frames().count(), 2);
    }
}

TEST_F(NewSceneWizards, EachChoiceHasItsStepsTitlesAndButtons) {
    auto project = test::makeProject(dir / "work");
    project->addScene();
    TInsertForm form(*project, {}, fakeServices());
    struct Case {
        QRadioButton* choice;
        // Page numbers in the order they are visited. The last is the choice's own page, 2 for
        // recording, 3 for images and 4 for video; a blank scene needs none and ends at the
        // position page.
        std::vector<int> steps;
        const char* title;
        // Recording is the one choice that can be finished from the first step.
        bool skip;
    };
    const Case cases[] = {
        {form.blankChoice(), {0, 1}, "Insert a single blank scene.", false},
        {form.recordChoice(), {0, 1, 2}, "Record additional scenes to add to this movie.", true},
        {form.imagesChoice(), {0, 1, 3}, "Insert a series of images on your system.", false},
        {form.videoChoice(), {0, 1, 4}, "Import multimedia file.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A three-step choice leaves the round on the position page, so the next click has to
        // bring the wizard back to its first page too.
        c.choice->click();
        EXPECT_EQ(form.steps(), c.steps);
        EXPECT_EQ(form.currentPage(), TInsertForm::ChoosePage);
        EXPECT_EQ(form.titleLabel()->text(), QString::fromLatin1(c.title));
        EXPECT_TRUE(form.backButton()->isHidden());
        EXPECT_EQ(form.skipButton()->isHidden(), !c.skip);
        EXPECT_EQ(form.nextButton()->caption(), QStringLiteral("Next >>"));
        EXPECT_TRUE(form.stepLabel()->isHidden());
        form.nextClicked();
        EXPECT_EQ(form.currentPage(), TInsertForm::PositionPage);
        EXPECT_EQ(form.stepLabel()->text(), QStringLiteral("Where to insert the new scene(s) ?"));
        EXPECT_FALSE(form.backButton()->isHidden());
        // With two steps the position page is already the last, so Next is not pressed: it would
        // finish the wizard.
        if (c.steps.size() == 2)
            EXPECT_EQ(form.nextButton()->caption(), QStringLiteral("Finish"));
        else
            form.nextClicked();
        EXPECT_EQ(form.currentPage(), c.steps.back());
        form.backClicked();
        // Back goes one step and not to the beginning, so the result depends on how many steps the
        // choice has.
        EXPECT_EQ(form.currentPage(),
                  c.steps.size() == 2 ? TInsertForm::ChoosePage : TInsertForm::PositionPage);
    }
}

TEST_F(NewSceneWizards, RecordOptionsPagesAreStepsAndShotsLeaveOutTheAudioPage) {
    auto project = test::makeProject(dir / "work");
    for (int method : {kRecordScreenShots, kRecordFullMotion}) {
        SCOPED_TRACE(method);
        // Stored before the form is built, so that its recording options open with this method.
        programSettings().setRecordingMethod(uint8_t(method));
        TInsertForm form(*project, {}, fakeServices());
        form.recordChoice()->click();
        form.nextClicked();
        form.nextClicked();
        ASSERT_EQ(form.currentPage(), TInsertForm::RecordPage);
        QTabWidget* inner = form.recordFrame()->pages();
        // The wizard's Next and Back walk through the inner pages, so their own tabs are hidden.
        EXPECT_TRUE(inner->tabBar()->isHidden());
        EXPECT_EQ(inner->currentIndex(), 0);
        EXPECT_EQ(form.stepLabel()->text(), QStringLiteral("Method"));
        EXPECT_FALSE(form.skipButton()->isHidden());
        form.nextClicked();
        const bool shots = method == kRecordScreenShots;
        // Screen shots go from page 0 straight to 2, while full motion visits the audio page 1
        // between them.
        EXPECT_EQ(inner->currentIndex(), shots ? 2 : 1);
        if (!shots) {
            EXPECT_EQ(form.stepLabel()->text(), QStringLiteral("Audio"));
            EXPECT_EQ(form.nextButton()->caption(), QStringLiteral("Next >>"));
            form.nextClicked();
        }
        EXPECT_EQ(form.stepLabel()->text(), QStringLiteral("Misc"));
        EXPECT_EQ(form.nextButton()->caption(), QStringLiteral("Finish"));
        // On the last page "Finish" does what Skip would do.
        EXPECT_TRUE(form.skipButton()->isHidden());
        form.backClicked();
        // Back leaves out the audio page in the same way: from 2 to 0 for shots, from 2 to 1
        // otherwise.
        EXPECT_EQ(inner->currentIndex(), shots ? 0 : 1);
    }
}

TEST_F(NewSceneWizards, AHotkeyHeldElsewhereKeepsTheWizardOpenOnItsPage) {
    auto project = test::makeProject(dir / "work");
    project->addScene();
    struct Case {
        int method;
        std::pair<uint16_t, int> held;
        // The inner page the wizard has to open, the one holding the key in conflict.
        int page;
    };
    // The default keys: take shot Print Screen, pause Pause, start/stop F1.
    const Case cases[] = {
        {kRecordFullMotion, {vk::Pause, 0}, 2},
        {kRecordScreenShots, {vk::Snapshot, 0}, 0},
        {kRecordScreenShots, {vk::F1, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        programSettings().setRecordingMethod(uint8_t(c.method));
        desk->heldElsewhere = {c.held};
        TInsertForm form(*project, {}, fakeServices());
        // Skip is shown for this choice only, so it has to be made before the button is pressed.
        form.recordChoice()->click();
        QString told;
        // Skip on the first step finishes at once, through the check.
        test::answerMessageBox(
            kIdOk, [&] { form.skipButton()->click(); }, &told);
        EXPECT_FALSE(told.isEmpty());
        // The dialog was not accepted, so the user can pick another key on the page shown.
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.currentPage(), TInsertForm::RecordPage);
        EXPECT_EQ(form.recordFrame()->pages()->currentIndex(), c.page);

        // Once the key is free the wizard finishes and records.
        desk->heldElsewhere.clear();
        // The check runs anew at each finish, so the same form passes once the desk has nothing
        // held.
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.insert());
    }
    // One recording for each case: the attempts stopped by a held key recorded nothing.
    EXPECT_EQ(recordings, 3);
    EXPECT_EQ(project->slides().count(), 1) << "the fake recorder adds nothing";
}

TEST_F(NewSceneWizards, AFailedOrCancelledVideoInsertLeavesNoSceneAndNoUndoStep) {
    const QString video = makeVideo(dir / "clip.mp4", "320x240", 10, false);
    if (video.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        auto project = test::makeProject(dir / (cancel ? "work-cancel" : "work-fail"));
        project->addScene();
        project->addScene();
        // Names and undo steps are noted before the wizard is built, to prove that the insert left
        // both untouched.
        const std::vector<std::string> names = project->getSceneNames();
        TKUndoSlideList* undo = sceneUndoList(*project);
        ASSERT_NE(undo, nullptr);
        const int undoSteps = undo->count();
        const fs::path file = dir / (cancel ? "cancel.mp4" : "fail.mp4");
        fs::copy_file(video.toStdString(), file, fs::copy_options::overwrite_existing);
        TInsertForm form(*project, {}, fakeServices());
        form.videoChoice()->click();
        form.nextClicked();
        form.nextClicked();
        ASSERT_EQ(form.currentPage(), TInsertForm::VideoPage);
        // Finishing without a video shows the name in red.
        form.accept();
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.videoFrame()->fileNameEdit()->styleSheet().contains("#ff0000"));
        ASSERT_TRUE(form.videoFrame()->chooseFile(QString::fromStdString(file.string())));
        // Two ways to stop an import that already began: Cancel at its first step, or a file
        // spoilt after it was probed.
        if (cancel)
            form.videoFrame()->setImporter(cancellingImport);
        else
            test::writeFile(file, std::vector<uint8_t>(4096, 0x5A));
        // At the start, so a scene left behind would shift the names of both existing ones.
        form.positionFrame()->radio(0)->setChecked(true);
        ProgressCloser closer;
        QString told;
        // insert() blocks in a message box, so it runs inside the helper, which answers the box
        // and keeps its text.
        test::answerMessageBox(
            kIdOk, [&] { EXPECT_FALSE(form.insert()); }, &told);
        EXPECT_EQ(told, cancel
                            ? QStringLiteral("The video import was cancelled. No scene was added.")
                            : QStringLiteral("The video could not be imported. No scene was "
                                             "added."));
        EXPECT_EQ(project->getSceneNames(), names);
        EXPECT_EQ(undo->count(), undoSteps);
        // The position counts from zero, so it still points at the last step and nothing is left
        // to redo.
        EXPECT_EQ(undo->position(), undoSteps - 1);
    }
}

TEST_F(NewSceneWizards, AVideoIsInsertedWhereThePositionSays) {
    const QString video = makeVideo(dir / "Screen Cast.mp4", "320x240", 10, true);
    if (video.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    auto project = test::makeProject(dir / "work");
    project->addScene();
    project->addScene();
    TInsertForm form(*project, {}, fakeServices());
    form.videoChoice()->click();
    // The pages exist from the start, so the file can be chosen without walking through the steps.
    ASSERT_TRUE(form.videoFrame()->chooseFile(video));
    // The box opens unticked, so without this line the scene would get no audio item.
    form.videoFrame()->audioBox()->setChecked(true);
    form.positionFrame()->radio(0)->setChecked(true);
    ProgressCloser closer;
    EXPECT_TRUE(form.insert());
    ASSERT_EQ(project->slides().count(), 3);
    TKSlide& scene = *project->slides().getItem(0);
    // The name is the file's without its extension, with the space kept.
    EXPECT_EQ(scene.name(), "Screen Cast");
    // 0.2 seconds at 10 frames per second make two frames.
    EXPECT_EQ(scene.frames().count(), 2);
    EXPECT_EQ(scene.audioItems().size(), 1u);
}

} // namespace
} // namespace sc
