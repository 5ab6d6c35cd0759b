// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/colour_button.h"

#include "common/common_unit.h"
#include "common/ui/check_controls.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/control_paint.h"
#include "common/ui/popup_button.h"
#include "common/ui/tool_buttons.h"
#include "platform/atomic_file.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <fstream>
#include <sstream>

namespace sc {

// ---- Custom colours ---------------------------------------------------------

std::filesystem::path customColorsPath() {
    // An empty path stands for "no data folder yet"; readCustomColors() then gives no colours and
    // writeCustomColors() gives false, so callers need no check of their own.
    const std::string& folder = ucommon().appDataFolder;
    return folder.empty() ? std::filesystem::path()
                          : std::filesystem::path(folder) / "customcolors.txt";
}

// Takes the text line by line and skips a line that does not fit, without giving up on the rest.
// When a letter comes twice, the later valid line wins.
CustomColors parseCustomColors(const std::string& text) {
    CustomColors colors;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary mode, so a line ended by CR LF still carries its CR here;
        // left in place it would become part of the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        // "Color" and one letter take the places 0 to 5, so the first '=' has to stand at 6.
        // "ColorAB=ff0000" has it at 7 and is skipped.
        if (eq != 6 || line.size() < 7)
            continue;
        const std::string name = line.substr(0, 5);
        if (QString::fromStdString(name).compare(QLatin1String("Color"), Qt::CaseInsensitive) != 0)
            continue;
        const char letter = char(std::toupper(static_cast<unsigned char>(line[5])));
        if (letter < 'A' || letter > 'P')
            continue;
        const std::string value = line.substr(eq + 1);
        // Eight digits leave room for leading zeros: "000000ff" passes and gives 0xFF, while
        // "01000000" passes here but fails the range check below.
        if (value.empty() || value.size() > 8)
            continue;
        bool ok = false;
        const uint value32 = QString::fromStdString(value).toUInt(&ok, 16);
        if (!ok || value32 > 0xFFFFFF)
            continue;
        // 'A' goes to index 0 and 'P' to 15; the letter check above keeps the index inside the
        // array.
        colors[size_t(letter - 'A')] = TColor(value32);
    }
    return colors;
}

CustomColors readCustomColors(const std::filesystem::path& file) {
    if (file.empty())
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    // Sixteen short lines; anything much longer is not ours.
    std::string text(4096, '\0');
    // A file shorter than the buffer sets the stream's fail state, which is expected here;
    // gcount() gives the bytes really read, and the text is cut to that. A full file of sixteen
    // lines such as "ColorA=ffffff" with a line feed has 16 * 14 = 224 bytes.
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return parseCustomColors(text);
}

bool writeCustomColors(const std::filesystem::path& file,
                       const std::array<TColor, kCustomColorCount>& colors) {
    if (file.empty())
        return false;
    std::string text;
    for (int i = 0; i < kCustomColorCount; ++i) {
        char line[32];
        // The mask keeps the value to six digits, which parseCustomColors() needs to take it back:
        // clNone (0x1FFFFFFF) is written as ffffff, that is white.
        std::snprintf(line, sizeof line, "Color%c=%.6x\n", char('A' + i),
                      unsigned(colors[size_t(i)].value() & 0xFFFFFF));
        text += line;
    }
    return writeFileAtomically(file, text.data(), text.size()).ok();
}

// ---- Eyedropper -------------------------------------------------------------

TColorPickerOverlay::TColorPickerOverlay(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setCursor(pickerCursor());
    // Without tracking, move events come only while a button is held, and hovered() could not
    // follow the free mouse.
    setMouseTracking(true);
}

