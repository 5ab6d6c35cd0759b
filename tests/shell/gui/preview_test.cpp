// SPDX-License-Identifier: GPL-3.0-or-later
// The preview window opened from the main window's Preview menu: playing,
// stopping and playing again after the end, picture and sound.
#include "../../recording/clip_fixtures.h"
#include "flash/ui/flash_player.h"
#include "model/audio_clip.h"
#include "model/slide.h"
#include "shell/main_window.h"
#include "shell/preview_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Taps every sound output of the pages: window.__scPeak() answers the
// loudest sample played since the last call.
constexpr char kPeakTap[] = R"(
(function () {
  const taps = [];
  let peak = 0;
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (!(target instanceof AudioDestinationNode)) return connect.call(this, target, ...rest);
    const tap = this.context.createAnalyser();
    tap.fftSize = 1024;
    connect.call(this, tap);
    taps.push(tap);
    return connect.call(tap, target, ...rest);
  };
  const data = new Float32Array(1024);
  setInterval(() => {
    for (const t of taps) {
      t.getFloatTimeDomainData(data);
      for (const v of data) peak = Math.max(peak, Math.abs(v));
    }
  }, 10);
  window.__scPeak = function () {
    const p = peak;
    peak = 0;
    return p;
  };
})();
)";

// The narration of the scene: a one-second tone from frame 3.
constexpr int kNarrationEnd = 33;

// Runs the preview window with real playback, and for its layout also with a movie file that is
// absent. The fixture puts a sound tap into the web profile shared by the players, so a test can
// ask a page for the loudest sample since it last asked. Playback tests open a saved movie with a
// narration, start the preview command and run their scenario from a timer while that command is
// still busy. The layout tests build the form themselves and compare its parts. The stored window
// state is shared by all forms, so tests that depend on it set it first.
class PreviewWindow : public test::WiredMainWindow {
protected:
    void SetUp() override {
        test::WiredMainWindow::SetUp();
        // A short-lived player, made only to learn whether Flash content can be played here and to
        // reach the profile. The profile outlives it and serves the players made later.
        TShockwaveFlashEx first;
        if (!first.playerAvailable())
            GTEST_SKIP() << first.playerError().toStdString();
        // Every page of the players' one profile gets the tap.
        profile = first.view()->page()->profile();
        tap.setName(QStringLiteral("peak tap"));
        tap.setSourceCode(QString::fromLatin1(kPeakTap));
        // The tap must replace AudioNode.connect before any script of the page runs. A connection
        // made earlier would bypass it and never be measured.
        tap.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // Scripts in another world get their own JavaScript globals. Only in the main world does
        // the page use the replaced connect, and only there does runJavaScript find __scPeak.
        tap.setWorldId(QWebEngineScript::MainWorld);
        profile->scripts()->insert(tap);
    }
    void TearDown() override {
        // The profile is null when SetUp skipped the test. Otherwise the script is taken out
        // again, as the profile lives on and each test inserts its own.
        if (profile)
            profile->scripts()->remove(tap);
        test::WiredMainWindow::TearDown();
    }

