// SPDX-License-Identifier: GPL-3.0-or-later
// A click zone in the movie: twin "scclickzone" sprites with the visible
// shape, the hit areas of a click inside ("czsuccess") and outside
// ("czerror"), and one "scevent" pair per event.
#include "objects/click_zone.h"

#include "common/frame_store.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/slide.h"
#include "objects/interactive_swf.h"

#include <memory>

namespace sc {

namespace {

// Builds the zone as two sprites with matching frames: the labels, the visible shape and the hit
// areas come before the first ShowFrame, the event sprites between the first and the second. The
// attached flag picks the sprite that carries the shape and hit areas, while the other gets an
// empty holder. The first sprite then goes to the screen and the second to the background, both at
// the zone's depth and without a matrix, so their contents are laid out in the coordinates of
// those parents.
void showFrames(FDTSprite& a, FDTSprite& b) {
    a.addObject(std::make_unique<FCTShowFrame>());
    b.addObject(std::make_unique<FCTShowFrame>());
}

// A one-frame sprite with the character at depth 1 (none for id 0).
uint16_t addHolder(TKMovie& movie, uint16_t id) {
    auto sprite = std::make_unique<FDTSprite>(movie);
    if (id != 0)
        placeCharacter(*sprite, 1, id, FMatrix::identity());
    sprite->addObject(std::make_unique<FCTShowFrame>());
    // Read before the move, which leaves the pointer empty.
    const uint16_t spriteId = sprite->characterId();
    movie.addObject(std::move(sprite));
    return spriteId;
}

// Turns the commas of a label into the zone's own separator: "a,b" becomes "a$p$b".
std::string fieldsWithSeparators(std::string label) {
    std::string out;
    for (char c : label)
        out += c == ',' ? std::string("$p$") : std::string(1, c);
    return out;
}

} // namespace

bool TKClickZone::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                      FDTSprite& backgroundSprite) {
    const int32_t cx = swfCenterX();
    const int32_t cy = swfCenterY();
    const double w = swfWidth();
    const double h = swfHeight();
    // Centred on the origin, since the centre matrix below moves it into place: 100 x 40 gives
    // -50, -20, 50, 20.
    const PixelRect zone{roundToInt(-w / 2), roundToInt(-h / 2), roundToInt(w / 2),
                         roundToInt(h / 2)};

    auto s1 = std::make_unique<FDTSprite>(movie);
    auto s2 = std::make_unique<FDTSprite>(movie);
    FDTSprite& shapeHolder = m_attached ? *s2 : *s1;
    FDTSprite& other = m_attached ? *s1 : *s2;
    // The hand cursor flag and the click kind come before the label fields: "1$p$0$p$a$p$b" for a
    // plain click with label "a,b".
    const std::string fields = std::to_string(m_handCursor ? 1 : 0) + "$p$" +
                               std::to_string(m_clickKind) + "$p$" +
                               fieldsWithSeparators(getSwfLabel(1, 1));
    labelTwinSprites(*s1, *s2, fields, "$p$", "$sc$");

    if (eventInUse(*this, kEventFailure)) {
        // Catches the clicks that miss the zone.
        PixelRect area{0, 0, scene().movieWidth(), scene().movieHeight()};
        // An attached zone takes the size of the recorded frame at its start, centred on the
        // origin. The movie size set first remains when the scene is no slide. The halves are
        // whole numbers: 801 gives -400..400.
        if (m_attached) {
            int fw = scene().movieWidth(), fh = scene().movieHeight();
            if (const auto* slide = dynamic_cast<const TKSlide*>(&scene()))
                slide->frames().getFrameSizeAt(m_startFrame, fw, fh);
            area = {-fw / 2, -fh / 2, fw / 2, fh / 2};
        }
        const uint16_t rect = movie.addRectangleShape(area, 0, 0, 0, 0);
        // Depth 1 lies below the zone's hit area at depth 6, so a click inside the zone meets that
        // one first.
        placeCharacter(shapeHolder, 1, addHolder(movie, rect), FMatrix::identity(), "czerror");
    }

    const FMatrix centre = pixelTranslation(cx, cy);
    // The opacity is kept within 0..255, so the cast to a byte loses nothing.
    const uint16_t shape =
        movie.addRectangleShape(zone, m_lineSize, m_fillColor, uint8_t(m_opacity), m_borderColor);
    placeCharacter(shapeHolder, 2, shape, centre, "czshape");
    // The hit area repeats the zone's rectangle with no line and zero opacity; only "czshape"
    // shows the fill and border.
    const uint16_t hit = addHolder(movie, movie.addRectangleShape(zone, 0, 0, 0, 0));
    placeCharacter(shapeHolder, 6, hit, centre, "czsuccess");
    // Gives the other twin a "czsuccess" at the same depth, but with nothing in it.
    placeCharacter(other, 6, addHolder(movie, 0), FMatrix::identity(), "czsuccess");
    showFrames(*s1, *s2);

    // Runs for each event, in use or not: event 1 at depth 3, event 3 at depth 5. No back
    // translation is passed, because the twins themselves aren't moved.
    for (int e = 1; e <= kEventCount; ++e)
        placeEventSprites(*this, movie, *s1, *s2, e, uint16_t(2 + e), std::nullopt);
    showFrames(*s1, *s2);

    const auto [id1, id2] = addTwinSprites(movie, std::move(s1), std::move(s2), "scclickzone");
    placeCharacter(screenSprite, swfDepth(), id1, std::nullopt);
    placeCharacter(backgroundSprite, swfDepth(), id2, std::nullopt);
    setSwfCharacterId(id1);
    return false;
}

} // namespace sc
