// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline/ui/timeline_side_panel.h"

#include "common/frame_store.h"
#include "common/text_utils.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "timeline/ui/timeline_frame.h"
#include "timeline/ui/timeline_painter.h"
#include "timeline/ui/transformation_page.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sc {

namespace {

// Height in pixels of one list row. Painting, the press-to-row division, the scroll range and the
// placing of the mark name editor all use it, so a row keeps one height throughout; a page that
// drew rows of another height would answer presses on the wrong one.
constexpr int kRow = 18;
const QColor kSelected(55, 155, 255);

// The text cut with "..." until it fits the width.
QString elided(const QFontMetrics& metrics, QString text, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Drops one character at a time and measures with the dots included. If even the dots do not
    // fit, the loop ends on an empty text and "..." is still returned, so the result can be wider
    // than the width.
    while (!text.isEmpty() && metrics.horizontalAdvance(text + "...") > width)
        text.chop(1);
    return text + "...";
}

} // namespace

// The paint box of a page: rows from the page, presses back to it.
class TKSidePageList : public QWidget {
public:
    // The list is a child of its page, so Qt deletes it with the page and m_page stays valid for
    // the list's life.
    explicit TKSidePageList(TKSidePage& page) : QWidget(&page), m_page(page) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setFont(timelineFont(8));
        // The empty case ends here, so paintRows() may count on at least one row. The Marks page
        // needs this: its paintRows() dereferences marks() unchecked, and rowCount() is 0 when
        // marks() is null.
        if (m_page.rowCount() == 0) {
            p.setPen(Qt::black);
            p.drawText(QRect(0, 30 - 10, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
                       m_page.emptyText());
            return;
        }
        m_page.paintRows(p, width(), height());
    }
    void mousePressEvent(QMouseEvent* event) override { press(event, false); }
    // Qt sends the first press of a double click to mousePressEvent and the second one here, so a
    // page gets pressRow() twice, first with doubleClick false.
    void mouseDoubleClickEvent(QMouseEvent* event) override { press(event, true); }

private:
    // Turns a press into a row: with top row 5 and y 40 it is 5 + 40 / 18 = 7. The row is not
    // checked against the count, so a press below the last row reaches the page with an index past
    // the end, and each page must handle that.
    void press(QMouseEvent* event, bool doubleClick) {
        const QPoint at = event->position().toPoint();
        if (event->button() == Qt::RightButton) {
            m_page.rightPressRow(m_page.topRow() + at.y() / kRow,
                                 event->globalPosition().toPoint());
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        m_page.pressRow(m_page.topRow() + at.y() / kRow, at.x(),
                        event->modifiers() & Qt::ControlModifier, doubleClick);
        // The press may have changed the selection or the rows, so the Delete button and the
        // scroll range are worked out again.
        m_page.refresh();
    }
    TKSidePage& m_page;
};

// Builds the toolbar above the list and its scroll bar. The rows are not asked for here, because
// the overrides of the derived page cannot be reached from a base constructor; the scroll range
// and the state of Delete come with the first refresh().
TKSidePage::TKSidePage(TKTimelineFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QWidget(this);
    toolbar->setFixedHeight(38);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(4, 4, 4, 4);
    m_delete = new QPushButton(QStringLiteral("Delete"), toolbar);
    m_delete->setObjectName(QStringLiteral("btnDelete"));
    m_delete->setToolTip(QStringLiteral("Delete"));
    m_delete->setFont(timelineFont(8));
    row->addWidget(m_delete);
    row->addStretch(1);
    layout->addWidget(toolbar);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_list = new TKSidePageList(*this);
    body->addWidget(m_list, 1);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setFixedWidth(14);
    body->addWidget(m_bar);
    layout->addLayout(body, 1);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        deletePressed();
        refresh();
    });
    // update() has several overloads; qOverload<>() picks the one without arguments, and the new
    // value is dropped since painting reads topRow() itself.
    connect(m_bar, &QScrollBar::valueChanged, m_list, qOverload<>(&QWidget::update));
}

// The bar counts in rows and not in pixels, so its value is the index of the first row shown.
int TKSidePage::topRow() const {
    return m_bar->value();
}

// The bar clamps the value to the range set by the last refresh(), so after rows are added
// refresh() must come first.
void TKSidePage::scrollToRow(int row) {
    m_bar->setValue(row);
}

