// SPDX-License-Identifier: GPL-3.0-or-later
// The one Qt application of a test binary, made on first use on the
// off-screen platform unless another platform was asked for.
#pragma once

#include <QGuiApplication>
#if __has_include(<QApplication>)
#include <QApplication>
#define SC_TEST_HAVE_WIDGETS 1
#endif

namespace sc::test {

namespace detail {
template <typename App> void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sc_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals are already gone.
    static App* const app = new App(argc, argv);
    (void)app;
}
} // namespace detail

// Text layout and pictures need a GUI application.
inline void ensureGuiApplication() {
    detail::ensureApplication<QGuiApplication>();
}

#ifdef SC_TEST_HAVE_WIDGETS
// Widgets need a widgets application.
inline void ensureWidgetsApplication() {
    detail::ensureApplication<QApplication>();
}
#endif

} // namespace sc::test
