// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/balloon.h"

#include "common/bitmap.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "objects/continue_button.h"
#include "objects/spoken_text.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Sets up and edits a callout balloon: its rich text, the settings its skin is made from, and its
// box. The constructor takes starting values from the program settings and then loads the skin.
// Later each skin setter stores a changed value and calls skinSettingChanged(), which drops the
// cached pictures before loading again; turning the tail keeps them. autoSize() and
// setBoxHeightForText() fit the box to a size and let the tail angle choose which edges stay put.
constexpr const char* kDefaultText = "Double click to edit";

} // namespace

// ---- Construction ---------------------------------------------------------------------------

TKBalloon::TKBalloon(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindBalloon);
    m_topSide = -1;
    m_tailAngle = 315;
    m_vertAlign = 1;
    setCanEditText(true);

    const TProgramSettings& s = scene.context().settings();
    m_text = buildRTFFromText(kDefaultText, s.defaultFontName(), s.defaultFontSize(), 0,
                              kRtfAlignCenter, TColor(s.defaultFontColour()));
    m_style = s.balloonStyle();
    m_color = TColor(s.balloonStyleColour());
    m_shape = s.balloonShape();
    m_bodyColor = TColor(s.balloonCustomColour());
    m_borderColor = TColor(s.balloonCustomBorderColour());
    m_borderWidth = s.balloonCustomBorderWidth();
    m_rounded = s.balloonCustomRoundRect();
    m_bevel = s.balloonCustomBevel();
    m_shadow = s.balloonCustomShadow();
    m_button = continueSettingsFromLastUsed(s);

    setDepthCount(3);
    m_speechFrames = 0;
    // Comes after the fields above, which are assigned directly and not through the setters, so
    // the skin is loaded once instead of once per setting.
    loadSkin();
}

TKBalloon::~TKBalloon() = default;

// ---- TKBase operations ------------------------------------------------------------------------

void TKBalloon::setEditing(bool value) {
    m_speechFrames = 0;
    TKBase::setEditing(value);
}

std::string TKBalloon::getCaption() const {
    // An empty cache means "not worked out yet", which is why setText() and copySettingsFrom()
    // reset it to "". The const_cast lets this const getter fill it on first use.
    if (captionCache().empty())
        const_cast<TKBalloon*>(this)->setCaptionCache(getRTFPlainTextShort(m_text));
    return captionCache();
}

uint32_t TKBalloon::getEditorBackColor() const {
    if (isEmptyBitmap(m_skin))
        return 0;
    // The centre pixel of the skin stands for the colour behind the text; its alpha is dropped.
    const QRgb p = m_skin.pixel(m_skin.width() / 2, m_skin.height() / 2);
    return rgbColor(qRed(p), qGreen(p), qBlue(p)).value();
}

void TKBalloon::deleteFromSlide() {
    deleteObjectSpeech(*this);
    TKBase::deleteFromSlide();
}

TKBase* TKBalloon::clone(TKObjectScene& target) const {
    TKBalloon* copy = TKBase::construct<TKBalloon>(target);
    copy->assignFrom(*this);
    // Cached pictures are keyed by tail angle alone, so one drawn with the constructor's default
    // settings could be taken for the copied ones. Clear before loadSkin().
    copy->m_skinCache.clear();
    copy->copySettingsFrom(*this);
    copy->loadSkin();
    copyObjectSpeech(*this, *copy);
    // The copy becomes the target scene's selection only when the original is the current object
    // of its own scene.
    if (scene().currentObject() == this)
        target.selectObject(copy);
    return copy;
}

// Writes the fields directly, so neither the skin nor the picture follows; the caller must run
// loadSkin() afterwards, as clone() does.
void TKBalloon::copySettingsFrom(const TKBalloon& source) {
    m_tailAngle = source.m_tailAngle;
    m_text = source.m_text;
    setCaptionCache("");
    m_vertAlign = source.m_vertAlign;
    m_color = source.m_color;
    m_shape = source.m_shape;
    m_style = source.m_style;
    m_bodyColor = source.m_bodyColor;
    m_borderColor = source.m_borderColor;
    m_borderWidth = source.m_borderWidth;
    m_rounded = source.m_rounded;
    m_bevel = source.m_bevel;
    m_shadow = source.m_shadow;
    m_button = source.m_button;
}

