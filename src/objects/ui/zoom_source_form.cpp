// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/zoom_source_form.h"

#include "common/ui/message_box.h"
#include "objects/zoom_area.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace sc {

namespace {

// Kept for the rest of the program run.
QSize& keptSize() {
    // Built on the first call. execute writes the closed dialog's size through the returned
    // reference, and the next dialog opens with it.
    static QSize size(900, 690);
    return size;
}

bool near(int c, int e) {
    // Both bounds are strict, so the reach is 4 pixels to each side: for an edge at 100, positions
    // 96 to 104 are near, while 95 and 105 are not.
    return e - 5 < c && c < e + 5;
}

// The picture with the selection over it; mouse input goes to the selection.
class SelectionView : public QWidget {
public:
    SelectionView(const QImage& picture, TZoomSourceForm& form)
        : QWidget(nullptr), m_picture(picture), m_form(form) {
        // One widget pixel for each picture pixel, so mouse positions serve as picture coordinates
        // without scaling.
        setFixedSize(picture.size());
        // Without tracking, moves would arrive only with a button held, and the cursor could not
        // change while hovering over a handle.
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, m_picture);
        const TZoomSelection& s = m_form.selection();
        // Nothing is drawn before the first press, nor after a press that ended with an empty
        // rectangle.
        if (!s.layerVisible() && !s.hasSelection())
            return;
        const QRect r = s.rect();
        p.setPen(QColor(255, 0, 0));
        p.setBrush(Qt::NoBrush);
        // drawRect covers one pixel more than the given width. For a selection over pixels 10 to
        // 19, the first outline lies on 9 and 20 and the second on 10 and 19, a frame two pixels
        // thick across the edge. The fill takes 11 to 18.
        p.drawRect(r.adjusted(-1, -1, 0, 0));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.fillRect(r.adjusted(1, 1, -1, -1), QColor(0, 255, 0, 40));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        m_form.selection().mouseDown(e->position().toPoint());
        m_form.selectionChanged();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        TZoomSelection& s = m_form.selection();
        const QPoint at = e->position().toPoint();
        if (s.hasSelection() && s.dragMode() == TZoomSelection::kNone) {
            // Indexed by the code hitTest returns, so the order of the shapes must match the
            // values of those codes.
            static const Qt::CursorShape shapes[] = {
                Qt::ArrowCursor,   Qt::SizeAllCursor, Qt::SizeHorCursor, Qt::SizeVerCursor,
                Qt::SizeHorCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                Qt::SizeFDiagCursor, Qt::SizeBDiagCursor};
            setCursor(shapes[s.hitTest(at)]);
            return;
        }
        s.mouseMove(at);
        m_form.selectionChanged();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        TZoomSelection& s = m_form.selection();
        // Read before mouseUp, because that call can turn the first drag into a selection. Only at
        // that moment is the cross cursor replaced here; later moves choose it by position.
        const bool had = s.hasSelection();
        s.mouseUp();
        if (!had && s.hasSelection())
            setCursor(Qt::ArrowCursor);
        m_form.selectionChanged();
    }

private:
    QImage m_picture;
    TZoomSourceForm& m_form;
};

} // namespace

// ---- Selection ------------------------------------------------------------------------------

TZoomSelection::TZoomSelection(QSize picture) : m_picture(picture) {}

void TZoomSelection::setRect(const QRect& rect) {
    // An empty or inverted rectangle is ignored and the present state stays, so a selection set
    // here always has an area.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    m_rect = rect;
    m_hasSelection = true;
    m_layerVisible = true;
}

PixelRect TZoomSelection::pixelRect() const {
    // Right and bottom are exclusive and come from the size, as QRect::right() is one less: left
    // 10 with width 20 gives 30, not 29.
    return {m_rect.left(), m_rect.top(), m_rect.left() + m_rect.width(),
            m_rect.top() + m_rect.height()};
}

int TZoomSelection::hitTest(QPoint p) const {
    const int l = m_rect.left(), t = m_rect.top();
    const int r = l + m_rect.width(), b = t + m_rect.height();
    const int x = p.x(), y = p.y();
    // Corners are tested before edges, since a point near a corner is near two edges as well and
    // would otherwise resize only one of them.
    if (near(x, l) && near(y, t))
        return kTopLeft;
    if (near(x, r) && near(y, t))
        return kTopRight;
    if (near(x, r) && near(y, b))
        return kBottomRight;
    if (near(x, l) && near(y, b))
        return kBottomLeft;
    const bool betweenY = t - 5 < y && y < b + 5;
    const bool betweenX = l - 5 < x && x < r + 5;
    if (near(x, l) && betweenY)
        return kLeft;
    if (near(y, t) && betweenX)
        return kTop;
    if (near(x, r) && betweenY)
        return kRight;
    if (near(y, b) && betweenX)
        return kBottom;
    // Tested last, so the inner margin of an edge resizes instead of moving. Well away from the
    // other edges, with the left edge at 100, a press at 104 resizes and one at 105 moves.
    if (x >= l && x < r && y >= t && y < b)
        return kMove;
    return kNone;
}

