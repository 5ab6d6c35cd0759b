// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/scene_canvas.h"

#include "qt_app.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace sc {
namespace {

// Renders T3DScene frames on an X display and compares single pixels with positions and colours
// worked out by hand, or a whole picture with a warp made by ImageMagick. The fixture owns the
// canvas and the layers, while the canvas reads them through a list of borrowed pointers that
// addLayer fills. Tests set the scene up, export it with renderToBitmap or grab the window, and
// then probe the picture. Layer bounds have their origin at the frame centre with y down.
class Layers : public T3DLayerList {
public:
    std::vector<T3DBitmapLayer*> items;
    int layerCount() const override { return int(items.size()); }
    T3DBitmapLayer* layerAt(int i) const override { return items[size_t(i)]; }
    void exchangeLayers(int a, int b) override { std::swap(items[size_t(a)], items[size_t(b)]); }
};

// A layer whose look is a shape drawn by the canvas.
class ShapeLayer : public T3DBitmapLayer {
public:
    using T3DBitmapLayer::T3DBitmapLayer;
    // This flag and the next are read while drawing, so a test can change them between two exports
    // without calling render() again.
    bool ellipse = false;
    bool inverted = false;
    uint32_t fill = 0xFFFFFF00;
    void draw() override {
        updateWorldMatrix();
        if (ellipse)
            drawEllipse(0xFF000000, 0, inverted, fill);
        else
            drawRectangle(0xFF000000, 0, inverted, fill);
    }
};

QImage solid(int w, int h, QRgb argb) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(argb);
    return img;
}

// Channels of a pixel as ints, for near comparisons.
struct Rgb {
    int r, g, b;
};
Rgb rgbAt(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}
::testing::AssertionResult near(const QImage& img, int x, int y, Rgb want, int tolerance) {
    // Compares each colour channel on its own, limit included: a wanted 128 with tolerance 2
    // accepts 126 to 130. Alpha is not compared.
    const Rgb got = rgbAt(img, x, y);
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b
           << ", expected " << want.r << "," << want.g << "," << want.b;
}

// A failed save marks the test as failed, but the caller runs on, because ASSERT_TRUE returns from
// this function alone. The directory object lasts until the end of the call, so keepArtifact has
// to run before that.
void keep(const QImage& img, const std::string& name) {
    test::TempDir dir;
    const auto path = dir / name;
    ASSERT_TRUE(img.save(QString::fromStdString(path.string())));
    test::keepArtifact(path, name);
}

class CanvasRender : public ::testing::Test {
protected:
    void SetUp() override {
        // Tested before the application is made, since Qt ends the process when its platform
        // plugin cannot connect to a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display";
        test::application(true);
        canvas = std::make_unique<T3DScene>();
        ASSERT_TRUE(canvas->createDevices()) << canvas->errorDetail().toStdString();
        canvas->setActive(true);
        // The canvas is given the list itself, so layers added later show up without another call.
        canvas->setLayers(&layers);
    }

    // The returned reference stays valid as more layers are added, because a growing vector moves
    // the unique_ptrs and not the layers. Tests use it to change opacity, rotation or shape after
    // the layer is in the list.
    template <class L = T3DBitmapLayer> L& addLayer(const TFloatRect& bounds, const QImage& image) {
        auto layer = std::make_unique<L>(canvas.get());
        L& l = *layer;
        l.setImage(image);
        l.setBounds(bounds);
        l.render();
        layers.items.push_back(&l);
        owned.push_back(std::move(layer));
        return l;
    }

    void setBackground(const QImage& image) {
        canvas->backgroundBitmap().loadFromBitmap32(image);
        canvas->setHasBackground(true);
        // The view spans the whole picture, so one as large as the frame lands pixel for pixel, as
        // in the cursor test.
        canvas->setViewRect({0, 0, float(image.width()), float(image.height())});
    }

    Layers layers;
    std::vector<std::unique_ptr<T3DBitmapLayer>> owned;
    std::unique_ptr<T3DScene> canvas;
};

