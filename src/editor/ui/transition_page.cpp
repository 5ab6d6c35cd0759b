// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/transition_page.h"

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/text_utils.h"
#include "common/ui/check_controls.h"
#include "editor/transition_steps.h"
#include "editor/ui/page_controls.h"
#include "editor/ui/transition_preview.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Frame counts indexed by the speed code 0 to 2, fast to slow. They are shown at 30 frames a
// second, so code 0 reads 0.33 s and code 2 reads 1.00 s.
constexpr int kSpeedFrames[3] = {10, 20, 30};

// Strips spaces only, not tabs or line ends. Text that is empty or all spaces gives an empty
// string, which objectTransitionNames() uses to drop a file without a name.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// An empty result means the kind has no group to apply to; the constructor then shows a general
// caption and disables the box.
QString applyCaption(uint8_t kind) {
    switch (kind) {
    case kKindShape:
        return QObject::tr("Apply to all rectangles");
    case kKindImage:
        return QObject::tr("Apply to all images");
    case kKindBalloon:
        return QObject::tr("Apply to all balloons");
    case kKindNote:
        return QObject::tr("Apply to all notes");
    case kKindText:
        return QObject::tr("Apply to all texts");
    case kKindButton:
        return QObject::tr("Apply to all buttons");
    case kKindEdit:
        return QObject::tr("Apply to all edits");
    case kKindAnimation:
        return QObject::tr("Apply to all animations");
    case kKindTextAnimation:
        return QObject::tr("Apply to all text animations");
    case kKindFLV:
        return QObject::tr("Apply to all players");
    case kKindZoomArea:
        return QObject::tr("Apply to all zoom areas");
    default:
        return {};
    }
}

QToolButton* toggle(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(text);
    button->setCheckable(true);
    return button;
}

} // namespace

// The list is built once and handed out by reference, so it stays valid for the whole run.
// "(none)" has to stay in row 0, because choose() falls back to that row.
const std::vector<std::string>& sceneTransitionNames() {
    static const std::vector<std::string> names = {
        "(none)", "circular open", "cross fade", "dissolve", "newsflash", "open",
        "push",   "rectangular",   "inset",      "stretch",  "flip",      "blinds"};
    return names;
}

// Reading uses error codes instead of exceptions: a missing or unreadable folder ends the loop at
// once, and the list is then just the none and custom entries.
std::vector<std::string> objectTransitionNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        const std::string lower = lowerAscii(file);
        const std::string suffix = " short.kvb";
        // Something must stand before the suffix, so a file called just " short.kvb" is passed
        // over. The comparison is made on the lower-case name, so the case of the extension
        // doesn't matter.
        if (lower.size() <= suffix.size() ||
            lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            !it->is_regular_file(ec))
            continue;
        // "Fly Left Short.kvb" becomes "fly left short", then "fly left " and last "fly left". The
        // search can't fail, since the suffix test has proved that "short" is present. Dropping
        // the first one means "short hop short.kvb" ends up as "hop short".
        std::string name = lower.substr(0, lower.size() - 4);
        name.erase(name.find("short"), 5);
        name = trimmed(name);
        // Names that differ only in case or outer spaces come out equal here, and the list keeps
        // one of them.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    // Sorting comes before the two fixed entries are added, so none stays first and custom last
    // whatever the files are called.
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), kTransitionNone);
    names.push_back(kTransitionCustom);
    return names;
}

