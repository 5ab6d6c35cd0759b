// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sc {

class TTextTemplate;

// The program's action text templates, read from the data folder with the
// template name of the settings.
TTextTemplate& programTextTemplates();

// Fills the main window's command hooks and panel factories with the work
// of the program's other parts: the movie preview, the export, the
// recording session and the property frames of scenes. Called once at
// start-up, before the main window is created.
void wireShellCommands();

struct ShellPanelFactories;
// The project bar's pages of the movie settings (part of wireShellCommands).
void wireProjectPages(ShellPanelFactories& panels);

} // namespace sc
