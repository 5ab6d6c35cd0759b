// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the canvas: the canvas's events, its device resets,
// and what the projects and their scenes ask of the window (the project
// host and the scene editor host).
#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/scene_canvas.h"
#include "common/ui/scene_canvas_view.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/toolbar.h"
#include "model/canvas/slide_canvas.h"
#include "model/cursor_path.h"
#include "model/object_base.h"
#include "model/object_undo_list.h"
#include "model/slide.h"
#include "model/transform_points.h"
#include "shell/main_window.h"
#include "shell/project_panel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <cmath>

namespace sc {

namespace {

// Filter for opening pictures. JPEG takes two patterns here, while the save list gives it one,
// since a saved file needs a single extension.
constexpr char kPictureFilter[] =
    "Windows Bitmap (*.bmp);;JPEG Image File (*.jpg *.jpeg);;CompuServe GIF (*.gif);;"
    "Portable Network Graphics (*.png)";
// askPictureFile cuts the default extension out of these entries, so each must keep the form
// "(*.ext)". PNG stands first to agree with the "png" suffix the dialog starts with:
// filterSelected is not emitted until the user picks another filter.
constexpr char kSavePictureFilter[] =
    "Portable Network Graphics (*.png);;Windows Bitmap (*.bmp);;JPEG Image File (*.jpg);;"
    "CompuServe GIF (*.gif)";

// Rounds each edge separately, so the width can differ from the rounded width: 0.4 to 10.6 becomes
// 0 to 11, which is 11 wide though the real width is 10.2. In the default rounding mode halves go
// to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
PixelRect toPixelRect(const TFloatRect& r) {
    return {int32_t(std::nearbyint(r.left)), int32_t(std::nearbyint(r.top)),
            int32_t(std::nearbyint(r.right)), int32_t(std::nearbyint(r.bottom))};
}

// The save dialog of pictures: the extension follows the chosen filter.
QString askPictureFile(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, QObject::tr("Save Image"), suggested,
                       QString::fromLatin1(kSavePictureFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        // Takes the text after "*." up to the closing bracket, then up to the first space. "JPEG
        // Image File (*.jpg)" leaves "jpg)" and then "jpg"; the cut at the space would keep the
        // first of several patterns. A filter without "*." leaves the suffix as it was.
        const qsizetype star = f.indexOf(QLatin1String("*."));
        if (star >= 0)
            dialog.setDefaultSuffix(
                f.mid(star + 2).section(QLatin1Char(')'), 0, 0).section(QLatin1Char(' '), 0, 0));
    });
    // A cancelled dialog gives an empty string, which the callers take as the sign to stop without
    // a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

// Routes the canvas's signals to the window's handlers. m_canvas must already exist, because it is
// dereferenced here with no null test.
void TMainForm::connectCanvas() {
    T3DScene* c = m_canvas;
    m_canvasView = std::make_unique<TSceneCanvasView>(*c);
    connect(c, &T3DScene::backgroundMenuPopup, this, &TMainForm::onCanvasBackgroundMenuPopup);
    connect(c, &T3DScene::backgroundMenuClick, this, &TMainForm::onCanvasBackgroundMenuClick);
    connect(c, &T3DScene::selectionMenuClick, this, &TMainForm::onCanvasSelectionMenuClick);
    connect(c, &T3DScene::beforeDeviceReset, this, &TMainForm::onCanvasBeforeDeviceReset);
    connect(c, &T3DScene::afterDeviceReset, this, &TMainForm::onCanvasAfterDeviceReset);
    connect(c, &T3DScene::backgroundDblClick, this, &TMainForm::releaseEventButtons);
    connect(c, &T3DScene::openBackground, this, &TMainForm::onCanvasOpenBackground);
    connect(c, &T3DScene::saveBackground, this, &TMainForm::onCanvasSaveBackground);
    connect(c, &T3DScene::takeScreenshot, this, &TMainForm::onCanvasTakeScreenshot);
    connect(c, &T3DScene::removeBackground, this, &TMainForm::onCanvasRemoveBackground);
    connect(c, &T3DScene::snapshot, this, &TMainForm::onCanvasSnapshot);
    connect(c, &T3DScene::backgroundChange, this, &TMainForm::viewChanged);
    // Both ends of a background change go to the same method, told apart by its argument; the
    // changes themselves arrive in viewChanged.
    connect(c, &T3DScene::backgroundChangeBegin, this, [this] { applyAutomaticKeyPicture(2); });
    connect(c, &T3DScene::backgroundChangeEnd, this, [this] { applyAutomaticKeyPicture(1); });
    connect(c, &T3DScene::selectionChange, this, &TMainForm::onCanvasSelectionChange);
    // The question is put for kMenuDelete alone. Other tags pass at once, because the left side of
    // the "or" is already true and confirmObjectDelete is not called.
    c->setObjectMenuGuard([this](int tag) { return tag != kMenuDelete || confirmObjectDelete(); });
    connect(c, &T3DScene::pointPicked, this, &TMainForm::onCanvasPointPicked);
    connect(c, &T3DScene::cursorSelectionChange, this, &TMainForm::onCanvasCursorSelectionChange);
    connect(c, &T3DScene::deleteCursor, this, &TMainForm::onCanvasDeleteCursor);
    connect(c, &T3DScene::pathStartChange, this, &TMainForm::onCanvasPathStartChange);
    connect(c, &T3DScene::pathEndChange, this, &TMainForm::onCanvasPathEndChange);
    connect(c, &T3DScene::cursorPathChange, this, &TMainForm::onCanvasCursorPathChange);
    connect(c, &T3DScene::layerChanged, this, &TMainForm::onCanvasLayerChanged);
}

// ---- Menus of the canvas -------------------------------------------------------------------

void TMainForm::onCanvasBackgroundMenuPopup(QMenu* items) {
    TKSlide* slide = currentSlide();
    if (!slide)
        return;
    // menuItem may give null, so each entry is looked up and tested on its own. The screenshot
    // entry shows only when the shell has supplied a function to take one; onCanvasTakeScreenshot
    // tests for that function again.
    if (QAction* shot = T3DScene::menuItem(items, kBgMenuScreenshot))
        shot->setVisible(bool(shellCommands().takeScreenShot));
    // What can be pasted depends on whether the scene is editing an event, so the clipboard is
    // asked with that state.
    if (QAction* paste = T3DScene::menuItem(items, kBgMenuPaste))
        paste->setEnabled(m_sceneEditor.clipboard().hasObjects(slide->isEditingEvent()));
    // Filled in by canUndo and then by canRedo. The text is used only when the call answered true,
    // so a caption left over from the undo step does not show up under redo.
    std::string caption;
    if (QAction* undo = T3DScene::menuItem(items, kBgMenuUndo)) {
        const bool can = slide->getUndoList().canUndo(&caption);
        undo->setEnabled(can);
        undo->setText(can ? tr("Undo %1").arg(QString::fromStdString(caption)) : tr("Undo"));
    }
    if (QAction* redo = T3DScene::menuItem(items, kBgMenuRedo)) {
        const bool can = slide->getUndoList().canRedo(&caption);
        redo->setEnabled(can);
        redo->setText(can ? tr("Redo %1").arg(QString::fromStdString(caption)) : tr("Redo"));
    }
}

void TMainForm::onCanvasBackgroundMenuClick(int tag) {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide)
        return;
    switch (tag) {
    case kBgMenuPaste:
        m_sceneEditor.pasteObjects(*slide);
        break;
    case kBgMenuUndo:
        (void)slide->getUndoList().undo();
        // An undone step can alter the project's total duration, and updateStatusText rewrites the
        // status text when it has.
        updateStatusText(*project);
        break;
    case kBgMenuRedo:
        (void)slide->getUndoList().redo();
        updateStatusText(*project);
        break;
    default:
        break;
    }
    repaintCanvas();
}

void TMainForm::onCanvasSelectionMenuClick(int tag) {
    TKSlide* slide = currentSlide();
    if (!slide)
        return;
    // Tags 0 and 1 both copy and differ in the flag passed to copyObjects. Tag 3 has no case, so
    // it does nothing but repaint, like any unknown tag.
    switch (tag) {
    case 0:
        m_sceneEditor.copyObjects(*slide, true);
        break;
    case 1:
        m_sceneEditor.copyObjects(*slide, false);
        break;
    case 2:
        m_sceneEditor.deleteSelectedObjects(*slide);
        break;
    case 4:
        // Duplicates the selection by way of the clipboard, so the copy has to come before the
        // paste.
        m_sceneEditor.copyObjects(*slide, false);
        m_sceneEditor.pasteObjects(*slide);
        break;
    default:
        break;
    }
    repaintCanvas();
}

// ---- Selection, tools and moves ------------------------------------------------------------

void TMainForm::onCanvasSelectionChange() {
    selectionChanged();
}

void TMainForm::onCanvasPointPicked(TFloatPoint backgroundPoint, TFloatPoint canvasPoint) {
    // The tag is read before the tools are released, so that the object is made with the tool that
    // was down when the point was picked. A negative tag adds nothing.
    const int tag = m_tools->getDownTag();
    releaseTools();
    if (tag >= 0)
        addObjectAt(tag, backgroundPoint, canvasPoint);
}

void TMainForm::onCanvasLayerChanged() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide)
        return;
    TKUndoObjectList& undo = slide->getUndoList();
    // Opening one group before the loop puts the moves of all the selected objects into a single
    // undo step. Without it, objects dragged together would not be kept apart from the step
    // before.
    undo.newGroup();
    for (int i = 0; i < slide->layers().count(); ++i) {
        TKBase* o = slide->layers().getItem(i);
        // Hidden or unselected objects are passed over. The entry holds the bounds from the start
        // of the move and the present ones, so the objects must already be at their new place when
        // this runs.
        if (o->visible() && o->selected())
            undo.addMove(*o, o->startBounds(), true, o->bounds());
    }
    // A blur area moved with the mouse blurs its new place.
    if (!slide->blurs().empty())
        slideCanvas(*slide).applyBlursToBackground(true);
    project->setModified(true);
}

