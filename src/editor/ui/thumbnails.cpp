// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/thumbnails.h"

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "common/ui/message_box.h"
#include "model/canvas/slide_canvas.h"
#include "model/project.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace sc {

namespace {

// Shows the slides of a project as a scrolling strip of cells with picture, name, length and an
// eye. The widget owns the painting, scroll bar, timer and menus, while m_strip holds the project,
// selection, scroll position and drag state. eventFilter() receives the events of the inner paint
// box, passes mouse and wheel input to m_strip, and then repaints from its state. Menu commands go
// the same way, and those that can change pictures end in updateChangedThumbnails(), which renders
// the slides marked dirty. updateScrollRange() copies the position of the strip to the scroll bar
// and must follow changes of size or content.
QRgb lighter(QRgb c, int add) {
    return qRgba(std::min(qRed(c) + add, 255), std::min(qGreen(c) + add, 255),
                 std::min(qBlue(c) + add, 255), qAlpha(c));
}

// An eye of 26 x 18: white of the eye in the colour, a dark pupil.
QImage drawEye(QColor colour) {
    QImage eye(kThumbEyeWidth, kThumbEyeHeight, QImage::Format_ARGB32_Premultiplied);
    eye.fill(Qt::transparent);
    QPainter p(&eye);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath lid;
    lid.moveTo(2, 9);
    // The control points lie outside the visible shape: each curve goes half way towards them, so
    // the lid spans rows 3 to 15 around the pupil at row 9.
    lid.quadTo(13, -3, 24, 9);
    lid.quadTo(13, 21, 2, 9);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(colour);
    p.drawPath(lid);
    p.setBrush(QColor(30, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(13, 9), 4, 4);
    return eye;
}

QImage drawCross() {
    QImage cross(21, 23, QImage::Format_ARGB32_Premultiplied);
    cross.fill(Qt::transparent);
    QPainter p(&cross);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(160, 160, 160), 4, Qt::SolidLine, Qt::RoundCap));
    // The ends stay 3 pixels from the edges because the round caps of the 4 pixel pen reach 2
    // pixels further.
    p.drawLine(QPointF(3, 3), QPointF(18, 20));
    p.drawLine(QPointF(18, 3), QPointF(3, 20));
    return cross;
}

// A raised frame: light top and left edges, dark bottom and right edges.
void raisedFrame(QPainter& p, const QRect& r, int contrast) {
    // Contrast is a percentage of full opacity: 80 gives 80 * 255 / 100 = 204.
    const int alpha = contrast * 255 / 100;
    p.setPen(QColor(255, 255, 255, alpha));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    // Drawn second, so the dark lines also cover the two corner pixels they share with the light
    // ones.
    p.setPen(QColor(0, 0, 0, alpha));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

QFont stripFont(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    // Lets Qt choose another sans serif font where Tahoma is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

// The text cut from its end, one character at a time, until it fits.
QString cutToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QString shown = text;
    // Unlike shortenThumbLine(), it adds no dots, and the result is empty if not even one
    // character fits.
    while (!shown.isEmpty() && metrics.horizontalAdvance(shown) > width)
        shown.chop(1);
    return shown;
}

} // namespace

// The pictures and colour rows are made once here and reused by paintCell() for each cell it
// draws.
TKThumbnailPictures::TKThumbnailPictures()
    : selected(gradient(qRgb(0, 128, 192))), normal(gradient(qRgb(31, 31, 31))),
      eyeOpen(drawEye(QColor(250, 210, 40))), eyeClosed(drawEye(QColor(150, 150, 150))),
      cross(drawCross()) {}

std::vector<QRgb> TKThumbnailPictures::gradient(QRgb base) {
    const QRgb light = lighter(base, 20);
    std::vector<QRgb> colours;
    // The 30 entries match the 30 lines that paintCell() draws from them, so both counts have to
    // change together.
    for (int i = 0; i < 30; ++i) {
        // The weight of the base colour grows from 0 to 29 * 256 / 30 = 247, so the band starts at
        // the lighter colour and ends near the base. For the grey 31 with its lighter 51, the
        // first row is 51, row 15 is (31 * 128 + 51 * 127) / 255 = 40 and the last is 31.
        const int w = i * 256 / 30;
        auto mix = [w](int b, int l) { return (b * w + l * (255 - w)) / 255; };
        colours.push_back(qRgba(mix(qRed(base), qRed(light)), mix(qGreen(base), qGreen(light)),
                                mix(qBlue(base), qBlue(light)), mix(qAlpha(base), qAlpha(light))));
    }
    return colours;
}

