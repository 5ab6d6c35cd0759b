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

class TKLocalWebServer;

// Fills the services the export summary's View and Open Folder use: the
// program's web server, the desktop's browser and file manager, and the
// program's player window for a movie without a page or a desktop without
// a browser. The server belongs to the caller and must outlive the services
// (see clearViewServices).
void wireViewServices(TKLocalWebServer& webServer);
// Empties them again, before the server goes.
void clearViewServices();
struct ShellPanelFactories;
// The project bar's pages of the movie settings (part of wireShellCommands).
void wireProjectPages(ShellPanelFactories& panels);

} // namespace sc
