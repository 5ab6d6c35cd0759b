// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>

class QLabel;
class QPushButton;
class QScrollArea;

namespace sc {

// The rectangle the author drags on a picture: drawing a new one, moving
// it, pulling its edges and corners, and the arrow keys. Coordinates are
// picture pixels; the rectangle stays inside the picture and, once made, at
// least 10 pixels wide and high.
class TZoomSelection {
public:
    // Drag modes, also the hit codes.
    enum Mode { kNone = 0, kMove, kLeft, kTop, kRight, kBottom,
                kTopLeft, kTopRight, kBottomRight, kBottomLeft };
    static constexpr int kMinSide = 10;

    explicit TZoomSelection(QSize picture = {});

    // Starts with a stored rectangle (an empty one makes no selection).
    void setRect(const QRect& rect);
    bool hasSelection() const { return m_hasSelection; }
    // The rectangle being drawn is visible before it becomes a selection.
    bool layerVisible() const { return m_layerVisible; }
    // left, top, right (exclusive) and bottom (exclusive).
    const QRect& rect() const { return m_rect; }
    PixelRect pixelRect() const;

    int hitTest(QPoint p) const;
    void mouseDown(QPoint p);
    void mouseMove(QPoint p);
    void mouseUp();
    // Ctrl + arrow moves by 1 pixel; Shift + arrow pulls the right or
    // bottom edge in (left, up) or out (right, down). True when handled.
    bool arrowKey(int key, bool ctrl, bool shift);
    int dragMode() const { return m_mode; }

private:
    void pushInside();

    QSize m_picture;
    QRect m_rect;
    bool m_hasSelection = false;
    bool m_layerVisible = false;
    QPoint m_start{-1, -1};
    int m_mode = kNone;
    QPoint m_dragPoint;
    QRect m_dragRect;
};

// The modal "Select Zoom Source" dialog: the picture in a scrolled view
// with the selection drawn over it, OK (once a selection exists) and
// Cancel. The dialog keeps its size for the rest of the run.
class TZoomSourceForm : public QDialog {
    Q_OBJECT
public:
    TZoomSourceForm(const QImage& picture, const PixelRect& rect, QWidget* parent = nullptr);

    // Runs the dialog; true when the author confirmed a selection wider and
    // higher than 10 pixels, which rect then holds as drawn.
    static bool execute(const QImage& picture, PixelRect& rect, QWidget* parent = nullptr);
    // The rectangle the dialog answers with once it closed with OK; false
    // when there is none to take.
    bool result(PixelRect& rect) const;

    TZoomSelection& selection() { return m_selection; }
    QWidget* imageView() const { return m_view; }
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QLabel* lbInfo = nullptr;

    // Refreshes the view, the OK button and the information line.
    void selectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage m_picture;
    TZoomSelection m_selection;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_view = nullptr;
};

// Lets the zoom area tool and pages run this dialog, and shows refused
// pastes in a message box.
void installZoomAreaDialogs();

} // namespace sc
