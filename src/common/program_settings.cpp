// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/program_settings.h"

#include "common/byte_order.h"
#include "common/code_page.h"
#include "common/common_unit.h"
#include "platform/record_store.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace sc {

namespace {

// A text field is one length byte followed by room for kSettingsTextMax bytes. The length has to
// fit that byte, so the maximum must stay within 255.
constexpr size_t kTextSize = 1 + kSettingsTextMax;
constexpr size_t kRecentFilesOffset = 0x1FD2;
constexpr size_t kCaptureRectsOffset = 0x0021;
// Four 32-bit numbers: left, top, right, bottom.
constexpr size_t kRectSize = 16;

// Offsets of the note style fields of kind 1; kinds 2 and 3 follow at this
// stride.
constexpr size_t kNoteStyleOffset = 0x0EDC;
constexpr size_t kNoteSubStyleOffset = 0x0FDC;
constexpr size_t kNoteColourOffset = 0x10DC;
// One kind takes 0x100 bytes of style, 0x100 of sub-style and 4 of colour, together 0x204. The
// style of kind 2 is therefore at 0x0EDC + 0x204 = 0x10E0.
constexpr size_t kNoteStride = 0x0204;

// These match the virtual key codes of Windows.
constexpr uint16_t kKeyPause = 0x13;
constexpr uint16_t kKeyPrintScreen = 0x2C;
constexpr uint16_t kKeyF1 = 0x70;

// Font character set "default" of the system.
constexpr uint16_t kDefaultCharset = 1;

constexpr int kMainWindowWidth = 850;

// Sets the top byte, the alpha, to 255: 0x008ACE becomes 0xFF008ACE.
uint32_t opaque(uint32_t rgb) {
    return 0xFF000000u | rgb;
}

// An empty text counts as blank too, since all_of holds for an empty range.
bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    });
}

// Stored form of a text when it fits a text field whole.
bool storableText(std::string_view utf8, std::string* stored) {
    bool lossy = false;
    *stored = toStoredText(utf8, &lossy);
    // The limit applies to the stored bytes, not to the UTF-8 length. The converted text is left
    // in the output even when the answer is false.
    return !lossy && stored->size() <= kSettingsTextMax;
}

// Ignores case, so two spellings of one Windows path count as the same recent file.
bool sameFileName(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Kinds count from 1. The kind must have passed validNoteKind first, as a value outside 1 to 3
// would land on other fields.
size_t noteOffset(size_t base, int kind) {
    return base + size_t(kind - 1) * kNoteStride;
}

bool validNoteKind(int kind) {
    return kind >= 1 && kind <= 3;
}

} // namespace

// Fills in only what the system can tell. The remaining members, such as the voice, the project
// texts and the first character name, keep their initial values unless the caller sets them before
// the defaults are made.
SettingsEnvironment probeSettingsEnvironment(int screenWidth, int screenHeight) {
    SettingsEnvironment env;
    env.screenWidth = screenWidth;
    env.screenHeight = screenHeight;
    env.moviesFolder = getDefaultMoviesFolder();
    env.recordingDevice = getFirstAudioInputName();
    env.cjkSystem = isCJKSystemLanguage();
    return env;
}

// Fills the record at once, so getters have defined bytes to read even before anything is loaded.
TProgramSettings::TProgramSettings() {
    setDefaultSettings(SettingsEnvironment{});
}

TProgramSettings::TProgramSettings(const SettingsEnvironment& environment) {
    setDefaultSettings(environment);
}

// Only a record of exactly the expected size is taken, and the size is tested before the first
// byte is copied, so a refused record leaves the current settings whole.
bool TProgramSettings::assign(const std::vector<uint8_t>& record) {
    if (record.size() != kProgramSettingsSize)
        return false;
    std::copy(record.begin(), record.end(), m_data.begin());
    return true;
}

bool TProgramSettings::loadSettings(const RecordStore& store) {
    std::optional<std::vector<uint8_t>> record =
        store.read(kProgramSettingsKey, kProgramSettingsValue, kProgramSettingsSize);
    // A record that is absent and one that assign refuses give the same answer, and neither
    // changes the settings.
    return record && assign(*record);
}

// The bytes in memory are already the stored form, so they are written as they are, with no
// conversion step.
Status TProgramSettings::saveSettings(RecordStore& store) const {
    return store.write(kProgramSettingsKey, kProgramSettingsValue, m_data.data(), m_data.size());
}

