// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/transformation_page.h"

#include "common/text_utils.h"
#include "common/ui/canvas_geometry.h"
#include "common/ui/value_controls.h"
#include "model/slide.h"
#include "model/transform_points.h"
#include "timeline/timeline.h"
#include "timeline/ui/timeline_frame.h"
#include "timeline/ui/timeline_painter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Lists a scene's transformation points and edits the selected one. refresh() follows the
// playhead: with no point selected it shows the info page and the Add button, otherwise
// showSelectedPoint() loads the point into the editor's controls. A change by the user goes the
// other way, from the controls through applyEditor() into the point and on to the canvas, and
// edited() then tells the host. m_loading blocks that way back while the controls are being
// filled. The offset and the view rectangle are not read from controls, so code that changes them
// writes them to the point before it calls applyEditor().
constexpr int kRow = 18;
const QColor kSelected(55, 155, 255);
const QColor kGrey(238, 238, 238);

// Round half to even, as every rounding of the page.
int roundEven(double v) {
    // nearbyint follows the current rounding mode, which is half to even by default: 2.5 gives 2
    // and 3.5 gives 4.
    return int(std::nearbyint(v));
}

bool sameRotation(const TKViewTransform& a, const TKViewTransform& b) {
    // The floats are compared exactly, so a turn of a fraction of a degree counts as a rotation
    // even where the rounded captions look the same.
    return a.rotationX == b.rotationX && a.rotationY == b.rotationY && a.rotationZ == b.rotationZ;
}

// Rounds for display; the point keeps its fractions.
QString offsetText(const TKViewTransform& v) {
    return QStringLiteral("%1,%2").arg(roundEven(v.offsetX)).arg(roundEven(v.offsetY));
}

} // namespace

// Names what a point changes against the one before it, joined by commas, such as "Move,Scale".
// The text is empty when nothing differs or index has no point. Index 0 looks up item -1 and
// relies on getting null for it.
std::string describeTransformationPoint(const TKTransformationPoints& points, int index) {
    const TKTransformationPoint* point = points.getItem(index);
    if (!point)
        return {};
    const TKViewTransform& v = point->values();
    const TKTransformationPoint* before = points.getItem(index - 1);
    std::vector<const char*> names;
    if (before) {
        const TKViewTransform& b = before->values();
        if (v.offsetX != b.offsetX || v.offsetY != b.offsetY)
            names.push_back("Move");
        if (!sameRotation(v, b))
            names.push_back("Rotate");
        if (v.scale != b.scale)
            names.push_back("Scale");
        if (v.alpha != b.alpha)
            names.push_back("Opacity");
        // A view of the same size in another place is a pan; any change of size is a zoom, even if
        // the view moved too. From 0,0,800,600 to 100,50,900,650 gives "Pan", to 0,0,400,300 gives
        // "Zoom".
        if (!(v.viewRect == b.viewRect))
            names.push_back(v.viewRect.width() == b.viewRect.width() &&
                                    v.viewRect.height() == b.viewRect.height()
                                ? "Pan"
                                : "Zoom");
    } else {
        // The first point has no predecessor, so it is held against neutral values: no offset or
        // rotation, scale 1, alpha 255 and the whole scene in view. Any other view counts as a
        // zoom here, without the test for a pan.
        if (v.offsetX != 0.0f || v.offsetY != 0.0f)
            names.push_back("Move");
        if (v.rotationX != 0.0f || v.rotationY != 0.0f || v.rotationZ != 0.0f)
            names.push_back("Rotate");
        if (v.scale != 1.0f)
            names.push_back("Scale");
        if (v.alpha != 255)
            names.push_back("Opacity");
        if (!(v.viewRect == points.getSceneRect()))
            names.push_back("Zoom");
    }
    std::string text;
    for (const char* name : names)
        text += (text.empty() ? "" : ",") + std::string(name);
    return text;
}