void TZoomSelection::mouseDown(QPoint p) {
    if (!m_hasSelection) {
        m_start = p;
        m_rect = QRect(p, QSize(0, 0));
        m_layerVisible = true;
        return;
    }
    // Once a selection exists, a press does not start a new one. Outside the rectangle the mode is
    // kNone and the moves that follow change nothing.
    m_mode = hitTest(p);
    if (m_mode != kNone) {
        m_dragPoint = p;
        // Later moves are measured from this copy and not from the previous step, so a drag held
        // back at the picture's border fits the pointer again when it returns.
        m_dragRect = m_rect;
    }
}

void TZoomSelection::mouseMove(QPoint p) {
    if (!m_hasSelection) {
        // mouseUp sets the start to -1 after an empty press, so that hovering afterwards draws no
        // rectangle.
        if (m_start.x() < 0)
            return;
        // Dragging left or up shifts the end one pixel toward the start, which keeps the pixel
        // under the pointer out in both directions: from 50 to 60 gives 50 to 60, width 10, and
        // from 50 to 40 gives 41 to 50, width 9.
        const int ex = p.x() < m_start.x() ? p.x() + 1 : p.x();
        const int ey = p.y() < m_start.y() ? p.y() + 1 : p.y();
        const int W = m_picture.width(), H = m_picture.height();
        // The limits are the full width and height because the far edges are exclusive. A drag
        // that leaves the view stops at the picture's border.
        const int l = std::clamp(std::min(m_start.x(), ex), 0, W);
        const int r = std::clamp(std::max(m_start.x(), ex), 0, W);
        const int t = std::clamp(std::min(m_start.y(), ey), 0, H);
        const int b = std::clamp(std::max(m_start.y(), ey), 0, H);
        m_rect = QRect(l, t, r - l, b - t);
        return;
    }
    if (m_mode == kNone)
        return;
    const int dx = p.x() - m_dragPoint.x(), dy = p.y() - m_dragPoint.y();
    const int W = m_picture.width(), H = m_picture.height();
    int l = m_dragRect.left(), t = m_dragRect.top();
    int r = l + m_dragRect.width(), b = t + m_dragRect.height();
    if (m_mode == kMove) {
        m_rect = m_dragRect.translated(dx, dy);
        pushInside();
        return;
    }
    const bool left = m_mode == kLeft || m_mode == kTopLeft || m_mode == kBottomLeft;
    const bool right = m_mode == kRight || m_mode == kTopRight || m_mode == kBottomRight;
    const bool top = m_mode == kTop || m_mode == kTopLeft || m_mode == kTopRight;
    const bool bottom = m_mode == kBottom || m_mode == kBottomLeft || m_mode == kBottomRight;
    // A moving edge stops kMinSide short of the opposite one. The inner max and min keep the lower
    // limit from exceeding the upper one near the picture's border, which std::clamp does not
    // allow.
    if (left)
        l = std::clamp(l + dx, 0, std::max(r - kMinSide, 0));
    if (right)
        r = std::clamp(r + dx, std::min(l + kMinSide, W), W);
    if (top)
        t = std::clamp(t + dy, 0, std::max(b - kMinSide, 0));
    if (bottom)
        b = std::clamp(b + dy, std::min(t + kMinSide, H), H);
    m_rect = QRect(l, t, r - l, b - t);
}

void TZoomSelection::mouseUp() {
    if (!m_hasSelection) {
        // The first drag counts only when both sides have a length. A plain click or a straight
        // line is dropped, and the next press starts afresh.
        if (m_rect.width() > 0 && m_rect.height() > 0) {
            m_hasSelection = true;
        } else {
            m_start = {-1, -1};
            m_layerVisible = false;
        }
        return;
    }
    m_mode = kNone;
}

void TZoomSelection::pushInside() {
    const int W = m_picture.width(), H = m_picture.height();
    int l = m_rect.left(), t = m_rect.top();
    // In a picture 800 wide, a selection 300 wide can start at 500 at most. For a selection wider
    // than the picture the limit becomes 0 instead of negative, so the clamp stays valid.
    l = std::clamp(l, 0, std::max(W - m_rect.width(), 0));
    t = std::clamp(t, 0, std::max(H - m_rect.height(), 0));
    m_rect.moveTo(l, t);
}

