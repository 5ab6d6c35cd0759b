// SPDX-License-Identifier: GPL-3.0-or-later
// A whole conversion: a movie of our SWF writer played in the player,
// recorded by the converter's window and exported in each format.
#include "converter_test_support.h"
#include "fast_exit.h"
#include "media_probe.h"
#include "reelcast/video_data.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <csignal>

namespace sc::reelcast::test {
namespace {

namespace fs = std::filesystem;

// Movie frames compared with the player's own pictures: the middle of
// seconds, where the stage colour stands.
constexpr int kCheckedFrames[] = {6, 42, 78, 102};

TEST(ConverterRecording, ATwelveFrameMovieBecomesTenSecondsOfVideoInEachFormat) {
    SKIP_WITHOUT_PLAYER();
    ConverterFixture f;
    const TestMovieLayout layout; // 320 x 240, 12 fps, 10 s, tone from 2 s
    const fs::path movie = f.base / "known animation.swf";
    writeMovie(movie, buildTestMovie(layout));
    keepArtifact(movie, "ConverterRecording.movie.swf");

    ASSERT_TRUE(f.record(movie)) << (f.errors.isEmpty() ? "" : f.errors.first().toStdString());
    EXPECT_EQ(f.form->uiState(), TMainForm::UiState::Recorded);
    EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join("; ").toStdString();
    RecordingSession* session = f.form->session();
    ASSERT_NE(session, nullptr);
    // The movie's own stop command at its last frame ends the recording. The
    // page learns that the movie started only after its first frame ran, a
    // delay that grows on a busy machine, so the stop can read a frame or two
    // early; the store and the videos must then agree with that end.
    const int64_t endFrame = session->endFrame();
    EXPECT_GE(endFrame, 117);
    EXPECT_LE(endFrame, 119);
    EXPECT_TRUE(session->hasSound());
    std::printf("grabs %lld, dropped %lld\n", (long long)session->grabs(),
                (long long)session->droppedPictures());
    TVideoData store(f.run.storeBase());
    ASSERT_TRUE(store.loadIndex());
    EXPECT_EQ(store.timeCount(), endFrame + 1);

    // The movie's sound in its WAV: silence, then the tone from 2 s.
    const std::string wav = f.run.wavFile().string();
    keepArtifact(f.run.wavFile(), "ConverterRecording.audio.wav");
    EXPECT_LT(soundRms(wav, 0.0, 1.9), 0.002);
    EXPECT_GT(soundRms(wav, 2.2, 1.5), 0.2);
    QCheckBox* mute = f.form->findChild<QCheckBox*>("ckMute");
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(mute->isEnabled());

    // The player's own pictures of the checked frames.
    std::map<int, QImage> reference;
    for (int frame : kCheckedFrames)
        reference[frame] = playerPicture(buildTestMovieStill(layout, frame), QSize(320, 240));

    const struct {
        const char* button;
        const char* file;
        const char* codec;
        const char* audio;
    } outputs[] = {{"rbAVI", "clip.avi", "mjpeg", "pcm_s16le"},
                   {"rbMP4", "clip.mp4", "h264", "aac"},
                   {"rbWMV", "clip.wmv", "wmv2", "wmav2"}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.file);
        f.form->findChild<QRadioButton*>(o.button)->click();
        const QString target = QString::fromStdString((f.base / o.file).string());
        ASSERT_EQ(f.exportTo(target), target) << f.errors.join("; ").toStdString();
        keepArtifact(f.base / o.file, std::string("ConverterRecording.") + o.file);
        auto v = probeMedia(target.toStdString());
        EXPECT_EQ(v["codec_name"], o.codec);
        EXPECT_EQ(v["r_frame_rate"], "12/1");
        EXPECT_NEAR(mediaDuration(v), (endFrame + 1) / 12.0, 1.0 / 12 + 1e-3);
        EXPECT_EQ(probeMedia(target.toStdString(), "a:0")["codec_name"], o.audio);
        const int w = std::stoi(v["width"]), h = std::stoi(v["height"]);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        for (int frame : kCheckedFrames) {
            const QImage shot = decodeVideoFrame(target.toStdString(), (frame + 0.5) / 12.0, w, h);
            const double diff = meanDifference(shot, reference[frame]);
            EXPECT_LT(diff, 8.0) << "frame " << frame;
            if (diff >= 8.0) {
                shot.save(QString::fromStdString(
                    (artifactsDir() / "ConverterRecording.bad.png").string()));
                reference[frame].save(QString::fromStdString(
                    (artifactsDir() / "ConverterRecording.ref.png").string()));
            }
        }
        // The sound came along: silence, then the tone.
        const std::string sound = (f.base / (std::string(o.file) + ".wav")).string();
        ASSERT_EQ(runMediaTool("ffmpeg",
                               {"-v", "error", "-i", target, "-vn", QString::fromStdString(sound)})
                      .exitCode,
                  0);
        EXPECT_LT(soundRms(sound, 0.2, 1.6), 0.01);
        EXPECT_GT(soundRms(sound, 2.2, 1.5), 0.15);
    }
    EXPECT_EQ(f.results.size(), 3);
}

TEST(ConverterRecording, ExportsAgainOnlyWhenAnOptionChanged) {
    SKIP_WITHOUT_PLAYER();
    ConverterFixture f;
    TestMovieLayout layout;
    layout.seconds = 2;
    layout.toneStart = -1;
    const fs::path movie = f.base / "short.SWF"; // the extension in capitals
    writeMovie(movie, buildTestMovie(layout));
    ASSERT_TRUE(f.record(movie));
    // The output page with all its options, as the user sees it.
    f.form->findChild<QToolButton*>("btMoreOptions")->setChecked(true);
    QTest::qWait(100);
    f.form->grab().save(
        QString::fromStdString((artifactsDir() / "ConverterWindow.output.png").string()));
    // A movie without sound: no WAV, and "No Audio" stays disabled.
    EXPECT_FALSE(fs::exists(f.run.wavFile()));
    EXPECT_FALSE(f.form->findChild<QCheckBox*>("ckMute")->isEnabled());

    // A name whose extension is not the type's gets it appended.
    const QString chosen = QString::fromStdString((f.base / "clip.avi.txt").string());
    ASSERT_EQ(f.exportTo(chosen), chosen + ".avi");
    const QString cached = f.form->encodedFileName();
    ASSERT_TRUE(QFileInfo::exists(cached));
    const auto firstInode = fs::status(cached.toStdString()).type();
    (void)firstInode;
    const auto stamp = fs::last_write_time(cached.toStdString());
    QTest::qWait(1100);
    // Twice without changes: the cached video is copied.
    ASSERT_FALSE(f.exportTo(QString::fromStdString((f.base / "again.avi").string())).isEmpty());
    EXPECT_EQ(fs::last_write_time(cached.toStdString()), stamp);
    // Only the opacity changed: encoded again.
    f.form->findChild<QSlider*>("tbWOpacity")->setValue(100);
    EXPECT_TRUE(f.form->settingsChanged());
    ASSERT_FALSE(f.exportTo(QString::fromStdString((f.base / "third.avi").string())).isEmpty());
    EXPECT_NE(fs::last_write_time(cached.toStdString()), stamp);
}

TEST(ConverterRecording, CropsThatLeaveNoPictureAreRefused) {
    SKIP_WITHOUT_PLAYER();
    ConverterFixture f;
    TestMovieLayout layout;
    layout.seconds = 1;
    layout.toneStart = -1;
    writeMovie(f.base / "m.swf", buildTestMovie(layout));
    ASSERT_TRUE(f.record(f.base / "m.swf"));
    f.form->findChild<QLineEdit*>("edCropLeft")->setText("200");
    f.form->findChild<QLineEdit*>("edCropRight")->setText("120");
    const QString target = QString::fromStdString((f.base / "none.avi").string());
    f.saveAs = target;
    f.form->onExport();
    ASSERT_EQ(f.errors.size(), 1);
    EXPECT_TRUE(f.errors[0].contains("leave no picture"));
    EXPECT_FALSE(f.form->encoding());
    EXPECT_FALSE(QFileInfo::exists(target));
    // Letters cannot be typed into a crop value.
    QLineEdit* top = f.form->findChild<QLineEdit*>("edCropTop");
    top->setText("0");
    QTest::keyClicks(top, "1a2");
    EXPECT_EQ(top->text(), "012");
}

TEST(ConverterRecording, ClosingDuringAnEncodingCancelsItAndKeepsTheWindow) {
    SKIP_WITHOUT_PLAYER();
    ConverterFixture f;
    TestMovieLayout layout;
    layout.width = 640;
    layout.height = 480;
    layout.seconds = 3;
    writeMovie(f.base / "big.swf", buildTestMovie(layout));
    ASSERT_TRUE(f.record(f.base / "big.swf"));
    f.form->findChild<QRadioButton*>("rbMP4")->click();
    f.saveAs = QString::fromStdString((f.base / "cancelled.mp4").string());
    QSignalSpy done(f.form.get(), &TMainForm::exportFinished);
    f.form->onExport();
    ASSERT_TRUE(f.form->encoding());
    EXPECT_FALSE(f.form->close()); // refused: the encoding is cancelled
    ASSERT_TRUE(waitFor([&] { return done.count() > 0; }, 60000));
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_TRUE(done[0][0].toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.form->encodedFileName()));
    EXPECT_FALSE(QFileInfo::exists(f.saveAs));
    EXPECT_TRUE(f.errors.isEmpty());
}

