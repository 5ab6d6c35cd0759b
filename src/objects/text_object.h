// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/skin_margins.h"
#include "model/object_base.h"
#include "objects/editable_text.h"
#include "objects/spoken_object.h"
#include "recording/speech_engine.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class TKKindRecordReader;

// Outline colour meaning "no outline".
inline constexpr uint32_t kNoOutline = 0x1FFFFFFF;

// The eight values of a text's box, as the background-box page edits them
// and the settings keep the last used ones. Colours are 0xAARRGGBB.
struct TKTextBox {
    uint32_t borderColor = 0xFFFFFFFF;
    int32_t borderSize = 4;
    int32_t padding = 6;
    bool gradient = true;
    uint32_t fillColor1 = 0xFF008BCE;
    uint32_t fillColor2 = 0xFF005680;
    int32_t opacity = 255; // 0: no box at all
    bool shadow = true;

    bool operator==(const TKTextBox&) const = default;
};

// The text area of a scene: a rich text on an optional box (border, one
// fill or a vertical gradient, opacity, drop shadow, padding), with an
// optional outline of the letters and a spoken version of the text.
class TKText : public TKBase, public TKSpokenTextObject<TKText>, public TKEditableText {
public:
    explicit TKText(TKObjectScene& scene);
    ~TKText() override;

    // --- TKBase ---
    void setEditing(bool value) override;
    void render() override;
    std::string getCaption() const override;
    uint32_t getEditorBackColor() const override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    void writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                       FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;
    void deleteFromSlide() override;
    // Fits the box to the text, keeping left and top.
    void autoSize(bool initial) override;
    void autoTime() override;

    // --- TKEditableText ---
    std::string editableText() const override { return m_text; }
    void setEditableText(const std::string& rtf) override { setText(rtf); }
    int editableVerticalAlign() const override { return m_vertAlign; }
    void setEditableVerticalAlign(int value) override { setVerticalAlign(uint8_t(value)); }
    SkinMargins editableTextMargins() const override { return getTextMargins(); }
    // The top stays.
    void setBoxHeightForText(float boxHeight) override;
    bool regenerateSpeech() override;
    std::string editableKindPlural() const override { return "texts"; }

    // --- text ---
    const std::string& text() const { return m_text; }
    void setText(const std::string& rtf);
    uint8_t verticalAlign() const { return m_vertAlign; }
    void setVerticalAlign(uint8_t value);
    uint32_t outlineColor() const { return m_outlineColor; }
    void setOutlineColor(uint32_t colour);
    // The text area inside the picture: every side is 3 with the shadow on
    // (0 without), plus the border size, plus the padding. Drawing and auto
    // size both use it.
    SkinMargins getTextMargins() const;

    // --- box ---
    const TKTextBox& box() const { return m_box; }
    // All eight values at once, without re-rendering (the page's callback
    // renders once itself).
    void assignBox(const TKTextBox& box) { m_box = box; }
    void setBorderColor(uint32_t argb);
    void setBorderSize(int32_t size);
    void setPadding(int32_t padding);
    void setGradient(bool on);
    void setFillColor1(uint32_t argb);
    void setFillColor2(uint32_t argb);
    void setOpacity(int32_t opacity);
    void setDropShadow(bool on);
    // The layer's minimum size from the margins: (left + right + 4) x
    // (top + bottom + 4).
    void updateMinimumSize();

    // --- speech (TKSpokenTextObject) ---
    // The movie waits for the speech: it outlasts the pause and nothing
    // else stops the scene there.
    bool needsSpeechPause() const;
    int16_t speechSpriteId() const { return m_speechSpriteId; }

private:
    bool readOwnFields(TKKindRecordReader& reader, bool snapshot);
    template <class T> void setBoxValue(T TKTextBox::*field, T value);

    std::string m_text;
    uint8_t m_vertAlign = 0;
    TKTextBox m_box;
    uint32_t m_outlineColor = kNoOutline;
    int16_t m_speechSpriteId = 0;
};

// A text box of the settings' last used values, and back.
TKTextBox lastUsedTextBox(const TProgramSettings& settings);
void storeLastUsedTextBox(TProgramSettings& settings, const TKTextBox& box);

} // namespace sc
