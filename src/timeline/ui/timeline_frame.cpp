// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/timeline_frame.h"

#include "common/frame_store.h"
#include "common/text_utils.h"
#include "common/ui/tool_buttons.h"
#include "model/cursor_path.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/narration.h"
#include "timeline/preview_playback.h"
#include "timeline/ui/timeline_painter.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace sc {

namespace {

// Assembles the timeline panel from a toolbar, track headers, a painted body, scroll bars and a
// bottom bar around one timeline object. Mouse input in the body goes first to the character items
// and then to the editor, which works on the timeline. The timeline reports back through the view
// methods at the end, which repaint and copy its state into the widgets. Calls meant for the
// program pass through the nested Host, which has defaults while no outer host is set. An
// application-wide event filter lets keys and clicks end a running playback or narration.
constexpr int kToolbarHeight = 28;
constexpr int kHeaderWidth = 118;
constexpr int kBottomBarHeight = 18;
const QColor kHeaderFill(74, 74, 74);

// The pointer over things that can be dragged: four arrows.
const QCursor& moveCursor() {
    // Drawn once on the first call and shared afterwards. A pixmap needs the GUI application, so
    // the first call has to come after that exists.
    static const QCursor cursor = [] {
        QPixmap pixmap(21, 21);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(10.5, 1);
        path.lineTo(14, 5);
        path.lineTo(12, 5);
        path.lineTo(12, 9);
        path.lineTo(16, 9);
        path.lineTo(16, 7);
        path.lineTo(20, 10.5);
        path.lineTo(16, 14);
        path.lineTo(16, 12);
        path.lineTo(12, 12);
        path.lineTo(12, 16);
        path.lineTo(14, 16);
        path.lineTo(10.5, 20);
        path.lineTo(7, 16);
        path.lineTo(9, 16);
        path.lineTo(9, 12);
        path.lineTo(5, 12);
        path.lineTo(5, 14);
        path.lineTo(1, 10.5);
        path.lineTo(5, 7);
        path.lineTo(5, 9);
        path.lineTo(9, 9);
        path.lineTo(9, 5);
        path.lineTo(7, 5);
        path.closeSubpath();
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::black);
        p.drawPath(path);
        // The hot spot (10, 10) is the centre pixel of the 21 by 21 image, where the arrows cross.
        return QCursor(pixmap, 10, 10);
    }();
    return cursor;
}

// Small glyphs of the toolbar, drawn here.
QImage toolbarGlyph(const char* what) {
    // Glyphs are 16 by 16 on a transparent ground. A name without a branch below gives a fully
    // transparent image rather than an error.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    const QString name = QString::fromLatin1(what);
    if (name == "play") {
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
    } else if (name == "stop") {
        p.drawRect(QRectF(4, 4, 8, 8));
    } else if (name == "first") {
        p.drawRect(QRectF(3, 3, 2, 10));
        p.drawPolygon(QPolygonF({QPointF(13, 3), QPointF(6, 8), QPointF(13, 13)}));
    } else if (name == "last") {
        p.drawRect(QRectF(11, 3, 2, 10));
        p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(10, 8), QPointF(3, 13)}));
    } else if (name == "undo") {
        p.setPen(QPen(QColor(230, 230, 230), 1.6));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock,
        // hence the factor 16. This arc starts at the bottom and ends at 160 degrees, near the
        // arrow head.
        p.drawArc(QRectF(4, 4, 9, 9), -90 * 16, 250 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 230, 230));
        p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(7, 3), QPointF(6, 8)}));
    } else if (name == "mark" || name == "unmark") {
        p.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 8), QPointF(8, 14), QPointF(2, 8)}));
        // Removing shares the diamond of adding and only puts a red stroke across it.
        if (name == "unmark") {
            p.setPen(QPen(QColor(230, 40, 40), 2));
            p.drawLine(QPointF(3, 3), QPointF(13, 13));
        }
    } else if (name == "narrate") {
        p.drawRoundedRect(QRectF(6, 2, 4, 8), 2, 2);
        p.setPen(QPen(QColor(230, 230, 230), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4, 4, 8, 8), 180 * 16, 180 * 16);
        p.drawLine(QPointF(8, 12), QPointF(8, 14));
    } else if (name == "expand" || name == "collapse") {
        const bool up = name == "expand";
        p.drawPolygon(up ? QPolygonF({QPointF(3, 10), QPointF(8, 5), QPointF(13, 10)})
                         : QPolygonF({QPointF(3, 6), QPointF(8, 11), QPointF(13, 6)}));
    } else if (name == "magnet") {
        p.setPen(QPen(QColor(230, 230, 230), 3));
        p.setBrush(Qt::NoBrush);
        // The half circle from 180 to 360 degrees is the lower one; the two lines below extend it
        // upwards into a horseshoe.
        p.drawArc(QRectF(3, 3, 10, 10), 180 * 16, 180 * 16);
        p.drawLine(QPointF(4.5, 8), QPointF(4.5, 3));
        p.drawLine(QPointF(11.5, 8), QPointF(11.5, 3));
    } else if (name == "changes" || name == "change") {
        // Frames of the recording: all of them, or the current one marked.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(1.5 + 5 * i, 4, 3.5, 8));
        if (name == "change") {
            p.setBrush(QColor(0, 150, 255));
            // Covers the middle of the three frames, which the loop drew at 1.5 + 5 * 1 = 6.5.
            p.drawRect(QRectF(6.5, 4, 3.5, 8));
        }
    } else if (name == "audio") {
        p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(9, 2.5), QPointF(9, 13.5),
                                 QPointF(5, 10), QPointF(2, 10)}));
    } else if (name == "mute") {
        p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(9, 2.5), QPointF(9, 13.5),
                                 QPointF(5, 10), QPointF(2, 10)}));
        p.setPen(QPen(QColor(230, 40, 40), 1.6));
        p.drawLine(QPointF(10, 5), QPointF(15, 11));
    }
    return image;
}

