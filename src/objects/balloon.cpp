// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/balloon.h"

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/image_utils.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/rich_text_painter.h"
#include "common/rounding.h"
#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/mp3_frames.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/click_action.h"
#include "model/media_name.h"
#include "model/movie_build_state.h"
#include "model/scene_sounds.h"
#include "objects/balloon_skin.h"
#include "objects/in_place_text.h"
#include "objects/stored_colour.h"
#include "recording/wave_to_mp3.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Record versions (major x 10 + minor) that added fields.
constexpr int kVersionVerticalAlign = 40;
constexpr int kVersionCustomSkin = 70;
constexpr int kVersionBand = 80;

constexpr const char* kOldSpeechName = "_oldtts.mp3";
constexpr const char* kSpeechWaveName = "tts.wav";
constexpr const char* kDefaultText = "Double click to edit";

// The canonical clip of speech files.
constexpr int kSpeechBitrate = 64;
constexpr int kSpeechRate = 22050;

FMatrix translation(int64_t x, int64_t y) {
    auto twips = [](int64_t v) {
        return Twips(int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
    };
    return FMatrix(false, Fixed16::one(), Fixed16::one(), false, 0, 0, twips(x), twips(y));
}

std::unique_ptr<FCTPlaceObject2> placeNew(uint16_t depth, uint16_t id,
                                          std::optional<FMatrix> matrix) {
    return std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id, matrix,
                                             std::nullopt, 0, std::string(), 0);
}

// 0x00BBGGRR as 0xRRGGBB.
int64_t swappedRgb(TColor colour) {
    const TColor c = colorToRGB(colour);
    return int64_t(redOf(c)) << 16 | int64_t(greenOf(c)) << 8 | blueOf(c);
}

// Distance between two angles on the circle, 0..180.
int angleDistance(int32_t a, int32_t b) {
    const int64_t d = ((int64_t(a) - b) % 360 + 360) % 360;
    return int(std::min<int64_t>(d, 360 - d));
}

int32_t nearestOf(const std::vector<int32_t>& candidates, int32_t t) {
    int32_t best = -1;
    int bestDistance = 360;
    for (int32_t c : candidates) {
        const int d = angleDistance(c, t);
        if (d <= bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

// Straight-alpha "over" of the overlay onto the picture at (x, y).
void blendInto(QImage& target, const QImage& overlay, int x, int y) {
    if (isEmptyBitmap(overlay) || isEmptyBitmap(target))
        return;
    const QImage src = toBitmapFormat(overlay);
    for (int sy = 0; sy < src.height(); ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= target.height())
            continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int sx = 0; sx < src.width(); ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= target.width())
                continue;
            const QRgb s = in[sx];
            const int sa = qAlpha(s);
            if (sa == 255) {
                out[tx] = s;
            } else if (sa > 0) {
                const QRgb d = out[tx];
                const int da = qAlpha(d) * (255 - sa) / 255;
                const int oa = sa + da;
                auto mix = [&](int a, int b) { return (a * sa + b * da + oa / 2) / oa; };
                out[tx] = qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)),
                                mix(qBlue(s), qBlue(d)), oa);
            }
        }
    }
}

// Copies the picture over the target at (x, y), clipped.
void copyInto(QImage& target, const QImage& picture, int x, int y) {
    for (int sy = 0; sy < picture.height(); ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= target.height())
            continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(sy));
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int sx = 0; sx < picture.width(); ++sx) {
            const int tx = x + sx;
            if (tx >= 0 && tx < target.width())
                out[tx] = in[sx];
        }
    }
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

std::string withBlanksForBreaks(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\v')
            c = ' ';
    return text;
}

uint16_t sceneNumberOf(const TKObjectScene& scene) {
    const auto* slide = dynamic_cast<const TKSlide*>(&scene);
    return slide ? slide->number() : 0;
}

} // namespace

// ---- Custom skin cache --------------------------------------------------------------------

void TKBalloonCacheList::add(int16_t key, const QImage& picture) {
    m_entries.push_back({key, picture.copy()});
}

bool TKBalloonCacheList::find(int16_t key, QImage& picture) const {
    for (const Entry& e : m_entries)
        if (e.key == key) {
            picture = e.pixels.copy();
            return true;
        }
    return false;
}

