// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/hotkey_frame.h"

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "common/ui/check_controls.h"
#include "common/ui/control_glyphs.h"
#include "common/ui/value_controls.h"
#include "objects/hotkey.h"
#include "objects/ui/apply_to_all.h"
#include "objects/ui/object_pages.h"

#include <QFont>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

namespace sc {

namespace {

// Edits one hotkey from a property frame: its name, key combination, style and text size. A press
// on the shortcut label runs a modal editor that converts between the 16-bit shortcut value and Qt
// key sequences and hands back a value only on OK. The style popup builds a page on opening that
// writes straight into the hotkey, and on closing the frame copies style and size to other hotkeys
// if the box is checked. Filling the controls is guarded by a tag or a loading flag, so that it
// does not count as an edit.
THotkeyEditForm*& currentEditor() {
    static THotkeyEditForm* form = nullptr;
    return form;
}

// The low byte is the virtual key, and the modifier flags are tested one by one. A key without a
// Qt counterpart gives an empty sequence, so its modifiers are dropped too.
QKeySequence sequenceOf(uint16_t shortcut) {
    const int key = qtKeyOfVirtualKey(uint16_t(shortcut & 0xFF));
    if (key == 0)
        return {};
    Qt::KeyboardModifiers mods;
    if (shortcut & kHotkeyCtrl)
        mods |= Qt::ControlModifier;
    if (shortcut & kHotkeyShift)
        mods |= Qt::ShiftModifier;
    if (shortcut & kHotkeyAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

} // namespace

// ---- Shortcut editor --------------------------------------------------------------------------

THotkeyEditForm::THotkeyEditForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("HotkeyEditForm"));
    setWindowTitle(QStringLiteral("Edit Hotkey"));
    resize(193, 29);
    edShortcut = new QKeySequenceEdit(this);
    edShortcut->setObjectName(QStringLiteral("edShortcut"));
    edShortcut->setGeometry(4, 5, 121, 19);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(128, 4, 30, 21);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(160, 4, 30, 21);
    // This starting value has neither Ctrl nor Alt, so shortcut() would report 0 for it. execute()
    // replaces it with the caller's shortcut before the dialog is shown.
    setShortcut('A');
    connect(edShortcut, &QKeySequenceEdit::editingFinished, this, &THotkeyEditForm::keepFirstKey);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

THotkeyEditForm* THotkeyEditForm::current() {
    return currentEditor();
}

void THotkeyEditForm::setShortcut(uint16_t shortcut) {
    edShortcut->setKeySequence(sequenceOf(shortcut));
}

// QKeySequenceEdit can record several combinations in a row, but a hotkey holds one: Ctrl+K,
// Ctrl+C is cut to Ctrl+K. Setting the sequence from code does not emit editingFinished, so this
// does not call itself again.
void THotkeyEditForm::keepFirstKey() {
    const QKeySequence seq = edShortcut->keySequence();
    if (seq.count() > 1)
        edShortcut->setKeySequence(QKeySequence(seq[0]));
}

// Reads the first combination only, so the result does not depend on keepFirstKey() having run
// before OK is pressed. Ctrl+Shift+F1 gives the virtual key of F1 with the Ctrl and Shift flags,
// while Shift+F1 gives 0.
uint16_t THotkeyEditForm::shortcut() const {
    const QKeySequence seq = edShortcut->keySequence();
    if (seq.isEmpty())
        return 0;
    const QKeyCombination c = seq[0];
    const uint16_t vk = virtualKeyOfQtKey(c.key());
    const Qt::KeyboardModifiers mods = c.keyboardModifiers();
    // A plain key or Shift alone would be typed text, not a shortcut.
    if (vk == 0 || !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        return 0;
    uint16_t shortcut = vk;
    if (mods & Qt::ControlModifier)
        shortcut |= kHotkeyCtrl;
    if (mods & Qt::ShiftModifier)
        shortcut |= kHotkeyShift;
    if (mods & Qt::AltModifier)
        shortcut |= kHotkeyAlt;
    return shortcut;
}

// Blocks in a modal loop until the dialog closes. The caller's shortcut is written only for OK
// with a usable combination; OK on an empty or refused one returns false and leaves it as it was,
// just like Cancel. A null label is allowed and leaves the placement to the window system.
bool THotkeyEditForm::execute(QWidget* label, uint16_t& shortcut) {
    THotkeyEditForm form(label ? label->window() : nullptr);
    form.setShortcut(shortcut);
    if (label) {
        const QPoint at = label->mapToGlobal(QPoint(0, label->height() / 2));
        // Puts the edit field over the label and centres the dialog on its height. The field sits
        // at x 4 in the dialog, so the dialog starts 7 pixels left of the label and the field 3
        // pixels left of it. With a label 16 high and a dialog 29 high, the top is 8 - 14, or 6
        // pixels above the label.
        form.move(at.x() - 3 - form.edShortcut->x(), at.y() - form.height() / 2);
    }
    currentEditor() = &form;
    const bool ok = form.exec() == QDialog::Accepted;
    // The form lives on this function's stack, so the shared pointer must be cleared before the
    // function returns, or current() would hand out a dead object.
    currentEditor() = nullptr;
    const uint16_t edited = form.shortcut();
    if (!ok || edited == 0)
        return false;
    shortcut = edited;
    return true;
}

// ---- Style page -------------------------------------------------------------------------------

THotkeyStyleFrame::THotkeyStyleFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("HotkeyStyleFrame"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kWidth, kHeight);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setGeometry(4, 4, kWidth - 8, 90);
    gpSize = new TGaugePick(this);
    gpSize->setObjectName(QStringLiteral("gpSize"));
    gpSize->setPrefix(QStringLiteral("Size"));
    gpSize->setMin(8);
    gpSize->setMax(30);
    gpSize->setPosition(15);
    gpSize->setGeometry(4, 98, kWidth - 8, 30);
    ckApplyToAll = new TKCheckbox(this);
    ckApplyToAll->setObjectName(QStringLiteral("ckApplyToAll"));
    ckApplyToAll->setCaption(QStringLiteral("Apply to all hotkeys"));
    ckApplyToAll->setGeometry(4, 140, kWidth - 8, 20);
    connect(ListBox, &QListWidget::currentRowChanged, this, &THotkeyStyleFrame::styleClicked);
    // The signal passes its value by reference, so the handler has to run inside the emit, while
    // that variable still exists.
    connect(
        gpSize, &TGaugePick::positionChange, this, [this](int& v) { sizeChanged(v); },
        Qt::DirectConnection);
}

THotkeyStyleFrame* THotkeyStyleFrame::showInPopup(TPopupWindow& host, TKHotkey& hotkey) {
    auto* page = new THotkeyStyleFrame();
    // While the tag is 1, styleClicked() and sizeChanged() return at once. Without it, selecting
    // the current row and setting the gauge below would be taken for user edits.
    page->setTag(1);
    page->m_hotkey = &hotkey;
    const std::string folder = hotkey.scene().context().folders().hotkeysFolder;
    const std::string current = lowerAscii(hotkey.style());
    for (const std::string& name : TKHotkey::styleNames(folder)) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), page->ListBox);
        item->setSizeHint(QSize(0, 18));
        // Listed names are compared as they come with the lower-cased style of the hotkey. When
        // none is equal, no row is selected here.
        if (name == current)
            page->ListBox->setCurrentItem(item);
    }
    page->gpSize->setPosition(hotkey.fontSize());
    host.hostPage(page);
    // The tag must be back at 0 before the next call, which would otherwise return early and store
    // nothing.
    page->setTag(0);
    // The value shown on opening is the last used size too.
    page->sizeChanged(page->gpSize->position());
    return page;
}

