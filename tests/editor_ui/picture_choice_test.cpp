// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "common/ui/shell_services.h"
#include "editor/ui/image_browser.h"
#include "editor/ui/picture_choice.h"
#include "editor/ui/thumb_view.h"
#include "message_box_answers.h"
#include "model/project.h"
#include "objects/picture_object.h"
#include "project_test_support.h"
#include "qt_test_app.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Drives the choice of a picture for an object through the real image browser, on a small gallery
// written to a temporary folder. The fixture points the global cliparts folder and the browse hook
// at that gallery, and puts the folder back and clears the hook afterwards. The browser is modal
// and blocks the call under test, so a BrowserAnswer must be created before the call; its timer
// fires inside the dialog's event loop and clicks there. The picture type here records the path it
// was given, which lets the tests see what was chosen.
class TestPicture : public test::TestShape, public TKPictureObject {
public:
    using TestShape::TestShape;
    bool loadPictureFile(const std::string& fileName) override {
        // A file that Qt cannot decode is refused before the path is stored, so a failed load
        // leaves the former value.
        if (QImage(QString::fromStdString(fileName)).isNull())
            return false;
        file = fileName;
        return true;
    }
    std::string file;
};

// Answers the next browser: picks the first picture of `category`, or
// cancels when it is empty; keeps the category the browser opened on.
class BrowserAnswer {
public:
    explicit BrowserAnswer(const QString& category) {
        // The category is captured by value because the lambda runs after the constructor has
        // returned.
        QObject::connect(&m_timer, &QTimer::timeout, [this, category] {
            auto* form = qobject_cast<TIBrowserForm*>(QApplication::activeModalWidget());
            // Until the browser is the active modal window the cast gives null, and the next tick
            // tries again.
            if (!form)
                return;
            // Stopped before the waiting below, which processes events and would otherwise run
            // this handler a second time.
            m_timer.stop();
            title = form->windowTitle().trimmed();
            openedOn = form->categories()->currentItem()->text();
            if (category.isEmpty()) {
                form->cancelButton()->click();
                return;
            }
            QListWidget* list = form->categories();
            const auto rows = list->findItems(category, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            // Item views take mouse input on their viewport, and visualItemRect() is in viewport
            // coordinates.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(rows[0]).center());
            // Waits up to ten seconds for loading to end, so that the first cell holds a picture
            // when it is clicked.
            EXPECT_TRUE(QTest::qWaitFor([form] { return !form->loading(); }, 10000));
            TThumbView* view = form->thumbView();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(0).center());
            form->selectButton()->click();
        });
        m_timer.start(10);
    }
    QString title;
    QString openedOn;

private:
    // Destroyed with this object, which also ends the connection, so the lambda cannot run on a
    // dead `this`.
    QTimer m_timer;
};

class PictureChoice : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureWidgetsApplication();
        // Each folder becomes a category of the browser, here with a single picture, so cell 0 is
        // the one expected.
        for (const char* name : {"Arrows/right.png", "Shapes/star.png"}) {
            fs::create_directories((gallery / name).parent_path());
            QImage picture(20, 20, QImage::Format_ARGB32);
            picture.fill(Qt::red);
            ASSERT_TRUE(picture.save(QString::fromStdString((gallery / name).string())));
        }
        // The folder is global state; TearDown() writes this value back for the tests that follow.
        savedFolder = ucommon().clipartsFolder;
        ucommon().clipartsFolder = gallery.string() + "/";
        // Uses the real browser, since BrowserAnswer looks for a TIBrowserForm.
        shellServices().browseImages = [](const QString& root, const QString& caption,
                                          const QString& category, const QString& mask) {
            return executeImageBrowser(root, caption, category, mask);
        };
        project = test::makeProject(dir / "work");
        slide = project->addScene();
    }
    void TearDown() override {
        ucommon().clipartsFolder = savedFolder;
        shellServices().browseImages = nullptr;
    }
    // Declared first because `gallery` is initialized from it, and destroyed last, after the
    // project that works inside it.
    test::TempDir dir;
    fs::path gallery = dir / "Cliparts";
    std::string savedFolder;
    std::unique_ptr<TKProject> project;
    TKSlide* slide = nullptr;
};

TEST_F(PictureChoice, AClipartOfTheGalleryBecomesThePictureAndItsCategoryIsKept) {
    auto* image = TKBase::construct<TestPicture>(*slide);
    {
        // The inner block ends this answer before the next one starts its own timer.
        BrowserAnswer answer(QStringLiteral("Shapes"));
        EXPECT_TRUE(choosePictureFor(*image, 1));
        EXPECT_EQ(answer.title, QStringLiteral("Cliparts"));
    }
    EXPECT_EQ(fs::path(image->file), gallery / "Shapes" / "star.png");
    // The next gallery opens on the category last used; a cancel keeps the
    // picture.
    BrowserAnswer cancel{QString()};
    // The browser is cancelled, so the call returns false and the path from the first choice must
    // survive.
    EXPECT_FALSE(choosePictureFor(*image, 1));
    EXPECT_EQ(cancel.openedOn, QStringLiteral("Shapes"));
    EXPECT_EQ(fs::path(image->file), gallery / "Shapes" / "star.png");
}

TEST_F(PictureChoice, KindsWithoutPicturesAndUnreadablePicturesChooseNothing) {
    auto* shape = TKBase::construct<test::TestShape>(*slide);
    // No BrowserAnswer is waiting here: a browser that opened by mistake would block the test.
    EXPECT_FALSE(choosePictureFor(*shape, 1)) << "no browser for a kind without pictures";
    EXPECT_TRUE(choosePictureFile(project->context(), 2).isEmpty());

    // A clipart that cannot be read is reported and leaves the object as it was.
    std::ofstream(gallery / "Arrows" / "right.png") << "damaged";
    auto* image = TKBase::construct<TestPicture>(*slide);
    // Must exist before the call, because the error box is modal too and needs an answer.
    test::MessageBoxAnswers boxes;
    BrowserAnswer answer(QStringLiteral("Arrows"));
    EXPECT_FALSE(choosePictureFor(*image, 1));
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("right.png")));
    // Still empty because loadPictureFile() returned false before storing the path.
    EXPECT_TRUE(image->file.empty());
}

} // namespace
} // namespace sc
