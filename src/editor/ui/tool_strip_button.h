// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <QToolButton>

namespace sc {

// A flat button of the text editors' tool strips.
inline QToolButton* toolStripButton(QWidget* parent, const QString& name, const QString& text,
                                    const QString& hint, bool checkable) {
    // Qt's parent ownership deletes the button, so callers keep the returned pointer without
    // freeing it.
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setMinimumSize(24, 24);
    return b;
}

// The bold, italic and underline toggles, each drawn in its own style.
inline void makeStyleButtons(QWidget* parent, QToolButton*& bold, QToolButton*& italic,
                             QToolButton*& underline) {
    // The caller's three pointers are overwritten with new buttons owned by parent. The keys named
    // in the hints are tooltip text; no shortcut is bound here.
    bold = toolStripButton(parent, QStringLiteral("BoldButton"), QStringLiteral("B"),
                           QObject::tr("Bold (CTRL-B)"), true);
    italic = toolStripButton(parent, QStringLiteral("ItalicButton"), QStringLiteral("I"),
                             QObject::tr("Italic (CTRL-I)"), true);
    underline = toolStripButton(parent, QStringLiteral("UnderlineButton"), QStringLiteral("U"),
                                QObject::tr("Underline (CTRL-U)"), true);
    // One font copy serves all three buttons, so each attribute is switched off before the next is
    // set. Without that the italic button would be bold too, and the underline button both bold
    // and italic.
    QFont f = bold->font();
    f.setBold(true);
    bold->setFont(f);
    f.setBold(false);
    f.setItalic(true);
    italic->setFont(f);
    f.setItalic(false);
    f.setUnderline(true);
    underline->setFont(f);
}

} // namespace sc