// ---- The cursor path -----------------------------------------------------------------------

void TMainForm::onCanvasCursorSelectionChange() {
    TKSlide* slide = currentSlide();
    if (!slide || !m_canvas)
        return;
    // -1 stands for no selected motion. It stays when the cursor is not selected on the canvas,
    // and also when the playhead lies outside every motion.
    int selected = -1;
    if (m_canvas->cursorSelected()) {
        // The playhead is raised to at least 1 for the search, so a playhead of 0 looks at frame
        // 1.
        const TKGroupLocation at =
            slide->cursors().findGroupAt(std::max(m_timeline->playhead(), 1));
        if (at.inside)
            selected = at.index;
    }
    // The group is stored before selectionChanged runs, so that whatever follows the selection
    // finds the new one.
    slide->cursors().setSelectedGroup(selected);
    selectionChanged();
}

void TMainForm::onCanvasDeleteCursor() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide)
        return;
    const int index = slide->cursors().selectedGroup();
    // Covers both no selection and an index that no longer leads to a group, before the user is
    // asked anything.
    if (index < 0 || !slide->cursors().getGroup(index))
        return;
    // Uses the same "don't ask" key as confirmObjectDelete, so cursor motions and objects share
    // one setting.
    if (TMessageBoxEx::showWithDontAsk(tr("Are you sure you want to delete ?"), kMbYesNo,
                                       kMbIconQuestion, DontAsk::DeleteObject) != kIdYes)
        return;
    slide->cursors().deleteGroup(index);
    // After the deletion the old index may belong to another motion or to none. The selection is
    // therefore cleared in the scene and on the canvas before selectionChanged is called.
    slide->cursors().setSelectedGroup(-1);
    if (m_canvas)
        m_canvas->setCursorSelected(false);
    selectionChanged();
    slideCanvas(*slide).updateCursorOnCanvas();
    m_timeline->refresh();
    project->setModified(true);
    repaintCanvas();
}

