// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/click_action.h"
#include "platform/error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKBase;
class TKProject;
class TKSlide;

// ---- Scenes ---------------------------------------------------------------------------

// "Copy of <name>", or "Copy (n) of <base>" with the first free n from 2 when
// that is taken or the name already is a copy name.
std::string makeCopyName(const TKProject& project, const std::string& name);

// Every scene of the project re-points its Go To Scene links.
void remapSceneReferences(TKProject& project, const TKConvertArray& convert);

// Pastes the scenes (of `source`, in order) at the end of `target` as
// copies, one scene undo group; for a cut the sources whose copy was made
// are then deleted from `source` (a source whose copy failed stays).
// Answers the number of copies made.
int pasteScenes(TKProject& target, TKProject& source, const std::vector<TKSlide*>& scenes,
                bool cut);

// Ok when every other scene's first recording has the target's size;
// otherwise an error naming both scenes and sizes.
Status mergeSizesMatch(TKSlide& target, const std::vector<TKSlide*>& others);

// Appends each other scene to the target in order, then deletes them from
// the project; merging cannot be undone, so the scene undo list is cleared.
// An error (nothing done) when a scene's first recording size differs from
// the target's.
Status mergeScenes(TKProject& project, TKSlide& target, const std::vector<TKSlide*>& others);

} // namespace sc
