// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sc {

// ---- Process-wide state -----------------------------------------------------

// Frames per second of every timeline.
inline constexpr int16_t kTimelineFrameRate = 30;

// Written during start-up (the flags by their owners) and read from any
// thread afterwards. Folder strings end with "/".
struct UCommon {
    std::string programVersion = "11.00";
    int16_t frameRate = kTimelineFrameRate;
    bool pastingScenes = false;
    bool mergingScenes = false;

    std::string programFolder;
    std::string helpFolder;
    std::string tempFolder;
    std::string appDataFolder;
    std::string samplesFolder;
    std::string userAnimationsFolder;
    std::string depotFolder;

    std::string textTemplatesFolder;
    std::string miscFolder;
    std::string objectTransitionsInFolder;
    std::string objectTransitionsOutFolder;
    std::string textEffectsFolder;
    std::string playerBarsFolder;
    std::string playerBarsInfoFolder;
    std::string clipartsFolder;
    std::string preloadersFolder;
    std::string animationsFolder;
    std::string sketchToolsFolder;
    std::string balloonsFolder;
    std::string notesFolder;
    std::string buttonsFolder;
    std::string editsFolder;
    std::string cursorsFolder;
    std::string flashFolder;
    std::string keystrokeFolder;
    std::string htmlTemplatesFolder;
    std::string audioGalleryFolder;
    std::string introFolder;
    std::string effectsFolder;
    std::string docsFolder;
    std::string addonsFolder;
    std::string aiccFolder;
    std::string scorm12Folder;
    std::string scorm13Folder;
    std::string flvFolder;
    std::string wallpapersFolder;
    std::string html5Folder;
    std::string hotkeysFolder;
    std::string charactersFolder;
};

UCommon& ucommon();

// A named folder of the state, for listings.
struct CommonFolder {
    const char* name;
    std::string UCommon::*folder;
};

// The sub-folders of the data folder in the order start-up builds them,
// each with its path relative to depotFolder.
struct DepotSubFolder {
    const char* name;
    std::string UCommon::*folder;
    const char* relative;
};

inline constexpr std::array<DepotSubFolder, 32> kDepotSubFolders = {{
    {"TextTemplatesFolder", &UCommon::textTemplatesFolder, "Text Templates/"},
    {"MiscFolder", &UCommon::miscFolder, "Misc/"},
    {"ObjectTransitionsInFolder", &UCommon::objectTransitionsInFolder, "Transitions/Object/In/"},
    {"ObjectTransitionsOutFolder", &UCommon::objectTransitionsOutFolder, "Transitions/Object/Out/"},
    {"TextEffectsFolder", &UCommon::textEffectsFolder, "Text Effects/"},
    {"PlayerBarsFolder", &UCommon::playerBarsFolder, "Player Bars/"},
    {"PlayerBarsInfoFolder", &UCommon::playerBarsInfoFolder, "Player Bars/Info/"},
    {"ClipartsFolder", &UCommon::clipartsFolder, "Gallery/Cliparts/"},
    {"PreloadersFolder", &UCommon::preloadersFolder, "Gallery/Preloaders/"},
    {"AnimationsFolder", &UCommon::animationsFolder, "Animations/"},
    {"SketchToolsFolder", &UCommon::sketchToolsFolder, "Animations/Sketch/Tools/"},
    {"BalloonsFolder", &UCommon::balloonsFolder, "Objects/Balloons/"},
    {"NotesFolder", &UCommon::notesFolder, "Objects/Notes/"},
    {"ButtonsFolder", &UCommon::buttonsFolder, "Objects/Buttons/"},
    {"EditsFolder", &UCommon::editsFolder, "Objects/Edits/"},
    {"CursorsFolder", &UCommon::cursorsFolder, "Objects/Cursors/"},
    {"FlashFolder", &UCommon::flashFolder, "Flash/"},
    {"KeystrokeFolder", &UCommon::keystrokeFolder, "Objects/Keystroke/"},
    {"HTMLTemplatesFolder", &UCommon::htmlTemplatesFolder, "HTML Templates/"},
    {"AudioGalleryFolder", &UCommon::audioGalleryFolder, "Gallery/Audio/"},
    {"IntroFolder", &UCommon::introFolder, "Intro/"},
    {"EffectsFolder", &UCommon::effectsFolder, "Effects/"},
    {"DocsFolder", &UCommon::docsFolder, "Docs/"},
    {"AddonsFolder", &UCommon::addonsFolder, "Addons/"},
    {"AICCFolder", &UCommon::aiccFolder, "Lms/AICC/"},
    {"Scorm12Folder", &UCommon::scorm12Folder, "Lms/Scorm12/"},
    {"Scorm13Folder", &UCommon::scorm13Folder, "Lms/Scorm13/"},
    {"FLVFolder", &UCommon::flvFolder, "Objects/FLV/"},
    {"WallpapersFolder", &UCommon::wallpapersFolder, "Gallery/Wallpapers/"},
    {"HTML5Folder", &UCommon::html5Folder, "HTML5/"},
    {"HotkeysFolder", &UCommon::hotkeysFolder, "Objects/Hotkeys/"},
    {"CharactersFolder", &UCommon::charactersFolder, "Characters/"},
}};

