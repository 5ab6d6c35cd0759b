// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/position_page.h"

#include "common/ui/popup_button.h"
#include "common/ui/progress_window.h"
#include "common/ui/value_controls.h"
#include "editor/ui/page_controls.h"
#include "model/canvas/slide_canvas.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/ui/object_pages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace sc {

namespace {

// Shows and edits the place, size, rotations and scale of one object, and aligns a selection of
// several objects from a toolbar. The page fills its controls from the object; after that, a
// change of one control writes all of them back and repaints the canvas, while a loading flag
// keeps the filling itself from being written. Left and top are shown with half of the reference
// size added, so reading and writing must shift by the same amount. Copying to other objects goes
// through one walk over the layers of the project's scenes, which marks for a new thumbnail just
// the scenes where something changed.
int roundInt(double value) {
    return int(std::nearbyint(value));
}

// Null when the object's scene is not a TKSlide, so callers test the result before they use it.
TKSlide* slideOf(const TKBase& object) {
    return dynamic_cast<TKSlide*>(&object.scene());
}

// Does nothing for an object outside a slide or a slide that has no canvas yet.
void repaintCanvasOf(const TKBase& object) {
    if (TKSlide* slide = slideOf(object))
        if (T3DLayerCanvas* canvas = slide->canvas())
            canvas->repaint();
}

// Indexed by the TKAlign value less one, like the glyphs below, so the order of both tables must
// follow that enum.
const char* const kAlignHints[6] = {"Align left edge",          "Align horizontal center",
                                    "Align right edge",         "Align to top edge",
                                    "Align to vertical center", "Align to bottom edge"};
const char* const kAlignGlyphs[6] = {"|<", "-|-", ">|", "T", "-+-", "_"};

} // namespace

TPositionFrame::TPositionFrame(TKBase& object, QWidget* parent)
    : QWidget(parent), m_object(object) {
    setObjectName(QStringLiteral("TPositionFrame"));
    auto* grid = new QGridLayout(this);
    const char* letters[4] = {"L", "T", "W", "H"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromLatin1(letters[i]));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFixedWidth(button->text().size() > 2 ? 100 : 32);
        auto* menu = new QMenu(button);
        // The enum starts at 1: button 0 is kLeft and button 3 is kHeight.
        const auto location = Location(i + 1);
        connect(menu->addAction(tr("Reset")), &QAction::triggered, this,
                [this, location] { resetLocation(location); });
        menu->addSeparator();
        connect(menu->addAction(tr("Apply to all")), &QAction::triggered, this, [this, location] {
            applyToAllInJob([&](const auto& step) { return applyToAll(location, step); });
        });
        button->setMenu(menu);
        auto* edit = new QSpinBox(this);
        // A place may be negative, a size may not. The lower limits of the two sizes are raised to
        // the object's own minimum in load().
        edit->setRange(i < 2 ? -3000 : 0, 3000);
        m_edits[i] = edit;
        // Two pairs to a row: L and T fill row 0, W and H row 1, with buttons in columns 0 and 2
        // and each edit to the right of its button.
        grid->addWidget(button, i / 2, (i % 2) * 2);
        grid->addWidget(edit, i / 2, (i % 2) * 2 + 1);
        // A spin box also sends this signal when code sets its value, so without the flag load()
        // would write half-filled controls back to the object.
        connect(edit, &QSpinBox::valueChanged, this, [this] {
            if (!m_loading)
                write();
        });
    }
    // Degrees for the rotations and percent for the scale; load() and write() convert to the
    // object's own units.
    const struct {
        Value value;
        const char* hint;
        int min, max;
    } rows[] = {{kRotationX, "Rotation X", -90, 90},
                {kRotationY, "Rotation Y", -90, 90},
                {kRotationZ, "Rotation Z", -180, 180},
                {kScale, "Scale", 10, 300}};
    // Rows 0 and 1 are taken by the four edits.
    int row = 2;
    for (const auto& r : rows) {
        auto* button = new QToolButton(this);
        button->setText(tr(r.hint));
        button->setToolTip(tr(r.hint));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFixedWidth(button->text().size() > 2 ? 100 : 32);
        auto* menu = new QMenu(button);
        connect(menu->addAction(tr("Reset")), &QAction::triggered, this,
                [this, v = r.value] { resetValue(v); });
        menu->addSeparator();
        connect(menu->addAction(tr("Apply to all")), &QAction::triggered, this,
                [this, v = r.value] {
                    applyToAllInJob([&](const auto& step) { return applyToAll(v, step); });
                });
        button->setMenu(menu);
        TGaugePick* gauge = pageGauge(QString(), r.min, r.max, this);
        m_gauges[r.value - 1] = gauge;
        // The handler has to move the gauge itself, because setGauge() emits this signal without
        // setting a position. The captions and write() then read the new value from the gauge.
        connect(gauge, &TGaugePick::positionChange, this, [this, gauge](int& position) {
            gauge->setPosition(position);
            showCaptions();
            if (!m_loading)
                write();
        });
        auto* label = new QLabel(this);
        label->setMinimumWidth(44);
        m_captions[r.value - 1] = label;
        auto* resetOne = new QToolButton(this);
        resetOne->setText(QStringLiteral("0"));
        resetOne->setToolTip(tr("Reset"));
        connect(resetOne, &QToolButton::clicked, this, [this, v = r.value] { resetValue(v); });
        grid->addWidget(button, row, 0);
        grid->addWidget(gauge, row, 1, 1, 2);
        grid->addWidget(label, row, 3);
        grid->addWidget(resetOne, row, 4);
        ++row;
    }
    auto* aligns = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromLatin1(kAlignGlyphs[i]));
        button->setToolTip(tr(kAlignHints[i]));
        connect(button, &QToolButton::clicked, this, [this, i] { align(TKAlign(i + 1)); });
        aligns->addWidget(button);
    }
    auto* resetAllButton = new QToolButton(this);
    resetAllButton->setObjectName(QStringLiteral("btReset"));
    resetAllButton->setText(tr("Reset"));
    connect(resetAllButton, &QToolButton::clicked, this, &TPositionFrame::resetAll);
    aligns->addWidget(resetAllButton);
    grid->addLayout(aligns, row, 0, 1, 5);
    // Needs every edit, gauge and caption in place, since it sets them all.
    load();
    // Kept after load(), so resetLocation() returns to what the edits showed on opening, already
    // rounded to whole numbers.
    for (int i = 0; i < 4; ++i)
        m_opened[i] = m_edits[i]->value();
    // Hidden edits still hold the object's size, which write() goes on reading.
    if (!m_object.resizable())
        for (Location l : {kWidth, kHeight})
            edit(l)->setVisible(false);
    adjustSize();
}

