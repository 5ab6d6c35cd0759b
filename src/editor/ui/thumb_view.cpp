// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/thumb_view.h"

#include "common/ui/translator.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Lays out, paints and handles input for a scrolling grid of captioned pictures. thumbGrid() gives
// the columns and margin that arrangeThumbs() stores in m_grid; cellRect() and thumbAt() turn that
// grid and the scroll position into viewport rectangles and back into indexes, so painting, hit
// tests and selection share one geometry. A press records where and on which cell it fell, moves
// turn it into a drag notice, a rubber band or a scroll step, and the release clears that state.
// Cells added, or a resize that comes, under lockUpdates() need a call to arrangeThumbs(), since
// unlockUpdates() just repaints.
constexpr int kScrollBarRoom = 16;
constexpr int kGridTop = 10;
constexpr int kDragDistance = 7;
// Longest time between two left button releases on the same cell that still counts as a double
// click.
constexpr int kDoubleClickMs = 460;
constexpr int kAutoScrollMs = 60;
constexpr int kAutoScrollStep = 10;

} // namespace

ThumbGrid thumbGrid(int viewWidth, int thumbWidth, int space) {
    ThumbGrid g;
    // One space is added to the width because the last column has none after it. A view 520 wide
    // with cells of 150 and space 12 gives (520 + 12 - 16) / 162 = 3 columns and a margin of (520
    // - 450 - 24 - 16) / 2 = 15. In a view narrower than one cell the margin turns negative.
    g.columns = std::max(1, (viewWidth + space - kScrollBarRoom) / std::max(1, space + thumbWidth));
    g.margin = (viewWidth - g.columns * thumbWidth - (g.columns - 1) * space - kScrollBarRoom) / 2;
    return g;
}

QString shortenThumbLine(const QString& line, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    const QString dots = QStringLiteral("...");
    const auto fits = [&](int n) {
        return metrics.horizontalAdvance(line.left(n) + dots) <= width;
    };
    // Halving finds a length that fits with few measurements, then single steps grow it to the
    // longest one. With 40 characters and room for 13 the lengths tried are 20, 10, then 11, 12
    // and 13. If not even one character fits, the result is the bare dots, which may be wider than
    // the limit.
    int length = int(line.length()) / 2;
    while (length > 0 && !fits(length))
        length /= 2;
    while (length < line.length() && fits(length + 1))
        ++length;
    return line.left(length) + dots;
}

QString formatSizeText(int64_t size) {
    if (size <= 0)
        return {};
    // The unit follows from the number of digits: up to 6 give KB, 7 to 9 give MB, 10 or more give
    // GB. So 12345 becomes "12,3 KB", while 999999 still has 6 digits and is shown as "1000,0 KB".
    const int digits = int(std::to_string(size).size());
    double value = 0;
    const char* unit = "";
    if (digits >= 10) {
        value = double(size) / 1e9;
        unit = "GB";
    } else if (digits < 7) {
        value = double(size) / 1e3;
        unit = "KB";
    } else {
        value = double(size) / 1e6;
        unit = "MB";
    }
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QLatin1Char(' ') + QLatin1String(unit);
}

QSize fitThumbSize(int width, int height, int side) {
    if (width <= 0 || height <= 0)
        return {0, 0};
    int w = width;
    int h = height;
    // Sizes that already fit are returned unchanged, so small pictures are not enlarged. The
    // height is kept at 1 or more for very flat pictures.
    if (w > side) {
        w = side;
        h = std::max(1, int(std::nearbyint(double(height) * side / width)));
    }
    // Works from the original size again, not from the rounded w and h. A 300 x 400 picture with
    // side 100 first becomes 100 x 133 and here ends as 75 x 100.
    if (h > side) {
        h = side;
        w = std::max(1, int(std::nearbyint(double(width) * side / height)));
    }
    return {w, h};
}

TThumbView::TThumbView(QWidget* parent) : QAbstractScrollArea(parent) {
    thumbBGColor = palette().color(QPalette::Button);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    // Without tracking, move events come just while a button is held, which is all that dragging
    // and the rubber band need.
    viewport()->setMouseTracking(false);
    // Must run before the first release, which reads the elapsed time to recognise double clicks.
    m_clock.start();
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(kAutoScrollMs);
    connect(m_scrollTimer, &QTimer::timeout, this, &TThumbView::autoScrollTick);
}

TThumbView::~TThumbView() = default;

int TThumbView::addThumb(const QString& text, const QString& fileName) {
    TThumb t;
    t.text = text;
    t.fileName = fileName;
    m_thumbs.push_back(std::move(t));
    // Each unlocked call lays out the whole grid again, so long lists are better added under a
    // lock and arranged once at the end.
    if (m_lock == 0)
        arrangeThumbs();
    return count() - 1;
}

