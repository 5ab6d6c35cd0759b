// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/style_list_page.h"

#include "../objects/objects_test_support.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/list_box.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "model/object_base.h"
#include "objects/balloon.h"
#include "qt_test_app.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

void ensureApplication() {
    test::ensureWidgetsApplication();
}

// The lowest byte of a TColor is red and the highest is blue, so 0x00FFFF is red plus green, and
// 0x800000 below is a half-strength blue.
constexpr TColor kYellow{0x00FFFF};
constexpr TColor kNavy{0x800000};

void makeFolder(const fs::path& folder) {
    fs::create_directories(folder);
}

// A styled object with a glyph, as notes and buttons plug into the page.
class GlyphTarget final : public TLStyleTarget {
public:
    // Keeps only a reference to the object, which must outlive the target.
    GlyphTarget(TKBase& object, fs::path folder) : m_object(object), m_folder(std::move(folder)) {}
    TKBase& object() override { return m_object; }
    QString applyAllCaption() const override { return QStringLiteral("Apply to all notes"); }
    std::string style() const override { return m_style; }
    void applyStyle(const std::string& s) override { m_style = s; }
    TColor color() const override { return colour; }
    void applyColor(TColor c) override { colour = c; }
    // The colour folders lie directly under the style here, while the balloon folders of the
    // fixture have a shape level in between.
    fs::path colourFolder(const std::string& s) const override { return m_folder / s; }
    bool hasGlyph() const override { return true; }
    std::string glyph() const override { return glyphName; }
    void applyGlyph(const std::string& name) override { glyphName = name; }

    std::string m_style;
    // Red has no folder in the glyph test, so the page has to replace it there.
    TColor colour = clRed;
    // Written in mixed case although the page lists glyphs in lower case, so finding the current
    // row depends on a comparison that ignores case.
    std::string glyphName = "Arrow Glyph Right";

private:
    TKBase& m_object;
    fs::path m_folder;
};

class PlainObject : public TKBase {
public:
    explicit PlainObject(TKObjectScene& scene) : TKBase(scene) { setKind(kKindShape); }
};

// A balloon folder of two skin styles with colour folders (one folder is
// no colour), a style without colours and a "transparent" one.
struct StyleListPageTest : test::SceneFixture {
    // The fixture does not delete this balloon or the page below; the page is the single TLFrame
    // instance and is released through freeInstance().
    TKBalloon* balloon = nullptr;
    std::unique_ptr<TPopupWindow> host;
    TProgramSettings savedSettings;
    TLFrame* page = nullptr;

    // The application comes first, before anything that may need Qt. The program settings are
    // copied because the custom controls write to the global ones.
    void SetUp() override {
        ensureApplication();
        test::SceneFixture::SetUp();
        savedSettings = programSettings();
        // The tree is style, then shape, then colour. Both shapes get the same folders, so
        // changing the shape does not change the expected colours.
        for (const char* shape : {"ellipse", "rectangle"}) {
            for (const char* colour : {"Yellow", "White", "SkyBlue"}) {
                const fs::path folder = balloons / "Classic" / shape / colour;
                // Only the Classic style gets a picture; for the others the page is tested with
                // folders alone.
                test::savePng(test::handSkin(150, 120, 0xFFFFFF00, 30, 30, 30, 30),
                              folder / "Classic315.png");
            }
            makeFolder(balloons / "Glossy" / shape / "White");
            makeFolder(balloons / "Glossy" / shape / "Red");
            makeFolder(balloons / "Glossy" / shape / "Not a colour");
            // This style has its shape folders, but nothing inside them that could name a colour.
            makeFolder(balloons / "Plain" / shape);
            // Has a colour folder on purpose: the page must still offer no colours for this style.
            makeFolder(balloons / "Transparent" / shape / "White");
        }
        balloon = TKBase::construct<TKBalloon>(*slide);
        balloon->setText(
            buildRTFFromText("Styled words", "Verdana", 12, 0, kRtfAlignCenter, clBlack));
        balloon->setShape("ellipse");
        balloon->setStyle("Classic");
        balloon->setColor(clWhite);
        host = std::make_unique<TPopupWindow>(nullptr);
    }
    void TearDown() override {
        // The page sits in host, so it is released while that popup still exists; host itself goes
        // later with the fixture.
        TLFrame::freeInstance();
        programSettings() = savedSettings;
    }
    void open() { page = TLFrame::showFor(*host, *balloon, balloon->style(), balloons); }
    // Gives -1 for a name that is not listed. The names are in lower case and the search heeds
    // case, so "Glossy" would not be found. The page must be open.
    int row(const QString& name) const { return int(page->styleNames().indexOf(name)); }
};

