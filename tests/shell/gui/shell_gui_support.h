// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's tests: one application on the X display of the test
// session, the shared folders, a private configuration, object kinds that
// paint themselves, and helpers that answer the program's modal windows.

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "fast_exit.h"
#include "flash/ui/flash_player.h"
#include "model/audio_clip.h"
#include "model/transform_points.h"
#include "objects/object_kinds.h"
#include "project_test_support.h"
#include "shell/app_startup.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "status_assert.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace sc::test {

// A shape that draws itself: an orange box with a dark frame.
class PaintedShape : public TestShape {
public:
    using TestShape::TestShape;
    void render() override {
        const TFloatRect b = bounds();
        const int w = std::max(int(b.width()), 1), h = std::max(int(b.height()), 1);
        QImage picture(w, h, QImage::Format_ARGB32);
        picture.fill(qRgba(0xFF, 0x99, 0x22, 0xE0));
        QPainter p(&picture);
        p.setPen(QPen(QColor(0x33, 0x22, 0x11), 2));
        p.drawRect(1, 1, w - 2, h - 2);
        p.end();
        setImage(picture);
        TestShape::render();
    }
};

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
        // The program's own kinds, besides the test kinds below.
        installProgramKinds();
        defaultObjectRegistry().registerKind(
            kKindShape, [](TKObjectScene& s) { return std::make_unique<PaintedShape>(s); });
        registerTestKinds();
        programSettings().setProgressPinned(false);
        return a;
    }();
    return *app;
}

// Runs `react` on the first message box that comes up while `run` runs.
inline void answerMessageBox(int result, const std::function<void()>& run,
                             QString* text = nullptr) {
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (TMessageBoxEx* box = TMessageBoxEx::current()) {
            timer.stop();
            if (text)
                *text = box->textLabel()->text();
            box->pressButton(box->buttonWithResult(result));
        }
    });
    timer.start();
    run();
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

} // namespace sc::test
