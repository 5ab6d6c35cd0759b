// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's editing commands: the Edit, View and Preview menus, the
// keys of the window, the object tools, the event buttons, automatic
// keyframing and the Auto and Remove menus.
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/toolbar.h"
#include "editor/auto_objects.h"
#include "editor/ui/picture_choice.h"
#include "model/canvas/slide_canvas.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/object_registry.h"
#include "model/object_undo_list.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "model/transform_points.h"
#include "objects/shape.h"
#include "shell/main_window.h"
#include "shell/wait_window.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cmath>

namespace sc {

namespace {

// Ten spaces appended to the Undo and Redo texts, whether or not a command name is part of the
// text.
const QString kUndoPad(10, QLatin1Char(' '));

// An edit field: single-line, framed or multi-line.
bool isEditField(const QWidget* w) {
    // QApplication::focusWidget() returns null when nothing has the focus, and callers pass that
    // straight in.
    if (!w)
        return false;
    // A combo box without a text field takes no typing, so it does not hold back the window's keys
    // or the edit commands.
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// The tool keys and where their tool sits: button index on the tool strip,
// the tag, and whether the key only works outside event editing.
struct ToolKey {
    int key;
    // Two keys may share one button: T and X both sit on button 2, with tags 2 and 3, and the tag
    // tells which variant is meant.
    int button;
    int tag;
    // While an event is being edited, pressing such a key only releases the current tool;
    // formKeyDown still reports the key as handled.
    bool sceneOnly;
};
// formKeyDown takes the first row whose key matches, so a key must appear once. Two tags on one
// button also need that button listed in kVariantButtons, or selectTool would not retag it.
constexpr ToolKey kToolKeys[] = {
    {Qt::Key_B, 0, 0, false},  {Qt::Key_N, 1, 1, false},  {Qt::Key_T, 2, 2, false},
    {Qt::Key_X, 2, 3, false},  {Qt::Key_R, 3, 4, false},  {Qt::Key_L, 3, 5, false},
    {Qt::Key_A, 8, 11, false}, {Qt::Key_V, 9, 12, false}, {Qt::Key_O, 10, 13, false},
    {Qt::Key_C, 5, 7, true},   {Qt::Key_E, 6, 8, true},   {Qt::Key_U, 7, 9, true},
    {Qt::Key_Z, 7, 10, true},  {Qt::Key_S, 11, 14, true}, {Qt::Key_K, 12, 15, true},
};
// The buttons whose tags change with their variant.
constexpr int kVariantButtons[] = {2, 3, 7};

// Kind codes of the Remove Objects items by their tag.
constexpr uint8_t kRemoveKinds[] = {0, 4, 5, 6, 12, 2, 2, 3, 9, 7, 8, 11, 17};

} // namespace

// ---- Guards and enabled states -------------------------------------------------------------

bool TMainForm::editGuardBlocks() const {
    // True means the command must not run: a mouse button is held, perhaps in the middle of a
    // drag, or the window is not previewing keys. Focus on a control inside the property panel
    // also blocks, so that typing there does not change the scene.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || !m_keyPreview)
        return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && m_panelProp->isAncestorOf(focus);
}

// Recomputes the enabled, checked and caption state of the actions from the current project,
// slide, focus and text editor. The later blocks override the earlier ones, so their order
// matters.
void TMainForm::updateActions() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    const bool open = m_projects.count() > 0;
    for (const char* name : {"ActionLocalize", "ActionExport", "ActionExportOptions", "ActionShare",
                             "ActionCloseMovie", "ActionPersonalize"})
        action(QString::fromLatin1(name))->setEnabled(open);
    action(QStringLiteral("ActionSave"))->setEnabled(project && project->modified());
    action(QStringLiteral("ActionSaveAs"))->setEnabled(project != nullptr);

