// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/ui/character_direct_tab.h"
#include "common/help_pages.h"

#include <memory>
#include <string>

class QLabel;
class QListWidget;
class QSlider;
class QToolButton;

namespace sc {

class TKCharacterAnimationLocomotion;
class TKCharacterAnimationTransition;

// The captions under the step bar: "left (3) " and "right", or "left" and
// "(4) right".
void walkStepLabels(int steps, std::string& left, std::string& right);

// The Walk tab: a signed number of steps (negative to the left) in a walk
// style, ending in a facing; without steps but another end facing, a turn
// on the spot. A faint copy of the character shows where the walk ends.
class TCharacterDirectMovementFrame : public TCharacterDirectTab {
    Q_OBJECT

public:
    explicit TCharacterDirectMovementFrame(TCharacterDirectContext& context,
                                           QWidget* parent = nullptr);
    ~TCharacterDirectMovementFrame() override;

    QString helpTopic() const override { return helpPage("character_walk"); }
    int32_t pendingLength() const override;
    bool hasPending() const override;
    void done() override;
    void setFacing(uint8_t facing);
    uint8_t currentFacing() const { return m_currentFacing; }
    // Takes a walk item's settings (other kinds are ignored).
    void loadWalkItem(int index);

    int stepCount() const;
    void setStepCount(int steps);
    uint8_t endFacing() const;
    void setEndFacing(uint8_t facing);
    std::string style() const;
    bool ghostShown() const { return m_ghostShown; }

    QSlider* tkStepCount = nullptr;
    QLabel* lbLeftCount = nullptr;
    QLabel* lbRightCount = nullptr;
    QListWidget* lstStyle = nullptr;
    QToolButton* btR45 = nullptr;
    QToolButton* btA = nullptr;
    QToolButton* btL45 = nullptr;
    QToolButton* btAdd = nullptr;
    QToolButton* btPreview = nullptr;
    QToolButton* btRemove = nullptr;

public slots:
    void btAddClick();
    void btPreviewClick();
    void btRemoveClick();
    void changed();

protected:
    TCharacterTrackRef track() override;
    void bindCharacter() override;
    void unbindCharacter() override;
    void enteredTab() override { updateGhost(); }
    void leftTab() override { hideGhost(); }

private:
    void showFacingPictures(const TKCharacter* c);
    void setUpTemplates() const;
    void updateButtons();
    void updateGhost();
    void hideGhost();
    void loadStyles();

    mutable std::unique_ptr<TKCharacterAnimationLocomotion> m_walk;
    mutable std::unique_ptr<TKCharacterAnimationTransition> m_turn;
    uint8_t m_currentFacing = 0;
    bool m_ghostShown = false;
    bool m_loading = false;
    int32_t m_previewStart = 0;
    TFloatRect m_savedBounds;
};

} // namespace sc
