// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/transition_steps.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace sc {

// The live preview of a transition at 30 frames a second. A scene
// transition: a sample scene gives way to the next one, painted by the same
// transition renderer as the movie and the video, and it stops on the
// arriving scene. An object transition: the object's picture on a white
// stage of the movie's size, placed frame by frame as the movie places it.
class TTransitionPreview : public QWidget {
    Q_OBJECT

public:
    explicit TTransitionPreview(QWidget* parent = nullptr);

    // Plays the transition over `frames` frames from its first one.
    void playScene(const std::string& name, int frames);
    // Plays an object's transition: its picture centred at `centre` (from
    // the stage's centre, in movie pixels) on a stage of the movie's size.
    // An OUT transition first shows the object still and ends without it.
    void playObject(const QImage& picture, QPointF centre, QSize stage,
                    const std::vector<TKTransitionStep>& steps, bool out);
    // Stops and shows the caption instead of a picture.
    void showCaption(const QString& caption);
    void stop();
    // Paints the next frame, as the preview's clock does.
    void advance();

    bool playing() const { return m_timer.isActive(); }
    int step() const { return m_step; }
    int frames() const { return m_frames; }
    // The frame shown; null while the caption shows.
    const QImage& frame() const { return m_frame; }
    // The sample scenes, at the preview's size.
    const QImage& leavingScene() const { return m_from; }
    const QImage& arrivingScene() const { return m_to; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawSamples();
    void paintObjectFrame();

    QTimer m_timer;
    std::string m_name;
    int m_frames = 0;
    int m_step = 0;
    QString m_caption;
    QImage m_from;
    QImage m_to;
    QImage m_frame;
    // The object's frames: a placement, or none where it is not shown.
    std::vector<std::optional<TKTransitionStep>> m_placements;
    QImage m_object;
    QPointF m_centre;
    QSize m_stage;
};

} // namespace sc
