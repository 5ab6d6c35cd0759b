// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/pointer_picker.h"

#include "common/program_settings.h"

#include "common/cursor_file.h"
#include "common/drawn_pointers.h"
#include "common/text_utils.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "editor/cursor_edits.h"
#include "editor/ui/page_controls.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/slide.h"

#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Lets the user choose a mouse pointer for the slide's current cursor point from three lists:
// those in the movie, the desktop's or drawn shapes, and the files of a folder. The constructor
// fills the lists, and the selected tab's index picks the one that painting, hit testing and
// picking work on. A click goes through eventFilter, cellAt and pick to setCurrentPointer, while a
// browsed file reaches it through pickFile. applyIfChecked is a separate step that spreads the
// point's pointer over the whole project, and the free functions do the work without the widget.
constexpr int kCell = 48;
// Margin before the first cell, across and down; cells then follow every kCell pixels.
constexpr int kFirst = 16;

// Compares the pixels in one common format, so that the same picture stored in two formats still
// matches. Hot spots are not looked at: two pointers that differ only there count as the same.
bool samePicture(const QImage& a, const QImage& b) {
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Pixels of the top-right pixel's colour become transparent.
void makeCornerColourTransparent(QImage& picture) {
    if (picture.isNull())
        return;
    // The rows are read below as 32-bit QRgb values, which is only valid in a 32-bit format.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    // The comparison covers the whole value, alpha included, so a pixel of the same colour but
    // another opacity stays as it is.
    const QRgb key = picture.pixel(picture.width() - 1, 0);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (row[x] == key)
                row[x] = 0;
    }
}

// Reads a picture and hot spot into the item. A PNG carries no hot spot and gets the top-left
// corner; other extensions go to the cursor reader. The item is changed only once the file has
// been read, and its fileName is left to the caller.
bool readPointerFile(const fs::path& file, TKPointerItem& item) {
    const std::string ext = lowerAscii(file.extension().string());
    if (ext == ".png") {
        QImage picture;
        if (!picture.load(QString::fromStdString(file.string())) || picture.isNull())
            return false;
        item.picture = picture.convertToFormat(QImage::Format_ARGB32);
        item.hotX = item.hotY = 0;
        return true;
    }
    QImage picture;
    int hotX = 0;
    int hotY = 0;
    if (!cursorFileToBitmap32(file.string(), picture, hotX, hotY) || picture.isNull())
        return false;
    makeCornerColourTransparent(picture);
    item.picture = picture;
    item.hotX = hotX;
    item.hotY = hotY;
    return true;
}

// Top-left corner of a cell's picture, filling rows from the left. A width of 256 gives (256 - 16
// - 48) / 48 + 1 = 5 cells a row, so index 7 lands in column 2 of row 1, at (112, 64). The lower
// bound of 1 avoids dividing by zero: a width of 0 would otherwise give 0 cells.
QPoint cellOrigin(int index, int width) {
    const int perRow = std::max(1, (width - kFirst - kCell) / kCell + 1);
    return {kFirst + (index % perRow) * kCell, kFirst + (index / perRow) * kCell};
}

} // namespace

// Collects the pointers of the slides in order, one entry for each distinct picture. The first one
// found supplies the hot spot.
std::vector<TKPointerItem> moviePointers(const TKProject& project) {
    std::vector<TKPointerItem> items;
    for (int i = 0; i < project.slides().count(); ++i) {
        const TKCursors& cursors = project.slides().getItem(i)->cursors();
        for (int p = 0; p < cursors.pointerCount(); ++p) {
            const TKCursorPointer& pointer = *cursors.getPointer(p);
            const bool known =
                std::any_of(items.begin(), items.end(), [&](const TKPointerItem& it) {
                    return samePicture(it.picture, pointer.pixels());
                });
            if (!known)
                items.push_back({pointer.pixels(), pointer.hotSpotX(), pointer.hotSpotY()});
        }
    }
    return items;
}

std::vector<TKPointerItem> customPointers(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    // The error-code forms do not throw: a folder that cannot be opened gives an empty list, and
    // an error on the way ends the scan with the files found so far. Subfolders are not entered.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = lowerAscii(it->path().extension().string());
        if ((ext == ".cur" || ext == ".ani" || ext == ".png") && it->is_regular_file(ec))
            files.emplace_back(lowerAscii(it->path().filename().string()), it->path());
    }
    // Directory order is unspecified, so the lower-case name placed first in the pair gives a
    // stable order that ignores case.
    std::sort(files.begin(), files.end());
    std::vector<TKPointerItem> items;
    for (const auto& [name, path] : files) {
        TKPointerItem item;
        item.fileName = path.string();
        // A file that cannot be read is left out without failing the rest.
        if (readPointerFile(path, item))
            items.push_back(std::move(item));
    }
    return items;
}

