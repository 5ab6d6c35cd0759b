// SPDX-License-Identifier: GPL-3.0-or-later
// scprojector: the player program of standalone exports. The export copies
// it, writes the project's texts into its reserved fields and appends the
// movie; started, it plays the movie appended to its own file.
//
//   scprojector            plays its movie
//   scprojector --texts    prints the texts written into it and exits
#include "flash/ui/flash_player.h"
#include "projector/own_movie.h"
#include "projector/projector_fields.h"
#include "projector/projector_window.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

using namespace sc;
using namespace sc::projector;

namespace {

int printTexts(const ProjectorTexts& texts) {
    std::printf("patched=%d\ntitle=%s\ncompany=%s\nname=%s\ndescription=%s\n", texts.patched,
                texts.title.toUtf8().constData(), texts.company.toUtf8().constData(),
                texts.projectName.toUtf8().constData(), texts.description.toUtf8().constData());
    return 0;
}

int failed(const QString& text) {
    std::fprintf(stderr, "scprojector: %s\n", text.toLocal8Bit().constData());
    QMessageBox::critical(nullptr, QObject::tr("Projector"), text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const ProjectorTexts texts = projectorTexts();
    if (argc == 2 && std::strcmp(argv[1], "--texts") == 0)
        return printTexts(texts);

    TShockwaveFlashEx::prepareApplication();
    // The player's files are built into the program, so a copy plays anywhere.
    TShockwaveFlashEx::setPlayerFolder(QStringLiteral(":/ruffle/"));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(texts.company);
    QCoreApplication::setApplicationName(texts.projectName.isEmpty() ? QStringLiteral("scprojector")
                                                                     : texts.projectName);

    QString error;
    const QByteArray movie = readAppendedMovie(QStringLiteral("/proc/self/exe"), &error);
    if (movie.isEmpty())
        return failed(QObject::tr("This projector cannot play: %1.").arg(error));
    ProjectorWindow window(texts);
    if (!window.play(movie))
        return failed(QObject::tr("This projector cannot play its movie: %1").arg(window.error()));
    window.show();
    return app.exec();
}
