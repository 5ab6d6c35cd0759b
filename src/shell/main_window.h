// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap_layer.h"
#include "common/canvas_view.h"
#include "common/colour_utils.h"
#include "common/common_unit.h"
#include "common/program_settings.h"
#include "editor/scene_editor.h"
#include "editor/ui/text_editor_frame.h"
#include "model/project.h"
#include "model/scene_operations.h"
#include "shell/movies_panel.h"
#include "shell/project_panel.h"
#include "shell/shell_panels.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;
class QSplitter;
class QStackedWidget;

namespace sc {

class ProjectRecovery;
struct RecoveredMovie;
class T3DScene;
class TKToolbar;
class TSlideInfoForm;
class TToolBtn;
class TKFlatButton;
class TProjectFrame;
class TKTextEditHost;
class TIntroFrame;
class TWorkingFolders;

// The background of a movie made by recording the screen: RGB 00 64 95.
inline constexpr TColor kRecordingBackground = rgbColor(0x00, 0x64, 0x95);

// Commands of the main window whose work belongs to other parts of the
// program (previews, exports, recording, imports, preferences...). An empty
// entry hides its menu item and does nothing on its key or button.
struct ShellCommands {
    std::function<void(TKProject& project, int mode)> previewMovie; // 0 movie, 1 scene
    // The chosen scenes as a movie.
    std::function<void(TKProject& project, const std::vector<TKSlide*>& scenes)> previewScenes;
    // Export: false when the export did not run.
    std::function<bool(TKProject& project)> exportProject;
    // Export options: true when the dialog closed with "Export".
    std::function<bool(TKProject& project)> exportOptions;
    std::function<void(TKProject& project)> shareMovie;
    std::function<void(TKProject& project)> localize;
    // Preferences: true when confirmed.
    std::function<bool()> preferences;
    // A recording session into the project; true when something was recorded.
    std::function<bool(TKProject& project)> recordScreen;
    // A recording session that adds scenes to the open movie at its insert
    // position (the insert wizard's record choice); true when recorded.
    std::function<bool(TKProject& project)> recordScenes;
    // The import dialogs; true when they made a project.
    std::function<bool()> importImages;
    std::function<bool()> importVideo;
    std::function<void(TKProject& project)> insertScenes;
    // The personalize wizard; true when confirmed.
    std::function<bool(TKProject& project, bool withDontAsk)> personalize;
    // The automatic-actions dialog on its page (1..6): 0 cancelled, 1 the
    // settings kept, 2 the generator asked for. Without it the generator
    // runs at once.
    std::function<int(int page)> autoSettings;
    // The generator of a page on the scene; true when something was
    // generated.
    std::function<bool(TKSlide& slide, int page)> autoGenerate;
    // Whether the program has the generator of a page; the Auto menu shows
    // the others disabled with a hint. Without it every page counts.
    std::function<bool(int page)> autoGeneratorAvailable;
    // A shot of a region of the screen of the given size; true when taken.
    std::function<bool(int width, int height, QImage& picture)> takeScreenShot;
    // Clears a track of the scene's character: 0 all, 1 eyes, 2 head,
    // 3 audio, 4 animations.
    std::function<void(TKSlide& slide, int track)> clearCharacterTrack;
};
ShellCommands& shellCommands();

// The main window of the authoring program: the menus and the hint bar, the
// start page while no project is open, and otherwise the workshop: the
// Movies panel, the tool strip, the property panel, the thumbnail view or the
// canvas of the current scene with its timeline, helper and character
// panels. It owns the open projects and the canvas, and is every project's
// host.
//
// The class is split by concern: main_window.cpp (creation, messages,
// shutdown, current project and scene), main_window_files.cpp (project
// commands), main_window_edit.cpp (editing commands and keys),
// main_window_view.cpp (panels, zoom and canvas sizing) and
// main_window_canvas.cpp (the canvas's events and the project host).
class TMainForm : public QMainWindow, public TKProjectObserver, public TKSceneEditorHost {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The start of the window: false (with creationError()) when the canvas
    // cannot be made; the window is then unusable and the program ends.
    bool formCreate();
    const QString& creationError() const { return m_creationError; }

