// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/record_store.h"
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace sc;
using sc::test::EnvGuard;
using sc::test::modeOf;
namespace fs = std::filesystem;

namespace {

// Puts a file-backed record store through its paces: a key becomes a chain of folders under the
// root, a value name becomes a file in the last one, and the record is that file's bytes. Each
// test works in a temporary directory of its own, so the results can be checked both through the
// store and directly on the file system. Between them they fix size matching, access modes,
// replacement, name mapping and the choice of the default root.
const char kKey[] = "Show Crafter 11/Configuration";

} // namespace

TEST(RecordStore, ReadsOnlyRecordsOfExactlyTheExpectedSize) {
    test::TempDir dir;
    RecordStore store(dir.path());
    std::vector<uint8_t> record(13396);
    // The pattern repeats only after 256 bytes, since 7 and 256 share no factor; byte 37 holds 259
    // - 256 = 3.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7);
    const Status written = store.write(kKey, "Data", record);
    ASSERT_TRUE(written) << written.message();

    EXPECT_EQ(store.read(kKey, "Data", 13396), record);
    // One byte off in either direction must give no value, not a cut or padded record.
    EXPECT_FALSE(store.read(kKey, "Data", 13395));
    EXPECT_FALSE(store.read(kKey, "Data", 13397));
    EXPECT_FALSE(store.read(kKey, "Other", 13396));
    EXPECT_FALSE(store.read("Show Crafter 11/Export", "Data", 13396));
    EXPECT_EQ(store.readUpTo(kKey, "Data", 13396), record);
    // Here the size is an upper limit, and a record over it is refused instead of shortened to 100
    // bytes.
    EXPECT_FALSE(store.readUpTo(kKey, "Data", 100));

    // an empty record is a record too
    ASSERT_TRUE(store.write(kKey, "Empty", nullptr, 0));
    EXPECT_EQ(store.read(kKey, "Empty", 0), std::vector<uint8_t>());
    // An empty optional, unlike the optional holding an empty vector above; size 0 must not hide
    // that the value is missing.
    EXPECT_FALSE(store.read(kKey, "Missing", 0));
}

TEST(RecordStore, KeysAreFoldersWithPrivateModes) {
    test::TempDir dir;
    fs::path root = dir / "show-crafter";
    RecordStore store(root);
    ASSERT_TRUE(store.write(kKey, "Data", std::vector<uint8_t>{1, 2, 3}));
    fs::path file = root / "Show Crafter 11" / "Configuration" / "Data";
    EXPECT_EQ(test::readFile(file), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(store.valuePath(kKey, "Data"), file);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root / "Show Crafter 11"), 0700u);
    EXPECT_EQ(modeOf(root / "Show Crafter 11" / "Configuration"), 0700u);
    // the separators of the other platform name the same key
    EXPECT_EQ(store.read("\\Show Crafter 11\\Configuration\\", "Data", 3),
              (std::vector<uint8_t>{1, 2, 3}));
}

TEST(RecordStore, ReplacesWholeFilesAndLeavesNothingBehind) {
    test::TempDir dir;
    RecordStore store(dir.path());
    ASSERT_TRUE(store.write(kKey, "Data", std::vector<uint8_t>(5000, 0xAA)));
    // Writing 1 byte over 5000 in place without truncating would leave 4999 old bytes, and the
    // exact read of size 1 would fail.
    ASSERT_TRUE(store.write(kKey, "Data", std::vector<uint8_t>{7}));
    EXPECT_EQ(store.read(kKey, "Data", 1), std::vector<uint8_t>{7});
    EXPECT_EQ(modeOf(store.valuePath(kKey, "Data")), 0600u);
    fs::path folder = store.valuePath(kKey, "Data").parent_path();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // the remains of an interrupted write are no value
    test::writeFile(folder / "Data.tmp-a1b2c3", {1});
    EXPECT_EQ(store.valueNames(kKey), std::vector<std::string>{"Data"});

    // a write that cannot happen says so and keeps the other values
    test::writeFile(dir / "Blocked", {0});
    // "Blocked" is a regular file, so no folder "Key" can be made below it, whatever rights the
    // user running the test has.
    const Status blocked = store.write("Blocked/Key", "Data", std::vector<uint8_t>{1});
    EXPECT_FALSE(blocked);
    EXPECT_FALSE(blocked.message().empty());
    EXPECT_EQ(store.read(kKey, "Data", 1), std::vector<uint8_t>{7});

    EXPECT_TRUE(store.remove(kKey, "Data"));
    EXPECT_FALSE(store.read(kKey, "Data", 1));
    EXPECT_TRUE(store.remove(kKey, "Data")); // already gone
}

TEST(RecordStore, AnyNameStaysInsideItsKey) {
    test::TempDir dir;
    fs::path root = dir / "store";
    RecordStore store(root);
    // "%41" and "50%" are there because a percent sign in a name must come back as itself:
    // decoding "%41" to "A" would break the comparison of the lists.
    const std::vector<std::string> names = {
        "../../escape", "a/b", "a\\b",      ".",       "..",     "",           "ftp.example.com",
        "50%",          "%41", "tab\there", ".hidden", "sp ace", "caf\xC3\xA9"};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        fs::path file = store.valuePath("Export/FTP", name);
        EXPECT_EQ(file.parent_path(), root / "Export" / "FTP") << name;
        // Two names sharing a file would still pass this write and read; the listing below would
        // then come out shorter than the 13 names.
        ASSERT_TRUE(store.write("Export/FTP", name, std::vector<uint8_t>{uint8_t(i)})) << name;
        EXPECT_EQ(store.read("Export/FTP", name, 1), std::vector<uint8_t>{uint8_t(i)}) << name;
    }
    std::vector<std::string> listed = store.valueNames("Export/FTP");
    std::vector<std::string> expected = names;
    // Directory iteration has no fixed order, so both lists are sorted first.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    // key components cannot climb out either
    for (const fs::path& part : store.valuePath("../../x/..", "v").lexically_relative(root))
        EXPECT_NE(part, "..");
    ASSERT_TRUE(store.write("../up", "v", std::vector<uint8_t>{1}));
    EXPECT_FALSE(fs::exists(dir / "up"));
    // nothing was written outside the store
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(RecordStore, DefaultRootFollowsXdgConfigHome) {
    test::TempDir dir;
    EnvGuard home("HOME", dir.path().string());
    {
        EnvGuard config("XDG_CONFIG_HOME", (dir / "conf").string());
        EXPECT_EQ(RecordStore().root(), dir / "conf" / "show-crafter");
    }
    EnvGuard config("XDG_CONFIG_HOME", "relative/path"); // invalid: ignored
    EXPECT_EQ(RecordStore::defaultRoot(), dir.path() / ".config" / "show-crafter");
}
