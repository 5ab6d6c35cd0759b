// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/file_utils.h"

#include "test_support.h"

#include <QLocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sc;
namespace fs = std::filesystem;

namespace {

// Runs the file helpers against real folders and files, each test in its own temporary folder, and
// checks the path and name helpers with tables of inputs and results. folderOf() supplies the
// trailing slash, so that names can be appended directly to a folder string, and touch() makes
// one-byte files where just the name matters. Within a test the steps build on each other: later
// expectations count on files and folders left by earlier calls, so their order matters. The size
// test also changes the process-wide default locale and sets it to C at its end.
std::string folderOf(const sc::test::TempDir& dir) {
    return dir.path().string() + "/";
}

void touch(const fs::path& file) {
    sc::test::writeFile(file, {'x'});
}

} // namespace

// Forbidden characters are dropped, not replaced, and outer spaces are trimmed. ".." comes through
// unchanged, so this function alone doesn't keep a name inside its folder; the export folder cases
// below cover that.
TEST(FileUtils, CleanFileName) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a:b/c?  ", "abc"}, {"x*y\\z\"<>|", "xyz"}, {"My Demo", "My Demo"},
        {"   ", ""},           {"..", ".."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanFileName(c.in), c.out) << c.in;
}

// The file name, less its folder and extension, wins over the project name: "/home/u/Tour.psc"
// with "Other" gives "Tour". An unknown format such as 42 adds no subfolder. When nothing is left
// of the name, the result is the bare base folder, even for a known format.
TEST(FileUtils, BuildExportFolder) {
    struct Case {
        const char* base;
        const char* fileName;
        const char* projectName;
        int format;
        const char* out;
    } cases[] = {
        {"/out/", "", "My Demo", 3, "/out/My Demo/Flash/"},
        {"/out/", "", "  My Demo  ", 2, "/out/My Demo/Standalone/"},
        {"/out/", "", "<>|:", 3, "/out/"},
        {"/out/", "/home/u/Tour.psc", "Other", 7, "/out/Tour/Video/"},
        {"/out/", "Tour.psc", "", 9, "/out/Tour/MP4-HTML5 Player/"},
        {"/out/", "", "Demo", 42, "/out/Demo/"},
        {"", "", "Demo", 6, "Demo/Images/"},
        // Names of dots must not climb out of the base folder.
        {"/out/", "", "..", 3, "/out/"},
        {"/out/", "", "...", 3, "/out/"},
        {"/out/", "", "../..", 3, "/out/"},
        {"/out/", "...psc", "", 3, "/out/"},
        {"/out/", "", ".hidden", 5, "/out/hidden/Word/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildExportFolder(c.base, c.fileName, c.projectName, c.format), c.out)
            << c.fileName << "|" << c.projectName;
}

TEST(FileUtils, MakeUniqueProjectName) {
    sc::test::TempDir dir;
    const std::string folder = folderOf(dir);
    EXPECT_EQ(makeUniqueProjectName(folder, "Untitled", {}), "Untitled");

    touch(dir / "Untitled.psc");
    // The plain name counts as number 1, so the next one is 2.
    EXPECT_EQ(makeUniqueProjectName(folder, "Untitled", {}), "Untitled2");
    // Differs in case in both the name and the extension, yet still counts. The next two files
    // don't, one for its extension and the other for its name.
    touch(dir / "untitled3.PSC");
    touch(dir / "Untitled9.txt");
    touch(dir / "Other12.psc");
    // The result is one above the highest number in use, here 3, and the gap at 2 isn't filled.
    EXPECT_EQ(makeUniqueProjectName(folder, "Untitled", {}), "Untitled4");
    // Names passed in the list count along with the files on disk, so 7 leads to 8.
    EXPECT_EQ(makeUniqueProjectName(folder, "Untitled", {"Untitled7", "Else"}), "Untitled8");
    touch(dir / "Untitled copy.psc"); // not a number: counts as 1
    EXPECT_EQ(makeUniqueProjectName(folder, "Untitled", {}), "Untitled4");
}

TEST(FileUtils, ExtractLastFolderNameAndHttpPrefix) {
    EXPECT_EQ(extractLastFolderName("/a/b/"), "b");
    EXPECT_EQ(extractLastFolderName("/a/b"), "b");
    // Backslashes separate folders too, whatever the platform.
    EXPECT_EQ(extractLastFolderName("C:\\a\\b\\"), "b");
    EXPECT_EQ(extractLastFolderName("b"), "b");
    EXPECT_EQ(extractLastFolderName(""), "");

    EXPECT_EQ(ensureHttpPrefix("example.com"), "http://example.com");
    // An existing prefix is recognised in any case and kept as typed.
    EXPECT_EQ(ensureHttpPrefix("HTTPS://example.com"), "HTTPS://example.com");
    EXPECT_EQ(ensureHttpPrefix("http://x"), "http://x");
    // Other schemes aren't recognised, so the prefix goes in front of them as well.
    EXPECT_EQ(ensureHttpPrefix("ftp://x"), "http://ftp://x");
}

TEST(FileUtils, WindowsPaths) {
    // A letter and a colon at the very start are enough, even with no slash after them, and so are
    // two leading backslashes.
    for (const char* p : {"C:\\Users\\Public\\Documents\\Show Crafter Movies\\", "d:/movies/",
                          "C:", "z:relative", "\\\\server\\share\\movies\\", "\\\\?\\C:\\long\\"})
        EXPECT_TRUE(isWindowsPath(p)) << p;
    // The near misses: one leading backslash, a letter without its colon, and colons further along
    // than the second character.
    for (const char* p :
         {"/home/me/Movies/", "relative/folder/", "", "C", "\\single\\", "./c:/x", "movies:old/"})
        EXPECT_FALSE(isWindowsPath(p)) << p;
}

TEST(FileUtils, ForceFolderPath) {
    sc::test::TempDir dir;
    const std::string root = folderOf(dir) + "root/";
    // The root doesn't exist yet either, so this call has to create it along with the three
    // folders below it.
    EXPECT_TRUE(forceFolderPath(root, root + "a/b/c/"));
    EXPECT_TRUE(fs::is_directory(root + "a/b/c"));

    EXPECT_FALSE(forceFolderPath("", root + "x/"));
    EXPECT_FALSE(forceFolderPath(root, ""));
    // The root must begin the path, not merely occur in it.
    const std::string elsewhere = folderOf(dir) + "other/";
    // This path contains the whole root further along, so a plain substring search would accept
    // it.
    EXPECT_FALSE(forceFolderPath(root, elsewhere + root + "x/"));
    // A refused path must leave nothing behind, not even its first folder.
    EXPECT_FALSE(fs::exists(elsewhere));
    // This one does begin with the root but climbs out of it through "..".
    EXPECT_FALSE(forceFolderPath(root, root + "../escaped/"));
    EXPECT_FALSE(fs::exists(folderOf(dir) + "escaped"));
}

TEST(FileUtils, CreateFolderChain) {
    sc::test::TempDir dir;
    EXPECT_TRUE(createFolderChain(folderOf(dir), "Macro/Flash Player/#Security/"));
    EXPECT_TRUE(fs::is_directory(dir / "Macro/Flash Player/#Security"));
    // Folders that already exist count as success, so the call can be repeated.
    EXPECT_TRUE(createFolderChain(folderOf(dir), "Macro/Flash Player/#Security/"));
}

TEST(FileUtils, DeleteFolderTreeNeverFollowsLinks) {
    sc::test::TempDir dir;
    fs::create_directories(dir / "outside");
    touch(dir / "outside/precious");
    fs::create_directories(dir / "tree/sub/deeper");
    touch(dir / "tree/a");
    touch(dir / "tree/sub/deeper/b");
    // One link leads to a folder and one to a file. Both must go with the tree while their targets
    // stay; following the folder link would delete `precious`.
    fs::create_directory_symlink(dir / "outside", dir / "tree/sub/link");
    fs::create_symlink(dir / "outside/precious", dir / "tree/filelink");

    EXPECT_TRUE(deleteFolderTree(folderOf(dir) + "tree/"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "outside/precious"));
}

TEST(FileUtils, DeleteFolderTreeKeepsWorkingFolder) {
    sc::test::TempDir dir;
    const std::string temp = folderOf(dir) + "temp/";
    fs::create_directories(temp + "1/x");
    touch(temp + "1/x/f");
    touch(temp + "g");
    // Naming the folder itself as the second argument empties it but keeps it. A missing folder,
    // tested last, is reported as a failure.
    EXPECT_TRUE(deleteFolderTree(temp, temp));
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_FALSE(deleteFolderTree(folderOf(dir) + "missing/"));
}

TEST(FileUtils, CreateTempSubfolder) {
    sc::test::TempDir dir;
    const std::string temp = folderOf(dir) + "work/";
    // The parent folder "work/" is created here too, and the next line needs it.
    EXPECT_EQ(createTempSubfolder(temp), temp + "1/");
    touch(temp + "2"); // a file of that name is taken too
    EXPECT_EQ(createTempSubfolder(temp), temp + "3/");
    fs::remove(temp + "1");
    // The lowest free number is taken, so 1 is used again although 3 exists.
    EXPECT_EQ(createTempSubfolder(temp), temp + "1/");
    struct stat st {};
    ASSERT_EQ(::stat((temp + "3").c_str(), &st), 0);
    // The mask removes the file type bits. What remains must give access to the owner and nobody
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(createTempSubfolder(""), "");
}

TEST(FileUtils, ListFolderNames) {
    sc::test::TempDir dir;
    touch(dir / "Red.PNG");
    touch(dir / "blue.png");
    touch(dir / "blue focus.png");
    touch(dir / "notes.txt");
    fs::create_directories(dir / "Sub.png");
    fs::create_directories(dir / "Alpha");
    const std::string folder = folderOf(dir);

    // With `false` the names come back in lower case, with `true` they start with a capital. The
    // extension matches in any case and is cut off, the list is sorted, and "blue focus.png" is
    // left out.
    EXPECT_EQ(listFolderNames(folder, FolderListMode::Files, false, ".png"),
              (std::vector<std::string>{"blue", "red"}));
    EXPECT_EQ(listFolderNames(folder, FolderListMode::Files, true, ".PNG"),
              (std::vector<std::string>{"Blue", "Red"}));
    // Folder names keep what looks like an extension.
    EXPECT_EQ(listFolderNames(folder, FolderListMode::Folders, true),
              (std::vector<std::string>{"Alpha", "Sub.png"}));
    // A missing folder gives an empty list, the same as one without matches.
    EXPECT_TRUE(listFolderNames(folder + "missing/", FolderListMode::Files, false, ".png").empty());
}

TEST(FileUtils, FileSizeAndFormat) {
    sc::test::TempDir dir;
    // A missing file gives 0, so the size alone can't tell it from an empty one.
    EXPECT_EQ(getFileSize64((dir / "none").string()), 0);
    sc::test::writeFile(dir / "five", {1, 2, 3, 4, 5});
    EXPECT_EQ(getFileSize64((dir / "five").string()), 5);

    // The decimal separator follows the default locale, so it is fixed before the table is
    // compared.
    QLocale::setDefault(QLocale::c());
    // The unit is chosen before rounding: 1048575 is still below 1 Mb, and 1023.999 Kb then rounds
    // to "1024 Kb". Gb is the largest unit, so 3 * 2^40 bytes become "3072 Gb".
    struct Case {
        int64_t size;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 Kb"},
        {1536, "1.5 Kb"},
        {1024 * 1024 - 1, "1024 Kb"},
        {1048576, "1 Mb"},
        {1048576 + 1048576 / 4, "1.25 Mb"},
        {int64_t(5) << 30, "5 Gb"},
        {int64_t(3) << 40, "3072 Gb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFileSize(c.size), c.text) << c.size;
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(formatFileSize(1536), "1,5 Kb");
    // The default locale belongs to the whole process, and German would otherwise carry over into
    // later tests.
    QLocale::setDefault(QLocale::c());
}

TEST(FileUtils, ReadAndWriteWholeFiles) {
    sc::test::TempDir dir;
    const std::string file = (dir / "data.bin").string();
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "a".
    const std::string bytes("a\0b\xFF", 4);
    EXPECT_TRUE(writeStringToFile(bytes, file));
    EXPECT_EQ(readFileToString(file), bytes);
    // Writing an empty string must cut the existing 4 bytes, not leave them in place.
    EXPECT_TRUE(writeStringToFile("", file));
    EXPECT_EQ(readFileToString(file), "");
    // No value means the file couldn't be read, which differs from the empty string of an empty
    // file.
    EXPECT_FALSE(readFileToString((dir / "none").string()).has_value());
    // Missing parent folders aren't created for the caller.
    EXPECT_FALSE(writeStringToFile("x", (dir / "no/such/folder").string()));
}
