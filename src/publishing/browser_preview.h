// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>

namespace sc {

class TKProject;

// The folder of the working folder that the browser preview is served
// from: it holds only the page, the preview movie and the page's player,
// so nothing else of the project reaches the browser.
std::filesystem::path browserPreviewFolder(const TKProject& project);

// Puts the preview movie (the built SWF of the working folder) into that
// folder with the page of the project's Flash export, named after the
// page's file name with ".html", and the SWF player the page plays it
// with. Answers the page, or an error when the page cannot be written or
// the player is missing.
Result<std::filesystem::path> writeBrowserPreview(const TKProject& project,
                                                  const std::filesystem::path& movie);

} // namespace sc
