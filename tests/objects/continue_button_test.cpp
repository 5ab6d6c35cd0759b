// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/continue_button.h"

#include "common/program_settings.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "objects/balloon.h"
#include "objects_test_support.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::SceneFixture;

// Base for the tests of pictures and settings, which need no balloon. The two helpers below
// measure text in the font the button is drawn with, so expected sizes follow the fonts of the
// machine and not fixed pixel counts.
struct ContinueTest : SceneFixture {};

// Takes the font from continueButtonFont(), as a font built by hand could differ in its settings
// and give another width than the drawn caption has.
int textWidth(const std::string& text, int size = 8) {
    return QFontMetrics(continueButtonFont("Verdana", size, 0))
        .horizontalAdvance(QString::fromStdString(text));
}
int textHeight(int size = 8) {
    return QFontMetrics(continueButtonFont("Verdana", size, 0)).height();
}

// ---- Pictures ---------------------------------------------------------------------------------

TEST_F(ContinueTest, ButtonIsShadedFramedAndWrittenWithoutSmoothing) {
    // The grey fill has 128 in all three channels, so one number is enough to follow the shading
    // below.
    const QRgb fill = 0xFF808080, border = 0xFF000000, ink = 0xFFFFFFFF;
    QImage b;
    // The limit of 500 pixels is far more than the caption needs, so the width comes from the text
    // alone.
    drawContinueButton("Go on", border, fill, "Verdana", 8, ink, 0, 500, b);
    // The button adds 12 pixels to the text width and 6 to its height.
    const int w = textWidth("Go on") + 12, h = textHeight() + 6;
    ASSERT_EQ(b.size(), QSize(w, h));
    // The outermost ring of pixels keeps the fill colour and the frame lies one pixel further in,
    // so the shaded inside starts at 2.
    EXPECT_EQ(b.pixel(0, 0), fill);
    EXPECT_EQ(b.pixel(w - 1, h - 1), fill);
    EXPECT_EQ(b.pixel(1, 1), border);
    EXPECT_EQ(b.pixel(w - 2, h - 2), border);
    EXPECT_EQ(b.pixel(w / 2, h - 2), border);

    // Rows between the frame: lighter by 200 - 100 (y - 1) / half at the top
    // half, by 100 (y - 1 - half) / half below it.
    const int half = (h - 2) / 2;
    for (int y = 2; y <= h - 3; ++y) {
        // An example with h = 19, so half = 8: row 2 gets 200 - 12 = 188, row 9 gets 100, row 10
        // drops to 12 and row 16 rises to 87. The divisions cut off the fraction, and the order of
        // multiplying and dividing matters for that.
        const int amount =
            y <= 1 + half ? 200 - (100 * (y - 1)) / half : (100 * (y - 1 - half)) / half;
        // The light end runs over: 128 + 188 = 316 becomes 255. Rows 9 and 10 of the example give
        // 228 and 140, the visible step in the middle.
        const int v = std::clamp(128 + amount, 0, 255);
        // Column w - 3 is the last one inside the frame. It lies in the margin beside the caption
        // and so shows the shading alone.
        EXPECT_EQ(b.pixel(w - 3, y), qRgba(v, v, v, 255)) << y;
    }

    // The caption: pixels of the ink and of the shading only.
    int inked = 0;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            // A pixel is either pure ink or equal to the shading of its row. A mixed colour would
            // mean that the caption was drawn with smoothing.
            const QRgb p = b.pixel(x, y);
            if (p == ink)
                ++inked;
            else
                EXPECT_EQ(p, b.pixel(w - 3, y)) << x << "," << y;
        }
    // Without this the loop would also pass for a button that has no caption at all.
    EXPECT_GT(inked, 10);
}

TEST_F(ContinueTest, ButtonIsCutToTheLargestWidth) {
    QImage b;
    // The last number is the largest width, here 30 pixels.
    drawContinueButton("A caption far wider than thirty pixels", 0xFF000000, 0xFF0000FF, "Verdana",
                       8, 0xFFFFFFFF, 0, 30, b);
    EXPECT_EQ(b.width(), 30);
    // Column 28 is w - 2 for a width of 30: the frame is drawn for the cut size, so the right side
    // is still closed.
    EXPECT_EQ(b.pixel(28, 1), 0xFF000000u);
}