    QAction* undo = action(QStringLiteral("ActionUndo"));
    QAction* redo = action(QStringLiteral("ActionRedo"));
    QAction* cut = action(QStringLiteral("ActionCut"));
    QAction* copy = action(QStringLiteral("ActionCopy"));
    QAction* paste = action(QStringLiteral("ActionPaste"));
    QAction* del = action(QStringLiteral("ActionDelete"));
    QAction* duplicate = action(QStringLiteral("ActionDuplicate"));
    QAction* selectAll = action(QStringLiteral("ActionSelectAll"));
    const QList<QAction*> edits = {undo, redo, cut, copy, paste, del, duplicate, selectAll};
    // With an ordinary input field focused, the eight edit commands are switched off, leaving the
    // standard editing keys to the field itself.
    if (isEditField(QApplication::focusWidget())) {
        for (QAction* a : edits)
            a->setEnabled(false);
    } else if (project) {
        std::string undoCaption, redoCaption;
        bool canUndo = false, canRedo = false, selection = false, pastable = false,
             selectable = false;
        // An open slide answers from its own undo list, selection and layers. Without one the
        // thumbnails are showing, and the project's scene list answers instead. If that list is
        // not a TKUndoSlideList, the flags stay false and the commands are greyed.
        if (slide) {
            canUndo = slide->getUndoList().canUndo(&undoCaption);
            canRedo = slide->getUndoList().canRedo(&redoCaption);
            selection = m_sceneEditor.editState(*slide).hasSelection();
            // The clipboard is asked with the event-editing state, so whether Paste is offered can
            // differ between a scene and an event.
            pastable = m_sceneEditor.clipboard().hasObjects(slide->isEditingEvent());
            selectable = slide->layers().count() > 0;
        } else if (auto* scenes = dynamic_cast<TKUndoSlideList*>(project->undoSlides())) {
            canUndo = scenes->canUndo(&undoCaption);
            canRedo = scenes->canRedo(&redoCaption);
            selection = m_thumbnails->hasSelection();
            pastable = m_sceneEditor.clipboard().hasScenes();
            selectable = true;
        }
        undo->setEnabled(canUndo);
        redo->setEnabled(canRedo);
        // A possible undo names its command, as in "Undo Move" for a caption of "Move"; otherwise
        // the bare word is shown.
        undo->setText(
            (canUndo ? tr("Undo %1").arg(QString::fromStdString(undoCaption)) : tr("Undo")) +
            kUndoPad);
        redo->setText(
            (canRedo ? tr("Redo %1").arg(QString::fromStdString(redoCaption)) : tr("Redo")) +
            kUndoPad);
        for (QAction* a : {cut, copy, del, duplicate})
            a->setEnabled(selection);
        // Computing the state never marks the project modified.
        paste->setEnabled(pastable);
        selectAll->setEnabled(selectable);
    }
    // Comes after the focus test on purpose: text being edited on the canvas turns the commands
    // back on even if that test disabled them. Redo and Duplicate stay off because their handlers
    // have no path to the text session.
    if (m_textEditor) {
        // The commands go to the text being edited; each checks its own state.
        for (QAction* a : edits)
            a->setEnabled(a != redo && a != duplicate);
        undo->setText(tr("Undo") + kUndoPad);
    }

