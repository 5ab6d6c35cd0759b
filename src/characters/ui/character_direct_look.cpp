// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_look.h"
#include "common/help_pages.h"

#include "characters/character.h"
#include "characters/ui/character_controller_frame.h"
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

namespace {

// Keeps the first N values of a pad sample and drops the rest. N must not exceed the sample's
// size.
template <size_t N> std::array<float, N> narrow(const TPadSample& s) {
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = s[i];
    return out;
}

// The reverse of narrow(): values beyond the first N are zero.
template <size_t N> TPadSample widen(const std::array<float, N>& s) {
    TPadSample out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = s[i];
    return out;
}

// Serves both the head and the eyes list. The number of values per frame is taken from the list's
// own Sample type.
template <class List>
void addSamples(List& list, int32_t start, const std::vector<TPadSample>& samples) {
    using Sample = typename List::Sample;
    std::vector<Sample> converted;
    converted.reserve(samples.size());
    for (const TPadSample& s : samples)
        converted.push_back(narrow<std::tuple_size_v<Sample>>(s));
    auto* item = list.add();
    item->start = start;
    // The end is the last frame covered, one sample per frame: 25 samples from frame 100 end at
    // 124. An empty vector would put the end before the start, so callers test for that first.
    item->end = start + int32_t(samples.size()) - 1;
    item->selected = true;
    item->setSamples(std::move(converted));
    list.sort();
}

} // namespace

// Both tabs share this class. The kind picks the value range of the recorder, the stored speed and
// whether there is a Flexibility gauge.
TCharacterDirectLookFrame::TCharacterDirectLookFrame(Kind kind, TCharacterDirectContext& context,
                                                     QWidget* parent)
    : TCharacterDirectTab(context, parent), m_kind(kind),
      m_recording(kind == Head ? kHeadRange : kEyesRange, kPadRadius) {
    setObjectName(kind == Head ? QStringLiteral("CharacterDirectHeadFrame")
                               : QStringLiteral("CharacterDirectEyesFrame"));
    const TProgramSettings& prefs = programSettings();
    const TPadTabParts parts =
        buildPadTab(this, kind == Head ? prefs.characterHeadSpeed() : prefs.characterEyesSpeed());
    btAdd = parts.buttons.add;
    btPreview = parts.buttons.preview;
    btRemove = parts.buttons.remove;
    btRelease = directButton(this, "btRelease", tr("Release"), tr("Release"), false);
    parts.row->addWidget(btRelease);
    parts.row->addStretch();
    m_pad = parts.pad;
    QGridLayout* grid = parts.grid;
    gaugeBarSpeed = parts.speed;
    lbSpeedValue = parts.speedValue;
    // The Eyes tab leaves gaugeBarFlexibility null, so its users test it. The stored value is set
    // before the signals are connected, so that restoring it does not write the settings.
    if (kind == Head) {
        gaugeBarFlexibility =
            directGauge(grid, 1, tr("Flexibility"), lbFlexibilityValue, "btResetFlexibility", this);
        gaugeBarFlexibility->setRange(0, 100);
        gaugeBarFlexibility->setValue(prefs.characterHeadFlexibility());
        lbFlexibilityValue->setNum(gaugeBarFlexibility->value());
        // The Head tab keeps its gauges in the configuration as they change.
        connect(gaugeBarSpeed, &QSlider::valueChanged, this,
                [](int v) { programSettings().setCharacterHeadSpeed(v); });
        connect(gaugeBarFlexibility, &QSlider::valueChanged, this,
                [](int v) { programSettings().setCharacterHeadFlexibility(v); });
    }
    // Relies on buildPadTab() having given this tab a vertical box layout.
    static_cast<QVBoxLayout*>(this->layout())->addStretch();

    connect(btAdd, &QToolButton::clicked, this, &TCharacterDirectLookFrame::btAddClick);
    connect(btPreview, &QToolButton::clicked, this, &TCharacterDirectLookFrame::btPreviewClick);
    connect(btRemove, &QToolButton::clicked, this, &TCharacterDirectLookFrame::btRemoveClick);
    connect(btRelease, &QToolButton::clicked, this, &TCharacterDirectLookFrame::btReleaseClick);
    btRelease->installEventFilter(this);

    // The radius is asked for at each call and so follows the background picture: a width of 270
    // gives (270 - 10) / 2 = 130.
    m_pad->onClampPosition = [this](TPadPoint p) { return clampToCircle(p, m_pad->radius()); };
}

