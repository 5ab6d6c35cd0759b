// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/scene_pages.h"

#include "common/colour_utils.h"
#include "common/frame_store.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/javascript_editor.h"
#include "common/ui/popup_button.h"
#include "common/ui/progress_window.h"
#include "common/ui/value_controls.h"
#include "editor/ui/page_controls.h"
#include "model/canvas/slide_canvas.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "model/ui/slide_form.h"
#include "recording/ui/audio_list.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace sc {

namespace {

// Provides the popup pages of a scene: its note, placement, end action, border and effects, and
// audio. Except for audio, a page fills its controls from the scene and then writes each edit
// straight to it, so closing the page has nothing left to save and just reports whether anything
// changed. Loading flags, or signals connected after the filling, keep the filling from counting
// as an edit. The placement and border pages can also copy their values to the other scenes that
// have recorded frames, working from the source scene rather than from the page's controls. One
// install function enters all the pages into the shared table of scene pages.
int roundInt(double value) {
    return int(std::nearbyint(value));
}

// A scene without a canvas is skipped; its stored values are still in place for a later painting.
void repaintCanvas(TKSlide& slide) {
    if (T3DLayerCanvas* canvas = slide.canvas())
        canvas->repaint();
}

// Runs over the scenes of the project that have recorded frames; false when
// progress stopped the run.
template <class Apply>
bool forRecordedScenes(TKSlide& source, const TKApplyProgress& progress, Apply apply) {
    // A scene that belongs to no project has no others to copy to, which counts as a finished run.
    auto* project = dynamic_cast<TKProject*>(&source.owner());
    if (!project)
        return true;
    const int count = project->slides().count();
    for (int i = 0; i < count; ++i) {
        // Asked before the scene is touched, so a stop leaves this one as it was while earlier
        // ones keep the new values. Skipped scenes count as well: with five scenes the first call
        // passes 20.
        if (progress && !progress((i + 1) * 100 / count))
            return false;
        TKSlide& slide = *project->slides().getItem(i);
        // The source already has the values, and a scene without frames takes no part.
        if (&slide == &source || slide.frames().count() == 0)
            continue;
        apply(slide);
        // Marked without comparing old and new values, so every scene reached here gets a new
        // thumbnail.
        slide.setThumbnailDirty(true);
    }
    return true;
}

} // namespace

// ---- Notes ---------------------------------------------------------------------------------

TSlideNFrame::TSlideNFrame(TKSlide& slide, QWidget* parent) : QWidget(parent), m_slide(slide) {
    setObjectName(QStringLiteral("TSlideNFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Note"), this));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memoNote"));
    // Set before the signal is connected; otherwise opening the page would already mark the note
    // as changed.
    m_memo->setPlainText(QString::fromStdString(slide.note()));
    layout->addWidget(m_memo);
    resize(300, 180);
    // Every edit of the text goes to the scene at once, so there is no separate step that accepts
    // the note.
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
        m_slide.setNote(m_memo->toPlainText().toStdString());
        m_changed = true;
    });
}

// ---- Base placement ---------------------------------------------------------------------------

