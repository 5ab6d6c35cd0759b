// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QToolButton>

namespace sc {

// A flat button of the text editors' tool strips.
inline QToolButton* toolStripButton(QWidget* parent, const QString& name, const QString& text,
                                    const QString& hint, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setMinimumSize(24, 24);
    return b;
}

} // namespace sc
