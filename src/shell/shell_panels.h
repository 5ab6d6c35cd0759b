// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/scene_timeline.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace sc {

class TKBase;
class TKClipboard;
class TKProject;
class TKSlide;
class TPopupWindow;

// The panels the main window hosts for other parts of the program. Each one
// is an interface with a stand-in implementation: the main window works
// with the stand-in until the owner of the panel installs its own through
// shellPanelFactories() (at start-up, before the main window is created).

// A timeline that keeps what scenes put into it (playhead, scroll, bound
// lists) and shows nothing: what scenes bind to until the timeline panel is
// installed.
class StandInSceneTimeline : public TKSceneTimeline {
public:
    void beginUpdate() override {}
    void endUpdate() override {}
    void setActive(bool active) override {
        m_active = active;
        if (!active) {
            m_scroll = 0;
            m_playhead = -1;
        }
    }
    bool active() const override { return m_active; }
    void bind(const void* owner, TKTimelineEvents events) override;
    void unbind(const void* owner) override;
    void setCharacter(TKTimelineCharacter* character) override { (void)character; }
    void setFrameFile(TKFMFile* file) override { m_frames = file; }
    void setCursors(TKCursors* cursors) override { (void)cursors; }
    void setMarks(TKTimelineMarks* marks) override { (void)marks; }
    void setTransformationPoints(TKTransformationPoints* points) override { (void)points; }
    void setScrollPos(int32_t frames) override { m_scroll = std::max(frames, 0); }
    void setVertScrollPos(int32_t pixels) override { m_vertScroll = std::max(pixels, 0); }
    int32_t scrollPos() const override { return m_scroll; }
    int32_t vertScrollPos() const override { return m_vertScroll; }
    void setPlayhead(double frame) override;
    int32_t getPlayhead() const override { return m_playhead; }
    void setSceneMode(bool scene) override { (void)scene; }
    void clearSnapshot() override {}
    bool clearSelection() override { return false; }
    void resolveRowOverlaps(bool selectedOnly) override { (void)selectedOnly; }
    void updateObjectRowCount() override {}
    void updateHorzScrollBar() override {}
    void refresh() override {}
    bool playing() const override { return false; }
    bool draggingPlayhead() const override { return false; }

    const void* owner() const { return m_owner; }

private:
    const void* m_owner = nullptr;
    TKTimelineEvents m_events;
    TKFMFile* m_frames = nullptr;
    bool m_active = false;
    int32_t m_playhead = -1;
    int32_t m_scroll = 0;
    int32_t m_vertScroll = 0;
};

// The timeline panel below the canvas and its helper beside it, as the main
// window drives them. Scenes bind to sceneTimeline(); the panel state is
// kept here and stored in the configuration at close. The stand-in shows
// nothing.
class ShellTimeline {
public:
    virtual ~ShellTimeline() = default;

    // What scenes bind to.
    virtual TKSceneTimeline& sceneTimeline() { return m_standIn; }
    const TKSceneTimeline& sceneTimeline() const {
        return const_cast<ShellTimeline*>(this)->sceneTimeline();
    }
    // The views; hosted in the bottom panel and the helper panel. Null:
    // nothing shown.
    virtual QWidget* widget() { return nullptr; }
    virtual QWidget* helperWidget() { return nullptr; }

    void setActive(bool active) { sceneTimeline().setActive(active); }
    bool active() const { return sceneTimeline().active(); }
    int playhead() const { return sceneTimeline().getPlayhead(); }
    void setPlayhead(int frame) { sceneTimeline().setPlayhead(frame); }
    void beginUpdate() { sceneTimeline().beginUpdate(); }
    void endUpdate() { sceneTimeline().endUpdate(); }
    void refresh() { sceneTimeline().refresh(); }
    void clearSnapshot() { sceneTimeline().clearSnapshot(); }
    void setScrollPos(int frames) { sceneTimeline().setScrollPos(frames); }

    virtual int visibleFrameCount() const { return 0; }
    virtual void layoutTrackPanels() {}
    virtual void updateScrollBars() {}
    virtual void stopPreview() {}
    virtual void closeMarkNameEditor() {}
    // The timeline's selection is kept in the scene being left.
    virtual void storeSelection(TKSlide& slide) { (void)slide; }
    virtual void refreshHelper() {}

    virtual bool isExpanded() const { return m_expanded; }
    virtual void setExpanded(bool expanded) { m_expanded = expanded; }
    virtual int expandedHeight() const { return m_expandedHeight; }
    virtual void setExpandedHeight(int height) { m_expandedHeight = std::clamp(height, 250, 700); }
    // Height of the collapsed panel: its own toolbar.
    virtual int toolbarHeight() const { return 28; }
    virtual int zoom() const { return m_zoom; }
    virtual void setZoom(int zoom) { m_zoom = std::clamp(zoom, 1, 4); }
    virtual bool magnet() const { return m_magnet; }
    virtual void setMagnet(bool on) { m_magnet = on; }
    virtual bool showAllChanges() const { return m_showAllChanges; }
    virtual void setShowAllChanges(bool on) { m_showAllChanges = on; }
    virtual bool showCurrentChange() const { return m_showCurrentChange; }
    virtual void setShowCurrentChange(bool on) { m_showCurrentChange = on; }

private:
    StandInSceneTimeline m_standIn;
    bool m_expanded = true;
    int m_expandedHeight = 250;
    int m_zoom = 2;
    bool m_magnet = true;
    bool m_showAllChanges = true;
    bool m_showCurrentChange = true;
};

