// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/pages/project_pages.h"

#include "common/compressed_bitmap.h"
#include "common/image_utils.h"
#include "common/ui/shell_services.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace sc {

// Supplies the picture handling shared by the drop-down pages and the functions through which the
// project bar opens them and reads their results. Each show function builds its page inside the
// given popup and returns it as a plain QWidget. The result functions cast that widget back and
// answer false for a page of another type, so they must be called before the popup frees it.
QString pagePictureFilter() {
    return QStringLiteral("Pictures (*.gif *.png *.jpg *.jpeg *.bmp *.ico);;All files (*)");
}

// The target is written only after the source has loaded as a real picture, so a bad source leaves
// an existing target as it was.
bool importPagePicture(const QString& source, const std::filesystem::path& target) {
    QImage picture;
    if (!loadBitmapFile(source.toStdString(), picture) || picture.isNull())
        return false;
    return saveCompressedBitmap(picture, target).ok();
}

QString askPagePicture(TFrame* page, const QString& folder) {
    // The earlier tag is put back rather than 0, so a page that was already loading stays in that
    // state.
    const int was = page->tag();
    page->setTag(1); // the dialog must not close the popup
    const QString file =
        QFileDialog::getOpenFileName(page, QObject::tr("Open"), folder, pagePictureFilter());
    page->setTag(was);
    return file;
}

void showPagePicture(QWidget* parent, const std::filesystem::path& file, const QString& title) {
    // A viewer registered with the shell services takes precedence and reads the file itself; the
    // dialog below is the fallback.
    if (const auto& view = shellServices().viewImage) {
        view(title, QString::fromStdString(file.string()));
        return;
    }
    QImage picture;
    if (!loadCompressedBitmap(picture, file))
        return;
    QDialog viewer(parent);
    viewer.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&viewer);
    auto* label = new QLabel(&viewer);
    label->setPixmap(QPixmap::fromImage(picture));
    layout->addWidget(label);
    // Blocks until the window is closed, which lets the dialog live on the stack and take its
    // child widgets with it.
    viewer.exec();
}

namespace {

template <class Page>
QWidget* hostNew(TPopupWindow* popup, TKProject& project) {
    auto* page = new Page(popup, project);
    popup->hostPage(page);
    return page;
}

} // namespace

QWidget* showDescriptionPage(TPopupWindow* popup, TKProject& project) {
    return hostNew<TPDFrame>(popup, project);
}
QWidget* showOptionsPage(TPopupWindow* popup, TKProject& project) {
    return hostNew<TPOFrame>(popup, project);
}
QWidget* showSizePage(TPopupWindow* popup, TKProject& project) {
    return hostNew<TPSFrame>(popup, project);
}
// Close this page with closePlayerBarPage; projectPageChanged would report its state without
// writing the menu bar.
QWidget* showPlayerBarPage(TPopupWindow* popup, TKProject& project) {
    return hostNew<TPBFrame>(popup, project);
}
QWidget* showWatermarkPage(TPopupWindow* popup, TKProject& project) {
    return hostNew<TPWFrame>(popup, project);
}
QWidget* showBackgroundPage(TPopupWindow* popup, TKProject& project) {
    return hostNew<TProjGFrame>(popup, project);
}

bool sizePageResult(QWidget* page, int& width, int& height, int& anchor) {
    auto* size = qobject_cast<TPSFrame*>(page);
    return size && size->getNewSize(width, height, anchor);
}

bool projectPageChanged(QWidget* page) {
    auto* p = qobject_cast<TProjectPage*>(page);
    return p && p->changed();
}

} // namespace sc