bool THotkeyStyleFrame::applyToAll() const {
    return ckApplyToAll->checked();
}

// A row of -1 means that the list has no current row, and item() would then return null. A chosen
// style goes both into this hotkey and into the program settings.
void THotkeyStyleFrame::styleClicked(int row) {
    if (tag() == 1 || !m_hotkey || row < 0)
        return;
    const std::string name = ListBox->item(row)->text().toStdString();
    m_hotkey->setStyle(name);
    m_hotkey->scene().repaintCanvas();
    programSettings().setHotkeyStyle(name);
    markObjectProjectModified(*m_hotkey);
}

// Does not mark the project as modified, unlike styleClicked(), because showInPopup() also calls
// it just to show the page. The property frame marks the project when the popup closes.
void THotkeyStyleFrame::sizeChanged(int value) {
    if (tag() == 1 || !m_hotkey)
        return;
    m_hotkey->setFontSize(value);
    m_hotkey->scene().repaintCanvas();
    programSettings().setHotkeySize(value);
}

// ---- Shortcut label ---------------------------------------------------------------------------

THotkeyLabel::THotkeyLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setText(QStringLiteral("CTRL + F1"));
}

void THotkeyLabel::enterEvent(QEnterEvent* event) {
    setStyleSheet(QStringLiteral("color: #800000;"));
    QLabel::enterEvent(event);
}

void THotkeyLabel::leaveEvent(QEvent* event) {
    setStyleSheet(QStringLiteral("color: black;"));
    QLabel::leaveEvent(event);
}

void THotkeyLabel::mousePressEvent(QMouseEvent* event) {
    // The frame answers this signal by running the modal editor, so the base class sees the press
    // only after that dialog has closed.
    if (event->button() == Qt::LeftButton)
        emit pressed();
    QLabel::mousePressEvent(event);
}

// ---- Property frame ---------------------------------------------------------------------------

