// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/cursor_pages.h"

#include "editor/ui/page_controls.h"

#include "common/colour_utils.h"
#include "common/common_unit.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/popup_button.h"
#include "common/ui/progress_window.h"
#include "common/ui/value_controls.h"
#include "editor/ui/pointer_picker.h"
#include "model/canvas/slide_canvas.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/slide.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// The width follows the translated caption, 10 pixels a character but never under 60, so "Path"
// gives 60 and "Highlight" gives 90. A longer translation widens the button instead of being cut.
TPopupForm* popupButton(const QString& hint, const QString& caption, QWidget* parent) {
    auto* popup = new TPopupForm(parent);
    popup->setToolTip(hint);
    popup->setCaption(caption);
    popup->setFixedSize(std::max(60, 10 * int(caption.size())), 24);
    return popup;
}

} // namespace

// ---- Path --------------------------------------------------------------------------------------

TCPFrame::TCPFrame(TKCursorGroup& group, QWidget* parent) : QWidget(parent), m_group(group) {
    // The page holds a reference to the group, so the group has to outlive it. A click writes the
    // path type into that group at once, while the "apply to all" box is merely read by
    // TKCursorsFrame when the popup closes.
    setObjectName(QStringLiteral("TCPFrame"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* buttons = new QButtonGroup(this);
    // The order matters: the index of a caption is the path type number stored in the group, so 0
    // is "Straight" and 3 is "Custom". Reordering the captions would change what existing groups
    // show.
    const char* captions[4] = {"Straight", "Curve - Concav", "Curve - Convex", "Custom"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setText(tr(captions[i]));
        m_buttons[i]->setCheckable(true);
        m_buttons[i]->setChecked(group.pathType() == i);
        // A QButtonGroup is exclusive by default, which is what unchecks the former choice when
        // another button is clicked.
        buttons->addButton(m_buttons[i], i);
        connect(m_buttons[i], &QToolButton::clicked, this,
                [this, i] { m_group.setPathType(uint8_t(i)); });
        row->addWidget(m_buttons[i]);
    }
    layout->addLayout(row);
    m_applyAll = pageCheckbox(tr("Apply to all mouse pointers"), this);
    layout->addWidget(m_applyAll);
    adjustSize();
}

// ---- Scale -------------------------------------------------------------------------------------

TCursorSizeFrame::TCursorSizeFrame(TKPoint* point, QWidget* parent)
    : QWidget(parent), m_point(point) {
    setObjectName(QStringLiteral("TCursorSizeFrame"));
    auto* layout = new QVBoxLayout(this);
    // The gauge counts in tenths, so its range of 3 to 30 stands for scales from 0.3 to 3.0.
    m_size = pageGauge(tr("Scale :") + " ", 3, 30, this);
    m_size->setScale(0.1f);
    // Rounding rather than truncating keeps a float product just under a whole number from losing
    // a tenth; a scale of 1.5 gives position 15. The position is set before the signal is
    // connected, so filling the gauge writes nothing back to the point.
    if (point)
        m_size->setPosition(int(std::nearbyint(point->scale() * 10.0f)));
    connect(m_size, &TGaugePick::positionChange, this,
            [this](int& position) { setSize(position); });
    layout->addWidget(m_size);
    auto* row = new QHBoxLayout;
    const struct {
        const char* caption;
        int tenths;
    } sizes[] = {{"Original Size", 10}, {"Double Size", 20}};
    for (const auto& s : sizes) {
        auto* button = new QToolButton(this);
        button->setText(tr(s.caption));
        // The tenths are captured by value because the table is local to the constructor and gone
        // by the time a button is clicked.
        connect(button, &QToolButton::clicked, this, [this, t = s.tenths] { setSize(t); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    m_applyAll = pageCheckbox(tr("Apply to all cursors"), this);
    layout->addWidget(m_applyAll);
    adjustSize();
}

// Shared by the gauge and the two preset buttons. The scale is computed from the position the
// gauge holds afterwards, so the point and the display agree: 20 tenths becomes 2.0. Without a
// point just the gauge moves.
void TCursorSizeFrame::setSize(int tenths) {
    m_size->setPosition(tenths);
    if (m_point)
        applyScaleFrom(*m_point, float(m_size->position()) * 0.1f);
}

// ---- Highlight
// -----------------------------------------------------------------------------------

TCursorHighlightFrame::TCursorHighlightFrame(TKPoint* point, QWidget* parent)
    : QWidget(parent), m_point(point) {
    setObjectName(QStringLiteral("TCursorHighlightFrame"));
    auto* layout = new QVBoxLayout(this);
    m_enable = pageCheckbox(tr("Highlight"), this);
    m_colour = new TColorBtn(this);
    m_colour->setToolTip(tr("Fill Color"));
    // This colour stays when there is no point to load from; otherwise the point's own colour
    // replaces it below.
    m_colour->setSelectedColor(TColor(0x00FFFF));
    m_radius = pageGauge(tr("Radius") + " ", 20, 120, this);
    m_opacity = pageGauge(tr("Opacity") + " ", 0, 100, this);
    m_opacity->setSuffix(QStringLiteral("%"));
    m_applyAll = pageCheckbox(tr("Apply to all cursors"), this);
    for (QWidget* w : {static_cast<QWidget*>(m_enable), static_cast<QWidget*>(m_colour),
                       static_cast<QWidget*>(m_radius), static_cast<QWidget*>(m_opacity),
                       static_cast<QWidget*>(m_applyAll)})
        layout->addWidget(w);
    // While this flag is set apply() does nothing, so filling the controls one by one can't write
    // a half-loaded mixture back to the point.
    m_loading = true;
    if (point) {
        m_enable->setChecked(point->highlight());
        m_colour->setSelectedColor(point->highlightColor());
        m_radius->setPosition(point->highlightRadius());
        // The stored 0 to 255 alpha becomes a percentage by integer division: 255 gives 100 and
        // 128 gives 50. Going back, 50 gives 127, so small differences can appear once a control
        // is changed, while merely opening the page leaves the point's alpha as it was.
        m_opacity->setPosition(point->highlightAlpha() * 100 / 255);
    }
    m_loading = false;
    connect(m_enable, &TKCheckbox::clicked, this, &TCursorHighlightFrame::apply);
    connect(m_colour, &TColorBtn::colorSelected, this, &TCursorHighlightFrame::apply);
    for (TGaugePick* g : {m_radius, m_opacity})
        connect(g, &TGaugePick::positionChange, this, [this, g](int& position) {
            // The reported position is put into the gauge first because apply() takes its values
            // from the gauges, not from the signal's argument.
            g->setPosition(position);
            apply();
        });
    adjustSize();
}

// Builds the value from the controls, not from the point. Both apply() and the closing handler in
// TKCursorsFrame use it, so the current point and an "apply to all" run get the same settings.
// Opacity is turned back from percent to the 0 to 255 range.
TKHighlight TCursorHighlightFrame::highlight() const {
    return TKHighlight{m_enable->checked(), m_colour->selectedColor(), m_radius->position(),
                       m_opacity->position() * 255 / 100};
}

// Any change writes the whole highlight, not just the control that was touched. A page opened
// without a point stays usable but changes nothing.
void TCursorHighlightFrame::apply() {
    if (!m_loading && m_point)
        applyHighlightFrom(*m_point, highlight());
}

// ---- Click effect
// --------------------------------------------------------------------------------

TClickEffectFrame::TClickEffectFrame(TKCursorGroup& group, QWidget* parent)
    : QWidget(parent), m_group(group) {
    setObjectName(QStringLiteral("TClickEffectFrame"));
    auto* layout = new QVBoxLayout(this);
    m_colour = new TColorBtn(this);
    m_colour->setToolTip(tr("Color"));
    m_size = pageGauge(tr("Size") + " ", 0, 100, this);
    m_mute = pageCheckbox(tr("Mute"), this);
    m_applyAll = pageCheckbox(tr("Apply to all cursors"), this);
    for (QWidget* w : {static_cast<QWidget*>(m_colour), static_cast<QWidget*>(m_size),
                       static_cast<QWidget*>(m_mute), static_cast<QWidget*>(m_applyAll)})
        layout->addWidget(w);
    // The group's values are loaded under the same kind of guard as on the highlight page, so
    // apply() can't overwrite settings that have not been read yet.
    m_loading = true;
    m_colour->setSelectedColor(group.clickColor());
    m_size->setPosition(group.clickSize());
    m_mute->setChecked(group.clickMute());
    m_loading = false;
    connect(m_colour, &TColorBtn::colorSelected, this, &TClickEffectFrame::apply);
    connect(m_mute, &TKCheckbox::clicked, this, &TClickEffectFrame::apply);
    connect(m_size, &TGaugePick::positionChange, this, [this](int& position) {
        m_size->setPosition(position);
        apply();
    });
    adjustSize();
}

// Writes colour, size and mute straight into the group as the user works. Marking the project
// modified and repainting are left to closePage(), which runs when the popup is deactivated.
void TClickEffectFrame::apply() {
    if (m_loading)
        return;
    m_group.setClickColor(m_colour->selectedColor());
    m_group.setClickSize(m_size->position());
    m_group.setClickMute(m_mute->checked());
}

// ---- The cursor frame
// ----------------------------------------------------------------------------

TKCursorsFrame::TKCursorsFrame(TKSlide& slide, std::function<int()> playhead,
                               std::function<void(int)> setPlayhead, QWidget* parent)
    : QWidget(parent), m_slide(slide), m_playhead(std::move(playhead)),
      m_setPlayhead(std::move(setPlayhead)) {
    // Both playhead callbacks may be empty; prepareCursorPopup() checks them before use. The
    // controls are created and filled first and connected last, so showing the group's present
    // state neither marks the project modified nor emits cursorChanged().
    setObjectName(QStringLiteral("TKCursorsFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setToolTip(tr("Set cursor name"));
    m_name->setFixedWidth(140);
    row->addWidget(m_name);
    m_pointer = popupButton(tr("Pointer"), tr("Pointer"), this);
    m_path = popupButton(tr("Path"), tr("Path"), this);
    m_size = popupButton(tr("Scale"), tr("Scale"), this);
    m_highlight = popupButton(tr("Highlight"), tr("Highlight"), this);
    for (TPopupForm* p : {m_pointer, m_path, m_size, m_highlight})
        row->addWidget(p);
    m_click = new QToolButton(this);
    m_click->setText(tr("Click"));
    m_click->setToolTip(tr("Add click effect"));
    m_doubleClick = new QToolButton(this);
    m_doubleClick->setText(tr("Double-click"));
    m_doubleClick->setToolTip(tr("Add double-click effect"));
    for (QToolButton* b : {m_click, m_doubleClick}) {
        b->setCheckable(true);
        row->addWidget(b);
    }
    m_effect = popupButton(tr("Set effect properties"), tr("Effect"), this);
    row->addWidget(m_effect);
    m_align = new QWidget(this);
    m_align->setObjectName(QStringLiteral("pAlign"));
    auto* alignRow = new QHBoxLayout(m_align);
    alignRow->setContentsMargins(0, 0, 0, 0);
    auto alignButton = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(m_align);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        alignRow->addWidget(b);
        return b;
    };
    m_alignPrevious = alignButton("btAlignPrev", tr("|<"), tr("Align to previous cursor "));
    m_alignNext = alignButton("btAlignNext", tr(">|"), tr("Align to next cursor "));
    connect(m_alignPrevious, &QToolButton::clicked, this, [this] { align(true); });
    connect(m_alignNext, &QToolButton::clicked, this, [this] { align(false); });
    row->addWidget(m_align);
    row->addStretch(1);
    showAlignButtons();

    // Click kind 1 is shown as a click and 4 as a double-click. Any other kind leaves both buttons
    // unchecked and the effect popup disabled, and it stays in the group until one of the two
    // buttons is clicked.
    if (TKCursorGroup* g = group()) {
        m_name->setText(QString::fromStdString(g->name()));
        m_click->setChecked(g->clickKind() == 1);
        m_doubleClick->setChecked(g->clickKind() == 4);
    }
    m_effect->setButtonEnabled(m_click->isChecked() || m_doubleClick->isChecked());

    // Runs on each edit of the text. The group gets the trimmed name while the field keeps what
    // was typed, so " Hand " is stored as "Hand" and a field of blanks stores an empty name.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (TKCursorGroup* g = group()) {
            g->setName(text.trimmed().toStdString());
            m_slide.owner().projectModified();
            emit cursorChanged();
        }
    });
    // The two buttons exclude each other by hand instead of through an exclusive button group, so
    // that both can be off, meaning no click effect. Calling setChecked() does not emit clicked(),
    // so the other button's handler is not triggered.
    connect(m_click, &QToolButton::clicked, this, [this] {
        if (m_click->isChecked())
            m_doubleClick->setChecked(false);
        onClickButtons();
    });
    connect(m_doubleClick, &QToolButton::clicked, this, [this] {
        if (m_doubleClick->isChecked())
            m_click->setChecked(false);
        onClickButtons();
    });
    connect(m_pointer, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        // The preparation has to come before the page is built, because it may move the playhead
        // to another frame.
        prepareCursorPopup();
        openPage(popup, new TCSFrame(m_slide, m_slide.context().folders().cursorsFolder, popup));
    });
    connect(m_pointer, &TPopupForm::formPopupDeactivate, this, [this] {
        // The page must be asked before closePage() deletes it. The cast gives null when no page
        // of this kind is open, and then just the closing steps run.
        if (auto* page = qobject_cast<TCSFrame*>(m_page.data()))
            page->applyIfChecked();
        closePage(false);
    });
    connect(m_path, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        prepareCursorPopup();
        if (TKCursorGroup* g = group())
            openPage(popup, new TCPFrame(*g, popup));
    });
    connect(m_path, &TPopupForm::formPopupDeactivate, this, [this] {
        auto* page = qobject_cast<TCPFrame*>(m_page.data());
        // The slide's owner need not be a TKProject; if it isn't, "apply to all" is skipped and
        // the popup closes normally.
        auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
        if (page && project && page->applyToAllBox()->checked() && group()) {
            const uint8_t type = group()->pathType();
            runApplyToAll(tr("Apply to all mouse pointers"), project, [&](const auto& step) {
                return applyPathTypeToAll(*project, type, step);
            });
        }
        closePage(false);
    });
    connect(m_size, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        prepareCursorPopup();
        // The current point is looked up after prepareCursorPopup(), which may have changed which
        // point is current. It can still be null, and the page accepts that.
        openPage(popup, new TCursorSizeFrame(m_slide.cursors().currentPoint(), popup));
    });
    connect(m_size, &TPopupForm::formPopupDeactivate, this, [this] {
        auto* page = qobject_cast<TCursorSizeFrame*>(m_page.data());
        auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
        if (page && project && page->point() && page->applyToAllBox()->checked()) {
            // Taken from the point, which setSize() has kept up to date while the page was open,
            // and copied before the run touches other points.
            const float scale = page->point()->scale();
            runApplyToAll(tr("Apply to all cursors"), project,
                          [&](const auto& step) { return applyScaleToAll(*project, scale, step); });
        }
        closePage(false);
    });
    connect(m_highlight, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        prepareCursorPopup();
        openPage(popup, new TCursorHighlightFrame(m_slide.cursors().currentPoint(), popup));
    });
    connect(m_highlight, &TPopupForm::formPopupDeactivate, this, [this] {
        auto* page = qobject_cast<TCursorHighlightFrame*>(m_page.data());
        auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
        if (page && project && page->point() && page->applyToAllBox()->checked()) {
            // Read from the page's controls while the page still exists; closePage() below deletes
            // it.
            const TKHighlight h = page->highlight();
            runApplyToAll(tr("Apply to all cursors"), project,
                          [&](const auto& step) { return applyHighlightToAll(*project, h, step); });
        }
        closePage(false);
    });
    connect(m_effect, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        // Without a selected group there is nothing to refer to, so no page is opened; the closing
        // handler copes with a missing page.
        if (TKCursorGroup* g = group())
            openPage(popup, new TClickEffectFrame(*g, popup));
    });
    connect(m_effect, &TPopupForm::formPopupDeactivate, this, [this] {
        auto* page = qobject_cast<TClickEffectFrame*>(m_page.data());
        auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
        if (page && project && group() && page->applyToAllBox()->checked()) {
            // The group itself serves as the source, since the page has already written its
            // colour, size and mute into it.
            TKCursorGroup& g = *group();
            runApplyToAll(tr("Apply to all cursors"), project, [&](const auto& step) {
                return applyClickEffectToAll(*project, g, step);
            });
        }
        // Passing true skips the cursor update on the canvas; the cache is still dropped, the
        // canvas repainted and the project marked modified.
        closePage(true);
    });
}

