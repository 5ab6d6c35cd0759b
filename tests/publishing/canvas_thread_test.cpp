// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common_ui/qt_app.h"
#include "common/ui/check_controls.h"
#include "common/ui/progress_window.h"
#include "picture_canvas.h"
#include "publishing/export_run.h"
#include "publishing/ui/export_command.h"
#include "publishing_test_support.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A picture canvas that remembers the threads its fields were written and
// its pictures rendered on.
class ThreadCanvas final : public test::PictureCanvas {
public:
    void setLayers(T3DLayerList* layers) override {
        note();
        PictureCanvas::setLayers(layers);
    }
    void uploadBackground(const QImage& picture) override {
        note();
        PictureCanvas::uploadBackground(picture);
    }
    void setViewRect(const TFloatRect& rect) override {
        note();
        PictureCanvas::setViewRect(rect);
    }
    void setCursorVisible(bool visible) override {
        note();
        PictureCanvas::setCursorVisible(visible);
    }
    void setCursorPosition(int32_t x, int32_t y) override {
        note();
        PictureCanvas::setCursorPosition(x, y);
    }
    bool renderToBitmap(QImage& picture) override {
        note();
        ++renders;
        return PictureCanvas::renderToBitmap(picture);
    }

    std::set<QThread*> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    std::atomic<int> renders{0};

private:
    void note() {
        std::lock_guard lock(m_mutex);
        m_threads.insert(QThread::currentThread());
    }
    mutable std::mutex m_mutex;
    std::set<QThread*> m_threads;
};

// Runs the command, pressing "Close" on a progress window that waits for
// it; answers the error lines it showed.
QStringList errorLinesOf(const std::function<void()>& run) {
    QStringList lines;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TProgressForm* form = progressForm();
        if (form && form->cancelButton()->caption() == QLatin1String("Close")) {
            lines += form->errorLines();
            form->cancelButton()->click();
        }
    });
    timer.start(10);
    run();
    return lines;
}

// The Export command of the video, picture and handout formats: the build
// runs as a job, and the canvas is written and rendered only on the GUI
// thread.
TEST(ExportCanvasThread, VideoPicturesAndHandoutTouchTheCanvasOnlyOnTheGuiThread) {
    test::application();
    for (uint8_t format : {export_format::kVideo, export_format::kImages, export_format::kWord}) {
        ThreadCanvas canvas;
        test::SampleProject sample(&canvas);
        TKProject& project = *sample.project;
        project.settings().exportFormat = format;
        project.settings().showSummary = false;
        project.settings().imagesOptions.width = test::kSampleWidth;
        project.settings().imagesOptions.height = test::kSampleHeight;
        project.settings().imagesOptions.withHtml = false;
        project.settings().videoOptions.noAudio = true;
        ASSERT_TRUE(exportFormatAvailable(format)) << int(format);
        bool exported = false;
        const QStringList errors = errorLinesOf([&] { exported = exportProject(project); });
        EXPECT_TRUE(exported) << int(format);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_FALSE(TProgressForm::busy());
        EXPECT_GT(canvas.renders.load(), 0) << int(format);
        EXPECT_EQ(canvas.threads(), std::set<QThread*>{qApp->thread()}) << int(format);
    }
}

} // namespace
} // namespace sc
