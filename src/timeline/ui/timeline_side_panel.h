// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <vector>

class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace sc {

class TKTimelineFrame;

// A list of 18-px rows with a Delete button above it, the shape of the side
// panel's pages.
class TKSidePage : public QWidget {
    Q_OBJECT

public:
    explicit TKSidePage(TKTimelineFrame& frame, QWidget* parent = nullptr);

    QPushButton* deleteButton() const { return m_delete; }
    // The list widget (rows from its top, 18 px each).
    QWidget* list() const { return m_list; }
    int topRow() const;
    // Scrolls the list so that row is the top one.
    void scrollToRow(int row);
    // Row count changed, or the playhead moved: scroll bar, buttons, repaint.
    virtual void refresh();

protected:
    friend class TKSidePageList;
    virtual int rowCount() const = 0;
    virtual void paintRows(QPainter& p, int width, int height) = 0;
    virtual void pressRow(int row, int x, bool ctrl, bool doubleClick) = 0;
    // A right press on a row: the page's popup, if it has one.
    virtual void rightPressRow(int row, QPoint globalPos) {
        (void)row;
        (void)globalPos;
    }
    virtual void deletePressed() = 0;
    virtual bool canDelete() const = 0;
    // "No Marks", "No Objects" or "No Transformations".
    virtual QString emptyText() const = 0;

    TKTimelineFrame& m_frame;

private:
    QPushButton* m_delete = nullptr;
    QWidget* m_list = nullptr;
    QScrollBar* m_bar = nullptr;
};

// The timeline's side panel: the Transformations, Objects and Marks pages
// of the scene bound to the timeline.
class TKTimelineSidePanel : public QWidget {
    Q_OBJECT

public:
    explicit TKTimelineSidePanel(TKTimelineFrame& frame, QWidget* parent = nullptr);

    enum Page { Transformations = 0, Objects = 1, Marks = 2 };
    void setActivePage(Page page);
    TKSidePage* page(Page page) const { return m_pages[size_t(page)]; }
    // Repaints the page that is shown, after the timeline changed.
    void refreshActivePage();
    // The mark name being edited in place (null when none).
    QLineEdit* nameEditor() const { return m_nameEditor; }
    // Edits the selected mark's name in place.
    void startNameEdit();
    void closeNameEditor();

private:
    TKTimelineFrame& m_frame;
    QTabWidget* m_tabs = nullptr;
    std::vector<TKSidePage*> m_pages;
    QLineEdit* m_nameEditor = nullptr;
};

} // namespace sc
