// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class TKAudioMixer;
class TKSlide;

// Names the soundtrack builder replaces by the program's click and key-click
// sounds.
inline constexpr const char* kClickSoundName = "click_sound";
inline constexpr const char* kKeystrokeSoundName = "keystroke_sound";

// One sound of a movie's soundtrack: a file of the working folder (or one of
// the names above) playing from startFrame to endFrame of the movie, and how
// many frames the picture is held at the end while the sound goes on.
struct TKAudioRecordEx {
    std::string name;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    int32_t pauseExtension = 0;

    bool operator==(const TKAudioRecordEx&) const = default;
};

// The soundtrack list of a video export, filled scene by scene.
class TKAudioExporter {
public:
    void addSound(const std::string& name, int32_t startFrame, int32_t pauseExtension,
                  int32_t endFrame);
    const std::vector<TKAudioRecordEx>& sounds() const { return m_sounds; }
    // Frames of the movie the scenes added so far take.
    int32_t totalFrames() const { return m_totalFrames; }
    void setTotalFrames(int32_t frames) { m_totalFrames = frames; }
    void clear();

private:
    std::vector<TKAudioRecordEx> m_sounds;
    int32_t m_totalFrames = 0;
};

// Where a scene holds its picture for speech that outlasts an object's
// pause: the frame (of the scene) and the frames it is held.
struct TKScenePause {
    int32_t frame = 0;
    int32_t extension = 0;

    bool operator==(const TKScenePause&) const = default;
};
using TKScenePauseList = std::vector<TKScenePause>;

// One speech or sound clip of a scene's character: its file in the working
// folder (name only) and its frames on the scene.
struct TKCharacterSound {
    std::string fileName;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
};

// What the soundtrack asks of a scene's character; the character type
// implements it beside TKSceneCharacter.
class TKCharacterSoundSource {
public:
    virtual ~TKCharacterSoundSource() = default;
    virtual std::vector<TKCharacterSound> characterSounds() const = 0;
};

// The speech file of a balloon, note or text: scene number, "b", "n" or "t",
// the object number and ".mp3" (name only; empty for other kinds).
std::string speechFileName(uint16_t sceneNumber, uint8_t kind, uint16_t objectNumber);

// The frames of a key stroke at which its key clicks sound: one per step,
// spread evenly over its frames.
std::vector<int32_t> keyStrokeStepFrames(int32_t startFrame, int32_t endFrame, int32_t steps);

// Adds the scene's sounds to the soundtrack: the character's clips, the
// audio clips, clicks of the cursor, key clicks and the speech of its
// balloons, notes and texts, each moved by `offset` (the movie frame at which
// the scene's content starts). Speech that outlasts its object's pause ends
// at the pause and is held there; those pauses go into `pauses`, sorted by
// frame. Afterwards offset has grown by the scene's length, and the
// exporter's total is that offset.
void addSoundsToExporter(TKSlide& slide, TKAudioExporter& exporter, TKScenePauseList& pauses,
                         int32_t& offset);

// Fills the mixer of the scene's sprite with the scene's audio clips, from
// the working folder. The sprite's first frame carries no sound, so a clip
// that starts at frame 1 plays from frame 2, one frame later throughout.
void prepareAudioMixer(const TKSlide& slide, TKAudioMixer& mixer);

} // namespace sc
