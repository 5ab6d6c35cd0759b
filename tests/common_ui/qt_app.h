// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

namespace sc::test {

// The one application object of a test binary, made on first use. Tests that
// need no display run on the off-screen platform unless told otherwise.
inline QApplication& application(bool needsDisplay = false) {
    if (!needsDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sc_common_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace sc::test