// Gives the point a picture by way of its index in the slide's pointer list. Without a point it
// returns false before anything is added.
bool setCurrentPointer(TKCursors& cursors, TKPoint* point, const QImage& picture, int hotX,
                       int hotY) {
    if (!point)
        return false;
    const int before = cursors.pointerCount();
    const int index = cursors.findOrAddPointer(picture, hotX, hotY);
    // A larger count shows that the picture was new to the list; reusing an existing entry does
    // not mark the cursors changed here.
    if (cursors.pointerCount() != before)
        cursors.markChanged();
    applyPointerFrom(*point, index);
    return true;
}

// Pointer lists belong to the slides, so the index is looked up again for each one.
void applyPointerToAll(TKProject& project, const QImage& picture, int hotX, int hotY) {
    for (int i = 0; i < project.slides().count(); ++i) {
        TKSlide& slide = *project.slides().getItem(i);
        TKCursors& cursors = slide.cursors();
        bool changed = false;
        int index = -1;
        for (int g = 0; g < cursors.groupCount(); ++g) {
            TKCursorGroup& group = *cursors.getGroup(g);
            for (int p = 0; p < group.pointCount(); ++p) {
                // The lookup waits for the first point, so a slide without points gets no unused
                // pointer added. Later points reuse the index.
                if (index < 0) {
                    const int before = cursors.pointerCount();
                    index = cursors.findOrAddPointer(picture, hotX, hotY);
                    if (cursors.pointerCount() != before)
                        cursors.markChanged();
                }
                if (group.getPoint(p)->pointerIndex() != index) {
                    group.getPoint(p)->setPointerIndex(index);
                    changed = true;
                }
            }
        }
        // Slides whose points already had this index keep their cache and thumbnail, and do not
        // mark the project modified.
        if (changed) {
            cursors.invalidateCache();
            slide.setThumbnailDirty(true);
            project.setModified(true);
        }
    }
}

// The point is taken once, here, and later picks go to it even if the slide's current point
// changes. The slide and the point must therefore outlive the frame.
TCSFrame::TCSFrame(TKSlide& slide, const fs::path& cursorFolder, QWidget* parent)
    : QWidget(parent), m_slide(slide), m_point(slide.cursors().currentPoint()) {
    setObjectName(QStringLiteral("TCSFrame"));
    auto* layout = new QVBoxLayout(this);
    // The order of the tabs matters, since the current tab's index is used directly as the index
    // into m_items.
    m_tabs = new QTabBar(this);
    m_tabs->addTab(tr("Movie"));
    m_tabs->addTab(tr("Current Theme"));
    m_tabs->addTab(tr("Custom"));
    layout->addWidget(m_tabs);
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("PaintBox"));
    // Room for five cells a row: 5 * 48 + 16 = 256 wide and 4 * 48 - 32 + 80 = 240 high.
    m_grid->setMinimumSize(5 * kCell + kFirst, 4 * kCell - 32 + 80);
    // The grid is a plain widget, so its painting and clicks are handled in this frame's
    // eventFilter.
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 1);
    auto* browse = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(tr("Browse ...")), this);
    browse->setObjectName(QStringLiteral("lbBrowse"));
    connect(browse, &QLabel::linkActivated, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          tr("Cursor Files") + " (*.cur *.ani)");
        if (file.isEmpty())
            return;
        std::string error;
        if (!pickFile(file.toStdString(), &error))
            TMessageBoxEx::show(QString::fromStdString(error), kMbOk, kMbIconError);
    });
    m_browse = browse;
    layout->addWidget(browse);
    m_applyAll = pageCheckbox(tr("Apply to all mouse pointers"), this, 200);
    layout->addWidget(m_applyAll);

    // When the slide's owner is not a project, the Movie tab stays empty.
    if (auto* project = dynamic_cast<TKProject*>(&slide.owner()))
        m_items[kMovie] = moviePointers(*project);
    // The desktop's pointer of each shape, else the program's own drawing.
    for (const DrawnPointer& pointer : kDrawnPointers) {
        TKPointerItem item;
        if (screenCursorToBitmap32(pointer.shape, item.picture, item.hotX, item.hotY) ||
            drawPointer(pointer.shape, item.picture, item.hotX, item.hotY))
            m_items[kTheme].push_back(std::move(item));
    }
    m_items[kCustom] = customPointers(cursorFolder);
    // Needs the three lists filled, as it compares their items with the pointer in use.
    markCurrent();
    // The tab handler is connected only further down, so the browse link has to be hidden by hand
    // here.
    m_tabs->setCurrentIndex(kTheme);
    m_browse->setVisible(false);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        m_browse->setVisible(tab == kCustom);
        m_grid->update();
    });
    adjustSize();
}

