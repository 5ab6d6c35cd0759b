// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/ui/character_direct_tab.h"

#include <memory>
#include <string>

class QToolButton;

namespace sc {

class TCharacterThumbListFrame;
class TKCharacterAnimationAction;
class TKCharacterThumbsDepot;

// The facing of the character at the playhead and whether an arm or a pose
// is still held there, from the body items that ended before it.
struct TCharacterTimelineState {
    uint8_t facing = 0;
    bool holding = false;
};
TCharacterTimelineState characterStateAtPlayhead(TKCharacter& character, int32_t playhead);
// The frames Idle takes to let go of what the items before the playhead
// hold; 0 when nothing is held.
int32_t idleSpanAt(TKCharacter& character, int32_t playhead);
// Adds the item that lets go of it at the playhead, selected alone, and
// answers its length.
int32_t addReturnToIdleAt(TKCharacter& character, int32_t playhead);

// The Pose, Mimic and Actions tabs: the author picks a clip from the grid
// of thumbnails and adds it to the body track at the playhead. Pose adds a
// held pose and offers Idle, which lets go of a held pose or raised arm.
class TCharacterDirectClipFrame : public TCharacterDirectTab {
    Q_OBJECT

public:
    enum Kind { Pose, Mimic, Actions };
    TCharacterDirectClipFrame(Kind kind, TCharacterDirectContext& context,
                              TKCharacterThumbsDepot& depot, QWidget* parent = nullptr);
    ~TCharacterDirectClipFrame() override;

    Kind kind() const { return m_kind; }
    QString helpTopic() const override;
    int32_t pendingLength() const override;
    bool hasPending() const override;
    void done() override;
    // The facing items are added with, and whether Idle is offered.
    void setFacing(uint8_t facing, bool idleEnabled = false);
    uint8_t facing() const { return m_facing; }
    // Reloads the grid for the character's model.
    void refreshThumbnails();
    TCharacterThumbListFrame* thumbs() const { return m_thumbs; }
    // The clip of the selection as the body item names it ("Actions\...").
    std::string selectedClip() const;

    QToolButton* btAdd = nullptr;
    QToolButton* btPreview = nullptr;
    QToolButton* btRemove = nullptr;
    QToolButton* btIdle = nullptr;

public slots:
    void btAddClick();
    void btPreviewClick();
    void btRemoveClick();
    void btIdleClick();
    void selectionChanged(int index);

protected:
    TCharacterTrackRef track() override;
    void unbindCharacter() override;
    void bindCharacter() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTemplate();
    void updateButtons();
    std::string folder() const;

    const Kind m_kind;
    TKCharacterThumbsDepot& m_depot;
    TCharacterThumbListFrame* m_thumbs = nullptr;
    std::unique_ptr<TKCharacterAnimationAction> m_template;
    uint8_t m_facing = 0;
    int32_t m_previewStart = 0;
};

} // namespace sc