inline constexpr std::array<CommonFolder, 7> kMainFolders = {{
    {"ProgramFolder", &UCommon::programFolder},
    {"HelpFolder", &UCommon::helpFolder},
    {"TempFolder", &UCommon::tempFolder},
    {"AppDataFolder", &UCommon::appDataFolder},
    {"SamplesFolder", &UCommon::samplesFolder},
    {"UserAnimationsFolder", &UCommon::userAnimationsFolder},
    {"DepotFolder", &UCommon::depotFolder},
}};

// ---- Start-up and exit ------------------------------------------------------

// Sets up the state once per process; later calls only count. Folders that
// cannot be created are not reported (later file operations fail), except
// the working folder: without it the answer is false and tempFolder empty.
bool initializeCommonUnit();
// Undoes the set-up when the last initialization is matched: removes this
// instance's working folder.
void finalizeCommonUnit();

// Text of the last start-up failure.
const std::string& commonUnitError();

// The data folder "Depot" of programs in programFolder, ending with "/":
// $SC_DEPOT, else "Depot" beside that folder (the build tree), else the
// installed share/show-crafter/Depot. The smaller programs, which keep no
// state here, find it through this.
std::string depotFolderFor(const std::string& programFolder);

// ---- Environment probes -----------------------------------------------------

// Four numbers joined by dots, from the build's version.
std::string getProgramVersion();

// Whether the SWF player is installed in the data folder.
bool detectFlashPlayer();
// True when the SWF player is present; otherwise hands the user the text of
// flashPlayerMissingText() (to standard error when tell is empty) and
// answers false, and the program ends.
bool checkFlashPlayer(const std::function<void(const std::string&)>& tell = {});
std::string flashPlayerMissingText();

bool isCJKSystemLanguage();
// For a locale name such as "ja_JP" or "zh-Hant-TW".
bool isCJKLocaleName(const std::string& localeName);

bool hasAudioInput();
// Name of the first capture device (at most 32 characters), empty when none.
std::string getFirstAudioInputName();
// Index of the device saved in the settings, -1 for the default device:
// when the name is empty, when fewer than two devices exist, or when none
// has that name (compared without regard to case).
int findAudioInputIndex(const std::string& savedName);

// Identifiers of getSpecialFolder.
inline constexpr int kFolderDesktop = 0;
inline constexpr int kFolderDocuments = 5;
inline constexpr int kFolderRoamingAppData = 26;
inline constexpr int kFolderLocalAppData = 28;

// Each answers a folder ending with "/", empty when the system has none.
std::string getSpecialFolder(int id);
std::string getDesktopFolder();
std::string getLocalAppDataFolder();
std::string getDefaultMoviesFolder();
std::string getTempFolder();

// Trust lists belong to the old browser plug-in; the SWF player in use
// grants local movies nothing through files, so nothing is recorded.
void addFlashTrustPath(const std::string& path);

} // namespace sc
