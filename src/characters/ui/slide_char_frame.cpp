// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/slide_char_frame.h"

#include "characters/character.h"
#include "characters/model_manager.h"
#include "common/ui/popup_button.h"
#include "model/project.h"
#include "model/ui/slide_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// Edits one scene character in place: the model list, facing buttons, slider, auto-hide box,
// position menu and drag handle each write straight into the character, with no separate commit
// step. showValues() goes the other way and refills the widgets from the character under
// m_loading, which makes the handlers that widget updates could trigger return early. Changes of
// place, height or facing end in moved(), which marks the page changed and calls the static hook
// for the canvas. A drag runs from eventFilter() through dragBegin(), dragMove() and dragEnd().
// The callbacks registered at the end let the scene form create, close and apply the page.
QString capitalised(const std::string& name) {
    QString s = QString::fromStdString(name).toLower();
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// Draws the drag handle in code: a cross through the centre of a 24 by 24 transparent image, with
// a filled triangle at each of its four ends.
QImage moveGlyph() {
    QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(12, 2, 12, 22);
    p.drawLine(2, 12, 22, 12);
    p.setBrush(QColor(60, 60, 60));
    for (const QPolygon& tip : {QPolygon({QPoint(12, 0), QPoint(8, 5), QPoint(16, 5)}),
                                QPolygon({QPoint(12, 24), QPoint(8, 19), QPoint(16, 19)}),
                                QPolygon({QPoint(0, 12), QPoint(5, 8), QPoint(5, 16)}),
                                QPolygon({QPoint(24, 12), QPoint(19, 8), QPoint(19, 16)})})
        p.drawPolygon(tip);
    return picture;
}

// Gives null when the slide's owner is not a TKProject, so callers must check before they walk the
// scenes.
TKProject* projectOf(const TKCharacter& c) {
    return dynamic_cast<TKProject*>(&c.slide().owner());
}

// Accepts a null slide and also gives null when the slide's character is of another kind, so one
// test on the result covers both cases.
TKCharacter* characterOf(TKSlide* slide) {
    return slide ? dynamic_cast<TKCharacter*>(slide->character()) : nullptr;
}

} // namespace

// The hook lives in a function-local static, so all frames share one. It starts out empty, and
// every call is preceded by a test for that.
std::function<void(TKCharacter&)>& TSlideCharFrame::onCharacterChanged() {
    static std::function<void(TKCharacter&)> f;
    return f;
}

std::function<void(TKCharacter&)>& TSlideCharFrame::onCharacterMoved() {
    static std::function<void(TKCharacter&)> f;
    return f;
}