// A dragged end of the selected motion's path: the motion's end point moves
// there, and so does the touching end of the motion before (start) or after
// (end) it, so the path stays joined.
void TMainForm::moveCursorPathEnd(bool start) {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    // An empty path has to be refused here, because front() and back() below are undefined on an
    // empty vector.
    if (!project || !slide || !m_canvas || m_canvas->cursorPath().empty())
        return;
    TKCursors& cursors = slide->cursors();
    const int index = cursors.selectedGroup();
    TKCursorGroup* group = cursors.getGroup(index);
    // The canvas path must match the selected motion point for point; with another count it does
    // not describe this group and nothing is changed. As the path is not empty, the match also
    // means that the group has a first and a last point.
    if (!group || group->pointCount() != int(m_canvas->cursorPath().size()))
        return;
    const TIntPoint p = start ? m_canvas->cursorPath().front() : m_canvas->cursorPath().back();
    group->setPathType(m_canvas->pathKind());
    (start ? group->firstPoint() : group->lastPoint())->setPosition(p.x, p.y);
    // Relies on getGroup giving null outside the list. Dragging the start of motion 0 asks for
    // group -1, finds no neighbour and moves just the one point. Only positions are changed here,
    // not times.
    if (TKCursorGroup* neighbour = cursors.getGroup(start ? index - 1 : index + 1)) {
        if (auto* joined = start ? neighbour->lastPoint() : neighbour->firstPoint())
            joined->setPosition(p.x, p.y);
    }
    // The cached cursor data must go before updateCursorOnCanvas, or the canvas could be drawn
    // from the old points. onCanvasCursorPathChange keeps the same order.
    cursors.invalidateCache();
    slideCanvas(*slide).updateCursorOnCanvas();
    project->setModified(true);
    repaintCanvas();
}