TKThumbnails::TKThumbnails(QWidget* parent) : QWidget(parent), m_strip(*this) {
    setObjectName(QStringLiteral("TKThumbnails"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_paintBox = new QWidget(this);
    m_paintBox->setObjectName(QStringLiteral("PaintBox"));
    m_paintBox->setFocusPolicy(Qt::StrongFocus);
    // Needed for the hand cursor over the eye, which mouseMove() sets while no button is held.
    m_paintBox->setMouseTracking(true);
    // Qt no longer erases the background first, so paintStrip() has to fill the whole area itself.
    m_paintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    // Paint, mouse, wheel and resize events of the box are handled in eventFilter() of this
    // widget, so the box can be a plain QWidget.
    m_paintBox->installEventFilter(this);
    layout->addWidget(m_paintBox, 1);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("VRangeBar"));
    m_scrollBar->setFixedWidth(16);
    m_scrollBar->setStyleSheet(
        QStringLiteral("QScrollBar{background:rgb(74,74,74);width:16px;margin:0;}"
                       "QScrollBar::handle{background:rgb(153,153,153);min-height:20px;}"
                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                       "QScrollBar::add-page,QScrollBar::sub-page{background:none;}"));
    layout->addWidget(m_scrollBar);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // updateScrollRange() sets the flag while it adjusts the bar, so that just movements from
        // outside it reach the strip.
        if (m_settingScroll)
            return;
        m_strip.setScrollPos(value);
        m_paintBox->update();
    });
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(30);
    connect(m_scrollTimer, &QTimer::timeout, this, &TKThumbnails::onTimerTimeout);
    buildMenus();
}

TKThumbnails::~TKThumbnails() = default;

