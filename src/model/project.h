// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "common/program_context.h"
#include "flash/swf_font.h"
#include "model/observer_list.h"
#include "model/project_observer.h"
#include "model/slide.h"
#include "model/slides_collection.h"
#include "platform/error.h"

#include <QImage>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class SecretStore;
class T3DLayerCanvas;
class TKBase;
class TKProject;
class TKProjectsCollection;
class TKStream;
class TRecoveryCopy;
struct TShotRecord;
class TTextTemplate;

// A set of byte values as the project file stores it: a count, then each
// member.
using TKByteSet = std::bitset<256>;

// ---- Settings records -------------------------------------------------------

struct TExtHTMLInfo {
    std::string fileName = "untitled";
    // Relative to the HTML template folder, or a path the user approved.
    std::string templatePath = "template.html";
    TColor pageColor{0x004A4A4A};
    // 0 "Do not adjust size", 1 "Automatically fit to browser window",
    // 2 "Custom size".
    uint8_t sizeMode = 0;
    int32_t width = 640;
    int32_t height = 480;
};

struct TExtSWFInfo {
    std::string fileName = "untitled";
    bool compressed = true;
    bool withHtml = true;
    TExtHTMLInfo html;
};

struct TKMp4Options {
    int32_t quality = 80;
    bool customSize = false;
    int32_t width = 640;
    int32_t height = 480;
    TColor backgroundColor = clBlack;
    bool noAudio = false;
};

struct TKVideoOptions {
    std::string fileName = "untitled";
    uint8_t format = 1; // 0 AVI, 1 WMV, 2 MPEG4, 3 WebM
    bool customSize = false;
    int32_t width = 640;
    int32_t height = 480;
    TColor backgroundColor = clBlack;
    bool noAudio = false;
    bool useCompressors = true;
    std::string videoCompressor = "MJPEG Compressor";
    std::string audioCompressor = "PCM";
};

struct TKProjectorOptions {
    uint8_t system = 0; // 0 Windows, 1 Linux, 2 Macintosh
    std::string fileName = "untitled";
    std::string titleBar = "Morvek Show Crafter"; // at most 25 characters
    bool fullScreen = false;
    bool autorun = false;
};

struct TKImagesOptions {
    // 0 all scenes, 1 the selected ones, 2 those listed by number.
    uint8_t sceneRange = 0;
    std::vector<int32_t> sceneNumbers;
    bool includeHidden = false;
    // 0 all kinds, 1 the cursor only, 2 none, 3 customKinds.
    uint8_t objectRange = 0;
    TKByteSet customKinds;
    uint8_t fileNameMethod = 0;
    std::string fileNamePrefix = "scene";
    uint8_t pictureFormat = 2; // 0 BMP, 1 JPG, 2 GIF, 3 PNG
    int32_t width = 640;
    int32_t height = 480;
    bool withHtml = true;
    std::string htmlTemplate = "one image per page";
    std::string htmlFileName = "untitled";
};

struct TKDocOptions {
    std::string fileName = "untitled";
    int32_t columns = 2;
    int32_t rows = 2;
    bool frameName = true;
    bool blankLines = true;
    bool captions = true;
    bool sceneNotes = false;
};

inline constexpr int kTransferFolder = 0;
inline constexpr int kTransferFtp = 1;
inline constexpr int kTransferEmail = 2;

// Passwords are plain only in memory: the project file holds a reference
// into the desktop's secret store (see TKProject::passwordState).
struct TKFtpInfo {
    std::string server;
    int32_t port = 21;
    std::string path = "/";
    bool passive = true;
    std::string userName;
    std::string password;
    std::string proxyServer;
    int32_t proxyPort = 0;
    std::string urlPrefix;
};

struct TKSmtpInfo {
    std::string server;
    int32_t port = 25;
    std::string sender;
    std::string userName;
    std::string password;
};

