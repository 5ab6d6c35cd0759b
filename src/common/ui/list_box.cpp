// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/list_box.h"

#include "common/ui/control_paint.h"
#include "common/ui/translator.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace sc {

// Draws list items on a pale tint of the list's colour, with their text translated at paint time.
// The list hands painting to a delegate, which asks it back for colour, font and displayed text,
// so the stored item text stays untranslated. Changing the colour or the dictionary therefore
// needs a repaint and no change to the items.
QColor listItemBackground(TColor colour) {
    if (colour == clWhite)
        return QColor(255, 255, 255);
    auto tint = [](int c) { return 232 + int(std::nearbyint(0.09 * c)); };
    return QColor(tint(redOf(colour)), tint(greenOf(colour)), tint(blueOf(colour)));
}

namespace {

class ListBoxDelegate : public QStyledItemDelegate {
public:
    explicit ListBoxDelegate(TListBoxEx* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = index.isValid() && (option.state & QStyle::State_Selected);
        const QPalette& palette = m_list->palette();
        QColor background = listItemBackground(m_list->color());
        QColor text = palette.color(QPalette::Text);
        if (selected) {
            background = palette.color(QPalette::Highlight);
            text = palette.color(QPalette::HighlightedText);
        }
        QRect r = option.rect;
        // Without an item there is just the background to fill, with no separator row.
        if (!index.isValid()) {
            painter->fillRect(r, background);
            return;
        }
        // The bottom row stays free: a line between the items.
        painter->fillRect(r.adjusted(0, 0, 0, -1), background);
        const QString shown = m_list->displayText(index.data(Qt::DisplayRole).toString());
        // The test uses the text as shown, after translation, and ignores case. A selected item
        // keeps the highlight's text colour.
        if (!selected) {
            const QString lower = shown.toLower();
            if (lower == QLatin1String("(none)"))
                text = QColor(0x80, 0x80, 0x80);
            else if (lower == QLatin1String("custom"))
                text = QColor(255, 0, 0);
        }
        painter->save();
        painter->setFont(m_list->font());
        const QFontMetrics metrics(m_list->font());
        const bool rightToLeft = m_list->layoutDirection() == Qt::RightToLeft;
        const int textWidth = metrics.horizontalAdvance(shown);
        const int x = rightToLeft ? r.right() - 2 - textWidth : r.left() + 4;
        // Centres the text above the separator row. With a font height of 15 the item is 18 high,
        // and (18 - 1 - 15) / 2 puts the text 1 pixel down.
        const int y = r.top() + (r.height() - 1 - metrics.height()) / 2;
        if (m_list->isEnabled()) {
            painter->setPen(text);
            // drawText takes the baseline, so the ascent is added; drawDisabledText gets the point
            // without it.
            painter->drawText(QPoint(x, y + metrics.ascent()), shown);
        } else {
            drawDisabledText(*painter, QPoint(x, y), shown);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(0, QFontMetrics(m_list->font()).height() + 3);
    }

private:
    TListBoxEx* m_list;
};

} // namespace

TListBoxEx::TListBoxEx(QWidget* parent) : QListWidget(parent) {
    // The view does not own its delegate; the list as parent deletes it.
    setItemDelegate(new ListBoxDelegate(this));
    // Holds because sizeHint depends on the font alone and not on the item.
    setUniformItemSizes(true);
}

void TListBoxEx::setDictionary(const Translator* dictionary) {
    m_dictionary = dictionary;
    viewport()->update();
}

void TListBoxEx::setColor(TColor colour) {
    m_color = colour;
    QPalette p = palette();
    // Gives the area below the last item the same tint as the items.
    p.setColor(QPalette::Base, listItemBackground(colour));
    setPalette(p);
    viewport()->update();
}

QString TListBoxEx::selectedItem() const {
    const int row = currentRow();
    // The current row may be unselected, so both are checked.
    if (row < 0 || !item(row) || !item(row)->isSelected())
        return QString();
    return item(row)->text();
}

QString TListBoxEx::displayText(const QString& text) const {
    return m_dictionary ? m_dictionary->translate(text) : text;
}

} // namespace sc
