// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/button.h"

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/rich_text_painter.h"
#include "common/text_utils.h"
#include "model/media_name.h"
#include "objects/in_place_text.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Holds a button's caption, style, glyph and colour and turns them into pictures of its face. A
// change of style, glyph or colour goes through loadStyle, which reads the skin files, takes
// margins and minimum size from the up skin and renders; a change of text or alignment renders
// directly. Rendering keeps just the up face in m_image, while drawFace paints any state on
// request from the same skins, margins and glyph. Nothing loads until both the style and the glyph
// have a name, so code that writes the fields directly has to trigger a load or a render itself.
constexpr const char* kDefaultCaption = "Click me";
constexpr const char* kNoGlyphName = "(none)";

// Writes to the picture only on success, which is how loadStyle keeps the previous skin when a
// file is missing or empty.
bool loadPicture(const fs::path& file, QImage& picture) {
    std::error_code ec;
    QImage loaded;
    // The checks run from left to right, so the loader is called only for a regular file; the
    // error code overload reports a bad path as false instead of throwing.
    if (file.empty() || !fs::is_regular_file(file, ec) || !loadBitmapFile(file.string(), loaded) ||
        isEmptyBitmap(loaded))
        return false;
    picture = loaded.convertToFormat(QImage::Format_ARGB32);
    return true;
}

// Light skins take a darker glyph.
bool wantsDarkGlyph(const std::string& style, TColor colour) {
    // The style name is matched without regard to case; the colour has to match one of the three
    // values exactly.
    const std::string s = lowerAscii(style);
    const uint32_t c = colour.value();
    return s == "soft" || s == "xp" || c == 0xFFFFFF || c == 0x00FFFF || c == 0x0080FF;
}

} // namespace

QImage darkenedGlyph(const QImage& glyph) {
    QImage out = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            float h = 0, s = 0, l = 0;
            QColor(qRed(p), qGreen(p), qBlue(p)).getHslF(&h, &s, &l);
            // Qt reports a hue of -1 for greys. Hue is clamped rather than wrapped, so 0.05 ends
            // at 0 and not at 0.95. White, with lightness 1 and saturation 0, comes out as mid
            // grey at lightness 0.5.
            if (h < 0)
                h = 0;
            const QColor d =
                QColor::fromHslF(std::clamp(h - 0.1f, 0.0f, 1.0f), std::clamp(s - 0.4f, 0.0f, 1.0f),
                                 std::clamp(l - 0.5f, 0.0f, 1.0f));
            out.setPixel(x, y, qRgba(d.red(), d.green(), d.blue(), qAlpha(p)));
        }
    return out;
}

TKButton::TKButton(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindButton);
    setCanEditText(true);
    setHasEvents(1);
    const TProgramSettings& s = scene.context().settings();
    m_text = buildRTFFromText(kDefaultCaption, s.defaultFontName(), s.defaultFontSize(), 0,
                              kRtfAlignCenter, TColor(s.defaultFontColour()));
    m_glyphPosition = kNoGlyph;
    m_vertAlign = 1;
    // With the glyph name still empty, setStyle only stores its name. setGlyph then does the first
    // load in the default colour, and setColor loads once more if the configured colour differs.
    setStyle(s.buttonStyle());
    setGlyph(s.buttonGlyph());
    setColor(TColor(s.buttonColour()));
}

// ---- Fields -----------------------------------------------------------------------------------

void TKButton::setText(const std::string& rtf) {
    if (rtf == m_text)
        return;
    m_text = rtf;
    // An empty cache makes getCaption derive the plain text again from the new rich text.
    setCaptionCache("");
    render();
}

void TKButton::setVerticalAlign(uint8_t value) {
    // Values above 2 are ignored, not clamped, so the current alignment stays.
    if (value > 2 || value == m_vertAlign)
        return;
    m_vertAlign = value;
    render();
}

void TKButton::setStyle(const std::string& name) {
    if (name == m_style)
        return;
    m_style = name;
    loadStyle();
}