// Marks the matching items in all the lists, so the pointer in use can be highlighted on more than
// one tab. A null bitmap marks none.
void TCSFrame::markCurrent() {
    const QImage current = m_slide.cursors().getCurrentPointerBitmap();
    for (auto& list : m_items)
        for (TKPointerItem& item : list)
            item.current = !current.isNull() && samePicture(item.picture, current);
}

int TCSFrame::cellAt(QPoint point) const {
    const auto& list = m_items[m_tabs->currentIndex()];
    for (size_t i = 0; i < list.size(); ++i) {
        const QPoint at = cellOrigin(int(i), m_grid->width());
        // The hit area is 58 pixels wide but cells are 48 apart, so neighbours overlap and the
        // lower index wins. The first two areas cover x from 3 to 60 and from 51 to 108; a click
        // at 55 picks the first.
        if (QRect(at.x() - 13, at.y() - 13, 58, 58).contains(point))
            return int(i);
    }
    return -1;
}

// Takes cellAt's result as it is: -1 for a click beside the cells is ignored, as is a click on the
// item already marked.
void TCSFrame::pick(int index) {
    auto& list = m_items[m_tabs->currentIndex()];
    if (index < 0 || size_t(index) >= list.size() || list[size_t(index)].current)
        return;
    const TKPointerItem chosen = list[size_t(index)];
    for (TKPointerItem& item : list)
        item.current =
            m_tabs->currentIndex() == kMovie && samePicture(item.picture, chosen.picture);
    list[size_t(index)].current = true;
    // A custom pointer's file is kept for the next pick (at most 255 characters).
    if (m_tabs->currentIndex() == kCustom && !chosen.fileName.empty())
        programSettings().setCursorPointer(
            fs::path(chosen.fileName).filename().string().substr(0, 255));
    setCurrentPointer(m_slide.cursors(), m_point, chosen.picture, chosen.hotX, chosen.hotY);
    m_grid->update();
}

bool TCSFrame::pickFile(const std::string& fileName, std::string* error) {
    TKPointerItem item;
    if (!readPointerFile(fileName, item)) {
        // An unreadable file leaves the pointer as it was.
        if (error)
            *error = "Cannot read the cursor file " + fs::path(fileName).filename().string();
        return false;
    }
    return setCurrentPointer(m_slide.cursors(), m_point, item.picture, item.hotX, item.hotY);
}

// Spreads the pointer the point has now, whether it came from the grid, a browsed file or was
// there before. It does nothing without the tick, a point or a project.
void TCSFrame::applyIfChecked() {
    auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
    if (!m_applyAll->checked() || !m_point || !project)
        return;
    if (const TKCursorPointer* pointer = m_slide.cursors().pointerOf(*m_point))
        applyPointerToAll(*project, pointer->pixels(), pointer->hotSpotX(), pointer->hotSpotY());
}

bool TCSFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_grid)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Paint) {
        QPainter p(m_grid);
        const auto& list = m_items[m_tabs->currentIndex()];
        for (size_t i = 0; i < list.size(); ++i) {
            const QPoint at = cellOrigin(int(i), m_grid->width());
            // Stops at the first row starting lower than the height less 32 pixels. At a height of
            // 240, the row at y = 208 is still drawn and the one at 256 is not; later items lie no
            // higher, so the loop can end.
            if (at.y() + 80 > m_grid->height() + kCell)
                break;
            // The frame leaves 5 pixels on each side of a 32 by 32 picture.
            const QRect frame(at.x() - 5, at.y() - 5, 42, 42);
            if (list[i].current)
                p.fillRect(frame, QColor(0, 0, 0x7F));
            p.setPen(QColor(0x7F, 0x7F, 0x7F));
            p.drawRect(frame);
            p.drawImage(at, list[i].picture);
        }
        // Returning true marks the event as handled, so the grid's own handler does not run after
        // it.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        pick(cellAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return true;
    }
    return false;
}

} // namespace sc
