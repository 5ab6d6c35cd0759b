// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "model/click_action.h"
#include "model/cursor_path.h"
#include "model/layers_collection.h"
#include "model/object_registry.h"
#include "model/object_scene.h"
#include "model/observer_list.h"
#include "model/project_observer.h"
#include "model/slide_geometry.h"
#include "model/transform_points.h"
#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKBase;
class TKFMFile;
class TKKeyStrokesCollection;
class TKSceneCharacter;
class TKSceneClip;
class TKSlide;
class TKStream;
class TKTimelineMarks;
class TKMovieBuildState;
class TKUndoObjectList;
class TKProject;

// What a view keeps with a scene (TKSlide::setViewData), owned by the scene.
class TKSlideViewData {
public:
    virtual ~TKSlideViewData() = default;
};

// Scene name of a scene file, in the working folder: "4.sc".
std::string sceneFileName(int sceneNumber);

// What a scene needs of the project that owns it. The project implements
// it; every member not marked otherwise has a neutral default so that a
// scene can live in tests without a project.
class TKSlideOwner {
public:
    virtual ~TKSlideOwner() = default;

    // The program's settings and folders, as the project was given them.
    virtual const TKContext& context() const = 0;
    // The project's working folder, which holds the scene files.
    virtual std::filesystem::path workingFolder() const = 0;
    // A new number for a snapshot file name ("u" + n + ".sc").
    virtual int nextTempNumber() = 0;
    // The published movie's size.
    virtual int movieWidth() const = 0;
    virtual int movieHeight() const = 0;
    // Size of a scene without recording (the project's base scene size).
    virtual int baseSceneWidth() const { return movieWidth(); }
    virtual int baseSceneHeight() const { return movieHeight(); }
    // The project changed (the one project-modified call).
    virtual void projectModified() {}
    // The preferences' length of a new scene, in seconds.
    virtual int sceneDurationSeconds() const { return 3; }
    // The preferences' length of a new object, in seconds.
    virtual int objectDurationSeconds() const { return 2; }
    // The project's video option "No Audio".
    virtual bool videoNoAudio() const { return false; }
    // Position of the scene in the project's scene list (-1 when absent).
    virtual int slideIndex(const TKSlide& slide) const {
        (void)slide;
        return -1;
    }
    // The cached export data of this scene number is stale.
    virtual void exportCacheStale(uint16_t sceneNumber) { (void)sceneNumber; }
    // The shared canvas; null when none is shown.
    virtual T3DLayerCanvas* canvas() const { return nullptr; }
    // Kinds the scene's objects are made of.
    virtual const TKObjectRegistry& objectRegistry() const { return defaultObjectRegistry(); }
    // What carries the scene's facts to its observers; null: they are told
    // at once.
    virtual const TKFactCarrier* factCarrier() const { return nullptr; }
};

// A scene's audio clip as the scene sees it. The audio code supplies the
// full clip through setSceneClipFactory; until then every clip is kept as
// its stored record. Clips are owned by the scene's clip list.
class TKSceneClip {
public:
    virtual ~TKSceneClip() = default;
    // The clip record. With snapshot set the clip moves its files to snapshot
    // names and records them, so the record is self-contained for undo.
    virtual bool saveToStream(TKStream& stream, bool snapshot) = 0;
    // An error with the reason when the record is damaged (the stream
    // position is then unknown).
    virtual Status loadFromStream(TKStream& stream, bool snapshot) = 0;
    virtual const std::string& name() const = 0;
    virtual void setName(std::string name) = 0;
    virtual uint16_t index() const = 0;
    virtual void setIndex(uint16_t index) = 0;
    // Length in milliseconds.
    virtual uint32_t duration() const = 0;
    virtual void setDuration(uint32_t milliseconds) = 0;
    virtual int32_t startFrame() const = 0;
    virtual int32_t endFrame() const = 0;
    virtual void setFrames(int32_t start, int32_t end) = 0;
    // The clip's sound file in the working folder.
    virtual std::filesystem::path getFileName() const = 0;
    // The waveform peaks kept beside the sound file.
    virtual std::filesystem::path getSpectrumFileName() const {
        return std::filesystem::path(getFileName()).replace_extension(".mp3-spectrum");
    }
    // Makes the sound file of an old scene the clip's file: converted to the
    // clip format when it has another form, else moved. The source is gone
    // afterwards unless the move failed.
    virtual Status takeOverOldSound(const std::filesystem::path& source) = 0;
};

