// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class RecordStore;

// Where the record is kept in the settings store.
inline constexpr char kProgramSettingsKey[] = "Show Crafter 11/Configuration";
inline constexpr char kProgramSettingsValue[] = "Data";
inline constexpr size_t kProgramSettingsSize = 13396;

inline constexpr int kRecentFileCount = 10;
inline constexpr int kCaptureRectCount = 5;
// Longest text a text field holds, in stored (8-bit) bytes.
inline constexpr size_t kSettingsTextMax = 255;

// Hotkeys are menu shortcuts: the virtual key in the low byte plus these.
inline constexpr uint16_t kHotkeyShift = 0x2000;
inline constexpr uint16_t kHotkeyCtrl = 0x4000;
inline constexpr uint16_t kHotkeyAlt = 0x8000;

// A rectangle as the record stores it: four ints, right and bottom
// exclusive.
struct SettingsRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const SettingsRect&) const = default;
};

// The eight last-used values of the text box style and of the animated-text
// appearance; the objects copy them one to one and give them their meaning.
struct ObjectAppearance {
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    uint8_t flag4 = 0;
    uint32_t colour1 = 0; // 0xAARRGGBB
    uint32_t colour2 = 0; // 0xAARRGGBB
    int32_t alpha = 0;
    uint8_t flag8 = 0;
    bool operator==(const ObjectAppearance&) const = default;
};

// The six last-used values of the zoom area style.
struct ZoomAreaStyle {
    uint32_t colour1 = 0; // 0xAARRGGBB
    int32_t value2 = 0;
    uint32_t colour3 = 0; // 0xAARRGGBB
    int32_t value4 = 0;
    uint8_t flag5 = 0;
    int32_t value6 = 0;
    bool operator==(const ZoomAreaStyle&) const = default;
};

// Questions the user can silence with "Don't show again"; the value is the
// offset of the switch in the record. 0 means ask; 1 means do not ask and give
// the yes/OK answer (what older records hold); any other value is the stored
// answer itself. Read switches through the message box, never as a plain
// flag, or a stored "No" would be taken as yes.
enum class DontAsk : uint16_t {
    DeleteObject = 0x2AD6, // also cursor groups
    DeleteScene = 0x2AD7,
    ReplaceBackground = 0x2AD8, // replace or remove the background image
    ReplaceImage = 0x2AD9,      // of an image object
    RemoveKeystroke = 0x2ADA,
    EqualizeScenes = 0x2ADB,
    RemoveBackgroundAudio = 0x2ADC,
    RemoveAudio = 0x2ADD,
    RecordingHint = 0x2ADE, // how to stop a recording
    PreviewDuringAudioRecording = 0x2ADF,
    DeleteSelection = 0x2AE0,
    EraseSelection = 0x2AE1,
    SplitScene = 0x2AE2,
    MergeScenes = 0x2AE3,
    ResetTimeline = 0x2AE4,
    LargeSwfMovie = 0x2AE5,    // previewing or exporting too large a movie
    CharacterPreview = 0x2AE6, // previewing a scene or movie with a character
};
inline constexpr int kDontAskCount = 17;

// What the defaults depend on besides constants. The shell fills it from
// the running system (probeSettingsEnvironment plus what the speech and
// character layers know); tests build it by hand.
struct SettingsEnvironment {
    int screenWidth = 1024;
    int screenHeight = 768;
    // Last movie folder and export folder of new projects.
    std::string moviesFolder;
    // Name of the first sound input device.
    std::string recordingDevice;
    // The voice chosen by default when optional voices are installed;
    // empty when they are not.
    std::string optionalVoice;
    // The first built-in character (personalize settings).
    std::string firstCharacterName;
    // Chinese, Japanese or Korean user interface: the in-place text editor
    // is off by default there.
    bool cjkSystem = false;
    // Texts of the string table used as fields of new projects.
    std::string projectEmail;
    std::string projectWebSite;
    std::string playerBarLink;
};

// The environment of this machine for a screen of the given size: the
// default movies folder, the first sound input and the system language.
// The voice, the character and the project texts stay empty for the
// caller to fill.
SettingsEnvironment probeSettingsEnvironment(int screenWidth, int screenHeight);

// The two ways of recording (recordingMethod()).
constexpr uint8_t kRecordScreenShots = 0;
constexpr uint8_t kRecordFullMotion = 1;

// Every option of the program in one record of fixed layout, kept as its
// raw bytes so that bytes this program does not know survive a load and a
// save unchanged. Numbers are little-endian; texts are one length byte and
// 255 bytes of 8-bit text. Setters of texts answer false when the text was
// cut to 255 bytes or a character could not be stored; what fitted is
// stored anyway.
class TProgramSettings {
public:
    // A record of defaults for SettingsEnvironment{}.
    TProgramSettings();
    explicit TProgramSettings(const SettingsEnvironment& environment);

    // Reads the stored record; true only when a value of exactly the
    // record's size was found. Otherwise the record is left as it was.
    bool loadSettings(const RecordStore& store);
    // Writes the whole record; the store's failure, if any.
    Status saveSettings(RecordStore& store) const;
    // Start-up: the stored record, else the defaults. True when the stored
    // record was used.
    bool loadSettingsOrDefaults(const RecordStore& store, const SettingsEnvironment& environment);

    // Empties the record and writes every default.
    void setDefaultSettings(const SettingsEnvironment& environment);
    // The defaults of the personalize block alone.
    void setPersonalizeDefaults(const std::string& firstCharacterName);