TEST_F(StyleListPageTest, ListsTheStyleFoldersThenCustomAndSelectsTheCurrentOne) {
    open();
    ASSERT_EQ(TLFrame::instance(), page);
    // Names come out in lower case and sorted, with "custom" added at the end although no such
    // folder exists.
    EXPECT_EQ(page->styleNames(),
              QStringList({"classic", "glossy", "plain", "transparent", "custom"}));
    EXPECT_EQ(page->listBox->currentRow(), 0);
    // Five rows, one for each style above, plus 4 pixels for the list box beyond its rows.
    EXPECT_EQ(page->listBox->height(), TLFrame::kRowHeight * 5 + 4);
    EXPECT_EQ(page->ckApplyAll->caption(), QStringLiteral("Apply to all balloons"));
    // The colours of the style and shape, in folder order; the balloon's own
    // is pressed and nothing changed.
    EXPECT_EQ(page->colourChoices(), (std::vector<TColor>{TColor(0xF0CAA6), clWhite, kYellow}));
    // White is the second of the three colours, hence index 1.
    EXPECT_EQ(page->pressedColour(), 1);
    EXPECT_EQ(balloon->color(), clWhite);
    EXPECT_TRUE(page->btEllipse->down());
    // Rounded corners are offered for the rectangle only, and this balloon is an ellipse.
    EXPECT_FALSE(page->ckCustomRoundRect->isVisibleTo(page));
    EXPECT_FALSE(page->pCustom->isVisibleTo(page));
    EXPECT_TRUE(page->pColor->isVisibleTo(page));
    // The page fills its popup, the panel below the list.
    EXPECT_EQ(host->size(), page->size() + QSize(4, 4));
    // The bottom() of a QRect is its last row, so 1 is added to get past it, then a gap of 3. A
    // list at y 0 with a height of 104 has its bottom at 103, and the panel starts at 107.
    EXPECT_EQ(page->panel->y(), page->listBox->geometry().bottom() + 1 + 3);
    EXPECT_EQ(page->height(), page->panel->geometry().bottom() + 1);
}

TEST_F(StyleListPageTest, CustomShowsItsSettingsAndOtherStylesTheColourRow) {
    open();
    page->clickStyle(row("custom"));
    EXPECT_TRUE(balloon->isCustomStyle());
    EXPECT_TRUE(page->pCustom->isVisibleTo(page));
    EXPECT_FALSE(page->pColor->isVisibleTo(page));
    EXPECT_TRUE(page->colourChoices().empty());
    // The popup has to follow when the page changes its height, with the same 4 pixels to spare.
    EXPECT_EQ(host->size(), page->size() + QSize(4, 4));
    // Remembered so that the shrinking of the page can be checked once the smaller colour row
    // takes the place of the custom settings.
    const int customHeight = page->height();

    page->clickStyle(row("classic"));
    EXPECT_EQ(balloon->style(), "classic");
    EXPECT_FALSE(page->pCustom->isVisibleTo(page));
    EXPECT_TRUE(page->pColor->isVisibleTo(page));
    EXPECT_EQ(page->colourChoices().size(), 3u);
    EXPECT_LT(page->height(), customHeight);
}

TEST_F(StyleListPageTest, ColourOfTheNewStyleAndClicksThatChangeNothing) {
    open();
    // White is a colour of Glossy: kept; the folder that is no colour is
    // left out of the row.
    page->clickStyle(row("glossy"));
    // The folder without a colour would sort first, so a page that kept it would also move the
    // positions of red and white.
    EXPECT_EQ(page->colourChoices(), (std::vector<TColor>{clRed, clWhite}));
    EXPECT_EQ(balloon->color(), clWhite);
    // Clicking the applied style again does nothing.
    balloon->setColor(kYellow);
    page->clickStyle(row("glossy"));
    // Yellow is not a colour of Glossy, so its survival shows that the click was ignored and not
    // applied a second time.
    EXPECT_EQ(balloon->color(), kYellow);
    // Yellow is no colour of Glossy: a new style gets the first colour.
    page->clickStyle(row("classic"));
    // Classic has yellow and keeps it, so the balloon arrives here still yellow. Glossy offers
    // only red and white, and the colour falls back to position 0, which is red.
    page->clickStyle(row("glossy"));
    EXPECT_EQ(balloon->color(), clRed);
    EXPECT_EQ(page->pressedColour(), 0);
    // A colour button applies its colour.
    page->clickColour(1);
    EXPECT_EQ(balloon->color(), clWhite);
    EXPECT_EQ(page->pressedColour(), 1);
}