bool TProgramSettings::loadSettingsOrDefaults(const RecordStore& store,
                                              const SettingsEnvironment& environment) {
    if (loadSettings(store))
        return true;
    // The defaults stay in memory only; nothing is written to the store until saveSettings is
    // called.
    setDefaultSettings(environment);
    return false;
}

void TProgramSettings::setDefaultSettings(const SettingsEnvironment& env) {
    // Everything not set below stays zero. That leaves the recent files empty, since a zero length
    // byte is an empty text, and the capture rectangles at 0, 0, 0, 0. It also clears the gaps
    // between fields, so equal defaults give equal records.
    m_data.fill(0);

    // Centres the window across the screen: a width of 1920 gives left 535 and right 1385. On a
    // screen narrower than 850 left is negative, for example -25 for 800. The vertical bounds are
    // fixed at 30 and 830.
    const int32_t left = (env.screenWidth - kMainWindowWidth) / 2;
    setMainWindowBounds({left, 30, left + kMainWindowWidth, 830});
    setMainWindowState(2);
    setCameraSound(true);
    setTrayIconWhileRecording(true);
    setShowPersonalizeAfterRecording(false);
    setTakeShotHotkey(kKeyPrintScreen);
    setPauseHotkey(kKeyPause);
    setRecordHotkey(kKeyF1);
    setRecordMicrophone(false);
    setRecordSystemSound(false);
    setAutoRecording(true);
    setRecordKeystrokes(true);
    setInsertCursors(true);
    setCaptureTransparentWindows(false);
    setCaptureFitTo(false);
    setRecordingMethod(kRecordFullMotion);
    setCaptureRate(10);
    setAutoMarks(false);
    setReaderWordsPerMinute(200);
    setCheckForUpdate(true);
    setDefaultSceneDuration(3);
    setDefaultObjectDuration(2);
    setLastProjectWidth(640);
    setLastProjectHeight(480);
    setByteAt(0x008C, 1);
    setLastMovieFolder(env.moviesFolder);
    setDefaultExportFolder(env.moviesFolder);
    setRecordingDevice(env.recordingDevice);
    setTtsVoice(env.optionalVoice);
    setTtsVolume(90);
    setDefaultFontName("Verdana");
    setDefaultFontSize(14);
    setDefaultFontColour(0);
    setAutoTextSize(true);
    setAutoTextTime(false);
    setProjectEmail(env.projectEmail);
    setProjectWebSite(env.projectWebSite);
    setPlayerBarCaption("Built with Show Crafter");
    setPlayerBarLink(env.playerBarLink);

    // The colours are passed in two forms: balloon, note, edit box, button, animation and grid
    // colours have a zero top byte, while those of the continue button, shapes, click zone and
    // zoom area carry 0xFF there. Keep the form of a colour when changing its default.
    setBalloonCustomColour(0x00FFFF);
    setBalloonCustomBorderColour(0);
    setBalloonCustomBorderWidth(4);
    setBalloonCustomRoundRect(true);
    setBalloonCustomBevel(true);
    setBalloonCustomShadow(true);
    setContinueBorderColour(0xFFFFFFFF);
    setContinueFillColour(0xFFFF0000);
    setContinueTextColour(0xFFFFFFFF);
    setContinueTextOnly(false);
    setPauseStyle(1);
    setContinueGradientColour1(0xFF000000);
    setContinueAlpha1(190);
    setContinueGradientColour2(0xFFFF0000);
    setContinueAlpha2(220);
    setContinueFontName("Verdana");
    setContinueFontSize(8);
    setContinueFontStyle(0);
    setBalloonStyle("Custom");
    setBalloonStyleColour(0x00FFFF);
    setBalloonShape("ellipse");
    // Indexed by kind - 1, so kind 1 gets 0xFFFFFF, kind 2 0x008000 and kind 3 0x0000FF.
    const uint32_t noteColours[3] = {0xFFFFFF, 0x008000, 0x0000FF};
    for (int kind = 1; kind <= 3; ++kind) {
        setNoteStyle(kind, "Classic");
        setNoteSubStyle(kind, "(none)");
        setNoteColour(kind, noteColours[kind - 1]);
    }
    setEditBoxStyle("Classic");
    setEditBoxColour(0x808080);
    setButtonStyle("Outlined");
    setButtonGlyph("arrow glyph left");
    setButtonColour(0x0000FF);
    setAnimationKind("sketch%underline%right");
    setAnimationLoop(false);
    setAnimationThickness(4);
    setAnimationColour(0x0000FF);
    setAnimationShadow(true);
    setSketchTool("pencil");
    setSketchToolAngle(30);
    setSketchToolHide(true);
    setCursorPointer("hand0.png");
    setRememberLastStyle(true);
    setFlvSkin("Normal");
    // The members follow the order used in appearanceAt: three numbers, a flag, two colours, the
    // alpha (255 here) and a last flag. The two appearances differ only in their colours.
    setTextBoxStyle({-1, 4, 6, 1, opaque(0x008ACE), opaque(0x005780), 255, 1});
    setAnimatedTextAppearance({-1, 4, 6, 1, opaque(0x5D5E5D), opaque(0x191919), 255, 1});
    setAnimatedTextEffect("engraving");
    setAnimatedTextFontName("Verdana");
    setAnimatedTextCharset(kDefaultCharset);
    setShapeBorderColour(0xFF000000);
    setShapeLineSize(3);
    setShapeFillColour(0xFF000000);
    setShapeOpacity(127);
    setShapeFillOuter(true);
    setClickZoneBorderColour(0xFFFF0000);
    setClickZoneLineSize(0);
    setClickZoneFillColour(0xFF00FF00);
    setClickZoneOpacity(51);
    // Same member order as in zoomAreaStyle: colour, number, colour, number, flag, number.
    setZoomAreaStyle({0xFF000000, 2, 0xFF000000, 150, 1, -1});
    setBlurRadiusIndex(1);
    setHotkeyStyle("Classic");

    setHotkeySize(12);
    setAudioEditorRestoreCursor(false);
    setLocalizeOpenDocument(true);
    setLocalizeOpenFolder(true);
    setLocalizeAutoResize(true);
    setCharacterEyesSpeed(50);
    setCharacterHeadSpeed(50);
    setCharacterHeadFlexibility(50);
    setCharacterPointSpeed(50);
    setProgressPinned(false);
    setGridVisible(false);
    setGridSize(10);
    setSnapToGrid(false);
    setGridColour(0x808080);
    setAutoKeyframing(true);
    setTimelineHeight(250);
    setTimelineExpanded(true);
    setTimelineZoom(2);
    setTimelineMagnet(true);
    setTimelineSidePanelWidth(205);
    setTimelineSidePanelVisible(true);
    setCharacterPanelVisible(true);
    setTimelineShowAllChanges(true);
    setTimelineShowCurrentChange(true);
    setMoviesPanelWidth(140);
    setMoviesPanelVisible(true);
    setPreviewAudio(true);
    setTextTemplateName("english");
    setInsertPosition(1);
    setLiveSpelling(false);
    // The one default that depends on the system language: editing in place starts switched off on
    // a CJK system.
    setInPlaceTextEditor(!env.cjkSystem);
    setByteAt(0x2AD5, 1);
    setStartPageHint(true);
    setCharacterSmoothEditing(false);

    setAutoTextKind(1);
    setAutoTextPosition(4);
    setAutoTextSpeech(false);
    setAutoTextClickToContinue(false);
    setAutoHighlightKind(1);
    setAutoHighlightDuration(1);
    setAutoInteractInstruction(true);
    setAutoInteractInstructionText("Click the green spot");
    setAutoInteractOnSuccess(false);
    setAutoInteractSuccessText("Correct !");
    setAutoInteractOnFailure(true);
    setAutoInteractFailureText("Sorry, your answer was incorrect");
    setAutoInteractOnRollOver(false);
    setAutoInteractRollOverText("Click here");
    setAutoInteractHandCursor(true);
    setAutoInteractSpeech(false);
    setAutoZoomPercent(80);
    setAutoZoomLevel(60);
    setAutoZoomAdjustScale(true);
    setAutoZoomBorder(true);
    setAutoRotateX(false);
    setAutoRotateY(true);
    setAutoRotateMaxX(10);
    setAutoRotateMaxY(25);
    setAutoRotateLevel(80);
    setAutoRotateAdjustScale(true);
    setAutoRotateReflection(false);
    setAutoAnimateWalk(true);
    setAutoAnimateWalkLevel(80);
    setAutoAnimateSpeak(true);
    setAutoAnimateHead(true);
    setAutoAnimateMimic(false);
    setAutoAnimateAdjustScale(true);
    setAutoAnimateReflection(true);
    setAutoMakeSpace(true);

    // Kept in a function of its own, so this group can be reset without touching the other
    // settings.
    setPersonalizeDefaults(env.firstCharacterName);
}