    const std::array<uint8_t, kProgramSettingsSize>& bytes() const { return m_data; }
    // Takes a whole record; false (and nothing changed) for another size.
    bool assign(const std::vector<uint8_t>& record);

    // ---- Recent project files, most recent first ----------------------------

    // Entry 0 .. 9; empty for an unused entry or an index out of range.
    std::string recentFile(int index) const;
    std::array<std::string, kRecentFileCount> recentFiles() const;
    bool setRecentFile(int index, std::string_view path);
    // Puts the path at the front: an entry equal to it (without regard to
    // case) moves there and takes its spelling, else the path is inserted
    // and the last entry dropped. A blank path, or one that cannot be
    // stored whole, changes nothing and answers false.
    bool addRecentFile(std::string_view path);

    // ---- Switches of questions ----------------------------------------------

    bool dontAsk(DontAsk question) const { return flagAt(size_t(question)); }
    void setDontAsk(DontAsk question, bool skip) { setFlagAt(size_t(question), skip); }
    uint8_t dontAskValue(DontAsk question) const { return byteAt(size_t(question)); }
    void setDontAskValue(DontAsk question, uint8_t value) { setByteAt(size_t(question), value); }

    // ---- Main window and capture rectangles ---------------------------------

    SettingsRect mainWindowBounds() const { return rectAt(0x0000); }
    void setMainWindowBounds(const SettingsRect& value) { setRectAt(0x0000, value); }
    // The last capture rectangles, newest first (index 0 .. 4).
    SettingsRect captureRect(int index) const;
    void setCaptureRect(int index, const SettingsRect& value);
    // A rectangle that differs from the newest entry goes to the front; the
    // others shift down and the oldest is dropped.
    void addCaptureRect(const SettingsRect& value);

    // ---- Styles kept per kind -----------------------------------------------

    // Note styles of kinds 1 .. 3; other kinds read empty and are not stored.
    std::string noteStyle(int kind) const;
    bool setNoteStyle(int kind, std::string_view value);
    std::string noteSubStyle(int kind) const;
    bool setNoteSubStyle(int kind, std::string_view value);
    uint32_t noteColour(int kind) const;
    void setNoteColour(int kind, uint32_t value);

    ObjectAppearance textBoxStyle() const { return appearanceAt(0x1C08); }
    void setTextBoxStyle(const ObjectAppearance& value) { setAppearanceAt(0x1C08, value); }
    ObjectAppearance animatedTextAppearance() const { return appearanceAt(0x1C28); }
    void setAnimatedTextAppearance(const ObjectAppearance& value) {
        setAppearanceAt(0x1C28, value);
    }
    ZoomAreaStyle zoomAreaStyle() const;
    void setZoomAreaStyle(const ZoomAreaStyle& value);

    // ---- Main window and recording ------------------------------------------