    // ---- current project and scene ----
    OpenProjects& projects() { return m_projects; }
    TKProject* getCurrentProject() const { return m_projects.getCurrent(); }
    TKSlide* currentSlide() const;
    T3DScene* canvas() const { return m_canvas; }
    ShellTimeline& timeline() const { return *m_timeline; }
    ShellCharacterPanel& characterPanel() const { return *m_characterPanel; }
    ShellThumbnails& thumbnails() const { return *m_thumbnails; }

    void updateCaption();
    void goToScene(int index);
    void goToThumbnailView();
    void goToNextScene();
    void goToPreviousScene();
    void sceneChanged();
    void projectChanged();
    void updateWorkspace();
    void initScene();
    // Characters render through the canvas's character device.
    void lendCharacterDevice();

    // ---- project commands ----
    void openProject(const QString& path);
    // An empty path saves in place.
    void saveProject(const QString& path);
    void saveProjectAs();
    bool closeProject();
    bool closeAllProjects();
    TKProject* addNewProject(const QString& name, int width, int height, TColor background);
    void movieTaskClick(int tag);
    void sceneTaskClick(int tag);
    void startSiblingProgram(const QString& fileName);
    void openRecent(int entry);
    void newBlankMovie();
    // A new movie made of pictures (File > New > Import Images).
    void newMovieFromImages();
    // A new movie made of a video (File > New > Import Video File).
    void newMovieFromVideo();
    // The insert wizard: adds a blank scene, a recording, pictures or a
    // video to the project where the user says.
    void insertNewScenes(TKProject& project);
    // Save as into a path without the dialog (scripts and tests).
    void saveProjectAsPath(const QString& path);

    // ---- editing ----
    void updateActions();
    // Whether a tool code makes something this program can make: cursor
    // motions always, objects once their kind is registered.
    static bool toolAvailable(int tag);
    // The hint of a command whose work is not part of this version.
    static QString notAvailableHint(const QString& hint);
    void addObjectAt(int kind, TFloatPoint backgroundPoint, TFloatPoint framePoint);
    void releaseEventButtons();
    void eventButtonsChanged();
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }
    // The window's key handling; true when the key was used.
    bool formKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // ---- layout ----
    void freezeWorkspace();
    void unfreezeWorkspace();
    void updatePanels();
    void updateCharacterPanel();
    void updateLayoutButtons();
    void updateSceneLayout();
    void setZoomPercent(int percent);
    void setShrinkToFit();
    void viewChanged();

    // ---- what the projects tell ----
    void modifiedChanged(TKProject& project) override;
    void timingChanged(TKProject& project) override;
    void scenesChanged(TKProject& project) override;
    void currentSceneLeaving(TKProject& project, TKSlide& slide) override;
    void currentSceneChanged(TKProject& project) override;
    void thumbnailStale(TKProject& project, TKSlide& slide) override;
    void backgroundChanged(TKProject& project) override;
    void watermarkChanged(TKProject& project) override;
    void projectCleared(TKProject& project) override;
    // Runs on the thread that reads the project, before its menu bar is
    // measured: the file alone is touched.
    void menuStyleOutdated(TKProject& project, const std::filesystem::path& menuFile) override;

    // ---- the project's views ----
    // The status pane shows the project's scene count and total duration.
    void updateStatusText(TKProject& project);
    int64_t statusDuration() const { return m_statusDuration; }
    const std::string& statusText() const { return m_statusText; }
    void setStatusText(const std::string& text, int64_t duration);
    void repaintProjectsPanel();
    void refreshThumbnail(TKSlide& slide);
    void showInThumbnails(TKProject* project);
    void detachCharacterPanel();
    void storeTimelineSelection(TKSlide& slide);
    void displaySlide(TKSlide& slide);
    // The canvas shows the project's background and watermark at its size.
    void applyProjectLook(TKProject& project);
    void setCanvasBackground(const TKCanvasBackground& background);
    void setCanvasWatermark(const TKCanvasWatermark& watermark);
    void repaintCanvas();
    void resizeCanvasIfNeeded(int width, int height);
    bool confirmObjectDelete();
    TKSceneEditor& sceneEditor() { return m_sceneEditor; }

