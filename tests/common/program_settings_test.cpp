// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/program_settings.h"
#include "platform/record_store.h"
#include "status_assert.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

using namespace sc;

namespace {

// Checks the fixed 13396-byte settings record byte by byte, from its defaults through its
// accessors to storage. Two tables describe the layout: one pairs an offset and default with a
// getter and setter, the other holds ranges that are checked only as bytes. The defaults test
// walks both tables and demands zero between their ranges, while the accessor test drives the
// first table alone. The remaining tests cover grouped fields, loading and saving, text conversion
// and the two newest-first lists. Expected values depend on the environment built here, so
// changing a value in it means changing the matching table defaults.
SettingsEnvironment testEnvironment() {
    SettingsEnvironment env;
    env.screenWidth = 1920;
    env.screenHeight = 1080;
    env.moviesFolder = "/home/ann/Documents/Show Crafter Movies/";
    env.recordingDevice = "Built-in Audio Analog Stereo";
    env.firstCharacterName = "Max";
    env.projectEmail = "info@example.org";
    env.projectWebSite = "www.example.org";
    env.playerBarLink = "https://www.example.org/";
    return env;
}

// One field of the record: where it lives, how wide it is, its default,
// and a check that its accessors read and write exactly those bytes.
struct FieldCase {
    // Used only in failure messages. The pointer is stored without a copy, so it must outlive the
    // table; the F macro passes a string literal, which does.
    const char* name;
    size_t offset;
    // The whole range the field owns, including bytes that defaultBytes and patternBytes don't
    // reach. A text owns 256 bytes however short it is.
    size_t width;
    std::vector<uint8_t> defaultBytes; // the leading bytes of the field
    // The four callbacks hide the field's type, so numbers, flags and texts can sit in one vector
    // and go through the same loop.
    std::function<void(TProgramSettings&)> writePattern;
    std::function<bool(const TProgramSettings&)> readsPattern;
    // What the record must hold from offset onwards after writePattern. It may be shorter than
    // width, and bytes past its end are not compared with it.
    std::vector<uint8_t> patternBytes;
    std::function<void(TProgramSettings&)> writeDefault;
    std::function<bool(const TProgramSettings&)> readsDefault;
};

// Lays a number out with its lowest byte first, the order the record uses: le(535, 4) gives 17 02
// 00 00 in hex. A negative number widened to 64 bits keeps its low bytes, so -1 in four bytes is
// FF FF FF FF. The width must not exceed 8, because shifting a 64-bit value by 64 or more is
// undefined.
std::vector<uint8_t> le(uint64_t value, size_t width) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < width; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
}