TEST_F(StyleListPageTest, StylesWithoutColoursLeaveTheColourAlone) {
    open();
    // The two styles have no colours for different reasons: "transparent" has a colour folder that
    // is not offered, and "plain" has none at all.
    for (const char* style : {"transparent", "plain"}) {
        page->clickStyle(row(style));
        EXPECT_EQ(balloon->style(), style);
        EXPECT_TRUE(page->colourChoices().empty()) << style;
        EXPECT_EQ(balloon->color(), clWhite) << style;
    }
}

TEST_F(StyleListPageTest, StyleNotInTheListSelectsNothing) {
    balloon->setStyle("Vanished");
    open();
    // No row is selected, and opening must not choose one, since that would overwrite the style of
    // the balloon.
    EXPECT_EQ(page->listBox->currentRow(), -1);
    EXPECT_EQ(balloon->style(), "Vanished");
    page->clickStyle(row("glossy"));
    EXPECT_EQ(balloon->style(), "glossy");
}

// Each control is set first and its handler is then called by hand. Every custom value has to
// arrive in two places: the balloon and the program settings, which keep the last used values.
TEST_F(StyleListPageTest, ShapeAndCustomControlsEditTheBalloonAndTheLastUsedValues) {
    open();
    page->clickStyle(row("custom"));
    page->btRectangle->setDown(true);
    page->onBtRectangleClick();
    EXPECT_EQ(balloon->shape(), "rectangle");
    EXPECT_TRUE(page->ckCustomRoundRect->isVisibleTo(page));

    page->cpCustomBodyColor->setSelectedColor(clLime);
    page->onCustomBodyColorSelected();
    page->cpCustomBorderColor->setSelectedColor(kNavy);
    page->onCustomBorderColorSelected();
    // The new width reaches the handler through this argument; the gauge itself is not moved.
    int width = 2;
    page->onCustomBorderWidthChange(width);
    page->ckCustomBevel->setChecked(false);
    page->onCustomBevelClick();
    page->ckCustomShadow->setChecked(false);
    page->onCustomShadowClick();
    page->ckCustomRoundRect->setChecked(false);
    page->onCustomRoundRectClick();

    EXPECT_EQ(balloon->customBodyColor(), clLime);
    EXPECT_EQ(balloon->customBorderColor(), kNavy);
    EXPECT_EQ(balloon->customBorderWidth(), 2);
    EXPECT_FALSE(balloon->customBevel());
    EXPECT_FALSE(balloon->customShadow());
    EXPECT_FALSE(balloon->customRoundedCorners());
    // A reference to the live settings, so it shows what the handlers above have written.
    const TProgramSettings& s = programSettings();
    EXPECT_EQ(TColor(s.balloonCustomColour()), clLime);
    EXPECT_EQ(TColor(s.balloonCustomBorderColour()), kNavy);
    EXPECT_EQ(s.balloonCustomBorderWidth(), 2);
    EXPECT_FALSE(s.balloonCustomBevel());
    EXPECT_FALSE(s.balloonCustomShadow());
    EXPECT_FALSE(s.balloonCustomRoundRect());

    page->btEllipse->setDown(true);
    page->onBtEllipseClick();
    EXPECT_EQ(balloon->shape(), "ellipse");
    EXPECT_FALSE(page->ckCustomRoundRect->isVisibleTo(page));
}

