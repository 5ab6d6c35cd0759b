// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/control_paint.h"
#include "common/ui/dialog_style.h"
#include "common/ui/list_box.h"
#include "common/ui/popup_button.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/toolbar.h"
#include "common/ui/translator.h"
#include "qt_app.h"
#include "test_support.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// ---- Check box, radio button, flat button ------------------------------------

TEST(CheckControls, CheckBoxTogglesOnThePress) {
    // The box is never shown, since QTest delivers its events to the widget directly, but Qt still
    // needs the application object before a widget can be made.
    test::application();
    TKCheckbox box;
    EXPECT_EQ(box.caption(), QStringLiteral("My Checkbox"));
    EXPECT_EQ(box.size(), QSize(120, 18));
    QSignalSpy clicked(&box, &TKCheckbox::clicked);
    QTest::mousePress(&box, Qt::LeftButton);
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseRelease(&box, Qt::LeftButton);
    // The count stays at 1 because the press has already toggled and reported; the release adds
    // nothing.
    EXPECT_EQ(clicked.count(), 1);
    // The right button toggles the box just as the left one does.
    QTest::mousePress(&box, Qt::RightButton);
    EXPECT_FALSE(box.checked());
}

TEST(CheckControls, RadioButtonsFormOneGroupPerParent) {
    test::application();
    QWidget panelA, panelB;
    // The buttons belong to their panels, which delete them at the end of the test.
    auto* a1 = new TKRadioButton(&panelA);
    auto* a2 = new TKRadioButton(&panelA);
    auto* b1 = new TKRadioButton(&panelB);
    b1->setChecked(true);
    QSignalSpy clicked(a1, &TKRadioButton::clicked);
    QTest::mousePress(a1, Qt::LeftButton);
    QTest::mousePress(a1, Qt::LeftButton);
    // Pressing a radio button that is already checked leaves it checked but still reports a click.
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_TRUE(a1->checked());
    a2->setChecked(true);
    EXPECT_FALSE(a1->checked());
    // Checking a button clears its siblings under the same parent, and the button in the other
    // panel keeps its state.
    EXPECT_TRUE(b1->checked());
}

TEST(CheckControls, FlatButtonClicksOnReleaseOverIt) {
    test::application();
    TKFlatButton button;
    // The size is fixed so that (10, 10) is surely inside the button and (200, 10) outside.
    button.resize(78, 25);
    QSignalSpy clicked(&button, &TKFlatButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button.isPressed());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 10));
    // Letting go outside the button cancels the click, so the count does not change.
    EXPECT_EQ(clicked.count(), 1);

    const QColor face(240, 240, 240);
    // Lightening goes part of the way to 255: 240 + 40 % of 15 = 246. Darkening scales down
    // instead: 240 * 0.8 = 192.
    EXPECT_EQ(lightenedPercent(face, 40), QColor(246, 246, 246));
    EXPECT_EQ(darkenedPercent(face, 20), QColor(192, 192, 192));
    // Results are rounded and not cut: 10 * 0.98 = 9.8 gives 10, and 255 * 0.98 = 249.9 gives 250.
    EXPECT_EQ(darkenedPercent(QColor(10, 100, 255), 2), QColor(10, 98, 250));
}

// ---- List box ------------------------------------------------------------------

class Prefix : public Translator {
public:
    // Marks the text so that a translated string can be told from the original key.
    QString translate(const QString& key) const override { return "t:" + key; }
};

TEST(ListBox, TintTranslationAndSelection) {
    test::application();
    // The window colour gets the plain base grey of 232 with no tint added.
    EXPECT_EQ(listItemBackground(clWindow), QColor(232, 232, 232));
    EXPECT_EQ(listItemBackground(clWhite), QColor(255, 255, 255));
    // A TColor holds red in its lowest byte, so 0x0000FF is pure red: the red channel rises to
    // 255, and the other two stay at the base.
    EXPECT_EQ(listItemBackground(TColor(0x0000FF)), QColor(255, 232, 232));
    EXPECT_EQ(listItemBackground(TColor(0x808080)), QColor(244, 244, 244)); // 232 + round(11.52)

    TListBoxEx list;
    list.addItems({"(none)", "Custom", "Blue"});
    // With no row selected the result is an empty string, which callers can test without asking
    // for the row first.
    EXPECT_TRUE(list.selectedItem().isEmpty());
    list.setCurrentRow(2);
    EXPECT_EQ(list.selectedItem(), QStringLiteral("Blue"));
    list.clearSelection();
    EXPECT_TRUE(list.selectedItem().isEmpty());
    Prefix prefix;
    list.setDictionary(&prefix);
    // The dictionary changes the text that is displayed, while the list keeps the key it was
    // given.
    EXPECT_EQ(list.displayText("Blue"), QStringLiteral("t:Blue"));
    list.resize(120, 80);
    // Renders the list once so that the paint code runs with a dictionary set; the picture itself
    // is not checked.
    list.grab();
}

