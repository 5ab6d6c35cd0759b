// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/program_settings.h"
#include "editor/personalize.h"
#include "editor/ui/personalize_form.h"
#include "model/project.h"
#include "project_test_support.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace sc;

namespace {

// Checks how a recording is personalized from three sides: the size proposed for its dimensions,
// the form that edits the choices, and the call that applies them to a project. The form is filled
// from a TProgramSettings and writes back when save() and saveDontAsk() are called, which is why
// the form test can discard one form and store another into the same settings. The apply test
// skips the form and sets the flags directly. Widgets need the application object created here, so
// the form test asks for it first.
QApplication& application() {
    // The platform plugin is picked while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "sc_editor_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Returned by value, so changes made by one test cannot reach another.
TProgramSettings defaults() {
    TProgramSettings s;
    s.setPersonalizeDefaults("Amy");
    return s;
}

} // namespace

TEST(PersonalizeSize, ProposalsAndTheirListEntries) {
    struct Case {
        int w, h, pw, ph;
        const char* selected;
    };
    // 1280 x 720 gives 80%, 1024 x 576. 1100 x 700 becomes 960 wide, and 700 * 960 / 1100 = 610.9
    // rounds to 611, which matches no preset.
    const Case cases[] = {
        {1100, 700, 960, 611, "Custom"},
        {1280, 720, 1024, 576, "1024x576 - Original Size 80%"},
        {1920, 1080, 1536, 864, "1536x864 - Original Size 80%"},
        {800, 600, 800, 600, "800 x 600 - CD"},
        {640, 480, 640, 480, "640x480 - Original Size"},
        // Beyond the fields' maximum: scaled into it, the aspect kept.
        {4000, 3000, 2000, 1500, "2000x1500 - Original Size 50%"},
        {1200, 4000, 600, 2000, "600x2000 - Original Size 50%"},
    };
    for (const Case& k : cases) {
        int pw = 0, ph = 0;
        proposePersonalizeSize(k.w, k.h, pw, ph);
        EXPECT_EQ(pw, k.pw) << k.w << "x" << k.h;
        EXPECT_EQ(ph, k.ph) << k.w << "x" << k.h;
        EXPECT_LE(std::max(pw, ph), kPersonalizeMaxSide);
        // The list is built from the recorded size, not the proposed one, because its percentages
        // relate to the recording.
        const auto list = personalizeSizeList(k.w, k.h);
        EXPECT_EQ(list[size_t(personalizeSizeIndex(list, pw, ph))].caption, k.selected)
            << k.w << "x" << k.h;
    }
}

TEST(PersonalizeForm, CancelKeepsTheSettingsAndExportStoresThem) {
    application();
    TProgramSettings settings = defaults();
    {
        TBulkActionsForm form(1280, 720, false, settings);
        // The form is never shown, so isVisible() would be false for all its widgets; isHidden()
        // tells what was hidden explicitly.
        EXPECT_TRUE(form.ckDontAskAgain->isHidden());
        EXPECT_EQ(form.edWidth->value(), 1024);
        // The width is locked while a preset is selected; the Custom case below unlocks it.
        EXPECT_FALSE(form.edWidth->isEnabled());
        // Without a character, Auto-Animate and the character parts are off.
        EXPECT_FALSE(form.checkList->item(TBulkActionsForm::kAutoAnimate)->flags() &
                     Qt::ItemIsEnabled);
        EXPECT_TRUE(form.pCharacterIntro->isHidden());
        form.checkList->item(TBulkActionsForm::kCharacter)->setCheckState(Qt::Checked);
        EXPECT_TRUE(form.checkList->item(TBulkActionsForm::kAutoAnimate)->flags() &
                    Qt::ItemIsEnabled);
        EXPECT_FALSE(form.pCharacterIntro->isHidden());
        form.findChild<QCheckBox*>(QStringLiteral("ckCursorsDouble"))->setChecked(true);
        // Cancelled: nothing is saved.
    }
    // The first form was destroyed without save(), so the ticks made in it are lost.
    EXPECT_FALSE(settings.personalizeAddCharacter());
    EXPECT_FALSE(settings.personalizeCursorsDouble());

    TBulkActionsForm form(1100, 700, true, settings);
    EXPECT_FALSE(form.ckDontAskAgain->isHidden());
    EXPECT_EQ(form.cbSize->currentText(), QStringLiteral("Custom"));
    EXPECT_TRUE(form.edWidth->isEnabled());
    form.edWidth->setValue(5000); // refused past the maximum
    EXPECT_EQ(form.edWidth->value(), kPersonalizeMaxSide);
    // The caption must match a list entry exactly, since findText() gives -1 otherwise. Choosing
    // the preset also replaces the 2000 typed before, as size() shows below.
    form.cbSize->setCurrentIndex(form.cbSize->findText(QStringLiteral("800 x 600 - CD")));
    form.checkList->item(TBulkActionsForm::kCharacter)->setCheckState(Qt::Checked);
    // Differs from the name given in defaults(), so the check below proves that the form stored
    // it.
    form.cbCharacterStyle->setCurrentText(QStringLiteral("Joey"));
    form.ckDontAskAgain->setChecked(true);
    form.save();
    form.saveDontAsk();
    EXPECT_TRUE(settings.personalizeAddCharacter());
    EXPECT_EQ(settings.personalizeCharacterName(), "Joey");
    // The setting is the inverse of the ticked box.
    EXPECT_FALSE(settings.showPersonalizeAfterRecording());
    EXPECT_EQ(form.size().width, 800);
    EXPECT_EQ(form.size().height, 600);
    EXPECT_EQ(form.size().anchor, 0);
}

TEST(PersonalizeApply, ResizesTheProjectWhenAsked) {
    test::TempDir dir;
    auto project = test::makeProject(dir.path() / "work");
    ASSERT_TRUE(project->setSize(1280, 720));
    TProgramSettings settings = defaults();
    // Only resizing stays on, so the result of applyPersonalize() depends on it alone.
    settings.setPersonalizeResize(true);
    settings.setPersonalizeWallpaper(false);
    settings.setPersonalizeControls(false);
    EXPECT_TRUE(applyPersonalize(*project, {1024, 576, 0}, settings));
    EXPECT_EQ(project->width(), 1024);
    EXPECT_EQ(project->height(), 576);
    EXPECT_TRUE(project->modified());
    settings.setPersonalizeResize(false);
    // With nothing left to apply the call returns false and ignores the 640 x 480 passed in.
    EXPECT_FALSE(applyPersonalize(*project, {640, 480, 0}, settings));
    EXPECT_EQ(project->width(), 1024);
}
