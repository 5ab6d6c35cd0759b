// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/pack_files.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace sc;
using sc::test::readFile;
using sc::test::TempDir;
using sc::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Tests writing and reading of pack files, both through round trips and against the exact bytes on
// disk. A current pack is a 19-byte magic, a 64-bit movie length, a fixed-size thumbnail and then
// one record per file; the older form has its records right after the magic. The helpers build
// such bytes by hand, so the reader is also tested on input that the writer does not produce.
// Files are first listed in the pack object, and the work and its errors come with the later pack
// call. The failure tests also list the folders, to prove that old files stay and no partial ones
// are left. Each test works in its own temporary folder.
std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// The i / 251 term breaks the 256-byte period of i * 131: byte 0 is 0 but byte 256 is 1. Without
// it, a block copied to the wrong place could compare equal.
std::vector<uint8_t> ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + i / 251);
    return v;
}

// A record with a stored name and data, as the packer writes it.
void putRecord(std::vector<uint8_t>& out, const std::string& storedName,
               const std::vector<uint8_t>& data) {
    // Both lengths are signed 64-bit little-endian numbers that count bytes, and the name has no
    // terminator.
    putLE<int64_t>(out, int64_t(storedName.size()));
    out.insert(out.end(), storedName.begin(), storedName.end());
    putLE<int64_t>(out, int64_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// The header of a current pack with a zero thumbnail.
std::vector<uint8_t> currentHeader(int64_t movieLength = 0) {
    std::vector<uint8_t> out = bytesOf(TPackFiles::kMagic);
    putLE<int64_t>(out, movieLength);
    // The magic and the length take 27 bytes; the zeros appended up to the records offset stand
    // for the thumbnail.
    out.resize(size_t(TPackFiles::kRecordsOffset), 0);
    return out;
}

std::vector<fs::path> listing(const fs::path& dir) {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename());
    // directory_iterator gives entries in no fixed order, so they must be sorted before lists can
    // be compared.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PackFiles, EmptyPackIsHeaderOnly) {
    TempDir dir;
    TPackFiles pack;
    // All eight bytes differ, so a swapped byte order or a length cut to 32 bits would show.
    pack.setMovieLength(0x0102030405060708);
    ASSERT_TRUE(test::isOk(pack.pack(dir / "e.psc")));
    auto bytes = readFile(dir / "e.psc");
    // 19 bytes of magic, 8 of movie length and 138 * 104 * 4 = 57408 of thumbnail make 57435.
    ASSERT_EQ(bytes.size(), 57435u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 19), "MORVEKSHOWCRAFTER01");
    EXPECT_EQ(getLE<int64_t>(bytes.data() + 19), 0x0102030405060708);
    for (size_t i = 27; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0) << "thumbnail starts transparent black, byte " << i;
    EXPECT_EQ(listing(dir.path()), std::vector<fs::path>{"e.psc"}); // no temp file left
}

