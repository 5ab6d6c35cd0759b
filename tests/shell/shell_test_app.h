// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/common_unit.h"
#include "common/ui/check_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>

namespace sc::test {

// The one application of the shell's headless tests, on the off-screen
// platform, with the shared folders set up.
inline QApplication& shellTestApp() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "sc_shell_tests";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        initializeCommonUnit();
        return a;
    }();
    return *app;
}

} // namespace sc::test
