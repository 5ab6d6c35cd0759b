// SPDX-License-Identifier: GPL-3.0-or-later
// Movies written by the SWF library, played in an outside player: each shows
// one kind of content at known places, and the player's pixels there must be
// what the writer meant.

#include "common/bitmap.h"
#include "flash/movie.h"
#include "flash/swf_bitmap.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_edit_text.h"
#include "flash/swf_filters.h"
#include "flash/swf_font.h"
#include "flash/swf_shape.h"
#include "flash/swf_sprite.h"
#include "ruffle_check.h"
#include "status_assert.h"
#include "swf_check.h"
#include "test_support.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <sstream>

using namespace sc;
using namespace sc::test;

namespace {

constexpr const char* kRenderer = "wgpu-webgl";

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00,
                   kBlue = 0x0000FF, kYellow = 0xFFFF00;

// What the player must show at one stage point.
struct Probe {
    enum Kind {
        Near, // each channel within `tolerance` of `rgb`
        Soft  // a grey between black and white, as a blurred edge gives
    };
    int x, y;
    Kind kind;
    uint32_t rgb;
    int tolerance;
    std::string what;
};

Probe near(int x, int y, uint32_t rgb, int tolerance, std::string what) {
    return {x, y, Probe::Near, rgb, tolerance, std::move(what)};
}

Probe soft(int x, int y, std::string what) {
    return {x, y, Probe::Soft, 0, 0, std::move(what)};
}

int channel(uint32_t rgb, int shift) {
    return int((rgb >> shift) & 0xFF);
}

int channelDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(channel(a, shift) - channel(b, shift)));
    return d;
}

bool probeHolds(const Probe& p, uint32_t rgb) {
    if (p.kind == Probe::Near)
        return channelDistance(rgb, p.rgb) <= p.tolerance;
    for (int shift : {0, 8, 16})
        if (channel(rgb, shift) < 24 || channel(rgb, shift) > 231)
            return false;
    return true;
}

std::string hexColor(uint32_t rgb) {
    std::ostringstream s;
    s << std::hex << std::uppercase << (rgb & 0xFFFFFF);
    return s.str();
}

// One reference movie: its tags and stage, and the pixels to check.
struct Reference {
    std::string name;
    std::unique_ptr<TKMovie> movie = std::make_unique<TKMovie>();
    std::vector<Probe> probes;
};

// A movie as the program's builds set it up, on a white stage.
Reference newReference(std::string name, int width, int height) {
    Reference r;
    r.name = std::move(name);
    r.movie->setVersion(10);
    r.movie->setFrameRate(30);
    r.movie->setSize(width, height);
    r.movie->setJpegQuality(90);
    r.movie->addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));
    return r;
}

void showFrame(Reference& r) {
    r.movie->addObject(std::make_unique<FCTShowFrame>());
}

FMatrix translation(int x, int y) {
    return FMatrix(false, Fixed16::one(), Fixed16::one(), false, 0, 0, Twips::fromPixels(x),
                   Twips::fromPixels(y));
}

// A solid square of `side` pixels centred on its origin.
uint16_t centredSquare(TKMovie& movie, int side, uint32_t rgb) {
    const int half = side / 2;
    auto shape = std::make_unique<FDTDefineShape3>(
        movie, FRect(Twips::fromPixels(-half), Twips::fromPixels(-half), Twips::fromPixels(half),
                     Twips::fromPixels(half)));
    const int fill = shape->addSolidFill(
        FColor::createRGBA(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255));
    shape->finishStyles();
    shape->addShapeRecord(std::make_unique<FShapeRecChange>(
        false, true, false, true, Twips::fromPixels(-half), Twips::fromPixels(-half), 0, fill, 0));
    const Twips s = Twips::fromPixels(side);
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(s, Twips(0)));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), s));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(-s, Twips(0)));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), -s));
    shape->addShapeRecord(std::make_unique<FShapeRecEnd>());
    return movie.addObject(std::move(shape))->characterId();
}

// A 40 x 40 picture of four 20 x 20 quadrants: top left, top right, bottom
// left, bottom right.
QImage quadrants(const uint32_t (&argb)[4]) {
    QImage img = newBitmap(40, 40);
    for (int y = 0; y < 40; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < 40; ++x)
            row[x] = argb[(y >= 20 ? 2 : 0) + (x >= 20 ? 1 : 0)];
    }
    return img;
}

