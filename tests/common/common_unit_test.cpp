// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "platform/audio_inputs.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace sc;
using sc::test::EnvGuard;
using sc::test::modeOf;
namespace fs = std::filesystem;

namespace {

// Sets (or, with nullopt, removes) an environment variable for one test.
// A user environment inside a temporary folder.
struct FakeUser {
    // Must stay the first member: the guards below build their values from it, and members are
    // initialised in declaration order.
    test::TempDir dir;
    EnvGuard home{"HOME", (dir / "home").string()};
    EnvGuard config{"XDG_CONFIG_HOME", (dir / "config").string()};
    EnvGuard data{"XDG_DATA_HOME", (dir / "data").string()};
    EnvGuard runtime{"TMPDIR", (dir / "run").string()};
    // Removed because a value in the environment wins over the user-dirs.dirs file, so the real
    // user's settings would change the results.
    EnvGuard documents{"XDG_DOCUMENTS_DIR", std::nullopt};
    EnvGuard desktop{"XDG_DESKTOP_DIR", std::nullopt};
    // Only the path is set; the folder is left uncreated so that a test can check that set-up does
    // not make it.
    EnvGuard depot{"SC_DEPOT", (dir / "depot").string()};

    FakeUser() {
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "config");
        // The second argument is not a parent folder: this form of create_directory copies the
        // attributes of an existing folder to the new one. The next line then sets the owner-only
        // mode.
        fs::create_directory(dir / "run", dir / "home");
        fs::permissions(dir / "run", fs::perms::owner_all);
    }
    // Writes user-dirs.dirs into the folder that XDG_CONFIG_HOME names, which is where the
    // document and desktop lookups find it.
    void userDirs(const std::string& text) {
        test::writeFile(dir / "config" / "user-dirs.dirs",
                        std::vector<uint8_t>(text.begin(), text.end()));
    }
};

// A sound backend with a fixed device list, so that the name matching can be tested without
// depending on the machine's hardware.
class FakeInputs : public AudioInputs {
public:
    explicit FakeInputs(std::vector<std::string> names) : m_names(std::move(names)) {}
    std::vector<std::string> deviceNames() override { return m_names; }

private:
    std::vector<std::string> m_names;
};

} // namespace

