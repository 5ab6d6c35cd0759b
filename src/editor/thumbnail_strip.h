// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project_observer.h"

#include <QPoint>
#include <QRect>
#include <set>
#include <string>
#include <vector>

namespace sc {

class TKClipboard;
class TKProject;
class TKSlide;

// Cells of the strip sit on a 154 px grid; each is 140 x 140 with a 14 px gap
// before it: a 108 px picture area above a 32 px caption band.
inline constexpr int kThumbGrid = 154;
inline constexpr int kThumbGap = 14;
inline constexpr int kThumbCell = 140;
inline constexpr int kThumbPictureHeight = 108;
inline constexpr int kThumbBandHeight = 32;
inline constexpr int kThumbEyeWidth = 26;
inline constexpr int kThumbEyeHeight = 18;
// One wheel notch and one auto-scroll step, in pixels.
inline constexpr int kThumbWheelStep = 17;
inline constexpr int kThumbAutoScrollStep = 35;

// The questions and windows around the strip; the neutral defaults let the
// strip live in tests.
class TKThumbnailsHost {
public:
    virtual ~TKThumbnailsHost() = default;
    // "Are you sure you want to delete ?"; true for Yes.
    virtual bool confirmDeleteScenes() { return true; }
    // The merge question with the target's name; true for Yes.
    virtual bool confirmMerge(const std::string& targetName) {
        (void)targetName;
        return true;
    }
    virtual void showError(const std::string& text) { (void)text; }
    // The scenes of the project, their order or their inclusion changed.
    virtual void scenesEdited(TKProject& project) { (void)project; }
};

// The state of the scene strip of the thumbnail view: the project shown, the
// scene selection, the scroll position, a running drag, and the scene commands
// on that state. The scenes and their order belong to the project; which of
// them are selected belongs to the strip.
class TKThumbnailStrip : public TKSlideObserver {
public:
    explicit TKThumbnailStrip(TKThumbnailsHost& host) : m_host(host) {}
    ~TKThumbnailStrip() override;
    TKThumbnailStrip(const TKThumbnailStrip&) = delete;
    TKThumbnailStrip& operator=(const TKThumbnailStrip&) = delete;

    TKProject* project() const { return m_project; }
    // The editor's clipboard, which Cut, Copy and Paste use (none: they do
    // nothing).
    void setClipboard(TKClipboard* clipboard) { m_clipboard = clipboard; }
    // Shows the project (none: nothing); the scenes it has now count as
    // seen, so they keep the selection they had.
    void setProject(TKProject* project);

    // ---- Selection ----
    bool isSelected(const TKSlide& slide) const { return m_selected.count(&slide) != 0; }
    void setSelected(TKSlide& slide, bool selected);
    void selectAll();
    void unselectAll();
    bool hasSelection() const;
    // Index of the first selected scene of the project; -1 when none.
    int firstSelected() const;
    // The selected scenes of the project in list order.
    std::vector<TKSlide*> selectedScenes() const;
    // Scenes that joined the project since it was last seen become the
    // selection when the project had scenes before (a scene added, imported
    // or brought back by undo); the first scenes of a project stay
    // unselected. True when scenes joined.
    bool syncScenes();

    // ---- Geometry ----
    void setViewSize(int width, int height);
    int viewWidth() const { return m_width; }
    int viewHeight() const { return m_height; }
    int columns() const { return m_width / kThumbGrid; }
    // Rows x 154 + 14; 0 without a project or a column.
    int scrollRange() const;
    int scrollPos() const { return m_scroll; }
    int maxScrollPos() const;
    // Clamped to 0..maxScrollPos(); true when it moved.
    bool setScrollPos(int pos);
    // Negative delta scrolls down one step, any other up.
    bool wheel(int delta) {
        return setScrollPos(m_scroll + (delta < 0 ? 1 : -1) * kThumbWheelStep);
    }
    // The cell of the scene on the view, moved with a running drag when
    // selected; empty without a column.
    QRect cellRect(int index) const;
    static QRect eyeRect(const QRect& cell);
    static QRect pictureRect(const QRect& cell);
    static QRect bandRect(const QRect& cell);
    // The first scene, in list order, whose cell holds the point; -1 none.
    int cellAt(QPoint point) const;

    // ---- Mouse ----
    // A press: on an eye it flips inclusion and does nothing else (true
    // answered through *onEye); else the selection as a click with or
    // without Ctrl makes it. Answers the cell's index, -1 none.
    int press(QPoint point, bool control, bool* onEye = nullptr);
    void startDrag(int index, QPoint point);
    bool dragging() const { return m_dragIndex >= 0; }
    bool autoScrolling() const { return m_autoScroll; }
    void dragTo(QPoint point);
    // One auto-scroll step; true when the view scrolled.
    bool autoScrollStep();
    // Ends the drag and drops the selection; true when scenes moved.
    bool endDrag();
    int dropIndex() const { return m_dropIndex; }
    bool dropBefore() const { return m_dropBefore; }

    // Flips whether the scene goes into the movie.
    void toggleIncluded(int index);

    // ---- Commands ----
    void copy();
    void cut();
    // Answers the number of scenes pasted.
    int paste();
    // Copy, then paste: copies of the selection at the end of the project.
    int duplicate();
    // After the author said yes; true when scenes were deleted.
    bool deleteSelection();
    // Merges the other selected scenes into the first one; false (with the
    // message shown) when nothing was merged.
    bool merge();
    // Scenes named prefix + a number take the number of their place; true
    // when a name changed.
    bool renumber(const std::string& prefix);
    bool undo();
    bool redo();
    // The clipboard holds scenes; they were cut.
    bool clipboardHasScenes() const;
    bool clipboardCut() const;

    // --- TKSlideObserver ---
    void slideDestroyed(TKSlide& slide) override;

private:
    // Drops the dragged selection next to the drop target.
    bool dropSelection();
    void updateDropTarget();
    void watch(TKSlide& slide);
    void edited();
    // The project the clipboard's scenes belong to; null when it has none.
    TKProject* clipboardProject() const;
    void putOnClipboard(bool cut);

    TKThumbnailsHost& m_host;
    TKProject* m_project = nullptr;
    std::set<const TKSlide*> m_selected;
    std::set<TKSlide*> m_watched;
    std::vector<const TKSlide*> m_seen;
    TKClipboard* m_clipboard = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_scroll = 0;
    int m_dragIndex = -1;
    QPoint m_dragStart;
    QPoint m_dragAt;
    int m_dragScroll = 0;
    bool m_autoScroll = false;
    int m_dropIndex = -1;
    bool m_dropBefore = false;
};

} // namespace sc