// Builds a length byte followed by the characters, so "Max" becomes 03 4D 61 78 and an empty text
// becomes the single byte 00. The zero tail is not included. The text must be at most 255 bytes
// and already in its stored 8-bit form, as nothing is converted here.
std::vector<uint8_t> textBytes(const std::string& text) {
    std::vector<uint8_t> bytes(1 + text.size());
    bytes[0] = uint8_t(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        bytes[1 + i] = uint8_t(text[i]);
    return bytes;
}

// Handles numbers and flags, whose setters return nothing. T is deduced from the accessors alone:
// type_identity_t keeps the default out of deduction, so a plain literal such as 2 converts to the
// field's type instead of conflicting with it. The width follows from sizeof(T), so changing an
// accessor's type also changes the range that is checked.
template <typename T>
FieldCase field(const char* name, size_t offset, T (TProgramSettings::*get)() const,
                void (TProgramSettings::*set)(T), std::type_identity_t<T> def) {
    // A value whose every byte is non-zero and differs from the default.
    const T pattern = std::is_same_v<T, bool> ? T(!def) : T(uint64_t(0x81C3A5F7E9D4B6C2ull));
    // The lambdas capture by value because they run long after this call has returned. The pattern
    // is cut to the width of T: one byte holds C2, two hold C2 B6 and four hold C2 B6 D4 E9. A
    // flag uses the opposite of its default instead, since a non-zero pattern would turn into true
    // and could equal the default.
    return {name,
            offset,
            sizeof(T),
            le(uint64_t(def), sizeof(T)),
            [=](TProgramSettings& s) { (s.*set)(pattern); },
            [=](const TProgramSettings& s) { return (s.*get)() == pattern; },
            le(uint64_t(pattern), sizeof(T)),
            [=](TProgramSettings& s) { (s.*set)(def); },
            [=](const TProgramSettings& s) { return (s.*get)() == def; }};
}

// Handles texts, which are told apart by a getter returning std::string and a setter returning
// bool. The template above can't match them, because its setter must return void and take the
// getter's type.
FieldCase field(const char* name, size_t offset, std::string (TProgramSettings::*get)() const,
                bool (TProgramSettings::*set)(std::string_view), const std::string& def) {
    // The offset makes the pattern differ from field to field, so a text that lands in the wrong
    // field is recognisable. For offset 0x0494, which is 1172, it is "Zq!1172", stored as the
    // length 7 and seven characters.
    const std::string pattern = "Zq!" + std::to_string(offset);
    // The width is one length byte plus 255 characters. The capture copies the text behind the def
    // reference, so the lambdas don't depend on the caller's string. The setter's result is
    // checked inside the callbacks, because a false would mean the text was not stored whole.
    return {name,
            offset,
            256,
            textBytes(def),
            [=](TProgramSettings& s) { EXPECT_TRUE((s.*set)(pattern)); },
            [=](const TProgramSettings& s) { return (s.*get)() == pattern; },
            textBytes(pattern),
            [=](TProgramSettings& s) { EXPECT_TRUE((s.*set)(def)); },
            [=](const TProgramSettings& s) { return (s.*get)() == def; }};
}

// Takes the name twice, in both capitalisations, because the preprocessor can paste "set" in front
// of a token but can't change its first letter. The offset comes first here so that the table
// reads as a layout.
#define F(offset, name, Name, def)                                                                 \
    field(#name, offset, &TProgramSettings::name, &TProgramSettings::set##Name, def)

// Holds one row for each field with a plain getter and setter. Offsets are written out rather than
// computed, so a field that moves in the record fails the tests. A new field needs a row here or
// in rawFields; without one, a non-zero default is reported as a stray byte, but a zero default
// passes unnoticed.
const std::vector<FieldCase>& fieldCases() {
    // Built once, on the first call, and shared by the tests. That is fine because the callbacks
    // receive the settings object as an argument and hold no state that changes.
    static const std::vector<FieldCase> cases = {
        F(0x0010, mainWindowState, MainWindowState, 2),
        F(0x0011, cameraSound, CameraSound, true),
        F(0x0012, trayIconWhileRecording, TrayIconWhileRecording, true),
        F(0x0013, showPersonalizeAfterRecording, ShowPersonalizeAfterRecording, false),
        F(0x0014, takeShotHotkey, TakeShotHotkey, 0x2C),
        F(0x0016, pauseHotkey, PauseHotkey, 0x13),
        F(0x0018, recordHotkey, RecordHotkey, 0x70),
        F(0x001A, recordMicrophone, RecordMicrophone, false),
        F(0x001B, recordSystemSound, RecordSystemSound, false),
        F(0x001C, autoRecording, AutoRecording, true),
        F(0x001D, recordKeystrokes, RecordKeystrokes, true),
        F(0x001E, insertCursors, InsertCursors, true),
        F(0x001F, captureTransparentWindows, CaptureTransparentWindows, false),
        F(0x0020, captureFitTo, CaptureFitTo, false),
        F(0x0071, recordingMethod, RecordingMethod, 1),
        F(0x0074, captureRate, CaptureRate, 10),
        F(0x0078, autoMarks, AutoMarks, false),
        F(0x007C, readerWordsPerMinute, ReaderWordsPerMinute, 200),
        F(0x0080, checkForUpdate, CheckForUpdate, true),
        F(0x0081, defaultSceneDuration, DefaultSceneDuration, 3),
        F(0x0082, defaultObjectDuration, DefaultObjectDuration, 2),
        F(0x0084, lastProjectWidth, LastProjectWidth, 640),
        F(0x0088, lastProjectHeight, LastProjectHeight, 480),
        F(0x008D, lastMovieFolder, LastMovieFolder, "/home/ann/Documents/Show Crafter Movies/"),
        F(0x018D, defaultExportFolder, DefaultExportFolder,
          "/home/ann/Documents/Show Crafter Movies/"),
        F(0x028E, recordingDevice, RecordingDevice, "Built-in Audio Analog Stereo"),
        F(0x038E, ttsVoice, TtsVoice, ""),
        F(0x0490, ttsVolume, TtsVolume, 90),
        F(0x0494, defaultFontName, DefaultFontName, "Verdana"),
        F(0x0594, defaultFontSize, DefaultFontSize, 14),
        F(0x0598, defaultFontColour, DefaultFontColour, 0),
        F(0x059D, autoTextSize, AutoTextSize, true),
        F(0x059E, autoTextTime, AutoTextTime, false),
        F(0x059F, projectAuthor, ProjectAuthor, ""),
        F(0x069F, projectCompany, ProjectCompany, ""),
        F(0x079F, projectEmail, ProjectEmail, "info@example.org"),
        F(0x089F, projectWebSite, ProjectWebSite, "www.example.org"),
        F(0x099F, playerBarCaption, PlayerBarCaption, "Built with Show Crafter"),
        F(0x0A9F, playerBarLink, PlayerBarLink, "https://www.example.org/"),

        F(0x0BA0, balloonCustomColour, BalloonCustomColour, 0x00FFFF),
        F(0x0BA4, balloonCustomBorderColour, BalloonCustomBorderColour, 0),
        F(0x0BA8, balloonCustomBorderWidth, BalloonCustomBorderWidth, 4),
        F(0x0BAC, balloonCustomRoundRect, BalloonCustomRoundRect, true),
        F(0x0BAD, balloonCustomBevel, BalloonCustomBevel, true),
        F(0x0BAE, balloonCustomShadow, BalloonCustomShadow, true),
        F(0x0BB0, continueBorderColour, ContinueBorderColour, 0xFFFFFFFF),
        F(0x0BB4, continueFillColour, ContinueFillColour, 0xFFFF0000),
        F(0x0BB8, continueTextColour, ContinueTextColour, 0xFFFFFFFF),
        F(0x0BBC, continueTextOnly, ContinueTextOnly, false),
        F(0x0BBD, pauseStyle, PauseStyle, 1),
        F(0x0BC0, continueGradientColour1, ContinueGradientColour1, 0xFF000000),
        F(0x0BC4, continueAlpha1, ContinueAlpha1, 190),
        F(0x0BC8, continueGradientColour2, ContinueGradientColour2, 0xFFFF0000),
        F(0x0BCC, continueAlpha2, ContinueAlpha2, 220),
        F(0x0BD0, continueFontName, ContinueFontName, "Verdana"),
        F(0x0CD0, continueFontSize, ContinueFontSize, 8),
        F(0x0CD4, continueFontStyle, ContinueFontStyle, 0),
        F(0x0CD5, balloonStyle, BalloonStyle, "Custom"),
        F(0x0DD8, balloonStyleColour, BalloonStyleColour, 0x00FFFF),
        F(0x0DDC, balloonShape, BalloonShape, "ellipse"),
        F(0x14E8, editBoxStyle, EditBoxStyle, "Classic"),
        F(0x15E8, editBoxColour, EditBoxColour, 0x808080),
        F(0x15EC, buttonStyle, ButtonStyle, "Outlined"),
        F(0x16EC, buttonGlyph, ButtonGlyph, "arrow glyph left"),
        F(0x17EC, buttonColour, ButtonColour, 0x0000FF),
        F(0x17F0, animationKind, AnimationKind, "sketch%underline%right"),
        F(0x18F0, animationLoop, AnimationLoop, false),
        F(0x18F4, animationThickness, AnimationThickness, 4),
        F(0x18F8, animationColour, AnimationColour, 0x0000FF),
        F(0x18FC, animationShadow, AnimationShadow, true),
        F(0x18FD, sketchTool, SketchTool, "pencil"),
        F(0x1A00, sketchToolAngle, SketchToolAngle, 30),
        F(0x1A04, sketchToolHide, SketchToolHide, true),
        F(0x1A05, cursorPointer, CursorPointer, "hand0.png"),
        F(0x1B05, rememberLastStyle, RememberLastStyle, true),
        F(0x1B06, flvSkin, FlvSkin, "Normal"),
        F(0x1C45, animatedTextEffect, AnimatedTextEffect, "engraving"),
        F(0x1D45, animatedTextFontName, AnimatedTextFontName, "Verdana"),
        F(0x1E46, animatedTextCharset, AnimatedTextCharset, 1),
        F(0x1E48, shapeBorderColour, ShapeBorderColour, 0xFF000000),
        F(0x1E4C, shapeLineSize, ShapeLineSize, 3),
        F(0x1E50, shapeFillColour, ShapeFillColour, 0xFF000000),
        F(0x1E54, shapeOpacity, ShapeOpacity, 127),
        F(0x1E58, shapeFillOuter, ShapeFillOuter, true),
        F(0x1E5C, clickZoneBorderColour, ClickZoneBorderColour, 0xFFFF0000),
        F(0x1E60, clickZoneLineSize, ClickZoneLineSize, 0),
        F(0x1E64, clickZoneFillColour, ClickZoneFillColour, 0xFF00FF00),
        F(0x1E68, clickZoneOpacity, ClickZoneOpacity, 51),
        F(0x1E84, blurRadiusIndex, BlurRadiusIndex, 1),
        F(0x1E88, hotkeyStyle, HotkeyStyle, "Classic"),

        F(0x1F88, hotkeySize, HotkeySize, 12),
        F(0x1F8C, audioEditorRestoreCursor, AudioEditorRestoreCursor, false),
        F(0x1F8D, localizeOpenDocument, LocalizeOpenDocument, true),
        F(0x1F8E, localizeOpenFolder, LocalizeOpenFolder, true),
        F(0x1F8F, localizeAutoResize, LocalizeAutoResize, true),
        F(0x1F90, characterEyesSpeed, CharacterEyesSpeed, 50),
        F(0x1F94, characterHeadSpeed, CharacterHeadSpeed, 50),
        F(0x1F98, characterHeadFlexibility, CharacterHeadFlexibility, 50),
        F(0x1F9C, characterPointSpeed, CharacterPointSpeed, 50),
        F(0x1FA0, progressPinned, ProgressPinned, false),
        F(0x1FA1, gridVisible, GridVisible, false),
        F(0x1FA4, gridSize, GridSize, 10),
        F(0x1FA8, snapToGrid, SnapToGrid, false),
        F(0x1FAC, gridColour, GridColour, 0x808080),
        F(0x1FB0, autoKeyframing, AutoKeyframing, true),
        F(0x1FB4, timelineHeight, TimelineHeight, 250),
        F(0x1FB8, timelineExpanded, TimelineExpanded, true),
        F(0x1FBC, timelineZoom, TimelineZoom, 2),
        F(0x1FC0, timelineMagnet, TimelineMagnet, true),
        F(0x1FC4, timelineSidePanelWidth, TimelineSidePanelWidth, 205),
        F(0x1FC8, timelineSidePanelVisible, TimelineSidePanelVisible, true),
        F(0x1FC9, characterPanelVisible, CharacterPanelVisible, true),
        F(0x1FCA, timelineShowAllChanges, TimelineShowAllChanges, true),
        F(0x1FCB, timelineShowCurrentChange, TimelineShowCurrentChange, true),
        F(0x1FCC, moviesPanelWidth, MoviesPanelWidth, 140),
        F(0x1FD0, moviesPanelVisible, MoviesPanelVisible, true),
        F(0x1FD1, previewAudio, PreviewAudio, true),
        F(0x29D2, textTemplateName, TextTemplateName, "english"),
        F(0x2AD2, insertPosition, InsertPosition, 1),
        F(0x2AD3, liveSpelling, LiveSpelling, false),
        F(0x2AD4, inPlaceTextEditor, InPlaceTextEditor, true),
        F(0x2AE7, startPageHint, StartPageHint, true),
        F(0x2AE8, characterSmoothEditing, CharacterSmoothEditing, false),

        F(0x2AE9, personalizeResize, PersonalizeResize, true),
        F(0x2AEA, personalizeWallpaper, PersonalizeWallpaper, true),
        F(0x2AEB, personalizeAddCharacter, PersonalizeAddCharacter, false),
        F(0x2AEC, personalizeCharacterName, PersonalizeCharacterName, "Max"),
        F(0x2BEC, personalizeCharacterPosition, PersonalizeCharacterPosition, 0),
        F(0x2BF0, personalizeControls, PersonalizeControls, true),
        F(0x2BF1, personalizePreloader, PersonalizePreloader, true),
        F(0x2BF2, personalizePlayButton, PersonalizePlayButton, true),
        F(0x2BF3, personalizePlayerBar, PersonalizePlayerBar, true),
        F(0x2BF4, personalizeReplayButton, PersonalizeReplayButton, true),
        F(0x2BF5, personalizeIntro, PersonalizeIntro, false),
        F(0x2BF6, personalizeIntroNote, PersonalizeIntroNote, false),
        F(0x2BF7, personalizeIntroNoteText, PersonalizeIntroNoteText, "Welcome"),
        F(0x2CF7, personalizeIntroNoteClickToContinue, PersonalizeIntroNoteClickToContinue, false),
        F(0x2CF8, personalizeIntroNoteSpeech, PersonalizeIntroNoteSpeech, false),
        F(0x2CF9, personalizeIntroWalk, PersonalizeIntroWalk, true),
        F(0x2CFA, personalizeIntroBow, PersonalizeIntroBow, true),
        F(0x2CFB, personalizeIntroSpeak, PersonalizeIntroSpeak, true),
        F(0x2CFC, personalizeIntroSpeakText, PersonalizeIntroSpeakText,
          "Hi there! I will be your guide throughout this demo and show you how everything "
          "works."),
        F(0x2DFC, personalizeEnd, PersonalizeEnd, false),
        F(0x2DFD, personalizeEndNote, PersonalizeEndNote, false),
        F(0x2DFE, personalizeEndNoteText, PersonalizeEndNoteText,
          "Thank you for watching our movie !"),
        F(0x2EFE, personalizeEndNoteSpeech, PersonalizeEndNoteSpeech, false),
        F(0x2EFF, personalizeEndByeBye, PersonalizeEndByeBye, true),
        F(0x2F00, personalizeEndSpeak, PersonalizeEndSpeak, true),
        F(0x2F01, personalizeEndSpeakText, PersonalizeEndSpeakText,
          "Thank you for watching our movie. I hope you enjoyed it!"),
        F(0x3001, personalizeEndWalk, PersonalizeEndWalk, true),
        F(0x3002, personalizeCursors, PersonalizeCursors, false),
        F(0x3003, personalizeCursorsDouble, PersonalizeCursorsDouble, false),
        F(0x3004, personalizeCursorsHand, PersonalizeCursorsHand, true),
        F(0x3005, personalizeCursorsHighlight, PersonalizeCursorsHighlight, true),
        F(0x3006, personalizeCursorsLinear, PersonalizeCursorsLinear, false),
        F(0x3007, personalizeCursorsMute, PersonalizeCursorsMute, false),
        F(0x3008, personalizeAutoText, PersonalizeAutoText, false),
        F(0x3009, personalizeAutoHighlight, PersonalizeAutoHighlight, false),
        F(0x300A, personalizeAutoInteract, PersonalizeAutoInteract, false),
        F(0x300B, personalizeAutoZoom, PersonalizeAutoZoom, false),
        F(0x300C, personalizeAutoRotate, PersonalizeAutoRotate, false),
        F(0x300D, personalizeAutoAnimate, PersonalizeAutoAnimate, false),

        F(0x3010, autoTextKind, AutoTextKind, 1),
        F(0x3014, autoTextPosition, AutoTextPosition, 4),
        F(0x3018, autoTextSpeech, AutoTextSpeech, false),
        F(0x3019, autoTextClickToContinue, AutoTextClickToContinue, false),
        F(0x301C, autoHighlightKind, AutoHighlightKind, 1),
        F(0x3020, autoHighlightDuration, AutoHighlightDuration, 1),
        F(0x3024, autoInteractInstruction, AutoInteractInstruction, true),
        F(0x3025, autoInteractInstructionText, AutoInteractInstructionText, "Click the green spot"),
        F(0x3125, autoInteractOnSuccess, AutoInteractOnSuccess, false),
        F(0x3126, autoInteractSuccessText, AutoInteractSuccessText, "Correct !"),
        F(0x3226, autoInteractOnFailure, AutoInteractOnFailure, true),
        F(0x3227, autoInteractFailureText, AutoInteractFailureText,
          "Sorry, your answer was incorrect"),
        F(0x3327, autoInteractOnRollOver, AutoInteractOnRollOver, false),
        F(0x3328, autoInteractRollOverText, AutoInteractRollOverText, "Click here"),
        F(0x3428, autoInteractHandCursor, AutoInteractHandCursor, true),
        F(0x3429, autoInteractSpeech, AutoInteractSpeech, false),
        F(0x342C, autoZoomPercent, AutoZoomPercent, 80),
        F(0x3430, autoZoomLevel, AutoZoomLevel, 60),
        F(0x3434, autoZoomAdjustScale, AutoZoomAdjustScale, true),
        F(0x3435, autoZoomBorder, AutoZoomBorder, true),
        F(0x3436, autoRotateX, AutoRotateX, false),
        F(0x3437, autoRotateY, AutoRotateY, true),
        F(0x3438, autoRotateMaxX, AutoRotateMaxX, 10),
        F(0x343C, autoRotateMaxY, AutoRotateMaxY, 25),
        F(0x3440, autoRotateLevel, AutoRotateLevel, 80),
        F(0x3444, autoRotateAdjustScale, AutoRotateAdjustScale, true),
        F(0x3445, autoRotateReflection, AutoRotateReflection, false),
        F(0x3446, autoAnimateWalk, AutoAnimateWalk, true),
        F(0x3448, autoAnimateWalkLevel, AutoAnimateWalkLevel, 80),
        F(0x344C, autoAnimateSpeak, AutoAnimateSpeak, true),
        F(0x344D, autoAnimateHead, AutoAnimateHead, true),
        F(0x344E, autoAnimateMimic, AutoAnimateMimic, false),
        F(0x344F, autoAnimateAdjustScale, AutoAnimateAdjustScale, true),
        F(0x3450, autoAnimateReflection, AutoAnimateReflection, true),
        F(0x3451, autoMakeSpace, AutoMakeSpace, true),
    };
    return cases;
}

#undef F

// Fields outside the table: offset, width and leading default bytes.
struct RawField {
    // These ranges have no callbacks, so only the defaults test looks at them. They must not
    // overlap each other or a row of fieldCases.
    size_t offset;
    size_t width;
    // May be shorter than width. An empty list claims the range and compares no values.
    std::vector<uint8_t> defaultBytes;
};

// Joins encoded parts without padding, so the caller has to account for alignment gaps. Four
// numbers of four bytes give the 16 bytes of a rectangle.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Covers rectangles, grouped styles, reserved bytes and lists. The window is 850 wide, so its
// right edge is 535 + 850 = 1385. The three notes start at 0x0EDC and take 516 bytes each: 256 for
// the style, 256 for the sub-style and 4 for the colour. The two appearance blocks both list 29
// bytes, but the first claims 32 because three alignment bytes follow it.
const std::vector<RawField>& rawFields() {
    // (1920 - 850) div 2 = 535
    static const std::vector<RawField> fields = {
        {0x0000, 16, concat({le(535, 4), le(30, 4), le(1385, 4), le(830, 4)})},
        {0x0021, 80, {}}, // capture rectangles
        {0x008C, 1, {1}}, // reserved
        {0x028D, 1, {0}}, // reserved
        {0x059C, 1, {0}}, // reserved
        {0x0EDC, 256, textBytes("Classic")},
        {0x0FDC, 256, textBytes("(none)")},
        {0x10DC, 4, le(0xFFFFFF, 4)},
        {0x10E0, 256, textBytes("Classic")},
        {0x11E0, 256, textBytes("(none)")},
        {0x12E0, 4, le(0x008000, 4)},
        {0x12E4, 256, textBytes("Classic")},
        {0x13E4, 256, textBytes("(none)")},
        {0x14E4, 4, le(0x0000FF, 4)},
        {0x1C08, 32,
         concat({le(uint32_t(-1), 4), le(4, 4), le(6, 4), le(1, 4), le(0xFF008ACE, 4),
                 le(0xFF005780, 4), le(255, 4), le(1, 1)})},
        {0x1C28, 29,
         concat({le(uint32_t(-1), 4), le(4, 4), le(6, 4), le(1, 4), le(0xFF5D5E5D, 4),
                 le(0xFF191919, 4), le(255, 4), le(1, 1)})},
        {0x1E6C, 24,
         concat({le(0xFF000000, 4), le(2, 4), le(0xFF000000, 4), le(150, 4), le(1, 4),
                 le(uint32_t(-1), 4)})},
        {0x1FD2, 2560, {}}, // recent files
        {0x2AD5, 1, {1}},   // reserved
        {0x2AD6, 17, std::vector<uint8_t>(17, 0)},
    };
    return fields;
}

} // namespace

// Proves the layout in three passes: table ranges against their defaults, unclaimed bytes against
// zero, then text tails against zero. The order matters, since the second pass relies on the
// coverage marks left by the first.
TEST(ProgramSettings, DefaultsSitAtTheirOffsetsAndEverythingElseIsZero) {
    TProgramSettings settings(testEnvironment());
    const auto& bytes = settings.bytes();
    // An assertion rather than an expectation, because the fixed offsets used below would
    // otherwise index past a shorter record.
    ASSERT_EQ(bytes.size(), 13396u);

    // One mark for each byte of the record, set when a table row claims it. It serves both to find
    // overlaps and to find the bytes that no row describes.
    std::vector<bool> covered(bytes.size(), false);
    // Claims a range and compares its leading bytes. It returns nothing, as the assertion macros
    // require, and a failed assertion leaves only this lambda, so the remaining rows are still
    // checked.
    auto check = [&](const char* name, size_t offset, size_t width,
                     const std::vector<uint8_t>& expected) {
        ASSERT_LE(offset + width, bytes.size()) << name;
        for (size_t i = 0; i < width; ++i) {
            // An overlap points to a wrong offset or a wrong width in one of two rows. It is
            // reported for each shared byte, and the row named is the later of the two.
            EXPECT_FALSE(covered[offset + i]) << name << " overlaps at " << std::hex << offset + i;
            covered[offset + i] = true;
        }
        // Takes only as many bytes as the row lists, not the full width. The tail of a text is
        // left for the last loop of this test.
        std::vector<uint8_t> actual(bytes.begin() + long(offset),
                                    bytes.begin() + long(offset + expected.size()));
        EXPECT_EQ(actual, expected) << name << " at 0x" << std::hex << offset;
    };
    for (const FieldCase& c : fieldCases())
        check(c.name, c.offset, c.width, c.defaultBytes);
    for (const RawField& f : rawFields())
        check("raw field", f.offset, f.width, f.defaultBytes);

    // Reserved bytes, alignment gaps and the tails of texts are zero.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Claimed bytes were dealt with above. What remains are gaps such as 0x0BAF, which lies
        // between a flag at 0x0BAE and a colour at 0x0BB0, and the last two bytes of the record,
        // after the flag at 0x3451.
        if (covered[i])
            continue;
        EXPECT_EQ(bytes[i], 0) << "byte 0x" << std::hex << i;
    }
    // Text tails: every text field holds zeros past its length.
    for (const FieldCase& c : fieldCases()) {
        // A width of 256 marks a text row, since numbers and flags are only as wide as their type.
        if (c.width != 256)
            continue;
        // Starts after the length byte and the characters: "Verdana" has length 7, so bytes 8 to
        // 255 are checked. An empty text checks bytes 1 to 255, and one of 255 characters would
        // leave nothing to check.
        for (size_t i = 1 + bytes[c.offset]; i < 256; ++i)
            ASSERT_EQ(bytes[c.offset + i], 0) << c.name;
    }
    test::keepArtifact(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                       "configuration-defaults.bin");
}