void TMainForm::onCanvasPathStartChange() {
    moveCursorPathEnd(true);
}

void TMainForm::onCanvasPathEndChange() {
    moveCursorPathEnd(false);
}

// Rebuilds the inner points of the selected motion from the path on the canvas. The two end points
// stay as they are: moving those is the work of moveCursorPathEnd.
void TMainForm::onCanvasCursorPathChange() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || !m_canvas)
        return;
    TKCursorGroup* group = slide->cursors().getGroup(slide->cursors().selectedGroup());
    const std::vector<TIntPoint>& path = m_canvas->cursorPath();
    // Both the group and the path need two ends, since the work below keeps the group's ends and
    // fills in what lies between.
    if (!group || group->pointCount() < 2 || path.size() < 2)
        return;
    group->setPathType(m_canvas->pathKind());
    // A copy, not a reference: points are deleted and inserted below, which could leave a pointer
    // into the group's list invalid, while these values are needed for each new point.
    const TKPoint first = *group->firstPoint();
    const double start = first.time();
    const double step = (group->lastPoint()->time() - start) / double(path.size());
    // Point 1 is the first inner point as long as more than two remain, so deleting it repeatedly
    // leaves just the first and the last.
    while (group->pointCount() > 2)
        group->deletePoint(1);
    // Walks the inner path points and skips both ends. A path of 4 points runs i = 1 and 2 and
    // passes 0 and 1, the index of the point before the new one. Scale, pointer and highlight come
    // from the first point, so settings that the old inner points had of their own are not kept.
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        TKPoint* p = group->insertPoint(int(i) - 1, path[i].x, path[i].y, first.scale(),
                                        first.pointerIndex(), start + step * double(i));
        if (p)
            p->copyHighlightFrom(first);
    }
    slide->cursors().invalidateCache();
    slideCanvas(*slide).updateCursorOnCanvas();
    project->setModified(true);
    repaintCanvas();
}

// ---- The recorded background ------------------------------------------------------------------

void TMainForm::onCanvasOpenBackground() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide)
        return;
    // Opening a picture, taking a screenshot and removing the background share the
    // ReplaceBackground key, so they share one "don't ask" setting.
    if (TMessageBoxEx::showWithDontAsk(tr("Do you want to replace the existing image ?"), kMbYesNo,
                                       kMbIconQuestion, DontAsk::ReplaceBackground) != kIdYes)
        return;
    // The parts are joined with no separator added after the folder. A folder "out/", a scene
    // "Intro" and change 2 suggest "out/Intro_2".
    const QString suggested = QString::fromStdString(project->getOutputFolder()) +
                              QString::fromStdString(slide->name()) +
                              QStringLiteral("_%1").arg(slide->currentChange());
    const QString file = QFileDialog::getOpenFileName(this, tr("Open Image"), suggested,
                                                      QString::fromLatin1(kPictureFilter));
    // Stops on a cancelled dialog, and also when the chosen path is not an existing plain file.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    if (Status replaced = slide->replaceChangeImage(file.toStdString()); !replaced)
        TMessageBoxEx::show(QString::fromStdString(replaced.message()), kMbOk, kMbIconError);
    repaintCanvas();
}

void TMainForm::onCanvasSaveBackground() {
    TKSlide* slide = currentSlide();
    if (!slide)
        return;
    // Suggests the desktop folder, the scene's name and the number of the current change; the
    // extension is left to askPictureFile.
    const QString suggested = QString::fromStdString(getDesktopFolder()) +
                              QString::fromStdString(slide->name()) +
                              QStringLiteral("_%1").arg(slide->currentChange());
    const QString file = askPictureFile(this, suggested);
    if (file.isEmpty())
        return;
    if (Status saved = slide->saveChangeImage(file.toStdString()); !saved)
        TMessageBoxEx::show(QString::fromStdString(saved.message()), kMbOk, kMbIconError);
}