// Makes an empty clip of the scene, to be loaded from a record.
using TKSceneClipFactory = std::function<std::unique_ptr<TKSceneClip>(TKSlide& slide)>;
// The factory scenes use; the default keeps clip records as they are.
void setSceneClipFactory(TKSceneClipFactory factory);
std::unique_ptr<TKSceneClip> createSceneClip(TKSlide& slide);

// The 3-D character track of a scene as the scene sees it. The character
// code supplies the type and a factory; a scene without one has none.
class TKSceneCharacter {
public:
    virtual ~TKSceneCharacter() = default;
    // The character exists on the scene.
    virtual bool isShown() const = 0;
    // Last frame of the character's tracks.
    virtual int32_t getLastFrame() const = 0;
    // The scene's character file in the working folder.
    virtual std::filesystem::path getDataFileName() const = 0;
    virtual Status saveToFile() = 0;
    virtual Status loadFromFile() = 0;
    // The file with its speech files parked under unique names, and back.
    virtual Status saveForUndo() = 0;
    virtual Status loadForUndo() = 0;
    // Makes the other scene's character a copy of this one, speech files
    // included, and saves it.
    virtual void copyToScene(TKSceneCharacter& other) { (void)other; }
    // Moves the items from the frame on to the other scene's character, the
    // frame becoming its frame 1.
    virtual void moveItemsToScene(int32_t frame, TKSceneCharacter& other) {
        (void)frame;
        (void)other;
    }
};

using TKSceneCharacterFactory = std::function<std::unique_ptr<TKSceneCharacter>(TKSlide& slide)>;
void setSceneCharacterFactory(TKSceneCharacterFactory factory);

// What scene geometry asks of a balloon: the angle of its tail in degrees,
// which picks the corner that stays over the same place when the recording
// moves (1..90 bottom left, 91..180 top left, 181..270 top right, 271..360
// bottom right; at other angles the balloon keeps its bounds).
class TKTailedObject {
public:
    virtual ~TKTailedObject() = default;
    virtual int32_t tailAngle() const = 0;
};

// What a scene keeps for its sprite in a published movie: the encoded first
// picture, and its patches over the first picture of the scene written
// before it (that scene's number in changesScene), reused by later builds
// until the recording changes; the form they were encoded in (see
// buildSwfSprite); and the state of the build in progress.
struct TKSlideSwfState {
    TKStream imageCache;
    TKStream changesCache;
    int32_t changesScene = -1;
    int32_t imageCacheForm = -1;
    int32_t changesCacheForm = -1;
    uint16_t imageDepthTop = 0;
    uint16_t swfCharacterId = 0;
    bool needSoundHead = false;
    // The movie build writing the scene's sprite (null between builds).
    TKMovieBuildState* build = nullptr;
};

// One scene of a project: its recording (the frame store), the objects on
// it, its cursor path, timeline marks, view key points, key strokes,
// character and audio clips, and the scene's own settings. All times are
// frame numbers at 30 per second, frame 1 first.
class TKSlide : public TKObjectScene, public TKCursorsHost, public TKTransformationScene {
public:
    explicit TKSlide(TKSlideOwner& owner);
    ~TKSlide() override;
    TKSlide(const TKSlide&) = delete;
    TKSlide& operator=(const TKSlide&) = delete;

    TKSlideOwner& owner() const { return m_owner; }
    // Position in the project's scene list.
    int getIndex() const { return m_owner.slideIndex(*this); }

    // --- identity and settings ---
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    uint16_t number() const { return m_number; }
    void setNumber(uint16_t number);
    bool included() const { return m_included != 0; }
    void setIncluded(bool included) { m_included = included ? 1 : 0; }
    const std::string& note() const { return m_note; }
    void setNote(std::string note) { m_note = std::move(note); }
    const std::string& transition() const { return m_transition; }
    uint8_t transitionOption() const { return m_transitionOption; }
    int32_t transitionDuration() const { return m_transitionDuration; }
    // Stores the three values as given.
    void setTransition(std::string name, uint8_t option, int32_t duration);
    const TKClickAction& endAction() const { return m_endAction; }
    void setEndAction(const TKClickAction& action) { m_endAction = action; }
    int32_t currentFrame() const { return m_currentFrame; }
    void setCurrentFrame(int32_t frame) { m_currentFrame = frame; }

