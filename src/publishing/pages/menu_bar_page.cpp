// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/pages/menu_bar_page.h"

#include "common/common_unit.h"
#include "common/text_utils.h"
#include "model/action_labels.h"
#include "model/click_action.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Edits a menu of two levels, menus and their items, together with the action each entry performs.
// loadMenu turns a document into tree nodes, which keep the action and its two parameters as item
// data, and document() turns the nodes back. The panel beside the tree shows the node m_current
// points to, and what is changed there reaches the node only through storeInto. That therefore has
// to run before another node is shown, before a node is moved and before the document is taken.
// m_current is set to null first wherever the panel must not be stored into a node that is going
// away.
constexpr int kActionRole = Qt::UserRole;
// What the two parameters mean depends on the action: scene number and mark for a scene, address
// and window index for a URL, file and close flag for a program. Movie, e-mail and script use the
// first one only.
constexpr int kParamARole = Qt::UserRole + 1;
constexpr int kParamBRole = Qt::UserRole + 2;
// These two share one number range with the ids of a scene's own marks, so one stored value can
// name any of the three.
constexpr int kBeginning = TKClickAction::kSceneStartMark;
constexpr int kEnd = TKClickAction::kSceneEndMark;

// The position is the action number kept in the entry, and also the index of the combo box row and
// of the parameter sheet. A change of order has to be made in all of these and in TKMenuAction.
const char* const kActionNames[kMenuActionCount] = {
    "None",    "Go To Scene", "Go To Movie", "Go To URL",
    "Run EXE", "Send E-Mail", "Close Movie", "Execute JavaScript"};

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

int actionOf(const QTreeWidgetItem* node) {
    return node->data(0, kActionRole).toInt();
}

// Builds the one node without the entry's own items; loadMenu attaches those as children.
QTreeWidgetItem* makeNode(const TKMenuEntry& e) {
    auto* node = new QTreeWidgetItem({text(e.name)});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setData(0, kActionRole, int(parseStoredInt(trimBlanks(e.action), 0)));
    node->setData(0, kParamARole, text(e.paramA));
    node->setData(0, kParamBRole, text(e.paramB));
    return node;
}

// The reverse of makeNode. It reads what is stored in the node, so panel changes have to go
// through storeInto first, and the items are left empty for document() to fill.
TKMenuEntry entryOf(const QTreeWidgetItem* node) {
    TKMenuEntry e;
    e.name = node->text(0).toStdString();
    e.action = std::to_string(actionOf(node));
    e.paramA = node->data(0, kParamARole).toString().toStdString();
    e.paramB = node->data(0, kParamBRole).toString().toStdString();
    return e;
}

// Remembers the editor of a node's text, so that an edit still open when
// the menu bar is taken (the popup closed meanwhile) is kept.
class NodeTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_editor = editor;
        return editor;
    }
    // The pointer is cleared before the signals go out, so a second call finds nothing to commit.
    // commitData has to come before closeEditor, which ends the edit and would lose the typed
    // text.
    void finishEditing() {
        if (QWidget* editor = m_editor) {
            m_editor = nullptr;
            emit commitData(editor);
            emit closeEditor(editor);
        }
    }

private:
    // createEditor is const, hence mutable. The pointer turns null by itself when the view deletes
    // the editor, so an edit that has ended normally is not committed again.
    mutable QPointer<QWidget> m_editor;
};