// Does not clear the record first. Options that are off are written as false explicitly, so the
// outcome for these fields does not depend on what they held before.
void TProgramSettings::setPersonalizeDefaults(const std::string& firstCharacterName) {
    setPersonalizeResize(true);
    setPersonalizeWallpaper(true);
    setPersonalizeAddCharacter(false);
    setPersonalizeCharacterName(firstCharacterName);
    setPersonalizeCharacterPosition(0);
    setPersonalizeControls(true);
    setPersonalizePreloader(true);
    setPersonalizePlayButton(true);
    setPersonalizePlayerBar(true);
    setPersonalizeReplayButton(true);
    setPersonalizeIntro(false);
    setPersonalizeIntroNote(false);
    setPersonalizeIntroNoteText("Welcome");
    setPersonalizeIntroNoteClickToContinue(false);
    setPersonalizeIntroNoteSpeech(false);
    setPersonalizeIntroWalk(true);
    setPersonalizeIntroBow(true);
    setPersonalizeIntroSpeak(true);
    setPersonalizeIntroSpeakText(
        "Hi there! I will be your guide throughout this demo and show you how everything works.");
    setPersonalizeEnd(false);
    setPersonalizeEndNote(false);
    setPersonalizeEndNoteText("Thank you for watching our movie !");
    setPersonalizeEndNoteSpeech(false);
    setPersonalizeEndByeBye(true);
    setPersonalizeEndSpeak(true);
    setPersonalizeEndSpeakText("Thank you for watching our movie. I hope you enjoyed it!");
    setPersonalizeEndWalk(true);
    setPersonalizeCursors(false);
    setPersonalizeCursorsDouble(false);
    setPersonalizeCursorsHand(true);
    setPersonalizeCursorsHighlight(true);
    setPersonalizeCursorsLinear(false);
    setPersonalizeCursorsMute(false);
    setPersonalizeAutoText(false);
    setPersonalizeAutoHighlight(false);
    setPersonalizeAutoInteract(false);
    setPersonalizeAutoZoom(false);
    setPersonalizeAutoRotate(false);
    setPersonalizeAutoAnimate(false);
}

