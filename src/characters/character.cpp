// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character.h"

#include "characters/character_device.h"
#include "characters/model_manager.h"
#include "common/typed_stream.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Holds the start settings of one scene's character, writes and reads its record and works out
// where it stands. Settings and tracks pass through saveToStream and loadFromStream in one fixed
// order, which files, undo and scene copies share. The model comes first in a change: setModelName
// picks it, sizes the bone buffer and resolves the body clips again, and items are read or moved
// after that. Positions carry over between scenes through getEndState and alignToPrevious, which
// add the travel of the body track to the start position. Rounding goes through nearbyint, which
// by default takes halves to the even number.
int32_t roundEven(double v) {
    return int32_t(std::nearbyint(v));
}

TKSpeechFiles speechFilesOf(TKSlide& slide) {
    TKSpeechFiles files;
    files.workingFolder = slide.owner().workingFolder();
    files.sceneNumber = slide.number();
    // The callbacks keep a reference to the slide, so it must outlive the speech track that holds
    // them. sceneNumber is the number at this moment, while currentSceneNumber asks again at each
    // call.
    files.nextTempNumber = [&slide] { return slide.owner().nextTempNumber(); };
    files.currentSceneNumber = [&slide] { return int(slide.number()); };
    return files;
}

} // namespace

TKCharacter::TKCharacter(TKSlide& slide)
    : m_slide(slide), m_animations(*this), m_speech(speechFilesOf(slide)) {
    // The height comes before the placement, because setPlacement derives the width from it. No
    // model is set yet at that point, so the width uses the fallback box of 350 x 450.
    setDefaultHeight();
    setPlacement(0);
    updateModel();
    resizeBones();
}

TKCharacter::~TKCharacter() = default;

// ---- model -----------------------------------------------------------------------------

void TKCharacter::updateModel() {
    m_model = characterModels().getCharacterModel(m_modelName);
}

void TKCharacter::resizeBones() {
    // One matrix per bone of the model in use, so a larger model fits.
    const size_t n = size_t(std::max(boneCount(), 1));
    // A buffer of the right size keeps its pose; a changed count starts over with identity
    // matrices. The count is at least 1, so posedBones has a matrix to point at even with no model
    // loaded.
    if (m_bones.size() != n)
        m_bones.assign(n, TMatrix4::identity());
}

void TKCharacter::setModelName(const std::string& name) {
    if (name == m_modelName || !TK3DModelManager::isRegistered(name))
        return;
    m_modelName = name;
    updateModel();
    resizeBones();
    // The body items hold pointers to clips of the model just left, so they look theirs up again
    // here.
    m_animations.prepareAll();
}

TKCharacterAnimationDataManager* TKCharacter::clips() {
    return m_model ? m_model->clips() : nullptr;
}

int TKCharacter::boneCount() const {
    return m_model && m_model->loaded() ? m_model->boneCount() : 0;
}

void TKCharacter::refreshSpeechFiles() {
    // The project may take its working folder after the scene was made.
    m_speech.files().workingFolder = m_slide.owner().workingFolder();
}

// ---- record ----------------------------------------------------------------------------

void TKCharacter::saveToStream(TKStream& s, bool forUndo) {
    refreshSpeechFiles();
    s.writeBoolean(m_enabled);
    s.writeString(m_modelName);
    s.writeInteger(m_height);
    s.writeByte(m_facing);
    s.writeInteger(m_x);
    s.writeInteger(m_y);
    s.writeBoolean(m_autoHide);
    m_eyes.saveToStream(s);
    m_head.saveToStream(s);
    m_speech.saveToStream(s, forUndo);
    m_animations.saveToStream(s);
}

bool TKCharacter::loadFromStream(TKStream& s, bool forUndo) {
    refreshSpeechFiles();
    m_enabled = s.readBoolean();
    // The name waits in a local until the settings have been read whole, so a record cut short
    // there leaves the model as it was, though other settings may already be overwritten.
    const std::string name = s.readString();
    m_height = s.readInteger();
    m_facing = s.readByte();
    m_x = s.readInteger();
    m_y = s.readInteger();
    m_autoHide = s.readBoolean();
    if (s.failed())
        return false;
    // The clips of the items are resolved for the model read.
    setModelName(name);
    const bool eyes = m_eyes.loadFromStream(s);
    // Each track begins where the one before ended, so behind a damaged track the position is
    // unknown and the later ones are not read.
    const bool head = eyes && m_head.loadFromStream(s);
    const bool speech = head && m_speech.loadFromStream(s, forUndo);
    const bool body = speech && m_animations.loadFromStream(s);
    m_animations.prepareAll();
    return body && !s.failed();
}