// Reads the flag both as a word and as a number: "True" and "1" are true, while "0", "False" and
// an empty text are false.
bool booleanText(const QString& t) {
    bool isNumber = false;
    const int n = t.trimmed().toInt(&isNumber);
    return isNumber ? n != 0 : t.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The nearest TFrame above the editor is marked for as long as the dialog runs and then gets its
// former tag back, so a tag that was already set survives. The dialog function has to return a
// value. Because the return type is deduced, this definition must stand before its first use.
template <class F> auto TMenuBarEditor::holdingPopup(F dialog) {
    // The page's popup must stay open while one of its dialogs has the focus.
    TFrame* page = nullptr;
    for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<TFrame*>(w);
    const int was = page ? page->tag() : 0;
    if (page)
        page->setTag(1);
    auto result = dialog();
    if (page)
        page->setTag(was);
    return result;
}

TMenuBarEditor::TMenuBarEditor(QWidget* parent, TKProject& project)
    : QWidget(parent), m_project(project) {
    setObjectName(QStringLiteral("MenuBarEditor"));
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    row->addLayout(left, 1);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setToolTip(tr("Double-click to edit"));
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // document() casts the tree's delegate to this type, so no other kind may be set.
    m_tree->setItemDelegate(new NodeTextDelegate(m_tree));
    // The selected node on the program's selection blue with white text.
    m_tree->setStyleSheet(QStringLiteral("QTreeView::item { color: black; }"
                                         "QTreeView::item:selected { background: #336BCA;"
                                         " color: white; }"));
    // The hint lies inside the tree's viewport, in a layout of its own, and updateControls shows
    // it only while the tree is empty.
    m_empty =
        new QLabel(tr("no menu items") + QLatin1Char('\n') + tr("press + button to add menu items"),
                   m_tree->viewport());
    m_empty->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(m_tree->viewport()))->addWidget(m_empty);
    left->addWidget(m_tree, 1);

    auto* buttons = new QHBoxLayout;
    left->addLayout(buttons);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("btMenuAdd"));
    add->setText(tr("Add"));
    add->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(add);
    addMenu->setObjectName(QStringLiteral("ppmAdd"));
    m_addMenu = addMenu->addAction(tr("Menu item"), this, &TMenuBarEditor::addMenu);
    m_addSub = addMenu->addAction(tr("Sub menu item"), this, &TMenuBarEditor::addSubMenu);
    add->setMenu(addMenu);
    m_remove = new QPushButton(tr("Remove"), this);
    m_remove->setObjectName(QStringLiteral("btMenuRemove"));
    m_up = new QPushButton(tr("Up"), this);
    m_up->setObjectName(QStringLiteral("btMenuMoveUp"));
    m_down = new QPushButton(tr("Down"), this);
    m_down->setObjectName(QStringLiteral("btMenuMoveDown"));
    auto* io = new QToolButton(this);
    io->setObjectName(QStringLiteral("btMenuImportExport"));
    io->setText(tr("Import/Export"));
    io->setPopupMode(QToolButton::InstantPopup);
    auto* ioMenu = new QMenu(io);
    ioMenu->setObjectName(QStringLiteral("ppmImportExport"));
    ioMenu->addAction(tr("Import"), this, [this] { importExport(true); });
    ioMenu->addAction(tr("Export"), this, [this] { importExport(false); });
    io->setMenu(ioMenu);
    m_customize = new TPopupForm(this);
    m_customize->setObjectName(QStringLiteral("pfMenuCustom"));
    m_customize->setCaption(tr("Customize"));
    m_customize->setFixedSize(90, 22);
    for (QWidget* w : std::initializer_list<QWidget*>{add, m_remove, m_up, m_down})
        buttons->addWidget(w);
    auto* more = new QHBoxLayout;
    left->addLayout(more);
    more->addWidget(io);
    more->addWidget(m_customize);
    more->addStretch(1);
    auto* context = new QMenu(m_tree);
    context->setObjectName(QStringLiteral("ppmTreeView"));
    m_edit = context->addAction(tr("Edit"), this, [this] {
        if (m_tree->currentItem())
            m_tree->editItem(m_tree->currentItem());
    });

    // The action panel: the action and one sheet of parameters per action.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pMenuAction"));
    m_panel->setFixedWidth(260);
    row->addWidget(m_panel);
    auto* panel = new QVBoxLayout(m_panel);
    auto* actionRow = new QFormLayout;
    panel->addLayout(actionRow);
    m_action = new QComboBox(m_panel);
    m_action->setObjectName(QStringLiteral("cbMenuAction"));
    for (const char* name : kActionNames)
        m_action->addItem(tr(name));
    actionRow->addRow(tr("Action"), m_action);
    m_sheets = new QStackedWidget(m_panel);
    panel->addWidget(m_sheets);
    panel->addStretch(1);
    // Each call appends a sheet, so the order of the blocks below must follow the action numbers.
    // Actions without parameters still need a sheet to hold their place.
    auto sheet = [this] {
        auto* w = new QWidget(m_sheets);
        auto* form = new QFormLayout(w);
        form->setContentsMargins(0, 0, 0, 0);
        m_sheets->addWidget(w);
        return form;
    };
    auto edit = [this](const char* name, QWidget* owner) {
        auto* e = new QLineEdit(owner);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto withButton = [](QWidget* field, QPushButton* button) {
        auto* line = new QHBoxLayout;
        line->addWidget(field, 1);
        line->addWidget(button);
        return line;
    };
    sheet()->addRow(new QLabel(tr("Take no action")));
    {
        QFormLayout* f = sheet();
        m_scene = new QComboBox(m_sheets);
        m_scene->setObjectName(QStringLiteral("cbFrame"));
        m_mark = new QComboBox(m_sheets);
        m_mark->setObjectName(QStringLiteral("cbmarks"));
        f->addRow(tr("Scene"), m_scene);
        f->addRow(tr("Mark"), m_mark);
    }
    {
        QFormLayout* f = sheet();
        m_movie = edit("edMovie", m_sheets);
        auto* browse = new QPushButton(QStringLiteral("..."), m_sheets);
        // The local button hides the method of the same name, hence the explicit this.
        connect(browse, &QPushButton::clicked, this,
                [this] { this->browse(m_movie, tr("Flash Movies (*.swf)")); });
        f->addRow(tr("Movie"), withButton(m_movie, browse));
    }
    {
        QFormLayout* f = sheet();
        m_url = edit("edURL", m_sheets);
        m_window = new QComboBox(m_sheets);
        m_window->setObjectName(QStringLiteral("cbWindowURL"));
        // The index in this list is what gets stored, and fillFrom limits it to 0..3. A further
        // window needs that limit raised.
        m_window->addItems({tr("Current "), tr("New"), tr("Parent"), tr("Top")});
        f->addRow(tr("URL"), m_url);
        f->addRow(tr("Window"), m_window);
    }
    {
        QFormLayout* f = sheet();
        m_exe = edit("edExe", m_sheets);
        auto* browse = new QPushButton(QStringLiteral("..."), m_sheets);
        connect(browse, &QPushButton::clicked, this,
                [this] { this->browse(m_exe, tr("EXE Files (*.exe *.com *.bat)")); });
        m_close = new QCheckBox(tr("Close"), m_sheets);
        m_close->setObjectName(QStringLiteral("ckExe"));
        f->addRow(tr("EXE"), withButton(m_exe, browse));
        f->addRow(QString(), m_close);
    }
    {
        QFormLayout* f = sheet();
        m_email = edit("edEmail", m_sheets);
        f->addRow(tr("E-Mail"), m_email);
    }
    sheet()->addRow(new QLabel(tr("Close movie")));
    {
        QFormLayout* f = sheet();
        m_script = edit("edJavaScript", m_sheets);
        auto* code = new QPushButton(tr("Code"), m_sheets);
        code->setObjectName(QStringLiteral("btJavaScript"));
        connect(code, &QPushButton::clicked, this, &TMenuBarEditor::editScript);
        f->addRow(tr("Code"), withButton(m_script, code));
    }

    // Each row carries the scene's number as its data, and that number is what an entry stores,
    // not the row's position.
    for (int i = 0; i < m_project.slides().count(); ++i) {
        const TKSlide& s = *m_project.slides().getItem(i);
        m_scene->addItem(text(s.name()), int(s.number()));
    }
    // Mark ids belong to one scene, so a change of scene rebuilds the list and goes back to the
    // beginning.
    connect(m_scene, &QComboBox::currentIndexChanged, this, [this] { fillMarks(kBeginning); });
    // activated comes only from the user's choice, so setting the combo box from code in fillFrom
    // does not run chooseAction.
    connect(m_action, &QComboBox::activated, this, &TMenuBarEditor::chooseAction);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { selectionChanged(current); });
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this, context](const QPoint& at) { context->popup(m_tree->mapToGlobal(at)); });
    connect(m_remove, &QPushButton::clicked, this, &TMenuBarEditor::removeSelected);
    connect(m_up, &QPushButton::clicked, this, &TMenuBarEditor::moveUp);
    connect(m_down, &QPushButton::clicked, this, &TMenuBarEditor::moveDown);
    connect(m_customize, &TPopupForm::formPopupActivate, this,
            [this](TPopupWindow* popup) { popup->hostPage(new TMCFrame(popup, m_style)); });
    // The style is read back from the page when its popup closes, and the page is then deleted;
    // the next opening makes a new one from m_style.
    connect(m_customize, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow* popup) {
        for (TMCFrame* page : popup->findChildren<TMCFrame*>(Qt::FindDirectChildrenOnly)) {
            m_style = page->style();
            delete page;
        }
    });
    // The scenes were added before the signal was connected, so the first list of marks has to be
    // filled here.
    fillMarks(kBeginning);
    updateControls();
}