    // A saved movie of one recorded scene with its narration, opened.
    void openNarratedMovie() {
        const fs::path file = dir / "Narrated.psc";
        auto project = test::makeProject(dir / "made", file);
        project->rename("Narrated");
        std::unique_ptr<TKSlide> owned = project->newSlide("Scene 1");
        test::fillScene(*owned, 0, 3, 320, 200);
        owned->transformation().clear();
        // The list takes ownership of the slide. The plain pointer it answers is used for the rest
        // of the setup.
        TKSlide* slide = project->slides().append(std::move(owned));
        TKSceneClip* clip = slide->addAudioClip(createSceneClip(*slide));
        clip->setIndex(1);
        clip->setName("Narration");
        // As many samples as the sample rate make one second of a 440 Hz tone. That matches the
        // duration of 1000 set below and the 30 frames from 3 to 33.
        test::writeMp3(clip->getFileName(),
                       test::tone(440, kClipSampleRate, size_t(kClipSampleRate), 0.5),
                       kClipSampleRate, 1, kClipBitrate);
        clip->setDuration(1000);
        clip->setFrames(3, kNarrationEnd);
        ASSERT_TRUE(test::isOk(project->saveToFile()));
        // The project that wrote the file is finished with before the window opens the same file.
        project->cleanup();
        test::closeProgressWindows(
            [&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        ASSERT_NE(window->getCurrentProject(), nullptr);
    }

    // Runs the preview command and `scenario` once its window plays.
    void withPreview(QAction* command, const std::function<void(TFlashPlayerForm&)>& scenario) {
        // Tells whether the scenario ran at all. Without it a preview that never opened would pass
        // with nothing checked.
        bool ran = false;
        QTimer poll;
        poll.setInterval(50);
        // The preview command does not return until its window is closed, so the scenario runs
        // from this timer, inside that call. An ASSERT failing in the scenario leaves only the
        // scenario: the form is still closed and the command can end.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TFlashPlayerForm*>(w);
                    form && form->isVisible() && form->player()->isLoaded()) {
                    // Stopped before the scenario, which itself waits with the event loop running.
                    // Another tick would start it a second time.
                    poll.stop();
                    ran = true;
                    scenario(*form);
                    form->close();
                    // The list of windows was taken before the form was closed, so it is not
                    // walked any further.
                    return;
                }
        });
        poll.start();
        const QStringList errors = test::closeProgressWindows([&] { command->trigger(); });
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_TRUE(ran) << "the preview window did not play";
    }

    // Asks the movie for its current frame and strips the answer to its digits:
    // "<number>57</number>" gives 57. An empty answer or one that is no number gives 0, because
    // toInt() does.
    static int frameOf(TFlashPlayerForm& form) {
        QString reply;
        form.player()->callFunctionAndWait(
            QStringLiteral("<invoke name=\"scmoviecurrentframe\" returntype=\"xml\">"
                           "<arguments></arguments></invoke>"),
            reply, 5000);
        reply.remove(QStringLiteral("<number>")).remove(QStringLiteral("</number>"));
        return reply.toInt();
    }
    // Answers the loudest sample since the last call, and resets it by asking. It is -1 if the
    // page has no tap or gives no answer within about 5 s.
    static double peakOf(TFlashPlayerForm& form) {
        double peak = -1;
        bool done = false;
        // The answer comes later through the event loop, so the loop below has to process events
        // until `done` is set.
        form.player()->view()->page()->runJavaScript(
            QStringLiteral("window.__scPeak ? __scPeak() : -1"), [&](const QVariant& v) {
                peak = v.toDouble();
                done = true;
            });
        for (int i = 0; i < 500 && !done; ++i)
            QTest::qWait(10);
        return peak;
    }
    // Plays on until the narration is over; answers the loudest sound heard.
    static double heardUntilNarrationEnds(TFlashPlayerForm& form) {
        double heard = 0;
        // Goes by the movie's frame, not by time, as playback may be slow. 600 rounds of at least
        // 50 ms put an end to it if the movie hangs.
        for (int i = 0; i < 600 && frameOf(form) <= kNarrationEnd; ++i) {
            // Starting from 0 also covers a missing tap: its -1 never wins, and the caller sees
            // silence.
            heard = std::max(heard, peakOf(form));
            QTest::qWait(50);
        }
        // One more reading takes in what sounded after the last round.
        return std::max(heard, peakOf(form));
    }

    QWebEngineProfile* profile = nullptr;
    QWebEngineScript tap;
};