struct TExdEMailInfo {
    // 0 Outlook, 1 Outlook Express, 2 Lotus Notes, 3 SMTP server.
    uint8_t mailProgram = 0;
    TKSmtpInfo smtp;
    std::string recipient;
    std::string subject = "Movie created with Show Crafter";
    std::string body = "Your movie is attached and ready to send with this message.";
};

struct TKExpiration {
    bool enabled = false;
    uint16_t year = 2000;
    uint16_t month = 1;
    uint16_t day = 1;
    uint8_t action = 0; // 0 "Display Text", 1 "Redirect"
    std::string text = "This movie has expired.";
    std::string url = "http://";
};

// The watermark; its picture is "logo.sc51" in the working folder.
struct TKLogo {
    uint8_t corner = 1; // 0 top-right, 1 bottom-right, 2 top-left, 3 bottom-left
    int32_t marginX = 10;
    int32_t marginY = 10;
    bool transparent = false;
    uint8_t opacity = 255;
    std::string url;
};

struct TKLogin {
    bool enabled = false;
    // On: the movie checks presetPassword itself; off: a server script
    // checks the login.
    bool presetMode = true;
    // No built-in default: the author sets it.
    std::string presetPassword;
    bool askUserName = true;
    std::string scriptUrl;
    uint8_t scriptMethod = 0; // 0 post, 1 get
};

struct TSCORMManifest {
    std::string identifier;
    std::string title;
    std::string description;
    bool versionFlag = true;
    std::string version = "1.0";
    bool keywordsFlag = false;
    std::string keywords;
    bool scorm2004 = false;
    std::string itemIdentifier;
    std::string itemTitle;
    uint8_t option = 0;
};

struct TLMSData {
    bool enabled = false;
    bool scorm = true; // off: AICC
    bool zip = true;
    TSCORMManifest manifest;
    // Relative to their template folders (see TKTemplateFolder).
    std::string aiccTemplate = "template.html";
    std::string scorm12Template = "template.html";
    std::string scorm2004Template = "template.html";
};

struct TKDomainLock {
    bool enabled = false;
    std::string domain = "www.yourdomain.com";
    uint8_t action = 0;
    std::string text = "Invalid Domain";
    std::string url = "http://";
};

// Every value of a project that "project.sc" stores, with the defaults of a
// new project that depend on nothing outside (TKProject fills the others).
struct TKProjectSettings {
    // Identity and size.
    std::string name = "untitled";
    std::string author;
    std::string company;
    std::string email;
    std::string webSite;
    std::string description;
    int32_t orgWidth = 0;
    int32_t orgHeight = 0;
    int32_t width = 640;
    int32_t height = 480;
    float zoom = 1.0f;
    bool shrinkToFit = true;
    uint16_t lastSceneNumber = 0;

    // Canvas background.
    uint8_t backgroundType = 0; // 2 = picture
    TColor backgroundColor1{0x00956500};
    TColor backgroundColor2{0x00C08000};
    TColor backgroundColor3{0x00956500};
    // Relative to the wallpapers folder with "\" separators, or "custom".
    std::string backgroundPicture = "Abstract\\Abstract 01.jpg";

    // Movie playback.
    bool preloader = false;
    uint8_t preloaderPercent = 100;
    bool showPlayButton = false;
    bool showReplayButton = true;
    uint8_t imageCompression = 2; // 0 "JPEG compression", 2 "256 colors reduction"
    uint8_t jpegQuality = 90;
    bool grayscale = false;
    std::string playerBarStyle = "Classic";
    bool playerBarAbout = true;
    bool playerBarAlignTop = false;
    bool playerBarFullScreen = false;
    std::string playerBarCaption;
    std::string playerBarCaptionUrl;
    // 0 "Stop Movie", 1 "Loop Movie", 2 "Close Movie", 3 "Go To URL",
    // 4 "Run EXE", 5 "Go To Movie", 6 "Execute JavaScript".
    uint8_t atEndAction = 0;
    std::string atEndParamA;
    uint8_t atEndParamB = 0; // URL window: 0 current, 1 new, 2 parent, 3 top
    uint8_t reservedPlayback = 1;
    float reservedReal1 = 0.0f;
    float reservedReal2 = 0.0f;