// Push buttons on the dark bars keep dark text on their light face.
QPalette pushButtonPalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    return palette;
}

TToolBtn* makeButton(QWidget* parent, const char* glyph, const QString& hint, int width) {
    auto* button = new TToolBtn(parent);
    button->setGrouped(false);
    button->setUltraFlat(true);
    // A null glyph leaves the button without a picture, as the playhead button needs for its
    // caption.
    if (glyph)
        button->setGlyph(toolbarGlyph(glyph));
    button->setToolTip(hint);
    button->setFixedSize(width, 24);
    return button;
}

} // namespace

QImage timelineToolbarGlyph(const char* what) {
    return toolbarGlyph(what);
}

// ---- The forwarding host ----------------------------------------------------------------

class TKTimelineFrame::Host : public TKTimelineHost {
public:
    // Runs while the frame itself is still being constructed, so it may only store the reference.
    explicit Host(TKTimelineFrame& frame) : m_frame(frame) {}
    // The outer host is not owned. Null is allowed and brings back the defaults.
    void setOuter(TKTimelineHost* outer) { m_outer = outer; }

    // Reports twice: to the outer host if there is one, then as the frame's signal, which is sent
    // even without a host.
    void projectModified() override {
        if (m_outer)
            m_outer->projectModified();
        emit m_frame.projectModified();
    }
    // Without an outer host the timeline behaves as if the project had a single scene.
    int projectSceneCount() const override { return m_outer ? m_outer->projectSceneCount() : 1; }
    bool automaticKeyframing() const override {
        return m_outer ? m_outer->automaticKeyframing() : true;
    }
    bool hearAudio() const override {
        // With no outer host the base class keeps the setting, so the speaker label can be toggled
        // on a frame that stands alone.
        return m_outer ? m_outer->hearAudio() : TKTimelineHost::hearAudio();
    }
    void setHearAudio(bool on) override {
        if (m_outer)
            m_outer->setHearAudio(on);
        else
            TKTimelineHost::setHearAudio(on);
    }
    void setCanvasCursorsLocked(bool locked) override {
        if (m_outer)
            m_outer->setCanvasCursorsLocked(locked);
    }
    void setCanvasAutoKeyframing(bool on) override {
        if (m_outer)
            m_outer->setCanvasAutoKeyframing(on);
    }
    void showAutoKeyframingPanel(bool visible) override {
        if (m_outer)
            m_outer->showAutoKeyframingPanel(visible);
    }
    void setCanvasOverlayAlpha(int alpha) override {
        if (m_outer)
            m_outer->setCanvasOverlayAlpha(alpha);
    }
    void repaintCanvas() override {
        if (m_outer)
            m_outer->repaintCanvas();
    }
    void playheadMoved() override {
        if (m_outer)
            m_outer->playheadMoved();
    }
    void updateStatusText() override {
        if (m_outer)
            m_outer->updateStatusText();
    }
    void refusedBeep() override {
        if (m_outer)
            m_outer->refusedBeep();
    }
    int sceneOrder(int sceneNumber) const override {
        // Unknown, rather than a made-up position, is the answer when nobody can tell the order.
        return m_outer ? m_outer->sceneOrder(sceneNumber) : kSceneUnknown;
    }
    TKSlide* shownScene() const override { return m_outer ? m_outer->shownScene() : nullptr; }
    TKSlide* boundScene() const override { return m_outer ? m_outer->boundScene() : nullptr; }
    void applyTransformationToCanvas() override {
        if (m_outer)
            m_outer->applyTransformationToCanvas();
    }
    // The short circuit makes a missing host answer false; the zoom and balloon calls below work
    // the same way.
    bool canvasPanMode() const override { return m_outer && m_outer->canvasPanMode(); }
    void setCanvasPanMode(bool on) override {
        if (m_outer)
            m_outer->setCanvasPanMode(on);
    }
    void setCanvasTransformEditable(bool on) override {
        if (m_outer)
            m_outer->setCanvasTransformEditable(on);
    }
    bool setCanvasTransformZoom(int percent) override {
        return m_outer && m_outer->setCanvasTransformZoom(percent);
    }
    double backgroundFitScale() const override {
        return m_outer ? m_outer->backgroundFitScale() : 0.0;
    }
    void deleteCurrentObjects() override {
        if (m_outer)
            m_outer->deleteCurrentObjects();
    }
    void equalizeScenes() override {
        if (m_outer)
            m_outer->equalizeScenes();
    }
    bool addBalloonAtCurrentMark() override {
        return m_outer && m_outer->addBalloonAtCurrentMark();
    }

private:
    TKTimelineFrame& m_frame;
    TKTimelineHost* m_outer = nullptr;
};

// ---- Body -------------------------------------------------------------------------------

