// SPDX-License-Identifier: GPL-3.0-or-later
// The blur and image tools of the main window: each places its object, the
// object's frame opens in the property panel, and a value changed there is
// in the saved project.
#include "common/image_utils.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "gauge_drag.h"
#include "model/slide.h"
#include "objects/blur.h"
#include "objects/hotkey.h"
#include "objects/image.h"
#include "objects/ui/blur_frame.h"
#include "objects/ui/hotkey_frame.h"
#include "objects/ui/image_frame.h"
#include "shell_gui_support.h"

#include "status_assert.h"
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Places a blur, an image and a hotkey by calling the main window's tools directly, edits each
// through its frame in the property panel, and compares the object with a second copy of the
// project read from the saved file. The open project stays open throughout, so its object can
// still be compared with the saved one. Dialogs that hold up the call that opens them are answered
// by a timer started beforehand. Collecting all objects of a kind lets the tests see that exactly
// one was placed.
template <class K> std::vector<K*> objectsOf(TKSlide& slide) {
    std::vector<K*> list;
    for (int i = 0; i < slide.layers().count(); ++i)
        if (auto* o = dynamic_cast<K*>(slide.layers().getItem(i)))
            list.push_back(o);
    return list;
}

class PictureTools : public test::WiredMainWindow {
protected:
    // Saves through the File menu and reads the project file again.
    std::unique_ptr<TKProject> saveAndReread(TKProject& project) {
        // Brings the actions up to date with the edit first, because a disabled action ignores
        // trigger().
        window->updateActions();
        const QStringList errors = test::closeProgressWindows(
            [&] { window->action(QStringLiteral("ActionSave"))->trigger(); });
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // The save may still be running when trigger() returns. The cleared modified flag marks
        // its end, and the file must not be read before that.
        EXPECT_TRUE(test::waitUntil([&] { return !project.modified(); })) << "the save ended";
        const fs::path file = fs::path(project.folder()) / project.fileName();
        // The second copy gets a folder of its own, apart from the one the open project works in.
        // The caller has to call cleanup() on it when done.
        auto reread = test::makeProject(dir / "reread", file);
        EXPECT_TRUE(test::isOk(reread->loadFromFile()));
        return reread;
    }
};

TEST_F(PictureTools, PlacesABlurWhoseRadiusIsSaved) {
    TKProject* project = openTwoSceneProject(dir / "Blurs.psc", "Blurs");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    // Both pairs are zero, so the size of 200 checked below comes from the tool and not from this
    // call.
    window->addObjectAt(kBlurTool, {0.0f, 0.0f}, {0.0f, 0.0f});
    const std::vector<TKBlur*> blurs = objectsOf<TKBlur>(*slide);
    ASSERT_EQ(blurs.size(), 1u);
    TKBlur* blur = blurs.front();
    EXPECT_EQ(blur->bounds().width(), 200.0f);
    EXPECT_EQ(blur->rect().width(), 200);
    EXPECT_TRUE(blur->attached());

    auto* frame = window->propertyPanel()->findChild<TBlurFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->blur(), blur);
    // The radius page belongs to the popup: press() has to come before radiusPage() is asked for
    // it.
    frame->pfRadius->press();
    TBlurOFrame* page = frame->radiusPage();
    ASSERT_NE(page, nullptr);
    // The gauge is dragged rather than set, so the change takes the same way as a user's.
    ASSERT_TRUE(test::dragGaugeTo(page->gpRadius, 4));
    frame->pfRadius->popupDeactivated();
    EXPECT_EQ(blur->radiusIndex(), 4);
    EXPECT_TRUE(project->modified());

    auto reread = saveAndReread(*project);
    // Slide 0 is the scene shown by goToScene(0), the one the blur was placed on.
    const std::vector<TKBlur*> saved = objectsOf<TKBlur>(*reread->slides().getItem(0));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front()->radiusIndex(), 4);
    EXPECT_EQ(saved.front()->rect(), blur->rect());
    reread->cleanup();
}

