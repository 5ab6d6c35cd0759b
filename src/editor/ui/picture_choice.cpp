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

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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

bool choosePictureFor(TKBase& image, int source, QWidget* parent) {
    auto* holder = dynamic_cast<TKPictureObject*>(&image);
    if (!holder)
        return false;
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