void TThumbView::clearThumbs() {
    m_thumbs.clear();
    // The remembered index would point past the emptied list if a button is still held.
    m_pressed = -1;
    verticalScrollBar()->setValue(0);
    arrangeThumbs();
}

void TThumbView::thumbChanged(int index) {
    if (m_lock == 0 && index >= 0 && index < count())
        viewport()->update(cellRect(index));
}

void TThumbView::unlockUpdates() {
    // Locks nest: the repaint comes when the last one is released, and a surplus unlock leaves the
    // count at 0.
    m_lock = std::max(0, m_lock - 1);
    if (m_lock == 0)
        viewport()->update();
}

QSize TThumbView::pictureArea() const {
    // With the default sizes this is 150 - 21 - 4 = 125 by 150 - 14 - 35 = 101; the 35 rows at the
    // bottom belong to the caption.
    return {thumbWidth - 3 * thumbBorderSpace - 4, thumbHeight - 2 * thumbBorderSpace - 35};
}

void TThumbView::arrangeThumbs() {
    // Takes the width of the whole widget, not of the viewport, because thumbGrid() itself
    // subtracts the scroll bar. The grid must be known before the scroll range, which counts rows
    // from its columns.
    m_grid = thumbGrid(width(), thumbWidth, thumbSpace);
    updateScrollRange();
    if (m_lock == 0)
        viewport()->update();
}

void TThumbView::updateScrollRange() {
    // Rounds up so that a part-filled last row counts: 10 cells in 3 columns give (10 + 2) / 3 = 4
    // rows.
    const int rows = (count() + m_grid.columns - 1) / m_grid.columns;
    const int content = kGridTop + rows * (thumbHeight + thumbSpace);
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect TThumbView::cellRect(int index) const {
    // Index 5 in 3 columns is column 2, row 1. The scroll value is subtracted, so the result is in
    // viewport coordinates and goes stale with the next scroll.
    const int c = index % m_grid.columns;
    const int r = index / m_grid.columns;
    return {m_grid.margin + c * (thumbWidth + thumbSpace),
            kGridTop + r * (thumbHeight + thumbSpace) - verticalScrollBar()->value(), thumbWidth,
            thumbHeight};
}

int TThumbView::thumbAt(const QPoint& point) const {
    const int x = point.x() - m_grid.margin;
    const int y = point.y() + verticalScrollBar()->value() - kGridTop;
    // Tested before dividing, because integer division rounds towards zero and a point just left
    // of or above the grid would otherwise land in column or row 0.
    if (x < 0 || y < 0)
        return -1;
    const int c = x / (thumbWidth + thumbSpace);
    const int r = y / (thumbHeight + thumbSpace);
    // A remainder beyond the cell size means the point is in the gap after a cell: with cells of
    // 150 and space 12, x = 155 hits nothing while x = 162 starts column 1.
    if (c >= m_grid.columns || x % (thumbWidth + thumbSpace) >= thumbWidth ||
        y % (thumbHeight + thumbSpace) >= thumbHeight)
        return -1;
    const int index = r * m_grid.columns + c;
    return index < count() ? index : -1;
}

int TThumbView::firstSelected() const {
    for (int i = 0; i < count(); ++i)
        if (m_thumbs[size_t(i)].selected)
            return i;
    return -1;
}

int TThumbView::lastSelected() const {
    for (int i = count() - 1; i >= 0; --i)
        if (m_thumbs[size_t(i)].selected)
            return i;
    return -1;
}

QList<int> TThumbView::selectedThumbs() const {
    QList<int> list;
    for (int i = 0; i < count(); ++i)
        if (m_thumbs[size_t(i)].selected)
            list.append(i);
    return list;
}

void TThumbView::selectOnly(int index) {
    // An index that matches no cell, such as the -1 from deselectAll(), clears the whole
    // selection.
    for (int i = 0; i < count(); ++i)
        m_thumbs[size_t(i)].selected = i == index;
    viewport()->update();
}

void TThumbView::selectAll() {
    for (TThumb& t : m_thumbs)
        t.selected = true;
    viewport()->update();
}

void TThumbView::deselectAll() {
    selectOnly(-1);
}

bool TThumbView::autoScrolling() const {
    return m_scrollTimer->isActive();
}

void TThumbView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_lock == 0)
        arrangeThumbs();
}

void TThumbView::scrollContentsBy(int, int) {
    // No child widgets need moving, since cellRect() reads the new scroll value when the cells are
    // painted again.
    viewport()->update();
}