// Writes a pattern through each setter and compares the whole record, which catches a getter and
// setter that agree with each other but use the wrong bytes.
TEST(ProgramSettings, AccessorsReadAndWriteExactlyTheirBytes) {
    for (const FieldCase& c : fieldCases()) {
        // A fresh object for each row keeps a fault in one setter from showing up under the name
        // of another field.
        TProgramSettings settings(testEnvironment());
        // Plain auto makes a copy, so the writes that follow can't change the state they are
        // compared with.
        const auto before = settings.bytes();
        c.writePattern(settings);
        EXPECT_TRUE(c.readsPattern(settings)) << c.name;
        const auto& after = settings.bytes();
        for (size_t i = 0; i < after.size(); ++i) {
            // Sorts each byte into one of three groups: written by the pattern, outside the field,
            // or inside the field but past the pattern. The last group is skipped here. For a
            // number or flag it is empty, because the pattern fills the whole width.
            if (i >= c.offset && i < c.offset + c.patternBytes.size()) {
                EXPECT_EQ(after[i], c.patternBytes[i - c.offset])
                    << c.name << " byte 0x" << std::hex << i;
            } else if (i < c.offset || i >= c.offset + c.width) {
                // A setter that writes too wide a value shows up here, as it would change bytes of
                // the next field or of a gap.
                EXPECT_EQ(after[i], before[i]) << c.name << " touched 0x" << std::hex << i;
            }
        }
        // Back to the default: the getter follows, and the record is the
        // fresh one again.
        c.writeDefault(settings);
        EXPECT_TRUE(c.readsDefault(settings)) << c.name;
        // Comparing the whole record also tests the text tails. A field whose default is empty
        // matches only if its setter wipes the characters of the pattern as well as resetting the
        // length byte.
        EXPECT_EQ(settings.bytes(), before) << c.name;
    }
}

