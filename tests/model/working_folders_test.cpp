// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/working_folders.h"
#include "test_support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Checks a list of folders, each holding a last file name, with one entry selected. The tests
// write lists out and read them back through a second object, feed in hand-written XML that is cut
// short or holds bad values, and follow the selection while entries are removed or swapped.
// Reading and writing the files in binary mode keeps the comparison with the expected text
// byte-exact. Apart from the selection cases, which stay in memory, each test works in a temporary
// folder of its own.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(WorkingFolders, SavesTheDocumentLayoutAndReadsItBack) {
    test::TempDir dir;
    TWorkingFolders list(dir / "workingfolders.xml");
    // This path has no closing slash and the next one has; both are stored with exactly one. The
    // second also carries the characters that XML text must escape, and its last file the quotes
    // that an attribute must escape.
    list.add("/home/u/Movies");
    list.add("/home/u/Straße & <Co>/");
    list.setLastFile(1, "Démo \"one\"");
    list.setSelectedIndex(1);
    ASSERT_TRUE(list.save().ok());
    EXPECT_EQ(
        readText(list.filePath()),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<data>\n"
        "\t<selected>1</selected>\n"
        "\t<folders>\n"
        "\t\t<folder lastfile=\"\">/home/u/Movies/</folder>\n"
        "\t\t<folder lastfile=\"Démo &quot;one&quot;\">/home/u/Straße &amp; &lt;Co&gt;/</folder>\n"
        "\t</folders>\n"
        "</data>\n");

    // A second object does the reading, so the values compared below come from the file and not
    // from the first list's memory.
    TWorkingFolders back(list.filePath());
    ASSERT_TRUE(back.load());
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.selectedIndex(), 1);
    EXPECT_EQ(back.at(1).path, "/home/u/Straße & <Co>/");
    EXPECT_EQ(back.at(1).lastFile, "Démo \"one\"");
}

TEST(WorkingFolders, MissingOrBrokenFilesAreReportedForTheDefaults) {
    test::TempDir dir;
    TWorkingFolders missing(dir / "none.xml");
    EXPECT_FALSE(missing.load());

    // Cut short: the folders before the fault stay, the load fails.
    writeText(dir / "cut.xml", "<data><selected>0</selected><folders>"
                               "<folder lastfile=\"a\">/one/</folder><folder>/tw");
    TWorkingFolders cut(dir / "cut.xml");
    EXPECT_FALSE(cut.load());
    // Only the complete first entry is certain here, so the count is a lower bound; the assertion
    // also stops the test before at(0) reads an empty list.
    ASSERT_GE(cut.count(), 1);
    EXPECT_EQ(cut.at(0).path, "/one/");

    // The XML itself is well formed; the load fails because the selected index is not a number.
    writeText(dir / "bad.xml", "<data><selected>x</selected><folders/></data>");
    TWorkingFolders bad(dir / "bad.xml");
    EXPECT_FALSE(bad.load());

    // A selection past the list selects none.
    writeText(dir / "past.xml",
              "<data><selected>5</selected><folders><folder>/a/</folder></folders></data>");
    TWorkingFolders past(dir / "past.xml");
    EXPECT_TRUE(past.load());
    EXPECT_EQ(past.selectedIndex(), -1);

    TWorkingFolders defaults(dir / "d.xml");
    defaults.setDefaults("/s/", "/m", "/d/");
    ASSERT_EQ(defaults.count(), 3);
    EXPECT_EQ(defaults.selectedIndex(), 0);
    EXPECT_EQ(defaults.at(1).path, "/m/");
}

TEST(WorkingFolders, SelectionFollowsItsFolder) {
    struct Case {
        const char* name;
        int selected;
        std::function<void(TWorkingFolders&)> change;
        int selectedAfter;
    };
    const Case cases[] = {
        {"remove the selected", 1, [](TWorkingFolders& l) { l.remove(1); }, -1},
        {"remove one above", 2, [](TWorkingFolders& l) { l.remove(0); }, 1},
        {"remove one below", 0, [](TWorkingFolders& l) { l.remove(2); }, 0},
        {"move the selected up", 1, [](TWorkingFolders& l) { l.swap(1, 0); }, 0},
        {"move another past it", 1, [](TWorkingFolders& l) { l.swap(2, 1); }, 2},
        {"move others", 0, [](TWorkingFolders& l) { l.swap(1, 2); }, 0},
    };
    for (const Case& c : cases) {
        TWorkingFolders list;
        for (const char* path : {"/a", "/b", "/c"})
            list.add(path);
        list.setSelectedIndex(c.selected);
        // The path is taken before the change, because afterwards the old index may name another
        // folder or none.
        const std::string path = list.at(c.selected).path;
        c.change(list);
        EXPECT_EQ(list.selectedIndex(), c.selectedAfter) << c.name;
        // With -1 there is no selected entry to dereference.
        if (c.selectedAfter >= 0) {
            EXPECT_EQ(list.selected()->path, path) << c.name;
        }
    }
}

TEST(WorkingFolders, AFailedWriteIsReported) {
    test::TempDir dir;
    // The folder of the list is a file.
    writeText(dir / "plain", "x");
    // A plain file stands where the parent folder would have to be, so the list can't be written
    // beneath it.
    TWorkingFolders underFile(dir / "plain" / "workingfolders.xml");
    underFile.add("/a");
    const Status first = underFile.save();
    EXPECT_FALSE(first.ok());
    EXPECT_NE(first.message().find("workingfolders.xml"), std::string::npos) << first.message();

    // The list's name is taken by a folder, which stays as it was.
    std::filesystem::create_directories(dir / "workingfolders.xml" / "inside");
    TWorkingFolders overFolder(dir / "workingfolders.xml");
    overFolder.add("/a");
    EXPECT_FALSE(overFolder.save().ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "workingfolders.xml" / "inside"));
}

} // namespace
} // namespace sc
