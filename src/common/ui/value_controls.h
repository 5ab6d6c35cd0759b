// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace sc {

// ---- Geometry of the value controls (x in the control's pixels) -------------

// The value a gauge of the given width takes for a drag to x; nothing when
// the gauge has no room to drag (30 pixels wide or less).
std::optional<int> gaugeValueAt(int x, int width, int min, int max);
// The x of the centre of the gauge's handle; the left end when max == min.
int gaugeHandleX(int width, int position, int min, int max);

// The position a track bar of the given width takes for a drag to x, before
// its setter clamps it to min..max; min when the bar has no track.
int trackBarPositionAt(int x, int width, int min, int max);
// The left edge of the thumb; the left end when max == min.
int trackBarThumbX(int width, int thumbWidth, int position, int min, int max);

// The right edge (exclusive) of a progress bar's filled part inside
// [left, right); left when nothing is filled.
int progressBarFillRight(int left, int right, int position, int min, int max);

// One five-pixel segment of a level meter.
struct LevelSegment {
    int x = 0;
    QRgb colour = 0;
};
// The lit segments of a meter of the given size; none when max is 0 or less.
std::vector<LevelSegment> levelSegments(int width, int level, int max);

// ---- TGaugePick -------------------------------------------------------------

// A labelled slider: "prefix value suffix" above a thin line with a handle.
class TGaugePick : public QWidget {
    Q_OBJECT

public:
    explicit TGaugePick(QWidget* parent = nullptr);

    QString prefix() const { return m_prefix; }
    void setPrefix(const QString& text);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString& text);
    int min() const { return m_min; }
    void setMin(int value);
    int max() const { return m_max; }
    void setMax(int value);
    int position() const { return m_position; }
    // Kept within min..max; repaints only when it changes.
    void setPosition(int value);
    float scale() const { return m_scale; }
    void setScale(float value);
    // The gauge's own enabled flag: a disabled gauge shows no handle and
    // ignores the mouse.
    bool gaugeEnabled() const { return m_enabled; }
    void setGaugeEnabled(bool value);

    // "prefix value suffix" as painted.
    QString text() const;

signals:
    // A drag changed the position; a handler may change the value, which
    // the gauge then takes as it is. Direct connections only.
    void positionChange(int& position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(int x);

    QString m_prefix;
    QString m_suffix;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    float m_scale = 1.0f;
    bool m_enabled = true;
    bool m_dragging = false;
};

// ---- TTrackBar32 ------------------------------------------------------------

class TTrackBar32 : public QWidget {
    Q_OBJECT

public:
    explicit TTrackBar32(QWidget* parent = nullptr);

    int position() const { return m_position; }
    // Kept within min..max.
    void setPosition(int value);
    int min() const { return m_min; }
    // Never above max (max is taken instead).
    void setMin(int value);
    int max() const { return m_max; }
    // Never below min (min is taken instead).
    void setMax(int value);
    bool trackFill() const { return m_trackFill; }
    void setTrackFill(bool value);
    bool flip() const { return m_flip; }
    void setFlip(bool value);
    bool showMarginMarks() const { return m_showMarginMarks; }
    void setShowMarginMarks(bool value);
    bool showMiddleMark() const { return m_showMiddleMark; }
    void setShowMiddleMark(bool value);
    bool flatTrack() const { return m_flatTrack; }
    void setFlatTrack(bool value);

signals:
    // A drag changed the position.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(int x);
    void setFlag(bool& flag, bool value);

    int m_position = 0;
    int m_min = 0;
    int m_max = 100;
    bool m_trackFill = false;
    bool m_flip = false;
    bool m_showMarginMarks = false;
    bool m_showMiddleMark = false;
    bool m_flatTrack = false;
    bool m_dragging = false;
    QImage m_thumb;
    QImage m_flippedThumb;
};

// ---- TG32_ProgressBar -------------------------------------------------------

// The flat progress bar of the progress window.
class TG32_ProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit TG32_ProgressBar(QWidget* parent = nullptr);

    TColor backColor() const { return m_backColor; }
    void setBackColor(TColor colour);
    TColor color() const { return m_color; }
    void setColor(TColor colour);
    bool framed() const { return m_framed; }
    void setFramed(bool value);
    int min() const { return m_min; }
    void setMin(int value);
    int max() const { return m_max; }
    void setMax(int value);
    int position() const { return m_position; }
    // Raises progressChange when the value changes.
    void setPosition(int value);
    // Sets the rounded position, then raises progressChangeExact with the
    // value itself.
    void setExactPosition(double value);
    QString caption() const { return m_caption; }
    void setCaption(const QString& text) { m_caption = text; }

signals:
    void progressChange(int position);
    void progressChangeExact(double percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor m_backColor = clBtnShadow;
    TColor m_color = clHighlight;
    bool m_framed = true;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    QString m_caption;
};

// ---- KLevelControl ----------------------------------------------------------

// The segmented green, yellow and red level meter.
class KLevelControl : public QWidget {
    Q_OBJECT

public:
    explicit KLevelControl(QWidget* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool value);
    int max() const { return m_max; }
    void setMax(int value);
    int level() const { return m_level; }
    void setLevel(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    int m_max = 128;
    int m_level = 0;
};

} // namespace sc