    // main window state: 0 normal, 2 maximised
    uint8_t mainWindowState() const { return byteAt(0x0010); }
    void setMainWindowState(uint8_t value) { setByteAt(0x0010, value); }
    // shutter sound audible during recording
    bool cameraSound() const { return flagAt(0x0011); }
    void setCameraSound(bool value) { setFlagAt(0x0011, value); }
    // tray icon shown while recording
    bool trayIconWhileRecording() const { return flagAt(0x0012); }
    void setTrayIconWhileRecording(bool value) { setFlagAt(0x0012, value); }
    // personalize wizard shown after a capture
    bool showPersonalizeAfterRecording() const { return flagAt(0x0013); }
    void setShowPersonalizeAfterRecording(bool value) { setFlagAt(0x0013, value); }
    // take-shot hotkey
    uint16_t takeShotHotkey() const { return wordAt(0x0014); }
    void setTakeShotHotkey(uint16_t value) { setWordAt(0x0014, value); }
    // pause / resume recording hotkey
    uint16_t pauseHotkey() const { return wordAt(0x0016); }
    void setPauseHotkey(uint16_t value) { setWordAt(0x0016, value); }
    // start / stop recording hotkey
    uint16_t recordHotkey() const { return wordAt(0x0018); }
    void setRecordHotkey(uint16_t value) { setWordAt(0x0018, value); }
    bool recordMicrophone() const { return flagAt(0x001A); }
    void setRecordMicrophone(bool value) { setFlagAt(0x001A, value); }
    bool recordSystemSound() const { return flagAt(0x001B); }
    void setRecordSystemSound(bool value) { setFlagAt(0x001B, value); }
    bool autoRecording() const { return flagAt(0x001C); }
    void setAutoRecording(bool value) { setFlagAt(0x001C, value); }
    bool recordKeystrokes() const { return flagAt(0x001D); }
    void setRecordKeystrokes(bool value) { setFlagAt(0x001D, value); }
    bool insertCursors() const { return flagAt(0x001E); }
    void setInsertCursors(bool value) { setFlagAt(0x001E, value); }
    // capture semi-transparent windows
    bool captureTransparentWindows() const { return flagAt(0x001F); }
    void setCaptureTransparentWindows(bool value) { setFlagAt(0x001F, value); }
    // capture frame in its "Fit To" mode
    bool captureFitTo() const { return flagAt(0x0020); }
    void setCaptureFitTo(bool value) { setFlagAt(0x0020, value); }
    // kRecordScreenShots or kRecordFullMotion
    uint8_t recordingMethod() const { return byteAt(0x0071); }
    void setRecordingMethod(uint8_t value) { setByteAt(0x0071, value); }
    // frames per second
    int32_t captureRate() const { return intAt(0x0074); }
    void setCaptureRate(int32_t value) { setIntAt(0x0074, value); }
    // automatic marks while recording
    bool autoMarks() const { return flagAt(0x0078); }
    void setAutoMarks(bool value) { setFlagAt(0x0078, value); }
    // reading speed (100, 200, 300 or 700)
    int32_t readerWordsPerMinute() const { return intAt(0x007C); }
    void setReaderWordsPerMinute(int32_t value) { setIntAt(0x007C, value); }
    // check for an update at start-up
    bool checkForUpdate() const { return flagAt(0x0080); }
    void setCheckForUpdate(bool value) { setFlagAt(0x0080, value); }
    // seconds
    uint8_t defaultSceneDuration() const { return byteAt(0x0081); }
    void setDefaultSceneDuration(uint8_t value) { setByteAt(0x0081, value); }
    // seconds
    uint8_t defaultObjectDuration() const { return byteAt(0x0082); }
    void setDefaultObjectDuration(uint8_t value) { setByteAt(0x0082, value); }
    // size of the last new project
    int32_t lastProjectWidth() const { return intAt(0x0084); }
    void setLastProjectWidth(int32_t value) { setIntAt(0x0084, value); }
    int32_t lastProjectHeight() const { return intAt(0x0088); }
    void setLastProjectHeight(int32_t value) { setIntAt(0x0088, value); }
    // folder of the open and save dialogs
    std::string lastMovieFolder() const { return textAt(0x008D); }
    bool setLastMovieFolder(std::string_view value) { return setTextAt(0x008D, value); }
    // export folder of new projects
    std::string defaultExportFolder() const { return textAt(0x018D); }
    bool setDefaultExportFolder(std::string_view value) { return setTextAt(0x018D, value); }
    std::string recordingDevice() const { return textAt(0x028E); }
    bool setRecordingDevice(std::string_view value) { return setTextAt(0x028E, value); }
    // text-to-speech voice
    std::string ttsVoice() const { return textAt(0x038E); }
    bool setTtsVoice(std::string_view value) { return setTextAt(0x038E, value); }
    // 0 .. 100
    int32_t ttsVolume() const { return intAt(0x0490); }
    void setTtsVolume(int32_t value) { setIntAt(0x0490, value); }
    // text objects
    std::string defaultFontName() const { return textAt(0x0494); }
    bool setDefaultFontName(std::string_view value) { return setTextAt(0x0494, value); }
    int32_t defaultFontSize() const { return intAt(0x0594); }
    void setDefaultFontSize(int32_t value) { setIntAt(0x0594, value); }
    // 0x00BBGGRR
    uint32_t defaultFontColour() const { return colourAt(0x0598); }
    void setDefaultFontColour(uint32_t value) { setColourAt(0x0598, value); }
    // auto-calculate the size of text objects
    bool autoTextSize() const { return flagAt(0x059D); }
    void setAutoTextSize(bool value) { setFlagAt(0x059D, value); }
    // auto-calculate the time of text objects
    bool autoTextTime() const { return flagAt(0x059E); }
    void setAutoTextTime(bool value) { setFlagAt(0x059E, value); }
    // fields of new projects
    std::string projectAuthor() const { return textAt(0x059F); }
    bool setProjectAuthor(std::string_view value) { return setTextAt(0x059F, value); }
    std::string projectCompany() const { return textAt(0x069F); }
    bool setProjectCompany(std::string_view value) { return setTextAt(0x069F, value); }
    std::string projectEmail() const { return textAt(0x079F); }
    bool setProjectEmail(std::string_view value) { return setTextAt(0x079F, value); }
    std::string projectWebSite() const { return textAt(0x089F); }
    bool setProjectWebSite(std::string_view value) { return setTextAt(0x089F, value); }
    std::string playerBarCaption() const { return textAt(0x099F); }
    bool setPlayerBarCaption(std::string_view value) { return setTextAt(0x099F, value); }
    std::string playerBarLink() const { return textAt(0x0A9F); }
    bool setPlayerBarLink(std::string_view value) { return setTextAt(0x0A9F, value); }

    // ---- Last-used object styles (colours 0x00BBGGRR, argb 0xAARRGGBB) ------

