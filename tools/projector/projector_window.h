// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QWidget>

namespace sc {
class TShockwaveFlashEx;
}

namespace sc::projector {

struct ProjectorTexts;

// The projector's one window: the movie at its own stage size in the SWF
// player, titled with the project's title. The movie may ask for the full
// screen and back ("fullscreen") and close the window ("quit"); it cannot
// start programs ("exec" is ignored).
class ProjectorWindow : public QWidget {
    Q_OBJECT

public:
    explicit ProjectorWindow(const ProjectorTexts& texts, QWidget* parent = nullptr);

    // Plays the movie; false when the player cannot run or the bytes are no
    // movie (the reason is in error()).
    bool play(const QByteArray& swf);
    QString error() const { return m_error; }

private:
    void onFsCommand(const QString& command, const QString& args);

    TShockwaveFlashEx* m_player = nullptr;
    QString m_error;
};

} // namespace sc::projector
