// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/effect_page.h"

#include "common/ui/check_controls.h"
#include "common/ui/list_box.h"
#include "common/ui/tool_buttons.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "qt_test_app.h"
#include "test_support.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// A movie of `frames` empty frames.
void writeMovie(const fs::path& file, int frames) {
    TKMovie movie;
    movie.setVersion(10);
    movie.setFrameRate(30);
    movie.setSize(100, 100);
    // One show-frame tag makes one frame. At 30 frames a second, 15 frames last 0.50 s and 6 last
    // 0.20 s.
    for (int i = 0; i < frames; ++i)
        movie.addObject(std::make_unique<FCTShowFrame>());
    ASSERT_TRUE(movie.saveToFile(file));
}

struct EffectPageTest : ::testing::Test {
    test::TempDir dir;
    fs::path folder;
    std::unique_ptr<TPopupWindow> host;

    void SetUp() override {
        test::ensureWidgetsApplication();
        folder = dir / "Effects";
        fs::create_directories(folder);
        // The set covers the name rules: "ripple" in two letter cases must merge into one entry,
        // ".SWF" counts as a movie, "plain" lacks the percent sign and the note has the wrong
        // extension.
        writeMovie(folder / "ripple%Green.swf", 15);
        writeMovie(folder / "RIPPLE%Red.swf", 6);
        writeMovie(folder / "glow%Yellow.SWF", 3);
        writeMovie(folder / "plain.swf", 3);
        test::writeFile(folder / "note%Red.txt", std::vector<uint8_t>{1});
        host = std::make_unique<TPopupWindow>(nullptr);
    }
    // Frees the shared page while the popup it was shown in still exists, as members are destroyed
    // after TearDown.
    void TearDown() override { TEffectFrame::freeInstance(); }
};

TEST_F(EffectPageTest, OnlyMoviesWithAPercentAreOfferedAfterNone) {
    EXPECT_EQ(effectNamesIn(folder), (std::vector<std::string>{"(none)", "glow", "ripple"}));
    // A folder that does not exist gives the same list as one without effects, not an error.
    EXPECT_EQ(effectNamesIn(dir / "missing"), (std::vector<std::string>{"(none)"}));
}

TEST(EffectValue, NamesAndColoursRoundTrip) {
    EXPECT_EQ(effectValue("ripple", TColor(0x0000FF)), "ripple%Red");
    EXPECT_EQ(effectValue("(none)", TColor(0x0000FF)), "(none)");
    struct Case {
        const char* value;
        const char* name;
        TColor colour;
    };
    // The name comes back in lower case. An unknown colour keeps the name and falls back to green,
    // 0x008000; a value without a percent sign counts as no effect at all.
    const Case cases[] = {{"Ripple%Yellow", "ripple", TColor(0x00FFFF)},
                          {"glow%Nonsense", "glow", TColor(0x008000)},
                          {"(none)", "(none)", TColor(0x008000)},
                          {"ripple", "(none)", TColor(0x008000)}};
    for (const Case& c : cases) {
        std::string name;
        // Both outputs are fresh in each round, so a value left from the case before cannot pass
        // the check.
        TColor colour;
        parseEffectValue(c.value, name, colour);
        EXPECT_EQ(name, c.name) << c.value;
        EXPECT_EQ(colour, c.colour) << c.value;
    }
}

TEST_F(EffectPageTest, PageSelectsTheValueAndShowsTheMoviesLength) {
    TEffectFrame* page = TEffectFrame::showInPopup(*host, "ripple%Red", "Apply here", true, folder);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lbEffects->count(), 3);
    EXPECT_EQ(page->lbEffects->currentItem()->text(), "ripple");
    EXPECT_TRUE(page->swatches[1]->down());
    EXPECT_TRUE(page->ckLoop->checked());
    EXPECT_EQ(page->ckApplyAll->caption(), "Apply here");
    EXPECT_EQ(page->value(), "ripple%Red");
    // 6 frames at 30 a second. The green ripple would show 0.50 s, so this also proves that the
    // movie of the selected colour is measured.
    EXPECT_EQ(page->lbDuration->text(), "0.20 s");
    EXPECT_TRUE(page->swatches[0]->isVisibleTo(page));

    // Row 0 is "(none)", which has neither a colour nor a loop, so those controls give way to the
    // no-effect label.
    page->lbEffects->setCurrentRow(0);
    EXPECT_EQ(page->value(), "(none)");
    EXPECT_FALSE(page->swatches[0]->isVisibleTo(page));
    EXPECT_FALSE(page->ckLoop->isVisibleTo(page));
    EXPECT_TRUE(page->lbNoEffect->isVisibleTo(page));
}

} // namespace
} // namespace sc
