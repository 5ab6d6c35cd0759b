// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sc::uplinker {

// The whole program: settings in, the wizard for the video named on the
// command line, settings out whatever happened. Answers the exit code.
int runUploader(int argc, char** argv);

} // namespace sc::uplinker