void TKThumbnails::buildMenus() {
    m_scenePopup = new QMenu(this);
    m_scenePopup->setObjectName(QStringLiteral("ppmThumb"));
    m_stripPopup = new QMenu(this);
    m_stripPopup->setObjectName(QStringLiteral("ppmThumbnails"));
    // The object name given here is the key by which command() finds the item again.
    // preparePopups() uses the result without a null check, so a renamed item must be renamed
    // there too.
    auto add = [this](QMenu* menu, const char* name, const QString& text, QKeySequence keys,
                      void (TKThumbnails::*slot)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        // The main window owns the shortcuts; the popup only shows them.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(m_scenePopup, "itEdit", tr("Edit"), {}, &TKThumbnails::editScene);
    add(m_scenePopup, "ItPreview", tr("Preview scene(s)"), {}, &TKThumbnails::previewScenes);
    m_scenePopup->addSeparator();
    add(m_scenePopup, "ItCut", tr("Cut"), QKeySequence::Cut, &TKThumbnails::cutScenes);
    add(m_scenePopup, "ItCopy", tr("Copy"), QKeySequence::Copy, &TKThumbnails::copyScenes);
    add(m_scenePopup, "ItDelete", tr("Delete"), QKeySequence::Delete, &TKThumbnails::deleteScenes);
    m_scenePopup->addSeparator();
    add(m_scenePopup, "ItDuplicate", tr("Duplicate"), {}, &TKThumbnails::duplicateScenes);
    m_scenePopup->addSeparator();
    add(m_scenePopup, "itMerge", tr("Merge"), {}, &TKThumbnails::mergeScenes);

    add(m_stripPopup, "ItUndo", tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
        &TKThumbnails::undoScenes);
    add(m_stripPopup, "itRedo", tr("Redo"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z),
        &TKThumbnails::redoScenes);
    m_stripPopup->addSeparator();
    add(m_stripPopup, "ItPaste", tr("Paste"), QKeySequence::Paste, &TKThumbnails::pasteScenes);
    add(m_stripPopup, "itSelectall", tr("Select all"), QKeySequence::SelectAll,
        &TKThumbnails::selectAllScenes);
    m_stripPopup->addSeparator();
    // Not made with the helper, which takes member functions, because the target is a callback
    // that may be unset when the item is chosen.
    QAction* bulk = m_stripPopup->addAction(tr("Personalize"));
    bulk->setObjectName(QStringLiteral("itBulkActions"));
    connect(bulk, &QAction::triggered, this, [this] {
        if (personalize)
            personalize();
    });
    m_stripPopup->addSeparator();
    add(m_stripPopup, "itRenumber", tr("Renumber"), {}, &TKThumbnails::renumberScenes);
    // Both menus share one preparation, so captions and enabled states are brought up to date just
    // before either opens.
    connect(m_scenePopup, &QMenu::aboutToShow, this, &TKThumbnails::preparePopups);
    connect(m_stripPopup, &QMenu::aboutToShow, this, &TKThumbnails::preparePopups);
}

QAction* TKThumbnails::command(const QString& name) const {
    // Looks through the items of both popups and gives null for an unknown name.
    for (QMenu* menu : {m_scenePopup, m_stripPopup})
        for (QAction* a : menu->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}

void TKThumbnails::preparePopups() {
    TKProject* project = m_strip.project();
    // Without a project there is no undo list, and both undo and redo end up disabled with their
    // plain captions.
    TKUndoSlideList* undo = project ? sceneUndoList(*project) : nullptr;
    std::string caption;
    // canUndo() also receives the caption, which is shown after the word: a caption of "Delete"
    // gives "Undo Delete".
    const bool canUndo = undo && undo->canUndo(&caption);
    command(QStringLiteral("ItUndo"))
        ->setText(canUndo ? tr("Undo %1").arg(QString::fromStdString(caption)) : tr("Undo"));
    command(QStringLiteral("ItUndo"))->setEnabled(canUndo);
    // The same string is used for both questions, so the undo caption must not remain in it.
    caption.clear();
    const bool canRedo = undo && undo->canRedo(&caption);
    command(QStringLiteral("itRedo"))
        ->setText(canRedo ? tr("Redo %1").arg(QString::fromStdString(caption)) : tr("Redo"));
    command(QStringLiteral("itRedo"))->setEnabled(canRedo);
    command(QStringLiteral("ItPaste"))->setEnabled(m_strip.clipboardHasScenes());
    // Merging needs at least two selected scenes.
    command(QStringLiteral("itMerge"))->setEnabled(m_strip.selectedScenes().size() >= 2);
    command(QStringLiteral("itBulkActions"))->setEnabled(bool(personalize));
}

void TKThumbnails::setProject(TKProject* project) {
    // Setting the same project again is a no-op and leaves the state of the strip untouched.
    if (project == m_strip.project())
        return;
    m_strip.setProject(project);
    updateScrollRange();
}

void TKThumbnails::updateScrollRange() {
    // The strip gets the current size of the box before its largest and present scroll positions
    // are read below.
    m_strip.setViewSize(m_paintBox->width(), m_paintBox->height());
    // setRange() may clamp the value and emit valueChanged. Without the flag that temporary value
    // would be written back to the strip before its own position is read two steps later.
    m_settingScroll = true;
    m_scrollBar->setRange(0, m_strip.maxScrollPos());
    m_scrollBar->setPageStep(std::max(m_paintBox->height(), 1));
    m_scrollBar->setSingleStep(kThumbWheelStep);
    m_scrollBar->setValue(m_strip.scrollPos());
    m_settingScroll = false;
}

void TKThumbnails::updateChangedThumbnails() {
    TKProject* project = m_strip.project();
    if (!project)
        return;
    // Remembered so that it can be put back on its canvas after other slides were shown for
    // rendering.
    TKSlide* current = project->getCurrentSlide();
    bool rendered = false;
    for (int i = 0; i < project->slides().count(); ++i) {
        TKSlide* slide = project->slides().getItem(i);
        // Slides that are not marked dirty keep their picture, so a call without changes costs
        // just the loop and a repaint.
        if (!slide->thumbnailDirty())
            continue;
        // The slide is shown on its canvas and its object visibility updated before the picture is
        // taken; the cache is released after that.
        slideCanvas(*slide).showOnCanvas();
        slide->updateObjectVisibility();
        slideCanvas(*slide).updateThumbnail();
        slide->releaseImageCache();
        rendered = true;
    }
    // Rendering put other slides on show, so the current one is shown again; if nothing was
    // rendered this is skipped.
    if (rendered && current) {
        slideCanvas(*current).showOnCanvas();
        current->updateObjectVisibility();
    }
    m_paintBox->update();
}

void TKThumbnails::refreshThumbnail(TKSlide& slide) {
    // The mark is set before the update. Unlike updateChangedThumbnails(), this takes one slide
    // and neither shows it on a canvas first nor updates its object visibility.
    slide.setThumbnailDirty(true);
    slideCanvas(slide).updateThumbnail();
    m_paintBox->update();
}

// ---- Painting --------------------------------------------------------------------------

void TKThumbnails::paintStrip(QPainter& painter) {
    const QRect all(0, 0, m_paintBox->width(), m_paintBox->height());
    // Either branch covers the whole box, which its opaque paint attribute requires.
    if (!m_background.isNull())
        painter.drawTiledPixmap(all, QPixmap::fromImage(m_background));
    else
        painter.fillRect(all, QColor(0x6A, 0x6A, 0x6A));
    TKProject* project = m_strip.project();
    if (!project)
        return;
    const int count = project->slides().count();
    for (int i = 0; i < count; ++i)
        if (!m_strip.dragging() || !m_strip.isSelected(*project->slides().getItem(i)))
            paintCell(painter, i);
    if (m_strip.dragging()) {
        paintDropMarker(painter);
        for (int i = 0; i < count; ++i)
            if (m_strip.isSelected(*project->slides().getItem(i)))
                paintCell(painter, i);
    }
}

void TKThumbnails::paintCell(QPainter& p, int index) {
    TKProject* project = m_strip.project();
    const QRect cell = m_strip.cellRect(index);
    // Cells scrolled out of the box are skipped before anything of the slide is read.
    if (!cell.intersects(QRect(0, 0, m_paintBox->width(), m_paintBox->height())))
        return;
    TKSlide& slide = *project->slides().getItem(index);
    const bool selected = m_strip.isSelected(slide);
    const QRect picture = TKThumbnailStrip::pictureRect(cell);
    const QRect band = TKThumbnailStrip::bandRect(cell);
    p.fillRect(picture, QColor(0x7F, 0x7F, 0x7F));
    raisedFrame(p, picture, 80);
    const std::vector<QRgb>& colours = selected ? m_pictures.selected : m_pictures.normal;
    // The lines leave out the outer pixel on the left, right and top, where the frame is drawn.
    for (int i = 0; i < 30; ++i) {
        p.setPen(QColor::fromRgba(colours[size_t(i)]));
        p.drawLine(band.left() + 1, band.top() + 1 + i, band.left() + band.width() - 2,
                   band.top() + 1 + i);
    }
    raisedFrame(p, band, 80);

    // An excluded slide shows the cross instead of its picture. The picture is centred and may be
    // null, in which case the grey ground stays visible.
    const QImage& shown = slide.included() ? slide.thumbnail() : m_pictures.cross;
    if (!shown.isNull())
        p.drawImage(cell.left() + 1 + (kThumbCell - shown.width()) / 2,
                    cell.top() + (kThumbPictureHeight - shown.height()) / 2, shown);

    // The number sits above the cell, starting 12 pixels over its top edge, and counts from 1. A
    // single slide gets none.
    if (project->slides().count() > 1) {
        p.setFont(stripFont(true));
        p.setPen(selected ? QColor(0, 0, 255) : QColor(0, 0, 0));
        p.drawText(QPoint(cell.left() + 3, cell.top() - 12 + p.fontMetrics().ascent()),
                   QString::number(index + 1));
    }
    QFont font = stripFont(false);
    p.setFont(font);
    p.setPen(Qt::white);
    const QString name =
        cutToWidth(QString::fromStdString(slide.name()), p.fontMetrics(), kThumbCell - 40);
    p.drawText(QPoint(cell.left() + 6, band.top() + 4 + p.fontMetrics().ascent()), name);
    // Just the length is struck out for an excluded slide. The painter keeps its own copy of the
    // font, so the changed one has to be set again.
    font.setStrikeOut(!slide.included());
    p.setFont(font);
    p.drawText(QPoint(cell.left() + 6, band.top() + 16 + p.fontMetrics().ascent()),
               QString::fromStdString(formatFrameTime(slide.frames().getLength())));
    p.drawImage(TKThumbnailStrip::eyeRect(cell).topLeft(),
                slide.included() ? m_pictures.eyeOpen : m_pictures.eyeClosed);
}

void TKThumbnails::paintDropMarker(QPainter& p) {
    const int target = m_strip.dropIndex();
    // A negative index means there is no drop target at the moment.
    if (target < 0)
        return;
    const QRect cell = m_strip.cellRect(target);
    const int top = cell.top();
    const int bottom = cell.top() + cell.height();
    // The marker stands 7 pixels outside the cell, on the left to drop before it and on the right
    // to drop after it. For a cell that starts at 100, dropping before puts it at 93.
    const int x = m_strip.dropBefore() ? cell.left() - 7 : cell.left() + cell.width() + 7;
    p.setPen(QColor(255, 0, 0));
    // Three neighbouring lines form the 3 pixel stem, and the loop below adds bars 5 pixels wide
    // and 2 high at both ends.
    for (int dx = -1; dx <= 1; ++dx)
        p.drawLine(x + dx, top - 7, x + dx, bottom + 7);
    for (int y : {top - 8, top - 7, bottom + 7, bottom + 8})
        p.drawLine(x - 2, y, x + 2, y);
}

// ---- Mouse -----------------------------------------------------------------------------

bool TKThumbnails::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_paintBox)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(m_paintBox);
        paintStrip(painter);
        // True ends the handling here, so the box does not process the event itself.
        return true;
    }
    case QEvent::Resize:
        updateScrollRange();
        // The box still has to receive its own resize event, so it is passed on.
        return false;
    case QEvent::MouseButtonPress:
        mousePress(static_cast<QMouseEvent*>(event));
        return true;
    // Arrives in place of the second press, so mousePress() does not run for it and no new drag
    // starts.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = m_strip.cellAt(mouse->position().toPoint());
        // A double click on the eye must not open the scene, since the eye has its own action on a
        // press.
        if (mouse->button() == Qt::LeftButton && index >= 0 &&
            !TKThumbnailStrip::eyeRect(m_strip.cellRect(index))
                 .contains(mouse->position().toPoint()) &&
            openScene)
            openScene(index);
        return true;
    }
    case QEvent::MouseMove:
        mouseMove(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseRelease(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::Wheel:
        // The bar and the picture are refreshed just when the strip reports a change.
        if (m_strip.wheel(static_cast<QWheelEvent*>(event)->angleDelta().y())) {
            updateScrollRange();
            m_paintBox->update();
        }
        return true;
    default:
        return false;
    }
}

