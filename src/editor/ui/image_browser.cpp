// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/image_browser.h"
#include "common/help_pages.h"

#include "common/image_utils.h"
#include "common/ui/dialog_style.h"
#include "common/ui/shell_services.h"
#include "common/ui/translator.h"
#include "editor/ui/thumb_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>

namespace sc {

namespace {

// Runs a modal gallery with the sub-folders of a root on the left and the pictures of the clicked
// folder on the right. Opening a folder fills the grid at once with placeholder cells; a worker
// thread then decodes the files in turn and sends each result back to the cell with the same
// index. A generation number ties every result to the folder it was made for, because a stopped
// worker can leave signals in the event queue. The translator has to be set before the folder list
// is filled, since captions are translated as the items are made.
constexpr int kThumbSide = 120;

// Lowers the whole name before raising its first letter, so "NATURE" and "nature" both read
// "Nature". The result is for display; paths are built from the raw folder name.
QString categoryCaption(const QString& name) {
    QString s = name.toLower();
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

// Works on QImage and not on QPixmap, so the loader can call it outside the GUI thread. A file
// that cannot be decoded still gets its name and hint, with a null picture.
ThumbnailOfFile makeThumbnailOfFile(const QString& file) {
    ThumbnailOfFile t;
    const QFileInfo info(file);
    t.caption = info.fileName();
    QImage full;
    // The loader refuses pictures beyond the program's size cap before it
    // allocates their pixels.
    if (loadBitmapFile(file.toStdString(), full) && !full.isNull()) {
        const QSize size = fitThumbSize(full.width(), full.height(), kThumbSide);
        t.picture = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The second line gives the size of the file's picture, not of the scaled one, for example
        // "a.png" over "640x480".
        t.caption +=
            QLatin1Char('\r') + QStringLiteral("%1x%2").arg(full.width()).arg(full.height());
    }
    static const QMimeDatabase mimes;
    t.hint = QStringLiteral("Name: ") + info.fileName() + QStringLiteral("\rType: ") +
             mimes.mimeTypeForFile(info).comment() + QStringLiteral("\rSize: ") +
             formatSizeText(info.size());
    t.hint.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

TThumbnailLoader::TThumbnailLoader(int generation, QStringList files, QObject* parent)
    : QThread(parent), m_generation(generation), m_files(std::move(files)) {}

// Destroying a QThread that is still running aborts the program, so the wait is what lets the
// owner delete the loader afterwards.
void TThumbnailLoader::stop() {
    requestInterruption();
    wait();
}

void TThumbnailLoader::run() {
    for (int i = 0; i < m_files.size(); ++i) {
        if (isInterruptionRequested())
            return;
        const ThumbnailOfFile t = makeThumbnailOfFile(m_files[i]);
        // The index is the position in m_files, which loadFolderThumbnails fills in step with the
        // grid cells.
        emit loaded(m_generation, i, t.picture, t.caption, t.hint);
    }
}

TIBrowserForm::TIBrowserForm(const QString& root, const QString& caption, const QString& mask,
                             QWidget* parent)
    : QDialog(parent), m_mask(mask) {
    setWindowTitle(caption);
    resize(625, 492);
    m_root = root;
    // Folder names are appended directly to m_root, so "/pics" must become "/pics/" for "Nature"
    // to give "/pics/Nature".
    if (QFileInfo(root).isDir() && !m_root.endsWith(QLatin1Char('/')))
        m_root += QLatin1Char('/');
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox"));
    m_list->setGeometry(8, 8, 130, 430);
    m_view = new TThumbView(this);
    m_view->setObjectName(QStringLiteral("ThumbView"));
    m_view->thumbWidth = m_view->thumbHeight = 80;
    m_view->thumbSpace = 1;
    m_view->thumbBorderSpace = 7;
    m_view->thumbBGColor = Qt::white;
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setGeometry(146, 8, 469, 430);
    m_help = new QPushButton(tr("Help"), this);
    m_help->setGeometry(8, 452, 75, 28);
    m_select = new QPushButton(tr("Select"), this);
    m_select->setObjectName(QStringLiteral("btSelect"));
    m_select->setGeometry(456, 452, 75, 28);
    m_select->setEnabled(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    m_cancel->setGeometry(540, 452, 75, 28);
    connect(m_select, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [] {
        if (shellServices().openHelpPage)
            shellServices().openHelpPage(helpPage("image"));
    });
    connect(m_view, &TThumbView::thumbDoubleClicked, this, &QDialog::accept);
    connect(m_view, &TThumbView::released, this, &TIBrowserForm::updateSelectButton);
    connect(m_view, &TThumbView::selectThumb, this, &TIBrowserForm::updateSelectButton);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        loadFolderThumbnails(m_root + item->data(Qt::UserRole).toString());
        updateSelectButton();
    });
    // Accepting and rejecting both end in finished, so the worker stops however the dialog is
    // closed.
    connect(this, &QDialog::finished, this, &TIBrowserForm::stopThumbnailLoader);
}

// Covers a form that is destroyed without having been run; m_loader would otherwise delete a
// running thread.
TIBrowserForm::~TIBrowserForm() {
    stopThumbnailLoader();
}

void TIBrowserForm::setTranslator(const Translator* translator) {
    m_translator = translator;
    m_view->setTranslator(translator);
}

void TIBrowserForm::fillFolderList(const QString& category) {
    m_list->clear();
    const QDir dir(m_root);
    const QStringList folders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    int chosen = 0;
    for (const QString& name : folders) {
        const QString shown = categoryCaption(name);
        auto* item = new QListWidgetItem(m_translator ? m_translator->translate(shown) : shown);
        // The caption may be recased and translated, so the real folder name travels with the item
        // for building the path.
        item->setData(Qt::UserRole, name);
        m_list->addItem(item);
        if (name.compare(category, Qt::CaseInsensitive) == 0)
            chosen = m_list->count() - 1;
    }
    if (m_list->count() == 0)
        return;
    // Setting the row from code does not emit itemClicked, so the folder has to be loaded
    // explicitly. Without a match for the category, row 0 is used.
    m_list->setCurrentRow(chosen);
    loadFolderThumbnails(m_root + m_list->item(chosen)->data(Qt::UserRole).toString());
}

void TIBrowserForm::stopThumbnailLoader() {
    if (m_loader)
        m_loader->stop();
    m_loader.reset();
}

bool TIBrowserForm::loading() const {
    return m_loader && m_loader->isRunning();
}

void TIBrowserForm::loadFolderThumbnails(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    stopThumbnailLoader();
    // If results of generation 3 are still queued when this becomes 4, applyLoaded sees 3 against
    // 4 and drops them instead of painting them into the new folder's cells.
    ++m_generation;
    m_view->lockUpdates();
    m_view->clearThumbs();
    QStringList files;
    const QFileInfoList entries =
        dir.entryInfoList(QStringList{QLatin1Char('*') + m_mask}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (info.fileName().startsWith(QLatin1Char('.')) || info.isHidden() || !info.isFile())
            continue;
        // The file and its cell are added together and skipped together; otherwise the loader's
        // indices would point at the wrong cells.
        files.append(info.absoluteFilePath());
        m_view->addThumb(tr("Loading..."), info.absoluteFilePath());
    }
    m_view->unlockUpdates();
    m_view->arrangeThumbs();
    m_loader = std::make_unique<TThumbnailLoader>(m_generation, files);
    // The signal is emitted on the worker thread; the queued connection makes applyLoaded touch
    // the grid on the GUI thread.
    connect(m_loader.get(), &TThumbnailLoader::loaded, this, &TIBrowserForm::applyLoaded,
            Qt::QueuedConnection);
    m_loader->start();
    QApplication::restoreOverrideCursor();
}

void TIBrowserForm::applyLoaded(int generation, int index, const QImage& picture,
                                const QString& caption, const QString& hint) {
    if (generation != m_generation || index < 0 || index >= m_view->count())
        return;
    TThumb& t = m_view->thumb(index);
    t.picture = picture;
    t.text = caption;
    t.hint = hint;
    m_view->thumbChanged(index);
}

void TIBrowserForm::updateSelectButton() {
    m_select->setEnabled(m_view->firstSelected() >= 0);
}

QString TIBrowserForm::selectedFile() const {
    const int index = m_view->firstSelected();
    return index >= 0 ? m_view->thumb(index).fileName : QString();
}

QString executeImageBrowser(const QString& root, const QString& caption, const QString& category,
                            const QString& mask, const Translator* translator, QWidget* parent) {
    TIBrowserForm form(root, caption, mask, parent);
    styleDialogForm(&form, false);
    form.setTranslator(translator);
    form.fillFolderList(category);
    const bool chosen = form.exec() == QDialog::Accepted;
    form.stopThumbnailLoader();
    // Accepting with nothing selected also returns an empty string, so callers cannot tell that
    // from a cancel.
    return chosen ? form.selectedFile() : QString();
}

} // namespace sc