TEST(CommonUnit, SetsUpStateAndFoldersFromTheEnvironment) {
    FakeUser user;
    user.userDirs("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    const std::string d = user.dir.path().string();

    ASSERT_TRUE(initializeCommonUnit()) << commonUnitError();
    const UCommon& c = ucommon();
    EXPECT_EQ(c.frameRate, 30);
    const std::string major =
        std::to_string(SC_VERSION_MAJOR) + "." + std::to_string(SC_VERSION_MINOR) + ".";
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // "starts with". The same idiom checks the temporary folder below.
    EXPECT_EQ(c.programVersion.rfind(major, 0), 0u) << c.programVersion;
    EXPECT_TRUE(std::regex_match(c.programVersion, std::regex("[0-9]+(\\.[0-9]+){3}")))
        << c.programVersion;
    EXPECT_FALSE(c.pastingScenes || c.mergingScenes);

    char exe[4096] = {};
    // readlink writes no terminator. Reading at most one byte less than the zero-filled buffer
    // leaves a zero at the end.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    EXPECT_EQ(c.programFolder, fs::path(exe).parent_path().string() + "/");
    EXPECT_EQ(c.helpFolder, c.programFolder + "Help/");

    EXPECT_EQ(c.appDataFolder, d + "/data/show-crafter/");
    EXPECT_EQ(c.samplesFolder, d + "/data/show-crafter/Samples/");
    // The $HOME in user-dirs.dirs is replaced by the HOME variable, here the fake home, before the
    // program's own folder name is added.
    EXPECT_EQ(c.userAnimationsFolder, d + "/home/Docs/Show Crafter Animations/");
    EXPECT_EQ(modeOf(c.appDataFolder), 0700u);
    EXPECT_TRUE(fs::is_directory(c.samplesFolder));
    EXPECT_TRUE(fs::is_directory(c.userAnimationsFolder));
    EXPECT_EQ(getDefaultMoviesFolder(), d + "/home/Docs/Show Crafter Movies/");

    // Copied because the last finalizeCommonUnit empties the tempFolder of the shared state, while
    // the path is still needed to check that the folder is gone.
    const std::string temp = c.tempFolder;
    EXPECT_EQ(temp.rfind(d + "/run/show-crafter-", 0), 0u) << temp;
    EXPECT_EQ(temp.back(), '/');
    EXPECT_EQ(modeOf(temp), 0700u);

    EXPECT_EQ(c.depotFolder, d + "/depot/");
    EXPECT_EQ(c.flashFolder, d + "/depot/Flash/");
    EXPECT_EQ(c.playerBarsInfoFolder, d + "/depot/Player Bars/Info/");
    EXPECT_EQ(c.objectTransitionsOutFolder, d + "/depot/Transitions/Object/Out/");
    EXPECT_EQ(c.sketchToolsFolder, d + "/depot/Animations/Sketch/Tools/");
    // Each table row pairs a pointer to a UCommon member with a path relative to the depot.
    // Walking the table checks every row, and the closing slash matters because code appends file
    // names directly to these folders.
    for (const DepotSubFolder& f : kDepotSubFolders) {
        EXPECT_EQ(c.*f.folder, c.depotFolder + f.relative) << f.name;
        EXPECT_EQ((c.*f.folder).back(), '/') << f.name;
    }
    EXPECT_FALSE(fs::exists(c.depotFolder)); // the data folder is only computed

    // repeated set-up only counts; the last matching exit removes the folder
    ASSERT_TRUE(initializeCommonUnit());
    // A second set-up keeps the working folder of the first, so paths already handed out stay
    // valid.
    EXPECT_EQ(ucommon().tempFolder, temp);
    finalizeCommonUnit();
    // Two set-ups need two exits: the first lowers the count from 2 to 1 and keeps the folder, the
    // second reaches 0 and removes it.
    EXPECT_TRUE(fs::is_directory(temp));
    finalizeCommonUnit();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(ucommon().tempFolder.empty());
    // Only the temporary folder goes; the user's own data stays on disk after exit.
    EXPECT_TRUE(fs::is_directory(d + "/data/show-crafter/Samples/"));
    finalizeCommonUnit(); // unmatched: nothing happens
}

TEST(CommonUnit, WorkingFolderFallsBackToTmp) {
    FakeUser user;
    EnvGuard runtime("XDG_RUNTIME_DIR", std::nullopt);
    // Overrides the TMPDIR that FakeUser has set. Guards are destroyed in reverse order, so this
    // one ends before the outer one.
    EnvGuard tmp("TMPDIR", (user.dir / "tmp").string());
    fs::create_directory(user.dir / "tmp");
    ASSERT_TRUE(initializeCommonUnit());
    EXPECT_EQ(ucommon().tempFolder.rfind((user.dir / "tmp").string() + "/show-crafter-", 0), 0u);
    EXPECT_EQ(getTempFolder(), (user.dir / "tmp").string() + "/");
    finalizeCommonUnit();

    // A TMPDIR that names a folder which does not exist is passed over in favour of /tmp/.
    EnvGuard badTmp("TMPDIR", (user.dir / "missing").string());
    EXPECT_EQ(getTempFolder(), "/tmp/");
}

TEST(CommonUnit, UserFoldersFromUserDirs) {
    // The rows fix the parsing rules: commented lines and relative paths are ignored, $HOME counts
    // only as a whole name and not as the start of $HOMEx, the last of two entries wins, and the
    // environment variable beats the file. When nothing usable is left, the documents folder is
    // the home folder itself.
    struct Case {
        const char* userDirs;
        std::optional<std::string> env;
        const char* documents; // relative to the fake home, or absolute
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt, "Docs/"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", std::nullopt, "/srv/docs/"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/x\"\n", std::nullopt, ""},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", std::nullopt, ""},
        {"XDG_DOCUMENTS_DIR=\"$HOMEx\"\n", std::nullopt, ""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", std::nullopt, "b/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::string("/env/docs"), "/env/docs/"},
        {"", std::nullopt, ""},
    };
    for (const Case& k : cases) {
        // A fresh user for each row keeps one row's file from reaching the next.
        FakeUser user;
        user.userDirs(k.userDirs);
        EnvGuard env("XDG_DOCUMENTS_DIR", k.env);
        std::string home = (user.dir / "home").string() + "/";
        std::string expected = k.documents[0] == '/' ? k.documents : home + k.documents;
        EXPECT_EQ(getSpecialFolder(kFolderDocuments), expected) << k.userDirs;
    }

    FakeUser user;
    std::string home = (user.dir / "home").string() + "/";
    // Without an entry the desktop falls back to Desktop/ below the home folder, unlike documents,
    // which falls back to the home folder itself.
    EXPECT_EQ(getDesktopFolder(), home + "Desktop/");
    user.userDirs("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(getDesktopFolder(), home + "Bureau/");
    EXPECT_EQ(getLocalAppDataFolder(), (user.dir / "data").string() + "/");
    EXPECT_EQ(getSpecialFolder(kFolderRoamingAppData), (user.dir / "config").string() + "/");
    // An id the lookup does not support gives an empty string, not a fallback folder.
    EXPECT_EQ(getSpecialFolder(37), "");
}

TEST(CommonUnit, FlashPlayerIsTheInstalledSwfPlayer) {
    FakeUser user;
    ASSERT_TRUE(initializeCommonUnit());
    EXPECT_FALSE(detectFlashPlayer());
    std::vector<std::string> told;
    // The callback receives the text for the user, once per failed check, and it names the folder
    // in which the player is expected.
    EXPECT_FALSE(checkFlashPlayer([&](const std::string& text) { told.push_back(text); }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(ucommon().flashFolder + "ruffle/"), std::string::npos);
    EXPECT_NE(
        told[0].find("\n\nRun Show Crafter after the plugin has been successfully installed."),
        std::string::npos);

    // Set-up only computes the depot paths, so the whole chain of folders has to be created here.
    fs::create_directories(ucommon().flashFolder + "ruffle");
    test::writeFile(ucommon().flashFolder + "ruffle/ruffle.js", {'/', '/'});
    told.clear();
    EXPECT_TRUE(detectFlashPlayer());
    EXPECT_TRUE(checkFlashPlayer([&](const std::string& text) { told.push_back(text); }));
    EXPECT_TRUE(told.empty());
    finalizeCommonUnit();
    EXPECT_FALSE(detectFlashPlayer()); // no data folder after exit
}

TEST(CommonUnit, AudioInputs) {
    EXPECT_FALSE(hasAudioInput()); // no sound backend: no input
    EXPECT_EQ(getFirstAudioInputName(), "");
    EXPECT_EQ(findAudioInputIndex("Microphone"), -1);

    // Saved names are compared without regard to case or outer blanks, and the first match wins,
    // so "b" finds index 1 in A, B, B. The result -1 means the default device: it is returned for
    // a single device, an empty name and an unknown name. The last row shows that a saved name cut
    // to 32 characters still finds its full device name.
    struct Case {
        std::vector<std::string> devices;
        const char* saved;
        int index;
    } cases[] = {
        {{"Microphone"}, "Microphone", -1}, // a single device is the default
        {{"Microphone", "Line In"}, "  line in ", 1},
        {{"Microphone", "Line In"}, "Microphone", 0},
        {{"Microphone", "Line In"}, "", -1},
        {{"Microphone", "Line In"}, "Headset", -1},
        {{"A", "B", "B"}, "b", 1},
        {{"A", "Built-in Audio Analog Stereo Microphone"}, "Built-in Audio Analog Stereo Mic", 1},
    };
    for (const Case& k : cases) {
        // Ownership passes to the common unit, and each call replaces the inputs of the row
        // before.
        setAudioInputs(std::make_unique<FakeInputs>(k.devices));
        EXPECT_EQ(findAudioInputIndex(k.saved), k.index) << k.saved;
    }
    setAudioInputs(std::make_unique<FakeInputs>(
        std::vector<std::string>{"Built-in Audio Analog Stereo Microphone", "x"}));
    EXPECT_TRUE(hasAudioInput());
    EXPECT_EQ(getFirstAudioInputName(), "Built-in Audio Analog Stereo Mic");
    setAudioInputs(
        std::make_unique<FakeInputs>(std::vector<std::string>{"Mikrofon \xC3\xBC"
                                                              "ber alles und noch mehr"}));
    // The cut counts characters, not bytes: this text has 32 characters but 33 bytes, as the
    // u-umlaut takes two. A cut at 32 bytes would lose the final h.
    EXPECT_EQ(getFirstAudioInputName(), "Mikrofon \xC3\xBC"
                                        "ber alles und noch meh");
    // Returns to the state without a backend, which the first checks of this test rely on.
    setAudioInputs(nullptr);
    EXPECT_FALSE(hasAudioInput());
}

TEST(CommonUnit, CJKLanguages) {
    struct Case {
        const char* locale;
        bool cjk;
    } cases[] = {{"ja_JP", true}, {"ko_KR", true},  {"zh_CN", true},  {"zh_TW", true},
                 {"zh_HK", true}, {"en_US", false}, {"de_DE", false}, {"vi_VN", false}};
    for (const Case& k : cases)
        EXPECT_EQ(isCJKLocaleName(k.locale), k.cjk) << k.locale;
}