TEST_F(PreviewWindow, PlaysPictureAndSoundAgainAfterTheEnd) {
    openNarratedMovie();
    withPreview(window->action(QStringLiteral("ActionPreviewMovie")), [&](TFlashPlayerForm& form) {
        // The spy has to exist before the movie ends, or the command that tells of the end would
        // be missed.
        QSignalSpy commands(form.player(), &TShockwaveFlashEx::fsCommand);
        // Samples lie between -1 and 1 and silence reads 0, so a peak over 0.2 means that the tone
        // was really played.
        EXPECT_GT(heardUntilNarrationEnds(form), 0.2) << "the first pass has its narration";
        // The movie says when it played to its end.
        auto ended = [&] {
            // Each entry of the spy holds the arguments of one signal, the command's name first.
            for (const QList<QVariant>& c : commands)
                if (c.value(0).toString() == QLatin1String("stopcapture"))
                    return true;
            return false;
        };
        for (int i = 0; i < 600 && !ended(); ++i)
            QTest::qWait(50);
        ASSERT_TRUE(ended());
        const int last = frameOf(form);
        // Read only to reset the peak, so that sound left from the first pass cannot count for the
        // second.
        peakOf(form);

        auto* play = form.findChild<QPushButton*>(QStringLiteral("btPlay"));
        auto* stop = form.findChild<QPushButton*>(QStringLiteral("btStop"));
        ASSERT_NE(play, nullptr);
        ASSERT_NE(stop, nullptr);
        play->click();
        // The movie rests on `last` until Play takes effect. A lower frame number is the sign that
        // it began again.
        for (int i = 0; i < 600 && frameOf(form) >= last; ++i)
            QTest::qWait(50);
        EXPECT_LT(frameOf(form), last) << "Play after the end starts the movie again";
        EXPECT_GT(heardUntilNarrationEnds(form), 0.2) << "and its sound with it";

        // Stop holds the movie; Play goes on from there.
        stop->click();
        // Gives the stop time to take effect before the frame is noted. Otherwise a last step of
        // the movie would look like playing on.
        QTest::qWait(300);
        const int held = frameOf(form);
        QTest::qWait(500);
        EXPECT_EQ(frameOf(form), held);
        play->click();
        // Ends on any change of frame. Whether the movie went on or jumped back to the start is
        // told by the check after it.
        for (int i = 0; i < 600 && frameOf(form) == held; ++i)
            QTest::qWait(50);
        EXPECT_GT(frameOf(form), held);
    });
}