// The tracks: painted into a buffer on every repaint and edited with the
// mouse through the editor.
class TKTimelineBody : public QWidget {
public:
    explicit TKTimelineBody(TKTimelineFrame& frame) : QWidget(&frame), m_frame(frame) {
        // Without tracking Qt sends moves only while a button is down, and the hover pointer and
        // hints would not appear.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        // Qt does not clear the background before painting, so the drawn image has to cover the
        // whole widget.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QImage render() const {
        // At least one pixel each way, because a QImage of size zero is null and cannot be painted
        // on. A new image has undefined content, so the painter has to fill all of it.
        QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
        TKTimelinePainter(m_frame.m_timeline, m_frame.m_editor).paint(image);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, render());
    }
    void resizeEvent(QResizeEvent*) override {
        // The size comes first because both scroll bar updates work from it.
        m_frame.m_timeline.setBodySize(width(), height());
        m_frame.m_timeline.updateHorzScrollBar();
        m_frame.m_timeline.updateVertScrollBar();
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        const bool right = event->button() == Qt::RightButton;
        if (!right && event->button() != Qt::LeftButton)
            return;
        // A press on a character item ends here: the editor does not see it, so it starts no drag.
        if (m_frame.pressCharacterItem(at, right, false, event->globalPosition().toPoint())) {
            update();
            return;
        }
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        const TKTimelineMenu menu = m_frame.m_editor.mousePress(at.x(), at.y(), right, ctrl);
        // The audio menu is built and shown by the frame itself. The other menus are only
        // requested by signal, with the item index and the global position.
        if (menu == TKTimelineMenu::Audio) {
            QMenu* popup = m_frame.audioClipMenu(m_frame.m_editor.menuIndex(), &m_frame);
            popup->setAttribute(Qt::WA_DeleteOnClose);
            popup->popup(event->globalPosition().toPoint());
        } else if (menu != TKTimelineMenu::None)
            emit m_frame.contextMenuRequested(menu, m_frame.m_editor.menuIndex(),
                                              event->globalPosition().toPoint());
        m_frame.toolbarChanged();
        update();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton &&
            m_frame.pressCharacterItem(event->position().toPoint(), false, true,
                                       event->globalPosition().toPoint())) {
            update();
            return;
        }
        // Qt delivers the second press of a double click as this event alone. Passing it on lets
        // two quick clicks on a mark or clip count as two presses.
        mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        TKTimelineEditor& editor = m_frame.m_editor;
        // While a drag is on, moves go to the editor only; pointer shape and hint are left as they
        // are until it ends.
        if (m_frame.m_timeline.dragState() != 0) {
            editor.mouseMove(at.x(), at.y(), event->modifiers() & Qt::ControlModifier);
            // The timer keeps scrolling while the mouse rests at an edge. It is started only when
            // idle, since a restart on each move would put off its next tick.
            if (editor.autoScrollTag() != 0 && !m_frame.m_autoScroll->isActive())
                m_frame.m_autoScroll->start();
            else if (editor.autoScrollTag() == 0)
                m_frame.m_autoScroll->stop();
            m_frame.toolbarChanged();
            update();
            return;
        }
        const TKHoverInfo info = editor.hover(at.x(), at.y());
        switch (info.pointer) {
        case TKTimelinePointer::Move:
            setCursor(moveCursor());
            break;
        case TKTimelinePointer::HorizontalResize:
            setCursor(Qt::SizeHorCursor);
            break;
        default:
            unsetCursor();
            break;
        }
        const QString hint = QString::fromStdString(info.hint);
        // The hint is set only when it changes. An empty one also hides a tip that is still on the
        // screen from the last item.
        if (hint != toolTip()) {
            setToolTip(hint);
            if (hint.isEmpty())
                QToolTip::hideText();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // Stopped before the drag is finished, so that no scroll step follows the release.
        m_frame.m_autoScroll->stop();
        if (m_frame.m_timeline.dragState() != 0)
            m_frame.m_editor.mouseRelease();
        m_frame.toolbarChanged();
        update();
    }

private:
    TKTimelineFrame& m_frame;
};

// ---- Track headers ----------------------------------------------------------------------