// Fits the bar to the whole rows that have room: a list 200 high holds 200 / 18 = 11, so 30 rows
// give a range of 0 to 19. The window is at least 1, even for a list with no height yet. When rows
// go away, the smaller range pulls the top row back by itself.
void TKSidePage::refresh() {
    const int window = std::max(m_list->height() / kRow, 1);
    m_bar->setRange(0, std::max(rowCount() - window, 0));
    m_bar->setPageStep(window);
    m_delete->setEnabled(canDelete());
    m_list->update();
}

namespace {

// ---- Marks ------------------------------------------------------------------------------

class MarksPage : public TKSidePage {
public:
    MarksPage(TKTimelineFrame& frame, TKTimelineSidePanel& panel)
        : TKSidePage(frame), m_panel(panel) {}

protected:
    // Null while the timeline is not active, so callers test it before use; paintRows() relies on
    // the row count test in paintEvent() instead.
    TKTimelineMarks* marks() const {
        return m_frame.timeline().active() ? m_frame.timeline().marks() : nullptr;
    }
    int rowCount() const override { return marks() ? marks()->getCount() : 0; }
    QString emptyText() const override { return QStringLiteral("No Marks"); }
    bool canDelete() const override { return marks() && marks()->selected() >= 0; }
    // Only the timeline body is repainted here; the Delete button's handler in the base class
    // refreshes the list afterwards.
    void deletePressed() override {
        if (m_frame.timeline().removeSelectedMark())
            m_frame.repaintBody();
    }
    // Goes to the mark of the row by moving the playhead to its frame. A press outside the rows
    // only clears the selection.
    void pressRow(int row, int x, bool, bool doubleClick) override {
        TKTimeline& t = m_frame.timeline();
        if (!marks())
            return;
        if (row < 0 || row >= marks()->getCount()) {
            t.clearSelection();
            t.refresh();
            return;
        }
        t.beginUpdate();
        t.clearSelection();
        t.setPlayhead(marks()->getMark(row)->getFrame());
        // Scrolls so that the playhead stands a third into the view: at frame 300 with 90 frames
        // visible the view starts at 270.
        t.setScrollPos(t.getPlayhead() - t.getVisibleFrameCount() / 3);
        t.endUpdate();
        // Reported after endUpdate(), so listeners find the playhead and the scroll position
        // already set.
        if (t.events().onSelectionChange)
            t.events().onSelectionChange();
        // The name editor opens on marks()->selected() and not on this row, so it is started last,
        // after the playhead has moved. Presses further left fall on the number and time boxes.
        if (doubleClick && x > 72)
            m_panel.startNameEdit();
    }
    // "Add balloon" for a mark of a recorded click.
    void rightPressRow(int row, QPoint globalPos) override {
        if (!marks() || row < 0 || row >= marks()->getCount())
            return;
        // The row is pressed first because addBalloon() takes no row and works on the current
        // mark. The 100 has no effect, as x is read only for a double click.
        pressRow(row, 100, false, false);
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("MarksPopup"));
        // popup() returns at once, so the menu has to live on the heap and delete itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* add = menu->addAction(QStringLiteral("Add balloon"));
        add->setEnabled(marks()->getMark(row)->hasRecordedAction());
        connect(add, &QAction::triggered, this, [this] { addBalloon(); });
        menu->popup(globalPos);
    }
    void addBalloon() {
        TKTimeline& t = m_frame.timeline();
        if (!t.host().addBalloonAtCurrentMark())
            return;
        // Overlaps are resolved before the rows are counted, since moving items apart can change
        // the count. When the host reports no balloon added, none of this runs.
        t.resolveRowOverlaps(false);
        t.updateObjectRowCount();
        t.refresh();
        t.clearSnapshot();
        t.updateHorzScrollBar();
        if (t.events().onSelectionChange)
            t.events().onSelectionChange();
    }
    void paintRows(QPainter& p, int width, int height) override {
        const TKTimelineMarks& list = *marks();
        const int32_t playhead = m_frame.timeline().getPlayhead();
        const QFontMetrics metrics(p.font());
        int y = 1;
        // Only rows that fit whole are drawn: at height 100 the rows start at 1, 19, 37, 55 and
        // 73, and a sixth at 91 would end at 109.
        for (int i = topRow(); i < list.getCount() && y + kRow <= height; ++i) {
            const TKTimelineMark* mark = list.getMark(i);
            const bool selected = i == list.selected();
            QColor box(127, 127, 127);
            if (mark->hasRecordedAction())
                box = QColor(74, 74, 74);
            // Tested last, so a stop mark is red even when it also has a recorded action.
            if (mark->action() == TKTimelineMark::kStop)
                box = QColor(255, 0, 0);
            p.fillRect(QRect(3, y + 1, 18, 17), box);
            p.setPen(Qt::white);
            p.drawText(QRect(6, y + 2, 15, 15), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(i + 1));
            p.fillRect(QRect(23, y + 1, 55, 17), selected ? kSelected : QColor(238, 238, 238));
            p.setPen(selected ? Qt::white : Qt::black);
            // The time shown is that of the frame before the mark's number, so a mark at frame 1
            // shows the time of frame 0.
            p.drawText(QRect(26, y + 2, 52, 15), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(formatFrameTime(mark->getFrame() - 1)));
            if (selected)
                p.fillRect(QRect(79, y + 1, width - 81, 17), kSelected);
            QString name = QString::fromStdString(mark->name());
            // An unnamed mark shows the caption of its action; with no action either, the name
            // stays blank.
            if (name.isEmpty() && mark->action() != TKTimelineMark::kNone)
                name = QString::fromLatin1(mark->getActionCaption());
            p.drawText(QRect(81, y + 2, width - 83, 15), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(metrics, name, width - 85));
            y += kRow;
            // Draws the playhead as a line between two rows when it lies strictly between their
            // marks: for marks at 10 and 50 and the playhead at 30, below the first. On a mark's
            // own frame there is no line. y has already moved on, so the line falls on the border
            // of the rows.
            if (i + 1 < list.getCount() && playhead > mark->getFrame() &&
                playhead < list.getMark(i + 1)->getFrame()) {
                p.setPen(Qt::black);
                p.drawLine(79, y, width, y);
            }
        }
    }

private:
    TKTimelineSidePanel& m_panel;
};