TEST(PackFiles, RoundTripWithThumbnail) {
    TempDir dir;
    fs::create_directory(dir / "work");
    // larger than one copy chunk, empty, and a name outside ASCII
    auto big = ramp(200 * 1024 + 17);
    writeFile(dir / "work" / "project.sc", big);
    writeFile(dir / "work" / "empty.sc51", {});
    writeFile(dir / "work" / "caf\xC3\xA9.sc", bytesOf("accent"));

    TPackFiles pack;
    pack.setMovieLength(1234);
    // The reference gives direct access to the pack's own image, so the pixels set below are what
    // pack() stores.
    QImage& thumb = pack.thumbnail();
    ASSERT_EQ(thumb.size(), QSize(138, 104));
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 138; ++x)
            thumb.setPixel(x, y, qRgba(x, y, x ^ y, (x + 3 * y) & 0xFF));
    // copy() makes a deep copy, which keeps the expected pixels apart from the pack's image.
    const QImage drawn = thumb.copy();
    pack.addFile(dir / "work" / "project.sc");
    pack.addFile(dir / "work" / "empty.sc51");
    pack.addFile(dir / "work" / "caf\xC3\xA9.sc");
    ASSERT_TRUE(test::isOk(pack.pack(dir / "p.psc")));
    sc::test::keepArtifact(dir / "p.psc", "project_pack.psc");

    auto bytes = readFile(dir / "p.psc");
    // first record right after the thumbnail; names are stored 8-bit text
    EXPECT_EQ(getLE<int64_t>(bytes.data() + 57435), 10);
    EXPECT_EQ(std::string(bytes.begin() + 57443, bytes.begin() + 57453), "project.sc");
    // The offsets follow from the record layout: 57435 + 8 bytes of name length + 10 of name =
    // 57453.
    EXPECT_EQ(getLE<int64_t>(bytes.data() + 57453), int64_t(big.size()));
    // Counted back from the end: 6 bytes of data, 8 of data size, 7 of name. The accented letter
    // takes two bytes in the UTF-8 file name but one, E9, in the pack.
    std::string tail(bytes.end() - 6 - 8 - 7, bytes.end() - 6 - 8);
    EXPECT_EQ(tail, "caf\xE9.sc");

    TPackFiles reader;
    ASSERT_TRUE(test::isOk(reader.unpack(dir / "p.psc", dir / "out")));
    EXPECT_EQ(readFile(dir / "out" / "project.sc"), big);
    EXPECT_TRUE(readFile(dir / "out" / "empty.sc51").empty());
    EXPECT_EQ(readFile(dir / "out" / "caf\xC3\xA9.sc"), bytesOf("accent"));

    TPackFiles header;
    ASSERT_TRUE(header.readHeader(dir / "p.psc", TPackFiles::kReadMovieLength));
    EXPECT_EQ(header.movieLength(), 1234);
    // The thumbnail keeps its fixed size even when the flags did not ask for it.
    EXPECT_EQ(header.thumbnail().size(), QSize(138, 104));
    ASSERT_TRUE(header.readHeader(dir / "p.psc", TPackFiles::kReadThumbnail));
    EXPECT_EQ(header.movieLength(), 0); // reset, only the thumbnail was read
    ASSERT_EQ(header.thumbnail().size(), QSize(138, 104));
    // The raw comparison covers alpha as well, which the loop above varied. Rows of 138 * 4 bytes
    // need no padding, so one call can span the whole image.
    EXPECT_EQ(0, std::memcmp(header.thumbnail().constBits(), drawn.constBits(), 138 * 104 * 4));
    EXPECT_TRUE(header.readHeader(dir / "p.psc", 3));

    // the list is kept: a second pack writes the same bytes
    ASSERT_TRUE(pack.pack(dir / "again.psc"));
    EXPECT_EQ(readFile(dir / "again.psc"), bytes);
}

TEST(PackFiles, ThumbnailOfAnotherSizeIsScaled) {
    TempDir dir;
    writeFile(dir / "a.sc", bytesOf("abc"));
    // One size is smaller than 138 by 104 and one is larger, so scaling is exercised both up and
    // down. A single colour must survive either way, which makes the centre pixel predictable.
    for (QSize size : {QSize(50, 40), QSize(300, 200)}) {
        TPackFiles pack;
        QImage thumb = newBitmap(size.width(), size.height());
        thumb.fill(qRgba(10, 20, 30, 255));
        pack.setThumbnail(thumb);
        pack.addFile(dir / "a.sc");
        ASSERT_TRUE(pack.pack(dir / "t.psc"));
        // The record adds 8 bytes of name length, 4 of name, 8 of data size and 3 of data; the
        // thumbnail part keeps its size whatever image was set.
        EXPECT_EQ(fs::file_size(dir / "t.psc"), 57435u + 8 + 4 + 8 + 3);
        TPackFiles reader;
        ASSERT_TRUE(reader.readHeader(dir / "t.psc", TPackFiles::kReadThumbnail));
        EXPECT_EQ(reader.thumbnail().pixel(69, 52), qRgba(10, 20, 30, 255));
        ASSERT_TRUE(reader.unpack(dir / "t.psc", dir / "out"));
        EXPECT_EQ(readFile(dir / "out" / "a.sc"), bytesOf("abc"));
    }
}

