// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app_startup.h"

#include "characters/character.h"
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
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace sc {

StartupOptions parseStartupOptions(const QStringList& argumentsWithProgram) {
    StartupOptions options;
    options.arguments = argumentsWithProgram.mid(1);
    options.allowSecondInstance =
        !options.arguments.isEmpty() && options.arguments.first() == QLatin1String("-recsc");
    for (const QString& a : std::as_const(options.arguments)) {
        options.showHelp =
            options.showHelp || a == QLatin1String("--help") || a == QLatin1String("-h");
        options.showVersion = options.showVersion || a == QLatin1String("--version");
    }
    return options;
}

QString usageText(const QString& programName) {
    return QStringLiteral(
               "Usage: %1 [-recsc] [PROJECT.psc]\n"
               "Show Crafter records the screen, cursor, clicks, keys and sound into scenes\n"
               "and makes tutorial movies of them.\n"
               "\n"
               "  PROJECT.psc  open this project after start-up; when Show Crafter runs\n"
               "               already, the running program opens it\n"
               "  -recsc       start beside a running Show Crafter (first argument only)\n"
               "  -h, --help   show this help and exit\n"
               "  --version    show the version and exit\n")
        .arg(programName);
}

QString versionText() {
    return QStringLiteral("Show Crafter %1\n").arg(QString::fromStdString(getProgramVersion()));
}

QString projectOfCommandLine(const QStringList& arguments) {
    if (arguments.size() != 1)
        return {};
    const QFileInfo file(arguments.first());
    if (!file.isFile() || file.suffix().toLower() != QLatin1String("psc"))
        return {};
    return file.absoluteFilePath();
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

void installProgramKinds() {
    registerAudioClipKinds();
    registerObjectKinds();
    registerCharacterKinds();
}

int runShowCrafter(int argc, char** argv) {
    // Help and version need no display and start nothing.
    QStringList argumentsWithProgram;
    for (int i = 0; i < argc; ++i)
        argumentsWithProgram << QString::fromLocal8Bit(argv[i]);
    const StartupOptions options = parseStartupOptions(argumentsWithProgram);
    if (options.showHelp || options.showVersion) {
        const QString name =
            QFileInfo(argumentsWithProgram.value(0, QStringLiteral("sc"))).fileName();
        const QString text = options.showHelp ? usageText(name) : versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // The player's engine takes its options before the application exists.
    TShockwaveFlashEx::prepareApplication();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Show Crafter"));

    // Takes cut off by a crash, and recovery copies not yet written, are
    // moved out of the dead instances' folders before the start-up clears
    // those.
    const std::vector<std::filesystem::path> unwritten =
        setAsideUnwrittenCopies(temporaryBase(), kInstanceProgram);
    const std::vector<std::filesystem::path> setAside =
        setAsideInterruptedTakes(temporaryBase(), kInstanceProgram);
    if (!initializeCommonUnit()) {
        std::fprintf(stderr, "Show Crafter: %s\n", commonUnitError().c_str());
        finalizeCommonUnit();
        return 1;
    }
    CommonUnitScope common;
    installProgramKinds();
    const std::vector<std::filesystem::path> takes = keepSetAsideTakes(setAside, keptTakesFolder());

    SingleInstance instance;
    if (instance.acquire() && !options.allowSecondInstance) {
        // Another instance runs: it comes to the front and opens the project
        // this start was given; this one ends.
        QObject::connect(&instance, &SingleInstance::handedOver, &app,
                         [] { QCoreApplication::exit(0); });
        instance.bringRunningToFront(10000, projectOfCommandLine(options.arguments));
        app.exec();
        return 0;
    }

    showSplash();
    if (!checkFlashPlayer(tellUser)) {
        hideSplash();
        return 0;
    }

    wireShellCommands();
    ViewServicesScope viewing;
    TMainForm window;
    window.setCommandLine(options.arguments);
    QObject::connect(&instance, &SingleInstance::bringToFront, &window, &TMainForm::onBringToFront);
    QObject::connect(&instance, &SingleInstance::openRequested, &window,
                     &TMainForm::openHandedProject);
    instance.listen();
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

    // The player is checked beside the window; without it the program ends
    // as File > Exit does, after saying why.
    TPlayerEngineCheck player;
    QObject::connect(&player, &TPlayerEngineCheck::finished, &window, [&window, &player](bool ok) {
        if (ok)
            return;
        tellUser(player.text());
        window.close();
    });
    // A missing player is found at once; the timeout only catches one that
    // hangs. The window works meanwhile, so a busy machine gets a minute
    // before a slow start counts as a broken player.
    QTimer::singleShot(0, &player, [&player] { player.start(60000); });

    QTimer::singleShot(0, &window, [&window, takes, unwritten] {
        window.offerRecoveredTakes(takes);
        window.offerRecoveredMovies(unwritten);
    });
    return app.exec();
}

} // namespace sc