    // Background sound (sound.mp3 in the working folder).
    uint8_t soundFadeIn = 0;
    uint8_t soundFadeOut = 0;
    uint8_t soundLowerVolume = 20;
    std::string soundName;
    bool soundLoop = true;
    bool reservedSoundFlag = false;

    // Exports.
    // 3 SWF, 4 projector, 5 Word handout, 6 image files, 7 video file,
    // 8 MP4 with a Flash page, 9 MP4 with an HTML5 page.
    uint8_t exportFormat = 9;
    TExtSWFInfo swfInfo;
    TKMp4Options mp4Options;
    TKVideoOptions videoOptions;
    TKProjectorOptions projectorOptions;
    TKImagesOptions imagesOptions;
    TKDocOptions docOptions;
    TKByteSet transfer = TKByteSet().set(kTransferFolder);
    std::string outputFolder;
    bool exportInFolder = true;
    bool showSummary = true;
    TKFtpInfo ftp;
    bool ftpOpenBrowser = false;
    bool ftpCopyUrl = false;
    TExdEMailInfo emailInfo;
    bool emailZip = true;

    // Protection and packaging.
    TKExpiration expiration;
    TKLogo logo;
    TKLogin login;
    TLMSData lmsData;
    TKDomainLock domainLock;

    // The two server password fields exactly as the file holds them (a
    // secret reference, empty, or a plain value of an old file).
    std::string storedFtpPassword;
    std::string storedSmtpPassword;
};

// What reading "project.sc" leaves for the project to do in its folder.
struct TKProjectReadNotes {
    // Files before 8.0: the image-sequence templates "*.hmod" are stale.
    bool deleteHmodFiles = false;
    // Files before 9.0: "menu.xml" gets the default menu style.
    bool resetMenuStyle = false;
};

// Writes the rows of "project.sc" for the stream's version (11.0 unless set).
void writeProjectSettings(TKStream& stream, const TKProjectSettings& settings);
// Reads the rows of the stream's version into settings, which holds the
// defaults on entry (rows an older file lacks keep them). An error, settings
// untouched, when the stream ends early or holds an impossible count.
Status readProjectSettings(TKStream& stream, TKProjectSettings& settings,
                           TKProjectReadNotes* notes = nullptr);

// One entry of "index.sc": a scene's name and number in movie order.
struct TKSceneIndexEntry {
    std::string name;
    uint16_t number = 0;
    bool operator==(const TKSceneIndexEntry&) const = default;
};
void writeSceneIndex(TKStream& stream, const std::vector<TKSceneIndexEntry>& entries);
// An error, entries untouched, on a damaged or truncated index.
Status readSceneIndex(TKStream& stream, std::vector<TKSceneIndexEntry>& entries);

// ---- What the project needs around it -------------------------------------

// The progress window of a long operation.
class TKProgressSink {
public:
    virtual ~TKProgressSink() = default;
    virtual void setBar(int percent) { (void)percent; }
    // A step of the work has ended: a point where it may be cancelled.
    virtual void processMessages() {}
    virtual bool cancelled() const { return false; }
    // A red error line.
    virtual void addError(const std::string& text) { (void)text; }

    // Work on files alone, touching no project state (encoding a recorded
    // sound): it reports its percentage through setBar and stops when
    // cancelled answers true; both may be called from another thread. A
    // sink on the GUI thread may run the work as a job; here it runs at
    // once.
    using FileWork = std::function<void(const std::function<void(int percent)>& setBar,
                                        const std::function<bool()>& cancelled)>;
    virtual void runFileWork(const FileWork& work) {
        work(
            [this](int percent) {
                setBar(percent);
                processMessages();
            },
            [this] { return cancelled(); });
    }
};