TEST(PackFiles, SamePathTwiceIsPackedTwice) {
    TempDir dir;
    writeFile(dir / "a.sc", bytesOf("xy"));
    TPackFiles pack;
    pack.addFile(dir / "a.sc");
    pack.addFile(dir / "a.sc");
    ASSERT_TRUE(pack.pack(dir / "p.psc"));
    // The list is not stripped of duplicates: two records of 22 bytes each follow the header.
    EXPECT_EQ(fs::file_size(dir / "p.psc"), 57435u + 2 * (8 + 4 + 8 + 2));
}

TEST(PackFiles, FailedPackKeepsOldFileAndSaysWhy) {
    TempDir dir;
    writeFile(dir / "a.sc", bytesOf("data"));
    TPackFiles good;
    good.addFile(dir / "a.sc");
    ASSERT_TRUE(good.pack(dir / "p.psc"));
    auto before = readFile(dir / "p.psc");

    TPackFiles bad;
    bad.addFile(dir / "a.sc");
    // The missing file comes second, so the failure strikes after a readable file has been listed.
    bad.addFile(dir / "missing.sc");
    EXPECT_EQ(bad.pack(dir / "p.psc").message(), "Cannot pack files: cannot read \"" +
                                                     (dir / "missing.sc").string() +
                                                     "\": No such file or directory");
    EXPECT_EQ(readFile(dir / "p.psc"), before);
    // The listing shows that the failed attempt left no temporary file beside the old pack.
    EXPECT_EQ(listing(dir.path()), (std::vector<fs::path>{"a.sc", "p.psc"}));

    // a name the stored code page cannot hold would come back as another name
    writeFile(dir / "\xD0\xB4.sc", bytesOf("x"));
    TPackFiles lossy;
    // This letter is Cyrillic; unlike the accented Latin letter in the round trip, it has no place
    // in the stored code page.
    lossy.addFile(dir / "\xD0\xB4.sc");
    EXPECT_EQ(lossy.pack(dir / "p.psc").message(),
              "Cannot pack files: the file name \"\xD0\xB4.sc\" holds "
              "characters the project file cannot store");
    EXPECT_EQ(readFile(dir / "p.psc"), before);

    TPackFiles noFolder;
    const Status noFolderPacked = noFolder.pack(dir / "no-such" / "p.psc");
    EXPECT_EQ(noFolderPacked.kind(), ErrorKind::Io);
    // rfind with position 0 is a prefix test. The rest of the message is left open except for the
    // system's reason.
    EXPECT_EQ(noFolderPacked.message().rfind("Cannot pack files: cannot create ", 0), 0u)
        << noFolderPacked.message();
    EXPECT_NE(noFolderPacked.message().find("No such file or directory"), std::string::npos);

    // a file listed with a length that it no longer has
    TPackFiles shrunk;
    // The file holds 4 bytes but is listed with 10; padding the record or storing fewer bytes than
    // announced would corrupt the pack.
    shrunk.addFile(dir / "a.sc", 10);
    EXPECT_NE(shrunk.pack(dir / "p.psc").message().find("is shorter than when it was listed"),
              std::string::npos);

    // The same object packs again after the failures of the others, over the file they left alone.
    EXPECT_TRUE(good.pack(dir / "p.psc"));
}

TEST(PackFiles, PacksBytesFromMemoryAndTheListedPartOfAGrowingFile) {
    TempDir dir;
    writeFile(dir / "1.sc60", bytesOf("frames and more appended later"));
    TPackFiles pack;
    pack.addData("index.sc", bytesOf("scenes"));
    // The length limits the record to the first 6 bytes, "frames", so whatever is appended to the
    // file later stays out.
    pack.addFile(dir / "1.sc60", 6);
    pack.addData("empty.sc", {});
    ASSERT_TRUE(test::isOk(pack.pack(dir / "p.psc")));
    TPackFiles reader;
    ASSERT_TRUE(test::isOk(reader.unpack(dir / "p.psc", dir / "out")));
    EXPECT_EQ(readFile(dir / "out" / "index.sc"), bytesOf("scenes"));
    EXPECT_EQ(readFile(dir / "out" / "1.sc60"), bytesOf("frames"));
    EXPECT_EQ(readFile(dir / "out" / "empty.sc"), std::vector<uint8_t>{});

    TPackFiles badName;
    // addData accepts the name without complaint; the check comes in pack(), which then creates no
    // target file.
    badName.addData("../up.sc", bytesOf("x"));
    EXPECT_EQ(badName.pack(dir / "q.psc").message(),
              "Cannot pack files: the file name \"../up.sc\" cannot be stored");
    EXPECT_FALSE(fs::exists(dir / "q.psc"));
}

