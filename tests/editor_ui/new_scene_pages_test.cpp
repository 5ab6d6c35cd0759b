// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "editor/ui/images_page.h"
#include "editor/ui/insert_position_page.h"
#include "editor/ui/movie_size_page.h"
#include "editor/ui/new_scene_forms.h"
#include "model/project.h"
#include "model/slide.h"
#include "project_test_support.h"
#include "qt_test_app.h"
#include "settings_guard.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Closes the progress window whenever it waits for "Close" and keeps the
// error lines it showed.
class ProgressCloser {
public:
    // Looks every 5 ms, which works because the timer's events are handled while the window waits.
    // The timer is a member, so the polling ends with the object and the captured pointer does not
    // outlive it.
    ProgressCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            TProgressForm* form = progressForm();
            // There may be no window at the moment. The caption is compared because the same
            // button also cancels running work, which must not be pressed here.
            if (form && form->cancelButton()->caption() == QStringLiteral("Close")) {
                // The lines are copied before the click, which may take the window and its list
                // away.
                m_errors = form->errorLines();
                form->cancelButton()->click();
            }
        });
        m_timer.start(5);
    }
    const QStringList& errors() const { return m_errors; }

private:
    QTimer m_timer;
    QStringList m_errors;
};

// Presses Cancel in the progress window once the first scene was inserted,
// and waits until the window took it, so the import stops after it.
class CancelAfterFirstScene : public TKProjectUndo {
public:
    // Has to be called from a thread other than the application's: a blocking queued call to one's
    // own thread would deadlock. Later inserts are still counted, so a test can see whether the
    // import really stopped.
    void recordInsert(TKSlide&, int) override {
        if (++inserts != 1)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (TProgressForm* form = progressForm())
                    form->cancelButton()->click();
            },
            Qt::BlockingQueuedConnection);
    }
    int inserts = 0;
};

QString savePicture(const fs::path& file, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
    return QString::fromStdString(file.string());
}

class NewScenePages : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureWidgetsApplication();
        // Set for each test, so the result does not depend on what the stored settings hold.
        programSettings().setProgressPinned(false);
    }
    test::ProgramSettingsGuard settings;
    test::TempDir dir;
};

TEST_F(NewScenePages, SizePresetsAndCustomSizes) {
    THelperFrame page(QStringLiteral("untitled"));
    EXPECT_EQ(page.sizeBox()->currentText(), QStringLiteral("960 x 600 - Web"));
    EXPECT_EQ(page.sizeBox()->itemText(page.sizeBox()->count() - 1), QStringLiteral("Custom"));
    // The number fields are open for input only while "Custom" is chosen.
    EXPECT_FALSE(page.widthBox()->isEnabled());
    struct Case {
        int w, h;
        const char* chosen;
        bool custom;
    };
    // The order matters: the custom size comes between two presets, so the fields have to be
    // enabled and then disabled again.
    const Case cases[] = {
        {1280, 720, "1280 x 720 - HD", false},
        {1000, 700, "Custom", true},
        {320, 240, "320 x 240 - iPod", false},
    };
    for (const Case& c : cases) {
        page.setProjectSize(c.w, c.h);
        EXPECT_EQ(page.sizeBox()->currentText(), QString::fromLatin1(c.chosen)) << c.w;
        EXPECT_EQ(page.widthBox()->isEnabled(), c.custom) << c.w;
        EXPECT_EQ(page.heightBox()->isEnabled(), c.custom) << c.w;
        EXPECT_EQ(page.projectWidth(), c.w);
        EXPECT_EQ(page.projectHeight(), c.h);
    }
    // Choosing a preset takes its size; "Custom" keeps the size shown.
    page.sizeBox()->setCurrentIndex(1);
    // The second entry of the list is the 800 x 600 preset.
    EXPECT_EQ(page.projectWidth(), 800);
    EXPECT_EQ(page.projectHeight(), 600);
    page.sizeBox()->setCurrentIndex(page.sizeBox()->count() - 1);
    EXPECT_EQ(page.projectWidth(), 800);
    EXPECT_TRUE(page.widthBox()->isEnabled());
    // 50 is below the smallest width the field takes and is raised to 100.
    page.widthBox()->setValue(50);
    EXPECT_EQ(page.projectWidth(), 100);
}

