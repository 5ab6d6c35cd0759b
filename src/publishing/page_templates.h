// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a page template's text comes from. The program's data folder holds
// the templates it ships (read-only once installed); "Set as default" in
// the HTML code editor keeps the user's own version of one under the user's
// data folder, which is then preferred; a project that edited its page
// keeps its own text in its working folder, which is preferred to both.

#include "model/project.h"
#include "platform/error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The template kind the project's page uses: its LMS variant, else the
// plain page.
TKTemplateFolder pageTemplateKind(const TKProject& project);

// The user's version of the project's template of that kind (the same name
// below "Templates/<kind>/" of the user's data folder); empty when the
// template is not one of the data folder's or no user folder exists.
std::filesystem::path userPageTemplate(const TKProject& project, TKTemplateFolder kind);

// The project's own text of a kind: "<kind> page.hmod" of the working folder.
std::filesystem::path ownPageTemplate(const TKProject& project, TKTemplateFolder kind);

// The default text of a kind: the user's version when there is one, else
// the data folder's template; an error when neither can be read.
Result<std::string> defaultPageTemplateText(const TKProject& project, TKTemplateFolder kind);

// What the page is made from: the project's own text, else the default.
Result<std::string> pageTemplateText(const TKProject& project, TKTemplateFolder kind);

// Keeps an edited text as the project's own; a text equal to the default
// removes the project's copy instead. An error when it cannot be written.
Status setOwnPageTemplate(const TKProject& project, TKTemplateFolder kind, const std::string& text);

// "Set as default": the text becomes the user's version of the template.
Status setUserPageTemplate(const TKProject& project, TKTemplateFolder kind,
                           const std::string& text);

// Styles of the image-sequence page: the ".html" files of the HTML templates
// folder and of the user's "Templates/Image Styles/" folder, by name without
// extension, sorted; the Flash page's own template is not a style.
std::vector<std::string> imageStyleNames(const TKProject& project);

// The project's own text of a style: "<style>.hmod" of the working folder.
std::filesystem::path ownImageStyle(const TKProject& project, const std::string& style);

// The default text of a style (the user's version, else the shipped file),
// and what the page is made from (the project's own text, else the
// default). An error when nothing can be read.
Result<std::string> defaultImageStyleText(const TKProject& project, const std::string& style);
Result<std::string> imageStyleText(const TKProject& project, const std::string& style);

// As setOwnPageTemplate and setUserPageTemplate, for a style.
Status setOwnImageStyle(const TKProject& project, const std::string& style,
                        const std::string& text);
Status setUserImageStyle(const TKProject& project, const std::string& style,
                         const std::string& text);

} // namespace sc
