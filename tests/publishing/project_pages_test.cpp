// SPDX-License-Identifier: GPL-3.0-or-later
#include "../common_ui/qt_app.h"
#include "../flash/ruffle_check.h"
#include "common/compressed_bitmap.h"
#include "common/ui/gradient_presets.h"
#include "common/ui/shell_services.h"
#include "flash/swf_parser.h"
#include "publishing/movie_build.h"
#include "publishing/movie_sprites.h"
#include "publishing/pages/project_pages.h"
#include "publishing_test_support.h"
#include "status_assert.h"
#include "swf_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Pages are shown without the live player: no display runs it here.
void pagesApp() {
    // The application object has to exist before any widget is made. The live preview switch is
    // static, so it holds for every player bar page opened afterwards.
    test::application();
    TPBFrame::setLivePreview(false);
}

QString writePng(const fs::path& file, int w, int h, QRgb colour) {
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(colour);
    picture.save(QString::fromStdString(file.string()), "PNG");
    return QString::fromStdString(file.string());
}

int skinHeight(const std::string& style) {
    // The height is read from the skin file itself, so the tests hold no fixed number for it. A
    // file that cannot be loaded gives -1, which the caller's check for a positive height catches.
    TKP_Parser parser;
    if (!parser.loadFromFile(fs::path(ucommon().playerBarsFolder) / (style + ".swf")))
        return -1;
    return parser.getHeight();
}

// Every page changed through its controls, as the author does it.
void changeEveryPage(test::SampleProject& sample) {
    // Each page lives in a block of its own and is gone before the next one opens, so what passes
    // on is only what it stored in the project or its folder. A failed ASSERT leaves this helper
    // alone; the calling test goes on.
    TKProject& project = *sample.project;
    {
        TPSFrame size(nullptr, project);
        size.sizeList()->setCurrentIndex(2); // "640 x 360 - Blog"
        size.anchorButton(1)->click();
        size.okButton()->click();
        int w = 0, h = 0, anchor = -1;
        // The page only reports the size, and does so only after Ok; the project changes when the
        // caller passes the values to resize().
        ASSERT_TRUE(size.getNewSize(w, h, anchor));
        EXPECT_EQ(anchor, 1);
        ASSERT_TRUE(project.resize(w, h, anchor));
    }
    {
        TPBFrame bar(nullptr, project);
        const int glossy = int(bar.skins().indexOf(QStringLiteral("Glossy")));
        // Entry 0 is "(none)" and a missing skin gives -1, so only a positive index is a real
        // skin.
        ASSERT_GT(glossy, 0) << bar.skins().join(',').toStdString();
        bar.skinButton(glossy)->click();
        // The enlarged form is a skin file of its own: the style name gets " high" added, and the
        // preview follows it.
        bar.enlarge()->click();
        EXPECT_EQ(project.settings().playerBarStyle, "Glossy high");
        EXPECT_TRUE(bar.previewMovie().endsWith(QStringLiteral("Glossy high.swf")));
        EXPECT_TRUE(bar.changed());
    }
    {
        TPWFrame mark(nullptr, project);
        EXPECT_TRUE(mark.options()->isHidden());
        // The options stay hidden until there is a picture for them to act on.
        ASSERT_TRUE(mark.setPicture(writePng(sample.dir / "logo.png", 30, 20, qRgb(0, 0, 255))));
        EXPECT_FALSE(mark.options()->isHidden());
        mark.cornerButton(2)->click(); // left-top
        // Only the horizontal offset is changed; the vertical one keeps its default of 10, which
        // the exported position shows later.
        mark.offsetX()->setValue(7);
        mark.url()->setText(QStringLiteral("www.example.org"));
        EXPECT_TRUE(mark.changed());
    }
    {
        TProjGFrame ground(nullptr, project);
        ground.modeButton(2)->click();
        // A gallery picture is stored relative to the wallpapers folder and with a backslash,
        // whatever separator the path came with.
        ASSERT_TRUE(ground.chooseGalleryPicture(fs::path(ucommon().wallpapersFolder) / "Abstract" /
                                                "Abstract 02.jpg"));
        EXPECT_EQ(project.settings().backgroundPicture, "Abstract\\Abstract 02.jpg");
    }
    {
        TPOFrame options(nullptr, project);
        options.preloader()->click();
        options.preloaderPercent()->setValue(40);
        options.askPassword()->click();
        options.passwordValue()->setText(QStringLiteral("open sesame"));
        EXPECT_EQ(project.settings().login.presetPassword, "open sesame");
    }
}