TEST_F(PictureTools, PlacesAnImageFromAFileAndSavesItTurned) {
    TKProject* project = openTwoSceneProject(dir / "Images.psc", "Images");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    // The sides differ on purpose: a quarter turn makes 60 x 20 into 20 x 60, which a square
    // picture could not show.
    QImage picture = newBitmap(60, 20);
    picture.fill(0xFF3060C0u);
    const fs::path png = dir / "picture.png";
    ASSERT_TRUE(saveBitmap32AsPng(picture, png.string()));

    // The open dialog takes the file's name.
    QTimer poll;
    poll.setInterval(20);
    // addObjectAt() opens the file dialog and returns only once it is answered. The timer fires
    // inside the dialog's own event loop, so it has to be running before that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                poll.stop();
                dialog->selectFile(QString::fromStdString(png.string()));
                // accept() is protected in QFileDialog but public in QDialog. The cast makes it
                // callable, and being virtual it still runs the file dialog's version.
                static_cast<QDialog*>(dialog)->accept();
                return;
            }
    });
    poll.start();
    window->addObjectAt(kImageFileTool, {0.0f, 0.0f}, {0.0f, 0.0f});
    // Stops the timer also when no dialog came up, so that it cannot answer a later one.
    poll.stop();
    const std::vector<TKImage*> images = objectsOf<TKImage>(*slide);
    ASSERT_EQ(images.size(), 1u);
    TKImage* image = images.front();
    EXPECT_EQ(image->bounds().width(), 60.0f);
    EXPECT_TRUE(fs::exists(image->workFile(".sc51")));

    auto* frame = window->propertyPanel()->findChild<TImageForm*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->image(), image);
    EXPECT_TRUE(frame->btRotate90Right->isEnabled());
    QTest::mouseClick(frame->btRotate90Right, Qt::LeftButton);
    // The sides have changed places: the old height of 20 is now the width.
    EXPECT_EQ(image->bounds().width(), 20.0f);
    EXPECT_EQ(image->bounds().height(), 60.0f);
    EXPECT_TRUE(project->modified());

    auto reread = saveAndReread(*project);
    const std::vector<TKImage*> saved = objectsOf<TKImage>(*reread->slides().getItem(0));
    ASSERT_EQ(saved.size(), 1u);
    // The stored pixels themselves are turned, not just the bounds around them.
    EXPECT_EQ(saved.front()->image().size(), QSize(20, 60));
    EXPECT_EQ(saved.front()->bounds().height(), 60.0f);
    reread->cleanup();
}

TEST_F(PictureTools, PlacesAHotkeyWhoseEditedShortcutIsSaved) {
    TKProject* project = openTwoSceneProject(dir / "Hotkeys.psc", "Hotkeys");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    window->addObjectAt(kHotkeyTool, {0.0f, 0.0f}, {0.0f, 0.0f});
    const std::vector<TKHotkey*> hotkeys = objectsOf<TKHotkey>(*slide);
    ASSERT_EQ(hotkeys.size(), 1u);
    TKHotkey* hotkey = hotkeys.front();
    EXPECT_FALSE(hotkey->image().isNull()) << "the data folder's style draws the caps";

    auto* frame = window->propertyPanel()->findChild<THotkeyFrame*>();
    ASSERT_NE(frame, nullptr);
    // A newly placed hotkey starts with this shortcut, so the text checked later can only come
    // from the edit.
    EXPECT_EQ(frame->lbShortcut->text(), QStringLiteral("Ctrl + S"));
    // The editor opens over the label; Ctrl+Shift+F5 is typed and taken.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        THotkeyEditForm* form = THotkeyEditForm::current();
        // There is no editor until the label has been clicked. The timer keeps running, and the
        // next tick looks again.
        if (!form || !form->isVisible())
            return;
        poll.stop();
        form->edShortcut->setFocus();
        form->edShortcut->clear();
        // The key is sent to the edit field itself, with both modifiers in the one event.
        QTest::keyClick(form->edShortcut, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
        // The shortcut is one number, the modifier flags joined by OR with the key's code. F5
        // gives 0x74 here, and the same number is expected from the saved file.
        EXPECT_EQ(form->shortcut(), kHotkeyCtrl | kHotkeyShift | 0x74);
        form->btOK->click();
    });
    poll.start();
    QTest::mouseClick(frame->lbShortcut, Qt::LeftButton);
    poll.stop();
    // The caps are listed with the modifiers first and the key last, the order the label shows as
    // well.
    EXPECT_EQ(hotkey->keys(), (std::vector<std::string>{"Ctrl", "Shift", "F5"}));
    EXPECT_EQ(frame->lbShortcut->text(), QStringLiteral("Ctrl + Shift + F5"));
    EXPECT_TRUE(project->modified());

    auto reread = saveAndReread(*project);
    const std::vector<TKHotkey*> saved = objectsOf<TKHotkey>(*reread->slides().getItem(0));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front()->shortcut(), kHotkeyCtrl | kHotkeyShift | 0x74);
    reread->cleanup();
}

} // namespace
} // namespace sc
