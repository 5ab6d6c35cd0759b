// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QFontMetrics;
class QTimer;

namespace sc {

class Translator;

// Columns and left margin of a grid of equal cells in a view `viewWidth`
// wide (16 pixels are kept for the scroll bar); never fewer than one column.
struct ThumbGrid {
    int columns = 1;
    int margin = 0;
};
ThumbGrid thumbGrid(int viewWidth, int thumbWidth, int space);

// The caption line cut to fit `width` pixels, ending with "..." when cut.
QString shortenThumbLine(const QString& line, const QFontMetrics& metrics, int width);

// A file size in decimal units with one decimal and a comma ("12,3 KB");
// empty for 0.
QString formatSizeText(int64_t size);

// A picture size fitted into a square of `side`, keeping the aspect.
QSize fitThumbSize(int width, int height, int side);

// One cell of the grid: a picture over a caption of lines separated by CR.
struct TThumb {
    QString text;
    QString hint;
    QImage picture;
    QString fileName;
    bool selected = false;
};

// A scrolling grid of equal cells with single or multiple selection, a
// rubber band that scrolls the view when it leaves it, double click and
// drag notifications. Cells are painted by the view itself.
class TThumbView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TThumbView(QWidget* parent = nullptr);
    ~TThumbView() override;

    int thumbWidth = 150;
    int thumbHeight = 150;
    int thumbSpace = 12;
    int thumbBorderSpace = 7;
    QColor thumbBGColor;
    bool multiSelect = false;

    // The first line of each caption is shown through it (extension kept).
    void setTranslator(const Translator* translator) { m_translator = translator; }

    int addThumb(const QString& text, const QString& fileName = {});
    void clearThumbs();
    int count() const { return int(m_thumbs.size()); }
    TThumb& thumb(int index) { return m_thumbs[size_t(index)]; }
    const TThumb& thumb(int index) const { return m_thumbs[size_t(index)]; }
    // Repaints the cell after its picture, caption or hint changed.
    void thumbChanged(int index);

    void arrangeThumbs();
    // Size of the picture area of a cell.
    QSize pictureArea() const;
    QRect cellRect(int index) const;
    // The cell under a point of the viewport, or -1.
    int thumbAt(const QPoint& point) const;
    ThumbGrid grid() const { return m_grid; }

    int firstSelected() const;
    int lastSelected() const;
    void selectOnly(int index);
    void selectAll();
    void deselectAll();
    QList<int> selectedThumbs() const;

    // Painting and sizing wait while locked; unlocking never goes below 0.
    void lockUpdates() { ++m_lock; }
    void unlockUpdates();
    bool autoScrolling() const;

signals:
    void selectThumb(int index);
    void thumbDoubleClicked(int index);
    void dragThumb(int index);
    // After every mouse release in the view.
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollRange();
    void selectBand(const QRect& band);
    int findThumbNear(QPoint point, int step) const;
    void autoScrollTick();
    QString displayLine(const QString& line) const;
    void paintThumb(QPainter& painter, int index);

    std::vector<TThumb> m_thumbs;
    ThumbGrid m_grid;
    const Translator* m_translator = nullptr;
    int m_lock = 0;
    // Press point in content coordinates (scroll position included).
    QPoint m_press;
    int m_pressed = -1;
    bool m_leftDown = false;
    bool m_dragReported = false;
    bool m_bandShown = false;
    QRect m_band;
    QElapsedTimer m_clock;
    qint64 m_lastRelease = -1000;
    int m_lastReleaseCell = -1;
    QTimer* m_scrollTimer = nullptr;
    int m_scrollStep = 0;
};

} // namespace sc