TSlidePFrame::TSlidePFrame(TKSlide& slide, QWidget* parent) : QWidget(parent), m_slide(slide) {
    setObjectName(QStringLiteral("TSlidePFrame"));
    auto* form = new QFormLayout(this);
    // The offset has no gauge, so its two limits are never read. Opacity runs from 0 to 255 here
    // and is turned into percent only for its caption.
    const struct {
        Value value;
        const char* hint;
        int min, max;
    } rows[] = {{kRotationX, "Rotation X", -45, 45}, {kRotationY, "Rotation Y", -45, 45},
                {kRotationZ, "Rotation Z", -45, 45}, {kScale, "Scale", 10, 300},
                {kOpacity, "Transparency", 0, 255},  {kOffset, "Offset", 0, 0}};
    for (const auto& row : rows) {
        auto* line = new QWidget(this);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* button = new QToolButton(line);
        button->setText(tr(row.hint));
        button->setToolTip(tr(row.hint));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFixedWidth(button->text().size() > 2 ? 100 : 32);
        auto* menu = new QMenu(button);
        // The value is copied into the handler, because the table and the loop variable are gone
        // once the constructor returns.
        connect(menu->addAction(tr("Reset")), &QAction::triggered, this,
                [this, v = row.value] { reset(v); });
        menu->addSeparator();
        connect(menu->addAction(tr("Apply to all transformations")), &QAction::triggered, this,
                [this, v = row.value] { applyToAllTransformations(v); });
        button->setMenu(menu);
        h->addWidget(button);
        auto* label = new QLabel(line);
        label->setMinimumWidth(60);
        // Captions and gauges share one index, the value less one. The gauge slot of the offset
        // stays unset.
        m_captions[row.value - 1] = label;
        h->addWidget(label);
        if (row.value != kOffset) {
            TGaugePick* gauge = pageGauge(QString(), row.min, row.max, line);
            m_gauges[row.value - 1] = gauge;
            // setGauge() only emits this signal, so the handler has to move the gauge before
            // store() reads it. The captions are refreshed inside store().
            connect(gauge, &TGaugePick::positionChange, this, [this, gauge](int& position) {
                gauge->setPosition(position);
                if (!m_loading)
                    store();
            });
            h->addWidget(gauge, 1);
        }
        auto* resetOne = new QToolButton(line);
        resetOne->setText(QStringLiteral("0"));
        resetOne->setToolTip(tr("Reset"));
        connect(resetOne, &QToolButton::clicked, this, [this, v = row.value] { reset(v); });
        h->addWidget(resetOne);
        form->addRow(line);
    }
    auto* resetAllButton = new QToolButton(this);
    resetAllButton->setObjectName(QStringLiteral("btReset"));
    resetAllButton->setText(tr("Reset"));
    connect(resetAllButton, &QToolButton::clicked, this, &TSlidePFrame::resetAll);
    m_applyToAll = pageCheckbox(tr("Apply to all scenes"), this);
    form->addRow(resetAllButton);
    form->addRow(m_applyToAll);
    // Comes after the loop because it sets all the gauges and captions.
    load();
    adjustSize();
}

// Null for the offset, which has a caption and reset buttons but no gauge. A caller that accepts
// any value has to test for it, as setGauge() does, or treat the offset first, as reset() does.
TGaugePick* TSlidePFrame::gauge(Value value) const {
    return value == kOffset ? nullptr : m_gauges[value - 1];
}

QLabel* TSlidePFrame::caption(Value value) const {
    return m_captions[value - 1];
}

// The gauges take whole numbers, so angles are rounded and the scale becomes percent: 0.5 shows as
// 50. The flag keeps store() from writing these rounded values back while the page is only being
// filled.
void TSlidePFrame::load() {
    m_loading = true;
    gauge(kRotationX)->setPosition(roundInt(m_slide.rotationX()));
    gauge(kRotationY)->setPosition(roundInt(m_slide.rotationY()));
    gauge(kRotationZ)->setPosition(roundInt(m_slide.rotationZ()));
    gauge(kScale)->setPosition(roundInt(m_slide.scale() * 100.0));
    gauge(kOpacity)->setPosition(m_slide.opacity());
    showCaptions();
    m_loading = false;
}

void TSlidePFrame::showCaptions() {
    const QString degree = QString(QChar(0x00B0));
    for (Value v : {kRotationX, kRotationY, kRotationZ})
        caption(v)->setText(QString::number(gauge(v)->position()) + degree);
    caption(kScale)->setText(QString::number(gauge(kScale)->position()) + "%");
    // Whole-number division drops the rest: 255 gives 100%, 128 gives 50% and 127 gives 49%.
    caption(kOpacity)->setText(QString::number(gauge(kOpacity)->position() * 100 / 255) + "%");
    // Taken from the scene itself, as no gauge holds it; reset() therefore sets the offset first
    // and refreshes the captions afterwards.
    caption(kOffset)->setText(QString::number(roundInt(m_slide.offsetX())) + "," +
                              QString::number(roundInt(m_slide.offsetY())));
}