// Lists the beginning, the scene's marks and the end, each with the value to store. An index
// outside the slides, such as -1 with no scene chosen, leaves just the two fixed entries.
std::vector<std::pair<QString, int>> TMenuBarEditor::markEntries(const TKProject& project,
                                                                 int sceneIndex) {
    std::vector<std::pair<QString, int>> entries{{tr("Beginning"), kBeginning}};
    if (sceneIndex >= 0 && sceneIndex < project.slides().count()) {
        const TKSlide& scene = *project.slides().getItem(sceneIndex);
        const TKTimelineMarks& marks = scene.marks();
        const int transition = sceneTransitionFrames(scene);
        for (int i = 0; i < marks.getCount(); ++i) {
            const TKTimelineMark& m = *marks.getMark(i);
            // Mark frames do not count the scene's transition, so it is added. Frame 45 after 30
            // transition frames at 30 frames a second is 75 / 30, shown as "[1] 2.500" for the
            // first mark. The lower limit of 1 avoids a division by zero.
            const double seconds = double(m.getFrame() + transition) /
                                   std::max<int>(1, project.context().folders().frameRate);
            QString caption = QStringLiteral("[%1] %2").arg(i + 1).arg(seconds, 0, 'f', 3);
            if (!m.name().empty())
                caption += QStringLiteral(" - ") + text(m.name());
            entries.emplace_back(caption, int(m.id()));
        }
    }
    entries.emplace_back(tr("End of Scene"), kEnd);
    return entries;
}

