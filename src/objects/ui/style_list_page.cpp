// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/style_list_page.h"

#include "common/file_utils.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/list_box.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/translator.h"
#include "common/ui/value_controls.h"
#include "model/media_name.h"
#include "model/object_base.h"
#include "objects/balloon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Runs the popup page that picks an object's style, its colour and, where the target has one, its
// glyph; a balloon also gets its shape and Custom settings. Picks go through a TLStyleTarget or
// straight into the balloon at once, followed by a canvas repaint. A single page exists at a time:
// showFor() frees the previous one, and load() fills the lists from the skin folder with tag at 1
// to silence the handlers. It then applies the selected style as a click would, and clickStyle()
// swaps the panels, rebuilds the colour buttons and refits the popup.
TLFrame* g_page = nullptr;
// Borrowed, not owned. A page reads it in its constructor, so a later change reaches the next page
// and not an open one.
const Translator* g_dictionary = nullptr;

constexpr int kListLeft = 4;
constexpr int kListWidth = 150;
constexpr int kColourSide = 20;
// Sits among the style folders but is no style, so load() takes it out of the list.
const char* const kGlyphsFolder = "glyphs";
const char* const kNoGlyph = "(none)";

// Style, shape and glyph names come from the disk, the object and the code in differing case, so
// they are compared through these.
bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool sameText(const std::string& a, const std::string& b) {
    return sameText(QString::fromStdString(a), QString::fromStdString(b));
}

// The folder entry of a name without regard to case; the name appended
// when nothing matches (the listing then finds nothing).
fs::path subFolder(const fs::path& folder, const std::string& name) {
    if (auto found = resolveMediaName(folder, name))
        return *found;
    return folder / name;
}

// Gives the listing a path that ends in a slash: "skins" becomes "skins/", while "skins/" and an
// empty path stay as they are.
std::string folderText(const fs::path& folder) {
    std::string s = folder.string();
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

// The balloon as the page edits it.
class BalloonTarget final : public TLStyleTarget {
public:
    explicit BalloonTarget(TKBalloon& balloon, fs::path folder)
        : m_balloon(balloon), m_folder(std::move(folder)) {}
    TKBase& object() override { return m_balloon; }
    QString applyAllCaption() const override { return QStringLiteral("Apply to all balloons"); }
    std::string style() const override { return m_balloon.style(); }
    void applyStyle(const std::string& style) override { m_balloon.setStyle(style); }
    TColor color() const override { return m_balloon.color(); }
    void applyColor(TColor colour) override { m_balloon.setColor(colour); }
    // Colours lie under style and then shape, as in "glass/ellipse", with each level looked up
    // without regard to case. The shape is read from the balloon at the time of the call.
    fs::path colourFolder(const std::string& style) const override {
        return subFolder(subFolder(m_folder, style), m_balloon.shape());
    }
    TKBalloon* balloon() override { return &m_balloon; }

private:
    // A reference, so the balloon has to outlive the page that owns this target.
    TKBalloon& m_balloon;
    fs::path m_folder;
};

TColorBtn* customColourButton(QWidget* parent, const char* hint, int x, int y) {
    auto* b = new TColorBtn(parent);
    b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, y, 40, 22);
    return b;
}

TKCheckbox* customCheck(QWidget* parent, const char* caption, int x, int y) {
    auto* c = new TKCheckbox(parent);
    c->setCaption(QString::fromLatin1(caption));
    c->setGeometry(x, y, 140, 20);
    return c;
}

} // namespace

