// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

namespace sc {

class TKExportProgress;
class TKProject;
class TKSlide;

// The handout's file: the DOC name with ".docx" (WordprocessingML).
std::filesystem::path handoutFile(const TKProject& project);

// Writes the handout of the exported scenes: per page a grid of columns x
// rows cells of exactly equal height, one cell per scene step with the
// scene name, the step's picture, ruled lines for notes, the captions and
// the scene note as the settings ask; the header names the project. On
// Cancel the document made so far is still saved and the result is false.
bool exportWordDocument(TKProject& project, TKExportProgress& progress,
                        const std::vector<TKSlide*>& selected = {});

} // namespace sc
