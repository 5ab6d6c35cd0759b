// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Presses OK on every message box of the program that comes up while it
// lives and keeps the text of the last one and their count. Its own timer does the
// pressing: a timer does not fire again while its slot runs, so a box
// opened from another timer's slot is still answered.

#include "common/ui/message_box.h"

#include <QLabel>
#include <QString>
#include <QTimer>

#include <functional>

namespace sc::test {

class MessageBoxAnswers {
public:
    MessageBoxAnswers() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (TMessageBoxEx* box = TMessageBoxEx::current()) {
                m_last = box->textLabel()->text();
                ++m_count;
                box->pressButton(box->buttonWithResult(kIdOk));
            }
        });
        m_timer.start(5);
    }
    const QString& lastText() const { return m_last; }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    QString m_last;
    int m_count = 0;
};

// Answers the first message box that comes up while `run` runs with the
// button of `result`; its text goes to `text`. A box that never comes
// leaves `text` as it was.
inline void answerMessageBox(int result, const std::function<void()>& run,
                             QString* text = nullptr) {
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (TMessageBoxEx* box = TMessageBoxEx::current()) {
            timer.stop();
            if (text)
                *text = box->textLabel()->text();
            box->pressButton(box->buttonWithResult(result));
        }
    });
    timer.start();
    run();
}

} // namespace sc::test
