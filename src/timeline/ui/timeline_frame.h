// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "timeline/timeline.h"
#include "timeline/timeline_editor.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;

namespace sc {

class TKNarration;
class TToolBtn;
class TKTimelineBody;
class TKTimelineHeaders;

// The timeline view: a toolbar, the track headers, the body with all tracks
// (painted by TKTimelinePainter, edited through TKTimelineEditor), the two
// scroll bars and the bottom bar with the transition drop-downs and the time
// panel. It owns the one timeline controller; the main window binds scenes
// to timeline() (TKSceneTimelineBinding::attach) and gives it a host.
//
// Signals the main window connects:
//  - projectModified(): a press, a lock or Float changed the project;
//  - heightRequested(expanded, height): resize the panel that holds the view
//    to height (the toolbar's 28 px when collapsed);
//  - contextMenuRequested(menu, index, globalPos): a right press asks for
//    one of the timeline's popup menus for item, mark, point or motion index;
//  - deleteSelectionRequested(), eraseSelectionRequested(): the two buttons
//    of a time selection;
//  - addMarkRequested(globalPos), removeMarkRequested(index),
//    markActionRequested(index): the mark button and the mark drop-down;
//  - narrateRequested(): the narration button was pressed (the frame
//    starts the narration itself);
//  - sidePanelRefreshRequested(): the side panel should follow the playhead;
//  - transitionPopupRequested(side): the Transition In (0) or Out (1)
//    drop-down was pressed (the scene's handler fills it).
class TKTimelineFrame : public QWidget, public TKTimelineView {
    Q_OBJECT

public:
    explicit TKTimelineFrame(QWidget* parent = nullptr);
    ~TKTimelineFrame() override;

    TKTimeline& timeline() { return m_timeline; }
    // The window's host (null: none); the view forwards every call to it.
    void setHost(TKTimelineHost* host);
    TKTimelineEditor& editor() { return m_editor; }
    // The body widget (the tracks), for tests and screenshots.
    QWidget* body() const;
    // The body as painted now, at its size.
    QImage renderBody() const;
    // Caption of the playhead time button and of the time panel.
    QString playheadText() const;
    QString timePanelText() const;
    bool selectionPanelVisible() const;
    bool undoEnabled() const;
    // The character item under a body point (-1 none) and its track.
    int characterItemAt(QPoint at, int& track) const;
    // A press on a character item: selects it, moves the playhead to its
    // start and tells characterItemClicked; a right press opens its menu.
    // False when the point holds no character item.
    bool pressCharacterItem(QPoint at, bool right, bool doubleClick, QPoint globalPos);
    // The popup of a character item (or of the character's selection).
    QMenu* characterMenu(int track, int index, QWidget* parent);
    // The popup of a scene's or event's audio clip (item record index).
    QMenu* audioClipMenu(int index, QWidget* parent);

    // --- commands (timeline_frame_commands.cpp) ---
    // The Add Mark drop-down: its items add a mark with their action.
    QMenu* addMarkMenu(QWidget* parent);
    // Adds a mark with the action at the playhead; false when refused.
    bool addMark(int action);
    // The popup of a right press (null for None and the audio menu).
    QMenu* contextMenu(sc::TKTimelineMenu menu, int index, QWidget* parent);
    // The mark action page of the selected mark in a popup (null without a
    // selected mark); the popup deletes itself when it closes.
    QWidget* showMarkActionPopup(QPoint globalPos);
    // Delete and Erase selection after their confirmations.
    void deleteSelectionAsked();
    void eraseSelectionAsked();

    // --- narration (timeline_narration_ui.cpp) ---
    TKNarration& narration() { return *m_narration; }
    // The narrate button's press: starts a narration over the scene.
    void narratePressed();
    // Enables the narrate button when a sound input device exists.
    void updateNarrateButton();
    // The recording time and level panel beside the button.
    QWidget* narratePanel() const { return m_narratePanel; }
    QString narrateTimeText() const;

    // --- TKTimelineView ---
    void repaintBody() override;
    void scrollBarsChanged() override;
    void toolbarChanged() override;
    void trackPanelsChanged() override;
    void expandedChanged() override;
    void sidePanelChanged() override;

signals:
    void projectModified();
    void heightRequested(bool expanded, int height);
    void contextMenuRequested(sc::TKTimelineMenu menu, int index, QPoint globalPos);
    void deleteSelectionRequested();
    // A character item was clicked: its track (0 eyes, 1 head, 2 speech,
    // 3 animations), index and animation kind and caption; double click:
    // the item should be loaded for editing.
    void characterItemClicked(int track, int index, bool doubleClick);
    void eraseSelectionRequested();
    void addMarkRequested(QPoint globalPos);
    void removeMarkRequested(int index);
    void markActionRequested(int index);
    void narrateRequested();
    void transitionPopupRequested(int side);
    // The side panel should follow the playhead, marks or points.
    void sidePanelRefreshRequested();

public slots:
    // The transition page of side 0 or 1 closed: the scene applies it.
    void onTransitionPopupClosed(int side);
    void onUndoClicked();
    void onFirstPressed();
    void onLastPressed();

protected:
    // The hear-audio icon toggles the option; the time panel plays the
    // selected item.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TKTimelineBody;
    friend class TKTimelineHeaders;

    // Forwards to the window's host and reports project changes as a signal.
    class Host;
    std::unique_ptr<Host> m_host;

    void connectCommands();
    void buildNarration(QWidget* bar, QHBoxLayout* row);
    void narrationStateChanged();
    void buildToolbar(QWidget* bar);
    void buildBottomBar(QWidget* bar);
    void onZoomSliderMoved(int position);
    void onHorizontalBar(int value);
    void onVerticalBar(int value);
    void updateTimePanel();
    void syncScrollBars();

    TKTimeline m_timeline;
    TKTimelineEditor m_editor;
    // Goes before the timeline it drives.
    std::unique_ptr<TKNarration> m_narration;
    QWidget* m_narratePanel = nullptr;
    QLabel* m_narrateTime = nullptr;
    QProgressBar* m_vuMeter = nullptr;
    QWidget* m_toolbar = nullptr;
    TToolBtn* m_markButton = nullptr;
    TToolBtn* m_playButton = nullptr;
    TToolBtn* m_firstButton = nullptr;
    TToolBtn* m_lastButton = nullptr;
    QWidget* m_selectionPanel = nullptr;
    QWidget* m_markPanel = nullptr;
    QPushButton* m_markAction = nullptr;
    TToolBtn* m_playheadButton = nullptr;
    TToolBtn* m_undoButton = nullptr;
    TToolBtn* m_narrateButton = nullptr;
    TToolBtn* m_magnetButton = nullptr;
    TToolBtn* m_showAllButton = nullptr;
    TToolBtn* m_showCurrentButton = nullptr;
    TToolBtn* m_expandButton = nullptr;
    QSlider* m_zoom = nullptr;
    TKTimelineHeaders* m_headers = nullptr;
    TKTimelineBody* m_body = nullptr;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    QPushButton* m_transitionIn = nullptr;
    QPushButton* m_transitionOut = nullptr;
    QLabel* m_timePanel = nullptr;
    QLabel* m_hearAudio = nullptr;
    QTimer* m_autoScroll = nullptr;
    bool m_syncingBars = false;
};

// The toolbar's glyphs ("play", "stop", "narrate"...), 16 x 16.
QImage timelineToolbarGlyph(const char* what);

} // namespace sc