// Adding the frame centre (160, 120) turns bounds into pixels. For the red layer, (-100, -50)
// gives (60, 70) and (-40, -10) gives the exclusive end (120, 110), so its last pixel is (119,
// 109).
TEST_F(CanvasRender, LayersLandOnTheirPixels) {
    canvas->setFrameSize(320, 240);
    canvas->setFrameColor(TColor(0x00000000));
    addLayer({-100, -50, -40, -10}, solid(60, 40, 0xFFFF0000));            // pixel for pixel
    addLayer({20, 20, 60, 60}, solid(40, 40, 0xFF00FF00)).setOpacity(128); // half opaque
    auto& turned = addLayer({60, -10, 140, 10}, solid(80, 20, 0xFF0000FF));
    // Turns about the layer's own centre, pixel (260, 120). The strip at 220..299 x 110..129
    // becomes 250..269 x 80..159, so (260, 150) is blue only when turned and (290, 120) only when
    // not.
    turned.setRotationZ(90);
    auto& hidden = addLayer({-150, 80, -110, 110}, solid(40, 30, 0xFFFFFFFF));
    hidden.setShownInEditor(false);
    QImage out;
    ASSERT_TRUE(canvas->renderToBitmap(out));
    keep(out, "canvas_layers.png");
    ASSERT_EQ(out.size(), QSize(320, 240));
    EXPECT_EQ(out.pixel(60, 70), 0xFFFF0000u) << "top-left pixel of the red layer";
    EXPECT_EQ(out.pixel(119, 109), 0xFFFF0000u) << "its bottom-right pixel";
    EXPECT_EQ(out.pixel(59, 90), 0xFF000000u);
    EXPECT_EQ(out.pixel(120, 90), 0xFF000000u);
    EXPECT_TRUE(near(out, 200, 160, {0, 128, 0}, 2)) << "half opacity";
    EXPECT_TRUE(near(out, 260, 150, {0, 0, 255}, 8)) << "turned: 20 wide, 80 high";
    EXPECT_TRUE(near(out, 290, 120, {0, 0, 0}, 8));
    EXPECT_EQ(out.pixel(30, 215), 0xFFFFFFFFu) << "hidden in the editor, drawn in exports";
    for (int y = 0; y < out.height(); y += 7)
        for (int x = 0; x < out.width(); x += 7)
            ASSERT_EQ(qAlpha(out.pixel(x, y)), 255) << "read-back alpha is opaque";
}

// The bounds cover 70..129 x 60..99 around the centre (100, 80). Inverted, the yellow fill runs
// from there out to the frame's edge.
TEST_F(CanvasRender, InvertedShapesFillTheFrameOutsideOnly) {
    canvas->setFrameSize(200, 160);
    canvas->setFrameColor(TColor(0x00000000));
    auto& rect = addLayer<ShapeLayer>({-30, -20, 30, 20}, QImage());
    rect.inverted = true;
    QImage out;
    ASSERT_TRUE(canvas->renderToBitmap(out));
    keep(out, "canvas_inverted_rectangle.png");
    EXPECT_EQ(out.pixel(5, 5), 0xFFFFFF00u);
    EXPECT_EQ(out.pixel(195, 155), 0xFFFFFF00u);
    EXPECT_EQ(out.pixel(100, 80), 0xFF000000u) << "inside the rectangle";
    EXPECT_EQ(out.pixel(72, 62), 0xFF000000u);

    // The ellipse has half axes 30 and 20. Pixel (71, 61) is about 0.95 and 0.93 of them from the
    // centre; the squares add up to 1.76, above 1, so it lies outside.
    rect.ellipse = true;
    ASSERT_TRUE(canvas->renderToBitmap(out));
    EXPECT_EQ(out.pixel(5, 5), 0xFFFFFF00u);
    EXPECT_EQ(out.pixel(100, 80), 0xFF000000u) << "inside the ellipse";
    EXPECT_EQ(out.pixel(71, 61), 0xFFFFFF00u) << "the rectangle's corner, outside the ellipse";

    rect.inverted = false;
    ASSERT_TRUE(canvas->renderToBitmap(out));
    EXPECT_EQ(out.pixel(100, 80), 0xFFFFFF00u);
    EXPECT_EQ(out.pixel(5, 5), 0xFF000000u);
}