void TMainForm::onCanvasTakeScreenshot() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || !shellCommands().takeScreenShot)
        return;
    if (TMessageBoxEx::showWithDontAsk(tr("Do you want to replace the existing image ?"), kMbYesNo,
                                       kMbIconQuestion, DontAsk::ReplaceBackground) != kIdYes)
        return;
    // The shot is taken once the desktop has redrawn where the window was.
    hide();
    // With this window as the timer's context, the call is dropped if the window is destroyed
    // first. The project and scene travel as plain pointers, so takeScreenshotInto compares them
    // with the current ones before it uses them.
    QTimer::singleShot(200, this, [this, project, slide] { takeScreenshotInto(project, slide); });
}

void TMainForm::takeScreenshotInto(TKProject* project, TKSlide* slide) {
    // The scene may have gone meanwhile.
    if (getCurrentProject() != project || currentSlide() != slide) {
        // The window has been hidden since onCanvasTakeScreenshot, so leaving early must bring it
        // back too.
        show();
        onBringToFront();
        return;
    }
    QImage shot;
    // Needs both a true result and a picture that is not null; otherwise the scene is left alone
    // and the window simply returns.
    if (shellCommands().takeScreenShot(project->width(), project->height(), shot) &&
        !shot.isNull()) {
        // The 32-bit format gives one QRgb per pixel, which the cast of the scan lines below
        // depends on.
        shot = shot.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < shot.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(shot.scanLine(y));
            // Sets the alpha byte of each pixel to 255 and keeps the colour: 0x00123456 becomes
            // 0xFF123456. The stored frame is thus fully opaque whatever alpha the shot came with.
            for (int x = 0; x < shot.width(); ++x)
                row[x] |= 0xFF000000u;
        }
        // The dependent data is renewed only once the frame has been replaced. The canvas
        // background is updated before the blurs, since they are applied to that background, and
        // the export cache is dropped because it was made with the old picture.
        if (slide->frames().replaceFrame(shot, slide->currentChange(), true)) {
            slideCanvas(*slide).updateCanvasBackground();
            slideCanvas(*slide).applyBlursToBackground(true);
            slide->clearExportCache();
            slide->clearKeystrokes();
            showSceneProperties(*slide);
            project->setModified(true);
        }
    }
    show();
    onBringToFront();
    repaintCanvas();
}

void TMainForm::onCanvasRemoveBackground() {
    TKSlide* slide = currentSlide();
    if (!slide)
        return;
    if (TMessageBoxEx::showWithDontAsk(tr("Do you want to remove the background image ?"), kMbYesNo,
                                       kMbIconQuestion, DontAsk::ReplaceBackground) != kIdYes)
        return;
    // Event buttons are released before the change is deleted, once the user has agreed.
    releaseEventButtons();
    if (Status deleted = slide->deleteCurrentChange(); !deleted)
        TMessageBoxEx::show(QString::fromStdString(deleted.message()), kMbOk, kMbIconError);
    repaintCanvas();
}

void TMainForm::onCanvasSnapshot() {
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || !m_canvas)
        return;
    const QString file = askPictureFile(this, QString::fromStdString(getDesktopFolder()) +
                                                  QString::fromStdString(slide->name()));
    if (file.isEmpty())
        return;
    QImage picture;
    // Saves what the canvas renders, not the stored background as onCanvasSaveBackground does. If
    // rendering fails, saving is not tried, and either failure gives the same message.
    if (!m_canvas->renderToBitmap(picture) || !saveBitmap32ToFile(picture, file.toStdString()))
        TMessageBoxEx::show(tr("The picture cannot be saved."), kMbOk, kMbIconError);
}

// ---- The view of the background
// ------------------------------------------------------------------