// Probes at the quadrant centres of a quadrants() picture shown at (x, y).
void probeQuadrants(Reference& r, int x, int y, const uint32_t (&rgb)[4], int tolerance,
                    const std::string& what) {
    static const char* names[4] = {"top left", "top right", "bottom left", "bottom right"};
    for (int i = 0; i < 4; ++i)
        r.probes.push_back(near(x + 10 + (i % 2) * 20, y + 10 + (i / 2) * 20, rgb[i], tolerance,
                                what + ", " + names[i]));
}

// A point at `radius` pixels from (cx, cy) in the direction `degrees`,
// counted counter-clockwise on screen from the right.
std::pair<int, int> polar(int cx, int cy, double degrees, double radius) {
    const double a = degrees * std::numbers::pi / 180.0;
    return {int(std::lround(cx + radius * std::cos(a))),
            int(std::lround(cy - radius * std::sin(a)))};
}

// ---- the reference movies ----

// A red square turned by +30 degrees, a rectangle with a border and an
// ellipse from the movie helpers.
Reference shapesMovie() {
    Reference r = newReference("shapes.swf", 400, 200);
    TKMovie& m = *r.movie;
    const uint16_t square = centredSquare(m, 80, kRed);
    m.addPlaceObject(square,
                     FMatrix(true, Fixed16::one(), Fixed16::one(), true, 30, 30,
                             Twips::fromPixels(100), Twips::fromPixels(100)),
                     std::nullopt, 1);
    const uint16_t rect = m.addRectangleShape({180, 20, 280, 80}, 4, kBlue, 255, kBlack);
    m.placeCharacter(rect, 2);
    const uint16_t ellipse = m.addEllipseShape({180, 110, 380, 190}, 0, kGreen, 255, 0);
    m.placeCharacter(ellipse, 3);
    showFrame(r);

    // The square's corners point at 45 + k x 90 degrees; turned +30 they
    // point at 75 + k x 90 and reach 56.6 pixels out. At 50 pixels, those
    // directions are covered only by the counter-clockwise turn: turned the
    // other way (or not at all) the square reaches 41.4 pixels there.
    r.probes.push_back(near(100, 100, kRed, 8, "square centre"));
    for (int k = 0; k < 4; ++k) {
        auto [x, y] = polar(100, 100, 75 + 90 * k, 50);
        r.probes.push_back(near(x, y, kRed, 40, "turned corner " + std::to_string(k)));
        auto [cx, cy] = polar(100, 100, 15 + 90 * k, 50);
        r.probes.push_back(
            near(cx, cy, kWhite, 40, "where a clockwise turn puts corner " + std::to_string(k)));
    }
    r.probes.push_back(near(230, 50, kBlue, 8, "rectangle inside"));
    r.probes.push_back(near(182, 50, kBlack, 60, "rectangle's left border"));
    r.probes.push_back(near(230, 78, kBlack, 60, "rectangle's bottom border"));
    r.probes.push_back(near(176, 50, kWhite, 8, "left of the rectangle"));
    r.probes.push_back(near(230, 84, kWhite, 8, "below the rectangle"));
    r.probes.push_back(near(280, 150, kGreen, 8, "ellipse centre"));
    r.probes.push_back(near(375, 150, kGreen, 40, "ellipse near its right end"));
    r.probes.push_back(near(280, 113, kGreen, 40, "ellipse near its top"));
    // On the diagonal: 0.65 of the half axes is inside, 0.75 outside.
    r.probes.push_back(near(345, 176, kGreen, 40, "ellipse inside its diagonal"));
    r.probes.push_back(near(355, 180, kWhite, 40, "outside the ellipse's diagonal"));
    r.probes.push_back(near(185, 115, kWhite, 8, "bounding box corner outside the ellipse"));
    return r;
}

