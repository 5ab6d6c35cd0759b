// SPDX-License-Identifier: GPL-3.0-or-later
// Reelcast's conversion of a 60-second movie: the recording (real time by
// nature) and each export, against the movie's own length (the realtime
// factor), and the encode step against plain ffmpeg fed the same pictures
// and sound through a pipe. Runs on the off-screen platform; not part of the
// tests.
//
//   sc_reelcast_bench [--seconds N] [--fps N] [--size WxH]
#include "flash/ui/flash_player.h"
#include "reelcast/converter_settings.h"
#include "reelcast/run_folder.h"
#include "reelcast/sound_recorder.h"
#include "reelcast/ui/main_form.h"
#include "reelcast/ui/recording_session.h"
#include "reelcast/video_data.h"
#include "test_movie.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace sc::reelcast;

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// Polls about every 20 ms. qTest's qWait runs the event loop meanwhile, without which the form's
// signals and timers would stand still. The condition is tested before the clock, so one that
// already holds succeeds whatever the timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// ffmpeg encoding the store's pictures (fed as raw frames on its input) and
// the WAV, with the codecs of the MP4 output.
double plainFfmpeg(const RunFolder& run, int fps, const fs::path& out) {
    // Returns the wall-clock seconds of the encode, or -1 when the index cannot be loaded, ffmpeg
    // does not start or it exits with an error.
    TVideoData store(run.storeBase());
    if (!store.loadIndex())
        return -1;
    FrameFinish finish;
    // Set before the first getFrame, because the size given to ffmpeg below is read from the
    // picture that comes back and not from the movie's layout.
    finish.widthMultiple = finish.heightMultiple = 16;
    store.setFinish(finish);
    QImage picture;
    store.getFrame(picture, 0);
    QProcess ffmpeg;
    QStringList args = {"-v",
                        "error",
                        "-y",
                        "-f",
                        "rawvideo",
                        "-pix_fmt",
                        "bgra",
                        "-s",
                        QString("%1x%2").arg(picture.width()).arg(picture.height()),
                        "-r",
                        QString::number(fps),
                        "-i",
                        "-"};
    // A run without a WAV is encoded as pictures alone; the audio codec and -shortest are then
    // left out too.
    const bool sound = fs::exists(run.wavFile());
    if (sound)
        args << "-i" << QString::fromStdString(run.wavFile().string());
    args << "-c:v"
         << "libx264"
         << "-profile:v"
         << "main"
         << "-preset"
         << "medium"
         << "-pix_fmt"
         << "yuv420p";
    if (sound)
        args << "-c:a"
             << "aac"
             << "-shortest";
    args << "-movflags"
         << "+faststart" << QString::fromStdString(out.string());
    // Started before the process, so ffmpeg's own start-up is counted. Loading the index and the
    // first picture is not.
    QElapsedTimer clock;
    clock.start();
    ffmpeg.start("ffmpeg", args);
    if (!ffmpeg.waitForStarted(10000))
        return -1;
    const int count = store.timeCount();
    // No record has this number, so the first pass always reads a picture. Later times that show
    // the same record send the picture again without fetching it.
    int shown = -1;
    for (int n = 0; n < count; ++n) {
        const int record = store.recordAtTime(n);
        if (record != shown) {
            store.getFrame(picture, record);
            shown = record;
        }
        // Raw video has no frame headers: ffmpeg cuts the stream by size alone, 640 * 480 * 4 =
        // 1228800 bytes a picture at the default size.
        ffmpeg.write(reinterpret_cast<const char*>(picture.constBits()),
                     qint64(picture.sizeInBytes()));
        // write() only queues in memory. Holding the queue near 8 MiB, almost seven pictures of
        // 640 x 480, keeps a long movie from piling up when the encoder is slower than the store.
        while (ffmpeg.bytesToWrite() > (8 << 20))
            ffmpeg.waitForBytesWritten(1000);
    }
    // The end of input is what tells ffmpeg to finish the file; the wait after it has no time
    // limit and would not end otherwise.
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(-1);
    return ffmpeg.exitCode() == 0 ? seconds(clock) : -1;
}

} // namespace

