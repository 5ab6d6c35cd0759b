// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

namespace sc::test {

// The entry of a menu or of one of its submenus with that caption; null
// when there is none.
inline QAction* findMenuAction(QMenu* menu, const QString& caption) {
    for (QAction* action : menu->actions()) {
        if (action->text() == caption)
            return action;
        if (action->menu())
            if (QAction* inner = findMenuAction(action->menu(), caption))
                return inner;
    }
    return nullptr;
}

} // namespace sc::test
