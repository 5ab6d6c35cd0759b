// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_frame.h"
#include "common/help_pages.h"

#include "characters/character.h"
#include "characters/character_device.h"
#include "characters/model_manager.h"
#include "characters/ui/character_direct_clips.h"
#include "characters/ui/character_direct_look.h"
#include "characters/ui/character_direct_point.h"
#include "characters/ui/character_direct_speak.h"
#include "characters/ui/character_direct_walk.h"
#include "characters/ui/character_tab_widgets.h"
#include "characters/ui/character_thumbs.h"
#include "common/program_settings.h"
#include "model/canvas/slide_canvas.h"
#include "timeline/timeline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// A tab whose work is not there yet: shown, disabled, and saying so.
class TCharacterDirectComingTab : public TCharacterDirectTab {
public:
    TCharacterDirectComingTab(const QString& topic, TCharacterDirectContext& context,
                              QWidget* parent)
        : TCharacterDirectTab(context, parent), m_topic(topic) {
        markNotAvailable(this);
    }
    QString helpTopic() const override { return m_topic; }

protected:
    TCharacterTrackRef track() override { return {}; }

private:
    QString m_topic;
};

} // namespace

// Builds the caption, the tabs and the bottom bar from top to bottom. The tabs receive a reference
// to m_context, so they all work with the same timeline and playhead and must not outlive this
// panel.
TCharacterDirectFrame::TCharacterDirectFrame(QWidget* host, bool antiAliasing) : QWidget(host) {
    setObjectName(QStringLiteral("CharacterDirectFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(QStringLiteral("  ") + tr("Direct your character"), this);
    caption->setObjectName(QStringLiteral("pCaption"));
    caption->setFixedHeight(17);
    caption->setStyleSheet(QStringLiteral("background: rgb(70,70,70); color: white;"));
    layout->addWidget(caption);
    layout->addSpacing(9);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(m_pages, 1);

    // Made before the tabs, because the clip tabs keep a reference to it.
    m_thumbs = std::make_unique<TKCharacterThumbsDepot>(characterModels().charactersFolder());
    // Both arrays follow the order of the Tab enum, as do m_tabs and the pages of the tab widget.
    const char* captions[kTabCount] = {"Speak", "Eyes",  "Head",    "Point",
                                       "Pose",  "Mimic", "Actions", "Walk"};
    const QString topics[kTabCount] = {helpPage("character_speak"),   helpPage("character_eyes"),
                                       helpPage("character_head"),    helpPage("character_point"),
                                       helpPage("character_pose"),    helpPage("character_mimic"),
                                       helpPage("character_actions"), helpPage("character_walk")};
    // The clip tabs get their Kind by subtraction: Pose is 4, Mimic 5 and Actions 6, which gives
    // 0, 1 and 2. Those three have to stay adjacent and in the same order in both enums.
    for (int i = 0; i < kTabCount; ++i) {
        TCharacterDirectTab* t;
        if (i == Eyes)
            t = new TCharacterDirectLookFrame(TCharacterDirectLookFrame::Eyes, m_context, m_pages);
        else if (i == Head)
            t = new TCharacterDirectLookFrame(TCharacterDirectLookFrame::Head, m_context, m_pages);
        else if (i == Point)
            t = new TCharacterDirectPointFrame(m_context, m_pages);
        else if (i == Walk)
            t = new TCharacterDirectMovementFrame(m_context, m_pages);
        else if (i == Speak)
            t = new TCharacterDirectSpeakFrame(m_context, m_pages);
        else if (i == Pose || i == Mimic || i == Actions)
            t = new TCharacterDirectClipFrame(TCharacterDirectClipFrame::Kind(i - Pose), m_context,
                                              *m_thumbs, m_pages);
        else
            t = new TCharacterDirectComingTab(topics[i], m_context, m_pages);
        m_tabs[size_t(i)] = t;
        m_pages->addTab(t, tr(captions[i]));
        connect(t, &TCharacterDirectTab::pendingChanged, this,
                &TCharacterDirectFrame::updateTabColours);
    }
    // Connected after the tabs are in, because QTabWidget already signals a change when its first
    // page is added, and pageControlChange() should not run on a half-built panel.
    connect(m_pages, &QTabWidget::currentChanged, this, &TCharacterDirectFrame::pageControlChange);

    auto* config = new QWidget(this);
    config->setObjectName(QStringLiteral("pCharacterConfig"));
    config->setFixedHeight(21);
    auto* bar = new QHBoxLayout(config);
    bar->setContentsMargins(2, 1, 2, 1);
    btSmooth = new QToolButton(config);
    btSmooth->setObjectName(QStringLiteral("btSmooth"));
    btSmooth->setCheckable(true);
    btSmooth->setText(tr("Smooth"));
    btSmooth->setToolTip(tr("Render Character in Smooth image quality during editing phase."));
    btSmooth->setChecked(programSettings().characterSmoothEditing());
    btSmooth->setVisible(!antiAliasing);
    btHelp = new QToolButton(config);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setText(QStringLiteral("?"));
    btHelp->setToolTip(tr("Help"));
    bar->addWidget(btSmooth);
    bar->addStretch();
    bar->addWidget(btHelp);
    layout->addWidget(config);
    // The clicked signal comes from the user's click and not from setChecked(), so restoring the
    // stored state above writes nothing back.
    connect(btSmooth, &QToolButton::clicked, this, &TCharacterDirectFrame::btSmoothClick);
    connect(btHelp, &QToolButton::clicked, this, &TCharacterDirectFrame::btHelpClick);
    // A host without a layout just stays the parent, and the panel's place is then left to the
    // caller.
    if (host && host->layout())
        host->layout()->addWidget(this);
    m_pages->setCurrentIndex(Speak);
    // Changing the page does not colour the captions, so the first colours are set here.
    updateTabColours();
}

TCharacterDirectFrame::~TCharacterDirectFrame() {
    setCharacter(nullptr);
    // The tabs use the thumbnails until they go.
    for (TCharacterDirectTab*& t : m_tabs) {
        // Left to QWidget, the children would go in the base destructor, after m_thumbs and
        // m_context have been destroyed. A widget deleted here leaves its parent's list and is not
        // deleted twice.
        delete t;
        t = nullptr;
    }
}

// The plain cast is right because the constructor puts this type at this index. The same holds for
// walkTab(), eyesTab() and headTab().
TCharacterDirectSpeakFrame* TCharacterDirectFrame::speakTab() const {
    return static_cast<TCharacterDirectSpeakFrame*>(m_tabs[Speak]);
}

TCharacterDirectMovementFrame* TCharacterDirectFrame::walkTab() const {
    return static_cast<TCharacterDirectMovementFrame*>(m_tabs[Walk]);
}

// The page is shown first. If that changes the page, updateFromTimeline() sends the tab the facing
// at the playhead before the item is loaded, not on top of it.
void TCharacterDirectFrame::editWalk(int index) {
    showTab(Walk);
    walkTab()->loadWalkItem(index);
}

void TCharacterDirectFrame::editSpeech(int index) {
    showTab(Speak);
    speakTab()->loadClip(index);
}

// Null for an index outside Pose to Actions, so callers with an arbitrary index have to test the
// result.
TCharacterDirectClipFrame* TCharacterDirectFrame::clipTab(int index) const {
    return index >= Pose && index <= Actions
               ? static_cast<TCharacterDirectClipFrame*>(m_tabs[size_t(index)])
               : nullptr;
}

// Reads the state once and hands it round. Whether something is held goes to Point and Pose alone;
// Speak, Eyes and Head need no facing. Without a character the tabs keep what they were last told.
void TCharacterDirectFrame::updateFromTimeline() {
    if (!m_character)
        return;
    const TCharacterTimelineState state =
        characterStateAtPlayhead(*m_character, m_context.playhead());
    static_cast<TCharacterDirectPointFrame*>(m_tabs[Point])->setFacing(state.facing, state.holding);
    clipTab(Pose)->setFacing(state.facing, state.holding);
    clipTab(Mimic)->setFacing(state.facing);
    clipTab(Actions)->setFacing(state.facing);
    walkTab()->setFacing(state.facing);
}

TCharacterDirectLookFrame* TCharacterDirectFrame::eyesTab() const {
    return static_cast<TCharacterDirectLookFrame*>(m_tabs[Eyes]);
}

TCharacterDirectLookFrame* TCharacterDirectFrame::headTab() const {
    return static_cast<TCharacterDirectLookFrame*>(m_tabs[Head]);
}

// Binding the same character again does nothing, so tabs keep their pending work. The timeline
// state follows the binding, because binding a clip tab reads the facing but does not set its Idle
// button. With null the last call returns at once.
void TCharacterDirectFrame::setCharacter(TKCharacter* character) {
    if (character == m_character)
        return;
    m_character = character;
    for (TCharacterDirectTab* t : m_tabs)
        if (t)
            t->setCharacter(character);
    updateFromTimeline();
}

// An index out of range is ignored. This covers the -1 from tabOfItem(), which leaves the current
// tab showing.
void TCharacterDirectFrame::showTab(int index) {
    if (index >= 0 && index < kTabCount)
        m_pages->setCurrentIndex(index);
}

int TCharacterDirectFrame::currentTab() const {
    return m_pages->currentIndex();
}

// Tracks 0 to 2 have one tab each, so kind and clip name matter for the other tracks only.
int TCharacterDirectFrame::tabOfItem(int track, int kind, const std::string& clipName) {
    switch (track) {
    case 0:
        return Eyes;
    case 1:
        return Head;
    case 2:
        return Speak;
    default:
        break;
    }
    switch (kind) {
    case kAnimTransition:
    case kAnimLocomotion:
        return Walk;
    case kAnimAction: {
        // Mimics and actions are the same kind of item, so the clip name decides, whatever its
        // case: Mimic\Smile goes to Mimic and Actions\Nod to Actions. The cast to unsigned char is
        // needed because tolower() is undefined for negative values.
        std::string lower = clipName;
        for (char& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return lower.find("mimic") != std::string::npos ? Mimic : Actions;
    }
    case kAnimPoint:
        return Point;
    case kAnimPose:
        return Pose;
    default:
        return -1;
    }
}

void TCharacterDirectFrame::showItem(int track, int index, bool doubleClick) {
    if (!m_character)
        return;
    int kind = 0;
    std::string clip;
    // Kind and clip are looked up for body items alone. A pose also passes the cast to an action,
    // but tabOfItem() ignores its clip name.
    if (track == 3) {
        const TKCharacterAnimation* a = m_character->animationTrack().getItem(index);
        if (!a)
            return;
        kind = a->kind;
        if (const auto* action = dynamic_cast<const TKCharacterAnimationAction*>(a))
            clip = action->clipName;
    }
    showTab(tabOfItem(track, kind, clip));
    if (doubleClick && track == 2)
        editSpeech(index);
    else if (doubleClick && track == 3 && kind == kAnimLocomotion)
        editWalk(index);
}

// Calls done() rather than setCharacter(nullptr), because a tab may have more to do at close: the
// Eyes and Head tabs store their gauges there. The pointer is then cleared directly, as the tabs
// have let go themselves.
void TCharacterDirectFrame::destroyTabs() {
    for (TCharacterDirectTab* t : m_tabs)
        t->done();
    m_character = nullptr;
}

void TCharacterDirectFrame::refreshModelPictures() {
    for (int i : {Pose, Mimic, Actions})
        clipTab(i)->refreshThumbnails();
}

// Speak is tested first and so stays maroon even while it has something pending. An invalid colour
// stands for the normal one.
QColor TCharacterDirectFrame::tabTextColor(int index) const {
    if (index == Speak)
        return QColor(128, 0, 0);
    if (index >= 0 && index < kTabCount && m_tabs[size_t(index)]->hasPending())
        return QColor(255, 0, 0);
    return {};
}

// Writes the colour of each tab on every pass, so one that was red returns to the palette's text
// colour once nothing is pending.
void TCharacterDirectFrame::updateTabColours() {
    QTabBar* bar = m_pages->tabBar();
    for (int i = 0; i < kTabCount; ++i) {
        const QColor c = tabTextColor(i);
        bar->setTabTextColor(i, c.isValid() ? c : palette().color(QPalette::WindowText));
    }
}

void TCharacterDirectFrame::pageControlChange() {
    updateFromTimeline();
    m_context.refresh();
}

// The choice is stored even with no character bound. For a bound one the flag is set and its
// picture on the canvas updated before the repaint is asked for; repaintCanvas may be unset.
void TCharacterDirectFrame::btSmoothClick() {
    const bool on = btSmooth->isChecked();
    programSettings().setCharacterSmoothEditing(on);
    if (m_character) {
        m_character->setSmooth(on);
        slideCanvas(m_character->slide()).updateCharacterOnCanvas();
        if (m_context.repaintCanvas)
            m_context.repaintCanvas();
    }
}

// The page index serves directly as the index into m_tabs, which holds as long as the pages stay
// in the order they were added.
void TCharacterDirectFrame::btHelpClick() {
    if (onHelp)
        onHelp(m_tabs[size_t(m_pages->currentIndex())]->helpTopic());
}

} // namespace sc