// ---- Construction ---------------------------------------------------------------------------

TKBalloon::TKBalloon(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindBalloon);
    m_topSide = -1;
    m_tailAngle = 315;
    m_vertAlign = 1;
    setCanEditText(true);

    const TProgramSettings& s = programSettings();
    m_text = buildRTFFromText(kDefaultText, s.defaultFontName(), s.defaultFontSize(), 0,
                              kRtfAlignCenter, s.defaultFontColour());
    m_style = s.balloonStyle();
    m_color = s.balloonStyleColour();
    m_shape = s.balloonShape();
    m_bodyColor = s.balloonCustomColour();
    m_borderColor = s.balloonCustomBorderColour();
    m_borderWidth = s.balloonCustomBorderWidth();
    m_rounded = s.balloonCustomRoundRect();
    m_bevel = s.balloonCustomBevel();
    m_shadow = s.balloonCustomShadow();
    m_button = continueSettingsFromLastUsed(s);

    setDepthCount(3);
    m_speechFrames = 0;
    loadSkin();
}

TKBalloon::~TKBalloon() = default;

// ---- TKBase operations ------------------------------------------------------------------------

void TKBalloon::setEditing(bool value) {
    m_speechFrames = 0;
    TKBase::setEditing(value);
}

void TKBalloon::render() {
    drawBody(m_image);
    if (m_button.clickToContinue && m_button.buttonMode == kContinueAttach &&
        !isEmptyBitmap(m_image)) {
        int x = 0, y = 0;
        const QImage button = continueButtonPicture(m_image.width(), x, y, m_image.height(), true);
        copyInto(m_image, button, x, y);
    }
    uploadImage();
}

std::string TKBalloon::getCaption() const {
    if (captionCache().empty())
        const_cast<TKBalloon*>(this)->setCaptionCache(getRTFPlainTextShort(m_text));
    return captionCache();
}

uint32_t TKBalloon::getEditorBackColor() const {
    if (isEmptyBitmap(m_skin))
        return 0;
    const QRgb p = m_skin.pixel(m_skin.width() / 2, m_skin.height() / 2);
    return rgbColor(qRed(p), qGreen(p), qBlue(p));
}

void TKBalloon::deleteFromSlide() {
    std::error_code ec;
    const fs::path speech = getSpeechFileName();
    if (fs::is_regular_file(speech, ec))
        fs::remove(speech, ec);
    TKBase::deleteFromSlide();
}

TKBase* TKBalloon::clone(TKObjectScene& target) const {
    TKBalloon* copy = TKBase::construct<TKBalloon>(target);
    copy->assignFrom(*this);
    copy->m_skinCache.clear();
    copy->copySettingsFrom(*this);
    copy->loadSkin();
    if (hasSpeech()) {
        std::error_code ec;
        const fs::path to = copy->getSpeechFileName();
        if (!fs::exists(to, ec))
            fs::copy_file(getSpeechFileName(), to, ec);
    }
    if (scene().currentObject() == this)
        target.selectObject(copy);
    return copy;
}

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
    auto measure = [&] {
        getRTFNeededSize(m_text, m_textMargins.left, m_textMargins.top, m_textMargins.right,
                         m_textMargins.bottom, true, minWidth(), minHeight(), w, h);
    };
    measure();
    if (w == m_image.width() && h == m_image.height())
        return;
    if (initial && !rectangle) {
        setShape("Rectangle");
        w = 200;
        h = m_image.height();
        measure();
    }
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
    const std::string plain = withBlanksForBreaks(getRTFPlainText(m_text));
    const int64_t end = int64_t(m_startFrame) + transition(kTransitionIn).duration +
                        transition(kTransitionOut).duration +
                        computeTextDuration(plain, programSettings().readerWordsPerMinute());
    m_endFrame = int32_t(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
}

// ---- Text ---------------------------------------------------------------------------------

void TKBalloon::setText(const std::string& rtf) {
    if (rtf == m_text)
        return;
    m_text = rtf;
    setCaptionCache("");
    if (!(editing() && programSettings().inPlaceTextEditor()))
        render();
}

void TKBalloon::setVerticalAlign(uint8_t value) {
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
    if (isCustomStyle())
        renderCustomSkin();
    else
        loadStyleSkin();
}