    // ---- the scene editor host ----
    void showSceneProperties(TKSlide& slide) override;
    void showObjectProperties(TKBase& object) override;
    void showMultiSelection(TKSlide& slide) override;
    void showCursorProperties(TKSlide& slide) override;
    void updateEventToolbar(const TKEventToolbarState& state) override;
    void refreshSidePanel() override;
    void updateCharacterPanel(TKSlide& slide) override;
    bool confirmDeleteObjects() override;
    void showScene(TKSlide& slide) override;
    // main_window_text.cpp: the in-place editor in the property panel or the
    // text editor dialog.
    void textEditingChanged(TKBase& object, bool editing) override;
    // The in-place text editor while an object's text is edited on the canvas.
    TEditorFrame* textEditor() const { return m_textEditor; }
    void showTransitionPage(TKSlide& slide, int side, TKBase* object) override;
    void closeTransitionPage(TKSlide& slide, int side) override;
    // The popup of the transition page while it is open.
    QWidget* transitionPopup() const { return m_transitionPopup; }

    // ---- parts, for the program and its tests ----
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;
    QWidget* part(const QString& name) const;
    TKToolbar* movieTasks() const { return m_movieTasks; }
    TKToolbar* sceneTasks() const { return m_sceneTasks; }
    TKToolbar* toolsBar() const { return m_tools; }
    QLabel* statusPane() const { return m_statusPane; }
    QLabel* percentLabel() const { return m_lbPercent; }
    QLabel* projectSizeLabel() const { return m_lbProjSize; }
    QScrollBar* hRangeBar() const { return m_hRangeBar; }
    QScrollBar* vRangeBar() const { return m_vRangeBar; }
    QWidget* grip() const { return m_grip; }
    QWidget* propertyPanel() const { return m_panelProp; }
    QMenu* percentMenu() const { return m_ppmPercent; }
    TSlideInfoForm* slideInfo() const { return m_slideInfo; }
    bool sessionLocked() const { return m_sessionLocked; }
    void setSessionLocked(bool locked);
    // The start-up timer's work: opens a ".psc" named on the command line.
    void openCommandLineProject(const QStringList& arguments);

    // Offers each take kept from a recording that was cut off: recovered
    // into a new movie, deleted, or kept for the next start. A recovered
    // take is deleted once its movie is saved.
    void offerRecoveredTakes(const std::vector<std::filesystem::path>& takes);
    // Recovers one kept take into a new movie; null when it failed.
    TKProject* recoverTake(const std::filesystem::path& take);
    // Offers the recovery copy of each movie that an instance which ended
    // had not saved: opened, deleted, or kept for the next start. Copies such
    // an instance had not finished writing (setAsideUnwrittenCopies) are
    // written first, in the background, and the offer follows.
    void offerRecoveredMovies(const std::vector<std::filesystem::path>& unwrittenCopies = {});
    // Opens a recovered copy as its movie (modified, with its own file name);
    // null when it cannot be opened (the copy is then kept).
    TKProject* openRecoveredMovie(RecoveredMovie movie);
    // The recovery copies of the open projects (null before formCreate).
    ProjectRecovery* recovery() const { return m_recovery.get(); }

    // Moves the files of a recording that the project's working folder still
    // holds (a failed or cancelled import, sounds an import kept) to the kept
    // folder before the folder goes, and tells the user where, starting with
    // `lead`. Answers where they went (empty: there were none).
    std::filesystem::path keepTakeFilesOf(TKProject& project, const QString& lead);

    // The start page and the working folders it lists.
    TIntroFrame* startPage() const { return m_intro; }
    TWorkingFolders& workingFolders() const { return *m_workingFolders; }

    // The start-up timer's arguments (the program's command line).
    void setCommandLine(const QStringList& arguments) { m_commandLine = arguments; }

public slots:
    // The running instance is asked to come to the front.
    void onBringToFront();
    // A later start handed over the project it was given: opened once no
    // dialog is in the way; a project already open becomes current.
    void openHandedProject(const QString& path);
    // A command of the start movie: "halt" closes the program as Exit does
    // (the open movies' save questions first), "message" shows its text.
    void introCommand(const QString& command, const QString& args);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // main_window.cpp
    void buildWindow();
    void buildMenus();
    void createToolbars();
    void initWorkspace();
    void releaseWorkspace();
    bool formClose();
    void saveCanvasSettings();
    void onStartupTimer();
    void openHandedProjects();
    void showHint(const QString& hint);
    // Lets the project's scenes go from the timeline before they can be
    // freed, so that a freed scene is never left bound to it.
    void unbindTimeline(TKProject& project);
    ProjectFrameHooks projectFrameHooks();
    void showPropertiesOfProject(TKProject& project);
    void clearPropertyPanel();
    void setPropertyFrame(QWidget* frame);