TEST_F(NewScenePages, NamesLoseForbiddenCharactersTypedOrPasted) {
    THelperFrame page(QStringLiteral("untitled3"));
    QLineEdit* name = page.nameEdit();
    EXPECT_EQ(name->text(), QStringLiteral("untitled3"));
    EXPECT_EQ(name->maxLength(), 50);
    name->clear();
    // Sent as single key presses, so the characters are filtered while typing; the colon and the
    // question mark vanish.
    QTest::keyClicks(name, QStringLiteral("a:b?c"));
    EXPECT_EQ(name->text(), QStringLiteral("abc"));
    EXPECT_EQ(page.projectName(), QStringLiteral("abc"));

    QApplication::clipboard()->setText(QStringLiteral("../x/y*"));
    name->clear();
    // Pasting reaches the field as one piece and not key by key. The slashes and the star go, the
    // dots stay, which leaves "..xy".
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), QStringLiteral("..xy"));
    // Whatever reaches the field, "." and ".." are never a movie's name.
    for (const char* typed : {"..", ".", "   "}) {
        // setText goes round typing and pasting, so projectName() itself must refuse these. It
        // falls back to the name the page was opened with, for blanks too.
        name->setText(QString::fromLatin1(typed));
        EXPECT_EQ(page.projectName(), QStringLiteral("untitled3")) << typed;
    }
}

TEST_F(NewScenePages, InsertPositionWithoutScenesFallsBackToTheEnd) {
    auto project = test::makeProject(dir / "work");
    // Position 2 means "before a scene", which has no meaning in an empty movie.
    programSettings().setInsertPosition(2);
    TIPFrame page(*project, {});
    EXPECT_TRUE(page.radio(1)->isChecked());
    EXPECT_TRUE(page.radio(2)->isHidden());
    EXPECT_TRUE(page.radio(3)->isHidden());
    EXPECT_TRUE(page.selectSceneLink()->isHidden());
    EXPECT_EQ(page.referenceScene(), nullptr);
    page.saveInsertPosition();
    // Saving writes the choice shown, so the stored 2 is replaced by the fallback 1.
    EXPECT_EQ(programSettings().insertPosition(), 1);
}

TEST_F(NewScenePages, TheReferenceSceneDecidesWhereScenesGo) {
    auto project = test::makeProject(dir / "work");
    for (int i = 0; i < 5; ++i)
        project->addScene();
    const TKSlidesCollection& slides = project->slides();
    programSettings().setInsertPosition(1);
    {
        // Two scenes are given and the last of them, index 2, becomes the reference. Its default
        // name counts from one, hence "Scene 3".
        TIPFrame page(*project, {slides.getItem(0), slides.getItem(2)});
        EXPECT_EQ(page.referenceScene(), slides.getItem(2));
        EXPECT_EQ(page.radio(2)->text(), QStringLiteral("Insert before 'Scene 3'"));
        EXPECT_EQ(page.radio(3)->text(), QStringLiteral("Insert after 'Scene 3'"));
    }
    TIPFrame page(*project, {});
    // Without a given scene the movie's last one is the reference, and the menu ticks the same
    // entry.
    EXPECT_EQ(page.referenceScene(), slides.getItem(4));
    ASSERT_EQ(page.scenesMenu()->actions().size(), 5);
    EXPECT_TRUE(page.scenesMenu()->actions()[4]->isChecked());

    // Picking a scene while "Append to end" is checked inserts after it.
    EXPECT_TRUE(page.radio(1)->isChecked());
    page.scenesMenu()->actions()[1]->trigger();
    EXPECT_TRUE(page.radio(3)->isChecked());
    EXPECT_EQ(page.radio(3)->text(), QStringLiteral("Insert after 'Scene 2'"));
    EXPECT_TRUE(page.scenesMenu()->actions()[1]->isChecked());
    EXPECT_FALSE(page.scenesMenu()->actions()[4]->isChecked());
    // The project reads the stored position and reference when it adds a scene, so saving has to
    // come first. After "Scene 2" at index 1 means index 2.
    page.saveInsertPosition();
    EXPECT_EQ(programSettings().insertPosition(), 3);
    const TKSlide* after = project->addScene();
    EXPECT_EQ(slides.indexOf(after), 2);

    // "Scene 2" is still the reference and still at index 1, so a scene put before it takes index
    // 1 itself.
    page.radio(2)->setChecked(true);
    page.saveInsertPosition();
    const TKSlide* before = project->addScene();
    EXPECT_EQ(slides.indexOf(before), 1);
}