void TMainForm::viewChanged() {
    // Writes the canvas's view back into the scene. At the start of the timeline it goes into the
    // base transform, later into the current transformation point, which may first have to be
    // created. In both cases the objects are then adjusted from the old view rectangle to the new
    // one.
    TKProject* project = getCurrentProject();
    TKSlide* slide = currentSlide();
    if (!project || !slide || !m_canvas)
        return;
    project->setModified(true);
    // Takes the transform by value and overwrites only the fields that the canvas knows, so
    // anything else in it is carried over unchanged.
    auto canvasValues = [this](TKViewTransform t) {
        t.rotationX = m_canvas->rotationX();
        t.rotationY = m_canvas->rotationY();
        t.rotationZ = m_canvas->rotationZ();
        t.scale = m_canvas->backgroundScale();
        t.offsetX = m_canvas->offsetX();
        t.offsetY = m_canvas->offsetY();
        t.viewRect = toPixelRect(m_canvas->viewRect());
        return t;
    };
    const int playhead = m_timeline->playhead();
    TKTransformationPoints& points = slide->transformation();
    if (playhead <= 1) {
        const TKViewTransform before = slide->baseTransform();
        TKViewTransform base = canvasValues(before);
        // The base transform is stored with the old rectangle. The new one is set after
        // adjustObjectsToViewRect, which is given both.
        const PixelRect oldView = slide->viewRect();
        base.viewRect = oldView;
        slide->setBaseTransform(base);
        slide->adjustObjectsToViewRect(oldView, toPixelRect(m_canvas->viewRect()), 1, 0);
        slide->setViewRect(toPixelRect(m_canvas->viewRect()));
        return;
    }
    int current = points.current();
    TKTransformationPoint* point = points.getItem(current);
    // Without a current point the change is kept only when automatic keyframing is on.
    if (!point) {
        if (!programSettings().autoKeyframing())
            return;
        const TKViewTransform inForce = points.getTransformAt(playhead);
        // A signal that leaves the view equal to the one in force at the playhead adds no point,
        // so the track does not fill up with points that change nothing.
        if (canvasValues(inForce) == inForce)
            return;
        // The new point is made current and selected, then fetched by its index to be filled in
        // below like an existing one.
        current = points.insertAt(playhead);
        points.setCurrent(current);
        points.setSelected(current);
        point = points.getItem(current);
        if (!point)
            return;
        m_timeline->clearSnapshot();
    }
    // Must be read before setValues, which overwrites it; otherwise old and new would be equal and
    // the objects would have no change to follow.
    const PixelRect oldView = point->viewRect();
    point->setValues(canvasValues(point->values()));
    const TKTransformationPoint* next = points.getItem(current + 1);
    // The change reaches to the frame before the next point, or to the scene's length if there is
    // none. With the next point at frame 40, the last frame is 39.
    const int32_t last = next ? next->getFrame() - 1 : slide->frames().getLength();
    slide->adjustObjectsToViewRect(oldView, point->viewRect(), last, point->getFrame());
    m_timeline->refreshHelper();
    m_timeline->layoutTrackPanels();
    m_timeline->updateScrollBars();
}

// ---- Device resets ---------------------------------------------------------------------------

void TMainForm::onCanvasBeforeDeviceReset() {
    // Goes through the scenes of all projects, not just the one on show, because objects of scenes
    // not displayed can hold tiles as well. onCanvasAfterDeviceReset makes the same round to build
    // them again.
    for (int p = 0; p < m_projects.count(); ++p) {
        TKProject* project = m_projects.getItem(p);
        for (int s = 0; s < project->slides().count(); ++s) {
            TKSlide* slide = project->slides().getItem(s);
            slide->forgetUploadedPointer();
            for (int i = 0; i < slide->layers().count(); ++i)
                slide->layers().getItem(i)->freeTiles();
        }
    }
}

void TMainForm::onCanvasAfterDeviceReset() {
    TKProject* current = getCurrentProject();
    for (int p = 0; p < m_projects.count(); ++p) {
        TKProject* project = m_projects.getItem(p);
        // The canvas shows one project, so only that one's look is applied. It has to be done
        // again here because the background picture and the watermark are loaded only while the
        // devices exist.
        if (project == current) {
            applyProjectLook(*project);
        }
        for (int s = 0; s < project->slides().count(); ++s) {
            TKSlide* slide = project->slides().getItem(s);
            for (int i = 0; i < slide->layers().count(); ++i) {
                TKBase* o = slide->layers().getItem(i);
                // Tiles are created first so that the image has somewhere to be uploaded.
                o->createTiles();
                o->uploadImage();
            }
        }
        // Comes after the loop over the scenes, when the objects of the displayed scene have their
        // tiles again.
        if (project == current)
            if (TKSlide* slide = project->getCurrentSlide())
                slideCanvas(*slide).showOnCanvas();
    }
}

// ---- What the projects tell ------------------------------------------------------------------

void TMainForm::modifiedChanged(TKProject& project) {
    (void)project;
    updateCaption();
}

void TMainForm::timingChanged(TKProject& project) {
    updateStatusText(project);
}

void TMainForm::scenesChanged(TKProject& project) {
    (void)project;
    repaintProjectsPanel();
}

void TMainForm::currentSceneLeaving(TKProject& project, TKSlide& slide) {
    (void)project;
    // A text edited on the scene keeps what was typed.
    if (m_textEditor)
        m_textEditor->object().setEditing(false);
    // Done while the scene is still the one in the timeline; displaySlide brings in the next scene
    // later. The character panel is detached so that it does not hold on to the scene being left.
    storeTimelineSelection(slide);
    detachCharacterPanel();
}