    QAction* movies = action(QStringLiteral("ActionViewMovies"));
    movies->setEnabled(project != nullptr);
    movies->setChecked(programSettings().moviesPanelVisible());
    QAction* timeline = action(QStringLiteral("ActionViewTimeline"));
    timeline->setEnabled(slide != nullptr);
    timeline->setChecked(m_timeline->isExpanded());
    QAction* helper = action(QStringLiteral("ActionViewTimelineHelper"));
    helper->setEnabled(slide != nullptr);
    helper->setChecked(programSettings().timelineSidePanelVisible());
    QAction* grid = action(QStringLiteral("ActionGrid"));
    QAction* snap = action(QStringLiteral("ActionSnapToGrid"));
    grid->setEnabled(slide != nullptr);
    snap->setEnabled(slide != nullptr);
    // Without a canvas there is no grid state to read, so the check marks keep their last values
    // while the actions are greyed.
    if (m_canvas) {
        grid->setChecked(m_canvas->showGrid());
        snap->setChecked(m_canvas->snapToGrid());
    }
    // In the thumbnail view this needs at least one selected scene; inside a slide, the slide
    // itself is what gets previewed.
    action(QStringLiteral("ActionPreviewScenes"))
        ->setEnabled(slide != nullptr || (project && m_thumbnails->hasSelection()));
    action(QStringLiteral("ActionPreviewMovie"))->setEnabled(project != nullptr);
}

// ---- Edit menu ---------------------------------------------------------------------------

void TMainForm::onActionUndo() {
    // Text editing takes the command before any guard is tried, because the guards below would
    // turn it away while an editor is open.
    if (m_textEditor) {
        m_textEditor->session().undo();
        return;
    }
    TKProject* project = getCurrentProject();
    if (!project || editGuardBlocks() || editorOpen())
        return;
    // Undo works on one of two histories: object changes inside the open slide, or scene changes
    // in the thumbnail view. Each branch repaints only the views that show its kind of change.
    if (TKSlide* slide = currentSlide()) {
        (void)slide->getUndoList().undo();
        repaintCanvas();
    } else if (auto* scenes = dynamic_cast<TKUndoSlideList*>(project->undoSlides())) {
        (void)scenes->undo();
        m_projects.repaint();
        m_thumbnails->repaint();
    }
    updateStatusText(*project);
}

// Mirrors onActionUndo but has no text editor branch, which is why updateActions keeps Redo
// disabled during text editing.
void TMainForm::onActionRedo() {
    TKProject* project = getCurrentProject();
    if (!project || editGuardBlocks() || editorOpen())
        return;
    if (TKSlide* slide = currentSlide()) {
        (void)slide->getUndoList().redo();
        repaintCanvas();
    } else if (auto* scenes = dynamic_cast<TKUndoSlideList*>(project->undoSlides())) {
        (void)scenes->redo();
        m_projects.repaint();
        m_thumbnails->repaint();
    }
    updateStatusText(*project);
}

// Cut, Copy, Paste, Delete and Select All share one order: the text session first, then the
// guards, then the open slide's objects, and the thumbnails if no slide is open. Keep that order
// when adding a command.
void TMainForm::onActionCut() {
    if (m_textEditor) {
        m_textEditor->session().cut();
        return;
    }
    if (!getCurrentProject() || editGuardBlocks() || editorOpen())
        return;
    // The second argument is what separates the two commands: true here cuts, while onActionCopy
    // passes false and leaves the objects in place.
    if (TKSlide* slide = currentSlide())
        m_sceneEditor.copyObjects(*slide, true);
    else
        m_thumbnails->cut();
}

void TMainForm::onActionCopy() {
    if (m_textEditor) {
        m_textEditor->session().copy();
        return;
    }
    if (!getCurrentProject() || editGuardBlocks() || editorOpen())
        return;
    if (TKSlide* slide = currentSlide())
        m_sceneEditor.copyObjects(*slide, false);
    else
        m_thumbnails->copy();
}

void TMainForm::onActionPaste() {
    if (m_textEditor) {
        m_textEditor->session().paste();
        return;
    }
    if (!getCurrentProject() || editGuardBlocks() || editorOpen())
        return;
    if (TKSlide* slide = currentSlide()) {
        // The slide's current object is dropped first, so it is no longer current when the pasted
        // objects arrive.
        slide->selectObject(nullptr);
        m_sceneEditor.pasteObjects(*slide);
        repaintCanvas();
    } else {
        m_thumbnails->paste();
    }
}

void TMainForm::onActionDelete() {
    if (m_textEditor) {
        // The text session has no separate delete call here; the command is sent as a press of the
        // Delete key without modifiers.
        m_textEditor->session().keyDown(Qt::Key_Delete, {});
        return;
    }
    TKProject* project = getCurrentProject();
    if (!project || editGuardBlocks() || editorOpen())
        return;
    if (TKSlide* slide = currentSlide()) {
        m_sceneEditor.deleteSelectedObjects(*slide);
        repaintCanvas();
    } else {
        m_thumbnails->deleteSelection();
    }
    project->setModified(true);
}

// Inside a slide this is a copy followed by a paste through the same scene editor calls as the
// menu commands, so it goes by way of the clipboard. Unlike Paste, it does not clear the current
// object in between.
void TMainForm::onActionDuplicate() {
    TKProject* project = getCurrentProject();
    if (!project || editGuardBlocks() || editorOpen())
        return;
    if (TKSlide* slide = currentSlide()) {
        m_sceneEditor.copyObjects(*slide, false);
        m_sceneEditor.pasteObjects(*slide);
        repaintCanvas();
    } else {
        m_thumbnails->duplicate();
    }
    project->setModified(true);
}

void TMainForm::onActionSelectAll() {
    if (m_textEditor) {
        m_textEditor->session().selectAll();
        return;
    }
    if (!getCurrentProject() || editGuardBlocks() || editorOpen())
        return;
    if (currentSlide() && m_canvas) {
        m_canvas->selectAll();
        // Selecting on the canvas does not by itself reach the scene editor and the timeline, so
        // they are told here, before the repaint.
        selectionChanged();
        repaintCanvas();
    } else {
        m_thumbnails->selectAll();
    }
}

// Passes a changed selection on to the scene editor and then to the timeline. It does nothing in
// the thumbnail view or while an editor is open.
void TMainForm::selectionChanged() {
    if (TKSlide* slide = currentSlide(); slide && !editorOpen()) {
        m_sceneEditor.selectionChanged(*slide);
        notifyTimelineChanged();
    }
}

// The slide is told only if one is open, but the timeline helper is refreshed either way.
void TMainForm::notifyTimelineChanged() {
    if (TKSlide* slide = currentSlide())
        slide->notifyTimelineChanged();
    m_timeline->refreshHelper();
}

void TMainForm::onActionPreferences() {
    // Stops if no preferences dialog is installed, if it returns false, or if there is no canvas
    // to apply the grid settings to.
    if (!shellCommands().preferences || !shellCommands().preferences() || !m_canvas)
        return;
    const TProgramSettings& prefs = programSettings();
    // If snapping, colour and size already match, only the visibility has to be carried over, and
    // the grids are rebuilt just when they are shown.
    if (m_canvas->snapToGrid() == prefs.snapToGrid() &&
        m_canvas->gridColor() == prefs.gridColour() && m_canvas->gridSize() == prefs.gridSize()) {
        m_canvas->setShowGrid(prefs.gridVisible());
        if (prefs.gridVisible())
            m_canvas->rebuildGrids();
    } else {
        m_canvas->setShowGrid(prefs.gridVisible());
        m_canvas->setSnapToGrid(prefs.snapToGrid());
        m_canvas->setGridColor(prefs.gridColour());
        // The canvas never gets a grid size below 3 from here: a stored 1 becomes 3, a stored 10
        // stays 10.
        m_canvas->setGridSize(std::max(prefs.gridSize(), 3));
        m_canvas->rebuildGrids();
    }
    repaintCanvas();
}

// ---- View and Preview menus ----------------------------------------------------------------

void TMainForm::onActionViewTimeline() {
    if (!currentSlide())
        return;
    // The panels are laid out after the switch, since they depend on whether the timeline is
    // expanded, and the layout buttons follow.
    m_timeline->setExpanded(!m_timeline->isExpanded());
    updatePanels();
    updateLayoutButtons();
}

void TMainForm::onActionGrid() {
    if (!currentSlide() || !m_canvas)
        return;
    const bool on = !m_canvas->showGrid();
    // The new state goes to both the program settings and the open canvas. Setting only one would
    // leave updateActions and the preferences comparing different values.
    programSettings().setGridVisible(on);
    m_canvas->setShowGrid(on);
    // Hiding needs no new grid, so the rebuild is left out when switching off.
    if (on)
        m_canvas->rebuildGrids();
    repaintCanvas();
}

void TMainForm::onActionSnapToGrid() {
    if (!currentSlide() || !m_canvas)
        return;
    const bool on = !m_canvas->snapToGrid();
    programSettings().setSnapToGrid(on);
    m_canvas->setSnapToGrid(on);
    repaintCanvas();
}

void TMainForm::onActionPreviewScenes() {
    TKProject* project = getCurrentProject();
    // Previewing checks only for an open editor and a held mouse button. It does not use
    // editGuardBlocks, so focus in the property panel does not stop it.
    if (!project || editorOpen() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    if (currentSlide()) {
        // The second argument selects the extent: 1 for the current scene, 0 in
        // onActionPreviewMovie for the whole movie.
        if (shellCommands().previewMovie)
            shellCommands().previewMovie(*project, 1);
    } else {
        m_thumbnails->previewScenes();
    }
}

void TMainForm::onActionPreviewMovie() {
    TKProject* project = getCurrentProject();
    if (!project || editorOpen() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    if (shellCommands().previewMovie)
        shellCommands().previewMovie(*project, 0);
}

// ---- Keys ------------------------------------------------------------------------------------

bool TMainForm::formKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Returns true when the key was used and false when the caller should let it pass. The tests
    // run from general to special: focus, view switching, scene stepping, arrows with modifiers,
    // then single letters.
    TKProject* project = getCurrentProject();
    if (!project || QGuiApplication::mouseButtons() != Qt::NoButton)
        return false;
    // Letters typed into a field or the property panel must stay text; without this test a typed
    // "b" would pick a tool.
    if (const QWidget* focus = QApplication::focusWidget();
        focus && (m_panelProp->isAncestorOf(focus) || isEditField(focus)))
        return false;
    TKSlide* slide = project->getCurrentSlide();
    // Only the four modifiers named here count, so a key from the numeric keypad still passes as
    // plain.
    const bool plain = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                     Qt::MetaModifier)) == 0;
    // Enter opens a scene only from the thumbnail view; with a slide open it falls through and
    // ends up unhandled.
    if (!slide && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        goToScene(m_thumbnails->firstSelected());
        return true;
    }
    if (key == Qt::Key_F5 || key == Qt::Key_Escape || key == Qt::Key_Home) {
        if (!slide)
            return false;
        goToThumbnailView();
        return true;
    }
    if (key == Qt::Key_F6 || key == Qt::Key_F7) {
        // Button 1 of the scene tasks is Previous and button 2 is Next. Their enabled state is the
        // limit at the first and last scene, so the keys obey the same rule as the buttons.
        const int button = key == Qt::Key_F6 ? 1 : 2;
        if (slide && m_sceneTasks->getButtonEnabled(button)) {
            if (button == 1)
                goToPreviousScene();
            else
                goToNextScene();
        }
        // With a slide open the key counts as used even if the button is disabled and nothing
        // moved.
        return slide != nullptr;
    }
    if (!slide)
        return false;
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // An arrow without Shift or Ctrl is not taken here; it matches nothing further down and is
    // returned as unhandled.
    if (arrow && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        moveSelection(key, modifiers);
        return true;
    }
    if (!plain)
        return false;
    // These three keys do not arm a tool and wait for a click. They release the current tool and
    // add the object at once, passing zero for both points.
    if (key == Qt::Key_F || key == Qt::Key_P || key == Qt::Key_H) {
        releaseTools();
        const int tag = key == Qt::Key_F ? 61 : key == Qt::Key_P ? 62 : 63;
        if (toolAvailable(tag))
            addObjectAt(tag, {0.0f, 0.0f}, {0.0f, 0.0f});
        else
            showHint(notAvailableHint(m_tools->button(4).hint));
        return true;
    }
    for (const ToolKey& t : kToolKeys) {
        if (t.key != key)
            continue;
        // The event state is tested at the time of the key press, as the same slide can switch
        // between scene and event editing.
        if (t.sceneOnly && slide->isEditingEvent())
            releaseTools();
        else
            selectTool(t.tag, t.button);
        return true;
    }
    return false;
}