QString TThumbView::displayLine(const QString& line) const {
    if (!m_translator)
        return line;
    // A dot at position 0 does not start an extension, so ".name" is translated whole, while
    // "photo.jpg" is translated as "photo" and gets ".jpg" back.
    const int dot = int(line.lastIndexOf(QLatin1Char('.')));
    const QString stem = dot > 0 ? line.left(dot) : line;
    const QString extension = dot > 0 ? line.mid(dot) : QString();
    return m_translator->translate(stem) + extension;
}

void TThumbView::paintThumb(QPainter& p, int index) {
    const TThumb& t = m_thumbs[size_t(index)];
    const QRect cell = cellRect(index);
    p.fillRect(cell, thumbBGColor);
    const int bs = thumbBorderSpace;
    const QRect area(cell.left() + bs + 1, cell.top() + bs + 1, cell.width() - 2 * bs - 3,
                     cell.height() - 2 * bs - 35);
    if (!t.picture.isNull()) {
        const QSize box = pictureArea();
        QSize size = t.picture.size();
        // A picture that reaches pictureArea() in either direction is scaled to the slightly wider
        // area of the cell: with default sizes 400 x 300 becomes 133 x 99. Smaller ones are drawn
        // at their own size, centred.
        if (size.width() >= box.width() || size.height() >= box.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.left() + (area.width() - size.width()) / 2,
                           area.top() + (area.height() - size.height()) / 2, size.width(),
                           size.height());
        p.drawImage(target, t.picture);
    }
    const QRect label(cell.left() + 6, cell.top() + cell.height() - 38, cell.width() - 13, 32);
    QStringList lines = t.text.split(QLatin1Char('\r'));
    if (!lines.isEmpty())
        lines[0] = displayLine(lines[0]);
    const QFontMetrics fm(font());
    const int lineHeight = fm.height() - 1;
    const int block = int(lines.size()) * lineHeight;
    // Centres the block of lines in the label; a block taller than the label starts at its top and
    // runs over the bottom instead of losing its first line.
    int y = block > label.height() ? label.top() : label.top() + (label.height() - block) / 2;
    p.setPen(palette().color(QPalette::WindowText));
    for (const QString& raw : lines) {
        // Shortened after translation, so the width test sees the text that is really drawn.
        const QString line = shortenThumbLine(raw, fm, label.width() - 10);
        const int x = label.left() + (label.width() - fm.horizontalAdvance(line)) / 2;
        p.drawText(x, y + fm.ascent(), line);
        y += lineHeight;
    }
    if (t.selected) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        // Dash lengths count in pen widths, so with a pen of 2 this is 4 pixels drawn and 2 left
        // out.
        pen.setDashPattern({2, 1});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(1, 1, -1, -1));
    }
}

void TThumbView::paintEvent(QPaintEvent* event) {
    if (m_lock > 0)
        return;
    QPainter p(viewport());
    p.fillRect(event->rect(), palette().color(QPalette::Base));
    for (int i = 0; i < count(); ++i)
        if (cellRect(i).intersects(event->rect()))
            paintThumb(p, i);
    // Drawn after the cells so that the band lies over them; m_band is in viewport coordinates,
    // like the cells.
    if (m_bandShown) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(m_band);
    }
}

bool TThumbView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = thumbAt(help->pos());
        // The cell rectangle is passed along so that the tip goes away when the mouse leaves that
        // cell.
        if (index >= 0 && !m_thumbs[size_t(index)].hint.isEmpty())
            QToolTip::showText(help->globalPos(), m_thumbs[size_t(index)].hint, viewport(),
                               cellRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TThumbView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const QPoint pos = event->position().toPoint();
    // Kept with the scroll value added so that the start of the rubber band stays on the same
    // content while the view scrolls.
    m_press = pos + QPoint(0, verticalScrollBar()->value());
    m_leftDown = event->button() == Qt::LeftButton;
    m_dragReported = false;
    m_pressed = thumbAt(pos);
    if (m_pressed < 0)
        return;
    TThumb& t = m_thumbs[size_t(m_pressed)];
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->button() == Qt::LeftButton) {
        if (multiSelect && (mods & Qt::ControlModifier)) {
            t.selected = !t.selected;
        } else if (multiSelect && (mods & Qt::ShiftModifier)) {
            // The range runs between the outermost selected cells, not from the last click: with 2
            // and 7 selected, a Shift click on 4 selects 2 to 7.
            t.selected = true;
            const int first = firstSelected();
            const int last = lastSelected();
            for (int i = first; i <= last; ++i)
                m_thumbs[size_t(i)].selected = true;
        } else {
            selectOnly(m_pressed);
        }
    } else if (event->button() == Qt::RightButton && !t.selected) {
        selectOnly(m_pressed);
    }
    viewport()->update();
    // Emitted last, so receivers see the finished selection; it also comes when a Ctrl click has
    // just deselected the cell.
    emit selectThumb(m_pressed);
}