// The canvas background as the project gives it to the canvas.
struct TKCanvasBackground {
    uint8_t type = 0;
    TColor color1;
    TColor color2;
    TColor color3;
    QImage picture; // null unless type 2 and the file loaded
};

// The watermark as the project gives it to the canvas.
struct TKCanvasWatermark {
    bool enabled = false;
    QImage picture;
    // Centre of the picture relative to the centre of the movie.
    int centerX = 0;
    int centerY = 0;
    uint8_t opacity = 255;
    // Top-left corner in movie pixels.
    int left = 0;
    int top = 0;
};

// The project's scene undo list as the project uses it (see
// TKUndoSlideList).
class TKProjectUndo {
public:
    virtual ~TKProjectUndo() = default;
    // A scene was inserted at index.
    virtual void recordInsert(TKSlide& slide, int index) { (void)slide, (void)index; }
    virtual void clear() {}
};

// What became of a server password at the last load or save.
enum class TKPasswordState {
    None,          // no password
    Remembered,    // kept in the secret store, the file holds its reference
    NotRemembered, // no secret store runs: the password lives only until the
                   // project is closed (the user must be told)
    Missing,       // the file names a secret the store cannot give
    Plain,         // an old file held it in clear; the next save moves it
};

// The template folders of the stored template paths.
enum class TKTemplateFolder { Html, Aicc, Scorm12, Scorm2004 };

// A stored template path that names a file outside its template folder.
struct TKOutsidePath {
    TKTemplateFolder folder = TKTemplateFolder::Html;
    std::string path;
};

// A scene of the file that could not be read.
struct TKUnreadScene {
    std::string name;
    uint16_t number = 0;
    std::string error;
};

// What a tool code creates (see TKProject::createObject).
struct TKObjectTool {
    uint8_t kind = 0;
    int width = 0; // 0: the object's own size
    int height = 0;
    bool defaultFades = false;
    bool fitToText = false;
};
// Null for a code that creates nothing.
const TKObjectTool* objectToolFor(int toolCode);

// The set-up of a new object of a tool code beyond the base (a shape's type,
// a note's kind, a balloon's first size); the kinds register it. False when
// the object cannot be made (the user cancelled).
using TKObjectToolSetup = std::function<bool(TKBase& object, int toolCode)>;
void setObjectToolSetup(int toolCode, TKObjectToolSetup setup);

// Where a balloon pointing at (x, y) goes so that it stays inside the movie:
// the tail angle (23, 157, 203 or 337) and the box.
struct TKBalloonPlacement {
    int angle = 157;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
TKBalloonPlacement placeBalloon(int x, int y, int w, int h, int movieWidth, int movieHeight);

// A template text as rich-text body: "{", "}" and "\" are escaped so that
// recorded names stay text, then the bold markers become RTF groups.
std::string templateTextToRtf(const std::string& text);

// The first-scene preview of a decoded frame: a quarter-size grey picture,
// darkened in a checker pattern, over its fading reflection.
QImage makeFirstScenePreview(const QImage& frame);

// ---- The project --------------------------------------------------------------

// The project's own records in the working folder and the pack.
inline constexpr char kProjectIndexFileName[] = "index.sc";
inline constexpr char kProjectSettingsFileName[] = "project.sc";

// One open movie project: its scenes in movie order, the settings of the
// published movie and its exports, and the working folder that holds every
// file of the project while it is open. The main window keeps one per open
// project; scenes reach back to it for the size, the folder and the settings.
class TKProject : public TKSlideOwner {
public:
    // The context reaches every scene and object of the project.
    explicit TKProject(const TKContext& context, T3DLayerCanvas* canvas = nullptr);
    ~TKProject() override;
    TKProject(const TKProject&) = delete;
    TKProject& operator=(const TKProject&) = delete;