// Works as a toggle: pressing R sets tag 4 down, and pressing R again releases it. A different tag
// replaces the one that is down.
void TMainForm::selectTool(int tag, int button) {
    if (m_tools->getDownTag() == tag) {
        releaseTools();
        return;
    }
    if (!toolAvailable(tag)) {
        // The key of a tool this version cannot make says so in the hint bar.
        releaseTools();
        // Starts with the button's own hint and replaces it if the button has a variant menu
        // holding this tag, so the message names the exact variant.
        QString hint = m_tools->button(button).hint;
        if (const QMenu* variants = m_tools->button(button).menu)
            for (const QAction* item : variants->actions())
                if (item->data().toInt() == tag)
                    hint = notAvailableHint(item->text());
        showHint(hint);
        return;
    }
    // A variant button shows one tag at a time and must carry the wanted one before it is set
    // down. If button 3 holds tag 4 and L is pressed, it is first retagged to 5.
    for (int variant : kVariantButtons)
        if (variant == button && m_tools->button(button).tag != tag)
            m_tools->setButtonTag(button, tag);
    m_tools->setDownTag(tag);
    onToolsDown(tag);
}

// The value -1 stands for no tool, matching the test in onToolsDown. Point picking is ended as
// well, or the next click on the canvas would still be taken as a place for an object.
void TMainForm::releaseTools() {
    m_tools->setDownTag(-1);
    if (m_canvas)
        m_canvas->setPickPoint(false);
}

