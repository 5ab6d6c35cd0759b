// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/ui/converter_app.h"

// Hands the command line to runConverter and returns its exit code.
int main(int argc, char** argv) {
    return sc::reelcast::runConverter(argc, argv);
}
