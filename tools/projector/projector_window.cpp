// SPDX-License-Identifier: GPL-3.0-or-later
#include "projector/projector_window.h"

#include "flash/ui/flash_player.h"
#include "projector/projector_fields.h"

#include <QVBoxLayout>

namespace sc::projector {

// Hosts the Flash player as the window's only content and lets the movie steer the window. The
// constructor builds the player and connects its commands to onFsCommand, while play checks the
// player, loads the bytes and fits the window to the movie. main calls play first and shows the
// window only if it succeeds.
ProjectorWindow::ProjectorWindow(const ProjectorTexts& texts, QWidget* parent) : QWidget(parent) {
    setWindowTitle(texts.patched && !texts.title.isEmpty() ? texts.title
                                                           : QStringLiteral("Projector"));
    setAccessibleDescription(texts.description);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new TShockwaveFlashEx(this);
    layout->addWidget(m_player);
    connect(m_player, &TShockwaveFlashEx::fsCommand, this, &ProjectorWindow::onFsCommand);
}

bool ProjectorWindow::play(const QByteArray& swf) {
    QString why;
    if (!TShockwaveFlashEx::playerUsable(&why)) {
        m_error = why;
        return false;
    }
    if (!m_player->loadMovieFromBytes(swf)) {
        m_error = m_player->playerError();
        return false;
    }
    const PreparedMovie& movie = m_player->movieInfo();
    // A movie without a usable size still plays; the window then keeps the size it had.
    if (movie.width > 0 && movie.height > 0)
        resize(movie.width, movie.height);
    return true;
}

void ProjectorWindow::onFsCommand(const QString& command, const QString& args) {
    const QString c = command.toLower();
    if (c == QLatin1String("quit")) {
        close();
    } else if (c == QLatin1String("fullscreen")) {
        // Case is ignored here as well, and an argument other than "true", even an empty one,
        // returns to the normal window.
        if (args.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            showFullScreen();
        else
            showNormal();
    }
}

} // namespace sc::projector
