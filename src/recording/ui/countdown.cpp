// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/countdown.h"

#include "common/common_unit.h"
#include "flash/ui/flash_player.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace sc {

namespace {
// Shows a countdown and blocks in a local event loop until it ends. runCountdown picks the
// monitor, tries the movie first and falls back to a number painted by paintEvent and lowered by a
// timer. Movie commands, load failures and the timers all end the wait through finish, which
// records the first result and quits the loop. The form lives on the stack of runCountdown, and
// g_current points to it meanwhile.
TCountForm* g_current = nullptr;
}

TCountForm* TCountForm::current() {
    return g_current;
}

// The folder names are joined as they are, so they must end in a slash: a depot folder of "/data/"
// gives "/data/Misc/counter.swf". With neither folder set the result is empty and the count runs
// without a movie.
QString TCountForm::defaultMovieFile() {
    const UCommon& c = ucommon();
    std::string misc = c.miscFolder;
    if (misc.empty() && !c.depotFolder.empty())
        misc = c.depotFolder + "Misc/";
    if (misc.empty())
        return {};
    return QString::fromStdString(misc + "counter.swf");
}

TCountForm::TCountForm(const QRect& monitor)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      m_monitor(monitor) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the form leaves the keyboard focus with the window that had it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    g_current = this;
}

TCountForm::~TCountForm() {
    // A newer form may have taken the pointer, and it must not be cleared for that one.
    if (g_current == this)
        g_current = nullptr;
}

void TCountForm::paintEvent(QPaintEvent*) {
    if (m_flash || m_number <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc is at most 240 pixels wide and shrinks with a small form. At 240 the digit is 160
    // pixels high.
    const int side = std::min(240, std::min(width(), height()));
    const QRect disc(rect().center() - QPoint(side / 2, side / 2), QSize(side, side));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawEllipse(disc);
    QFont f = font();
    f.setPixelSize(side * 2 / 3);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter, QString::number(m_number));
}

void TCountForm::closeEvent(QCloseEvent* event) {
    // Only the count itself ends the form.
    if (!m_done)
        event->ignore();
}

// The first call decides the result and later ones are ignored. It may run before the loop has
// started, where quit() has no lasting effect, so callers test m_done before they enter the loop.
void TCountForm::finish(CountdownEnd end) {
    if (m_done)
        return;
    m_done = true;
    m_end = end;
    if (m_loop)
        m_loop->quit();
}

CountdownEnd TCountForm::runCountdown(QWidget* window, const CountdownOptions& options) {
    QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // For a visible window the screen under its centre wins, which settles the case of a window
    // lying across two monitors.
    if (window && window->isVisible()) {
        if (QScreen* s = QGuiApplication::screenAt(window->geometry().center()))
            screen = s;
    }
    const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 640, 480);

    TCountForm form(monitor);
    QEventLoop loop;
    form.m_loop = &loop;
    QTimer limit;
    limit.setSingleShot(true);

    const QString movie = options.movieFile.isEmpty() ? defaultMovieFile() : options.movieFile;
    bool moviePlays = false;
    if (!movie.isEmpty() && QFileInfo(movie).isFile() && TShockwaveFlashEx::playerUsable()) {
        form.m_flash = new TShockwaveFlashEx(&form);
        QObject::connect(form.m_flash, &TShockwaveFlashEx::fsCommand, &form,
                         [&form](const QString& command, const QString&) {
                             if (command.compare(QStringLiteral("quit"), Qt::CaseInsensitive) == 0)
                                 form.finish(CountdownEnd::MovieQuit);
                         });
        QObject::connect(form.m_flash, &TShockwaveFlashEx::movieFailed, &form,
                         [&form](const QString&) { form.finish(CountdownEnd::Native); });
        // A failure signal during loading already sets m_done, and entering the loop after that
        // would leave just the time limit to end it. Such a movie counts as not playing, and the
        // flag is reset for the number count.
        moviePlays = form.m_flash->playerAvailable() && form.m_flash->loadMovieFromFile(movie) &&
                     !form.m_done;
        if (!moviePlays) {
            delete form.m_flash;
            form.m_flash = nullptr;
            form.m_done = false;
        }
    }
    if (moviePlays) {
        const PreparedMovie& info = form.m_flash->movieInfo();
        // A movie that gives no size gets 300x300, which on a 1920x1080 monitor sits at 810,390.
        QSize size(info.width > 0 ? info.width : 300, info.height > 0 ? info.height : 300);
        size = size.boundedTo(monitor.size());
        form.setGeometry(QRect(monitor.topLeft() + QPoint((monitor.width() - size.width()) / 2,
                                                          (monitor.height() - size.height()) / 2),
                               size));
        form.m_flash->setGeometry(0, 0, size.width(), size.height());
        QObject::connect(&limit, &QTimer::timeout, &form,
                         [&form] { form.finish(CountdownEnd::MovieTimeout); });
        limit.start(std::max(1000, options.movieTimeoutMs));
        form.show();
        loop.exec();
        // Native at this point means the movie reported a failure after it was shown; quit and
        // timeout return here.
        if (form.m_end != CountdownEnd::Native) {
            form.m_loop = nullptr;
            form.hide();
            return form.m_end;
        }
        // The movie failed while loading: count without it.
        delete form.m_flash;
        // paintEvent draws nothing while m_flash is set, and finish does nothing while m_done is
        // set, so both are reset before the count.
        form.m_flash = nullptr;
        form.m_done = false;
    }

    form.setGeometry(monitor);
    form.m_number = std::max(0, options.seconds);
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, &form, [&form] {
        // The number 1 stays for its full second. From 3, the first two ticks show 2 and 1 and the
        // third ends the count, after three seconds in all.
        if (form.m_number <= 1) {
            form.finish(CountdownEnd::Native);
            return;
        }
        --form.m_number;
        form.update();
    });
    // A count of zero or less shows nothing and returns at once.
    if (form.m_number > 0) {
        form.show();
        tick.start();
        loop.exec();
    }
    // Lets closeEvent accept a close from here on, also when no count ran and finish was not
    // called.
    form.m_done = true;
    form.m_loop = nullptr;
    form.hide();
    return CountdownEnd::Native;
}

} // namespace sc
