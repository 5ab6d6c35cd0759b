// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bitmap_layer.h"
#include "model/object_event.h"
#include "model/object_scene.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class FDTSprite;
class TKMovie;
class TKMovieBuildState;
class TKP_Parser;
class TKStream;

// Object kind codes, the first byte of every object record.
enum TKObjectKind : uint8_t {
    kKindBase = 1,
    kKindShape = 2,
    kKindImage = 3,
    kKindBalloon = 4,
    kKindNote = 5,
    kKindText = 6,
    kKindButton = 7,
    kKindClickZone = 8,
    kKindEdit = 9,
    kKindCursorData = 10, // old files only
    kKindAnimation = 11,
    kKindTextAnimation = 12,
    kKindKeyStrokes = 13, // old files only
    kKindFLV = 17,
    kKindZoomArea = 18,
    kKindBlur = 19,
    kKindHotkey = 20,
};

// Display name of a kind ("Balloon"), used for default names; empty for a
// code without one.
const char* objectKindName(uint8_t kind);

constexpr int kTransitionIn = 0;
constexpr int kTransitionOut = 1;

// Name of the side without a transition and of a computed one.
inline constexpr const char* kTransitionNone = "(none)";
inline constexpr const char* kTransitionCustom = "custom";

// One side (IN or OUT) of an object's transitions.
struct TKTransition {
    // "(none)", "custom" or the lower-case name of a transition file.
    std::string name = kTransitionNone;
    uint8_t speed = 0; // 0 short, 1 medium, 2 long
    int32_t duration = 0;
    // Custom motion: 0 none, 1 rightwards, 2 leftwards, 3 upwards, 4 downwards.
    uint8_t direction = 0;
    bool accelerate = true;
    bool faster = false;
    bool fade = true;
    bool spin = false;
    bool blur = false;
    // IN: 0 none, 1 shrink from nine times, 2 grow from nothing; OUT: 0 none,
    // 1 shrink to nothing, 2 grow towards nine times.
    uint8_t scaleMode = 0;
    // The named transition's file, parsed.
    std::shared_ptr<TKP_Parser> parsed;
};

// One entry of an object's per-frame SWF plan.
struct TKFramePlanEntry {
    // What the object's sprites do at the frame.
    enum Action : uint8_t {
        kNothing = 0,
        kPlace = 1,
        kMove = 2, // to x, y
        kRemove = 3,
        kTransitionIn = 4,
        kTransitionOut = 5,
        // A balloon's click-to-continue pause, on a frame that does nothing else.
        kContinuePause = 11,
    };
    uint8_t action = kNothing;
    float x = 0.0f;
    float y = 0.0f;
};

// The base of every object placed on a scene. It is a canvas layer (bounds,
// image, rotation, scale, opacity, editor flags) and adds the kind, number
// and name, the life on the scene's timeline, the IN and OUT transitions, the
// three events of the interactive kinds and the common head of every object
// record. An object belongs to one scene, whose layer list owns it; an event
// child stays in that list and only counts its time on the event's timeline.
class TKBase : public T3DBitmapLayer {
public:
    explicit TKBase(TKObjectScene& scene);
    ~TKBase() override;

    // Creates an object of class T and hands it to the scene's layer list
    // (topmost); answers it.
    template <class T> static T* construct(TKObjectScene& scene) {
        auto object = std::make_unique<T>(scene);
        T* raw = object.get();
        scene.adoptObject(std::move(object));
        return raw;
    }

    // --- virtual operations ---
    // Opens or closes text editing; nothing when already in that state.
    void setEditing(bool value) override;
    void updateContextMenu(TLayerMenu& menu) const override;
    // The layer's commands, then Cut, Copy, Delete and Duplicate; the object
    // may be gone afterwards (Delete).
    void executeMenuCommand(int tag) override;
    T3DLayerList* orderList() const override;
    virtual std::string getCaption() const { return m_name; }
    // Background colour of the separate text editor.
    virtual uint32_t getEditorBackColor() const { return 0; }
    virtual void createPropertyFrame();
    virtual void updateEventPage() {}
    // Writes the object's record, kind byte first. Kinds write the base
    // record first, then their own fields.
    virtual bool saveToStream(TKStream& stream, bool snapshot);
    // Reads the record after the kind byte. False when it is damaged or
    // ends early (loadError() says how); the fields read until then stay.
    virtual bool loadFromStream(TKStream& stream, bool snapshot);
    // A copy on another scene (made through assignFrom); null when the kind
    // cannot be copied.
    virtual TKBase* clone(TKObjectScene& scene) const;
    // Removes the object from its scene and frees it.
    virtual void deleteFromSlide();
    virtual void autoSize(bool initial) { (void)initial; }
    virtual void autoTime() {}