// ---- Tool buttons --------------------------------------------------------------

TEST(ToolButtons, GroupsToggleAndRightButtonDoesNothing) {
    test::application();
    QWidget parent;
    // Both buttons share a parent and are grouped by default, which is why pressing one lifts the
    // other further down.
    auto* a = new TToolBtn(&parent);
    auto* b = new TToolBtn(&parent);
    QSignalSpy clicked(a, &TToolBtn::clicked);
    QTest::mousePress(a, Qt::RightButton);
    QTest::mouseRelease(a, Qt::RightButton);
    EXPECT_FALSE(a->down());
    EXPECT_EQ(clicked.count(), 0);

    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->down());
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->down());
    EXPECT_FALSE(a->down());
    // All may be up: a second click releases.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->down());
    // Unless not allowed.
    b->setAllowAllUp(false);
    // The button is up at this point, so the first click presses it and the second one tries to
    // release it, which is now refused.
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->down());

    // A push button goes back up on the release.
    auto* push = new TToolBtn(&parent);
    // Outside a group the button is down only while the mouse button is held.
    push->setGrouped(false);
    QTest::mousePress(push, Qt::LeftButton);
    EXPECT_TRUE(push->down());
    QTest::mouseRelease(push, Qt::LeftButton);
    EXPECT_FALSE(push->down());
}

TEST(ToolButtons, CaptionEndsInDotsWhenItDoesNotFit) {
    test::application();
    TToolBtn button;
    button.resize(300, 22);
    button.setCaption("Apply");
    EXPECT_EQ(button.shownCaption(), QStringLiteral("Apply"));
    button.resize(40, 22);
    button.setCaption("A very long caption indeed");
    EXPECT_TRUE(button.shownCaption().endsWith("..."));
    // Even when there is no room for a single letter, the dots are kept, so the caption never
    // becomes empty.
    button.resize(12, 22);
    EXPECT_EQ(button.shownCaption(), QStringLiteral("..."));
}

// ---- Colour buttons ------------------------------------------------------------

TEST(ColourButtons, SwatchRowKeepsOneDown) {
    test::application();
    QWidget row;
    auto* a = new TColorButton(&row);
    auto* b = new TColorButton(&row);
    QSignalSpy clicked(b, &TColorButton::clicked);
    // Puts the first button down by code, to show that a press on its neighbour lifts it all the
    // same.
    a->setDown(true);
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(b->down());
    EXPECT_FALSE(a->down());
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ColourButtons, CustomColoursFile) {
    // The letter gives the index, A to P for 0 to 15. The input mixes both line endings and a
    // lower-case key that must be accepted, and has a letter past P, a value that is not
    // hexadecimal and one with seven digits, which must be skipped.
    const CustomColors parsed =
        parseCustomColors("ColorA=0000ff\r\nColorC=00FF00\ncolorp=ffffff\nColorQ=123456\nColorB="
                          "zz\nColorD=1234567\n");
    EXPECT_EQ(parsed[0], TColor(0x0000FF));
    EXPECT_FALSE(parsed[1]);
    // An entry that cannot be read stays empty, and the entries after it are still taken.
    EXPECT_EQ(parsed[2], TColor(0x00FF00));
    EXPECT_FALSE(parsed[3]);
    EXPECT_EQ(parsed[15], TColor(0xFFFFFF));

    test::TempDir dir;
    std::array<TColor, kCustomColorCount> colours{};
    // Every slot gets its own value, so a mix-up of two entries would show after reading back.
    for (int i = 0; i < kCustomColorCount; ++i)
        colours[size_t(i)] = TColor(0x010203 * i);
    ASSERT_TRUE(writeCustomColors(dir / "customcolors.txt", colours));
    const std::vector<uint8_t> bytes = test::readFile(dir / "customcolors.txt");
    const std::string text(bytes.begin(), bytes.end());
    // Each line takes 14 characters, so 28 cover the first two. The digits are padded to six and
    // the line ends in a bare line feed.
    EXPECT_EQ(text.substr(0, 28), "ColorA=000000\nColorB=010203\n");
    const CustomColors back = readCustomColors(dir / "customcolors.txt");
    for (int i = 0; i < kCustomColorCount; ++i)
        EXPECT_EQ(back[size_t(i)], colours[size_t(i)]);
    // A missing file counts as having no custom colours and is not treated as an error.
    EXPECT_FALSE(readCustomColors(dir / "missing.txt")[0]);
}

