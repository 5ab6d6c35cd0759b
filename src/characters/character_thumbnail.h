// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class TK3DModel;

// Size of the clip pictures of the direction tabs' grids.
inline constexpr int kClipThumbnailWidth = 70;
inline constexpr int kClipThumbnailHeight = 63;

// Renders the model in a frame of a clip (its middle frame for -1) into
// `bitmap`, which keeps its size: the figure fills its height, centred and
// a little low. With `silhouette`, kind 1 makes it black and kind 2 white.
// The bitmap stays transparent when the model is not loaded, the clip is
// missing or no OpenGL context can be had; an error then.
Status renderCharacterThumbnail(QImage& bitmap, TK3DModel* model, const std::string& clipPath,
                                int32_t frame, bool silhouette = false, int kind = 1);

// The clip's stored picture (the clip's path with ".png" in the model's
// animations folder) when there is one, else a rendering of the model if the
// program's registry already made it.
bool loadAnimationThumbnail(QImage& bitmap, const std::string& modelName,
                            const std::string& clipPath, int32_t frame = -1,
                            bool silhouette = false, int kind = 1);

// The stored picture's file of a clip path ("States\A\Mimic\click").
std::filesystem::path animationThumbnailFile(const std::filesystem::path& animationsFolder,
                                             const std::string& clipPath);

} // namespace sc
