// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app_startup.h"

// Hands the command line to runShowCrafter() and returns its exit code.
int main(int argc, char** argv) {
    return sc::runShowCrafter(argc, argv);
}
