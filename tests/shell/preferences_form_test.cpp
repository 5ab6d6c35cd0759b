// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preferences_form.h"
#include "shell_test_app.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks that the preferences dialog shows the stored settings when built and writes its controls
// back through store(). Most tests prepare the shared settings object, build a form on it, change
// controls and compare the settings after storing. A form reads its values at construction, so
// settings have to be set before form() is called. Being a fixture member, the settings object
// outlives the forms made inside a test.
class Preferences : public ::testing::Test {
protected:
    // The application must exist before any widget is built. The values set here differ from those
    // typed later, so a kept value can be told from a stored one.
    void SetUp() override {
        test::shellTestApp();
        settings.setGridSize(12);
        settings.setDefaultFontSize(14);
        (void)settings.setTtsVoice("english");
        settings.setTtsVolume(40);
    }
    // An empty voice list stands for a machine without speech voices; the language list is the
    // same for each form.
    std::unique_ptr<TConfigForm> form(std::vector<std::string> voices = {"english", "german"}) {
        return std::make_unique<TConfigForm>(settings, std::move(voices),
                                             std::vector<std::string>{"en_US"});
    }
    TProgramSettings settings;
};

TEST_F(Preferences, TypedSizesAreReadAsTheDialogRules) {
    struct Case {
        const char* grid;
        const char* font;
        int gridAfter, fontAfter;
    };
    // A grid of 2 is raised to 3, and "03" is read as 3. Empty or unreadable text leaves the grid
    // at 12, while the font size becomes 10 and not the 14 stored before.
    const Case cases[] = {
        {"2", "9", 3, 9},   {"", "", 12, 10},    {"16", "36", 16, 36},
        {"x", "y", 12, 10}, {"03", "78", 3, 78},
    };
    for (const Case& c : cases) {
        auto f = form();
        f->gridSizeBox()->setEditText(QString::fromLatin1(c.grid));
        f->fontSizeBox()->setEditText(QString::fromLatin1(c.font));
        f->store();
        EXPECT_EQ(settings.gridSize(), c.gridAfter) << c.grid;
        EXPECT_EQ(settings.defaultFontSize(), c.fontAfter) << c.font;
        // Puts the starting values back so that no case depends on the one before it.
        settings.setGridSize(12);
        settings.setDefaultFontSize(14);
    }
    // A stored size that is no list item is shown typed.
    settings.setGridSize(13);
    EXPECT_EQ(form()->gridSizeBox()->currentText(), QStringLiteral("13"));
}

TEST_F(Preferences, AnUnlistedReadingSpeedChecksNoProfile) {
    // No profile has this speed, so storing with no button checked must keep 250 and not fall back
    // to a profile's speed.
    settings.setReaderWordsPerMinute(250);
    auto f = form();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(f->readerButton(i)->isChecked()) << i;
    EXPECT_EQ(f->wordsPerMinuteLabel()->text(), QStringLiteral("250 words per minute"));
    f->store();
    EXPECT_EQ(settings.readerWordsPerMinute(), 250);
    f->readerButton(2)->click();
    EXPECT_EQ(f->wordsPerMinuteLabel()->text(), QStringLiteral("300 words per minute"));
    f->store();
    EXPECT_EQ(settings.readerWordsPerMinute(), 300);
}

TEST_F(Preferences, WithoutVoicesTheSpeechSettingsStay) {
    auto none = form({});
    EXPECT_FALSE(none->voiceBox()->isEnabled());
    EXPECT_FALSE(none->volumeBar()->isEnabled());
    // A disabled slider still accepts a value set from code, so this shows that store() passes
    // over the volume when there are no voices.
    none->volumeBar()->setValue(90);
    none->store();
    EXPECT_EQ(settings.ttsVoice(), "english");
    EXPECT_EQ(settings.ttsVolume(), 40);

    // A stored voice that is not installed shows the first one.
    (void)settings.setTtsVoice("gone");
    auto f = form();
    EXPECT_EQ(f->voiceBox()->currentText(), QStringLiteral("english"));
    f->voiceBox()->setCurrentIndex(1);
    f->volumeBar()->setValue(75);
    f->store();
    EXPECT_EQ(settings.ttsVoice(), "german");
    EXPECT_EQ(settings.ttsVolume(), 75);
}

TEST_F(Preferences, ConfirmationBoxesShowTheQuestionsAskedAndStoreThemInverted) {
    settings.setDontAsk(DontAsk::DeleteScene, true);
    settings.setDontAsk(DontAsk::MergeScenes, false);
    auto f = form();
    ASSERT_EQ(f->questionBoxes().size(), 16u);
    // A checked box means the question is asked, the opposite of the stored flag: DeleteScene
    // starts with the flag true, so its box starts unchecked. Each box is compared before it is
    // changed, and the two changed boxes must flip their flags on storing.
    for (const auto& [box, question] : f->questionBoxes()) {
        EXPECT_EQ(box->isChecked(), !settings.dontAsk(question)) << box->text().toStdString();
        if (question == DontAsk::DeleteScene)
            box->setChecked(true);
        if (question == DontAsk::MergeScenes)
            box->setChecked(false);
    }
    f->store();
    EXPECT_FALSE(settings.dontAsk(DontAsk::DeleteScene));
    EXPECT_TRUE(settings.dontAsk(DontAsk::MergeScenes));
}

TEST_F(Preferences, OpensOnThePageUsedLastInTheRun) {
    // Each form() here is a temporary destroyed at the end of its statement, so the page has to be
    // remembered outside the form.
    form()->selectPage(3);
    EXPECT_EQ(form()->currentPage(), 3);
    // Also leaves the first page remembered for forms opened later in the same run.
    form()->selectPage(0);
    EXPECT_EQ(form()->currentPage(), 0);
}

TEST_F(Preferences, StyleListsNameTheStyleFolders) {
    test::TempDir dir;
    // The list is sorted and gives names a capital first letter, though "x" stays as it is. The
    // Glyphs folder and the plain file are left out, and passing true puts "Custom" at the end.
    for (const char* name : {"modern", "Glyphs", "classic", "x"})
        std::filesystem::create_directories(dir / name);
    test::writeFile(dir / "file.txt", {});
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(
        fillStyleList(folder, false),
        (QStringList{QStringLiteral("Classic"), QStringLiteral("Modern"), QStringLiteral("x")}));
    EXPECT_EQ(fillStyleList(folder, true).last(), QStringLiteral("Custom"));
}

} // namespace
} // namespace sc