void TThumbView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press. Treating it as a press sets m_pressed,
    // which the following release needs to report the double click.
    mousePressEvent(event);
}

void TThumbView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_leftDown)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint press = m_press - QPoint(0, verticalScrollBar()->value());
    if (m_pressed >= 0) {
        // Reported once per press, and just for a cell that is still selected. A press on a cell
        // returns here in any case, so the band can start from empty ground alone.
        if (!m_dragReported && m_thumbs[size_t(m_pressed)].selected &&
            (std::abs(pos.x() - press.x()) > kDragDistance ||
             std::abs(pos.y() - press.y()) > kDragDistance)) {
            m_dragReported = true;
            emit dragThumb(m_pressed);
        }
        return;
    }
    if (!multiSelect || m_lock > 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const bool above = pos.y() < 0 && bar->value() > kAutoScrollStep;
    const bool below =
        pos.y() >= viewport()->height() && bar->maximum() - bar->value() > kAutoScrollStep;
    if (above || below) {
        m_bandShown = false;
        m_scrollStep = above ? -kAutoScrollStep : kAutoScrollStep;
        // autoScrollTick() stops the timer after one step, so it takes further mouse moves outside
        // the view to keep scrolling.
        if (!m_scrollTimer->isActive())
            m_scrollTimer->start();
        viewport()->update();
        return;
    }
    if (std::abs(pos.x() - press.x()) > 5 || std::abs(pos.y() - press.y()) >= 6) {
        QToolTip::hideText();
        selectBand(QRect(press, pos));
    }
}

void TThumbView::autoScrollTick() {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + m_scrollStep);
    m_scrollTimer->stop();
    m_bandShown = false;
    viewport()->update();
}

int TThumbView::findThumbNear(QPoint point, int step) const {
    for (int i = 0; i <= 6; ++i) {
        // Probes seven points along the diagonal, 0 to 30 pixels away with a step of 5, to get
        // from a band corner in a margin or gap to a cell.
        const int index = thumbAt(point + QPoint(i * step, i * step));
        if (index >= 0)
            return index;
    }
    return -1;
}

void TThumbView::selectBand(const QRect& band) {
    m_band = band.normalized();
    m_bandShown = true;
    const int first = findThumbNear(m_band.topLeft(), 5);
    const int second = findThumbNear(m_band.bottomRight(), -5);
    // With no cell near one of the corners the earlier selection stays. Otherwise the two cells
    // span a block: in 4 columns, cells 1 and 10 cover rows 0 to 2 and columns 1 to 2, so 1, 2, 5,
    // 6, 9 and 10 are selected.
    if (first >= 0 && second >= 0) {
        const int n = m_grid.columns;
        // In a small band the two probes can step past each other, so neither cell is sure to be
        // the upper or left one.
        const int r1 = std::min(first / n, second / n);
        const int r2 = std::max(first / n, second / n);
        const int c1 = std::min(first % n, second % n);
        const int c2 = std::max(first % n, second % n);
        for (int i = 0; i < count(); ++i) {
            const int r = i / n;
            const int c = i % n;
            m_thumbs[size_t(i)].selected = r >= r1 && r <= r2 && c >= c1 && c <= c2;
        }
    }
    viewport()->update();
}

void TThumbView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int under = thumbAt(pos);
    if (m_bandShown) {
        m_bandShown = false;
        viewport()->update();
    } else if (m_pressed < 0 && under < 0) {
        deselectAll();
    }
    if (event->button() == Qt::LeftButton && m_pressed >= 0) {
        const qint64 stamp = m_clock.elapsed();
        // Compares the pressed cells of two releases, not the cells under the mouse.
        if (m_pressed == m_lastReleaseCell && stamp - m_lastRelease <= kDoubleClickMs)
            emit thumbDoubleClicked(m_pressed);
        m_lastRelease = stamp;
        m_lastReleaseCell = m_pressed;
    }
    m_leftDown = false;
    m_pressed = -1;
    m_scrollTimer->stop();
    // Comes after the press state is reset, so receivers find the view idle.
    emit released();
}

void TThumbView::keyPressEvent(QKeyEvent* event) {
    if (multiSelect && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TThumbView::wheelEvent(QWheelEvent* event) {
    // Wheel turns of less than 120 units in one event round to 0 and do not scroll.
    const int steps = event->angleDelta().y() / 120;
    QScrollBar* bar = verticalScrollBar();
    // With the single step of 1 set in the constructor, one wheel notch moves by the height of a
    // cell, without the space between rows.
    const int cell = int(std::nearbyint(double(thumbHeight) / std::max(1, bar->singleStep())));
    bar->setValue(bar->value() - steps * cell);
    event->accept();
}

} // namespace sc