    uint32_t balloonCustomColour() const { return colourAt(0x0BA0); }
    void setBalloonCustomColour(uint32_t value) { setColourAt(0x0BA0, value); }
    uint32_t balloonCustomBorderColour() const { return colourAt(0x0BA4); }
    void setBalloonCustomBorderColour(uint32_t value) { setColourAt(0x0BA4, value); }
    int32_t balloonCustomBorderWidth() const { return intAt(0x0BA8); }
    void setBalloonCustomBorderWidth(int32_t value) { setIntAt(0x0BA8, value); }
    bool balloonCustomRoundRect() const { return flagAt(0x0BAC); }
    void setBalloonCustomRoundRect(bool value) { setFlagAt(0x0BAC, value); }
    bool balloonCustomBevel() const { return flagAt(0x0BAD); }
    void setBalloonCustomBevel(bool value) { setFlagAt(0x0BAD, value); }
    bool balloonCustomShadow() const { return flagAt(0x0BAE); }
    void setBalloonCustomShadow(bool value) { setFlagAt(0x0BAE, value); }
    // continue button of balloons and notes, argb
    uint32_t continueBorderColour() const { return colourAt(0x0BB0); }
    void setContinueBorderColour(uint32_t value) { setColourAt(0x0BB0, value); }
    // argb
    uint32_t continueFillColour() const { return colourAt(0x0BB4); }
    void setContinueFillColour(uint32_t value) { setColourAt(0x0BB4, value); }
    // argb
    uint32_t continueTextColour() const { return colourAt(0x0BB8); }
    void setContinueTextColour(uint32_t value) { setColourAt(0x0BB8, value); }
    bool continueTextOnly() const { return flagAt(0x0BBC); }
    void setContinueTextOnly(bool value) { setFlagAt(0x0BBC, value); }
    // list index of the pause caption
    uint8_t pauseStyle() const { return byteAt(0x0BBD); }
    void setPauseStyle(uint8_t value) { setByteAt(0x0BBD, value); }
    // argb
    uint32_t continueGradientColour1() const { return colourAt(0x0BC0); }
    void setContinueGradientColour1(uint32_t value) { setColourAt(0x0BC0, value); }
    // 0 .. 255
    int32_t continueAlpha1() const { return intAt(0x0BC4); }
    void setContinueAlpha1(int32_t value) { setIntAt(0x0BC4, value); }
    // argb
    uint32_t continueGradientColour2() const { return colourAt(0x0BC8); }
    void setContinueGradientColour2(uint32_t value) { setColourAt(0x0BC8, value); }
    int32_t continueAlpha2() const { return intAt(0x0BCC); }
    void setContinueAlpha2(int32_t value) { setIntAt(0x0BCC, value); }
    std::string continueFontName() const { return textAt(0x0BD0); }
    bool setContinueFontName(std::string_view value) { return setTextAt(0x0BD0, value); }
    int32_t continueFontSize() const { return intAt(0x0CD0); }
    void setContinueFontSize(int32_t value) { setIntAt(0x0CD0, value); }
    // font style bits
    uint8_t continueFontStyle() const { return byteAt(0x0CD4); }
    void setContinueFontStyle(uint8_t value) { setByteAt(0x0CD4, value); }
    std::string balloonStyle() const { return textAt(0x0CD5); }
    bool setBalloonStyle(std::string_view value) { return setTextAt(0x0CD5, value); }
    uint32_t balloonStyleColour() const { return colourAt(0x0DD8); }
    void setBalloonStyleColour(uint32_t value) { setColourAt(0x0DD8, value); }
    std::string balloonShape() const { return textAt(0x0DDC); }
    bool setBalloonShape(std::string_view value) { return setTextAt(0x0DDC, value); }
    std::string editBoxStyle() const { return textAt(0x14E8); }
    bool setEditBoxStyle(std::string_view value) { return setTextAt(0x14E8, value); }
    uint32_t editBoxColour() const { return colourAt(0x15E8); }
    void setEditBoxColour(uint32_t value) { setColourAt(0x15E8, value); }
    std::string buttonStyle() const { return textAt(0x15EC); }
    bool setButtonStyle(std::string_view value) { return setTextAt(0x15EC, value); }
    std::string buttonGlyph() const { return textAt(0x16EC); }
    bool setButtonGlyph(std::string_view value) { return setTextAt(0x16EC, value); }
    uint32_t buttonColour() const { return colourAt(0x17EC); }
    void setButtonColour(uint32_t value) { setColourAt(0x17EC, value); }
    // kind, effect and side joined by "%"
    std::string animationKind() const { return textAt(0x17F0); }
    bool setAnimationKind(std::string_view value) { return setTextAt(0x17F0, value); }
    bool animationLoop() const { return flagAt(0x18F0); }
    void setAnimationLoop(bool value) { setFlagAt(0x18F0, value); }
    int32_t animationThickness() const { return intAt(0x18F4); }
    void setAnimationThickness(int32_t value) { setIntAt(0x18F4, value); }
    uint32_t animationColour() const { return colourAt(0x18F8); }
    void setAnimationColour(uint32_t value) { setColourAt(0x18F8, value); }
    bool animationShadow() const { return flagAt(0x18FC); }
    void setAnimationShadow(bool value) { setFlagAt(0x18FC, value); }
    // picture of the sketch tool
    std::string sketchTool() const { return textAt(0x18FD); }
    bool setSketchTool(std::string_view value) { return setTextAt(0x18FD, value); }
    int32_t sketchToolAngle() const { return intAt(0x1A00); }
    void setSketchToolAngle(int32_t value) { setIntAt(0x1A00, value); }
    // hide the sketch tool at the end
    bool sketchToolHide() const { return flagAt(0x1A04); }
    void setSketchToolHide(bool value) { setFlagAt(0x1A04, value); }
    // cursor pointer picture
    std::string cursorPointer() const { return textAt(0x1A05); }
    bool setCursorPointer(std::string_view value) { return setTextAt(0x1A05, value); }
    // when off the frames leave the style names alone
    bool rememberLastStyle() const { return flagAt(0x1B05); }
    void setRememberLastStyle(bool value) { setFlagAt(0x1B05, value); }
    // skin of the video player
    std::string flvSkin() const { return textAt(0x1B06); }
    bool setFlvSkin(std::string_view value) { return setTextAt(0x1B06, value); }
    std::string animatedTextEffect() const { return textAt(0x1C45); }
    bool setAnimatedTextEffect(std::string_view value) { return setTextAt(0x1C45, value); }
    std::string animatedTextFontName() const { return textAt(0x1D45); }
    bool setAnimatedTextFontName(std::string_view value) { return setTextAt(0x1D45, value); }
    uint16_t animatedTextCharset() const { return wordAt(0x1E46); }
    void setAnimatedTextCharset(uint16_t value) { setWordAt(0x1E46, value); }
    // argb
    uint32_t shapeBorderColour() const { return colourAt(0x1E48); }
    void setShapeBorderColour(uint32_t value) { setColourAt(0x1E48, value); }
    int32_t shapeLineSize() const { return intAt(0x1E4C); }
    void setShapeLineSize(int32_t value) { setIntAt(0x1E4C, value); }
    // argb
    uint32_t shapeFillColour() const { return colourAt(0x1E50); }
    void setShapeFillColour(uint32_t value) { setColourAt(0x1E50, value); }
    int32_t shapeOpacity() const { return intAt(0x1E54); }
    void setShapeOpacity(int32_t value) { setIntAt(0x1E54, value); }
    // fill the outer area
    bool shapeFillOuter() const { return flagAt(0x1E58); }
    void setShapeFillOuter(bool value) { setFlagAt(0x1E58, value); }
    // argb
    uint32_t clickZoneBorderColour() const { return colourAt(0x1E5C); }
    void setClickZoneBorderColour(uint32_t value) { setColourAt(0x1E5C, value); }
    int32_t clickZoneLineSize() const { return intAt(0x1E60); }
    void setClickZoneLineSize(int32_t value) { setIntAt(0x1E60, value); }
    // argb
    uint32_t clickZoneFillColour() const { return colourAt(0x1E64); }
    void setClickZoneFillColour(uint32_t value) { setColourAt(0x1E64, value); }
    int32_t clickZoneOpacity() const { return intAt(0x1E68); }
    void setClickZoneOpacity(int32_t value) { setIntAt(0x1E68, value); }
    // 1 .. 4
    int32_t blurRadiusIndex() const { return intAt(0x1E84); }
    void setBlurRadiusIndex(int32_t value) { setIntAt(0x1E84, value); }
    std::string hotkeyStyle() const { return textAt(0x1E88); }
    bool setHotkeyStyle(std::string_view value) { return setTextAt(0x1E88, value); }

