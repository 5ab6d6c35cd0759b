// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/images_page.h"

#include "common/image_utils.h"
#include "common/job.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "editor/ui/movie_size_page.h"
#include "editor/ui/page_controls.h"
#include "model/project.h"
#include "recording/ui/take_import.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace sc {
namespace {

// Collects picture files in a list, previews the selected one and hands them all to a project as
// scenes. List rows and m_entries run in parallel, row n showing entry n, so whatever adds or
// removes a row must do the same to the entries. Files enter through addFiles, which measures them
// in a progress window and keeps those with a usable size. After the list changes, the selection
// details, the largest size and the visibility of the preview area are refreshed. A helper page,
// when one is set, can receive the largest size through the "Max" link.
constexpr int kPreviewSide = 180;

QLabel* sizeLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TImagesFrame::TImagesFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImagesFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* tools = new QHBoxLayout;
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("btAdd"));
    m_add->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    m_add->setToolTip(tr("Open"));
    m_add->setAutoRaise(true);
    connect(m_add, &QToolButton::clicked, this, &TImagesFrame::addClicked);
    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("btRemove"));
    m_remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    m_remove->setToolTip(tr("Remove"));
    m_remove->setAutoRaise(true);
    m_remove->setEnabled(false);
    connect(m_remove, &QToolButton::clicked, this, &TImagesFrame::removeSelected);
    tools->addWidget(m_add);
    tools->addWidget(m_remove);
    tools->addStretch(1);
    layout->addLayout(tools);

    auto* body = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &TImagesFrame::showSelection);
    body->addWidget(m_list, 1);

    auto* side = new QVBoxLayout;
    auto* previewArea = new QGridLayout;
    m_noImages = new QLabel(tr("no images\npress 'open' button to add images"), this);
    m_noImages->setObjectName(QStringLiteral("lbNoImages"));
    m_noImages->setAlignment(Qt::AlignCenter);
    m_noImages->setStyleSheet(QStringLiteral("color: #808080;"));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("Image"));
    m_preview->setAlignment(Qt::AlignCenter);
    // showSelection scales the picture into the label's current width and height, so this fixed
    // size is also the limit for the preview.
    m_preview->setFixedSize(kPreviewSide, kPreviewSide);
    m_preview->setAutoFillBackground(true);
    m_preview->setBackgroundRole(QPalette::Button);
    m_preview->hide();
    // The hint and the preview share one grid cell; showPreviewVisibility shows one of them at a
    // time.
    previewArea->addWidget(m_noImages, 0, 0);
    previewArea->addWidget(m_preview, 0, 0);
    side->addLayout(previewArea);
    m_rule = new QFrame(this);
    m_rule->setObjectName(QStringLiteral("shImage"));
    m_rule->setFixedHeight(1);
    m_rule->setStyleSheet(QStringLiteral("background: silver;"));
    m_rule->hide();
    side->addWidget(m_rule);

    m_sizePanel = new QWidget(this);
    m_sizePanel->setObjectName(QStringLiteral("pImage"));
    auto* sizes = new QGridLayout(m_sizePanel);
    sizes->setContentsMargins(0, 0, 0, 0);
    m_imageCaption = new QLabel(tr("Image Size :"), m_sizePanel);
    m_imageCaption->setObjectName(QStringLiteral("lbImage"));
    m_imageSize = sizeLabel(QStringLiteral("lbImageSize"), m_sizePanel);
    sizes->addWidget(m_imageCaption, 0, 0);
    sizes->addWidget(m_imageSize, 0, 1);
    m_maxPanel = new QWidget(m_sizePanel);
    m_maxPanel->setObjectName(QStringLiteral("pMax"));
    auto* max = new QHBoxLayout(m_maxPanel);
    max->setContentsMargins(0, 0, 0, 0);
    m_maxLink = new QLabel(tr("Max"), m_maxPanel);
    m_maxLink->setObjectName(QStringLiteral("lbMax"));
    m_maxLink->setStyleSheet(QStringLiteral("text-decoration: underline;"));
    m_maxLink->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the link's mouse release is picked up in eventFilter.
    m_maxLink->installEventFilter(this);
    m_maxSize = sizeLabel(QStringLiteral("lbMaxSize"), m_maxPanel);
    max->addWidget(m_maxLink);
    max->addWidget(new QLabel(QStringLiteral(":"), m_maxPanel));
    max->addWidget(m_maxSize, 1);
    m_maxPanel->hide();
    sizes->addWidget(m_maxPanel, 1, 0, 1, 2);
    m_sizePanel->hide();
    side->addWidget(m_sizePanel);

    auto* movie = new QHBoxLayout;
    m_movieCaption = new QLabel(tr("Movie Size :"), this);
    m_movieCaption->setObjectName(QStringLiteral("lbMovie"));
    m_movieSize = sizeLabel(QStringLiteral("lbMovieSize"), this);
    m_movieCaption->hide();
    m_movieSize->hide();
    movie->addWidget(m_movieCaption);
    movie->addWidget(m_movieSize, 1);
    side->addLayout(movie);
    side->addStretch(1);
    body->addLayout(side);
    layout->addLayout(body, 1);
}

