// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Answers the automatic-actions dialog that a command opens.

#include "editor/ui/auto_actions_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace sc::test {

// Runs `run`; each automatic-actions dialog it shows is closed with the
// button (btOk, btExecute or btCancel). Answers the captions of the
// dialogs.
inline QStringList answerAutoDialogs(const char* button, const std::function<void()>& run) {
    QStringList captions;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TAutoForm*>(w); form && form->isVisible()) {
                captions << form->windowTitle().trimmed();
                form->findChild<QPushButton*>(QLatin1String(button))->click();
            }
    });
    timer.start();
    run();
    return captions;
}

} // namespace sc::test