// A picture with smooth shading and a few large marks, so that filtering
// differences stay small.
QImage backgroundPicture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    // Multiplying before dividing keeps integer division from turning x / w into 0. With w = 320,
    // red runs from 40 to 219 and blue from 200 down to 81.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(40 + 180 * x / w, 60 + 160 * y / h, 200 - 120 * x / w));
    QPainter p(&img);
    p.fillRect(QRect(30, 30, 80, 60), QColor(250, 240, 20));
    p.fillRect(QRect(w - 120, h - 100, 90, 70), QColor(20, 20, 120));
    p.setBrush(QColor(200, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(w / 2, h / 2), 50, 40);
    return img;
}

// Checks the drawn perspective against a second implementation: ImageMagick warps the same picture
// so that its corners fall on the points given by projectPixelPoint, and the two results may
// differ by little more than filtering.
TEST_F(CanvasRender, TurnedBackgroundMatchesAnIndependentPerspectiveWarp) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const int fw = 480, fh = 360, bw = 320, bh = 240;
    canvas->setFrameSize(fw, fh);
    // Red is in the low byte: 0x00203040 is red 0x40, green 0x30 and blue 0x20, the #403020 of the
    // ImageMagick canvas below.
    canvas->setFrameColor(TColor(0x00203040));
    const QImage bg = backgroundPicture(bw, bh);
    setBackground(bg);
    canvas->setRotationX(-12);
    canvas->setRotationY(25);
    canvas->setRotationZ(8);
    canvas->setBackgroundScale(0.9f);
    canvas->setOffsetX(30);
    canvas->setOffsetY(-20);
    QImage out;
    ASSERT_TRUE(canvas->renderToBitmap(out));
    keep(out, "canvas_turned_background.png");

    // The corners through the same camera, warped by ImageMagick.
    const TCanvasMatrices cam = canvasMatrices({fw, fh, fw, fh, 1.0f, true});
    const TMatrix4 world = canvas->backgroundMatrix();
    auto corner = [&](float x, float y) {
        return projectPixelPoint(cam.projection, cam.view, world, x, y, fw, fh);
    };
    const TFloatPoint c[4] = {corner(-bw / 2.0f, bh / 2.0f), corner(bw / 2.0f, bh / 2.0f),
                              corner(bw / 2.0f, -bh / 2.0f), corner(-bw / 2.0f, -bh / 2.0f)};
    test::TempDir dir;
    const QString src = QString::fromStdString((dir / "source.png").string());
    const QString ref = QString::fromStdString((dir / "reference.png").string());
    // The canvas uploads the background with a transparent outer ring.
    ASSERT_TRUE(withTransparentBorder(bg).save(src));
    // Pairs of source corner and target point, clockwise from the top left. An arg() call fills
    // the lowest marker left wherever it occurs, so bw goes into both %3 and bh into both %6; the
    // calls must follow the numbers.
    const QString points = QStringLiteral("0,0 %1,%2 %3,0 %4,%5 %3,%6 %7,%8 0,%6 %9,%10")
                               .arg(c[0].x)
                               .arg(c[0].y)
                               .arg(bw)
                               .arg(c[1].x)
                               .arg(c[1].y)
                               .arg(bh)
                               .arg(c[2].x)
                               .arg(c[2].y)
                               .arg(c[3].x)
                               .arg(c[3].y);
    // No shell is involved, so the parentheses need no escaping. They confine the warp to the
    // source picture. The viewport makes the result as large as the frame, and transparent virtual
    // pixels let the frame colour show around it after -composite.
    const QStringList args = {QStringLiteral("-size"),
                              QStringLiteral("%1x%2").arg(fw).arg(fh),
                              QStringLiteral("xc:#403020"),
                              QStringLiteral("("),
                              src,
                              QStringLiteral("-virtual-pixel"),
                              QStringLiteral("transparent"),
                              QStringLiteral("-define"),
                              QStringLiteral("distort:viewport=%1x%2+0+0").arg(fw).arg(fh),
                              QStringLiteral("-distort"),
                              QStringLiteral("Perspective"),
                              points,
                              QStringLiteral(")"),
                              QStringLiteral("-composite"),
                              ref};
    QProcess im;
    im.start(convert, args);
    ASSERT_TRUE(im.waitForFinished(60000));
    ASSERT_EQ(im.exitCode(), 0) << im.readAllStandardError().toStdString();
    QImage expected(ref);
    ASSERT_EQ(expected.size(), out.size());
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    test::keepArtifact(dir / "reference.png", "canvas_turned_background_reference.png");

    double sum = 0.0;
    int far = 0;
    const int n = fw * fh;
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            const Rgb a = rgbAt(out, x, y), b = rgbAt(expected, x, y);
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            sum += d;
            if (d > 40)
                ++far;
        }
    // Both figures use the worst channel of a pixel. Of 172800 pixels, fewer than 1728 may be off
    // by more than 40, which leaves room for different filtering along the edges of the marks.
    EXPECT_LT(sum / n, 3.0) << "mean channel difference";
    EXPECT_LT(double(far) / n, 0.01) << "pixels far off (edges only)";
    // The background really is turned: its centre moved with the offset.
    const TFloatPoint centre = corner(0, 0);
    EXPECT_TRUE(near(out, int(centre.x), int(centre.y), {200, 30, 30}, 12));
}

