// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>

namespace sc {

class TKProject;
struct TKMenuFile;

// The set-up the HTML5 player reads from the video element's data-setup
// attribute: page fit, play button, domain lock, expiry date, password,
// player bar and the action at the end, as compact JSON. The domain and the
// pre-set password are written only as MD5 hex, never in the clear.
std::string html5SetupJson(const TKProject& project);

// The menu bar the player draws from data-menu: the style and the menus of
// "menu.xml" with their Go To Scene targets as frames of the video. Empty
// when the file holds no menu.
std::string html5MenuJson(const TKProject& project, TKMenuFile menu);

// The page of the MP4 from a template text: its markers replaced by the
// player's style sheet and script and by the video element with the set-up
// and menu texts (each empty or a whole attribute).
std::string html5Page(const TKProject& project, std::string templateText,
                      const std::string& setupText, const std::string& menuText);

// Writes the page of format 9 to file. An error when the template cannot be
// read or the file cannot be written; a menu file that cannot be read
// leaves the menu out.
Status writeHtml5Page(const TKProject& project, const std::filesystem::path& file);

} // namespace sc
