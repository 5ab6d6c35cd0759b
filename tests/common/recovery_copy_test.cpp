// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/recovery_copy.h"

#include "common/pack_files.h"
#include "status_assert.h"
#include "test_support.h"

#include <QColor>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// A copy of a working folder: a record in memory, a picture, a frame store
// that is still being appended to and a sound that is replaced later.
TRecoveryCopy takeCopy(const fs::path& work, const fs::path& frozen) {
    fs::create_directories(work);
    fs::create_directories(frozen);
    writeFile(work / "1.sc60", bytesOf("frames"));
    writeFile(work / "1s1.mp3", bytesOf("first sound"));
    TRecoveryCopy copy(frozen);
    copy.setMovieLength(42);
    copy.addBytes("index.sc", bytesOf("scene list"));
    QImage thumb(138, 104, QImage::Format_ARGB32);
    thumb.fill(qRgba(10, 20, 30, 255));
    copy.setThumbnail(thumb);
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 50, 255));
    copy.addPicture("1th.sc51", picture);
    EXPECT_TRUE(copy.addFile(work / "1.sc60"));
    EXPECT_TRUE(copy.addFile(work / "1s1.mp3"));
    EXPECT_FALSE(copy.addFile(work / "missing.mp3"));
    // The editing goes on: frames appended, the sound replaced by rename.
    writeFile(work / "1.sc60.more", bytesOf("frames and more"));
    fs::rename(work / "1.sc60.more", work / "1.sc60.tmp");
    {
        std::ofstream append(work / "1.sc60", std::ios::app | std::ios::binary);
        append << " and more";
    }
    writeFile(work / "new.mp3", bytesOf("second sound"));
    fs::rename(work / "new.mp3", work / "1s1.mp3");
    return copy;
}

void expectCopyOfItsMoment(const fs::path& pack, const fs::path& out) {
    TPackFiles reader;
    ASSERT_TRUE(test::isOk(reader.unpack(pack, out)));
    EXPECT_EQ(readFile(out / "index.sc"), bytesOf("scene list"));
    EXPECT_EQ(readFile(out / "1.sc60"), bytesOf("frames"));
    EXPECT_EQ(readFile(out / "1s1.mp3"), bytesOf("first sound"));
    EXPECT_TRUE(fs::is_regular_file(out / "1th.sc51"));
    ASSERT_TRUE(reader.readHeader(pack, TPackFiles::kReadMovieLength));
    EXPECT_EQ(reader.movieLength(), 42);
    ASSERT_TRUE(reader.readHeader(pack, TPackFiles::kReadThumbnail));
    EXPECT_EQ(QColor(reader.thumbnail().pixel(5, 5)), QColor(10, 20, 30));
}

TEST(RecoveryCopy, FrozenFilesKeepTheirVersionOfTheMoment) {
    TempDir dir;
    {
        TRecoveryCopy copy = takeCopy(dir / "work", dir / "frozen");
        ASSERT_TRUE(test::isOk(copy.write(dir / "copy.psc", {})));
    }
    expectCopyOfItsMoment(dir / "copy.psc", dir / "out");
    EXPECT_FALSE(fs::exists(dir / "frozen")) << "the frozen names go with the copy";
    EXPECT_EQ(readFile(dir / "work" / "1s1.mp3"), bytesOf("second sound"));
}

TEST(RecoveryCopy, APersistedCopyOutlivesItsObjectAndIsWrittenFromItsFolder) {
    TempDir dir;
    {
        TRecoveryCopy copy = takeCopy(dir / "work", dir / "frozen");
        ASSERT_TRUE(copy.persist("name=Lesson\n"));
        copy.keepFolder(); // as when the process dies before the pack is written
    }
    std::string note;
    std::optional<TRecoveryCopy> found = TRecoveryCopy::fromFolder(dir / "frozen", &note);
    ASSERT_TRUE(found);
    EXPECT_EQ(note, "name=Lesson\n");
    ASSERT_TRUE(test::isOk(found->write(dir / "copy.psc", {})));
    expectCopyOfItsMoment(dir / "copy.psc", dir / "out");
    // Written: the list goes, so a later start does not write it again.
    found->markWritten();
    EXPECT_FALSE(TRecoveryCopy::fromFolder(dir / "frozen"));
    found.reset();
    EXPECT_FALSE(fs::exists(dir / "frozen"));
}

TEST(RecoveryCopy, AFolderWithoutACompleteCopyGivesNone) {
    TempDir dir;
    TRecoveryCopy copy = takeCopy(dir / "work", dir / "frozen");
    ASSERT_TRUE(copy.persist("note"));
    copy.keepFolder();
    // A file of the list is gone.
    fs::remove(dir / "frozen" / "1.sc60");
    EXPECT_FALSE(TRecoveryCopy::fromFolder(dir / "frozen"));
    // No list at all (the process died before it was written).
    fs::create_directories(dir / "empty");
    EXPECT_FALSE(TRecoveryCopy::fromFolder(dir / "empty"));
    // A list naming a file outside the folder.
    fs::create_directories(dir / "bad");
    writeFile(dir / "bad" / "copy.list", bytesOf("length 1\nitem -1 ../work/1s1.mp3\n"));
    EXPECT_FALSE(TRecoveryCopy::fromFolder(dir / "bad"));
}

TEST(RecoveryCopy, AFileThatCouldNotBeFrozenIsNotPersisted) {
    TempDir dir;
    fs::create_directories(dir / "work");
    writeFile(dir / "work" / "1.sc60", bytesOf("frames"));
    // Without a folder of its own nothing can be frozen.
    TRecoveryCopy copy;
    EXPECT_TRUE(copy.addFile(dir / "work" / "1.sc60"));
    EXPECT_EQ(copy.persist("note").message(), "the copy has no folder");
    ASSERT_TRUE(test::isOk(copy.write(dir / "copy.psc", {})));
}

} // namespace
} // namespace sc