// Covers what the tables can't express: defaults that change with the environment, and accessors
// that take an index or a whole structure.
TEST(ProgramSettings, GroupedFieldsAndEnvironmentDependentDefaults) {
    SettingsEnvironment env = testEnvironment();
    env.screenWidth = 800; // narrower than the window: left goes negative
    env.cjkSystem = true;
    env.optionalVoice = "Amy";
    TProgramSettings settings(env);
    // (800 - 850) div 2 is -25, and the right edge is -25 + 850 = 825. The window keeps its size
    // and is not moved back onto the screen.
    EXPECT_EQ(settings.mainWindowBounds(), (SettingsRect{-25, 30, 825, 830}));
    // The default is true in the table and turns false with cjkSystem set.
    EXPECT_FALSE(settings.inPlaceTextEditor());
    EXPECT_EQ(settings.ttsVoice(), "Amy");

    EXPECT_EQ(settings.noteStyle(2), "Classic");
    // Notes are numbered from 1, so note 2 is the middle block, whose colour sits at 0x12E0.
    EXPECT_EQ(settings.noteColour(2), 0x008000u);
    // Numbers outside 1 to 3 are tolerated: reading note 0 gives 0, and writing note 4 below
    // returns false.
    EXPECT_EQ(settings.noteColour(0), 0u);
    EXPECT_FALSE(settings.setNoteStyle(4, "x"));
    // The members are listed in the order of their bytes from 0x1C08 onwards, with -1 stored as
    // four FF bytes.
    EXPECT_EQ(settings.textBoxStyle(),
              (ObjectAppearance{-1, 4, 6, 1, 0xFF008ACE, 0xFF005780, 255, 1}));
    EXPECT_EQ(settings.zoomAreaStyle(), (ZoomAreaStyle{0xFF000000, 2, 0xFF000000, 150, 1, -1}));

    // These writes go through grouped setters and are then checked at raw offsets, so that an
    // index or member mapped to the wrong place is noticed even if the matching getter makes the
    // same mistake.
    settings.setNoteSubStyle(3, "Sticky");
    settings.setAnimatedTextAppearance({7, 8, 9, 0, 0x11223344, 0x55667788, 12, 0});
    settings.setDontAsk(DontAsk::CharacterPreview, true);
    // The sub-style of note 3 starts at 0x13E4 with its length, 6 for "Sticky", followed by the
    // first character.
    EXPECT_EQ(settings.bytes()[0x13E4], 6);
    EXPECT_EQ(settings.bytes()[0x13E5], 'S');
    // The colour 0x11223344 is the fifth member, 16 bytes into the block at 0x1C28. Its lowest
    // byte is therefore at 0x1C38 and its highest at 0x1C3B.
    EXPECT_EQ(settings.bytes()[0x1C38], 0x44);
    EXPECT_EQ(settings.bytes()[0x1C3B], 0x11);
    // The last of the 17 flag bytes that start at 0x2AD6.
    EXPECT_EQ(settings.bytes()[0x2AE6], 1);
    EXPECT_TRUE(settings.dontAsk(DontAsk::CharacterPreview));
    EXPECT_FALSE(settings.dontAsk(DontAsk::DeleteObject));
}