// The argument is ignored; the strip is asked for its state, so the canvas follows whatever tag is
// really down.
void TMainForm::onToolsDown(int) {
    if (m_canvas)
        m_canvas->setPickPoint(m_tools->getDownTag() >= 0);
}

// Ctrl moves the selected objects by one unit, Shift alone resizes them by one at the right or
// bottom edge. With both held, Ctrl wins and the objects move.
void TMainForm::moveSelection(int key, Qt::KeyboardModifiers modifiers) {
    TKSlide* slide = currentSlide();
    if (!slide)
        return;
    const bool ctrl = modifiers & Qt::ControlModifier;
    TKUndoObjectList& undo = slide->getUndoList();
    bool first = true;
    for (int i = 0; i < slide->layers().count(); ++i) {
        TKBase* o = slide->layers().getItem(i);
        // Hidden, unselected and locked objects are passed over, as are those not shown in the
        // editor, such as when they do not belong to what is being edited.
        if (!o->visible() || !o->selected() || !o->shownInEditor() || o->locked())
            continue;
        const TFloatRect before = o->bounds();
        TFloatRect after = before;
        const float dx = key == Qt::Key_Left ? -1.0f : key == Qt::Key_Right ? 1.0f : 0.0f;
        const float dy = key == Qt::Key_Up ? -1.0f : key == Qt::Key_Down ? 1.0f : 0.0f;
        if (ctrl) {
            after = before.moved(dx, dy);
        } else {
            // The left and top edges stay put and the minimum size is the floor. With left 10,
            // right 30 and a minimum width of 20, the Left key gives max(29, 30), so the box stays
            // at 30.
            after.right = std::max(before.right + dx, before.left + float(o->minWidth()));
            after.bottom = std::max(before.bottom + dy, before.top + float(o->minHeight()));
        }
        // Recorded before the bounds change, with both the old and the new box. The flag is false
        // for the first object and true for those after it: three objects give false, true, true,
        // which ties them to one key press.
        undo.addMove(*o, before, !first, after);
        first = false;
        o->setBounds(after);
    }
    repaintCanvas();
}

// ---- Object tools ---------------------------------------------------------------------------

void TMainForm::addObjectAt(int kind, TFloatPoint backgroundPoint, TFloatPoint framePoint) {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || !m_canvas)
        return;
    if (m_canvas->panMode())
        m_canvas->setPanMode(false);
    // The selections of objects, cursor and motion group and the timeline snapshot are cleared
    // before anything can be refused, so they are gone even if nothing gets added.
    m_canvas->deselectAll();
    m_canvas->setCursorSelected(false);
    slide->cursors().setSelectedGroup(-1);
    m_timeline->clearSnapshot();

    // Returns true after showing the message, so that callers can leave at once; on a slide with a
    // recording it is silent and returns false.
    auto refuseOnBlank = [&](const QString& text) {
        if (!slide->isBlank())
            return false;
        TMessageBoxEx::show(text, kMbOk, kMbIconError);
        return true;
    };
    // A cursor motion is not an object: it goes to the slide's cursor list, makes no entry in the
    // object undo list and uses the background point, not the frame point.
    if (kind == 7) {
        if (refuseOnBlank(tr("A Cursor motion cannot be added onto a blank slide.")))
            return;
        m_timeline->beginUpdate();
        int frame = std::max(m_timeline->playhead(), 1);
        const AddMotionResult result = slide->cursors().addMotion(
            int32_t(std::trunc(backgroundPoint.x)), int32_t(std::trunc(backgroundPoint.y)), frame);
        if (result == AddMotionResult::Added) {
            // One frame past the end is tolerated: with 100 frames, frame 101 leaves the length
            // alone and frame 102 sets it to 102.
            if (frame > slide->frames().getLength() + 1)
                slide->setLength(frame);
            m_timeline->setPlayhead(frame);
        }
        // The update bracket is closed before the message box opens; otherwise the timeline would
        // stay held for as long as the box is shown.
        m_timeline->endUpdate();
        if (result != AddMotionResult::Added)
            TMessageBoxEx::show(QString::fromStdString(addMotionMessage(result)), kMbOk,
                                kMbIconError);
        slideCanvas(*slide).updateCursorOnCanvas();
        project->setModified(true);
        repaintCanvas();
        return;
    }
    if (kind == 13) {
        if (refuseOnBlank(tr("A Zoom Area cannot be added onto a blank slide.")))
            return;
    }
    if (kind == 14 && refuseOnBlank(tr("A Blur Area cannot be added onto a blank slide.")))
        return;

    // Set before the object is created, so that the slide stands at the playhead by then. Frames
    // count from 1, hence the lower limit.
    slide->setCurrentFrame(std::max(m_timeline->playhead(), 1));
    // The duration is given in frames at 30 per second, so 5 seconds become 150. The callback lets
    // the user choose a picture for objects that need one, and a null result ends the command
    // without an insert.
    TKBase* object = project->createObjectOnCurrentSlide(
        kind, int(std::trunc(framePoint.x)), int(std::trunc(framePoint.y)),
        project->objectDurationSeconds() * 30,
        [this](TKBase& image, int source) { return choosePictureFor(image, source, this); });
    if (!object)
        return;
    if (!slide->isBlank() && (object->kind() == 4 || object->kind() == 5 || kind == 14)) {
        // Balloons, notes and blur areas follow the recording.
        object->setAttached(true);
        const TFloatRect box = object->bounds();
        const float w = box.width(), h = box.height();
        int sw = 0, sh = 0;
        slide->getSceneSize(sw, sh);
        // Attached objects are placed relative to the centre of the scene. On an 800 by 600 scene
        // a click at (500, 300) gives (100, 0), and a 100 by 50 box gets the bounds (50, -25, 150,
        // 25).
        const float cx = backgroundPoint.x - float(sw) / 2.0f;
        const float cy = backgroundPoint.y - float(sh) / 2.0f;
        object->setBounds({cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f});
        // Attached objects go to the start of the layer list. The test skips both an object
        // already there and the -1 of one not found.
        const int index = slide->layers().indexOf(object);
        if (index > 0)
            slide->layers().move(index, 0);
    }
    // The insert is recorded only now, when the bounds and the layer position are final.
    slide->getUndoList().add(*object, TKUndoKind::Insert, false);
    slide->cursors().setSelectedGroup(-1);
    object->setSelected(true);
    // The selection handling makes it the current object and shows its
    // property frame; made current beforehand, its frame would not show.
    selectionChanged();
    slide->selectObject(object);
    slide->updateLength();
    repaintCanvas();
}