TEST_F(ContinueTest, BandHasThePauseSignAndTheCentredMessage) {
    const QRgb ink = 0xFFFFFFFF;
    QImage band;
    // The last two numbers are the size of the band. The sign is drawn for a height of 40, where
    // the bars are 20 rows tall.
    drawPauseBand("Paused", "Verdana", 8, ink, 0, 400, 40, band);
    ASSERT_EQ(band.size(), QSize(400, 40));
    // e = round(20 x 0.3) = 6: bars at 10..15 and 19..24, rows 10..29.
    EXPECT_EQ(band.pixel(10, 10), ink);
    EXPECT_EQ(band.pixel(15, 29), ink);
    // The gap between the bars is columns 16 to 18. Pixels without ink have alpha 0 but white
    // colour channels, so the full value is compared and not just the alpha.
    EXPECT_EQ(band.pixel(16, 20), 0x00FFFFFFu);
    EXPECT_EQ(band.pixel(19, 20), ink);
    EXPECT_EQ(band.pixel(24, 20), ink);
    EXPECT_EQ(band.pixel(25, 20), 0x00FFFFFFu);
    // Row 30 is the first one below the bars.
    EXPECT_EQ(band.pixel(12, 30), 0x00FFFFFFu);

    // The message lies within its centred box and is smoothed.
    const int tw = textWidth("Paused"), th = textHeight();
    // Centring uses the full width of the band and does not leave out the sign: a text 40 wide
    // would start at (400 - 40) / 2 = 180.
    const int left = (400 - tw) / 2, top = (40 - th) / 2;
    int inked = 0, partial = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 400; ++x) {
            // The scan starts at column 30, right of the sign that ends at 24, so each pixel with
            // some alpha belongs to the message.
            const int a = qAlpha(band.pixel(x, y));
            if (a == 0)
                continue;
            EXPECT_TRUE(x >= left && x < left + tw && y >= top && y < top + th) << x << "," << y;
            ++inked;
            if (a < 255)
                ++partial;
        }
    EXPECT_GT(inked, 20);
    // Partly transparent pixels are the smoothed edges of the letters; the caption of the button,
    // in contrast, may have none.
    EXPECT_GT(partial, 0);
}

TEST_F(ContinueTest, BandMessageIsShortenedToItsRoom) {
    QImage band;
    // Room right of the bars: 300 - 2 x 25 - 8 = 242 pixels.
    const std::string longText(200, 'W');
    // Two hundred wide letters cannot fit, so the message has to be shortened.
    drawPauseBand(longText, "Verdana", 8, 0xFFFFFFFF, 0, 300, 40, band);
    int right = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 300; ++x)
            if (qAlpha(band.pixel(x, y)) != 0)
                right = std::max(right, x);
    // Ink beyond the middle shows that the text was shortened and not left out.
    EXPECT_GT(right, 150);
    // A centred text that fills the whole room of 242 ends at (300 + 242) / 2 = 271, so its last
    // pixel must lie before that.
    EXPECT_LT(right, (300 + 242) / 2);

    // No room at all: the sign alone.
    drawPauseBand("Paused", "Verdana", 8, 0xFFFFFFFF, 0, 60, 40, band);
    // By the same sum the room is 60 - 50 - 8 = 2 pixels. The scan begins right of the second bar,
    // and nothing may be drawn there.
    for (int y = 0; y < 40; ++y)
        for (int x = 26; x < 60; ++x)
            ASSERT_EQ(qAlpha(band.pixel(x, y)), 0) << x << "," << y;
}

// ---- Settings ---------------------------------------------------------------------------------

