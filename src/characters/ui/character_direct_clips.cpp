// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_clips.h"
#include "common/help_pages.h"

#include "characters/character.h"
#include "characters/character_utils.h"
#include "characters/ui/character_tab_widgets.h"
#include "characters/ui/character_thumbs.h"
#include "timeline/timeline.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// The last body item that ended before the playhead; null when none.
const TKCharacterAnimation* lastEndedBefore(TKCharacter& c, int32_t playhead) {
    // The list is expected in order of start, since the loop stops at the first item that starts
    // at or after the playhead. An item counts as ended when its last frame lies before the
    // playhead: with the playhead at 50, an item 10..49 is taken and one 10..50 is not. With
    // several ended items the latest in the list wins.
    const TKCharacterAnimation* last = nullptr;
    TKCharacterAnimationList& list = c.animationTrack();
    for (int i = 0; i < list.count(); ++i) {
        const TKCharacterAnimation* a = list.getItem(i);
        if (a->start >= playhead)
            break;
        if (a->end < playhead)
            last = a;
    }
    return last;
}

} // namespace

// Starts from the character's own facing and walks the track forward, so the last transition or
// walk that ended before the playhead decides the facing. Other kinds leave it alone. An item that
// still covers the playhead is skipped, as its end facing is not reached yet.
TCharacterTimelineState characterStateAtPlayhead(TKCharacter& c, int32_t playhead) {
    TCharacterTimelineState state;
    state.facing = c.facing();
    TKCharacterAnimationList& list = c.animationTrack();
    for (int i = 0; i < list.count(); ++i) {
        const TKCharacterAnimation* a = list.getItem(i);
        if (a->start >= playhead)
            break;
        if (a->end >= playhead)
            continue;
        if (a->kind == kAnimTransition)
            state.facing = static_cast<const TKCharacterAnimationTransition*>(a)->endFacing;
        else if (a->kind == kAnimLocomotion)
            state.facing = static_cast<const TKCharacterAnimationLocomotion*>(a)->endFacing;
    }
    // What is held depends on the last ended item alone. With a pose 0..20, an action 30..40 and
    // the playhead at 50 nothing is held, because the action came after the pose.
    if (const TKCharacterAnimation* last = lastEndedBefore(c, playhead)) {
        if (last->kind == kAnimPoint)
            state.holding = !static_cast<const TKCharacterAnimationPoint*>(last)->endsAtRest();
        else
            state.holding = last->kind == kAnimPose;
    }
    return state;
}

int32_t idleSpanAt(TKCharacter& c, int32_t playhead) {
    const TKCharacterAnimation* last = lastEndedBefore(c, playhead);
    if (!last)
        return 0;
    // A raised arm takes the second value of its last key to come down, but at least 5 frames: a
    // value of 3 gives 5, a value of 12 gives 12. A point that ends at rest or has no keys needs
    // nothing.
    if (last->kind == kAnimPoint) {
        const auto* point = static_cast<const TKCharacterAnimationPoint*>(last);
        const auto* keys = point->keys();
        if (point->endsAtRest() || !keys || keys->empty())
            return 0;
        return std::max(keys->back().second, 5);
    }
    // A held pose is let go by the frames after its loop: a clip of 60 frames with loopEnd 45
    // gives 15. Without clip data the answer is 0.
    if (last->kind == kAnimPose) {
        const auto* pose = static_cast<const TKCharacterAnimationPose*>(last);
        const TKCharacterAnimationData* clip = pose->data();
        return clip ? std::max(clip->frameCount() - pose->loopEnd, 0) : 0;
    }
    return 0;
}

int32_t addReturnToIdleAt(TKCharacter& c, int32_t start) {
    // Clears the selection before the new item is marked, so that it ends up selected alone.
    c.deselectAllItems();
    TKCharacterAnimationList& list = c.animationTrack();
    TKCharacterAnimationReturnToIdle* item = list.addReturnToIdle();
    item->start = start;
    item->end = start + 1;
    item->selected = true;
    // The item pointer is used again after this, so sorting must leave the items themselves where
    // they are in memory. The list-wide updates come last, once the item has been prepared and
    // given its length.
    list.sort();
    item->prepare();
    item->applyNaturalLength();
    list.updateOrientations();
    list.updateReturnToIdleItems();
    return item->naturalLength;
}

