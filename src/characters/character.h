// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/character_animation.h"
#include "characters/character_audio.h"
#include "characters/character_controller.h"
#include "model/canvas/slide_canvas.h"
#include "model/scene_sounds.h"
#include "model/scene_timeline.h"
#include "model/slide.h"

#include <QImage>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace sc {

class TK3DModel;

// The talking 3-D character of one scene: its start settings, its four
// tracks (eyes, head, speech, body) and, for any frame, the posed model
// rendered into its own picture with the rectangle and opacity at which the
// canvas draws it. Stored per scene in "<n>_character.sc" of the working
// folder.
class TKCharacter : public TKSceneCharacter,
                    public TKCanvasCharacter,
                    public TKTimelineCharacter,
                    public TKCharacterSoundSource,
                    public TKAnimationHost {
public:
    explicit TKCharacter(TKSlide& slide);
    ~TKCharacter() override;

    // --- start settings ---
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    const std::string& getModelName() const { return m_modelName; }
    // Only registered names select a model; another name keeps the current.
    void setModelName(const std::string& name);
    int32_t height() const { return m_height; }
    void setHeight(int32_t h) { m_height = h; }
    uint8_t facing() const { return m_facing; }
    void setFacing(uint8_t f) { m_facing = f; }
    int32_t x() const { return m_x; }
    int32_t y() const { return m_y; }
    void setPosition(int32_t x, int32_t y) {
        m_x = x;
        m_y = y;
    }
    bool autoHide() const { return m_autoHide; }
    void setAutoHide(bool on) { m_autoHide = on; }

    TK3DModel* model() const { return m_model; }
    TKSlide& slide() const { return m_slide; }
    TKCharacterEyesList& eyesTrack() { return m_eyes; }
    TKCharacterHeadList& headTrack() { return m_head; }
    TKCharacterAudioList& speechTrack() { return m_speech; }
    TKCharacterAnimationList& animationTrack() { return m_animations; }
    const std::vector<TMatrix4>& bones() const { return m_bones; }
    // The pose being built for the frame (a direction tab's preview poses it).
    TMatrix4* posedBones() { return m_bones.data(); }

    // --- record ---
    void saveToStream(TKStream& s, bool forUndo);
    // False when a track of the record is damaged (what was read stays).
    bool loadFromStream(TKStream& s, bool forUndo);
    // A copy in the other scene's character, with the speech files copied to
    // the names they have there (replacing stale ones), saved there.
    void copyTo(TKCharacter& other);
    // Moves the items from the frame on to the other character (split).
    void moveItemsFromFrame(int32_t frame, TKCharacter& other);

    // --- geometry ---
    int32_t getWidth() const;
    TFloatRect getBounds() const;
    void setDefaultHeight();
    // 0 centre, 1 left edge, 2 right edge.
    void setPlacement(int k);
    float travelToPixels(float d) const;
    uint8_t getEndFacing() const;
    void getEndState(int32_t& height, uint8_t& facing, int32_t& y, int32_t& x) const;
    int32_t getCenterXAtFrame(int32_t frame) const;
    int32_t getHeadY() const;
    bool alignToPrevious();
    bool hasPositionDependentItems() const;

    // --- per frame ---
    void applyFrame(int32_t frame);
    // Draws the posed model into the bitmap; an error when it cannot.
    Status render();
    void updateAlpha(int32_t frame);
    void updateAutoHideAlpha(int32_t frame);
    void updateSlideFadeAlpha(int32_t frame);
    const TFloatRect& rect() const { return m_rect; }
    // Where the canvas draws the character (a walk preview moves it).
    void setRect(const TFloatRect& r) { m_rect = r; }
    int32_t alpha() const { return m_alpha; }

    // Replace the steps of applyFrame while a direction tab previews.
    std::function<void(int32_t frame, TK3DModel& model)> onBodyFrame, onSpeechFrame, onHeadFrame,
        onEyesFrame;
    std::function<void(float a, float b)> onHeadValues, onEyesValues;
    std::function<void(int32_t angle, int32_t raise)> onPointValues;

    // Turns the posed bones by head values (head up-down, left-right, neck
    // up-down, left-right) or eye values (up-down, left-right), in degrees;
    // the eyes turn back against the head. The tracks and the direction
    // tabs' live previews pose through these alike.
    void poseHead(const std::array<float, 4>& s);
    void poseEyes(const std::array<float, 2>& e);

    // 0 all tracks, 1 eyes, 2 head, 3 speech, 4 animations.
    void clearTrack(int k);
    void deleteSelectedItems();

    // TKSceneCharacter
    bool isShown() const override;
    int32_t getLastFrame() const override;
    std::filesystem::path getDataFileName() const override;
    Status saveToFile() override;
    Status loadFromFile() override;
    Status saveForUndo() override;
    Status loadForUndo() override;
    void copyToScene(TKSceneCharacter& other) override;
    void moveItemsToScene(int32_t frame, TKSceneCharacter& other) override;

    // TKCanvasCharacter
    void renderFrame(int32_t frame) override;
    const QImage& bitmap() const override { return m_bitmap; }
    TFloatRect canvasRect() const override;
    bool hasPreviewCallbacks() const override;
    void updateOpacity(int32_t frame) override { updateAlpha(frame); }
    int32_t opacity() const override { return m_alpha; }
    bool smooth() const override { return m_smooth; }
    void setSmooth(bool on) override { m_smooth = on; }

    // TKTimelineCharacter
    void selectAllItems() override;
    void deselectAllItems() override;
    bool hasMultipleSelection() const override;
    void moveSelectedItems(int32_t delta) override;
    void shiftItemsFrom(int32_t frame, int32_t delta) override;
    void deleteFrameRange(int32_t first, int32_t last) override;
    void storeItemRanges() override;
    void restoreItemRanges() override;
    void mapItemStarts(const std::function<int32_t(int32_t)>& map) override;
    bool itemsInOrder() const override;
    std::vector<int32_t> unselectedItemEdges() const override;
    std::vector<SpeechClip> speechClips() const override;
    std::vector<Bar> trackBars(int track) const override;
    int32_t pendingSpan(int track) const override;
    bool replaceWarning(int track) const override;
    const QImage* speechWave(int index, int zoom, bool overlap) const override;
    bool selectTrackItem(int track, int index) override;
    void deleteTrackItems(int track, int first, int last) override;
    void deleteSelectedTrackItems() override;

    // TKCharacterSoundSource
    std::vector<TKCharacterSound> characterSounds() const override;

    // TKAnimationHost
    TKCharacterAnimationDataManager* clips() override;
    int boneCount() const override;
    uint8_t startFacing() const override { return m_facing; }
    std::string modelName() const override { return m_modelName; }

private:
    void updateModel();
    void resizeBones();
    void refreshSpeechFiles();
    void applyVisemes(int32_t frame);
    void applyBody(int32_t frame);
    void applyHead(int32_t frame);
    void applyEyes(int32_t frame);
    void turnBone(int bone, const TMatrix4& turn);
    template <class F> void eachTrack(F&& f) const;
    // The nearest scene before (step -1) or after (+1) this one whose
    // character is enabled (and included, when asked); null when none.
    TKCharacter* neighbour(int step, bool includedOnly) const;

    TKSlide& m_slide;
    std::string m_modelName = "Amy";
    int32_t m_height = 450;
    bool m_autoHide = false;
    uint8_t m_facing = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_enabled = false;
    QImage m_bitmap;
    TK3DModel* m_model = nullptr;
    std::vector<TMatrix4> m_bones;
    TFloatRect m_rect{0.0f, 0.0f, 200.0f, 450.0f};
    int32_t m_alpha = 255;
    bool m_smooth = true;
    TKCharacterAnimationList m_animations;
    TKCharacterAudioList m_speech;
    TKCharacterHeadList m_head;
    TKCharacterEyesList m_eyes;
};

// The blink weight (0..100) of a scene frame.
int32_t blinkWeightAtFrame(int32_t frame);
// The opacity of auto-hide for the gaps of the nearest items before and
// after a frame (-1 none).
int32_t autoHideAlphaForGaps(int32_t before, int32_t after);

// Scenes get a character from now on (the program installs it at start).
void registerCharacterKinds();

} // namespace sc
