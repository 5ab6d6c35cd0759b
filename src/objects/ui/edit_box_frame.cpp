// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/edit_box_frame.h"

#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/tool_buttons.h"
#include "model/slide.h"
#include "objects/edit_box.h"
#include "objects/ui/style_list_page.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Edits a text entry box through a property frame and two popups. TEditFrame opens the shared
// style page, which acts on the box through EditTarget, and the TEFrame page held in this pointer,
// which edits the accepted answers, options, key and font. Both popups write to the box while they
// are open; closing them repaints the canvas and marks the project modified. The answer list on
// screen is a working copy: rowsEdited checks it, stores it in the box and refills it from there.
TEFrame* g_page = nullptr;

// The style page acting on an edit box: style and colour.
class EditTarget : public TLStyleTarget {
public:
    // Keeps a reference, so the target must not outlive the edit box; the destructor of TEditFrame
    // frees a style page that still points to its box.
    explicit EditTarget(TKEdit& edit) : m_edit(edit) {}
    TKBase& object() override { return m_edit; }
    QString applyAllCaption() const override { return QStringLiteral("Apply to all edits"); }
    std::string style() const override { return m_edit.style(); }
    void applyStyle(const std::string& style) override { m_edit.setStyle(style); }
    TColor color() const override { return m_edit.color(); }
    void applyColor(TColor colour) override { m_edit.setColor(colour); }
    // The colour variants of a style lie in a folder named after it, so "Simple" leads to the
    // folder Simple inside the edits folder.
    fs::path colourFolder(const std::string& style) const override {
        return fs::path(ucommon().editsFolder) / style;
    }

private:
    TKEdit& m_edit;
};

// The tool pictures of the page: a plus, a minus and a letter A.
QImage toolGlyph(int kind) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(50, 50, 50), 2));
    // Kind 2 is the letter and returns early. The others share the horizontal stroke, which alone
    // is the minus; kind 0 adds the vertical one to make a plus.
    if (kind == 2) {
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
        return image;
    }
    p.drawLine(3, 8, 13, 8);
    if (kind == 0)
        p.drawLine(8, 3, 8, 13);
    return image;
}

TToolBtn* toolButton(QWidget* parent, const char* name, const QString& hint, int glyph, int x) {
    auto* b = new TToolBtn(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setGlyph(toolGlyph(glyph));
    b->setGeometry(x, 4, 24, 24);
    return b;
}

TKCheckbox* checkBox(QWidget* parent, const char* name, const QString& caption, int y) {
    auto* c = new TKCheckbox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setCaption(caption);
    c->setGeometry(6, y, 160, 18);
    return c;
}

} // namespace

// ---- Accepted answers -------------------------------------------------------------------------

TEFrame::TEFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("EFrame"));
    resize(kWidth, kHeight);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    btAdd = toolButton(this, "btAdd", tr("Add"), 0, 4);
    btRemove = toolButton(this, "btRemove", tr("Remove"), 1, 30);
    btFont = toolButton(this, "btFont", tr("Font"), 2, 56);
    connect(btAdd, &TToolBtn::clicked, this, &TEFrame::addRow);
    connect(btRemove, &TToolBtn::clicked, this, &TEFrame::removeRow);
    connect(btFont, &TToolBtn::clicked, this, &TEFrame::chooseFont);

    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setToolTip(tr("Double click to edit"));
    ListBox->setGeometry(4, 32, kWidth - 8, 86);
    ListBox->setEditTriggers(QAbstractItemView::DoubleClicked);
    // The call is queued so that the view can finish closing its editor first. rowsEdited ends in
    // fill, which deletes the items, among them the one being edited.
    connect(
        ListBox->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
        [this] { rowsEdited(); }, Qt::QueuedConnection);

    lbProblem = new QLabel(this);
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    lbProblem->setGeometry(4, 119, kWidth - 8, 16);
    lbProblem->setStyleSheet(QStringLiteral("color: #C00000"));

    ckpassword = checkBox(this, "ckpassword", tr("Password"), 136);
    ckcasesensitive = checkBox(this, "ckcasesensitive", tr("Case Sensitive"), 155);
    ckRealTime = checkBox(this, "ckRealTime", tr("Check as you type"), 174);
    // The check boxes, the key and the font write to the box without marking the project; that
    // happens when the popup closes.
    connect(ckpassword, &TKCheckbox::clicked, this, [this] {
        if (m_edit && tag() != 1)
            m_edit->setPassword(ckpassword->checked());
    });
    connect(ckcasesensitive, &TKCheckbox::clicked, this, [this] {
        if (m_edit && tag() != 1)
            m_edit->setCaseSensitive(ckcasesensitive->checked());
    });
    connect(ckRealTime, &TKCheckbox::clicked, this, [this] {
        if (m_edit && tag() != 1)
            m_edit->setCheckAsYouType(ckRealTime->checked());
    });

    auto* keyLabel = new QLabel(tr("Shortcut Key"), this);
    keyLabel->setGeometry(6, 197, 80, 20);
    cbKey = new QComboBox(this);
    cbKey->setObjectName(QStringLiteral("cbKey"));
    cbKey->addItems({tr("Enter"), tr("Tab")});
    cbKey->setGeometry(90, 196, 78, 22);
    // Connected after the items are added, because adding the first one changes the index. A
    // negative index means no selection and leaves the key alone.
    connect(cbKey, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_edit && tag() != 1 && index >= 0)
            m_edit->setKey(index == 1 ? TKEdit::kKeyTab : TKEdit::kKeyEnter);
    });
}

