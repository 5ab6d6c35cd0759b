// SPDX-License-Identifier: GPL-3.0-or-later
// A character's pose, picture and opacity for one frame of its scene.
#include "characters/character.h"

#include "characters/character_device.h"
#include "characters/model_3d.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sc {

namespace {

// Turns a frame number into a character's pose, picture and opacity. applyFrame() clears the face,
// then runs speech, body, head, eyes and blink in that order, with a preview callback replacing
// its step where one is set; render() then draws the bones into the bitmap at the size of m_rect.
// updateAlpha() works out the opacity apart from this. Since applyFrame() sets m_alpha back to
// 255, updateAlpha() has to come after it for its result to last.
int32_t roundEven(double v) {
    return int32_t(std::nearbyint(v));
}

float radians(float degrees) {
    return degrees * float(M_PI) / 180.0f;
}

} // namespace

int32_t blinkWeightAtFrame(int32_t frame) {
    static constexpr std::array<double, 10> kInterval{1.0, 0.8, 1.5, 1.2, 0.7,
                                                      1.3, 0.9, 1.2, 1.4, 1.1};
    static constexpr std::array<double, 10> kLength{1.0, 0.8, 1.5, 1.2, 0.9,
                                                    1.3, 0.9, 1.4, 1.4, 1.1};
    if (frame < 0)
        return 0;
    // The interval is picked anew for every 60 frames, while the length below goes by the blink's
    // own number. Both tables repeat after 10 entries.
    const int32_t interval = roundEven(60 * kInterval[size_t((frame / 60) % 10)]);
    const int32_t cycle = frame / interval;
    const int32_t length = roundEven(15 * kLength[size_t(cycle % 10)]);
    const int32_t third = length / 3;
    const int32_t start = cycle * interval;
    if (frame < start || frame >= start + length || third <= 0)
        return 0;
    const int32_t d = frame - start;
    // The weight rises over the first third, falls over the second and is held at 0 by the max()
    // for the rest. At frame 2 the length is 15 and the third 5, so the weight is 40; it is 100 at
    // frame 5 and 0 again at frame 10.
    const int32_t w = d <= third ? roundEven(double(d) / third * 100)
                                 : 100 - roundEven(double(d - third) / third * 100);
    return std::max(w, 0);
}

// A negative gap means that there is no item on that side. Between two items the character stays
// visible when the gaps add up to less than 211, so 100 and 100 give 255; otherwise the nearer
// item decides.
int32_t autoHideAlphaForGaps(int32_t before, int32_t after) {
    int32_t d;
    if (before < 0 && after < 0)
        return 0;
    if (after < 0)
        d = before;
    else if (before < 0)
        d = after;
    else if (before + after < 211)
        return 255;
    else
        d = std::min(before, after);
    if (d > 30)
        return 0;
    if (d < 15)
        return 255;
    // A straight ramp from 255 at d = 15 to 0 at d = 30; d = 20 gives 170.
    return roundEven((7650.0 - 255.0 * d) / 15.0);
}

// ---- pose ------------------------------------------------------------------------------

void TKCharacter::turnBone(int bone, const TMatrix4& turn) {
    if (bone < 1 || size_t(bone) > m_bones.size())
        return;
    TMatrix4& m = m_bones[size_t(bone) - 1];
    m = turn * m;
}

void TKCharacter::applyVisemes(int32_t frame) {
    const TVisemeData v = m_speech.getVisemeAtFrame(frame);
    m_model->setMouth(v.viseme, v.weight, v.secondViseme, v.secondWeight);
}

void TKCharacter::applyBody(int32_t frame) {
    TKAnimationFrame out;
    m_animations.evaluateFrame(frame, m_bones.data(), out);
    const float dx = travelToPixels(out.travelBefore + out.travelInside);
    // Set afresh from getBounds() each time, so the travel does not add up from frame to frame.
    m_rect = getBounds().moved(dx, 0.0f);
    if (onPointValues)
        onPointValues(out.angle, out.raise);
}

void TKCharacter::applyHead(int32_t frame) {
    TKCharacterHeadList::Sample s{};
    // The result can be ignored: `s` is all zeros when no item applies, which turns nothing.
    m_head.getValuesAtFrame(frame, s);
    if (onHeadValues)
        onHeadValues(s[0], s[1]);
    poseHead(s);
}

void TKCharacter::poseHead(const std::array<float, 4>& s) {
    if (!m_model)
        return;
    resizeBones();
    const TModelConstants& c = m_model->constants();
    turnBone(c.headBone, matrixRotationX(radians(s[1])));
    turnBone(c.headBone, matrixRotationY(radians(s[0])));
    turnBone(c.neckBone, matrixRotationX(radians(s[3])));
    turnBone(c.neckBone, matrixRotationY(radians(s[2])));
    // The eyes turn back against the head, in steps of 1/121 of their range.
    const int32_t p = roundEven(-s[1] * 121.0 / 55.0);
    const int32_t q = roundEven(-s[0] * 121.0 / 35.0);
    // A head value s[1] of 55 gives p = -121 and turns the eyes 10 degrees about Z; s[0] of 35
    // gives q = -121 and 6 degrees about X. Larger head values are not clamped.
    const float a = -(10.0f * float(p) / 121.0f), b = -(6.0f * float(q) / 121.0f);
    for (int eye : {c.eyeBone1, c.eyeBone2}) {
        turnBone(eye, matrixRotationX(radians(b)));
        turnBone(eye, matrixRotationZ(radians(a)));
    }
}

void TKCharacter::applyEyes(int32_t frame) {
    TKCharacterEyesList::Sample e{};
    m_eyes.getValuesAtFrame(frame, e);
    if (onEyesValues)
        onEyesValues(e[0], e[1]);
    poseEyes(e);
}