TSlideCharFrame::TSlideCharFrame(TKCharacter& character, QWidget* parent)
    : QWidget(parent), m_character(character) {
    setObjectName(QStringLiteral("SlideCharFrame"));
    setFixedSize(193, 253);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    cbStyle = new QComboBox(this);
    cbStyle->setObjectName(QStringLiteral("cbStyle"));
    cbStyle->setMaxVisibleItems(20);
    layout->addWidget(cbStyle);
    pageControl = new QStackedWidget(this);
    pageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(pageControl, 1);

    auto* hint = new QLabel(tr("Add a character and direct it."), pageControl);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    pageControl->addWidget(hint);

    auto* settings = new QWidget(pageControl);
    auto* grid = new QGridLayout(settings);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->addWidget(new QLabel(tr("Initial Position "), settings), 0, 0, 1, 3);
    auto* facings = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    struct Facing {
        QToolButton** button;
        const char* name;
        const char* text;
        int tag;
    };
    // The id of each button is the facing value stored in the character: 0 for A, 1 for L45 and 2
    // for R45. The buttons are laid out in the order 2, 0, 1, so the id must not be taken from the
    // position in the row. showValues() relies on the same numbers.
    for (const Facing& f : {Facing{&btnR45, "btnR45", "R45", 2}, Facing{&btnA, "btnA", "A", 0},
                            Facing{&btnL45, "btnL45", "L45", 1}}) {
        auto* b = new QToolButton(settings);
        b->setObjectName(QLatin1String(f.name));
        b->setText(QLatin1String(f.text));
        b->setCheckable(true);
        group->addButton(b, f.tag);
        facings->addWidget(b);
        *f.button = b;
    }
    // idPressed comes from user presses only, not from setChecked(), so refilling the buttons does
    // not write the facing back.
    connect(group, &QButtonGroup::idPressed, this, &TSlideCharFrame::facingClicked);
    grid->addLayout(facings, 1, 0, 1, 3);

    image = new QLabel(settings);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(QPixmap::fromImage(moveGlyph()));
    image->setFixedSize(24, 24);
    image->setToolTip(tr("Drag to move the character"));
    image->setCursor(Qt::SizeAllCursor);
    // The label has no mouse signals of its own; its press, move and release events reach the drag
    // code through eventFilter().
    image->installEventFilter(this);
    grid->addWidget(image, 2, 0);
    btnInitialPosition = new QToolButton(settings);
    btnInitialPosition->setObjectName(QStringLiteral("btnInitialPosition"));
    btnInitialPosition->setStyleSheet(QStringLiteral("color: red;"));
    btnInitialPosition->setPopupMode(QToolButton::InstantPopup);
    popupMenu = new QMenu(btnInitialPosition);
    popupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction* restore = popupMenu->addAction(tr("Restore previous values"));
    restore->setObjectName(QStringLiteral("itRestore"));
    connect(restore, &QAction::triggered, this, &TSlideCharFrame::itRestoreClick);
    popupMenu->addSeparator();
    struct Place {
        const char* name;
        const char* text;
        int tag;
    };
    // The tag goes unchanged to setPlacement() and does not follow the menu order: Left is 1,
    // Center 0 and Right 2.
    for (const Place& p : {Place{"itLeft", "Left", 1}, Place{"itCenter", "Center", 0},
                           Place{"itRight", "Right", 2}}) {
        QAction* a = popupMenu->addAction(tr(p.text));
        a->setObjectName(QLatin1String(p.name));
        connect(a, &QAction::triggered, this, [this, tag = p.tag] { placementClick(tag); });
    }
    popupMenu->addSeparator();
    QAction* align = popupMenu->addAction(tr("Align to previous"));
    align->setObjectName(QStringLiteral("itAlignPrevious"));
    connect(align, &QAction::triggered, this, &TSlideCharFrame::itAlignPreviousClick);
    connect(popupMenu, &QMenu::aboutToShow, this, &TSlideCharFrame::popupMenuPopup);
    btnInitialPosition->setMenu(popupMenu);
    grid->addWidget(btnInitialPosition, 2, 1, 1, 2);

    grid->addWidget(new QLabel(tr("Height"), settings), 3, 0);
    gpHeight = new QSlider(Qt::Horizontal, settings);
    gpHeight->setObjectName(QStringLiteral("gpHeight"));
    // The range is set before the signal is connected. A new slider stands at 0, so this call
    // lifts it to 200 and emits valueChanged; with the handler already attached, and m_loading
    // still false here, that would overwrite the character's height with 200.
    gpHeight->setRange(200, 960);
    connect(gpHeight, &QSlider::valueChanged, this, &TSlideCharFrame::gpHeightPositionChange);
    grid->addWidget(gpHeight, 3, 1, 1, 2);
    ckAutoHide = new QCheckBox(tr("Auto-Hide"), settings);
    ckAutoHide->setObjectName(QStringLiteral("ckAutoHide"));
    connect(ckAutoHide, &QCheckBox::clicked, this, &TSlideCharFrame::ckAutoHideClick);
    grid->addWidget(ckAutoHide, 4, 0, 1, 3);
    imgWarning = new QLabel(QStringLiteral("\u26A0"), settings);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setToolTip(tr("Changing the initial settings may affect your character's "
                              "position regarding animations."));
    imgWarning->setStyleSheet(QStringLiteral("color: #c08000; font-size: 16px;"));
    imgWarning->hide();
    grid->addWidget(imgWarning, 5, 0);
    ckApplyToAll = new QCheckBox(tr("Apply to all scenes"), settings);
    ckApplyToAll->setObjectName(QStringLiteral("ckApplyToAll"));
    connect(ckApplyToAll, &QCheckBox::clicked, this, &TSlideCharFrame::ckApplyToAllClick);
    grid->addWidget(ckApplyToAll, 5, 1, 1, 2);
    grid->setRowStretch(6, 1);
    pageControl->addWidget(settings);

    // Taken once, when the page is built, and not updated by later edits. "Restore previous
    // values" and its enabled state both compare against this snapshot.
    m_startFacing = character.facing();
    m_startX = character.x();
    m_startY = character.y();
    m_startHeight = character.height();
    m_baseX = character.x();
    m_baseY = character.y();

    // Only the models the program has are offered.
    m_loading = true;
    // The first entry carries no data, and cbStyleChange() reads that empty model name as "no
    // character". The other entries show a capitalised name but keep the registered spelling as
    // their data.
    cbStyle->addItem(tr("None"));
    for (const std::string& name : TK3DModelManager::registeredNames())
        cbStyle->addItem(capitalised(name), QString::fromStdString(name));
    int selected = 0;
    if (character.enabled())
        selected = std::max(cbStyle->findData(QString::fromStdString(character.getModelName()),
                                              Qt::UserRole, Qt::MatchFixedString),
                            0);
    cbStyle->setCurrentIndex(selected);
    pageControl->setCurrentIndex(selected > 0 ? 1 : 0);
    // Connected after the initial index is set, so opening the page does not count as a choice of
    // model.
    connect(cbStyle, &QComboBox::currentIndexChanged, this, &TSlideCharFrame::cbStyleChange);
    showValues();
    m_loading = false;
}