TLFrame::TLFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("LFrame"));

    listBox = new TListBoxEx(this);
    listBox->setGeometry(kListLeft, kListLeft, kListWidth, 4);
    listBox->setDictionary(g_dictionary);
    // Key events arrive at the list itself but mouse events at its viewport, so the filter goes on
    // both.
    listBox->installEventFilter(this);
    listBox->viewport()->installEventFilter(this);

    panel = new QWidget(this);
    panel->setGeometry(0, 0, kListWidth, 40);

    pColor = new QWidget(panel);
    pColor->setGeometry(0, 0, kListWidth, kColorOpenHeight);

    pShape = new QWidget(panel);
    pShape->setGeometry(0, 0, kListWidth, 26);
    btEllipse = new TToolBtn(pShape);
    // The two shape buttons form a group that cannot be left with none pressed by a click, as a
    // balloon has one shape or the other.
    btEllipse->setGrouped(true);
    btEllipse->setAllowAllUp(false);
    btEllipse->setCaption(QStringLiteral("Ellipse"));
    btEllipse->setToolTip(QStringLiteral("Ellipse"));
    btEllipse->setGeometry(1, 2, 70, 22);
    btRectangle = new TToolBtn(pShape);
    btRectangle->setGrouped(true);
    btRectangle->setAllowAllUp(false);
    btRectangle->setCaption(QStringLiteral("Rectangle"));
    btRectangle->setToolTip(QStringLiteral("Rectangle"));
    btRectangle->setGeometry(75, 2, 70, 22);

    pCustom = new QWidget(panel);
    pCustom->setGeometry(0, 0, kListWidth, kCustomOpenHeight);
    pCustom->installEventFilter(this);
    cpCustomBodyColor = customColourButton(pCustom, "Fill Color", 1, 2);
    cpCustomBorderColor = customColourButton(pCustom, "Border color", 46, 2);
    gpCustomBorderWidth = new TGaugePick(pCustom);
    gpCustomBorderWidth->setMin(1);
    gpCustomBorderWidth->setMax(5);
    gpCustomBorderWidth->setPosition(4);
    gpCustomBorderWidth->setGeometry(1, 28, 145, 26);
    ckCustomBevel = customCheck(pCustom, "Bevel", 1, 56);
    ckCustomShadow = customCheck(pCustom, "Drop Shadow", 1, 76);
    ckCustomRoundRect = customCheck(pCustom, "Rounded Corners", 1, 96);

    pApplyAll = new QWidget(panel);
    pApplyAll->setGeometry(0, 0, kListWidth, 24);
    ckApplyAll = new TKCheckbox(pApplyAll);
    ckApplyAll->setCaption(QStringLiteral("Apply to all objects"));
    ckApplyAll->setGeometry(1, 2, kListWidth - 2, 20);

    pGlyph = new QWidget(this);
    // Stays hidden unless load() finds a glyphs folder and the target takes glyphs.
    pGlyph->hide();
    listBoxGlyph = new TListBoxEx(pGlyph);
    listBoxGlyph->setGeometry(0, 0, kListWidth, 4);
    listBoxGlyph->installEventFilter(this);
    listBoxGlyph->viewport()->installEventFilter(this);

    connect(listBox, &QListWidget::itemPressed, this, [this] {
        // The press applies the row under the mouse first and then lets the user drag the popup by
        // the list. windowHandle() is null until the host has a native window.
        onListBoxClick();
        if (m_host && m_host->windowHandle())
            m_host->windowHandle()->startSystemMove();
    });
    connect(listBoxGlyph, &QListWidget::itemPressed, this, [this] {
        onListBoxGlyphClick();
        if (m_host && m_host->windowHandle())
            m_host->windowHandle()->startSystemMove();
    });
    connect(btEllipse, &TToolBtn::clicked, this, &TLFrame::onBtEllipseClick);
    connect(btRectangle, &TToolBtn::clicked, this, &TLFrame::onBtRectangleClick);
    connect(cpCustomBodyColor, &TColorBtn::colorSelected, this,
            &TLFrame::onCustomBodyColorSelected);
    connect(cpCustomBorderColor, &TColorBtn::colorSelected, this,
            &TLFrame::onCustomBorderColorSelected);
    // The position travels by reference, which is valid only during the emit, so the slot has to
    // run directly and never queued.
    connect(gpCustomBorderWidth, &TGaugePick::positionChange, this,
            &TLFrame::onCustomBorderWidthChange, Qt::DirectConnection);
    connect(ckCustomBevel, &TKCheckbox::clicked, this, &TLFrame::onCustomBevelClick);
    connect(ckCustomShadow, &TKCheckbox::clicked, this, &TLFrame::onCustomShadowClick);
    connect(ckCustomRoundRect, &TKCheckbox::clicked, this, &TLFrame::onCustomRoundRectClick);
}