    // --- parts ---
    TKSlidesCollection& slides() { return m_slides; }
    const TKSlidesCollection& slides() const { return m_slides; }
    TKSlide* getCurrentSlide() const { return m_slides.getCurrent(); }
    TKProjectSettings& settings() { return m_settings; }
    const TKProjectSettings& settings() const { return m_settings; }
    TKP_FontsList& fonts() { return m_fonts; }
    const TKContext& context() const override { return m_context; }
    // The scene undo list: a TKUndoSlideList (scene_undo_list.h) unless
    // another was set in its place.
    TKProjectUndo* undoSlides() const { return m_undoSlides.get(); }
    void setUndoSlides(std::unique_ptr<TKProjectUndo> undo) { m_undoSlides = std::move(undo); }
    // The store of the server passwords; the process default when not set.
    SecretStore& secretStore() const;
    void setSecretStore(SecretStore* store) { m_secretStore = store; }
    TKProjectsCollection* collection() const { return m_collection; }

    // --- announcements ---
    // The observer hears every fact of the project until it is removed (or
    // the project goes). Observers are told in the order they were added.
    void addObserver(TKProjectObserver& observer);
    void removeObserver(TKProjectObserver& observer);
    // Tells every observer one fact, e.g.
    // notify(&TKProjectObserver::scenesChanged, project).
    template <class... Params, class... Args>
    void notify(void (TKProjectObserver::*fact)(Params...), Args&&... args) {
        m_observers.notify(factCarrier(), fact, std::forward<Args>(args)...);
    }
    // What carries the facts of the project and its scenes to their
    // observers (a job's relay while a job works on the project from its
    // worker); null: they are told at once. Set and read from any thread.
    const TKFactCarrier* factCarrier() const override { return m_factCarrier.load(); }
    void setFactCarrier(const TKFactCarrier* carrier) { m_factCarrier.store(carrier); }

    // --- identity, size and files ---
    const std::string& name() const { return m_settings.name; }
    int32_t width() const { return m_settings.width; }
    int32_t height() const { return m_settings.height; }
    // Ends with "/".
    const std::string& workFolder() const { return m_workFolder; }
    void setWorkFolder(const std::string& folder);
    // Folder (ending with "/") and name of the ".psc" file.
    const std::string& folder() const { return m_folder; }
    const std::string& fileName() const { return m_fileName; }
    void setFolder(const std::string& folder);
    void setFileName(const std::string& name) { m_fileName = name; }
    std::filesystem::path filePath() const { return std::filesystem::path(m_folder + m_fileName); }
    uint8_t fileMajorVersion() const { return m_fileMajorVersion; }
    uint8_t fileMinorVersion() const { return m_fileMinorVersion; }
    // The version of the file the project stands for (a project opened from
    // a copy of itself keeps its own file's version).
    void setFileVersion(uint8_t major, uint8_t minor) {
        m_fileMajorVersion = major;
        m_fileMinorVersion = minor;
    }
    int32_t menuHeight() const { return m_menuHeight; }
    bool recordingPreview() const { return m_recordingPreview != 0; }
    void setRecordingPreview(bool on) { m_recordingPreview = on ? 1 : 0; }
    // Cursor values the SWF build carries from one scene to the next.
    std::array<int32_t, 3>& cursorCarry() { return m_cursorCarry; }

    // --- modified flag and counters ---
    bool modified() const { return m_modified; }
    // The capture frame's lock state for this movie's next recording; kept
    // while the project is open.
    bool recordSizeLocked() const { return m_recordSizeLocked; }
    void setRecordSizeLocked(bool locked) { m_recordSizeLocked = locked; }
    // Announces modifiedChanged only when the value changes.
    void setModified(bool modified);
    uint16_t lastSceneNumber() const { return m_settings.lastSceneNumber; }
    uint16_t nextSceneNumber();
    int32_t tempCounter() const { return m_tempCounter; }