void TKButton::setGlyph(const std::string& name) {
    if (name == m_glyph)
        return;
    m_glyph = name;
    // Reset first, because a name without a position word must not keep the previous glyph's
    // position.
    m_glyphPosition = kNoGlyph;
    static constexpr std::pair<const char*, GlyphPosition> kWords[] = {{"top", kTop},
                                                                       {"right", kRight},
                                                                       {"bottom", kBottom},
                                                                       {"left", kLeft},
                                                                       {"center", kCenter}};
    const std::string lower = lowerAscii(name);
    // The search is for substrings and the first hit in table order wins: "Arrow Left Top" gives
    // kTop, since "top" is tested before "left".
    for (const auto& [word, position] : kWords)
        if (lower.find(word) != std::string::npos) {
            m_glyphPosition = position;
            break;
        }
    loadStyle();
}

void TKButton::setColor(TColor colour) {
    if (colour == m_color)
        return;
    m_color = colour;
    loadStyle();
}

// ---- Style ------------------------------------------------------------------------------------

fs::path TKButton::styleFile(const std::string& suffix) const {
    return styleSkinFile(scene().context().folders().buttonsFolder, m_style, colorToText(m_color),
                         suffix);
}

void TKButton::loadStyle() {
    if (m_style.empty() || m_glyph.empty())
        return;
    // Margins and minimum size belong to the up skin, so they change only together with it; the
    // over and down faces use the same margins.
    if (loadPicture(styleFile(" up"), m_skins[kUp])) {
        m_margins = findSkinMargins(m_skins[kUp]);
        setMinSize(m_skins[kUp].width(), m_skins[kUp].height());
    }
    loadPicture(styleFile(" over"), m_skins[kOver]);
    loadPicture(styleFile(" down"), m_skins[kDown]);

    if (m_glyph == kNoGlyphName) {
        m_glyphPicture = QImage();
    } else {
        const std::string& root = scene().context().folders().buttonsFolder;
        // Each step yields an empty optional when the one before it has nothing, so an unset
        // folder ends as no file and the old glyph picture stays.
        const auto glyphs = root.empty() ? std::nullopt : resolveMediaName(root, "Glyphs");
        const auto file = glyphs ? resolveMediaName(*glyphs, m_glyph + ".png") : std::nullopt;
        QImage glyph;
        // Darkening depends on style and colour, so each load starts again from the file's own
        // pixels; darkening the stored picture would add up over repeated loads.
        if (file && loadPicture(*file, glyph))
            m_glyphPicture = wantsDarkGlyph(m_style, m_color) ? darkenedGlyph(glyph) : glyph;
    }
    render();
}

// ---- Pictures ---------------------------------------------------------------------------------

void TKButton::drawFace(QImage& picture, int state) const {
    // Rounds to whole pixels, with halves going to the even number in the default rounding mode: a
    // width of 80.5 gives 80. The clamp comes before the cast to int so that huge bounds stay in
    // range.
    const double bw = std::nearbyint(double(m_bounds.right) - m_bounds.left);
    const double bh = std::nearbyint(double(m_bounds.bottom) - m_bounds.top);
    const int W = int(std::clamp(bw, 0.0, double(kMaxBitmapSide)));
    const int H = int(std::clamp(bh, 0.0, double(kMaxBitmapSide)));
    if (W <= 0 || H <= 0) {
        picture = QImage();
        return;
    }
    picture = newBitmap(W, H);
    // Alpha 0, so whatever the skin leaves uncovered stays transparent.
    picture.fill(0x00FFFFFFu);
    const QImage& skin = m_skins[size_t(std::clamp(state, 0, 2))];
    if (!isEmptyBitmap(skin))
        drawSkinScaled(picture, skin);

    // The pressed face moves its content one pixel right and down. Margins of 5, 5, 5, 5 become 6,
    // 6, 5, 5 for the caption, and the glyph gets the same offset below.
    const int d = state == kDown ? 1 : 0;
    SkinMargins text = m_margins;
    text.left += d;
    text.top += d;
    TKInPlaceTextView* view = inPlaceTextView();
    // During in-place editing the editor's own picture replaces the stored caption; m_text would
    // otherwise be painted under the text being typed.
    if (view && editing() && scene().context().settings().inPlaceTextEditor())
        QPainter(&picture).drawImage(view->getTextLeft(), view->getTextTop(), view->textPicture());
    else
        drawRichTextToBitmap(m_text, picture, text, m_vertAlign, true);

    // The position is checked as well as the picture, since a picture from an earlier glyph can
    // still be held.
    if (m_glyphPosition == kNoGlyph || isEmptyBitmap(m_glyphPicture))
        return;
    const int w = m_glyphPicture.width(), h = m_glyphPicture.height();
    int x = 0, y = 0;
    // A coordinate that a case leaves out stays 0, the top or left edge. On a 100 x 40 face a 16 x
    // 16 glyph at kRight lands at x = 84, y = 12. A glyph larger than the face gets a negative
    // offset and is cut off.
    switch (m_glyphPosition) {
    case kTop:
        x = (W - w) / 2;
        break;
    case kRight:
        x = W - w;
        y = (H - h) / 2;
        break;
    case kBottom:
        x = (W - w) / 2;
        y = H - h;
        break;
    case kLeft:
        y = (H - h) / 2;
        break;
    default:
        x = (W - w) / 2;
        y = (H - h) / 2;
        break;
    }
    QPainter(&picture).drawImage(d + x, d + y, m_glyphPicture);
}

