// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_point.h"

#include "characters/character.h"
#include "characters/ui/character_controller_frame.h"
#include "characters/ui/character_direct_clips.h"
#include "characters/ui/character_tab_widgets.h"
#include "common/program_settings.h"
#include "timeline/timeline.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

TCharacterDirectPointFrame::TCharacterDirectPointFrame(TCharacterDirectContext& context,
                                                       QWidget* parent)
    : TCharacterDirectTab(context, parent) {
    setObjectName(QStringLiteral("CharacterDirectPointFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    const TDirectButtons row = addDirectButtons(this, buttons, tr("Clear"));
    btAdd = row.add;
    btPreview = row.preview;
    btRemove = row.remove;
    btIdle = directButton(this, "btIdle", tr("Idle"), tr("Idle"), false);
    btIdle->installEventFilter(this);
    buttons->addWidget(btIdle);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_pad = new TCharacterControllerFrame(this);
    m_pad->setObjectName(QStringLiteral("pController"));
    layout->addWidget(m_pad, 0, Qt::AlignHCenter);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    gaugeBarSpeed = directGauge(grid, 0, tr("Speed"), lbSpeedValue, "btResetSpeed", this);
    gaugeBarSpeed->setRange(10, 100);
    gaugeBarSpeed->setValue(programSettings().characterPointSpeed());
    lbSpeedValue->setNum(gaugeBarSpeed->value());
    layout->addStretch();
    m_pad->onClampPosition = [this](TPadPoint p) { return clampPointing(p, m_pad->radius()); };
    connect(btAdd, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btAddClick);
    connect(btPreview, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btPreviewClick);
    connect(btRemove, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btRemoveClick);
    connect(btIdle, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btIdleClick);
}

TCharacterDirectPointFrame::~TCharacterDirectPointFrame() {
    setCharacter(nullptr);
}

void TCharacterDirectPointFrame::done() {
    setCharacter(nullptr);
    programSettings().setCharacterPointSpeed(speed());
}

int32_t TCharacterDirectPointFrame::speed() const {
    return gaugeBarSpeed->value();
}

void TCharacterDirectPointFrame::setSpeed(int32_t speed) {
    gaugeBarSpeed->setValue(speed);
}

TCharacterTrackRef TCharacterDirectPointFrame::track() {
    TCharacterTrackRef ref;
    if (TKCharacter* c = character()) {
        TKCharacterAnimationList& list = c->animationTrack();
        ref.insertLength = &list.insertLength;
        ref.replaceWarning = &list.replaceWarning;
        ref.canInsertAt = [&list](int32_t f) { return list.canInsertAt(f); };
        ref.clearRange = [&list](int32_t a, int32_t b) { list.deleteOverlapping(a, b); };
    }
    return ref;
}

void TCharacterDirectPointFrame::loadClips() {
    // A pointing item that belongs to no track poses the arm from its clips.
    if (TKCharacter* c = character()) {
        m_clips = std::make_unique<TKCharacterAnimationPoint>(*c, nullptr);
        m_clips->facing = m_facing;
        m_clips->prepare();
    }
}

void TCharacterDirectPointFrame::bindCharacter() {
    TKCharacter* c = character();
    c->onPointValues = [this](int32_t angle, int32_t raise) {
        if (!m_pad->recording())
            m_pad->setHandlePos(keyToPad({angle, raise}, kPadRadius));
    };
    m_pad->onStartRecording = [this] { beginRecording(); };
    m_pad->onStopRecording = [this] { endRecording(); };
    m_pad->onPlayScene = [this](std::function<void()> finished) {
        if (TKTimeline* t = m_context.timeline) {
            t->clearSelection();
            t->playPreview(t->sceneLength() + 1, std::move(finished));
        }
    };
    m_pad->onStopScene = [this] {
        if (TKTimeline* t = m_context.timeline)
            t->stopPreview();
    };
    m_pad->setCharacter(c);
    loadClips();
    updateButtons();
}

void TCharacterDirectPointFrame::unbindCharacter() {
    m_recording.clear();
    if (TKCharacter* c = character()) {
        c->onPointValues = nullptr;
        c->onBodyFrame = nullptr;
    }
    m_pad->onStartRecording = nullptr;
    m_pad->onStopRecording = nullptr;
    m_pad->onPlayScene = nullptr;
    m_pad->onStopScene = nullptr;
    m_pad->setCharacter(nullptr);
    m_clips.reset();
    updateButtons();
}

void TCharacterDirectPointFrame::setFacing(uint8_t facing, bool idleEnabled) {
    btIdle->setEnabled(idleEnabled && character());
    if (facing == m_facing && m_clips)
        return;
    m_facing = facing;
    loadClips();
}

void TCharacterDirectPointFrame::pose(TPointKey key) {
    if (TKCharacter* c = character(); c && m_clips)
        m_clips->applyKey(key.angle, key.raise, c->posedBones());
}

void TCharacterDirectPointFrame::beginRecording() {
    m_recording.setSpeed(speed());
    m_recording.begin(m_pad->handlePos());
    m_startTick = m_context.nowMs();
    if (TKCharacter* c = character())
        c->onBodyFrame = [this](int32_t, TK3DModel&) { pose(recordSample()); };
}

TPointKey TCharacterDirectPointFrame::recordSample() {
    return m_recording.record(m_pad->handlePos(), m_context.nowMs() - m_startTick);
}

void TCharacterDirectPointFrame::endRecording() {
    if (TKCharacter* c = character())
        c->onBodyFrame = nullptr;
    m_recording.runOut(m_pad->handlePos());
    m_recording.trimTrailingRepeats();
    setSpan(pendingLength());
    updateButtons();
}

void TCharacterDirectPointFrame::updateButtons() {
    const bool any = !m_recording.keys().empty() && character();
    btAdd->setEnabled(any);
    btPreview->setEnabled(any);
    btRemove->setEnabled(any);
    updateCaption();
}

void TCharacterDirectPointFrame::btAddClick() {
    TKCharacter* c = character();
    if (!c || m_recording.keys().empty())
        return;
    if (!confirmReplace(btAdd, pendingLength()))
        return;
    const int32_t start = m_context.playhead();
    const int32_t n = pendingLength();
    c->deselectAllItems();
    TKCharacterAnimationList& list = c->animationTrack();
    TKCharacterAnimationPoint* item = list.addPoint();
    item->facing = m_facing;
    item->start = start;
    item->selected = true;
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (const TPointKey& k : m_recording.keys())
        keys.emplace_back(k.angle, k.raise);
    item->setKeys(std::move(keys));
    item->prepare();
    item->applyNaturalLength();
    list.sort();
    list.updateOrientations();
    list.updateReturnToIdleItems();
    m_recording.clear();
    updateButtons();
    finishAdd(start + n, true);
}

void TCharacterDirectPointFrame::btRemoveClick() {
    m_recording.clear();
    setSpan(0);
    updateButtons();
}

void TCharacterDirectPointFrame::btPreviewClick() {
    TKCharacter* c = character();
    if (!c || m_recording.keys().empty())
        return;
    m_previewStart = m_context.playhead();
    c->onBodyFrame = [this](int32_t frame, TK3DModel&) {
        const auto& keys = m_recording.keys();
        const int32_t i = frame - m_previewStart;
        if (i < 0 || i >= int32_t(keys.size()))
            return;
        pose(keys[size_t(i)]);
        m_pad->setHandlePos(keyToPad(keys[size_t(i)], kPadRadius));
    };
    runPreview(btPreview, m_previewStart + pendingLength() - 2, [this] {
        if (character())
            character()->onBodyFrame = nullptr;
    });
}

void TCharacterDirectPointFrame::btIdleClick() {
    TKCharacter* c = character();
    if (!c)
        return;
    const int32_t span = idleSpanAt(*c, m_context.playhead());
    if (span == 0 || !confirmReplace(btIdle, span))
        return;
    const int32_t start = m_context.playhead();
    const int32_t n = addReturnToIdleAt(*c, start);
    m_recording.clear();
    updateButtons();
    finishAdd(start + n, true);
}

bool TCharacterDirectPointFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btIdle && character() && !m_busy) {
        if (event->type() == QEvent::Enter)
            setSpan(idleSpanAt(*character(), m_context.playhead()));
        else if (event->type() == QEvent::Leave)
            setSpan(pendingLength());
    }
    return TCharacterDirectTab::eventFilter(watched, event);
}

} // namespace sc