TLFrame::~TLFrame() {
    // The popup may destroy the page on its own. Clearing the pointer here keeps freeInstance()
    // from deleting it a second time.
    if (g_page == this)
        g_page = nullptr;
}

TLFrame* TLFrame::showFor(TPopupWindow& host, TKBalloon& balloon, const std::string& style,
                          const fs::path& skinFolder) {
    return showFor(host, std::make_unique<BalloonTarget>(balloon, skinFolder), style, skinFolder);
}

TLFrame* TLFrame::showFor(TPopupWindow& host, std::unique_ptr<TLStyleTarget> target,
                          const std::string& style, const fs::path& skinFolder) {
    // Comes before the target is tested, so a null target still closes the old page and leaves
    // instance() null.
    freeInstance();
    if (!target)
        return nullptr;
    g_page = new TLFrame();
    g_page->load(host, std::move(target), style, skinFolder);
    return g_page;
}

TLFrame* TLFrame::instance() {
    return g_page;
}

void TLFrame::freeInstance() {
    delete g_page;
    g_page = nullptr;
}

void TLFrame::setDictionary(const Translator* dictionary) {
    g_dictionary = dictionary;
}

bool TLFrame::applyToAll() const {
    return ckApplyAll->checked();
}

QStringList TLFrame::styleNames() const {
    QStringList names;
    for (int i = 0; i < listBox->count(); ++i)
        names << listBox->item(i)->text();
    return names;
}

std::vector<TColor> TLFrame::colourChoices() const {
    std::vector<TColor> colours;
    for (const TColorButton* b : m_colourButtons)
        colours.push_back(b->color());
    return colours;
}

int TLFrame::pressedColour() const {
    // Gives -1 when no button is down, as with the Custom style or a style without colours.
    for (size_t i = 0; i < m_colourButtons.size(); ++i)
        if (m_colourButtons[i]->down())
            return int(i);
    return -1;
}

