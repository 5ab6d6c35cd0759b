// SPDX-License-Identifier: GPL-3.0-or-later
// An edit box in the movie: twin "scedit" sprites labelled with the answers
// and options, the skin sprite "back" (whose focus picture fades in and
// out) and the text field "edit" in the twin that follows the object, and
// the "scevent" pairs of the three events.
#include "objects/edit_box.h"

#include "common/bitmap.h"
#include "common/rounding.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_edit_text.h"
#include "flash/swf_font.h"
#include "flash/swf_sprite.h"
#include "objects/interactive_swf.h"

#include <memory>

namespace sc {

namespace {

constexpr uint16_t kBackDepth = 1;
constexpr uint16_t kEditDepth = 2;
// Steps of the focus fade.
constexpr int kFadeSteps = 3;

void showFrame(FDTSprite& sprite) {
    sprite.addObject(std::make_unique<FCTShowFrame>());
}

std::string withSeparators(const std::string& label) {
    std::string out;
    for (char c : label)
        out += c == ',' ? std::string("$p$") : std::string(1, c);
    return out;
}

FCXFormWAlpha alphaOf(int multiplier) {
    return FCXFormWAlpha(false, true, Fixed8::one(), Fixed8::one(), Fixed8::one(),
                         Fixed8(multiplier), 0, 0, 0, 0);
}

} // namespace

std::string TKEdit::answerFields() const {
    std::string out = std::string(m_caseSensitive ? "1" : "0") + "$p$" +
                      (m_checkAsYouType ? "1" : "0") + "$p$" + std::to_string(m_key) + "$p$" +
                      std::to_string(m_answers.size()) + "$p$";
    // The answers are text already; a problem answer loaded from an old
    // file would split the label, so it is left out of the movie.
    for (const std::string& a : m_answers)
        out += (answerProblem(a).empty() ? a : std::string()) + "$p$";
    return out;
}

uint16_t TKEdit::defineSkinSprite(TKMovie& movie, int w, int h) const {
    auto sprite = std::make_unique<FDTSprite>(movie);
    const int x = -roundToInt(double(w) / 2);
    const int y = -roundToInt(double(h) / 2);
    auto scaled = [&](const QImage& skin) {
        QImage picture = newBitmap(w, h);
        picture.fill(0x00000000u);
        drawSkinScaled(picture, skin);
        return picture;
    };
    if (const uint16_t face = movie.addBitmap32(scaled(m_skin), x, y, false))
        placeCharacter(*sprite, 1, face, FMatrix::identity());
    const uint16_t focus =
        isEmptyBitmap(m_focusSkin) ? 0 : movie.addBitmap32(scaled(m_focusSkin), x, y, true);
    const int c = roundToInt(255.0 / kFadeSteps);
    showFrame(*sprite); // frame 1
    for (int i = 1; i <= kFadeSteps; ++i) {
        if (focus)
            sprite->addObject(std::make_unique<FCTPlaceObject2>(
                false, false, i == 1, i != 1, uint16_t(2), i == 1 ? focus : uint16_t(0),
                std::nullopt, alphaOf(i * c), 0, std::string(), 0));
        showFrame(*sprite); // frames 2..4
    }
    showFrame(*sprite); // frame 5
    for (int i = 1; i <= kFadeSteps; ++i) {
        if (focus)
            sprite->addObject(std::make_unique<FCTPlaceObject2>(
                false, false, false, true, uint16_t(2), uint16_t(0), std::nullopt,
                alphaOf(256 - i * c), 0, std::string(), 0));
        showFrame(*sprite); // frames 6..8
    }
    sprite->addObject(std::make_unique<FCTRemoveObject2>(2));
    showFrame(*sprite); // frame 9
    showFrame(*sprite); // frame 10
    const uint16_t id = sprite->characterId();
    movie.addObject(std::move(sprite));
    return id;
}

bool TKEdit::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                 FDTSprite& backgroundSprite) {
    const int32_t cx = swfCenterX();
    const int32_t cy = swfCenterY();
    const int w = roundToInt(double(swfWidth()));
    const int h = roundToInt(double(swfHeight()));
    const int halfW = roundToInt(double(swfWidth()) / 2);
    const int halfH = roundToInt(double(swfHeight()) / 2);

    auto font = std::make_unique<FDTDefineFont2>(movie, m_font.name, 3, m_font.italic, m_font.bold,
                                                 0, 0, 0);
    font->setCharset(m_font.charset);
    const uint16_t fontId = font->characterId();
    movie.addObject(std::move(font));

    FDTDefineEditText::Fields fields;
    fields.hasFont = true;
    fields.hasTextColor = true;
    fields.hasLayout = true;
    fields.password = m_password;
    fields.fontId = fontId;
    fields.fontHeight = Twips(int32_t(m_font.pixelHeight() * Twips::kPerPixel));
    const TColor rgb = colorToRGB(m_font.color);
    fields.textColor = FColor(uint8_t(redOf(rgb)), uint8_t(greenOf(rgb)), uint8_t(blueOf(rgb)));
    // No variable name: the runtime reads the field through its instance
    // name, and a bound variable is an older players' feature that makes
    // the SWF player stop at the first key typed into the field.
    auto twips = [](int64_t pixels) { return Twips(int32_t(wideTwips(pixels))); };
    const FRect bounds(twips(int64_t(roundToInt(-double(swfWidth()) / 2)) + m_margins.left),
                       twips(int64_t(roundToInt(-double(swfHeight()) / 2)) + m_margins.top),
                       twips(int64_t(halfW) - m_margins.right),
                       twips(int64_t(halfH) - m_margins.bottom));
    auto text = std::make_unique<FDTDefineEditText>(movie, bounds, fields);
    const uint16_t textId = text->getCharacterId();
    movie.addObject(std::move(text));

    auto s1 = std::make_unique<FDTSprite>(movie);
    auto s2 = std::make_unique<FDTSprite>(movie);
    labelTwinSprites(*s1, *s2, answerFields() + withSeparators(getSwfLabel(1, 1)), "$p$",
                     "$p$$sc$");
    FDTSprite& holder = m_attached ? *s2 : *s1;
    if (!transparent() && w > 0 && h > 0)
        placeCharacter(holder, kBackDepth, defineSkinSprite(movie, w, h), FMatrix::identity(),
                       "back");
    placeCharacter(holder, kEditDepth, textId, FMatrix::identity(), "edit");
    showFrame(*s1);
    showFrame(*s2);

    const FMatrix back = pixelTranslation(-int64_t(cx), -int64_t(cy));
    for (int e = 1; e <= kEventCount; ++e)
        placeEventSprites(*this, movie, *s1, *s2, e, uint16_t(2 + e), back);
    showFrame(*s1);
    showFrame(*s2);

    const auto ids = addTwinSprites(movie, std::move(s1), std::move(s2), "scedit");
    placeFollowingTwin(*this, screenSprite, backgroundSprite, ids, pixelTranslation(cx, cy));
    return true;
}

} // namespace sc