    // --- base view of the recording ---
    bool viewLocked() const { return m_viewLocked; }
    void setViewLocked(bool locked) { m_viewLocked = locked; }
    float rotationX() const { return m_rotationX; }
    float rotationY() const { return m_rotationY; }
    float rotationZ() const { return m_rotationZ; }
    void setRotation(float x, float y, float z);
    float scale() const { return m_scale; }
    void setScale(float scale) { m_scale = scale; }
    int32_t opacity() const { return m_opacity; }
    void setOpacity(int32_t opacity) { m_opacity = opacity; }
    float offsetX() const { return m_offsetX; }
    float offsetY() const { return m_offsetY; }
    void setOffset(float x, float y);
    const PixelRect& viewRect() const { return m_viewRect; }
    void setViewRect(const PixelRect& rect) { m_viewRect = rect; }

    // --- border and effects ---
    bool border() const { return m_border; }
    void setBorder(bool on) { m_border = on; }
    int32_t borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int32_t width) { m_borderWidth = width; }
    uint32_t borderColor() const { return m_borderColor; }
    void setBorderColor(uint32_t argb) { m_borderColor = argb; }
    int32_t borderPadding() const { return m_borderPadding; }
    void setBorderPadding(int32_t padding) { m_borderPadding = padding; }
    bool reflection() const { return m_reflection; }
    void setReflection(bool on) { m_reflection = on; }
    bool dropShadow() const { return m_dropShadow; }
    void setDropShadow(bool on) { m_dropShadow = on; }

    // --- owned parts ---
    TKLayersCollection& layers() { return m_layers; }
    const TKLayersCollection& layers() const { return m_layers; }
    TKFMFile& frames() const { return *m_frames; }
    TKCursors& cursors() const { return *m_cursors; }
    TKTimelineMarks& marks() const { return *m_marks; }
    TKTransformationPoints& transformation() const { return *m_transformation; }
    TKKeyStrokesCollection& keystrokes() const { return *m_keystrokes; }
    // Null when the character code registered no factory.
    TKSceneCharacter* character() const { return m_character.get(); }
    const std::vector<std::unique_ptr<TKSceneClip>>& audioItems() const { return m_audioItems; }
    // Appends a clip (the list owns it); answers it.
    TKSceneClip* addAudioClip(std::unique_ptr<TKSceneClip> clip);
    void deleteAudioClip(int index);
    // Orders the clips by start frame, keeping the order of equal starts.
    void sortAudioClipsByStart();
    // 1 + the highest clip index of the scene.
    uint16_t nextClipIndex() const;
    // The name trimmed, its first letter upper-cased and, when another clip
    // has it (in any case), " (2)", " (3)"... appended.
    std::string uniqueClipName(const std::string& name) const;
    // The objects that registered as zoom areas or blurs (not owned).
    const std::vector<TKBase*>& zoomAreas() const { return m_zoomAreas; }
    const std::vector<TKBase*>& blurs() const { return m_blurs; }
    void addZoomArea(TKBase* object);
    void addBlur(TKBase* object);
    // Decoded picture of the current recorded change.
    QImage& background() { return m_background; }
    const QImage& background() const { return m_background; }
    // The 138 x 104 thumbnail of the scene strip.
    QImage& thumbnail() { return m_thumbnail; }
    const QImage& thumbnail() const { return m_thumbnail; }
    bool thumbnailDirty() const { return m_thumbnailDirty; }
    void setThumbnailDirty(bool dirty) { m_thumbnailDirty = dirty; }

    // --- editing state ---
    int32_t currentChange() const { return m_currentChange; }
    void setCurrentChange(int32_t index) { m_currentChange = index; }
    bool buildingSwf() const { return m_buildingSwf; }
    void setBuildingSwf(bool building) { m_buildingSwf = building; }
    TKSlideSwfState& swfState() { return m_swf; }
    const TKSlideSwfState& swfState() const { return m_swf; }

    // --- length ---
    // The longest of the recording and everything timed on the scene; also
    // stored as the frame store's length.
    int32_t calcLength();
    void setLength(int32_t frames);
    // Frames the scene occupies in a published movie (0: calcLength()).
    int32_t getExportLength(int32_t length);
    // The frame store is longer than 14,400 frames (eight minutes).
    bool isVeryLong() const;

    // --- queries ---
    bool isBlank() const;
    bool hasKeystrokes() const;
    bool hasAudio() const;
    bool hasSound() const;
    bool hasStopMarkAt(int32_t frame) const;
    bool hasPauseBetween(int32_t first, int32_t last) const;
    bool isPlayingOrBuilding() const override { return playing() || m_buildingSwf; }
    // The size of the recording's first frame, or the base scene size for a
    // blank scene.
    void getSceneSize(int& width, int& height) const;

    // --- recorded changes ---
    // Decodes frame-store record index; a null picture and false on failure.
    bool getChangeImage(QImage& picture, int index) const;
    // Writes the current change's picture to a file by its extension.
    Status saveChangeImage(const std::filesystem::path& file) const;
    // Empties the background picture and what the frame store keeps in
    // memory (its decoded picture and its encoder state).
    void releaseImageCache();
    // Drops the export caches and tells the project they are stale.
    void clearExportCache();
    // Frees every key stroke and updates the scene length.
    void clearKeystrokes();
    // Gives the current change the picture of the file (any picture format)
    // and lets the frame store encode the change after it against it; then
    // drops the export cache and the key strokes. An error when the file
    // cannot be read or the frame store fails: the recording is
    // then as before. The project is marked modified in both cases.
    Status replaceChangeImage(const std::filesystem::path& file);
    // Deletes the current change; the change shown at the playhead becomes
    // current. A scene left without recording also loses its zoom areas,
    // view key points and cursor path, its objects are detached from the
    // background and its object undo list is cleared. An error when the
    // frame store fails: nothing changes and the project is not
    // marked modified.
    Status deleteCurrentChange();

    // --- fitting the recording into the movie ---
    // Scale at which the first picture fits the movie (at most 1), given to
    // the scene and every view key point. Nothing for a blank scene.
    void fitRecordingScale();
    // Fits the recording into the movie and places it by alignment (0
    // centre, 1 top left, 2 top, 3 top right, 4 right, 5 bottom right, 6
    // bottom, 7 bottom left, 8 left); objects that do not follow the
    // background and the view key points move with it.
    void fitRecording(int alignment);

    // --- objects at the current frame (slide_geometry.cpp) ---
    // Places the blurs alive at the current frame over the area they cover.
    void updateBlurs();
    // Shows the objects alive at the current frame, or while an event is
    // edited its children alive at the event's playhead and its owner.
    void updateObjectVisibility();

    // --- scene geometry (slide_geometry.cpp); points centred on the scene ---
    // Moves the point shown at `point` under view `from` to where the same
    // scene pixel shows under view `to`.
    void mapPointBetweenViews(const PixelRect& from, const PixelRect& to, TFloatPoint& point) const;
    // Keeps the objects that follow the background and live in the frames
    // firstFrame..lastFrame over the same place of the recording when the
    // view changes from oldView to newView.
    void adjustObjectsToViewRect(const PixelRect& oldView, const PixelRect& newView,
                                 int32_t lastFrame, int32_t firstFrame);
    // A recorded pixel at a frame into object coordinates (centred, through
    // the zoom view in effect there).
    void viewToScenePoint(int32_t frame, int32_t& x, int32_t& y) const;
    void viewToSceneRect(int32_t frame, PixelRect& rect) const;
    // A recorded pixel at a frame to canvas pixels through the scene's 3-D
    // view at that frame.
    void projectPoint(int32_t frame, int32_t& x, int32_t& y) const;

    // --- record and file ---
    // Writes the scene record. With snapshot the record is self-contained
    // for undo: the frame data and character files move to snapshot names
    // (the scene written is the one being removed). An error when the record
    // could not be written whole.
    Status saveToStream(TKStream& stream, bool snapshot);
    // The record as saveToFile writes it, for a copy taken while the scene
    // is edited: nothing on disk changes, so the frame index describes the
    // data file as it stands (dead blocks of edits included).
    Status saveCopyToStream(TKStream& stream);
    // Reads a record into this freshly created scene. An error naming the
    // scene and what failed when the record is damaged; what was read up to
    // that point stays (objects up to the first damaged one).
    Status loadFromStream(TKStream& stream, bool snapshot);
    // The scene file: working folder, number, ".sc".
    std::filesystem::path sceneFilePath() const;
    // Writes the scene file atomically and the character's file, then clears
    // the object undo list.
    Status saveToFile();
    // Reads the scene file when it exists (ok and nothing read when it
    // does not), then the character's file.
    Status loadFromFile();

    // Structural invariants: event state, zoom-area and blur lists pointing
    // into the layers, every object's own links. An error with the reason.
    Status checkConsistency() const;

    // --- TKObjectScene ---
    T3DLayerList& layerList() override { return m_layers; }
    TKBase* adoptObject(std::unique_ptr<TKBase> object) override;
    void deleteObject(TKBase& object) override;
    T3DLayerCanvas* canvas() const override { return m_owner.canvas(); }
    const TKObjectRegistry& objectRegistry() const override { return m_owner.objectRegistry(); }
    const TKContext& context() const override { return m_owner.context(); }
    int movieWidth() const override { return m_owner.movieWidth(); }
    int movieHeight() const override { return m_owner.movieHeight(); }
    std::filesystem::path workingFolder() const override { return m_owner.workingFolder(); }
    int nextSnapshotNumber() override { return m_owner.nextTempNumber(); }
    int objectDurationSeconds() const override { return m_owner.objectDurationSeconds(); }
    TKEditState& editState() const override { return *m_editState; }
    // The editor's state of the scene from now on (not owned; null: the
    // headless answers again). The editor removes it before it goes.
    void setEditState(TKEditState* state);
    // The playhead of the level shown: the event's while one is edited,
    // else the scene's frame.
    int timelinePlayhead() const override;
    void addObjectUndo(TKObjectEdit edit, TKBase& object) override;
    void textEditingChanged(TKBase& object, bool editing) override {
        notify(&TKSlideObserver::textEditingChanged, *this, object, editing);
    }
    std::unique_ptr<TKEventUndo> createEventUndo(TKBase& owner, int event) override;

    // --- time edits (slide_timeline.cpp) ---
    // Recomputes the length of the level shown (the scene, or the event
    // being edited) and tells lengthUpdated, then timedItemsChanged.
    void updateLength();
    // Rows of objects and clips from their overlaps; nothing when skip.
    void arrangeTimelineRows(bool skip);
    // Deletes frames first..last (inclusive) of the current level and closes
    // the gap, marks included; false (nothing changed) for an empty range.
    bool deleteTimeRange(int32_t first, int32_t last);
    // Deletes mark index of the scene (nothing out of range).
    void deleteMark(int index);
    // Drops the recorded pictures of frames first..last of the scene and
    // keeps its timing; the error of a frame store that could not drop them.
    Status eraseTimeRange(int32_t first, int32_t last);
    // Splits the scene at the playhead into a new scene after it; null
    // when the scene is not in a project or the playhead is not inside it.
    TKSlide* splitAtPlayhead();
    // Makes count frames of room at frame at; false for a position outside
    // the scene or a negative count.
    bool insertTime(int32_t at, int32_t count, bool keepCharacter);
    void stretchChangeForCursor(int motion, int32_t& endFrame);
    void stretchChangeForCursorRange(int motion, bool exact, int32_t& endFrame,
                                     int32_t& startFrame);
    // Tells timedItemsEdited, then timedItemsChanged.
    void notifyTimelineChanged();
    // What the scene needs of a balloon's text for recorded marks: the
    // balloon kind lives above the model.
    struct BalloonText {
        std::function<std::string(const TKBase& balloon)> plainText;
        std::function<void(TKBase& balloon, const std::string& plainText)> setPlainText;
        // Makes the balloon saying the text at a scene point from a frame;
        // without it a balloon is centred there and given the text.
        std::function<TKBase*(TKSlide& slide, int32_t x, int32_t y, int32_t frame,
                              const std::string& text)>
            create;
    };
    // A balloon at the recorded click of the mark at the playhead, saying
    // what its text template makes of the click, unless a balloon shown at
    // that frame already says it. Null when nothing was made.
    TKBase* addBalloonAtCurrentMark(const BalloonText& text);
    // After marks were deleted (maxIdBefore the highest id before): Go To
    // Scene actions of the project naming an id that the list would hand
    // out again go to the scene's beginning instead, so that they never
    // jump to a later, unrelated mark.
    void releaseMarkIds(int32_t maxIdBefore);

    // --- scene operations (scene_operations.cpp) ---
    // A copy in the target project, appended to its scenes; null when it
    // could not be made whole (nothing is left behind then).
    TKSlide* duplicate(TKProject& target);
    // Appends the scene's content at the end of target (always true).
    bool appendTo(TKSlide& target);
    // Re-points Go To Scene links of the end action, marks and events.
    void remapSceneReferences(const TKConvertArray& convert);
    // Pastes copies of the sources into the level shown, keeping their
    // distances from the earliest of them, which lands at the playhead; as
    // one undo group. Interactive objects are not pasted inside an event,
    // nor blurs and zoom areas there or onto a blank scene. With
    // moveSources (a cut) the sources then leave their scenes, as one undo
    // group there. Answers the copies made.
    std::vector<TKBase*> pasteObjects(const std::vector<TKBase*>& sources, bool moveSources);
    // Deletes the objects (of this scene) as one undo group of the list in
    // use. False (nothing done) when there is none to delete.
    bool deleteObjects(const std::vector<TKBase*>& objects);

    // --- observers ---
    // The observer hears the scene's facts until it is removed or the scene
    // goes.
    void addObserver(TKSlideObserver& observer) { m_observers.add(observer); }
    void removeObserver(TKSlideObserver& observer) { m_observers.remove(observer); }
    template <class... Params, class... Args>
    void notify(void (TKSlideObserver::*fact)(Params...), Args&&... args) {
        m_observers.notify(m_owner.factCarrier(), fact, std::forward<Args>(args)...);
    }

    // --- a view's data ---
    // What a view keeps with the scene (its canvas binding); freed with the
    // scene, after slideDestroyed was told. The scene never reads it.
    TKSlideViewData* viewData() const { return m_viewData.get(); }
    void setViewData(std::unique_ptr<TKSlideViewData> data) { m_viewData = std::move(data); }

    // --- undo ---
    // The scene's own object undo list.
    TKUndoObjectList& objectUndo() const { return *m_objectUndo; }
    // The list in use: while an event is edited the owner's list of that
    // event, otherwise the scene's own.
    TKUndoObjectList& getUndoList() const;

    // --- TKCursorsHost ---
    void forgetUploadedPointer() override { notify(&TKSlideObserver::pointerImagesChanged, *this); }
    std::filesystem::path cursorWorkFolder() const override { return m_owner.workingFolder(); }
    int cursorSceneNumber() const override { return m_number; }

    // --- TKTransformationScene ---
    PixelRect transformationSceneRect() const override;
    TKViewTransform baseTransform() const override;
    void setBaseTransform(const TKViewTransform& base) override;