TEST_F(CanvasRender, CursorPathHighlightAndClickRing) {
    canvas->setFrameSize(400, 300);
    setBackground(solid(400, 300, 0xFF808080));
    canvas->setCursorVisible(true);
    canvas->cursorBitmap().loadFromBitmap32(solid(16, 16, 0xFFFF00FF));
    canvas->setCursorX(300);
    canvas->setCursorY(100);
    canvas->setHighlight(true);
    canvas->setClickEffect(true);
    canvas->setClickX(100);
    canvas->setClickY(100);
    canvas->setClickSize(40);
    canvas->setClickColor(0xFF00FF00);
    canvas->setCursorPath({{50, 200}, {250, 200}});
    canvas->setCursorSelected(true);
    QImage out;
    ASSERT_TRUE(canvas->renderToBitmap(out));
    keep(out, "canvas_cursor_path.png");
    EXPECT_EQ(out.pixel(305, 105), 0xFFFF00FFu) << "cursor image, hot spot at its corner";
    // Yellow at alpha 80 over grey 128: red and green become 128 + 127 * 80 / 255, about 168, and
    // blue 128 - 128 * 80 / 255, about 88.
    EXPECT_TRUE(near(out, 320, 80, {168, 168, 88}, 3)) << "highlight, alpha 80";
    EXPECT_TRUE(near(out, 150, 200, {255, 0, 0}, 40)) << "selected path is red";
    EXPECT_TRUE(near(out, 150, 210, {128, 128, 128}, 2));
    EXPECT_TRUE(near(out, 74, 199, {255, 255, 255}, 2)) << "the arrow's white body";
    EXPECT_TRUE(near(out, 51, 198, {255, 255, 255}, 2)) << "start handle";
    // Size 40 acts as a diameter, so the ring passes 20 pixels from the click point. The tolerance
    // is wide, yet bare grey still fails: its red is off by 128.
    EXPECT_TRUE(near(out, 100 + 20, 100, {0, 255, 0}, 120)) << "click ring";
    EXPECT_TRUE(near(out, 100, 100, {128, 128, 128}, 2)) << "inside the ring";
}

