// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/font_pages.h"

#include "common/program_settings.h"
#include "common/rich_text.h"
#include "editor/font_apply_all.h"
#include "editor/ui/text_editor_frame.h"
#include "model/project.h"
#include "objects/balloon.h"
#include "objects_test_support.h"
#include "project_test_support.h"
#include "settings_guard.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks the font pages by driving real widgets through their accessors and reading their state
// back, so a widget application has to exist before a page is built. Plain helpers, such as the
// size table and the name filter, are called directly. The EditorFrame fixture adds a scene with a
// balloon in editing state, and its tests parse the text the balloon holds instead of trusting the
// frame's own controls. The last test runs a font change over a whole project in a temporary
// folder.
TEST(FontSizePage, StartsAtTheSizeOrTheOneBelowIt) {
    struct Case {
        int size;
        int position;
    };
    // A size between two table entries takes the lower one: 13 gives 5, the position of 12. Sizes
    // above 72 do not stop at the last position: 73 and 200 both give 6, the position of 14.
    for (const Case c : {Case{8, 1}, Case{1, 1}, Case{12, 5}, Case{13, 5}, Case{14, 6},
                         Case{40, 14}, Case{72, 16}, Case{73, 6}, Case{200, 6}}) {
        EXPECT_EQ(fontSizePosition(c.size), c.position) << c.size;
    }
}

TEST(FontSizePage, EachMoveCallsBackWithTheTablesSize) {
    test::ensureWidgetsApplication();
    std::vector<int> chosen;
    TFontSizeFrame page(TEditorFrame::captionSize(QStringLiteral("--")),
                        [&](int size) { chosen.push_back(size); });
    EXPECT_EQ(page.trackBar()->value(), 1) << "a caption that is no number opens at 8";
    EXPECT_TRUE(chosen.empty()) << "opening chooses nothing";
    page.trackBar()->setValue(16);
    page.trackBar()->setValue(7);
    // The two moves arrive in order, one call each, as sizes and not as slider positions: 16
    // stands for 72 and 7 for 16.
    EXPECT_EQ(chosen, (std::vector<int>{72, 16}));
}

TEST(FontSelector, TheSearchKeepsNamesContainingItInAnyCase) {
    const QStringList names = {QStringLiteral("Arial"), QStringLiteral("Marigold"),
                               QStringLiteral("Verdana"), QStringLiteral("SCARIEST")};
    // "ari" begins Arial, sits inside Marigold and is in capitals in SCARIEST, while Verdana lacks
    // it. The matches keep the order of the input.
    EXPECT_EQ(filterFontNames(names, QStringLiteral("ari")),
              (QStringList{QStringLiteral("Arial"), QStringLiteral("Marigold"),
                           QStringLiteral("SCARIEST")}));
    EXPECT_EQ(filterFontNames(names, QString()), names);
    // The word "search" counts as no filter, like the empty string above. Taken literally it would
    // match none of the four names and empty the list.
    EXPECT_EQ(filterFontNames(names, QStringLiteral("search")), names);
}

TEST(FontSelector, AClickChoosesAndAsksToClose) {
    test::ensureWidgetsApplication();
    TFontSelectorFrame page(QStringLiteral("Verdana"), QStringLiteral("preview"));
    int closes = 0;
    QObject::connect(&page, &TFontSelectorFrame::closeRequested, [&] { ++closes; });
    // item(0) is null for an empty list, so the test has to stop here before the next line uses
    // it.
    ASSERT_GT(page.list()->count(), 0);
    const QString first = page.list()->item(0)->text();
    page.choose(first);
    EXPECT_TRUE(page.chosen());
    EXPECT_EQ(page.chosenFont(), first);
    EXPECT_EQ(closes, 1);
}

TEST(ApplyAllPage, NeedsOneFontToggleAndShowsWhatItApplies) {
    test::ensureWidgetsApplication();
    TFAAFrame page(QStringLiteral("Apply to all balloons"), QStringLiteral("Verdana"), 14, 3,
                   TColor(0x0000FF));
    // Starts at 1: toggle 0 keeps the state it opened with, and "Ok" must be disabled whatever
    // that state is.
    for (int i = 1; i < 5; ++i)
        page.toggle(i)->setChecked(false);
    EXPECT_FALSE(page.okButton()->isEnabled());
    page.toggle(4)->setChecked(true);
    EXPECT_TRUE(page.okButton()->isEnabled()) << "the colour alone is enough";
    page.toggle(3)->setChecked(true);
    page.toggle(1)->setChecked(true);
    // Toggles 1, 3 and 4 are on and 2 is off. The text names the font and its style but neither
    // the size 14 nor the colour.
    EXPECT_EQ(page.info(), QStringLiteral("Verdana, Bold-Italic"));
    EXPECT_EQ(fontStyleText(0), QStringLiteral("Regular"));
    // The style is a set of bits: 3 gave Bold-Italic above and 5 gives Bold-Underline, so 1 is
    // bold, 2 italic and 4 underline.
    EXPECT_EQ(fontStyleText(5), QStringLiteral("Bold-Underline"));
}

