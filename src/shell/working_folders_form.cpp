// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/working_folders_form.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/ui/dialog_style.h"
#include "model/working_folders.h"
#include "platform/user_folders.h"
#include "shell/small_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace sc {

namespace {

// Edits a list of working folders in a dialog with a table, four buttons and a context menu. Row n
// of the table stands for entry n of m_folders, so a method that changes one must change the other
// in the same call. A path comes in through askFolder(), goes into m_folders, and is read back
// from there for showRow(), so the table shows what the list really holds. updateButtons() fits
// the buttons to the selected row. Changes are made in the caller's list, which must outlive the
// dialog.
QString lastFolderName(const QString& path) {
    return QString::fromStdString(extractLastFolderName(path.toStdString()));
}

} // namespace

void setDefaultWorkingFolders(TWorkingFolders& folders) {
    folders.setDefaults(ucommon().samplesFolder, getDefaultMoviesFolder(),
                        desktopFolder().string());
}

TMngWorkFoldersForm::TMngWorkFoldersForm(TWorkingFolders& folders, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_folders(folders) {
    setObjectName(QStringLiteral("MngWorkFoldersForm"));
    setWindowTitle(tr("Manage Working Folders"));
    setMinimumSize(350, 300);
    resize(420, 320);

    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QToolBar(client);
    auto button = [bar](const char* name, const QString& hint, const QString& text) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setText(text);
        bar->addWidget(b);
        return b;
    };
    m_add = button("btAdd", tr("Add"), QStringLiteral("+"));
    m_remove = button("btRemove", tr("Remove"), QStringLiteral("\u2212"));
    m_up = button("btMoveUp", tr("Up"), QStringLiteral("\u25B2"));
    m_down = button("btMoveDown", tr("Down"), QStringLiteral("\u25BC"));
    column->addWidget(bar);

    m_list = new QTreeWidget(client);
    m_list->setObjectName(QStringLiteral("ListView"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Folder"), tr("Path")});
    m_list->header()->resizeSection(0, 120);
    m_list->header()->resizeSection(1, 200);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(m_list, 1);

    m_popup = new QMenu(this);
    m_explore = m_popup->addAction(tr("Explore"));
    m_explore->setObjectName(QStringLiteral("itExplore"));
    m_delimiter = m_popup->addSeparator();
    QAction* defaults = m_popup->addAction(tr("Default"));
    defaults->setObjectName(QStringLiteral("itDefault"));

    connect(m_add, &QToolButton::clicked, this, &TMngWorkFoldersForm::addFolder);
    connect(m_remove, &QToolButton::clicked, this, &TMngWorkFoldersForm::removeFolder);
    connect(m_up, &QToolButton::clicked, this, &TMngWorkFoldersForm::moveUp);
    connect(m_down, &QToolButton::clicked, this, &TMngWorkFoldersForm::moveDown);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TMngWorkFoldersForm::updateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { changeFolder(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A current item can be unselected, and then the menu offers only the defaults, without a
        // separator above it.
        const bool row = m_list->currentItem() && m_list->currentItem()->isSelected();
        m_explore->setVisible(row);
        m_delimiter->setVisible(row);
        // The position comes in viewport coordinates, below the header, so it is mapped from the
        // viewport and not from the tree.
        m_popup->popup(m_list->viewport()->mapToGlobal(at));
    });
    // The file manager shows the folder (no way to select an item in it
    // that all desktops share).
    connect(m_explore, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = m_list->currentItem())
            openUrl(QUrl::fromLocalFile(item->text(1)).toString());
    });
    connect(defaults, &QAction::triggered, this, &TMngWorkFoldersForm::restoreDefaults);

    styleSizeableForm(this, client, false);
    // Last, because fill() needs the table and, through updateButtons(), the buttons.
    fill();
}

