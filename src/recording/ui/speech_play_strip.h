// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <filesystem>
#include <functional>
#include <memory>

class QToolButton;

namespace sc {

class AudioOutput;
class KAudioPlayer;

// The play strip of the speech pages: an outline, a bar that grows with the
// position and a stop button. It plays one sound file through its own
// player; a press inside the outline seeks there. The position reaches the
// strip from the player's thread through queued calls.
class TTTSPlayStrip : public QFrame {
    Q_OBJECT

public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

    explicit TTTSPlayStrip(QWidget* parent = nullptr);
    ~TTTSPlayStrip() override;

    // Plays the file from its start; false when it does not exist, cannot
    // be opened or the output does not start (the strip is then idle).
    // Nothing new starts while it plays.
    bool play(const std::filesystem::path& file);
    // Ends the playing; stopped() follows when it was playing.
    void stop();
    bool playing() const { return m_player != nullptr; }

    // Seeks to the point x pixels into the outline.
    void seekTo(int x);
    int barWidth() const;
    int64_t position() const { return m_position; }
    int64_t length() const { return m_length; }

    // The output new players use (the sound server's by default); tests
    // give a null output. Process-wide, GUI thread only.
    static void setOutputFactory(OutputFactory factory);

    QFrame* shPlayOutline = nullptr;
    QFrame* shPlay = nullptr;
    QToolButton* btStop = nullptr;

signals:
    // The playing ended: by stop(), by the end of the file or by a failure.
    void stopped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void progressed(int64_t position, int64_t length, quint64 run);
    void layoutBar();

    std::unique_ptr<KAudioPlayer> m_player;
    int64_t m_position = 0;
    int64_t m_length = 0;
    // Numbers the runs, so a late report of an ended run is dropped.
    quint64 m_run = 0;
};

} // namespace sc