// Writes all five gauges whichever one moved, so a rotation of 12.4 becomes 12 as soon as any
// gauge is used. The offset is left alone. The scene gets its values first, then the canvas takes
// them over, and the repaint comes last.
void TSlidePFrame::store() {
    showCaptions();
    m_slide.setRotation(float(gauge(kRotationX)->position()), float(gauge(kRotationY)->position()),
                        float(gauge(kRotationZ)->position()));
    m_slide.setScale(float(gauge(kScale)->position()) / 100.0f);
    m_slide.setOpacity(gauge(kOpacity)->position());
    slideCanvas(m_slide).applyTransformationToCanvas();
    repaintCanvas(m_slide);
    m_changed = true;
}

// Follows the path of a drag, through the connected handler. For the offset it does nothing.
void TSlidePFrame::setGauge(Value value, int position) {
    if (TGaugePick* g = gauge(value)) {
        int p = position;
        emit g->positionChange(p);
    }
}

void TSlidePFrame::reset(Value value) {
    // Handled apart because store() writes only what the gauges hold and would leave the offset as
    // it was.
    if (value == kOffset) {
        m_slide.setOffset(0.0f, 0.0f);
        showCaptions();
        slideCanvas(m_slide).applyTransformationToCanvas();
        repaintCanvas(m_slide);
        m_changed = true;
        return;
    }
    // The neutral values: a scale of 100 percent, full opacity and no rotation. The gauge is set
    // directly, so store() must be called here to bring the value to the scene.
    gauge(value)->setPosition(value == kScale ? 100 : value == kOpacity ? 255 : 0);
    store();
}

// Each reset updates and repaints the canvas by itself, so the scene passes through the partly
// reset states on the way.
void TSlidePFrame::resetAll() {
    for (Value v : {kRotationX, kRotationY, kRotationZ, kScale, kOpacity, kOffset})
        reset(v);
}

// Copies one value of the scene into every transformation point of the same scene. It reads the
// scene and not the gauges, so a value that was never edited here goes over unrounded. The offset
// counts as one value but sets both coordinates.
void TSlidePFrame::applyToAllTransformations(Value value) {
    TKTransformationPoints& points = m_slide.transformation();
    for (int i = 0; i < points.count(); ++i) {
        TKViewTransform& v = points.getItem(i)->values();
        switch (value) {
        case kRotationX:
            v.rotationX = m_slide.rotationX();
            break;
        case kRotationY:
            v.rotationY = m_slide.rotationY();
            break;
        case kRotationZ:
            v.rotationZ = m_slide.rotationZ();
            break;
        case kScale:
            v.scale = m_slide.scale();
            break;
        case kOpacity:
            v.alpha = m_slide.opacity();
            break;
        case kOffset:
            v.offsetX = m_slide.offsetX();
            v.offsetY = m_slide.offsetY();
            break;
        }
    }
    slideCanvas(m_slide).applyTransformationToCanvas();
    repaintCanvas(m_slide);
    m_changed = true;
}

// Copies the whole placement, offset included, whichever value was edited last. It needs no page,
// as everything comes from the source scene.
bool TSlidePFrame::applyToAllScenes(TKSlide& source, const TKApplyProgress& progress) {
    return forRecordedScenes(source, progress, [&](TKSlide& slide) {
        slide.setRotation(source.rotationX(), source.rotationY(), source.rotationZ());
        slide.setScale(source.scale());
        slide.setOpacity(source.opacity());
        slide.setOffset(source.offsetX(), source.offsetY());
    });
}