// A stored record is accepted only at its exact size. The sizes tried are empty, one byte short
// and one byte long.
TEST(ProgramSettings, StoredRecordOfAnotherSizeLeavesTheDefaults) {
    test::TempDir dir;
    RecordStore store(dir.path());
    const TProgramSettings defaults(testEnvironment());
    for (size_t size : {size_t(0), size_t(13395), size_t(13397)}) {
        // The filler 0x5A differs from the zeros that make up much of a default record, so even a
        // partly copied record would fail the comparison.
        ASSERT_TRUE(store.write(kProgramSettingsKey, kProgramSettingsValue,
                                std::vector<uint8_t>(size, 0x5A)));
        TProgramSettings settings(testEnvironment());
        EXPECT_FALSE(settings.loadSettings(store)) << size;
        EXPECT_EQ(settings.bytes(), defaults.bytes()) << size;
        // Returns false here too, so a caller learns that the defaults are in use and not stored
        // settings.
        EXPECT_FALSE(settings.loadSettingsOrDefaults(store, testEnvironment())) << size;
        EXPECT_EQ(settings.bytes(), defaults.bytes()) << size;
    }
    TProgramSettings settings(testEnvironment());
    // The same size rule applies when bytes are handed over directly, without a store.
    EXPECT_FALSE(settings.assign(std::vector<uint8_t>(13395)));
    EXPECT_EQ(settings.bytes(), defaults.bytes());
}

