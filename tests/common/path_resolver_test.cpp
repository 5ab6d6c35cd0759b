// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/path_resolver.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace sc;
namespace fs = std::filesystem;

// Checks how names stored with Windows separators become paths below a folder: normaliseStoredName
// cleans the text or rejects it, and resolveStoredName matches the parts against what is on disk,
// ignoring case.
TEST(PathResolver, Normalise) {
    struct Case {
        // A std::string is needed here, since a plain C string would end at the embedded NUL of
        // the last case.
        std::string stored;
        const char* out; // nullptr: rejected
    } cases[] = {
        {"a\\b\\c.png", "a/b/c.png"},
        {"Images\\", "Images"},
        {"a//b/./c", "a/b/c"},
        {".\\a", "a"},
        {"...", "..."},
        {"a..b", "a..b"},
        {"", nullptr},
        {".", nullptr},
        {"/etc/passwd", nullptr},
        {"\\windows\\x", nullptr},
        {"C:\\x.png", nullptr},
        {"c:x.png", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"..", nullptr},
        {"a\\..\\b", nullptr},
        {"a/../../b", nullptr},
        {std::string("a\0b", 3), nullptr},
    };
    for (const Case& c : cases) {
        const auto n = normaliseStoredName(c.stored);
        if (c.out) {
            // The assertion has to stop the test before *n would read an empty optional.
            ASSERT_TRUE(n.has_value()) << c.stored;
            EXPECT_EQ(*n, c.out);
        } else {
            EXPECT_FALSE(n.has_value()) << c.stored << " -> " << n.value_or("");
        }
    }
}

TEST(PathResolver, MatchesListingIgnoringCase) {
    sc::test::TempDir dir;
    fs::create_directories(dir / "Images/Sub");
    sc::test::writeFile(dir / "Images/Photo.PNG", {1});
    sc::test::writeFile(dir / "Images/Sub/Clip.wav", {1});

    // The result carries the spelling found on disk, not the stored one, so it opens on a
    // case-sensitive file system.
    EXPECT_EQ(resolveStoredName(dir.path(), "images\\photo.png"), dir.path() / "Images/Photo.PNG");
    EXPECT_EQ(resolveStoredName(dir.path(), "IMAGES\\SUB\\clip.WAV"),
              dir.path() / "Images/Sub/Clip.wav");
    // Parts that match nothing are kept as given, below the matched ones.
    EXPECT_EQ(resolveStoredName(dir.path(), "images\\New\\x.png"), dir.path() / "Images/New/x.png");
    EXPECT_EQ(resolveStoredName(dir.path(), "new.sc"), dir.path() / "new.sc");
    // Climbing out is refused even though the path starts in a folder that exists.
    EXPECT_FALSE(resolveStoredName(dir.path(), "images\\..\\..\\x").has_value());
    EXPECT_FALSE(resolveStoredName(dir.path(), "/images/photo.png").has_value());
}

TEST(PathResolver, ExactNameWinsOverCaseVariants) {
    sc::test::TempDir dir;
    sc::test::writeFile(dir / "a.txt", {1});
    // Both files can exist side by side only on a case-sensitive file system. Capitals sort before
    // small letters, so A.TXT is first in name order.
    sc::test::writeFile(dir / "A.TXT", {2});
    EXPECT_EQ(resolveStoredName(dir.path(), "a.txt"), dir.path() / "a.txt");
    EXPECT_EQ(resolveStoredName(dir.path(), "A.TXT"), dir.path() / "A.TXT");
    // Without an exact match the first in name order is taken.
    EXPECT_EQ(resolveStoredName(dir.path(), "a.TXT"), dir.path() / "A.TXT");
}