// ---- End action -------------------------------------------------------------------------------

const uint8_t TSAFrame::kCodes[7] = {TKClickAction::kContinue,   TKClickAction::kGoToScene,
                                     TKClickAction::kGoToMovie,  TKClickAction::kGoToUrl,
                                     TKClickAction::kCloseMovie, TKClickAction::kRunExe,
                                     TKClickAction::kJavaScript};

// Hands out a reference to one shared function object, so assigning to the result installs the
// editor for all end action pages. It is empty until something is assigned.
std::function<bool(QWidget* parent, std::string& code)>& TSAFrame::javaScriptEditor() {
    static std::function<bool(QWidget*, std::string&)> editor;
    return editor;
}

TSAFrame::TSAFrame(TKSlide& slide, QWidget* parent)
    : QWidget(parent), m_slide(slide), m_record(slide.endAction()) {
    setObjectName(QStringLiteral("TSAFrame"));
    auto* layout = new QFormLayout(this);
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("cbAction"));
    // The position in this list is also the index into kCodes and the index of the page in the
    // stack. A new action needs its entry at the same place in all three.
    m_action->addItems({tr("Continue"), tr("Go To Scene"), tr("Go To Movie"), tr("Go To URL"),
                        tr("Close Movie"), tr("Run EXE"), tr("Execute JavaScript")});
    layout->addRow(tr("Action"), m_action);
    m_pages = new QStackedWidget(this);
    layout->addRow(m_pages);

    // Adds the next page to the stack and returns its form. The order of the calls below therefore
    // decides which action shows which page.
    auto page = [this] {
        auto* w = new QWidget(m_pages);
        auto* f = new QFormLayout(w);
        f->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(w);
        return f;
    };
    auto browse = [this](QLineEdit* edit, const QString& filter) {
        auto* button = new QToolButton(edit);
        button->setText(QStringLiteral("..."));
        connect(button, &QToolButton::clicked, this, [this, edit, filter] {
            // Cancelling gives an empty name and leaves the edit as it was. Otherwise only the
            // file name is kept, without its folder: /films/intro.swf becomes intro.swf.
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
            if (!file.isEmpty())
                edit->setText(QFileInfo(file).fileName());
        });
        return button;
    };
    page()->addRow(new QLabel(tr("Go to next scene")));
    QFormLayout* scene = page();
    // Made without a parent; adding a control to the form of a page gives it that page as parent,
    // which then deletes it.
    m_scene = new QComboBox;
    m_scene->setObjectName(QStringLiteral("cbFrame"));
    m_marks = new QComboBox;
    m_marks->setObjectName(QStringLiteral("cbmarks"));
    scene->addRow(tr("Scene"), m_scene);
    scene->addRow(tr("Mark"), m_marks);
    QFormLayout* movie = page();
    m_movie = new QLineEdit;
    m_movie->setObjectName(QStringLiteral("edMovie"));
    movie->addRow(tr("Movie"), m_movie);
    movie->addRow(browse(m_movie, tr("Flash Movies") + " (*.swf)"));
    QFormLayout* url = page();
    m_window = new QComboBox;
    m_window->setObjectName(QStringLiteral("cbWindowURL"));
    // The index of the choice, 0 to 3, is what the record stores as its option, so this order is
    // part of the saved data.
    m_window->addItems({tr("Current "), tr("New"), tr("Parent"), tr("Top")});
    m_url = new QLineEdit(QStringLiteral("http://"));
    m_url->setObjectName(QStringLiteral("edURL"));
    url->addRow(tr("Window"), m_window);
    url->addRow(tr("URL"), m_url);
    page()->addRow(new QLabel(tr("Close movie.")));
    QFormLayout* exe = page();
    m_exe = new QLineEdit;
    m_exe->setObjectName(QStringLiteral("edExe"));
    m_exeClose = pageCheckbox(tr("Close"), this);
    exe->addRow(tr("EXE"), m_exe);
    exe->addRow(browse(m_exe, tr("EXE Files") + " (*.exe *.com *.bat)"));
    exe->addRow(m_exeClose);
    // The code row is given store() here, before load() runs, so the check of the loading flag in
    // store() is what holds back the text set by load().
    const TJavaScriptCodeRow code =
        addJavaScriptCodeRow(page(), this, 80, &TSAFrame::javaScriptEditor, [this] { store(); });
    m_javaScript = code.code;
    m_javaScriptButton = code.edit;

    // Comes before the connections below, so filling these controls does not reach their handlers.
    load();
    connect(m_action, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        store();
    });
    // The marks are refilled before storing, so that the stored mark belongs to the new scene. The
    // record still has the previous scene number at this point, which is why a newly chosen scene
    // starts at "Beginning".
    connect(m_scene, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loading)
            return;
        fillMarks();
        store();
    });
    connect(m_marks, &QComboBox::currentIndexChanged, this, &TSAFrame::store);
    connect(m_window, &QComboBox::currentIndexChanged, this, &TSAFrame::store);
    for (QLineEdit* edit : {m_movie, m_url, m_exe})
        connect(edit, &QLineEdit::textChanged, this, &TSAFrame::store);
    connect(m_exeClose, &TKCheckbox::clicked, this, &TSAFrame::store);
    adjustSize();
}