// ---- the in-place editor's tool strip ----------------------------------------------------

struct EditorFrame : test::SceneFixture {
    void SetUp() override {
        test::ensureWidgetsApplication();
        test::SceneFixture::SetUp();
        programSettings().setInPlaceTextEditor(true);
        programSettings().setAutoTextSize(false);
        programSettings().setAutoTextTime(false);
        balloon = TKBase::construct<TKBalloon>(*slide);
        balloon->setBounds({100, 100, 300, 200});
        // The text starts regular and centred, so bold letters or a left alignment seen later must
        // come from the frame's buttons.
        balloon->setText(buildRTFFromText("Hello there", "Verdana", 14, 0, kRtfAlignCenter, TColor{}));
        balloon->setEditing(true);
    }
    // Built with the fixture, before SetUp changes any setting, and destroyed after the test body.
    test::ProgramSettingsGuard settingsGuard;
    // The frames take the host by reference. As a fixture member it outlives the frame each test
    // builds on its stack.
    TKTextEditHost host;
    TKBalloon* balloon = nullptr;
};

TEST_F(EditorFrame, StyleButtonsFormatTheWholeTextWithoutASelection) {
    TEditorFrame frame(*balloon, host, nullptr, nullptr);
    EXPECT_EQ(frame.pfFontSize->caption(), QStringLiteral("14"));
    frame.BoldButton->click();
    frame.alignButtons[0]->click();
    TRTFText stored;
    stored.setRTF(balloon->text());
    EXPECT_EQ(stored.charFormatAt(0).fontWeight(), QFont::Bold);
    // Index 10 is the last letter of "Hello there", so together with index 0 this covers both ends
    // of the text.
    EXPECT_EQ(stored.charFormatAt(10).fontWeight(), QFont::Bold);
    EXPECT_TRUE(stored.document().firstBlock().blockFormat().alignment() & Qt::AlignLeft);
}

TEST_F(EditorFrame, KeysTypeAndEscapeCancels) {
    const std::string before = balloon->text();
    TEditorFrame frame(*balloon, host, nullptr, nullptr);
    // The key code and the text differ on purpose: the "!" is what gets typed, not an "a". Return
    // comes as a lone "\r" and is read back as "\r\n".
    frame.handleKey(Qt::Key_A, {}, QStringLiteral("!"));
    frame.handleKey(Qt::Key_Return, {}, QStringLiteral("\r"));
    frame.handleKey(Qt::Key_B, {}, QStringLiteral("b"));
    EXPECT_EQ(getRTFPlainText(balloon->text()), "Hello there!\r\nb");
    // Ctrl+B also carries a text, the control character 2. It has to act as the shortcut for bold
    // and not be typed.
    frame.handleKey(Qt::Key_B, Qt::ControlModifier, QString(QChar(2)));
    EXPECT_TRUE(frame.BoldButton->isChecked());
    frame.handleKey(Qt::Key_Escape, {}, QString());
    EXPECT_FALSE(balloon->editing());
    // The typed text had already reached the balloon, as the check before Ctrl+B shows, so Escape
    // has to put the old text back and not merely drop unsaved input.
    EXPECT_EQ(balloon->text(), before);
}

} // namespace
} // namespace sc

namespace sc {
namespace {

TEST(ApplyAllRun, TheProgressWindowRunsItOverEveryScene) {
    test::ensureWidgetsApplication();
    test::TempDir dir;
    auto project = test::makeProject(dir / "work");
    std::vector<TKBalloon*> balloons;
    for (int s = 0; s < 2; ++s) {
        TKSlide* slide = project->addScene();
        auto* b = TKBase::construct<TKBalloon>(*slide);
        b->setText(buildRTFFromText("Some text", "Verdana", 12, 0, kRtfAlignLeft, TColor{}));
        balloons.push_back(b);
    }
    TKFontApplyAll font;
    font.size = 24;
    // With name, colour and automatic size switched off, the size of 24 is the change the checks
    // below look for.
    font.setName = false;
    font.setColour = false;
    font.autoSize = false;
    runFontApplyAll(*balloons[0], font, QStringLiteral("Apply to all balloons"));
    TRTFText other;
    other.setRTF(balloons[1]->text());
    EXPECT_EQ(other.charFormatAt(0).fontPointSize(), 24);
    TRTFText target;
    target.setRTF(balloons[0]->text());
    // The balloon the run is started from is left alone and still has 12, while the one in the
    // other scene went to 24.
    EXPECT_EQ(target.charFormatAt(0).fontPointSize(), 12);
}

} // namespace
} // namespace sc