// ---- Skin -------------------------------------------------------------------------------------

fs::path TKBalloon::styleFolder() const {
    const std::string& root = ucommon().balloonsFolder;
    if (root.empty())
        return {};
    fs::path folder(root);
    for (const std::string& part : {m_style, m_shape, colorToText(m_color)}) {
        const auto next = resolveMediaName(folder, part);
        if (!next)
            return {};
        folder = *next;
    }
    return folder;
}

void TKBalloon::loadSkin() {
    if (isCustomStyle())
        renderCustomSkin();
    else
        loadStyleAngles();
}

void TKBalloon::renderCustomSkin() {
    const int32_t key = findNearestCustomAngle();
    if (!m_skinCache.find(int16_t(key), m_skin)) {
        const std::array<int64_t, 8> request = {
            key,
            equalsIgnoringAsciiCase(m_shape, "rectangle") ? 0 : 1,
            swappedRgb(m_bodyColor),
            m_borderWidth,
            swappedRgb(m_borderColor),
            m_rounded ? 1 : 0,
            m_bevel ? 1 : 0,
            m_shadow ? 1 : 0,
        };
        m_skin = renderCustomBalloonSkin(request);
        m_skinCache.add(int16_t(key), m_skin);
    }
    m_textMargins = {kCustomSkinTextMargin, kCustomSkinTextMargin, kCustomSkinTextMargin,
                     kCustomSkinTextMargin};
    setMinSize(m_skin.width(), m_skin.height());
    m_topPicture = QImage();
    render();
}

void TKBalloon::loadStyleAngles() {
    m_styleAngles.clear();
    const fs::path folder = styleFolder();
    if (!folder.empty()) {
        const std::string style = lowerAscii(m_style);
        for (std::string name :
             listFolderNames(folder.string(), FolderListMode::Files, false, ".png")) {
            if (name.find("-top") != std::string::npos)
                continue;
            if (const auto at = lowerAscii(name).find(style);
                !style.empty() && at != std::string::npos)
                name.erase(at, style.size());
            const int32_t a = parseStoredInt(name, 0);
            if (a != parseStoredInt(name, 1))
                continue;
            m_styleAngles.push_back(a);
        }
    }
    loadStyleSkin();
}

void TKBalloon::loadStyleSkin() {
    const int32_t a = findNearestStyleAngle();
    const fs::path folder = styleFolder();
    const std::string base = m_style + std::to_string(a);
    std::optional<fs::path> skinFile, topFile;
    if (!folder.empty()) {
        skinFile = resolveMediaName(folder, base + ".png");
        topFile = resolveMediaName(folder, base + "-top.png");
    }
    if (skinFile)
        loadSkinPicture(*skinFile);
    loadTopPicture(topFile ? *topFile : fs::path(), a);
    render();
}

void TKBalloon::loadSkinPicture(const fs::path& file) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec))
        return;
    QImage picture;
    if (!loadBitmapFile(file.string(), picture) || isEmptyBitmap(picture))
        return;
    m_textMargins = findSkinMargins(picture);
    m_skin = picture;
    setMinSize(m_skin.width(), m_skin.height());
}

void TKBalloon::loadTopPicture(const fs::path& file, int32_t angle) {
    m_topSide = -1;
    std::error_code ec;
    QImage picture;
    if (!file.empty() && fs::is_regular_file(file, ec) && loadBitmapFile(file.string(), picture) &&
        !isEmptyBitmap(picture)) {
        m_topPicture = picture;
        if (angle >= 23 && angle <= 67)
            m_topSide = 1;
        else if (angle >= 113 && angle <= 157)
            m_topSide = 2;
        else if (angle >= 203 && angle <= 247)
            m_topSide = 3;
        else if (angle >= 293 && angle <= 337)
            m_topSide = 0;
    } else {
        m_topPicture = QImage();
    }
}

int32_t TKBalloon::findNearestStyleAngle() const {
    return nearestOf(m_styleAngles, m_tailAngle);
}

int32_t TKBalloon::findNearestCustomAngle() const {
    static const std::vector<int32_t> angles(kBalloonTailAngles.begin(), kBalloonTailAngles.end());
    return nearestOf(angles, m_tailAngle);
}

