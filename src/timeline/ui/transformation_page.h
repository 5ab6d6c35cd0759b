// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "timeline/ui/timeline_side_panel.h"

#include <array>
#include <string>

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace sc {

class TGaugePick;
class TKTransformationPoint;
class TKTransformationPoints;

// What a key point changes against the point before it (the first against
// the neutral view and the scene rectangle): "Move", "Rotate", "Scale",
// "Opacity", "Zoom" or "Pan", joined by "," in that order.
std::string describeTransformationPoint(const TKTransformationPoints& points, int index);

// The value codes of the page's reset and value buttons: 1..3 rotation
// X, Y, Z, 4 scale, 5 alpha, 6 offset, 7 zoom, 8 pan.
enum TKTransformValueCode {
    kTransformCodeRotationX = 1,
    kTransformCodeRotationY,
    kTransformCodeRotationZ,
    kTransformCodeScale,
    kTransformCodeAlpha,
    kTransformCodeOffset,
    kTransformCodeZoom,
    kTransformCodePan,
};

// The Transformations page of the timeline's side panel: the scene's view
// key points as a list, and an editor of the point at the playhead
// (rotations with their spins, scale, transparency, offset, zoom and pan),
// with add, delete, play, copy values, reset and apply to others.
class TKTimelineTransformationFrame : public TKSidePage {
    Q_OBJECT

public:
    explicit TKTimelineTransformationFrame(TKTimelineFrame& frame, QWidget* parent = nullptr);

    // Follows the playhead: the point on it goes into the editor; without
    // one the info page shows with "Add Transformation".
    void refresh() override;

    // The controls, by their code where they have one.
    QPushButton* addButton() const { return m_add; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* resetButton() const { return m_reset; }
    QToolButton* panButton() const { return m_pan; }
    TGaugePick* gauge(int code) const;
    QToolButton* valueButton(int code) const;
    QToolButton* resetValueButton(int code) const;
    QToolButton* spinButton(int axis) const; // 1 X, 2 Y, 3 Z
    // The editor page shows (a point is selected).
    bool editorShown() const;

    // The popup of a value button, for its code: Reset, Apply to all,
    // Apply from here to end.
    QMenu* valueMenu(int code);
    // The "Copy values" menu of the selected point, filled afresh.
    QMenu* copyMenu();

    // The commands.
    void addPressed();
    void deleteSelected();
    void playSelected();
    void resetAll();
    void resetValue(int code);
    void applyToOthers(int code, bool laterOnly);
    // Copies point index's values (-1: the scene's base and rectangle).
    void copyValuesFrom(int index);

protected:
    int rowCount() const override;
    void paintRows(QPainter& p, int width, int height) override;
    void pressRow(int row, int x, bool ctrl, bool doubleClick) override;
    void deletePressed() override { deleteSelected(); }
    bool canDelete() const override;
    QString emptyText() const override { return QStringLiteral("No Transformations"); }

private:
    struct Row {
        QToolButton* reset = nullptr;
        TGaugePick* gauge = nullptr;
        QToolButton* value = nullptr;
        QToolButton* spin = nullptr;
    };

    TKTransformationPoints* points() const;
    TKTransformationPoint* selectedPoint() const;
    QWidget* buildEditor();
    void showSelectedPoint();
    void applyEditor();
    void updateCaptions();
    void gaugeMoved(int code, int position);
    void zoomMoved(int position);
    void setZoom(int position);
    void edited();

    QPushButton* m_add = nullptr;
    QWidget* m_edit = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_reset = nullptr;
    QToolButton* m_pan = nullptr;
    QMenu* m_copyMenu = nullptr;
    QMenu* m_valueMenu = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::array<Row, 9> m_rows{};
    bool m_loading = false;
    int m_shownPoint = -2;
};

} // namespace sc
