// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fast_exit.h"
#include "flash/ui/flash_player.h"

#include <QApplication>

namespace sc::test {

// The application of the player tests, prepared for the player before it is
// created (on the off-screen platform unless told otherwise).
inline QApplication& playerApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = [] {
        TShockwaveFlashEx::prepareApplication();
        static int argc = 1;
        static char name[] = "sc_flash_ui_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace sc::test
