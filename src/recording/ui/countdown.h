// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QEventLoop;

namespace sc {

class TShockwaveFlashEx;

struct CountdownOptions {
    // The counter movie; empty: the data folder's "Misc/counter.swf".
    QString movieFile;
    // Length of the countdown without the movie, in seconds.
    int seconds = 3;
    // The longest the movie may play before its "quit", in milliseconds.
    int movieTimeoutMs = 15000;
};

// How a countdown ended.
enum class CountdownEnd {
    MovieQuit,    // the counter movie played and sent "quit"
    MovieTimeout, // it never sent "quit" in time
    Native,       // no usable movie: the program's own count ran
};

// The countdown before a take with sound: the counter movie centred on the
// monitor of a window, or, when the movie is missing or cannot play, the
// program's own count of 3, 2, 1 for the same time. It always ends: the
// movie is given a time limit.
class TCountForm : public QWidget {
    Q_OBJECT

public:
    static CountdownEnd runCountdown(QWidget* window, const CountdownOptions& options = {});
    static QString defaultMovieFile();
    // The count being shown, for tests; nullptr when none.
    static TCountForm* current();
    int shownNumber() const { return m_number; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit TCountForm(const QRect& monitor);
    ~TCountForm() override;
    void finish(CountdownEnd end);

    QRect m_monitor;
    int m_number = 0;
    bool m_done = false;
    CountdownEnd m_end = CountdownEnd::Native;
    QEventLoop* m_loop = nullptr;
    TShockwaveFlashEx* m_flash = nullptr;
};

} // namespace sc
