// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/picture_list.h"

#include "common/bitmap.h"
#include "common/file_utils.h"
#include "common/image_utils.h"

#include <QImageReader>
#include <algorithm>

namespace sc {

// Reads picture files meant to become scenes, and works out the sizes, the movie name and the
// insert position that go with them. The size declared in the file is checked before decoding and
// the real size again afterwards, since a reader may not be able to declare one. A refused picture
// comes back as a null image, and listedPictureSize builds on that same reading.
QImage readListedPicture(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    if (declared.isValid() &&
        (!bitmapSizeAllowed(declared.width(), declared.height()) ||
         bitmapByteSize(declared.width(), declared.height()) > kPictureDecodeLimit))
        return {};
    QImage picture = reader.read();
    if (picture.isNull() || !bitmapSizeAllowed(picture.width(), picture.height()))
        return {};
    // Palette and one-bit pictures (a plain-coloured PNG often is one) would
    // scale into a dithered black and white; the scenes want true colour.
    return picture.convertToFormat(QImage::Format_ARGB32);
}

QString pictureFileFilter() {
    return QStringLiteral("All Graphic Files (*.gif *.jpg *.jpeg *.png *.bmp *.ico *.emf *.wmf)");
}

QSize listedPictureSize(const std::string& path) {
    return fitSizeInBox(readListedPicture(path), kPictureListSide, kPictureListSide);
}

QSize largestPictureSize(const std::vector<PictureEntry>& entries) {
    // Each side grows by itself: 1200x300 and 400x900 give 1200x900, a size neither picture has.
    QSize largest(0, 0);
    for (const PictureEntry& entry : entries)
        largest = largest.expandedTo(QSize(entry.width, entry.height));
    return largest;
}

QString pictureSizeText(QSize size) {
    if (size.width() <= 0 && size.height() <= 0)
        return {};
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString newMovieName(const QString& typed, const QString& fallback) {
    // Trimmed after cleaning, so blanks that end up at the edges once characters are removed go
    // too.
    const QString name = QString::fromStdString(cleanFileName(typed.toStdString())).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return fallback;
    return name;
}

int insertReferenceIndex(const std::vector<int>& selectedIndices, int sceneCount) {
    if (sceneCount <= 0)
        return -1;
    // Indices at or past the scene count are skipped, and negative ones never beat the starting
    // -1. With 6 scenes, a selection of 1, 4 and 9 gives 4, and an empty one gives 5.
    int highest = -1;
    for (int index : selectedIndices)
        if (index < sceneCount)
            highest = std::max(highest, index);
    return highest >= 0 ? highest : sceneCount - 1;
}

} // namespace sc