// Fills the widgets from the character. The previous m_loading is put back rather than cleared, so
// the call from the constructor leaves the flag set until the constructor itself drops it. The
// slider holds heights to 200 to 960: a character of height 1000 shows as 960, and the guard keeps
// that 960 from being written back.
void TSlideCharFrame::showValues() {
    const bool was = m_loading;
    m_loading = true;
    const uint8_t f = m_character.facing();
    (f == 1 ? btnL45 : f == 2 ? btnR45 : btnA)->setChecked(true);
    showPosition();
    gpHeight->setValue(m_character.height());
    ckAutoHide->setChecked(m_character.autoHide());
    updateWarning();
    m_loading = was;
}

void TSlideCharFrame::showPosition() {
    btnInitialPosition->setText(
        QStringLiteral("(%1,%2)").arg(m_character.x()).arg(m_character.y()));
}

// This scene's character is checked first, whether enabled or not. Only when it gives no reason to
// warn and "Apply to all scenes" is ticked are the other scenes searched, counting enabled
// characters only and stopping at the first hit.
void TSlideCharFrame::updateWarning() {
    bool warn = m_character.hasPositionDependentItems();
    if (!warn && ckApplyToAll->isChecked())
        if (TKProject* p = projectOf(m_character))
            for (int i = 0; i < p->slides().count() && !warn; ++i)
                if (TKCharacter* c = characterOf(p->slides().getItem(i)))
                    warn = c->enabled() && c->hasPositionDependentItems();
    imgWarning->setVisible(warn);
}

void TSlideCharFrame::moved() {
    m_changed = true;
    if (onCharacterMoved())
        onCharacterMoved()(m_character);
}

