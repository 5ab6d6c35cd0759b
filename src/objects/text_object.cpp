// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/text_object.h"

#include "common/bitmap.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/rich_text_painter.h"
#include "common/text_utils.h"
#include "objects/in_place_text.h"
#include "objects/picture_blend.h"
#include "objects/spoken_text.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultText = "Text area";
// Room the soft box shadow takes on every side.
constexpr int kShadowMargin = 3;
constexpr int kNewWidth = 150;
constexpr int kNewHeight = 200;

} // namespace

// Every member but the opacity is taken over as stored; the opacity is clamped to 0..255. The
// member mapping has to mirror storeLastUsedTextBox, or one value comes back as another.
TKTextBox lastUsedTextBox(const TProgramSettings& settings) {
    const ObjectAppearance a = settings.textBoxStyle();
    TKTextBox box;
    box.borderColor = uint32_t(a.value1);
    box.borderSize = a.value2;
    box.padding = a.value3;
    box.gradient = a.flag4 != 0;
    box.fillColor1 = a.colour1;
    box.fillColor2 = a.colour2;
    box.opacity = std::clamp(a.alpha, 0, 255);
    box.shadow = a.flag8 != 0;
    return box;
}

// The initialiser is positional, so its order must match the member order of ObjectAppearance. The
// border colour passes through a signed integer without loss: 0xFFFFFFFF is stored as -1 and
// lastUsedTextBox casts it back.
void storeLastUsedTextBox(TProgramSettings& settings, const TKTextBox& box) {
    settings.setTextBoxStyle({int32_t(box.borderColor), box.borderSize, box.padding,
                              uint8_t(box.gradient ? 1 : 0), box.fillColor1, box.fillColor2,
                              box.opacity, uint8_t(box.shadow ? 1 : 0)});
}

// ---- Construction ---------------------------------------------------------------------------

TKText::TKText(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindText);
    setCanEditText(true);
    const TProgramSettings& s = scene.context().settings();
    m_box = lastUsedTextBox(s);
    m_outlineColor = kNoOutline;
    m_text = buildRTFFromText(kDefaultText, s.defaultFontName(), s.defaultFontSize(), 0,
                              kRtfAlignCenter, clWhite);
    m_vertAlign = 0;
    m_speechFrames = 0;
    // The second depth is for the speech: writeSwfFrame places its sprite at swfDepth() + 1.
    setDepthCount(2);
    // Needs m_box filled, since the minimum comes from the border size, padding and shadow.
    updateMinimumSize();
    const TFloatRect r = m_bounds;
    setBounds({r.left, r.top, r.left + kNewWidth, r.top + kNewHeight});
    render();
}

TKText::~TKText() = default;

// ---- TKBase operations ------------------------------------------------------------------------

void TKText::setEditing(bool value) {
    // Reset on entering and on leaving the editing state alike, before the base class handles the
    // change.
    m_speechFrames = 0;
    TKBase::setEditing(value);
}

// The caption is worked out on first use and kept until setText clears the cache. An empty cache
// means "not worked out yet", so a text whose short form is empty is converted again on each call.
std::string TKText::getCaption() const {
    if (captionCache().empty())
        const_cast<TKText*>(this)->setCaptionCache(getRTFPlainTextShort(m_text));
    return captionCache();
}

// Only the first fill counts, even with a gradient, and its alpha is dropped: 0xFF008BCE gives red
// 0, green 0x8B, blue 0xCE.
uint32_t TKText::getEditorBackColor() const {
    const uint32_t c = m_box.fillColor1;
    return rgbColor(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)).value();
}

void TKText::deleteFromSlide() {
    deleteObjectSpeech(*this);
    TKBase::deleteFromSlide();
}

// The members declared in this class are copied by hand, so a new one has to be added here too.
// The speech sprite id is left out because defineSwfCharacters assigns it anew for each movie.
TKBase* TKText::clone(TKObjectScene& target) const {
    TKText* copy = TKBase::construct<TKText>(target);
    copy->assignFrom(*this);
    copy->m_box = m_box;
    copy->m_outlineColor = m_outlineColor;
    copy->m_vertAlign = m_vertAlign;
    // setText returns early when the text is unchanged. A fresh copy holds the default text, so a
    // source with that same text would skip the cache reset; the placeholder makes the comparison
    // fail.
    copy->m_text = "-force-";
    copy->setText(m_text);
    copy->updateMinimumSize();
    copy->render();
    copyObjectSpeech(*this, *copy);
    // The copy takes over the selection only when the original is the current object of its own
    // scene.
    if (scene().currentObject() == this)
        target.selectObject(copy);
    return copy;
}

// With the default box this is 3 + 4 + 6 = 13 on every side, or 10 without the shadow.
SkinMargins TKText::getTextMargins() const {
    const int m = (m_box.shadow ? kShadowMargin : 0) + m_box.borderSize + m_box.padding;
    return {m, m, m, m};
}

// Must follow a change of m_box to stay in step with the margins. Margins of 13 give a minimum of
// 30 x 30, which leaves 4 pixels each way for the text.
void TKText::updateMinimumSize() {
    const SkinMargins m = getTextMargins();
    setMinSize(m.left + m.right + 4, m.top + m.bottom + 4);
}