QString TLFrame::selectedStyle() const {
    // In a list widget the current row and the selected row are separate states, so a current but
    // unselected row counts as no style.
    const QListWidgetItem* item = listBox->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

void TLFrame::load(TPopupWindow& host, std::unique_ptr<TLStyleTarget> target,
                   const std::string& style, const fs::path& skinFolder) {
    // setPosition(), setChecked() and setCurrentRow() below may signal. While tag is 1 the
    // handlers return, so showing the values does not write them back to the object or the
    // settings.
    setTag(1);
    m_host = &host;
    m_target = std::move(target);
    m_skinFolder = skinFolder;
    // Null for a target that is not a balloon; the shape and Custom panels are then hidden further
    // down.
    TKBalloon* balloon = m_target->balloon();

    if (balloon) {
        cpCustomBodyColor->setSelectedColor(balloon->customBodyColor());
        cpCustomBorderColor->setSelectedColor(balloon->customBorderColor());
        gpCustomBorderWidth->setPosition(balloon->customBorderWidth());
        ckCustomBevel->setChecked(balloon->customBevel());
        ckCustomShadow->setChecked(balloon->customShadow());
        ckCustomRoundRect->setChecked(balloon->customRoundedCorners());
        // Rounded corners apply to rectangles alone, so the box is hidden for an ellipse.
        ckCustomRoundRect->setVisible(sameText(balloon->shape(), std::string("rectangle")));
    }
    ckApplyAll->setCaption(m_target->applyAllCaption());

    std::vector<std::string> styles =
        listFolderNames(folderText(skinFolder), FolderListMode::Folders, false);
    // Added by hand as the last row, for balloons only, rather than read from the skin folder.
    if (balloon)
        styles.push_back("custom");
    pGlyph->hide();
    const auto glyphs = std::find(styles.begin(), styles.end(), kGlyphsFolder);
    if (glyphs != styles.end()) {
        // Removed even when the target has no glyph, or it would be offered as a style.
        styles.erase(glyphs);
        if (m_target->hasGlyph()) {
            m_glyphNames = listFolderNames(folderText(subFolder(skinFolder, kGlyphsFolder)),
                                           FolderListMode::Files, false, ".png");
            // The "(none)" entry goes in before the list is filled, so row i of the list and
            // m_glyphNames[i] stay in step; clickGlyph() relies on that.
            m_glyphNames.insert(m_glyphNames.begin(), kNoGlyph);
            listBoxGlyph->clear();
            for (const std::string& name : m_glyphNames) {
                QString shown = QString::fromStdString(name);
                // Only the shown text is cut: "arrow glyph 01" appears as "arrow", while
                // m_glyphNames keeps the full name for the object.
                const int cut = shown.indexOf(QStringLiteral(" glyph "));
                if (cut >= 0)
                    shown.truncate(cut);
                listBoxGlyph->addItem(shown);
            }
            const std::string current = m_target->glyph();
            for (size_t i = 0; i < m_glyphNames.size(); ++i)
                if (sameText(m_glyphNames[i], current))
                    listBoxGlyph->setCurrentRow(int(i));
            // One row height per entry plus 4, so the box grows with the number of glyphs.
            const int h = kRowHeight * int(m_glyphNames.size()) + 4;
            listBoxGlyph->setGeometry(0, 0, kListWidth, h);
            pGlyph->resize(kListWidth, h + 4);
            pGlyph->show();
        }
    }

    listBox->clear();
    for (const std::string& name : styles)
        listBox->addItem(QString::fromStdString(name));
    // Starts with nothing selected, so a style that is missing from the folder leaves no row
    // chosen instead of a wrong one.
    listBox->setCurrentRow(-1);
    listBox->clearSelection();
    for (int i = 0; i < listBox->count(); ++i)
        if (sameText(listBox->item(i)->text(), QString::fromStdString(style)))
            listBox->setCurrentRow(i);
    listBox->setGeometry(kListLeft, kListLeft, kListWidth, kRowHeight * listBox->count() + 4);
    if (!balloon) {
        pShape->hide();
        pCustom->hide();
    }
    restack();
    setTag(0);

    // Apply what is selected as a click would, then fit the popup.
    onListBoxClick();
    sizeHost();
}

void TLFrame::restack() {
    // Panels top-down: colours, shape, Custom settings, apply-to-all.
    int y = 0;
    auto place = [&y](QWidget* w) {
        // isHidden() is true only for a widget that was hidden explicitly. isVisible() would not
        // do, as it is false for the whole page until the popup shows.
        if (w->isHidden())
            return;
        w->move(0, y);
        y += w->height();
    };
    // Each shown panel starts where the one before ended. With the Custom style the colours are
    // hidden, so the shape panel sits at 0 and the Custom panel at 26.
    place(pColor);
    place(pShape);
    place(pCustom);
    place(pApplyAll);
    panel->resize(kListWidth, std::max(y, 1));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added before the gap of 3. A
    // list at 4 with a height of 44 has its bottom at 47 and puts the panel at 51.
    int top = listBox->geometry().bottom() + 1 + 3;
    // Comes to 2 * 4 + 150 = 158, which centres the 150 wide panel at x = 4, in line with the
    // list.
    const int pageWidth = 2 * kListLeft + kListWidth;
    panel->move((pageWidth - panel->width()) / 2, top);
    int bottom = panel->geometry().bottom() + 1;
    if (!pGlyph->isHidden()) {
        pGlyph->move(kListLeft, bottom + 3);
        bottom = pGlyph->geometry().bottom() + 1;
    }
    resize(pageWidth, bottom);
}

void TLFrame::sizeHost() {
    if (m_host)
        m_host->hostPage(this);
}

void TLFrame::repaintCanvas() {
    if (m_target)
        m_target->object().scene().repaintCanvas();
}

// ---- Styles -----------------------------------------------------------------------------------

void TLFrame::onListBoxClick() {
    clickStyle(listBox->currentRow());
}

void TLFrame::clickStyle(int index) {
    if (tag() == 1 || !m_target || index < 0 || index >= listBox->count())
        return;
    if (listBox->currentRow() != index)
        listBox->setCurrentRow(index);
    // Presses and key releases both end up here, often for the row already applied. Stopping now
    // avoids rebuilding the buttons and refitting the popup for nothing.
    if (index == m_lastIndex)
        return;
    const std::string style = listBox->item(index)->text().toStdString();
    // The object keeps its own spelling of the style it already has.
    if (!sameText(m_target->style(), style))
        m_target->applyStyle(style);
    if (TKBalloon* balloon = m_target->balloon()) {
        if (sameText(balloon->shape(), std::string("ellipse")))
            btEllipse->setDown(true);
        if (sameText(balloon->shape(), std::string("rectangle")))
            btRectangle->setDown(true);
        // Custom takes its colours from its own panel, so that panel and the row of colour buttons
        // replace each other. The hidden one also shrinks to a height of 1.
        if (!sameText(style, std::string("custom"))) {
            pColor->resize(kListWidth, kColorOpenHeight);
            pColor->show();
            pCustom->resize(kListWidth, 1);
            pCustom->hide();
            fillColours();
        } else {
            pCustom->resize(kListWidth, kCustomOpenHeight);
            pCustom->show();
            pColor->resize(kListWidth, 1);
            pColor->hide();
            clearColours();
        }
    } else {
        fillColours();
    }
    // Has to follow the showing and hiding above, because hidden panels are skipped, and to come
    // before sizeHost(), which hands the host the page at its new size.
    restack();
    sizeHost();
    m_lastIndex = index;
    update();
    repaintCanvas();
}

// ---- Colours ----------------------------------------------------------------------------------

void TLFrame::clearColours() {
    // Deleted at once, so this must not be called from a colour button's own click; clickColour()
    // leaves the buttons alone.
    for (TColorButton* b : m_colourButtons)
        delete b;
    m_colourButtons.clear();
}

void TLFrame::fillColours() {
    clearColours();
    const QString style = selectedStyle();
    if (style.isEmpty() || sameText(style, QStringLiteral("transparent")))
        return;
    // The listed names are lower case; the folders on disk need not be.
    fs::path folder = m_target->colourFolder(style.toStdString());
    std::error_code ec;
    // Retries the last part of the path without regard to case. If that finds nothing either, the
    // listing comes back empty and no buttons are made.
    if (!fs::is_directory(folder, ec) && folder.has_filename())
        folder = subFolder(folder.parent_path(), folder.filename().string());
    // Read before anything is written, to look for the object's present colour among the new
    // buttons.
    const TColor current = m_target->color();
    for (const std::string& name :
         listFolderNames(folderText(folder), FolderListMode::Folders, false)) {
        TColor colour;
        // A folder whose name is no colour is skipped and leaves no gap, since the position counts
        // the buttons made so far: the third one lies at 1 + 20 * 2 = 41.
        if (!textToColor(name, colour))
            continue;
        auto* b = new TColorButton(pColor);
        b->setColor(colour);
        b->setGeometry(1 + kColourSide * int(m_colourButtons.size()), 4, kColourSide, kColourSide);
        b->show();
        // Taken before push_back(), so it equals the button's place in the vector. It stays right
        // because the buttons are cleared together.
        const size_t index = m_colourButtons.size();
        connect(b, &TColorButton::clicked, this, [this, index] { clickColour(int(index)); });
        m_colourButtons.push_back(b);
    }
    // A colour the new style also offers is kept, and the object is not written to.
    for (TColorButton* b : m_colourButtons)
        if (b->color() == current) {
            b->setDown(true);
            return;
        }
    // Otherwise the first listed colour is pressed and goes into the object. With no buttons at
    // all the object keeps the colour it had.
    if (!m_colourButtons.empty()) {
        m_colourButtons.front()->setDown(true);
        m_target->applyColor(m_colourButtons.front()->color());
    }
}

void TLFrame::clickColour(int index) {
    // Indexes from outside the row of buttons are ignored, -1 from pressedColour() among them.
    if (!m_target || index < 0 || index >= int(m_colourButtons.size()))
        return;
    m_colourButtons[size_t(index)]->setDown(true);
    m_target->applyColor(m_colourButtons[size_t(index)]->color());
    repaintCanvas();
}

// ---- Shape and Custom settings ----------------------------------------------------------------

void TLFrame::onBtEllipseClick() {
    // Null before load() has set the target and for targets other than balloons; the Custom
    // handlers below open with the same test.
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    btEllipse->setDown(true);
    balloon->setShape("ellipse");
    // Hides the box but does not touch the balloon's rounded-corner setting, so it is still there
    // when the shape goes back to a rectangle.
    ckCustomRoundRect->hide();
    repaintCanvas();
}

void TLFrame::onBtRectangleClick() {
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    btRectangle->setDown(true);
    balloon->setShape("rectangle");
    ckCustomRoundRect->show();
    repaintCanvas();
}

void TLFrame::onCustomBodyColorSelected() {
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    const TColor colour = cpCustomBodyColor->selectedColor();
    balloon->setCustomBodyColor(colour);
    // The choice goes to the program settings as well as the balloon, as do the border, bevel,
    // shadow and corner choices below.
    programSettings().setBalloonCustomColour(colour.value());
    repaintCanvas();
}

void TLFrame::onCustomBorderColorSelected() {
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    const TColor colour = cpCustomBorderColor->selectedColor();
    balloon->setCustomBorderColor(colour);
    programSettings().setBalloonCustomBorderColour(colour.value());
    repaintCanvas();
}

// The reference is part of the signal's signature; the handler only reads the position and leaves
// it as the control set it.
void TLFrame::onCustomBorderWidthChange(int& position) {
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    balloon->setCustomBorderWidth(position);
    programSettings().setBalloonCustomBorderWidth(position);
    repaintCanvas();
}

void TLFrame::onCustomBevelClick() {
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    balloon->setCustomBevel(ckCustomBevel->checked());
    programSettings().setBalloonCustomBevel(ckCustomBevel->checked());
    repaintCanvas();
}

void TLFrame::onCustomShadowClick() {
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    balloon->setCustomShadow(ckCustomShadow->checked());
    programSettings().setBalloonCustomShadow(ckCustomShadow->checked());
    repaintCanvas();
}

void TLFrame::onCustomRoundRectClick() {
    TKBalloon* balloon = m_target ? m_target->balloon() : nullptr;
    if (tag() == 1 || !balloon)
        return;
    balloon->setCustomRoundedCorners(ckCustomRoundRect->checked());
    programSettings().setBalloonCustomRoundRect(ckCustomRoundRect->checked());
    repaintCanvas();
}

// ---- Glyphs -----------------------------------------------------------------------------------

void TLFrame::onListBoxGlyphClick() {
    clickGlyph(listBoxGlyph->currentRow());
}

void TLFrame::clickGlyph(int index) {
    // Bounded by the names and not by the list, because the names are what gets indexed below.
    if (tag() == 1 || !m_target || index < 0 || index >= int(m_glyphNames.size()))
        return;
    if (listBoxGlyph->currentRow() != index)
        listBoxGlyph->setCurrentRow(index);
    // Passes the full name and not the shortened text of the row; the first row passes "(none)" as
    // its name.
    m_target->applyGlyph(m_glyphNames[size_t(index)]);
    repaintCanvas();
}

// ---- Mouse and keys ---------------------------------------------------------------------------

bool TLFrame::eventFilter(QObject* watched, QEvent* event) {
    // Children are added to watched panels while the page is being built.
    if (!listBox || !listBoxGlyph)
        return TFrame::eventFilter(watched, event);
    const bool styleList = watched == listBox || watched == listBox->viewport();
    const bool glyphList = watched == listBoxGlyph || watched == listBoxGlyph->viewport();
    // Acts on the release because the list has moved its current row by then, so the arrow keys
    // apply the row they reached.
    if ((styleList || glyphList) && event->type() == QEvent::KeyRelease) {
        if (styleList)
            onListBoxClick();
        else
            onListBoxGlyphClick();
    } else if ((styleList || glyphList) && event->type() == QEvent::MouseButtonDblClick) {
        // A double click chooses and closes the popup (later: closing frees
        // this page).
        if (TPopupWindow* host = m_host)
            QTimer::singleShot(0, host, [host] { emit host->deactivated(); });
        // Swallows the double click, so the list does not handle it as well.
        return true;
    } else if (watched == pCustom && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
               // Not a press on one of its controls that came up unhandled.
               !pCustom->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // A press on the panel's empty area makes sure the selected style is applied and then
        // drags the popup, as a press on the list does.
        onListBoxClick();
        if (m_host && m_host->windowHandle())
            m_host->windowHandle()->startSystemMove();
    }
    return TFrame::eventFilter(watched, event);
}

} // namespace sc