void TMainForm::currentSceneChanged(TKProject& project) {
    if (TKSlide* slide = project.getCurrentSlide())
        displaySlide(*slide);
}

void TMainForm::thumbnailStale(TKProject& project, TKSlide& slide) {
    (void)project;
    refreshThumbnail(slide);
}

void TMainForm::backgroundChanged(TKProject& project) {
    setCanvasBackground(project.getCanvasBackground());
}

void TMainForm::watermarkChanged(TKProject& project) {
    setCanvasWatermark(project.getCanvasWatermark());
}

void TMainForm::projectCleared(TKProject& project) {
    (void)project;
    // A null project means that the thumbnails have none to show.
    showInThumbnails(nullptr);
}

// ---- The project's views --------------------------------------------------------------------

void TMainForm::updateStatusText(TKProject& project) {
    // The duration decides whether the text is renewed. A text that changes while the duration
    // stays the same is not picked up here and has to go through setStatusText.
    const int64_t duration = project.getTotalDuration();
    if (duration != m_statusDuration)
        setStatusText(project.statusText(), duration);
}

void TMainForm::setStatusText(const std::string& text, int64_t duration) {
    m_statusText = text;
    // Remembered for the comparison in updateStatusText, so text and duration must be set
    // together.
    m_statusDuration = duration;
    m_statusPane->setText(QString::fromStdString(text));
}

void TMainForm::applyProjectLook(TKProject& project) {
    setCanvasBackground(project.getCanvasBackground());
    setCanvasWatermark(project.getCanvasWatermark());
    resizeCanvasIfNeeded(project.width(), project.height());
}

void TMainForm::repaintProjectsPanel() {
    m_projects.repaint();
}

void TMainForm::refreshThumbnail(TKSlide& slide) {
    m_thumbnails->refreshThumbnail(slide);
}

void TMainForm::showInThumbnails(TKProject* project) {
    m_thumbnails->showProject(project);
}

void TMainForm::detachCharacterPanel() {
    m_characterPanel->setSlide(nullptr);
}

void TMainForm::storeTimelineSelection(TKSlide& slide) {
    m_timeline->storeSelection(slide);
}

void TMainForm::displaySlide(TKSlide& slide) {
    // The frame takes the project's size before the scene is displayed in it. Without a current
    // project the canvas is given its own size back, which changes nothing.
    if (m_canvas)
        m_canvas->setFrameSize(
            getCurrentProject() ? getCurrentProject()->width() : m_canvas->frameWidth(),
            getCurrentProject() ? getCurrentProject()->height() : m_canvas->frameHeight());
    m_sceneEditor.display(slide, m_timeline->sceneTimeline());
    m_characterPanel->setSlide(&slide);
}

void TMainForm::setCanvasBackground(const TKCanvasBackground& background) {
    if (!m_canvas)
        return;
    m_canvas->setFrameColor(background.color1);
    m_canvas->setGradientTopColor(background.color2);
    m_canvas->setGradientBottomColor(background.color3);
    // A picture fill needs type 2, a picture and existing devices. The bitmap is loaded before the
    // fill kind is switched to 2, so the canvas is not told to show a picture it does not have
    // yet. Type 2 with a null picture ends up with kind 0 and color1.
    if (background.type == 2 && !background.picture.isNull() && m_canvas->devicesCreated()) {
        m_canvas->pictureBitmap().loadFromBitmap32(
            background.picture.convertToFormat(QImage::Format_ARGB32));
        m_canvas->setFrameFillKind(2);
    } else {
        // A picture that cannot be shown leaves the plain colour.
        m_canvas->setFrameFillKind(background.type == 1 ? 1 : 0);
    }
    m_canvas->update();
}

void TMainForm::setCanvasWatermark(const TKCanvasWatermark& watermark) {
    if (!m_canvas)
        return;
    // All three conditions must hold. Otherwise the watermark is hidden, and its bitmap, place and
    // opacity are left as they were.
    const bool shown =
        watermark.enabled && !watermark.picture.isNull() && m_canvas->devicesCreated();
    m_canvas->setWatermarkVisible(shown);
    if (shown) {
        m_canvas->watermarkBitmap().loadFromBitmap32(
            watermark.picture.convertToFormat(QImage::Format_ARGB32));
        m_canvas->setWatermarkX(watermark.centerX);
        m_canvas->setWatermarkY(watermark.centerY);
        m_canvas->setWatermarkOpacity(watermark.opacity);
    }
    m_canvas->update();
}

void TMainForm::repaintCanvas() {
    if (m_canvas)
        m_canvas->update();
}

