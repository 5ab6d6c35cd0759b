// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/slide.h"

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/program_context.h"
#include "common/text_utils.h"
#include "model/audio_clip.h"
#include "model/key_strokes_collection.h"
#include "model/object_base.h"
#include "model/object_speech.h"
#include "model/object_undo_list.h"
#include "model/timeline_marks.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sc {

namespace {

// Holds together the parts of one scene (frame store, objects, cursor path, marks, view key
// points, key strokes, clips) and answers questions that span several of them. The layers own the
// objects, while the zoom-area and blur lists hold bare pointers into them, so removing an object
// has to clean up both. Length runs through the frame store: calcLength() gathers the latest frame
// of the timed parts and writes it back there. Edits of the recording change the frame store
// first, and only on success drop the export caches and key strokes derived from it and tell the
// observers. The fitting code recomputes the base view, then carries objects and view key points
// along.
TKSceneCharacterFactory& characterFactory() {
    // Built on first use, so a factory can be registered during static initialisation of another
    // source file without depending on the order in which files are initialised.
    static TKSceneCharacterFactory factory;
    return factory;
}

// Frames beyond which a scene counts as very long (eight minutes).
constexpr int32_t kVeryLongFrames = 14400;

// The kind only narrows the candidates: callers still cast to TKSpeechObject and check the result
// before asking for speech.
bool isSpeakingKind(uint8_t kind) {
    return kind == kKindBalloon || kind == kKindNote || kind == kKindText;
}

} // namespace

std::string sceneFileName(int sceneNumber) {
    return std::to_string(sceneNumber) + ".sc";
}

// Only scenes constructed afterwards use the new factory; the constructor calls it once, and
// existing scenes keep the character they have, or none.
void setSceneCharacterFactory(TKSceneCharacterFactory factory) {
    characterFactory() = std::move(factory);
}

TKSlide::TKSlide(TKSlideOwner& owner)
    : m_owner(owner), m_frames(std::make_unique<TKFMFile>()),
      m_cursors(std::make_unique<TKCursors>()), m_marks(std::make_unique<TKTimelineMarks>()),
      m_transformation(std::make_unique<TKTransformationPoints>(this)),
      m_keystrokes(std::make_unique<TKKeyStrokesCollection>()) {
    // A new scene starts with an empty stretch of time: at a frame rate of 30 and a duration of 3
    // seconds the length is 90 frames.
    m_frames->setLength(int(owner.context().folders().frameRate) * owner.sceneDurationSeconds());
    m_cursors->setHost(this);
    m_viewRect = PixelRect{0, 0, owner.baseSceneWidth(), owner.baseSceneHeight()};
    // Without a factory m_character stays null, so users of it test the pointer first. The factory
    // receives a scene that is still being constructed: its object undo list does not exist until
    // the next statement, so the factory must not ask for it.
    if (characterFactory())
        m_character = characterFactory()(*this);
    // Event 0 with no owner marks the scene's own list; createEventUndo() passes a real event and
    // its owner instead.
    m_objectUndo = std::make_unique<TKUndoObjectList>(*this, 0, nullptr);
}

int TKSlide::timelinePlayhead() const {
    const int32_t frame =
        isEditingEvent() ? eventOwner()->getEventPlayhead(eventKind()) : m_currentFrame;
    // Frames count from 1, so a playhead of 0 or below is answered as frame 1.
    return std::max(frame, 1);
}

void TKSlide::setEditState(TKEditState* state) {
    // The pointer is never left null, because editState() dereferences it without a test.
    m_editState = state ? state : &headlessEditState();
}