TEST_F(NewScenePages, PicturesAreListedWithTheirFittedSizes) {
    const QString wide = savePicture(dir / "Wide.png", 1200, 400);
    const QString tall = savePicture(dir / "tall.png", 300, 900);
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // page reads the file.
    std::ofstream(dir / "broken.png") << "no picture";
    TImagesFrame page;
    EXPECT_FALSE(page.removeButton()->isEnabled());
    EXPECT_TRUE(page.preview()->isHidden());
    {
        // The broken file makes the progress window wait for "Close". The closer has to live
        // during addFiles or the call would not return.
        ProgressCloser closer;
        EXPECT_TRUE(page.addFiles(
            {wide, QString::fromStdString((dir / "broken.png").string()), tall, wide}));
        EXPECT_EQ(closer.errors(), QStringList{QStringLiteral("Invalid image file - broken.png")});
    }
    // Four files were given: the broken one is dropped, while the picture given twice is listed
    // twice.
    ASSERT_EQ(page.listBox()->count(), 3);
    // The list shows the name in lower case, but the entry keeps the path as it was given, which
    // matters where file names are case sensitive.
    EXPECT_EQ(page.listBox()->item(0)->text(), QStringLiteral("wide.png"));
    EXPECT_EQ(page.entries()[0].path, wide.toStdString());
    EXPECT_EQ(page.entries()[2].width, 1200);
    // Width and height are taken separately: 1200 from the wide picture and 900 from the tall one,
    // a size neither of them has.
    EXPECT_EQ(page.maxSizeLabel()->text(), QStringLiteral("1200x900"));
    // The last line is selected and shown.
    EXPECT_TRUE(page.listBox()->item(2)->isSelected());
    EXPECT_EQ(page.imageSizeLabel()->text(), QStringLiteral("1200x400"));
    EXPECT_FALSE(page.imageSizeCaption()->isHidden());
    EXPECT_FALSE(page.preview()->isHidden());
    EXPECT_FALSE(page.preview()->pixmap().isNull());
    EXPECT_TRUE(page.removeButton()->isEnabled());

    // Two lines: no size, and the preview stays as it was.
    const QImage shown = page.preview()->pixmap().toImage();
    page.listBox()->item(1)->setSelected(true);
    EXPECT_EQ(page.imageSizeLabel()->text(), QString());
    EXPECT_TRUE(page.imageSizeCaption()->isHidden());
    EXPECT_EQ(page.preview()->pixmap().toImage(), shown);

    page.listBox()->selectAll();
    // Emptying the list has to take the page back to how it opened, with preview, rule and size
    // panel hidden and no largest size left over.
    page.removeSelected();
    EXPECT_EQ(page.listBox()->count(), 0);
    EXPECT_TRUE(page.entries().empty());
    EXPECT_TRUE(page.preview()->isHidden());
    EXPECT_TRUE(page.rule()->isHidden());
    EXPECT_TRUE(page.sizePanel()->isHidden());
    EXPECT_FALSE(page.removeButton()->isEnabled());
    EXPECT_EQ(page.maxSizeLabel()->text(), QString());
}