TEST_F(ContinueTest, CaptionFollowsTheModeOnlyWhileItIsTheDefault) {
    // Each row gives a caption, the mode to switch to and the caption expected afterwards. A
    // default text is exchanged for that of the new mode, also with spaces round it, while a typed
    // text stays.
    struct Case {
        std::string caption;
        uint8_t mode;
        std::string result;
    } cases[] = {
        {kContinuePauseMessage, kContinueAttach, kContinueButtonCaption},
        {std::string("  ") + kContinuePauseMessage + " ", kContinueAttach, kContinueButtonCaption},
        {kContinueButtonCaption, kContinueAlignTop, kContinuePauseMessage},
        {kContinueButtonCaption, kContinueAlignBottom, kContinuePauseMessage},
        {"Typed", kContinueAttach, "Typed"},
        {"Typed", kContinueAlignTop, "Typed"},
        {kContinueButtonCaption, kContinueAttach, kContinueButtonCaption},
    };
    for (const Case& c : cases)
        EXPECT_EQ(continueCaptionForMode(c.caption, c.mode), c.result) << c.caption;
    EXPECT_EQ(continueCaptionFromInput("  Next  "), "Next");
    // Input that is empty after trimming falls back to " > ", and the spaces of that fallback are
    // kept.
    EXPECT_EQ(continueCaptionFromInput("   "), " > ");
    EXPECT_EQ(continueCaptionFromInput(""), " > ");
}

TEST_F(ContinueTest, OpacityShowsAsPercent) {
    // Half of 255 is 127.5 and the fraction is dropped.
    EXPECT_EQ(continuePercentToAlpha(50), 127);
    // 190 x 100 / 255 is 74.5, which again is cut and not rounded up to 75.
    EXPECT_EQ(continueAlphaToPercent(190), 74);
    EXPECT_EQ(continueAlphaToPercent(255), 100);
    EXPECT_EQ(continuePercentToAlpha(100), 255);
    EXPECT_EQ(continuePercentToAlpha(0), 0);
}

TEST_F(ContinueTest, NewSettingsComeFromTheLastUsedOnes) {
    // A settings object of its own, so the values set here do not reach the settings shared by the
    // tests.
    TProgramSettings settings;
    settings.setPauseStyle(kContinueAttach);
    settings.setContinueFillColour(0xFF00FF00);
    settings.setContinueAlpha1(77);
    settings.setContinueFontName("Arial");
    const TKContinueSettings s = continueSettingsFromLastUsed(settings);
    // The last used settings give the look; the pause itself starts switched off.
    EXPECT_FALSE(s.clickToContinue);
    EXPECT_EQ(s.buttonMode, kContinueAttach);
    // No caption was set above: it follows from the pause style, as the second style at the end
    // shows again.
    EXPECT_EQ(s.buttonCaption, kContinueButtonCaption);
    EXPECT_EQ(s.buttonFillColor, 0xFF00FF00u);
    EXPECT_EQ(s.bandAlpha, 77);
    EXPECT_EQ(s.buttonFontName, "Arial");
    settings.setPauseStyle(kContinueAlignBottom);
    EXPECT_EQ(continueSettingsFromLastUsed(settings).buttonCaption, kContinuePauseMessage);
}

// ---- Movie output -----------------------------------------------------------------------------

template <class T> std::vector<const T*> tagsOf(const std::vector<std::unique_ptr<FObj>>& list) {
    // The result keeps the order of the list and holds plain pointers, which stay valid only as
    // long as the list keeps its objects.
    std::vector<const T*> out;
    for (const auto& o : list)
        if (const auto* t = dynamic_cast<const T*>(o.get()))
            out.push_back(t);
    return out;
}

// The movie's sprite of the ID.
const FDTSprite* spriteOf(const TKMovie& movie, uint16_t id) {
    for (const FDTSprite* s : tagsOf<FDTSprite>(movie.objects()))
        if (s->characterId() == id)
            return s;
    // No match gives a null pointer, so callers check it before use.
    return nullptr;
}

// Plans and writes every frame of the balloon into the two sprites; answers
// the frame index (from 0) of each placement in the screen sprite by depth.
struct Written {
    // The placements still belong to the sprites; these are pointers to them with the index of the
    // frame that wrote them.
    std::vector<std::pair<int, const FCTPlaceObject2*>> screen, background;
};