    // ---- Panels, grid and lists ---------------------------------------------

    int32_t hotkeySize() const { return intAt(0x1F88); }
    void setHotkeySize(int32_t value) { setIntAt(0x1F88, value); }
    // restore the cursor position when playback stops
    bool audioEditorRestoreCursor() const { return flagAt(0x1F8C); }
    void setAudioEditorRestoreCursor(bool value) { setFlagAt(0x1F8C, value); }
    bool localizeOpenDocument() const { return flagAt(0x1F8D); }
    void setLocalizeOpenDocument(bool value) { setFlagAt(0x1F8D, value); }
    bool localizeOpenFolder() const { return flagAt(0x1F8E); }
    void setLocalizeOpenFolder(bool value) { setFlagAt(0x1F8E, value); }
    bool localizeAutoResize() const { return flagAt(0x1F8F); }
    void setLocalizeAutoResize(bool value) { setFlagAt(0x1F8F, value); }
    int32_t characterEyesSpeed() const { return intAt(0x1F90); }
    void setCharacterEyesSpeed(int32_t value) { setIntAt(0x1F90, value); }
    int32_t characterHeadSpeed() const { return intAt(0x1F94); }
    void setCharacterHeadSpeed(int32_t value) { setIntAt(0x1F94, value); }
    int32_t characterHeadFlexibility() const { return intAt(0x1F98); }
    void setCharacterHeadFlexibility(int32_t value) { setIntAt(0x1F98, value); }
    int32_t characterPointSpeed() const { return intAt(0x1F9C); }
    void setCharacterPointSpeed(int32_t value) { setIntAt(0x1F9C, value); }
    // progress window stays open after the work
    bool progressPinned() const { return flagAt(0x1FA0); }
    void setProgressPinned(bool value) { setFlagAt(0x1FA0, value); }
    bool gridVisible() const { return flagAt(0x1FA1); }
    void setGridVisible(bool value) { setFlagAt(0x1FA1, value); }
    // pixels, at least 3
    int32_t gridSize() const { return intAt(0x1FA4); }
    void setGridSize(int32_t value) { setIntAt(0x1FA4, value); }
    bool snapToGrid() const { return flagAt(0x1FA8); }
    void setSnapToGrid(bool value) { setFlagAt(0x1FA8, value); }
    uint32_t gridColour() const { return colourAt(0x1FAC); }
    void setGridColour(uint32_t value) { setColourAt(0x1FAC, value); }
    bool autoKeyframing() const { return flagAt(0x1FB0); }
    void setAutoKeyframing(bool value) { setFlagAt(0x1FB0, value); }
    // expanded height
    int32_t timelineHeight() const { return intAt(0x1FB4); }
    void setTimelineHeight(int32_t value) { setIntAt(0x1FB4, value); }
    bool timelineExpanded() const { return flagAt(0x1FB8); }
    void setTimelineExpanded(bool value) { setFlagAt(0x1FB8, value); }
    int32_t timelineZoom() const { return intAt(0x1FBC); }
    void setTimelineZoom(int32_t value) { setIntAt(0x1FBC, value); }
    bool timelineMagnet() const { return flagAt(0x1FC0); }
    void setTimelineMagnet(bool value) { setFlagAt(0x1FC0, value); }
    int32_t timelineSidePanelWidth() const { return intAt(0x1FC4); }
    void setTimelineSidePanelWidth(int32_t value) { setIntAt(0x1FC4, value); }
    bool timelineSidePanelVisible() const { return flagAt(0x1FC8); }
    void setTimelineSidePanelVisible(bool value) { setFlagAt(0x1FC8, value); }
    bool characterPanelVisible() const { return flagAt(0x1FC9); }
    void setCharacterPanelVisible(bool value) { setFlagAt(0x1FC9, value); }
    bool timelineShowAllChanges() const { return flagAt(0x1FCA); }
    void setTimelineShowAllChanges(bool value) { setFlagAt(0x1FCA, value); }
    bool timelineShowCurrentChange() const { return flagAt(0x1FCB); }
    void setTimelineShowCurrentChange(bool value) { setFlagAt(0x1FCB, value); }
    int32_t moviesPanelWidth() const { return intAt(0x1FCC); }
    void setMoviesPanelWidth(int32_t value) { setIntAt(0x1FCC, value); }
    bool moviesPanelVisible() const { return flagAt(0x1FD0); }
    void setMoviesPanelVisible(bool value) { setFlagAt(0x1FD0, value); }
    // hear audio during the timeline preview
    bool previewAudio() const { return flagAt(0x1FD1); }
    void setPreviewAudio(bool value) { setFlagAt(0x1FD1, value); }
    // language of the text templates
    std::string textTemplateName() const { return textAt(0x29D2); }
    bool setTextTemplateName(std::string_view value) { return setTextAt(0x29D2, value); }
    // 0 beginning, 1 end, 2 before, 3 after the current scene, 4 after the last selected
    uint8_t insertPosition() const { return byteAt(0x2AD2); }
    void setInsertPosition(uint8_t value) { setByteAt(0x2AD2, value); }
    bool liveSpelling() const { return flagAt(0x2AD3); }
    void setLiveSpelling(bool value) { setFlagAt(0x2AD3, value); }
    bool inPlaceTextEditor() const { return flagAt(0x2AD4); }
    void setInPlaceTextEditor(bool value) { setFlagAt(0x2AD4, value); }
    bool startPageHint() const { return flagAt(0x2AE7); }
    void setStartPageHint(bool value) { setFlagAt(0x2AE7, value); }
    bool characterSmoothEditing() const { return flagAt(0x2AE8); }
    void setCharacterSmoothEditing(bool value) { setFlagAt(0x2AE8, value); }