TEST(ColourButtons, DropDownPlacement) {
    const QRect screen(0, 0, 1024, 768);
    const QSize size(257, 194);
    // There is room below, so the drop-down starts at the button's lower edge, 100 + 22 = 122.
    EXPECT_EQ(TColorBtn::dropDownPlacement(QRect(100, 100, 60, 22), size, screen),
              QPoint(100, 122));
    // 900 + 257 would pass the screen's right edge at 1024, so the right edges are aligned
    // instead: 900 + 60 - 257 = 703.
    EXPECT_EQ(TColorBtn::dropDownPlacement(QRect(900, 100, 60, 22), size, screen),
              QPoint(703, 122));
    // Below the button it would end at 622 + 194 = 816, past 768, so it opens above: 600 - 194 =
    // 406, less one pixel that keeps it clear of the button.
    EXPECT_EQ(TColorBtn::dropDownPlacement(QRect(100, 600, 60, 22), size, screen),
              QPoint(100, 405));
}

class ColourDropDown : public ::testing::Test {
protected:
    void SetUp() override {
        test::application();
        page = std::make_unique<TFrame>();
        // The page is the parent and deletes the button, so the fixture keeps a plain pointer.
        button = new TColorBtn(page.get());
        button->setGeometry(10, 10, 60, 22);
        page->show();
    }
    std::unique_ptr<TFrame> page;
    TColorBtn* button = nullptr;
};

TEST_F(ColourDropDown, PaletteChoiceClosesAndReports) {
    button->setSelectedColor(TColor(0x0000FF));
    button->setAllObjCaption("Apply to all notes");
    button->setAllObjChecked(true);
    QSignalSpy selected(button, &TColorBtn::colorSelected);
    button->press();
    EXPECT_TRUE(button->down());
    EXPECT_TRUE(button->dropDown()->isVisible());
    EXPECT_EQ(page->tag(), 1); // holds the property popup open
    // Opening clears the tick set above, so applying to all has to be chosen anew each time,
    // although the box itself is on show because it has a caption.
    EXPECT_FALSE(button->allObjChecked());
    EXPECT_FALSE(button->frame()->applyAllBox()->isHidden());
    // The selected red is highlighted (column 2, row 0 of the palette).
    ASSERT_TRUE(button->frame()->highlight());
    EXPECT_EQ(*button->frame()->highlight(), QPoint(2, 0));
    // Stands for the drop-down window becoming active, after which the page no longer needs its
    // hold and the tag returns to 0.
    button->dropDownActivated();
    EXPECT_EQ(page->tag(), 0);

    // Over a cell of the grey ramp, then a press.
    TColorBtnFrame* frame = button->frame();
    // Palette cells are 12 pixels wide and high, and adding 6 aims at the middle, here of column
    // 1, row 11.
    const QPoint cell(1 * 12 + 6, 11 * 12 + 6);
    frame->paletteMove(cell);
    EXPECT_EQ(*frame->highlight(), QPoint(1, 11));
    EXPECT_EQ(frame->previewColor(), clWhite);
    // Pressing a cell takes its colour, closes the drop-down and reports once, whereas moving over
    // it changed only the highlight and the preview.
    frame->palettePress(cell);
    EXPECT_EQ(button->selectedColor(), clWhite);
    EXPECT_FALSE(button->dropDown()->isVisible());
    EXPECT_EQ(selected.count(), 1);

    // Closing by clicking elsewhere reports the unchanged colour.
    button->press();
    button->dropDownDeactivated();
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(button->selectedColor(), clWhite);
}

