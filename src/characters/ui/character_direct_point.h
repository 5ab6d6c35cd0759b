// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/ui/character_direct_tab.h"
#include "characters/ui/character_pad_math.h"
#include "common/help_pages.h"

#include <memory>

// Keeps a recording of pad positions as point keys, together with the clips that pose the arm from
// them. A recording runs beginRecording(), then recordSample() for each frame, then
// endRecording(), and its key count is the pending length. The buttons, the sliders and the pad
// are built by the constructor, so the pointers are null only until then.
class QLabel;
class QSlider;
class QToolButton;

namespace sc {

class TCharacterControllerFrame;
class TKCharacterAnimationPoint;

// The Point tab: the author drags the pad's handle where the arm shall
// point while the scene plays; each frame becomes a key of one pointing
// item added at the playhead. Idle lowers an arm left raised.
class TCharacterDirectPointFrame : public TCharacterDirectTab {
    Q_OBJECT

public:
    explicit TCharacterDirectPointFrame(TCharacterDirectContext& context,
                                        QWidget* parent = nullptr);
    ~TCharacterDirectPointFrame() override;

    QString helpTopic() const override { return helpPage("character_point"); }
    int32_t pendingLength() const override { return int32_t(m_recording.keys().size()); }
    bool hasPending() const override { return !m_recording.keys().empty(); }
    void done() override;
    void setFacing(uint8_t facing, bool idleEnabled);
    uint8_t facing() const { return m_facing; }
    TCharacterControllerFrame* pad() const { return m_pad; }
    const std::vector<TPointKey>& keys() const { return m_recording.keys(); }
    int32_t speed() const;
    void setSpeed(int32_t speed);

    void beginRecording();
    TPointKey recordSample();
    void endRecording();

    QToolButton* btAdd = nullptr;
    QToolButton* btPreview = nullptr;
    QToolButton* btRemove = nullptr;
    QToolButton* btIdle = nullptr;
    QSlider* gaugeBarSpeed = nullptr;
    QLabel* lbSpeedValue = nullptr;

public slots:
    void btAddClick();
    void btPreviewClick();
    void btRemoveClick();
    void btIdleClick();

protected:
    TCharacterTrackRef track() override;
    void bindCharacter() override;
    void unbindCharacter() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pose(TPointKey key);
    void updateButtons();
    void loadClips();

    TCharacterControllerFrame* m_pad = nullptr;
    // Preview and the character's own values are mapped back to the pad with the same kPadRadius,
    // so keys and handle positions share one scale.
    TPointRecording m_recording{kPadRadius};
    // The type is only forward-declared in this header, so the destructor must stay out of line,
    // where the class is complete and can be deleted. Empty while no character is bound.
    std::unique_ptr<TKCharacterAnimationPoint> m_clips;
    uint8_t m_facing = 0;
    int64_t m_startTick = 0;
    int32_t m_previewStart = 0;
};

} // namespace sc
