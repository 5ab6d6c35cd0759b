// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QImage>
#include <cstdint>
#include <string>

namespace sc {

class TProgramSettings;

// How the continue button of a balloon or note shows.
enum TKContinueMode : uint8_t {
    kContinueAttach = 0,      // a button on the object
    kContinueAlignTop = 1,    // a band across the movie, just above the stage
    kContinueAlignBottom = 2, // the band just below the stage
};

// Font style bits of the button font.
inline constexpr uint8_t kContinueFontBold = 1;
inline constexpr uint8_t kContinueFontItalic = 2;

// Captions a new button gets: the band's message, and the attached button's.
inline constexpr const char* kContinuePauseMessage =
    "The movie has been paused. Click here to continue.";
inline constexpr const char* kContinueButtonCaption = "Continue >";
// The caption of a button whose caption was left blank.
inline constexpr const char* kContinueBlankCaption = " > ";

// The click-to-continue settings that balloons and notes share: whether the
// exported movie stops at the object until the viewer clicks, and how the
// button or band looks. Colours are 0xAARRGGBB; the band colours' alpha byte
// is not used (the opacities are).
struct TKContinueSettings {
    bool clickToContinue = false;
    uint32_t buttonBorderColor = 0xFFFFFFFF;
    uint32_t buttonFillColor = 0xFFFF0000;
    uint32_t buttonTextColor = 0xFFFFFFFF;
    std::string buttonCaption = kContinuePauseMessage;
    // The band shows the object's plain text instead of the caption.
    bool buttonUsesText = false;
    uint8_t buttonMode = kContinueAlignTop;
    uint32_t bandColor = 0xFF000000;
    uint8_t bandAlpha = 190;
    uint32_t bandRolloverColor = 0xFFFF0000;
    uint8_t bandRolloverAlpha = 220;
    std::string buttonFontName = "Verdana";
    int32_t buttonFontSize = 8;
    uint8_t buttonFontStyle = 0;

    bool operator==(const TKContinueSettings&) const = default;
};

// A new object's settings: the last used ones of the settings record (the
// button off, the caption by the mode).
TKContinueSettings continueSettingsFromLastUsed(const TProgramSettings& settings);

// What the click-to-continue page edits. Balloons and notes implement it;
// setters store only a changed value and redraw the object when the value
// shows on it.
class TKContinueButtonOwner {
public:
    virtual ~TKContinueButtonOwner() = default;
    virtual const TKContinueSettings& continueSettings() const = 0;
    virtual void setClickToContinue(bool on) = 0;
    virtual void setButtonBorderColor(uint32_t argb) = 0;
    virtual void setButtonFillColor(uint32_t argb) = 0;
    virtual void setButtonTextColor(uint32_t argb) = 0;
    virtual void setButtonCaption(const std::string& caption) = 0;
    virtual void setButtonUsesText(bool on) = 0;
    virtual void setButtonMode(uint8_t mode) = 0;
    virtual void setBandColor(uint32_t argb) = 0;
    virtual void setBandAlpha(uint8_t alpha) = 0;
    virtual void setBandRolloverColor(uint32_t argb) = 0;
    virtual void setBandRolloverAlpha(uint8_t alpha) = 0;
    virtual void setButtonFontName(const std::string& name) = 0;
    virtual void setButtonFontSize(int32_t points) = 0;
    virtual void setButtonFontStyle(uint8_t style) = 0;
    // The object's text as plain text, shown by the band when it uses text.
    virtual std::string continuePlainText() const = 0;
    // "Balloon" or "Note", for the page's texts.
    virtual std::string continueOwnerWord() const = 0;
};

// The button font at 96 dpi: the face, its size in points as pixels, the
// style bits; drawn without anti-aliasing.
QFont continueButtonFont(const std::string& name, int32_t points, uint8_t style);

// Opacity 0..255 as the page shows it (percent), and back.
inline int continueAlphaToPercent(int alpha) {
    return alpha * 100 / 255;
}
inline int continuePercentToAlpha(int percent) {
    return percent * 255 / 100;
}

// The caption after the mode changed to newMode: the default caption of the
// old mode becomes the new mode's default; any other caption stays.
std::string continueCaptionForMode(const std::string& caption, uint8_t newMode);

// A typed caption as stored: trimmed, blank as " > ".
std::string continueCaptionFromInput(const std::string& text);

// Height of the band: the caption's text height in the button font plus 16.
int continueButtonHeight(const std::string& caption, const std::string& fontName, int32_t fontSize,
                         uint8_t fontStyle);

// The attached button: the caption's width plus 12 (at most largestWidth)
// by its height plus 6, filled with fillColor shaded lighter towards the top
// and bottom edges, a one-pixel frame inset by one in borderColor and the
// caption at (5, 2). Colours are ARGB.
void drawContinueButton(const std::string& caption, uint32_t borderColor, uint32_t fillColor,
                        const std::string& fontName, int32_t fontSize, uint32_t textColor,
                        uint8_t fontStyle, int largestWidth, QImage& picture);

// The band's message picture, width x height on transparent white: a pause
// sign of two bars on the left and the message centred, cut (never
// wrapped) to the room right of the sign, drawn at four times the size and
// reduced smoothly.
void drawPauseBand(const std::string& message, const std::string& fontName, int32_t fontSize,
                   uint32_t textColor, uint8_t fontStyle, int width, int height, QImage& picture);

} // namespace sc