// Choosing a model enables the character, and choosing "None" disables it without changing its
// model name here. Both mark the page changed and call the changed hook.
void TSlideCharFrame::cbStyleChange() {
    if (m_loading)
        return;
    m_changed = true;
    const QString model = cbStyle->currentData().toString();
    if (!model.isEmpty()) {
        pageControl->setCurrentIndex(1);
        m_character.setModelName(model.toStdString());
        m_character.setEnabled(true);
        // Only a character with all four tracks empty is aligned to the previous one. Once any
        // track has an item, a change of model leaves the start settings alone.
        if (m_character.eyesTrack().count() == 0 && m_character.headTrack().count() == 0 &&
            m_character.speechTrack().count() == 0 && m_character.animationTrack().count() == 0) {
            m_character.alignToPrevious();
            m_baseX = m_character.x();
            m_baseY = m_character.y();
            showValues();
        }
    } else {
        pageControl->setCurrentIndex(0);
        m_character.setEnabled(false);
    }
    if (onCharacterChanged())
        onCharacterChanged()(m_character);
}

// The new facing is stored before the animation track updates its orientations. Both hooks then
// run, the one for movement first.
void TSlideCharFrame::facingClicked(int facing) {
    if (m_loading)
        return;
    m_character.setFacing(uint8_t(facing));
    m_character.animationTrack().updateOrientations();
    moved();
    if (onCharacterChanged())
        onCharacterChanged()(m_character);
}

void TSlideCharFrame::gpHeightPositionChange(int value) {
    if (m_loading)
        return;
    m_character.setHeight(value);
    moved();
}

// Needs no m_loading test, because clicked is not emitted when showValues() calls setChecked().
void TSlideCharFrame::ckAutoHideClick() {
    m_character.setAutoHide(ckAutoHide->isChecked());
    m_changed = true;
}

void TSlideCharFrame::placementClick(int placement) {
    m_character.setPlacement(placement);
    m_baseX = m_character.x();
    m_baseY = m_character.y();
    showPosition();
    moved();
}

void TSlideCharFrame::itAlignPreviousClick() {
    m_character.alignToPrevious();
    m_baseX = m_character.x();
    m_baseY = m_character.y();
    showValues();
    moved();
}

// Goes back to the snapshot in one step, however many edits came between. The model and auto-hide
// are not part of it, and the page still counts as changed afterwards.
void TSlideCharFrame::itRestoreClick() {
    m_character.setFacing(m_startFacing);
    m_character.setPosition(m_startX, m_startY);
    m_character.setHeight(m_startHeight);
    m_baseX = m_startX;
    m_baseY = m_startY;
    showValues();
    moved();
}

// Walks backwards from the scene before this one and accepts only an included scene with an
// enabled character. For the first scene, or one not found in the project, the loop does not run
// and the answer is false.
bool TSlideCharFrame::earlierSceneHasCharacter() const {
    TKProject* p = projectOf(m_character);
    if (!p)
        return false;
    const int self = p->slides().indexOf(&m_character.slide());
    for (int i = self - 1; i >= 0; --i) {
        TKSlide* s = p->slides().getItem(i);
        if (TKCharacter* c = characterOf(s); c && s->included() && c->enabled())
            return true;
    }
    return false;
}

// Runs each time the menu is about to open, so both entries reflect the current state. The actions
// are looked up by the object names given in the constructor; renaming one there without changing
// it here would leave a null pointer.
void TSlideCharFrame::popupMenuPopup() {
    const TKCharacter& c = m_character;
    const bool differs = c.facing() != m_startFacing || c.x() != m_startX || c.y() != m_startY ||
                         c.height() != m_startHeight;
    popupMenu->findChild<QAction*>(QStringLiteral("itRestore"))->setEnabled(differs);
    popupMenu->findChild<QAction*>(QStringLiteral("itAlignPrevious"))
        ->setEnabled(earlierSceneHasCharacter());
}

void TSlideCharFrame::ckApplyToAllClick() {
    updateWarning();
}

bool TSlideCharFrame::applyToAllChecked() const {
    return ckApplyToAll->isChecked();
}