TEST_F(ColourDropDown, TransparentAndEyedropper) {
    // Set before the drop-down opens, so that the transparent button is on show when it does.
    button->setAllowTransparent(true);
    button->press();
    EXPECT_FALSE(button->frame()->transparentButton()->isHidden());
    button->frame()->chooseTransparent();
    EXPECT_EQ(button->selectedColor(), clNone);
    EXPECT_FALSE(button->dropDown()->isVisible());

    // Created after the transparent choice, so the count at the end covers the eyedropper alone.
    QSignalSpy selected(button, &TColorBtn::colorSelected);
    button->press();
    button->startPicking();
    ASSERT_TRUE(button->picking());
    TColorPickerOverlay* overlay = button->pickerOverlay();
    // Made as large as the overlay, so that a click at (5, 7) reads exactly the pixel (5, 7).
    QImage pattern(overlay->size(), QImage::Format_ARGB32);
    pattern.fill(QColor(10, 20, 30));
    pattern.setPixel(5, 7, qRgb(200, 100, 50));
    // Puts a known picture in place of the screen contents, so the result does not depend on the
    // desktop the test runs on.
    overlay->setPicture(pattern);
    // While picking the drop-down stays open when it loses the focus.
    button->dropDownDeactivated();
    EXPECT_TRUE(button->dropDown()->isVisible());
    // The pixel differs from the fill around it, so reading even one pixel off would give another
    // colour. The click also ends the picking and closes the drop-down.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_EQ(button->selectedColor(), rgbColor(200, 100, 50));
    EXPECT_FALSE(button->picking());
    EXPECT_FALSE(button->dropDown()->isVisible());
    EXPECT_EQ(selected.count(), 1);
}

// ---- Toolbar -------------------------------------------------------------------

class TestToolbar : public TKToolbar {
public:
    // Menus are recorded and not run, as an open menu would wait for input that never comes.
    std::vector<QMenu*> opened;

protected:
    void popupMenu(QMenu* menu, const QPoint&) override { opened.push_back(menu); }
};

TEST(Toolbar, SlotsAndHitTest) {
    test::application();
    TKToolbar bar;
    // Without buttons there is no slot to return, whatever the position.
    EXPECT_EQ(bar.indexAt(10), -1);
    bar.resize(30, 336);
    for (int i = 0; i < 13; ++i)
        bar.addButton(i, kToolbarTool, nullptr, QString());
    // 336 / 13 is cut to 25, so the slots end at 13 * 25 = 325 and 11 pixels are left over at the
    // bottom.
    EXPECT_EQ(bar.slotHeight(), 25);
    EXPECT_EQ(bar.indexAt(0), 0);
    EXPECT_EQ(bar.indexAt(324), 12);
    EXPECT_EQ(bar.indexAt(335), 12); // the empty rest counts as the last slot
}

TEST(Toolbar, PressesClicksAndTools) {
    test::application();
    TestToolbar bar;
    // Four buttons share 100 pixels, 25 each, so the y values 10, 30, 55 and 80 used below hit
    // slots 0 to 3 in order.
    bar.resize(30, 100);
    bar.addButton(0, kToolbarCommand, nullptr, "New");
    bar.addButton(1, kToolbarTool, nullptr, "Select");
    bar.addButton(2, kToolbarTool, nullptr, "Draw");
    bar.addButton(3, kToolbarCommand, nullptr, "Off");
    bar.setButtonEnabled(3, false);
    QSignalSpy down(&bar, &TKToolbar::buttonDown);
    QSignalSpy click(&bar, &TKToolbar::buttonClick);

    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 80)); // disabled
    EXPECT_EQ(down.count(), 0);

    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 10));
    // A command acts on the release, so the press alone must not report a click.
    EXPECT_EQ(click.count(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(click.count(), 1);
    EXPECT_FALSE(bar.button(0).down);

    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 30));
    // A tool stays down after the release, and pressing another tool takes over from it.
    EXPECT_EQ(bar.getDownTag(), 1);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 55));
    EXPECT_EQ(bar.getDownTag(), 2);
    // Pressing the tool that is down releases it and still reports the press.
    const int before = down.count();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(10, 55));
    EXPECT_EQ(bar.getDownTag(), -1);
    EXPECT_EQ(down.count(), before + 1);

    // A right click on a command without a menu: down on the press, click on
    // the release.
    QTest::mousePress(&bar, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(click.count(), 1);
    QTest::mouseRelease(&bar, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(click.count(), 2);
    EXPECT_TRUE(bar.opened.empty());

    // The down tool can also be set by tag from code, and -1 lifts whichever tool is down.
    bar.setDownTag(2);
    EXPECT_TRUE(bar.button(2).down);
    bar.setDownTag(-1);
    EXPECT_EQ(bar.getDownTag(), -1);
}

TEST(Toolbar, VariantMenuOpensOnHoldAndChangesTheTag) {
    test::application();
    TestToolbar bar;
    // Two buttons of 25 pixels each, so y = 40 falls on the second one, which has the menu.
    bar.resize(30, 50);
    QMenu variants;
    variants.addAction("Rectangle");
    variants.addAction("Ellipse");
    variants.addAction("Line");
    bar.addButton(4, kToolbarCommand, nullptr, "Open");
    bar.addButton(10, kToolbarTool, &variants, "Shapes");
    // Adding the button prepares its menu: the first entry is ticked, and the entries get
    // consecutive tags from the button's own, so the third holds 10 + 2 = 12.
    EXPECT_TRUE(variants.actions()[0]->isChecked());
    EXPECT_EQ(variants.actions()[2]->data().toInt(), 12);

    // Released before 140 ms: the tool, no menu.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 40));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(10, 40), 20);
    // Waits well past the 140 ms, so a hold timer that the release had failed to stop would have
    // opened the menu by now.
    QTest::qWait(200);
    EXPECT_TRUE(bar.opened.empty());
    EXPECT_EQ(bar.getDownTag(), 10);

    // Held: the menu opens.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 40));
    QTest::qWait(250);
    ASSERT_EQ(bar.opened.size(), 1u);
    EXPECT_EQ(bar.opened[0], &variants);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(10, 40));

    bar.chooseVariant(variants.actions()[2]);
    // The button takes over the tag of the chosen variant, so code that looks it up by its first
    // tag, 10, will no longer find it.
    EXPECT_EQ(bar.button(1).tag, 12);
    EXPECT_TRUE(variants.actions()[2]->isChecked());
    bar.chooseVariant(variants.actions()[2]); // already chosen: nothing
    EXPECT_EQ(bar.button(1).tag, 12);
}

