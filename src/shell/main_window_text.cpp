// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of text editing: the in-place editor in the
// property panel with the keys and the canvas's mouse routed to it, or the
// text editor dialog.
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/scene_canvas.h"
#include "editor/text_edit_session.h"
#include "editor/ui/text_editor_dialog.h"
#include "editor/ui/text_editor_frame.h"
#include "model/object_base.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLayout>

namespace sc {

namespace {

// The windows around a text editor, as the main window gives them.
class MainWindowTextHost : public TKTextEditHost {
public:
    // Keeps only a reference, so the host must not outlive the window. The window holds it in
    // m_textEditHost.
    explicit MainWindowTextHost(TMainForm& window) : m_window(window) {}

    void repaintCanvas() override { m_window.repaintCanvas(); }
    void refreshTimeline() override { m_window.timeline().refresh(); }
    void resolveRowOverlaps() override {
        m_window.timeline().sceneTimeline().resolveRowOverlaps(false);
    }
    // Does nothing without a current project. The slide's thumbnail is marked as well, because the
    // edited text shows in it.
    void projectModified() override {
        if (TKProject* project = m_window.getCurrentProject()) {
            project->setModified(true);
            if (TKSlide* slide = m_window.currentSlide())
                slide->setThumbnailDirty(true);
        }
    }
    void reportEditFailure(const std::string& why) override {
        TMessageBoxEx::show(
            QObject::tr("The text could not be changed: %1").arg(QString::fromStdString(why)),
            kMbOk, kMbIconError);
    }

private:
    TMainForm& m_window;
};

// The in-place editor is chosen by the settings, and never for a right-to-
// left session.
bool useInPlaceEditor() {
    // value(1) is the first argument after the program name and gives an empty string when there
    // is none. The switch counts only in that place: "-arabic" first selects the dialog, but after
    // another argument it has no effect.
    return programSettings().inPlaceTextEditor() &&
           QCoreApplication::arguments().value(1) != QLatin1String("-arabic");
}

} // namespace

// To be called once, before any editing starts, because textEditingChanged dereferences the host
// made here. The connections stay for good; each handler checks for an open editor and ignores
// layers other than the edited object.
void TMainForm::connectTextEditor() {
    m_textEditHost = std::make_unique<MainWindowTextHost>(*this);
    T3DScene* c = m_canvas;
    connect(c, &T3DScene::layerMouseDown, this,
            [this](T3DBitmapLayer* layer, TMouseButton button, uint32_t shift, int x, int y) {
                if (m_textEditor && layer == &m_textEditor->object())
                    m_textEditor->handleMouseDown(button == TMouseButton::Left, x, y,
                                                  (shift & kDoubleClick) != 0);
            });
    connect(c, &T3DScene::layerMouseMove, this,
            [this](T3DBitmapLayer* layer, uint32_t, int x, int y) {
                if (m_textEditor && layer == &m_textEditor->object())
                    m_textEditor->handleMouseMove(x, y);
            });
    // The release passes on the cursor's screen position instead of the layer's coordinates, and
    // tells whether it was the right button.
    connect(c, &T3DScene::layerMouseUp, this,
            [this](T3DBitmapLayer* layer, TMouseButton button, uint32_t, int, int) {
                if (m_textEditor && layer == &m_textEditor->object())
                    m_textEditor->handleMouseUp(button == TMouseButton::Right, QCursor::pos());
            });
}

// Returns true when the key has been given to the editor, whatever the editor did with it.
bool TMainForm::routeKeyToTextEditor(QObject* watched, QKeyEvent* event) {
    if (!m_textEditor)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys of other windows and of widgets inside the property panel stay where they are.
    // isAncestorOf does not count the panel itself, so a key sent to the panel still goes to the
    // text.
    if (!widget || widget->window() != this || m_panelProp->isAncestorOf(widget))
        return false;
    m_textEditor->handleKey(event->key(), event->modifiers(), event->text());
    return true;
}

void TMainForm::textEditingChanged(TKBase& object, bool editing) {
    if (editing) {
        if (!editableTextOf(object))
            return;
        // The dialog does the whole edit within this call, so m_textEditor stays null and the
        // editing state is ended right here.
        if (!useInPlaceEditor()) {
            executeTextEditor(object, *m_textEditHost, this);
            object.setEditing(false);
            return;
        }
        clearPropertyPanel();
        m_textEditor = new TEditorFrame(object, *m_textEditHost, m_canvas, m_panelProp);
        setPropertyFrame(m_textEditor);
        // With the focus on the canvas, keys come from outside the property panel and
        // routeKeyToTextEditor passes them on.
        m_canvas->setFocus();
        updateActions();
        return;
    }
    // An editor that is open for another object is left alone; the refreshing below happens in
    // either case.
    if (m_textEditor && &m_textEditor->object() == &object) {
        TEditorFrame* frame = m_textEditor;
        // The member is cleared before endEdit, so that anything endEdit sets off finds no open
        // editor and cannot close it a second time.
        m_textEditor = nullptr;
        frame->endEdit();
        // The frame may be the sender of the click that ended the editing.
        m_panelProp->layout()->removeWidget(frame);
        // deleteLater keeps the frame alive until the event loop runs again, so it is hidden now.
        frame->hide();
        frame->deleteLater();
    }
    object.refresh();
    // The panel turns to the object's properties only while it is still the current one, so a
    // newly selected object is not replaced there.
    if (TKSlide* slide = currentSlide(); slide && slide->currentObject() == &object)
        showObjectProperties(object);
    repaintCanvas();
    updateCaption();
    updateActions();
    timeline().refresh();
}

} // namespace sc
