// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>

namespace sc {

class TKLocalWebServer;
struct TKExportSummary;

// What showing an exported movie needs of the program and the desktop. The
// program installs its own at start-up (its web server, the desktop's
// browser and file manager, its player window); tests put theirs in. A
// member left empty makes the step it serves fail with a message.
struct TKViewServices {
    // The program's local web server, which serves exported pages to the
    // browser (browsers do not play them from file:// addresses).
    TKLocalWebServer* webServer = nullptr;
    // Whether the desktop has a web browser set.
    std::function<bool()> browserAvailable;
    // Opens an address in that browser; false with the reason.
    std::function<bool(const QUrl& url, QString* why)> openInBrowser;
    // Plays a movie in the program's own player window.
    std::function<bool(const std::filesystem::path& swf, QString* why)> openInPlayer;
    // Shows a folder, or the folder of a file with the file selected.
    std::function<bool(const std::filesystem::path& fileOrFolder, QString* why)> showInFileManager;
};

// The process-wide instance; GUI thread only.
TKViewServices& viewServices();

// ---- the desktop's own services ----

// A web browser is set: $BROWSER names one, or xdg-open has a handler for
// web addresses.
bool desktopBrowserAvailable();
// Starts the $BROWSER program, or xdg-open, with the address as its
// argument (never through a shell). A browser that cannot be started gives
// false with the reason; xdg-open that fails later says so in a message.
bool openInDesktopBrowser(const QUrl& url, QString* why);
// The desktop's file manager on the folder of a file with the file selected
// (org.freedesktop.FileManager1), else on the folder through xdg-open.
bool showInDesktopFileManager(const std::filesystem::path& fileOrFolder, QString* why);

// ---- the summary's buttons ----

// View: an exported page is served by the program's web server and opened
// in the desktop's browser; without a browser, or for a movie without a
// page, the movie plays in the program's own player; another main file is
// opened by the desktop. False with the reason when nothing could be shown.
bool viewExport(const TKExportSummary& summary, QString* why);
// Open Folder: the folder with the main file selected, the folder when the
// file is missing; false with the reason ("Location does not exist" when
// the folder is gone).
bool openExportFolder(const TKExportSummary& summary, QString* why);

} // namespace sc