// The same four-colour picture as JPEG, as 32-bit with alpha (also with a
// colour key), and in both lossless formats of both lossless tags.
Reference bitmapsMovie() {
    Reference r = newReference("bitmaps.swf", 320, 120);
    TKMovie& m = *r.movie;
    const uint32_t opaque[4] = {0xFF000000 | kRed, 0xFF000000 | kGreen, 0xFF000000 | kBlue,
                                0xFF000000 | kYellow};
    const uint32_t rgb[4] = {kRed, kGreen, kBlue, kYellow};
    int depth = 1;

    m.placeCharacter(m.addBitmapJPEG(quadrants(opaque), 10, 10, {}, false, nullptr), depth++);
    probeQuadrants(r, 10, 10, rgb, 40, "JPEG");

    // Half-transparent red over the white stage gives light red.
    const uint32_t withAlpha[4] = {0xFF000000 | kRed, 0xFF000000 | kGreen, 0xFF000000 | kBlue,
                                   0x80FF0000};
    m.placeCharacter(m.addBitmap32(quadrants(withAlpha), 60, 10, false), depth++);
    probeQuadrants(r, 60, 10, {kRed, kGreen, kBlue, 0xFF7F7F}, 6, "32-bit");

    // The colour key clears every pixel of the first pixel's colour.
    m.placeCharacter(m.addBitmap32(quadrants(opaque), 110, 10, true), depth++);
    probeQuadrants(r, 110, 10, {kWhite, kGreen, kBlue, kYellow}, 6, "32-bit with colour key");

    // Palette picture, no alpha (DefineBitsLossless, format 3).
    QImage indexed(40, 40, QImage::Format_Indexed8);
    indexed.setColorTable(
        {0xFF000000 | kRed, 0xFF000000 | kGreen, 0xFF000000 | kBlue, 0xFF000000 | kYellow});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            indexed.scanLine(y)[x] = uint8_t((y >= 20 ? 2 : 0) + (x >= 20 ? 1 : 0));
    m.placeCharacter(m.addBitmapLossless8(indexed, 160, 10, {}, nullptr), depth++);
    probeQuadrants(r, 160, 10, rgb, 6, "8-bit palette");

    // Rows of the raw formats: format 3 indices padded to 4 bytes (40 is), 4
    // bytes a pixel for format 5.
    std::vector<uint8_t> indices(40 * 40), xrgb(40 * 40 * 4);
    for (int i = 0; i < 40 * 40; ++i) {
        const int q = (i / 40 >= 20 ? 2 : 0) + (i % 40 >= 20 ? 1 : 0);
        indices[size_t(i)] = uint8_t(q);
        const uint32_t c = rgb[q];
        // Format 5 of the tag without alpha: a pad byte, then R, G, B.
        xrgb[size_t(i) * 4 + 0] = 0;
        for (int k = 1; k < 4; ++k)
            xrgb[size_t(i) * 4 + size_t(k)] = uint8_t(c >> (24 - 8 * k));
    }
    auto* direct = m.addObject(std::make_unique<FDTDefineBitsLossless>(
        m, SwfBitmapFormat::Argb32, 40, 40, 0, std::span<const uint8_t>(), xrgb));
    m.placeCharacter(m.addBitmapRectShape(210, 10, 40, 40, direct->characterId()), depth++);
    probeQuadrants(r, 210, 10, rgb, 6, "24-bit lossless");

    // A palette with alpha (DefineBitsLossless2, format 3): entry 0 clear.
    const uint8_t rgbaPalette[] = {0,    0,    0,    0,    0x00, 0xFF, 0x00, 0xFF,
                                   0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF};
    auto* palette2 = m.addObject(std::make_unique<FDTDefineBitsLossless2>(
        m, SwfBitmapFormat::ColorMapped8, 40, 40, 4, rgbaPalette, indices));
    m.placeCharacter(m.addBitmapRectShape(10, 60, 40, 40, palette2->characterId()), depth++);
    probeQuadrants(r, 10, 60, {kWhite, kGreen, kBlue, kYellow}, 6, "palette with alpha");

    // Nothing is drawn beside the pictures.
    r.probes.push_back(near(55, 30, kWhite, 6, "between pictures"));
    r.probes.push_back(near(100, 80, kWhite, 6, "below the pictures"));
    showFrame(r);
    return r;
}

