// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class TKMovie;
class TKSlide;
struct TKMovieSpriteContext;

// One menu or item of "menu.xml" as the movie reads it.
struct TKMenuEntry {
    std::string name;
    std::string action;
    std::string paramA;
    std::string paramB;
    std::vector<TKMenuEntry> items;
    bool operator==(const TKMenuEntry&) const = default;
};

// "menu.xml": the style element's children (element name and attributes in
// file order) and the menus.
struct TKMenuFile {
    struct StyleChild {
        std::string element;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::string attribute(const std::string& name) const;
    };
    std::vector<StyleChild> style;
    std::vector<TKMenuEntry> menus;
};

// Reads the file: the root's second child is the style, every further child
// a menu, their children items. An error when it cannot be read.
Result<TKMenuFile> readMenuFile(const std::filesystem::path& file);

// Resolves the Go To Scene targets of every menu and item (action 1): the
// scene number in paramA becomes the scene's index in `scenes`, the mark in
// paramB the frame of the scene's sprite (or, for the MP4 shell, of the
// video); a target scene left out of the movie turns the action into 0.
// Entries whose parameters are not numbers stay as they are.
void resolveMenuTargets(std::vector<TKMenuEntry>& menus, const std::vector<TKSlide*>& scenes,
                        bool mp4Shell);

// The labels of the menu sprite, one per frame.
std::vector<std::string> menuLabels(const TKMenuFile& menu, int movieWidth, int menuHeight,
                                    TKMovie& movie);

// Adds the menu sprite at its depth, bound to "scmenu" ("scmp4menu"); nothing
// without a menu bar (height 0) or when "menu.xml" cannot be read.
void addMenuBar(TKMovieSpriteContext& context, const std::vector<TKSlide*>& scenes);

} // namespace sc
