// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moves a value gauge as the user does: a press and release of the left
// button where the gauge takes the value.

#include "common/ui/value_controls.h"

#include <QApplication>
#include <QMouseEvent>

namespace sc::test {

// False when no point of the gauge gives the value.
inline bool dragGaugeTo(TGaugePick* gauge, int value) {
    int x = 0;
    while (x < gauge->width() &&
           gaugeValueAt(x, gauge->width(), gauge->min(), gauge->max()) != value)
        ++x;
    if (x == gauge->width())
        return false;
    const QPointF at(x, gauge->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, gauge->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gauge, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, gauge->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gauge, &release);
    return true;
}

} // namespace sc::test