void TKBalloon::autoSize(bool initial) {
    const bool rectangle = equalsIgnoringAsciiCase(m_shape, "rectangle");
    int w = m_image.width();
    int h = m_image.height();
    if (initial && rectangle)
        w = 200;
    // Captures by reference, so the second call below works with the w, h and margins as they are
    // by then.
    auto measure = [&] {
        getRTFNeededSize(m_text, m_textMargins.left, m_textMargins.top, m_textMargins.right,
                         m_textMargins.bottom, true, minWidth(), minHeight(), w, h);
    };
    measure();
    if (w == m_image.width() && h == m_image.height())
        return;
    // The text did not fit the first shape, so a new balloon falls back to a rectangle and is
    // measured again from a width of 200. The height is read again because setShape() reloads the
    // skin.
    if (initial && !rectangle) {
        setShape("Rectangle");
        w = 200;
        h = m_image.height();
        measure();
    }
    // The edges on the tail's side stay and the box grows away from them. At the default 315 right
    // and bottom are kept: a box with right 500 and a needed width of 200 gets left 300. At 45
    // left and bottom are kept.
    TFloatRect r = m_bounds;
    const int t = m_tailAngle;
    if (t <= 90) {
        r.right = r.left + float(w);
        r.top = r.bottom - float(h);
    } else if (t <= 180) {
        r.right = r.left + float(w);
        r.bottom = r.top + float(h);
    } else if (t <= 270) {
        r.left = r.right - float(w);
        r.bottom = r.top + float(h);
    } else {
        r.left = r.right - float(w);
        r.top = r.bottom - float(h);
    }
    setBounds(r);
}

void TKBalloon::autoTime() {
    m_endFrame = readingEndFrame(*this, m_text);
}

// ---- Text ---------------------------------------------------------------------------------

void TKBalloon::setText(const std::string& rtf) {
    if (rtf == m_text)
        return;
    m_text = rtf;
    setCaptionCache("");
    // While the in-place editor has the balloon open, the new text is stored but not drawn.
    if (!(editing() && scene().context().settings().inPlaceTextEditor()))
        render();
}

void TKBalloon::setVerticalAlign(uint8_t value) {
    // This also refuses a -1 from setEditableVerticalAlign(), whose cast to uint8_t makes it 255.
    if (value > 2 || value == m_vertAlign)
        return;
    m_vertAlign = value;
    render();
}

std::string TKBalloon::continuePlainText() const {
    return getRTFPlainText(m_text);
}

// ---- Skin settings ----------------------------------------------------------------------------

bool TKBalloon::isCustomStyle() const {
    return equalsIgnoringAsciiCase(m_style, kBalloonCustomStyle);
}

void TKBalloon::skinSettingChanged() {
    // Without this, a lookup by tail angle would still find a picture drawn with the old setting.
    m_skinCache.clear();
    loadSkin();
}

void TKBalloon::setStyle(const std::string& style) {
    if (style == m_style)
        return;
    m_style = style;
    skinSettingChanged();
}

void TKBalloon::setColor(TColor colour) {
    if (colour == m_color)
        return;
    m_color = colour;
    skinSettingChanged();
}

void TKBalloon::setShape(const std::string& shape) {
    if (shape == m_shape)
        return;
    m_shape = shape;
    skinSettingChanged();
}

void TKBalloon::setCustomBodyColor(TColor colour) {
    if (colour == m_bodyColor)
        return;
    m_bodyColor = colour;
    skinSettingChanged();
}

void TKBalloon::setCustomBorderColor(TColor colour) {
    if (colour == m_borderColor)
        return;
    m_borderColor = colour;
    skinSettingChanged();
}

void TKBalloon::setCustomBorderWidth(int32_t width) {
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    skinSettingChanged();
}

void TKBalloon::setCustomRoundedCorners(bool on) {
    if (on == m_rounded)
        return;
    m_rounded = on;
    skinSettingChanged();
}

void TKBalloon::setCustomBevel(bool on) {
    if (on == m_bevel)
        return;
    m_bevel = on;
    skinSettingChanged();
}

void TKBalloon::setCustomShadow(bool on) {
    if (on == m_shadow)
        return;
    m_shadow = on;
    skinSettingChanged();
}

void TKBalloon::setTailAngle(int32_t degrees) {
    if (uint16_t(degrees) == m_tailAngle)
        return;
    m_tailAngle = uint16_t(degrees);
    // The cache is kept here, since its entries are stored per angle and no other setting has
    // changed. That is why this setter does not go through skinSettingChanged().
    if (isCustomStyle())
        renderCustomSkin();
    else
        loadStyleSkin();
}

} // namespace sc

namespace sc {

// ---- Text editing -----------------------------------------------------------------------------

void TKBalloon::setBoxHeightForText(float boxHeight) {
    TFloatRect r = m_bounds;
    const int t = m_tailAngle;
    if (t <= 90 || t >= 270)
        r.top = r.bottom - boxHeight;
    else
        r.bottom = r.top + boxHeight;
    if (isCustomStyle()) {
        // Sizes are rounded to whole units first, so a fraction does not switch the shape: with a
        // minimum height of 100, 100.4 stays an ellipse and 100.6 becomes a rectangle. It works
        // both ways, so a box shrunk back to its minimum turns into an ellipse again.
        const bool larger = std::nearbyint(double(r.right) - r.left) > minWidth() ||
                            std::nearbyint(double(r.bottom) - r.top) > minHeight();
        setShape(larger ? "rectangle" : "ellipse");
    }
    setBounds(r);
}

bool TKBalloon::regenerateSpeech() {
    // Without existing speech generateSpeech() is not called, so editing a silent balloon never
    // gives it a voice; the answer is false then too.
    return hasSpeech() && generateSpeech();
}

} // namespace sc