// Uses the screen of the owner, or the primary screen when the owner has none. If the grab gives
// no picture, a black one of the same size takes its place, so that colourAt() and the painting
// still have something to work on.
void TColorPickerOverlay::start() {
    QScreen* screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen()
                                                                 : QGuiApplication::primaryScreen();
    QImage grabbed;
    QRect area(0, 0, 1024, 768);
    if (screen) {
        area = screen->geometry();
        grabbed = screen->grabWindow(0).toImage();
    }
    if (grabbed.isNull()) {
        grabbed = QImage(area.size(), QImage::Format_ARGB32);
        grabbed.fill(Qt::black);
    }
    setPicture(grabbed);
    setGeometry(area);
    // Has to be set before show(): the overlay can take the activation from the drop-down, and
    // only picking() keeps TColorBtn::dropDownDeactivated() from closing it then.
    m_tag = 1;
    show();
    raise();
}

void TColorPickerOverlay::setPicture(const QImage& picture) {
    // One fixed format, whatever the source delivers, for the pixel reads in colourAt().
    m_picture = picture.convertToFormat(QImage::Format_ARGB32);
    update();
}

TColor TColorPickerOverlay::colourAt(const QPoint& point) const {
    // The grab has the screen's device pixels; the overlay logical ones.
    const double ratio = width() > 0 ? double(m_picture.width()) / width() : 1.0;
    // With a picture 3840 pixels wide on an overlay 1920 wide the ratio is 2, so the point (100,
    // 50) reads the pixel (200, 100). The ratio of the widths serves for both directions.
    const QPoint at(int(point.x() * ratio), int(point.y() * ratio));
    if (!m_picture.rect().contains(at))
        return clBlack;
    return fromQColor(QColor(m_picture.pixel(at)));
}

void TColorPickerOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), m_picture);
}

void TColorPickerOverlay::mouseMoveEvent(QMouseEvent* event) {
    emit hovered(colourAt(event->position().toPoint()));
}

void TColorPickerOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit picked(colourAt(event->position().toPoint()));
}

void TColorPickerOverlay::keyPressEvent(QKeyEvent* event) {
    // Alt+F4 is swallowed so that it does not close the window; other keys take the usual way.
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TColorPickerOverlay::closeEvent(QCloseEvent* event) {
    // Picking ends by hide() from TColorBtn, which also resets the tag. A close from outside would
    // leave the tag at 1 and the button would go on believing that it is picking.
    event->ignore();
}

// ---- Drop-down window -------------------------------------------------------

namespace {

// The window round the palette frame: a thin frame, no title, not closable
// by the user; reports its activation to the button.
class DropDownWindow : public QWidget {
public:
    DropDownWindow(TColorBtn* owner)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner) {
        setAutoFillBackground(true);
    }

protected:
    bool event(QEvent* event) override {
        // Both changes are only reported; TColorBtn decides whether the drop-down closes. The
        // event still goes on to QWidget for its normal handling.
        if (event->type() == QEvent::WindowActivate)
            m_owner->dropDownActivated();
        else if (event->type() == QEvent::WindowDeactivate)
            m_owner->dropDownDeactivated();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    TColorBtn* m_owner;
};

QImage systemDialogGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QColor colours[4] = {QColor(230, 40, 40), QColor(40, 180, 60), QColor(40, 90, 220),
                               QColor(240, 200, 30)};
    // Places 0 to 3 fill a 2 by 2 grid of 6 pixel squares: i = 3 gives the corner (8, 8). Together
    // they cover 2 to 13 in both directions, just inside the outline drawn next.
    for (int i = 0; i < 4; ++i)
        p.fillRect(2 + (i % 2) * 6, 2 + (i / 2) * 6, 6, 6, colours[i]);
    p.setPen(QColor(60, 60, 60));
    p.drawRect(1, 1, 13, 13);
    return image;
}

QImage transparentGlyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(2, 2, 12, 12, Qt::white);
    p.setPen(QColor(0x7F, 0x7F, 0x7F));
    p.drawRect(2, 2, 11, 11);
    p.setPen(QPen(Qt::red, 1.5));
    // Switched on only after the outline, so that the outline stays sharp and just the slanted
    // line is smoothed.
    p.setRenderHint(QPainter::Antialiasing);
    p.drawLine(QPointF(3, 13), QPointF(13, 3));
    return image;
}

QImage pickGlyph() {
    QImage image = pickerCursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    return image;
}

} // namespace