TEST_F(StyleListPageTest, OpeningReadsTheCustomSettingsOfTheBalloon) {
    // The three values are set before open(), because the page takes them over while loading.
    balloon->setShape("rectangle");
    balloon->setCustomBorderWidth(1);
    balloon->setCustomBevel(false);
    open();
    EXPECT_EQ(page->gpCustomBorderWidth->position(), 1);
    EXPECT_FALSE(page->ckCustomBevel->checked());
    // Asks about the box alone and not about its parents, because the style is still Classic and
    // the custom settings as a whole are not shown.
    EXPECT_FALSE(page->ckCustomRoundRect->isHidden());
    EXPECT_TRUE(page->btRectangle->down());
}

TEST_F(StyleListPageTest, GlyphsOfNotesAndButtons) {
    const fs::path notes = dir / "Notes";
    makeFolder(notes / "Classic" / "Yellow");
    // Lies beside the style folder, so the page has to tell the two apart by name.
    makeFolder(notes / "Glyphs");
    // The last two must be left out of the glyph list: a focus picture is no glyph of its own, and
    // the text file is no picture. One byte of content is enough, as only the names are checked.
    for (const char* file : {"Arrow Glyph Right.png", "Arrow Glyph Left.png", "Star.png",
                             "Star focus.png", "readme.txt"})
        test::writeFile(notes / "Glyphs" / file, std::vector<uint8_t>{1});
    auto* object = TKBase::construct<PlainObject>(*slide);
    auto target = std::make_unique<GlyphTarget>(*object, notes);
    // Taken before the target is moved into the page, which owns it from then on; the pointer is
    // valid only as long as the page keeps the target.
    GlyphTarget* t = target.get();
    page = TLFrame::showFor(*host, std::move(target), "classic", notes);

    // The glyph folder is no style; the glyphs are listed by their first word.
    EXPECT_EQ(page->styleNames(), QStringList({"classic"}));
    EXPECT_EQ(page->ckApplyAll->caption(), QStringLiteral("Apply to all notes"));
    EXPECT_FALSE(page->pShape->isVisibleTo(page));
    EXPECT_FALSE(page->pCustom->isVisibleTo(page));
    ASSERT_TRUE(page->pGlyph->isVisibleTo(page));
    // These are the full names without the extension, sorted after the "(none)" entry, which
    // stands at position 0.
    EXPECT_EQ(page->glyphNames(), (std::vector<std::string>{"(none)", "arrow glyph left",
                                                            "arrow glyph right", "star"}));
    ASSERT_EQ(page->listBoxGlyph->count(), 4);
    // Rows 1 and 2 come from two names that begin with "arrow", so the row number tells the glyphs
    // apart and the shown word does not.
    EXPECT_EQ(page->listBoxGlyph->item(1)->text(), QStringLiteral("arrow"));
    EXPECT_EQ(page->listBoxGlyph->item(3)->text(), QStringLiteral("star"));
    EXPECT_EQ(page->listBoxGlyph->currentRow(), 2);
    EXPECT_EQ(page->listBoxGlyph->height(), TLFrame::kRowHeight * 4 + 4);

    // Opening applied the selected style and, its colour missing, the first
    // colour of the style.
    EXPECT_EQ(t->style(), "classic");
    EXPECT_EQ(t->colour, kYellow);

    // Applies the full listed name of row 1 and not the single word shown there.
    page->clickGlyph(1);
    EXPECT_EQ(t->glyphName, "arrow glyph left");
    page->clickGlyph(0);
    // Removing the glyph hands the target the "(none)" entry as a name, not an empty string.
    EXPECT_EQ(t->glyphName, "(none)");
}

TEST_F(StyleListPageTest, FolderNamesAreFoundInAnyCase) {
    // The balloon names its style and shape in another case than the folders.
    balloon->setStyle("GLOSSY");
    // The folder is called "ellipse", so where file names heed case a path built straight from the
    // shape would find no colours.
    balloon->setShape("Ellipse");
    open();
    EXPECT_EQ(page->listBox->currentRow(), row("glossy"));
    EXPECT_EQ(page->colourChoices(), (std::vector<TColor>{clRed, clWhite}));
}

TEST_F(StyleListPageTest, Screenshot) {
    open();
    // Shown first so that the popup and its page are laid out before the picture is taken.
    host->show();
    const QImage shot = host->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    test::TempDir out;
    const fs::path file = out / "style_list_page.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
    // Called while the temporary folder still exists, since the picture lies in it.
    test::keepArtifact(file, "style_list_page.png");
}

} // namespace
} // namespace sc
