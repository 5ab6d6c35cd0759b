// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/byte_order.h"
#include "common/cursor_file.h"
#include "common/drawn_pointers.h"
#include "test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <cstring>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks cursor files by writing them and reading them back, in memory, through a temporary folder
// and with outside programs. Pictures come from the pointer drawing code through drawn(), which
// also gives the hot spot that each read is compared with. Animated cursors are put together here
// from nested chunks: chunk() writes an id, a little-endian length and a body padded to an even
// size, and animatedCursor() wraps finished cursor files as frames. The damage test relies on that
// exact layout, because it patches length fields at offsets counted by hand.
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(id, id + 4);
    putLE<uint32_t>(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// An animated cursor: a header, an odd-sized info chunk and the frames.
std::vector<uint8_t> animatedCursor(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> list = {'f', 'r', 'a', 'm'};
    for (const auto& frame : frames) {
        const std::vector<uint8_t> icon = chunk("icon", frame);
        list.insert(list.end(), icon.begin(), icon.end());
    }
    // The 3-byte INAM body gets a padding byte that its length field doesn't count: the field says
    // 3 but the next chunk starts 4 bytes on. A reader that steps by the bare length would miss
    // the LIST chunk.
    const std::vector<uint8_t> form = join({{'A', 'C', 'O', 'N'},
                                            chunk("anih", std::vector<uint8_t>(36, 0)),
                                            chunk("INAM", {'a', 'b', 'c'}),
                                            chunk("LIST", list)});
    // The RIFF length counts "ACON" and the chunks but not its own 8 leading bytes, so `form` has
    // to be complete first. With no frames it is 4 + 44 + 12 + 12 = 72, in a file of 80 bytes.
    return join({{'R', 'I', 'F', 'F'},
                 [&] {
                     std::vector<uint8_t> size;
                     putLE<uint32_t>(size, uint32_t(form.size()));
                     return size;
                 }(),
                 form});
}

QImage drawn(StandardCursor shape, int& hotX, int& hotY) {
    QImage picture;
    // A failure is recorded but doesn't stop the caller, since the fatal ASSERT macros can't be
    // used in a function that returns a value.
    EXPECT_TRUE(drawPointer(shape, picture, hotX, hotY));
    return picture;
}

TEST(CursorWriter, EveryDrawnPointerReadsBackWithItsHotSpot) {
    for (const DrawnPointer& pointer : kDrawnPointers) {
        SCOPED_TRACE(pointer.name);
        // Starting from -1 makes a hot spot that was never filled in fail the range check below.
        int hotX = -1, hotY = -1;
        const QImage picture = drawn(pointer.shape, hotX, hotY);
        // This has to be fatal: the pixel loops below take 32 x 32 for granted.
        ASSERT_EQ(picture.size(), QSize(32, 32));
        EXPECT_GE(hotX, 0);
        EXPECT_LT(hotY, 32);
        const std::vector<uint8_t> file = cursorFileData(picture, hotX, hotY);
        QImage back;
        int x = -1, y = -1;
        ASSERT_TRUE(readCursorData(file.data(), file.size(), back, x, y));
        EXPECT_EQ(x, hotX);
        EXPECT_EQ(y, hotY);
        // Transparent pixels read back as 0; every other pixel is kept.
        QImage expected = picture.copy();
        for (int py = 0; py < 32; ++py)
            for (int px = 0; px < 32; ++px)
                if (qAlpha(expected.pixel(px, py)) == 0)
                    expected.setPixel(px, py, 0);
        EXPECT_EQ(back, expected);
    }
    QImage unused;
    int x = 0, y = 0;
    // A value outside the enumeration must be reported as a failure.
    EXPECT_FALSE(drawPointer(StandardCursor(-1), unused, x, y));
}

TEST(CursorWriter, HotSpotsAreKeptInsideAndOversizedPicturesRefused) {
    QImage picture(16, 8, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    // Both coordinates lie outside the 16 x 8 picture. The writer moves them to the nearest edge,
    // 40 to 15 and -3 to 0.
    const std::vector<uint8_t> file = cursorFileData(picture, 40, -3);
    QImage back;
    int x = 0, y = 0;
    ASSERT_TRUE(readCursorData(file.data(), file.size(), back, x, y));
    // Read back at 32 x 32: the hot spot (15, 0) scales with the picture.
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 0);
    // Refusal shows as empty data. A cursor's directory entry has one byte for the width, with 0
    // meaning 256, so 300 can't be stored.
    EXPECT_TRUE(cursorFileData(QImage(), 0, 0).empty());
    EXPECT_TRUE(cursorFileData(QImage(300, 10, QImage::Format_ARGB32), 0, 0).empty());
}

TEST(CursorWriter, OutsideToolsReadOurCursorsAndTheirHotSpots) {
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    const QString file = QStandardPaths::findExecutable(QStringLiteral("file"));
    // A missing tool fails the test instead of skipping it.
    ASSERT_FALSE(identify.isEmpty()) << "ImageMagick is part of the tool set";
    ASSERT_FALSE(file.isEmpty()) << "file is part of the tool set";
    test::TempDir dir;
    int hotX = 0, hotY = 0;
    const QImage hand = drawn(StandardCursor::HandPoint, hotX, hotY);
    // The space in the name checks that the path reaches each program as a single argument.
    const std::string path = (dir / "hand point.cur").string();
    ASSERT_TRUE(writeCursorFile(path, hand, hotX, hotY));

    // Arguments go to the program as a list, without a shell, so nothing needs quoting. A program
    // that takes over 30 seconds or exits with an error fails the test, and its error output is
    // shown for a bad exit code.
    auto run = [](const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    const QString cur = QString::fromStdString(path);
    EXPECT_EQ(run(identify, {QStringLiteral("-format"), QStringLiteral("%m %w %h"), cur}),
              QByteArray("CUR 32 32"));
    EXPECT_TRUE(run(file, {QStringLiteral("-b"), cur})
                    .contains(QStringLiteral("hotspot @%1x%2").arg(hotX).arg(hotY).toLatin1()));
    // ImageMagick's pixels are ours, alpha included.
    const QByteArray rgba =
        run(QStandardPaths::findExecutable(QStringLiteral("convert")),
            {cur, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    // The loop below reads through a raw pointer, so short output must end the test here. 32 x 32
    // pixels of 4 bytes make 4096.
    ASSERT_EQ(rgba.size(), 32 * 32 * 4);
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Pixel (1, 2) starts at byte (2 * 32 + 1) * 4 = 260, in the order red, green, blue,
            // alpha. Colour is compared where alpha isn't 0, as a fully transparent pixel may
            // carry different colour bytes. Counting gives one failure at the end instead of up to
            // 1024.
            const QRgb ours = hand.pixel(x, y);
            const auto* theirs =
                reinterpret_cast<const uint8_t*>(rgba.constData()) + (y * 32 + x) * 4;
            if (qAlpha(ours) != theirs[3] ||
                (qAlpha(ours) != 0 && (qRed(ours) != theirs[0] || qGreen(ours) != theirs[1] ||
                                       qBlue(ours) != theirs[2])))
                ++differing;
        }
    EXPECT_EQ(differing, 0);
}

TEST(CursorWriter, AnimatedCursorsGiveTheirFirstFrame) {
    int hx1 = 0, hy1 = 0, hx2 = 0, hy2 = 0;
    const QImage hourglass = drawn(StandardCursor::HourGlass, hx1, hy1);
    const QImage arrow = drawn(StandardCursor::Arrow, hx2, hy2);
    const std::vector<uint8_t> first = cursorFileData(hourglass, hx1, hy1);
    const std::vector<uint8_t> second = cursorFileData(arrow, hx2, hy2);
    // Two different pointers are used so that returning the wrong frame shows up in the picture.
    const std::vector<uint8_t> ani = animatedCursor({first, second});
    QImage picture, expected;
    int x = -1, y = -1, ex = 0, ey = 0;
    ASSERT_TRUE(readAnimatedCursorData(ani.data(), ani.size(), picture, x, y));
    // The expected picture is the first frame read on its own, not the drawn hourglass, because
    // reading already turns transparent pixels into 0.
    ASSERT_TRUE(readCursorData(first.data(), first.size(), expected, ex, ey));
    EXPECT_EQ(picture, expected);
    EXPECT_EQ(x, hx1);
    EXPECT_EQ(y, hy1);

    test::TempDir dir;
    test::writeFile(dir / "busy.ani", ani);
    QImage fromFile;
    EXPECT_TRUE(cursorFileToBitmap32((dir / "busy.ani").string(), fromFile, x, y));
    EXPECT_EQ(fromFile, expected);
}

TEST(CursorWriter, DamagedAnimatedCursorsAreRefused) {
    int hx = 0, hy = 0;
    const QImage arrow = drawn(StandardCursor::Arrow, hx, hy);
    const std::vector<uint8_t> frame = cursorFileData(arrow, hx, hy);
    const std::vector<uint8_t> good = animatedCursor({frame});
    // Offsets of the chunks' length fields in `good`.
    const size_t listLength = 12 + 8 + 36 + 8 + 4 + 4;
    // Skips the list's length, "fram" and the "icon" id, giving 84. Any change to the chunks in
    // animatedCursor() moves both offsets.
    const size_t iconLength = listLength + 4 + 4 + 4;
    // Without this check a wrong offset would damage some other field, and the refusals below
    // could pass for the wrong reason.
    ASSERT_EQ(std::memcmp(good.data() + iconLength - 4, "icon", 4), 0);
    // Overwrites four bytes in a copy, lowest byte first, so each case starts from the undamaged
    // file. at() throws if an offset runs past the end.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> f = good;
        for (size_t i = 0; i < 4; ++i)
            f.at(at + i) = uint8_t(value >> (8 * i));
        return f;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        patched(iconLength, 0xFFFFFFF0u),                     // frame beyond the file
        patched(listLength, 0x7FFFFFFFu),                     // frame list beyond the file
        patched(iconLength, 4),                               // frame too short to be a cursor
        std::vector<uint8_t>(good.begin(), good.end() - 100), // cut short
        animatedCursor({}),                                   // no frame at all
        patched(8, 0x4E4F4342u),                              // not "ACON"
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        QImage picture;
        int x = 0, y = 0;
        EXPECT_FALSE(readAnimatedCursorData(bad[i].data(), bad[i].size(), picture, x, y)) << i;
        // A refusal must also leave the caller's picture null, with no partly read frame in it.
        EXPECT_TRUE(picture.isNull()) << i;
    }
}

} // namespace
} // namespace sc