void TKBalloon::drawBody(QImage& picture) const {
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
    drawSkinScaled(picture, m_skin);

    TKInPlaceTextView* view = inPlaceTextView();
    if (view && editing() && programSettings().inPlaceTextEditor())
        blendInto(picture, view->textPicture(), view->getTextLeft(), view->getTextTop());
    else
        drawRichTextToBitmap(m_text, picture, m_textMargins, m_vertAlign, true, clNone, false);

    if (isCustomStyle() || isEmptyBitmap(m_topPicture))
        return;
    const int sw = m_skin.width(), sh = m_skin.height();
    if (m_topSide >= 0 && m_topSide <= 3 && !isEmptyBitmap(m_skin)) {
        // The corner under the overlay shows the unscaled skin up to its
        // first opaque pixel on each row.
        const bool right = m_topSide == 1 || m_topSide == 2;
        const bool bottom = m_topSide == 2 || m_topSide == 3;
        for (int r = 0; r <= sh / 2 && r < sh; ++r) {
            const int sy = bottom ? sh - 1 - r : r;
            const int ty = bottom ? H - 1 - r : r;
            if (ty < 0 || ty >= H)
                continue;
            const QRgb* in = reinterpret_cast<const QRgb*>(m_skin.constScanLine(sy));
            QRgb* out = reinterpret_cast<QRgb*>(picture.scanLine(ty));
            for (int i = 0; i <= sw / 2 && i < sw; ++i) {
                const QRgb p = in[right ? sw - 1 - i : i];
                if (qAlpha(p) == 255)
                    break;
                const int tx = right ? W - 1 - i : i;
                if (tx >= 0 && tx < W)
                    out[tx] = p;
            }
        }
    }
    const int ow = m_topPicture.width(), oh = m_topPicture.height();
    int x = 0, y = 0;
    switch (m_topSide) {
    case 1:
        x = W - ow;
        break;
    case 2:
        x = W - ow;
        y = H - oh;
        break;
    case 3:
        y = H - oh;
        break;
    default:
        break;
    }
    blendInto(picture, m_topPicture, x, y);
}

// ---- Continue button ------------------------------------------------------------------------

void TKBalloon::setClickToContinue(bool on) {
    if (on == m_button.clickToContinue)
        return;
    m_button.clickToContinue = on;
    render();
}

void TKBalloon::setButtonBorderColor(uint32_t argb) {
    if (argb == m_button.buttonBorderColor)
        return;
    m_button.buttonBorderColor = argb;
    render();
}

void TKBalloon::setButtonFillColor(uint32_t argb) {
    if (argb == m_button.buttonFillColor)
        return;
    m_button.buttonFillColor = argb;
    render();
}

void TKBalloon::setButtonTextColor(uint32_t argb) {
    if (argb == m_button.buttonTextColor)
        return;
    m_button.buttonTextColor = argb;
    render();
}

void TKBalloon::setButtonCaption(const std::string& caption) {
    if (caption == m_button.buttonCaption)
        return;
    m_button.buttonCaption = caption;
    render();
}

void TKBalloon::setButtonUsesText(bool on) {
    if (on == m_button.buttonUsesText)
        return;
    m_button.buttonUsesText = on;
    render();
}

void TKBalloon::setButtonMode(uint8_t mode) {
    if (mode == m_button.buttonMode)
        return;
    m_button.buttonMode = mode;
    render();
}

void TKBalloon::setBandColor(uint32_t argb) {
    m_button.bandColor = argb;
}

void TKBalloon::setBandAlpha(uint8_t alpha) {
    m_button.bandAlpha = alpha;
}

void TKBalloon::setBandRolloverColor(uint32_t argb) {
    m_button.bandRolloverColor = argb;
}

void TKBalloon::setBandRolloverAlpha(uint8_t alpha) {
    m_button.bandRolloverAlpha = alpha;
}

void TKBalloon::setButtonFontName(const std::string& name) {
    if (name == m_button.buttonFontName)
        return;
    m_button.buttonFontName = name;
    render();
}

void TKBalloon::setButtonFontSize(int32_t points) {
    if (points == m_button.buttonFontSize)
        return;
    m_button.buttonFontSize = points;
    render();
}