int main(int argc, char** argv) {
    sc::test::TestMovieLayout layout;
    layout.seconds = 60;
    layout.fps = 12;
    layout.width = 640;
    layout.height = 480;
    layout.stopCapture = true;
    // Stops one short of the last argument, so an option without a value is ignored. Values are
    // also visited as possible options, which is harmless for numbers and sizes.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            layout.seconds = std::max(2, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--fps") == 0)
            layout.fps = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--size") == 0)
            std::sscanf(argv[i + 1], "%dx%d", &layout.width, &layout.height);
    }
    // Qt picks its platform when the application object is built, so this has to come first. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    sc::TShockwaveFlashEx::prepareApplication();
    QApplication app(argc, argv);
    sc::TShockwaveFlashEx::setPlayerFolder(QStringLiteral(SC_BENCH_RUFFLE_DIR));

    // The process number keeps runs at the same time out of each other's folders.
    const fs::path work =
        fs::temp_directory_path() / ("sc-reelcast-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path movie = work / "movie.swf";
    {
        const std::vector<uint8_t> bytes = sc::test::buildTestMovie(layout);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the form opens the movie.
        std::ofstream(movie, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ConverterSettings settings;
    settings.setDefaults(work.string() + "/", {0, 0, 1280, 1024});
    RunFolder run;
    if (const sc::Status made = run.create(work); !made) {
        std::fprintf(stderr, "no run folder: %s\n", made.message().c_str());
        return 1;
    }
    int code = 0;
    {
        // Lives in an inner scope so that the form is gone before the run folder is released and
        // the work folder deleted.
        TMainForm form(settings, run);
        QString saveAs;
        // The answers replace the form's prompts, as nobody is there to reply. saveAs is captured
        // by reference, so the export loop chooses the file by setting it before each onExport.
        form.prompts().saveVideo = [&](const QString&, const QString&, const QString&) {
            return saveAs;
        };
        form.prompts().showResult = [](const QString&) {};
        form.prompts().error = [](const QString& e) {
            std::fprintf(stderr, "error: %s\n", e.toLocal8Bit().constData());
        };
        form.resize(layout.width + 100, layout.height + 200);
        form.show();

        std::printf("movie: %d s, %d fps, %d x %d\n", layout.seconds, layout.fps, layout.width,
                    layout.height);
        // Created before the movie is opened, so the signal cannot be missed.
        QSignalSpy recorded(&form, &TMainForm::recordingFinished);
        QElapsedTimer total;
        total.start();
        form.openFromCommandLine({QString::fromStdString(movie.string())});
        // The movie plays in real time, so the limit grows with it: 60 s of movie allow 180 s.
        if (!waitFor([&] { return recorded.count() > 0; }, (layout.seconds + 120) * 1000)) {
            std::fprintf(stderr, "the recording did not end\n");
            return 1;
        }
        const double recording = seconds(total);
        std::printf("recording: %.2f s (%.3f x the movie); %lld grabs, %lld dropped\n", recording,
                    recording / layout.seconds, (long long)form.session()->grabs(),
                    (long long)form.session()->droppedPictures());
        const struct {
            const char* button;
            const char* file;
        } outputs[] = {{"rbAVI", "out.avi"}, {"rbMP4", "out.mp4"}, {"rbWMV", "out.wmv"}};
        double mp4 = 0;
        for (const auto& o : outputs) {
            // Buttons are found by object name, so the names in the table must match those in the
            // form.
            form.findChild<QRadioButton*>(o.button)->click();
            saveAs = QString::fromStdString((work / o.file).string());
            QSignalSpy done(&form, &TMainForm::exportFinished);
            QElapsedTimer clock;
            clock.start();
            form.onExport();
            // An export fails either by taking over ten minutes or by reporting an empty first
            // argument. The remaining formats are still tried, and the exit code becomes 1.
            if (!waitFor([&] { return done.count() > 0; }, 600000) ||
                done[0][0].toString().isEmpty()) {
                std::fprintf(stderr, "export of %s failed\n", o.file);
                code = 1;
                continue;
            }
            const double encode = seconds(clock);
            if (std::strcmp(o.file, "out.mp4") == 0)
                mp4 = encode;
            // A conversion is the recording plus one export: 61.2 s and 3 s for a 60 s movie give
            // a factor of 1.070.
            std::printf("encode %s: %.2f s (%.3f x the movie); conversion %.3f x the movie\n",
                        o.file, encode, encode / layout.seconds,
                        (recording + encode) / layout.seconds);
        }
        // Reads the pictures and the WAV of the run just recorded, so it must come before the run
        // folder is released.
        const double plain = plainFfmpeg(run, layout.fps, work / "plain.mp4");
        std::printf("plain ffmpeg, same pictures and sound to MP4: %.2f s; ours %.2f s (%.2f x)\n",
                    plain, mp4, plain > 0 ? mp4 / plain : 0.0);
    }
    run.release();
    fs::remove_all(work);
    // _Exit neither flushes the standard streams nor runs destructors, so the printed figures
    // would be lost without this when the output goes to a file or a pipe.
    std::fflush(stdout);
    std::_Exit(code);
}