void TSAFrame::load() {
    m_loading = true;
    auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
    m_scene->clear();
    if (project)
        for (const std::string& name : project->getSceneNames())
            m_scene->addItem(QString::fromStdString(name));
    // A code that is not in the table leaves 0, so the page shows "Continue". The record itself
    // keeps its code until an edit is stored.
    int item = 0;
    for (int i = 0; i < 7; ++i)
        if (kCodes[i] == m_record.code)
            item = i;
    m_action->setCurrentIndex(item);
    // The stack is switched by hand, because the handler that ties it to the action list is not
    // connected yet during construction.
    m_pages->setCurrentIndex(item);
    switch (m_record.code) {
    case TKClickAction::kGoToScene: {
        // Scenes are stored by number but listed by position. Without a project, or for any other
        // negative index, the first entry is chosen.
        const int index = project ? project->indexOfSceneNumber(m_record.sceneNumber) : -1;
        m_scene->setCurrentIndex(std::max(index, 0));
        break;
    }
    case TKClickAction::kGoToMovie:
        m_movie->setText(QString::fromStdString(m_record.text));
        break;
    case TKClickAction::kGoToUrl:
        m_url->setText(QString::fromStdString(m_record.text));
        // Limits a larger stored option to the last of the four entries.
        m_window->setCurrentIndex(std::min<int>(m_record.option, 3));
        break;
    case TKClickAction::kRunExe:
        m_exe->setText(QString::fromStdString(m_record.text));
        m_exeClose->setChecked(m_record.value != 0);
        break;
    case TKClickAction::kJavaScript:
        m_javaScript->setPlainText(QString::fromStdString(m_record.text));
        break;
    default:
        break;
    }
    // Needs the scene list to stand on the right entry, because the marks are those of the scene
    // chosen there. It runs for every action, so the list is ready if the user switches to a
    // scene.
    fillMarks();
    m_loading = false;
}