void TMenuBarEditor::fillMarks(int stored) {
    m_mark->clear();
    int selected = 0;
    for (const auto& [caption, value] : markEntries(m_project, m_scene->currentIndex())) {
        // The count before adding is the index the new row will get. A stored id that this scene
        // does not have leaves 0 selected, the beginning.
        if (value == stored)
            selected = m_mark->count();
        m_mark->addItem(caption, value);
    }
    m_mark->setCurrentIndex(selected);
}

void TMenuBarEditor::loadMenu(const fs::path& file) {
    // A file that cannot be loaded counts as an empty document, which leaves an empty tree and the
    // default style.
    const TKMenuDocument doc = loadMenuDocument(file).value_or(TKMenuDocument{});
    // Cleared before the nodes are deleted, so that a selection change during the clearing does
    // not store the panel into one of them.
    m_current = nullptr;
    m_tree->clear();
    m_style = doc.style;
    for (const TKMenuEntry& menu : doc.menus) {
        QTreeWidgetItem* node = makeNode(menu);
        for (const TKMenuEntry& item : menu.items)
            node->addChild(makeNode(item));
        m_tree->addTopLevelItem(node);
        node->setExpanded(true);
    }
    // Selecting the first node fills the panel through the selection signal; with no node the same
    // method is called directly.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    else
        selectionChanged(nullptr);
    updateControls();
}

TKMenuDocument TMenuBarEditor::document() {
    // Both kinds of pending input are collected before reading: a name still being typed in the
    // tree, then the panel's values for the current node. Reading the nodes first would miss them.
    static_cast<NodeTextDelegate*>(m_tree->itemDelegate())->finishEditing();
    if (m_current)
        storeInto(m_current);
    TKMenuDocument doc;
    doc.style = m_style;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = m_tree->topLevelItem(i);
        TKMenuEntry menu = entryOf(node);
        // Goes exactly one level down, which is all that loadMenu and addSubMenu create.
        for (int k = 0; k < node->childCount(); ++k)
            menu.items.push_back(entryOf(node->child(k)));
        doc.menus.push_back(std::move(menu));
    }
    return doc;
}

Status TMenuBarEditor::saveMenu(const fs::path& file) {
    return saveMenuDocument(file, document());
}

Status TMenuBarEditor::exportTo(const fs::path& chosen) {
    return saveMenu(menuExportName(chosen));
}

void TMenuBarEditor::importFrom(const fs::path& file) {
    loadMenu(file);
}

void TMenuBarEditor::importExport(bool import) {
    const QString folder = text(m_project.context().folders().samplesFolder);
    const QString filter = tr("Show Crafter Menu Files (*.scmenu)");
    const QString file = holdingPopup([&] {
        return import ? QFileDialog::getOpenFileName(this, tr("Import"), folder, filter)
                      : QFileDialog::getSaveFileName(this, tr("Export"), folder, filter);
    });
    // A cancelled dialog gives an empty name, and nothing is changed.
    if (file.isEmpty())
        return;
    if (import) {
        importFrom(file.toStdString());
        return;
    }
    // The hold on the popup ended with the file dialog, so the message needs its own.
    if (Status saved = exportTo(file.toStdString()); !saved)
        holdingPopup(
            [&] { return QMessageBox::warning(this, tr("Export"), text(saved.message())); });
}

