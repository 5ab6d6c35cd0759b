// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_base.h"

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "flash/swf_parser.h"
#include "model/media_name.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace sc {

namespace {

// Holds the shared part of an object placed on a scene: its number and name, its life in frames,
// its two transitions, its event links and the common head of its saved record. The scene is
// reached by reference for layers, movie size, playhead and folders. Copying and loading both pass
// their transitions through setTransition, which looks up the file and may push the end frame
// later, so the start and end must be set before it. Loading reads fields in the order saving
// writes them. Deleting ends with the object freed, so menu commands go on through a local scene
// reference.
std::atomic<int32_t> g_nextObjectId{1};

// Version from which records keep frames in 32 bits, centre-relative bounds,
// the custom transition parameters and the layer transform.
constexpr int kVersionFullRecord = 80;
// Version from which records keep the timeline row and two layer flags.
constexpr int kVersionTimelineRow = 60;

// Rounds to a whole number and clamps it to 16 bits, so 40000 becomes 32767 and -40000 becomes
// -32768. The clamp comes before the cast because converting an out-of-range float to an integer
// is undefined.
int16_t storedCoordinate(float v) {
    const float r = std::nearbyint(v);
    // Written as a negated comparison so that NaN, which fails every ordering test, also lands
    // here and is stored as the minimum.
    if (!(r >= float(std::numeric_limits<int16_t>::min())))
        return std::numeric_limits<int16_t>::min();
    if (r > float(std::numeric_limits<int16_t>::max()))
        return std::numeric_limits<int16_t>::max();
    return int16_t(r);
}

// Gives the word that setTransition puts into a transition's file name. A speed above 2 gives an
// empty word.
const char* speedWord(uint8_t speed) {
    switch (speed) {
    case 0:
        return "short";
    case 1:
        return "medium";
    case 2:
        return "long";
    default:
        return "";
    }
}

} // namespace

// A kind without a case here, kKindBase among them, gives an empty string, never null, and
// assignDefaultName tests for that.
const char* objectKindName(uint8_t kind) {
    switch (kind) {
    case kKindShape:
        return "Shape";
    case kKindImage:
        return "Image";
    case kKindBalloon:
        return "Balloon";
    case kKindNote:
        return "Note";
    case kKindText:
        return "Text";
    case kKindButton:
        return "Button";
    case kKindClickZone:
        return "Click Zone";
    case kKindEdit:
        return "Edit Zone";
    case kKindCursorData:
        return "Cursor";
    case kKindAnimation:
        return "Animation";
    case kKindTextAnimation:
        return "Animated Text";
    case kKindKeyStrokes:
        return "Keystroke";
    case kKindFLV:
        return "Flash Video";
    case kKindZoomArea:
        return "Zoom Area";
    case kKindBlur:
        return "Blur";
    case kKindHotkey:
        return "Hotkey";
    default:
        return "";
    }
}

// The id comes from an atomic counter, so objects built on different threads still get different
// ids. It is not part of the saved record: a loaded object has a new one.
TKBase::TKBase(TKObjectScene& scene)
    : T3DBitmapLayer(scene.canvas()), m_scene(scene), m_id(g_nextObjectId.fetch_add(1)) {
    m_in.direction = 2;
    m_out.direction = 1;
    m_events[kEventFailure - 1].action.value = 1;
    // The scene receives this object while only its base part exists, so a virtual call made from
    // createEventUndo would reach TKBase's version and not the kind's. Events count from 1, the
    // array from 0.
    for (int e = 1; e <= kEventCount; ++e)
        m_eventUndo[size_t(e - 1)] = scene.createEventUndo(*this, e);
    m_shownInEditor = true;
    m_locked = false;
    m_image = newBitmap(16, 16);
}

TKBase::~TKBase() {
    // Links are cut first, so that no owner's child list and no child's owner pointer still refers
    // to this object once it is gone.
    unlinkEvents();
    m_scene.editState().objectGoing(*this);
}

