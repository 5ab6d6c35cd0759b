// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/picture_choice.h"

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/ui/message_box.h"
#include "common/ui/shell_services.h"
#include "editor/picture_list.h"
#include "model/object_base.h"
#include "model/object_scene.h"
#include "objects/picture_object.h"
#include "recording/ui/region_picker.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace sc {
namespace {

// The gallery opens where the author last took a clipart.
QString& lastClipartCategory() {
    static QString category;
    return category;
}

} // namespace

QString choosePictureFile(const TKContext& context, int source, QWidget* parent) {
    if (source == 0)
        return QFileDialog::getOpenFileName(parent, QObject::tr("Open"), QString(),
                                            pictureFileFilter());
    if (source != 1 || !shellServices().browseImages)
        return {};
    const QString root = QString::fromStdString(context.folders().clipartsFolder);
    const QString file = shellServices().browseImages(
        root, QObject::tr("Cliparts"), lastClipartCategory(), QStringLiteral(".png"));
    if (!file.isEmpty())
        lastClipartCategory() = QFileInfo(file).dir().dirName();
    return file;
}

namespace {

// A region of the screen with the program's window out of the way: hidden
// first, and the desktop given a moment to repaint where it was. The wait
// runs the event loop, as the region picker's own dialog then does, so the
// program keeps answering.
bool chooseScreenPicture(TKPictureObject& holder, QWidget* parent) {
    QWidget* window = parent ? parent->window() : nullptr;
    const bool shown = window && window->isVisible();
    if (shown) {
        window->hide();
        QEventLoop wait;
        QTimer::singleShot(400, &wait, &QEventLoop::quit);
        wait.exec();
    }
    QImage shot;
    const bool taken = TTakeShotForm::takeShot(shot);
    if (shown)
        window->show();
    if (!taken)
        return false;
    if (holder.loadScreenPicture(shot))
        return true;
    TMessageBoxEx::show(QObject::tr("The screen shot cannot be kept."), kMbOk, kMbIconError);
    return false;
}

} // namespace

bool choosePictureFor(TKBase& image, int source, QWidget* parent) {
    auto* holder = dynamic_cast<TKPictureObject*>(&image);
    if (!holder)
        return false;
    if (source == 2)
        return chooseScreenPicture(*holder, parent);
    const QString file = choosePictureFile(image.scene().context(), source, parent);
    if (file.isEmpty())
        return false;
    if (holder->loadPictureFile(file.toStdString()))
        return true;
    TMessageBoxEx::show(QObject::tr("Cannot read the picture %1").arg(QFileInfo(file).fileName()),
                        kMbOk, kMbIconError);
    return false;
}

} // namespace sc