// Fills the list of marks and m_markIds in step, so a position in one is valid in the other.
// "Beginning" and "End of Scene" are there even when no scene is chosen, so the list is never
// empty afterwards.
void TSAFrame::fillMarks() {
    // The earlier state is put back at the end, since load() also calls this while its own loading
    // is still going on.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_marks->clear();
    m_markIds.clear();
    m_marks->addItem(tr("Beginning"));
    m_markIds.push_back(TKClickAction::kSceneStartMark);
    auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
    TKSlide* chosen = project && m_scene->currentIndex() >= 0
                          ? project->slides().getItem(m_scene->currentIndex())
                          : nullptr;
    int selected = 0;
    if (chosen) {
        const TKTimelineMarks& marks = chosen->marks();
        for (int i = 0; i < marks.getCount(); ++i) {
            const TKTimelineMark* mark = marks.getMark(i);
            // The mark's frame plus the length of the scene's transition, divided by 30: a first
            // mark at frame 45 after a transition of 15 reads "[1] 2.000".
            QString text = QStringLiteral("[%1] %2").arg(i + 1).arg(
                double(mark->getFrame() + chosen->transitionDuration()) / 30.0, 0, 'f', 3);
            if (!mark->name().empty())
                text += " - " + QString::fromStdString(mark->name());
            m_marks->addItem(text);
            m_markIds.push_back(mark->id());
        }
    }
    m_marks->addItem(tr("End of Scene"));
    m_markIds.push_back(TKClickAction::kSceneEndMark);
    // The stored mark is looked up only if the list shows the scene the record points to, as an id
    // says nothing about the marks of another scene. Without a match "Beginning" stays selected.
    if (chosen && chosen->number() == m_record.sceneNumber)
        for (size_t i = 0; i < m_markIds.size(); ++i)
            if (m_markIds[i] == m_record.value)
                selected = int(i);
    m_marks->setCurrentIndex(selected);
    m_loading = wasLoading;
}

// Rebuilds the parts of the record that the chosen action uses and sets the whole record on the
// scene. Fields the action does not use keep what they had.
void TSAFrame::store() {
    if (m_loading)
        return;
    // No selection, which is -1, falls back to the first action, so the table is not read outside
    // its seven entries.
    const int item = std::clamp(m_action->currentIndex(), 0, 6);
    m_record.code = kCodes[item];
    auto* project = dynamic_cast<TKProject*>(&m_slide.owner());
    switch (m_record.code) {
    case TKClickAction::kGoToScene:
        if (project && m_scene->currentIndex() >= 0)
            m_record.sceneNumber = int16_t(project->getSceneNumber(m_scene->currentIndex()));
        // The position is checked against the ids before it is used, as a combo box without a
        // selection gives -1. That case keeps the mark already in the record.
        if (m_marks->currentIndex() >= 0 && size_t(m_marks->currentIndex()) < m_markIds.size())
            m_record.value = m_markIds[size_t(m_marks->currentIndex())];
        break;
    case TKClickAction::kGoToMovie:
        // The record has a single text shared by movie, URL, program and script. Switching the
        // action replaces it with the text of that action's own control, while the other controls
        // keep theirs as long as the page is open.
        m_record.text = m_movie->text().toStdString();
        break;
    case TKClickAction::kGoToUrl:
        m_record.text = m_url->text().toStdString();
        m_record.option = uint8_t(std::max(m_window->currentIndex(), 0));
        break;
    case TKClickAction::kRunExe:
        m_record.text = m_exe->text().toStdString();
        // The same field holds the mark id for a jump to a scene; here it is 1 or 0 for the check
        // box.
        m_record.value = m_exeClose->checked() ? 1 : 0;
        break;
    case TKClickAction::kJavaScript:
        m_record.text = m_javaScript->toPlainText().toStdString();
        break;
    default:
        break;
    }
    m_slide.setEndAction(m_record);
    m_changed = true;
}

// ---- Border and effects --------------------------------------------------------------------

