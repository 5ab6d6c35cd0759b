// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QMenu;
class QRadioButton;

namespace sc {

class TKProject;
class TKSlide;

// Where new scenes go in the movie: at the beginning, at the end, before or
// after a chosen scene, or after the last selected scene. The position is
// the settings' insert-position byte; the chosen scene is the project's
// insertion anchor.
class TIPFrame : public QWidget {
    Q_OBJECT

public:
    // The page for the project shown in the scene strip, with its selected
    // scenes. It picks the reference scene (the last selected one, else the
    // last scene) and makes it the project's anchor.
    TIPFrame(TKProject& project, const std::vector<TKSlide*>& selected, QWidget* parent = nullptr);

    // Writes the checked position into the settings; nothing when none is
    // checked. The host calls it when its dialog is confirmed.
    void saveInsertPosition() const;
    // Makes the scene at index the reference scene, as its item of the
    // "Select scene" menu does.
    void chooseScene(int index);
    // The reference scene; nullptr when the project has none.
    TKSlide* referenceScene() const;

    QRadioButton* radio(int position) const;
    QLabel* selectSceneLink() const { return m_selectScene; }
    QMenu* scenesMenu() const { return m_scenes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showReference();

    TKProject& m_project;
    // Indexed by the stored position 0..4.
    QRadioButton* m_radios[5] = {};
    QLabel* m_selectScene = nullptr;
    QMenu* m_scenes = nullptr;
};

} // namespace sc