    // --- small services ---
    // Over the included scenes: max(frame-store length, 1) + transition.
    int64_t getTotalDuration() const;
    // "<n> scene(s) - <total duration>", as the status pane shows it.
    std::string statusText() const;
    int getProjectIndex() const;
    void rename(const std::string& name);
    // Sizes outside 1..16384 are refused (false): the file keeps each side
    // in 16 bits and pictures are limited to that side.
    bool setWidth(int32_t w);
    bool setHeight(int32_t h);
    // A zero side or an unchanged size changes nothing (true); an
    // impossible one is refused (false).
    bool setSize(int32_t w, int32_t h);
    bool resize(int32_t w, int32_t h, int alignment);
    // resize() only when the size differs; whether it did.
    bool changeSize(int32_t w, int32_t h, int alignment);
    // Empty when the stored picture name is not usable.
    std::optional<std::filesystem::path> getBackgroundPicturePath() const;
    // The canvas background of the settings, its picture loaded (a picture
    // that cannot be read is left out).
    TKCanvasBackground getCanvasBackground() const;
    // The stored default wallpaper; announces backgroundChanged.
    void useDefaultBackgroundPicture();
    // The watermark "logo.sc51" placed in its corner; not enabled when the
    // picture cannot be read.
    TKCanvasWatermark getCanvasWatermark() const;
    int getPlayerBarHeight() const;
    std::vector<std::string> getSceneNames() const;
    int indexOfSceneNumber(int number) const;
    int getSceneNumber(int index) const;
    // Last point of the last motion of the nearest earlier included scene
    // with motions; false when none.
    bool getPreviousCursorEnd(const TKSlide& slide, int32_t& x, int32_t& y) const;
    // First point of the last motion of the nearest later such scene.
    bool getNextSceneCursorPoint(const TKSlide& slide, int32_t& x, int32_t& y) const;
    void onBeforeSlideChange();
    void onAfterSlideChange();

    // --- project file ---
    // Writes the project to folder() + fileName(). An error with the reason,
    // also put in the progress window's error lines (a stop asked for is
    // Cancelled and no line); the file that was there stays complete under
    // its name at every moment. Refused while scenes of the loaded file
    // could not be read, until acceptLosingUnreadScenes(). After a success
    // saveNote() may hold a note for the user (texts the file's code page
    // could not hold).
    Status saveToFile(TKProgressSink* progress = nullptr);
    // Reads folder() + fileName() into workFolder(), a fresh empty folder.
    // An error with the reason, also put in the progress window's lines.
    Status loadFromFile(TKProgressSink* progress = nullptr);
    // Clears the scene list without callbacks and deletes the working folder.
    void cleanup();
    // A copy of the project as saving would pack it, taken in a moment for
    // writing on another thread while the editing goes on (see
    // TRecoveryCopy); files are frozen in the copy's folder, which must lie
    // on the working folder's file system. Nothing of the project or its
    // folder changes. An error when a record cannot be written.
    Status takeRecoveryCopy(TRecoveryCopy& copy);
    // Goes up with every change the project is told of (setModified(true)),
    // so that a copy can tell whether it is still current.
    uint64_t changeCount() const { return m_changeCount; }
    // The note of the last successful save; empty when there is none.
    const std::string& saveNote() const { return m_saveNote; }
    // Scenes the last load had to leave out.
    const std::vector<TKUnreadScene>& unreadScenes() const { return m_unreadScenes; }
    // The user agreed that saving drops the unread scenes for good.
    void acceptLosingUnreadScenes() { m_unreadScenesAccepted = true; }
    bool mustAskBeforeSaving() const { return !m_unreadScenes.empty() && !m_unreadScenesAccepted; }
    TKPasswordState ftpPasswordState() const { return m_ftpSecret.state; }
    TKPasswordState smtpPasswordState() const { return m_smtpSecret.state; }
    // Template paths of the loaded file that lie outside their folders.
    const std::vector<TKOutsidePath>& outsideTemplatePaths() const { return m_outsidePaths; }
    // The user agreed to use them.
    void approveOutsideTemplatePaths() { m_outsidePathsApproved = true; }
    // The file a stored template path stands for; empty when it is not
    // usable or lies outside its folder without approval.
    std::optional<std::filesystem::path> templateFile(TKTemplateFolder folder) const;

