// SPDX-License-Identifier: GPL-3.0-or-later
#include "projector/own_movie.h"

#include "publishing/projector_layout.h"

#include <QFile>

namespace sc::projector {

namespace {

// Cuts the movie out of a projector file, working backwards from its end. readAppendedMovie reads
// the trailer first, compares its magic, takes the movie's length from it and seeks back by that
// much; u32At decodes both numbers, low byte first. Each failure ends in one helper that returns
// an empty array and fills the reason only if the caller passed a place for it.
uint32_t u32At(const QByteArray& bytes, int at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

} // namespace

QByteArray readAppendedMovie(const QString& fileName, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    const qint64 size = file.size();
    if (size < qint64(kTrailerSize) || !file.seek(size - qint64(kTrailerSize)))
        return fail(QStringLiteral("%1 holds no movie").arg(fileName));
    const QByteArray trailer = file.read(qint64(kTrailerSize));
    if (trailer.size() != qsizetype(kTrailerSize) || u32At(trailer, 0) != kTrailerMagic)
        return fail(QStringLiteral("%1 holds no movie").arg(fileName));
    const qint64 length = u32At(trailer, 4);
    // Bounds the length before it is used for the seek and the read: with an 8-byte trailer, a
    // file of 108 bytes can hold a movie of at most 100.
    if (length == 0 || length > size - qint64(kTrailerSize) ||
        !file.seek(size - qint64(kTrailerSize) - length))
        return fail(QStringLiteral("the movie of %1 is damaged").arg(fileName));
    QByteArray movie = file.read(length);
    if (movie.size() != length)
        return fail(QStringLiteral("the movie of %1 is damaged").arg(fileName));
    return movie;
}

} // namespace sc::projector