// A scene too long for the Flash format asks before the build; No builds
// nothing and opens no window.
TEST_F(PreviewWindow, ATooLargeSceneOrMovieAsksBeforeTheBuild) {
    openNarratedMovie();
    TKProject* project = window->getCurrentProject();
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    // Only the length of the scene changes, and the next line makes sure that this is enough to
    // count as a large movie. Otherwise no question would come.
    slide->frames().setLength(15000);
    ASSERT_TRUE(project->isLargeMovie());
    window->updateActions();
    // Where a build would put the movie: the project's work folder, under the file name from its
    // settings.
    const fs::path movie =
        fs::path(project->workFolder()) / (project->settings().swfInfo.fileName + ".swf");
    // The texts are compared exactly at their end. The one for the movie has two spaces before its
    // question mark, and tidying it here would break the test.
    const struct {
        const char* command;
        const char* question;
    } cases[] = {
        {"ActionPreviewScenes", "Do you still want to preview the scene in Flash format ?"},
        {"ActionPreviewMovie", "Do you still want to preview the movie in Flash format  ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        QString asked;
        // Triggers the command, answers its question with No and keeps the text in `asked`. That
        // is empty if no question came, and both text checks then fail.
        test::answerMessageBox(
            kIdNo, [&] { window->action(QString::fromLatin1(c.command))->trigger(); }, &asked);
        EXPECT_TRUE(asked.startsWith(QStringLiteral("When previewing"))) << asked.toStdString();
        EXPECT_TRUE(asked.endsWith(QString::fromLatin1(c.question))) << asked.toStdString();
        EXPECT_FALSE(fs::exists(movie)) << "nothing is built";
    }
}

// The frame is taken only from a positive number inside a number tag. All else falls back to 1,
// the first frame: no digits, an empty answer, another tag, or 0.
TEST(PreviewAnswers, FrameOfTheCurrentFrameAnswer) {
    struct Case {
        const char* reply;
        int frame;
    };
    for (const Case& c :
         {Case{"<number>57</number>", 57}, Case{"<number>x</number>", 1}, Case{"", 1},
          Case{"<string>5</string>", 1}, Case{"<number>0</number>", 1}})
        EXPECT_EQ(TFlashPlayerForm::frameOfAnswer(QString::fromLatin1(c.reply)), c.frame)
            << c.reply;
}

TEST_F(PreviewWindow, SceneMenuSeeksAndTheTrackBarFollows) {
    const fs::path file = dir / "Scenes.psc";
    auto project = test::makeProject(dir / "scenes", file);
    for (int k = 0; k < 3; ++k) {
        std::unique_ptr<TKSlide> owned = project->newSlide("Scene " + std::to_string(k + 1));
        test::fillScene(*owned, k, 3, 320, 200);
        project->slides().append(std::move(owned));
    }
    // Filled by the build with one entry for each scene. The form makes its scene menu from them,
    // and the lengths give the expected frames below.
    std::vector<TKSceneEntry> scenes;
    ASSERT_TRUE(
        test::isOk(buildMoviePreview(*project, TKBuildMode::Movie, nullptr, false, &scenes)));
    ASSERT_EQ(scenes.size(), 3u);
    const QString swf = QString::fromStdString(
        (fs::path(project->workFolder()) / (project->settings().swfInfo.fileName + ".swf"))
            .string());
    TFlashPlayerForm form(swf, 320, 240, nullptr, scenes);
    form.show();
    // The form is shown first and the movie loads through the event loop. Up to a minute is
    // allowed for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.player()->isLoaded(); }, 60000));
    EXPECT_FALSE(form.sceneButton()->isHidden());
    ASSERT_EQ(form.sceneMenu()->actions().size(), 3);
    // The track bar spans the whole movie, so its length is the sum of the scenes' lengths.
    EXPECT_EQ(form.totalFrames(), scenes[0].length + scenes[1].length + scenes[2].length);

    // The track bar follows playback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.trackBar()->value() > 1; }, 60000));
    // One value above 1 could come from a single jump. A second, higher one shows that the bar
    // keeps following.
    const int early = form.trackBar()->value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.trackBar()->value() > early; }, 60000));

    // The third scene from the scene menu.
    const int third = scenes[0].length + scenes[1].length;
    form.sceneMenu()->actions().at(2)->trigger();
    EXPECT_EQ(form.sceneButton()->text(), QStringLiteral("Scene 3"));
    // The third scene starts after the first two: with lengths of 30 and 30 that would be from
    // frame 60. The movie may already have played on when the bar is read, so a higher value is
    // right too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.trackBar()->value() >= third; }, 60000))
        << form.trackBar()->value() << " of " << form.totalFrames();
    // Counted from 0, so the scene named "Scene 3" is number 2.
    EXPECT_EQ(form.shownScene(), 2);
    form.close();
}

// Sends a left-button mouse event to a widget at a point of it.
void mouseAt(QWidget* widget, QEvent::Type type, QPoint at) {
    // Qt keeps the button that caused an event apart from the buttons held during it. A release no
    // longer counts its own button as held, while a move has no causing button but still holds the
    // left one, and that makes it a drag.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    // sendEvent() delivers at once, so the widget has handled the event when this returns.
    QCoreApplication::sendEvent(widget, &event);
}

TEST_F(PreviewWindow, AMovieLargerThanTheScreenOpensAtHalfItWithScrollBars) {
    // The stored state decides how a new form opens and outlives each form. 0 is the normal
    // window, while a form closed maximized leaves 2.
    TFlashPlayerForm::setStoredWindowState(0);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // No movie is needed for the layout: the form goes by the size given here, even though the
    // file does not exist.
    TFlashPlayerForm form(QStringLiteral("absent.swf"), 4000, 3000);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.size(), room.size() / 2);
    EXPECT_TRUE(form.horizontalBar()->isVisible());
    EXPECT_TRUE(form.verticalBar()->isVisible());
    EXPECT_TRUE(form.sizeGrip()->isVisible()) << "the grip shows with both bars";
    // Both bars: the movie starts at the origin and follows the bars.
    EXPECT_EQ(form.player()->pos(), QPoint(0, 0));
    // The bar's range is the part of the movie that does not fit. With a view 1000 wide it would
    // be 4000 - 1000 = 3000, which brings the movie's right edge to the view's right edge.
    EXPECT_EQ(form.horizontalBar()->maximum(), 4000 - form.movieView()->width());
    form.horizontalBar()->setValue(150);
    form.verticalBar()->setValue(70);
    // The movie moves against the bars: values of 150 and 70 put its corner that far left of and
    // above the view's.
    EXPECT_EQ(form.player()->pos(), QPoint(-150, -70));
    EXPECT_EQ(form.movieView()->y(), form.titlePanel()->height()) << "below the title";
    // The control area keeps to the top-right corner.
    EXPECT_EQ(form.controlArea()->geometry().right(), form.width() - 1);
    EXPECT_EQ(form.controlArea()->y(), 0);
    form.close();
}

