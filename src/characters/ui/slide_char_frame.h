// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace sc {

class TKCharacter;
class TKSlide;

// The page behind the scene form's Character button: the model of the
// scene's character (or none) and its start settings (facing, position,
// height, auto-hide), optionally copied to every scene.
class TSlideCharFrame : public QWidget {
    Q_OBJECT

public:
    explicit TSlideCharFrame(TKCharacter& character, QWidget* parent = nullptr);

    TKCharacter& character() const { return m_character; }
    // Copies the start settings to every other scene (or disables their
    // characters when this one has none), telling progress the percent of
    // the scenes done; false when cancelled.
    bool applyToAllScenes(const std::function<bool(int percent)>& progress = {});
    bool applyToAllChecked() const;
    bool changed() const { return m_changed; }

    // The drag that moves the character: the pointer goes to the monitor's
    // centre, and its moves from there move the character.
    void dragBegin(QPoint cursor, QPoint monitorCentre);
    void dragMove(QPoint cursor);
    void dragEnd();
    bool dragging() const { return m_dragging; }

    // What the window around does after the model or the facing changed
    // (the panel, the timeline, the canvas).
    static std::function<void(TKCharacter&)>& onCharacterChanged();
    // The canvas shows the character's new place.
    static std::function<void(TKCharacter&)>& onCharacterMoved();

    QComboBox* cbStyle = nullptr;
    QStackedWidget* pageControl = nullptr;
    QToolButton* btnR45 = nullptr;
    QToolButton* btnA = nullptr;
    QToolButton* btnL45 = nullptr;
    QLabel* image = nullptr;
    QToolButton* btnInitialPosition = nullptr;
    QSlider* gpHeight = nullptr;
    QCheckBox* ckAutoHide = nullptr;
    QLabel* imgWarning = nullptr;
    QCheckBox* ckApplyToAll = nullptr;
    QMenu* popupMenu = nullptr;

public slots:
    void cbStyleChange();
    void facingClicked(int facing);
    void gpHeightPositionChange(int value);
    void ckAutoHideClick();
    void placementClick(int placement);
    void itAlignPreviousClick();
    void itRestoreClick();
    void popupMenuPopup();
    void ckApplyToAllClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValues();
    void showPosition();
    void updateWarning();
    void moved();
    bool earlierSceneHasCharacter() const;

    TKCharacter& m_character;
    bool m_loading = false;
    bool m_changed = false;
    // The start values for "Restore previous values".
    uint8_t m_startFacing = 0;
    int32_t m_startX = 0, m_startY = 0, m_startHeight = 0;
    // The drag's base, pointer and monitor centre.
    int32_t m_baseX = 0, m_baseY = 0;
    QPoint m_cursorBefore, m_centre;
    bool m_dragging = false;
};

// Plugs the page into the scene form's Character popup.
void registerCharacterScenePage();

} // namespace sc