void TKCharacter::poseEyes(const std::array<float, 2>& e) {
    if (!m_model)
        return;
    resizeBones();
    const TModelConstants& c = m_model->constants();
    for (int eye : {c.eyeBone1, c.eyeBone2}) {
        // The model's constants decide which axes the two eye values turn about, and the sign of
        // the second.
        if (c.eyeAxisSwap) {
            turnBone(eye, matrixRotationX(radians(-e[1])));
            turnBone(eye, matrixRotationY(radians(e[0])));
        } else {
            turnBone(eye, matrixRotationX(radians(e[0])));
            turnBone(eye, matrixRotationZ(radians(e[1])));
        }
    }
}

void TKCharacter::applyFrame(int32_t frame) {
    m_alpha = 255;
    if (!m_model || !m_model->loaded())
        return;
    resizeBones();
    // The expression and mouth live in the model, so they are cleared first; otherwise those of
    // the last posed frame could remain.
    m_model->setExpression("");
    m_model->setMouth(0, 0, 0, 0);
    if (onSpeechFrame)
        onSpeechFrame(frame, *m_model);
    else
        applyVisemes(frame);
    // The body comes before head and eyes because their steps multiply further turns onto the
    // matrices in m_bones.
    if (onBodyFrame)
        onBodyFrame(frame, *m_model);
    else
        applyBody(frame);
    if (onHeadFrame)
        onHeadFrame(frame, *m_model);
    else
        applyHead(frame);
    if (onEyesFrame)
        onEyesFrame(frame, *m_model);
    else
        applyEyes(frame);
    // No callback replaces the blink, so it also runs in a preview, and it overrides a blink
    // weight set by the callbacks above.
    m_model->setBlink(blinkWeightAtFrame(frame));
}

Status TKCharacter::render() {
    if (!m_model || !m_model->loaded())
        return {ErrorKind::Failed, "the character has no model"};
    const int w = roundEven(m_rect.width()), h = roundEven(m_rect.height());
    return withCharacterRenderContext([&](bool multisampled) {
        m_model->setBoneMatrices(m_bones.data());
        Status drawn = m_model->render(w, h, m_smooth, multisampled, m_bitmap);
        // The matrices belong to this character, so the model must not keep the pointer after
        // drawing.
        m_model->setBoneMatrices(nullptr);
        return drawn;
    });
}

void TKCharacter::renderFrame(int32_t frame) {
    applyFrame(frame);
    if (!render())
        m_bitmap = QImage(); // nothing drawn rather than an old pose
}

TFloatRect TKCharacter::canvasRect() const {
    return m_rect;
}

bool TKCharacter::hasPreviewCallbacks() const {
    return onBodyFrame || onSpeechFrame || onHeadFrame || onEyesFrame;
}

// ---- opacity ---------------------------------------------------------------------------

void TKCharacter::updateAlpha(int32_t frame) {
    if (m_autoHide)
        updateAutoHideAlpha(frame);
    else
        updateSlideFadeAlpha(frame);
}

void TKCharacter::updateAutoHideAlpha(int32_t frame) {
    m_alpha = 255;
    int32_t gaps[4][2];
    const bool outside[4] = {m_eyes.getGapsAround(frame, gaps[0][0], gaps[0][1]),
                             m_head.getGapsAround(frame, gaps[1][0], gaps[1][1]),
                             m_speech.getGapsAround(frame, gaps[2][0], gaps[2][1]),
                             m_animations.getGapsAround(frame, gaps[3][0], gaps[3][1])};
    // One track that answers false is enough to keep the character fully visible.
    for (bool o : outside)
        if (!o)
            return;
    // Takes the smallest gap on each side over the four tracks, skipping negative ones: 40, -1, 12
    // and 90 give 12. The value stays -1 if no track has an item on that side.
    int32_t before = -1, after = -1;
    for (auto& g : gaps) {
        if (g[0] >= 0 && (before < 0 || g[0] < before))
            before = g[0];
        if (g[1] >= 0 && (after < 0 || g[1] < after))
            after = g[1];
    }
    m_alpha = autoHideAlphaForGaps(before, after);
}

namespace {

bool sameState(const TKCharacter& a, int32_t h, uint8_t f, int32_t y, int32_t x) {
    return a.height() == h && a.facing() == f && a.y() == y && a.x() == x;
}

} // namespace

void TKCharacter::updateSlideFadeAlpha(int32_t frame) {
    m_alpha = 255;
    int32_t h, y, x;
    uint8_t f;
    if (frame <= 10) {
        const TKCharacter* previous = neighbour(-1, false);
        bool fade = !previous;
        if (previous) {
            previous->getEndState(h, f, y, x);
            fade = !sameState(*this, h, f, y, x);
        }
        // Frame 1 gives 0, frame 6 gives 128 and frame 11 is past the fade. There is no fade when
        // the previous character ends in the state this one starts in, so the two join without a
        // flicker.
        if (fade)
            m_alpha = roundEven((frame - 1) * 255.0 / 10.0);
    }
    const int32_t length = m_slide.calcLength();
    if (frame >= length - 10) {
        const TKCharacter* next = neighbour(+1, false);
        bool fade = !next;
        if (next) {
            getEndState(h, f, y, x);
            fade = !sameState(*next, h, f, y, x);
        }
        // With a length of 100, frame 90 gives 255, frame 95 gives 127 and frame 100 gives 0. On a
        // slide so short that both fades apply, this one replaces the fade-in.
        if (fade)
            m_alpha = 255 - roundEven((frame - (length - 10)) * 255.0 / 10.0);
    }
    // Frames before 1 or past the slide's length would fall below 0 in the ramps above.
    m_alpha = std::clamp(m_alpha, 0, 255);
}

} // namespace sc