private:
    // The scene as named in messages: "scene 3 (Intro)".
    std::string describe() const;
    // The record's writer; compactFrames first drops the dead blocks of the
    // frame store's data file.
    Status writeRecord(TKStream& stream, bool snapshot, bool compactFrames);
    // Reading steps of the record (slide_record.cpp).
    Status readOldAudio(TKStream& s);
    void convertOldBackground(int32_t oldLength);
    void fitOldRecording(uint8_t oldFitMode);
    Status readObjects(TKStream& s, bool snapshot);
    void relinkEventChildren();
    void convertOldEventChildren();
    Status restoreSnapshotFile(const std::string& snapshotName, const std::string& ownName);
    std::string takeSnapshotName();

    TKSlideOwner& m_owner;
    TKLayersCollection m_layers;
    std::string m_name;
    uint16_t m_number = 0;
    uint8_t m_included = 1;
    std::string m_note;
    std::string m_transition = "(none)";
    uint8_t m_transitionOption = 0;
    int32_t m_transitionDuration = 0;
    std::vector<std::unique_ptr<TKSceneClip>> m_audioItems;
    TKClickAction m_endAction;
    std::unique_ptr<TKFMFile> m_frames;
    std::unique_ptr<TKCursors> m_cursors;
    std::unique_ptr<TKTimelineMarks> m_marks;
    int32_t m_currentFrame = 1;
    std::unique_ptr<TKTransformationPoints> m_transformation;
    bool m_viewLocked = false;
    float m_rotationX = 0.0f;
    float m_rotationY = 0.0f;
    float m_rotationZ = 0.0f;
    float m_scale = 1.0f;
    int32_t m_opacity = 255;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    PixelRect m_viewRect;
    bool m_border = false;
    int32_t m_borderWidth = 2;
    uint32_t m_borderColor = 0xFF000000u;
    int32_t m_borderPadding = 0;
    bool m_reflection = false;
    bool m_dropShadow = false;
    std::unique_ptr<TKKeyStrokesCollection> m_keystrokes;
    std::unique_ptr<TKSceneCharacter> m_character;
    QImage m_background;
    QImage m_thumbnail;
    int32_t m_currentChange = 0;
    bool m_buildingSwf = false;
    TKSlideSwfState m_swf;
    bool m_thumbnailDirty = true;
    std::vector<TKBase*> m_zoomAreas;
    std::vector<TKBase*> m_blurs;
    TKEditState* m_editState = &headlessEditState();
    std::unique_ptr<TKUndoObjectList> m_objectUndo;
    TKObserverList<TKSlideObserver> m_observers;
    std::unique_ptr<TKSlideViewData> m_viewData;
};

} // namespace sc
