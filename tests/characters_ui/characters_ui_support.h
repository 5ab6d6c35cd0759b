// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application, our two characters, and a project of scenes bound to a
// timeline whose runs make no sound.

#include "characters/character.h"
#include "characters/character_device.h"
#include "characters/ui/character_direct_frame.h"
#include "model/project.h"
#include "project_test_support.h"
#include "test_support.h"
#include "timeline/scene_timeline_binding.h"
#include "timeline/timeline.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace sc::test {

inline QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sc_characters_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class QuietHost : public TKTimelineHost {
public:
    QuietHost() { setHearAudio(false); }
};

class CharacterScenes : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        static const bool once = [] {
            setCharacterModelsFolder(std::filesystem::path(SC_DEPOT_DIR) / "Characters");
            registerCharacterKinds();
            return true;
        }();
        (void)once;
        project = makeProject(dir.path() / "work");
    }
    TKSlide& addScene(int32_t length = 300) {
        std::unique_ptr<TKSlide> s = project->newSlide("Scene");
        s->setLength(length);
        return *project->slides().append(std::move(s));
    }
    static TKCharacter& character(TKSlide& s) { return *dynamic_cast<TKCharacter*>(s.character()); }
    // Binds the scene to the timeline, its character enabled.
    TKCharacter& bindScene(TKSlide& s) {
        binding = std::make_unique<TKSceneTimelineBinding>(s);
        binding->attach(timeline);
        TKCharacter& c = character(s);
        c.setEnabled(true);
        return c;
    }

    TempDir dir;
    std::unique_ptr<TKProject> project;
    QuietHost host;
    TKTimeline timeline{&host};
    std::unique_ptr<TKSceneTimelineBinding> binding;
};

// A scene of 900 frames whose character the direction panel directs, on a
// timeline, with a clock the test sets.
class DirectedScene : public CharacterScenes {
protected:
    void SetUp() override {
        CharacterScenes::SetUp();
        c = &bindScene(addScene(900));
        panel = std::make_unique<TCharacterDirectFrame>(nullptr, false);
        panel->setTimeline(&timeline);
        panel->context().clockMs = [this] { return now; };
        setUpPanel();
        panel->setCharacter(c);
    }
    void TearDown() override {
        timeline.stop();
        timeline.stopPreview();
        panel.reset();
    }
    // Before the character is bound.
    virtual void setUpPanel() {}

    TKCharacter* c = nullptr;
    std::unique_ptr<TCharacterDirectFrame> panel;
    int64_t now = 0;
};

// Presses the named button of the first top-level window of that name once
// it shows, while `run` runs.
inline void answerWindow(const QString& window, const QString& button,
                         const std::function<void()>& run) {
    bool answered = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == window && w->isVisible())
                if (auto* b = w->findChild<QAbstractButton*>(button)) {
                    timer.stop();
                    answered = true;
                    b->click();
                    return;
                }
    });
    timer.start();
    run();
    timer.stop();
    EXPECT_TRUE(answered) << window.toStdString();
}

inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace sc::test