TEST(ProjectPages, ChangedPagesReachTheExportedMovie) {
    pagesApp();
    test::SampleProject sample;
    changeEveryPage(sample);

    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    // Reports each warning by its text and carries on, which says more than a bare check for an
    // empty list.
    for (const std::string& w : build.warnings())
        ADD_FAILURE() << "warning: " << w;
    const fs::path swf = sample.work / "sample.swf";
    test::expectOutsideParserAccepts(swf);
    const test::SwfListing l = test::listSwf(swf);
    ASSERT_TRUE(l.ok) << l.output;

    // Size and the enlarged skin under it.
    const int high = skinHeight("Glossy high");
    ASSERT_GT(high, 0);
    // The two skins must differ in height, or the stage height of 360 + high could not tell the
    // enlarged one from the normal one.
    EXPECT_NE(high, skinHeight("Glossy"));
    EXPECT_EQ(l.width, 640);
    EXPECT_EQ(l.height, 360 + high);
    EXPECT_EQ(l.placements(0, movie_depth::kPlayerBar).size(), 1u);
    // The watermark at the left top corner with its link.
    const int logo = l.idOfClass("sclogo");
    ASSERT_GT(logo, 0);
    EXPECT_EQ(l.labels(logo), (std::vector<std::string>{"y$p$http://www.example.org$sc$"}));
    const auto inner = l.placements(logo, 1);
    ASSERT_EQ(inner.size(), 1u);
    // In twips, 20 to a pixel: 7 x 20 = 140 from the left. At the left top corner the size of the
    // picture plays no part.
    EXPECT_EQ(inner[0].x, 7 * 20);
    EXPECT_EQ(inner[0].y, 10 * 20);
    // The wallpaper as a picture behind the scenes (no colour label).
    EXPECT_EQ(l.labelOfClass("scshowimg"), "");
    // The picture is nested: the background sprite on the main timeline holds another sprite, and
    // that one holds the single picture.
    const int back = l.placements(0, movie_depth::kBackground).at(0).id;
    const int innerBack = l.placements(back, 1).at(0).id;
    EXPECT_EQ(l.placements(innerBack, 1).size(), 1u);
    // The preloader at 40 % and the password form before the scenes.
    EXPECT_EQ(l.labelOfClass("scpreloader").substr(0, 11), "640,360,40,");
    EXPECT_EQ(l.countClass("sclogin"), 1);
    // The preloader and the password form take one prelude frame each.
    EXPECT_EQ(build.preludeFrames(), 2);
}

TEST(ProjectPages, PasswordFromTheOptionsPageHoldsTheMovie) {
    SC_SKIP_WITHOUT_RUFFLE();
    pagesApp();
    test::SampleProject sample;
    {
        TPOFrame options(nullptr, *sample.project);
        options.askPassword()->click();
        options.passwordValue()->setText(QStringLiteral("secret"));
    }
    TKMovieBuild build(*sample.project, TKMovieBuildOptions{});
    ASSERT_TRUE(test::isOk(build.run()));
    test::RuffleMovie movie;
    movie.swf = sample.work / "sample.swf";
    // Gives the movie ample time to run on if the form did not hold it.
    movie.steps.append(test::waitFramesStep(45));
    // This is the second step, so its answer is value(1) below. Frames count from 1, so 1 means
    // that the movie has not moved.
    movie.steps.append(test::callStep("scmoviecurrentframe"));
    const test::RuffleResult r = test::playInRuffle(movie);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    // Still at the form: the scenes never started.
    EXPECT_EQ(r.value(1).toInt(), 1) << r.describe();
}

