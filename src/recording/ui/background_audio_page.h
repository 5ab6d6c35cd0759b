// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ui/popup_button.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>

class QLabel;
class QToolButton;

namespace sc {

class TAudioFrame;
class TGaugePick;
class TKCheckbox;
class TKProject;

// The page of the project's background sound: the audio list in its
// background mode and, while it holds the sound, how the sound plays (fade
// in, fade out, loop, and how far it is lowered on frames with their own
// audio).
class TAudioBackFrame : public TFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 240;

    explicit TAudioBackFrame(QWidget* parent = nullptr);
    ~TAudioBackFrame() override;

    // Builds the page into the popup for the project and its working folder.
    static TAudioBackFrame* showFor(TPopupWindow* popup, TKProject& project,
                                    const std::filesystem::path& folder);
    // Fades, lowered volume and loop into the project; the sound's caption
    // becomes the project's background sound name.
    void applyToProject();
    // Closes and frees the audio list.
    void closeAudioFrame();
    // Whether the page changed the project: a setting written back differs
    // from what it showed, or the sound file was added, replaced or removed.
    bool changed() const;

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The codes 0..3 of the rows; a code an older file stored outside that
    // range stays until the author picks one.
    uint8_t fadeIn() const { return m_fadeIn; }
    uint8_t fadeOut() const { return m_fadeOut; }
    void setFadeIn(uint8_t code);
    void setFadeOut(uint8_t code);
    int lowerVolume() const;
    void setLowerVolume(int percent);

    TAudioFrame* audioFrame() const { return m_audio; }
    QWidget* extraPanel() const { return m_pExtra; }
    QToolButton* fadeButton(bool in, int code) const { return (in ? m_btIn : m_btOut)[code]; }
    QLabel* fadeInLabel() const { return m_lbFadeIn; }
    QLabel* fadeOutLabel() const { return m_lbFadeOut; }
    TGaugePick* lowerGauge() const { return m_gpBackLower; }
    TKCheckbox* loopBox() const { return m_cbLoop; }

private:
    void fadeClicked(bool in, int code);
    void showFade(bool in, uint8_t code);
    void fitPopup();

    TKProject* m_project = nullptr;
    QWidget* m_panel = nullptr;
    TAudioFrame* m_audio = nullptr;
    QWidget* m_pExtra = nullptr;
    QLabel* m_lbFadeIn = nullptr;
    QLabel* m_lbFadeOut = nullptr;
    QToolButton* m_btIn[4] = {};
    QToolButton* m_btOut[4] = {};
    TGaugePick* m_gpBackLower = nullptr;
    TKCheckbox* m_cbLoop = nullptr;
    bool m_expanded = true;
    uint8_t m_fadeIn = 0;
    uint8_t m_fadeOut = 0;
    int m_storedLower = 100;
    // What the project held when the page opened.
    struct Shown {
        uint8_t fadeIn = 0, fadeOut = 0, lower = 0;
        bool loop = false;
        std::string name;
        std::string sound; // size and time of sound.mp3, empty when absent
    } m_shown;
    std::filesystem::path m_folder;
    static std::string soundSignature(const std::filesystem::path& folder);
    bool m_lowerMoved = false;
};

} // namespace sc