TEFrame* TEFrame::showInPopup(TPopupWindow& host, TKEdit& edit) {
    freeInstance();
    g_page = new TEFrame();
    TEFrame& page = *g_page;
    // The tag is 1 while the controls are filled. setCurrentIndex emits currentIndexChanged, and
    // the handler would otherwise write the key back to the box.
    page.setTag(1);
    page.m_edit = &edit;
    host.hostPage(&page);
    page.fill();
    page.ckpassword->setChecked(edit.password());
    page.ckcasesensitive->setChecked(edit.caseSensitive());
    page.ckRealTime->setChecked(edit.checkAsYouType());
    // A key that is neither Enter nor Tab shows an empty choice and stays stored until the user
    // picks one.
    page.cbKey->setCurrentIndex(edit.key() == TKEdit::kKeyEnter ? 0
                                : edit.key() == TKEdit::kKeyTab ? 1
                                                                : -1);
    if (page.ListBox->count() > 0)
        page.ListBox->setCurrentRow(0);
    page.setTag(0);
    return g_page;
}

TEFrame* TEFrame::instance() {
    return g_page;
}

void TEFrame::freeInstance() {
    delete g_page;
    g_page = nullptr;
}

// Rebuilds the list from the box, so rows that were not stored disappear and the selection is
// lost. Items can't be edited by default, so the flag is set on each. Remove needs at least two
// rows, the same limit as in removeRow.
void TEFrame::fill() {
    ListBox->clear();
    if (m_edit)
        for (const std::string& answer : m_edit->answers()) {
            auto* item = new QListWidgetItem(QString::fromStdString(answer), ListBox);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    btRemove->setEnabled(ListBox->count() >= 2);
}

QStringList TEFrame::rows() const {
    QStringList out;
    for (int i = 0; i < ListBox->count(); ++i)
        out << ListBox->item(i)->text();
    return out;
}

// The new row exists on screen only. Closing its editor runs rowsEdited, which stores the text, or
// drops the row if it was left blank.
void TEFrame::addRow() {
    auto* item = new QListWidgetItem(QString(), ListBox);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ListBox->setCurrentItem(item);
    ListBox->editItem(item);
}

void TEFrame::removeRow() {
    if (!m_edit || ListBox->count() < 2)
        return;
    const QList<QListWidgetItem*> selected = ListBox->selectedItems();
    if (selected.isEmpty())
        return;
    // Deleting a list item also takes it out of the list, so rowsEdited then reads the remaining
    // rows.
    delete selected.first();
    rowsEdited();
}

// Stores the rows as a whole. One refused answer stops the loop before anything is stored, and
// fill puts back the last stored list while the message stays until a later edit is accepted.
// Blank rows are skipped: "yes", "" and "no" are stored as "yes" and "no".
void TEFrame::rowsEdited() {
    if (!m_edit)
        return;
    std::vector<std::string> answers;
    for (const QString& row : rows()) {
        const std::string answer = row.toStdString();
        if (const std::string problem = TKEdit::answerProblem(answer); !problem.empty()) {
            lbProblem->setText(QString::fromStdString(problem));
            fill();
            return;
        }
        if (!answer.empty())
            answers.push_back(answer);
    }
    lbProblem->clear();
    // No rows at all would leave an answer the viewer can never give.
    m_edit->setAnswers(answers);
    // The list is read back from the box, so it shows what was really stored.
    fill();
    m_edit->scene().repaintCanvas();
    emit answersChanged();
}

void TEFrame::chooseFont() {
    if (!m_edit)
        return;
    const TKEditFont current = m_edit->font();
    QFont initial(QString::fromStdString(current.name));
    // QFont accepts sizes above zero only, and pointSize gives -1 for a font measured in pixels,
    // so both directions are held at 1 or more.
    initial.setPointSize(std::max(1, current.size));
    initial.setBold(current.bold);
    initial.setItalic(current.italic);
    bool ok = false;
    // The popup stays open while the dialog has the focus.
    QPointer<TEFrame> self(this);
    setTag(1);
    const QFont chosen = QFontDialog::getFont(&ok, initial, this, tr("Font"));
    // The dialog runs its own event loop, in which this page can be deleted. The guarded pointer
    // is then null and no member may be touched, so it is tested before m_edit.
    if (!self || !m_edit)
        return;
    setTag(0);
    if (!ok)
        return;
    // Starts from the old font, so fields that the dialog doesn't set keep their values.
    TKEditFont font = current;
    font.name = chosen.family().toStdString();
    font.size = std::max(1, chosen.pointSize());
    font.bold = chosen.bold();
    font.italic = chosen.italic();
    m_edit->setFont(font);
    m_edit->scene().repaintCanvas();
}

// ---- Property frame ---------------------------------------------------------------------------

TEditFrame::TEditFrame(QWidget* parent) : TInteractiveFrame("EditFrame", 362, parent) {
    edName->setText(QStringLiteral("Edit Zone 1"));

    pfStyle = new TPopupForm(this);
    pfStyle->setObjectName(QStringLiteral("pfStyle"));
    pfStyle->setToolTip(tr("Style"));
    pfStyle->setCaption(tr("Simple"));
    pfStyle->setGeometry(202, 3, 90, 24);
    connect(pfStyle, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        // The page takes ownership of the target, and the target refers to the box that is current
        // at this moment.
        if (m_edit && popup)
            TLFrame::showFor(*popup, std::make_unique<EditTarget>(*m_edit), m_edit->style(),
                             fs::path(ucommon().editsFolder));
    });
    connect(pfStyle, &TPopupForm::formPopupDeactivate, this,
            [this](TPopupWindow*) { styleClosed(); });

    pfEntries = new TPopupForm(this);
    pfEntries->setObjectName(QStringLiteral("pfEntries"));
    pfEntries->setToolTip(tr("Correct Entries"));
    pfEntries->setCaption(tr("Entries"));
    pfEntries->setGeometry(296, 3, 60, 24);
    connect(pfEntries, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (!m_edit || !popup)
            return;
        TEFrame* page = TEFrame::showInPopup(*popup, *m_edit);
        // showInPopup makes a new page each time, so this connection doesn't pile up over repeated
        // openings; it ends with the page.
        connect(page, &TEFrame::answersChanged, this, [this] {
            emit timelineRefreshRequested();
            markModified();
        });
    });
    connect(pfEntries, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        TEFrame::freeInstance();
        if (m_edit) {
            m_edit->scene().repaintCanvas();
            markModified();
        }
    });
}

