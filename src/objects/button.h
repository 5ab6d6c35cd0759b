// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/skin_margins.h"
#include "model/object_base.h"
#include "objects/editable_text.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

// A skinned push button of a scene: a rich-text caption and an optional
// glyph over the up, over and down pictures of a style folder. Event 1 runs
// when the viewer presses it, event 3 when the pointer enters it.
class TKButton : public TKBase, public TKEditableText {
public:
    enum GlyphPosition : uint8_t { kTop = 0, kRight, kBottom, kLeft, kCenter, kNoGlyph };
    enum State { kUp = 0, kOver = 1, kDown = 2 };

    explicit TKButton(TKObjectScene& scene);

    // --- TKBase ---
    void render() override;
    std::string getCaption() const override;
    uint32_t getEditorBackColor() const override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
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
    SkinMargins editableTextMargins() const override { return m_margins; }
    // Keeps the top.
    void setBoxHeightForText(float boxHeight) override;
    std::string editableKindPlural() const override { return "buttons"; }

    // --- fields (each setter acts only on a change) ---
    const std::string& text() const { return m_text; }
    void setText(const std::string& rtf);
    uint8_t verticalAlign() const { return m_vertAlign; }
    void setVerticalAlign(uint8_t value);
    const std::string& style() const { return m_style; }
    void setStyle(const std::string& name);
    const std::string& glyph() const { return m_glyph; }
    // The position follows the name: "top", else "right", "bottom", "left",
    // "center"; none of them, or "(none)", shows no glyph.
    void setGlyph(const std::string& name);
    TColor color() const { return m_color; }
    void setColor(TColor colour);
    uint8_t glyphPosition() const { return m_glyphPosition; }
    const SkinMargins& skinMargins() const { return m_margins; }
    const QImage& skin(int state) const { return m_skins[size_t(std::clamp(state, 0, 2))]; }
    const QImage& glyphPicture() const { return m_glyphPicture; }

    // The pictures of the style and glyph; files that are missing keep the
    // previous pictures, and nothing loads without a style and a glyph name.
    void loadStyle();
    // The face of a state at the object's size.
    void drawFace(QImage& picture, int state) const;

private:
    // The style's file for a state suffix (" up"), empty when a name is no
    // plain name of its folder.
    std::filesystem::path styleFile(const std::string& suffix) const;

    std::string m_text;
    uint8_t m_vertAlign = 1;
    std::string m_style;
    std::string m_glyph;
    TColor m_color{0x0000FF};
    uint8_t m_glyphPosition = kNoGlyph;
    SkinMargins m_margins{5, 5, 5, 5};
    QImage m_skins[3];
    QImage m_glyphPicture;
};

// Darkens a glyph for light skins: hue - 0.1, saturation - 0.4, lightness
// - 0.5, each kept within 0..1, the alpha kept.
QImage darkenedGlyph(const QImage& glyph);

} // namespace sc