    // --- scenes and objects ---
    // The scene (by number) that the insert-position preference places new
    // scenes before or after: the one the thumbnail view marks; 0 for none.
    uint16_t insertAnchorScene() const { return m_insertAnchorScene; }
    void setInsertAnchorScene(uint16_t number) { m_insertAnchorScene = number; }
    // Where a new scene goes by the insert-position preference.
    int getInsertionIndex() const;
    // A new scene numbered and named, with its frame-store base set; not
    // yet in the list.
    std::unique_ptr<TKSlide> newSlide(const std::string& name);
    TKSlide* addScene();
    // Lets the user pick the picture of a new image object (source 0 file, 1
    // clipart gallery, 2 screen shot); false when cancelled.
    using PictureChoice = std::function<bool(TKBase& image, int source)>;
    // An object of the tool code on the scene, centred on (x, y); null (and
    // nothing changed) when the code makes nothing or, for an image, when
    // no picture was chosen (none is without choosePicture).
    TKBase* createObject(int toolCode, int x, int y, TKSlide* slide, int duration,
                         const PictureChoice& choosePicture = {});
    TKBase* createObjectOnCurrentSlide(int toolCode, int x, int y, int duration,
                                       const PictureChoice& choosePicture = {});
    // The pack's picture: 138 x 104, transparent black with the thumbnail of
    // the current scene (else the first included one) drawn on it.
    bool getThumbnail(QImage& picture) const;
    bool renderFirstScenePreview(QImage& picture) const;
    bool saveFirstScenePreview(const std::filesystem::path& file) const;
    void applyPersonalizeOptions();
    void addIntroScene();
    void addEndScene();
    void applyPersonalizeCursors();
    void applyPersonalizeAutoActions();

    // --- imports (project_import.cpp) ---
    // One scene from the full-motion take the recorder left in the working
    // folder; recordedWidth x recordedHeight is the capture area. False when
    // the take's frames could not be taken over (the take's files stay).
    // The scene's marks are described by templates when given.
    bool importRecording(int recordedWidth, int recordedHeight, TKProgressSink* progress = nullptr,
                         const TTextTemplate* templates = nullptr);
    // One scene per full shot of a take-shot list, in order; the take's
    // sound becomes the background sound. False when cancelled.
    bool importTakeShotRecording(const std::vector<std::unique_ptr<TShotRecord>>& shots,
                                 int32_t endTime, TKProgressSink* progress = nullptr);
    // One scene from a video file grabbed at captureRate frames a second
    // (0: its own rate), fitted to width x height; a blank scene when the
    // video cannot be imported (then false).
    bool importVideo(const std::string& file, int captureRate, bool withAudio, int height,
                     int width, TKProgressSink* progress = nullptr);
    // One scene per picture file; a file that cannot be read leaves its
    // scene without picture and an error line. False when cancelled.
    bool importImages(const std::vector<std::string>& files, TKProgressSink* progress = nullptr);
    // The base scale of a recorded w x h picture in a W x H movie.
    static float importFitScale(int projectWidth, int projectHeight, int recordedWidth,
                                int recordedHeight);

    // --- export queries ---
    // The scenes of the image and handout exports; `selected` holds the
    // scenes chosen in the strip, for the "Selected" range.
    void getExportScenes(std::vector<TKSlide*>& scenes,
                         const std::vector<TKSlide*>& selected = {}) const;
    TKByteSet getExportOptionSet() const;
    void getVideoSize(int& w, int& h) const;
    bool isVideoSizeSupported() const;
    bool isLargeMovie() const;
    bool hasCharacters() const;
    int64_t getExportDuration() const;
    std::string getOutputFolder() const;
    void measureMenuHeight();
    void equalizeSceneDurations();
    // The first error when a scene's cursor backup could not be written
    // (every scene is still tried).
    Status backupSceneTimings();