TKSlide::~TKSlide() {
    // The objects freed below tell nobody: the editor forgets the scene as
    // a whole when it hears it goes.
    m_editState = &headlessEditState();
    // Told while every part still exists, so an observer can still read the scene it is about to
    // forget.
    notify(&TKSlideObserver::slideDestroyed, *this);
    // Emptied before the parts are freed, so nothing that goes below can reach an observer with a
    // half-destroyed scene.
    m_observers.clear();
    m_audioItems.clear();
    m_frames.reset();
    m_cursors.reset();
    m_marks.reset();
    m_keystrokes.reset();
    m_transformation.reset();
    m_background = QImage();
    m_zoomAreas.clear();
    m_blurs.clear();
    m_character.reset();
    // Last: objects may still look at their scene while they go.
    m_layers.clear();
}

void TKSlide::setNumber(uint16_t number) {
    m_number = number;
}

void TKSlide::setTransition(std::string name, uint8_t option, int32_t duration) {
    m_transition = std::move(name);
    m_transitionOption = option;
    m_transitionDuration = duration;
}

void TKSlide::setRotation(float x, float y, float z) {
    m_rotationX = x;
    m_rotationY = y;
    m_rotationZ = z;
}

void TKSlide::setOffset(float x, float y) {
    m_offsetX = x;
    m_offsetY = y;
}

// The returned pointer is only borrowed: it dangles once the clip is deleted from the list. A null
// clip is not added and answers null.
TKSceneClip* TKSlide::addAudioClip(std::unique_ptr<TKSceneClip> clip) {
    if (!clip)
        return nullptr;
    m_audioItems.push_back(std::move(clip));
    return m_audioItems.back().get();
}

void TKSlide::deleteAudioClip(int index) {
    if (index < 0 || index >= int(m_audioItems.size()))
        return;
    // Later clips move down one place, so positions kept from before the call no longer fit; the
    // clips' own index() values are not touched.
    m_audioItems.erase(m_audioItems.begin() + index);
}

void TKSlide::sortAudioClipsByStart() {
    std::stable_sort(m_audioItems.begin(), m_audioItems.end(),
                     [](const auto& a, const auto& b) { return a->startFrame() < b->startFrame(); });
}

uint16_t TKSlide::nextClipIndex() const {
    return audio_clip_detail::nextIndex(m_audioItems,
                                        [](const auto& clip) { return clip->index(); });
}

std::string TKSlide::uniqueClipName(const std::string& name) const {
    // Taking the byte as unsigned matters: bytes of 128 and above, as in UTF-8 letters, would
    // compare as negative where char is signed and be trimmed as blanks.
    auto isBlank = [](unsigned char c) { return c <= ' '; };
    size_t first = 0;
    size_t last = name.size();
    while (first < last && isBlank(name[first]))
        ++first;
    while (last > first && isBlank(name[last - 1]))
        --last;
    std::string base = name.substr(first, last - first);
    // Only a plain ASCII letter is raised; other first characters stay as they are.
    if (!base.empty() && base[0] >= 'a' && base[0] <= 'z')
        base[0] = char(base[0] - 'a' + 'A');
    auto taken = [&](const std::string& candidate) {
        const std::string wanted = lowerAscii(candidate);
        for (const auto& clip : m_audioItems)
            if (lowerAscii(clip->name()) == wanted)
                return true;
        return false;
    };
    // With a clip "intro" on the scene, " intro " becomes "Intro", which is taken regardless of
    // case, so the result is "Intro (2)", or "Intro (3)" if that is taken as well. The number is
    // always added to the base, never to an earlier candidate.
    std::string result = base;
    for (int n = 2; taken(result); ++n)
        result = base + " (" + std::to_string(n) + ")";
    return result;
}

void TKSlide::addZoomArea(TKBase* object) {
    // Registering twice keeps one entry. The list does not own the object, so deleteObject() has
    // to take it out again.
    if (object && std::find(m_zoomAreas.begin(), m_zoomAreas.end(), object) == m_zoomAreas.end())
        m_zoomAreas.push_back(object);
}

void TKSlide::addBlur(TKBase* object) {
    if (object && std::find(m_blurs.begin(), m_blurs.end(), object) == m_blurs.end())
        m_blurs.push_back(object);
}

