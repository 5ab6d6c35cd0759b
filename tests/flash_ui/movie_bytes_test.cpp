// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/ui/movie_bytes.h"

#include "common/zlib_block.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks prepareMovie with movies derived from emptyMovie: one plain, one compressed and several
// damaged. The helper keeps the first eight bytes readable, sets the first to 'C' and compresses
// the rest with zlib. The length field is copied as it is, so it still gives the size of the plain
// movie.
QByteArray compressed(const QByteArray& plain) {
    const std::vector<uint8_t> body =
        zlibCompress(plain.constData() + 8, size_t(plain.size()) - 8, 9);
    QByteArray out = plain.left(8);
    out[0] = 'C';
    out.append(reinterpret_cast<const char*>(body.data()), qsizetype(body.size()));
    return out;
}

TEST(MovieBytes, PlainMovieIsKeptAndItsHeaderRead) {
    const QByteArray plain = emptyMovie(400, 300, 10);
    PreparedMovie movie;
    QString error;
    ASSERT_TRUE(prepareMovie(plain, movie, error)) << error.toStdString();
    EXPECT_EQ(movie.bytes, plain);
    EXPECT_EQ(movie.version, 10);
    EXPECT_EQ(movie.fileLength, uint32_t(plain.size()));
    EXPECT_EQ(movie.width, 400);
    EXPECT_EQ(movie.height, 300);
    EXPECT_DOUBLE_EQ(movie.frameRate, 30.0);
    EXPECT_EQ(movie.frameCount, 1);
}

TEST(MovieBytes, CompressedMovieBecomesThePlainOne) {
    const QByteArray plain = emptyMovie(640, 480, 13);
    PreparedMovie movie;
    QString error;
    ASSERT_TRUE(prepareMovie(compressed(plain), movie, error)) << error.toStdString();
    // Equality covers the signature too: the leading 'C' has to be turned back, besides inflating
    // the body.
    EXPECT_EQ(movie.bytes, plain);
    EXPECT_EQ(movie.version, 13);
    EXPECT_EQ(movie.width, 640);
}

TEST(MovieBytes, DamagedOrForeignDataIsRefused) {
    const QByteArray plain = emptyMovie(100, 100);
    // Twelve bytes leave the header and four bytes of the zlib stream, which therefore ends early.
    const QByteArray cut = compressed(plain).left(12);
    QByteArray huge = compressed(plain);
    huge[7] = char(0x7F); // length field far beyond the cap
    QByteArray tiny = compressed(plain);
    // The little-endian length in bytes 4 to 7 becomes 4, less than the eight header bytes alone.
    tiny[4] = 4;
    tiny[5] = tiny[6] = tiny[7] = 0;
    const std::vector<QByteArray> bad = {
        QByteArray(), QByteArray("FWS"), QByteArray("GIF89a..........."), cut, huge, tiny};
    for (const QByteArray& data : bad) {
        PreparedMovie movie;
        movie.frameCount = 77;
        QString error;
        EXPECT_FALSE(prepareMovie(data, movie, error)) << data.left(8).toHex().toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(movie.frameCount, 77); // left untouched
    }
}

} // namespace
} // namespace sc
