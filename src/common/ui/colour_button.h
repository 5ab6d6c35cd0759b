// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <filesystem>
#include <optional>

namespace sc {

class TColorBtn;
class TKCheckbox;
class TToolBtn;

// ---- Custom colours of the colour dialog ------------------------------------

inline constexpr int kCustomColorCount = 16;
using CustomColors = std::array<std::optional<TColor>, kCustomColorCount>;

// The file in the per-user data folder.
std::filesystem::path customColorsPath();
// Lines "ColorA=rrggbb" .. "ColorP=..." (the colour value in six lower-case
// hexadecimal digits); a letter without a valid line has no colour. A
// missing or unreadable file gives no colours.
CustomColors readCustomColors(const std::filesystem::path& file);
CustomColors parseCustomColors(const std::string& text);
// All sixteen lines; a colour without a value is written as white. False
// when the file could not be written (the old file then stays).
bool writeCustomColors(const std::filesystem::path& file,
                       const std::array<TColor, kCustomColorCount>& colors);

// ---- Eyedropper -------------------------------------------------------------

// A frozen picture of the screen, shown full-screen while the user picks a
// pixel from it: a still copy needs no compositor, unlike a see-through
// window.
class TColorPickerOverlay : public QWidget {
    Q_OBJECT

public:
    explicit TColorPickerOverlay(QWidget* owner);

    // Grabs the screen under the owner and covers it.
    void start();
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    // The pixel at a point of the overlay; black outside the picture.
    TColor colourAt(const QPoint& point) const;
    // 1 while picking.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    void hovered(TColor colour);
    void picked(TColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QImage m_picture;
    int m_tag = 0;
};

// ---- Drop-down palette ------------------------------------------------------

// The content of a colour button's drop-down: the palette, the preview
// swatch, the system dialog, "Transparent", the eyedropper and the
// apply-to-all check box.
class TColorBtnFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCell = 12;
    static constexpr int kColumns = 21;
    static constexpr int kRows = 12;
    static constexpr QPoint kPaletteAt{1, 25};

    TColorBtnFrame(TColorBtn* owner, QWidget* parent);

    TColorBtn* ownerButton() const { return m_owner; }
    // The colour the preview swatch shows.
    TColor previewColor() const { return m_preview; }
    void setPreviewColor(TColor colour);
    // The highlighted cell (column, row); nothing before one is found.
    std::optional<QPoint> highlight() const { return m_highlight; }
    // The palette colour at a point of the palette picture.
    TColor paletteColourAt(const QPoint& point) const;

    // Redraws the cell borders and highlights the first cell, column by
    // column, that holds the selected colour (never a black cell of column 0).
    void drawGridAndHighlight(TColor selected);

    TKCheckbox* applyAllBox() const { return m_applyAll; }
    TToolBtn* pickButton() const { return m_pick; }
    TToolBtn* transparentButton() const { return m_none; }
    TToolBtn* systemDialogButton() const { return m_custom; }
    QRect paletteRect() const { return QRect(kPaletteAt, m_palette.size()); }

public slots:
    // Mouse over and press on the palette, in palette coordinates.
    void paletteMove(const QPoint& point);
    void palettePress(const QPoint& point);
    void chooseTransparent();
    void chooseFromSystemDialog();
    void pickToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawCellBorder(const QPoint& cell, const QColor& colour);

    TColorBtn* m_owner;
    QImage m_basePalette;
    QImage m_palette;
    TColor m_preview = clBlack;
    std::optional<QPoint> m_highlight;
    TToolBtn* m_custom = nullptr;
    TToolBtn* m_none = nullptr;
    TToolBtn* m_pick = nullptr;
    TKCheckbox* m_applyAll = nullptr;
};

// ---- TColorBtn --------------------------------------------------------------

enum class TColorBtnStyle { csFill, csPen, csText, csNone };

// The colour chooser of the property pages: shows the chosen colour and opens
// a drop-down palette. colorSelected() comes every time the drop-down closes,
// whether or not the colour changed.
class TColorBtn : public QWidget {
    Q_OBJECT

public:
    explicit TColorBtn(QWidget* parent = nullptr);
    ~TColorBtn() override;

    // clNone (0x1FFFFFFF) means transparent.
    TColor selectedColor() const { return m_selected; }
    void setSelectedColor(TColor colour);
    TColorBtnStyle style() const { return m_style; }
    void setStyle(TColorBtnStyle style);
    QString allObjCaption() const { return m_allObjCaption; }
    void setAllObjCaption(const QString& caption) { m_allObjCaption = caption; }
    bool allObjChecked() const { return m_allObjChecked; }
    void setAllObjChecked(bool value) { m_allObjChecked = value; }
    bool ultraFlat() const { return m_ultraFlat; }
    void setUltraFlat(bool value);
    bool allowTransparent() const { return m_allowTransparent; }
    void setAllowTransparent(bool value);
    bool down() const { return m_down; }
    bool isHot() const { return m_hot; }

    QWidget* dropDown() const { return m_dropDown; }
    TColorBtnFrame* frame() const { return m_frame; }
    TColorPickerOverlay* pickerOverlay() const { return m_overlay; }
    bool picking() const { return m_overlay->tag() == 1; }

    // Where the drop-down opens for a button at `button` (screen coordinates).
    static QPoint dropDownPlacement(const QRect& button, const QSize& dropDownSize,
                                    const QRect& screen);

public slots:
    // What a mouse press on the button does.
    void press();
    void dropDownActivated();
    void dropDownDeactivated();
    // Takes the colour and closes the drop-down (the palette, "Transparent",
    // the system dialog and the eyedropper end here).
    void choose(TColor colour);
    void startPicking();
    void stopPicking();

signals:
    void colorSelected();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class TColorBtnFrame;
    void setHoldingFrame(int tag);
    void closeDropDown();

    TColor m_selected = clBlack;
    TColorBtnStyle m_style = TColorBtnStyle::csFill;
    QString m_allObjCaption;
    bool m_allObjChecked = false;
    bool m_ultraFlat = false;
    bool m_allowTransparent = false;
    bool m_down = false;
    bool m_hot = false;
    bool m_inDialog = false;
    QWidget* m_dropDown = nullptr;
    TColorBtnFrame* m_frame = nullptr;
    TColorPickerOverlay* m_overlay = nullptr;
};

// ---- TColorButton -----------------------------------------------------------

// A plain colour swatch; exactly one of the swatches of a parent is down. A
// press puts it down and raises clicked().
class TColorButton : public QWidget {
    Q_OBJECT

public:
    explicit TColorButton(QWidget* parent = nullptr);

    TColor color() const { return m_color; }
    void setColor(TColor colour);
    bool down() const { return m_down; }
    // Going down releases the other swatches of the parent first.
    void setDown(bool down);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TColor m_color = clWhite;
    bool m_down = false;
    bool m_hot = false;
};

} // namespace sc
