// SPDX-License-Identifier: GPL-3.0-or-later
// Frames per second of the slide canvas: off-screen rendering of a 1920 x 1080
// scene with 20 layers (the export path) and repainting the window. Needs an
// X display (run under tests/tools/with_xvfb.sh for Mesa's software GL).
#include "common/ui/scene_canvas.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace sc;

QApplication* application() {
    static int argc = 1;
    static char name[] = "sc_common_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

class Layers : public T3DLayerList {
public:
    std::vector<std::unique_ptr<T3DBitmapLayer>> owned;
    int layerCount() const override { return int(owned.size()); }
    T3DBitmapLayer* layerAt(int i) const override { return owned[size_t(i)].get(); }
    void exchangeLayers(int a, int b) override { std::swap(owned[size_t(a)], owned[size_t(b)]); }
};

QImage picture(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgba(40 + seed * 9 % 200, 90, 200 - seed * 7 % 150, 255));
    QPainter p(&img);
    p.setPen(Qt::white);
    p.drawRect(8, 8, w - 16, h - 16);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("Layer %1").arg(seed));
    return img;
}

// A 1920 x 1080 recorded frame, slightly turned, under 20 layers of which
// some are turned, scaled or translucent.
struct Scene {
    Layers layers;
    std::unique_ptr<T3DScene> canvas;

    bool build(int controlWidth, int controlHeight) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        application();
        canvas = std::make_unique<T3DScene>();
        canvas->resize(controlWidth, controlHeight);
        if (!canvas->createDevices())
            return false;
        canvas->setActive(true);
        canvas->setFrameSize(1920, 1080);
        canvas->backgroundBitmap().loadFromBitmap32(picture(1920, 1080, 3));
        canvas->setHasBackground(true);
        canvas->setViewRect({0, 0, 1920, 1080});
        canvas->setRotationY(6);
        canvas->setBackgroundScale(0.95f);
        canvas->setLayers(&layers);
        for (int i = 0; i < 20; ++i) {
            auto l = std::make_unique<T3DBitmapLayer>(canvas.get());
            l->setImage(picture(240, 160, i));
            const float x = float((i % 5) * 360 - 860), y = float((i / 5) * 250 - 480);
            l->setBounds({x, y, x + 240, y + 160});
            l->render();
            if (i % 4 == 1)
                l->setRotationZ(15 * i);
            if (i % 4 == 2)
                l->setOpacity(160);
            if (i % 4 == 3)
                l->setScale(1.2f);
            layers.owned.push_back(std::move(l));
        }
        return true;
    }
};

void BM_OffscreenRender1080p(benchmark::State& state) {
    Scene scene;
    if (!scene.build(800, 600)) {
        state.SkipWithError("no X display or OpenGL");
        return;
    }
    QImage out;
    for (auto _ : state) {
        if (!scene.canvas->renderToBitmap(out)) {
            state.SkipWithError("rendering failed");
            break;
        }
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffscreenRender1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowRepaint(benchmark::State& state) {
    Scene scene;
    if (!scene.build(1280, 720)) {
        state.SkipWithError("no X display or OpenGL");
        return;
    }
    scene.canvas->setDisplayScale(1280.0f / 1920.0f);
    scene.canvas->show();
    // Timing starts once the window is on the screen: before that a repaint
    // draws nothing.
    if (!QTest::qWaitForWindowExposed(scene.canvas.get(), 5000)) {
        state.SkipWithError("the window did not show");
        return;
    }
    // One iteration is a full on-screen frame: the update is painted and
    // composed, up to the widget's swap.
    QSignalSpy swapped(scene.canvas.get(), &QOpenGLWidget::frameSwapped);
    for (auto _ : state) {
        scene.canvas->update();
        if (!swapped.wait(2000)) {
            state.SkipWithError("the window stopped painting");
            return;
        }
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
