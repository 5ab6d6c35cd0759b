// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/thumbnail_strip.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QScrollBar;
class QTimer;

namespace sc {

// The painted cells of the strip: gradients of the caption band and the
// pictures of the include eye and of an excluded scene.
struct TKThumbnailPictures {
    TKThumbnailPictures();
    // 30 colours, light at the top to the base at the bottom.
    static std::vector<QRgb> gradient(QRgb base);
    std::vector<QRgb> selected;
    std::vector<QRgb> normal;
    QImage eyeOpen;
    QImage eyeClosed;
    QImage cross;
};

// The scene strip of the thumbnail view: a painted grid of the project's
// scenes with their pictures, names, lengths and include eyes, a scroll bar
// on the right, drag reordering and the two popup menus of the scene
// commands.
class TKThumbnails : public QWidget, public TKThumbnailsHost {
    Q_OBJECT

public:
    explicit TKThumbnails(QWidget* parent = nullptr);
    ~TKThumbnails() override;

    TKThumbnailStrip& strip() { return m_strip; }
    void setProject(TKProject* project);
    // Tile picture of the background; none fills it with the panel grey.
    void setBackgroundTile(const QImage& tile) { m_background = tile; }
    QWidget* paintBox() const { return m_paintBox; }
    QScrollBar* scrollBar() const { return m_scrollBar; }
    QMenu* scenePopup() const { return m_scenePopup; }
    QMenu* stripPopup() const { return m_stripPopup; }
    // The popups' commands by their item names (itEdit, ItCut, ...).
    QAction* command(const QString& name) const;

    void updateScrollRange();
    // Renders every scene whose thumbnail is marked changed, then shows the
    // current scene again.
    void updateChangedThumbnails();
    // Re-renders the thumbnail of the scene shown on the canvas.
    void refreshThumbnail(TKSlide& slide);
    // Enables the popup items as the popups do before they show.
    void preparePopups();

    // The commands of the popups and the main window's Edit menu.
    void editScene();
    void previewScenes();
    void cutScenes();
    void copyScenes();
    void pasteScenes();
    void deleteScenes();
    void duplicateScenes();
    void mergeScenes();
    void undoScenes();
    void redoScenes();
    void selectAllScenes();
    void renumberScenes();

    // Set by the window: opens the scene at an index, previews scenes,
    // personalizes the project, and hears of edited scenes.
    std::function<void(int index)> openScene;
    std::function<void(TKProject& project, const std::vector<TKSlide*>& scenes)> preview;
    std::function<void()> personalize;
    std::function<void(TKProject& project)> edited;

    // --- TKThumbnailsHost ---
    bool confirmDeleteScenes() override;
    bool confirmMerge(const std::string& targetName) override;
    void showError(const std::string& text) override;
    void scenesEdited(TKProject& project) override;

    void paintStrip(QPainter& painter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintCell(QPainter& painter, int index);
    void paintDropMarker(QPainter& painter);
    void mousePress(class QMouseEvent* event);
    void mouseMove(class QMouseEvent* event);
    void mouseRelease(class QMouseEvent* event);
    void onTimerTimeout();
    void buildMenus();

    TKThumbnailStrip m_strip;
    TKThumbnailPictures m_pictures;
    QImage m_background;
    QWidget* m_paintBox = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QTimer* m_scrollTimer = nullptr;
    QMenu* m_scenePopup = nullptr;
    QMenu* m_stripPopup = nullptr;
    bool m_settingScroll = false;
};

} // namespace sc