// Without a project there is nothing to copy, which counts as success. When progress returns false
// the loop stops, and scenes already handled keep their new values.
bool TSlideCharFrame::applyToAllScenes(const std::function<bool(int percent)>& progress) {
    TKProject* p = projectOf(m_character);
    if (!p)
        return true;
    const int count = p->slides().count();
    for (int i = 0; i < count; ++i) {
        TKSlide* s = p->slides().getItem(i);
        TKCharacter* c = characterOf(s);
        if (c && c != &m_character) {
            c->setEnabled(m_character.enabled());
            if (m_character.enabled()) {
                c->setHeight(m_character.height());
                c->setFacing(m_character.facing());
                c->setPosition(m_character.x(), m_character.y());
                c->setAutoHide(m_character.autoHide());
                c->animationTrack().updateOrientations();
            }
            s->setThumbnailDirty(true);
        }
        // Reported after each scene, including those skipped: three scenes give 33, 66 and 100.
        // With no scenes the loop body never runs, so count is not zero in the division.
        if (progress && !progress((i + 1) * 100 / count))
            return false;
    }
    return true;
}

// ---- drag to move ---------------------------------------------------------------------------

void TSlideCharFrame::dragBegin(QPoint cursor, QPoint monitorCentre) {
    m_cursorBefore = cursor;
    m_centre = monitorCentre;
    m_baseX = m_character.x();
    m_baseY = m_character.y();
    m_dragging = true;
}

void TSlideCharFrame::dragMove(QPoint cursor) {
    if (!m_dragging)
        return;
    const int d = cursor.y() - m_centre.y();
    // A dead band of 70 pixels against vertical jitter.
    const int dy = std::abs(d) <= 69 ? 0 : d > 0 ? d - 70 : d + 70;
    // Computed from the base fixed at the start of the drag and the pointer's whole distance from
    // the centre, so repeated moves do not add up.
    m_character.setPosition(m_baseX + (cursor.x() - m_centre.x()), m_baseY + dy);
    showPosition();
    moved();
}

void TSlideCharFrame::dragEnd() {
    if (!m_dragging)
        return;
    m_dragging = false;
    m_baseX = m_character.x();
    m_baseY = m_character.y();
}

bool TSlideCharFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != image)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const QPoint at = QCursor::pos();
            QScreen* screen = QGuiApplication::screenAt(at);
            // If no screen contains the pointer, the pointer's own position serves as the centre
            // and the drag starts with no offset.
            const QPoint centre = screen ? screen->geometry().center() : at;
            // Each press that starts a drag pushes one override cursor, and the release branch
            // pops it; the two must stay paired.
            QApplication::setOverrideCursor(Qt::BlankCursor);
            QCursor::setPos(centre);
            dragBegin(at, centre);
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (m_dragging) {
            dragMove(QCursor::pos());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            QCursor::setPos(m_cursorBefore);
            QApplication::restoreOverrideCursor();
            dragEnd();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the scene form's popup -----------------------------------------------------------------

void registerCharacterScenePage() {
    TSlidePage& page = slidePages()[size_t(TSlidePageKind::Character)];
    page.create = [](TPopupWindow& popup, TKSlide& slide) -> QWidget* {
        TKCharacter* c = characterOf(&slide);
        if (!c)
            return nullptr;
        auto* frame = new TSlideCharFrame(*c);
        popup.hostPage(frame);
        return frame;
    };
    page.close = [](QWidget* widget, TKSlide&) {
        auto* frame = qobject_cast<TSlideCharFrame*>(widget);
        // The flag must be read before the widget is deleted on the next line.
        const bool changed = frame && frame->changed();
        delete widget;
        return changed;
    };
    page.applyToAllChecked = [](QWidget* widget) {
        auto* frame = qobject_cast<TSlideCharFrame*>(widget);
        return frame && frame->applyToAllChecked();
    };
    page.applyToAll = [](QWidget* widget, TKSlide&) -> TKJob::Work {
        auto* frame = qobject_cast<TSlideCharFrame*>(widget);
        if (!frame)
            return {};
        // The work keeps a plain pointer to the frame, so the frame has to outlive the job.
        return [frame](TKJobReport& report) { return frame->applyToAllScenes(report.step()); };
    };
}

} // namespace sc