// A null helper hides the link again. The link lies inside the size panel, so even with a helper
// it appears only once that panel is shown, which needs at least one picture.
void TImagesFrame::setHelperFrame(THelperFrame* helper) {
    m_helper = helper;
    m_maxPanel->setVisible(helper != nullptr);
}

void TImagesFrame::showMovieSize(int width, int height) {
    m_movieSize->setText(pictureSizeText(QSize(width, height)));
    m_movieCaption->show();
    m_movieSize->show();
}

void TImagesFrame::addClicked() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QString(), QString(), pictureFileFilter());
    if (!files.isEmpty())
        addFiles(files);
}

// Returns true even when no file turned out valid or the user cancelled; the result says only that
// there were files to look at. Duplicates are not filtered, so a file given twice gets two rows
// and two entries.
bool TImagesFrame::addFiles(const QStringList& files) {
    if (files.isEmpty())
        return false;
    const int count = int(files.size());
    // The sizes are read off the GUI thread; the list takes the pictures after.
    std::vector<QSize> sizes;
    // The job writes to sizes and reads files by reference, and the loop after it relies on the
    // job having ended when this call returns. The job touches no widget.
    TProgressForm::executeJob(tr("Import Images"), [&](TKJobReport& report) {
        report.addTask(tr("Import Images").toStdString());
        report.setBar(0);
        for (int k = 0; k < count && !report.cancelled(); ++k) {
            const QSize size = listedPictureSize(files[k].toStdString());
            if (size.width() <= 0 || size.height() <= 0)
                report.addError(
                    tr("Invalid image file - %1").arg(QFileInfo(files[k]).fileName()).toStdString());
            // Invalid sizes are stored as well, so that sizes[k] keeps belonging to files[k]; the
            // loop below skips them.
            sizes.push_back(size);
            // With three files the bar goes to 33, 66 and 100, as the division rounds down.
            report.setBar((k + 1) * 100 / count);
        }
        report.endTask();
        return true;
    });
    // Bounded by the sizes read and not by count: after a cancel there are fewer of them, and the
    // pictures measured until then are still listed.
    for (size_t k = 0; k < sizes.size(); ++k) {
        if (sizes[k].width() <= 0 || sizes[k].height() <= 0)
            continue;
        // The row shows the bare name in lower case, while the entry keeps the path as given for
        // reading the file later.
        m_list->addItem(QFileInfo(files[int(k)]).fileName().toLower());
        m_entries.push_back({files[int(k)].toStdString(), sizes[k].width(), sizes[k].height()});
    }
    if (m_list->count() > 0) {
        // showSelection previews a picture only when exactly one row is selected, so the old
        // selection is cleared before the last row becomes current.
        m_list->clearSelection();
        m_list->setCurrentRow(m_list->count() - 1);
        m_list->setFocus();
        showSelection();
        showLargestSize();
    }
    m_noImages->setStyleSheet(QStringLiteral("color: #808080;"));
    showPreviewVisibility();
    return true;
}

