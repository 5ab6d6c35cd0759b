// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_direct_walk.h"

#include "characters/character.h"
#include "characters/character_device.h"
#include "characters/character_thumbnail.h"
#include "characters/model_manager.h"
#include "characters/ui/character_tab_widgets.h"
#include "common/file_utils.h"
#include "common/path_resolver.h"
#include "timeline/timeline.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>

namespace sc {

namespace {} // namespace

// Runs the tab where a signed step count, a style and an end facing become either a walk or a turn
// on the spot. Edits arrive in changed(), which refreshes the buttons, span and ghost; m_loading
// silences it while the code sets controls itself. Length, preview and adding share one choice: a
// walk when the steps are not zero, otherwise a turn. m_walk and m_turn are scratch items that
// setUpTemplates() refills from the controls before a length or frame is read, while btAddClick()
// creates separate items in the character's track.
void walkStepLabels(int steps, std::string& left, std::string& right) {
    left = "left";
    right = "right";
    if (steps < 0)
        left += " (" + std::to_string(-steps) + ") ";
    else if (steps > 0)
        right = "(" + std::to_string(steps) + ") " + right;
}

TCharacterDirectMovementFrame::TCharacterDirectMovementFrame(TCharacterDirectContext& context,
                                                             QWidget* parent)
    : TCharacterDirectTab(context, parent) {
    setObjectName(QStringLiteral("CharacterDirectMovementFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    const TDirectButtons row = addDirectButtons(this, buttons, tr("Clear"));
    btAdd = row.add;
    btPreview = row.preview;
    btRemove = row.remove;
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Steps"), this), 0, 0);
    tkStepCount = new QSlider(Qt::Horizontal, this);
    tkStepCount->setObjectName(QStringLiteral("tkStepCount"));
    tkStepCount->setToolTip(tr("Speed"));
    tkStepCount->setRange(-10, 10);
    tkStepCount->setTickPosition(QSlider::TicksBelow);
    grid->addWidget(tkStepCount, 0, 1, 1, 2);
    lbLeftCount = new QLabel(this);
    lbRightCount = new QLabel(this);
    lbRightCount->setAlignment(Qt::AlignRight);
    grid->addWidget(lbLeftCount, 1, 1);
    grid->addWidget(lbRightCount, 1, 2);
    grid->addWidget(new QLabel(tr("Style"), this), 2, 0);
    lstStyle = new QListWidget(this);
    lstStyle->setObjectName(QStringLiteral("lstStyle"));
    grid->addWidget(lstStyle, 2, 1, 1, 2);
    grid->addWidget(new QLabel(tr("End"), this), 3, 0);
    auto* facings = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    // The tag is the button's id in the group and the facing code used by endFacing(): 0 for A, 1
    // for L45, 2 for R45. The first tuple element points at the member that receives the new
    // button.
    for (auto [button, name, text, tag] :
         {std::tuple{&btR45, "btR45", "R45", 2}, std::tuple{&btA, "btA", "A", 0},
          std::tuple{&btL45, "btL45", "L45", 1}}) {
        auto* b = directButton(this, name, QString(), QLatin1String(text));
        b->setCheckable(true);
        b->setFixedSize(52, 92);
        group->addButton(b, tag);
        facings->addWidget(b);
        *button = b;
    }
    // The group is exclusive, so from here on exactly one facing is checked. It is set before the
    // connections below, so nothing reacts to it.
    btA->setChecked(true);
    grid->addLayout(facings, 3, 1, 1, 2);
    layout->addLayout(grid);
    layout->addStretch();

    connect(tkStepCount, &QSlider::valueChanged, this, &TCharacterDirectMovementFrame::changed);
    connect(lstStyle, &QListWidget::currentRowChanged, this,
            &TCharacterDirectMovementFrame::changed);
    // idClicked comes from clicks only, not from setChecked(), so code that checks a facing button
    // must refresh the tab itself.
    connect(group, &QButtonGroup::idClicked, this, &TCharacterDirectMovementFrame::changed);
    connect(btAdd, &QToolButton::clicked, this, &TCharacterDirectMovementFrame::btAddClick);
    connect(btPreview, &QToolButton::clicked, this, &TCharacterDirectMovementFrame::btPreviewClick);
    connect(btRemove, &QToolButton::clicked, this, &TCharacterDirectMovementFrame::btRemoveClick);
    updateButtons();
}

// Unbinding happens here because virtual calls no longer reach this class's overrides once the
// base destructor runs, and its templates are gone by then.
TCharacterDirectMovementFrame::~TCharacterDirectMovementFrame() {
    setCharacter(nullptr);
}

void TCharacterDirectMovementFrame::done() {
    setCharacter(nullptr);
}

int TCharacterDirectMovementFrame::stepCount() const {
    return tkStepCount->value();
}

// The slider limits the value to -10..10. It signals only a real change, so setting the present
// value again does not run changed().
void TCharacterDirectMovementFrame::setStepCount(int steps) {
    tkStepCount->setValue(steps);
}

uint8_t TCharacterDirectMovementFrame::endFacing() const {
    return btR45->isChecked() ? 2 : btL45->isChecked() ? 1 : 0;
}

// Any value other than 1 or 2 selects A. changed() is called by hand because setChecked() does not
// raise idClicked.
void TCharacterDirectMovementFrame::setEndFacing(uint8_t facing) {
    (facing == 2 ? btR45 : facing == 1 ? btL45 : btA)->setChecked(true);
    changed();
}

// The name is lower-cased here, so an entry shown as "Forward" is stored in a walk as "forward".
// Without a current row the result is empty.
std::string TCharacterDirectMovementFrame::style() const {
    const QListWidgetItem* item = lstStyle->currentItem();
    return item ? item->text().toLower().toStdString() : std::string();
}

TCharacterTrackRef TCharacterDirectMovementFrame::track() {
    return animationTrackRef();
}

void TCharacterDirectMovementFrame::loadStyles() {
    lstStyle->clear();
    TKCharacter* c = character();
    if (!c)
        return;
    const std::filesystem::path folder =
        resolveStoredName(characterModels().charactersFolder(),
                          c->getModelName() + "\\Animations\\Locomotion")
            .value_or(std::filesystem::path());
    std::vector<std::string> styles;
    // A reorder.txt that opens is the only source of names, in its own order, even if it holds
    // none; the folder is listed only when the file can't be opened.
    if (std::ifstream order(folder / "reorder.txt"); order) {
        std::string line;
        while (std::getline(order, line)) {
            // getline() can leave the carriage return of a CRLF file, which would become part of
            // the style name; "run \r" ends up as "run".
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty())
                styles.push_back(line);
        }
    } else {
        styles = listFolderNames(folder.string(), FolderListMode::Folders, false);
    }
    for (const std::string& s : styles)
        lstStyle->addItem(QString::fromStdString(s));
    // An exact match also compares case, so only an entry spelled "forward" is preselected.
    const auto found = lstStyle->findItems(QStringLiteral("forward"), Qt::MatchExactly);
    if (!found.isEmpty())
        lstStyle->setCurrentItem(found.first());
}

// Each end-facing button shows the model standing in that facing; the
// caption stays when no picture can be had.
void TCharacterDirectMovementFrame::showFacingPictures(const TKCharacter* c) {
    for (auto [button, clip] :
         {std::pair{btR45, "States\\R45\\R45"}, std::pair{btA, "States\\A\\A"},
          std::pair{btL45, "States\\L45\\L45"}}) {
        // Three pixels are left free on each side: the 52 by 92 button gets a 46 by 86 picture.
        const QSize size = button->size() - QSize(6, 6);
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // The order matters: the render runs only when loadAnimationThumbnail() fails, and a null
        // character skips both, which clears the icon and brings the caption back.
        const bool drawn = c && (loadAnimationThumbnail(picture, c->getModelName(), clip) ||
                                 renderCharacterThumbnail(picture, c->model(), clip, -1).ok());
        button->setIcon(drawn ? QIcon(QPixmap::fromImage(picture)) : QIcon());
        button->setIconSize(size);
        button->setToolButtonStyle(drawn ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    }
}

// Needs a character to be set, as it is dereferenced for both templates. They are built for that
// one character and so are made anew on each bind.
void TCharacterDirectMovementFrame::bindCharacter() {
    TKCharacter* c = character();
    showFacingPictures(c);
    m_walk = std::make_unique<TKCharacterAnimationLocomotion>(*c, nullptr);
    m_turn = std::make_unique<TKCharacterAnimationTransition>(*c, nullptr);
    // Resetting the slider and filling the list raise signals. With the flag up changed() ignores
    // them, and one updateButtons() at the end shows the finished state.
    m_loading = true;
    tkStepCount->setValue(0);
    btA->setChecked(true);
    loadStyles();
    m_loading = false;
    updateButtons();
}

void TCharacterDirectMovementFrame::unbindCharacter() {
    hideGhost();
    showFacingPictures(nullptr);
    m_loading = true;
    lstStyle->clear();
    tkStepCount->setValue(0);
    btA->setChecked(true);
    m_loading = false;
    m_walk.reset();
    m_turn.reset();
    updateButtons();
}

// Sets the facing the character starts from and leaves the end buttons alone, so it can create or
// cancel a pending turn: with A checked, a change from 0 to 2 makes a turn from 2 to 0 pending.
void TCharacterDirectMovementFrame::setFacing(uint8_t facing) {
    if (facing == m_currentFacing)
        return;
    m_currentFacing = facing;
    updateButtons();
}

bool TCharacterDirectMovementFrame::hasPending() const {
    return stepCount() != 0 || endFacing() != m_currentFacing;
}

// Const because pendingLength() needs it, hence the mutable templates. The settings must be in
// place before prepare(), and the natural length is applied after it; btAddClick() keeps the same
// order.
void TCharacterDirectMovementFrame::setUpTemplates() const {
    if (!m_walk || !m_turn)
        return;
    m_walk->start = 0;
    m_walk->facing = m_currentFacing;
    m_walk->endFacing = endFacing();
    m_walk->style = style();
    m_walk->steps = stepCount();
    m_walk->prepare();
    m_walk->applyNaturalLength();
    m_turn->start = 0;
    m_turn->facing = m_currentFacing;
    m_turn->endFacing = endFacing();
    m_turn->prepare();
    m_turn->applyNaturalLength();
}

// The span is one less than the natural length, so a 31-frame item gives 30. It never goes below
// 0.
int32_t TCharacterDirectMovementFrame::pendingLength() const {
    if (!character() || !hasPending())
        return 0;
    setUpTemplates();
    const TKCharacterAnimation* t =
        stepCount() != 0 ? static_cast<const TKCharacterAnimation*>(m_walk.get()) : m_turn.get();
    return t ? std::max(t->naturalLength - 1, 0) : 0;
}

void TCharacterDirectMovementFrame::updateButtons() {
    std::string left, right;
    walkStepLabels(stepCount(), left, right);
    lbLeftCount->setText(QString::fromStdString(left));
    lbRightCount->setText(QString::fromStdString(right));
    const bool any = character() && hasPending();
    btAdd->setEnabled(any);
    btPreview->setEnabled(any);
    btRemove->setEnabled(any);
    updateCaption();
}

// The captions and buttons follow every edit, but the span and the ghost are touched only while
// the mouse is inside the tab and the tab is not busy.
void TCharacterDirectMovementFrame::changed() {
    if (m_loading)
        return;
    updateButtons();
    if (mouseInside() && !m_busy) {
        setSpan(pendingLength());
        updateGhost();
    }
}

// Only a walk gets a ghost, since a turn ends where it began. The callback is optional, and
// without it any ghost still marked as shown is taken down.
void TCharacterDirectMovementFrame::updateGhost() {
    TKCharacter* c = character();
    if (!c || stepCount() == 0 || !m_context.showGhost) {
        hideGhost();
        return;
    }
    setUpTemplates();
    // Frames count from 0, so the last one is naturalLength - 1; its travel moves the present
    // rectangle sideways only.
    const float d = m_walk->travelAt(m_walk->naturalLength - 1);
    // Without a drawing context the picture stays as it was; the place is
    // shown all the same.
    (void)c->render();
    TFloatRect bounds = c->rect();
    bounds = bounds.moved(c->travelToPixels(d), 0.0f);
    m_context.showGhost(c->bitmap(), bounds);
    m_ghostShown = true;
    if (m_context.repaintCanvas)
        m_context.repaintCanvas();
}

// The flag makes repeated calls harmless: without a shown ghost there is no callback and no
// repaint.
void TCharacterDirectMovementFrame::hideGhost() {
    if (!m_ghostShown)
        return;
    m_ghostShown = false;
    if (m_context.hideGhost)
        m_context.hideGhost();
    if (m_context.repaintCanvas)
        m_context.repaintCanvas();
}

void TCharacterDirectMovementFrame::btAddClick() {
    TKCharacter* c = character();
    if (!c || !hasPending())
        return;
    // The length is worked out and the replacement confirmed before anything changes, so a refusal
    // leaves the track, the selection and the controls as they were.
    const int32_t span = pendingLength();
    if (!confirmReplace(btAdd, span))
        return;
    const int32_t start = m_context.playhead();
    c->deselectAllItems();
    TKCharacterAnimationList& list = c->animationTrack();
    TKCharacterAnimation* item = nullptr;
    if (stepCount() != 0) {
        TKCharacterAnimationLocomotion* walk = list.addLocomotion();
        walk->facing = m_currentFacing;
        walk->endFacing = endFacing();
        walk->steps = stepCount();
        walk->style = style();
        item = walk;
    } else if (endFacing() != m_currentFacing) {
        TKCharacterAnimationTransition* turn = list.addTransition();
        turn->facing = m_currentFacing;
        turn->endFacing = endFacing();
        item = turn;
    }
    int32_t n = 0;
    if (item) {
        item->start = start;
        item->selected = true;
        item->prepare();
        item->applyNaturalLength();
        // The length is read before the list passes below run. start is already set by then, so
        // sort() can place the item before orientations and idle returns are updated.
        n = item->naturalLength;
        list.sort();
        list.updateOrientations();
        list.updateReturnToIdleItems();
    }
    // Only the steps are cleared, without running changed(); the end facing stays checked. With a
    // start of 100 and a length of 31, finishAdd() gets 131.
    m_loading = true;
    tkStepCount->setValue(0);
    m_loading = false;
    hideGhost();
    updateButtons();
    finishAdd(start + n, true);
}

// Drops the pending choice, not an item on the track. The end facing returns to the current one
// rather than to A, which makes hasPending() false.
void TCharacterDirectMovementFrame::btRemoveClick() {
    m_loading = true;
    tkStepCount->setValue(0);
    (m_currentFacing == 2 ? btR45 : m_currentFacing == 1 ? btL45 : btA)->setChecked(true);
    m_loading = false;
    hideGhost();
    setSpan(0);
    updateButtons();
}

void TCharacterDirectMovementFrame::btPreviewClick() {
    TKCharacter* c = character();
    if (!c || !hasPending())
        return;
    setUpTemplates();
    const bool walking = stepCount() != 0;
    TKCharacterAnimation* t =
        walking ? static_cast<TKCharacterAnimation*>(m_walk.get()) : m_turn.get();
    const int32_t n = t->naturalLength;
    m_savedBounds = c->rect();
    m_previewStart = m_context.playhead();
    // The hook keeps a plain pointer into m_walk or m_turn, so it must be removed before those are
    // reset. It turns a timeline frame into an item frame: with a start of 100 and a length of 31,
    // frames 100 to 130 are posed and others ignored.
    c->onBodyFrame = [this, t, n, walking](int32_t frame, TK3DModel&) {
        TKCharacter* ch = character();
        const int32_t i = frame - m_previewStart;
        if (!ch || i < 0 || i > n - 1)
            return;
        float travel = 0.0f;
        t->computeFrame(i, ch->posedBones(), travel);
        // Each shift starts from the saved rectangle, because moving the current one would add up
        // the travel frame after frame.
        if (walking)
            ch->setRect(m_savedBounds.moved(ch->travelToPixels(m_walk->travelAt(i)), 0.0f));
    };
    // For that same example the end passed is 129. The closing callback removes the hook and puts
    // the rectangle back, after checking that a character is still bound.
    runPreview(btPreview, m_previewStart + n - 2, [this] {
        if (TKCharacter* ch = character()) {
            ch->onBodyFrame = nullptr;
            ch->setRect(m_savedBounds);
        }
        if (!mouseInside())
            hideGhost();
    });
}

void TCharacterDirectMovementFrame::loadWalkItem(int index) {
    TKCharacter* c = character();
    const TKCharacterAnimation* a = c ? c->animationTrack().getItem(index) : nullptr;
    // The kind check is what makes the downcast below valid; a null item is turned away here too.
    if (!a || a->kind != kAnimLocomotion)
        return;
    const auto* walk = static_cast<const TKCharacterAnimationLocomotion*>(a);
    m_loading = true;
    tkStepCount->setValue(walk->steps);
    // This match ignores case, which it must, as style() stores names in lower case while the list
    // keeps its own spelling. An unknown style leaves the selection alone.
    const auto found =
        lstStyle->findItems(QString::fromStdString(walk->style), Qt::MatchFixedString);
    if (!found.isEmpty())
        lstStyle->setCurrentItem(found.first());
    (walk->endFacing == 2 ? btR45 : walk->endFacing == 1 ? btL45 : btA)->setChecked(true);
    m_loading = false;
    updateButtons();
}

} // namespace sc