void TMenuBarEditor::browse(QLineEdit* edit, const QString& filter) {
    const QString file =
        holdingPopup([&] { return QFileDialog::getOpenFileName(this, QString(), {}, filter); });
    // Keeps the file name only: "/films/intro.swf" is entered as "intro.swf". Cancelling leaves
    // the field as it was.
    if (!file.isEmpty())
        edit->setText(QFileInfo(file).fileName());
}

void TMenuBarEditor::editScript() {
    // The dialog edits a copy of the text, which returns to the field only on OK. The result is
    // handed back because holdingPopup needs a value.
    holdingPopup([this] {
        QDialog dialog(this);
        dialog.setWindowTitle(tr("JavaScript"));
        auto* column = new QVBoxLayout(&dialog);
        auto* code = new QPlainTextEdit(&dialog);
        code->setObjectName(QStringLiteral("JavaScript"));
        code->setPlainText(m_script->text());
        column->addWidget(code);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        column->addWidget(box);
        dialog.resize(480, 320);
        const int result = dialog.exec();
        if (result == QDialog::Accepted)
            m_script->setText(code->toPlainText());
        return result;
    });
}

// The panel still shows the previous node here, so it is stored into that one before m_current
// changes and the new node's values replace it.
void TMenuBarEditor::selectionChanged(QTreeWidgetItem* current) {
    if (m_current)
        storeInto(m_current);
    m_current = current;
    if (current)
        fillFrom(current);
    updateControls();
}

// Writes the panel into the node and replaces both parameters. Those the chosen action does not
// use become empty, so values of an earlier action do not stay behind; None and Close Movie keep
// neither.
void TMenuBarEditor::storeInto(QTreeWidgetItem* node) {
    const int action = m_action->currentIndex();
    QString a, b;
    switch (TKMenuAction(action)) {
    case TKMenuAction::GoToScene:
        // Without a scene to point to, both parameters stay empty instead of naming scene 0.
        if (m_project.slides().count() > 0 && m_scene->currentIndex() >= 0) {
            a = QString::number(m_scene->currentData().toInt());
            b = QString::number(m_mark->currentData().toInt());
        }
        break;
    case TKMenuAction::GoToMovie:
        a = m_movie->text();
        break;
    case TKMenuAction::GoToUrl:
        a = m_url->text();
        b = QString::number(m_window->currentIndex());
        break;
    case TKMenuAction::RunExe:
        a = m_exe->text();
        b = m_close->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case TKMenuAction::SendEmail:
        a = m_email->text();
        break;
    case TKMenuAction::ExecuteJavaScript:
        a = m_script->text();
        break;
    default:
        break;
    }
    node->setData(0, kActionRole, action);
    node->setData(0, kParamARole, a);
    node->setData(0, kParamBRole, b);
}

// Puts every sheet back to its defaults, not only the visible one, so that values of the last node
// do not turn up when another action is chosen.
void TMenuBarEditor::clearPanel() {
    m_scene->setCurrentIndex(m_scene->count() > 0 ? 0 : -1);
    // The scene's signal comes only when its index really changes, so the marks are reset here in
    // any case.
    fillMarks(kBeginning);
    m_movie->clear();
    m_url->setText(QStringLiteral("http://"));
    m_window->setCurrentIndex(0);
    m_exe->clear();
    m_close->setChecked(false);
    m_email->clear();
    m_script->clear();
}

void TMenuBarEditor::fillFrom(QTreeWidgetItem* node) {
    // The stored number may lie outside the known actions. It is limited before it is used as an
    // index: 12 becomes 7, the last of the eight.
    const int action = std::clamp(actionOf(node), 0, kMenuActionCount - 1);
    const QString a = node->data(0, kParamARole).toString();
    const QString b = node->data(0, kParamBRole).toString();
    clearPanel();
    m_action->setCurrentIndex(action);
    m_sheets->setCurrentIndex(action);
    switch (TKMenuAction(action)) {
    case TKMenuAction::GoToScene: {
        const int at = m_scene->findData(a.toInt());
        // A scene number that is not in the list selects the first scene, or none when there are
        // no scenes.
        m_scene->setCurrentIndex(at >= 0 ? at : (m_scene->count() > 0 ? 0 : -1));
        bool ok = false;
        const int mark = b.toInt(&ok);
        // Has to follow the choice of the scene, because that rebuilds the marks and selects the
        // beginning.
        fillMarks(ok ? mark : kBeginning);
        break;
    }
    case TKMenuAction::GoToMovie:
        m_movie->setText(a);
        break;
    case TKMenuAction::GoToUrl:
        m_url->setText(a);
        m_window->setCurrentIndex(std::clamp(b.toInt(), 0, 3));
        break;
    case TKMenuAction::RunExe:
        m_exe->setText(a);
        m_close->setChecked(booleanText(b));
        break;
    case TKMenuAction::SendEmail:
        m_email->setText(a);
        break;
    case TKMenuAction::ExecuteJavaScript:
        m_script->setText(a);
        break;
    default:
        break;
    }
}

