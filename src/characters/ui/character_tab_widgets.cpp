// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_tab_widgets.h"

#include "characters/ui/character_controller_frame.h"
#include "characters/ui/character_direct_tab.h"
#include "timeline/timeline.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

namespace sc {

// Builds the controls that several direction tabs have in common and ties the controller pad to
// the timeline. directButton() is the base of the others: addDirectButtons() and directGauge() use
// it, and buildPadTab() joins both with a pad into a whole tab. Widgets get a Qt parent that owns
// them, so the returned structs hold plain pointers that must not be deleted. playSceneWithPad()
// sets hooks on a pad and releasePad() takes them off again.
QToolButton* directButton(QWidget* parent, const char* name, const QString& hint,
                          const QString& text, bool enabled) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setText(text);
    b->setEnabled(enabled);
    return b;
}

TDirectButtons addDirectButtons(QWidget* parent, QBoxLayout* row, const QString& removeHint) {
    TDirectButtons b;
    b.add = directButton(parent, "btAdd", QObject::tr("Add"), QStringLiteral("+"), false);
    b.preview =
        directButton(parent, "btPreview", QObject::tr("Preview"), QStringLiteral("\u25B6"), false);
    b.remove = directButton(parent, "btRemove", removeHint, QStringLiteral("\u2715"), false);
    for (QToolButton* button : {b.add, b.preview, b.remove})
        row->addWidget(button);
    return b;
}

QSlider* directGauge(QGridLayout* grid, int row, const QString& caption, QLabel*& value,
                     const char* resetName, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setToolTip(QObject::tr("Scale - Mouse Wheel"));
    value = new QLabel(parent);
    value->setMinimumWidth(24);
    QToolButton* reset =
        directButton(parent, resetName, QObject::tr("Reset"), QStringLiteral("\u21BA"));
    QObject::connect(reset, &QToolButton::clicked, slider, [slider] { slider->setValue(50); });
    // `value` refers to a variable of the caller that may be gone when the slider moves, so the
    // handler captures the label's pointer from a local copy.
    QLabel* shown = value;
    QObject::connect(slider, &QSlider::valueChanged, shown, [shown](int v) { shown->setNum(v); });
    grid->addWidget(new QLabel(caption, parent), row, 0);
    grid->addWidget(value, row, 1);
    grid->addWidget(slider, row, 2);
    grid->addWidget(reset, row, 3);
    return slider;
}

TPadTabParts buildPadTab(QWidget* tab, int speed) {
    TPadTabParts parts;
    // The tab must come without a layout, as a widget accepts only one.
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    parts.row = new QHBoxLayout;
    parts.buttons = addDirectButtons(tab, parts.row, QObject::tr("Clear"));
    layout->addLayout(parts.row);
    parts.pad = new TCharacterControllerFrame(tab);
    parts.pad->setObjectName(QStringLiteral("pController"));
    layout->addWidget(parts.pad, 0, Qt::AlignHCenter);
    parts.grid = new QGridLayout;
    layout->addLayout(parts.grid);
    parts.speed =
        directGauge(parts.grid, 0, QObject::tr("Speed"), parts.speedValue, "btResetSpeed", tab);
    // The range has to be set before the value, since a slider's default range ends at 99 and
    // would cut a speed of 100.
    parts.speed->setRange(10, 100);
    parts.speed->setValue(speed);
    // The label takes the value back from the slider, after clamping: a speed of 5 shows as 10 and
    // one of 120 as 100.
    parts.speedValue->setNum(parts.speed->value());
    return parts;
}

void playSceneWithPad(TCharacterControllerFrame& pad, TCharacterDirectContext& context) {
    // The hooks keep a reference to the context, so it must outlive them or releasePad() must run
    // first. The timeline is looked up at each call, so it may change or be null in between;
    // without one nothing is played.
    pad.onPlayScene = [&context](std::function<void()> finished) {
        if (TKTimeline* t = context.timeline) {
            t->clearSelection();
            // Calling an empty std::function throws, so the hook is tested first.
            if (t->events().onSelectionChange)
                t->events().onSelectionChange();
            t->playPreview(t->sceneLength() + 1, std::move(finished));
        }
    };
    pad.onStopScene = [&context] {
        if (TKTimeline* t = context.timeline)
            t->stopPreview();
    };
}

void releasePad(TCharacterControllerFrame& pad) {
    // The hooks go before the character, so nothing that setCharacter() sets off can still reach
    // them.
    pad.onStartRecording = nullptr;
    pad.onStopRecording = nullptr;
    pad.onPlayScene = nullptr;
    pad.onStopScene = nullptr;
    pad.setCharacter(nullptr);
}

void markNotAvailable(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QObject::tr("Not available in this version."), page);
    label->setObjectName(QStringLiteral("lbNotAvailable"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(label);
    layout->addStretch();
    page->setToolTip(label->text());
    page->setEnabled(false);
}

} // namespace sc