// Both popup pages are shared single instances, so each is freed only if it works on this frame's
// box. The style page may belong to another kind of object, hence the comparison through its
// target.
TEditFrame::~TEditFrame() {
    if (TLFrame::instance() && m_edit && &TLFrame::instance()->target()->object() == m_edit)
        TLFrame::freeInstance();
    if (TEFrame::instance() && TEFrame::instance()->edit() == m_edit)
        TEFrame::freeInstance();
}

TEditFrame* TEditFrame::createFor(QWidget* panel, TKEdit& edit) {
    // The panel is emptied first so that it holds one frame at a time. Direct children are enough,
    // since their own children are deleted with them.
    if (panel)
        qDeleteAll(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* frame = new TEditFrame(panel);
    frame->setEdit(&edit);
    frame->show();
    return frame;
}

TKBase* TEditFrame::object() const {
    return m_edit;
}

// The box is set before loadCommon, which reaches it through object(), and m_loading is cleared
// before the event page is brought up to date.
void TEditFrame::setEdit(TKEdit* edit) {
    m_loading = true;
    m_edit = edit;
    loadCommon();
    if (edit)
        pfStyle->setCaption(QString::fromStdString(edit->style()));
    m_loading = false;
    updateEventPage();
}

// The style page has already changed the box, so closing it just passes the result on: to the
// button caption, the program defaults and, on request, the other edit boxes.
void TEditFrame::styleClosed() {
    TLFrame* page = TLFrame::instance();
    if (!m_edit || !page)
        return;
    pfStyle->setCaption(QString::fromStdString(m_edit->style()));
    TProgramSettings& settings = programSettings();
    // The style becomes the default for later boxes only with this option on; the colour is stored
    // either way.
    if (settings.rememberLastStyle())
        settings.setEditBoxStyle(m_edit->style());
    settings.setEditBoxColour(m_edit->color().value());
    // Read before the page is freed, as the tick box goes with it.
    const bool all = page->applyToAll();
    TLFrame::freeInstance();
    if (all) {
        const TKEdit& source = *m_edit;
        applyToProjectObjects(*m_edit, tr("Apply to all edits"), [&](TKBase& object) {
            auto* other = dynamic_cast<TKEdit*>(&object);
            // The source already has the new look, so it is skipped along with objects that aren't
            // edit boxes.
            if (!other || other == &source)
                return false;
            bool changed = false;
            if (other->style() != source.style()) {
                other->setStyle(source.style());
                changed = true;
            }
            // Compared after the style is set, so the copy ends with the source's colour even if
            // the style brought its own.
            if (other->color() != source.color()) {
                other->setColor(source.color());
                changed = true;
            }
            // Tells whether this box was altered: one that already had both values gives false,
            // one with just a different colour gives true.
            return changed;
        });
        emit thumbnailsChanged();
    }
    m_edit->scene().repaintCanvas();
    markModified();
}

} // namespace sc