TEST(ProjectPages, SizePageSelectsAndRejects) {
    pagesApp();
    TKProject project(test::testContext());
    // The recorded size decides the last entries of the list: 1000 x 500 itself at 7, 80 % of it
    // at 8 and half of it at 9.
    project.settings().orgWidth = 1000;
    project.settings().orgHeight = 500;
    const auto items = sizeListItems(1000, 500);
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[8].caption, QStringLiteral("800 x 400 - Original Size 80%"));
    struct Case {
        int w, h, item;
    };
    // Both sides have to match an entry; 333 x 222 fits none and falls to entry 10, Custom.
    for (const Case& c : {Case{640, 360, 2}, Case{1000, 500, 7}, Case{800, 400, 8},
                          Case{500, 250, 9}, Case{333, 222, 10}})
        EXPECT_EQ(fittingSizeItem(items, c.w, c.h), c.item) << c.w << "x" << c.h;

    project.setSize(320, 240);
    {
        TPSFrame page(nullptr, project);
        // The page opens on the entry that fits the movie's 320 x 240. The edits are locked there,
        // as a preset's numbers are not to be typed over.
        EXPECT_EQ(page.sizeList()->currentIndex(), 5); // the iPod preset
        EXPECT_FALSE(page.widthEdit()->isEnabled());
        page.sizeList()->setCurrentIndex(0);
        EXPECT_EQ(page.widthEdit()->value(), 960);
        page.sizeList()->setCurrentIndex(10); // Custom: back to the movie's size
        // Custom starts from the movie's 320 again, not from the 960 of the preset shown just
        // before.
        EXPECT_EQ(page.widthEdit()->value(), 320);
        EXPECT_TRUE(page.widthEdit()->isEnabled());
        int w, h, a;
        page.widthEdit()->setValue(700);
        // A typed value alone is not an answer: getNewSize() returns false until Ok has accepted
        // it, and Cancel leaves it that way.
        EXPECT_FALSE(page.getNewSize(w, h, a)); // not accepted yet
        page.cancelButton()->click();
        EXPECT_FALSE(page.getNewSize(w, h, a));
        // One value just outside each end of the allowed width. Ok refuses both, while 2000 passes
        // below.
        for (int bad : {99, 2001}) {
            page.widthEdit()->setValue(bad);
            page.okButton()->click();
            EXPECT_FALSE(page.getNewSize(w, h, a)) << bad;
        }
        page.widthEdit()->setValue(2000);
        page.okButton()->click();
        ASSERT_TRUE(page.getNewSize(w, h, a));
        EXPECT_EQ(w, 2000);
        // Only the width was changed, so the height is still the movie's.
        EXPECT_EQ(h, 240);
    }
    {
        TPSFrame page(nullptr, project);
        page.sizeList()->setCurrentIndex(10);
        // The ratio comes from the recorded 1000 x 500, so 600 gives 300; the movie's own 320 x
        // 240 would have given 450.
        page.keepAspect()->setChecked(true);
        page.widthEdit()->setValue(600);
        EXPECT_EQ(page.heightEdit()->value(), 300); // the recorded 2:1
    }
}

