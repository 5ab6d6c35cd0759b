// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <QColor>
#include <QListWidget>
#include <QString>

namespace sc {

class Translator;

// The system colour of window backgrounds, a list box's default colour.
constexpr TColor clWindow{kSystemColorFlag | 5};

// The background of a list box's items: white stays white; any other colour
// value becomes a light tint, 232 + round(0.09 x channel) for each of the
// three low bytes as stored (a system colour is not resolved first).
QColor listItemBackground(TColor colour);

// The program's list box: fixed-height items drawn on a light tint of its
// colour, texts shown through a translator when one is set, "(none)" grey
// and "custom" red unless selected.
class TListBoxEx : public QListWidget {
    Q_OBJECT

public:
    explicit TListBoxEx(QWidget* parent = nullptr);

    // Not owned; nullptr shows the texts as they are.
    const Translator* dictionary() const { return m_dictionary; }
    void setDictionary(const Translator* dictionary);

    TColor color() const { return m_color; }
    void setColor(TColor colour);

    // The text of the selected item; empty when none is selected.
    QString selectedItem() const;

    // The text shown for an item's stored text.
    QString displayText(const QString& text) const;

private:
    const Translator* m_dictionary = nullptr;
    TColor m_color = clWindow;
};

} // namespace sc
