// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"

#include "platform/audio_inputs.h"
#include "platform/instance_folder.h"
#include "platform/user_folders.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#ifndef SC_VERSION_PATCH
// Sets up the folders and version the rest of the program reads from the shared UCommon state, and
// answers questions about the player, language, audio inputs and user folders.
// initializeCommonUnit fills the state once and counts its callers; the matching last
// finalizeCommonUnit removes the working folder and resets the state. The player probes read a
// folder from that state, so they belong between those two calls. The audio, language and special
// folder functions ask the platform anew at each call and do not need the state.
#define SC_VERSION_PATCH 0
#endif
#ifndef SC_VERSION_TWEAK
#define SC_VERSION_TWEAK 0
#endif

namespace fs = std::filesystem;

namespace sc {

namespace {

const char kProgramName[] = "show-crafter";
constexpr size_t kMaxDeviceNameLength = 32;

// Number of initializations not yet matched by a finalize. No lock guards it or the fields below,
// so the two calls must not run at the same time.
int s_initCount = 0;
bool s_initResult = false;
std::string s_error;
// Owns the working folder; letting go of the object removes the folder from disk.
std::unique_ptr<InstanceFolder> s_instanceFolder;

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// stat follows symbolic links, so a link to a folder counts as a folder. A missing path simply
// gives false.
bool isFolder(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The data folder: $SC_DEPOT, else "Depot" beside the executable's folder
// (the build tree), else the installed share/show-crafter/Depot.
std::string findDepotFolder(const fs::path& programFolder) {
    // The variable wins even when the program folder is unknown, and its folder is not checked for
    // existence. A relative path is taken from the current directory; an empty value counts as
    // unset.
    if (const char* env = std::getenv("SC_DEPOT"); env && *env)
        return withTrailingSlash(fs::absolute(fs::path(env)).lexically_normal());
    if (programFolder.empty())
        return {};
    // For /opt/app/bin the prefix is /opt/app, so /opt/app/Depot is tried first and
    // /opt/app/share/show-crafter/Depot is the answer otherwise, whether or not it exists.
    fs::path prefix = programFolder.parent_path();
    fs::path beside = prefix / "Depot";
    if (isFolder(beside))
        return withTrailingSlash(beside.lexically_normal());
    return withTrailingSlash((prefix / "share" / kProgramName / "Depot").lexically_normal());
}

// A folder created when missing; a failure shows later, when it is used.
std::string createdFolder(const std::string& folder, bool privateFolder) {
    if (!folder.empty()) {
        if (privateFolder) {
            makePrivateFolders(folder);
        } else {
            // The error code overload keeps a failed creation from throwing; the path is returned
            // all the same.
            std::error_code ec;
            fs::create_directories(folder, ec);
        }
    }
    return folder;
}

// The first count characters of UTF-8 text.
std::string firstCharacters(const std::string& text, size_t count) {
    size_t i = 0, chars = 0;
    while (i < text.size() && chars < count) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
        // counts as one character, so the loop always moves on.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i += len;
        ++chars;
    }
    // A sequence cut off at the end of the text can push i past the size, hence the limit.
    return text.substr(0, std::min(i, text.size()));
}

// The limit counts characters, not bytes: 32 two-byte letters keep all their 64 bytes. Names
// handed out and names compared both pass through here, so a shortened saved name still finds its
// device.
std::string deviceName(const std::string& name) {
    return firstCharacters(name, kMaxDeviceNameLength);
}

} // namespace

// ---- State and lifecycle ----------------------------------------------------

UCommon& ucommon() {
    // Built on first use, so callers in other files do not depend on the order of static
    // initialization. The reference stays valid after finalizing, but the contents are then reset.
    static UCommon state;
    return state;
}

const std::string& commonUnitError() {
    return s_error;
}

std::string depotFolderFor(const std::string& programFolder) {
    std::string folder = programFolder;
    // A trailing slash would make parent_path only strip the slash: "/opt/app/bin/" would give
    // /opt/app/bin instead of /opt/app. A lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return findDepotFolder(fs::path(folder));
}

bool initializeCommonUnit() {
    // Later calls get the first call's result, a failure included, and still need their own
    // finalize. A new attempt is made only after the count has returned to 0.
    if (s_initCount++ > 0)
        return s_initResult;
    UCommon& c = ucommon();
    s_error.clear();
    c.programVersion = getProgramVersion();
    c.frameRate = kTimelineFrameRate;
    c.pastingScenes = false;
    c.mergingScenes = false;

    // One working folder per running instance; folders left by instances
    // that died are cleared, those of running ones are kept.
    s_initResult = true;
    fs::path base = temporaryBase();
    // Clearing comes before creating, so the sweep runs while this instance has no folder of its
    // own yet.
    InstanceFolder::clearDeadInstances(base, kProgramName);
    s_instanceFolder = std::make_unique<InstanceFolder>();
    if (const Status made = s_instanceFolder->create(base, kProgramName)) {
        c.tempFolder = withTrailingSlash(s_instanceFolder->path());
    } else {
        // Failure does not stop the setup: the remaining folders are still filled in, and the
        // caller learns of it from the false result and commonUnitError.
        s_error = "cannot create the working folder: " + made.message();
        s_instanceFolder.reset();
        c.tempFolder.clear();
        s_initResult = false;
    }
    fs::path dataHome = xdgDataHome();
    c.appDataFolder =
        createdFolder(dataHome.empty() ? "" : withTrailingSlash(dataHome / kProgramName), true);
    // Built on appDataFolder, so it must follow it; an empty parent gives an empty path here
    // instead of one relative to the current directory.
    c.samplesFolder =
        createdFolder(c.appDataFolder.empty() ? "" : c.appDataFolder + "Samples/", true);
    std::string documents = withTrailingSlash(documentsFolder());
    c.userAnimationsFolder =
        createdFolder(documents.empty() ? "" : documents + "Show Crafter Animations/", false);

    fs::path program = executableFolder();
    c.programFolder = withTrailingSlash(program);
    c.helpFolder = c.programFolder.empty() ? "" : c.programFolder + "Help/";
    c.depotFolder = findDepotFolder(program);
    // Each table entry pairs a member pointer of UCommon with a path relative to the data folder,
    // so a new subfolder needs an entry in the table and no code here. Without a data folder all
    // of them are emptied.
    for (const DepotSubFolder& sub : kDepotSubFolders)
        c.*sub.folder = c.depotFolder.empty() ? "" : c.depotFolder + sub.relative;
    return s_initResult;
}

void finalizeCommonUnit() {
    // A call without a matching initialization does nothing, and the count cannot go below 0. Only
    // the call that brings it from 1 to 0 cleans up.
    if (s_initCount == 0 || --s_initCount > 0)
        return;
    s_instanceFolder.reset(); // removes this instance's working folder
    ucommon() = UCommon();
    s_initResult = false;
}

// ---- Environment probes -----------------------------------------------------

std::string getProgramVersion() {
    return std::to_string(SC_VERSION_MAJOR) + "." + std::to_string(SC_VERSION_MINOR) + "." +
           std::to_string(SC_VERSION_PATCH) + "." + std::to_string(SC_VERSION_TWEAK);
}

bool detectFlashPlayer() {
    // flashFolder must end in a slash, since the relative path is appended directly. An empty
    // folder counts as not installed.
    const std::string& flash = ucommon().flashFolder;
    return !flash.empty() && isRegularFile(flash + "ruffle/ruffle.js");
}

std::string flashPlayerMissingText() {
    const std::string& flash = ucommon().flashFolder;
    return "The SWF player (Ruffle) is not installed in " +
           (flash.empty() ? std::string("the data folder") : flash + "ruffle/") + "." +
           "\nReinstall Show Crafter, or run scripts/setup in a build tree." +
           "\n\nRun Show Crafter after the plugin has been successfully installed.";
}

// Returns whether the player is there and reports its absence once per call, through the callback
// or, when that is empty, on standard error.
bool checkFlashPlayer(const std::function<void(const std::string&)>& tell) {
    if (detectFlashPlayer())
        return true;
    std::string text = flashPlayerMissingText();
    if (tell)
        tell(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

bool isCJKLocaleName(const std::string& localeName) {
    // Only the language decides, so "zh_TW" and "zh_CN" both count. A name QLocale cannot read
    // becomes the C locale and gives false.
    switch (QLocale(QString::fromStdString(localeName)).language()) {
    case QLocale::Chinese:
    case QLocale::Japanese:
    case QLocale::Korean:
        return true;
    default:
        return false;
    }
}

bool isCJKSystemLanguage() {
    return isCJKLocaleName(QLocale::system().name().toStdString());
}

bool hasAudioInput() {
    return !audioInputs().deviceNames().empty();
}

std::string getFirstAudioInputName() {
    std::vector<std::string> names = audioInputs().deviceNames();
    return names.empty() ? std::string() : deviceName(names.front());
}

// The answer -1 covers an empty name, fewer than two devices and no match, so it does not tell a
// caller that the device is gone. Case is ignored, and of devices with equal shortened names the
// first is found.
int findAudioInputIndex(const std::string& savedName) {
    QString wanted = QString::fromStdString(savedName).trimmed();
    if (wanted.isEmpty())
        return -1;
    std::vector<std::string> names = audioInputs().deviceNames();
    if (names.size() < 2)
        return -1; // a single device is the default one
    for (size_t i = 0; i < names.size(); ++i)
        if (QString::fromStdString(deviceName(names[i])).compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

std::string getSpecialFolder(int id) {
    switch (id) {
    case kFolderDesktop:
        return withTrailingSlash(desktopFolder());
    case kFolderDocuments:
        return withTrailingSlash(documentsFolder());
    case kFolderRoamingAppData:
        return withTrailingSlash(xdgConfigHome());
    case kFolderLocalAppData:
        return withTrailingSlash(xdgDataHome());
    default:
        return {};
    }
}

std::string getDesktopFolder() {
    return getSpecialFolder(kFolderDesktop);
}

std::string getLocalAppDataFolder() {
    return getSpecialFolder(kFolderLocalAppData);
}

// Only names the folder: unlike the animations folder, it is not created here.
std::string getDefaultMoviesFolder() {
    std::string documents = getSpecialFolder(kFolderDocuments);
    return documents.empty() ? documents : documents + "Show Crafter Movies/";
}

// The base shared by all instances, not this instance's own working folder, which is tempFolder in
// the shared state.
std::string getTempFolder() {
    return withTrailingSlash(temporaryBase());
}

void addFlashTrustPath(const std::string&) {}

} // namespace sc