// ---- Objects ----------------------------------------------------------------------------

class ObjectsPage : public TKSidePage {
public:
    using TKSidePage::TKSidePage;

protected:
    struct Entry {
        // Position in readItems(), which doSetObject() expects. It differs from the list row,
        // because skipped items are left out and the rest are sorted.
        int index;
        // A copy of the item: changes reach the timeline only through doSetObject().
        TObjectData data;
    };
    // The items not skipped, by start frame and then by row.
    std::vector<Entry> entries() const {
        // Built anew on each call, so the rows follow the timeline without a cache to keep in
        // step. An inactive timeline gives no rows.
        std::vector<Entry> out;
        const TKTimeline& t = m_frame.timeline();
        if (!t.active())
            return out;
        const std::vector<TObjectData> items = t.readItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (!items[i].skip)
                out.push_back({int(i), items[i]});
        // Items with the same start frame and row keep their order from readItems(), so the list
        // does not shuffle between two calls.
        std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
            return a.data.startFrame != b.data.startFrame ? a.data.startFrame < b.data.startFrame
                                                          : a.data.row < b.data.row;
        });
        return out;
    }
    bool hasRecording() const {
        const TKFMFile* file = m_frame.timeline().frameFile();
        return file && file->count() > 0;
    }
    int rowCount() const override { return int(entries().size()); }
    QString emptyText() const override { return QStringLiteral("No Objects"); }
    // Selected items that are not objects do not count, so Delete stays off when only those are
    // selected.
    bool canDelete() const override {
        for (const Entry& e : entries())
            if (e.data.selected && e.data.isObject)
                return true;
        return false;
    }
    // Through the object menu's Delete: the scene asks first and keeps an
    // undo step.
    void deletePressed() override {
        if (!canDelete())
            return;
        m_frame.timeline().clearSnapshot();
        m_frame.timeline().host().deleteCurrentObjects();
        m_frame.repaintBody();
    }
    // The columns are measured from the right edge. In a list 200 wide, x from 188 toggles the
    // lock, 176 to 187 attached, 158 to 175 shown, and anything further left selects the item. The
    // tests run from the right, so each one relies on those before it. paintRows() draws the signs
    // at matching places; change both together.
    void pressRow(int row, int x, bool ctrl, bool) override {
        TKTimeline& t = m_frame.timeline();
        const std::vector<Entry> rows = entries();
        const int w = list()->width();
        if (row < 0 || row >= int(rows.size())) {
            t.clearSelection();
            t.refresh();
            if (t.events().onSelectionChange)
                t.events().onSelectionChange();
            return;
        }
        TObjectData data = rows[size_t(row)].data;
        const int index = rows[size_t(row)].index;
        if (x >= w - 12) {
            data.locked = data.locked ? 0 : 1;
        } else if (x >= w - 24) {
            // The same condition under which paintRows() may draw the "@", so a press on an empty
            // column does nothing.
            if (!hasRecording() || !data.isObject || data.backgroundLayer)
                return;
            data.attached = data.attached ? 0 : 1;
        } else if (x >= w - 42) {
            if (!data.isObject)
                return;
            data.shownInEditor = data.shownInEditor ? 0 : 1;
            // A hidden item also loses its selection.
            if (!data.shownInEditor)
                data.selected = 0;
        } else {
            if (ctrl) {
                data.selected = data.selected ? 0 : 1;
            } else {
                // The other items are deselected before this one is written back as selected; the
                // other way round would clear it too.
                t.clearSelection();
                data.selected = 1;
            }
            t.doSetObject(index, data);
            t.beginUpdate();
            if (t.events().onSelectionChange)
                t.events().onSelectionChange();
            t.setPlayhead(data.startFrame);
            // Unlike the Marks page, the view scrolls only when the item's start is out of sight.
            if (!t.isPlayheadVisible())
                t.setScrollPos(t.getPlayhead() - t.getVisibleFrameCount() / 3);
            t.endUpdate();
            t.host().projectModified();
            return;
        }
        // Only the three toggles get here: the playhead and the view stay put, and the canvas is
        // repainted to show the new flags.
        t.doSetObject(index, data);
        t.refresh();
        if (t.events().onSelectionChange)
            t.events().onSelectionChange();
        t.host().repaintCanvas();
        t.host().projectModified();
    }
    void paintRows(QPainter& p, int width, int height) override {
        const std::vector<Entry> list = entries();
        const int32_t playhead = m_frame.timeline().getPlayhead();
        const QFontMetrics metrics(p.font());
        int y = 1;
        for (int i = topRow(); i < int(list.size()) && height >= y + kRow; ++i) {
            const TObjectData& d = list[size_t(i)].data;
            if (d.selected)
                p.fillRect(QRect(20, y, width - 20, 17), kSelected);
            else
                p.fillRect(QRect(1, y, width - 1, 17),
                           d.startFrame <= playhead && playhead <= d.endFrame
                               ? QColor(228, 228, 228)
                               : QColor(243, 243, 243));
            p.fillRect(QRect(1, y, 18, 17), QColor(74, 74, 74));
            const QImage& glyph = timelineGlyph(kindGlyph(d));
            p.drawImage(1 + (18 - glyph.width()) / 2, y + (17 - glyph.height()) / 2, glyph);
            p.drawImage(width - 12, y + 3, lockGlyph(d.locked));
            p.setPen(d.selected ? Qt::white : Qt::black);
            if (d.isObject) {
                // The columns as letters: visible or hidden, attached.
                p.drawText(QRect(width - 39, y + 2, 12, 15), Qt::AlignCenter,
                           d.shownInEditor ? QStringLiteral("o") : QStringLiteral("-"));
                if (hasRecording() && !d.backgroundLayer && d.attached)
                    p.drawText(QRect(width - 25, y + 2, 12, 15), Qt::AlignCenter,
                               QStringLiteral("@"));
            }
            // The text starts at 22 and ends at width - 43, just left of the column that toggles
            // visibility.
            p.drawText(QRect(22, y + 2, width - 65, 15), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(metrics, QString::fromStdString(d.name), width - 65));
            y += kRow;
            // Marks the playhead in the gap between neighbouring rows: for items at 10 to 20 and
            // 40 to 60 and the playhead at 30, a line goes between them. Only these two items are
            // compared, so an earlier, longer one may still cover the playhead.
            if (i + 1 < int(list.size()) && d.endFrame < playhead &&
                list[size_t(i) + 1].data.startFrame > playhead) {
                p.setPen(Qt::black);
                p.drawLine(20, y, width, y);
            }
        }
    }
};

} // namespace