TEST(Toolbar, HotGlyphTintIsClamped) {
    QImage glyph(2, 1, QImage::Format_ARGB32);
    glyph.setPixel(0, 0, qRgba(128, 128, 128, 200)); // grey: hue 0, saturation 0
    glyph.setPixel(1, 0, qRgba(0, 128, 255, 255));   // hue about 0.58
    const QImage tinted = tintedGlyph(glyph);
    const Hsl grey =
        rgbToHsl(qRed(tinted.pixel(0, 0)), qGreen(tinted.pixel(0, 0)), qBlue(tinted.pixel(0, 0)));
    // Hue and saturation are each raised by 0.6. The tolerances allow for the rounding to 8-bit
    // channels on the way back.
    EXPECT_NEAR(grey.h, 0.6, 0.01);
    EXPECT_NEAR(grey.s, 0.6, 0.02);
    // The tint leaves the alpha value alone, so soft glyph edges stay soft.
    EXPECT_EQ(qAlpha(tinted.pixel(0, 0)), 200);
    const Hsl blue =
        rgbToHsl(qRed(tinted.pixel(1, 0)), qGreen(tinted.pixel(1, 0)), qBlue(tinted.pixel(1, 0)));
    // Clamped at 1, which is red again, not wrapped to about 0.18.
    EXPECT_TRUE(blue.h < 0.01 || blue.h > 0.99) << blue.h;
}

// ---- Dialog look ---------------------------------------------------------------

TEST(DialogStyle, BandAndBorderMoveTheContent) {
    test::application();
    // The look is shared by the whole program, so it is saved here and put back at the end. The
    // loop uses EXPECT and not ASSERT, so a failed check does not skip the restore.
    const DialogLook saved = dialogLook();
    struct Case {
        bool newLook;
        bool band;
        QSize size;
        QPoint child;
    };
    // The new look adds a border, 4 to the width and 6 to the height, and moves the child by (2,
    // 4). The band adds 8 to the height and moves the child down by the same 8. With neither,
    // nothing changes.
    const std::vector<Case> cases = {
        {true, false, {104, 56}, {12, 14}},
        {false, false, {100, 50}, {10, 10}},
        {false, true, {100, 58}, {10, 18}},
    };
    for (const Case& c : cases) {
        // Has to be set before styleDialogForm is called, which reads it to choose the border and
        // the title.
        dialogLook().newLook = c.newLook;
        QWidget form;
        form.setWindowTitle("  Options ");
        form.resize(100, 50);
        auto* child = new QWidget(&form);
        child->move(10, 10);
        styleDialogForm(&form, c.band);
        EXPECT_EQ(form.size(), c.size);
        EXPECT_EQ(child->pos(), c.child);
        // Spaces at the end of the title are removed in both looks, but those at the front survive
        // in the new look.
        EXPECT_EQ(form.windowTitle(),
                  c.newLook ? QStringLiteral("  Options") : QStringLiteral("Options"));
    }
    dialogLook() = saved;
}

} // namespace
} // namespace sc
