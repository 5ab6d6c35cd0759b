// SPDX-License-Identifier: GPL-3.0-or-later
// A take of clicks on the named controls of a test window, made into a
// first draft through the Auto menu: balloons that name the controls,
// highlights at the clicks, and click zones that hold the exported movie
// until the viewer clicks at the recorded place.
#include "auto_dialog_answers.h"
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "objects/balloon.h"
#include "objects/click_zone.h"
#include "objects/shape.h"
#include "platform/accessibility.h"
#include "platform/audio_capture.h"
#include "publishing/export_progress.h"
#include "publishing/export_run.h"
#include "recording/full_motion_recorder.h"
#include "recording/take_clock.h"
#include "ruffle_check.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <QAction>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Records real mouse clicks on a helper window, turns the take into a project, runs the Auto
// menu's generators on it and plays the exported movie. The xdotool helpers move and click the
// pointer while the recorder watches; AccessibleWindow supplies the targets and their names.
// Positions pass from screen pixels to object coordinates, whose origin is the movie's centre, and
// back to movie pixels for the click in the player. The stages build on each other, so the order
// of the single test matters.
QString xdotool(const QStringList& arguments) {
    QProcess x;
    x.start(QStringLiteral("xdotool"), arguments);
    x.waitForFinished(5000);
    return QString::fromLocal8Bit(x.readAllStandardOutput()).trimmed();
}

// With --sync xdotool returns only after the pointer has moved, so the caller can go on from the
// new place.
void moveTo(QPoint p) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()),
             QString::number(p.y())});
}

// The platform tests' window with its "Press Me" button and "Your name"
// edit, on the screen and known to the accessibility bus.
struct AccessibleWindow {
    QProcess process;
    // Both are in screen coordinates, as the helper program prints them.
    QRect button, edit;

    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes Qt in the helper switch its accessibility support on without waiting for a screen
        // reader to ask for it.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // The helper must be a real X11 window for xdotool to reach it, whatever platform the test
        // process itself uses.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SC_TEST_ACCESSIBLE_WINDOW), {});
        if (!process.waitForStarted(5000) ||
            !test::waitUntil([&] { return process.canReadLine(); }, 15000))
            return false;
        // The helper prints one line: READY, then x, y, width and height of the button and of the
        // edit, nine fields in all. The last one still carries the line end, hence the trim below.
        const QStringList f = QString::fromLatin1(process.readLine()).split(QLatin1Char(' '));
        if (f.size() != 9 || f[0] != QLatin1String("READY"))
            return false;
        button = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        edit = QRect(f[5].toInt(), f[6].toInt(), f[7].toInt(), f[8].trimmed().toInt());
        // The line can arrive before the accessibility bus knows the window. Recording too early
        // would lose the control names, so this asks until the button's name is found.
        return test::waitUntil(
            [&] {
                AccessibleElement e;
                return accessibility().elementAt(button.center(), e) && e.name == "Press Me";
            },
            10000);
    }
    ~AccessibleWindow() {
        process.closeWriteChannel();
        process.kill();
        // Waits for the process to end, because a QProcess should not be destroyed while its
        // program still runs.
        process.waitForFinished(3000);
    }
};

// Waits until the movie is at least at the frame.
QJsonObject atLeast(int frame, int timeoutMs) {
    // Takes the ordinary step that polls a call and swaps its "until" condition for a lower bound.
    // A poll can miss one exact frame of a running movie, but not the fact that it has been
    // passed.
    QJsonObject wait = test::waitCallStep("scmoviecurrentframe", QJsonValue(), timeoutMs);
    wait.remove("until");
    wait.insert("atLeast", frame);
    return wait;
}

// Collects the scene's objects of one type in layer order, leaving out those that belong to
// another object's event. The pointers stay owned by the slide.
template <class T> std::vector<T*> objectsOf(TKSlide& slide) {
    std::vector<T*> out;
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* o = dynamic_cast<T*>(slide.layers().getItem(i)); o && !o->eventOwner())
            out.push_back(o);
    return out;
}