// ---- TColorBtnFrame ---------------------------------------------------------

TColorBtnFrame::TColorBtnFrame(TColorBtn* owner, QWidget* parent)
    : QWidget(parent), m_owner(owner) {
    resize(255, 197);
    // paletteMove() has to see the mouse without a pressed button, as it sets the colour that a
    // press takes later.
    setMouseTracking(true);
    m_basePalette = colourPalette();
    // Two copies: m_basePalette stays untouched and is the source of the colours, while m_palette
    // gets the cell borders and is the one shown.
    m_palette = m_basePalette;

    m_custom = new TToolBtn(this);
    m_custom->setGeometry(65, 1, 22, 22);
    m_custom->setGrouped(false);
    m_custom->setGlyph(systemDialogGlyph());
    m_custom->setToolTip(QStringLiteral("Sys Color Picker"));
    connect(m_custom, &TToolBtn::clicked, this, &TColorBtnFrame::chooseFromSystemDialog);

    m_none = new TToolBtn(this);
    m_none->setGeometry(89, 1, 22, 22);
    m_none->setGrouped(false);
    m_none->setGlyph(transparentGlyph());
    m_none->setToolTip(QStringLiteral("Transparent"));
    // Stays hidden until TColorBtn::setAllowTransparent() shows it.
    m_none->hide();
    connect(m_none, &TToolBtn::clicked, this, &TColorBtnFrame::chooseTransparent);

    m_pick = new TToolBtn(this);
    m_pick->setGeometry(230, 1, 23, 22);
    m_pick->setGlyph(pickGlyph());
    m_pick->setToolTip(QStringLiteral("Color Picker"));
    // Uses pressed() and not clicked() as the two buttons above do; pickToggled() then reads the
    // button's state to tell start from stop.
    connect(m_pick, &TToolBtn::pressed, this, &TColorBtnFrame::pickToggled);

    m_applyAll = new TKCheckbox(this);
    m_applyAll->setGeometry(4, 175, 200, 15);
    m_applyAll->setCaption(QStringLiteral("Apply to all"));
    connect(m_applyAll, &TKCheckbox::clicked, this,
            [this] { m_owner->setAllObjChecked(m_applyAll->checked()); });
}

void TColorBtnFrame::setPreviewColor(TColor colour) {
    m_preview = colour;
    update();
}

TColor TColorBtnFrame::paletteColourAt(const QPoint& point) const {
    if (!m_basePalette.rect().contains(point))
        return clBlack;
    // Reads the picture without borders; in m_palette a point on a cell's edge would give the
    // black or white of the grid.
    return fromQColor(QColor(m_basePalette.pixel(point)));
}

void TColorBtnFrame::drawCellBorder(const QPoint& cell, const QColor& colour) {
    QPainter p(&m_palette);
    p.setPen(colour);
    p.setBrush(Qt::NoBrush);
    // With a one pixel pen this outline covers 13 by 13 pixels, so neighbouring cells share a
    // line: cell (2, 1) spans x 24 to 36 and y 12 to 24.
    p.drawRect(cell.x() * kCell, cell.y() * kCell, kCell, kCell);
}

void TColorBtnFrame::drawGridAndHighlight(TColor selected) {
    m_highlight.reset();
    // Starting again from the plain picture removes the borders and the highlight of the last
    // opening.
    m_palette = m_basePalette;
    for (int i = 0; i < kColumns; ++i) {
        for (int j = 0; j < kRows; ++j) {
            drawCellBorder(QPoint(i, j), Qt::black);
            // The offset 6 is the middle of a 12 pixel cell, well away from its edges.
            const TColor colour = paletteColourAt(QPoint(kCell * i + 6, kCell * j + 6));
            if (!m_highlight && colour == selected && !(i == 0 && colour == clBlack))
                m_highlight = QPoint(i, j);
        }
    }
    // Drawn after the whole grid, since the black borders of later cells would cover the lines
    // they share with this one.
    if (m_highlight)
        drawCellBorder(*m_highlight, Qt::white);
    update();
}

