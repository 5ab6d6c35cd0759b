// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/ui/uploader_app.h"

// Hands the command line to runUploader and returns its exit code.
int main(int argc, char** argv) {
    return sc::uplinker::runUploader(argc, argv);
}
