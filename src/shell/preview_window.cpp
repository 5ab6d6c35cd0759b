// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preview_window.h"

#include "common/ui/dialog_style.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "flash/ui/flash_player.h"
#include "flash/ui/movie_bytes.h"
#include "model/project.h"
#include "publishing/movie_build.h"
#include "publishing/ui/export_command.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace sc {

TFlashPlayerForm::TFlashPlayerForm(const QString& swfFile, int width, int height, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FlashPlayerForm"));
    setWindowTitle(tr("Flash Player"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_player = new TShockwaveFlashEx(this);
    m_player->setObjectName(QStringLiteral("Player"));
    m_player->setMenu(false);
    column->addWidget(m_player, 1);

    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("pNav"));
    auto* row = new QHBoxLayout(nav);
    row->setContentsMargins(6, 4, 6, 4);
    m_btPlay = new QPushButton(tr("Play"), nav);
    m_btPlay->setObjectName(QStringLiteral("btPlay"));
    m_btStop = new QPushButton(tr("Stop"), nav);
    m_btStop->setObjectName(QStringLiteral("btStop"));
    row->addWidget(m_btPlay);
    row->addWidget(m_btStop);
    row->addStretch(1);
    column->addWidget(nav);
    connect(m_btPlay, &QPushButton::clicked, m_player, &TShockwaveFlashEx::play);
    connect(m_btStop, &QPushButton::clicked, m_player, &TShockwaveFlashEx::stop);
    connect(m_player, &TShockwaveFlashEx::fsCommand, this, &TFlashPlayerForm::onFsCommand);

    // The movie at its size when the screen holds it, else half the screen.
    const QScreen* screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int navHeight = nav->sizeHint().height();
    QSize size(std::max(width, 320), std::max(height, 200) + navHeight);
    if (size.width() > room.width() || size.height() > room.height())
        size = room.size() / 2;
    resize(size);
    move(room.center() - QPoint(size.width() / 2, size.height() / 2));

    m_player->loadMovieFromFile(swfFile);
}

void TFlashPlayerForm::onFsCommand(const QString& command, const QString& args) {
    if (command == QLatin1String("quit"))
        close();
    else if (command == QLatin1String("showplayer"))
        findChild<QWidget*>(QStringLiteral("pNav"))->show();
    else if (command == QLatin1String("javascript"))
        TMessageBoxEx::show(args, kMbOk, kMbIconWarning);
}

void TFlashPlayerForm::showMovie(const QString& swfFile, int width, int height, QWidget* parent) {
    TFlashPlayerForm form(swfFile, width, height, parent);
    form.exec();
}

std::filesystem::path buildPreviewMovie(TKProject& project, int mode, std::string* error) {
    const TKBuildMode buildMode = mode == 1   ? TKBuildMode::Scene
                                  : mode == 2 ? TKBuildMode::Selection
                                              : TKBuildMode::Movie;
    std::filesystem::path movie;
    std::string failure;
    TProgressForm::execute(QObject::tr("Preview"), [&] {
        TProgressForm* form = progressForm();
        if (!form)
            return false;
        TKProgressFormSink sink(*form);
        std::vector<TKSceneEntry> entries;
        const TKBuildResult result =
            buildMoviePreview(project, buildMode, &sink, false, &entries, &failure);
        if (result == TKBuildResult::Failed && !failure.empty())
            sink.addError(failure);
        if (result != TKBuildResult::Written)
            return false;
        movie = std::filesystem::path(project.workFolder()) /
                (project.settings().swfInfo.fileName + ".swf");
        return true;
    });
    if (error)
        *error = failure;
    return movie;
}

void previewProject(TKProject& project, int mode, QWidget* parent) {
    const std::filesystem::path movie = buildPreviewMovie(project, mode);
    if (movie.empty())
        return;
    const QString file = QString::fromStdString(movie.string());
    // The stage holds the player and menu bars besides the scenes.
    int width = project.width(), height = project.height();
    QFile swf(file);
    PreparedMovie header;
    QString error;
    if (swf.open(QIODevice::ReadOnly) && prepareMovie(swf.readAll(), header, error) &&
        header.width > 0 && header.height > 0) {
        width = header.width;
        height = header.height;
    }
    TFlashPlayerForm::showMovie(file, width, height, parent);
}

} // namespace sc
