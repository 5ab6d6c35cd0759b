// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/note.h"

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/rich_text_painter.h"
#include "model/media_name.h"
#include "objects/in_place_text.h"
#include "objects/picture_blend.h"
#include "objects/spoken_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Folder, default text of each kind, and the kind's block in the settings.
struct KindInfo {
    const char* folder;
    const char* text;
};
// The index is the note kind: 0 is Normal, 1 Success and 2 Error. The first word is also the
// kind's folder name below the notes folder. Code that indexes the table checks the kind against
// its size first.
constexpr std::array<KindInfo, 3> kKinds = {{
    {"Normal", "Double click to edit"},
    {"Success", "Success message"},
    {"Error", "Error message"},
}};

// The blocks count from 1, so kind 0 uses block 1 and kind 2 uses block 3.
int settingsBlock(uint8_t kind) {
    return int(kind) + 1;
}

// Leaves picture untouched when it answers false; a missing file, one that does not load and an
// empty bitmap all count as failure. loadSkin() and setGlyph() build on this.
bool loadPicture(const std::optional<fs::path>& file, QImage& picture) {
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec))
        return false;
    QImage loaded;
    if (!loadBitmapFile(file->string(), loaded) || isEmptyBitmap(loaded))
        return false;
    picture = toBitmapFormat(loaded);
    return true;
}

} // namespace

uint8_t glyphPositionFromName(const std::string& name) {
    static const std::array<std::pair<const char*, uint8_t>, 5> words = {{
        {"left", kGlyphLeft},
        {"right", kGlyphRight},
        {"top", kGlyphTop},
        {"bottom", kGlyphBottom},
        {"center", kGlyphCenter},
    }};
    // The word may stand anywhere in the name, in lower case, and the table order decides between
    // several: "top-left" gives kGlyphLeft, since "left" is tried before "top".
    for (const auto& [word, position] : words)
        if (name.find(word) != std::string::npos)
            return position;
    return kGlyphNone;
}

// ---- Construction ---------------------------------------------------------------------------

TKNote::TKNote(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindNote);
    setCanEditText(true);
    m_glyphPosition = kGlyphNone;
    m_vertAlign = 0;
    m_speechFrames = 0;
    // A new note starts with the continue button options used last.
    m_button = continueSettingsFromLastUsed(scene.context().settings());
    setDepthCount(3);
}

TKNote::~TKNote() = default;

void TKNote::setNoteKind(uint8_t kind) {
    // The kind is stored first because setStyle() and setGlyph() find their files through
    // kindFolder(), which reads it.
    m_noteKind = kind;
    const TProgramSettings& s = scene().context().settings();
    if (kind < kKinds.size()) {
        // The text is assigned directly, before the skin setters, so that a redraw they start
        // already shows it.
        m_text = buildRTFFromText(kKinds[kind].text, s.defaultFontName(), s.defaultFontSize(), 0,
                                  kRtfAlignCenter, TColor(s.defaultFontColour()));
        setCaptionCache("");
        setStyle(s.noteStyle(settingsBlock(kind)));
        setGlyph(s.noteSubStyle(settingsBlock(kind)));
        setColor(TColor(s.noteColour(settingsBlock(kind))));
    } else {
        // A kind outside the table gets no text, style or glyph, only the colour of the Normal
        // note.
        m_text.clear();
        setCaptionCache("");
        setStyle("");
        setGlyph("");
        setColor(TColor(s.noteColour(settingsBlock(kNoteNormal))));
    }
}

// ---- TKBase operations ------------------------------------------------------------------------

void TKNote::setEditing(bool value) {
    m_speechFrames = 0;
    TKBase::setEditing(value);
}

std::string TKNote::getCaption() const {
    // An empty cache means not computed yet, so code that changes m_text has to clear it. A note
    // without text is worked out again on each call.
    if (captionCache().empty())
        const_cast<TKNote*>(this)->setCaptionCache(getRTFPlainTextShort(m_text));
    return captionCache();
}

uint32_t TKNote::getEditorBackColor() const {
    // A note without a skin shows white behind its text.
    if (isEmptyBitmap(m_skin))
        return clWhite.value();
    // The middle pixel of the skin stands for the whole background; for a skin of 200 by 100 that
    // is the pixel at (100, 50). Its alpha is dropped.
    const QRgb p = m_skin.pixel(m_skin.width() / 2, m_skin.height() / 2);
    return rgbColor(qRed(p), qGreen(p), qBlue(p)).value();
}

void TKNote::deleteFromSlide() {
    deleteObjectSpeech(*this);
    TKBase::deleteFromSlide();
}

