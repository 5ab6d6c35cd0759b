// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <filesystem>
#include <functional>
#include <string>

namespace sc {

class TK3DModelManager;

// The model registry the scenes' characters share; made on first use from
// the program's characters folder.
TK3DModelManager& characterModels();
// Replaces the registry with one of another folder (tests, a moved data
// folder). Characters made before keep their models.
void setCharacterModelsFolder(const std::filesystem::path& folder);

// Where characters render: begin makes an OpenGL context current and says
// whether it multisamples; end releases it. The program lends the canvas's
// character device; without one the characters make a context of their own.
struct TKCharacterRenderDevice {
    std::function<Status(bool& multisampled)> begin;
    std::function<void()> end;
};
void setCharacterRenderDevice(TKCharacterRenderDevice device);

// Frees the context the characters made for themselves (a program that
// rendered without a lent device calls it before its application ends).
void releaseCharacterRenderContext();

// Runs `draw` with a current context (the one current before comes back
// afterwards); an error with the reason when there is none, else what
// `draw` answers.
Status withCharacterRenderContext(const std::function<Status(bool multisampled)>& draw);

} // namespace sc