TEST(PackFiles, ACancelledPackLeavesNothing) {
    TempDir dir;
    writeFile(dir / "big.sc60", ramp(300000));
    TPackFiles pack;
    pack.addFile(dir / "big.sc60");
    int asked = 0;
    // The callback is asked repeatedly while packing: it answers false twice and true on the third
    // call. The source must be big enough for a third question to be asked.
    const Status packed = pack.pack(dir / "p.psc", [&] { return ++asked > 2; });
    EXPECT_EQ(packed.kind(), ErrorKind::Cancelled);
    EXPECT_EQ(packed.message(), "Cannot pack files: cancelled");
    EXPECT_EQ(listing(dir.path()), std::vector<fs::path>{"big.sc60"});
}

TEST(PackFiles, AFullFileSystemIsNamedAndTheOldPackStays) {
    test::SmallFileSystem disk(256 * 1024);
    // The small disk cannot be mounted everywhere, so the test is skipped with the reason instead
    // of failing.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    // The sources live outside the small disk, so that its 256 KiB are used by the packs alone.
    TempDir dir;
    writeFile(dir / "a.sc", bytesOf("small"));
    TPackFiles small;
    small.addFile(dir / "a.sc");
    ASSERT_TRUE(test::isOk(small.pack(disk / "p.psc")));
    const auto before = readFile(disk / "p.psc");

    // 400 KiB cannot fit on a 256 KiB disk, whereas the small pack of 57435 + 25 bytes did.
    writeFile(dir / "big.sc60", ramp(400 * 1024));
    TPackFiles big;
    big.addFile(dir / "a.sc");
    big.addFile(dir / "big.sc60");
    // The message names the requested target, so users see the path they chose.
    EXPECT_EQ(big.pack(disk / "p.psc").message(), "Cannot pack files: cannot write " +
                                                      (disk / "p.psc").string() +
                                                      ": No space left on device");
    EXPECT_EQ(readFile(disk / "p.psc"), before);
    EXPECT_EQ(listing(disk.path()), std::vector<fs::path>{"p.psc"});

    // Unpacking into the full disk names the file and the reason too.
    ASSERT_TRUE(test::isOk(big.pack(dir / "big.psc")));
    TPackFiles reader;
    EXPECT_EQ(reader.unpack(dir / "big.psc", disk / "out").message(),
              "Cannot extract files: cannot write \"big.sc60\": No space left on device");
    // The file finished before the disk filled up stays; the partly written one is removed.
    EXPECT_EQ(listing(disk / "out"), std::vector<fs::path>{"a.sc"});
}

TEST(PackFiles, OlderPack) {
    TempDir dir;
    std::vector<uint8_t> old = bytesOf(TPackFiles::kOldMagic);
    // Records start directly after the magic: the older form has neither movie length nor
    // thumbnail.
    putRecord(old, "a.sc", bytesOf("old data"));
    putRecord(old, "zero.sc", {});
    writeFile(dir / "old.psc", old);
    TPackFiles pack;
    ASSERT_TRUE(test::isOk(pack.unpack(dir / "old.psc", dir / "out")));
    EXPECT_EQ(readFile(dir / "out" / "a.sc"), bytesOf("old data"));
    // An empty record still has to create its file, so existence is checked apart from the size.
    EXPECT_TRUE(fs::exists(dir / "out" / "zero.sc"));
    EXPECT_EQ(fs::file_size(dir / "out" / "zero.sc"), 0u);

    // A value set beforehand shows that readHeader clears the old movie length even when it then
    // fails.
    pack.setMovieLength(77);
    EXPECT_EQ(pack.readHeader(dir / "old.psc", TPackFiles::kReadMovieLength).kind(),
              ErrorKind::Unsupported);
    EXPECT_EQ(pack.movieLength(), 0);
}