// Builds the controls, then calls load() last, since that touches nearly all of them. The slide is
// held by reference and the object by plain pointer, so both must outlive the page.
TTransFrame::TTransFrame(TKSlide& slide, TKBase* object, int side, QWidget* parent)
    : QWidget(parent), m_slide(slide), m_object(object), m_side(object ? side : 0) {
    setObjectName(QStringLiteral("TTransFrame"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox"));
    m_list->setGeometry(4, 4, 124, 200);
    const UCommon& folders = slide.context().folders();
    const std::vector<std::string> names =
        object ? objectTransitionNames(m_side == kTransitionOut ? folders.objectTransitionsOutFolder
                                                                : folders.objectTransitionsInFolder)
               : sceneTransitionNames();
    for (const std::string& name : names) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_list);
        item->setSizeHint(QSize(110, 18));
    }
    connect(m_list, &QListWidget::itemClicked, this, &TTransFrame::listClicked);

    // The group is exclusive, so checking one speed button releases the others; setSpeed() relies
    // on this and checks just the new one.
    auto* speeds = new QButtonGroup(this);
    const char* hints[3] = {"Speed : Fast", "Speed : Medium", "Speed : Slow"};
    const char* labels[3] = {">>>", ">>", ">"};
    for (int i = 0; i < 3; ++i) {
        m_speeds[i] = toggle(QString::fromLatin1(labels[i]), this);
        m_speeds[i]->setToolTip(tr(hints[i]));
        m_speeds[i]->setGeometry(132 + i * 30, 4, 28, 24);
        speeds->addButton(m_speeds[i], i);
        connect(m_speeds[i], &QToolButton::clicked, this, [this, i] { setSpeed(i); });
    }
    m_duration = new QLabel(QStringLiteral("00.00s"), this);
    m_duration->setGeometry(226, 4, 60, 24);

    m_preview = new TTransitionPreview(this);
    m_preview->setGeometry(132, 32, 200, 150);

    // The custom panel covers exactly the same rectangle as the preview. listClicked() shows one
    // and hides the other.
    m_custom = new QWidget(this);
    m_custom->setObjectName(QStringLiteral("pCustom"));
    m_custom->setGeometry(132, 32, 200, 150);
    auto* grid = new QGridLayout(m_custom);
    grid->setContentsMargins(0, 0, 0, 0);
    m_scale = pageCheckbox(tr("Scale"), m_custom, 120);
    m_scaleDown = toggle(tr("Down"), m_custom);
    m_scaleUp = toggle(tr("Up"), m_custom);
    auto* scales = new QButtonGroup(this);
    scales->addButton(m_scaleDown);
    scales->addButton(m_scaleUp);
    grid->addWidget(m_scale, 0, 0);
    grid->addWidget(m_scaleDown, 0, 1);
    grid->addWidget(m_scaleUp, 0, 2);
    const char* directions[4] = {"Left", "Right", "Top", "Bottom"};
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_directions[i] = toggle(tr(directions[i]), m_custom);
        row->addWidget(m_directions[i]);
        // setChecked() doesn't emit clicked, so releasing the other three doesn't run their
        // handlers, and writeCustom() runs once per click, after the group has settled.
        connect(m_directions[i], &QToolButton::clicked, this, [this, i](bool down) {
            // The directions are a group in which all may be up.
            if (down)
                for (int j = 0; j < 4; ++j)
                    if (j != i)
                        m_directions[j]->setChecked(false);
            writeCustom();
        });
    }
    grid->addLayout(row, 1, 0, 1, 3);
    m_accelerate = toggle(tr("Accelerate"), m_custom);
    m_elastic = toggle(tr("Elastic"), m_custom);
    grid->addWidget(m_accelerate, 2, 0);
    grid->addWidget(m_elastic, 2, 1);
    m_fade = pageCheckbox(m_side == kTransitionOut ? tr("Fade Out") : tr("Fade In"), m_custom, 120);
    m_spin = pageCheckbox(tr("Spin"), m_custom, 120);
    m_blur = pageCheckbox(tr("Blur"), m_custom, 120);
    grid->addWidget(m_fade, 3, 0);
    grid->addWidget(m_spin, 3, 1);
    grid->addWidget(m_blur, 4, 0);
    for (QToolButton* b : {m_scaleDown, m_scaleUp, m_accelerate, m_elastic})
        connect(b, &QToolButton::clicked, this, &TTransFrame::writeCustom);
    for (TKCheckbox* b : {m_fade, m_spin, m_blur})
        connect(b, &TKCheckbox::clicked, this, &TTransFrame::writeCustom);
    // Ticking Scale with neither way chosen picks Down, so the buttons agree with the mode 1 that
    // writeCustom() stores. An earlier choice of Up is kept when Scale is ticked again.
    connect(m_scale, &TKCheckbox::clicked, this, [this] {
        if (m_scale->checked() && !m_scaleDown->isChecked() && !m_scaleUp->isChecked())
            m_scaleDown->setChecked(true);
        writeCustom();
    });

    m_applyAll =
        pageCheckbox(object ? applyCaption(object->kind()) : tr("Apply to all scenes"), this);
    m_applyAll->setObjectName(QStringLiteral("ckApplyAll"));
    m_applyAll->setGeometry(4, 208, 200, 20);
    // The disabled state is also a condition in applyTransition(), so such an object never passes
    // its transition on to others.
    if (object && applyCaption(object->kind()).isEmpty()) {
        m_applyAll->setCaption(tr("Apply to all"));
        m_applyAll->setEnabled(false);
    }
    setFixedSize(340, 232);
    load();
}