// ---- Event buttons -----------------------------------------------------------------------------

void TMainForm::releaseEventButtons() {
    // With the events panel hidden there is nothing to release, and the event state is left alone.
    if (!m_pTimelineObjectEvents->isVisible())
        return;
    bool any = false;
    for (TToolBtn* b : m_eventButtons) {
        any = any || b->down();
        b->setDown(false);
    }
    // All buttons are up by now, so the call below reads 0 and leaves event editing; it is skipped
    // if none was down.
    if (any)
        eventButtonsChanged();
}

void TMainForm::eventButtonsChanged() {
    TKSlide* slide = currentSlide();
    if (!slide)
        return;
    // The timeline's selection belongs to the state being left, so it is stored before the event
    // kind changes and the timeline is attached anew.
    storeTimelineSelection(*slide);
    // 0 means the scene itself and 1 to 3 stand for the three buttons. If more than one were down,
    // the last would count.
    int chosen = 0;
    for (int i = 0; i < 3; ++i)
        if (m_eventButtons[i]->down())
            chosen = i + 1;
    if (chosen == slide->eventKind())
        return;
    slide->setEventKind(chosen);
    // Visibility depends on the event kind, so it is worked out after the switch. Only then can
    // the next test tell whether the current object has disappeared and must be deselected.
    slide->updateObjectVisibility();
    if (TKBase* current = slide->currentObject(); current && !current->visible())
        slide->selectObject(nullptr);
    if (TKBase* owner = slide->eventOwner()) {
        // Entering an event shows the owner's properties without making it the current object;
        // going back to the scene selects the owner again.
        if (chosen != 0) {
            showObjectProperties(*owner);
            owner->updateEventPage();
        } else {
            slide->selectObject(owner);
            owner->updateEventPage();
        }
    }
    // Points the timeline at the binding for the new state; the length and the canvas are
    // refreshed after that.
    m_sceneEditor.timelineBinding(*slide).attach(m_timeline->sceneTimeline());
    slide->updateLength();
    repaintCanvas();
    updateCharacterPanel();
}

// ---- Automatic keyframing, Auto and Remove ----------------------------------------------------

void TMainForm::onAutomaticKeyClicked() {
    TProgramSettings& prefs = programSettings();
    prefs.setAutoKeyframing(!prefs.autoKeyframing());
    applyAutomaticKeyPicture(prefs.autoKeyframing() ? 1 : 0);
}

void TMainForm::runAutoGenerator(int page) {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || !shellCommands().autoGenerate)
        return;
    // Only the answer 2 goes on to generate; any other cancels. If no settings dialog is
    // installed, generation starts directly.
    if (shellCommands().autoSettings && shellCommands().autoSettings(page) != 2)
        return;
    ShellWaitWindow wait(m_btObjHelp);
    const bool generated = shellCommands().autoGenerate(*slide, page);
    // Ended before the result is looked at, so that the wait window goes away on failure too.
    wait.finish();
    if (!generated)
        return;
    m_sceneEditor.updateEventToolbar(*slide);
    slide->notifyTimelineChanged();
    slide->updateLength();
    m_timeline->refresh();
    m_timeline->refreshHelper();
    slideCanvas(*slide).showOnCanvas();
    repaintCanvas();
    project->setModified(true);
}

