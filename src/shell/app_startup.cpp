// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app_startup.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "flash/ui/flash_player.h"
#include "model/audio_clip.h"
#include "objects/object_kinds.h"
#include "platform/user_folders.h"
#include "publishing/local_web_server.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell/single_instance.h"
#include "shell/splash_form.h"
#include "shell/take_recovery.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace sc {

StartupOptions parseStartupOptions(const QStringList& argumentsWithProgram) {
    StartupOptions options;
    options.arguments = argumentsWithProgram.mid(1);
    options.allowSecondInstance =
        !options.arguments.isEmpty() && options.arguments.first() == QLatin1String("-recsc");
    return options;
}

namespace {

// The name of the instance working folders ("<name>-XXXXXX").
constexpr char kInstanceProgram[] = "show-crafter";

// Ends the run the same way on every path after the shared folders exist.
struct CommonUnitScope {
    ~CommonUnitScope() { finalizeCommonUnit(); }
};

// The program's web server for exported pages and the services that use it,
// gone before the application.
struct ViewServicesScope {
    ViewServicesScope() { wireViewServices(server); }
    ~ViewServicesScope() { clearViewServices(); }
    TKLocalWebServer server;
};

void tellUser(const std::string& text) {
    std::fprintf(stderr, "Show Crafter: %s\n", text.c_str());
    TMessageBoxEx::show(QString::fromStdString(text), kMbOk, kMbIconError);
}

} // namespace

int runShowCrafter(int argc, char** argv) {
    // The player's engine takes its options before the application exists.
    TShockwaveFlashEx::prepareApplication();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Show Crafter"));

    // Takes cut off by a crash are moved out of the dead instances' folders
    // before the start-up clears those.
    const std::vector<std::filesystem::path> setAside =
        setAsideInterruptedTakes(temporaryBase(), kInstanceProgram);
    if (!initializeCommonUnit()) {
        std::fprintf(stderr, "Show Crafter: %s\n", commonUnitError().c_str());
        finalizeCommonUnit();
        return 1;
    }
    CommonUnitScope common;
    registerAudioClipKinds();
    registerObjectKinds();
    const std::vector<std::filesystem::path> takes = keepSetAsideTakes(setAside, keptTakesFolder());

    const StartupOptions options = parseStartupOptions(QCoreApplication::arguments());
    SingleInstance instance;
    if (instance.acquire() && !options.allowSecondInstance) {
        // Another instance runs: it comes to the front, this one ends.
        instance.bringRunningToFront();
        return 0;
    }
    instance.listen();

    showSplash();
    if (!checkFlashPlayer(tellUser) || !checkFlashPlayerEngine(tellUser)) {
        hideSplash();
        return 0;
    }

    wireShellCommands();
    ViewServicesScope viewing;
    TMainForm window;
    window.setCommandLine(options.arguments);
    QObject::connect(&instance, &SingleInstance::bringToFront, &window, &TMainForm::onBringToFront);
    if (!window.formCreate()) {
        hideSplash();
        std::fprintf(stderr, "Show Crafter: %s\n",
                     window.creationError().toLocal8Bit().constData());
        TMessageBoxEx::show(window.creationError(), kMbOk, kMbIconError);
        // The program cannot work without its canvas: a failed start.
        return 2;
    }
    if (programSettings().mainWindowState() == 2)
        window.showMaximized();
    else
        window.show();
    hideSplash();
    if (!takes.empty())
        QTimer::singleShot(0, &window, [&window, takes] { window.offerRecoveredTakes(takes); });
    return app.exec();
}

} // namespace sc
