// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace sc::reelcast {

// The folder of the SWF player the converter plays movies with: the data
// folder's "Flash/ruffle/" beside the program.
std::string converterPlayerFolder(const std::string& programFolder);

// The whole program: settings in, the run folder made, the window shown
// with the movie named on the command line, settings out and the run folder
// removed at the end. Answers the exit code.
int runConverter(int argc, char** argv);

} // namespace sc::reelcast
