// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace sc {

// A movie ready for the player, and what its header says.
struct PreparedMovie {
    // "FWS" bytes for a plain or zlib-compressed movie; an LZMA ("ZWS")
    // movie is kept as it is, for the player to read.
    QByteArray bytes;
    uint8_t version = 0;
    // The header's length field: the whole uncompressed file.
    uint32_t fileLength = 0;
    // Stage size in pixels, header frame rate and count; 0 when unknown.
    int width = 0;
    int height = 0;
    double frameRate = 0;
    uint16_t frameCount = 0;
};

// Checks the signature and, for "CWS", inflates the body into an "FWS" copy
// with the same version and length field. False with an error text for data
// that is not a movie, a compressed body that is damaged or ends early, or a
// length beyond the reader's cap.
bool prepareMovie(const QByteArray& data, PreparedMovie& movie, QString& error);

// A movie of one empty frame, for probing the player.
QByteArray emptyMovie(int width, int height, uint8_t version = 10);

} // namespace sc