TEST(ConverterRecording, TheUploaderGetsTheEncodedVideo) {
    SKIP_WITHOUT_PLAYER();
    ConverterFixture f;
    TestMovieLayout layout;
    layout.seconds = 1;
    layout.toneStart = -1;
    writeMovie(f.base / "up.swf", buildTestMovie(layout));
    ASSERT_TRUE(f.record(f.base / "up.swf"));
    // The uploader is built beside the programs, so the button shows.
    EXPECT_TRUE(f.form->findChild<QToolButton*>("btYouTube")->isVisible());
    QSignalSpy done(f.form.get(), &TMainForm::exportFinished);
    f.form->onUpload();
    ASSERT_TRUE(waitFor([&] { return done.count() > 0; }, 60000));
    ASSERT_EQ(f.uploads.size(), 1);
    EXPECT_EQ(f.uploads[0], f.form->encodedFileName());
    EXPECT_TRUE(QFileInfo::exists(f.uploads[0]));
}

TEST(ConverterWindow, AFileThatIsNoMovieIsRefusedWithAMessage) {
    ConverterFixture f;
    writeFile(f.base / "fake.swf", std::vector<uint8_t>(100, 'x'));
    EXPECT_FALSE(f.form->openMovie(QString::fromStdString((f.base / "fake.swf").string())));
    ASSERT_EQ(f.errors.size(), 1);
    EXPECT_EQ(f.errors[0], "Invalid SWF file.");
    EXPECT_EQ(f.form->uiState(), TMainForm::UiState::Idle);
    // A command line that names no movie opens nothing.
    f.form->openFromCommandLine({QString::fromStdString((f.base / "missing.swf").string())});
    f.form->openFromCommandLine({QString::fromStdString((f.base / "fake.txt").string())});
    EXPECT_EQ(f.errors.size(), 1);
}

} // namespace
} // namespace sc::reelcast::test

