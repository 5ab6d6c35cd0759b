// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/skin_margins.h"
#include "model/object_base.h"
#include "objects/continue_holder.h"
#include "objects/editable_text.h"
#include "objects/spoken_object.h"
#include "recording/speech_engine.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class TKKindRecordReader;

// Kinds of notes: the plain message and the feedback of interactive objects.
enum TKNoteKind : uint8_t {
    kNoteNormal = 0,
    kNoteSuccess = 1,
    kNoteError = 2,
};

// Where the glyph picture sits in the note.
enum TKGlyphPosition : uint8_t {
    kGlyphTop = 0,
    kGlyphRight = 1,
    kGlyphBottom = 2,
    kGlyphLeft = 3,
    kGlyphCenter = 4,
    kGlyphNone = 5,
};

// The glyph name meaning no glyph.
inline constexpr const char* kNoGlyph = "(none)";

// The position a glyph name asks for: "left", "right", "top", "bottom",
// "center" tested in that order anywhere in the name, else none.
uint8_t glyphPositionFromName(const std::string& name);

// The boxed message of a scene: a rich text inside a skin picture chosen by
// kind, style and colour, with an optional glyph at one side and an
// optional overlay picture. Like the balloon it can carry a continue button
// and a spoken version of its text.
class TKNote : public TKBase,
               public TKSpokenTextObject<TKNote>,
               public TKContinueHolder<TKNote>,
               public TKEditableText {
public:
    explicit TKNote(TKObjectScene& scene);
    ~TKNote() override;

    // --- TKBase ---
    void setEditing(bool value) override;
    void render() override;
    std::string getCaption() const override;
    uint32_t getEditorBackColor() const override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    void buildFramePlan(TKMovie& movie, uint16_t firstDepth) override;
    void writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                       FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;
    void deleteFromSlide() override;
    // Fits the note to the text, keeping left and top.
    void autoSize(bool initial) override;
    void autoTime() override;

    // --- TKEditableText ---
    std::string editableText() const override { return m_text; }
    void setEditableText(const std::string& rtf) override { setText(rtf); }
    int editableVerticalAlign() const override { return m_vertAlign; }
    void setEditableVerticalAlign(int value) override { setVerticalAlign(uint8_t(value)); }
    SkinMargins editableTextMargins() const override { return m_textMargins; }
    void setBoxHeightForText(float boxHeight) override;
    bool regenerateSpeech() override;
    std::string editableKindPlural() const override { return "notes"; }

    // --- kind, text and skin ---
    uint8_t noteKind() const { return m_noteKind; }
    // The kind's default text and its last used style, glyph and colour.
    void setNoteKind(uint8_t kind);
    const std::string& text() const { return m_text; }
    void setText(const std::string& rtf);
    uint8_t verticalAlign() const { return m_vertAlign; }
    void setVerticalAlign(uint8_t value);
    const SkinMargins& textMargins() const { return m_textMargins; }
    const std::string& style() const { return m_style; }
    void setStyle(const std::string& style);
    TColor color() const { return m_color; }
    void setColor(TColor colour);
    const std::string& glyph() const { return m_glyph; }
    void setGlyph(const std::string& name);
    uint8_t glyphPosition() const { return m_glyphPosition; }
    const QImage& skin() const { return m_skin; }
    const QImage& glyphPicture() const { return m_glyphPicture; }
    const QImage& topPicture() const { return m_topPicture; }
    // Objects/Notes/ + Normal/, Success/ or Error/; empty for another kind.
    std::filesystem::path kindFolder() const;
    // The kind folder + style + colour name; empty when a name is not a
    // plain name of its folder.
    std::filesystem::path colourFolder() const;
    void loadSkin();
    // The note without its attached button, at the layer's size.
    void drawBody(QImage& picture) const;
    // The attached button and its top-left in a picture of w x h: its top
    // on the bottom text margin line, its centre on the right margin line,
    // kept inside the picture.
    QImage continueButtonPicture(int w, int h, int& x, int& y) const;

    // --- continue button ---
    std::string continuePlainText() const override;
    std::string continueOwnerWord() const override { return "Note"; }

    // --- speech (TKSpokenTextObject) ---
    bool pauseEnabled() const override { return m_button.clickToContinue; }
    // The movie waits for the speech: it outlasts the pause and nothing
    // else stops the scene there.
    bool needsSpeechPause() const;

    // --- movie build state ---
    uint16_t continueSpriteId() const { return m_continueSpriteId; }
    int16_t speechSpriteId() const { return m_speechSpriteId; }

private:
    bool readOwnFields(TKKindRecordReader& reader, bool snapshot);
    // Applies style, glyph and colour so that the skin always loads.
    void applySkinNames(const std::string& style, const std::string& glyph, TColor colour);

    QImage m_skin;
    uint8_t m_noteKind = kNoteNormal;
    std::string m_style;
    std::string m_glyph;
    TColor m_color{0x00FFFFFF};
    std::string m_text;
    SkinMargins m_textMargins{10, 10, 10, 10};
    uint8_t m_vertAlign = 0;
    QImage m_glyphPicture;
    uint8_t m_glyphPosition = kGlyphNone;
    QImage m_topPicture;
    uint16_t m_continueSpriteId = 0;
    int16_t m_speechSpriteId = 0;
    int64_t m_continuePlanIndex = -1;
};

} // namespace sc