std::filesystem::path TKCharacter::getDataFileName() const {
    const std::filesystem::path folder = m_slide.owner().workingFolder();
    if (folder.empty())
        return {};
    return folder / (std::to_string(m_slide.number()) + "_character.sc");
}

namespace {

Status writeRecord(TKCharacter& c, bool forUndo) {
    const std::filesystem::path file = c.getDataFileName();
    if (file.empty())
        return {}; // a scene outside a project has nowhere to keep it
    TKStream s;
    c.saveToStream(s, forUndo);
    return s.saveToFile(file, 0);
}

Status readRecord(TKCharacter& c, bool forUndo) {
    const std::filesystem::path file = c.getDataFileName();
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec))
        return {};
    TKStream s;
    if (Status loaded = s.loadFromFile(file); !loaded)
        return loaded;
    if (!c.loadFromStream(s, forUndo))
        return {ErrorKind::Malformed, "the character's tracks are damaged"};
    return {};
}

} // namespace

Status TKCharacter::saveToFile() {
    return writeRecord(*this, false);
}

Status TKCharacter::loadFromFile() {
    return readRecord(*this, false);
}

Status TKCharacter::saveForUndo() {
    return writeRecord(*this, true);
}

Status TKCharacter::loadForUndo() {
    // The speech files get their names back; the file on disk becomes a
    // plain record again, which later loads read.
    if (Status read = readRecord(*this, true); !read)
        return read;
    return writeRecord(*this, false);
}

void TKCharacter::copyTo(TKCharacter& other) {
    TKStream s;
    saveToStream(s, false);
    s.setPosition(0);
    other.refreshSpeechFiles();
    other.loadFromStream(s, false);
    // A file left under the copy's name belongs to an older clip.
    m_speech.copyFilesTo(other.m_speech);
    (void)other.saveToFile();
}

void TKCharacter::moveItemsFromFrame(int32_t frame, TKCharacter& other) {
    // The second part shows the same character, standing where this one
    // ends.
    other.m_enabled = m_enabled;
    // The model is set before the items move, because each moved body item resolves its clips
    // through the other character.
    other.setModelName(m_modelName);
    refreshSpeechFiles();
    other.refreshSpeechFiles();
    m_eyes.moveItemsFromFrame(frame, other.m_eyes);
    m_head.moveItemsFromFrame(frame, other.m_head);
    m_speech.moveItemsFromFrame(frame, other.m_speech);
    m_animations.moveItemsFromFrame(frame, other.m_animations);
    other.m_animations.prepareAll();
    // Alignment comes after the move: getEndState adds up the items still in the list, so the
    // moved ones must be gone from this scene first.
    other.alignToPrevious();
}

void TKCharacter::copyToScene(TKSceneCharacter& other) {
    if (auto* c = dynamic_cast<TKCharacter*>(&other))
        copyTo(*c);
}

void TKCharacter::moveItemsToScene(int32_t frame, TKSceneCharacter& other) {
    if (auto* c = dynamic_cast<TKCharacter*>(&other))
        moveItemsFromFrame(frame, *c);
}

// ---- geometry --------------------------------------------------------------------------

namespace {

float boxWidth(const TK3DModel* m) {
    return m ? float(m->boxWidth()) : 350.0f;
}
float boxHeight(const TK3DModel* m) {
    return m ? float(m->boxHeight()) : 450.0f;
}

} // namespace

int32_t TKCharacter::getWidth() const {
    return roundEven(double(boxWidth(m_model)) / boxHeight(m_model) * m_height);
}

TFloatRect TKCharacter::getBounds() const {
    const float h = float(m_height), bw = boxWidth(m_model), bh = boxHeight(m_model);
    TFloatRect r;
    r.left = float(m_x);
    r.top = float(m_y) - h / 2.0f + h * 50.0f / bh;
    r.right = r.left + h * bw / bh;
    r.bottom = r.top + h;
    return r;
}

