// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/ui/popup_button.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace sc {

// The sizes of the size page's 16 positions.
inline constexpr std::array<int, 16> kFontSizeTable = {8,  9,  10, 11, 12, 14, 16, 18,
                                                       20, 22, 24, 26, 28, 36, 48, 72};
// The position (1..16) the size page starts at for a size: the size's own,
// or the one below a size between two of the table; 6 above the table.
int fontSizePosition(int size);

// The font size page: a slider over the 16 sizes; every move calls back
// with the new size.
class TFontSizeFrame : public TFrame {
    Q_OBJECT

public:
    TFontSizeFrame(int size, std::function<void(int)> sizeChosen, QWidget* parent = nullptr);
    QSlider* trackBar() const { return m_trackBar; }

private:
    QSlider* m_trackBar = nullptr;
    QLabel* m_label = nullptr;
    std::function<void(int)> m_sizeChosen;
};

// The names that contain the search text, whatever their case; all of them
// for a blank search or the placeholder "search".
QStringList filterFontNames(const QStringList& names, const QString& search);

// The font selector page: the screen's fonts, three a row, filtered by a
// search box; a preview of the hovered font with the edited text. A click
// chooses a font and asks the popup to close. The last choice and search are
// kept for the next opening.
class TFontSelectorFrame : public TFrame {
    Q_OBJECT

public:
    TFontSelectorFrame(const QString& currentFont, const QString& previewText,
                       QWidget* parent = nullptr);
    QString chosenFont() const { return m_current; }
    bool chosen() const { return m_chosen; }
    QLineEdit* searchBox() const { return m_search; }
    QListWidget* list() const { return m_list; }
    void choose(const QString& name);

signals:
    void closeRequested();

private:
    void fillList();
    void showPreview(const QString& name);

    QLineEdit* m_search = nullptr;
    QPushButton* m_reset = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_preview = nullptr;
    QString m_current;
    QString m_previewText;
    bool m_chosen = false;
};

// "Regular", or the words of the set style bits (1 bold, 2 italic, 4
// underline) joined by "-".
QString fontStyleText(int styles);

// The apply-font-to-all page: which of the font's name, size, style and
// colour go to every other object of the kind, and whether their boxes are
// sized again. The toggles are kept for the next opening.
class TFAAFrame : public TFrame {
    Q_OBJECT

public:
    struct Toggles {
        bool autoSize = true;
        bool fontName = true;
        bool fontSize = true;
        bool fontStyle = false;
        bool fontColour = true;
    };

    TFAAFrame(const QString& caption, const QString& fontName, int size, int styles, TColor colour,
              QWidget* parent = nullptr);
    Toggles toggles() const;
    // Keeps the toggles for the next opening.
    void saveToggles() const;
    bool confirmed() const { return tag() == 2; }
    QString info() const;
    QPushButton* okButton() const { return m_ok; }
    QCheckBox* toggle(int index) const { return m_toggles[size_t(index)]; }

signals:
    void closeRequested();

private:
    void updateInfo();

    QString m_fontName;
    int m_size = 0;
    int m_styles = 0;
    TColor m_colour{};
    std::array<QCheckBox*, 5> m_toggles{};
    QLabel* m_info = nullptr;
    QLabel* m_swatch = nullptr;
    QPushButton* m_ok = nullptr;
};

struct TKFontApplyAll;
struct TKTextAttributes;
// What the page's toggles give the other objects for a selection's look.
TKFontApplyAll fontToApply(const TKTextAttributes& attributes, const TFAAFrame::Toggles& toggles);

class TKBase;
// Applies the font to every other object of the target's kind inside the
// progress window titled with the caption; Cancel stops after a scene.
void runFontApplyAll(TKBase& target, const TKFontApplyAll& font, const QString& caption);
// Gives the popup button its apply-all page: it opens with the look that
// `look` answers and, closed with OK, applies it to the target's kind; the
// toggles are kept and `closed` is told in every case.
void connectFontApplyAll(TPopupForm* button, TKBase& target, std::function<TKTextAttributes()> look,
                         std::function<void()> closed);

} // namespace sc
