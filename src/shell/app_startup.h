// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace sc {

// What the command line asks for. The first argument "-recsc" (exactly)
// allows a second instance; the project opened after start-up is the one
// argument when it is the only one.
struct StartupOptions {
    bool allowSecondInstance = false;
    // The arguments after the program name.
    QStringList arguments;
};
StartupOptions parseStartupOptions(const QStringList& argumentsWithProgram);

// The whole run of the authoring program: single instance, splash, player
// check, main window, event loop. Answers the exit code.
int runShowCrafter(int argc, char** argv);

} // namespace sc
