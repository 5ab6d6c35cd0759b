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

// Turns drags on the pad into pointing keys for a character's arm. Binding a character wires the
// pad's start and stop to beginRecording() and endRecording(); between them the body-frame hook
// records a key per frame and poses the arm with it. The keys then wait in m_recording until Add
// makes them one animation item or Clear drops them, and Preview replays them. Recording and
// preview both use onBodyFrame, so only one of them can drive the arm at a time.
TCharacterDirectPointFrame::TCharacterDirectPointFrame(TCharacterDirectContext& context,
                                                       QWidget* parent)
    : TCharacterDirectTab(context, parent) {
    setObjectName(QStringLiteral("CharacterDirectPointFrame"));
    const TPadTabParts parts = buildPadTab(this, programSettings().characterPointSpeed());
    btAdd = parts.buttons.add;
    btPreview = parts.buttons.preview;
    btRemove = parts.buttons.remove;
    btIdle = directButton(this, "btIdle", tr("Idle"), tr("Idle"), false);
    btIdle->installEventFilter(this);
    parts.row->addWidget(btIdle);
    parts.row->addStretch();
    m_pad = parts.pad;
    gaugeBarSpeed = parts.speed;
    lbSpeedValue = parts.speedValue;
    static_cast<QVBoxLayout*>(layout())->addStretch();
    m_pad->onClampPosition = [this](TPadPoint p) { return clampPointing(p, m_pad->radius()); };
    connect(btAdd, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btAddClick);
    connect(btPreview, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btPreviewClick);
    connect(btRemove, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btRemoveClick);
    connect(btIdle, &QToolButton::clicked, this, &TCharacterDirectPointFrame::btIdleClick);
}

TCharacterDirectPointFrame::~TCharacterDirectPointFrame() {
    // Virtual calls still reach this class's overrides here; once the base destructor runs they no
    // longer do, so letting go of the character cannot be left to it.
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
    return animationTrackRef();
}

// The facing is set before prepare(), and a change of facing builds a new item instead of altering
// the old one. With no character, m_clips stays as it is.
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
        // While the author drags, the handle is the input, so values coming back from the
        // character must not move it.
        if (!m_pad->recording())
            m_pad->setHandlePos(keyToPad({angle, raise}, kPadRadius));
    };
    m_pad->onStartRecording = [this] { beginRecording(); };
    m_pad->onStopRecording = [this] { endRecording(); };
    playSceneWithPad(*m_pad, m_context);
    m_pad->setCharacter(c);
    loadClips();
    updateButtons();
}

// The callbacks on the character capture this, so they have to go before the frame does. The
// recording is cleared ahead of updateButtons(), which then switches Add, Preview and Clear off.
void TCharacterDirectPointFrame::unbindCharacter() {
    m_recording.clear();
    if (TKCharacter* c = character()) {
        c->onPointValues = nullptr;
        c->onBodyFrame = nullptr;
    }
    releasePad(*m_pad);
    m_clips.reset();
    updateButtons();
}

void TCharacterDirectPointFrame::setFacing(uint8_t facing, bool idleEnabled) {
    btIdle->setEnabled(idleEnabled && character());
    // The same facing needs new clips only when there are none yet. Otherwise m_facing is updated
    // first, because loadClips() reads it.
    if (facing == m_facing && m_clips)
        return;
    m_facing = facing;
    loadClips();
}

void TCharacterDirectPointFrame::pose(TPointKey key) {
    if (TKCharacter* c = character(); c && m_clips)
        m_clips->applyKey(key.angle, key.raise, c->posedBones());
}

// The start tick is taken here so that sample times count from 0. Each body frame then records a
// key and poses the arm with that same key, so the arm shows what is being recorded.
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
    // The hook is off by now, so no body frame adds a key while the tail is finished. The span is
    // set after the trimming, because pendingLength() counts the keys that are left.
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
    // Start and length are read before the recording is cleared; afterwards pendingLength() would
    // be 0. With the playhead at 100 and 25 keys, finishAdd() gets 125.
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
        // Keys are indexed from the frame where Preview began: with a start of 50 and 10 keys,
        // frames 50 to 59 use keys 0 to 9, and other frames leave the arm and the handle alone.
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
    idleClick(btIdle, [this] {
        m_recording.clear();
        updateButtons();
    });
}

bool TCharacterDirectPointFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btIdle)
        idleButtonEvent(event);
    return TCharacterDirectTab::eventFilter(watched, event);
}

} // namespace sc