void TPositionFrame::load() {
    m_loading = true;
    int w = 0;
    int h = 0;
    referenceSize(m_object, w, h);
    const TFloatRect& b = m_object.bounds();
    // The minimums come before the values, because a spin box cuts a value to the range it has at
    // that moment.
    edit(kWidth)->setMinimum(m_object.minWidth());
    edit(kHeight)->setMinimum(m_object.minHeight());
    edit(kWidth)->setValue(roundInt(b.width()));
    edit(kHeight)->setValue(roundInt(b.height()));
    // Half the reference size is added and write() takes it off again: in an area 800 wide, a left
    // of -400 shows as 0 and a left of 100 as 500.
    edit(kLeft)->setValue(roundInt(b.left + w / 2.0));
    edit(kTop)->setValue(roundInt(b.top + h / 2.0));
    // The same test guards the tilt in write(), so a disabled gauge never changes these two angles
    // there.
    const bool tilt = m_object.canTilt() && !m_object.attached();
    gauge(kRotationX)->setGaugeEnabled(tilt);
    gauge(kRotationY)->setGaugeEnabled(tilt);
    gauge(kRotationZ)->setGaugeEnabled(m_object.rotatable());
    gauge(kScale)->setGaugeEnabled(m_object.wheelScalable());
    gauge(kRotationX)->setPosition(m_object.rotationX());
    gauge(kRotationY)->setPosition(m_object.rotationY());
    const int z = m_object.rotationZ();
    // Angles above 180 turn negative to fit the gauge's range: 180 stays, 181 becomes -179 and 350
    // becomes -10.
    gauge(kRotationZ)->setPosition(z < 181 ? z : z - 360);
    gauge(kScale)->setPosition(roundInt(m_object.scale() * 100.0));
    showCaptions();
    m_loading = false;
}

