// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/speech_play_strip.h"

#include "platform/audio_output.h"
#include "recording/audio_player.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

namespace sc {

namespace {

// Plays one sound file under a bar that shows the position and takes presses for seeking. play()
// opens a player and numbers the run; the player's reports are queued to the GUI thread, where
// progressed() drops those of an older run and moves the bar. stop() is the common way out for the
// button, the owner and the end of the sound. The output factory kept here is shared by the strips
// and read at each play().
TTTSPlayStrip::OutputFactory& outputFactory() {
    static TTTSPlayStrip::OutputFactory factory;
    return factory;
}

} // namespace

void TTTSPlayStrip::setOutputFactory(OutputFactory factory) {
    outputFactory() = std::move(factory);
}

TTTSPlayStrip::TTTSPlayStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pPlaying"));
    setAutoFillBackground(true);
    shPlayOutline = new QFrame(this);
    shPlayOutline->setObjectName(QStringLiteral("shPlayOutline"));
    shPlayOutline->setFrameShape(QFrame::Box);
    // The bar covers the played part of the outline, so both frames need the filter for presses to
    // reach seekTo().
    shPlayOutline->installEventFilter(this);
    shPlay = new QFrame(shPlayOutline);
    shPlay->setObjectName(QStringLiteral("shPlay"));
    shPlay->setStyleSheet(QStringLiteral("background: rgb(55,155,255);"));
    shPlay->installEventFilter(this);
    btStop = new QToolButton(this);
    btStop->setObjectName(QStringLiteral("btStop"));
    btStop->setText(tr("Listen"));
    btStop->setToolTip(tr("Stop"));
    btStop->setCheckable(true);
    connect(btStop, &QToolButton::clicked, this, &TTTSPlayStrip::stop);
    resize(190, 26);
}

TTTSPlayStrip::~TTTSPlayStrip() {
    // Unlike stop(), this closes the player without emitting stopped().
    ++m_run;
    if (m_player)
        m_player->close();
}

void TTTSPlayStrip::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int button = 56;
    btStop->setGeometry(width() - button - 2, 2, button, height() - 4);
    shPlayOutline->setGeometry(2, 4, std::max(10, width() - button - 8), height() - 8);
    layoutBar();
}

// With the strip at 190 pixels the outline is 126 wide and the inside 124, so a position at half
// the length gives 62. No length gives 0.
int TTTSPlayStrip::barWidth() const {
    const int inner = std::max(0, shPlayOutline->width() - 2);
    if (m_length <= 0)
        return 0;
    return int(std::clamp<int64_t>(m_position * inner / m_length, 0, inner));
}

void TTTSPlayStrip::layoutBar() {
    shPlay->setGeometry(1, 1, barWidth(), std::max(0, shPlayOutline->height() - 2));
}

bool TTTSPlayStrip::play(const std::filesystem::path& file) {
    if (m_player)
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    auto player = outputFactory() ? std::make_unique<KAudioPlayer>(outputFactory()())
                                  : std::make_unique<KAudioPlayer>();
    // An empty sound would never report its end.
    if (!player->open(file) || player->dataSize() <= 0)
        return false;
    m_position = 0;
    m_length = player->dataSize();
    // The number is taken before play() because reports may be queued before that call returns.
    const quint64 run = ++m_run;
    QPointer<TTTSPlayStrip> self(this);
    // The callback runs on the output's thread: hand the position over.
    const Status started = player->play([self, run](int64_t position, int64_t length) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, position, length, run] {
                if (self)
                    self->progressed(position, length, run);
            },
            Qt::QueuedConnection);
    });
    if (!started) {
        player->close();
        // Reports queued by the failed start now carry an old number and are dropped.
        ++m_run;
        return false;
    }
    // The strip counts as playing from here; queued reports arrive later, from the event loop, and
    // find m_player set.
    m_player = std::move(player);
    btStop->setChecked(true);
    layoutBar();
    return true;
}

void TTTSPlayStrip::progressed(int64_t position, int64_t length, quint64 run) {
    if (run != m_run || !m_player)
        return;
    // Both values negative mark the end of the playing.
    if (position < 0 && length < 0) {
        stop();
        return;
    }
    m_position = position;
    m_length = length;
    layoutBar();
}

void TTTSPlayStrip::stop() {
    if (!m_player)
        return;
    ++m_run;
    // The player is moved out first, so playing() is already false during close() and a nested
    // stop() returns at once. The signal comes last, when the strip is idle again.
    std::unique_ptr<KAudioPlayer> player = std::move(m_player);
    player->close();
    btStop->setChecked(false);
    m_position = 0;
    layoutBar();
    emit stopped();
}

// With an outline of 126 pixels and a length of 126000, x = 61 seeks to 63 * 126000 / 126 = 63000.
// Points outside are clamped to the start or the end.
void TTTSPlayStrip::seekTo(int x) {
    if (!m_player || m_length <= 0)
        return;
    const int outline = std::max(1, shPlayOutline->width());
    // The bar passes the pressed point by the outline's border.
    const int64_t target = std::clamp<int64_t>(int64_t(x + 2) * m_length / outline, 0, m_length);
    m_player->seek(target);
    m_position = target;
    layoutBar();
}

bool TTTSPlayStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == shPlayOutline || watched == shPlay)) {
        auto* press = static_cast<QMouseEvent*>(event);
        // A press on the bar arrives in the bar's own coordinates, while seekTo() counts from the
        // outline's left edge.
        const QPoint at =
            static_cast<QWidget*>(watched)->mapTo(shPlayOutline, press->position().toPoint());
        seekTo(at.x());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace sc