TEST_F(NewScenePages, AVanishedFileShowsNoSizeButStaysListed) {
    const QString first = savePicture(dir / "first.png", 200, 100);
    const QString second = savePicture(dir / "second.png", 300, 100);
    TImagesFrame page;
    page.addFiles({first, second});
    // Removed after it was listed. Adding selected the last line, so moving to the first one is a
    // real change that makes the page look for the file again.
    fs::remove(first.toStdString());
    page.listBox()->setCurrentRow(0);
    EXPECT_EQ(page.imageSizeLabel()->text(), QString());
    EXPECT_EQ(page.listBox()->count(), 2);
}

TEST_F(NewScenePages, MaxPutsTheLargestSizeIntoTheSizePage) {
    THelperFrame helper(QStringLiteral("untitled"));
    TImagesFrame page;
    EXPECT_TRUE(page.maxPanel()->isHidden());
    // The panel with "Max" has a use only when there is a size page to fill, so it appears with
    // the helper frame.
    page.setHelperFrame(&helper);
    EXPECT_FALSE(page.maxPanel()->isHidden());
    page.addFiles({savePicture(dir / "a.png", 1200, 400), savePicture(dir / "b.png", 300, 900)});
    // maxClicked() asks a question and blocks, so the answer is queued before the call.
    QTimer::singleShot(0, [] {
        if (TMessageBoxEx* box = TMessageBoxEx::current())
            box->pressButton(box->buttonWithResult(kIdYes));
    });
    page.maxClicked();
    EXPECT_EQ(helper.projectWidth(), 1200);
    EXPECT_EQ(helper.projectHeight(), 900);
    // 1200x900 combines the two pictures and matches no preset, so the list has to go to "Custom".
    EXPECT_EQ(helper.sizeBox()->currentText(), QStringLiteral("Custom"));
}

TEST_F(NewScenePages, ImportMakesScenesAndReportsACancelAsCancelled) {
    auto project = test::makeProject(dir / "work");
    TImagesFrame page;
    EXPECT_EQ(page.importImages(*project), TImagesFrame::Import::Empty);

    // A picture deep in folders whose path is far beyond 255 characters.
    fs::path deep = dir.path();
    // Five names of 60 characters with their separators make 305 characters, before the temporary
    // folder and the file name are counted. Each single name stays short enough for the file
    // system.
    for (int i = 0; i < 5; ++i)
        deep /= std::string(60, char('a' + i));
    fs::create_directories(deep);
    const QString far = savePicture(deep / "far.png", 320, 200);
    ASSERT_GT(far.size(), 300);
    page.addFiles({far, savePicture(dir / "near.png", 160, 100)});
    ASSERT_EQ(page.entries().size(), 2u);
    EXPECT_EQ(page.entries()[0].path, far.toStdString());
    project->settings().imageCompression = 2;
    // No ProgressCloser is alive yet, so an import without errors has to end without a click on
    // "Close".
    EXPECT_EQ(page.importImages(*project), TImagesFrame::Import::Imported);
    ASSERT_EQ(project->slides().count(), 2);
    // A scene takes the file's name without its extension.
    EXPECT_EQ(project->slides().getItem(0)->name(), "far");
    EXPECT_EQ(project->slides().getItem(0)->frames().getFrameCount(), 1);
    // The import resets the movie's compression, whatever it was before; 2 was set above to make
    // that visible.
    EXPECT_EQ(project->settings().imageCompression, 0);

    auto second = test::makeProject(dir / "work2");
    auto* cancel = new CancelAfterFirstScene;
    // The project takes ownership. The plain pointer kept for the count below is valid as long as
    // the project holds the object.
    second->setUndoSlides(std::unique_ptr<TKProjectUndo>(cancel));
    ProgressCloser closer;
    // The page still has its two pictures after the first import, so they can be imported again.
    EXPECT_EQ(page.importImages(*second), TImagesFrame::Import::Cancelled);
    EXPECT_EQ(cancel->inserts, 1);
    // Cancelling stops before the second picture but does not take back the scene already
    // inserted.
    EXPECT_EQ(second->slides().count(), 1);
}