void TKBalloon::setButtonFontStyle(uint8_t style) {
    if (style == m_button.buttonFontStyle)
        return;
    m_button.buttonFontStyle = style;
    render();
}

int TKBalloon::getContinueButtonHeight() const {
    return continueButtonHeight(m_button.buttonCaption, m_button.buttonFontName,
                                m_button.buttonFontSize, m_button.buttonFontStyle);
}

QImage TKBalloon::continueButtonPicture(int w, int& x, int& y, int h, bool inCanvas) const {
    QImage button;
    drawContinueButton(m_button.buttonCaption, m_button.buttonBorderColor, m_button.buttonFillColor,
                       m_button.buttonFontName, m_button.buttonFontSize, m_button.buttonTextColor,
                       m_button.buttonFontStyle, w, button);
    const int bw = button.width(), bh = button.height();
    const int t = m_tailAngle;
    int x0 = 0, y0 = 0;
    if (t <= 90) {
        x0 = w - m_textMargins.right;
        y0 = m_textMargins.top - 8;
    } else if (t <= 180) {
        x0 = w - m_textMargins.right;
        y0 = h - m_textMargins.bottom + 8;
    } else if (t <= 270) {
        x0 = m_textMargins.left;
        y0 = h - m_textMargins.bottom + 8;
    } else {
        // Opposite the tail, at the top edge of the text area.
        x0 = m_textMargins.left;
        y0 = m_textMargins.top - 8;
    }
    x = x0 - bw / 2;
    y = y0 - bh / 2;
    if (inCanvas) {
        x = std::max(std::min(x, w - bw - 2), 1);
    } else {
        if (x + bw > w - 1)
            x = w - bw - 1;
        if (x < 0)
            x = 0;
    }
    return button;
}

// ---- Speech ---------------------------------------------------------------------------------

fs::path TKBalloon::getSpeechFileName() const {
    return scene().workingFolder() / speechFileName(sceneNumberOf(scene()), kKindBalloon, m_number);
}

bool TKBalloon::hasSpeech() const {
    std::error_code ec;
    return fs::is_regular_file(getSpeechFileName(), ec);
}

bool TKBalloon::generateSpeech(const TTSEnvironment& env) {
    std::error_code ec;
    const fs::path speech = getSpeechFileName();
    m_speechFrames = 0;
    const std::string plain = trimmed(getRTFPlainText(m_text));
    if (plain.empty()) {
        if (fs::exists(speech, ec))
            fs::remove(speech, ec);
        return false;
    }
    const fs::path wave = scene().workingFolder() / kSpeechWaveName;
    if (fs::exists(wave, ec))
        fs::remove(wave, ec);
    // The clip is replaced only when speaking and encoding both succeed.
    const int result = speakTextToClip(plain, wave, speech, env);
    fs::remove(wave, ec);
    return result == kConvertOk;
}

