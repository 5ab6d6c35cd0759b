// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QToolButton;

namespace sc {

class TKBase;
class TKCheckbox;
class TKSlide;
class TTransitionPreview;

// The twelve scene transitions in list order.
const std::vector<std::string>& sceneTransitionNames();
// "(none)", the named transitions of the folder (each "<name> short.kvb"
// file: lower case, the first "short" taken out, trimmed; sorted), then
// "custom".
std::vector<std::string> objectTransitionNames(const std::filesystem::path& folder);

// The page on which the author picks the IN or OUT transition of an object,
// or the transition into a scene: a list of names, the speed, the custom
// options of an object and "Apply to all". The custom options are written
// into the object at once; the name and speed when the page is applied.
class TTransFrame : public QWidget {
    Q_OBJECT

public:
    // object null: the scene's transition (side is then 0).
    TTransFrame(TKSlide& slide, TKBase* object, int side, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QToolButton* speedButton(int speed) const { return m_speeds[speed]; }
    QLabel* durationLabel() const { return m_duration; }
    QWidget* customPanel() const { return m_custom; }
    TTransitionPreview* previewPanel() const { return m_preview; }
    TKCheckbox* applyToAllBox() const { return m_applyAll; }
    TKCheckbox* scaleBox() const { return m_scale; }
    QToolButton* scaleDownButton() const { return m_scaleDown; }
    QToolButton* scaleUpButton() const { return m_scaleUp; }
    // Left, Right, Top, Bottom.
    QToolButton* directionButton(int direction) const { return m_directions[direction - 1]; }
    QToolButton* accelerateButton() const { return m_accelerate; }
    QToolButton* elasticButton() const { return m_elastic; }
    TKCheckbox* fadeBox() const { return m_fade; }

    int duration() const { return m_frames; }
    // The selected name, lower case.
    std::string chosenName() const;
    void choose(const std::string& name);
    void setSpeed(int speed);
    // Writes the choice into the object or scene, and into the others of
    // its kind with "Apply to all".
    void applyTransition();

private:
    void load();
    void listClicked();
    void updateEnabling();
    void writeCustom();

    TKSlide& m_slide;
    TKBase* m_object;
    int m_side;
    int m_frames = 0;
    int m_speed = 0;
    bool m_loading = false;
    QListWidget* m_list = nullptr;
    QToolButton* m_speeds[3] = {};
    QLabel* m_duration = nullptr;
    QWidget* m_custom = nullptr;
    TTransitionPreview* m_preview = nullptr;
    TKCheckbox* m_scale = nullptr;
    QToolButton* m_scaleDown = nullptr;
    QToolButton* m_scaleUp = nullptr;
    QToolButton* m_directions[4] = {};
    QToolButton* m_accelerate = nullptr;
    QToolButton* m_elastic = nullptr;
    TKCheckbox* m_fade = nullptr;
    TKCheckbox* m_spin = nullptr;
    TKCheckbox* m_blur = nullptr;
    TKCheckbox* m_applyAll = nullptr;
};

} // namespace sc
