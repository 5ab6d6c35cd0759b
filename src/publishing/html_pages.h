// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sc {

class TKBase;
class TKProject;

// Folder beside the page that holds the SWF player the page plays the movie
// with (a copy of the data folder's "Flash/ruffle").
inline constexpr const char* kPagePlayerFolder = "ruffle";

// The text with every character that has a meaning in HTML (& < > " ')
// written as an entity.
std::string htmlEscape(std::string_view text);

// A file name as part of a relative URL: bytes that would end the path or
// change its meaning (and every byte outside printable ASCII) are
// percent-encoded.
std::string urlPathEscape(std::string_view name);

// Marker replacement with letter case ignored: the first occurrence, or
// every occurrence.
std::string replaceFirstNoCase(std::string text, std::string_view marker, std::string_view with);
std::string replaceAllNoCase(std::string text, std::string_view marker, std::string_view with);

// Whether a click zone of an included scene answers the right mouse button:
// the page must then pass right clicks to the movie. The click zone kind
// supplies the test of one object; without it no object needs them.
using TKRightClickQuery = std::function<bool(const TKBase& object)>;
void setRightClickQuery(TKRightClickQuery query);
bool needsRightClick(const TKProject& project);

// The page's width and height texts: "100%" when it fits the browser
// window, the custom size, or the movie size (for the MP4 player the video
// size) with the player bar and menu bar added to the height.
void flashPageSize(const TKProject& project, bool mp4Shell, std::string& width,
                   std::string& height);

// The script block of the page: the SWF player and its set-up, and, when
// the movie needs right clicks, the right-click script.
std::string flashPageScript(bool rightClicks, const std::string& rightClickScript);

// The page of the project's SWF movie from a template text (its markers
// replaced; see writeFlashHtmlPage).
std::string flashHtmlPage(const TKProject& project, std::string templateText, bool mp4Shell,
                          bool rightClicks, const std::string& rightClickScript);

// The template the project's page is made from: the page template, or the
// template of its LMS package kind. Empty when none can be used.
std::filesystem::path flashPageTemplate(const TKProject& project);

// The text the page is made from: the project's own text of that template,
// else the user's default, else the template itself (page_templates.h); an
// error when none can be read.
Result<std::string> readPageTemplate(const TKProject& project);

// Writes a page's text to file.
Status writePageFile(const std::string& text, const std::filesystem::path& file);

// Writes the page of the project's movie (for the MP4 player shell with
// mp4Shell) to file. An error when the template cannot be read or the file
// cannot be written.
Status writeFlashHtmlPage(const TKProject& project, const std::filesystem::path& file,
                          bool mp4Shell = false);

} // namespace sc