TEST(AutoObjectsTake, ClicksOfATakeBecomeBalloonsHighlightsAndZonesThatWaitInTheMovie) {
    test::shellApp();
    // Without an X session and an accessibility bus there is nothing to click or to name, so the
    // test is skipped and does not fail.
    if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the X session of with_xvfb.sh --atspi";
    SC_SKIP_WITHOUT_RUFFLE();
    test::TempDir dir;
    AccessibleWindow app;
    ASSERT_TRUE(app.start());

    // The take: onto the button and click, then into the edit and click.
    const QRect area(app.button.x() - 150, app.button.y() - 100, 640, 400);
    const fs::path work = dir / "work";
    fs::create_directories(work);
    // The pointer starts in a corner of the recorded area, away from both controls, so the first
    // click is preceded by a motion too.
    moveTo(area.topLeft() + QPoint(20, 20));
    {
        // The block ends the recorder's life before the project is built from its files.
        auto clock = std::make_shared<TakeClock>();
        clock->start(monotonicUs());
        TFMRec rec(work, false, area, 10);
        rec.setInsertCursors(true);
        rec.setAutoMark(true);
        ASSERT_TRUE(test::isOk(rec.installHook()));
        ASSERT_TRUE(test::isOk(rec.start(clock)));
        for (const QRect& target : {app.button, app.edit}) {
            // Read anew for each target, so the second motion starts where the first click was.
            const QPoint from = QCursor::pos();
            for (int i = 1; i <= 5; ++i) {
                // Walks there in fifths. The last step, 5/5, lands exactly on the centre of the
                // control.
                moveTo(from + (target.center() - from) * i / 5);
                QTest::qWait(60);
            }
            QTest::qWait(200);
            xdotool({QStringLiteral("click"), QStringLiteral("1")});
            // Leaves time for the click to be recorded before the next motion or the stop.
            QTest::qWait(400);
        }
        ASSERT_TRUE(test::isOk(rec.stop()));
    }

    // The take becomes a project, opened in the program's window.
    const fs::path file = dir / "Take.psc";
    {
        auto project = test::makeProject(work, file);
        project->rename("Take");
        // The project gets the size of the recorded area, so one movie pixel is one screen pixel
        // and click positions need no scaling.
        ASSERT_TRUE(project->setSize(area.width(), area.height()));
        project->settings().outputFolder = (dir / "movies").string() + "/";
        project->settings().exportFormat = export_format::kFlash;
        // The export below is looked up as take.swf, which follows from this name.
        project->settings().swfInfo.fileName = "take";
        project->settings().swfInfo.html.fileName = "take";
        TKProgressSink sink;
        ASSERT_TRUE(
            project->importRecording(area.width(), area.height(), &sink, &programTextTemplates()));
        // The window opens the project from this file later, so it has to be saved before the
        // cleanup.
        ASSERT_TRUE(test::isOk(project->saveToFile()));
        project->cleanup();
    }
    // The commands are connected before the main window is made.
    wireShellCommands();
    auto window = std::make_unique<TMainForm>();
    ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
    window->setGeometry(40, 40, 1191, 814);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(file.string())); });
    window->updateWorkspace();
    TKProject* project = window->getCurrentProject();
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);

    // Keeps only the motions that end in a click; a motion without one is no target for the
    // generators' results checked here.
    std::vector<const TKCursorGroup*> clicks;
    for (int g = 0; g < slide->cursors().groupCount(); ++g)
        if (slide->cursors().getGroup(g)->clickKind() != kClickNone)
            clicks.push_back(slide->cursors().getGroup(g));
    ASSERT_EQ(clicks.size(), 2u) << slide->cursors().groupCount() << " motions";
    // The names were read from the accessibility bus during recording and are what the balloons
    // will quote.
    EXPECT_EQ(clicks[0]->elementName(), "Press Me");
    EXPECT_EQ(clicks[1]->elementName(), "Your name");
    // Where the clicks were, in object coordinates (the recording fills
    // the movie).
    std::vector<QPoint> at;
    // Moves the origin from the top left corner to the centre. In the 640 by 400 movie a click at
    // (200, 115) becomes (200 - 320, 115 - 200) = (-120, -85).
    for (const TKCursorGroup* g : clicks)
        at.push_back(QPoint(g->lastPoint()->x() - area.width() / 2,
                            g->lastPoint()->y() - area.height() / 2));

    // The Auto menu runs each generator after its dialog's Execute.
    TProgramSettings& settings = programSettings();
    // All choices the generators depend on are set here, so the outcome does not hang on what the
    // settings held before.
    settings.setAutoTextKind(1);
    settings.setAutoHighlightKind(1);
    settings.setAutoHighlightDuration(1);
    settings.setAutoInteractInstruction(true);
    settings.setAutoInteractOnFailure(false);
    settings.setAutoInteractOnSuccess(false);
    settings.setAutoInteractOnRollOver(false);
    settings.setAutoTextSpeech(false);
    settings.setAutoInteractSpeech(false);
    settings.setAutoMakeSpace(true);
    // The sentences checked below are English, so the text template is picked by name.
    settings.setTextTemplateName("english");
    auto* menu = window->findChild<QMenu*>(QStringLiteral("ppmAuto"));
    ASSERT_NE(menu, nullptr);
    // The menu is not really opened, so the signal is sent by hand to let its handlers bring the
    // items up to date.
    emit menu->aboutToShow();
    QStringList captions;
    for (const char* text : {"Auto-Text", "Auto-Highlight", "Auto-Interact"}) {
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(text))
                item = a;
        ASSERT_TRUE(item && item->isEnabled()) << text;
        captions += test::answerAutoDialogs("btExecute", [&] { item->trigger(); });
    }
    // One caption for each command shows that each opened its dialog exactly once, in this order.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Auto-Text"), QStringLiteral("Auto-Highlight"),
                                     QStringLiteral("Auto-Interact")}));
    EXPECT_TRUE(project->modified());

    // Balloons name the clicked controls and point at the clicks.
    const std::vector<TKBalloon*> balloons = objectsOf<TKBalloon>(*slide);
    // The counts are asserted before the indexing below, which would otherwise run past the end.
    ASSERT_EQ(balloons.size(), 2u);
    // The balloon's text is stored as RTF, so it is reduced to plain text first.
    EXPECT_EQ(trimBlanks(getRTFPlainText(balloons[0]->text())), "Click the Press Me button.");
    EXPECT_EQ(trimBlanks(getRTFPlainText(balloons[1]->text())), "Click in the Your name box.");
    // Highlights frame the controls at the clicks, click zones cover them
    // for 30 frames (each new one went behind the attached ones before it).
    const auto covers = [&](const auto& objects, QPoint p) {
        // It is enough that one object contains the point, so the order of the layers does not
        // matter. A point exactly on an edge does not count.
        return std::any_of(objects.begin(), objects.end(), [&](const TKBase* o) {
            const TFloatRect r = o->bounds();
            return r.left < p.x() && p.x() < r.right && r.top < p.y() && p.y() < r.bottom;
        });
    };
    const std::vector<TKShape*> shapes = objectsOf<TKShape>(*slide);
    std::vector<TKClickZone*> zones = objectsOf<TKClickZone>(*slide);
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_EQ(zones.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(covers(shapes, at[i]));
        EXPECT_TRUE(covers(zones, at[i]));
        EXPECT_EQ(zones[i]->endFrame() - zones[i]->startFrame(), 30);
    }
    // Layer order is not time order. After sorting, the first zone is the one the movie reaches
    // first, which the rest of the test relies on.
    std::sort(zones.begin(), zones.end(),
              [](const TKBase* a, const TKBase* b) { return a->startFrame() < b->startFrame(); });
    // Stays -1 when no Stop mark lies within the first zone's frames, and the assertion after the
    // loop then fails.
    int32_t stop = -1;
    for (int i = 0; i < slide->marks().getCount(); ++i) {
        const TKTimelineMark* m = slide->marks().getMark(i);
        if (m->action() == TKTimelineMark::kStop && m->getFrame() >= zones[0]->startFrame() &&
            m->getFrame() <= zones[0]->endFrame())
            stop = m->getFrame();
    }
    ASSERT_GE(stop, 1) << "the first zone holds a Stop mark";

    // The exported movie waits in the first zone until a click lands on the
    // recorded place.
    // The player's browser needs no accessibility bus.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TKExportProgress progress;
    TMExport run(*project, progress);
    // Writes the movie files that the player loads next.
    ASSERT_TRUE(run.run());
    const fs::path swf = fs::path(run.outputFolder()) / "take.swf";
    ASSERT_TRUE(fs::is_regular_file(swf));
    const TFloatRect zone = zones[0]->bounds();
    // Undoes the shift to centred coordinates: a zone from -170 to -70 has its middle at -120,
    // which is 200 in a movie 640 wide.
    const int cx = int((zone.left + zone.right) / 2) + project->width() / 2;
    const int cy = int((zone.top + zone.bottom) / 2) + project->height() / 2;
    test::RuffleMovie movie;
    movie.swf = swf;
    // The results are read by position, so a step added in between shifts the numbers used below.
    // Step 0 waits for the stop frame, steps 2 and 4 read the current frame, step 5 clicks and
    // step 6 waits for progress.
    movie.steps.append(atLeast(stop, 15000));
    // A few more frames of the player's time let the movie settle on its stop before the first
    // reading.
    movie.steps.append(test::waitFramesStep(10));
    movie.steps.append(test::callStep("scmoviecurrentframe"));
    // A second is long enough for a running movie to move on, so equal readings before and after
    // it mean it is held.
    movie.steps.append(test::waitStep(1000));
    movie.steps.append(test::callStep("scmoviecurrentframe"));
    movie.steps.append(test::clickStep(cx, cy));
    // Five frames past the stop can only be reached if the click released the movie.
    movie.steps.append(atLeast(stop + 5, 8000));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    // If the stop was not reached, the two equal readings would prove nothing, so this is asserted
    // first.
    ASSERT_TRUE(r.step(0).value("ok").toBool()) << r.describe();
    const int held = r.value(2).toInt();
    EXPECT_EQ(r.value(4).toInt(), held) << "the movie waits for the click";
    EXPECT_TRUE(r.step(6).value("ok").toBool())
        << "the click at the recorded place goes on: " << r.describe();

    // With the modified flag cleared there are no unsaved changes for closing to ask about.
    project->setModified(false);
    while (window->projects().count() > 0) {
        window->projects().getCurrent()->setModified(false);
        window->closeProject();
    }
    // The window goes first, while the commands and panel factories it was built with still exist.
    // They are global and are then set back to empty for tests that follow in this process.
    window.reset();
    shellCommands() = ShellCommands();
    shellPanelFactories() = ShellPanelFactories();
}

} // namespace
} // namespace sc