// ---- Recent files -----------------------------------------------------------

std::string TProgramSettings::recentFile(int index) const {
    if (index < 0 || index >= kRecentFileCount)
        return {};
    // Entries lie back to back, so entry 2 starts two whole text fields after the first one.
    return textAt(kRecentFilesOffset + size_t(index) * kTextSize);
}

// Unused entries come back as empty strings rather than being left out, so positions here match
// the index that setRecentFile takes.
std::array<std::string, kRecentFileCount> TProgramSettings::recentFiles() const {
    std::array<std::string, kRecentFileCount> files;
    for (int i = 0; i < kRecentFileCount; ++i)
        files[size_t(i)] = recentFile(i);
    return files;
}

bool TProgramSettings::setRecentFile(int index, std::string_view path) {
    if (index < 0 || index >= kRecentFileCount)
        return false;
    // A text that is too long or cannot be stored exactly still replaces the entry, in its cut or
    // altered form, and the result is false. addRecentFile refuses such a path beforehand instead.
    return setTextAt(kRecentFilesOffset + size_t(index) * kTextSize, path);
}

// Puts the path at the front of the list. If it is already listed it moves there, otherwise the
// others shift down and the last one drops out. On false the list is unchanged.
bool TProgramSettings::addRecentFile(std::string_view path) {
    std::string stored;
    // A cut or altered path would name another file.
    if (isBlank(path) || !storableText(path, &stored))
        return false;

    // Entries move as whole stored fields, so entries this program cannot
    // show keep their bytes.
    using Entry = std::array<uint8_t, kTextSize>;
    // A working copy of the whole list; the record itself is not changed until the new order is
    // complete.
    std::array<Entry, kRecentFileCount> entries;
    uint8_t* first = m_data.data() + kRecentFilesOffset;
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(entries[i].data(), first + i * kTextSize, kTextSize);

    size_t found = entries.size() - 1; // not found: the last entry is dropped
    for (size_t i = 0; i < entries.size(); ++i) {
        // Compares the decoded text, still read from the unchanged record. An empty entry cannot
        // match, because a blank path was refused above. Only the first match is used.
        if (sameFileName(recentFile(int(i)), path)) {
            found = i;
            break;
        }
    }
    // Closes the hole at the found position, going downwards so that no entry is overwritten
    // before it was copied. Adding C to A, B, C, D finds position 2, moves B and A one place down
    // and leaves D alone, which gives C, A, B, D once C is written in front.
    for (size_t i = found; i > 0; --i)
        entries[i] = entries[i - 1];

    // Starts at 1 because the front entry is written from the path itself just after.
    for (size_t i = 1; i < entries.size(); ++i)
        std::memcpy(first + i * kTextSize, entries[i].data(), kTextSize);
    // Cannot cut or alter the path, as storableText has already accepted it. The spelling given
    // now replaces the earlier one, even if only the case differs.
    setTextAt(kRecentFilesOffset, path);
    return true;
}