// The strip of scene thumbnails of the thumbnail view. The stand-in shows
// nothing and has no selection.
class ShellThumbnails {
public:
    virtual ~ShellThumbnails() = default;

    virtual QWidget* widget() { return nullptr; }
    virtual void showProject(TKProject* project) { (void)project; }
    virtual void refreshThumbnail(TKSlide& slide) { (void)slide; }
    // Renders the thumbnails marked changed.
    virtual void updateChanged() {}
    virtual void updateScrollRange() {}
    virtual void repaint() {}
    virtual void takeFocus() {}
    // Index of the first selected scene; -1 when none.
    virtual int firstSelected() const { return -1; }
    virtual bool hasSelection() const { return false; }
    // The selected scenes of the project shown, in list order.
    virtual std::vector<TKSlide*> selectedScenes() const { return {}; }
    virtual void cut() {}
    virtual void copy() {}
    virtual void paste() {}
    virtual void deleteSelection() {}
    virtual void duplicate() {}
    virtual void selectAll() {}
    virtual void previewScenes() {}
    // Number of the scene chosen as the anchor of new scenes; 0 when none.
    virtual uint16_t insertAnchorScene() const { return 0; }
    // Frees its pictures before the program ends.
    virtual void releaseResources() {}

    // Set by the main window: opens the scene at an index, previews the
    // scenes, runs Personalize, and hears that scenes were edited.
    std::function<void(int index)> openScene;
    std::function<void(TKProject& project, const std::vector<TKSlide*>& scenes)> previewSelection;
    std::function<void()> personalize;
    std::function<void(TKProject& project)> scenesEdited;
};

// The character direction panel beside the canvas. The stand-in has no
// character.
class ShellCharacterPanel {
public:
    virtual ~ShellCharacterPanel() = default;
    virtual QWidget* widget() { return nullptr; }
    // True when the panel is bound to a character that is shown.
    virtual bool hasShownCharacter() const { return false; }
    virtual void setSlide(TKSlide* slide) { (void)slide; }
    virtual void releaseResources() {}
    // The playhead moved or the character's items changed.
    virtual void updateFromTimeline() {}
    // The character's model changed: the panel's pictures follow.
    virtual void refreshModelPictures() {}
    // A character item of the timeline was clicked (track 0 eyes, 1 head,
    // 2 speech, 3 animations).
    virtual void showItem(int track, int index, bool doubleClick) {
        (void)track;
        (void)index;
        (void)doubleClick;
    }
};

// The drop-down pages of the project bar (description, size, background,
// options, navigation, watermark, audio), made by their owners.
enum class ProjectPage { Description, Size, Background, Options, PlayerBar, Watermark, Audio };
inline constexpr int kProjectPageCount = 7;

struct ProjectPageFactory {
    // Builds the page into the popup for the project; null: nothing to show.
    std::function<QWidget*(TPopupWindow* popup, TKProject& project)> create;
    // Applies and frees the page; true when it changed something. For the
    // size page, width, height and alignment of a changed size are written.
    std::function<bool(QWidget* page, TKProject& project)> close;
    // Only the size page: the new size and alignment after close() answered
    // true.
    std::function<void(QWidget* page, int& width, int& height, int& alignment)> newSize;
};

// Where the owners of these panels plug them in. Each factory gets the host
// panel its widget goes into. Empty factories leave the stand-ins.
struct ShellPanelFactories {
    std::function<std::unique_ptr<ShellTimeline>(QWidget* timelineHost, QWidget* helperHost)>
        timeline;
    // The strip cuts, copies and pastes scenes through the editor's clipboard.
    std::function<std::unique_ptr<ShellThumbnails>(QWidget* host, TKClipboard& clipboard)>
        thumbnails;
    std::function<std::unique_ptr<ShellCharacterPanel>(QWidget* host)> characterPanel;
    // The property frame of one selected object or of the scene, built into
    // the property panel; null: the panel stays empty.
    std::function<QWidget*(TKBase& object, QWidget* panel)> objectFrame;
    std::function<QWidget*(TKSlide& slide, QWidget* panel)> sceneFrame;
    // The toolbar of a selection of several objects.
    std::function<QWidget*(TKSlide& slide, QWidget* panel)> selectionFrame;
    // The frame of the selected cursor motion.
    std::function<QWidget*(TKSlide& slide, QWidget* panel)> cursorFrame;
    ProjectPageFactory projectPages[kProjectPageCount];
};

ShellPanelFactories& shellPanelFactories();

} // namespace sc