    // --- movie output ---
    // Defines the kind's characters for the movie (as a rule ending with
    // defineBaseSprite) and leaves the character to place in
    // swfCharacterId(); false when there is nothing to place. The screen
    // sprite takes what stays on the screen, the background sprite what
    // moves with the recorded background.
    virtual bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                     FDTSprite& backgroundSprite);
    // Plans every frame of the object's life before a scene is written:
    // its depths from firstDepth, its centre and its place, transition and
    // removal frames.
    virtual void buildFramePlan(TKMovie& movie, uint16_t firstDepth);
    // Writes the object's tags of one frame (index from 0) by its plan.
    virtual void writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                               FDTSprite& backgroundSprite);
    // The placement of frame n of the side's named transition file: only
    // the outputs the file gives are written. Absolute: the file's turn and
    // scale as they are; relative: added to the object's turn and
    // multiplied into scale.
    virtual void getNamedTransitionTransform(int side, int n, bool absolute, float& scale,
                                             int32_t& rotation, int32_t& alpha, float& dy,
                                             float& dx);
    // The transition transform at the playhead while the scene plays or is
    // written into a movie.
    void getFrameTransform(float& dx, float& dy, float& scale, int32_t& rotationZ,
                           int32_t& opacity) override;

    // --- operations ---
    // 1 + the highest number among the scene's other objects of this kind.
    uint16_t assignNextNumber();
    // The kind's display name, a blank and the number ("Balloon 3").
    void assignDefaultName();
    // Starts at max(frame, 1) and lasts the default duration plus both
    // transitions.
    void setStartWithDefaultDuration(int32_t frame);
    void setStartFrame(int32_t frame) { m_startFrame = frame; }
    int32_t getStartFrame() const { return m_startFrame; }
    void offsetFrames(int32_t delta);
    int getLayerIndex() const;
    void refresh() { render(); }
    // Copies the base properties of source onto this new copy.
    void assignFrom(const TKBase& source);
    // Side kTransitionIn or kTransitionOut. A named transition takes effect
    // only when its file parses; "custom" goes to setCustomTransition.
    void setTransition(int side, const std::string& name, uint8_t speed, int32_t duration);
    void setCustomTransition(int side, uint8_t speed);
    // The transform of both transitions at a frame; writes only what a
    // transition changes there.
    void getTransitionTransform(int frame, bool absolute, float& dx, float& dy, int32_t& alpha,
                                int32_t& rotation, float& scale);

    // --- movie output helpers ---
    // Wraps swfCharacterId() in the sprite bound to "scbase" that carries
    // getSwfLabel(sx, sy), and that in a plain sprite, which becomes
    // swfCharacterId(). sx and sy are the scale factors of the kind's
    // drawing. False (nothing defined) without a character.
    bool defineBaseSprite(TKMovie& movie, double sx, double sy);
    // "t,rx,ry,rz,sx,sy,": whether the wrapper turns or scales, its turns
    // (degrees, clockwise) and scales (millionths).
    std::string getSwfLabel(double sx, double sy) const;
    // Writes event e (1..3) into the two sprites the kind made for it: the
    // label of its action, its effect movie and its children and clips frame
    // by frame.
    void defineEventSwf(TKMovie& movie, FDTSprite& screenSprite, FDTSprite& backgroundSprite,
                        int e);

    // --- events (e is 1..3; other numbers do nothing) ---
    void addEventObject(TKBase* child, int e);
    void removeEventObject(TKBase* child, int e);
    void setEventEffect(const std::string& name, int e);
    void setEventEffectLoop(uint8_t loop, int e);
    void setEventAction(const TKClickAction& action, int e);
    void setEventPlayhead(int32_t frame, int e);
    int32_t getEventPlayhead(int e) const;
    void setEventScroll(int32_t horizontal, int32_t vertical, int e);
    void setEventLength(int32_t frames, int e);
    // Grows the length to every child's and clip's end; answers it.
    int32_t fitEventLength(int e);
    void copyEventTo(TKBase& target, int e) const;
    // Deletes the children (last first) and the clips' sound files.
    void deleteEventContents(int e);
    void remapSceneLinks(const TKConvertArray& convert);
    bool saveEventToStream(int e, TKStream& stream, bool snapshot);
    bool loadEventFromStream(int e, TKStream& stream, bool snapshot);
    // Adds the children named by the last loaded event records, found among
    // the scene's objects by kind and number; unmatched names are dropped.
    void resolveEventChildRefs();

    // Structural invariants (event links, list membership); false with the
    // reason in why when one is broken.
    bool checkConsistency(std::string* why = nullptr) const;

    // --- fields ---
    TKObjectScene& scene() const { return m_scene; }
    // Identity that tells the object apart from every other object of the
    // process, for undo snapshots. Never reused.
    int32_t id() const { return m_id; }
    uint8_t kind() const { return m_kind; }
    uint16_t number() const { return m_number; }
    void setNumber(uint16_t n) { m_number = n; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    int32_t startFrame() const { return m_startFrame; }
    int32_t endFrame() const { return m_endFrame; }
    void setEndFrame(int32_t frame) { m_endFrame = frame; }
    int32_t timelineRow() const { return m_timelineRow; }
    void setTimelineRow(int32_t row) { m_timelineRow = row; }
    const TKTransition& transition(int side) const { return side == kTransitionOut ? m_out : m_in; }
    TKTransition& transition(int side) { return side == kTransitionOut ? m_out : m_in; }
    const std::string& captionCache() const { return m_captionCache; }
    void setCaptionCache(std::string text) { m_captionCache = std::move(text); }
    uint8_t hasTransitions() const { return m_hasTransitions; }
    uint8_t hasEvents() const { return m_hasEvents; }
    uint16_t depthCount() const { return m_depthCount; }
    uint16_t swfCharacterId() const { return m_swfCharacterId; }
    void setSwfCharacterId(uint16_t id) { m_swfCharacterId = id; }
    uint16_t swfDepth() const { return m_swfDepth; }
    std::vector<TKFramePlanEntry>& framePlan() { return m_framePlan; }
    const std::vector<TKFramePlanEntry>& framePlan() const { return m_framePlan; }
    int32_t swfCenterX() const { return m_swfCenterX; }
    int32_t swfCenterY() const { return m_swfCenterY; }
    float swfWidth() const { return m_swfWidth; }
    float swfHeight() const { return m_swfHeight; }
    int32_t inDefineState() const { return m_inDefineState; }
    // The movie build in progress of the object's scene (null when none).
    TKMovieBuildState* movieBuild() const;
    TKBase* eventOwner() const { return m_eventOwner; }
    uint8_t eventNumber() const { return m_eventNumber; }
    // Event 1..3.
    const TKEvent& event(int e) const { return m_events[size_t(e - 1)]; }
    TKEvent& event(int e) { return m_events[size_t(e - 1)]; }
    TKEventUndo* eventUndo(int e) const { return m_eventUndo[size_t(e - 1)].get(); }
    const std::vector<TKEventChildRef>& eventChildRefs(int e) const {
        return m_eventChildRefs[size_t(e - 1)];
    }
    const std::vector<TKSnapshotChild>& snapshotChildren(int e) const {
        return m_snapshotChildren[size_t(e - 1)];
    }
    uint8_t eventAudioFirst() const { return m_eventAudioFirst; }
    const std::string& loadError() const { return m_loadError; }

protected:
    // Kinds set their code, and the interactive ones the events flag, in
    // their constructors.
    void setKind(uint8_t kind) { m_kind = kind; }
    void setHasEvents(uint8_t v) { m_hasEvents = v; }
    void setHasTransitions(uint8_t v) { m_hasTransitions = v; }
    void setDepthCount(uint16_t v) { m_depthCount = v; }
    // Records why loading stopped and answers false.
    bool loadFailed(std::string why);

    TKObjectScene& m_scene;
    int32_t m_id;
    uint8_t m_kind = kKindBase;
    uint16_t m_number = 1;
    std::string m_name;
    int32_t m_startFrame = 0;
    int32_t m_endFrame = 0;
    int32_t m_timelineRow = 1;
    TKTransition m_in;
    TKTransition m_out;
    std::string m_captionCache;
    uint8_t m_hasTransitions = 1;
    uint16_t m_depthCount = 1;
    uint16_t m_swfCharacterId = 0;
    uint16_t m_swfDepth = 0;
    std::vector<TKFramePlanEntry> m_framePlan;
    int32_t m_inDefineState = 0;
    TKBase* m_eventOwner = nullptr;
    uint8_t m_eventNumber = 0;
    std::array<TKEvent, kEventCount> m_events;
    std::array<std::unique_ptr<TKEventUndo>, kEventCount> m_eventUndo;
    uint8_t m_eventAudioFirst = 0;
    std::array<std::vector<TKEventChildRef>, kEventCount> m_eventChildRefs;
    std::array<std::vector<TKSnapshotChild>, kEventCount> m_snapshotChildren;
    uint8_t m_hasEvents = 0;
    int32_t m_swfCenterX = 0;
    int32_t m_swfCenterY = 0;
    float m_swfWidth = 0.0f;
    float m_swfHeight = 0.0f;
    std::string m_loadError;

private:
    // The end frame grows so both transitions fit.
    void fitEndToTransitions();
    bool readTransitionSide(int side, TKStream& stream, int version);
    void writeTransitionSide(int side, TKStream& stream) const;
    // Drops this object from its owner's event and its children's links.
    void unlinkEvents();
};

} // namespace sc