// Follows the mouse: sets the preview to the colour under it and moves the white border to that
// cell. Points on a grid line change nothing, so the last cell keeps its highlight there.
void TColorBtnFrame::paletteMove(const QPoint& point) {
    if (!m_basePalette.rect().contains(point))
        return;
    const QPoint cell(point.x() / kCell, point.y() / kCell);
    // The closing line on the right lies at x = 252, and 252 / 12 = 21 is already past the last
    // column; the same holds for the rows at y = 144.
    if (cell.x() >= kColumns || cell.y() >= kRows)
        return;
    const QRect inner =
        QRect(cell.x() * kCell, cell.y() * kCell, kCell + 1, kCell + 1).adjusted(1, 1, -1, -1);
    // The inner part of a cell is 11 by 11 pixels: for cell (2, 1) x runs from 25 to 35 and y from
    // 13 to 23. A cell that is highlighted already needs no redraw.
    if (!inner.contains(point) || (m_highlight && *m_highlight == cell))
        return;
    setPreviewColor(paletteColourAt(point));
    if (m_highlight)
        drawCellBorder(*m_highlight, Qt::black);
    // The old border goes black before the new one goes white. From cell (3, 0) to (4, 0) the
    // shared line x = 48 would otherwise end up black.
    drawCellBorder(cell, Qt::white);
    m_highlight = cell;
    update();
}

void TColorBtnFrame::palettePress(const QPoint&) {
    // Takes the previewed colour, not the pixel pressed, so a press on a grid line gives the
    // colour of the cell last entered and not the line's black.
    m_owner->choose(m_preview);
}

void TColorBtnFrame::chooseTransparent() {
    setPreviewColor(clNone);
    m_owner->choose(clNone);
}

void TColorBtnFrame::chooseFromSystemDialog() {
    const CustomColors stored = readCustomColors(customColorsPath());
    // QColorDialog keeps its custom colours for the whole program, so they are loaded before the
    // dialog is made; places without a stored colour show white.
    for (int i = 0; i < kCustomColorCount; ++i)
        QColorDialog::setCustomColor(i, toQColor(stored[size_t(i)].value_or(clWhite)));
    // The dialog takes the activation from the drop-down. While this flag is set,
    // dropDownDeactivated() leaves the drop-down open, so that a cancelled dialog returns to it.
    m_owner->m_inDialog = true;
    QColorDialog dialog(toQColor(m_owner->selectedColor()), m_owner);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_owner->m_inDialog = false;
    // On cancel neither the custom colours are written nor is a colour chosen.
    if (!accepted)
        return;
    std::array<TColor, kCustomColorCount> colours{};
    for (int i = 0; i < kCustomColorCount; ++i)
        colours[size_t(i)] = fromQColor(QColorDialog::customColor(i));
    writeCustomColors(customColorsPath(), colours);
    m_owner->choose(fromQColor(dialog.selectedColor()));
}

void TColorBtnFrame::pickToggled() {
    if (m_pick->down())
        m_owner->startPicking();
    else
        m_owner->stopPicking();
}

void TColorBtnFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), parentColour(this));
    const QRect swatch(3, 2, 58, 20);
    // clNone is no paintable colour; a red diagonal on white stands for it.
    if (m_preview == clNone) {
        p.fillRect(swatch, Qt::white);
        p.setPen(Qt::red);
        p.drawLine(swatch.bottomLeft(), swatch.topRight());
    } else {
        p.fillRect(swatch, toQColor(m_preview));
    }
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    p.drawImage(kPaletteAt, m_palette);
}

void TColorBtnFrame::mouseMoveEvent(QMouseEvent* event) {
    // From frame to palette coordinates: (30, 40) less (1, 25) gives (29, 15), which paletteMove()
    // puts into cell (2, 1).
    const QPoint at = event->position().toPoint() - kPaletteAt;
    if (m_palette.rect().contains(at))
        paletteMove(at);
}

