// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/ui/converter_app.h"

#include "common/common_unit.h"
#include "flash/ui/flash_player.h"
#include "platform/record_store.h"
#include "platform/user_folders.h"
#include "reelcast/converter_settings.h"
#include "reelcast/run_folder.h"
#include "reelcast/ui/main_form.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace sc::reelcast {

// Sets up the converter, runs its window and cleans up after it. Settings are loaded, or defaulted
// when loading fails, before the run folder is made, and the window works with both. Once the
// event loop ends, the window goes first, then the settings are saved and the folder is released.
std::string converterPlayerFolder(const std::string& programFolder) {
    const std::string depot = depotFolderFor(programFolder);
    // An unknown depot folder gives an empty answer, not a relative "Flash/ruffle/".
    return depot.empty() ? std::string() : depot + "Flash/ruffle/";
}

int runConverter(int argc, char** argv) {
    TShockwaveFlashEx::prepareApplication();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Reelcast"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SC_CONVERTER_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvek Reelcast Converter"));
    // The encoders' own chatter stays out of the terminal; their errors reach
    // the user through the encoder's messages.
    av_log_set_level(AV_LOG_ERROR);

    const std::string programFolder = executableFolder().string();
    TShockwaveFlashEx::setPlayerFolder(
        QString::fromStdString(converterPlayerFolder(programFolder)));

    RecordStore store;
    ConverterSettings settings;
    if (!settings.load(store)) {
        // Without a primary screen the defaults are laid out for 1024 x 768.
        const QRect screen = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->geometry()
                                 : QRect(0, 0, 1024, 768);
        // The right and bottom edges are left + width and top + height because QRect::right() is
        // one less: 1919 for a screen 1920 wide at 0.
        settings.setDefaults(withTrailingSlash(programFolder),
                             {screen.left(), screen.top(), screen.left() + screen.width(),
                              screen.top() + screen.height()});
    }

    RunFolder run;
    // On failure the program ends before the window exists, and the settings are not saved.
    if (const Status made = run.create(temporaryBase()); !made) {
        const QString text = QObject::tr("The converter cannot make its working folder: %1")
                                 .arg(QString::fromStdString(made.message()));
        std::fprintf(stderr, "Reelcast: %s\n", text.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QObject::tr("Error"), text);
        return 1;
    }

    int code = 0;
    {
        // The block destroys the window before the settings are saved and the folder is removed,
        // so its destructor still finds both in place.
        TMainForm window(settings, run);
        window.show();
        // mid(1) drops the program's own name.
        window.openFromCommandLine(QCoreApplication::arguments().mid(1));
        code = app.exec();
    }
    // A failed save only loses the settings of this run.
    settings.save(store);
    run.release();
    return code;
}

} // namespace sc::reelcast