// Loads a record full of arbitrary bytes, changes one field, saves it and expects only that field
// to differ. Bytes without an accessor therefore have to survive a load and a save.
TEST(ProgramSettings, RoundTripKeepsEveryByteIncludingReservedOnes) {
    test::TempDir dir;
    RecordStore store(dir.path());
    // The filler runs 11, 48, 85 and so on, and since 37 is odd it passes through all 256 byte
    // values before repeating. Flags and text lengths thus hold values the setters would not
    // normally write, and loading must not tidy them up.
    std::vector<uint8_t> record(kProgramSettingsSize);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 37 + 11);
    ASSERT_TRUE(store.write(kProgramSettingsKey, kProgramSettingsValue, record));

    TProgramSettings settings(testEnvironment());
    ASSERT_TRUE(settings.loadSettingsOrDefaults(store, testEnvironment()));
    EXPECT_TRUE(std::equal(record.begin(), record.end(), settings.bytes().begin()));

    // The four bytes at 0x1FA4 held BF E4 09 2E from the filler. Writing 25 has to replace all of
    // them, which is why the three upper bytes are expected to be zero.
    settings.setGridSize(25);
    ASSERT_TRUE(test::isOk(settings.saveSettings(store)));
    // Reads the file directly, so the check doesn't depend on the loading code. The value name is
    // spelled out instead of using the constant, which also pins the name used on disk.
    std::vector<uint8_t> saved = test::readFile(store.valuePath(kProgramSettingsKey, "Data"));
    ASSERT_EQ(saved.size(), 13396u);
    std::vector<uint8_t> expected = record;
    expected[0x1FA4] = 25;
    expected[0x1FA5] = expected[0x1FA6] = expected[0x1FA7] = 0;
    EXPECT_EQ(saved, expected);

    // Built without an environment, so the 25 read below can only have come from the store.
    TProgramSettings reread;
    ASSERT_TRUE(reread.loadSettings(store));
    EXPECT_EQ(reread.gridSize(), 25);
}

