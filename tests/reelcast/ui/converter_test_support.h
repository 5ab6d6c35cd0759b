// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/ui/flash_player.h"
#include "platform/error.h"
#include "player_app.h"
#include "reelcast/converter_settings.h"
#include "reelcast/run_folder.h"
#include "reelcast/ui/main_form.h"
#include "test_movie.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace sc::reelcast::test {

using namespace sc::test;

inline const QString kRuffle = QStringLiteral(SC_TEST_RUFFLE_DIR);

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test's body,
// ahead of any fixture that needs the player. The do-while makes it act as one statement.
#define SKIP_WITHOUT_PLAYER()                                                                      \
    do {                                                                                           \
        if (!QFileInfo::exists(::sc::reelcast::test::kRuffle + "/ruffle.js"))                      \
            GTEST_SKIP() << "no SWF player in " << ::sc::reelcast::test::kRuffle.toStdString();    \
    } while (0)

// Processes events until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // processing any events, even with a timeout of 0.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // qWait runs the event loop, which lets the timers and signals being waited for arrive; a
        // plain sleep would block them.
        QTest::qWait(20);
    }
    return true;
}

inline void writeMovie(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    writeFile(file, bytes);
}

// What the player shows of a movie once it has run a moment.
inline QImage playerPicture(const std::vector<uint8_t>& movie, QSize size) {
    // Gives a null image when the movie does not load within 30 seconds. The player has to be
    // shown and sized first, because the picture is grabbed from the widget.
    TShockwaveFlashEx player;
    player.resize(size);
    player.show();
    // The spy is connected before loading starts, so a signal sent during the call is counted too.
    QSignalSpy loaded(&player, &TShockwaveFlashEx::movieLoaded);
    if (!player.loadMovieFromBytes(
            QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size()))) ||
        !waitFor([&] { return loaded.count() > 0; }, 30000))
        return {};
    QImage shot;
    // The first pictures may still be the page's background.
    waitFor(
        [&] {
            shot = player.grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shot.pixel(2, 2) != qRgb(255, 255, 255) && shot.pixel(2, 2) != 0;
        },
        10000);
    // The result of the wait above is not checked: after 10 seconds a picture is taken anyway, and
    // the comparison in the test then decides. The extra moment lets the drawing settle before a
    // fresh grab.
    QTest::qWait(300);
    return player.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A converter window on its own run folder and settings, with prompts that
// tests answer.
struct ConverterFixture {
    // The order of the members matters. The guard reads the path of config, so config must exist
    // first, and settings is constructed while the variable already points there.
    TempDir base;
    TempDir config;
    EnvGuard xdg{"XDG_CONFIG_HOME", config.path().string()};
    ConverterSettings settings;
    RunFolder run;
    std::unique_ptr<TMainForm> form;
    QString saveAs;
    QStringList errors;
    QStringList results;
    QStringList uploads;

    ConverterFixture() {
        playerApplication();
        TShockwaveFlashEx::setPlayerFolder(kRuffle);
        settings.setDefaults(base.path().string() + "/", {0, 0, 1280, 1024});
        // A constructor cannot use ASSERT macros, so a failure is recorded and construction goes
        // on.
        const Status made = run.create(base.path());
        EXPECT_TRUE(made) << made.message();
        form = std::make_unique<TMainForm>(settings, run);
        ConverterPrompts& p = form->prompts();
        // The answer is read when the window asks, not now, so a test sets saveAs just before it
        // exports.
        p.saveVideo = [this](const QString&, const QString&, const QString&) { return saveAs; };
        p.error = [this](const QString& text) { errors << text; };
        p.showResult = [this](const QString& file) { results << file; };
        p.upload = [this](const QString& file) {
            uploads << file;
            return true;
        };
        form->resize(900, 700);
        form->show();
    }
    // The window was built on settings and run, so it goes first; only then is the run folder
    // released.
    ~ConverterFixture() {
        form.reset();
        run.release();
    }

    // Opens the movie and waits until its recording is written.
    bool record(const std::filesystem::path& movie, int timeoutMs = 90000) {
        QSignalSpy finished(form.get(), &TMainForm::recordingFinished);
        form->openFromCommandLine({QString::fromStdString(movie.string())});
        // A refused movie never enters the Recording state, so this fails at once instead of
        // waiting out the timeout.
        if (form->uiState() != TMainForm::UiState::Recording)
            return false;
        return waitFor([&] { return finished.count() > 0; }, timeoutMs) && finished[0][0].toBool();
    }

    // Exports into `file` and waits for the end; the file made, or empty.
    QString exportTo(const QString& file, int timeoutMs = 120000) {
        saveAs = file;
        QSignalSpy done(form.get(), &TMainForm::exportFinished);
        form->onExport();
        // An export can end inside onExport itself, so the spy is looked at before waiting. A
        // timeout gives the same empty string as an export that made no file.
        if (done.isEmpty() && !waitFor([&] { return done.count() > 0; }, timeoutMs))
            return {};
        return done[0][0].toString();
    }
};

} // namespace sc::reelcast::test