void TColorBtnFrame::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint() - kPaletteAt;
    if (m_palette.rect().contains(at))
        palettePress(at);
}

// ---- TColorBtn --------------------------------------------------------------

TColorBtn::TColorBtn(QWidget* parent) : QWidget(parent) {
    resize(60, 22);
    // The order matters: the window is the parent of the frame, and the frame has to exist before
    // the overlay's signals are connected to it.
    m_dropDown = new DropDownWindow(this);
    m_frame = new TColorBtnFrame(this, m_dropDown);
    m_frame->move(1, 1);
    // One pixel on each side for the border that the window paints itself; the frame sits at (1,
    // 1) for the same reason.
    m_dropDown->resize(m_frame->width() + 2, m_frame->height() + 2);
    m_overlay = new TColorPickerOverlay(this);
    connect(m_overlay, &TColorPickerOverlay::hovered, m_frame, &TColorBtnFrame::setPreviewColor);
    connect(m_overlay, &TColorPickerOverlay::picked, this, [this](TColor colour) {
        m_frame->setPreviewColor(colour);
        m_selected = colour;
        // The tag goes to 0 before the last call, because dropDownDeactivated() does nothing while
        // picking() holds. It is called directly, as the drop-down need not be the active window
        // and may get no event of its own.
        m_overlay->setTag(0);
        m_overlay->hide();
        m_frame->pickButton()->setDown(false);
        dropDownDeactivated();
    });
}

TColorBtn::~TColorBtn() {
    // The overlay still exists here; the child windows are deleted later, by the QWidget
    // destructor.
    m_overlay->setTag(0);
}

void TColorBtn::setSelectedColor(TColor colour) {
    m_selected = colour;
    update();
}

void TColorBtn::setStyle(TColorBtnStyle style) {
    m_style = style;
    update();
}

void TColorBtn::setUltraFlat(bool value) {
    m_ultraFlat = value;
    update();
}

void TColorBtn::setAllowTransparent(bool value) {
    m_allowTransparent = value;
    m_frame->transparentButton()->setVisible(value);
    update();
}

void TColorBtn::setHoldingFrame(int tag) {
    // Only the nearest TFrame above the button gets the tag; without one nothing happens. It is 1
    // from press() until the drop-down reports its activation.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<TFrame*>(w)) {
            frame->setTag(tag);
            return;
        }
}

// Below the button with equal left edges by default; right edges are aligned, or the window goes
// above, where it would not fit. For a 60 by 22 button at (1800, 1000), a 257 by 194 window and a
// 1920 by 1080 screen: 1800 + 257 is past 1920, so left is 1800 + 60 - 257 = 1603; 1022 + 194 is
// past 1040, so top is 1000 - 194 - 1 = 805.
QPoint TColorBtn::dropDownPlacement(const QRect& button, const QSize& size, const QRect& screen) {
    int left = button.left();
    if (left + size.width() > screen.left() + screen.width())
        left = button.left() + button.width() - size.width();
    int top = button.top() + button.height();
    if (top + size.height() > screen.top() + screen.height() - 40)
        top = button.top() - size.height() - 1;
    return QPoint(left, top);
}

void TColorBtn::press() {
    // A press on the button while the drop-down is open first deactivates and closes it, and
    // closeDropDown() leaves m_down set as the mouse is over the button. This press then only
    // releases the button; without the check it would open the drop-down again at once.
    if (m_down) {
        m_down = false;
        update();
        return;
    }
    setHoldingFrame(1);
    m_down = true;
    update();
    TKCheckbox* applyAll = m_frame->applyAllBox();
    int height;
    if (!m_allObjCaption.isEmpty()) {
        applyAll->setCaption(m_allObjCaption);
        applyAll->show();
        // QRect::bottom() is the last row inside, hence the + 1; the 2 is the margin below. The
        // box at y = 175 with height 15 gives 189 + 1 + 2 = 192, and the window 194.
        height = applyAll->geometry().bottom() + 1 + 2;
    } else {
        applyAll->hide();
        height = m_frame->paletteRect().bottom() + 1 + 2;
    }
    m_frame->resize(m_frame->width(), height);
    m_dropDown->resize(m_frame->width() + 2, height + 2);
    m_frame->pickButton()->setDown(false);
    // Each opening starts with the box clear, and m_allObjChecked is reset with it so that the two
    // agree.
    applyAll->setChecked(false);
    m_allObjChecked = false;

    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    // Needs the final size of the window, so it comes after the resize above.
    m_dropDown->move(dropDownPlacement(button, m_dropDown->size(), screenRect));
    m_frame->setPreviewColor(m_selected);
    m_frame->drawGridAndHighlight(m_selected);
    m_dropDown->show();
    m_dropDown->raise();
    m_dropDown->activateWindow();
}