TEST(PackFiles, NotAPack) {
    TempDir dir;
    // A complete magic with nothing behind it is refused as well, with the same message as a
    // foreign or empty file.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"19 bytes of the older magic", bytesOf(TPackFiles::kOldMagic)},
        {"19 bytes of the current magic", bytesOf(TPackFiles::kMagic)},
        {"foreign magic", bytesOf("MORVEKSHOWCRAFTER02 and more")},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "x.psc", c.bytes);
        TPackFiles pack;
        EXPECT_EQ(pack.unpack(dir / "x.psc", dir / "out").message(), "Not a PSC file");
        EXPECT_EQ(pack.readHeader(dir / "x.psc", TPackFiles::kReadThumbnail).message(),
                  "Not a PSC file");
    }
    // a current header cut short
    auto cut = currentHeader();
    // 1000 bytes include the movie length, which ends at byte 27, but only part of the thumbnail.
    // Reading the length alone therefore works, while the thumbnail and unpacking fail.
    cut.resize(1000);
    writeFile(dir / "cut.psc", cut);
    TPackFiles pack;
    EXPECT_TRUE(pack.readHeader(dir / "cut.psc", TPackFiles::kReadMovieLength));
    EXPECT_EQ(pack.readHeader(dir / "cut.psc", TPackFiles::kReadThumbnail).message(),
              "Not a PSC file");
    EXPECT_EQ(pack.unpack(dir / "cut.psc", dir / "out").message(),
              "Cannot extract files: the file is truncated: its header is "
              "incomplete");

    EXPECT_EQ(pack.unpack(dir / "missing.psc", dir / "out").message(),
              "File \"" + (dir / "missing.psc").string() + "\" does not exist");
    EXPECT_EQ(pack.readHeader(dir / "missing.psc", 1).message(),
              "File \"" + (dir / "missing.psc").string() + "\" does not exist");
}

TEST(PackFiles, BadRecordsStopExtraction) {
    // Each case follows one good record; the good file stays, nothing of the
    // bad record is created.
    auto record = [](const std::string& name, const std::vector<uint8_t>& data) {
        // This helper writes lengths that match the contents, for cases where the name itself is
        // at fault; the next one takes the lengths as given, so they can lie.
        std::vector<uint8_t> r;
        putRecord(r, name, data);
        return r;
    };
    auto raw = [](int64_t nameLength, const std::string& name, int64_t dataSize,
                  const std::vector<uint8_t>& data) {
        std::vector<uint8_t> r;
        putLE<int64_t>(r, nameLength);
        r.insert(r.end(), name.begin(), name.end());
        putLE<int64_t>(r, dataSize);
        r.insert(r.end(), data.begin(), data.end());
        return r;
    };
    // Records are counted from 1 in messages, and the good record in front makes the bad one
    // number 2.
    const std::string truncated = "Cannot extract files: the file is truncated: record 2 ends "
                                  "after the end of the file";
    // Characters that cannot be printed are shown as question marks, so a NUL or a line break
    // cannot garble the message.
    auto notPlain = [](const std::string& shown) {
        return "Cannot extract files: the file name \"" + shown +
               "\" of record 2 is not a plain name inside the folder";
    };
    // A size of 100 with 5 bytes present is plausible and reads as truncation, while -1 or 2 to
    // the 60th is called impossible. The two cut cases stop inside a length field, after 4 and
    // after 2 of its 8 bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"data past the end", raw(5, "b.bin", 100, bytesOf("short")), truncated},
        {"negative data size", raw(5, "b.bin", -1, {}),
         "Cannot extract files: record 2 (\"b.bin\") has an impossible size (-1 bytes)"},
        {"data size beyond any file", raw(5, "b.bin", int64_t(1) << 60, {}),
         "Cannot extract files: record 2 (\"b.bin\") has an impossible size "
         "(1152921504606846976 bytes)"},
        {"name past the end", raw(50, "b.bin", 0, {}), truncated},
        {"negative name length", raw(-5, "b.bin", 0, {}),
         "Cannot extract files: record 2 has an impossible name length (-5)"},
        {"name length zero", raw(0, "", 1, bytesOf("x")),
         "Cannot extract files: record 2 has an impossible name length (0)"},
        {"name too long", record(std::string(256, 'n'), bytesOf("x")),
         "Cannot extract files: record 2 has an impossible name length (256)"},
        {"cut in the name length", {1, 0, 0, 0}, truncated},
        {"cut in the data size",
         {5, 0, 0, 0, 0, 0, 0, 0, 'b', '.', 'b', 'i', 'n', 3, 0},
         truncated},
        {"slash", record("sub/b.bin", bytesOf("x")), notPlain("sub/b.bin")},
        {"backslash", record("..\\b.bin", bytesOf("x")), notPlain("..\\b.bin")},
        {"colon", record("c:b.bin", bytesOf("x")), notPlain("c:b.bin")},
        {"dot", record(".", bytesOf("x")), notPlain(".")},
        {"dot dot", record("..", bytesOf("x")), notPlain("..")},
        {"NUL", record(std::string("b\0.bin", 6), bytesOf("x")), notPlain("b?.bin")},
        {"control character", record("b\n.bin", bytesOf("x")), notPlain("b?.bin")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto bytes = currentHeader();
        putRecord(bytes, "a.sc", bytesOf("first"));
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        writeFile(dir / "p.psc", bytes);
        TPackFiles pack;
        EXPECT_EQ(pack.unpack(dir / "p.psc", dir / "out").message(), c.error);
        EXPECT_EQ(listing(dir / "out"), std::vector<fs::path>{"a.sc"});
        EXPECT_EQ(readFile(dir / "out" / "a.sc"), bytesOf("first"));
        EXPECT_TRUE(fs::exists(dir / "p.psc"));
        // Looking at the parent folder as well proves that names with separators or dots put
        // nothing outside the target folder.
        EXPECT_EQ(listing(dir.path()), (std::vector<fs::path>{"out", "p.psc"}));
    }
}