TKTimelineTransformationFrame::TKTimelineTransformationFrame(TKTimelineFrame& frame,
                                                             QWidget* parent)
    : TKSidePage(frame, parent) {
    setObjectName(QStringLiteral("TimelineTransformation"));
    // The page adds to the bar that its base class built around Delete. This works as long as that
    // bar is laid out by a QHBoxLayout.
    auto* toolbar = qobject_cast<QHBoxLayout*>(deleteButton()->parentWidget()->layout());
    QWidget* bar = deleteButton()->parentWidget();
    m_add = new QPushButton(QStringLiteral("Add"), bar);
    m_add->setObjectName(QStringLiteral("btAdd"));
    m_add->setToolTip(QStringLiteral("Add Transformation"));
    m_add->setFont(timelineFont(8));
    toolbar->insertWidget(0, m_add);

    m_edit = new QWidget(bar);
    m_edit->setObjectName(QStringLiteral("pEdit"));
    auto* edit = new QHBoxLayout(m_edit);
    edit->setContentsMargins(0, 0, 0, 0);
    auto tool = [this](const char* name, const QString& caption, const QString& hint) {
        auto* button = new QToolButton(m_edit);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setToolTip(hint);
        button->setFont(timelineFont(8));
        return button;
    };
    m_play = tool("btPlay", QStringLiteral("\u25B6"), QStringLiteral("Play"));
    m_copy = tool("RzMenuToolbarButton1", QStringLiteral("Copy"), QStringLiteral("Copy values"));
    // A press opens the menu at once, so the button needs no click handler of its own.
    m_copy->setPopupMode(QToolButton::InstantPopup);
    m_copyMenu = new QMenu(this);
    m_copyMenu->setObjectName(QStringLiteral("ppmPrevious"));
    m_copy->setMenu(m_copyMenu);
    m_reset = tool("btReset", QStringLiteral("Reset"), QStringLiteral("Reset"));
    edit->addWidget(m_play);
    edit->addWidget(m_copy);
    edit->addWidget(m_reset);
    // The page's Delete button belongs to the editor's bar.
    toolbar->insertWidget(1, m_edit);
    // A widget belongs in one layout at a time, so Delete leaves the toolbar's layout before it
    // enters the editor's.
    toolbar->removeWidget(deleteButton());
    edit->insertWidget(0, deleteButton());
    deleteButton()->setParent(m_edit);
    // Delete is now a child of this bar and is hidden and shown with it. showSelectedPoint()
    // brings both back.
    m_edit->hide();

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->setFixedHeight(205);
    auto* info = new QLabel(
        QStringLiteral("Add Transformations to rotate or angle the Scene background on the X, "
                       "Y and Z Axis. Also resize the Scale or Zoom In and Out of the Scene "
                       "background. "),
        m_pages);
    info->setObjectName(QStringLiteral("Label1"));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    info->setMargin(6);
    // The order of the two pages matters: refresh() and editorShown() know the info page as index
    // 0 and the editor as index 1.
    m_pages->addWidget(info);
    m_pages->addWidget(buildEditor());
    qobject_cast<QVBoxLayout*>(layout())->addWidget(m_pages);

    // One menu serves all the value buttons; valueMenu() fills it anew for the button that was
    // clicked.
    m_valueMenu = new QMenu(this);
    m_valueMenu->setObjectName(QStringLiteral("PopupMenu"));
    connect(m_add, &QPushButton::clicked, this, &TKTimelineTransformationFrame::addPressed);
    connect(m_play, &QToolButton::clicked, this, &TKTimelineTransformationFrame::playSelected);
    connect(m_reset, &QToolButton::clicked, this, &TKTimelineTransformationFrame::resetAll);
    // Filled just before it opens, so its entries match the point selected at that moment.
    connect(m_copyMenu, &QMenu::aboutToShow, this, [this] { copyMenu(); });
}