TEST_F(NewScenePages, ImportImagesDialogNeedsPicturesAndMakesTheMovie) {
    const QString picture = savePicture(dir / "shot.png", 640, 400);
    std::unique_ptr<TKProject> made;
    QString madeName;
    int madeWidth = 0;
    // The dialog blocks inside execute(), so its handling is queued first and runs in the dialog's
    // own event loop. An ASSERT in the lambda leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TImagesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // Without pictures "Ok" keeps the dialog open and the hint turns red.
        form->okButton()->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->imagesFrame()->noImagesLabel()->styleSheet().contains("red"));
        form->helperFrame()->nameEdit()->setText(QStringLiteral("Screens"));
        form->imagesFrame()->addFiles({picture});
        EXPECT_TRUE(form->imagesFrame()->noImagesLabel()->styleSheet().contains("808080"));
        // Differs from the picture's 640x400, so the width of 800 checked below must come from the
        // size page.
        form->helperFrame()->setProjectSize(800, 600);
        form->okButton()->click();
    });
    const auto outcome =
        TImagesForm::execute(QStringLiteral("untitled"), [&](const QString& name, int width, int) {
            madeName = name;
            madeWidth = width;
            // The test owns the movie and hands out a plain pointer, so it can look at the result
            // after the dialog is gone.
            made = test::makeProject(dir / "work");
            return made.get();
        });
    EXPECT_EQ(outcome, TImagesFrame::Import::Imported);
    EXPECT_EQ(madeName, QStringLiteral("Screens"));
    EXPECT_EQ(madeWidth, 800);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->slides().count(), 1);
    EXPECT_EQ(made->slides().getItem(0)->name(), "shot");
}

TEST_F(NewScenePages, InsertDialogPlacesABlankSceneOrPictures) {
    auto project = test::makeProject(dir / "work");
    for (int i = 0; i < 3; ++i)
        project->addScene();
    programSettings().setInsertPosition(1);
    TInsertForm form(*project, {project->slides().getItem(0)});
    EXPECT_TRUE(form.blankChoice()->isChecked());
    EXPECT_FALSE(form.recordChoice()->isEnabled()) << "no recorder was given";
    EXPECT_FALSE(form.recordChoice()->toolTip().isEmpty());
    form.positionFrame()->radio(3)->setChecked(true);
    // Called without showing the dialog: it carries out the current choices and saves the position
    // as well.
    EXPECT_TRUE(form.insert());
    EXPECT_EQ(programSettings().insertPosition(), 3);
    ASSERT_EQ(project->slides().count(), 4);
    // The reference is the scene given to the form, at index 0, so the new one lands at index 1.
    // Its name follows the number of scenes, not its place.
    EXPECT_EQ(project->slides().getItem(1)->name(), "Scene 4");

    // Finishing without pictures shows their page with the hint in red.
    form.imagesChoice()->setChecked(true);
    // The missing pictures are noticed when finishing, so the wizard jumps to their page without
    // Next having been pressed.
    form.accept();
    EXPECT_EQ(form.currentPage(), TInsertForm::ImagesPage);
    EXPECT_TRUE(form.imagesFrame()->noImagesLabel()->styleSheet().contains("red"));
    EXPECT_EQ(form.imagesFrame()->movieSizeLabel()->text(),
              QStringLiteral("%1x%2").arg(project->width()).arg(project->height()));
    // Choice 0 puts the scene at the start, ahead of the four already there.
    form.positionFrame()->radio(0)->setChecked(true);
    form.imagesFrame()->addFiles({savePicture(dir / "first.png", 100, 100)});
    EXPECT_TRUE(form.insert());
    EXPECT_EQ(project->slides().getItem(0)->name(), "first");
}

} // namespace
} // namespace sc
