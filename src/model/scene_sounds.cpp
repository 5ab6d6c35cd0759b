// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/scene_sounds.h"

#include "flash/audio_mixer.h"
#include "model/cursor_motion.h"
#include "model/cursor_path.h"
#include "model/key_strokes_collection.h"
#include "model/object_base.h"
#include "model/object_speech.h"
#include "model/slide.h"

#include <algorithm>
#include <cmath>

namespace sc {

// Turns one scene's timed content into a flat list of named sounds on movie frames, and separately
// loads the scene's own clips into a mixer. Scenes are added in movie order: each call shifts
// scene frames by the running offset, appends to the exporter, then advances the offset by the
// scene's length for the next call. Speech that outlasts a pause is cut at the pause, and the
// remainder is reported both on the sound and in the pause list.
void TKAudioExporter::addSound(const std::string& name, int32_t startFrame, int32_t pauseExtension,
                               int32_t endFrame) {
    m_sounds.push_back({name, startFrame, endFrame, pauseExtension});
}

void TKAudioExporter::clear() {
    m_sounds.clear();
    m_totalFrames = 0;
}

// Scene 3, a note and object 12 give "3n12.mp3". Callers take the empty result to mean that the
// kind has no speech.
std::string speechFileName(uint16_t sceneNumber, uint8_t kind, uint16_t objectNumber) {
    char letter = 0;
    switch (kind) {
    case kKindBalloon:
        letter = 'b';
        break;
    case kKindNote:
        letter = 'n';
        break;
    case kKindText:
        letter = 't';
        break;
    default:
        return {};
    }
    return std::to_string(sceneNumber) + letter + std::to_string(objectNumber) + ".mp3";
}

std::vector<int32_t> keyStrokeStepFrames(int32_t startFrame, int32_t endFrame, int32_t steps) {
    std::vector<int32_t> frames;
    if (steps <= 0)
        return frames;
    // Frames 10 to 19 with 3 steps give a spacing of 10 / 3, and truncation yields 10, 13 and 16.
    // A single step sounds at the start frame.
    const double spacing = steps > 1 ? (double(endFrame) - startFrame + 1) / steps : 0.0;
    frames.reserve(size_t(steps));
    for (int32_t i = 0; i < steps; ++i)
        frames.push_back(startFrame + int32_t(std::trunc(spacing * i)));
    return frames;
}

void addSoundsToExporter(TKSlide& slide, TKAudioExporter& exporter, TKScenePauseList& pauses,
                         int32_t& offset) {
    // The offset is copied first because it is also the output, changed at the end of this
    // function.
    const int32_t base = offset;
    auto add = [&](const std::string& name, int32_t start, int32_t end, int32_t extension) {
        exporter.addSound(name, base + start, extension, base + end);
    };

    if (const auto* character = dynamic_cast<const TKCharacterSoundSource*>(slide.character()))
        for (const TKCharacterSound& sound : character->characterSounds())
            add(sound.fileName, sound.startFrame, sound.endFrame, 0);

    for (const auto& clip : slide.audioItems())
        add(clip->getFileName().filename().string(), clip->startFrame(), clip->endFrame(), 0);

    const TKCursors& cursors = slide.cursors();
    for (int i = 0; i < cursors.groupCount(); ++i) {
        const TKCursorGroup* motion = cursors.getGroup(i);
        if (motion->clickMute() ||
            (motion->clickKind() != kClickSingle && motion->clickKind() != kClickDouble))
            continue;
        // The click sounds where the cursor arrives, at the motion's last point. A motion without
        // points, or one ending at frame 0, clicks at frame 1.
        const TKPoint* last = motion->lastPoint();
        int32_t f = last ? last->getFrame() : 0;
        if (f == 0)
            f = 1;
        // Each click takes three frames, and the second of a double click follows directly:
        // arrival at frame 20 gives 20 to 22 and 23 to 25.
        add(kClickSoundName, f, f + 2, 0);
        if (motion->clickKind() == kClickDouble)
            add(kClickSoundName, f + 3, f + 5, 0);
    }

    const TKKeyStrokesCollection& keys = slide.keystrokes();
    if (keys.count() > 0 && !keys.mute())
        for (int i = 0; i < keys.count(); ++i) {
            const TKKeyStrokeEx& key = *keys.getItem(i);
            for (int32_t f : keyStrokeStepFrames(key.startFrame(), key.endFrame(), key.stepCount()))
                add(kKeystrokeSoundName, f, f + 3, 0);
        }

    const TKLayersCollection& layers = slide.layers();
    for (int i = 0; i < layers.count(); ++i) {
        const TKBase* object = layers.getItem(i);
        // Objects that belong to an event are passed over, so their speech is not added to the
        // scene's soundtrack.
        if (object->eventOwner())
            continue;
        const std::string file = speechFileName(slide.number(), object->kind(), object->number());
        const auto* speech = dynamic_cast<const TKSpeechObject*>(object);
        if (file.empty() || !speech || !speech->hasSpeech())
            continue;
        const int32_t s = speech->getSpeechStartFrame();
        const int32_t n = speech->getSpeechFrameCount();
        int32_t end = s + n;
        int32_t extension = 0;
        // Speech from frame 50 lasting 40 frames with a pause at 70 ends at 70 with an extension
        // of 20, since 50 + 40 - 70 = 20.
        if (speech->speechOutlastsPause()) {
            const int32_t pause = speech->getPauseFrame();
            end = pause;
            extension = s + n - pause;
        }
        add(file, s, end, extension);
        // The pause keeps its scene frame, while the sound above was moved by the offset.
        if (extension != 0)
            pauses.push_back({speech->getPauseFrame(), extension});
    }

    // Pauses at the same frame keep the order they were found in, so a
    // build always gives the same soundtrack.
    std::stable_sort(
        pauses.begin(), pauses.end(),
        [](const TKScenePause& x, const TKScenePause& y) { return x.frame < y.frame; });

    offset += slide.calcLength();
    exporter.setTotalFrames(offset);
}

void prepareAudioMixer(const TKSlide& slide, TKAudioMixer& mixer) {
    mixer.setFolder(slide.workingFolder());
    mixer.clear();
    for (const auto& clip : slide.audioItems()) {
        int32_t start = clip->startFrame();
        int32_t end = clip->endFrame();
        // Both ends move together so that the clip keeps its length: 1 to 30 becomes 2 to 31,
        // while 5 to 30 stays as it is.
        if (start == 1) {
            start = 2;
            end += 1;
        }
        mixer.addClip(clip->getFileName().filename().string(), start, end);
    }
}

} // namespace sc
