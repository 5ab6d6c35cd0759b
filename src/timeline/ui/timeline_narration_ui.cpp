// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline view's narration: the narrate button, the panel with the
// recorded time and the level meter, and the report of a failed encoding.
#include "common/ui/message_box.h"
#include "common/ui/tool_buttons.h"
#include "timeline/narration.h"
#include "timeline/ui/timeline_frame.h"
#include "timeline/ui/timeline_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace sc {

namespace {

// "%.2d:%.2d:%.3d" of a position in milliseconds.
QString recordedTime(int ms) {
    // 83456 ms gives 83 whole seconds and reads "01:23:456". Minutes are not carried into hours,
    // so one hour reads "60:00:000".
    const int seconds = ms / 1000;
    return QString::asprintf("%.2d:%.2d:%.3d", seconds / 60, seconds % 60, ms % 1000);
}

} // namespace

// Adds the hidden narration panel to the row and connects the recorder's signals. m_narration must
// already exist, as the connections are made to it here.
void TKTimelineFrame::buildNarration(QWidget* bar, QHBoxLayout* row) {
    m_narratePanel = new QWidget(bar);
    m_narratePanel->setObjectName(QStringLiteral("pNarrate"));
    auto* layout = new QHBoxLayout(m_narratePanel);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    m_narrateTime = new QLabel(m_narratePanel);
    m_narrateTime->setObjectName(QStringLiteral("lbNarrateTime"));
    m_narrateTime->setFont(timelineFont(8));
    m_narrateTime->setMinimumWidth(70);
    m_vuMeter = new QProgressBar(m_narratePanel);
    m_vuMeter->setObjectName(QStringLiteral("VUMeter"));
    m_vuMeter->setRange(0, 100);
    m_vuMeter->setTextVisible(false);
    m_vuMeter->setFixedSize(80, 10);
    layout->addWidget(m_narrateTime);
    layout->addWidget(m_vuMeter);
    m_narratePanel->hide();
    row->addWidget(m_narratePanel);

    connect(m_narration.get(), &TKNarration::levelChanged, this, [this](int level, int ms) {
        // QProgressBar ignores values outside its range, so an unclamped 130 would leave the
        // previous level standing instead of showing a full bar.
        m_vuMeter->setValue(std::clamp(level, 0, 100));
        m_narrateTime->setText(recordedTime(ms));
    });
    connect(m_narration.get(), &TKNarration::stateChanged, this,
            &TKTimelineFrame::narrationStateChanged);
    connect(m_narration.get(), &TKNarration::finished, this, [this](bool ok, const QString& why) {
        // A failure that comes without a reason is not reported.
        if (!ok && !why.isEmpty())
            TMessageBoxEx::show(why, kMbOk, kMbIconError);
    });
}

QString TKTimelineFrame::narrateTimeText() const {
    return m_narrateTime->text();
}

void TKTimelineFrame::updateNarrateButton() {
    const bool device = TKNarration::deviceAvailable();
    const bool idle = m_narration->state() == TKNarration::State::Idle;
    // The button stays usable while the timeline is narrating, although the recorder is then not
    // idle. In a busy state without narration, such as encoding, it is disabled.
    m_narrateButton->setEnabled(device && (idle || m_timeline.narrating()));
    m_narrateButton->setToolTip(device ? QStringLiteral("Narrate Timeline")
                                       : QStringLiteral("Narrate Timeline (no sound input "
                                                        "device)"));
}

// Starts a recording from the idle state; a press in any other state is ignored here.
void TKTimelineFrame::narratePressed() {
    if (m_timeline.narrating() || m_narration->state() != TKNarration::State::Idle)
        return;
    // The device may have gone since the button was last updated, so it is checked again and the
    // button corrected.
    if (!TKNarration::deviceAvailable()) {
        updateNarrateButton();
        return;
    }
    // The time selection stays; the items and the cursor motion are
    // deselected.
    const int32_t from = m_timeline.selFrom();
    const int32_t to = m_timeline.selTo();
    m_timeline.clearSelection();
    if (m_timeline.events().onSelectionChange)
        m_timeline.events().onSelectionChange();
    m_timeline.setSelection(from, to);
    m_narrateTime->clear();
    if (!m_narration->start()) {
        updateNarrateButton();
        // The message is held back when the device has disappeared, which the button's tooltip
        // already tells, or when the timeline is no longer active.
        if (!m_narration->error().isEmpty() && TKNarration::deviceAvailable() &&
            m_timeline.active())
            TMessageBoxEx::show(m_narration->error(), kMbOk, kMbIconError);
    }
}

// Brings the button, panel and body in line with the recorder's state. The panel appears on
// Recording, stays through Encoding and goes on Idle.
void TKTimelineFrame::narrationStateChanged() {
    switch (m_narration->state()) {
    case TKNarration::State::Recording:
        m_narrateButton->setGlyph(timelineToolbarGlyph("stop"));
        m_narratePanel->show();
        break;
    case TKNarration::State::Encoding:
        m_vuMeter->setValue(0);
        m_narrateButton->setGlyph(timelineToolbarGlyph("narrate"));
        m_narrateTime->setText(QStringLiteral("Encoding..."));
        // repaint() draws the label immediately, whereas update() would wait for the event loop,
        // which encoding could hold up.
        m_narrateTime->repaint();
        body()->update();
        break;
    case TKNarration::State::Idle:
        m_narrateButton->setGlyph(timelineToolbarGlyph("narrate"));
        m_narratePanel->hide();
        break;
    }
    updateNarrateButton();
    toolbarChanged();
    body()->update();
}

} // namespace sc