// With no current row the answer is the none name, so callers needn't handle an empty selection.
// Lower case lets the result be compared directly with the fixed names.
std::string TTransFrame::chosenName() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item ? lowerAscii(item->text().toStdString()) : std::string(kTransitionNone);
}

// Fills the controls from the object or the scene. m_loading keeps writeCustom() from storing
// half-filled controls back into the object meanwhile.
void TTransFrame::load() {
    m_loading = true;
    std::string name;
    int speed = 0;
    if (m_object) {
        const TKTransition& t = m_object->transition(m_side);
        m_scale->setChecked(t.scaleMode != 0);
        m_scaleDown->setChecked(t.scaleMode == 1);
        m_scaleUp->setChecked(t.scaleMode == 2);
        // Stored codes: 1 Left, 2 Right, 3 Top, 4 Bottom.
        for (int i = 0; i < 4; ++i)
            m_directions[i]->setChecked(t.direction == i + 1);
        m_fade->setChecked(t.fade);
        m_blur->setChecked(t.blur);
        m_spin->setChecked(t.spin);
        m_accelerate->setChecked(t.accelerate);
        m_elastic->setChecked(t.faster);
        name = t.name;
        speed = t.speed;
    } else {
        name = lowerAscii(m_slide.transition());
        speed = m_slide.transitionOption();
    }
    // The name is chosen before the speed, so the preview starts once with the initial speed and
    // setSpeed() then restarts it with the stored one. The clamp keeps a stored code outside 0 to
    // 2 from indexing past the three buttons.
    updateEnabling();
    choose(name);
    setSpeed(std::clamp(speed, 0, 2));
    m_loading = false;
}

// Matching ignores case. A name that isn't in the list, such as a transition whose file is gone,
// selects row 0, the none entry.
void TTransFrame::choose(const std::string& name) {
    int row = 0;
    for (int i = 0; i < m_list->count(); ++i)
        if (lowerAscii(m_list->item(i)->text().toStdString()) == lowerAscii(name))
            row = i;
    m_list->setCurrentRow(row);
    // Setting the row from code doesn't emit itemClicked, so the update is called by hand.
    listClicked();
}

void TTransFrame::setSpeed(int speed) {
    m_speed = std::clamp(speed, 0, 2);
    m_speeds[m_speed]->setChecked(true);
    m_frames = kSpeedFrames[m_speed];
    m_duration->setText(QString::number(m_frames / 30.0, 'f', 2) + " s");
    listClicked();
}