THotkeyFrame::THotkeyFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HotkeyFrame"));
    resize(kWidth, kHeight);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setText(QStringLiteral("Hotkey 1"));
    edName->setGeometry(6, 4, 110, 22);
    // The popup gets a function rather than a pointer, so it finds the hotkey set last by
    // setHotkey(), which may be null.
    pfPosition = makePositionPopup(
        this, 120, 3, [this]() -> TKBase* { return m_hotkey; }, [this] { markModified(); });
    pfPosition->setObjectName(QStringLiteral("pfPosition"));
    lbShortcut = new THotkeyLabel(this);
    lbShortcut->setObjectName(QStringLiteral("lbShortcut"));
    lbShortcut->setGeometry(192, 7, 70, 16);
    pfStyle = new TPopupForm(this);
    pfStyle->setObjectName(QStringLiteral("pfStyle"));
    pfStyle->setToolTip(QStringLiteral("Style"));
    pfStyle->setCaption(QStringLiteral("Simple"));
    pfStyle->setGeometry(264, 3, 62, 24);
    for (TPopupForm* popup : {pfPosition, pfStyle})
        popup->setRightGlyph(controlGlyph(ControlGlyph::DropDownArrow));

    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_loading || !m_hotkey)
            return;
        m_hotkey->setName(text.toStdString());
        emit timelineRefreshRequested();
        markModified();
    });
    connect(lbShortcut, &THotkeyLabel::pressed, this, &THotkeyFrame::editShortcut);
    connect(pfStyle, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (!m_hotkey || !popup)
            return;
        // A page left from an earlier opening is freed first. The QPointer is null if that page is
        // already gone, and deleting null does nothing.
        delete m_stylePage.data();
        m_stylePage = THotkeyStyleFrame::showInPopup(*popup, *m_hotkey);
    });
    connect(pfStyle, &TPopupForm::formPopupDeactivate, this, [this] {
        THotkeyStyleFrame* page = m_stylePage.data();
        if (!m_hotkey || !page)
            return;
        // The order matters here: the caption and the apply-to-all box are read while the page
        // still exists, and the page is released afterwards. deleteLater() postpones the deletion
        // to the event loop, so the page outlives the signal being handled.
        pfStyle->setCaption(QString::fromStdString(m_hotkey->style()));
        if (page->applyToAll()) {
            applyStyleToAll(*m_hotkey);
            notifyStaleThumbnails(*m_hotkey);
            emit thumbnailsChanged();
        }
        page->deleteLater();
        m_stylePage = nullptr;
        markModified();
    });
}

THotkeyFrame::~THotkeyFrame() {
    delete m_stylePage.data();
}

// Deletes the panel's direct child widgets at once, so pointers to a former frame are dead after
// this call. The panel owns the new frame; with a null panel the caller does.
THotkeyFrame* THotkeyFrame::createFor(QWidget* panel, TKHotkey& hotkey) {
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new THotkeyFrame(panel);
    frame->setHotkey(&hotkey);
    frame->show();
    return frame;
}

// Setting the name fires textChanged, and m_loading keeps that from marking the project as
// modified just because another hotkey was selected. Null disables the frame and leaves the former
// texts standing.
void THotkeyFrame::setHotkey(TKHotkey* hotkey) {
    m_loading = true;
    m_hotkey = hotkey;
    setEnabled(hotkey != nullptr);
    if (hotkey) {
        edName->setText(QString::fromStdString(hotkey->name()));
        pfStyle->setCaption(QString::fromStdString(hotkey->style()));
        lbShortcut->setText(QString::fromStdString(hotkey->shortcutCaption()));
    }
    m_loading = false;
}

void THotkeyFrame::markModified() {
    if (!m_hotkey)
        return;
    markObjectProjectModified(*m_hotkey);
    emit projectModified();
}

void THotkeyFrame::editShortcut() {
    if (!m_hotkey)
        return;
    // The editor works on a local copy, so a cancelled edit leaves the hotkey untouched.
    uint16_t shortcut = m_hotkey->shortcut();
    if (!THotkeyEditForm::execute(lbShortcut, shortcut))
        return;
    m_hotkey->setShortcut(shortcut);
    lbShortcut->setText(QString::fromStdString(m_hotkey->shortcutCaption()));
    m_hotkey->loadStyle();
    m_hotkey->scene().repaintCanvas();
    markModified();
}

bool THotkeyFrame::applyStyleToAll(TKHotkey& source) {
    const std::string style = source.style();
    const int32_t size = source.fontSize();
    return applyToAllOfKind<TKHotkey>(source, QStringLiteral("Apply to all hotkeys"),
                                      [&](TKHotkey& hotkey) {
                                          // Hotkeys that have an event owner are skipped and
                                          // reported as unchanged.
                                          if (hotkey.eventOwner())
                                              return false;
                                          // Each value is set only where it differs, and the
                                          // result says whether this hotkey was altered. With
                                          // equal styles and sizes 15 and 12, only the size is set
                                          // and the result is true; with both equal it is false.
                                          bool changed = false;
                                          if (hotkey.style() != style) {
                                              hotkey.setStyle(style);
                                              changed = true;
                                          }
                                          if (hotkey.fontSize() != size) {
                                              hotkey.setFontSize(size);
                                              changed = true;
                                          }
                                          return changed;
                                      });
}

} // namespace sc