TCharacterDirectClipFrame::TCharacterDirectClipFrame(Kind kind, TCharacterDirectContext& context,
                                                     TKCharacterThumbsDepot& depot, QWidget* parent)
    : TCharacterDirectTab(context, parent), m_kind(kind), m_depot(depot) {
    // Indexed by Kind, like the arrays in helpTopic(), folder() and selectedClip(). A new or moved
    // Kind has to be carried through all of them.
    const char* names[] = {"CharacterDirectPoseFrame", "CharacterDirectMimicFrame",
                           "CharacterDirectActionsFrame"};
    setObjectName(QLatin1String(names[kind]));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    const TDirectButtons row =
        addDirectButtons(this, buttons, kind == Actions ? tr("Remove") : tr("Clear"));
    btAdd = row.add;
    btPreview = row.preview;
    btRemove = row.remove;
    // btIdle stays null on the Mimic and Actions tabs, so other methods have to test it before
    // use. The event filter lets the tab follow the mouse over the button.
    if (kind == Pose) {
        btIdle = directButton(this, "btIdle", tr("Idle"), tr("Idle"), false);
        btIdle->installEventFilter(this);
        buttons->addWidget(btIdle);
        connect(btIdle, &QToolButton::clicked, this, &TCharacterDirectClipFrame::btIdleClick);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    m_thumbs = new TCharacterThumbListFrame(this);
    layout->addWidget(m_thumbs, 1);
    connect(m_thumbs, &TCharacterThumbListFrame::selectionChanged, this,
            &TCharacterDirectClipFrame::selectionChanged);
    connect(btAdd, &QToolButton::clicked, this, &TCharacterDirectClipFrame::btAddClick);
    connect(btPreview, &QToolButton::clicked, this, &TCharacterDirectClipFrame::btPreviewClick);
    connect(btRemove, &QToolButton::clicked, this, &TCharacterDirectClipFrame::btRemoveClick);
}

// Unbinds while this class is still whole. In the base destructor a virtual call would no longer
// reach unbindCharacter() here.
TCharacterDirectClipFrame::~TCharacterDirectClipFrame() {
    setCharacter(nullptr);
}

QString TCharacterDirectClipFrame::helpTopic() const {
    const QString topics[] = {helpPage("character_pose"), helpPage("character_mimic"),
                              helpPage("character_actions")};
    return topics[m_kind];
}

std::string TCharacterDirectClipFrame::folder() const {
    const char* folders[] = {"States\\A\\Pose\\", "States\\A\\Mimic\\", "States\\A\\Actions\\"};
    return folders[m_kind];
}

// One frame less than the template's natural length, and never negative: a length of 30 gives 29.
// It is 0 while no clip is chosen or no character is bound.
int32_t TCharacterDirectClipFrame::pendingLength() const {
    return m_template && m_thumbs->selected() >= 0 ? std::max(m_template->naturalLength - 1, 0) : 0;
}

bool TCharacterDirectClipFrame::hasPending() const {
    return m_thumbs->selected() >= 0;
}

void TCharacterDirectClipFrame::done() {
    setCharacter(nullptr);
}

TCharacterTrackRef TCharacterDirectClipFrame::track() {
    return animationTrackRef();
}

// The template was built on a reference to the character, so it must not outlive the binding.
void TCharacterDirectClipFrame::unbindCharacter() {
    m_template.reset();
    m_thumbs->setDir(nullptr, {});
}

// The template is a private item outside the character's track. It serves to measure the chosen
// clip and to pose the character in a preview. Mimic and Actions share the action type and differ
// by clip folder.
void TCharacterDirectClipFrame::bindCharacter() {
    TKCharacter* c = character();
    if (m_kind == Pose)
        m_template = std::make_unique<TKCharacterAnimationPose>(*c, nullptr);
    else
        m_template = std::make_unique<TKCharacterAnimationAction>(*c, nullptr);
    m_facing = characterStateAtPlayhead(*c, m_context.playhead()).facing;
    refreshThumbnails();
}

void TCharacterDirectClipFrame::refreshThumbnails() {
    TKCharacter* c = character();
    if (!c)
        return;
    m_thumbs->setDir(m_depot.getDir(c->getModelName(), folder()), c->getModelName());
    updateButtons();
}

// The Idle state is set before the early return, because what is held can change while the facing
// stays the same. A new facing means the template has to be prepared again.
void TCharacterDirectClipFrame::setFacing(uint8_t facing, bool idleEnabled) {
    if (btIdle)
        btIdle->setEnabled(idleEnabled);
    if (facing == m_facing)
        return;
    m_facing = facing;
    updateTemplate();
}

// Cuts the thumbnail's name down to the part from the kind's folder on, so States\A\Pose\Wave
// becomes Pose\Wave. The search runs on a lower-case copy but the cut is made in the original,
// which keeps its case. A name without the folder is returned whole.
std::string TCharacterDirectClipFrame::selectedClip() const {
    const std::string name = m_thumbs->selectedName();
    const char* markers[] = {"pose\\", "mimic\\", "actions\\"};
    const size_t at = lowerCase(name).find(markers[m_kind]);
    return at == std::string::npos ? name : name.substr(at);
}

void TCharacterDirectClipFrame::updateTemplate() {
    if (!m_template || m_thumbs->selected() < 0)
        return;
    m_template->start = 0;
    m_template->facing = m_facing;
    m_template->clipName = selectedClip();
    m_template->prepare();
    m_template->applyNaturalLength();
}

// The index is ignored and the grid is asked instead. The template goes first, because
// pendingLength() reads the length it has just measured.
void TCharacterDirectClipFrame::selectionChanged(int) {
    updateTemplate();
    setSpan(pendingLength());
    updateButtons();
}

void TCharacterDirectClipFrame::updateButtons() {
    const bool any = m_thumbs->selected() >= 0;
    btAdd->setEnabled(any && character());
    btPreview->setEnabled(btAdd->isEnabled());
    btRemove->setEnabled(btAdd->isEnabled());
    updateCaption();
}

void TCharacterDirectClipFrame::btAddClick() {
    TKCharacter* c = character();
    if (!c || !m_template || m_thumbs->selected() < 0)
        return;
    // Asked before anything is touched, so a refusal leaves track, selection and grid as they
    // were.
    if (!confirmReplace(btAdd, pendingLength()))
        return;
    const int32_t start = m_context.playhead();
    c->deselectAllItems();
    TKCharacterAnimationList& list = c->animationTrack();
    // A mimic is stored as a plain action too; its clip name alone tells the two apart later.
    TKCharacterAnimationAction* item =
        m_kind == Pose ? static_cast<TKCharacterAnimationAction*>(list.addPose())
                       : list.addAction();
    item->facing = m_facing;
    item->clipName = selectedClip();
    item->start = start;
    item->selected = true;
    item->prepare();
    item->applyNaturalLength();
    const int32_t n = item->naturalLength;
    list.sort();
    list.updateOrientations();
    list.updateReturnToIdleItems();
    // Must follow the use of selectedClip() above, which reads the grid's selection.
    m_thumbs->setSelected(-1);
    updateButtons();
    finishAdd(start + n, true);
}

// Drops the choice in the grid. Items already on the track are not touched.
void TCharacterDirectClipFrame::btRemoveClick() {
    m_thumbs->setSelected(-1);
    setSpan(0);
    updateButtons();
}

void TCharacterDirectClipFrame::btPreviewClick() {
    TKCharacter* c = character();
    if (!c || !m_template || m_thumbs->selected() < 0)
        return;
    // A pose is previewed up to the start of its loop, other clips over their natural length. At
    // playhead 100 a pose with loopStart 12 ends at frame 111, and an action of 30 frames ends at
    // 128.
    const int32_t n = m_kind == Pose && m_template->loopStart >= 0 ? m_template->loopStart
                                                                   : m_template->naturalLength;
    m_previewStart = m_context.playhead();
    const int32_t end = m_previewStart + n - (m_kind == Pose ? 1 : 2);
    // Runs for the character's body frames and turns the frame into an offset from the preview's
    // start. Frames outside the clip are left alone. The travel value is demanded by
    // computeFrame() and dropped here.
    c->onBodyFrame = [this, n](int32_t frame, TK3DModel&) {
        const int32_t offset = frame - m_previewStart;
        if (offset < 0 || offset >= n || !character() || !m_template)
            return;
        float travel = 0.0f;
        m_template->computeFrame(offset, character()->posedBones(), travel);
    };
    // The hook captures this tab, so it is taken off the character when the preview is over.
    runPreview(btPreview, end, [this] {
        if (character())
            character()->onBodyFrame = nullptr;
    });
}

void TCharacterDirectClipFrame::btIdleClick() {
    idleClick(btIdle, [this] {
        m_thumbs->setSelected(-1);
        updateButtons();
    });
}

// The Idle button's events are looked at and then passed on to the base class, which decides
// whether they are consumed.
bool TCharacterDirectClipFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btIdle)
        idleButtonEvent(event);
    return TCharacterDirectTab::eventFilter(watched, event);
}

} // namespace sc