TSlideBFrame::TSlideBFrame(TKSlide& slide, QWidget* parent) : QWidget(parent), m_slide(slide) {
    setObjectName(QStringLiteral("TSlideBFrame"));
    m_border = pageCheckbox(tr("Border"), this);
    m_panel1 = new QWidget(this);
    auto* f1 = new QFormLayout(m_panel1);
    m_colour = new TColorBtn(m_panel1);
    m_width = pageGauge(QString(), 1, 5, m_panel1);
    m_width->setPrefix(tr("Border Width") + " ");
    m_padding = pageGauge(QString(), 0, 10, m_panel1);
    m_padding->setPrefix(tr("Border Padding") + " ");
    f1->addRow(tr("Color"), m_colour);
    f1->addRow(m_width);
    f1->addRow(m_padding);
    m_panel2 = new QWidget(this);
    auto* f2 = new QVBoxLayout(m_panel2);
    m_reflection = pageCheckbox(tr("Reflection"), m_panel2);
    m_dropShadow = pageCheckbox(tr("Drop shadow"), m_panel2);
    m_applyToAll = pageCheckbox(tr("Apply to all scenes"), m_panel2);
    f2->addWidget(m_reflection);
    f2->addWidget(m_dropShadow);
    f2->addWidget(m_applyToAll);
    // Fills the controls before any of them is connected, and lays out the panels for the first
    // time.
    load();
    for (TKCheckbox* box : {m_border, m_reflection, m_dropShadow})
        connect(box, &TKCheckbox::clicked, this, &TSlideBFrame::store);
    connect(m_colour, &TColorBtn::colorSelected, this, &TSlideBFrame::store);
    for (TGaugePick* gauge : {m_width, m_padding})
        connect(gauge, &TGaugePick::positionChange, this, [this, gauge](int& position) {
            // The position is put into the gauge first, because store() reads it from there.
            gauge->setPosition(position);
            store();
        });
}

void TSlideBFrame::load() {
    m_loading = true;
    m_border->setChecked(m_slide.border());
    m_colour->setSelectedColor(argbToColor(m_slide.borderColor()));
    m_width->setPosition(m_slide.borderWidth());
    m_padding->setPosition(m_slide.borderPadding());
    m_reflection->setChecked(m_slide.reflection());
    m_dropShadow->setChecked(m_slide.dropShadow());
    // Follows the check box just set above, which decides whether the first panel takes up room.
    layoutPanels();
    m_loading = false;
}

// Places the two panels by hand at a fixed width. With the border on, the second panel sits below
// the first: a first panel 90 high puts it at 120. With the border off it moves up to 30, and the
// page shrinks with it.
void TSlideBFrame::layoutPanels() {
    const int w = 240;
    m_border->setGeometry(8, 6, w - 16, 20);
    m_panel1->setVisible(m_border->checked());
    m_panel1->setGeometry(0, 30, w, m_panel1->sizeHint().height());
    // Asks the check box and not the panel, since a child widget of a page that is not shown yet
    // reports itself as invisible.
    const int top = m_border->checked() ? 30 + m_panel1->height() : 30;
    m_panel2->setGeometry(0, top, w, m_panel2->sizeHint().height());
    resize(w, top + m_panel2->height());
    // The page has a new size, so the popup hosts it again. The popup is already the parent during
    // construction, so this also runs once from load(), before create hosts the page.
    if (auto* popup = qobject_cast<TPopupWindow*>(parentWidget()))
        popup->hostPage(this);
}

void TSlideBFrame::store() {
    if (m_loading)
        return;
    // Colour, width and padding are written even with the border off, so they are there when it is
    // switched on again.
    m_slide.setBorder(m_border->checked());
    m_slide.setBorderColor(colorToArgb(m_colour->selectedColor()));
    m_slide.setBorderWidth(m_width->position());
    m_slide.setBorderPadding(m_padding->position());
    m_slide.setReflection(m_reflection->checked());
    m_slide.setDropShadow(m_dropShadow->checked());
    // The canvas takes its border from the scene, so this follows the setters and precedes the
    // repaint.
    slideCanvas(m_slide).applyBorderToCanvas();
    repaintCanvas(m_slide);
    m_changed = true;
    // Last, because checking or clearing the border shows or hides its panel and changes the
    // height of the page.
    layoutPanels();
}