    // --- TKSlideOwner ---
    std::filesystem::path workingFolder() const override { return m_workFolder; }
    int nextTempNumber() override { return ++m_tempCounter; }
    int movieWidth() const override { return width(); }
    int movieHeight() const override { return height(); }
    void projectModified() override { setModified(true); }
    int sceneDurationSeconds() const override;
    int objectDurationSeconds() const override;
    bool videoNoAudio() const override { return m_settings.videoOptions.noAudio; }
    int slideIndex(const TKSlide& slide) const override { return m_slides.indexOf(&slide); }
    void exportCacheStale(uint16_t sceneNumber) override;
    T3DLayerCanvas* canvas() const override { return m_canvas; }

private:
    friend class TKProjectsCollection;

    struct SecretSlot {
        TKPasswordState state = TKPasswordState::None;
        // The reference of the file and the password it stands for.
        std::string reference;
        std::string resolved;
    };

    void fillEnvironmentDefaults();
    // Inserts at index (appends past the end); the scene list owns it.
    TKSlide* insertSlide(std::unique_ptr<TKSlide> slide, int index);
    // Puts the passwords into the secret store and the references into the
    // stored fields.
    void protectPasswords();
    void protectPassword(SecretSlot& slot, const std::string& password, std::string& stored,
                         const std::string& label);
    void unprotectPasswords();
    void unprotectPassword(SecretSlot& slot, std::string& password, const std::string& stored);
    // Stored template paths made relative to their folders; the others
    // collected as outside paths.
    void checkTemplatePaths();
    // Saves the scenes and lists every file the pack holds; a stop asked
    // for is a Cancelled error.
    Result<std::vector<std::filesystem::path>> packList(TKProgressSink* progress);
    // The files of the working folder that the pack holds beside the
    // records: the project's own (sound, templates, pictures, menu) and a
    // scene's (clips, key-stroke pictures, object files).
    void projectMediaFiles(std::vector<std::filesystem::path>& files) const;
    void sceneMediaFiles(const TKSlide& slide, std::vector<std::filesystem::path>& files) const;
    // The settings as a copy of the project stores them: passwords only as
    // the references the secret store already holds.
    TKProjectSettings settingsForCopy() const;
    // The error of text, put in the progress window's lines too.
    Status fail(TKProgressSink* progress, const std::string& text,
                ErrorKind kind = ErrorKind::Failed);
    Status writeProjectFiles();
    Status readScenes(TKProgressSink* progress, bool& cancelled);
    // An object's scene-record files for the pack.
    void addObjectFiles(const TKSlide& slide, const TKBase& object,
                        std::vector<std::filesystem::path>& files) const;

    T3DLayerCanvas* m_canvas;
    TKContext m_context;
    TKObserverList<TKProjectObserver> m_observers;
    std::atomic<const TKFactCarrier*> m_factCarrier{nullptr};
    SecretStore* m_secretStore = nullptr;
    TKProjectsCollection* m_collection = nullptr;
    TKSlidesCollection m_slides;
    TKProjectSettings m_settings;
    TKP_FontsList m_fonts;
    std::unique_ptr<TKProjectUndo> m_undoSlides;
    int32_t m_tempCounter = 0;
    bool m_modified = false;
    uint64_t m_changeCount = 0;
    bool m_recordSizeLocked = false;
    uint16_t m_insertAnchorScene = 0;
    std::string m_workFolder;
    std::string m_folder;
    std::string m_fileName;
    uint8_t m_fileMajorVersion = 11;
    uint8_t m_fileMinorVersion = 0;
    int32_t m_menuHeight = 0;
    std::array<int32_t, 3> m_cursorCarry{};
    uint8_t m_recordingPreview = 0;
    std::string m_saveNote;
    std::vector<TKUnreadScene> m_unreadScenes;
    bool m_unreadScenesAccepted = false;
    SecretSlot m_ftpSecret;
    SecretSlot m_smtpSecret;
    std::vector<TKOutsidePath> m_outsidePaths;
    bool m_outsidePathsApproved = false;
};

} // namespace sc
