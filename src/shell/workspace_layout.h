// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>

namespace sc {

// What the canvas sizing looks at: the canvas container, the strip below
// the canvas, the project and the panels beside the container.
struct SceneLayoutInput {
    int containerWidth = 0;
    int containerHeight = 0;
    int utilsHeight = 0;
    int projectWidth = 0;
    int projectHeight = 0;
    // Fit mode: the project is shrunk to the room; otherwise shown at zoom.
    bool fitMode = true;
    float zoom = 1.0f;
    bool characterPanelVisible = false;
    bool helperPanelVisible = false;
    // The configuration's flag of the timeline side panel.
    bool sidePanelFlag = false;
    int vBarWidth = 14;
    int hBarHeight = 14;
};

// Where the canvas and its two range bars go.
struct SceneLayout {
    // False when the room is 22 pixels or less either way: nothing changes.
    bool valid = false;
    // The canvas's display scale (in fit mode also the project's new zoom).
    float scale = 1.0f;
    QRect canvas;
    bool hBarVisible = false;
    QRect hBar;
    bool vBarVisible = false;
    QRect vBar;
    bool gripVisible = false;
    QRect grip;
};

SceneLayout computeSceneLayout(const SceneLayoutInput& in);

// One of the layout switches of the workspace: a small box filled light
// grey when its panel is on, near white when off, outlined red while the
// mouse is over it; a click raises clicked().
class TLayoutSwitch : public QWidget {
    Q_OBJECT

public:
    // 0 Movies, 1 character, 2 helper, 3 timeline: the picture inside.
    TLayoutSwitch(int kind, const QString& hint, QWidget* parent = nullptr);

    bool on() const { return m_on; }
    void setOn(bool on);
    bool hot() const { return m_hot; }
    QColor fillColour() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_kind;
    bool m_on = false;
    bool m_hot = false;
};

} // namespace sc
