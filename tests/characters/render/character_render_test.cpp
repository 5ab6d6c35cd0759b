// SPDX-License-Identifier: GPL-3.0-or-later
#include "../../common_ui/qt_app.h"
#include "characters/character_thumbnail.h"
#include "characters/character_utils.h"
#include "characters/model_manager.h"
#include "opaque_box.h"
#include "status_assert.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <gtest/gtest.h>

using namespace sc;

namespace {

// Renders the models through a real OpenGL context and judges the pictures by the bounding box of
// their opaque pixels. The fixture makes an offscreen surface and context current before a test
// body runs, and skips the test where that is impossible. One test renders a standing model at two
// sizes and with two mouths; the other draws clip thumbnails.
class CharacterRender : public ::testing::Test {
protected:
    // Qt needs its application object before the fixture's surface and context members are
    // constructed.
    static void SetUpTestSuite() { test::application(true); }
    void SetUp() override {
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            GTEST_SKIP() << "no OpenGL context";
    }
    static QRect silhouette(const QImage& img) { return test::opaqueBox(img); }
    QOffscreenSurface surface;
    QOpenGLContext context;
    // Declared last, so the models are destroyed first, while the context still exists.
    TK3DModelManager models{std::filesystem::path(SC_DEPOT_DIR) / "Characters"};
};

} // namespace

TEST_F(CharacterRender, StandingCharacterFillsItsBoxAndOpensItsMouth) {
    for (const char* name : {"Amy", "Joey"}) {
        TK3DModel* m = models.getCharacterModel(name);
        ASSERT_TRUE(m && m->loaded());
        std::vector<TMatrix4> bones(size_t(m->boneCount()));
        copyClipFrame(m->boneCount(), *m->clips()->getData("States\\A\\A"), bones.data(), false, 0);
        m->setBoneMatrices(bones.data());
        m->setBlink(0);
        m->setMouth(0, 100, 0, 0);
        QImage closed, open, small;
        // With the first flag set the picture is four times the requested size each way, 175 x 225
        // becoming 700 x 900. Without it the size is exact.
        ASSERT_TRUE(test::isOk(m->render(175, 225, true, false, closed)));
        EXPECT_EQ(closed.size(), QSize(700, 900));
        ASSERT_TRUE(test::isOk(m->render(100, 200, false, false, small)));
        EXPECT_EQ(small.size(), QSize(100, 200));
        // Only the mouth changes between the two pictures, so any difference between them comes
        // from it.
        m->setMouth(2, 100, 0, 0);
        ASSERT_TRUE(test::isOk(m->render(175, 225, true, false, open)));
        // The bones vector ends with this pass of the loop while the model stays in the manager.
        m->setBoneMatrices(nullptr);
        closed.save(QString::fromStdString(
            (test::artifactsDir() / (std::string(name) + "-standing.png")).string()));
        const QRect box = silhouette(closed);
        // Standing upright in the middle of the picture, most of its height.
        EXPECT_GT(box.height(), 900 * 6 / 10) << name;
        EXPECT_LT(box.width(), box.height()) << name;
        EXPECT_NEAR(box.center().x(), 350, 120) << name;
        EXPECT_NE(open, closed) << name;
    }
}

TEST_F(CharacterRender, ClipPicturesShowTheFigureInTheClipsMiddleFrame) {
    TK3DModel* m = models.getCharacterModel("Joey");
    ASSERT_TRUE(m && m->loaded());
    QImage wave(kClipThumbnailWidth, kClipThumbnailHeight, QImage::Format_ARGB32_Premultiplied);
    // QImage copies share pixels until one is written, so the three pictures stay independent.
    QImage bow = wave, white = wave;
    ASSERT_TRUE(test::isOk(
        renderCharacterThumbnail(wave, m, "States\\A\\Actions\\End\\Bye Bye", -1, false, 1)));
    ASSERT_TRUE(test::isOk(
        renderCharacterThumbnail(bow, m, "States\\A\\Actions\\Intro\\Bow", -1, false, 1)));
    ASSERT_TRUE(test::isOk(
        renderCharacterThumbnail(white, m, "States\\A\\Actions\\Intro\\Bow", -1, true, 2)));
    EXPECT_EQ(wave.size(), QSize(70, 63));
    const QRect box = silhouette(wave);
    // More than 44 of the 63 rows, centred within 10 pixels of the middle column.
    EXPECT_GT(box.height(), 63 * 7 / 10);
    EXPECT_NEAR(box.center().x(), 35, 10);
    EXPECT_NE(wave, bow);
    // The white variant paints the figure as a plain silhouette, so even its centre pixel has full
    // lightness.
    EXPECT_EQ(QColor::fromRgba(white.pixel(silhouette(white).center())).lightness(), 255);
    // A missing clip draws nothing.
    EXPECT_FALSE(renderCharacterThumbnail(wave, m, "States\\A\\Actions\\No Such", -1));
    // The picture still held the waving figure, so an empty box shows that the failed call also
    // cleared it.
    EXPECT_TRUE(silhouette(wave).isEmpty());
}