// ---- Capture rectangles -----------------------------------------------------

SettingsRect TProgramSettings::captureRect(int index) const {
    // An index out of range gives a default rectangle instead of reading neighbouring fields.
    if (index < 0 || index >= kCaptureRectCount)
        return {};
    return rectAt(kCaptureRectsOffset + size_t(index) * kRectSize);
}

void TProgramSettings::setCaptureRect(int index, const SettingsRect& value) {
    if (index >= 0 && index < kCaptureRectCount)
        setRectAt(kCaptureRectsOffset + size_t(index) * kRectSize, value);
}

void TProgramSettings::addCaptureRect(const SettingsRect& value) {
    // Only the front entry is compared, so repeating the latest rectangle changes nothing, but one
    // further down is not moved: adding B to A, B gives B, A, B.
    if (captureRect(0) == value)
        return;
    // Runs from the end towards the front, so each rectangle is read before it is overwritten. The
    // last one drops out.
    for (int i = kCaptureRectCount - 1; i > 0; --i)
        setCaptureRect(i, captureRect(i - 1));
    setCaptureRect(0, value);
}

// ---- Styles kept per kind ---------------------------------------------------

std::string TProgramSettings::noteStyle(int kind) const {
    // The kind is checked before the offset is computed, here and in the other note functions. An
    // unknown kind reads as an empty text, or as 0 for the colour.
    return validNoteKind(kind) ? textAt(noteOffset(kNoteStyleOffset, kind)) : std::string();
}

bool TProgramSettings::setNoteStyle(int kind, std::string_view value) {
    // For an unknown kind the second half is not evaluated, so nothing is written and the result
    // is false. False for a valid kind means the text was stored cut or altered.
    return validNoteKind(kind) && setTextAt(noteOffset(kNoteStyleOffset, kind), value);
}

std::string TProgramSettings::noteSubStyle(int kind) const {
    return validNoteKind(kind) ? textAt(noteOffset(kNoteSubStyleOffset, kind)) : std::string();
}

bool TProgramSettings::setNoteSubStyle(int kind, std::string_view value) {
    return validNoteKind(kind) && setTextAt(noteOffset(kNoteSubStyleOffset, kind), value);
}

uint32_t TProgramSettings::noteColour(int kind) const {
    return validNoteKind(kind) ? colourAt(noteOffset(kNoteColourOffset, kind)) : 0;
}

void TProgramSettings::setNoteColour(int kind, uint32_t value) {
    if (validNoteKind(kind))
        setColourAt(noteOffset(kNoteColourOffset, kind), value);
}

ZoomAreaStyle TProgramSettings::zoomAreaStyle() const {
    // The flag takes a single byte at 0x1E7C and the next number starts at 0x1E80; the three bytes
    // between belong to no member.
    return {colourAt(0x1E6C), intAt(0x1E70),  colourAt(0x1E74),
            intAt(0x1E78),    byteAt(0x1E7C), intAt(0x1E80)};
}

// Must use the same offsets as zoomAreaStyle. The three bytes after the flag are left as they are,
// so those of a loaded record survive.
void TProgramSettings::setZoomAreaStyle(const ZoomAreaStyle& value) {
    setColourAt(0x1E6C, value.colour1);
    setIntAt(0x1E70, value.value2);
    setColourAt(0x1E74, value.colour3);
    setIntAt(0x1E78, value.value4);
    setByteAt(0x1E7C, value.flag5);
    setIntAt(0x1E80, value.value6);
}