TEST(ProjectPages, OptionsPageLayoutAndWorkingTexts) {
    pagesApp();
    test::TempDir dir;
    TKProject project(test::testContext());
    project.setWorkFolder(dir.path().string() + "/");
    // Set before the page is made, because the page reads the settings when it is built.
    project.settings().expiration.year = 0;
    TPOFrame page(nullptr, project);
    EXPECT_FALSE(page.groupShown(TPOFrame::DomainOptions));
    page.domainLock()->click();
    EXPECT_TRUE(page.groupShown(TPOFrame::DomainText));
    // Redirecting needs an address instead of a message, so the two groups change places. The
    // settings follow each control at once, without an Ok.
    page.domainLockAction()->setCurrentIndex(1); // Redirect
    EXPECT_FALSE(page.groupShown(TPOFrame::DomainText));
    EXPECT_TRUE(page.groupShown(TPOFrame::DomainUrl));
    EXPECT_EQ(project.settings().domainLock.action, 1);
    EXPECT_TRUE(project.settings().domainLock.enabled);

    // Each at-end action keeps its own text while the page is open.
    page.atEndAction()->setCurrentIndex(3);
    EXPECT_EQ(page.atEndParameter()->text(), QStringLiteral("http://"));
    EXPECT_TRUE(page.groupShown(TPOFrame::AtEndWindow));
    page.atEndParameter()->setText(QStringLiteral("http://example.org"));
    page.atEndAction()->setCurrentIndex(4);
    EXPECT_EQ(page.atEndParameter()->text(), QString());
    EXPECT_FALSE(page.groupShown(TPOFrame::AtEndWindow));
    EXPECT_FALSE(page.groupShown(TPOFrame::AtEndReplay));
    page.atEndAction()->setCurrentIndex(3);
    EXPECT_EQ(page.atEndParameter()->text(), QStringLiteral("http://example.org"));
    EXPECT_EQ(project.settings().atEndParamA, "http://example.org");
    EXPECT_EQ(project.settings().atEndAction, 3);

    // A stored year 0 shows today, and the next change stores today.
    EXPECT_EQ(page.expirationDate()->date(), QDate::currentDate());
    page.expiration()->click();
    // Only the check box was clicked, yet the date shown is stored along with it.
    EXPECT_EQ(project.settings().expiration.year, QDate::currentDate().year());

    // Unchecking the preloader keeps its picture.
    page.preloader()->click();
    ASSERT_TRUE(page.setPreloaderPicture(writePng(dir.path() / "p.png", 8, 8, qRgb(1, 2, 3))));
    EXPECT_TRUE(page.groupShown(TPOFrame::PreloaderImage));
    // The second click unchecks the preloader: its options go away but preloader.sc51 stays, so
    // checking it again finds the picture.
    page.preloader()->click();
    EXPECT_FALSE(page.groupShown(TPOFrame::PreloaderOptions));
    EXPECT_TRUE(fs::exists(dir.path() / "preloader.sc51"));

    page.askPassword()->click();
    // Checking by a script needs an address in place of a fixed password, so the value field gives
    // way to the script group.
    page.passwordMethod()->setCurrentIndex(1);
    EXPECT_TRUE(page.groupShown(TPOFrame::PasswordScript));
    EXPECT_FALSE(page.groupShown(TPOFrame::PasswordValue));
    page.getMethod()->click();
    EXPECT_FALSE(project.settings().login.presetMode);
    EXPECT_EQ(project.settings().login.scriptMethod, 1);
    EXPECT_EQ(page.passwordValue()->echoMode(), QLineEdit::Password);
}