// Looks the group up anew on each call, so a changed selection is followed without keeping a
// pointer that could go stale. The result can be null, and callers test it.
TKCursorGroup* TKCursorsFrame::group() const {
    return m_slide.cursors().getGroup(m_slide.cursors().selectedGroup());
}

// Makes sure the popup works on a point of the selected group. If the playhead is at frame 40 but
// the group's first point is at 120, the playhead and the current frame both move to 120. If the
// current point already belongs to the group and currentMoving() holds, the playhead stays put.
// With no group or no points nothing happens.
void TKCursorsFrame::prepareCursorPopup() {
    TKCursors& cursors = m_slide.cursors();
    TKCursorGroup* g = group();
    if (!g || !g->firstPoint())
        return;
    cursors.setCurrentFrame(m_playhead ? m_playhead() : 0);
    TKPoint* current = cursors.currentPoint();
    if (current && current->group() == g && cursors.currentMoving())
        return;
    const int frame = g->firstPoint()->getFrame();
    if (m_setPlayhead)
        m_setPlayhead(frame);
    // The cache is dropped before the frame is set again, so the current point is worked out
    // afresh. The frame is set here explicitly because there may be no playhead callback to do it.
    cursors.invalidateCache();
    cursors.setCurrentFrame(frame);
}

// Takes over the page from the caller. Without a popup the page was built with no parent, so
// nothing else would free it and it is deleted here. Otherwise it is remembered for the closing
// handler, which finds out its type by a cast.
void TKCursorsFrame::openPage(TPopupWindow* popup, QWidget* page) {
    if (!popup) {
        delete page;
        return;
    }
    popup->hostPage(page);
    m_page = page;
}