TEST(PackFiles, UnpackOverwritesAndKeepsOthers) {
    TempDir dir;
    auto bytes = currentHeader();
    putRecord(bytes, "a.sc", bytesOf("new"));
    writeFile(dir / "p.psc", bytes);
    fs::create_directory(dir / "out");
    // The old content is longer than the new, so an overwrite that did not truncate would leave a
    // tail behind.
    writeFile(dir / "out" / "a.sc", bytesOf("old content, longer"));
    writeFile(dir / "out" / "other.sc", bytesOf("keep"));
    TPackFiles pack;
    ASSERT_TRUE(pack.unpack(dir / "p.psc", dir / "out"));
    EXPECT_EQ(readFile(dir / "out" / "a.sc"), bytesOf("new"));
    EXPECT_EQ(readFile(dir / "out" / "other.sc"), bytesOf("keep"));
}

TEST(PackFiles, UnpackDoesNotFollowSymlinks) {
    TempDir dir;
    writeFile(dir / "outside.txt", bytesOf("private"));
    fs::create_directory(dir / "out");
    // The link has the name of the record and points outside the target folder; writing through it
    // would change a file the pack has no business with.
    fs::create_symlink(dir / "outside.txt", dir / "out" / "a.sc");
    auto bytes = currentHeader();
    putRecord(bytes, "a.sc", bytesOf("overwritten"));
    writeFile(dir / "p.psc", bytes);
    TPackFiles pack;
    EXPECT_EQ(pack.unpack(dir / "p.psc", dir / "out").message(),
              "Cannot extract files: cannot create \"a.sc\": Too many levels of "
              "symbolic links");
    EXPECT_EQ(readFile(dir / "outside.txt"), bytesOf("private"));
}

TEST(PackFiles, TargetFolder) {
    TempDir dir;
    TPackFiles pack;
    ASSERT_TRUE(pack.pack(dir / "e.psc"));
    // Only the last folder of the path is created, so a missing parent is an error.
    EXPECT_EQ(pack.unpack(dir / "e.psc", dir / "missing-parent" / "out").message(),
              "Cannot create directory");
    writeFile(dir / "file", {});
    EXPECT_EQ(pack.unpack(dir / "e.psc", dir / "file").message(), "Cannot create directory");
    // The target folder is created even though this pack has no records.
    EXPECT_TRUE(pack.unpack(dir / "e.psc", dir / "made"));
    EXPECT_TRUE(fs::is_directory(dir / "made"));
    EXPECT_TRUE(pack.unpack(dir / "e.psc", dir / "made")); // existing folder
}