// ---- Field access -----------------------------------------------------------

uint16_t TProgramSettings::wordAt(size_t offset) const {
    // The field functions from here on do not check the offset; the caller must keep the whole
    // field inside the record. Fields may start at odd offsets, as the capture rectangles do at
    // 0x0021, so they are accessed through byte helpers rather than by casting the pointer.
    return getLE<uint16_t>(m_data.data() + offset);
}

void TProgramSettings::setWordAt(size_t offset, uint16_t value) {
    putLEAt(m_data.data() + offset, value);
}

int32_t TProgramSettings::intAt(size_t offset) const {
    return getLE<int32_t>(m_data.data() + offset);
}

void TProgramSettings::setIntAt(size_t offset, int32_t value) {
    // The conversion to unsigned keeps the bit pattern, so -1 is stored as four bytes of 0xFF and
    // intAt reads it back as -1.
    setColourAt(offset, uint32_t(value));
}

uint32_t TProgramSettings::colourAt(size_t offset) const {
    return getLE<uint32_t>(m_data.data() + offset);
}

void TProgramSettings::setColourAt(size_t offset, uint32_t value) {
    // Writes the lowest byte first whatever the byte order of the machine: 0x11223344 is stored as
    // 44 33 22 11.
    for (size_t i = 0; i < 4; ++i)
        m_data[offset + i] = uint8_t(value >> (8 * i));
}

std::string TProgramSettings::textAt(size_t offset) const {
    const char* chars = reinterpret_cast<const char*>(m_data.data() + offset + 1);
    // The length byte alone decides where the text ends; no terminating NUL is expected or needed.
    return fromStoredText(std::string_view(chars, m_data[offset]));
}

// Writes the field in every case, cut to the maximum when too long. The result only tells whether
// the text was kept whole and exact, so callers that must not store a changed text have to test it
// first.
bool TProgramSettings::setTextAt(size_t offset, std::string_view utf8) {
    bool lossy = false;
    std::string stored = toStoredText(utf8, &lossy);
    // Measured after conversion, because the stored form can differ in length from the UTF-8 text.
    const bool fits = stored.size() <= kSettingsTextMax;
    const size_t length = std::min(stored.size(), kSettingsTextMax);
    m_data[offset] = uint8_t(length);
    std::memcpy(m_data.data() + offset + 1, stored.data(), length);
    // The bytes past the text are zeroed so the same settings give the same
    // record.
    std::memset(m_data.data() + offset + 1 + length, 0, kSettingsTextMax - length);
    return fits && !lossy;
}

// Each member takes 4 bytes, in the same order as in setRectAt; the two must change together.
SettingsRect TProgramSettings::rectAt(size_t offset) const {
    return {intAt(offset), intAt(offset + 4), intAt(offset + 8), intAt(offset + 12)};
}

void TProgramSettings::setRectAt(size_t offset, const SettingsRect& value) {
    setIntAt(offset, value.left);
    setIntAt(offset + 4, value.top);
    setIntAt(offset + 8, value.right);
    setIntAt(offset + 12, value.bottom);
}

// Covers 29 bytes from the offset. The first flag is one byte at 12 and the first colour starts at
// 16, so bytes 13 to 15 belong to no member.
ObjectAppearance TProgramSettings::appearanceAt(size_t offset) const {
    return {intAt(offset),         intAt(offset + 4),     intAt(offset + 8),  byteAt(offset + 12),
            colourAt(offset + 16), colourAt(offset + 20), intAt(offset + 24), byteAt(offset + 28)};
}

// Mirrors the offsets of appearanceAt. Bytes 13 to 15 are not written and keep what the record
// held.
void TProgramSettings::setAppearanceAt(size_t offset, const ObjectAppearance& value) {
    setIntAt(offset, value.value1);
    setIntAt(offset + 4, value.value2);
    setIntAt(offset + 8, value.value3);
    setByteAt(offset + 12, value.flag4);
    setColourAt(offset + 16, value.colour1);
    setColourAt(offset + 20, value.colour2);
    setIntAt(offset + 24, value.alpha);
    setByteAt(offset + 28, value.flag8);
}

TProgramSettings& programSettings() {
    // Created on the first call, with the defaults of an empty environment; stored settings have
    // to be loaded into it separately. The language makes the creation itself thread-safe, but
    // later reads and writes are not synchronised here.
    static TProgramSettings settings;
    return settings;
}

} // namespace sc