// ---- Objects -------------------------------------------------------------------------

TKBase* TKSlide::adoptObject(std::unique_ptr<TKBase> object) {
    return m_layers.append(std::move(object));
}

void TKSlide::deleteObject(TKBase& object) {
    // An object that is not in this scene's layers is left alone, registrations included.
    const int index = m_layers.indexOf(&object);
    if (index < 0)
        return;
    // Both lists hold bare pointers, so they must let go before deleteAt() removes the object from
    // the layers that own it.
    std::erase(m_zoomAreas, &object);
    std::erase(m_blurs, &object);
    m_layers.deleteAt(index);
}

// ---- Undo ----------------------------------------------------------------------------

TKUndoObjectList& TKSlide::getUndoList() const {
    // The cast gives null when the owner has no list for this event or one of another type; the
    // scene's own list then serves, so callers always get a usable reference.
    if (isEditingEvent())
        if (auto* list = dynamic_cast<TKUndoObjectList*>(eventOwner()->eventUndo(eventKind())))
            return *list;
    return *m_objectUndo;
}

std::unique_ptr<TKEventUndo> TKSlide::createEventUndo(TKBase& owner, int event) {
    return std::make_unique<TKUndoObjectList>(*this, event, &owner);
}

// The entry goes to the list in use, so an edit made inside an event is undone there. Any edit
// other than Delete is recorded as Duplicate.
void TKSlide::addObjectUndo(TKObjectEdit edit, TKBase& object) {
    TKUndoObjectList& list = getUndoList();
    if (edit == TKObjectEdit::Delete)
        (void)list.addDelete(object, false);
    else
        list.add(object, TKUndoKind::Duplicate, false);
}

// ---- Length --------------------------------------------------------------------------

int32_t TKSlide::calcLength() {
    // The stored length is the starting value, so this can lengthen a scene but never shorten it.
    // To shorten one, setLength() has to lower the stored value first.
    int32_t length = m_frames->getLength();
    for (int i = 0; i < m_layers.count(); ++i) {
        const TKBase* object = m_layers.getItem(i);
        // Children of an event run on the event's own timeline, so their end frames say nothing
        // about the scene's length.
        if (!object->eventOwner())
            length = std::max(length, object->endFrame());
    }
    length = std::max(length, m_keystrokes->getLastEndFrame());
    for (const auto& clip : m_audioItems)
        length = std::max(length, clip->endFrame());
    // Only the last point of the last group is looked at, which relies on both being kept in frame
    // order. The same holds for the last mark and the last view key point below.
    if (m_cursors->groupCount() > 0) {
        const TKCursorGroup* last = m_cursors->getGroup(m_cursors->groupCount() - 1);
        if (const TKPoint* p = last->lastPoint())
            length = std::max(length, int32_t(p->getFrame()));
    }
    if (m_marks->getCount() > 0)
        length = std::max(length, int32_t(m_marks->getMark(m_marks->getCount() - 1)->getFrame()));
    if (m_transformation->count() > 0)
        length = std::max(
            length, int32_t(m_transformation->getItem(m_transformation->count() - 1)->getFrame()));
    if (m_character && m_character->isShown())
        length = std::max(length, m_character->getLastFrame());
    // Written back so that readers of the frame store, such as isVeryLong(), see the result; for
    // that reason this method is not const.
    m_frames->setLength(length);
    return length;
}

void TKSlide::setLength(int32_t frames) {
    m_frames->setLength(frames);
}

