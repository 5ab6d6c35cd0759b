// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/preview_window.h"

#include "common/ui/dialog_style.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "flash/ui/external_api_xml.h"
#include "flash/ui/flash_player.h"
#include "flash/ui/movie_bytes.h"
#include "model/job_relay.h"
#include "model/project.h"
#include "model/slide.h"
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
    // The movie's own code plays and stops it: it starts again from the
    // beginning after the end, and its sound goes with the picture.
    connect(m_btPlay, &QPushButton::clicked, this,
            [this] { callMovie(QStringLiteral("scplaymovie")); });
    connect(m_btStop, &QPushButton::clicked, this,
            [this] { callMovie(QStringLiteral("scstopmovie")); });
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

void TFlashPlayerForm::callMovie(const QString& function) {
    m_player->callFunction(externalInvokeToXml({function, {}}));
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
    TProgressForm::executeJob(QObject::tr("Preview"), [&](TKJobReport& report) {
        TKJobRelayScope relay(project, report);
        TKProgressFormSink sink(report);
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

bool confirmPreview(TKProject& project, int mode) {
    const QString scene =
        QObject::tr("When previewing a scene, SC generates a temporary Flash file.");
    QString sizeQuestion, characterQuestion;
    bool large = false, characters = false;
    if (mode == 1) {
        const TKSlide* slide = project.getCurrentSlide();
        large = slide && slide->isVeryLong();
        characters = slide && slide->character() && slide->character()->isShown();
        sizeQuestion =
            scene + QObject::tr("\r\nHowever, the Flash format is not ideal for movies as "
                                "large as yours. The Flash plug-in may experience problems."
                                "\r\nIt is recommended that you export the movie in MP4 "
                                "format.\r\n\r\nDo you still want to preview the scene in "
                                "Flash format ?");
        characterQuestion = scene + QObject::tr("\r\nCharacters are not exported in Flash format."
                                                "\r\nIt is recommended that you export the movie "
                                                "in MP4 format.\r\n\r\nDo you still want to "
                                                "preview the scene in Flash format ?");
    } else {
        large = project.isLargeMovie();
        characters = project.hasCharacters();
        sizeQuestion = QObject::tr(
            "When previewing the movie, SC generates a temporary Flash file.\r\nHowever, the "
            "Flash format is not ideal for movies as large as yours. The Flash plug-in may "
            "experience problems.\r\nIt is recommended that you export the movie in MP4 "
            "format.\r\n\r\nDo you still want to preview the movie in Flash format  ?");
        characterQuestion = scene + QObject::tr("\r\nCharacters are not exported in Flash format."
                                                "\r\nIt is recommended that you export the movie "
                                                "in MP4 format.\r\n\r\nDo you still want to "
                                                "preview the movie in Flash format ?");
    }
    if (large && TMessageBoxEx::showWithDontAsk(sizeQuestion, kMbYesNo, kMbIconQuestion,
                                                DontAsk::LargeSwfMovie) != kIdYes)
        return false;
    if (characters && TMessageBoxEx::showWithDontAsk(characterQuestion, kMbYesNo, kMbIconQuestion,
                                                     DontAsk::CharacterPreview) != kIdYes)
        return false;
    return true;
}

void previewProject(TKProject& project, int mode, QWidget* parent) {
    if (!confirmPreview(project, mode))
        return;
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