// Reads the gauges, not the object, so their positions must be set first.
void TPositionFrame::showCaptions() {
    const QString degree = QString(QChar(0x00B0));
    for (Value v : {kRotationX, kRotationY, kRotationZ})
        caption(v)->setText(QString::number(gauge(v)->position()) + degree);
    caption(kScale)->setText(QString::number(gauge(kScale)->position()) + "%");
}

// Writes every control, not just the one that changed. As the controls hold whole numbers, a left
// of 10.4 in an area 800 wide becomes 10 even when another value was edited.
void TPositionFrame::write() {
    int refW = 0;
    int refH = 0;
    referenceSize(m_object, refW, refH);
    // The minimum is asked of the object again, since the spin box knows it only from the last
    // load().
    const int w = std::max(edit(kWidth)->value(), int(m_object.minWidth()));
    const int h = std::max(edit(kHeight)->value(), int(m_object.minHeight()));
    const int left = roundInt(edit(kLeft)->value() - refW / 2.0);
    const int top = roundInt(edit(kTop)->value() - refH / 2.0);
    // The edits give a place and a size while the rectangle wants edges: left 100 and width 50
    // make a right edge of 150.
    m_object.setBounds(TFloatRect{float(left), float(top), float(left + w), float(top + h)});
    if (m_object.canTilt() && !m_object.attached()) {
        m_object.setRotationX(gauge(kRotationX)->position());
        m_object.setRotationY(gauge(kRotationY)->position());
    }
    if (m_object.rotatable())
        m_object.setRotationZ(gauge(kRotationZ)->position());
    m_object.setScale(float(gauge(kScale)->position()) / 100.0f);
    // Runs after the object has its new values and before the repaint, so the canvas is painted
    // with both.
    if (TKSlide* slide = slideOf(m_object))
        slideCanvas(*slide).applyBlursToBackground(true);
    repaintCanvasOf(m_object);
    m_changed = true;
}

// Takes the same path as a drag of the gauge: the connected handler sets the position, refreshes
// the captions and writes the object.
void TPositionFrame::setGauge(Value value, int position) {
    int p = position;
    emit gauge(value)->positionChange(p);
}

void TPositionFrame::resetValue(Value value) {
    setGauge(value, value == kScale ? 100 : 0);
}

// The changed value reaches the object through the edit's own signal. If the edit already shows
// the opening value, no signal comes and nothing is written.
void TPositionFrame::resetLocation(Location location) {
    edit(location)->setValue(m_opened[location - 1]);
}

// Rotations whose gauge is disabled keep their angle. Each reset runs a full write() of its own.
void TPositionFrame::resetAll() {
    for (Value v : {kRotationX, kRotationY, kRotationZ})
        if (gauge(v)->gaugeEnabled())
            resetValue(v);
    resetValue(kScale);
}

// Changes the bounds directly rather than through the edits, using the same reference size as they
// do.
void TPositionFrame::align(TKAlign how) {
    int w = 0;
    int h = 0;
    referenceSize(m_object, w, h);
    m_object.setBounds(alignInArea(m_object.bounds(), w, h, how));
    repaintCanvasOf(m_object);
    m_changed = true;
    // The edits follow, so the next edit does not write the old place back.
    load();
}

// Calls copy for every other object of the same kind, those in the object's own scene included.
// copy returns whether it changed the object, and a true marks that scene's thumbnail for renewal.
// Without a project there is nothing to visit and the run counts as finished.
template <class Copy> bool TPositionFrame::forSameKind(const TKApplyProgress& progress, Copy copy) {
    TKSlide* own = slideOf(m_object);
    auto* project = own ? dynamic_cast<TKProject*>(&own->owner()) : nullptr;
    if (!project)
        return true;
    const int count = project->slides().count();
    for (int i = 0; i < count; ++i) {
        TKSlide& slide = *project->slides().getItem(i);
        for (int j = 0; j < slide.layers().count(); ++j) {
            TKBase& o = *slide.layers().getItem(j);
            if (&o == &m_object || o.kind() != m_object.kind())
                continue;
            if (copy(o))
                slide.setThumbnailDirty(true);
        }
        // Reported after each scene, so four scenes give 25, 50, 75 and 100. A stop keeps what was
        // already copied. An empty progress function is allowed and skipped.
        if (progress && !progress((i + 1) * 100 / count))
            return false;
    }
    return true;
}