// "IO" in an edit text with the glyphs embedded. The glyph boxes come from
// the embedded font; the text starts 2 pixels inside the field, its first
// baseline one ascent below that.
Reference textMovie() {
    Reference r = newReference("edit_text.swf", 320, 140);
    TKMovie& m = *r.movie;
    const std::string text = "IO";
    TKP_FontsList fonts;
    fonts.addFontUse("Arial", false, false, 0);
    fonts.clearTexts();
    fonts.addText("Arial", false, false, 0, text);
    std::vector<std::string> errors;
    const uint16_t fontId = fonts.buildFont(
        m, "Arial", false, false, 0, [&](const std::string& line) { errors.push_back(line); });
    EXPECT_TRUE(errors.empty()) << errors.front();
    const FDTDefineFont2* font = nullptr;
    for (const auto& obj : m.objects())
        if (auto* f = dynamic_cast<const FDTDefineFont2*>(obj.get()))
            font = f;
    if (!font || font->glyphs().size() != 2) {
        ADD_FAILURE() << "the font was not built with two glyphs";
        return r;
    }

    constexpr int kFontPixels = 80, kLeft = 20, kTop = 10;
    const uint32_t ink = 0x000080;
    FDTDefineEditText::Fields f;
    f.hasFont = f.hasTextColor = f.hasText = f.useOutlines = f.readOnly = f.noSelect = true;
    f.hasLayout = true;
    f.fontId = fontId;
    f.fontHeight = Twips::fromPixels(kFontPixels);
    f.textColor = FColor(0, 0, 0x80);
    f.initialText = text;
    auto* field = m.addObject(std::make_unique<FDTDefineEditText>(
        m, FRect(Twips(0), Twips(0), Twips::fromPixels(280), Twips::fromPixels(120)), f));
    m.addPlaceObject(field->characterId(), translation(kLeft, kTop), std::nullopt, 1);
    showFrame(r);

    // Font units (1,024 an em) to stage pixels.
    const double scale = kFontPixels / 1024.0;
    const double originX = kLeft + 2;
    const double baseline = kTop + 2 + font->ascent() * scale;
    auto glyph = [&](char16_t code) -> const FDTDefineFont2::Glyph& {
        return font->glyphs()[0].code == code ? font->glyphs()[0] : font->glyphs()[1];
    };
    const auto& gi = glyph(u'I');
    const auto& go = glyph(u'O');
    auto px = [&](double x) { return int(std::lround(originX + x * scale)); };
    auto py = [&](double y) { return int(std::lround(baseline + y * scale)); };
    const double oStart = gi.advance; // the O's origin
    const int iMidX = px((gi.bounds.xMin().get() + gi.bounds.xMax().get()) / 2.0);
    const int midY = py((gi.bounds.yMin().get() + gi.bounds.yMax().get()) / 2.0);
    const int oMidX = px(oStart + (go.bounds.xMin().get() + go.bounds.xMax().get()) / 2.0);

    r.probes.push_back(near(iMidX, midY, ink, 40, "the I's stem"));
    r.probes.push_back(near(iMidX, py(gi.bounds.yMin().get()) + 6, ink, 40, "the I's top"));
    r.probes.push_back(near(iMidX, py(gi.bounds.yMax().get()) - 6, ink, 40, "the I's foot"));
    r.probes.push_back(
        near(px(oStart + go.bounds.xMin().get()) + 3, midY, ink, 60, "the O's left stroke"));
    r.probes.push_back(
        near(px(oStart + go.bounds.xMax().get()) - 3, midY, ink, 60, "the O's right stroke"));
    r.probes.push_back(near(oMidX, midY, kWhite, 8, "inside the O"));
    r.probes.push_back(near(px((gi.bounds.xMax().get() + oStart + go.bounds.xMin().get()) / 2.0),
                            midY, kWhite, 8, "between the letters"));
    r.probes.push_back(near(iMidX, py(gi.bounds.yMin().get()) - 10, kWhite, 8, "above the I"));
    r.probes.push_back(near(iMidX, py(gi.bounds.yMax().get()) + 10, kWhite, 8, "below the I"));
    r.probes.push_back(near(oMidX, py(go.bounds.yMin().get()) - 10, kWhite, 8, "above the O"));
    r.probes.push_back(near(px(oStart + go.advance) + 20, midY, kWhite, 8, "after the text"));
    return r;
}

// One sprite holding a black square, placed plain and with a blur: the
// plain copy's edge is hard, the blurred copy's soft.
Reference blurMovie() {
    Reference r = newReference("blur.swf", 240, 120);
    TKMovie& m = *r.movie;
    const uint16_t square = centredSquare(m, 60, kBlack);
    auto sprite = std::make_unique<FDTSprite>(m);
    sprite->addObject(std::make_unique<FCTPlaceObject2>(
        false, false, true, false, 1, square, translation(30, 30), std::nullopt, 0, "", 0));
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t spriteId = m.addObject(std::move(sprite))->characterId();
    m.addPlaceObject(spriteId, translation(20, 30), std::nullopt, 1);
    auto blurred = std::make_unique<FCTPlaceObject3>(false, false, true, false, 2, spriteId,
                                                     translation(140, 30), std::nullopt, 0, "", 0);
    blurred->addFilter(std::make_unique<FBlurFilter>(16, 16));
    m.addObject(std::move(blurred));
    showFrame(r);

    // Plain square: 20..80 x 30..90; blurred square: 140..200 x 30..90.
    r.probes.push_back(near(50, 60, kBlack, 8, "plain centre"));
    r.probes.push_back(near(22, 60, kBlack, 8, "plain, inside its left edge"));
    r.probes.push_back(near(17, 60, kWhite, 8, "plain, outside its left edge"));
    r.probes.push_back(near(50, 87, kBlack, 8, "plain, inside its bottom edge"));
    r.probes.push_back(near(50, 93, kWhite, 8, "plain, outside its bottom edge"));
    r.probes.push_back(near(170, 60, kBlack, 30, "blurred centre"));
    r.probes.push_back(soft(142, 60, "blurred, inside its left edge"));
    r.probes.push_back(soft(137, 60, "blurred, outside its left edge"));
    r.probes.push_back(soft(170, 87, "blurred, inside its bottom edge"));
    r.probes.push_back(soft(170, 93, "blurred, outside its bottom edge"));
    r.probes.push_back(near(110, 60, kWhite, 8, "between the copies"));
    return r;
}