    // ---- Personalize --------------------------------------------------------

    bool personalizeResize() const { return flagAt(0x2AE9); }
    void setPersonalizeResize(bool value) { setFlagAt(0x2AE9, value); }
    bool personalizeWallpaper() const { return flagAt(0x2AEA); }
    void setPersonalizeWallpaper(bool value) { setFlagAt(0x2AEA, value); }
    bool personalizeAddCharacter() const { return flagAt(0x2AEB); }
    void setPersonalizeAddCharacter(bool value) { setFlagAt(0x2AEB, value); }
    std::string personalizeCharacterName() const { return textAt(0x2AEC); }
    bool setPersonalizeCharacterName(std::string_view value) { return setTextAt(0x2AEC, value); }
    // 0 centre, 1 left, 2 right
    int32_t personalizeCharacterPosition() const { return intAt(0x2BEC); }
    void setPersonalizeCharacterPosition(int32_t value) { setIntAt(0x2BEC, value); }
    bool personalizeControls() const { return flagAt(0x2BF0); }
    void setPersonalizeControls(bool value) { setFlagAt(0x2BF0, value); }
    bool personalizePreloader() const { return flagAt(0x2BF1); }
    void setPersonalizePreloader(bool value) { setFlagAt(0x2BF1, value); }
    bool personalizePlayButton() const { return flagAt(0x2BF2); }
    void setPersonalizePlayButton(bool value) { setFlagAt(0x2BF2, value); }
    bool personalizePlayerBar() const { return flagAt(0x2BF3); }
    void setPersonalizePlayerBar(bool value) { setFlagAt(0x2BF3, value); }
    bool personalizeReplayButton() const { return flagAt(0x2BF4); }
    void setPersonalizeReplayButton(bool value) { setFlagAt(0x2BF4, value); }
    bool personalizeIntro() const { return flagAt(0x2BF5); }
    void setPersonalizeIntro(bool value) { setFlagAt(0x2BF5, value); }
    bool personalizeIntroNote() const { return flagAt(0x2BF6); }
    void setPersonalizeIntroNote(bool value) { setFlagAt(0x2BF6, value); }
    std::string personalizeIntroNoteText() const { return textAt(0x2BF7); }
    bool setPersonalizeIntroNoteText(std::string_view value) { return setTextAt(0x2BF7, value); }
    bool personalizeIntroNoteClickToContinue() const { return flagAt(0x2CF7); }
    void setPersonalizeIntroNoteClickToContinue(bool value) { setFlagAt(0x2CF7, value); }
    bool personalizeIntroNoteSpeech() const { return flagAt(0x2CF8); }
    void setPersonalizeIntroNoteSpeech(bool value) { setFlagAt(0x2CF8, value); }
    bool personalizeIntroWalk() const { return flagAt(0x2CF9); }
    void setPersonalizeIntroWalk(bool value) { setFlagAt(0x2CF9, value); }
    bool personalizeIntroBow() const { return flagAt(0x2CFA); }
    void setPersonalizeIntroBow(bool value) { setFlagAt(0x2CFA, value); }
    bool personalizeIntroSpeak() const { return flagAt(0x2CFB); }
    void setPersonalizeIntroSpeak(bool value) { setFlagAt(0x2CFB, value); }
    std::string personalizeIntroSpeakText() const { return textAt(0x2CFC); }
    bool setPersonalizeIntroSpeakText(std::string_view value) { return setTextAt(0x2CFC, value); }
    bool personalizeEnd() const { return flagAt(0x2DFC); }
    void setPersonalizeEnd(bool value) { setFlagAt(0x2DFC, value); }
    bool personalizeEndNote() const { return flagAt(0x2DFD); }
    void setPersonalizeEndNote(bool value) { setFlagAt(0x2DFD, value); }
    std::string personalizeEndNoteText() const { return textAt(0x2DFE); }
    bool setPersonalizeEndNoteText(std::string_view value) { return setTextAt(0x2DFE, value); }
    bool personalizeEndNoteSpeech() const { return flagAt(0x2EFE); }
    void setPersonalizeEndNoteSpeech(bool value) { setFlagAt(0x2EFE, value); }
    bool personalizeEndByeBye() const { return flagAt(0x2EFF); }
    void setPersonalizeEndByeBye(bool value) { setFlagAt(0x2EFF, value); }
    bool personalizeEndSpeak() const { return flagAt(0x2F00); }
    void setPersonalizeEndSpeak(bool value) { setFlagAt(0x2F00, value); }
    std::string personalizeEndSpeakText() const { return textAt(0x2F01); }
    bool setPersonalizeEndSpeakText(std::string_view value) { return setTextAt(0x2F01, value); }
    bool personalizeEndWalk() const { return flagAt(0x3001); }
    void setPersonalizeEndWalk(bool value) { setFlagAt(0x3001, value); }
    bool personalizeCursors() const { return flagAt(0x3002); }
    void setPersonalizeCursors(bool value) { setFlagAt(0x3002, value); }
    bool personalizeCursorsDouble() const { return flagAt(0x3003); }
    void setPersonalizeCursorsDouble(bool value) { setFlagAt(0x3003, value); }
    bool personalizeCursorsHand() const { return flagAt(0x3004); }
    void setPersonalizeCursorsHand(bool value) { setFlagAt(0x3004, value); }
    bool personalizeCursorsHighlight() const { return flagAt(0x3005); }
    void setPersonalizeCursorsHighlight(bool value) { setFlagAt(0x3005, value); }
    bool personalizeCursorsLinear() const { return flagAt(0x3006); }
    void setPersonalizeCursorsLinear(bool value) { setFlagAt(0x3006, value); }
    bool personalizeCursorsMute() const { return flagAt(0x3007); }
    void setPersonalizeCursorsMute(bool value) { setFlagAt(0x3007, value); }
    bool personalizeAutoText() const { return flagAt(0x3008); }
    void setPersonalizeAutoText(bool value) { setFlagAt(0x3008, value); }
    bool personalizeAutoHighlight() const { return flagAt(0x3009); }
    void setPersonalizeAutoHighlight(bool value) { setFlagAt(0x3009, value); }
    bool personalizeAutoInteract() const { return flagAt(0x300A); }
    void setPersonalizeAutoInteract(bool value) { setFlagAt(0x300A, value); }
    bool personalizeAutoZoom() const { return flagAt(0x300B); }
    void setPersonalizeAutoZoom(bool value) { setFlagAt(0x300B, value); }
    bool personalizeAutoRotate() const { return flagAt(0x300C); }
    void setPersonalizeAutoRotate(bool value) { setFlagAt(0x300C, value); }
    bool personalizeAutoAnimate() const { return flagAt(0x300D); }
    void setPersonalizeAutoAnimate(bool value) { setFlagAt(0x300D, value); }