int32_t TKBalloon::getSpeechStartFrame() const {
    int64_t s = int64_t(m_startFrame) + transition(kTransitionIn).duration;
    if (s >= m_endFrame)
        s = m_startFrame;
    if (s == 1)
        s = 2;
    return int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

int32_t TKBalloon::getSpeechFrameCount() const {
    if (m_speechFrames == 0) {
        const auto info = probeMp3File(getSpeechFileName());
        if (info)
            m_speechFrames = roundToInt(double(info->durationMs()) / 1000.0 * 30.0);
    }
    return m_speechFrames;
}

int32_t TKBalloon::getPauseFrame() const {
    const int64_t in = transition(kTransitionIn).duration;
    const int64_t out = transition(kTransitionOut).duration;
    int64_t p = int64_t(m_endFrame) - out - 1;
    if (p < m_startFrame + in + 1)
        p = std::min<int64_t>(m_startFrame + in + 1, int64_t(m_endFrame) - 1);
    return int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

bool TKBalloon::speechOutlastsPause() const {
    return hasSpeech() &&
           int64_t(getPauseFrame()) < int64_t(getSpeechStartFrame()) + getSpeechFrameCount();
}

bool TKBalloon::needsSpeechPause() const {
    if (!hasSpeech() || m_button.clickToContinue)
        return false;
    if (const auto* slide = dynamic_cast<const TKSlide*>(&scene())) {
        const int32_t pause = getPauseFrame();
        if (slide->hasStopMarkAt(pause + 1) || slide->hasPauseBetween(m_startFrame, pause))
            return false;
    }
    return speechOutlastsPause();
}

void TKBalloon::convertOldSpeech() {
    std::error_code ec;
    const fs::path speech = getSpeechFileName();
    if (!fs::is_regular_file(speech, ec))
        return;
    const fs::path old = scene().workingFolder() / kOldSpeechName;
    fs::rename(speech, old, ec);
    if (ec)
        return;
    if (reencodeMp3(old, speech, kSpeechBitrate, true, kSpeechRate) == kConvertOk) {
        fs::remove(old, ec);
    } else {
        // A file the encoder cannot take stays as it was.
        fs::rename(old, speech, ec);
    }
}

// ---- Record -----------------------------------------------------------------------------------

bool TKBalloon::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    whole = stream.writeRawString(m_text) && whole;
    stream.writeWord(m_tailAngle);
    stream.writeByte(m_vertAlign);
    stream.writeString(m_style);
    stream.writeString(storedColourText(m_color));
    stream.writeString(m_shape);
    stream.writeString(storedColourText(m_bodyColor));
    stream.writeString(storedColourText(m_borderColor));
    stream.writeInteger(m_borderWidth);
    stream.writeBoolean(m_rounded);
    stream.writeBoolean(m_bevel);
    stream.writeBoolean(m_shadow);
    stream.writeBoolean(m_button.clickToContinue);
    stream.writeInteger(int32_t(m_button.buttonBorderColor));
    stream.writeInteger(int32_t(m_button.buttonFillColor));
    stream.writeInteger(int32_t(m_button.buttonTextColor));
    stream.writeString(m_button.buttonCaption);
    stream.writeBoolean(m_button.buttonUsesText);
    stream.writeByte(m_button.buttonMode);
    stream.writeInteger(int32_t(m_button.bandColor));
    stream.writeByte(m_button.bandAlpha);
    stream.writeInteger(int32_t(m_button.bandRolloverColor));
    stream.writeByte(m_button.bandRolloverAlpha);
    stream.writeString(m_button.buttonFontName);
    stream.writeInteger(m_button.buttonFontSize);
    stream.writeBoolean((m_button.buttonFontStyle & kContinueFontBold) != 0);
    stream.writeBoolean((m_button.buttonFontStyle & kContinueFontItalic) != 0);

    if (snapshot) {
        // The speech moves aside under a name of its own, so the undo copy
        // keeps it after the balloon is gone.
        const bool speech = hasSpeech();
        stream.writeBoolean(speech);
        if (speech) {
            const std::string name =
                lowerAscii(std::to_string(sceneNumberOf(scene())) + "u" +
                           std::to_string(scene().nextSnapshotNumber()) + ".sc");
            std::error_code ec;
            fs::rename(getSpeechFileName(), scene().workingFolder() / name, ec);
            stream.writeString(name);
        }
    }
    return whole;
}

bool TKBalloon::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    auto truncated = [&] { return loadFailed("the balloon record ends early"); };
    const int version = stream.getVersion();

    std::string text = stream.readRawString();
    const uint16_t angle = stream.readWord();
    if (stream.failed())
        return truncated();
    m_text = std::move(text);
    setCaptionCache("");
    m_tailAngle = angle;

    if (version >= kVersionVerticalAlign) {
        const uint8_t align = stream.readByte();
        if (stream.failed())
            return truncated();
        m_vertAlign = align <= 2 ? align : 1;
    }

    std::string style = stream.readString();
    const std::string colour = stream.readString();
    std::string shape = stream.readString();
    if (stream.failed())
        return truncated();
    m_style = std::move(style);
    readStoredColourText(colour, m_color);
    m_shape = std::move(shape);

    if (version >= kVersionCustomSkin) {
        const std::string body = stream.readString();
        const std::string border = stream.readString();
        const int32_t width = stream.readInteger();
        const bool rounded = stream.readBoolean();
        const bool bevel = stream.readBoolean();
        const bool shadow = stream.readBoolean();
        const bool ctc = stream.readBoolean();
        const uint32_t borderArgb = stream.readCardinal();
        const uint32_t fillArgb = stream.readCardinal();
        const uint32_t textArgb = stream.readCardinal();
        std::string caption = stream.readString();
        if (stream.failed())
            return truncated();
        readStoredColourText(body, m_bodyColor);
        readStoredColourText(border, m_borderColor);
        m_borderWidth = width;
        m_rounded = rounded;
        m_bevel = bevel;
        m_shadow = shadow;
        m_button.clickToContinue = ctc;
        m_button.buttonBorderColor = borderArgb;
        m_button.buttonFillColor = fillArgb;
        m_button.buttonTextColor = textArgb;
        m_button.buttonCaption = std::move(caption);
    }

    if (version >= kVersionBand) {
        const bool usesText = stream.readBoolean();
        const uint8_t mode = stream.readByte();
        const uint32_t band = stream.readCardinal();
        const uint8_t bandAlpha = stream.readByte();
        const uint32_t rollover = stream.readCardinal();
        const uint8_t rolloverAlpha = stream.readByte();
        std::string fontName = stream.readString();
        const int32_t fontSize = stream.readInteger();
        const bool bold = stream.readBoolean();
        const bool italic = stream.readBoolean();
        if (stream.failed())
            return truncated();
        m_button.buttonUsesText = usesText;
        m_button.buttonMode = mode;
        m_button.bandColor = band;
        m_button.bandAlpha = bandAlpha;
        m_button.bandRolloverColor = rollover;
        m_button.bandRolloverAlpha = rolloverAlpha;
        m_button.buttonFontName = std::move(fontName);
        m_button.buttonFontSize = fontSize;
        m_button.buttonFontStyle =
            uint8_t((bold ? kContinueFontBold : 0) | (italic ? kContinueFontItalic : 0));
    } else {
        m_button.buttonUsesText = false;
        m_button.buttonMode = kContinueAttach;
        m_button.buttonFontName = "Tahoma";
        m_button.buttonFontSize = 8;
        m_button.buttonFontStyle = 0;
        convertOldSpeech();
    }

    if (snapshot) {
        const bool speech = stream.readBoolean();
        if (stream.failed())
            return truncated();
        if (speech) {
            const std::string name = stream.readString();
            if (stream.failed())
                return truncated();
            // The name comes from the record: only a plain name of the
            // working folder is taken.
            if (const auto file = resolveMediaName(scene().workingFolder(), name)) {
                std::error_code ec;
                fs::rename(*file, getSpeechFileName(), ec);
            }
        }
    }

    m_speechFrames = 0;
    m_skinCache.clear();
    loadSkin();
    return true;
}

