// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_editor_popups.h"

#include "common/ui/value_controls.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace sc {

namespace {

// Builds the pages shown inside the audio editor's popups: volume, silence and options. The
// constructors create and lay out the controls, and the getters read those controls directly, so
// the choice is not stored a second time. On the volume and silence pages both buttons end in
// closeRequested; the Apply path sets m_applied before it emits, which is how a listener tells the
// two apart. The options page has no buttons: its check box is read back, and an empty panel waits
// for another page.
QToolButton* closeButton(QWidget* parent, const QString& hint, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(hint);
    button->setToolTip(hint);
    return button;
}

} // namespace

TVolumeFrame::TVolumeFrame(QWidget* parent) : QWidget(parent) {
    m_adjust = new QRadioButton(tr("Adjust volume"), this);
    m_adjust->setObjectName(QStringLiteral("rbAdjust"));
    m_adjust->setChecked(true);
    m_normalize = new QRadioButton(tr("Normalize ( select best volume )"), this);
    m_normalize->setObjectName(QStringLiteral("rbNormalize"));
    m_percent = new TGaugePick(this);
    m_percent->setObjectName(QStringLiteral("gpPercent"));
    m_percent->setPrefix(tr("Percent"));
    m_percent->setSuffix(QStringLiteral("%"));
    // The gauge runs from 10 to 500 and opens at 100, so percent() gives 100 until the user moves
    // it.
    m_percent->setMin(10);
    m_percent->setMax(500);
    m_percent->setPosition(100);
    m_percent->setMinimumHeight(34);
    auto* cancel = closeButton(this, tr("Cancel"), "ToolBtn1");
    m_apply = closeButton(this, tr("Apply"), "ToolBtn2");
    // Radio buttons with the same parent exclude each other, so choosing Normalize unchecks this
    // one and greys the gauge; choosing Adjust again brings it back.
    connect(m_adjust, &QRadioButton::toggled, this,
            [this](bool on) { m_percent->setGaugeEnabled(on); });
    connect(cancel, &QToolButton::clicked, this, &TVolumeFrame::closeRequested);
    connect(m_apply, &QToolButton::clicked, this, [this] {
        // Set before the signal: a directly connected slot runs inside the emit and would
        // otherwise still read applied() as false.
        m_applied = true;
        emit closeRequested();
    });
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_adjust);
    column->addWidget(m_percent);
    column->addWidget(m_normalize);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
}

bool TVolumeFrame::normalize() const {
    return m_normalize->isChecked();
}

// Gives the gauge's position even while Normalize is chosen, so ask normalize() first.
int TVolumeFrame::percent() const {
    return m_percent->position();
}

TSilenceFrame::TSilenceFrame(bool hasSelection, QWidget* parent) : QWidget(parent) {
    m_insert = new QRadioButton(tr("Insert silence"), this);
    m_insert->setObjectName(QStringLiteral("rbInsert"));
    m_insert->setChecked(true);
    m_null = new QRadioButton(tr("Null signal"), this);
    m_null->setObjectName(QStringLiteral("rbOverwrite"));
    // With no selection this button cannot be clicked, so Insert, checked above, stays the choice.
    m_null->setEnabled(hasSelection);
    m_seconds = new QDoubleSpinBox(this);
    m_seconds->setObjectName(QStringLiteral("edTime"));
    m_seconds->setDecimals(3);
    // Typing past the limit is allowed; Apply holds it at 30 seconds.
    m_seconds->setRange(0, 1e6);
    m_seconds->setValue(1);
    // The filter sees Enter before the spin box does, which lets it stand for Apply.
    m_seconds->installEventFilter(this);
    auto* ok = closeButton(this, tr("Apply"), "btOK");
    auto* cancel = closeButton(this, tr("Cancel"), "btCancel");
    connect(m_insert, &QRadioButton::toggled, m_seconds, &QWidget::setEnabled);
    connect(ok, &QToolButton::clicked, this, &TSilenceFrame::apply);
    connect(cancel, &QToolButton::clicked, this, &TSilenceFrame::closeRequested);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_insert);
    auto* time = new QHBoxLayout;
    time->addWidget(new QLabel(tr("Seconds :"), this));
    time->addWidget(m_seconds);
    column->addLayout(time);
    column->addWidget(m_null);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

bool TSilenceFrame::nullSignal() const {
    return m_null->isChecked();
}

double TSilenceFrame::seconds() const {
    if (m_seconds->cleanText().trimmed().isEmpty())
        return 0;
    // The box accepts up to 1e6, so the limit is repeated for a reader that asks before apply()
    // has rewritten the box: 45 gives 30, 2.5 gives 2.5.
    return std::min(m_seconds->value(), 30.0);
}

void TSilenceFrame::apply() {
    // Turns text still being typed into the value, so the limit below tests what the user sees; a
    // typed 45 becomes 30 in the box.
    m_seconds->interpretText();
    if (m_seconds->value() > 30)
        m_seconds->setValue(30);
    m_applied = true;
    emit closeRequested();
}

bool TSilenceFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_seconds && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            apply();
            // Consumes the key, so the spin box and its parents do not act on the same Enter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TEditOptionsFrame::TEditOptionsFrame(bool restoreCursor, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Playing Options"), this));
    m_restore = new QCheckBox(tr("Restore cursor position "), this);
    m_restore->setObjectName(QStringLiteral("ckRestoreCursor"));
    m_restore->setChecked(restoreCursor);
    column->addWidget(m_restore);
    column->addWidget(new QLabel(tr("Recording Options"), this));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel"));
    // The minimum size holds the room open while the panel is still empty.
    m_panel->setMinimumSize(240, 120);
    column->addWidget(m_panel);
}

bool TEditOptionsFrame::restoreCursor() const {
    return m_restore->isChecked();
}

} // namespace sc