// Builds one grid line per value and files its widgets in m_rows under the value's code. m_pages
// must exist already, being the parent of the page.
QWidget* TKTimelineTransformationFrame::buildEditor() {
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);
    struct ValueControls {
        int code;
        const char* reset;
        const char* resetHint;
        const char* gauge;
        const char* gaugeHint;
        int min, max;
        const char* value;
        const char* valueHint;
    };
    // The order here is the order on screen, while the code picks the slot in m_rows, so lines can
    // be moved without touching other methods. A null gauge leaves the value without a slider, as
    // for the offset and the pan. The scale gauge counts in percent, the alpha gauge in raw 0 to
    // 255.
    const ValueControls controls[] = {
        {kTransformCodeRotationY, "btY", "RotateY", "GaugeBarY",
         "RotateY - Right Mouse Button + Drag", -45, 45, "ButtonY", "Rotation Y"},
        {kTransformCodeRotationX, "btX", "RotateX", "GaugeBarX",
         "RotateX - Right Mouse Button + Drag", -45, 45, "ButtonX", "Rotation X"},
        {kTransformCodeRotationZ, "btZ", "RotateZ", "GaugeBarZ",
         "RotateZ - Right Mouse Button + Drag", -45, 45, "ButtonZ", "Rotation Z"},
        {kTransformCodeScale, "btScale", "Scale", "GaugeBarScale", "Scale - Mouse Wheel", 10, 300,
         "ButtonScale", "Scale"},
        {kTransformCodeAlpha, "btAlpha", "Transparency", "GaugeBarAlpha", "Transparency", 0, 255,
         "ButtonAlpha", "Transparency"},
        {kTransformCodeOffset, "btOtffset", "Offset", nullptr, nullptr, 0, 0, "ButtonOffset",
         "Offset"},
        {kTransformCodeZoom, "btZoom", "Zoom", "GaugeBarZoom", "Zoom - CTRL + Mouse Wheel", 0, 70,
         "ButtonZoom", "Zoom"},
        {kTransformCodePan, "btPan", "Pan", nullptr, nullptr, 0, 0, "ButtonPan", "Offset"},
    };
    int line = 0;
    for (const ValueControls& s : controls) {
        Row& row = m_rows[size_t(s.code)];
        row.reset = new QToolButton(page);
        row.reset->setObjectName(QString::fromLatin1(s.reset));
        row.reset->setToolTip(QString::fromLatin1(s.resetHint));
        // The face shows the first letter of the hint, so the three rotation buttons all read "R"
        // and the tool tip tells them apart.
        row.reset->setText(QString::fromLatin1(s.resetHint).left(1));
        row.reset->setFixedSize(18, 18);
        grid->addWidget(row.reset, line, 0);
        if (s.gauge) {
            row.gauge = new TGaugePick(page);
            row.gauge->setObjectName(QString::fromLatin1(s.gauge));
            row.gauge->setToolTip(QString::fromLatin1(s.gaugeHint));
            row.gauge->setMin(s.min);
            row.gauge->setMax(s.max);
            row.gauge->setMinimumWidth(120);
            grid->addWidget(row.gauge, line, 1);
            const int code = s.code;
            // The zoom takes its own path because it changes the view rectangle, which
            // applyEditor() does not read from a gauge.
            connect(row.gauge, &TGaugePick::positionChange, this, [this, code](int& position) {
                if (code == kTransformCodeZoom)
                    zoomMoved(position);
                else
                    gaugeMoved(code, position);
            });
        }
        row.value = new QToolButton(page);
        row.value->setObjectName(QString::fromLatin1(s.value));
        row.value->setToolTip(QString::fromLatin1(s.valueHint));
        row.value->setMinimumWidth(64);
        row.value->setFont(timelineFont(8));
        grid->addWidget(row.value, line, 2);
        const int code = s.code;
        connect(row.reset, &QToolButton::pressed, this, [this, code] { resetValue(code); });
        // The lambda holds the code and looks its row up again on each click. The shared menu must
        // be filled and attached before showMenu(), which returns once the menu is closed.
        connect(row.value, &QToolButton::clicked, this, [this, code] {
            m_rows[size_t(code)].value->setMenu(valueMenu(code));
            m_rows[size_t(code)].value->showMenu();
        });
        // Counts on the rotation codes being 1, 2 and 3 for X, Y and Z, below all the other codes.
        // They index the two name tables, whose entry 0 is filler, and spinButton() and resetAll()
        // use the same numbers as axes.
        if (s.code <= kTransformCodeRotationZ) {
            static const char* const spinNames[] = {"", "SpinX", "SpinY", "SpinZ"};
            static const char* const spinHints[] = {"", "Spin X", "Spin Y", "Spin Z"};
            row.spin = new QToolButton(page);
            row.spin->setObjectName(QString::fromLatin1(spinNames[s.code]));
            row.spin->setToolTip(QString::fromLatin1(spinHints[s.code]));
            row.spin->setText(QStringLiteral("\u21BB"));
            row.spin->setCheckable(true);
            grid->addWidget(row.spin, line, 3);
            // clicked comes from the user and not from setChecked(), so loading a point into the
            // editor does not run this.
            connect(row.spin, &QToolButton::clicked, this, [this] {
                applyEditor();
                edited();
            });
        }
        if (s.code == kTransformCodeZoom) {
            m_pan = new QToolButton(page);
            m_pan->setObjectName(QStringLiteral("Pan"));
            m_pan->setToolTip(QStringLiteral("Pan - CTRL + Drag"));
            m_pan->setText(QStringLiteral("Pan"));
            m_pan->setCheckable(true);
            // Stays hidden until the view is zoomed in; showSelectedPoint() and setZoom() show it
            // for a zoom above 0.
            m_pan->hide();
            grid->addWidget(m_pan, line, 3);
            connect(m_pan, &QToolButton::clicked, this, [this](bool down) {
                m_frame.timeline().host().setCanvasPanMode(down);
                edited();
            });
        }
        ++line;
    }
    // line is now one past the last row, and this empty row takes the spare height so that the
    // controls stay together at the top.
    grid->setRowStretch(line, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// Asks the timeline on every call instead of keeping a pointer, so a change of scene cannot leave
// a stale list here. The result is null while the timeline is not active.
TKTransformationPoints* TKTimelineTransformationFrame::points() const {
    const TKTimeline& t = m_frame.timeline();
    return t.active() ? t.transformationPoints() : nullptr;
}

// Null without a list and also when no point is selected, so callers can cover both cases with one
// test.
TKTransformationPoint* TKTimelineTransformationFrame::selectedPoint() const {
    TKTransformationPoints* list = points();
    return list ? list->getItem(list->selected()) : nullptr;
}

TGaugePick* TKTimelineTransformationFrame::gauge(int code) const {
    // Slot 0 of m_rows is not used by any code. The result is also null for a valid code whose
    // value has no gauge.
    return code >= 1 && code <= 8 ? m_rows[size_t(code)].gauge : nullptr;
}

QToolButton* TKTimelineTransformationFrame::valueButton(int code) const {
    return code >= 1 && code <= 8 ? m_rows[size_t(code)].value : nullptr;
}

QToolButton* TKTimelineTransformationFrame::resetValueButton(int code) const {
    return code >= 1 && code <= 8 ? m_rows[size_t(code)].reset : nullptr;
}

QToolButton* TKTimelineTransformationFrame::spinButton(int axis) const {
    return axis >= 1 && axis <= 3 ? m_rows[size_t(axis)].spin : nullptr;
}

bool TKTimelineTransformationFrame::editorShown() const {
    return m_pages->currentIndex() == 1;
}

int TKTimelineTransformationFrame::rowCount() const {
    const TKTransformationPoints* list = points();
    return list ? list->count() : 0;
}

bool TKTimelineTransformationFrame::canDelete() const {
    return selectedPoint() != nullptr;
}

// ---- Following the playhead -------------------------------------------------------------

void TKTimelineTransformationFrame::refresh() {
    // The base class brings the scroll bar and the buttons up to date first; topRow() is read
    // further down.
    TKSidePage::refresh();
    TKTimeline& t = m_frame.timeline();
    TKTimelineHost& host = t.host();
    TKTransformationPoints* list = points();
    const int selected = list ? list->selected() : -1;
    // m_shownPoint is the index seen by the last refresh. Comparing with it lets pan mode survive
    // refreshes that stay on the same point.
    if (selected != m_shownPoint) {
        // Another point (or none) at the playhead: the canvas leaves pan mode.
        host.setCanvasPanMode(false);
        m_shownPoint = selected;
    }
    // With no list there is nothing to add to or edit, so Add is shown disabled and the rest of
    // the update is skipped.
    if (!list) {
        m_pages->setCurrentIndex(0);
        m_add->show();
        m_add->setEnabled(false);
        m_edit->hide();
        return;
    }
    const bool inMove = t.playheadInsideMove();
    const TKSlide* scene = host.shownScene();
    const bool blank = scene && scene->isBlank();
    if (selected < 0) {
        m_pages->setCurrentIndex(0);
        m_add->show();
        m_edit->hide();
        const bool canAdd = t.canAddTransformationPoint();
        m_add->setEnabled(canAdd);
        // Frame 1 edits the scene's base values.
        host.setCanvasTransformEditable(t.getPlayhead() <= 1 ||
                                        (canAdd && host.automaticKeyframing()));
        // A blank scene hides the panel only while no point is selected; the branch below leaves
        // that test out.
        host.showAutoKeyframingPanel(!inMove && !blank);
    } else {
        showSelectedPoint();
        host.setCanvasTransformEditable(true);
        host.showAutoKeyframingPanel(!inMove);
        host.repaintCanvas();
    }
    // The current point's row stays in view.
    const int current = list->current();
    // Counts the whole rows that fit, at least one. A list 180 px high holds 10; with row 0 on top
    // and row 25 current, it scrolls to 25 - 5 = 20, which puts the current row near the middle.
    // this-> is needed because the local list hides the widget's accessor.
    const int window = std::max(list->count() ? this->list()->height() / kRow : 1, 1);
    if (current >= 0 && (current < topRow() || current >= topRow() + window))
        scrollToRow(std::max(current - window / 2, 0));
}

void TKTimelineTransformationFrame::showSelectedPoint() {
    const TKTransformationPoint* point = selectedPoint();
    if (!point)
        return;
    // A gauge that reports a position set below would otherwise reach applyEditor() and write a
    // half-loaded editor back into the point. gaugeMoved(), zoomMoved(), resetValue() and
    // applyEditor() all return while this is set.
    m_loading = true;
    const TKViewTransform& v = point->values();
    // Gauges hold whole numbers: 12.4 degrees is shown as 12. The point keeps 12.4 until
    // applyEditor() writes the gauge's value back.
    m_rows[kTransformCodeRotationX].gauge->setPosition(roundEven(v.rotationX));
    m_rows[kTransformCodeRotationY].gauge->setPosition(roundEven(v.rotationY));
    m_rows[kTransformCodeRotationZ].gauge->setPosition(roundEven(v.rotationZ));
    m_rows[kTransformCodeRotationX].spin->setChecked(point->turnX());
    m_rows[kTransformCodeRotationY].spin->setChecked(point->turnY());
    m_rows[kTransformCodeRotationZ].spin->setChecked(point->turnZ());
    m_rows[kTransformCodeScale].gauge->setPosition(roundEven(double(v.scale) * 100.0));
    m_rows[kTransformCodeAlpha].gauge->setPosition(v.alpha);
    const PixelRect scene = points()->getSceneRect();
    // The zoom is the share of the scene's width cut from view: a view 960 wide in a scene of 1920
    // gives 100 - 50 = 50. A scene without width counts as not zoomed, which also avoids dividing
    // by zero.
    const int zoom =
        scene.width() > 0 ? 100 - roundEven(double(v.viewRect.width()) * 100.0 / scene.width()) : 0;
    m_rows[kTransformCodeZoom].gauge->setPosition(zoom);
    // Goes by the position the gauge holds after the call, not by the number worked out above.
    m_pan->setVisible(m_rows[kTransformCodeZoom].gauge->position() > 0);
    m_pan->setChecked(m_frame.timeline().host().canvasPanMode());
    // Has to follow the gauges, because the zoom caption is taken from its gauge.
    updateCaptions();
    m_loading = false;
    m_pages->setCurrentIndex(1);
    m_edit->show();
    m_add->hide();
}

// The captions come from the point, except the zoom, which comes from its gauge. Callers must
// therefore have brought both up to date.
void TKTimelineTransformationFrame::updateCaptions() {
    const TKTransformationPoint* point = selectedPoint();
    if (!point)
        return;
    const TKViewTransform& v = point->values();
    auto degrees = [](float value) { return QStringLiteral("%1°").arg(roundEven(value)); };
    m_rows[kTransformCodeRotationX].value->setText(degrees(v.rotationX));
    m_rows[kTransformCodeRotationY].value->setText(degrees(v.rotationY));
    m_rows[kTransformCodeRotationZ].value->setText(degrees(v.rotationZ));
    m_rows[kTransformCodeScale].value->setText(
        QStringLiteral("%1%").arg(roundEven(double(v.scale) * 100.0)));
    // Integer division rounds down: alpha 128 shows as 50% and 254 as 99%, so 100% means exactly
    // 255.
    m_rows[kTransformCodeAlpha].value->setText(QStringLiteral("%1%").arg(v.alpha * 100 / 255));
    m_rows[kTransformCodeOffset].value->setText(offsetText(v));
    // The caption tells how much of the scene is left in view: a gauge at 30 reads 70%.
    m_rows[kTransformCodeZoom].value->setText(
        QStringLiteral("%1%").arg(100 - m_rows[kTransformCodeZoom].gauge->position()));
    m_rows[kTransformCodePan].value->setText(
        QStringLiteral("%1,%2").arg(v.viewRect.left).arg(v.viewRect.top));
}

// ---- Editing ----------------------------------------------------------------------------

void TKTimelineTransformationFrame::edited() {
    m_frame.timeline().host().projectModified();
}

// Writes the controls into the selected point and shows the result. It does not report the change
// to the host, so callers follow it with edited().
void TKTimelineTransformationFrame::applyEditor() {
    TKTransformationPoint* point = selectedPoint();
    if (m_loading || !point)
        return;
    // Starting from the point's own values carries the offset and the view rectangle through
    // unchanged; rotation, scale and alpha are replaced below.
    TKViewTransform v = point->values();
    v.rotationX = float(m_rows[kTransformCodeRotationX].gauge->position());
    v.rotationY = float(m_rows[kTransformCodeRotationY].gauge->position());
    v.rotationZ = float(m_rows[kTransformCodeRotationZ].gauge->position());
    v.scale = float(m_rows[kTransformCodeScale].gauge->position()) / 100.0f;
    v.alpha = m_rows[kTransformCodeAlpha].gauge->position();
    point->setValues(v);
    point->setTurns(m_rows[kTransformCodeRotationX].spin->isChecked(),
                    m_rows[kTransformCodeRotationY].spin->isChecked(),
                    m_rows[kTransformCodeRotationZ].spin->isChecked());
    TKTimelineHost& host = m_frame.timeline().host();
    // The point must hold the new values before the canvas, the captions and the list are updated
    // from it. The list is repainted because its row texts describe what each point changes.
    host.applyTransformationToCanvas();
    host.repaintCanvas();
    updateCaptions();
    list()->update();
}

void TKTimelineTransformationFrame::gaugeMoved(int code, int position) {
    if (m_loading || !selectedPoint())
        return;
    // applyEditor() reads the gauges and takes no argument, so the new position has to be in the
    // gauge first.
    m_rows[size_t(code)].gauge->setPosition(position);
    applyEditor();
    edited();
}

// Sets the gauge and the view that goes with it. The gauge counts what is cut away, the canvas
// what remains: position 30 asks for a zoom of 70. Captions and the report to the host are left to
// the caller.
void TKTimelineTransformationFrame::setZoom(int position) {
    TKTransformationPoint* point = selectedPoint();
    if (!point)
        return;
    TGaugePick* zoom = m_rows[kTransformCodeZoom].gauge;
    zoom->setPosition(position);
    // Read back so that everything below uses the position the gauge really took.
    position = zoom->position();
    TKTimelineHost& host = m_frame.timeline().host();
    m_pan->setVisible(position > 0);
    // With the whole scene in view there is nothing to pan, and the Pan button, now hidden, could
    // not be used to leave the mode.
    if (position == 0) {
        m_pan->setChecked(false);
        host.setCanvasPanMode(false);
    }
    if (!host.setCanvasTransformZoom(100 - position)) {
        // No canvas to do it: the view is zoomed about its centre here.
        const PixelRect scene = points()->getSceneRect();
        const PixelRect& r = point->viewRect();
        const TFloatRect z =
            zoomViewRect({float(r.left), float(r.top), float(r.right), float(r.bottom)},
                         float(100 - position), scene.width(), scene.height());
        TKViewTransform v = point->values();
        // lround takes halves away from zero, so 2.5 becomes 3 here where roundEven() gives 2.
        v.viewRect = {int32_t(std::lround(z.left)), int32_t(std::lround(z.top)),
                      int32_t(std::lround(z.right)), int32_t(std::lround(z.bottom))};
        point->setValues(v);
    }
}

void TKTimelineTransformationFrame::zoomMoved(int position) {
    if (m_loading || !selectedPoint())
        return;
    // The order matters: setZoom() changes the view first, then applyEditor() copies the point's
    // values with that view in them and passes them to the canvas.
    setZoom(position);
    applyEditor();
    edited();
}

// Values with a gauge are reset in the gauge, and applyEditor() below moves them into the point.
// Offset and pan have no gauge and are written to the point directly. An unknown code returns
// without reporting a change.
void TKTimelineTransformationFrame::resetValue(int code) {
    TKTransformationPoint* point = selectedPoint();
    if (m_loading || !point)
        return;
    TKViewTransform v = point->values();
    switch (code) {
    case kTransformCodeRotationX:
    case kTransformCodeRotationY:
    case kTransformCodeRotationZ:
        m_rows[size_t(code)].gauge->setPosition(0);
        m_rows[size_t(code)].spin->setChecked(false);
        break;
    case kTransformCodeScale:
        m_rows[kTransformCodeScale].gauge->setPosition(100);
        break;
    case kTransformCodeAlpha:
        m_rows[kTransformCodeAlpha].gauge->setPosition(255);
        break;
    case kTransformCodeOffset:
        v.offsetX = v.offsetY = 0.0f;
        point->setValues(v);
        break;
    case kTransformCodeZoom:
        setZoom(0);
        break;
    case kTransformCodePan:
        // Moves the zoomed view to the top left corner and keeps its size: 200,100,1160,640
        // becomes 0,0,960,540.
        if (m_rows[kTransformCodeZoom].gauge->position() > 0) {
            const int32_t w = v.viewRect.width(), h = v.viewRect.height();
            v.viewRect = {0, 0, w, h};
            point->setValues(v);
        }
        break;
    default:
        return;
    }
    applyEditor();
    edited();
}

void TKTimelineTransformationFrame::resetAll() {
    TKTransformationPoint* point = selectedPoint();
    if (!point)
        return;
    // The zoom first: the canvas's view goes into the point with it, and the
    // editor is loaded from the point again.
    setZoom(0);
    for (int axis = 1; axis <= 3; ++axis) {
        m_rows[size_t(axis)].gauge->setPosition(0);
        m_rows[size_t(axis)].spin->setChecked(false);
    }
    // The scale that fits the recording into the frame, then 100 on a second press.
    const double fit = std::min(m_frame.timeline().host().backgroundFitScale(), 1.0);
    TGaugePick* scale = m_rows[kTransformCodeScale].gauge;
    const int fitted = fit > 0.0 ? roundEven(fit * 100.0) : 100;
    scale->setPosition(scale->position() == fitted ? 100 : fitted);
    m_rows[kTransformCodeAlpha].gauge->setPosition(255);
    // Read only now, since setZoom(0) may have changed the view. A copy taken at the top would put
    // the old zoom back.
    TKViewTransform v = point->values();
    v.offsetX = v.offsetY = 0.0f;
    v.viewRect = {0, 0, v.viewRect.width(), v.viewRect.height()};
    point->setValues(v);
    applyEditor();
    edited();
}

QMenu* TKTimelineTransformationFrame::valueMenu(int code) {
    // Clearing deletes the old actions and their connections with them, so an entry cannot act on
    // the code of an earlier click.
    m_valueMenu->clear();
    m_valueMenu->setProperty("code", code);
    connect(m_valueMenu->addAction(QStringLiteral("Reset")), &QAction::triggered, this,
            [this, code] { resetValue(code); });
    m_valueMenu->addSeparator();
    connect(m_valueMenu->addAction(QStringLiteral("Apply to all")), &QAction::triggered, this,
            [this, code] { applyToOthers(code, false); });
    connect(m_valueMenu->addAction(QStringLiteral("Apply from here to end")), &QAction::triggered,
            this, [this, code] { applyToOthers(code, true); });
    return m_valueMenu;
}

void TKTimelineTransformationFrame::applyToOthers(int code, bool laterOnly) {
    TKTransformationPoints* list = points();
    if (!list || !selectedPoint())
        return;
    // The page's codes are the list's value codes.
    list->applyValueToOthers(code, laterOnly);
    TKTimelineHost& host = m_frame.timeline().host();
    host.applyTransformationToCanvas();
    host.repaintCanvas();
    this->list()->update();
    edited();
}

// Offers the earlier points, nearest first, and then the scene's own base values. With point 3
// selected it lists the times of 2, 1 and 0, a separator and 00.000. Without a selection the menu
// stays empty.
QMenu* TKTimelineTransformationFrame::copyMenu() {
    m_copyMenu->clear();
    const TKTransformationPoints* list = points();
    const int selected = list ? list->selected() : -1;
    if (selected < 0)
        return m_copyMenu;
    for (int i = selected - 1; i >= 0; --i) {
        QAction* item = m_copyMenu->addAction(
            QString::fromStdString(formatFrameTime(list->getItem(i)->getFrame() - 1)));
        connect(item, &QAction::triggered, this, [this, i] { copyValuesFrom(i); });
    }
    if (selected > 0)
        m_copyMenu->addSeparator();
    connect(m_copyMenu->addAction(QStringLiteral("00.000")), &QAction::triggered, this,
            [this] { copyValuesFrom(-1); });
    return m_copyMenu;
}

// Index -1 has no point and stands for the scene's base transform, which takes the whole scene as
// its view. If there is no scene either, nothing is changed.
void TKTimelineTransformationFrame::copyValuesFrom(int index) {
    TKTransformationPoints* list = points();
    TKTransformationPoint* point = selectedPoint();
    if (!point)
        return;
    TKViewTransform v = point->values();
    TKViewTransform from;
    if (const TKTransformationPoint* source = list->getItem(index)) {
        from = source->values();
    } else if (list->scene()) {
        from = list->scene()->baseTransform();
        from.viewRect = list->getSceneRect();
    } else {
        return;
    }
    v.rotationX = from.rotationX;
    v.rotationY = from.rotationY;
    v.rotationZ = from.rotationZ;
    v.scale = from.scale;
    v.alpha = from.alpha;
    v.offsetX = from.offsetX;
    v.offsetY = from.offsetY;
    v.viewRect = from.viewRect;
    point->setValues(v);
    // Spins are not taken over from the source but switched off. This comes before the editor is
    // loaded, because applyEditor() reads the spin buttons back into the point.
    point->setTurns(false, false, false);
    // The editor must show the copied values before applyEditor() runs, or the old gauge positions
    // would overwrite them.
    showSelectedPoint();
    applyEditor();
    edited();
}

// ---- Commands ---------------------------------------------------------------------------

void TKTimelineTransformationFrame::addPressed() {
    TKTimeline& t = m_frame.timeline();
    // A negative result means that no point was added, and the page stays as it is.
    if (t.addTransformationPoint() < 0)
        return;
    // Noted ahead of the refresh so that it does not take the new point for a change of selection
    // and end pan mode.
    m_shownPoint = points()->selected();
    refresh();
}

void TKTimelineTransformationFrame::deleteSelected() {
    TKTransformationPoints* list = points();
    if (!list || !selectedPoint())
        return;
    m_frame.timeline().deleteTransformationPoint(list->selected());
    // The selection may be gone now; the refresh then swaps the editor for the info page.
    refresh();
}

// Plays the move that leads into the point: at frame 100 with a move of 25, the playhead goes to
// 75 and play() is given 100. The frame is copied first, so the call does not depend on what is
// selected once the playhead has moved.
void TKTimelineTransformationFrame::playSelected() {
    const TKTransformationPoint* point = selectedPoint();
    if (!point)
        return;
    TKTimeline& t = m_frame.timeline();
    const int32_t frame = point->getFrame();
    t.setPlayhead(frame - point->moveDuration());
    t.play(frame);
}

// ---- The list ---------------------------------------------------------------------------

void TKTimelineTransformationFrame::pressRow(int row, int, bool, bool) {
    TKTransformationPoints* list = points();
    if (!list || list->count() == 0)
        return;
    TKTimeline& t = m_frame.timeline();
    // A press below the last row clears the timeline's selection and leaves the playhead where it
    // is.
    if (row < 0 || row >= list->count()) {
        t.clearSelection();
        t.refresh();
        return;
    }
    list->setSelected(row);
    // Groups the changes of selection, playhead and scroll position into one update of the
    // timeline.
    t.beginUpdate();
    t.clearSelection();
    t.setPlayhead(list->getItem(row)->getFrame());
    // Leaves a third of the visible frames to the left of the playhead: for frame 200 with 90
    // frames visible, the view starts at 170.
    t.setScrollPos(t.getPlayhead() - t.getVisibleFrameCount() / 3);
    t.endUpdate();
    // The callback is optional, and it is raised after endUpdate() so that a listener finds the
    // playhead and the view in place.
    if (t.events().onSelectionChange)
        t.events().onSelectionChange();
    // A list press selects; it changes nothing of the project.
}

// Draws from the top row down until y passes the height, so a row cut off by the lower edge is
// still painted. It needs a list to exist, since it takes points() by reference.
void TKTimelineTransformationFrame::paintRows(QPainter& p, int width, int height) {
    const TKTransformationPoints& list = *points();
    const int32_t playhead = m_frame.timeline().getPlayhead();
    const QFontMetrics metrics(p.font());
    int y = 1;
    for (int i = topRow(); i < list.count() && y <= height; ++i) {
        const TKTransformationPoint* point = list.getItem(i);
        const int frame = point->getFrame();
        const bool selected = i == list.selected();
        if (selected)
            p.fillRect(QRect(59, y + 1, width - 59, 17), kSelected);
        else if (frame - point->moveDuration() < playhead && playhead < frame)
            p.fillRect(QRect(59, y + 1, width - 59, 17), kGrey);
        // The time has a cell of its own, filled in every row. It ends at x 57 and the description
        // starts at 59, which leaves a gap of one pixel.
        p.fillRect(QRect(3, y + 1, 55, 17), selected ? kSelected : kGrey);
        p.setPen(selected ? Qt::white : Qt::black);
        p.drawText(QRect(5, y + 2, 53, 15), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(formatFrameTime(frame - 1)));
        QString text = QString::fromStdString(describeTransformationPoint(list, i));
        // The text starts at x 61, so width - 61 is its room. Characters are dropped until the
        // text fits together with the dots; in a very narrow list the dots alone remain.
        if (metrics.horizontalAdvance(text) > width - 61) {
            while (!text.isEmpty() && metrics.horizontalAdvance(text + "...") > width - 61)
                text.chop(1);
            text += "...";
        }
        // Keeps the rectangle at least one pixel wide when the list is narrower than the time
        // column.
        p.drawText(QRect(61, y + 2, std::max(width - 61, 1), 15), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        y += kRow;
        // Draws a line under this row when the playhead lies strictly between this point and the
        // next, such as at 150 between 100 and 200. y has already moved on, so the line falls on
        // the border of the two rows.
        if (const TKTransformationPoint* next = list.getItem(i + 1);
            next && frame < playhead && playhead < next->getFrame()) {
            p.setPen(Qt::black);
            p.drawLine(59, y, width, y);
        }
    }
}

} // namespace sc
