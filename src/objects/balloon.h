// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/skin_margins.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "objects/continue_holder.h"
#include "objects/editable_text.h"
#include "objects/spoken_object.h"
#include "recording/speech_engine.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The style whose skin is drawn by the program instead of read from a style
// folder; compared without regard to case.
inline constexpr const char* kBalloonCustomStyle = "Custom";

// Rendered Custom skins of one balloon, by snapped tail angle, so that
// turning the tail draws each angle once until a skin setting changes.
class TKKindRecordReader;

class TKBalloonCacheList {
public:
    void add(int16_t key, const QImage& picture);
    // The first entry of the key into picture; false (picture untouched)
    // when there is none.
    bool find(int16_t key, QImage& picture) const;
    void clear() { m_entries.clear(); }
    size_t count() const { return m_entries.size(); }

private:
    struct Entry {
        int16_t key = 0;
        QImage pixels;
    };
    std::vector<Entry> m_entries;
};

// The callout balloon of a scene: a rich text inside a skin picture whose
// tail points in one of the directions the skin has pictures for. The skin
// is a style's PNG for the nearest tail angle, or the Custom picture drawn
// from the balloon's own colours. The balloon may carry a continue button
// or band that pauses the movie, and a spoken version of its text.
class TKBalloon : public TKBase,
                  public TKSpokenTextObject<TKBalloon>,
                  public TKTailedObject,
                  public TKContinueHolder<TKBalloon>,
                  public TKEditableText {
public:
    explicit TKBalloon(TKObjectScene& scene);
    ~TKBalloon() override;

    // --- TKBase ---
    // Forgets the measured speech length, then opens or closes editing.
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
    void autoSize(bool initial) override;
    void autoTime() override;

    // --- TKEditableText ---
    std::string editableText() const override { return m_text; }
    void setEditableText(const std::string& rtf) override { setText(rtf); }
    int editableVerticalAlign() const override { return m_vertAlign; }
    void setEditableVerticalAlign(int value) override { setVerticalAlign(uint8_t(value)); }
    SkinMargins editableTextMargins() const override { return m_textMargins; }
    // A tail pointing up keeps the bottom, one pointing down the top; a
    // Custom balloon becomes a rectangle once it outgrows its minimum size.
    void setBoxHeightForText(float boxHeight) override;
    bool regenerateSpeech() override;
    std::string editableKindPlural() const override { return "balloons"; }

    // --- TKTailedObject ---
    int32_t tailAngle() const override { return m_tailAngle; }

    // --- text ---
    const std::string& text() const { return m_text; }
    void setText(const std::string& rtf);
    uint8_t verticalAlign() const { return m_vertAlign; }
    // 0 top, 1 middle, 2 bottom; other values are ignored.
    void setVerticalAlign(uint8_t value);
    const SkinMargins& textMargins() const { return m_textMargins; }

    // --- skin ---
    const std::string& style() const { return m_style; }
    void setStyle(const std::string& style);
    TColor color() const { return m_color; }
    void setColor(TColor colour);
    const std::string& shape() const { return m_shape; }
    void setShape(const std::string& shape);
    TColor customBodyColor() const { return m_bodyColor; }
    void setCustomBodyColor(TColor colour);
    TColor customBorderColor() const { return m_borderColor; }
    void setCustomBorderColor(TColor colour);
    int32_t customBorderWidth() const { return m_borderWidth; }
    void setCustomBorderWidth(int32_t width);
    bool customRoundedCorners() const { return m_rounded; }
    void setCustomRoundedCorners(bool on);
    bool customBevel() const { return m_bevel; }
    void setCustomBevel(bool on);
    bool customShadow() const { return m_shadow; }
    void setCustomShadow(bool on);
    void setTailAngle(int32_t degrees);
    bool isCustomStyle() const;
    const QImage& skin() const { return m_skin; }
    const QImage& topPicture() const { return m_topPicture; }
    int32_t topSide() const { return m_topSide; }
    const std::vector<int32_t>& styleAngles() const { return m_styleAngles; }
    const TKBalloonCacheList& skinCache() const { return m_skinCache; }
    // The folder of the style, shape and colour; empty when a name is not a
    // plain name.
    std::filesystem::path styleFolder() const;

    void loadSkin();
    void renderCustomSkin();
    void loadStyleAngles();
    void loadStyleSkin();
    // Missing files leave the skin as it was.
    void loadSkinPicture(const std::filesystem::path& file);
    void loadTopPicture(const std::filesystem::path& file, int32_t angle);
    int32_t findNearestStyleAngle() const;
    int32_t findNearestCustomAngle() const;
    // The balloon without its attached button, at the layer's size.
    void drawBody(QImage& picture) const;

    // --- continue button ---
    std::string continuePlainText() const override;
    std::string continueOwnerWord() const override { return "Balloon"; }
    // The attached button's picture and its top-left in the balloon picture
    // of width w and height h, limited to the canvas (inCanvas) or the
    // movie's range.
    QImage continueButtonPicture(int w, int& x, int& y, int h, bool inCanvas) const;

    // --- speech (TKSpokenTextObject) ---
    bool pauseEnabled() const override { return m_button.clickToContinue; }
    // The movie waits for the speech: it outlasts the pause and nothing
    // else stops the scene there.
    bool needsSpeechPause() const;

    // --- movie build state ---
    uint16_t continueSpriteId() const { return m_continueSpriteId; }
    int16_t speechSpriteId() const { return m_speechSpriteId; }

private:
    // The skin changed: the Custom pictures are drawn again.
    void skinSettingChanged();
    void copySettingsFrom(const TKBalloon& source);
    // The balloon's part of its record; false when it ends early.
    bool readOwnFields(TKKindRecordReader& reader, bool snapshot);
    // Speech files of records older than 8.0 hold another MP3 format.
    void convertOldSpeech();

    QImage m_skin;
    std::string m_style;
    TColor m_color{0x0000FFFF};
    std::string m_shape;
    std::string m_text;
    SkinMargins m_textMargins{28, 28, 28, 28};
    uint16_t m_tailAngle = 315;
    std::vector<int32_t> m_styleAngles;
    uint8_t m_vertAlign = 1;
    TColor m_bodyColor{0x0000FFFF};
    TColor m_borderColor;
    int32_t m_borderWidth = 4;
    bool m_rounded = true;
    bool m_bevel = true;
    bool m_shadow = true;
    uint16_t m_continueSpriteId = 0;
    int16_t m_speechSpriteId = 0;
    TKBalloonCacheList m_skinCache;
    QImage m_topPicture;
    int32_t m_topSide = -1;
    // Plan index (of the frame before) at which the continue sprite is
    // placed; -1 for none.
    int64_t m_continuePlanIndex = -1;
};

} // namespace sc