// ---- Movie output -----------------------------------------------------------------------------

bool TKBalloon::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                    FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    const int32_t halfW = roundToInt(double(swfWidth()) / 2);
    const int32_t halfH = roundToInt(double(swfHeight()) / 2);
    const TKMovieBuildState* build = movieBuild();
    const bool preview = build && build->recordingPreview;
    m_continueSpriteId = 0;

    if (!m_button.clickToContinue) {
        setSwfCharacterId(movie.addBitmap32(m_image, -halfW, -halfH, false));
    } else {
        QImage body;
        drawBody(body);
        setSwfCharacterId(movie.addBitmap32(body, -halfW, -halfH, false));
        auto sprite = std::make_unique<FDTSprite>(movie);
        if (m_button.buttonMode == kContinueAttach) {
            int x = 0, y = 0;
            const QImage button = continueButtonPicture(body.width(), x, y, body.height(), false);
            const uint16_t buttonId = movie.addBitmap32(button, 0, 0, false);
            if (buttonId != 0)
                sprite->addObject(
                    placeNew(1, buttonId,
                             translation(20 * (int64_t(x) - halfW), 20 * (int64_t(y) - halfH))));
            sprite->addObject(std::make_unique<FCTFrameLabel>(getSwfLabel(1, 1) + "1,0,0"));
        } else {
            const int Wm = scene().movieWidth();
            const int H = getContinueButtonHeight();
            const PixelRect band{-(Wm / 2), -(H / 2), Wm / 2, H / 2};
            const uint16_t fill =
                movie.addRectangleShape(band, 0, m_button.bandColor, m_button.bandAlpha, 0);
            sprite->addObject(placeNew(1, fill, FMatrix::identity()));
            const uint16_t rollover = movie.addRectangleShape(band, 0, m_button.bandRolloverColor,
                                                              m_button.bandRolloverAlpha, 0);
            sprite->addObject(placeNew(2, rollover, FMatrix::identity()));
            const std::string message =
                m_button.buttonUsesText ? getRTFPlainText(m_text) : m_button.buttonCaption;
            QImage picture;
            drawPauseBand(message, m_button.buttonFontName, m_button.buttonFontSize,
                          m_button.buttonTextColor, m_button.buttonFontStyle, Wm, H, picture);
            const uint16_t messageId =
                movie.addBitmap32(picture, -(picture.width() / 2), -(picture.height() / 2), false);
            if (messageId != 0)
                sprite->addObject(placeNew(3, messageId, FMatrix::identity()));
            sprite->addObject(std::make_unique<FCTFrameLabel>(
                "0,0,0,0,1000000,1000000,0," + std::to_string(H) + "," +
                std::to_string(int(m_button.buttonMode) - 1) + ","));
        }
        sprite->addObject(std::make_unique<FCTShowFrame>());
        const uint16_t spriteId = sprite->characterId();
        movie.addObject(std::move(sprite));
        m_continueSpriteId = spriteId;
        movie.addObject(std::make_unique<FCTSymbolClass>(spriteId, "sccontinuebtn"));
    }

    defineBaseSprite(movie, 1, 1);

    m_speechSpriteId = 0;
    if (hasSpeech() && !preview)
        m_speechSpriteId =
            int16_t(movie.addMP3StreamSprite(getSpeechFileName(), needsSpeechPause()));
    return true;
}