void TKText::autoSize(bool initial) {
    (void)initial;
    const SkinMargins m = getTextMargins();
    // The size starts from the rendered picture, not from the float bounds, and the same picture
    // size decides below whether anything changed. An unchanged size leaves the bounds untouched,
    // fractions included.
    int w = m_image.width();
    int h = m_image.height();
    getRTFNeededSize(m_text, m.left, m.top, m.right, m.bottom, true, minWidth(), minHeight(), w, h);
    if (w == m_image.width() && h == m_image.height())
        return;
    TFloatRect r = m_bounds;
    r.right = r.left + float(w);
    r.bottom = r.top + float(h);
    setBounds(r);
}

void TKText::autoTime() {
    m_endFrame = readingEndFrame(*this, m_text);
}

void TKText::setBoxHeightForText(float boxHeight) {
    TFloatRect r = m_bounds;
    r.bottom = r.top + boxHeight;
    setBounds(r);
}

bool TKText::regenerateSpeech() {
    // Speech is generated again only for a text that already has some; otherwise the answer is
    // false and nothing is generated.
    return hasSpeech() && generateSpeech();
}

// ---- Drawing ----------------------------------------------------------------------------------

void TKText::render() {
    // The sides are rounded and clamped as doubles because converting an out-of-range double to
    // int is undefined. In the default rounding mode halves go to the even number: 2.5 becomes 2,
    // 3.5 becomes 4.
    const double bw = std::nearbyint(double(m_bounds.right) - m_bounds.left);
    const double bh = std::nearbyint(double(m_bounds.bottom) - m_bounds.top);
    const int W = int(std::clamp(bw, 0.0, double(kMaxBitmapSide)));
    const int H = int(std::clamp(bh, 0.0, double(kMaxBitmapSide)));
    // The null picture is uploaded as well, so that the previous one does not stay in use.
    if (W <= 0 || H <= 0) {
        m_image = QImage();
        uploadImage();
        return;
    }
    m_image = newBitmap(W, H);
    TKInPlaceTextView* view = inPlaceTextView();
    // All three must hold: an editor view exists, this text is being edited, and the settings ask
    // for in-place editing. The view's own picture then replaces the drawing of m_text, at the
    // position the view gives.
    const bool inPlace = view && editing() && scene().context().settings().inPlaceTextEditor();
    paintFilledBox(m_image, m_box.borderColor, m_box.borderSize, m_box.gradient, m_box.fillColor1,
                   m_box.fillColor2, m_box.opacity, m_box.shadow, inPlace);
    if (inPlace) {
        blendPictureInto(m_image, view->textPicture(), view->getTextLeft(), view->getTextTop());
    } else {
        // The last argument is true only when the shadow is on while an opacity of 0 leaves no
        // box.
        drawRichTextToBitmap(m_text, m_image, getTextMargins(), m_vertAlign, true,
                             TColor(m_outlineColor), m_box.shadow && m_box.opacity == 0);
    }
    uploadImage();
}

// ---- Setters ----------------------------------------------------------------------------------

void TKText::setText(const std::string& rtf) {
    // Callers that need the cache cleared and the picture redrawn in any case first put a
    // different text into m_text.
    if (rtf == m_text)
        return;
    m_text = rtf;
    setCaptionCache("");
    render();
}

void TKText::setVerticalAlign(uint8_t value) {
    // Accepts 0 to 2 and ignores the rest. A -1 from setEditableVerticalAlign arrives here as 255
    // and is ignored too.
    if (value > 2 || value == m_vertAlign)
        return;
    m_vertAlign = value;
    render();
}

void TKText::setOutlineColor(uint32_t colour) {
    if (colour == m_outlineColor)
        return;
    m_outlineColor = colour;
    render();
}

// Shared by the box setters, with the member to change passed as a pointer to member. Rendering
// happens only on a real change, so setting the same value again costs nothing.
template <class T> void TKText::setBoxValue(T TKTextBox::*field, T value) {
    if (m_box.*field == value)
        return;
    m_box.*field = value;
    render();
}

void TKText::setBorderColor(uint32_t argb) {
    setBoxValue(&TKTextBox::borderColor, argb);
}
void TKText::setBorderSize(int32_t size) {
    setBoxValue(&TKTextBox::borderSize, size);
}
void TKText::setPadding(int32_t padding) {
    setBoxValue(&TKTextBox::padding, padding);
}
void TKText::setGradient(bool on) {
    setBoxValue(&TKTextBox::gradient, on);
}
void TKText::setFillColor1(uint32_t argb) {
    setBoxValue(&TKTextBox::fillColor1, argb);
}
void TKText::setFillColor2(uint32_t argb) {
    setBoxValue(&TKTextBox::fillColor2, argb);
}
void TKText::setOpacity(int32_t opacity) {
    // Clamped before the comparison: 300 on a box of opacity 255 counts as no change and does not
    // render.
    setBoxValue(&TKTextBox::opacity, std::clamp(opacity, 0, 255));
}
void TKText::setDropShadow(bool on) {
    setBoxValue(&TKTextBox::shadow, on);
}

// ---- Speech -----------------------------------------------------------------------------------

bool TKText::needsSpeechPause() const {
    return hasSpeech() && objectNeedsSpeechPause(*this, speechOutlastsPause());
}

} // namespace sc