// The tag is the position in the Remove Objects menu, with 0 for all kinds, and not a kind code.
// Values outside the table are ignored.
void TMainForm::removeObjectsOfKind(int tag) {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || tag < 0 || tag >= int(std::size(kRemoveKinds)))
        return;
    if (m_canvas)
        m_canvas->deselectAll();
    m_timeline->clearSnapshot();
    // Undo entries and the current object refer to objects that are about to go, so both are
    // dropped before the removal. The removal itself therefore cannot be undone.
    slide->getUndoList().clear();
    slide->selectObject(nullptr);
    removeObjectsOfType(*slide, tag);
    m_sceneEditor.updateEventToolbar(*slide);
    slide->updateLength();
    m_timeline->refreshHelper();
    m_timeline->refresh();
    repaintCanvas();
    project->setModified(true);
}

// Clears the slide's marks but leaves its object undo history in place, unlike
// removeObjectsOfKind.
void TMainForm::removeAllMarks() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide)
        return;
    m_timeline->clearSnapshot();
    slide->marks().clear();
    m_timeline->refresh();
    repaintCanvas();
    project->setModified(true);
}

void TMainForm::removeAllTransformations() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide)
        return;
    m_timeline->clearSnapshot();
    // Works on a copy so that only rotation, scale and offset return to neutral; whatever else the
    // transform holds is kept.
    TKViewTransform base = slide->baseTransform();
    base.rotationX = base.rotationY = base.rotationZ = 0.0f;
    base.scale = 1.0f;
    base.offsetX = base.offsetY = 0.0f;
    slide->setBaseTransform(base);
    // The view goes back to the full original size. Width and height are decided separately: an
    // original width of 0 falls back to the project's width even if the original height is known.
    slide->setViewRect(
        {0, 0, project->settings().orgWidth > 0 ? project->settings().orgWidth : project->width(),
         project->settings().orgHeight > 0 ? project->settings().orgHeight : project->height()});
    slide->transformation().clear();
    // With the transformations gone the track panels can take up different room, so the layout
    // comes before the scroll bars.
    m_timeline->layoutTrackPanels();
    m_timeline->updateScrollBars();
    m_timeline->refreshHelper();
    slideCanvas(*slide).applyTransformationToCanvas();
    repaintCanvas();
    project->setModified(true);
}

void TMainForm::resetTimeline() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide)
        return;
    // Anything but Yes leaves the slide untouched. The DontAsk key lets this question be
    // remembered apart from others.
    if (TMessageBoxEx::showWithDontAsk(
            tr("This action will delete all objects and transformations added. It will also "
               "restore the original length (timing) as established at capture time."),
            kMbYesNo, kMbIconQuestion, DontAsk::ResetTimeline) != kIdYes)
        return;
    if (m_canvas) {
        // The canvas is inactive while the steps below take the slide apart, and is made active
        // again at the end. An early return added in between would leave it inactive.
        m_canvas->setActive(false);
        m_canvas->deselectAll();
    }
    m_timeline->clearSnapshot();
    slide->getUndoList().clear();
    slide->selectObject(nullptr);
    // The single Remove commands are reused, with 0 meaning all. Each does its own refresh and
    // looks up the current slide again, and the character step returns at once if the slide has no
    // character.
    removeObjectsOfKind(0);
    removeAllMarks();
    removeAllTransformations();
    removeCharacterTrack(0);
    (void)slide->cursors().loadBackup();
    slide->frames().restoreTimes();
    slide->fitRecordingScale();
    // The old scroll position and playhead may lie beyond the restored length, so the timeline
    // returns to its start; the first frame is 1.
    m_timeline->setScrollPos(0);
    m_timeline->sceneTimeline().setVertScrollPos(0);
    m_timeline->setPlayhead(1);
    slideCanvas(*slide).showOnCanvas();
    m_sceneEditor.updateEventToolbar(*slide);
    m_timeline->refresh();
    if (m_canvas) {
        m_canvas->setActive(true);
        m_canvas->update();
    }
    project->setModified(true);
}

// The tag follows the Remove Character Track menu: 0 is the whole track, 1 eyes, 2 head, 3 audio
// and 4 animations.
void TMainForm::removeCharacterTrack(int tag) {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || !slide->character() || !shellCommands().clearCharacterTrack)
        return;
    m_timeline->clearSnapshot();
    shellCommands().clearCharacterTrack(*slide, tag);
    m_timeline->refresh();
    slideCanvas(*slide).updateCharacterOnCanvas();
    repaintCanvas();
    project->setModified(true);
}

