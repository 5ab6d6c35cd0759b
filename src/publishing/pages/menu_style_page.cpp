// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/pages/menu_bar_page.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sc {

namespace {

// The sheet shown last, kept while the program runs.
int s_lastSheet = 0;

// Unpacks a packed TColor into its channels for Qt. pickColour() makes the way back with
// rgbColor().
QColor qcolour(TColor c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

} // namespace

// Builds the sheets and the font row, then connects the signals, loads the style and last picks
// the sheet. setStyle() writes to the font boxes, the opacity box and the colour buttons, so it
// can run only once they all exist.
TMCFrame::TMCFrame(QWidget* parent, const TKMenuStyle& style) : TFrame(parent) {
    setObjectName(QStringLiteral("MCFrame"));
    auto* row = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox"));
    m_list->addItems({tr("Menu"), tr("Sub menu"), tr("Selected Item")});
    m_list->setFixedWidth(110);
    row->addWidget(m_list);
    auto* right = new QVBoxLayout;
    row->addLayout(right, 1);
    m_sheets = new QStackedWidget(this);
    right->addWidget(m_sheets);

    struct Swatch {
        Colour colour;
        const char* name;
        const char* caption;
    };
    // The outer position is the sheet's index in the stack and must match the rows of the list
    // above, because the row number is used directly as the stack index. Each colour needs exactly
    // one entry here, since paintButton() uses its button without a null check.
    const std::vector<std::vector<Swatch>> sheets = {
        {{MenuFG, "clMenuFG", "Text"},
         {MenuBG1, "clMenuBG1", "Background1"},
         {MenuBG2, "clMenuBG2", "Background2"},
         {MenuBorder, "clMenuBorder", "Spacer"}},
        {{SubmenuFG, "clSubmenuFG", "Text"},
         {SubmenuBG, "clSubmenuBG", "Background"},
         {SubmenuBorder, "clSubmenuBorder", "Spacer"}},
        {{SelectedFG, "clItemSelectedFG", "Text"}, {SelectedBG, "clItemSelectedBG", "Background"}},
    };
    for (size_t s = 0; s < sheets.size(); ++s) {
        auto* sheet = new QWidget(m_sheets);
        auto* form = new QFormLayout(sheet);
        for (const Swatch& w : sheets[s]) {
            auto* b = new QPushButton(sheet);
            b->setObjectName(QString::fromLatin1(w.name));
            b->setFixedSize(60, 20);
            form->addRow(tr(w.caption), b);
            m_colourButtons[size_t(w.colour)] = b;
            // The colour is copied into the lambda because w refers to the local table, which is
            // gone when the constructor returns.
            connect(b, &QPushButton::clicked, this, [this, c = w.colour] { pickColour(c); });
        }
        if (s == 1) {
            m_opacity = new QSpinBox(sheet);
            m_opacity->setObjectName(QStringLiteral("gpSubmenuOpacity"));
            // The spin box clamps to this range, so a style with opacity 5 is shown as 10 and
            // style() then returns 10.
            m_opacity->setRange(10, 100);
            form->addRow(tr("Opacity"), m_opacity);
        }
        m_sheets->addWidget(sheet);
    }

    auto* font = new QFormLayout;
    right->addLayout(font);
    m_fontName = new QComboBox(this);
    m_fontName->setObjectName(QStringLiteral("cbFontName"));
    m_fontName->setEditable(true);
    m_fontName->addItems(QFontDatabase::families());
    m_fontSize = new QComboBox(this);
    m_fontSize->setObjectName(QStringLiteral("cbFontSize"));
    m_fontSize->setEditable(true);
    m_fontSize->addItems({QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                          QStringLiteral("12"), QStringLiteral("14")});
    // Accepts an empty field or up to two digits while typing. The box must already be editable,
    // as Qt passes the validator to its line edit.
    m_fontSize->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), this));
    font->addRow(tr("Font"), m_fontName);
    font->addRow(tr("Size"), m_fontSize);
    m_restore = new QPushButton(tr("Restore default values"), this);
    m_restore->setObjectName(QStringLiteral("btRefresh"));
    right->addWidget(m_restore);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0)
            return;
        m_sheets->setCurrentIndex(row);
        s_lastSheet = row;
    });
    // Changes the controls only; the defaults reach the caller when it reads style().
    connect(m_restore, &QPushButton::clicked, this, [this] { setStyle(TKMenuStyle()); });
    setStyle(style);
    // Comes after the connection so that the handler switches the stack too. A new list has no
    // current row, so selecting row 0 also counts as a change.
    m_list->setCurrentRow(s_lastSheet);
}

TKMenuStyle TMCFrame::style() const {
    TKMenuStyle s;
    s.fontName = m_fontName->currentText().toStdString();
    bool ok = false;
    // An empty size field fails to parse and leaves ok false.
    const int size = m_fontSize->currentText().toInt(&ok);
    s.fontSize = ok ? size : 11;
    s.menuFG = m_colours[MenuFG];
    s.menuBG1 = m_colours[MenuBG1];
    s.menuBG2 = m_colours[MenuBG2];
    s.menuBorder = m_colours[MenuBorder];
    s.submenuFG = m_colours[SubmenuFG];
    s.submenuBG = m_colours[SubmenuBG];
    s.submenuBorder = m_colours[SubmenuBorder];
    s.selectedFG = m_colours[SelectedFG];
    s.selectedBG = m_colours[SelectedBG];
    s.submenuOpacity = m_opacity->value();
    return s;
}

void TMCFrame::setStyle(const TKMenuStyle& s) {
    m_fontName->setCurrentText(QString::fromStdString(s.fontName));
    m_fontSize->setCurrentText(QString::number(s.fontSize));
    m_opacity->setValue(s.submenuOpacity);
    // The order must follow the Colour enum, because the loop turns each position into a Colour:
    // position 4 is SubmenuFG, for example.
    const TColor colours[ColourCount] = {s.menuFG,        s.menuBG1,    s.menuBG2,
                                         s.menuBorder,    s.submenuFG,  s.submenuBG,
                                         s.submenuBorder, s.selectedFG, s.selectedBG};
    for (int i = 0; i < ColourCount; ++i)
        setColour(Colour(i), colours[i]);
}

// m_colours holds the real value and the button merely displays it; style() reads the array, so a
// colour must be changed through here to keep both in step.
void TMCFrame::setColour(Colour which, TColor colour) {
    m_colours[size_t(which)] = colour;
    paintButton(which);
}

void TMCFrame::paintButton(Colour which) {
    // name() gives the #rrggbb form that a style sheet accepts, for example #ff0080 for 255, 0,
    // 128.
    m_colourButtons[size_t(which)]->setStyleSheet(
        QStringLiteral("background-color: %1").arg(qcolour(m_colours[size_t(which)]).name()));
}

void TMCFrame::pickColour(Colour which) {
    setTag(1); // the dialog must not close the popup
    const QColor chosen = QColorDialog::getColor(qcolour(m_colours[size_t(which)]), this);
    setTag(0);
    // A cancelled dialog returns an invalid colour, and the old one then stays.
    if (chosen.isValid())
        setColour(which, rgbColor(chosen.red(), chosen.green(), chosen.blue()));
}

} // namespace sc