TKBase* TKNote::clone(TKObjectScene& target) const {
    TKNote* copy = TKBase::construct<TKNote>(target);
    copy->assignFrom(*this);
    // setNoteKind() fills in the default text and the skin from the settings, so the note's own
    // text and skin names have to follow it.
    copy->setNoteKind(m_noteKind);
    copy->m_text = m_text;
    copy->setCaptionCache("");
    copy->m_vertAlign = m_vertAlign;
    copy->applySkinNames(m_style, m_glyph, m_color);
    copy->setClickToContinue(m_button.clickToContinue);
    copy->setButtonBorderColor(m_button.buttonBorderColor);
    copy->setButtonFillColor(m_button.buttonFillColor);
    copy->setButtonTextColor(m_button.buttonTextColor);
    copy->setButtonCaption(m_button.buttonCaption);
    // Assigning the whole block also carries over what the setters above leave out, such as the
    // button's font and mode. The assignment draws nothing, hence the render() after it.
    copy->m_button = m_button;
    copy->render();
    copyObjectSpeech(*this, *copy);
    // The selection moves to the copy only when this note was the current object of its own scene.
    if (scene().currentObject() == this)
        target.selectObject(copy);
    return copy;
}

void TKNote::autoSize(bool initial) {
    (void)initial;
    int w = m_image.width();
    int h = m_image.height();
    getRTFNeededSize(m_text, m_textMargins.left, m_textMargins.top, m_textMargins.right,
                     m_textMargins.bottom, true, minWidth(), minHeight(), w, h);
    // Compared with the drawn picture, not with m_bounds; when the text needs just that size, the
    // bounds stay as they are.
    if (w == m_image.width() && h == m_image.height())
        return;
    TFloatRect r = m_bounds;
    // The top left corner stays in place: with left at 10 and a needed width of 120, right becomes
    // 130.
    r.right = r.left + float(w);
    r.bottom = r.top + float(h);
    setBounds(r);
}

void TKNote::autoTime() {
    m_endFrame = readingEndFrame(*this, m_text);
}

void TKNote::setBoxHeightForText(float boxHeight) {
    TFloatRect r = m_bounds;
    r.bottom = r.top + boxHeight;
    setBounds(r);
}

bool TKNote::regenerateSpeech() {
    // A note without speech answers false and nothing is generated for it.
    return hasSpeech() && generateSpeech();
}

// ---- Text -------------------------------------------------------------------------------------

void TKNote::setText(const std::string& rtf) {
    if (rtf == m_text)
        return;
    m_text = rtf;
    setCaptionCache("");
    // While the in-place editor is at work the note is not redrawn here, since drawBody() takes
    // the text from the editor's picture as long as one is registered.
    if (!(editing() && scene().context().settings().inPlaceTextEditor()))
        render();
}

void TKNote::setVerticalAlign(uint8_t value) {
    // Only 0, 1 and 2 are accepted; another value is ignored and the old alignment stays.
    if (value > 2 || value == m_vertAlign)
        return;
    m_vertAlign = value;
    render();
}

std::string TKNote::continuePlainText() const {
    return getRTFPlainText(m_text);
}

// ---- Skin -------------------------------------------------------------------------------------

fs::path TKNote::kindFolder() const {
    const std::string& root = scene().context().folders().notesFolder;
    // The empty path means that there is no folder, and both colourFolder() and setGlyph() test
    // for it before they go on.
    if (root.empty() || m_noteKind >= kKinds.size())
        return {};
    const auto folder = resolveMediaName(fs::path(root), kKinds[m_noteKind].folder);
    return folder ? *folder : fs::path();
}

fs::path TKNote::colourFolder() const {
    fs::path folder = kindFolder();
    if (folder.empty())
        return {};
    // Goes down one level at a time, from the kind's folder to the style and then the colour. If
    // one level is not found the result is empty, never a folder halfway down.
    for (const std::string& part : {m_style, colorToText(m_color)}) {
        const auto next = resolveMediaName(folder, part);
        if (!next)
            return {};
        folder = *next;
    }
    return folder;
}

void TKNote::setStyle(const std::string& style) {
    if (style == m_style)
        return;
    m_style = style;
    loadSkin();
}

void TKNote::setColor(TColor colour) {
    if (colour == m_color)
        return;
    m_color = colour;
    loadSkin();
}

void TKNote::loadSkin() {
    const fs::path folder = colourFolder();
    std::optional<fs::path> skinFile, topFile;
    if (!folder.empty()) {
        // A style named "Box" uses "Box.png" for the skin and "Box-top.png" for the picture laid
        // over the text.
        skinFile = resolveMediaName(folder, m_style + ".png");
        topFile = resolveMediaName(folder, m_style + "-top.png");
    }
    // Loaded into a local first: if the file is missing, the previous skin stays together with its
    // margins and minimum size, which have to match it.
    QImage skin;
    if (loadPicture(skinFile, skin)) {
        m_textMargins = findSkinMargins(skin);
        m_skin = skin;
        setMinSize(m_skin.width(), m_skin.height());
    }
    // Unlike the skin, a top picture that is not found is cleared, so the one of the previous
    // style does not linger.
    if (!loadPicture(topFile, m_topPicture))
        m_topPicture = QImage();
    render();
}

