// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/ui/character_direct_tab.h"
#include "characters/ui/character_pad_math.h"

class QLabel;
class QSlider;
class QToolButton;

namespace sc {

class TCharacterControllerFrame;

// The Eyes tab and its twin the Head tab: the author drags the pad's handle
// while the scene plays and the gaze or the head follows; the samples wait
// until Add turns them into one item at the playhead. Release adds an eased
// return to rest, Preview replays the samples, Clear drops them.
class TCharacterDirectLookFrame : public TCharacterDirectTab {
    Q_OBJECT

public:
    enum Kind { Eyes, Head };
    TCharacterDirectLookFrame(Kind kind, TCharacterDirectContext& context,
                              QWidget* parent = nullptr);
    ~TCharacterDirectLookFrame() override;

    Kind kind() const { return m_kind; }
    int32_t pendingLength() const override { return int32_t(m_recording.samples().size()); }
    bool hasPending() const override { return !m_recording.samples().empty(); }
    QString helpTopic() const override;
    void done() override;

    TCharacterControllerFrame* pad() const { return m_pad; }
    const std::vector<TPadSample>& samples() const { return m_recording.samples(); }
    int32_t speed() const;
    int32_t flexibility() const;
    void setSpeed(int32_t speed);
    void setFlexibility(int32_t flexibility);

    // The live recording's steps (the pad and the character call them).
    void beginRecording();
    // A frame of the running scene: smooths, samples up to now and poses.
    TPadSample recordSample();
    void endRecording();
    // The recording time the samples stand for.
    int64_t recordedMs() const { return m_context.nowMs() - m_startTick; }

    QToolButton* btAdd = nullptr;
    QToolButton* btPreview = nullptr;
    QToolButton* btRemove = nullptr;
    QToolButton* btRelease = nullptr;
    QSlider* gaugeBarSpeed = nullptr;
    QLabel* lbSpeedValue = nullptr;
    QSlider* gaugeBarFlexibility = nullptr;
    QLabel* lbFlexibilityValue = nullptr;

public slots:
    void btAddClick();
    void btPreviewClick();
    void btRemoveClick();
    void btReleaseClick();
    void btReleaseMouseEnter();
    void btReleaseMouseLeave();

protected:
    TCharacterTrackRef track() override;
    void unbindCharacter() override;
    void bindCharacter() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TPadRange& range() const { return m_kind == Head ? kHeadRange : kEyesRange; }
    // Values of the track at the playhead; false when none.
    bool valuesAtPlayhead(TPadSample& values) const;
    void pose(const TPadSample& values);
    void addItem(std::vector<TPadSample> samples);
    void showValues(float a, float b);
    void updateButtons();
    std::function<void(int32_t, class TK3DModel&)>& frameHook();
    std::function<void(float, float)>& valuesHook();

    const Kind m_kind;
    TCharacterControllerFrame* m_pad = nullptr;
    TPadRecording m_recording;
    int64_t m_startTick = 0;
    int32_t m_previewStart = 0;
};

} // namespace sc