void TMainForm::buildUtilityMenus() {
    m_ppmAuto = new QMenu(this);
    m_ppmAuto->setObjectName(QStringLiteral("ppmAuto"));
    const char* autoItems[] = {"Auto-Text", "Auto-Highlight", "Auto-Interact",
                               "Auto-Zoom", "Auto-Rotate",    "Auto-Animate"};
    // Page numbers start at 1, so Auto-Text is page 1 and Auto-Animate page 6. The same number is
    // stored in the item for the availability test below.
    for (int i = 0; i < 6; ++i) {
        QAction* a = m_ppmAuto->addAction(tr(autoItems[i]));
        a->setData(i + 1);
        connect(a, &QAction::triggered, this, [this, i] { runAutoGenerator(i + 1); });
    }
    m_ppmAuto->setToolTipsVisible(true);
    // Checked each time the menu opens, since the current slide may have changed. Without an
    // availability test every generator counts as present.
    connect(m_ppmAuto, &QMenu::aboutToShow, this, [this] {
        const TKSlide* slide = currentSlide();
        const auto& available = shellCommands().autoGeneratorAvailable;
        for (QAction* a : m_ppmAuto->actions()) {
            const bool built = !available || available(a->data().toInt());
            a->setEnabled(built);
            a->setToolTip(built ? QString() : notAvailableHint(a->text()));
        }
        // Must follow the loop, which would otherwise enable the item again: Auto-Animate, the
        // last one, needs a character on the slide.
        if (!slide || !slide->character())
            m_ppmAuto->actions().last()->setEnabled(false);
    });

    m_ppmRemove = new QMenu(this);
    m_ppmRemove->setObjectName(QStringLiteral("ppmRemove"));
    connect(m_ppmRemove->addAction(tr("Reset Timeline")), &QAction::triggered, this,
            &TMainForm::resetTimeline);
    m_ppmRemove->addSeparator();
    QMenu* objects = m_ppmRemove->addMenu(tr("Remove Objects"));
    // The order must match kRemoveKinds, as the index is used for both. Rectangles and Ellipses,
    // tags 5 and 6, share kind 2 there and are told apart by tag.
    const char* objectItems[] = {
        "All",    "Balloons", "Notes",   "Texts",       "Animated Texts", "Rectangles",  "Ellipses",
        "Images", "Edits",    "Buttons", "Click Zones", "Animations",     "Flash Videos"};
    objects->setToolTipsVisible(true);
    for (int tag = 0; tag < 13; ++tag) {
        QAction* item = objects->addAction(tr(objectItems[tag]));
        connect(item, &QAction::triggered, this, [this, tag] { removeObjectsOfKind(tag); });
        // Kinds this version cannot make are never on a scene.
        if (tag > 0 && !defaultObjectRegistry().hasKind(kRemoveKinds[tag])) {
            item->setEnabled(false);
            item->setToolTip(notAvailableHint(item->text()));
        }
        if (tag == 0)
            objects->addSeparator();
    }
    connect(m_ppmRemove->addAction(tr("Remove All Marks")), &QAction::triggered, this,
            &TMainForm::removeAllMarks);
    connect(m_ppmRemove->addAction(tr("Remove All Transformations")), &QAction::triggered, this,
            &TMainForm::removeAllTransformations);
    QMenu* character = m_ppmRemove->addMenu(tr("Remove Character Track"));
    const char* trackItems[] = {"All", "Eyes", "Head", "Audio", "Animations"};
    for (int tag = 0; tag < 5; ++tag) {
        connect(character->addAction(tr(trackItems[tag])), &QAction::triggered, this,
                [this, tag] { removeCharacterTrack(tag); });
        if (tag == 0)
            character->addSeparator();
    }
    // Whether there is a character depends on the slide, so the submenu is enabled or greyed at
    // each opening and not once when it is built.
    connect(m_ppmRemove, &QMenu::aboutToShow, this, [this, character] {
        const TKSlide* slide = currentSlide();
        character->menuAction()->setEnabled(slide && slide->character() &&
                                            shellCommands().clearCharacterTrack);
    });

    // Decided once, while the menus are built, so the generator command has to be installed before
    // this runs.
    m_btAuto->setVisible(bool(shellCommands().autoGenerate));
    // The menu opens upwards from the button. With the button's top at 700 and a menu 150 high,
    // the menu starts at 550 and ends at the button.
    connect(m_btAuto, &TKFlatButton::clicked, this, [this] {
        if (currentSlide())
            m_ppmAuto->popup(m_btAuto->mapToGlobal(QPoint(0, 0)) -
                             QPoint(0, m_ppmAuto->sizeHint().height()));
    });
    connect(m_btRemoveAll, &TKFlatButton::clicked, this, [this] {
        if (currentSlide())
            m_ppmRemove->popup(m_btRemoveAll->mapToGlobal(QPoint(0, 0)) -
                               QPoint(0, m_ppmRemove->sizeHint().height()));
    });
}

// The command's result decides everything: if it returns false, the project is neither marked as
// modified nor redrawn. The flag is handed through unchanged.
void TMainForm::runPersonalize(bool withDontAsk) {
    TKProject* project = getCurrentProject();
    if (!project || !shellCommands().personalize)
        return;
    if (!shellCommands().personalize(*project, withDontAsk))
        return;
    project->setModified(true);
    updateStatusText(*project);
    m_timeline->clearSnapshot();
    // The thumbnails are brought up to date first, so that the repaints below show the changed
    // scenes.
    m_thumbnails->updateChanged();
    m_projects.repaint();
    m_thumbnails->repaint();
}

} // namespace sc
