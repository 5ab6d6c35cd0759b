// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>

class QScrollBar;

namespace sc {

class TKAudioEditSession;

// The audio editor's waveform: a ruler of times, the samples from the first
// visible one at a zoom of pixels per sample (the fitting zoom up to 1),
// the selection in translucent green and the cursor in red. A press below
// the ruler places the cursor; a drag selects between the press and the
// pointer, its moving end on an even sample.
class TAEWaveView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRulerHeight = 17;

    TAEWaveView(TKAudioEditSession& session, QScrollBar* scrollBar, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    double fittingZoom() const { return m_fit; }
    int64_t firstVisible() const { return m_first; }
    // Recomputes the fitting zoom after a change of length; a sound that
    // fits at the current zoom takes the fitting one.
    void lengthChanged();
    void resetZoom();
    void zoomIn();
    void zoomOut();
    void maxZoom();
    // Shows the sample at pixel x of the view.
    void scrollTo(int64_t sample, int x = 0);
    bool sampleVisible(int64_t sample) const;
    // The zoom as the label shows it: 100 % at the fitting zoom.
    int zoomPercent() const;

    // "mm:ss:mmm" of a sample count at the sound's rate; negative is 0.
    static QString timeText(int64_t samples, int rate);

signals:
    // The cursor or the selection changed through the mouse.
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Keeps a sample at a pixel while the zoom changes.
    void setZoomKeeping(double zoom);
    void updateScrollBar();
    void clampFirst();
    int64_t sampleAt(int x) const;
    void paintRuler(QPainter& painter, int centre);

    TKAudioEditSession& m_session;
    QScrollBar* m_scroll;
    double m_zoom = 1.0;
    double m_fit = 1.0;
    int64_t m_first = 0;
    int32_t m_anchor = 0;
    bool m_dragging = false;
};

} // namespace sc