void TImagesFrame::removeSelected() {
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    std::vector<int> rows;
    for (QListWidgetItem* item : chosen)
        rows.push_back(m_list->row(item));
    // Sorting through reverse iterators puts the highest row first. With rows 1 and 3 chosen, 3
    // goes before 1; the other way round, removing 1 would turn row 3 into row 2 and the wrong
    // picture would go.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        // takeItem gives up ownership, hence the delete. The row goes before its entry because
        // taking a selected item can run showSelection, which must still find an entry for each
        // row.
        delete m_list->takeItem(row);
        m_entries.erase(m_entries.begin() + row);
    }
    if (m_list->count() > 0)
        m_list->setFocus();
    // Refreshes again now that rows and entries match; calls made during the loop may have seen
    // them out of step.
    showSelection();
    showLargestSize();
    showPreviewVisibility();
}

void TImagesFrame::showSelection() {
    QListWidgetItem* current = m_list->currentItem();
    m_remove->setEnabled(current && !current->text().isEmpty());
    // Cleared first so that every case without a readable single picture leaves the text empty,
    // which is what hides the caption at the end.
    m_imageSize->clear();
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    if (chosen.size() == 1) {
        const PictureEntry& entry = m_entries[size_t(m_list->row(chosen.front()))];
        // The file may have been moved or deleted since it was listed; it then counts as a null
        // picture and no size is shown.
        const QImage picture = QFileInfo::exists(QString::fromStdString(entry.path))
                                   ? readListedPicture(entry.path)
                                   : QImage();
        if (!picture.isNull()) {
            const QSize shown = fitSizeInBox(picture, m_preview->width(), m_preview->height());
            m_preview->setPixmap(QPixmap::fromImage(
                picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            // The text gives the size fitted into the list's limit, not the raw size of the file
            // and not that of the scaled preview.
            m_imageSize->setText(
                pictureSizeText(fitSizeInBox(picture, kPictureListSide, kPictureListSide)));
        }
    }
    m_imageCaption->setVisible(!m_imageSize->text().isEmpty());
}

void TImagesFrame::showLargestSize() {
    m_maxSize->setText(pictureSizeText(largestSize()));
}

void TImagesFrame::showPreviewVisibility() {
    const bool any = !m_entries.empty();
    m_preview->setVisible(any);
    m_rule->setVisible(any);
    m_noImages->setVisible(!any);
    m_sizePanel->setVisible(any);
}

// The method is public and can be called without the link being visible, so the missing helper is
// checked here too.
void TImagesFrame::maxClicked() {
    if (!m_helper)
        return;
    if (TMessageBoxEx::show(tr("Set project size to the maxium size of the images ?"), kMbYesNo,
                            kMbIconQuestion) != kIdYes)
        return;
    const QSize largest = largestSize();
    m_helper->setProjectSize(largest.width(), largest.height());
}

// The paths go to the project in list order. An empty list returns before the project is touched.
TImagesFrame::Import TImagesFrame::importImages(TKProject& project) {
    if (m_entries.empty())
        return Import::Empty;
    std::vector<std::string> files;
    for (const PictureEntry& entry : m_entries)
        files.push_back(entry.path);
    const bool done = runTakeImport(
        tr("Import Images"),
        [&](TKProgressSink& sink) { return project.importImages(files, &sink); }, &project);
    // Set after a cancelled import as well, since the scenes made before the stop remain in the
    // project.
    project.settings().imageCompression = 0;
    return done ? Import::Imported : Import::Cancelled;
}

bool TImagesFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_maxLink && event->type() == QEvent::MouseButtonRelease) {
        maxClicked();
        // Returning true ends the handling of the release, so the label does not see it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sc