// The common ending for popups and for align(), so it must also work with no page open; deleting
// null is harmless. The cached cursor state goes before the redraw, otherwise the canvas could
// show the old values. The project is marked modified on each call, whether or not a setting was
// changed.
void TKCursorsFrame::closePage(bool timelineOnly) {
    delete m_page.data();
    m_page = nullptr;
    m_slide.cursors().invalidateCache();
    if (!timelineOnly)
        slideCanvas(m_slide).updateCursorOnCanvas();
    if (T3DLayerCanvas* canvas = m_slide.canvas())
        canvas->repaint();
    m_slide.owner().projectModified();
    emit cursorChanged();
}

void TKCursorsFrame::showAlignButtons() {
    auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
    const TKAlignChoices choices =
        project ? motionAlignChoices(*project, m_slide) : TKAlignChoices();
    m_alignPrevious->setVisible(choices.previous);
    m_alignNext->setVisible(choices.next);
    // The container is hidden as well when neither direction is offered, so the row keeps no empty
    // space for it.
    m_align->setVisible(choices.previous || choices.next);
}

// Reuses closePage() for its refresh after the motion has changed. If there is no project or the
// alignment reports false, nothing is redrawn and the project is not marked modified.
void TKCursorsFrame::align(bool previous) {
    auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
    if (project && alignMotionToNeighbour(*project, m_slide, previous))
        closePage(false);
}

// Expects the caller to have unchecked the opposite button already, since a checked click button
// wins over double-click. The group gets 1 for click, 4 for double-click and 0 when both are off,
// and in that last case the effect popup is disabled too.
void TKCursorsFrame::onClickButtons() {
    if (TKCursorGroup* g = group())
        g->setClickKind(m_click->isChecked() ? 1 : m_doubleClick->isChecked() ? 4 : 0);
    m_effect->setButtonEnabled(m_click->isChecked() || m_doubleClick->isChecked());
    m_slide.owner().projectModified();
    emit cursorChanged();
}

} // namespace sc
