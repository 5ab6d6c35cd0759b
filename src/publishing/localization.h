// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <string>

namespace sc {

class TKBase;
class TKProject;
class TKSlide;

// The ID of an object's row: scene number "." kind "." object number.
std::string localizationId(const TKSlide& scene, const TKBase& object);

// The default document of the project: its folder + name + "_captions.docx".
std::filesystem::path localizationFile(const TKProject& project, const std::string& folder);

// Writes every non-empty text of the project's balloons, notes, texts,
// buttons, edit boxes and animated texts into the three-column table (ID,
// From, To) of a new document. The old document is replaced only when the
// new one is complete. An error ("No items to export", or why it could not
// be written) otherwise.
Status exportCaptions(const TKProject& project, const std::filesystem::path& file);

// Reads a translated document (untrusted: sizes capped, no external
// entities, the table's shape checked) and gives each object whose ID has a
// row the text of its "To" cell; with autoResize the object sizes itself to
// it. Returns the number of objects changed (at least 1); an error when
// nothing was imported (the project is then unchanged).
Result<int> importCaptions(TKProject& project, const std::filesystem::path& file, bool autoResize);

} // namespace sc
