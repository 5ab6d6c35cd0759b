// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace sc {

class TKProject;
class TKSlide;

// Runs step over every scene of the project inside the progress window,
// titled and with one task line of the title. step answers whether it
// changed the scene; such a scene's thumbnail and export cache are marked
// stale. The bar follows the scenes done; a cancel stops after the scene
// during which it came. False when cancelled.
bool runOverScenes(TKProject& project, const QString& title,
                   const std::function<bool(TKSlide& slide)>& step);

// Tells the project's views of every scene whose thumbnail is marked stale.
void announceStaleThumbnails(TKProject& project);

} // namespace sc