TEST_F(CanvasRender, WindowShowsEditingAidsThatExportsLeaveOut) {
    canvas->resize(480, 360);
    canvas->setFrameSize(320, 240);
    canvas->setFrameColor(TColor(0x00FFFFFF));
    canvas->setShowGrid(true);
    canvas->updateFrameGrid();
    // The window leaves margins of 80 and 60 around the frame, so this layer covers 190..289 x
    // 155..204 in the grabbed picture.
    auto& layer = addLayer({-50, -25, 50, 25}, solid(100, 50, 0xFF0000FF));
    layer.setSelected(true);
    canvas->show();
    ASSERT_TRUE(canvas->isVisible());
    const QImage shown = canvas->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    keep(shown, "canvas_window.png");
    ASSERT_EQ(shown.size(), QSize(480, 360));
    // The frame (320 x 240) sits in the middle of the 480 x 360 window.
    EXPECT_TRUE(near(shown, 168, 124, {127, 127, 127}, 3)) << "a grid dot";
    EXPECT_TRUE(near(shown, 172, 124, {255, 255, 255}, 0)) << "between dots";
    EXPECT_TRUE(near(shown, 186, 151, {255, 255, 255}, 0)) << "top-left handle";
    EXPECT_TRUE(near(shown, 183, 151, {0, 0, 0}, 40)) << "its outline";
    EXPECT_TRUE(near(shown, 40, 30, {100, 100, 100}, 2)) << "outside the frame";

    QImage exported;
    ASSERT_TRUE(canvas->renderToBitmap(exported));
    // An export has the frame's size, not the window's. Window positions therefore lose the
    // margins: the grid dot at (168, 124) is export pixel (88, 64).
    EXPECT_EQ(exported.size(), QSize(320, 240));
    EXPECT_EQ(exported.pixel(186 - 80, 151 - 60), 0xFFFFFFFFu) << "no handle";
    EXPECT_EQ(exported.pixel(168 - 80, 124 - 60), 0xFFFFFFFFu) << "no grid";
}

// Exports on a second thread while the GUI thread moves the layer and repaints. Which place a
// picture shows depends on timing, but it must not show the layer at both places or at neither.
TEST_F(CanvasRender, RenderingOnAWorkerWhileTheWindowRepaints) {
    canvas->resize(320, 240);
    canvas->setFrameSize(320, 240);
    canvas->setFrameColor(TColor(0x00000000));
    auto& layer = addLayer({-100, -20, -60, 20}, solid(40, 40, 0xFFFF0000));
    canvas->show();
    std::atomic<bool> done{false};
    // The worker alone touches this until join(), so it needs no lock; done is atomic because both
    // threads use it meanwhile.
    std::vector<QImage> pictures;
    std::thread worker([&] {
        for (int i = 0; i < 24; ++i) {
            QImage img;
            if (canvas->renderToBitmap(img))
                pictures.push_back(std::move(img));
        }
        // Set even if exports failed, so the GUI loop ends and the picture count reports the loss.
        done = true;
    });
    int moves = 0;
    while (!done) {
        // The GUI thread keeps changing what the frames show.
        layer.setBounds((moves++ % 2) ? TFloatRect{-100, -20, -60, 20}
                                      : TFloatRect{60, -20, 100, 20});
        canvas->update();
        // update() merely schedules a repaint; processing events lets it happen.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    worker.join();
    ASSERT_EQ(pictures.size(), 24u);
    int left = 0, right = 0;
    for (const QImage& p : pictures) {
        ASSERT_EQ(p.size(), QSize(320, 240));
        const bool atLeft = p.pixel(80, 120) == 0xFFFF0000u;
        const bool atRight = p.pixel(240, 120) == 0xFFFF0000u;
        EXPECT_NE(atLeft, atRight) << "each picture shows the layer at one place";
        left += atLeft;
        right += atRight;
    }
    EXPECT_EQ(left + right, 24);
}

} // namespace
} // namespace sc