// ---- The panel --------------------------------------------------------------------------

TKTimelineSidePanel::TKTimelineSidePanel(TKTimelineFrame& frame, QWidget* parent)
    : QWidget(parent), m_frame(frame) {
    setObjectName(QStringLiteral("TimelineHelper"));
    // The panel takes the room the window gives it and never asks for more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setFont(timelineFont(8));
    // The tab widget needs the same policy as the panel, or its own size hints would hold the
    // panel open through the layout.
    m_tabs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_tabs->setMinimumSize(1, 1);
    m_tabs->setUsesScrollButtons(true);
    // The order must match the Page values, which serve as index both here and for the tabs. The
    // pages start without a parent; addTab() gives them one, and with it an owner.
    m_pages = {new TKTimelineTransformationFrame(frame), new ObjectsPage(frame),
               new MarksPage(frame, *this)};
    m_tabs->addTab(m_pages[0], QStringLiteral("Transformations"));
    m_tabs->addTab(m_pages[1], QStringLiteral("Objects"));
    m_tabs->addTab(m_pages[2], QStringLiteral("Marks"));
    layout->addWidget(m_tabs);
    // Only the page in front is refreshed on a request, so a page that comes to the front has to
    // catch up here.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { refreshActivePage(); });
    connect(&frame, &TKTimelineFrame::sidePanelRefreshRequested, this,
            [this] { refreshActivePage(); });

    // A child of the Marks list, so its geometry is in list coordinates and it disappears with its
    // tab.
    m_nameEditor = new QLineEdit(m_pages[2]->list());
    m_nameEditor->setObjectName(QStringLiteral("MarkNameEditor"));
    m_nameEditor->setFrame(false);
    m_nameEditor->hide();
    TKTimeline& timeline = frame.timeline();
    // Stores the name in the mark selected now, not the one selected when editing began, so the
    // editor has to be closed before the selection moves. editingFinished comes on Return and also
    // on loss of focus; the visibility test makes a signal that finds the editor hidden do
    // nothing.
    const auto commit = [this, &timeline, &frame] {
        if (!m_nameEditor->isVisible())
            return;
        TKTimelineMarks* marks = timeline.marks();
        if (TKTimelineMark* mark = marks ? marks->getMark(marks->selected()) : nullptr) {
            mark->setName(m_nameEditor->text().toStdString());
            timeline.host().projectModified();
        }
        m_nameEditor->hide();
        frame.repaintBody();
        refreshActivePage();
    };
    connect(m_nameEditor, &QLineEdit::editingFinished, this, commit);
}