TEST_F(PreviewWindow, ThePreviewCommandsWindowMaximizesAndKeepsTheMovieInView) {
    TFlashPlayerForm::setStoredWindowState(0);
    openNarratedMovie();
    withPreview(window->action(QStringLiteral("ActionPreviewMovie")), [&](TFlashPlayerForm& form) {
        EXPECT_TRUE(form.titlePanel()->isVisible());
        // The screen holds the movie: it shows whole, without scroll bars,
        // also once the navigation has shown.
        const auto whole = [&] {
            // Hidden bars alone do not prove that the movie is seen whole, so the view is also
            // compared with the player's size.
            return !form.horizontalBar()->isVisible() && !form.verticalBar()->isVisible() &&
                   form.movieView()->width() >= form.player()->width() &&
                   form.movieView()->height() >= form.player()->height();
        };
        // The navigation appears only once the movie plays, and it can take height from the view.
        // The size is therefore checked after it has shown.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.navigation()->isHidden(); }, 60000));
        EXPECT_TRUE(QTest::qWaitFor(whole, 5000))
            << "view " << form.movieView()->width() << "x" << form.movieView()->height()
            << ", movie " << form.player()->width() << "x" << form.player()->height();
        form.windowStateButton()->click();
        EXPECT_TRUE(form.isWindowMaximized());
        EXPECT_FALSE(form.titlePanel()->isVisible());
        form.windowStateButton()->click();
        EXPECT_FALSE(form.isWindowMaximized());
    });
    // The window was maximized and brought back before withPreview() closed it, so closing stored
    // the normal state again.
    EXPECT_EQ(TFlashPlayerForm::storedWindowState(), 0);
}

// The navigation shows once the movie plays and may make the title taller:
// the window grows so the movie still fits, unless the user sized it.
TEST_F(PreviewWindow, GrowsWithItsNavigationUnlessTheUserSizedIt) {
    TFlashPlayerForm::setStoredWindowState(0);
    const std::vector<TKSceneEntry> scenes{{"First", 0, 30, 1}, {"Second", 30, 30, 2}};
    // The movie is 320 x 200: it fits when no bar shows and the view is at least that large.
    const auto fits = [](TFlashPlayerForm& form) {
        return !form.horizontalBar()->isVisible() && !form.verticalBar()->isVisible() &&
               form.movieView()->height() >= 200 && form.movieView()->width() >= 320;
    };
    {
        TFlashPlayerForm form(QStringLiteral("absent.swf"), 320, 200, nullptr, scenes);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_TRUE(fits(form));
        // The absent movie cannot send this command itself, so it is passed in by hand to make the
        // navigation show.
        form.onFsCommand(QStringLiteral("showplayer"), {});
        ASSERT_FALSE(form.navigation()->isHidden());
        EXPECT_TRUE(QTest::qWaitFor([&] { return fits(form); }, 5000))
            << "view " << form.movieView()->width() << "x" << form.movieView()->height() << " in "
            << form.width() << "x" << form.height();
        // The grown window must still lie wholly on the screen.
        EXPECT_TRUE(form.screen()->availableGeometry().contains(form.geometry()));
    }
    {
        TFlashPlayerForm form(QStringLiteral("absent.swf"), 320, 200, nullptr, scenes);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The height of 150 is less than the movie's 200, so a window free to grow would have to.
        // The width stays above the minimum, so the form can take exactly this size.
        const QSize chosen(form.minimumWidth() + 10, 150);
        form.resize(chosen);
        // The resize has to be complete before the navigation shows, or it could not count as the
        // user's choice.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.size() == chosen; }, 5000));
        form.onFsCommand(QStringLiteral("showplayer"), {});
        EXPECT_EQ(form.height(), chosen.height()) << "the user's size stays";
    }
}

