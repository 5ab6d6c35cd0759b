// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/compressed_bitmap.h"
#include "common/ui/shell_services.h"
#include "editor/ui/image_viewer.h"
#include "qt_test_app.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks how the picture viewer scrolls and which files it opens. The scroll test compares bar
// ranges and the label's position in pixels, first after setting a bar and then after a drag made
// of mouse events. The file test saves pictures to a temporary folder, loads them without a
// window, and finally runs the modal viewer, which a timer set beforehand has to close.
QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgba(200, 40, 40, 255));
    return image;
}

TEST(ImageViewer, BarsSpanThePictureAndItsMarginsAndDraggingPans) {
    test::ensureWidgetsApplication();
    TImgViewForm form(QStringLiteral("Watermark"), picture(800, 600));
    EXPECT_EQ(form.windowTitle(), QStringLiteral(" Watermark"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.panel()->resize(400, 300);
    QCoreApplication::processEvents();
    // The size is read back instead of taken as 400x300, because the layout of the shown form may
    // resize the panel again.
    const QSize panel = form.panel()->size();
    // 810 is the width of 800 plus a margin of 5 on both sides; 610 comes from 600 in the same
    // way.
    EXPECT_EQ(form.horizontalBar()->maximum(), 810 - panel.width());
    EXPECT_EQ(form.verticalBar()->maximum(), 610 - panel.height());
    EXPECT_EQ(form.horizontalBar()->pageStep(), panel.width());
    EXPECT_EQ(form.picture()->pos(), QPoint(5, 5));

    form.horizontalBar()->setValue(100);
    // The picture moves against the bar: 5 - 100 = -95.
    EXPECT_EQ(form.picture()->pos(), QPoint(-95, 5));

    // A drag to the left and up by (30, 20) shows more of the right and bottom.
    QLabel* image = form.picture();
    const QPoint start(50, 50);
    QTest::mousePress(image, Qt::LeftButton, {}, start);
    // Built by hand so that the event carries the left button as held down although no button
    // caused it.
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(30, 20)),
                     QPointF(image->mapToGlobal(start - QPoint(30, 20))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(image, &move);
    QTest::mouseRelease(image, Qt::LeftButton, {}, start - QPoint(30, 20));
    // The bars grow by the distance dragged, 100 + 30 and 0 + 20, and the picture follows to 5 -
    // 130 = -125 and 5 - 20 = -15.
    EXPECT_EQ(form.horizontalBar()->value(), 130);
    EXPECT_EQ(form.verticalBar()->value(), 20);
    EXPECT_EQ(form.picture()->pos(), QPoint(-125, -15));

    // A picture smaller than the panel cannot be scrolled.
    TImgViewForm small(QStringLiteral("Logo"), picture(40, 30));
    small.show();
    small.panel()->resize(400, 300);
    QCoreApplication::processEvents();
    // The picture with its margins is 50 wide, so 50 - 400 would be negative; the range has to
    // stop at 0.
    EXPECT_EQ(small.horizontalBar()->maximum(), 0);
    EXPECT_EQ(small.verticalBar()->maximum(), 0);
}

TEST(ImageViewer, StoredAndOrdinaryPictureFilesOpen) {
    test::ensureWidgetsApplication();
    test::TempDir dir;
    const QImage stored = picture(64, 48);
    ASSERT_TRUE(saveCompressedBitmap(stored, dir / "logo.sc51"));
    ASSERT_TRUE(picture(20, 10).save(QString::fromStdString((dir / "shot.png").string())));
    // The whole image is compared, so storing it must lose nothing.
    EXPECT_EQ(TImgViewForm::loadViewedPicture(QString::fromStdString((dir / "logo.sc51").string())),
              stored);
    EXPECT_EQ(
        TImgViewForm::loadViewedPicture(QString::fromStdString((dir / "shot.png").string())).size(),
        QSize(20, 10));
    EXPECT_TRUE(
        TImgViewForm::loadViewedPicture(QString::fromStdString((dir / "gone.sc51").string()))
            .isNull());
    // No timer is waiting to close a window yet, so a missing file has to return at once without
    // opening the viewer.
    EXPECT_FALSE(executeImageViewer(QStringLiteral("Gone"),
                                    QString::fromStdString((dir / "gone.png").string())));

    QString title;
    // Set before the call because the viewer blocks until it is closed; the timer fires inside its
    // event loop. The title is trimmed as the form puts a space in front of it.
    QTimer::singleShot(0, [&] {
        if (auto* viewer = qobject_cast<TImgViewForm*>(QApplication::activeModalWidget())) {
            title = viewer->windowTitle().trimmed();
            viewer->accept();
        }
    });
    EXPECT_TRUE(executeImageViewer(QStringLiteral("Preloader image"),
                                   QString::fromStdString((dir / "logo.sc51").string())));
    EXPECT_EQ(title, QStringLiteral("Preloader image"));
}

} // namespace
} // namespace sc