// An image button with an up and a down picture: the up picture shows.
Reference buttonMovie() {
    Reference r = newReference("button.swf", 200, 100);
    TKMovie& m = *r.movie;
    auto solid = [](uint32_t argb) {
        QImage img = newBitmap(60, 40);
        img.fill(QColor::fromRgba(argb));
        return img;
    };
    const uint32_t up = 0xFF8000, down = 0x8000FF;
    const uint16_t button = m.addImageButton(solid(0xFF000000 | up), QImage(),
                                             solid(0xFF000000 | down), QImage(), 70, 30, 1);
    m.placeCharacter(button, 1);
    showFrame(r);
    r.probes.push_back(near(100, 50, up, 6, "button centre"));
    r.probes.push_back(near(73, 33, up, 6, "button, top left"));
    r.probes.push_back(near(126, 66, up, 6, "button, bottom right"));
    r.probes.push_back(near(65, 50, kWhite, 6, "left of the button"));
    r.probes.push_back(near(100, 75, kWhite, 6, "below the button"));
    return r;
}

} // namespace

TEST(SwfPlayback, ReferenceMoviesShowWhatTheWriterMeant) {
    SC_SKIP_WITHOUT_RUFFLE();
    std::vector<Reference> refs;
    refs.push_back(shapesMovie());
    refs.push_back(bitmapsMovie());
    refs.push_back(textMovie());
    refs.push_back(blurMovie());
    refs.push_back(buttonMovie());

    TempDir dir;
    std::vector<RuffleMovie> movies;
    for (size_t i = 0; i < refs.size(); ++i) {
        Reference& ref = refs[i];
        SCOPED_TRACE(ref.name);
        // Half of them compressed, so both file forms play.
        ref.movie->setCompressed(i % 2 == 1);
        const auto file = dir / ref.name;
        ASSERT_TRUE(test::isOk(ref.movie->saveToFile(file)));
        EXPECT_TRUE(ref.movie->errors().empty()) << ref.movie->errors().front();
        expectOutsideParserAccepts(file);
        std::vector<std::pair<int, int>> points;
        for (const Probe& p : ref.probes)
            points.emplace_back(p.x, p.y);
        RuffleMovie movie{
            file,
            {waitFramesStep(2), pixelsStep(points), screenshotStep(dir / (ref.name + ".png"))}};
        // The GPU renderer draws filters; the player would otherwise pick its
        // canvas renderer on a software-only GPU, which leaves them out.
        movie.options["config"] = QJsonObject{{"preferredRenderer", kRenderer}};
        movies.push_back(movie);
    }

    const std::vector<RuffleResult> results = playInRuffle(movies);
    ASSERT_EQ(results.size(), refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        const Reference& ref = refs[i];
        const RuffleResult& result = results[i];
        SCOPED_TRACE(ref.name);
        if (!expectPlaysWithoutErrors(result))
            continue;
        bool rendererUsed = false;
        for (const QJsonValue& line : result.json().value("console").toArray())
            rendererUsed |=
                line["text"].toString().contains(QString("Used renderer: ") + kRenderer);
        // The player warns about content it cannot read or draw.
        EXPECT_TRUE(result.json().value("warnings").toArray().isEmpty()) << result.describe();
        EXPECT_TRUE(rendererUsed) << "the player did not use its " << kRenderer << " renderer\n"
                                  << result.describe();
        keepArtifact(dir / (ref.name + ".png"), "SwfPlayback." + ref.name + ".png");
        const std::vector<uint32_t> pixels = result.pixels(1);
        if (pixels.size() != ref.probes.size()) {
            ADD_FAILURE() << "no pixels answered\n" << result.describe();
            continue;
        }
        for (size_t k = 0; k < pixels.size(); ++k) {
            const Probe& p = ref.probes[k];
            EXPECT_TRUE(probeHolds(p, pixels[k]))
                << p.what << " at (" << p.x << ", " << p.y << "): got " << hexColor(pixels[k])
                << (p.kind == Probe::Near ? ", expected " + hexColor(p.rgb) : ", expected grey");
        }
    }
}
