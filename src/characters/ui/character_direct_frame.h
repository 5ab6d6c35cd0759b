// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/ui/character_direct_tab.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QTabWidget;
class QToolButton;

namespace sc {

class TKCharacter;
class TCharacterDirectClipFrame;
class TCharacterDirectLookFrame;
class TCharacterDirectMovementFrame;
class TCharacterDirectSpeakFrame;
class TKCharacterThumbsDepot;

// The "Direct your character" panel beside the canvas: eight tabs, each
// recording or choosing one kind of item for a track of the bound
// character at the timeline's playhead.
class TCharacterDirectFrame : public QWidget {
    Q_OBJECT

public:
    enum Tab { Speak, Eyes, Head, Point, Pose, Mimic, Actions, Walk, kTabCount };

    // Made once by the main window in its character panel; without
    // multisampling the Smooth button lets the author choose smooth drawing.
    TCharacterDirectFrame(QWidget* host, bool antiAliasing);
    ~TCharacterDirectFrame() override;

    TCharacterDirectContext& context() { return m_context; }
    void setTimeline(TKTimeline* timeline) { m_context.timeline = timeline; }
    TKCharacter* character() const { return m_character; }
    // Null unbinds every tab.
    void setCharacter(TKCharacter* character);
    void showTab(int index);
    int currentTab() const;
    // The tab of a character item the timeline was clicked on: track 0
    // eyes, 1 head, 2 speech, 3 animations (with its kind and clip name).
    static int tabOfItem(int track, int kind, const std::string& clipName);
    // Shows the tab of the bound character's item the timeline was clicked
    // on (double click: loaded for editing where its tab can).
    void showItem(int track, int index, bool doubleClick);
    // Opens the Speak tab on a speech clip.
    void editSpeech(int index);
    // Opens the Walk tab on a walk item.
    void editWalk(int index);
    // Lets every tab release what it holds (at close).
    void destroyTabs();
    void refreshModelPictures();
    // Tells the tabs the facing and whether a pose or raised arm is held at
    // the playhead (after the playhead moved or the items changed).
    void updateFromTimeline();
    // The tab's caption colour: maroon for Speak, red while something waits
    // to be added, else none (the style's).
    QColor tabTextColor(int index) const;

    TCharacterDirectTab* tab(int index) const { return m_tabs[size_t(index)]; }
    TCharacterDirectLookFrame* eyesTab() const;
    TCharacterDirectLookFrame* headTab() const;
    TCharacterDirectClipFrame* clipTab(int index) const;
    TCharacterDirectSpeakFrame* speakTab() const;
    TCharacterDirectMovementFrame* walkTab() const;
    QTabWidget* pageControl() const { return m_pages; }
    QToolButton* btSmooth = nullptr;
    QToolButton* btHelp = nullptr;

    // Opens a help page by its topic (the shell sets it).
    std::function<void(const QString& topic)> onHelp;

public slots:
    void pageControlChange();
    void btSmoothClick();
    void btHelpClick();

private:
    void updateTabColours();

    TCharacterDirectContext m_context;
    std::unique_ptr<TKCharacterThumbsDepot> m_thumbs;
    TKCharacter* m_character = nullptr;
    QTabWidget* m_pages = nullptr;
    std::array<TCharacterDirectTab*, kTabCount> m_tabs{};
};

} // namespace sc