// Text setters return false when something is lost, and that doesn't mean the field was left
// alone: an overlong text is still stored in part.
TEST(ProgramSettings, TextFieldsConvertAndReportWhatDoesNotFit) {
    TProgramSettings settings(testEnvironment());
    // Non-ASCII text is stored as 8-bit text and read back as UTF-8.
    EXPECT_TRUE(settings.setProjectAuthor("Zoë Müller"));
    EXPECT_EQ(settings.projectAuthor(), "Zoë Müller");
    // The length counts stored bytes, one for each character. The same name takes 12 bytes in
    // UTF-8, because ë and ü need two each.
    EXPECT_EQ(settings.bytes()[0x059F], 10);
    EXPECT_EQ(settings.bytes()[0x059F + 3], 0xEB); // ë in the stored code page

    // 255 bytes fit; one more is cut and reported.
    std::string fits(255, 'a');
    // 255 is the most a length byte can express, and together with that byte it fills the 256
    // bytes of the field exactly.
    EXPECT_TRUE(settings.setProjectCompany(fits));
    EXPECT_EQ(settings.projectCompany(), fits);
    EXPECT_FALSE(settings.setProjectCompany(fits + "b"));
    EXPECT_EQ(settings.projectCompany(), fits);
    EXPECT_EQ(settings.bytes()[0x069F], 255);
    EXPECT_EQ(settings.bytes()[0x079F], 16); // the next field is untouched

    // A character the code page cannot hold is reported.
    EXPECT_FALSE(settings.setProjectEmail("日本"));

    // A shorter text zeroes what the longer one left behind.
    EXPECT_TRUE(settings.setProjectCompany("ab"));
    // Starts behind the length byte and "ab". Without the wipe, these bytes would still hold the
    // letters of the 255-character text.
    for (size_t i = 0x069F + 3; i < 0x079F; ++i)
        ASSERT_EQ(settings.bytes()[i], 0) << std::hex << i;
}