// Copies border and effects together, reading them from the source scene, so the page may already
// be closed.
bool TSlideBFrame::applyToAllScenes(TKSlide& source, const TKApplyProgress& progress) {
    return forRecordedScenes(source, progress, [&](TKSlide& slide) {
        slide.setBorder(source.border());
        slide.setBorderColor(source.borderColor());
        slide.setBorderWidth(source.borderWidth());
        slide.setBorderPadding(source.borderPadding());
        slide.setReflection(source.reflection());
        slide.setDropShadow(source.dropShadow());
    });
}

// ---- The scene panel's popups ----------------------------------------------------------------

namespace {

// Builds the table entry of a page. The page class needs a constructor taking the scene and a
// parent widget, and a changed() method.
template <class Page> TSlidePage scenePage() {
    TSlidePage page;
    page.create = [](TPopupWindow& popup, TKSlide& slide) -> QWidget* {
        auto* frame = new Page(slide, &popup);
        popup.hostPage(frame);
        return frame;
    };
    page.close = [](QWidget* widget, TKSlide& slide) {
        auto* frame = static_cast<Page*>(widget);
        // Read before the delete, and used twice: to ask for a new thumbnail and as the result for
        // the caller.
        const bool changed = frame->changed();
        if (changed)
            slide.setThumbnailDirty(true);
        delete frame;
        return changed;
    };
    return page;
}

// For page classes that also have an applyToAllBox() and a static applyToAllScenes().
template <class Page> void withApplyToAll(TSlidePage& page) {
    page.applyToAllChecked = [](QWidget* widget) {
        return static_cast<Page*>(widget)->applyToAllBox()->checked();
    };
    page.applyToAll = [](QWidget*, TKSlide& source) -> TKJob::Work {
        // Holds the scene by reference, so the scene must outlive the job. The widget is not used,
        // which lets the work run after its page is gone.
        return [&source](TKJobReport& report) {
            return Page::applyToAllScenes(source, report.step());
        };
    };
}

// Swaps the arguments into the order of the form's execute(); its result tells the caller how the
// dialog ended.
bool editJavaScript(QWidget* parent, std::string& code) {
    return TJavaScriptForm::execute(code, parent);
}

} // namespace

void installScenePages() {
    auto& pages = slidePages();
    pages[size_t(TSlidePageKind::Note)] = scenePage<TSlideNFrame>();
    TSlidePage placement = scenePage<TSlidePFrame>();
    // Must come before the entry is put into the table, as the assignment stores a copy that later
    // changes to placement would not reach.
    withApplyToAll<TSlidePFrame>(placement);
    pages[size_t(TSlidePageKind::Position)] = placement;
    TSlidePage border = scenePage<TSlideBFrame>();
    withApplyToAll<TSlideBFrame>(border);
    pages[size_t(TSlidePageKind::Image)] = border;
    pages[size_t(TSlidePageKind::Action)] = scenePage<TSAFrame>();
    // Written out by hand because the audio page is a plain frame around a list and has neither
    // the constructor nor the changed() that scenePage() relies on.
    TSlidePage audio;
    audio.create = [](TPopupWindow& popup, TKSlide& slide) -> QWidget* {
        auto* page = new TFrame;
        TAudioFrame::showForSlide(page, slide, slide.workingFolder());
        popup.hostPage(page);
        return page;
    };
    audio.close = [](QWidget* page, TKSlide&) {
        // The list marked the project modified as it changed the clips.
        if (auto* frame = page->findChild<TAudioFrame*>()) {
            // The list's own closing comes first, then the list, then the page that contains both.
            // The frame may have no list, hence the test.
            if (frame->list())
                frame->list()->closeSlideAudio();
            frame->closeList();
        }
        delete page;
        return false;
    };
    pages[size_t(TSlidePageKind::Audio)] = audio;
    // Fills the slot only while it is empty, so an editor set earlier stays in use and a second
    // call changes nothing here.
    if (!TSAFrame::javaScriptEditor())
        TSAFrame::javaScriptEditor() = editJavaScript;
}

} // namespace sc
