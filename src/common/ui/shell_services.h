// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace sc {

// What the controls need of the main window, installed by the program at
// start-up. Every member may stay empty (tests, the smaller programs): the
// controls then do without.
struct ShellServices {
    // Dialogs centre on it and the popups switch its shortcuts off.
    QPointer<QWidget> mainWindow;
    // Marks the current project modified (nothing when none is open).
    std::function<void()> markCurrentProjectModified;
    // Switches the main window's own keyboard shortcuts on or off, so that
    // they do not fire while the user types into a popup page.
    std::function<void(bool enabled)> setMainShortcutsEnabled;
    // Opens the online help page with that id.
    std::function<void(const QString& pageId)> openHelpPage;
    // The picture gallery: the full name of the picture chosen below the
    // root folder (categories are its sub-folders), or empty.
    std::function<QString(const QString& root, const QString& caption, const QString& category,
                          const QString& mask)>
        browseImages;
    // Shows the picture of a file in the program's image viewer, titled
    // with the caption; false when the file cannot be read.
    std::function<bool(const QString& caption, const QString& fileName)> viewImage;
};

// The process-wide instance; GUI thread only.
ShellServices& shellServices();

} // namespace sc
