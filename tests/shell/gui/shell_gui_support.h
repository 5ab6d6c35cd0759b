// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's tests: one application on the X display of the test
// session, the shared folders, a private configuration, the program's object
// kinds with test kinds for the others, and helpers that answer the
// program's modal windows.

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "fast_exit.h"
#include "flash/ui/flash_player.h"
#include "message_box_answers.h"
#include "model/audio_clip.h"
#include "model/transform_points.h"
#include "objects/object_kinds.h"
#include "objects/shape.h"
#include "project_test_support.h"
#include "shell/app_startup.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "status_assert.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace sc::test {

// The whole run shares one application and one set of folders; the
// configuration and the user's data go to a folder of the run.
inline QApplication& shellApp() {
    static TempDir* home = new TempDir;
    static QApplication* app = [] {
        qputenv("XDG_CONFIG_HOME", (home->path() / "config").string().c_str());
        qputenv("XDG_DATA_HOME", (home->path() / "data").string().c_str());
        static int argc = 1;
        static char name[] = "sc_shell_gui_tests";
        static char* argv[] = {name, nullptr};
        TShockwaveFlashEx::prepareApplication();
        auto* a = new QApplication(argc, argv);
        initializeCommonUnit();
        // The program's own kinds, and test kinds for those it has not.
        installProgramKinds();
        // The windows of the tests play no start movie (each would run a
        // player beside the one a test watches); the start page's tests
        // play theirs.
        ucommon().introFolder = (home->path() / "no-intro").string() + "/";
        registerTestKinds();
        programSettings().setProgressPinned(false);
        return a;
    }();
    return *app;
}

// Closes every progress window that waits for "Close" while `run` runs and
// keeps the error lines it showed.
inline QStringList closeProgressWindows(const std::function<void()>& run) {
    QStringList lines;
    QPointer<TProgressForm> closed;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TProgressForm* form = progressForm();
        if (!form || form == closed || form->cancelButton()->caption() != QLatin1String("Close"))
            return;
        closed = form;
        lines += form->errorLines();
        form->cancelButton()->click();
    });
    timer.start();
    run();
    return lines;
}

// A project of two recorded scenes saved at `file`.
inline void writeTwoSceneProject(const std::filesystem::path& work,
                                 const std::filesystem::path& file, const std::string& name) {
    auto project = makeProject(work, file);
    project->rename(name);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TKSlide> slide = project->newSlide("Scene " + std::to_string(i + 1));
        fillScene(*slide, i * 5, 3, 320, 200);
        // Its shapes only frame their place.
        for (int k = 0; k < slide->layers().count(); ++k)
            if (auto* shape = dynamic_cast<TKShape*>(slide->layers().getItem(k))) {
                shape->setFillOuterArea(false);
                shape->setOpacity(0);
            }
        // The recording is shown as recorded, without moving views.
        slide->transformation().clear();
        project->slides().append(std::move(slide));
    }
    ASSERT_TRUE(sc::test::isOk(project->saveToFile()));
    project->cleanup();
}

// The main window as the program builds it: the other parts' commands and
// panels wired in, shown on the screen. Projects left open are closed
// without questions at the end.
class WiredMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        shellApp();
        wireShellCommands();
        window = std::make_unique<TMainForm>();
        ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
        window->setGeometry(40, 40, 1191, 814);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        if (window)
            while (window->projects().count() > 0) {
                window->projects().getCurrent()->setModified(false);
                window->closeProject();
            }
        window.reset();
        shellCommands() = ShellCommands();
        shellPanelFactories() = ShellPanelFactories();
    }

    // Writes a project of two recorded scenes at file and opens it.
    TKProject* openTwoSceneProject(const std::filesystem::path& file, const std::string& name) {
        std::filesystem::create_directories(file.parent_path());
        writeTwoSceneProject(dir / "made", file, name);
        closeProgressWindows([&] { window->openProject(QString::fromStdString(file.string())); });
        window->updateWorkspace();
        return window->getCurrentProject();
    }

    TempDir dir;
    std::unique_ptr<TMainForm> window;
};

// Pumps events until condition holds; false after ms milliseconds without.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Moves the pointer to a point of a widget and clicks there through the X
// server, so the window manager sees the click as a user's.
inline void pointerClick(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    QProcess x;
    x.start(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
             QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("click"), QStringLiteral("1")});
    x.waitForFinished(5000);
    QTest::qWait(100);
}

inline void pointerClick(QWidget* widget) {
    pointerClick(widget, widget->rect().center());
}

} // namespace sc::test