// The character holds a hook that captures this tab, so it has to be unbound before the tab goes,
// while unbindCharacter() of this class can still be reached.
TCharacterDirectLookFrame::~TCharacterDirectLookFrame() {
    setCharacter(nullptr);
}

QString TCharacterDirectLookFrame::helpTopic() const {
    return m_kind == Head ? helpPage("character_head") : helpPage("character_eyes");
}

// The speed of the Eyes tab is stored here and not while its gauge moves, unlike the Head tab's
// gauges.
void TCharacterDirectLookFrame::done() {
    setCharacter(nullptr);
    m_recording.clear();
    TProgramSettings& prefs = programSettings();
    if (m_kind == Head) {
        prefs.setCharacterHeadSpeed(speed());
        prefs.setCharacterHeadFlexibility(flexibility());
    } else {
        prefs.setCharacterEyesSpeed(speed());
    }
}

int32_t TCharacterDirectLookFrame::speed() const {
    return gaugeBarSpeed->value();
}

// The Eyes tab has no such gauge and answers 0.
int32_t TCharacterDirectLookFrame::flexibility() const {
    return gaugeBarFlexibility ? gaugeBarFlexibility->value() : 0;
}

void TCharacterDirectLookFrame::setSpeed(int32_t speed) {
    gaugeBarSpeed->setValue(speed);
}

void TCharacterDirectLookFrame::setFlexibility(int32_t flexibility) {
    if (gaugeBarFlexibility)
        gaugeBarFlexibility->setValue(flexibility);
}

// Returns the character's own hook, so assigning to the result installs or removes it. The
// character is used without a test here and in valuesHook(); callers make sure one is bound.
std::function<void(int32_t, TK3DModel&)>& TCharacterDirectLookFrame::frameHook() {
    return m_kind == Head ? character()->onHeadFrame : character()->onEyesFrame;
}

std::function<void(float, float)>& TCharacterDirectLookFrame::valuesHook() {
    return m_kind == Head ? character()->onHeadValues : character()->onEyesValues;
}

// The reference holds pointers and lambdas into the character's list, so it must not be used after
// that character is gone. Without a character it is left at its defaults.
TCharacterTrackRef TCharacterDirectLookFrame::track() {
    TCharacterTrackRef ref;
    TKCharacter* c = character();
    if (!c)
        return ref;
    // A generic lambda, because the head and eyes lists are different types with the same members.
    auto fill = [&ref](auto& list) {
        ref.insertLength = &list.insertLength;
        ref.replaceWarning = &list.replaceWarning;
        ref.canInsertAt = [&list](int32_t f) { return list.canInsertAt(f); };
        ref.clearRange = [&list](int32_t a, int32_t b) { list.cutRange(a, b); };
    };
    if (m_kind == Head)
        fill(c->headTrack());
    else
        fill(c->eyesTrack());
    return ref;
}

// Must run while character() still answers the old character, as both hooks are reached through
// it. A recording not yet added is lost.
void TCharacterDirectLookFrame::unbindCharacter() {
    m_recording.clear();
    valuesHook() = nullptr;
    frameHook() = nullptr;
    releasePad(*m_pad);
    updateButtons();
}