namespace sc::reelcast::test {
namespace {

TEST(ConverterWindow, ItsOwnHandOffStartsTheUploaderWithTheVideoAsItsArgument) {
    playerApplication();
    TempDir temp, videos;
    EnvGuard tmp("TMPDIR", temp.path().string());
    const QByteArray marker = "SC_HANDOFF_TEST=" + QByteArray::number(::getpid());
    EnvGuard mark("SC_HANDOFF_TEST", std::to_string(::getpid()));
    const fs::path video = videos / "my \"final\" clip; part 2.mp4";
    writeFile(video, std::vector<uint8_t>(1000, 3));
    // The window's own prompts, as the program installs them.
    ConverterSettings settings;
    settings.setDefaults("/", {0, 0, 1024, 768});
    RunFolder run;
    ASSERT_TRUE(run.create(temp.path()));
    TMainForm form(settings, run);
    ASSERT_TRUE(form.prompts().upload(QString::fromStdString(video.string())));
    const QString uploader = QDir(QCoreApplication::applicationDirPath()).filePath("uplinker");
    pid_t pid = 0;
    QStringList args;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
                if (QFile::symLinkTarget("/proc/" + entry + "/exe") != uploader)
                    continue;
                QFile environ("/proc/" + entry + "/environ");
                if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().contains(marker))
                    continue;
                QFile cmdline("/proc/" + entry + "/cmdline");
                cmdline.open(QIODevice::ReadOnly);
                const QList<QByteArray> parts = cmdline.readAll().split('\0');
                args.clear();
                for (qsizetype i = 1; i < parts.size(); ++i)
                    if (!parts[i].isEmpty())
                        args << QString::fromLocal8Bit(parts[i]);
                pid = pid_t(entry.toInt());
                return true;
            }
            return false;
        },
        20000));
    EXPECT_EQ(args, QStringList{QString::fromStdString(video.string())});
    ::kill(pid, SIGTERM);
    run.release();
}

} // namespace
} // namespace sc::reelcast::test