int32_t TKSlide::getExportLength(int32_t length) {
    // Zero asks for calcLength(), which also updates the stored length; any other value is used as
    // given and stores nothing.
    const int32_t base = length != 0 ? length : calcLength();
    int64_t result = int64_t(base) + m_transitionDuration;
    if (!m_owner.videoNoAudio()) {
        for (int i = 0; i < m_layers.count(); ++i) {
            const TKBase* object = m_layers.getItem(i);
            if (object->eventOwner() || !isSpeakingKind(object->kind()))
                continue;
            const auto* speech = dynamic_cast<const TKSpeechObject*>(object);
            if (!speech || !speech->hasSpeech() || !speech->speechOutlastsPause())
                continue;
            // A pause holds the picture while speech finishes, so the part spoken after it is
            // added. Speech from frame 90 lasting 60 frames with a pause at 100 adds 90 + 60 - 100
            // = 50; a base of 300 and a transition of 15 then give 365. A pause beyond the base
            // length adds nothing.
            const int32_t pause = speech->getPauseFrame();
            if (pause <= base)
                result +=
                    int64_t(speech->getSpeechStartFrame()) + speech->getSpeechFrameCount() - pause;
        }
    }
    // The sum is kept in 64 bits so that long speech cannot overflow on the way; the clamp makes
    // the narrowing well defined.
    return int32_t(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

bool TKSlide::isVeryLong() const {
    // Reads the stored length without recomputing it, so items added since the last calcLength()
    // do not count. Exactly 14,400 frames is not yet very long.
    return m_frames->getLength() > kVeryLongFrames;
}

// ---- Queries -------------------------------------------------------------------------

bool TKSlide::isBlank() const {
    return m_frames->count() == 0 || m_frames->isEmptyMovie();
}

bool TKSlide::hasKeystrokes() const {
    return m_keystrokes->count() > 0;
}

// Counts scene clips, unmuted key strokes, clips attached to the events of any object, and objects
// with speech. Cursor clicks are left to hasSound().
bool TKSlide::hasAudio() const {
    if (!m_audioItems.empty())
        return true;
    if (hasKeystrokes() && !m_keystrokes->mute())
        return true;
    for (int i = 0; i < m_layers.count(); ++i) {
        const TKBase* object = m_layers.getItem(i);
        // Events are numbered from 1, as 0 stands for no event.
        for (int e = 1; e <= kEventCount; ++e)
            if (!object->event(e).audioClips.empty())
                return true;
    }
    for (int i = 0; i < m_layers.count(); ++i) {
        const TKBase* object = m_layers.getItem(i);
        if (!isSpeakingKind(object->kind()))
            continue;
        if (const auto* speech = dynamic_cast<const TKSpeechObject*>(object);
            speech && speech->hasSpeech())
            return true;
    }
    return false;
}

bool TKSlide::hasSound() const {
    return hasAudio() || m_cursors->hasClickSounds();
}

bool TKSlide::hasStopMarkAt(int32_t frame) const {
    for (int i = 0; i < m_marks->getCount(); ++i) {
        const TKTimelineMark* mark = m_marks->getMark(i);
        if (mark->action() == TKTimelineMark::kStop && mark->getFrame() == frame)
            return true;
    }
    return false;
}

bool TKSlide::hasPauseBetween(int32_t first, int32_t last) const {
    for (int i = 0; i < m_marks->getCount(); ++i) {
        const TKTimelineMark* mark = m_marks->getMark(i);
        if (mark->action() == TKTimelineMark::kStop && mark->getFrame() >= first &&
            mark->getFrame() <= last)
            return true;
    }
    for (int i = 0; i < m_layers.count(); ++i) {
        const TKBase* object = m_layers.getItem(i);
        // Text objects are left out here, although isSpeakingKind() accepts them; children of
        // events do not pause the scene's own timeline.
        if (object->eventOwner() || (object->kind() != kKindBalloon && object->kind() != kKindNote))
            continue;
        if (object->endFrame() < first || object->startFrame() >= last)
            continue;
        const auto* speech = dynamic_cast<const TKSpeechObject*>(object);
        if (!speech || !speech->pauseEnabled())
            continue;
        const int32_t pause = speech->getPauseFrame();
        if (pause >= first && pause <= last)
            return true;
    }
    return false;
}

void TKSlide::getSceneSize(int& width, int& height) const {
    if (isBlank()) {
        width = m_owner.baseSceneWidth();
        height = m_owner.baseSceneHeight();
        return;
    }
    m_frames->getFirstFrameSize(width, height);
}

// ---- Recorded changes ----------------------------------------------------------------

bool TKSlide::getChangeImage(QImage& picture, int index) const {
    if (!m_frames->getFrame(picture, index)) {
        // Cleared so that a caller who overlooks the answer does not go on showing an earlier
        // picture.
        picture = QImage();
        return false;
    }
    return true;
}

Status TKSlide::saveChangeImage(const std::filesystem::path& file) const {
    QImage picture;
    Status decoded = m_frames->getFrame(picture, m_currentChange);
    // Decoding can succeed and still give no picture; that is turned into an error here so that no
    // empty file is written.
    if (decoded && picture.isNull())
        decoded = Status(ErrorKind::Missing, "the record has no picture");
    if (!decoded)
        return decoded.error().prefixed("The picture of record " +
                                        std::to_string(m_currentChange) + " of " + describe() +
                                        " cannot be decoded: ");
    if (!saveBitmap32ToFile(picture, file.string()))
        return {ErrorKind::Io, "Cannot save the picture to " + file.string()};
    return {};
}

void TKSlide::releaseImageCache() {
    // The thumbnail is kept, so the scene strip can still draw the scene after its memory was
    // released.
    m_background = QImage();
    m_frames->releaseMemory();
}

void TKSlide::clearExportCache() {
    m_swf.imageCache.clear();
    m_swf.changesCache.clear();
    m_frames->clearSpriteCaches();
    m_owner.exportCacheStale(m_number);
}

void TKSlide::clearKeystrokes() {
    m_keystrokes->clear();
    calcLength();
}

Status TKSlide::replaceChangeImage(const std::filesystem::path& file) {
    QImage picture;
    Status result;
    // An unreadable or empty picture stops here, before the frame store is touched.
    if (!loadBitmapFile(file.string(), picture) || isEmptyBitmap(picture))
        result = Status(ErrorKind::Malformed, "Cannot read the picture " + file.string());
    else if (Status replaced = m_frames->replaceFrame(picture, m_currentChange); !replaced)
        result = replaced.error().prefixed("The picture of record " +
                                           std::to_string(m_currentChange) + " of " + describe() +
                                           " cannot be replaced: ");
    // A Status tests true on success, so caches and key strokes survive a failed replacement.
    if (result) {
        notify(&TKSlideObserver::recordingChanged, *this);
        clearExportCache();
        clearKeystrokes();
    }
    m_owner.projectModified();
    return result;
}

Status TKSlide::deleteCurrentChange() {
    if (Status deleted = m_frames->deleteFrame(m_currentChange); !deleted)
        return deleted.error().prefixed("Record " + std::to_string(m_currentChange) + " of " +
                                        describe() + " cannot be deleted: ");
    // Looked up again after the deletion because record indexes have shifted; the old index could
    // now name another record or none.
    m_currentChange = m_frames->frameIndexAt(m_currentFrame);
    clearExportCache();
    clearKeystrokes();
    notify(&TKSlideObserver::recordingChanged, *this);
    if (isBlank()) {
        // Nothing is left for the view, the cursor and the zoom areas to show.
        m_background = QImage();
        // Deselected first, so the selection cannot point at a zoom area deleted below.
        selectObject(nullptr);
        m_transformation->clear();
        m_cursors->clear();
        for (int i = 0; i < m_layers.count(); ++i)
            m_layers.getItem(i)->setAttached(false);
        while (!m_zoomAreas.empty()) {
            // Taken from the back each round instead of by iterating, because deleting an object
            // changes this very list.
            TKBase* zoom = m_zoomAreas.back();
            // A zoom area inside an event is unlinked from its owner first, so the owner keeps no
            // pointer to a deleted child.
            if (TKBase* owner = zoom->eventOwner())
                owner->removeEventObject(zoom, zoom->eventNumber());
            zoom->deleteFromSlide();
            // Normally the deletion has already unregistered the object. If it is still last, it
            // is dropped here, or the loop would never end. The pointer is only compared, as the
            // object may be gone.
            if (!m_zoomAreas.empty() && m_zoomAreas.back() == zoom)
                m_zoomAreas.pop_back();
        }
        // Comes after the deletions, so entries they may have added are dropped too.
        m_objectUndo->clear();
    }
    m_owner.projectModified();
    return {};
}

// ---- Fitting the recording -----------------------------------------------------------

namespace {

// Scale at which a w x h picture fits a W x H movie, at most 1.
double fitScale(int w, int h, int movieW, int movieH) {
    // A picture without a size cannot be scaled, and dividing by it must be avoided; 1 leaves the
    // view as it is.
    if (w <= 0 || h <= 0)
        return 1.0;
    // Width is tried first, then height if the result is too tall. For 1600 x 1200 in 1280 x 720,
    // width gives 0.8 and a height of 960, so height decides: 0.6.
    double s = double(movieW) / w;
    if (h * s > movieH)
        s = double(movieH) / h;
    return std::min(s, 1.0);
}

} // namespace

void TKSlide::fitRecordingScale() {
    if (isBlank())
        return;
    int w = 0;
    int h = 0;
    m_frames->getFirstFrameSize(w, h);
    // Unlike fitRecording(), this overwrites the scale of each key point, leaves offsets alone and
    // moves no objects.
    m_scale = float(fitScale(w, h, movieWidth(), movieHeight()));
    for (int i = 0; i < m_transformation->count(); ++i)
        m_transformation->getItem(i)->values().scale = m_scale;
}

void TKSlide::fitRecording(int alignment) {
    // The old view is saved before it is overwritten, since moving the objects needs both views.
    const float oldScale = m_scale;
    const float oldX = m_offsetX;
    const float oldY = m_offsetY;
    int w = 0;
    int h = 0;
    getSceneSize(w, h);
    const int W = movieWidth();
    const int H = movieHeight();
    const double s = fitScale(w, h, W, H);
    m_scale = float(s);
    const int fw = int(std::nearbyint(w * s));
    const int fh = int(std::nearbyint(h * s));
    // Offsets are measured from the centre, with y growing upwards. A 400 x 300 picture in an 800
    // x 600 movie keeps scale 1, so left is -200, right 200, top 150 and bottom -150.
    const int left = (fw - W) / 2, right = (W - fw) / 2;
    const int top = (H - fh) / 2, bottom = (fh - H) / 2;
    struct Offsets {
        int x, y;
    };
    const Offsets table[] = {{0, 0},          {left, top}, {0, top},       {right, top}, {right, 0},
                             {right, bottom}, {0, bottom}, {left, bottom}, {left, 0}};
    // An alignment outside 0..8 falls back to centred.
    const Offsets o = alignment >= 0 && alignment <= 8 ? table[alignment] : table[0];
    m_offsetX = float(o.x);
    m_offsetY = float(o.y);

    // With an old scale of zero there is no ratio to move by, so objects and key points stay where
    // they are.
    if (oldScale != 0.0f) {
        const float ratio = m_scale / oldScale;
        // Undoes the old offset, rescales and applies the new one. From scale 1 and offset 0 to
        // scale 0.5 and x offset 100, x = 40 lands at 120. The y signs are reversed because object
        // y grows downwards while the offset grows upwards.
        auto map = [&](TFloatPoint p) {
            return TFloatPoint{(p.x - oldX) * ratio + m_offsetX, (p.y + oldY) * ratio - m_offsetY};
        };
        const int32_t length = calcLength();
        for (int i = 0; i < m_layers.count(); ++i) {
            TKBase* object = m_layers.getItem(i);
            const int32_t start = object->startFrame();
            const int32_t end = object->endFrame();
            // True when the object starts or ends within the scene or spans it whole; objects
            // lying entirely outside its frames are not moved.
            const bool touches = (start >= 0 && start <= length) || (end >= 0 && end <= length) ||
                                 (start <= 0 && end >= length);
            // Attached objects follow the background and are not moved a second time here.
            if (!object->attached() && touches)
                moveObjectByAnchor(*object, map);
        }
        for (int i = 0; i < m_transformation->count(); ++i) {
            TKViewTransform& v = m_transformation->getItem(i)->values();
            // Multiplied, not replaced, so each key point keeps its zoom relative to the base
            // view; its offset shifts by the same distance as the base offset.
            v.scale = v.scale * ratio;
            v.offsetX += m_offsetX - oldX;
            v.offsetY += m_offsetY - oldY;
        }
    }
    m_thumbnailDirty = true;
}

// ---- Canvas bindings -----------------------------------------------------------------

PixelRect TKSlide::transformationSceneRect() const {
    int w = 0;
    int h = 0;
    getSceneSize(w, h);
    return PixelRect{0, 0, w, h};
}

TKViewTransform TKSlide::baseTransform() const {
    TKViewTransform t;
    t.viewRect = m_viewRect;
    t.alpha = m_opacity;
    t.offsetX = m_offsetX;
    t.offsetY = m_offsetY;
    t.scale = m_scale;
    t.rotationX = m_rotationX;
    t.rotationY = m_rotationY;
    t.rotationZ = m_rotationZ;
    return t;
}

// The counterpart of baseTransform(): a field added to one must be added to the other, or it is
// lost when the base view is read and set back.
void TKSlide::setBaseTransform(const TKViewTransform& base) {
    m_viewRect = base.viewRect;
    m_opacity = base.alpha;
    m_offsetX = base.offsetX;
    m_offsetY = base.offsetY;
    m_scale = base.scale;
    m_rotationX = base.rotationX;
    m_rotationY = base.rotationY;
    m_rotationZ = base.rotationZ;
}

// ---- Invariants ----------------------------------------------------------------------

std::string TKSlide::describe() const {
    std::string text = "scene " + std::to_string(m_number);
    if (!m_name.empty())
        text += " (" + m_name + ")";
    return text;
}

// Stops at the first broken rule and changes nothing. The layers come first, because the later
// checks look pointers up in them.
Status TKSlide::checkConsistency() const {
    auto fail = [&](std::string text) {
        return Status(ErrorKind::Malformed, describe() + ": " + std::move(text));
    };
    std::string inner;
    if (!m_layers.checkConsistency(&inner))
        return fail(inner);
    if (!eventOwner() && eventKind() != 0)
        return fail("event kind " + std::to_string(eventKind()) + " without an event owner");
    if (eventOwner() && m_layers.indexOf(eventOwner()) < 0)
        return fail("the event owner is not on the scene");
    if (currentObject() && m_layers.indexOf(currentObject()) < 0)
        return fail("the current object is not on the scene");
    // The entries are only compared with the layers, never dereferenced, so a pointer to an object
    // already freed can be reported without being followed.
    for (const TKBase* z : m_zoomAreas)
        if (m_layers.indexOf(z) < 0)
            return fail("a zoom area is not on the scene");
    for (const TKBase* b : m_blurs)
        if (m_layers.indexOf(b) < 0)
            return fail("a blur is not on the scene");
    for (int i = 0; i < m_layers.count(); ++i) {
        const TKBase* object = m_layers.getItem(i);
        if (&object->scene() != this)
            return fail("object " + std::to_string(i) + " belongs to another scene");
        if (!object->checkConsistency(&inner))
            return fail("object " + std::to_string(i) + ": " + inner);
    }
    return {};
}

} // namespace sc
