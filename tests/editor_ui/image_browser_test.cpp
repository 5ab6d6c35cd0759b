// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/image_browser.h"

#include "editor/ui/thumb_view.h"
#include "objects_test_support.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks the picture browser against a small gallery that each test writes to a temporary folder:
// category names, thumbnails with their hints, selection, and a change of folder while pictures
// load. Pictures arrive after a folder is chosen, so the tests that load them call waitForLoader
// before they read the thumbnails. An ASSERT in this helper leaves the helper alone; the test that
// called it goes on.
void writePicture(const QString& file, int w, int h) {
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file));
}

// The temporary folder exists before the constructor body fills it and is deleted with the object,
// so a test has to declare the Gallery before the form that reads it.
struct Gallery {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    Gallery() {
        QDir(root()).mkpath(QStringLiteral("abstract"));
        QDir(root()).mkpath(QStringLiteral("NATURE"));
        writePicture(root() + QStringLiteral("/abstract/a.png"), 10, 20);
        writePicture(root() + QStringLiteral("/NATURE/tree.png"), 300, 150);
        // Of the four files in NATURE two must not be listed: this one is hidden and other.jpg has
        // the wrong extension. The broken bad.png does stay in the list.
        writePicture(root() + QStringLiteral("/NATURE/.hidden.png"), 5, 5);
        writePicture(root() + QStringLiteral("/NATURE/other.jpg"), 5, 5);
        QFile bad(root() + QStringLiteral("/NATURE/bad.png"));
        EXPECT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
    }
};

// Polls while events are handled, for at most ten seconds, and returns false when that runs out.
// The hint marks a finished thumbnail because a broken file never gets a picture but does get a
// hint. An empty view waits just for the loader to end.
bool waitForLoader(TIBrowserForm& form) {
    return QTest::qWaitFor(
        [&] {
            const TThumbView* v = form.thumbView();
            for (int i = 0; i < v->count(); ++i)
                if (v->thumb(i).hint.isEmpty())
                    return false;
            return !form.loading();
        },
        10000);
}

TEST(ImageBrowser, ListsCategoriesAndLoadsTheChosenOnesPictures) {
    test::ensureWidgetsApplication();
    Gallery g;
    TIBrowserForm form(g.root(), QStringLiteral("Cliparts"), QStringLiteral(".png"));
    form.fillFolderList(QStringLiteral("nature"));
    ASSERT_EQ(form.categories()->count(), 2);
    EXPECT_EQ(form.categories()->item(0)->text(), QStringLiteral("Abstract"));
    EXPECT_EQ(form.categories()->item(1)->text(), QStringLiteral("Nature"));
    // The folder is NATURE on disk, shown as "Nature" and asked for as "nature", so the match
    // ignores case.
    EXPECT_EQ(form.categories()->currentRow(), 1);
    ASSERT_TRUE(waitForLoader(form));
    TThumbView* view = form.thumbView();
    ASSERT_EQ(view->count(), 2);
    EXPECT_EQ(view->thumb(0).text, QStringLiteral("bad.png"));
    EXPECT_TRUE(view->thumb(0).picture.isNull());
    EXPECT_TRUE(view->thumb(0).hint.startsWith(QStringLiteral("Name: bad.png\nType: ")));
    // The file holds 13 bytes, about 0.01 KB, which rounds to zero and is written with a decimal
    // comma.
    EXPECT_TRUE(view->thumb(0).hint.endsWith(QStringLiteral("Size: 0,0 KB")));
    EXPECT_EQ(view->thumb(1).text, QStringLiteral("tree.png\r300x150"));
    // 300x150 is scaled by 0.4 to a width of 120 with its proportions kept, while the text still
    // gives the original size.
    EXPECT_EQ(view->thumb(1).picture.size(), QSize(120, 60));

    EXPECT_FALSE(form.selectButton()->isEnabled());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(1).center());
    EXPECT_TRUE(form.selectButton()->isEnabled());
    EXPECT_EQ(form.selectedFile(),
              QDir(g.root()).absoluteFilePath(QStringLiteral("NATURE/tree.png")));
}

TEST(ImageBrowser, SwitchingCategoriesDropsTheOldLoadersPictures) {
    test::ensureWidgetsApplication();
    Gallery g;
    // Thirty pictures of 400x400 give the first loader plenty to do when the folder is changed
    // straight afterwards.
    for (int i = 0; i < 30; ++i)
        writePicture(g.root() + QStringLiteral("/NATURE/p%1.png").arg(i, 2, 10, QLatin1Char('0')),
                     400, 400);
    TIBrowserForm form(g.root(), QStringLiteral("Cliparts"), QStringLiteral(".png"));
    form.fillFolderList(QStringLiteral("Nature"));
    form.loadFolderThumbnails(g.root() + QStringLiteral("/abstract"));
    ASSERT_TRUE(waitForLoader(form));
    // Handles events a little longer, so that a late picture from the first loader would show up
    // in the count below.
    QTest::qWait(50);
    ASSERT_EQ(form.thumbView()->count(), 1);
    EXPECT_EQ(form.thumbView()->thumb(0).text, QStringLiteral("a.png\r10x20"));
}

TEST(ImageBrowser, MissingRootGivesAnEmptyView) {
    test::ensureWidgetsApplication();
    TIBrowserForm form(QStringLiteral("/nonexistent/gallery"), QStringLiteral("Gallery"),
                       QStringLiteral(".jpg"));
    form.fillFolderList(QStringLiteral("Abstract"));
    EXPECT_EQ(form.categories()->count(), 0);
    EXPECT_EQ(form.thumbView()->count(), 0);
    EXPECT_TRUE(form.selectedFile().isEmpty());
}

} // namespace
} // namespace sc