TEST(ProjectPages, PlayerBarSkinList) {
    pagesApp();
    test::TempDir dir;
    // Each name stands for one rule: the preloader is no skin, a " high" file is only the enlarged
    // form of another skin, the extension matches in either case, and other file types are left
    // out. What remains is "Metal", with its first letter made a capital, after the fixed
    // "(none)".
    for (const char* name : {"preloader.swf", "Glossy high.swf", "metal.SWF", "notes.txt"})
        std::ofstream(dir.path() / name) << "x";
    EXPECT_EQ(playerBarSkins(dir.path()), (QStringList{"(none)", "Metal"}));

    test::useBuiltDepot();
    TKProject project(test::testContext());
    // The stored name is matched without regard to case and split in two: "glossy" checks the
    // skin's button and "HIGH" the enlarge box.
    project.settings().playerBarStyle = "glossy HIGH";
    TPBFrame page(nullptr, project);
    const int glossy = int(page.skins().indexOf(QStringLiteral("Glossy")));
    ASSERT_GT(glossy, 0);
    EXPECT_TRUE(page.skinButton(glossy)->isChecked());
    EXPECT_TRUE(page.enlarge()->isChecked());
    EXPECT_FALSE(page.captionButton()->isHidden());
    page.skinButton(0)->click();
    EXPECT_EQ(project.settings().playerBarStyle, "(none)");
    EXPECT_TRUE(page.options()->isHidden());
    EXPECT_TRUE(page.previewMovie().isEmpty());
    // The enlarge box kept its state while "(none)" was chosen, so the next skin is stored in its
    // high form. Classic offers no caption, so that button goes away.
    page.skinButton(int(page.skins().indexOf(QStringLiteral("Classic"))))->click();
    EXPECT_EQ(project.settings().playerBarStyle, "Classic high");
    EXPECT_TRUE(page.captionButton()->isHidden());
    page.alignTop()->click();
    EXPECT_TRUE(project.settings().playerBarAlignTop);
}

// The page is sized once; the gradient's sheet, the tallest, still shows
// both colour buttons and the presets whole when its mode is chosen.
TEST(ProjectPages, TheGradientSheetHoldsBothColoursAndThePresets) {
    pagesApp();
    test::useBuiltDepot();
    test::TempDir dir;
    TKProject project(test::testContext());
    project.setWorkFolder(dir.path().string());
    TProjGFrame page(nullptr, project);
    // As its popup window does: the size the page had when it opened.
    page.setFixedSize(page.size());
    // The sheets get their real sizes only once the page is shown and the pending layout events
    // have run, so the geometry is read after both.
    page.show();
    page.modeButton(1)->click();
    QCoreApplication::processEvents();
    // Looked up by object name; a name that is not found gives null, and the ASSERT stops before
    // it is used.
    auto* first = page.findChild<QPushButton*>("clbGradient1");
    auto* second = page.findChild<QPushButton*>("clbGradient2");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    // A part squeezed below its minimum size hint would be cut off, even where nothing overlaps.
    for (QWidget* part : {static_cast<QWidget*>(first), static_cast<QWidget*>(second),
                          static_cast<QWidget*>(page.presets())})
        EXPECT_GE(part->height(), part->minimumSizeHint().height())
            << part->objectName().toStdString();
    EXPECT_LE(page.presets()->geometry().bottom(), page.height());
}

