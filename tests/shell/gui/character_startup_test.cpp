// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D characters in the program: their models load at start, scenes of
// opened projects carry them, and the canvas draws them.
#include "characters/character.h"
#include "characters/character_device.h"
#include "characters/model_3d.h"
#include "characters/model_manager.h"
#include "common/ui/scene_canvas.h"
#include "model/canvas/slide_canvas.h"
#include "shell/splash_form.h"
#include "shell_gui_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks that the character models load while the main window is created, and that a saved
// character is drawn once its project is opened. The first test listens to the splash window's
// status lines, then looks the models up after the window is gone. The second saves a scene with a
// character moved to the left, opens it, and compares pictures made with the character enabled and
// disabled, from the canvas and from the frame renderer.
TEST(CharacterStartUp, SplashTellsTheModelsAsTheyLoad) {
    test::shellApp();
    showSplash();
    QStringList lines;
    // Connected before formCreate, because the lines are sent while it runs. The splash has to
    // exist by then, hence showSplash first.
    QObject::connect(splashForm(), &TSplashForm::statusChanged,
                     [&](const QString& line) { lines << line; });
    wireShellCommands();
    {
        // The block destroys the window before the splash is hidden and the command tables are
        // reset.
        TMainForm window;
        ASSERT_TRUE(window.formCreate()) << window.creationError().toStdString();
    }
    hideSplash();
    shellCommands() = ShellCommands();
    shellPanelFactories() = ShellPanelFactories();
    // Compares the whole list, so a missing, extra or reordered line fails.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Loading Amy..."), QStringLiteral("Loading Joey..."),
                                  QStringLiteral("Initializing...")}));
    for (const char* name : {"Amy", "Joey"}) {
        const TK3DModel* model = characterModels().findCharacterModel(name);
        ASSERT_NE(model, nullptr) << name;
        EXPECT_TRUE(model->loaded()) << name;
    }
}

class CharacterInProgram : public test::WiredMainWindow {};

TEST_F(CharacterInProgram, AnOpenedProjectKeepsItsCharacterAndTheCanvasDrawsIt) {
    // Start-up installed the scene character: a saved character comes back.
    const auto file = dir / "Cast.psc";
    {
        auto project = test::makeProject(dir / "made", file);
        project->rename("Cast");
        std::unique_ptr<TKSlide> slide = project->newSlide("Scene 1");
        test::fillScene(*slide, 3, 3, 320, 200);
        slide->transformation().clear();
        auto* c = dynamic_cast<TKCharacter*>(slide->character());
        ASSERT_NE(c, nullptr) << "scenes have no character";
        c->setEnabled(true);
        c->setModelName("Joey");
        // Moves the character sideways and keeps its height; the picture checks below rely on it
        // standing left of the middle.
        c->setPosition(-150, c->y());
        project->slides().append(std::move(slide));
        ASSERT_TRUE(test::isOk(project->saveToFile()));
        project->cleanup();
    }
    test::closeProgressWindows([&] { window->openProject(QString::fromStdString(file.string())); });
    window->updateWorkspace();
    TKProject* project = window->getCurrentProject();
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    auto* c = dynamic_cast<TKCharacter*>(slide->character());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->enabled());
    EXPECT_EQ(c->getModelName(), "Joey");
    EXPECT_EQ(c->x(), -150);

    // Drawn left of the middle, over the recording, on the canvas and in
    // the frame pictures of a video; gone once disabled.
    T3DScene* canvas = window->canvas();
    const int w = project->width(), h = project->height();
    // Counts the pixels that differ between two pictures, separately for each half. In a 320 by
    // 200 picture more than 1600 must differ on the left, and the right may have less than a
    // quarter of the left's count.
    auto expectCharacterLeft = [](const QImage& with, const QImage& without) {
        ASSERT_EQ(with.size(), without.size());
        int left = 0, right = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    ++(x < with.width() / 2 ? left : right);
        EXPECT_GT(left, with.width() * with.height() / 40);
        EXPECT_LT(right, left / 4);
    };
    QImage shown, hidden, frame, bare;
    TKKindSet everything;
    // All kinds are switched on, so none is filtered out of the frame pictures.
    everything.set();
    slideCanvas(*slide).showOnCanvas();
    ASSERT_TRUE(canvas->renderToBitmap(shown)) << canvas->lastError().toStdString();
    ASSERT_FALSE(c->bitmap().isNull());
    ASSERT_TRUE(slideCanvas(*slide).renderChangeImage(frame, everything, w, h, 0, false));
    // The canvas is shown again after the change, so that it is filled from the scene without the
    // character.
    c->setEnabled(false);
    slideCanvas(*slide).showOnCanvas();
    ASSERT_TRUE(canvas->renderToBitmap(hidden));
    ASSERT_TRUE(slideCanvas(*slide).renderChangeImage(bare, everything, w, h, 0, false));
    c->setEnabled(true);
    shown.save(QString::fromStdString((test::artifactsDir() / "program_character.png").string()));
    // The same test is applied to the canvas pair and to the frame pair, so both ways of drawing
    // must agree on where the character stands.
    expectCharacterLeft(shown, hidden);
    expectCharacterLeft(frame, bare);
}

} // namespace
} // namespace sc