bool TZoomSelection::arrowKey(int key, bool ctrl, bool shift) {
    if (!m_hasSelection)
        return false;
    int dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    // Ctrl moves the whole selection by one pixel and wins when Shift is held too. Shift alone
    // moves the right or bottom edge.
    if (ctrl) {
        m_rect.translate(dx, dy);
        pushInside();
        return true;
    }
    if (shift) {
        const int l = m_rect.left(), t = m_rect.top();
        // Left and top stay fixed. The inner max keeps the limits in order when the picture ends
        // less than kMinSide beyond the left edge.
        const int r = std::clamp(l + m_rect.width() + dx, l + kMinSide,
                                 std::max(m_picture.width(), l + kMinSide));
        const int b = std::clamp(t + m_rect.height() + dy, t + kMinSide,
                                 std::max(m_picture.height(), t + kMinSide));
        m_rect = QRect(l, t, r - l, b - t);
        return true;
    }
    return false;
}

// ---- Dialog ---------------------------------------------------------------------------------

TZoomSourceForm::TZoomSourceForm(const QImage& picture, const PixelRect& rect, QWidget* parent)
    : QDialog(parent), m_picture(picture), m_selection(picture.size()) {
    setObjectName(QStringLiteral("ZoomSourceForm"));
    setWindowTitle(QStringLiteral("Select Zoom Source"));
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(400, 400);
    resize(keptSize());

    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    btOK = new QPushButton(QStringLiteral("OK"), top);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setEnabled(false);
    btCancel = new QPushButton(QStringLiteral("Cancel"), top);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    lbInfo = new QLabel(
        QStringLiteral("Hold down the left mouse button and drag to make the selection."), top);
    topRow->addWidget(btOK);
    topRow->addWidget(btCancel);
    topRow->addWidget(lbInfo, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: rgb(70,70,70); }"));
    m_view = new SelectionView(m_picture, *this);
    m_scroll->setWidget(m_view);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(top);
    column->addWidget(m_scroll, 1);

    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // An empty starting rectangle leaves the form without a selection: OK stays disabled and the
    // label keeps its drawing hint.
    if (rect.right > rect.left && rect.bottom > rect.top) {
        m_selection.setRect(QRect(rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top));
        // The selection's centre in the middle of the view.
        m_scroll->ensureVisible(m_selection.rect().center().x(),
                                m_selection.rect().center().y(), width() / 2, height() / 2);
    }
    // Comes last because it uses the button, the label and the view made above. With a starting
    // rectangle it enables OK at once.
    selectionChanged();
}

void TZoomSourceForm::selectionChanged() {
    const bool has = m_selection.hasSelection();
    btOK->setEnabled(has);
    if (has) {
        const PixelRect r = m_selection.pixelRect();
        lbInfo->setText(QStringLiteral("[%1,%2,%3,%4]")
                            .arg(r.left)
                            .arg(r.top)
                            .arg(r.right)
                            .arg(r.bottom));
    }
    m_view->update();
}

void TZoomSourceForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Arrow keys count only with Ctrl or Shift held. A key that arrowKey declines goes on to
    // QDialog's own handling.
    if ((ctrl || shift) && m_selection.arrowKey(event->key(), ctrl, shift)) {
        selectionChanged();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TZoomSourceForm::result(PixelRect& rect) const {
    // The base method needs its class name here, as the one-argument result of this class hides
    // it.
    if (QDialog::result() != QDialog::Accepted || !m_selection.hasSelection())
        return false;
    const PixelRect r = m_selection.pixelRect();
    // Both sides must exceed kMinSide; otherwise the answer is false and the caller's rectangle
    // stays as it was.
    if (r.width() <= TZoomSelection::kMinSide || r.height() <= TZoomSelection::kMinSide)
        return false;
    // The rectangle as drawn: reopening and confirming keeps it unchanged.
    rect = r;
    return true;
}

bool TZoomSourceForm::execute(const QImage& picture, PixelRect& rect, QWidget* parent) {
    TZoomSourceForm form(picture, rect, parent ? parent : QApplication::activeWindow());
    form.exec();
    // Kept after OK and Cancel alike, and read while the form still exists.
    keptSize() = form.size();
    return form.result(rect);
}

void installZoomAreaDialogs() {
    // pickSource calls this hook. No parent is passed, so execute falls back to the active window.
    setZoomSourcePicker([](const QImage& picture, PixelRect& rect) {
        return TZoomSourceForm::execute(picture, rect);
    });
    setZoomAreaRefusalMessage([](const std::string& message) {
        TMessageBoxEx::show(QString::fromStdString(message), kMbOk, kMbIconError);
    });
}

} // namespace sc