    // main_window_start.cpp
    void createStartPage();
    // Stores the working folders; a failure is told, the close goes on.
    void saveWorkingFolders();

    // main_window_recovery.cpp
    void startRecoveryCopies();
    // Copies the changed projects before a long job and after an import.
    void copyForRecovery();

    // main_window_files.cpp
    // The second half of the background screen shot, after the wait.
    void takeScreenshotInto(TKProject* project, TKSlide* slide);
    bool doOpenProject(const QString& path);
    bool doSaveProject(TKProject& project);
    void onActionOpen();
    void onActionSaveAll();
    void onActionExport();
    void onActionExportAll();
    void onActionExportOptions();
    void onActionRecordScreen();
    void onActionImport(bool video);
    QString defaultMovieName() const;
    // Takes a new movie out again whose content could not be made.
    void discardNewProject(TKProject& project);
    // The insert wizard's recording: the main window steps aside meanwhile.
    bool recordIntoOpenProject(TKProject& project);
    // Shows the scenes an import or an insertion added.
    void scenesAdded();
    void rebuildRecentMenu();
    void onHelpButton();

    // main_window_edit.cpp
    bool editGuardBlocks() const;
    bool editorOpen() const { return m_textEditor != nullptr; }
    void onActionUndo();
    void onActionRedo();
    void onActionCut();
    void onActionCopy();
    void onActionPaste();
    void onActionDelete();
    void onActionDuplicate();
    void onActionSelectAll();
    void onActionPreferences();
    void onActionGrid();
    void onActionSnapToGrid();
    void onActionViewTimeline();
    void onActionPreviewScenes();
    void onActionPreviewMovie();
    void onToolsDown(int tag);
    void selectTool(int tag, int variantButton);
    void releaseTools();
    void moveSelection(int key, Qt::KeyboardModifiers modifiers);
    void selectionChanged();
    void notifyTimelineChanged();
    void onAutomaticKeyClicked();
    void removeObjectsOfKind(int tag);
    void removeAllMarks();
    void removeAllTransformations();
    void removeCharacterTrack(int tag);
    void buildUtilityMenus();
    // Disables, with a hint, the tools and Remove items of kinds that are
    // not registered.
    void applyToolAvailability();
    void resetTimeline();
    void runAutoGenerator(int page);
    void runPersonalize(bool withDontAsk);

    // main_window_text.cpp
    void connectTextEditor();
    // Keys go to the in-place editor while it runs; true when it took it.
    bool routeKeyToTextEditor(QObject* watched, QKeyEvent* event);

    // main_window_view.cpp
    void onContainerResized();
    void onRangeBarChanged();
    void onPercentMenuAboutToShow();
    void showSlideInfo();
    void onLayoutSwitchClicked(int which);
    void applyAutomaticKeyPicture(int picture);

    // main_window_canvas.cpp
    void connectCanvas();
    void onCanvasBackgroundMenuPopup(QMenu* items);
    void onCanvasBackgroundMenuClick(int tag);
    void onCanvasSelectionMenuClick(int tag);
    void onCanvasSelectionChange();
    void onCanvasPointPicked(TFloatPoint backgroundPoint, TFloatPoint canvasPoint);
    void onCanvasLayerChanged();
    void onCanvasCursorSelectionChange();
    void onCanvasDeleteCursor();
    void onCanvasPathStartChange();
    void onCanvasPathEndChange();
    void moveCursorPathEnd(bool start);
    void onCanvasCursorPathChange();
    void onCanvasOpenBackground();
    void onCanvasSaveBackground();
    void onCanvasTakeScreenshot();
    void onCanvasRemoveBackground();
    void onCanvasSnapshot();
    void onCanvasBeforeDeviceReset();
    void onCanvasAfterDeviceReset();