    // ---- Automatic generation -----------------------------------------------

    // 1 balloons, 2 text objects
    int32_t autoTextKind() const { return intAt(0x3010); }
    void setAutoTextKind(int32_t value) { setIntAt(0x3010, value); }
    // 1 follow cursor, 2 left, 3 right, 4 bottom, 5 top
    int32_t autoTextPosition() const { return intAt(0x3014); }
    void setAutoTextPosition(int32_t value) { setIntAt(0x3014, value); }
    bool autoTextSpeech() const { return flagAt(0x3018); }
    void setAutoTextSpeech(bool value) { setFlagAt(0x3018, value); }
    bool autoTextClickToContinue() const { return flagAt(0x3019); }
    void setAutoTextClickToContinue(bool value) { setFlagAt(0x3019, value); }
    // 1 rectangles, 2 hand animations
    int32_t autoHighlightKind() const { return intAt(0x301C); }
    void setAutoHighlightKind(int32_t value) { setIntAt(0x301C, value); }
    int32_t autoHighlightDuration() const { return intAt(0x3020); }
    void setAutoHighlightDuration(int32_t value) { setIntAt(0x3020, value); }
    bool autoInteractInstruction() const { return flagAt(0x3024); }
    void setAutoInteractInstruction(bool value) { setFlagAt(0x3024, value); }
    std::string autoInteractInstructionText() const { return textAt(0x3025); }
    bool setAutoInteractInstructionText(std::string_view value) { return setTextAt(0x3025, value); }
    bool autoInteractOnSuccess() const { return flagAt(0x3125); }
    void setAutoInteractOnSuccess(bool value) { setFlagAt(0x3125, value); }
    std::string autoInteractSuccessText() const { return textAt(0x3126); }
    bool setAutoInteractSuccessText(std::string_view value) { return setTextAt(0x3126, value); }
    bool autoInteractOnFailure() const { return flagAt(0x3226); }
    void setAutoInteractOnFailure(bool value) { setFlagAt(0x3226, value); }
    std::string autoInteractFailureText() const { return textAt(0x3227); }
    bool setAutoInteractFailureText(std::string_view value) { return setTextAt(0x3227, value); }
    bool autoInteractOnRollOver() const { return flagAt(0x3327); }
    void setAutoInteractOnRollOver(bool value) { setFlagAt(0x3327, value); }
    std::string autoInteractRollOverText() const { return textAt(0x3328); }
    bool setAutoInteractRollOverText(std::string_view value) { return setTextAt(0x3328, value); }
    bool autoInteractHandCursor() const { return flagAt(0x3428); }
    void setAutoInteractHandCursor(bool value) { setFlagAt(0x3428, value); }
    bool autoInteractSpeech() const { return flagAt(0x3429); }
    void setAutoInteractSpeech(bool value) { setFlagAt(0x3429, value); }
    // 100 minus the slider
    int32_t autoZoomPercent() const { return intAt(0x342C); }
    void setAutoZoomPercent(int32_t value) { setIntAt(0x342C, value); }
    int32_t autoZoomLevel() const { return intAt(0x3430); }
    void setAutoZoomLevel(int32_t value) { setIntAt(0x3430, value); }
    bool autoZoomAdjustScale() const { return flagAt(0x3434); }
    void setAutoZoomAdjustScale(bool value) { setFlagAt(0x3434, value); }
    bool autoZoomBorder() const { return flagAt(0x3435); }
    void setAutoZoomBorder(bool value) { setFlagAt(0x3435, value); }
    bool autoRotateX() const { return flagAt(0x3436); }
    void setAutoRotateX(bool value) { setFlagAt(0x3436, value); }
    bool autoRotateY() const { return flagAt(0x3437); }
    void setAutoRotateY(bool value) { setFlagAt(0x3437, value); }
    int32_t autoRotateMaxX() const { return intAt(0x3438); }
    void setAutoRotateMaxX(int32_t value) { setIntAt(0x3438, value); }
    int32_t autoRotateMaxY() const { return intAt(0x343C); }
    void setAutoRotateMaxY(int32_t value) { setIntAt(0x343C, value); }
    int32_t autoRotateLevel() const { return intAt(0x3440); }
    void setAutoRotateLevel(int32_t value) { setIntAt(0x3440, value); }
    bool autoRotateAdjustScale() const { return flagAt(0x3444); }
    void setAutoRotateAdjustScale(bool value) { setFlagAt(0x3444, value); }
    bool autoRotateReflection() const { return flagAt(0x3445); }
    void setAutoRotateReflection(bool value) { setFlagAt(0x3445, value); }
    bool autoAnimateWalk() const { return flagAt(0x3446); }
    void setAutoAnimateWalk(bool value) { setFlagAt(0x3446, value); }
    int32_t autoAnimateWalkLevel() const { return intAt(0x3448); }
    void setAutoAnimateWalkLevel(int32_t value) { setIntAt(0x3448, value); }
    bool autoAnimateSpeak() const { return flagAt(0x344C); }
    void setAutoAnimateSpeak(bool value) { setFlagAt(0x344C, value); }
    bool autoAnimateHead() const { return flagAt(0x344D); }
    void setAutoAnimateHead(bool value) { setFlagAt(0x344D, value); }
    bool autoAnimateMimic() const { return flagAt(0x344E); }
    void setAutoAnimateMimic(bool value) { setFlagAt(0x344E, value); }
    bool autoAnimateAdjustScale() const { return flagAt(0x344F); }
    void setAutoAnimateAdjustScale(bool value) { setFlagAt(0x344F, value); }
    bool autoAnimateReflection() const { return flagAt(0x3450); }
    void setAutoAnimateReflection(bool value) { setFlagAt(0x3450, value); }
    bool autoMakeSpace() const { return flagAt(0x3451); }
    void setAutoMakeSpace(bool value) { setFlagAt(0x3451, value); }

private:
    bool flagAt(size_t offset) const { return m_data[offset] != 0; }
    void setFlagAt(size_t offset, bool value) { m_data[offset] = value ? 1 : 0; }
    uint8_t byteAt(size_t offset) const { return m_data[offset]; }
    void setByteAt(size_t offset, uint8_t value) { m_data[offset] = value; }
    uint16_t wordAt(size_t offset) const;
    void setWordAt(size_t offset, uint16_t value);
    int32_t intAt(size_t offset) const;
    void setIntAt(size_t offset, int32_t value);
    uint32_t colourAt(size_t offset) const;
    void setColourAt(size_t offset, uint32_t value);
    std::string textAt(size_t offset) const;
    bool setTextAt(size_t offset, std::string_view utf8);
    SettingsRect rectAt(size_t offset) const;
    void setRectAt(size_t offset, const SettingsRect& value);
    ObjectAppearance appearanceAt(size_t offset) const;
    void setAppearanceAt(size_t offset, const ObjectAppearance& value);

    std::array<uint8_t, kProgramSettingsSize> m_data{};
};

// The program-wide record, holding the defaults of SettingsEnvironment{}
// until start-up loads the stored one. Used on the UI thread.
TProgramSettings& programSettings();

} // namespace sc