TEST_F(PreviewWindow, MaximizesScrollsAndDragsByItsTitle) {
    TFlashPlayerForm::setStoredWindowState(0);
    TFlashPlayerForm form(QStringLiteral("absent.swf"), 320, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The movie fits: no bars, the movie centred below the title.
    EXPECT_FALSE(form.horizontalBar()->isVisible());
    EXPECT_FALSE(form.verticalBar()->isVisible());
    EXPECT_FALSE(form.sizeGrip()->isVisible());
    // However small the window is made, the control area keeps the room it asks for.
    EXPECT_GE(form.minimumWidth(), form.controlArea()->sizeHint().width());
    EXPECT_GE(form.minimumHeight(), form.controlArea()->sizeHint().height());

    // Narrower than the movie: a horizontal bar only, the height centred.
    form.resize(form.minimumWidth(), 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.width() == form.minimumWidth(); }, 5000));
    // The case needs a smallest width below the movie's 320. Without that no horizontal bar would
    // be due and the checks below would mean nothing.
    ASSERT_LT(form.width(), 320);
    EXPECT_TRUE(form.horizontalBar()->isVisible());
    EXPECT_FALSE(form.verticalBar()->isVisible());
    EXPECT_FALSE(form.sizeGrip()->isVisible());
    // The height left over is split evenly: a view 300 high puts the movie at (300 - 200) / 2 =
    // 50.
    EXPECT_EQ(form.player()->y(), (form.movieView()->height() - 200) / 2);

    // Dragging the title moves the window by as much as the pointer.
    const QPoint before = form.pos();
    QWidget* title = form.titlePanel();
    mouseAt(title, QEvent::MouseButtonPress, {5, 5});
    mouseAt(title, QEvent::MouseMove, {45, 25});
    // The points are local to the title, so once the window has moved, this one lies further along
    // the screen than the move's did. The position checked below shows that the release adds
    // nothing to the drag.
    mouseAt(title, QEvent::MouseButtonRelease, {45, 25});
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.pos() != before; }, 5000));
    EXPECT_EQ(form.pos(), before + QPoint(40, 20));

    // "Maximize/Minimize": the whole screen without the title, and back.
    const QRect normal = form.geometry();
    form.windowStateButton()->click();
    const QRect room = form.screen()->availableGeometry();
    // The window system may apply the new geometry late, so it is waited for before the parts
    // inside are measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.geometry() == room; }, 5000))
        << form.geometry().width() << "x" << form.geometry().height();
    EXPECT_TRUE(form.isWindowMaximized());
    EXPECT_FALSE(form.titlePanel()->isVisible());
    EXPECT_EQ(form.movieView()->y(), 0);
    // Centred on the whole screen area now that the title takes no height: 1280 x 800 would give
    // 480 and 300.
    EXPECT_EQ(form.player()->pos(), QPoint((room.width() - 320) / 2, (room.height() - 200) / 2));
    // A double click on the title is the same toggle; the title is hidden
    // now, so the button brings the normal window back.
    form.windowStateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.geometry() == normal; }, 5000));
    EXPECT_TRUE(form.titlePanel()->isVisible());
    mouseAt(title, QEvent::MouseButtonDblClick, {5, 5});
    EXPECT_TRUE(form.isWindowMaximized());
    // The next preview opens as this one closed.
    form.close();
    // Closing stores the state the window had at that moment, here maximized.
    EXPECT_EQ(TFlashPlayerForm::storedWindowState(), 2);
    TFlashPlayerForm next(QStringLiteral("absent.swf"), 320, 200);
    // The new form takes over the stored state when it is constructed, before it is ever shown.
    EXPECT_TRUE(next.isWindowMaximized());
    // The stored state outlasts this test, so it goes back to the normal window for those that
    // follow.
    TFlashPlayerForm::setStoredWindowState(0);
}

} // namespace
} // namespace sc