void TKNote::setGlyph(const std::string& name) {
    if (name == m_glyph)
        return;
    m_glyph = name;
    // Reset before loading: if the file fails, m_glyphPicture may still hold the old glyph, and
    // kGlyphNone keeps drawBody() from drawing it.
    m_glyphPosition = kGlyphNone;
    if (name == kNoGlyph) {
        m_glyphPicture = QImage();
    } else {
        // Glyphs belong to the kind, not to a style or colour, so setStyle() and setColor() need
        // not load them again.
        const fs::path kind = kindFolder();
        std::optional<fs::path> file;
        if (!kind.empty())
            if (const auto glyphs = resolveMediaName(kind, "Glyphs"))
                file = resolveMediaName(*glyphs, name + ".png");
        if (loadPicture(file, m_glyphPicture))
            m_glyphPosition = glyphPositionFromName(name);
    }
    render();
}

void TKNote::applySkinNames(const std::string& style, const std::string& glyph, TColor colour) {
    // setStyle() returns at once for an unchanged name; this placeholder makes the names differ,
    // so the skin is loaded even when the style is the same.
    m_style = "-force-";
    setStyle(style);
    setGlyph(glyph);
    setColor(colour);
}

// ---- Drawing ----------------------------------------------------------------------------------

void TKNote::drawBody(QImage& picture) const {
    if (isEmptyBitmap(m_skin)) {
        picture = QImage();
        return;
    }
    // Rounded and clamped as double, before the cast to int, so huge bounds cannot overflow it.
    // Bounds from 10.2 to 110.6 give a width of 100; reversed bounds are clamped to 0 and leave
    // the picture empty.
    const double bw = std::nearbyint(double(m_bounds.right) - m_bounds.left);
    const double bh = std::nearbyint(double(m_bounds.bottom) - m_bounds.top);
    const int W = int(std::clamp(bw, 0.0, double(kMaxBitmapSide)));
    const int H = int(std::clamp(bh, 0.0, double(kMaxBitmapSide)));
    if (W <= 0 || H <= 0) {
        picture = QImage();
        return;
    }
    picture = newBitmap(W, H);
    picture.fill(0x00FFFFFFu);
    // The layers go from back to front: skin, text, glyph, top picture. Changing the order would
    // hide one behind another.
    drawSkinScaled(picture, m_skin);

    TKInPlaceTextView* view = inPlaceTextView();
    if (view && editing() && scene().context().settings().inPlaceTextEditor())
        blendPictureInto(picture, view->textPicture(), view->getTextLeft(), view->getTextTop());
    else
        drawRichTextToBitmap(m_text, picture, m_textMargins, m_vertAlign, true, clNone, false);

    const int w = m_glyphPicture.width(), h = m_glyphPicture.height();
    // In a note 200 wide, a glyph 40 wide starts at x = 80 when centred and at x = 160 on the
    // right.
    switch (m_glyphPosition) {
    case kGlyphTop:
        blendPictureInto(picture, m_glyphPicture, (W - w) / 2, 0);
        break;
    case kGlyphRight:
        blendPictureInto(picture, m_glyphPicture, W - w, (H - h) / 2);
        break;
    case kGlyphBottom:
        blendPictureInto(picture, m_glyphPicture, (W - w) / 2, H - h);
        break;
    case kGlyphLeft:
        blendPictureInto(picture, m_glyphPicture, 0, (H - h) / 2);
        break;
    case kGlyphCenter:
        blendPictureInto(picture, m_glyphPicture, (W - w) / 2, (H - h) / 2);
        break;
    default:
        break;
    }
    // Aligned with the lower left corner: in a note 100 high, a top picture 30 high starts at y =
    // 70.
    if (!isEmptyBitmap(m_topPicture))
        blendPictureInto(picture, m_topPicture, 0, H - m_topPicture.height());
}

QImage TKNote::continueButtonPicture(int w, int h, int& x, int& y) const {
    QImage button;
    drawContinueButton(m_button.buttonCaption, m_button.buttonBorderColor, m_button.buttonFillColor,
                       m_button.buttonFontName, m_button.buttonFontSize, m_button.buttonTextColor,
                       m_button.buttonFontStyle, w, button);
    const int bw = button.width();
    // Centres the button on the right text margin, then keeps it inside the note. With w = 200, a
    // margin of 20 and a button 60 wide, x is first 150 and then 139. A button wider than the note
    // starts at 0.
    x = w - m_textMargins.right - bw / 2;
    x = std::max(std::min(x, w - bw - 1), 0);
    y = h - m_textMargins.bottom;
    return button;
}

void TKNote::render() {
    drawBody(m_image);
    // Only the attached button becomes part of the note's picture; in another mode nothing is
    // drawn for it here. Without a skin the picture is empty and there is nothing to draw on.
    if (m_button.clickToContinue && m_button.buttonMode == kContinueAttach &&
        !isEmptyBitmap(m_image)) {
        int x = 0, y = 0;
        const QImage button = continueButtonPicture(m_image.width(), m_image.height(), x, y);
        copyPictureInto(m_image, button, x, y);
    }
    // Comes last, once m_image is complete with its button.
    uploadImage();
}

// ---- Speech -----------------------------------------------------------------------------------

bool TKNote::needsSpeechPause() const {
    // A note that waits for a click asks for no speech pause, however long its speech is.
    if (!hasSpeech() || m_button.clickToContinue)
        return false;
    return objectNeedsSpeechPause(*this, speechOutlastsPause());
}

} // namespace sc