// Works in both directions: as a child, the object leaves its owner's list; as an owner, it
// releases its children, which stay alive without an owner. Calling it again does no harm, as the
// links are then empty.
void TKBase::unlinkEvents() {
    // The range is tested because event() indexes its array with the number less one and does no
    // check of its own.
    if (m_eventOwner && m_eventNumber >= 1 && m_eventNumber <= kEventCount) {
        auto& siblings = m_eventOwner->event(m_eventNumber).children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_eventOwner = nullptr;
    m_eventNumber = 0;
    for (TKEvent& ev : m_events) {
        for (TKBase* child : ev.children)
            if (child && child->m_eventOwner == this) {
                // Owner and number are cleared together: checkConsistency rejects a number without
                // an owner.
                child->m_eventOwner = nullptr;
                child->m_eventNumber = 0;
            }
        ev.children.clear();
    }
    for (auto& list : m_snapshotChildren)
        list.clear();
}

bool TKBase::loadFailed(std::string why) {
    m_loadError = std::move(why);
    return false;
}

// ---- Numbers, names and times ---------------------------------------------------

uint16_t TKBase::assignNextNumber() {
    // Numbers count per kind and gaps are not refilled: with balloons 1, 2 and 5 on the scene, the
    // next one is 6. The object itself is skipped, so its old number has no influence.
    uint16_t highest = 0;
    const T3DLayerList& list = m_scene.layerList();
    for (int i = 0; i < list.layerCount(); ++i) {
        const auto* other = dynamic_cast<const TKBase*>(list.layerAt(i));
        if (other && other != this && other->m_kind == m_kind)
            highest = std::max(highest, other->m_number);
    }
    m_number = uint16_t(highest + 1);
    return m_number;
}

// Uses the current number, so assignNextNumber must run first. A kind without a display name keeps
// the name it has and gets the number appended.
void TKBase::assignDefaultName() {
    const std::string kindName = objectKindName(m_kind);
    const std::string number = std::to_string(m_number);
    if (kindName.empty())
        m_name += " " + number;
    else
        m_name = kindName + " " + number;
}

void TKBase::setStartWithDefaultDuration(int32_t frame) {
    // Timeline frames start at 1, so a playhead at 0 or below is raised.
    m_startFrame = std::max(frame, 1);
    // Thirty frames make a second, and the end frame is itself part of the life, hence the minus
    // one. Starting at frame 1 with 5 seconds and two 10-frame transitions gives 1 + 150 - 1 + 20
    // = 170.
    m_endFrame =
        m_startFrame + m_scene.objectDurationSeconds() * 30 - 1 + m_in.duration + m_out.duration;
}

void TKBase::offsetFrames(int32_t delta) {
    m_startFrame += delta;
    m_endFrame += delta;
}

int TKBase::getLayerIndex() const {
    return m_scene.layerList().indexOfLayer(this);
}

T3DLayerList* TKBase::orderList() const {
    return &m_scene.layerList();
}

// ---- Transitions ------------------------------------------------------------------

void TKBase::fitEndToTransitions() {
    // Frames and durations come from files: the sums must not overflow.
    const int64_t both = int64_t(m_in.duration) + m_out.duration;
    // The end only ever moves later. With start 100, end 110 and two transitions of 20 frames, the
    // span of 10 is less than 40, so the end becomes 140.
    if (int64_t(m_endFrame) - m_startFrame < both)
        m_endFrame = int32_t(std::min<int64_t>(int64_t(m_startFrame) + both, INT32_MAX));
}

// Turns a name and speed into a parsed file, or into no transition. Letter case is ignored. The
// duration given here counts only for a newly loaded file: "custom" derives its own from the
// speed, and a repeated name and speed keep the present one.
void TKBase::setTransition(int side, const std::string& name, uint8_t speed, int32_t duration) {
    const std::string lower = lowerAscii(name);
    if (lower == kTransitionCustom) {
        setCustomTransition(side, speed);
        return;
    }
    TKTransition& t = transition(side);
    // The same name and speed again skip the lookup and keep the parsed file. readTransitionSide
    // puts in a dummy name to get past this test.
    if (lower != t.name || speed != t.speed) {
        t.parsed.reset();
        // The side is reset before the lookup, so a missing folder, a missing file or a failed
        // parse leaves "(none)" with no duration, not a name without its file.
        t.name = kTransitionNone;
        t.speed = 0;
        t.duration = 0;
        if (lower != kTransitionNone) {
            const std::string& folder = side == kTransitionOut
                                            ? m_scene.context().folders().objectTransitionsOutFolder
                                            : m_scene.context().folders().objectTransitionsInFolder;
            // The name "Fade" at speed 1 looks for "fade medium.kvb" in the folder of its side.
            const std::string fileName = lower + " " + speedWord(speed) + ".kvb";
            const auto path = folder.empty() ? std::nullopt : resolveMediaName(folder, fileName);
            // With an error code, is_regular_file reports a file system problem as false instead
            // of throwing.
            std::error_code ec;
            if (path && std::filesystem::is_regular_file(*path, ec)) {
                auto parser = std::make_shared<TKP_Parser>();
                if (parser->loadFromFile(*path, TKP_Form::TagFile)) {
                    t.parsed = std::move(parser);
                    t.name = lower;
                    t.speed = speed;
                    t.duration = duration;
                }
            }
        }
    }
    fitEndToTransitions();
}

void TKBase::setCustomTransition(int side, uint8_t speed) {
    TKTransition& t = transition(side);
    // Speeds 0, 1 and 2 last 10, 20 and 30 frames; another speed lasts 10 but is stored as given.
    // Direction, fade and the other motion settings are left alone, so callers that restore them
    // do so after this call.
    t.duration = speed == 1 ? 20 : speed == 2 ? 30 : 10;
    t.parsed.reset();
    t.name = kTransitionCustom;
    t.speed = speed;
    fitEndToTransitions();
}

// ---- Copies and deletion ------------------------------------------------------------

TKBase* TKBase::clone(TKObjectScene& scene) const {
    (void)scene;
    // Kinds that can be copied override this. Callers must handle null, as the Duplicate command
    // does.
    return nullptr;
}

// Behaves in two ways. Pasted scenes keep names, places and start frames as they were; a copy made
// in the editor gets a new number and name, a free place and a start at the playhead.
void TKBase::assignFrom(const TKBase& source) {
    const UCommon& common = m_scene.context().folders();
    const bool pasting = common.pastingScenes;

    // Merging pasted scenes still takes a fresh number, but the name below stays the source's,
    // since that depends on pasting alone.
    if (!pasting || common.mergingScenes)
        assignNextNumber();
    else
        m_number = source.m_number;
    if (pasting)
        m_name = source.m_name;
    else
        assignDefaultName();

    m_visible = source.m_visible;

    TFloatRect rect = source.m_bounds;
    if (!pasting) {
        const T3DLayerList& list = m_scene.layerList();
        const int shownEvent = m_scene.eventKind();
        // Shifts the copy by 10 each way until no object of the event being shown has the same top
        // left corner. The scan starts over after each shift, because an object already passed may
        // sit at the new place. With others at (40, 40) and (50, 50), a copy of the first ends at
        // (60, 60).
        for (bool moved = true; moved;) {
            moved = false;
            for (int i = 0; i < list.layerCount(); ++i) {
                const auto* other = dynamic_cast<const TKBase*>(list.layerAt(i));
                if (other && other != this && other->m_eventNumber == shownEvent &&
                    other->m_bounds.left == rect.left && other->m_bounds.top == rect.top) {
                    rect = rect.moved(10.0f, 10.0f);
                    moved = true;
                    break;
                }
            }
        }
        if (rect.left >= float(m_scene.movieWidth() + 10) ||
            rect.top >= float(m_scene.movieHeight() + 10))
            rect = rect.moved(-rect.left, -rect.top);
    }
    setBounds(rect);

    if (pasting)
        m_startFrame = source.m_startFrame;
    else
        setStartWithDefaultDuration(m_scene.timelinePlayhead());
    // Keeps the source's length and replaces the default end set just above. A source on frames 31
    // to 90 copied at playhead 100 runs from 100 to 159.
    m_endFrame = source.m_endFrame + (m_startFrame - source.m_startFrame);

    for (int side : {kTransitionIn, kTransitionOut}) {
        const TKTransition& from = source.transition(side);
        // The file is parsed anew for the copy, from the folders of the copy's scene. This follows
        // the frame assignments because it may extend the end frame.
        setTransition(side, from.name, from.speed, from.duration);
        // setTransition does not carry the motion settings over, so for a custom transition they
        // are copied one by one afterwards.
        if (from.name == kTransitionCustom) {
            TKTransition& to = transition(side);
            to.direction = from.direction;
            to.accelerate = from.accelerate;
            to.faster = from.faster;
            to.fade = from.fade;
            to.spin = from.spin;
            to.blur = from.blur;
            to.scaleMode = from.scaleMode;
        }
    }

    m_timelineRow = source.m_timelineRow;
    m_shownInEditor = source.m_shownInEditor;
    m_locked = source.m_locked;
    m_attached = source.m_attached;
    m_scale = source.m_scale;
    m_rotationX = source.m_rotationX;
    m_rotationY = source.m_rotationY;
    m_rotationZ = source.m_rotationZ;

    // Within one scene the selection moves from source to copy, which is why the const source is
    // changed. On another scene the source stays selected.
    if (source.m_selected) {
        m_selected = true;
        if (&source.m_scene == &m_scene)
            const_cast<TKBase&>(source).m_selected = false;
    }
}

void TKBase::deleteFromSlide() {
    TKObjectScene& scene = m_scene;
    // The scene must let go of its pointers to this object before deleteObject frees it. If its
    // event was being shown, the view returns to event kind 0, the scene itself.
    if (scene.eventOwner() == this) {
        scene.setEventOwner(nullptr);
        scene.setEventKind(0);
    }
    if (scene.currentObject() == this)
        scene.selectObject(nullptr);
    scene.deleteObject(*this);
}

// ---- Editing and the object menu -------------------------------------------------------

void TKBase::setEditing(bool value) {
    if (value == m_editing)
        return;
    // The flag changes before the scene is told, so a nested call with the same value returns at
    // once.
    m_editing = value;
    m_scene.textEditingChanged(*this, value);
    m_scene.repaintCanvas();
}

void TKBase::createPropertyFrame() {
    m_scene.createPropertyFrame(*this);
}

void TKBase::updateContextMenu(TLayerMenu& menu) const {
    T3DBitmapLayer::updateContextMenu(menu);
    // While an event is shown, objects that can have events themselves may be neither deleted nor
    // duplicated. The layer's own menu update runs first so that this decision stands.
    const bool blocked = m_hasEvents && m_scene.eventKind() != 0;
    menu[kMenuDelete].enabled = !blocked;
    menu[kMenuDuplicate].enabled = !blocked;
}

void TKBase::executeMenuCommand(int tag) {
    T3DBitmapLayer::executeMenuCommand(tag);
    // Delete frees this object: keep what is needed afterwards.
    TKObjectScene& scene = m_scene;
    switch (tag) {
    case kMenuCut:
    case kMenuCopy:
        scene.editState().putOnClipboard({this}, tag == kMenuCut);
        break;
    case kMenuDelete: {
        // Recorded first, while the object still exists to be captured.
        scene.addObjectUndo(TKObjectEdit::Delete, *this);
        if (scene.eventKind() != 0) {
            // The owner is fetched before the deletion and selected after it, so the event being
            // edited stays in view.
            TKBase* owner = scene.eventOwner();
            if (owner)
                owner->removeEventObject(this, scene.eventKind());
            deleteFromSlide();
            scene.selectObject(owner);
        } else {
            deleteFromSlide();
            scene.selectObject(nullptr);
        }
        scene.objectsEdited(TKObjectEdit::Delete);
        break;
    }
    case kMenuDuplicate: {
        const int shownEvent = scene.eventKind();
        TKBase* copy = shownEvent != 0 && m_hasEvents ? nullptr : clone(scene);
        if (copy) {
            // The undo entry names the copy, not the source, so it can only be made once the copy
            // exists.
            scene.addObjectUndo(TKObjectEdit::Duplicate, *copy);
            if (shownEvent != 0) {
                if (TKBase* owner = scene.eventOwner())
                    owner->addEventObject(copy, shownEvent);
                // assignFrom may have placed the copy at the scene's playhead. Inside an event,
                // time counts on the event's own timeline, so the source's frames are put back.
                copy->m_startFrame = m_startFrame;
                copy->m_endFrame = m_endFrame;
            }
        }
        scene.objectsEdited(TKObjectEdit::Duplicate);
        break;
    }
    default:
        break;
    }
    // Must use the local reference: after Delete, m_scene would be read from freed memory.
    scene.repaintCanvas();
}

// ---- Record -------------------------------------------------------------------------

void TKBase::writeTransitionSide(int side, TKStream& stream) const {
    const TKTransition& t = transition(side);
    stream.writeString(t.name);
    stream.writeByte(t.speed);
    stream.writeWord(uint16_t(t.duration));
    stream.writeByte(t.direction);
    stream.writeBoolean(t.accelerate);
    stream.writeBoolean(t.faster);
    stream.writeBoolean(t.fade);
    stream.writeBoolean(t.spin);
    stream.writeBoolean(t.blur);
    stream.writeByte(t.scaleMode);
}

bool TKBase::saveToStream(TKStream& stream, bool snapshot) {
    (void)snapshot;
    // The kind byte must be consumed before loadFromStream is called, as that starts at the
    // number. Kinds append their own fields after this head, so a change of order or width here
    // shifts everything behind it.
    stream.writeByte(m_kind);
    stream.writeWord(m_number);
    stream.writeString(m_name);
    stream.writeBoolean(m_visible);
    stream.writeBoolean(m_selected);
    stream.writeSmallInt(storedCoordinate(m_bounds.left));
    stream.writeSmallInt(storedCoordinate(m_bounds.top));
    stream.writeSmallInt(storedCoordinate(m_bounds.right));
    stream.writeSmallInt(storedCoordinate(m_bounds.bottom));
    stream.writeInteger(m_startFrame);
    stream.writeInteger(m_endFrame);
    writeTransitionSide(kTransitionIn, stream);
    writeTransitionSide(kTransitionOut, stream);
    stream.writeInteger(m_timelineRow);
    stream.writeBoolean(m_shownInEditor);
    stream.writeBoolean(m_locked);
    stream.writeBoolean(m_attached);
    stream.writeReal(m_scale);
    stream.writeInteger(m_rotationX);
    stream.writeInteger(m_rotationY);
    stream.writeInteger(m_rotationZ);
    return true;
}

bool TKBase::readTransitionSide(int side, TKStream& stream, int version) {
    const std::string name = stream.readString();
    const uint8_t speed = stream.readByte();
    const uint16_t duration = stream.readWord();
    // Checked before setTransition, so values from a truncated record never start a file lookup.
    if (stream.failed())
        return false;
    // A name that matches no real one makes setTransition look the file up even when the side
    // already has the same name and speed. If the file is not found, the side loads as "(none)"
    // and reading goes on.
    transition(side).name = "-force-";
    setTransition(side, name, speed, duration);
    if (version < kVersionFullRecord)
        return true;

    // Read into locals and assigned only after the check, so a record that breaks off here leaves
    // the motion settings unchanged.
    const uint8_t direction = stream.readByte();
    const bool accelerate = stream.readBoolean();
    const bool faster = stream.readBoolean();
    const bool fade = stream.readBoolean();
    const bool spin = stream.readBoolean();
    const bool blur = stream.readBoolean();
    const uint8_t scaleMode = stream.readByte();
    if (stream.failed())
        return false;
    TKTransition& t = transition(side);
    t.direction = direction;
    t.accelerate = accelerate;
    t.faster = faster;
    t.fade = fade;
    t.spin = spin;
    t.blur = blur;
    t.scaleMode = scaleMode;
    return true;
}

bool TKBase::loadFromStream(TKStream& stream, bool snapshot) {
    (void)snapshot;
    m_loadError.clear();
    const char* const kTruncated = "the record ends early";
    if (stream.failed())
        return loadFailed(kTruncated);
    // Three layouts are told apart: below 60, from 60 to 79, and from 80. Each group of fields is
    // read, checked for stream failure and only then assigned.
    const int version = stream.getVersion();

    const uint16_t number = stream.readWord();
    std::string name = stream.readString();
    if (stream.failed())
        return loadFailed(kTruncated);
    m_number = number;
    m_name = std::move(name);

    const bool visible = stream.readBoolean();
    stream.readBoolean(); // selected: an object always loads unselected
    TFloatRect rect;
    rect.left = stream.readSmallInt();
    rect.top = stream.readSmallInt();
    rect.right = stream.readSmallInt();
    rect.bottom = stream.readSmallInt();
    int32_t start = 0, end = 0;
    if (version >= kVersionFullRecord) {
        start = stream.readInteger();
        end = stream.readInteger();
    } else {
        // Older records hold three 16-bit words here. The middle one is read only to keep the
        // position right.
        start = stream.readWord();
        stream.readWord();
        end = stream.readWord();
    }
    if (stream.failed())
        return loadFailed(kTruncated);
    m_visible = visible;
    m_selected = false;
    // Older bounds count from the movie's corner, newer ones from its centre. In a 640 by 480
    // movie, an old left and top of 320 and 240 become 0 and 0. The scene's movie size must
    // therefore be set before its objects load.
    if (version < kVersionFullRecord)
        rect =
            rect.moved(-float(m_scene.movieWidth()) / 2.0f, -float(m_scene.movieHeight()) / 2.0f);
    setBounds(rect);
    // Set before the transitions are read, because those may extend the end frame to fit; assigned
    // later, the stored end would undo that.
    m_startFrame = start;
    m_endFrame = end;

    if (!readTransitionSide(kTransitionIn, stream, version) ||
        !readTransitionSide(kTransitionOut, stream, version))
        return loadFailed(kTruncated);

    // Records below this version keep the row and flags the object already has; for a new object
    // these are row 1, shown and unlocked.
    if (version >= kVersionTimelineRow) {
        const int32_t row = stream.readInteger();
        const bool shown = stream.readBoolean();
        const bool locked = stream.readBoolean();
        if (stream.failed())
            return loadFailed(kTruncated);
        m_timelineRow = row;
        m_shownInEditor = shown;
        m_locked = locked;
    }
    if (version >= kVersionFullRecord) {
        const bool attached = stream.readBoolean();
        const float scale = stream.readReal();
        const int32_t rx = stream.readInteger();
        const int32_t ry = stream.readInteger();
        const int32_t rz = stream.readInteger();
        if (stream.failed())
            return loadFailed(kTruncated);
        m_attached = attached;
        m_scale = scale;
        m_rotationX = rx;
        m_rotationY = ry;
        m_rotationZ = rz;
    }
    return true;
}

// ---- Consistency ---------------------------------------------------------------------------

bool TKBase::checkConsistency(std::string* why) const {
    // Puts the caption before the reason. A null why is allowed when only the answer matters.
    auto fail = [&](std::string text) {
        if (why)
            *why = getCaption() + ": " + text;
        return false;
    };
    const T3DLayerList& list = m_scene.layerList();
    if (list.indexOfLayer(this) < 0)
        return fail("not in its scene's layer list");
    if (m_eventOwner) {
        // Tested before event() below uses the number as an index.
        if (m_eventNumber < 1 || m_eventNumber > kEventCount)
            return fail("event child without an event number");
        const auto& siblings = m_eventOwner->event(m_eventNumber).children;
        // Exactly one entry is allowed: none means the owner has lost its child, two would make it
        // appear twice in the owner's event.
        if (std::count(siblings.begin(), siblings.end(), this) != 1)
            return fail("not listed once by its owner's event");
        if (&m_eventOwner->m_scene != &m_scene)
            return fail("event owner on another scene");
    } else if (m_eventNumber != 0) {
        return fail("event number without an owner");
    }
    for (int e = 1; e <= kEventCount; ++e) {
        const TKEvent& ev = event(e);
        if (!ev.length)
            return fail("event without a length store");
        for (const TKBase* child : ev.children) {
            // The link must hold from both ends: the child has to name this object and this same
            // event number.
            if (!child || child->m_eventOwner != this || child->m_eventNumber != e)
                return fail("event child does not name this object as its owner");
            if (list.indexOfLayer(child) < 0)
                return fail("event child not in the scene's layer list");
        }
    }
    return true;
}

} // namespace sc