// Returns just the placements added by this call, so it can be used again on the same sprites. The
// frame index counts from 0, so movie frame 39 is index 38.
Written writeAll(TKBalloon& b, TKMovie& movie, FDTSprite& screen, FDTSprite& background,
                 int frames) {
    // The plan has to exist before the first frame is written. 20 is the base depth: the balloon
    // is placed at 20 and its continue button at 21.
    b.buildFramePlan(movie, 20);
    Written w;
    for (int i = 0; i < frames; ++i) {
        // The sizes before the call mark where the new tags of this frame begin.
        const size_t s0 = screen.objects().size(), b0 = background.objects().size();
        b.writeSwfFrame(movie, i, screen, background);
        for (size_t k = s0; k < screen.objects().size(); ++k)
            if (auto* p = dynamic_cast<const FCTPlaceObject2*>(screen.objects()[k].get()))
                w.screen.push_back({i, p});
        for (size_t k = b0; k < background.objects().size(); ++k)
            if (auto* p = dynamic_cast<const FCTPlaceObject2*>(background.objects()[k].get()))
                w.background.push_back({i, p});
    }
    return w;
}

// Holds a movie and the two sprites a balloon is written into, with a balloon ready to pause. The
// movie is declared first, so the sprites made with it are destroyed before it.
struct ContinueMovieTest : SceneFixture {
    TKMovie movie;
    std::unique_ptr<FDTSprite> screen, background;
    TKBalloon* b = nullptr;

    void SetUp() override {
        // The base goes first, since the balloon below is built in its slide.
        SceneFixture::SetUp();
        // The movie size gives the middle (320, 240) that the expected positions are counted from.
        movie.setSize(640, 480);
        screen = std::make_unique<FDTSprite>(movie);
        background = std::make_unique<FDTSprite>(movie);
        b = TKBase::construct<TKBalloon>(*slide);
        b->setBounds({-100, -60, 100, 60});
        b->setStartFrame(10);
        b->setEndFrame(40);
        b->setButtonCaption("Next");
        b->setClickToContinue(true);
    }
};

TEST_F(ContinueMovieTest, AttachedButtonSpriteSitsOnTheBalloonAtThePauseFrame) {
    b->setButtonMode(kContinueAttach);
    // 45 frames run past the end frame 40, so a second placement after the balloon's end would be
    // found too.
    const Written w = writeAll(*b, movie, *screen, *background, 45);
    ASSERT_NE(b->continueSpriteId(), 0);
    const FDTSprite* sprite = spriteOf(movie, b->continueSpriteId());
    ASSERT_TRUE(sprite);

    // The class binding, the label and the button at its place.
    bool bound = false;
    // The class is tied to the sprite by its character ID in a separate tag of the movie, so both
    // have to agree.
    for (const FCTSymbolClass* c : tagsOf<FCTSymbolClass>(movie.objects()))
        bound = bound || (c->characterId() == b->continueSpriteId() &&
                          c->className().text() == "sccontinuebtn");
    EXPECT_TRUE(bound);
    const auto labels = tagsOf<FCTFrameLabel>(sprite->objects());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->name().text(), b->getSwfLabel(1, 1) + "1,0,0");
    const auto places = tagsOf<FCTPlaceObject2>(sprite->objects());
    ASSERT_EQ(places.size(), 1u);
    int x = 0, y = 0;
    // Asks for the place of the button on a balloon of 200 x 120, the size set by the bounds; x
    // and y are filled by the call.
    b->continueButtonPicture(200, x, y, 120, false);
    EXPECT_EQ(places[0]->depth(), 1);
    // The origin of the sprite is the middle of the balloon, so half the size, 100 and 60, is
    // taken off. SWF counts in twentieths of a pixel, hence the 20.
    EXPECT_EQ(places[0]->matrix()->translateX().get(), 20 * (x - 100));
    EXPECT_EQ(places[0]->matrix()->translateY().get(), 20 * (y - 60));

    // Placed once, at the movie frame that shows the pause frame (39).
    std::vector<std::pair<int, const FCTPlaceObject2*>> continues;
    for (const auto& p : w.screen)
        if (p.second->depth() == 21)
            continues.push_back(p);
    ASSERT_EQ(continues.size(), 1u);
    // The pause frame is the one before the end frame 40.
    EXPECT_EQ(b->getPauseFrame(), 39);
    EXPECT_EQ(continues[0].first + 1, 39);
    EXPECT_EQ(continues[0].second->characterId(), b->continueSpriteId());
    // The balloon is centred on (0, 0), which is the middle of the stage: 640 / 2 and 480 / 2.
    EXPECT_EQ(continues[0].second->matrix()->translateX().get(), 20 * 320);
    EXPECT_EQ(continues[0].second->matrix()->translateY().get(), 20 * 240);
    // The plan counts from the start frame of the balloon: 39 - 10 - 1 gives entry 28.
    EXPECT_EQ(b->framePlan()[size_t(39 - 10 - 1)].action, 11);
}