void TKThumbnails::mousePress(QMouseEvent* event) {
    if (!m_strip.project())
        return;
    if (!m_paintBox->hasFocus())
        m_paintBox->setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    bool onEye = false;
    // The strip sees the press first, whatever the button, so its selection is settled before a
    // menu opens or a drag starts.
    const int index = m_strip.press(at, event->modifiers() & Qt::ControlModifier, &onEye);
    m_paintBox->update();
    // A press on the eye is finished here: it opens no menu and begins no drag.
    if (onEye)
        return;
    if (event->button() == Qt::RightButton) {
        // Empty ground gets the menu for the whole strip, a cell the one for scenes.
        QMenu* menu = index < 0 ? m_stripPopup : m_scenePopup;
        menu->popup(m_paintBox->mapToGlobal(at));
        return;
    }
    if (event->button() == Qt::LeftButton && index >= 0) {
        m_strip.startDrag(index, at);
        // The timer is asked for after startDrag(), because the strip decides there whether this
        // drag may scroll by itself.
        if (m_strip.autoScrolling())
            m_scrollTimer->start();
    }
}

void TKThumbnails::mouseMove(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Outside a drag a move just chooses the cursor: a hand over the eye, an arrow elsewhere.
    if (!m_strip.dragging()) {
        const int index = m_strip.cellAt(at);
        const bool overEye =
            index >= 0 && TKThumbnailStrip::eyeRect(m_strip.cellRect(index)).contains(at);
        m_paintBox->setCursor(overEye ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    m_strip.dragTo(at);
    m_paintBox->update();
}

void TKThumbnails::mouseRelease(QMouseEvent* event) {
    (void)event;
    // Releases that follow no drag, such as those after a right click or a double click, have
    // nothing to finish.
    if (!m_strip.dragging())
        return;
    m_scrollTimer->stop();
    m_strip.endDrag();
    m_paintBox->update();
}

void TKThumbnails::onTimerTimeout() {
    // Stops the timer if the drag has ended in some way other than mouseRelease().
    if (!m_strip.dragging()) {
        m_scrollTimer->stop();
        return;
    }
    if (m_strip.autoScrollStep()) {
        updateScrollRange();
        m_paintBox->update();
    }
}

// ---- Commands --------------------------------------------------------------------------

bool TKThumbnails::confirmDeleteScenes() {
    // Any answer other than Yes counts as a refusal. The DontAsk value identifies this question
    // for the option not to be asked again, so it must differ from the one for merging.
    return TMessageBoxEx::showWithDontAsk(tr("Are you sure you want to delete ?"), kMbYesNo,
                                          kMbIconQuestion, DontAsk::DeleteScene) == kIdYes;
}

bool TKThumbnails::confirmMerge(const std::string& targetName) {
    return TMessageBoxEx::showWithDontAsk(
               tr("Do you want to merge selected scenes into '%1' ? \r\nThis operation cannot "
                  "be undone, so make sure you really want to merge selected scenes.")
                   .arg(QString::fromStdString(targetName)),
               kMbYesNo, kMbIconQuestion, DontAsk::MergeScenes) == kIdYes;
}

void TKThumbnails::showError(const std::string& text) {
    TMessageBoxEx::show(QString::fromStdString(text), kMbOk, kMbIconError);
}

void TKThumbnails::scenesEdited(TKProject& project) {
    // An edit may change the number of scenes, so the range is renewed before the repaint, and the
    // callback runs last, when the strip is up to date.
    updateScrollRange();
    m_paintBox->update();
    if (edited)
        edited(project);
}

void TKThumbnails::editScene() {
    const int index = m_strip.firstSelected();
    // With several scenes selected the first one is opened; with none the index is negative and
    // nothing happens.
    if (index >= 0 && openScene)
        openScene(index);
}

void TKThumbnails::previewScenes() {
    // Does nothing while a mouse button is held, for instance in the middle of a drag.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || !m_strip.project() || !preview)
        return;
    preview(*m_strip.project(), m_strip.selectedScenes());
}

void TKThumbnails::cutScenes() {
    m_strip.cut();
}

void TKThumbnails::copyScenes() {
    m_strip.copy();
}

void TKThumbnails::pasteScenes() {
    // Pictures are rendered just if at least one scene was inserted; the range and the repaint
    // follow in either case.
    if (m_strip.paste() > 0)
        updateChangedThumbnails();
    updateScrollRange();
    m_paintBox->update();
}

void TKThumbnails::deleteScenes() {
    m_strip.deleteSelection();
}

void TKThumbnails::duplicateScenes() {
    if (m_strip.duplicate() > 0)
        updateChangedThumbnails();
}

void TKThumbnails::mergeScenes() {
    // A merge that was not carried out returns false and leaves the pictures alone.
    if (m_strip.merge())
        updateChangedThumbnails();
}

void TKThumbnails::undoScenes() {
    m_strip.undo();
    // Runs whether or not anything was undone; slides that are not dirty are skipped there, so
    // this costs little.
    updateChangedThumbnails();
}

void TKThumbnails::redoScenes() {
    m_strip.redo();
    updateChangedThumbnails();
}

void TKThumbnails::selectAllScenes() {
    m_strip.selectAll();
    m_paintBox->update();
}

void TKThumbnails::renumberScenes() {
    // The space is added outside tr(), so that translations hold just the word.
    m_strip.renumber(tr("Scene").toStdString() + " ");
}

} // namespace sc