void TColorBtn::dropDownActivated() {
    if (!picking())
        setHoldingFrame(0);
}

void TColorBtn::closeDropDown() {
    // Hidden first: a deactivation that follows from it finds the window invisible in
    // dropDownDeactivated() and returns, so colorSelected() is not raised a second time that way.
    m_dropDown->hide();
    // With the mouse over the button m_down stays set for the press that may have caused the
    // closing; press() clears it.
    if (!m_hot)
        m_down = false;
    update();
    emit colorSelected();
    if (QWidget* parent = parentWidget(); parent && parent->focusPolicy() != Qt::NoFocus)
        parent->setFocus();
}

void TColorBtn::dropDownDeactivated() {
    // The overlay and the system dialog both take the activation for a while without ending the
    // choice, and a hidden drop-down has nothing left to close.
    if (picking() || m_inDialog || !m_dropDown->isVisible())
        return;
    closeDropDown();
}

void TColorBtn::choose(TColor colour) {
    m_selected = colour;
    // The tag is cleared before the overlay hides, so that events caused by the hiding already see
    // picking() as false.
    if (picking()) {
        m_overlay->setTag(0);
        m_overlay->hide();
    }
    if (m_dropDown->isVisible()) {
        // The window of the button (a property popup, a dialog) takes the
        // focus back before the drop-down goes, as it had it before the
        // drop-down opened; otherwise the window manager may give it to
        // another window, which would close a property popup.
        if (QWidget* owner = window(); owner && owner->isVisible())
            owner->activateWindow();
        closeDropDown();
    }
    update();
}

void TColorBtn::startPicking() {
    m_overlay->start();
    // The overlay covers the whole screen; the drop-down is lifted above it so that the preview
    // and the eyedropper button stay in reach.
    m_dropDown->raise();
}

void TColorBtn::stopPicking() {
    // Hovering has changed the preview, so it goes back to the chosen colour. The drop-down stays
    // open.
    m_frame->setPreviewColor(m_selected);
    m_overlay->setTag(0);
    m_overlay->hide();
}

void TColorBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor parent = parentColour(this);
    if (m_down) {
        p.fillRect(rect(), addToChannels(parent, 20));
        drawRaisedFrame(p, rect(), -10);
    } else if (m_hot) {
        p.fillRect(rect(), addToChannels(parent, 20));
        drawRaisedFrame(p, rect(), 10);
    } else {
        p.fillRect(rect(), parent);
    }

    // The content is painted into its own picture, so that it can be shifted and dimmed as a whole
    // at the end. The size is kept at 1 or more, since a null image cannot be painted on.
    QImage face(std::max(1, width() - 4), std::max(1, height() - 4), QImage::Format_ARGB32);
    face.fill(Qt::transparent);
    {
        QPainter f(&face);
        const QImage& arrow = controlGlyph(ControlGlyph::DropDownArrow);
        // Laid out from right to left: the arrow, a gap of 6 pixels, the style picture, and the
        // swatch in what remains.
        int remaining = face.width() - arrow.width();
        f.drawImage(QPoint(remaining, (face.height() - arrow.height()) / 2), arrow);
        const QImage* picture = nullptr;
        switch (m_style) {
        case TColorBtnStyle::csFill:
            picture = &controlGlyph(ControlGlyph::StyleFill);
            break;
        case TColorBtnStyle::csPen:
            picture = &controlGlyph(ControlGlyph::StylePen);
            break;
        case TColorBtnStyle::csText:
            picture = &controlGlyph(ControlGlyph::StyleText);
            break;
        case TColorBtnStyle::csNone:
            break;
        }
        if (picture) {
            remaining -= 6 + picture->width();
            f.drawImage(QPoint(remaining, (face.height() - picture->height()) / 2), *picture);
        }
        // The swatch (2, 1) - (remaining - 2, height - 5), right and bottom
        // exclusive, in the control's height.
        const QRect swatch(QPoint(2, 1), QPoint(remaining - 2 - 1, height() - 5 - 1));
        // On a narrow button nothing may remain; the right edge then lies left of 2 and the swatch
        // is left out.
        if (swatch.isValid()) {
            if (m_allowTransparent && m_selected == clNone) {
                f.fillRect(swatch, Qt::white);
                f.setPen(QColor(0x7F, 0x7F, 0x7F));
                f.drawRect(swatch.adjusted(0, 0, -1, -1));
                f.setPen(Qt::red);
                f.drawLine(QPoint(swatch.left() + 1, swatch.bottom() - 1),
                           QPoint(swatch.right(), swatch.top()));
            } else {
                f.fillRect(swatch, toQColor(m_selected));
                f.setPen(QColor(0xC0, 0xC0, 0xC0));
                f.drawRect(swatch.adjusted(0, 0, -1, -1));
            }
        }
    }
    // The content moves by one pixel while the button is down, except in the ultra-flat look.
    const QPoint at = m_down && !m_ultraFlat ? QPoint(3, 3) : QPoint(2, 2);
    drawGlyph(p, at, face, isEnabled() ? 255 : 80);
}

void TColorBtn::mousePressEvent(QMouseEvent* event) {
    // The base class marks the press as ignored, so accept() has to come after this call.
    QWidget::mousePressEvent(event);
    // Handled here: the press does not go on to the parent.
    event->accept();
    press();
}

void TColorBtn::enterEvent(QEnterEvent*) {
    m_hot = true;
    update();
}

void TColorBtn::leaveEvent(QEvent*) {
    m_hot = false;
    update();
}

// ---- TColorButton -----------------------------------------------------------

TColorButton::TColorButton(QWidget* parent) : QWidget(parent) {
    resize(20, 20);
}

void TColorButton::setColor(TColor colour) {
    m_color = colour;
    update();
}

void TColorButton::setDown(bool down) {
    // Also keeps a press on the swatch that is down already from touching the others.
    if (down == m_down)
        return;
    // Only direct children of the same parent count as a group. The inner calls pass false and so
    // skip this loop, which keeps the recursion to one level.
    if (down && parentWidget())
        for (TColorButton* other :
             parentWidget()->findChildren<TColorButton*>(Qt::FindDirectChildrenOnly))
            if (other != this)
                other->setDown(false);
    m_down = down;
    update();
}

void TColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor parent = parentColour(this);
    if (m_down) {
        p.fillRect(rect(), addToChannels(parent, 20));
        drawRaisedFrame(p, rect(), -20);
    } else if (m_hot) {
        p.fillRect(rect(), addToChannels(parent, 20));
        drawRaisedFrame(p, rect(), 20);
    } else {
        p.fillRect(rect(), parent);
    }
    // Four pixels on each side stay free for the hover and pressed frame: a 20 by 20 button has a
    // 12 by 12 swatch.
    const QRect swatch = rect().adjusted(4, 4, -4, -4);
    p.fillRect(swatch, toQColor(m_color));
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void TColorButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setDown(true);
    // Paints at once, so that the pressed look shows before the receivers of clicked() run,
    // however long they take.
    repaint();
    emit clicked();
}

void TColorButton::enterEvent(QEnterEvent*) {
    m_hot = true;
    update();
}

void TColorButton::leaveEvent(QEvent*) {
    m_hot = false;
    update();
}

} // namespace sc
