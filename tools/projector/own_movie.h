// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace sc::projector {

// The movie appended to a projector file: the SWF bytes before its 8-byte
// trailer (0xFA123456, then the SWF's length, little-endian). Empty, with
// the reason in *error, when the file has no such trailer or it does not fit.
QByteArray readAppendedMovie(const QString& file, QString* error);

} // namespace sc::projector