// From here on the character reports its values to showValues(), which moves the handle, and the
// pad reports the start and end of a drag, which open and close a recording.
void TCharacterDirectLookFrame::bindCharacter() {
    valuesHook() = [this](float a, float b) { showValues(a, b); };
    m_pad->onStartRecording = [this] { beginRecording(); };
    m_pad->onStopRecording = [this] { endRecording(); };
    playSceneWithPad(*m_pad, m_context);
    m_pad->setCharacter(character());
    updateButtons();
}

// ---- live recording ---------------------------------------------------------------------------

void TCharacterDirectLookFrame::pose(const TPadSample& values) {
    // The head takes the whole sample, the eyes just its first two values.
    if (!character())
        return;
    if (m_kind == Head)
        character()->poseHead(values);
    else
        character()->poseEyes(narrow<2>(values));
}

// The gauges are read once, at the start of the drag, so moving them later does not alter a
// running recording. Samples are taken by the frame hook, hence their number follows the frames
// drawn and not the mouse moves. Each one poses the character at once.
void TCharacterDirectLookFrame::beginRecording() {
    m_recording.setSpeed(speed());
    m_recording.setFlexibility(flexibility());
    m_recording.begin(m_pad->handlePos());
    m_startTick = m_context.nowMs();
    if (character())
        frameHook() = [this](int32_t, TK3DModel&) { pose(recordSample()); };
}

// The recorder is given the time since the drag began: a start at 5000 ms and a call at 5040 ms
// pass 40.
TPadSample TCharacterDirectLookFrame::recordSample() {
    return m_recording.record(m_pad->handlePos(), m_context.nowMs() - m_startTick);
}

// The hook goes first, so that no live sample can follow the return to rest appended below.
void TCharacterDirectLookFrame::endRecording() {
    if (character())
        frameHook() = nullptr;
    std::vector<TPadSample>& samples = m_recording.samples();
    if (!samples.empty()) {
        // The eyes come back to rest only when the gaze had already come
        // near the centre; the head whenever its handle was let go there.
        const bool home = m_kind == Head
                              ? isNearCenter(m_pad->handlePos())
                              : isNearCenter(valuesToPad(samples.back(), range(), kPadRadius));
        if (home)
            m_recording.appendReturnToRest(m_pad->handlePos());
    }
    // Measured after the return was appended, so the marked span includes those frames.
    setSpan(pendingLength());
    updateButtons();
}

// ---- buttons --------------------------------------------------------------------------------

void TCharacterDirectLookFrame::addItem(std::vector<TPadSample> samples) {
    // Needs a bound character; both callers have made sure of one.
    TKCharacter* c = character();
    const int32_t start = m_context.playhead();
    const int32_t n = int32_t(samples.size());
    c->deselectAllItems();
    if (m_kind == Head)
        addSamples(c->headTrack(), start, samples);
    else
        addSamples(c->eyesTrack(), start, samples);
    m_recording.clear();
    updateButtons();
    // Passes the first frame after the item: 25 samples added at frame 100 cover 100 to 124 and
    // pass 125.
    finishAdd(start + n, true);
}

void TCharacterDirectLookFrame::btAddClick() {
    if (!character() || m_recording.samples().empty())
        return;
    if (!confirmReplace(btAdd, pendingLength()))
        return;
    // Trimmed after the author has agreed, so a refusal leaves the recording untouched. The
    // question was therefore asked for the untrimmed length.
    m_recording.trimTrailingRepeats();
    addItem(m_recording.samples());
}

// Answers false with no character or when the track has no values at the playhead, and then leaves
// the argument as it was. Eyes and head samples both come back widened to a pad sample.
bool TCharacterDirectLookFrame::valuesAtPlayhead(TPadSample& values) const {
    TKCharacter* c = character();
    if (!c)
        return false;
    const int32_t frame = m_context.playhead();
    if (m_kind == Head) {
        TKCharacterHeadList::Sample s{};
        if (!c->headTrack().getValuesAtFrame(frame, s))
            return false;
        values = widen(s);
    } else {
        TKCharacterEyesList::Sample s{};
        if (!c->eyesTrack().getValuesAtFrame(frame, s))
            return false;
        values = widen(s);
    }
    return true;
}