void TKTimelineSidePanel::setActivePage(Page page) {
    m_tabs->setCurrentIndex(int(page));
    // currentChanged is not sent when the tab is already in front, so the refresh is also made
    // directly.
    refreshActivePage();
}

void TKTimelineSidePanel::refreshActivePage() {
    if (auto* page = qobject_cast<TKSidePage*>(m_tabs->currentWidget()))
        page->refresh();
}

void TKTimelineSidePanel::startNameEdit() {
    TKTimelineMarks* marks = m_frame.timeline().marks();
    const TKTimelineMark* mark = marks ? marks->getMark(marks->selected()) : nullptr;
    if (!mark)
        return;
    // Comes before the position is computed, since its refresh can change the top row.
    setActivePage(Marks);
    TKSidePage* page = m_pages[Marks];
    // With mark 7 selected and top row 5 this gives 2 * 18 + 1 = 37, the y at which paintRows()
    // starts that row.
    const int y = (marks->selected() - page->topRow()) * kRow + 1;
    const QString name = QString::fromStdString(mark->name());
    m_nameEditor->setText(name);
    m_nameEditor->setGeometry(74, y + 1, std::max(page->list()->width() - 76, 20), kRow);
    m_nameEditor->deselect();
    // The cursor goes behind the name with nothing selected, so typing adds to the name instead of
    // replacing it.
    m_nameEditor->setCursorPosition(int(name.size()));
    m_nameEditor->show();
    m_nameEditor->setFocus();
}

// Ends the edit by sending the line edit's own signal, which runs the commit: the text is kept,
// not dropped. With no editor open it does nothing.
void TKTimelineSidePanel::closeNameEditor() {
    if (m_nameEditor->isVisible())
        emit m_nameEditor->editingFinished();
}

} // namespace sc