void TKBalloon::buildFramePlan(TKMovie& movie, uint16_t firstDepth) {
    TKBase::buildFramePlan(movie, firstDepth);
    m_continuePlanIndex = -1;
    const TKMovieBuildState* build = movieBuild();
    if (!m_button.clickToContinue || (build && build->recordingPreview))
        return;
    const int64_t index = int64_t(getPauseFrame()) - m_startFrame - 1;
    if (index < 0 || index >= int64_t(framePlan().size()))
        return;
    m_continuePlanIndex = index;
    // A short balloon's pause frame can fall on its placing frame; that
    // entry keeps its action, or the balloon would never be placed.
    TKFramePlanEntry& entry = framePlan()[size_t(index)];
    if (entry.action == 0)
        entry.action = 11;
}

void TKBalloon::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                              FDTSprite& backgroundSprite) {
    TKBase::writeSwfFrame(movie, frameIndex, screenSprite, backgroundSprite);
    const int64_t i = frameIndex;
    if (m_speechSpriteId != 0 && i >= 0 && getSpeechStartFrame() == i + 1)
        screenSprite.addObject(
            placeNew(uint16_t(swfDepth() + 2), uint16_t(m_speechSpriteId), std::nullopt));

    if (i < int64_t(m_startFrame) - 1 || i > int64_t(m_endFrame) - 1)
        return;
    if (m_continuePlanIndex < 0 || i - m_startFrame != m_continuePlanIndex ||
        !m_button.clickToContinue || m_continueSpriteId == 0)
        return;
    const uint16_t depth = uint16_t(swfDepth() + 1);
    const int64_t Wm = scene().movieWidth();
    const int64_t Hm = scene().movieHeight();
    const int64_t H = getContinueButtonHeight();
    switch (m_button.buttonMode) {
    case kContinueAttach: {
        FDTSprite& target = m_attached ? backgroundSprite : screenSprite;
        target.addObject(
            placeNew(depth, m_continueSpriteId,
                     translation(20 * int64_t(swfCenterX()), 20 * int64_t(swfCenterY()))));
        break;
    }
    case kContinueAlignBottom:
        screenSprite.addObject(
            placeNew(depth, m_continueSpriteId, translation(20 * (Wm / 2), 20 * (H / 2 + Hm))));
        break;
    default:
        screenSprite.addObject(
            placeNew(depth, m_continueSpriteId, translation(20 * (Wm / 2), -20 * (H / 2))));
        break;
    }
}

} // namespace sc