void TMainForm::resizeCanvasIfNeeded(int width, int height) {
    if (!m_canvas)
        return;
    // The size is set only when it differs, but the grid is updated on each call.
    if (m_canvas->frameWidth() != width || m_canvas->frameHeight() != height)
        m_canvas->setFrameSize(width, height);
    m_canvas->updateFrameGrid();
}

bool TMainForm::confirmObjectDelete() {
    // Anything but Yes, such as closing the box, counts as a refusal.
    return TMessageBoxEx::showWithDontAsk(tr("Are you sure you want to delete ?"), kMbYesNo,
                                          kMbIconQuestion, DontAsk::DeleteObject) == kIdYes;
}

// ---- The scene editor host -------------------------------------------------------------------

void TMainForm::clearPropertyPanel() {
    // Looks at direct children only: deleting one also deletes the widgets inside it, so a deeper
    // list would hold pointers already gone. The list is separate from the panel's own, so
    // deleting does not disturb the loop. Deletion is immediate, and pointers to an old frame are
    // dead on return.
    for (QWidget* child : m_panelProp->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
}

void TMainForm::setPropertyFrame(QWidget* frame) {
    // A factory that returns no frame leaves the panel empty.
    if (!frame)
        return;
    if (frame->parentWidget() != m_panelProp)
        frame->setParent(m_panelProp);
    m_panelProp->layout()->addWidget(frame);
    // Needed because setParent hides a widget, and one added to a visible parent is not shown by
    // itself.
    frame->show();
}

// The four show methods work alike: the panel is cleared first, then filled if the shell has set
// the matching factory. With no factory the panel stays empty and does not keep showing properties
// of something else.
void TMainForm::showSceneProperties(TKSlide& slide) {
    clearPropertyPanel();
    if (shellPanelFactories().sceneFrame)
        setPropertyFrame(shellPanelFactories().sceneFrame(slide, m_panelProp));
}

void TMainForm::showObjectProperties(TKBase& object) {
    clearPropertyPanel();
    if (shellPanelFactories().objectFrame)
        setPropertyFrame(shellPanelFactories().objectFrame(object, m_panelProp));
}

void TMainForm::showMultiSelection(TKSlide& slide) {
    clearPropertyPanel();
    if (shellPanelFactories().selectionFrame)
        setPropertyFrame(shellPanelFactories().selectionFrame(slide, m_panelProp));
}

void TMainForm::showCursorProperties(TKSlide& slide) {
    clearPropertyPanel();
    if (shellPanelFactories().cursorFrame)
        setPropertyFrame(shellPanelFactories().cursorFrame(slide, m_panelProp));
}

// Applies a prepared state to the three event buttons and to the scene tools. A scene tool is
// enabled only if the state allows it and the tool is marked as available, so an unavailable one
// stays off in either case.
void TMainForm::updateEventToolbar(const TKEventToolbarState& state) {
    m_pTimelineObjectEvents->setVisible(state.visible);
    for (int i = 0; i < 3; ++i) {
        const TKEventButtonState& b = state.buttons[i];
        // The cast is unchecked, so the entries of m_eventButtons must really be TToolBtnEx.
        auto* button = static_cast<TToolBtnEx*>(m_eventButtons[i]);
        button->setVisible(b.visible);
        // An empty caption keeps the one already on the button, while an empty hint does clear the
        // tooltip.
        if (!b.caption.empty())
            button->setCaption(QString::fromStdString(b.caption));
        button->setToolTip(QString::fromStdString(b.hint));
        button->setDown(b.down);
        button->setMarked(b.marked);
    }
    // Cursor, edit zone, button and click zone, blur and hotkey belong to
    // the scene, not to an event.
    for (int index : {5, 6, 7, 11, 12})
        m_tools->setButtonEnabled(index, state.sceneToolsEnabled &&
                                             m_toolButtonAvailable.at(size_t(index)));
}

void TMainForm::refreshSidePanel() {
    m_timeline->refreshHelper();
}

void TMainForm::updateCharacterPanel(TKSlide& slide) {
    // The panel is given the scene before the overload without arguments refreshes it, since that
    // one is not told which scene is meant.
    m_characterPanel->setSlide(&slide);
    updateCharacterPanel();
}

bool TMainForm::confirmDeleteObjects() {
    return confirmObjectDelete();
}

void TMainForm::showScene(TKSlide& slide) {
    // The scene is passed on by its index, so it must belong to the project in which goToScene
    // looks.
    goToScene(slide.getIndex());
}

} // namespace sc