void TMenuBarEditor::chooseAction(int action) {
    action = std::clamp(action, 0, kMenuActionCount - 1);
    m_action->setCurrentIndex(action);
    m_sheets->setCurrentIndex(action);
    // The node keeps its stored action until storeInto runs, so going back to that action restores
    // its parameters. From a stored Go To URL, choosing Run EXE shows empty fields, and choosing
    // Go To URL again brings the address back.
    if (m_current && actionOf(m_current) == action)
        fillFrom(m_current);
    else
        clearPanel();
}

void TMenuBarEditor::addMenu() {
    auto* node = makeNode({tr("My menu item").toStdString(), "0", {}, {}, {}});
    m_tree->addTopLevelItem(node);
    // Selecting the new node stores the panel into the previous one and shows the new node's empty
    // action, before its name is opened for editing.
    m_tree->setCurrentItem(node);
    m_tree->editItem(node);
    updateControls();
}

void TMenuBarEditor::addSubMenu() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected)
        return;
    // With an item selected, the new one goes beside it under the same menu, which keeps the tree
    // at two levels.
    QTreeWidgetItem* menu = selected->parent() ? selected->parent() : selected;
    auto* node = makeNode({tr("My sub menu item").toStdString(), "0", {}, {}, {}});
    menu->addChild(node);
    menu->setExpanded(true);
    m_tree->setCurrentItem(node);
    m_tree->editItem(node);
    updateControls();
}

void TMenuBarEditor::removeSelected() {
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    // Its data goes with it; nothing is stored into it on the way out.
    m_current = nullptr;
    // Deleting the item takes it out of the tree, and its sub items go with it.
    delete node;
    // Called directly so that the panel matches whatever node is current now, or none, even
    // without a signal from the tree.
    selectionChanged(m_tree->currentItem());
}

void TMenuBarEditor::moveUp() {
    moveBy(-1);
}

void TMenuBarEditor::moveDown() {
    moveBy(1);
}

void TMenuBarEditor::moveBy(int step) {
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    QTreeWidgetItem* parent = node->parent();
    const int at = parent ? parent->indexOfChild(node) : m_tree->indexOfTopLevelItem(node);
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const int to = at + step;
    // Nodes move only among their siblings. With three of them, the last one going down would get
    // position 3 and stays where it is.
    if (to < 0 || to >= count)
        return;
    // Taking the node out makes another one current, which refills the panel, so its values have
    // to be saved while they still show.
    storeInto(node);
    m_current = nullptr;
    // The tree forgets the expanded state of a node that is taken out, so it is kept here and set
    // again after the insertion.
    const bool expanded = node->isExpanded();
    if (parent) {
        parent->takeChild(at);
        parent->insertChild(to, node);
    } else {
        m_tree->takeTopLevelItem(at);
        m_tree->insertTopLevelItem(to, node);
    }
    node->setExpanded(expanded);
    m_tree->setCurrentItem(node);
    m_current = node;
    fillFrom(node);
    updateControls();
}

void TMenuBarEditor::updateControls() {
    QTreeWidgetItem* node = m_tree->currentItem();
    const bool any = m_tree->topLevelItemCount() > 0;
    int at = 0, count = 0;
    if (node) {
        QTreeWidgetItem* parent = node->parent();
        at = parent ? parent->indexOfChild(node) : m_tree->indexOfTopLevelItem(node);
        count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    }
    m_addSub->setEnabled(node != nullptr);
    m_edit->setEnabled(node != nullptr);
    m_remove->setEnabled(node != nullptr);
    // Uses the same limits as moveBy: a lone node is at 0 of 1, so it can go neither up nor down.
    m_up->setEnabled(node && at > 0);
    m_down->setEnabled(node && at + 1 < count);
    m_customize->setVisible(any);
    m_panel->setVisible(any);
    m_empty->setVisible(!any);
}

} // namespace sc
