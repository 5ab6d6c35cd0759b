// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The menu bar as the editor keeps it: the style and the menus of
// "menu.xml" (and of the ".scmenu" files, which hold the same), read and
// written whole.

#include "common/colour_utils.h"
#include "publishing/menu_bar.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The actions of a menu or item, as stored in its "Action" attribute.
enum class TKMenuAction {
    None = 0,
    GoToScene = 1,
    GoToMovie = 2,
    GoToUrl = 3,
    RunExe = 4,
    SendEmail = 5,
    CloseMovie = 6,
    ExecuteJavaScript = 7,
};
inline constexpr int kMenuActionCount = 8;

// Fonts and colours of the bar, its drop-down lists and the item under the
// pointer. Colours are plain RGB values.
struct TKMenuStyle {
    std::string fontName = "Verdana";
    int fontSize = 11;
    TColor menuFG = rgbColor(0xFF, 0xFF, 0xFF);
    TColor menuBG1 = rgbColor(0x46, 0x46, 0x46);
    TColor menuBG2 = rgbColor(0x25, 0x25, 0x25);
    TColor menuBorder = rgbColor(0, 0, 0);
    TColor submenuFG = rgbColor(0xFF, 0xFF, 0xFF);
    TColor submenuBG = rgbColor(0x2C, 0x2C, 0x2C);
    TColor submenuBorder = rgbColor(0, 0, 0);
    TColor selectedFG = rgbColor(0xFF, 0xFF, 0xFF);
    TColor selectedBG = rgbColor(0xFF, 0, 0);
    int submenuOpacity = 100; // 10..100
    bool operator==(const TKMenuStyle&) const = default;
};

struct TKMenuDocument {
    TKMenuStyle style;
    // Top-level menus; each holds its drop-down items (one level deep).
    std::vector<TKMenuEntry> menus;
    bool operator==(const TKMenuDocument&) const = default;
};

// The file as the editor loads it. A missing file gives the default style
// and no menus; so does any error in it (a missing element or attribute, a
// size, opacity or action that is not a number) is an error saying why, for
// which the editor takes that same empty document. The version, style and
// menu elements are recognised by name, and by position where a name is
// unknown.
Result<TKMenuDocument> loadMenuDocument(const std::filesystem::path& file);

// The whole file from the document: UTF-8, indented with tabs, colours as
// six upper-case hex digits. The old file stays until the new one is
// complete. An error when it cannot be written.
Status saveMenuDocument(const std::filesystem::path& file, const TKMenuDocument& document);

// The style of an old file replaced by the default style, its menus kept.
// A file that does not exist or cannot be read is left as it is.
bool saveMenuStyle(const std::filesystem::path& file);

// The name an exported menu file gets: ".scmenu" appended unless the name
// already ends with it (any case).
std::filesystem::path menuExportName(const std::filesystem::path& chosen);

} // namespace sc