void TPositionFrame::applyToAllInJob(const TKApplyToAllWork& work) {
    TKSlide* own = slideOf(m_object);
    runApplyToAll(tr("Apply to all objects"),
                  own ? dynamic_cast<TKProject*>(&own->owner()) : nullptr, work);
    // Objects of the same kind in the shown scene may have changed too, so the canvas is painted
    // again after the job.
    repaintCanvasOf(m_object);
}

// An object that already has the value is left alone and returns false, which spares its scene a
// new thumbnail.
bool TPositionFrame::applyToAll(Value value, const TKApplyProgress& progress) {
    return forSameKind(progress, [&](TKBase& o) {
        switch (value) {
        case kRotationX:
            if (o.rotationX() == m_object.rotationX())
                return false;
            o.setRotationX(m_object.rotationX());
            return true;
        case kRotationY:
            if (o.rotationY() == m_object.rotationY())
                return false;
            o.setRotationY(m_object.rotationY());
            return true;
        case kRotationZ:
            if (o.rotationZ() == m_object.rotationZ())
                return false;
            o.setRotationZ(m_object.rotationZ());
            return true;
        case kScale:
            if (o.scale() == m_object.scale())
                return false;
            o.setScale(m_object.scale());
            return true;
        }
        return false;
    });
}

bool TPositionFrame::applyToAll(Location location, const TKApplyProgress& progress) {
    const TFloatRect source = m_object.bounds();
    return forSameKind(progress, [&](TKBase& o) {
        // Left and top move the rectangle at its old size. Width and height keep the left or top
        // edge and move the opposite one, never below the target's own minimum: a source 30 wide
        // gives 40 to an object whose minimum is 40.
        TFloatRect r = o.bounds();
        switch (location) {
        case kLeft:
            r = r.moved(source.left - r.left, 0);
            break;
        case kTop:
            r = r.moved(0, source.top - r.top);
            break;
        case kWidth:
            r.right = r.left + std::max(source.width(), float(o.minWidth()));
            break;
        case kHeight:
            r.bottom = r.top + std::max(source.height(), float(o.minHeight()));
            break;
        }
        // Compared in whole pixels, so going from 10.2 to 10.4 is no change for the thumbnail,
        // although the exact bounds are still set. The test must precede setBounds(), after which
        // both sides would be the new rectangle.
        const bool changed = roundInt(r.left) != roundInt(o.bounds().left) ||
                             roundInt(r.top) != roundInt(o.bounds().top) ||
                             roundInt(r.right) != roundInt(o.bounds().right) ||
                             roundInt(r.bottom) != roundInt(o.bounds().bottom);
        o.setBounds(r);
        return changed;
    });
}

// ---- Alignment toolbar ---------------------------------------------------------------------

TSelectForm::TSelectForm(TKSlide& slide, QWidget* parent) : QWidget(parent), m_slide(slide) {
    setObjectName(QStringLiteral("TSelectForm"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    m_toScene = new QToolButton(this);
    m_toScene->setObjectName(QStringLiteral("btAlignToFrame"));
    m_toScene->setText(tr("Align to scene"));
    m_toScene->setToolTip(tr("Align to scene"));
    m_toScene->setCheckable(true);
    m_toScene->setChecked(true);
    row->addWidget(m_toScene);
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("ToolBtn%1").arg(i + 1));
        button->setText(QString::fromLatin1(kAlignGlyphs[i]));
        button->setToolTip(tr(kAlignHints[i]));
        // The toggle is read at the click, so it applies to the next alignment without being
        // stored. The project is marked modified only if alignSelection() reports a change.
        connect(button, &QToolButton::clicked, this, [this, i] {
            if (alignSelection(m_slide, TKAlign(i + 1), m_toScene->isChecked()))
                m_slide.owner().projectModified();
        });
        m_buttons[i] = button;
        row->addWidget(button);
    }
    row->addStretch(1);
}

void installPositionPage() {
    TObjectPage& page = objectPositionPage();
    page.create = [](TPopupWindow& popup, TKBase& object) -> QWidget* {
        auto* frame = new TPositionFrame(object, &popup);
        popup.hostPage(frame);
        return frame;
    };
    // The widget must be one that create made, as the cast is unchecked. The changed flag is read
    // first because the frame is gone after the delete.
    page.close = [](QWidget* widget) {
        auto* frame = static_cast<TPositionFrame*>(widget);
        const bool changed = frame->changed();
        delete frame;
        return changed;
    };
}

} // namespace sc