TEST_F(ContinueMovieTest, BandSpriteLiesAboveOrBelowTheStage) {
    // Both modes go through the same movie and sprites, so the sprite is looked up by the current
    // ID in each round.
    for (uint8_t mode : {kContinueAlignTop, kContinueAlignBottom}) {
        SCOPED_TRACE(int(mode));
        b->setButtonMode(mode);
        const Written w = writeAll(*b, movie, *screen, *background, 45);
        const FDTSprite* sprite = spriteOf(movie, b->continueSpriteId());
        ASSERT_TRUE(sprite);
        const int H = b->getContinueButtonHeight();
        const auto labels = tagsOf<FCTFrameLabel>(sprite->objects());
        ASSERT_EQ(labels.size(), 1u);
        // The last field of the label is the mode less one, and the field before it is the height
        // of the band.
        EXPECT_EQ(labels[0]->name().text(), "0,0,0,0,1000000,1000000,0," + std::to_string(H) + "," +
                                                std::to_string(mode - 1) + ",");
        const auto places = tagsOf<FCTPlaceObject2>(sprite->objects());
        ASSERT_EQ(places.size(), 3u);
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(places[size_t(d)]->depth(), d + 1);
            // The three parts lie at the origin without any shift. The position comes from the
            // placement of the whole sprite.
            EXPECT_TRUE(places[size_t(d)]->matrix()->isIdentity());
        }
        const FCTPlaceObject2* placed = nullptr;
        for (const auto& p : w.screen)
            if (p.second->depth() == 21 && p.second->characterId() == b->continueSpriteId())
                placed = p.second;
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->matrix()->translateX().get(), 20 * 320);
        // The origin is the middle of the band. With H = 40 the top band is centred at -20 pixels,
        // so its lower edge touches the stage, and the bottom one at 480 + 20 = 500.
        EXPECT_EQ(placed->matrix()->translateY().get(),
                  mode == kContinueAlignTop ? -20 * (H / 2) : 20 * (H / 2 + 480));
    }
}

TEST_F(ContinueMovieTest, ShortBalloonIsStillPlacedBeforeItsButton) {
    b->setStartFrame(10);
    b->setEndFrame(12);
    const Written w = writeAll(*b, movie, *screen, *background, 15);
    ASSERT_EQ(b->getPauseFrame(), 11);
    // -1 can match neither check below, so a missing placement fails the test.
    int placedAt = -1, buttonAt = -1;
    for (const auto& p : w.screen) {
        // A placement without a character only changes what already lies at that depth, so it does
        // not count as the balloon appearing.
        if (p.second->depth() == 20 && p.second->hasCharacter())
            placedAt = p.first;
        if (p.second->depth() == 21)
            buttonAt = p.first;
    }
    EXPECT_EQ(placedAt + 1, 10);
    // With frames 10 to 12 the pause comes just one frame after the start, so balloon and button
    // must not fall together or change places.
    EXPECT_EQ(buttonAt + 1, 11);
    EXPECT_EQ(b->framePlan()[0].action, 1);
}

TEST_F(ContinueMovieTest, WithoutClickToContinueThereIsNoButton) {
    b->setClickToContinue(false);
    const Written w = writeAll(*b, movie, *screen, *background, 45);
    // ID 0 stands for a balloon without a button sprite.
    EXPECT_EQ(b->continueSpriteId(), 0);
    for (const auto& p : w.screen)
        EXPECT_NE(p.second->depth(), 21);
    // The class binding must be missing too, not just the placement.
    for (const FCTSymbolClass* c : tagsOf<FCTSymbolClass>(movie.objects()))
        EXPECT_NE(c->className().text(), "sccontinuebtn");
}

} // namespace
} // namespace sc