    QString m_creationError;
    OpenProjects m_projects;
    T3DScene* m_canvas = nullptr;
    // The canvas as the projects' scenes draw on it.
    std::unique_ptr<TKCanvasView> m_canvasView;
    // The program's settings and folders, handed to every project made here.
    TKContext m_context{programSettings(), ucommon()};
    std::unique_ptr<ShellTimeline> m_timeline;
    std::unique_ptr<ShellThumbnails> m_thumbnails;
    QPointer<QWidget> m_transitionPopup;
    std::unique_ptr<ShellCharacterPanel> m_characterPanel;
    TKToolbar* m_movieTasks = nullptr;
    TKToolbar* m_sceneTasks = nullptr;
    TKToolbar* m_tools = nullptr;
    std::vector<QImage> m_movieTaskGlyphs;
    std::vector<QImage> m_sceneTaskGlyphs;
    std::vector<QImage> m_toolGlyphs;
    // Per tool button: whether one of its tools can be made.
    std::vector<bool> m_toolButtonAvailable;
    std::vector<QImage> m_automaticKeyPictures;
    QStringList m_commandLine;
    QString m_pendingPath;
    bool m_sessionLocked = false;
    bool m_keyPreview = true;
    bool m_closing = false;
    bool m_closeAccepted = false;
    int64_t m_statusDuration = -1;
    std::string m_statusText;
    TKSceneEditor m_sceneEditor{*this};
    QPointer<TEditorFrame> m_textEditor;
    std::unique_ptr<TKTextEditHost> m_textEditHost;
    int m_automaticKeyPicture = 0;

    // Window parts.
    QWidget* m_pHint = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QLabel* m_lbHint = nullptr;
    TToolBtn* m_btObjHelp = nullptr;
    TToolBtn* m_btClose = nullptr;
    QStackedWidget* m_mainNotebook = nullptr;
    QWidget* m_pIntro = nullptr;
    QWidget* m_workshop = nullptr;
    QSplitter* m_splMovies = nullptr;
    QWidget* m_pMovies = nullptr;
    QWidget* m_pProjectsCollection = nullptr;
    QLabel* m_statusPane = nullptr;
    QStackedWidget* m_pgcTool = nullptr;
    QWidget* m_sheetProject = nullptr;
    QWidget* m_sheetFrame = nullptr;
    QWidget* m_panelProp = nullptr;
    QStackedWidget* m_notebook = nullptr;
    QWidget* m_pThumbnails = nullptr;
    QWidget* m_framePage = nullptr;
    QSplitter* m_splTimeline = nullptr;
    QSplitter* m_splTimelineHelper = nullptr;
    QWidget* m_pTimeLine = nullptr;
    QWidget* m_pTimelineHelper = nullptr;
    QWidget* m_pCharacterContainer = nullptr;
    QWidget* m_pContainer = nullptr;
    QScrollBar* m_hRangeBar = nullptr;
    QScrollBar* m_vRangeBar = nullptr;
    QWidget* m_grip = nullptr;
    QWidget* m_pUtils = nullptr;
    QWidget* m_pTimelineObjectEvents = nullptr;
    TToolBtn* m_eventButtons[3] = {};
    QWidget* m_pProjSize = nullptr;
    QLabel* m_lbProjSize = nullptr;
    QWidget* m_pPercent = nullptr;
    QLabel* m_lbPercent = nullptr;
    TKFlatButton* m_btAuto = nullptr;
    TKFlatButton* m_btRemoveAll = nullptr;
    QLabel* m_iAutomaticKey = nullptr;
    QWidget* m_layoutSwitches[4] = {};
    QMenu* m_ppmPercent = nullptr;
    QMenu* m_ppmAuto = nullptr;
    QMenu* m_ppmRemove = nullptr;
    QMenu* m_ppmTextTool = nullptr;
    QMenu* m_ppmShapeTool = nullptr;
    QMenu* m_ppmClickTool = nullptr;
    QMenu* m_ppmImage = nullptr;
    QMenu* m_recentMenu = nullptr;
    TSlideInfoForm* m_slideInfo = nullptr;
    QTimer m_startupTimer;
    QTimer m_updateTimer;
    // Projects handed over by later starts, waiting for a dialog to close.
    QStringList m_handedProjects;
    QTimer m_handedTimer;
    // Kept takes recovered into open movies, deleted when the movie is saved.
    std::map<const TKProject*, std::filesystem::path> m_recoveredTakes;
    std::unique_ptr<ProjectRecovery> m_recovery;
    std::unique_ptr<TWorkingFolders> m_workingFolders;
    TIntroFrame* m_intro = nullptr;
};

// The program's main window while it exists; null before and after.
TMainForm* mainForm();

} // namespace sc
