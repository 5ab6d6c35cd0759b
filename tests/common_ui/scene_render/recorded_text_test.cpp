// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded terminal text on the canvas, at the sizes the editor shows it:
// the canvas window smaller than the scene (so scaled down) and 1:1. The take
// is typed into a real frame store, so the canvas shows a key record with
// changed-rectangle records over it, and its lines cross tile edges.
#include "common/frame_store.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/scene_canvas_view.h"
#include "model/canvas/slide_canvas.h"
#include "model/slide.h"
#include "qt_app.h"
#include "recorded_text.h"
#include "status_assert.h"
#include "test_context.h"
#include "test_support.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace sc {
namespace {

using test::Terminal;

void keep(const QImage& img, const std::string& name) {
    test::TempDir dir;
    const auto path = dir / name;
    ASSERT_TRUE(img.save(QString::fromStdString(path.string())));
    test::keepArtifact(path, name);
}

class Owner : public TKSlideOwner {
public:
    const TKContext& context() const override { return test::testContext(); }
    std::filesystem::path workingFolder() const override { return folder; }
    int nextTempNumber() override { return ++temp; }
    int movieWidth() const override { return width; }
    int movieHeight() const override { return height; }
    T3DLayerCanvas* canvas() const override { return view; }

    std::filesystem::path folder;
    int temp = 0;
    int width = 0;
    int height = 0;
    T3DLayerCanvas* view = nullptr;
};

class RecordedText : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        test::application(true);
    }
    void TearDown() override {
        slide.reset();
        view.reset();
        canvas.reset();
    }

    // A take of `terminal` typed one character a frame, shown at its end.
    void record(const Terminal& terminal) {
        owner.width = terminal.width;
        owner.height = terminal.height;
        canvas = std::make_unique<T3DScene>();
        ASSERT_TRUE(canvas->createDevices()) << canvas->errorDetail().toStdString();
        canvas->setActive(true);
        canvas->setFrameSize(terminal.width, terminal.height);
        canvas->setFrameColor(TColor(0x00808080));
        view = std::make_unique<TSceneCanvasView>(*canvas);
        owner.folder = dir.path();
        owner.view = view.get();
        slide = std::make_unique<TKSlide>(owner);
        slide->setNumber(1);
        TKFMFile& fm = slide->frames();
        fm.setFileName((dir.path() / "1").string());
        const size_t n = terminal.characters();
        for (size_t typed = 0; typed <= n; ++typed)
            ASSERT_TRUE(test::isOk(fm.addFrame(terminal.picture(typed), TKFrameRecord::kFormatRaw,
                                    1.0 + double(typed) * 3)));
        int changed = 0;
        for (const TKFrameRecord& r : fm.records())
            changed += r.kind == TKFrameRecord::kChanged ? 1 : 0;
        ASSERT_GT(changed, int(n) / 2) << "typing is stored as changed rectangles";
        slide->setLength(int(n) * 3 + 30);
        slide->setCurrentFrame(int(n) * 3 + 10);
        slide->setCurrentChange(fm.count() - 1);
        slideCanvas(*slide).showOnCanvas();
    }

    // The canvas window of `size` at display scale s, as the editor shows it.
    QImage shown(QSize size, float s) {
        canvas->resize(size);
        canvas->setDisplayScale(s);
        canvas->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        return canvas->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    }

    test::TempDir dir;
    Owner owner;
    std::unique_ptr<T3DScene> canvas;
    std::unique_ptr<TSceneCanvasView> view;
    std::unique_ptr<TKSlide> slide;
};

const Terminal kTake{1280,
                     720,
                     {226, 240},
                     {"root@vm:/tmp/cv# ls -la /tmp/h-us",
                      "ls: cannot access '/tmp/h-us': No such file or directory",
                      "root@vm:/tmp/cv# echo second take", "second take",
                      "root@vm:/tmp/cv# echo 27 done", "27 done", "root@vm:/tmp/cv# "}};

TEST_F(RecordedText, ScaledDownItIsTheAreaAverageOfTheRecordedPixels) {
    record(kTake);
    const QImage recorded = kTake.picture(kTake.characters());
    const QRect text = kTake.textArea().adjusted(-2, -2, 2, 2);
    // The editor's fit scales: the timeline shown, hidden, and a small window.
    for (const float s : {0.86f, 0.71f, 0.66f, 0.5f, 0.4f}) {
        const QSize size(int(std::ceil(kTake.width * s)) + 24,
                         int(std::ceil(kTake.height * s)) + 17);
        const QImage got = shown(size, s);
        const test::ExpectedView want = test::expectedView(
            recorded, text, s, canvas->getRenderWidth(), canvas->getRenderHeight(), size);
        const auto [mean, worst] = test::pictureError(got, want.picture, want.text);
        // Where a pixel holds the wrong share of a stroke, or a picture a
        // size or two smaller takes its place, text shows other letters.
        EXPECT_LT(mean, 4.0) << "scale " << s;
        EXPECT_LT(worst, 90) << "scale " << s;
        if (mean >= 4.0 || worst >= 90) {
            const std::string name = "recorded_text_" + std::to_string(int(s * 100)) + ".png";
            keep(got.copy(want.text), name);
            keep(want.picture.copy(want.text), "expected_" + name);
        }
    }
}

// At 1:1 every recorded pixel lands on one canvas pixel, whatever the
// parity of the window's size against the scene's.
TEST_F(RecordedText, OneToOneItShowsEveryRecordedPixel) {
    record(kTake);
    const QImage recorded = kTake.picture(kTake.characters());
    for (const QSize size :
         {QSize(1300, 740), QSize(1301, 741), QSize(1300, 741), QSize(1281, 720)}) {
        const QImage got = shown(size, 1.0f);
        // The frame is centred; with an odd margin it may lie half a pixel
        // either way, but on whole pixels. Its outermost ring is see-through
        // (the recording's border fades when it is turned).
        const QRect inner = recorded.rect().adjusted(1, 1, -1, -1);
        const QImage want = recorded.copy(inner).convertToFormat(QImage::Format_RGB32);
        bool found = false;
        for (const int dx : {0, 1})
            for (const int dy : {0, 1}) {
                const QPoint at((size.width() - kTake.width) / 2 + dx,
                                (size.height() - kTake.height) / 2 + dy);
                if (got.copy(inner.translated(at)).convertToFormat(QImage::Format_RGB32) == want)
                    found = true;
            }
        if (!found)
            keep(got, "recorded_text_1to1_" + std::to_string(size.width()) + "x" +
                          std::to_string(size.height()) + ".png");
        EXPECT_TRUE(found) << size.width() << " x " << size.height();
    }
}

} // namespace
} // namespace sc