void TKCharacter::setDefaultHeight() {
    // A movie 1080 high gives 702 and one 720 high gives 468; a movie 240 high would give 156 and
    // is raised to 200.
    m_height = std::clamp(roundEven(m_slide.owner().movieHeight() * 0.65), 200, 960);
}

void TKCharacter::setPlacement(int k) {
    const int W = m_slide.owner().movieWidth();
    m_y = m_slide.owner().movieHeight() / 2 - 20;
    const int32_t w = getWidth();
    // x is the distance of the character's middle from the movie's middle. With a movie 1920 wide
    // and a character 546 wide, the left edge gives 273 - 960 = -687 and the right edge 687.
    m_x = k == 1 ? w / 2 - W / 2 : k == 2 ? W / 2 - w / 2 : 0;
}

float TKCharacter::travelToPixels(float d) const {
    // Clip travel is scaled per model. At height 450 with a box 450 high, a travel of 10 is 50
    // pixels for "Amy" and 44.7 for other models.
    const float scale = m_modelName == "Amy" ? 0.05f : 0.0447f;
    return float(m_height) / boxHeight(m_model) * (d * scale * 100.0f);
}

uint8_t TKCharacter::getEndFacing() const {
    // Runs from the back, because the last transition or walk decides; the other kinds leave the
    // facing alone. With neither in the track the start facing holds.
    for (int i = m_animations.count(); i-- > 0;) {
        const TKCharacterAnimation* it = m_animations.getItem(i);
        if (const auto* t = dynamic_cast<const TKCharacterAnimationTransition*>(it))
            return t->endFacing;
        if (const auto* w = dynamic_cast<const TKCharacterAnimationLocomotion*>(it))
            return w->endFacing;
    }
    return m_facing;
}

void TKCharacter::getEndState(int32_t& height, uint8_t& facing, int32_t& y, int32_t& x) const {
    height = m_height;
    facing = getEndFacing();
    y = m_y;
    x = m_x + roundEven(travelToPixels(m_animations.getTotalTravel()));
}

int32_t TKCharacter::getCenterXAtFrame(int32_t frame) const {
    // Counts the travel of items that ended before the frame, so a walk still under way does not
    // move the result yet.
    return roundEven(m_slide.owner().movieWidth() / 2.0 + m_x +
                     travelToPixels(m_animations.getTravelBefore(frame)));
}

int32_t TKCharacter::getHeadY() const {
    const double h = m_height;
    return roundEven(m_slide.owner().movieHeight() / 2.0 + m_y - h / boxHeight(m_model) * 50.0 -
                     h * 2.0 / 3.0);
}

TKCharacter* TKCharacter::neighbour(int step, bool includedOnly) const {
    // A slide whose owner is not a project, or that the project does not list, has no neighbours.
    const auto* project = dynamic_cast<const TKProject*>(&m_slide.owner());
    if (!project)
        return nullptr;
    const TKSlidesCollection& slides = project->slides();
    const int self = project->slideIndex(m_slide);
    if (self < 0)
        return nullptr;
    for (int i = self + step; i >= 0 && i < slides.count(); i += step) {
        TKSlide* s = slides.getItem(i);
        if (includedOnly && !s->included())
            continue;
        if (auto* c = dynamic_cast<TKCharacter*>(s->character()); c && c->m_enabled)
            return c;
    }
    return nullptr;
}

bool TKCharacter::alignToPrevious() {
    TKCharacter* previous = neighbour(-1, true);
    if (!previous)
        return false;
    previous->getEndState(m_height, m_facing, m_y, m_x);
    return true;
}

bool TKCharacter::hasPositionDependentItems() const {
    if (m_head.count() > 0)
        return true;
    for (int i = 0; i < m_animations.count(); ++i) {
        const uint8_t k = m_animations.getItem(i)->kind;
        if (k == kAnimLocomotion || k == kAnimPoint)
            return true;
    }
    return false;
}

bool TKCharacter::isShown() const {
    return m_enabled && !m_slide.isEditingEvent();
}

void registerCharacterKinds() {
    setSceneCharacterFactory(
        [](TKSlide& slide) -> std::unique_ptr<TKSceneCharacter> {
            return std::make_unique<TKCharacter>(slide);
        });
}

} // namespace sc