// Follows the list of ten texts through adding, re-adding, refusing and overflowing. Index 0 is
// the newest entry, and unused slots read as empty texts.
TEST(ProgramSettings, RecentFilesMoveToTheFrontWithoutDuplicates) {
    TProgramSettings settings(testEnvironment());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(settings.addRecentFile("/m/" + std::to_string(i) + ".psc"));
    auto files = settings.recentFiles();
    EXPECT_EQ(files[0], "/m/2.psc");
    EXPECT_EQ(files[2], "/m/0.psc");
    EXPECT_EQ(files[3], "");

    // The third entry moves to the front; empty entries stay at the end.
    ASSERT_TRUE(settings.addRecentFile("/M/0.PSC"));
    // The new path differs from the stored "/m/0.psc" only in case and still counts as the same
    // file. The entry takes the new spelling instead of keeping the old one.
    files = settings.recentFiles();
    EXPECT_EQ((std::vector<std::string>(files.begin(), files.begin() + 4)),
              (std::vector<std::string>{"/M/0.PSC", "/m/2.psc", "/m/1.psc", ""}));

    // Blank paths and paths that cannot be stored whole change nothing.
    const auto before = settings.bytes();
    EXPECT_FALSE(settings.addRecentFile(""));
    EXPECT_FALSE(settings.addRecentFile("  \t"));
    // The path is 256 bytes long, one more than fits. Unlike the plain text setters, the list
    // refuses it outright, since a shortened path would name another file.
    EXPECT_FALSE(settings.addRecentFile("/" + std::string(255, 'x')));
    EXPECT_FALSE(settings.addRecentFile("/m/日本.psc"));
    // Comparing the full record shows that a refused path doesn't shift the other entries either.
    EXPECT_EQ(settings.bytes(), before);

    // Ten entries at most: the oldest is dropped.
    for (int i = 3; i < 13; ++i)
        ASSERT_TRUE(settings.addRecentFile("/m/" + std::to_string(i) + ".psc"));
    files = settings.recentFiles();
    // Ten new paths, 3 to 12, push out the three older entries, so the list runs from 12 down to
    // 3.
    EXPECT_EQ(files[0], "/m/12.psc");
    EXPECT_EQ(files[9], "/m/3.psc");
    // Valid indexes are 0 to 9. One past the end gives an empty text instead of reading the next
    // field.
    EXPECT_EQ(settings.recentFile(10), "");
    // The list never spills into the field after it.
    EXPECT_EQ(settings.textTemplateName(), "english");
}

// Six rectangles go into five slots, so the first one added drops out and slot 4 holds the second.
TEST(ProgramSettings, CaptureRectanglesKeepTheFiveNewest) {
    TProgramSettings settings(testEnvironment());
    for (int i = 1; i <= 6; ++i)
        settings.addCaptureRect({i, i, i + 100, i + 100});
    EXPECT_EQ(settings.captureRect(0), (SettingsRect{6, 6, 106, 106}));
    EXPECT_EQ(settings.captureRect(4), (SettingsRect{2, 2, 102, 102}));
    // The same rectangle again changes nothing; another one shifts.
    settings.addCaptureRect({6, 6, 106, 106});
    // Had the repeated rectangle been inserted again, slot 1 would now hold 6 instead of 5.
    EXPECT_EQ(settings.captureRect(1), (SettingsRect{5, 5, 105, 105}));
    // This rectangle is already in slot 1 but isn't the newest, so it goes to the front and 6
    // moves down to slot 1.
    settings.addCaptureRect({5, 5, 105, 105});
    EXPECT_EQ(settings.captureRect(0), (SettingsRect{5, 5, 105, 105}));
    EXPECT_EQ(settings.captureRect(1), (SettingsRect{6, 6, 106, 106}));
    // Five rectangles of 16 bytes fill 0x0021 to 0x0070, so a sixth slot would overwrite this byte
    // first.
    EXPECT_EQ(settings.bytes()[0x0071], 1); // recording method untouched
}