// Takes the values at the playhead, computes the way back to rest with the present gauges and adds
// it as an item of its own. Nothing happens when there are no values or no frames to add.
void TCharacterDirectLookFrame::btReleaseClick() {
    TPadSample values{};
    if (!valuesAtPlayhead(values))
        return;
    std::vector<TPadSample> samples =
        computeRelease(values, range(), kPadRadius, speed(), flexibility());
    if (samples.empty())
        return;
    if (!confirmReplace(btRelease, int32_t(samples.size())))
        return;
    // A recording still waiting is given up here, after the question, so that a refusal keeps it.
    m_recording.clear();
    addItem(std::move(samples));
}

// While the mouse is over Release, the span shows how long the release would be. Leaving the
// button puts back the span of the pending recording. Neither touches the span while the tab is
// busy.
void TCharacterDirectLookFrame::btReleaseMouseEnter() {
    TPadSample values{};
    if (m_busy || !valuesAtPlayhead(values))
        return;
    if (const int32_t n = releaseLength(values, range(), kPadRadius, speed()); n > 0)
        setSpan(n);
}

void TCharacterDirectLookFrame::btReleaseMouseLeave() {
    if (!m_busy)
        setSpan(pendingLength());
}

// Throws away the pending recording; items on the track stay.
void TCharacterDirectLookFrame::btRemoveClick() {
    m_recording.clear();
    setSpan(0);
    updateButtons();
}

void TCharacterDirectLookFrame::btPreviewClick() {
    if (!character() || m_recording.samples().empty())
        return;
    m_previewStart = m_context.playhead();
    // With the playhead at 100 and a pending length of 25 the preview ends at frame 123.
    const int32_t end = m_previewStart + pendingLength() - 2;
    // Picks the sample by its distance from the preview's start and skips frames outside the
    // recording. The handle moves with it, through the conversion from values back to a pad
    // position.
    frameHook() = [this](int32_t frame, TK3DModel&) {
        const auto& samples = m_recording.samples();
        const int32_t i = frame - m_previewStart;
        if (i < 0 || i >= int32_t(samples.size()))
            return;
        pose(samples[size_t(i)]);
        m_pad->setHandlePos(valuesToPad(samples[size_t(i)], range(), kPadRadius));
    };
    // Takes the hook off again, since it would otherwise go on posing the character from the
    // recording.
    runPreview(btPreview, end, [this] {
        if (character())
            frameHook() = nullptr;
    });
}

void TCharacterDirectLookFrame::showValues(float a, float b) {
    TPadSample v{};
    v[0] = a;
    v[1] = b;
    const TPadPoint p = valuesToPad(v, range(), kPadRadius);
    // During a drag the handle belongs to the author, so the character's values must not move it.
    if (!m_pad->recording())
        m_pad->setHandlePos(p);
    // Release is offered when the handle position is anything but exactly the centre.
    btRelease->setEnabled(!(p == TPadPoint{}));
}

// Depends on the recording alone. Release is not handled here, because it follows the character's
// values in showValues().
void TCharacterDirectLookFrame::updateButtons() {
    const bool any = !m_recording.samples().empty();
    btAdd->setEnabled(any);
    btPreview->setEnabled(any);
    btRemove->setEnabled(any);
    updateCaption();
}

// Enter and Leave of the Release button are observed and still passed on to the base class.
bool TCharacterDirectLookFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btRelease) {
        if (event->type() == QEvent::Enter)
            btReleaseMouseEnter();
        else if (event->type() == QEvent::Leave)
            btReleaseMouseLeave();
    }
    return TCharacterDirectTab::eventFilter(watched, event);
}

} // namespace sc