TEST(ProjectPages, WatermarkAndBackgroundKeepTheirPictures) {
    pagesApp();
    test::useBuiltDepot();
    // Opacity is stored as 0 to 255 but shown in percent. 128 x 100 / 255 = 50.2 shows as 50, and
    // 50 x 255 / 100 = 127.5 is stored as 128, so this value survives the round trip.
    EXPECT_EQ(opacityPercent(128), 50);
    EXPECT_EQ(opacityStored(50), 128);
    EXPECT_EQ(opacityStored(100), 255);
    EXPECT_EQ(opacityStored(0), 0);

    test::TempDir dir;
    TKProject project(test::testContext());
    project.setWorkFolder(dir.path().string() + "/");
    project.settings().logo.opacity = 128;
    {
        TPWFrame page(nullptr, project);
        EXPECT_EQ(page.opacity()->value(), 50);
        ASSERT_TRUE(page.setPicture(writePng(dir.path() / "l.png", 10, 10, qRgb(9, 9, 9))));
        // Changing another option must not write the opacity back from its rounded percent in a
        // way that shifts the stored 128.
        page.transparent()->click();
        EXPECT_EQ(project.settings().logo.opacity, 128);
        page.offsetY()->setValue(33);
        // Takes away the picture file only; the margin and the transparency stay for the next
        // picture.
        page.removePicture();
        EXPECT_FALSE(fs::exists(dir.path() / "logo.sc51"));
        EXPECT_EQ(project.settings().logo.marginY, 33);
        EXPECT_TRUE(project.settings().logo.transparent);
        EXPECT_TRUE(page.changed());
    }

    // A custom wallpaper whose file went away falls back to the gallery.
    project.settings().backgroundType = 2;
    project.settings().backgroundPicture = "custom";
    {
        TProjGFrame page(nullptr, project);
        EXPECT_EQ(project.settings().backgroundPicture, "Abstract\\Abstract 01.jpg");
        ASSERT_TRUE(page.setCustomPicture(writePng(dir.path() / "w.png", 40, 30, qRgb(1, 1, 1))));
        EXPECT_EQ(project.settings().backgroundPicture, "custom");
        EXPECT_TRUE(fs::exists(dir.path() / "wallpaper.sc51"));
        // A gallery choice makes the custom copy useless, so wallpaper.sc51 is deleted along with
        // the change.
        ASSERT_TRUE(page.chooseGalleryPicture(fs::path(ucommon().wallpapersFolder) / "Abstract" /
                                              "Abstract 03.jpg"));
        EXPECT_FALSE(fs::exists(dir.path() / "wallpaper.sc51"));
        EXPECT_FALSE(page.chooseGalleryPicture(dir.path() / "w.png")); // outside the gallery
        // "Gallery" asks the program's picture browser for a wallpaper.
        QStringList asked;
        // This hook is shared by the whole program and the lambda refers to a local list, so it is
        // cleared again right after the click.
        shellServices().browseImages = [&](const QString& root, const QString& caption,
                                           const QString& category, const QString& mask) {
            asked << root << caption << category << mask;
            return QString::fromStdString(
                (fs::path(ucommon().wallpapersFolder) / "Abstract" / "Abstract 02.jpg").string());
        };
        // The button is found by its caption, as the test uses no accessor for it.
        for (QPushButton* button : page.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Gallery"))
                button->click();
        shellServices().browseImages = nullptr;
        // One call adds four strings, so this also shows that the browser was asked exactly once.
        ASSERT_EQ(asked.size(), 4);
        EXPECT_EQ(asked[0], QString::fromStdString(ucommon().wallpapersFolder));
        EXPECT_EQ(asked.mid(2), QStringList({QStringLiteral("Abstract"), QStringLiteral(".jpg")}));
        EXPECT_EQ(project.settings().backgroundPicture, "Abstract\\Abstract 02.jpg");
        page.modeButton(1)->click();
        // The plain colour comes first, then the two of the gradient. The red one is still in
        // place after the preset below, which replaces only the gradient pair.
        page.setColours(TColor(0x0000FF), TColor(0x000000), TColor(0xFFFFFF));
        EXPECT_EQ(project.settings().backgroundType, 1);
        EXPECT_EQ(project.settings().backgroundColor2.value(), 0x000000u);
        // A preset gives both gradient colours: the first cell, white into
        // silver, read a little inside its top and bottom.
        page.presets()->press();
        ASSERT_TRUE(page.presets()->popup());
        auto* presets = page.presets()->popup()->findChild<TGradientsFrame*>();
        ASSERT_TRUE(presets);
        ASSERT_TRUE(presets->pick(QPoint(10, 10)));
        EXPECT_EQ(project.settings().backgroundColor2.value(), 0xF9F9F9u);
        EXPECT_EQ(project.settings().backgroundColor3.value(), 0xC5C5C5u);
        EXPECT_EQ(project.settings().backgroundColor1.value(), 0x0000FFu);
        EXPECT_FALSE(page.presets()->popup()->isVisible()) << "the pick closes the popup";
    }
    // Each row takes 255 x row / 256, rounded down: row 128 gives 127 and row 255 gives 254, so
    // the last row stops just short of the end colour.
    const QImage g = gradientPreview(clBlack, clWhite, 4, 256);
    EXPECT_EQ(qRed(g.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(g.pixel(0, 128)), 127);
    EXPECT_EQ(qRed(g.pixel(0, 255)), 254);
}

} // namespace
} // namespace sc