void TKButton::render() {
    drawFace(m_image, kUp);
    TKBase::render();
}

std::string TKButton::getCaption() const {
    // Filled on first use, hence the const_cast. An empty cache means "not computed", so a button
    // without text computes it on each call.
    if (captionCache().empty())
        const_cast<TKButton*>(this)->setCaptionCache(getRTFPlainTextShort(m_text));
    return captionCache();
}

uint32_t TKButton::getEditorBackColor() const {
    const QImage& up = m_skins[kUp];
    if (isEmptyBitmap(up))
        return 0;
    // Samples the middle of the up skin itself, not of the drawn face, so caption and glyph don't
    // affect the colour.
    const QRgb p = up.pixel(up.width() / 2, up.height() / 2);
    return rgbColor(qRed(p), qGreen(p), qBlue(p)).value();
}

void TKButton::autoSize(bool initial) {
    (void)initial;
    // Starts from the size of the last rendered picture; if the text needs just that, neither
    // bounds nor picture are touched. Otherwise the box grows or shrinks from its top left corner.
    int w = m_image.width(), h = m_image.height();
    getRTFNeededSize(m_text, m_margins.left, m_margins.top, m_margins.right, m_margins.bottom, true,
                     minWidth(), minHeight(), w, h);
    if (w == m_image.width() && h == m_image.height())
        return;
    setBounds({m_bounds.left, m_bounds.top, m_bounds.left + float(w), m_bounds.top + float(h)});
    render();
}

void TKButton::setBoxHeightForText(float boxHeight) {
    setBounds({m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.top + boxHeight});
    render();
}

void TKButton::autoTime() {
    std::string plain = getRTFPlainText(m_text);
    for (char& c : plain)
        if (c == '\r' || c == '\n' || c == '\v')
            c = ' ';
    // Adds up in 64 bits and clamps afterwards, so a very long text can't overflow the frame
    // number. Start 10, transitions of 5 and 5 and a text of 60 frames give end 80.
    const int64_t end =
        int64_t(m_startFrame) + transition(kTransitionIn).duration +
        transition(kTransitionOut).duration +
        computeTextDuration(plain, scene().context().settings().readerWordsPerMinute());
    m_endFrame = int32_t(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
}

// ---- Copies -----------------------------------------------------------------------------------

TKBase* TKButton::clone(TKObjectScene& target) const {
    TKButton* copy = TKBase::construct<TKButton>(target);
    copy->assignFrom(*this);
    copy->m_text = m_text;
    copy->setCaptionCache("");
    copy->m_vertAlign = m_vertAlign;
    // A name that differs from the source's style makes setStyle take it as a change; with an
    // equal default style it would return early.
    copy->m_style = "-force-";
    copy->setStyle(m_style);
    copy->setGlyph(m_glyph);
    copy->setColor(m_color);
    // The setters don't render when style or glyph is empty, and m_text was written without its
    // setter, so the copy's picture is drawn here in any case.
    copy->render();
    copyEventTo(*copy, kEventSuccess);
    copyEventTo(*copy, kEventRollOver);
    // When this button is the scene's event owner, the copy becomes the selection in the target
    // scene.
    if (scene().eventOwner() == this)
        target.selectObject(copy);
    return copy;
}

void TKButton::deleteFromSlide() {
    deleteEventContents(kEventSuccess);
    deleteEventContents(kEventRollOver);
    TKBase::deleteFromSlide();
}

} // namespace sc
