// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace sc {

// What the command line asks for. The first argument "-recsc" (exactly)
// allows a second instance; the project opened after start-up is the one
// argument when it is the only one. "--help" (or "-h") and "--version"
// anywhere print their text and end the program before anything starts.
struct StartupOptions {
    bool allowSecondInstance = false;
    bool showHelp = false;
    bool showVersion = false;
    // The arguments after the program name.
    QStringList arguments;
};
StartupOptions parseStartupOptions(const QStringList& argumentsWithProgram);

// The texts of "--help" and "--version".
QString usageText(const QString& programName);
QString versionText();

// The project a command line names: its one argument when that is an
// existing file whose extension is ".psc" in any case, as an absolute path;
// empty otherwise.
QString projectOfCommandLine(const QStringList& arguments);

// Installs the program's kinds of audio clips, objects and scene
// characters; projects read afterwards load them whole.
void installProgramKinds();

// The whole run of the authoring program: single instance, splash, player
// check, main window, event loop. Answers the exit code.
int runShowCrafter(int argc, char** argv);

} // namespace sc