QString TMngWorkFoldersForm::askFolder(const QString& start) {
    QString path = chooseFolder
                       ? chooseFolder(start)
                       : QFileDialog::getExistingDirectory(this, tr("Choose location"), start);
    // A cancelled choice leaves before the slash is added, because the callers take an empty text
    // to mean that nothing was chosen.
    if (path.isEmpty())
        return {};
    return QString::fromStdString(withTrailingSlash(path.toStdString()));
}

void TMngWorkFoldersForm::showRow(int row, const QString& path) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    item->setText(0, lastFolderName(path));
    item->setText(1, path);
}

void TMngWorkFoldersForm::fill() {
    m_list->clear();
    for (const TWorkingFolders::Folder& f : m_folders.folders()) {
        // The constructor appends the item to the tree, which then owns it, so the new row is the
        // last one.
        auto* item = new QTreeWidgetItem(m_list);
        (void)item;
        showRow(m_list->topLevelItemCount() - 1, QString::fromStdString(f.path));
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    updateButtons();
}

// Row -1 stands for no selection and turns all three buttons off. Of three rows, the first allows
// Remove and Down, the middle one all three, the last Remove and Up; a lone row allows only
// Remove.
void TMngWorkFoldersForm::updateButtons() {
    QTreeWidgetItem* item = m_list->currentItem();
    const int row = item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_list->topLevelItemCount() - 1);
}

void TMngWorkFoldersForm::addFolder() {
    const QString path = askFolder({});
    if (path.isEmpty())
        return;
    m_folders.add(path.toStdString());
    m_folders.setSelectedIndex(m_folders.count() - 1);
    new QTreeWidgetItem(m_list);
    const int row = m_list->topLevelItemCount() - 1;
    showRow(row, QString::fromStdString(m_folders.at(row).path));
    m_list->setCurrentItem(m_list->topLevelItem(row));
    m_list->scrollToItem(m_list->topLevelItem(row));
    updateButtons();
}

void TMngWorkFoldersForm::changeFolder(int row) {
    // indexOfTopLevelItem() answers -1 for an unknown item, and that must not reach at().
    if (row < 0 || row >= m_folders.count())
        return;
    const QString path = askFolder(QString::fromStdString(m_folders.at(row).path));
    if (path.isEmpty())
        return;
    m_folders.change(row, path.toStdString());
    showRow(row, QString::fromStdString(m_folders.at(row).path));
}

void TMngWorkFoldersForm::removeFolder() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    // The row number has to be taken while the item is still in the tree.
    const int row = m_list->indexOfTopLevelItem(item);
    delete item;
    m_folders.remove(row);
    updateButtons();
}

// Swaps two neighbouring entries and rewrites both rows' texts instead of moving items, then lets
// the selection follow the folder, so repeated clicks carry it further. Row 2 with step -1 changes
// places with row 1.
void TMngWorkFoldersForm::moveSelected(int step) {
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = m_list->indexOfTopLevelItem(item);
    const int other = row + step;
    // moveUp() and moveDown() can be called whatever the buttons' state, so the ends are checked
    // here too: row 0 with step -1 gives -1 and nothing moves.
    if (other < 0 || other >= m_list->topLevelItemCount())
        return;
    m_folders.swap(row, other);
    showRow(row, QString::fromStdString(m_folders.at(row).path));
    showRow(other, QString::fromStdString(m_folders.at(other).path));
    m_list->setCurrentItem(m_list->topLevelItem(other));
    m_list->scrollToItem(m_list->topLevelItem(other));
    updateButtons();
}

void TMngWorkFoldersForm::restoreDefaults() {
    setDefaultWorkingFolders(m_folders);
    // The whole table is rebuilt, as the defaults may differ from the rows in number and order;
    // the first row ends up selected.
    fill();
}

void manageWorkingFolders(TWorkingFolders& folders, QWidget* parent) {
    TMngWorkFoldersForm form(folders, parent);
    // The result is not looked at: the edits are in the list already when exec() returns.
    form.exec();
}

} // namespace sc