// Brings the page in line with the selected name: which controls show, what the preview plays and,
// for an object's named transition, the duration. It runs after a click, from choose() and from
// setSpeed().
void TTransFrame::listClicked() {
    const std::string name = chosenName();
    const bool none = name == kTransitionNone;
    for (QToolButton* b : m_speeds)
        b->setVisible(!none);
    m_duration->setVisible(!none);
    const bool custom = name == kTransitionCustom;
    m_custom->setVisible(custom);
    m_preview->setVisible(!custom);
    if (none || custom) {
        // showCaption() also stops the timer, so an earlier preview doesn't go on running behind
        // the custom panel.
        m_preview->showCaption(none ? tr("Preview") : QString());
    } else if (!m_object) {
        m_preview->playScene(name, m_frames);
    } else {
        // The object's transition lasts as many frames as its file holds.
        const std::vector<TKTransitionStep> steps =
            objectTransitionSteps(*m_object, m_side, name, m_speed);
        // Without steps there is nothing to play, so the preview is blanked.
        if (steps.empty()) {
            m_preview->showCaption(QString());
            return;
        }
        m_frames = int(steps.size());
        m_duration->setText(QString::number(m_frames / 30.0, 'f', 2) + " s");
        // The preview needs the centre of the object, because it turns and scales the picture
        // about that point.
        const TFloatRect box = m_object->bounds();
        m_preview->playObject(
            m_object->image(), QPointF((box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0),
            QSize(m_slide.movieWidth(), m_slide.movieHeight()), steps, m_side == kTransitionOut);
    }
}

// Accelerate needs a direction, and Elastic needs both a direction and Accelerate. Down and Up
// follow the Scale box.
void TTransFrame::updateEnabling() {
    bool direction = false;
    for (QToolButton* b : m_directions)
        direction = direction || b->isChecked();
    m_accelerate->setEnabled(direction);
    m_elastic->setEnabled(direction && m_accelerate->isChecked());
    m_scaleDown->setEnabled(m_scale->checked());
    m_scaleUp->setEnabled(m_scale->checked());
}

// Enabling is refreshed even when nothing is stored. A scene has no custom options, so without an
// object the method ends there.
void TTransFrame::writeCustom() {
    updateEnabling();
    if (m_loading || !m_object)
        return;
    TKTransition& t = m_object->transition(m_side);
    // Stored codes: 0 no scaling, 1 down, 2 up. With Scale ticked, anything but Up counts as down.
    t.scaleMode = !m_scale->checked() ? 0 : m_scaleUp->isChecked() ? 2 : 1;
    t.fade = m_fade->checked();
    // Zero means no direction, and the loop stops at the first button that is down. Top, at index
    // 2, is stored as 3, the numbering that load() reads back.
    t.direction = 0;
    for (int i = 0; i < 4 && !t.direction; ++i)
        if (m_directions[i]->isChecked())
            t.direction = uint8_t(i + 1);
    t.blur = m_blur->checked();
    t.spin = m_spin->checked();
    t.accelerate = m_accelerate->isChecked();
    t.faster = m_elastic->isChecked();
}

// Commits name, speed and duration. An object's custom options are already in it through
// writeCustom().
void TTransFrame::applyTransition() {
    const std::string name = chosenName();
    // None is stored with no duration, whatever m_frames still holds from an earlier choice.
    const int32_t duration = name == kTransitionNone ? 0 : m_frames;
    const auto speed = uint8_t(m_speed);
    // The cast gives null when the slide's owner isn't a project; "Apply to all" is then skipped
    // and just this scene or object changes.
    auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
    if (!m_object) {
        m_slide.setTransition(name, speed, duration);
        if (m_applyAll->checked() && project)
            for (int i = 0; i < project->slides().count(); ++i)
                project->slides().getItem(i)->setTransition(name, speed, duration);
        return;
    }
    m_object->setTransition(m_side, name, speed, duration);
    if (!m_applyAll->checked() || !m_applyAll->isEnabled() || !project)
        return;
    // Taken after the object itself has been set, and held as a copy while the loop changes the
    // other objects.
    const TKTransition source = m_object->transition(m_side);
    for (int i = 0; i < project->slides().count(); ++i) {
        TKSlide& slide = *project->slides().getItem(i);
        for (int j = 0; j < slide.layers().count(); ++j) {
            TKBase& o = *slide.layers().getItem(j);
            // Objects of the same kind are matched on every slide, this one included. The page's
            // own object is skipped, as it is already set.
            if (&o == m_object || o.kind() != m_object->kind())
                continue;
            // Custom options are copied only when custom is chosen. With a named transition the
            // other objects keep their own option values.
            if (name == kTransitionCustom) {
                TKTransition& t = o.transition(m_side);
                t.scaleMode = source.scaleMode;
                t.fade = source.fade;
                t.direction = source.direction;
                t.blur = source.blur;
                t.spin = source.spin;
                t.accelerate = source.accelerate;
                t.faster = source.faster;
            }
            o.setTransition(m_side, name, speed, duration);
        }
    }
}

} // namespace sc
