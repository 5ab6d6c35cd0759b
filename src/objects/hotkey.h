// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/skin_margins.h"
#include "model/object_base.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// Tool code of the hotkey tool.
inline constexpr int kHotkeyTool = 15;

// Shortcuts are stored in the menu-shortcut form: the virtual key in the low
// byte with Shift 0x2000, Ctrl 0x4000 and Alt 0x8000 (program_settings.h).
// The virtual key of a Qt key and back (0 when the table has none).
uint16_t virtualKeyOfQtKey(int qtKey);
int qtKeyOfVirtualKey(uint16_t vk);
// The shortcut written as a menu shows it, for example "Ctrl+Shift+F1";
// empty without a key.
std::string shortcutText(uint16_t shortcut);
// The cap texts of a shortcut: "Ctrl", "Shift", "Alt" for its modifiers in
// that order, then the key's name (the text with the modifier words, "+"
// and blanks removed), or "None" when that leaves nothing.
std::vector<std::string> shortcutCaps(uint16_t shortcut);

// A keyboard shortcut on a scene, shown as a row of key caps joined by plus
// pictures. The caps are drawn from the style's key skin ("<style>.png" in
// the hotkeys folder, its margin markers giving the text area) and joined
// by "<style>-plus.png" (16 x 16 of empty space without one). The object
// takes the size of its caps.
class TKHotkey : public TKBase {
public:
    explicit TKHotkey(TKObjectScene& scene);

    // --- TKBase ---
    void render() override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;

    uint16_t shortcut() const { return m_shortcut; }
    // Stores the shortcut and its caps; callers follow with loadStyle.
    void setShortcut(uint16_t shortcut);
    const std::vector<std::string>& keys() const { return m_keys; }
    const std::string& style() const { return m_style; }
    void setStyle(const std::string& name);
    int32_t fontSize() const { return m_fontSize; }
    void setFontSize(int32_t points);
    // Loads the style's pictures; a style without a key picture changes
    // nothing.
    void loadStyle();
    // Sizes the object to its caps.
    void layoutSize();
    // The caps joined by " + " (the frame's label).
    std::string shortcutCaption() const;

    const QImage& keySkin() const { return m_keySkin; }
    const QImage& plusSkin() const { return m_plusSkin; }
    const SkinMargins& skinMargins() const { return m_margins; }
    // The style names of the hotkeys folder: its ".png" files without the
    // extension, lower case and sorted, leaving out names that hold "focus"
    // or "plus".
    static std::vector<std::string> styleNames(const std::string& folder);

private:
    std::filesystem::path hotkeysFolder() const;
    QFont capFont() const;
    int capWidth(size_t i) const;

    QImage m_keySkin;
    QImage m_plusSkin;
    uint16_t m_shortcut = 0;
    std::string m_style;
    int32_t m_fontSize = 12;
    SkinMargins m_margins{0, 0, 0, 0};
    std::vector<std::string> m_keys;
};

} // namespace sc