// The names of the tracks beside the body, at the body's vertical layout,
// with the Changes and Cursors locks and the objects' Float button.
class TKTimelineHeaders : public QWidget {
public:
    explicit TKTimelineHeaders(TKTimelineFrame& frame) : QWidget(&frame), m_frame(frame) {
        setFixedWidth(kHeaderWidth);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Content rectangles of the clickable parts (before vertical scrolling).
    QRect changesLock() const { return QRect(kHeaderWidth - 16, 28, 12, 8); }
    QRect cursorsLock() const { return QRect(kHeaderWidth - 16, 39, 12, 12); }
    QRect floatButton() const {
        // Taken from the timeline, so the button moves down when the transformation or character
        // rows appear above it.
        const int top = m_frame.m_timeline.objectAreaBase();
        return QRect(kHeaderWidth - 44, top + 3, 40, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TKTimeline& t = m_frame.m_timeline;
        QPainter p(this);
        p.fillRect(rect(), kHeaderFill);
        const int dy = t.vertScrollPos();
        // From here on drawing uses content coordinates, the same ones as the rectangles above and
        // the hit test below.
        p.translate(0, -dy);
        p.setFont(timelineFont(8));
        auto band = [&](int top, int height, const QString& name, const QColor& fill) {
            p.fillRect(QRect(0, top, kHeaderWidth, height), fill);
            p.setPen(QColor(60, 60, 60));
            p.drawText(QRect(6, top, kHeaderWidth - 24, height), Qt::AlignVCenter, name);
        };
        p.fillRect(QRect(0, 28, kHeaderWidth, 8), QColor(180, 180, 180));
        if (t.changesOptionsVisible())
            p.drawImage(changesLock().topLeft() + QPoint(0, -2), lockGlyph(t.getChangesLocked()));
        band(37, 16, QStringLiteral("Cursors"), QColor(180, 180, 180));
        if (t.cursorsLockVisible())
            p.drawImage(cursorsLock().topLeft(), lockGlyph(t.getCursorsLocked()));
        // Rows are 20 pixels high with one pixel between them, so a row takes 21. With
        // transformations and the four character rows shown, Objects starts at 54 + 21 + 84 = 159,
        // which has to agree with objectAreaBase for the Float button to sit in its row.
        int top = 54;
        if (t.hasTransformationPoints()) {
            band(top, 20, QStringLiteral("Transformations"), QColor(204, 204, 204));
            top += 21;
        }
        if (t.characterShown()) {
            const char* names[] = {"Eyes", "Head", "Audio", "Animations"};
            for (int i = 0; i < 4; ++i)
                band(top + 21 * i, 20, QString::fromLatin1(names[i]), QColor(180, 180, 180));
            top += 84;
        }
        band(top, 20, QStringLiteral("Objects"), QColor(204, 204, 204));
        p.setPen(QColor(90, 90, 90));
        p.setBrush(QColor(230, 230, 230));
        p.drawRoundedRect(floatButton(), 3, 3);
        p.setPen(Qt::black);
        p.drawText(floatButton(), Qt::AlignCenter, QStringLiteral("Float"));
        p.resetTransform();
        // Painted last and without the scroll offset, so it covers the rows that have scrolled up
        // under the ruler's height.
        p.fillRect(QRect(0, 0, kHeaderWidth, 28), kHeaderFill);
    }
    void mousePressEvent(QMouseEvent* event) override {
        TKTimeline& t = m_frame.m_timeline;
        // Adds the scroll back to reach content coordinates: scrolled by 5, a press at y 40 tests
        // y 45, inside the Cursors lock.
        const QPoint at = event->position().toPoint() + QPoint(0, t.vertScrollPos());
        // The locks are small, so they accept presses two pixels beyond their edges. A lock that
        // is not shown cannot be pressed.
        if (t.changesOptionsVisible() && changesLock().adjusted(-2, -2, 2, 2).contains(at)) {
            t.setChangesLocked(!t.getChangesLocked());
            t.host().projectModified();
        } else if (t.cursorsLockVisible() && cursorsLock().adjusted(-2, -2, 2, 2).contains(at)) {
            t.setCursorsLocked(!t.getCursorsLocked());
            t.host().projectModified();
        } else if (floatButton().contains(at)) {
            t.compactObjectRows();
            // Counted after the rows are compacted, since that can change how many are in use.
            t.updateObjectRowCount();
            t.setVertScrollPos(0);
            t.refresh();
            t.host().projectModified();
        }
        update();
    }

private:
    TKTimelineFrame& m_frame;
};

// ---- The frame --------------------------------------------------------------------------

TKTimelineFrame::TKTimelineFrame(QWidget* parent)
    : QWidget(parent), m_host(std::make_unique<Host>(*this)), m_editor(m_timeline),
      m_narration(std::make_unique<TKNarration>(m_timeline)) {
    m_timeline.setHost(m_host.get());
    m_timeline.setView(this);
    // A Play run holds the keyboard: the space bar ends it, and a click
    // anywhere or another application coming to the front stops it.
    qApp->installEventFilter(this);
    // The collapsed panel shows just the toolbar, so the frame must be able to shrink to its
    // height.
    setMinimumHeight(kToolbarHeight);
    setFocusPolicy(Qt::ClickFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QWidget(this);
    m_toolbar->setFixedHeight(kToolbarHeight);
    m_toolbar->setAutoFillBackground(true);
    QPalette toolbarPalette = m_toolbar->palette();
    toolbarPalette.setColor(QPalette::Window, kHeaderFill);
    toolbarPalette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    m_toolbar->setPalette(toolbarPalette);
    buildToolbar(m_toolbar);
    layout->addWidget(m_toolbar);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_headers = new TKTimelineHeaders(*this);
    middle->addWidget(m_headers);
    auto* tracks = new QVBoxLayout;
    tracks->setContentsMargins(0, 0, 0, 0);
    tracks->setSpacing(0);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    m_body = new TKTimelineBody(*this);
    bodyRow->addWidget(m_body, 1);
    m_vBar = new QScrollBar(Qt::Vertical, this);
    bodyRow->addWidget(m_vBar);
    tracks->addLayout(bodyRow, 1);
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    tracks->addWidget(m_hBar);
    middle->addLayout(tracks, 1);
    layout->addLayout(middle, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(kBottomBarHeight);
    bottom->setAutoFillBackground(true);
    bottom->setPalette(toolbarPalette);
    buildBottomBar(bottom);
    layout->addWidget(bottom);

    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(29);
    connect(m_autoScroll, &QTimer::timeout, this, [this] {
        // A timer tick carries no mouse event, so the Ctrl state is read from the keyboard at this
        // moment.
        m_editor.autoScrollStep(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
        // A step can itself end the scrolling, in which case the timer stops without waiting for a
        // mouse move.
        if (m_editor.autoScrollTag() == 0)
            m_autoScroll->stop();
        toolbarChanged();
        m_body->update();
    });
    connect(m_hBar, &QScrollBar::valueChanged, this, &TKTimelineFrame::onHorizontalBar);
    connect(m_vBar, &QScrollBar::valueChanged, this, &TKTimelineFrame::onVerticalBar);
    connectCommands();
    // Fills in the first state. It touches the toolbar, the scroll bars and the time panel, so all
    // of them have to exist by now.
    toolbarChanged();
}

TKTimelineFrame::~TKTimelineFrame() {
    // The timer and the narration go first because both work on the timeline. The view is then
    // detached, so that the timeline does not call into widgets that are being destroyed. Qt
    // removes the application's event filter together with this object.
    m_autoScroll->stop();
    m_narration.reset();
    m_timeline.setView(nullptr);
}

void TKTimelineFrame::setHost(TKTimelineHost* host) {
    m_host->setOuter(host);
    updateNarrateButton();
    // The setting may differ in the new host, so the speaker picture is read again through it.
    m_hearAudio->setPixmap(
        QPixmap::fromImage(toolbarGlyph(m_host->hearAudio() ? "audio" : "mute")));
}

QWidget* TKTimelineFrame::body() const {
    return m_body;
}

QImage TKTimelineFrame::renderBody() const {
    return m_body->render();
}

void TKTimelineFrame::buildToolbar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    // The left margin of 120 keeps the buttons clear of the zoom slider, which is placed by hand
    // over the header column.
    row->setContentsMargins(kHeaderWidth + 2, 2, 2, 2);
    row->setSpacing(2);
    m_markButton = makeButton(bar, "mark", QStringLiteral("Add Mark"), 24);
    m_markButton->setObjectName(QStringLiteral("btAddRemoveMark"));
    m_playButton = makeButton(bar, "play", QStringLiteral("Play"), 25);
    m_firstButton = makeButton(bar, "first", QStringLiteral("First"), 25);
    m_lastButton = makeButton(bar, "last", QStringLiteral("Last"), 25);
    row->addWidget(m_markButton);
    row->addWidget(m_playButton);
    row->addWidget(m_firstButton);
    row->addWidget(m_lastButton);

    m_selectionPanel = new QWidget(bar);
    auto* selection = new QHBoxLayout(m_selectionPanel);
    selection->setContentsMargins(0, 0, 0, 0);
    auto* remove = new QPushButton(QStringLiteral("Delete selection"), m_selectionPanel);
    auto* erase = new QPushButton(QStringLiteral("Erase selection"), m_selectionPanel);
    remove->setObjectName(QStringLiteral("btSelDelete"));
    erase->setObjectName(QStringLiteral("btSelErase"));
    for (QPushButton* button : {remove, erase}) {
        button->setFont(timelineFont(8));
        button->setFixedHeight(22);
        button->setPalette(pushButtonPalette());
    }
    selection->addWidget(remove);
    selection->addWidget(erase);
    // Starts hidden; toolbarChanged shows it only while a time range is selected.
    m_selectionPanel->hide();
    row->addWidget(m_selectionPanel);

    m_markPanel = new QWidget(bar);
    auto* mark = new QHBoxLayout(m_markPanel);
    mark->setContentsMargins(0, 0, 0, 0);
    m_markAction = new QPushButton(QStringLiteral("None"), m_markPanel);
    m_markAction->setPalette(pushButtonPalette());
    m_markAction->setFont(timelineFont(8));
    m_markAction->setFixedHeight(22);
    m_markAction->setToolTip(QStringLiteral("Mark Action"));
    m_markAction->setObjectName(QStringLiteral("MarkAction"));
    mark->addWidget(m_markAction);
    m_markPanel->hide();
    row->addWidget(m_markPanel);

    // Wide enough for "99:99.999" in the fallback font, which runs wider than Tahoma.
    m_playheadButton = makeButton(bar, nullptr, QStringLiteral("Playhead position"), 76);
    m_playheadButton->setFont(timelineFont(8));
    // A placeholder that toolbarChanged replaces at the end of the constructor.
    m_playheadButton->setCaption(QStringLiteral("99:99.999"));
    row->addWidget(m_playheadButton);
    m_undoButton = makeButton(bar, "undo", QStringLiteral("Undo"), 25);
    m_undoButton->setEnabled(false);
    row->addWidget(m_undoButton);
    m_narrateButton = makeButton(bar, "narrate", QStringLiteral("Narrate Timeline"), 25);
    m_narrateButton->setObjectName(QStringLiteral("btNarrate"));
    row->addWidget(m_narrateButton);
    buildNarration(bar, row);
    m_magnetButton = makeButton(bar, "magnet", QStringLiteral("Magnet"), 25);
    m_magnetButton->setObjectName(QStringLiteral("btMagnet"));
    m_showAllButton = makeButton(bar, "changes", QStringLiteral("Show changes"), 25);
    m_showAllButton->setObjectName(QStringLiteral("btShowAllChanges"));
    m_showCurrentButton = makeButton(bar, "change", QStringLiteral("Show current change"), 25);
    m_showCurrentButton->setObjectName(QStringLiteral("btShowCurrentChange"));
    for (TToolBtn* button : {m_magnetButton, m_showAllButton, m_showCurrentButton})
        row->addWidget(button);
    row->addStretch(1);
    m_expandButton = makeButton(bar, "collapse", QStringLiteral("Minimize"), 16);
    row->addWidget(m_expandButton);

    // The zoom bar sits above the track headers.
    m_zoom = new QSlider(Qt::Horizontal, bar);
    m_zoom->setRange(1, 3);
    // Set before valueChanged is connected, so it does not zoom the timeline.
    m_zoom->setValue(2);
    m_zoom->setToolTip(QStringLiteral("Zoom"));
    // Not in the layout: it spans x 8 to 110 within the 118 pixels of the header column.
    m_zoom->setGeometry(8, 6, kHeaderWidth - 16, 16);

    connect(m_markButton, &TToolBtn::pressed, this, [this] {
        // The same button adds or removes, depending on whether a mark is selected. Adding passes
        // the point under the button's lower left corner in screen coordinates, where a popup can
        // open.
        const TKTimelineMarks* marks = m_timeline.marks();
        if (marks && marks->selected() >= 0)
            emit removeMarkRequested(marks->selected());
        else
            emit addMarkRequested(m_markButton->mapToGlobal(QPoint(0, m_markButton->height())));
    });
    connect(m_playButton, &TToolBtn::pressed, this, [this] {
        // The application filter already swallows presses during a normal run, so this branch
        // serves a preview run, which the filter lets through.
        if (m_timeline.playing()) {
            m_timeline.stop();
            return;
        }
        // The time selection stays; the items and the cursor motion are
        // deselected.
        const int32_t from = m_timeline.selFrom();
        const int32_t to = m_timeline.selTo();
        m_timeline.clearSelection();
        if (m_timeline.events().onSelectionChange)
            m_timeline.events().onSelectionChange();
        m_timeline.setSelection(from, to);
        m_timeline.play(0);
    });
    connect(m_firstButton, &TToolBtn::pressed, this, &TKTimelineFrame::onFirstPressed);
    connect(m_lastButton, &TToolBtn::pressed, this, &TKTimelineFrame::onLastPressed);
    connect(remove, &QPushButton::clicked, this, &TKTimelineFrame::deleteSelectionRequested);
    connect(erase, &QPushButton::clicked, this, &TKTimelineFrame::eraseSelectionRequested);
    connect(m_markAction, &QPushButton::clicked, this, [this] {
        // With no marks there is nothing to act on and no signal is sent.
        if (const TKTimelineMarks* marks = m_timeline.marks())
            emit markActionRequested(marks->selected());
    });
    connect(m_undoButton, &TToolBtn::clicked, this, &TKTimelineFrame::onUndoClicked);
    connect(m_narrateButton, &TToolBtn::pressed, this, &TKTimelineFrame::narrateRequested);
    // The frame answers its own signal, so narration starts the same way whether the button or
    // other code emits it.
    connect(this, &TKTimelineFrame::narrateRequested, this, &TKTimelineFrame::narratePressed);
    connect(m_expandButton, &TToolBtn::clicked, this,
            [this] { m_timeline.setExpanded(!m_timeline.isExpanded()); });
    connect(m_zoom, &QSlider::valueChanged, this, &TKTimelineFrame::onZoomSliderMoved);
    // Toggles: the release puts a button up, the state puts it down again.
    connect(m_magnetButton, &TToolBtn::clicked, this, [this] {
        m_timeline.setMagnet(!m_timeline.magnet());
        toolbarChanged();
    });
    connect(m_showAllButton, &TToolBtn::clicked, this, [this] {
        m_timeline.setShowAllChanges(!m_timeline.showAllChanges());
        toolbarChanged();
    });
    connect(m_showCurrentButton, &TToolBtn::clicked, this, [this] {
        m_timeline.setShowCurrentChange(!m_timeline.showCurrentChange());
        toolbarChanged();
    });
}

void TKTimelineFrame::buildBottomBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(kHeaderWidth + 2, 1, 2, 1);
    row->setSpacing(4);
    m_transitionIn = new QPushButton(QStringLiteral("Transition In"), bar);
    m_transitionOut = new QPushButton(QStringLiteral("Transition Out"), bar);
    for (QPushButton* button : {m_transitionIn, m_transitionOut}) {
        button->setFixedSize(126, 16);
        button->setFont(timelineFont(7));
        button->setPalette(pushButtonPalette());
        // Hidden until updateTimePanel finds a scene name or transitions to show.
        button->hide();
        row->addWidget(button);
    }
    row->addStretch(1);
    m_timePanel = new QLabel(bar);
    m_timePanel->setToolTip(QStringLiteral("Time - Click to play (selected object)"));
    m_timePanel->setFont(timelineFont(8));
    m_timePanel->setMinimumWidth(70);
    row->addWidget(m_timePanel);
    m_hearAudio = new QLabel(bar);
    m_hearAudio->setObjectName(QStringLiteral("imgHearAudio"));
    m_hearAudio->setToolTip(QStringLiteral("Hear audio while playing scene in Timeline"));
    m_hearAudio->setPixmap(QPixmap::fromImage(toolbarGlyph("audio")));
    row->addWidget(m_hearAudio);
    connect(m_transitionIn, &QPushButton::clicked, this, [this] {
        // The callback is optional and runs before the signal. Side 0 is the transition in, side 1
        // the transition out.
        if (m_timeline.events().onTransitionPopup)
            m_timeline.events().onTransitionPopup(0);
        emit transitionPopupRequested(0);
    });
    connect(m_transitionOut, &QPushButton::clicked, this, [this] {
        if (m_timeline.events().onTransitionPopup)
            m_timeline.events().onTransitionPopup(1);
        emit transitionPopupRequested(1);
    });
    // The labels have no clicked signal, so presses on them are handled in eventFilter.
    m_hearAudio->installEventFilter(this);
    m_timePanel->installEventFilter(this);
}

// Sees the events of the whole application, so the tests go from narration to a normal run to the
// two labels. Returning true swallows the event. A press that ends a run therefore never reaches
// the label or button beneath it.
bool TKTimelineFrame::eventFilter(QObject* watched, QEvent* event) {
    if (m_timeline.narrating()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
                m_narration->spacePressed();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click anywhere ends the narration and does nothing else, so
            // a press on the narrate button does not start the next one.
            m_narration->stop();
            return true;
        case QEvent::ApplicationDeactivate:
            m_narration->stop();
            // Not swallowed: the rest of the application still needs to learn that it was
            // deactivated.
            break;
        default:
            break;
        }
    }
    // Preview runs are left out; the space bar reaches them through keyPressEvent, and clicks go
    // on to the widgets.
    if (m_timeline.playing() && m_timeline.active() && !m_timeline.playback().previewRun()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
                m_timeline.playback().spacePressed();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The press only stops the run, also on the Play button, which
            // would otherwise start a new one.
            m_timeline.stop();
            return true;
        case QEvent::ApplicationDeactivate:
            m_timeline.stop();
            break;
        default:
            break;
        }
    }
    if (watched == m_timePanel && event->type() == QEvent::MouseButtonPress) {
        m_timeline.playSelectedObject();
        return true;
    }
    if (watched == m_hearAudio && event->type() == QEvent::MouseButtonPress) {
        TKTimelineHost& host = m_timeline.host();
        host.setHearAudio(!host.hearAudio());
        // The host is asked again instead of assuming the switch took effect, so the picture shows
        // what it really reports.
        m_hearAudio->setPixmap(
            QPixmap::fromImage(toolbarGlyph(host.hearAudio() ? "audio" : "mute")));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TKTimelineFrame::keyPressEvent(QKeyEvent* event) {
    // The space bar ends a preview run at its end frame (a Play run is
    // ended by the application-wide filter already).
    if (event->key() == Qt::Key_Space && m_timeline.playing()) {
        m_timeline.playback().spacePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TKTimelineFrame::onTransitionPopupClosed(int side) {
    if (m_timeline.events().onTransitionClose)
        m_timeline.events().onTransitionClose(side);
    // The listener may have changed the transitions, so the captions are read again after it has
    // run.
    updateTimePanel();
}

void TKTimelineFrame::onUndoClicked() {
    m_timeline.undo();
    m_body->update();
}

void TKTimelineFrame::onFirstPressed() {
    m_editor.goToFirst();
    m_body->update();
}

void TKTimelineFrame::onLastPressed() {
    m_editor.goToLast();
    m_body->update();
}

void TKTimelineFrame::onZoomSliderMoved(int position) {
    // Leaves when the slider is only following the timeline, or when the timeline already has this
    // zoom; otherwise the two would set each other in turn.
    if (m_syncingBars || position == m_timeline.zoomBarPosition())
        return;
    m_editor.zoomBarChanged(position);
}

void TKTimelineFrame::onHorizontalBar(int value) {
    // Moves made by syncScrollBars come from the timeline and must not be written back to it.
    if (!m_syncingBars)
        m_timeline.setScrollPos(value);
}

void TKTimelineFrame::onVerticalBar(int value) {
    if (!m_syncingBars)
        m_timeline.setVertScrollPos(value);
}

// ---- TKTimelineView ---------------------------------------------------------------------

void TKTimelineFrame::repaintBody() {
    m_body->update();
    // The headers are drawn at the body's vertical scroll, so the two are repainted together.
    m_headers->update();
    updateTimePanel();
}

void TKTimelineFrame::syncScrollBars() {
    // Setting a range can clamp the value and send valueChanged just as setValue does, so the flag
    // covers the whole update.
    m_syncingBars = true;
    // The largest position is the content less the visible part: 1000 with a window of 300 gives
    // 700, and content that fits gives 0. The range comes before the value, which would otherwise
    // be clamped to the old one.
    m_hBar->setRange(0, std::max(0, m_timeline.hRange() - m_timeline.hWindow()));
    m_hBar->setPageStep(std::max(1, m_timeline.hWindow()));
    m_hBar->setValue(m_timeline.scrollPos());
    m_vBar->setRange(0, std::max(0, m_timeline.vRange() - m_timeline.vWindow()));
    m_vBar->setPageStep(std::max(1, m_timeline.vWindow()));
    m_vBar->setValue(m_timeline.vertScrollPos());
    m_zoom->setValue(m_timeline.zoomBarPosition());
    m_syncingBars = false;
}

void TKTimelineFrame::scrollBarsChanged() {
    syncScrollBars();
    m_headers->update();
}

QString TKTimelineFrame::playheadText() const {
    return m_playheadButton->caption();
}

QString TKTimelineFrame::timePanelText() const {
    return m_timePanel->text();
}

bool TKTimelineFrame::selectionPanelVisible() const {
    return !m_selectionPanel->isHidden();
}

bool TKTimelineFrame::undoEnabled() const {
    return m_undoButton->isEnabled();
}

void TKTimelineFrame::toolbarChanged() {
    const TKTimeline& t = m_timeline;
    // Playhead frames count from 1 and times from 0, so frame 31 shows the time of 30 frames. An
    // inactive timeline shows time zero.
    const int32_t playhead = t.active() ? std::max(t.getPlayhead(), 1) : 1;
    m_playheadButton->setCaption(QString::fromStdString(formatFrameTime(playhead - 1)));
    const int state = t.dragState();
    // Hidden during drags, except while the end of the selection itself is dragged. A selection
    // whose end is not past its start does not count.
    m_selectionPanel->setVisible((state == 0 || state == kHitSelectionEnd) &&
                                 t.getSelStart() >= 0 && t.getSelEnd() > t.getSelStart());
    const TKTimelineMarks* marks = t.marks();
    // Marks cannot be removed or edited from the toolbar during a run, even if one is still
    // selected.
    const bool markSelected = marks && !t.playing() && marks->selected() >= 0;
    if (markSelected) {
        const TKTimelineMark* mark = marks->getMark(marks->selected());
        m_markAction->setText(QString::fromLatin1(mark->getActionCaption()));
        m_markAction->setToolTip(QStringLiteral("Mark Action"));
    }
    m_markPanel->setVisible(markSelected);
    const QString hint = markSelected ? QStringLiteral("Remove Mark") : QStringLiteral("Add Mark");
    // The tooltip serves as the record of the button's state, so the glyph is drawn again only
    // when it switches between adding and removing.
    if (m_markButton->toolTip() != hint) {
        m_markButton->setToolTip(hint);
        m_markButton->setGlyph(toolbarGlyph(markSelected ? "unmark" : "mark"));
    }
    m_markButton->setVisible(marks != nullptr);
    m_undoButton->setEnabled(t.hasSnapshot());
    m_magnetButton->setDown(t.magnet());
    m_showAllButton->setDown(t.showAllChanges());
    m_showCurrentButton->setDown(t.showCurrentChange());
    // Disabled rather than hidden, so that the toolbar keeps its width.
    m_showAllButton->setEnabled(t.changesOptionsVisible());
    m_showCurrentButton->setEnabled(t.changesOptionsVisible());
    m_playButton->setGlyph(toolbarGlyph(t.playing() ? "stop" : "play"));
    syncScrollBars();
    updateTimePanel();
}

void TKTimelineFrame::updateTimePanel() {
    const TKTimeline& t = m_timeline;
    // -1 means no time to show and ends as an empty text, while 0 is a real duration.
    int64_t duration = -1;
    bool showTransitions = false;
    QString inCaption;
    QString outCaption;
    std::vector<TObjectData> selected;
    if (t.active())
        for (const TObjectData& d : t.readItems())
            if (!d.skip && d.selected)
                selected.push_back(d);
    // Without cursors or a selected motion this stays null, and the choice below moves on to the
    // items.
    const TKCursors* cursors = t.cursors();
    const TKCursorGroup* motion = cursors && cursors->selectedGroup() >= 0
                                      ? cursors->getGroup(cursors->selectedGroup())
                                      : nullptr;
    // The first case that fits wins: an inactive timeline, a time range, a cursor motion, several
    // items, one item, and last the scene as a whole.
    if (!t.active()) {
        duration = -1;
    } else if (t.getSelStart() >= 0) {
        // The end of a time range is not counted, so 10 to 40 lasts 30 frames.
        duration = t.getSelEnd() - t.getSelStart();
    } else if (motion && motion->firstPoint()) {
        duration = motion->lastPoint()->getFrame() - motion->firstPoint()->getFrame();
    } else if (selected.size() >= 2) {
        duration = -1;
    } else if (selected.size() == 1) {
        const TObjectData& d = selected.front();
        // An item includes its end frame, so 10 to 39 also lasts 30 frames.
        duration = d.endFrame - d.startFrame + 1;
        if (d.hasTransitions && d.isObject) {
            showTransitions = true;
            inCaption = QString::fromStdString(d.inTransition);
            outCaption = QString::fromStdString(d.outTransition);
        }
    } else {
        const std::string scene = t.doGetSceneName();
        if (!scene.empty()) {
            inCaption = QString::fromStdString(scene);
            // With nothing selected the first transition button carries the scene's name, and the
            // second is hidden.
            m_transitionIn->setText(inCaption);
        }
        m_transitionIn->setVisible(!scene.empty());
        m_transitionOut->hide();
        duration = t.sceneLength() < 2 ? 0 : t.sceneLength();
    }
    if (showTransitions) {
        m_transitionIn->setText(inCaption);
        m_transitionOut->setText(outCaption);
        m_transitionIn->show();
        m_transitionOut->show();
    } else if (t.getSelStart() >= 0 || motion || !selected.empty() || !t.active()) {
        m_transitionIn->hide();
        m_transitionOut->hide();
    }
    const QString text =
        duration < 0 ? QString() : QString::fromStdString(formatFrameTime(duration));
    // Setting the text repaints the label, so it is left alone when the time is unchanged.
    if (text != m_timePanel->text())
        m_timePanel->setText(text);
}

void TKTimelineFrame::trackPanelsChanged() {
    // Rows that appear or vanish shift the ones below them in both widgets, so neither can be
    // repainted alone.
    m_headers->update();
    m_body->update();
}

void TKTimelineFrame::expandedChanged() {
    const bool expanded = m_timeline.isExpanded();
    m_expandButton->setGlyph(toolbarGlyph(expanded ? "collapse" : "expand"));
    m_expandButton->setToolTip(expanded ? QStringLiteral("Minimize") : QStringLiteral("Maximize"));
    // The frame does not resize itself; it asks its container for the stored expanded height or,
    // when collapsed, for 28 pixels.
    emit heightRequested(expanded, expanded ? m_timeline.getExpandedHeight() : kToolbarHeight);
}

void TKTimelineFrame::sidePanelChanged() {
    emit sidePanelRefreshRequested();
}

} // namespace sc
