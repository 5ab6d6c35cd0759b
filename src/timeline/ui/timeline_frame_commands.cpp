// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline view's commands: the mark drop-downs, the popup menus of a
// right press and the confirmations of the selection buttons.
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "common/ui/message_box.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "timeline/ui/mark_action_page.h"
#include "timeline/ui/timeline_frame.h"

#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// An entry's position is the tag addMarkMenu gives it, and addMark passes that tag on as the
// action number. Reordering the captions would therefore make an entry create a different action
// than it names.
const char* const kMarkActions[] = {"None",        "Stop",      "Go To Scene",
                                    "Go To Movie", "Go To URL", "Send E-Mail",
                                    "Close",       "Run EXE",   "Execute JavaScript"};

// Any answer other than Yes counts as a refusal, so closing the question leaves the data alone.
// The question argument selects which "don't ask" setting applies.
bool confirmed(const QString& text, DontAsk question) {
    return TMessageBoxEx::showWithDontAsk(text, kMbYesNo, kMbIconQuestion, question) == kIdYes;
}

// An entry whose command is not built yet: shown disabled, with its hint.
void addUnavailable(QMenu* menu, const QString& caption) {
    // No handler is connected, so the entry cannot run anything even if it were enabled.
    QAction* action = menu->addAction(caption);
    action->setEnabled(false);
    action->setToolTip(caption + QStringLiteral(" (not available yet)"));
}

} // namespace

// Joins the frame's own request signals to the handlers below. Call it once per frame: Qt keeps
// duplicate connections, so a second call would run each command twice.
void TKTimelineFrame::connectCommands() {
    connect(this, &TKTimelineFrame::addMarkRequested, this, [this](QPoint at) {
        QMenu* menu = addMarkMenu(this);
        // popup() returns at once, so the menu has to outlive this lambda. Deleting it on close
        // keeps used menus from piling up as children of the frame.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(this, &TKTimelineFrame::removeMarkRequested, this, [this] {
        if (m_timeline.removeSelectedMark())
            repaintBody();
    });
    connect(this, &TKTimelineFrame::markActionRequested, this, [this] {
        // Opens just below the button, at its lower left corner. The popup is a top-level window,
        // hence the mapping to global coordinates.
        showMarkActionPopup(m_markAction->mapToGlobal(QPoint(0, m_markAction->height())));
    });
    connect(this, &TKTimelineFrame::deleteSelectionRequested, this,
            &TKTimelineFrame::deleteSelectionAsked);
    connect(this, &TKTimelineFrame::eraseSelectionRequested, this,
            &TKTimelineFrame::eraseSelectionAsked);
    connect(this, &TKTimelineFrame::contextMenuRequested, this,
            [this](TKTimelineMenu kind, int index, QPoint at) {
                // A kind without a menu yields null, and the press then shows nothing.
                if (QMenu* menu = contextMenu(kind, index, this)) {
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(at);
                }
            });
}

// Builds the drop-down but does not show it. The menu belongs to the parent, and the caller
// positions it and arranges its deletion. None and Stop stand at the top level, the other seven
// actions under More.
QMenu* TKTimelineFrame::addMarkMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ppmAddMark"));
    auto item = [this](QMenu* into, int tag) {
        QAction* action = into->addAction(QString::fromLatin1(kMarkActions[tag]));
        // The tag is captured by value, because the loop variable below is gone by the time an
        // entry is picked.
        connect(action, &QAction::triggered, this, [this, tag] { addMark(tag); });
    };
    item(menu, 0);
    menu->addSeparator();
    item(menu, 1);
    menu->addSeparator();
    QMenu* more = menu->addMenu(QStringLiteral("More"));
    for (int tag = 2; tag <= 8; ++tag)
        item(more, tag);
    return menu;
}

// Puts a mark with the given action at the playhead. Returns false, after a beep, when the
// timeline refuses it.
bool TKTimelineFrame::addMark(int action) {
    // Stays 1 when no scene is shown, the scene's owner is not a project, or the project has no
    // slides.
    int firstScene = 1;
    if (TKSlide* scene = m_timeline.host().shownScene())
        if (auto* project = dynamic_cast<TKProject*>(&scene->owner());
            project && project->slides().count() > 0)
            firstScene = project->slides().getItem(0)->number();
    const int index = m_timeline.addMarkAtPlayhead(uint8_t(action), firstScene);
    if (index < 0) {
        // Marks keep a frame between them: the playhead stands too near one.
        m_timeline.host().refusedBeep();
        return false;
    }
    toolbarChanged();
    repaintBody();
    return true;
}

// Opens the editor for the selected mark and returns the popup, or null when there is no mark to
// edit. The popup deletes itself on closing, so the returned pointer must not be kept beyond that.
QWidget* TKTimelineFrame::showMarkActionPopup(QPoint globalPos) {
    TKTimelineMarks* marks = m_timeline.marks();
    TKTimelineMark* mark = marks ? marks->getMark(marks->selected()) : nullptr;
    if (!mark)
        return nullptr;
    // Without a parent, so that the frame going first leaves it nothing to
    // call back.
    auto* popup = new QFrame(nullptr, Qt::Popup);
    popup->setObjectName(QStringLiteral("pfMark"));
    // No parent will delete the popup, so closing it has to.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* page = new TKMarkActionPage(*mark, m_timeline.host().shownScene(), popup);
    layout->addWidget(page);
    // The popup can outlive the frame. QPointer turns null when the frame is destroyed, and both
    // handlers below test it before touching the frame.
    QPointer<TKTimelineFrame> self(this);
    connect(page, &TKMarkActionPage::changed, popup, [self] {
        if (self)
            self->m_timeline.host().projectModified();
    });
    // The toolbar, body and side panel are refreshed once, when the popup is destroyed, rather
    // than after each edit. Edits in between only report the project as modified.
    connect(popup, &QObject::destroyed, [self] {
        if (!self)
            return;
        self->toolbarChanged();
        self->repaintBody();
        emit self->sidePanelRefreshRequested();
    });
    popup->move(globalPos);
    popup->show();
    return popup;
}

// A negative selection start means that no time range is selected, so the question is not asked.
void TKTimelineFrame::deleteSelectionAsked() {
    if (m_timeline.getSelStart() < 0)
        return;
    if (!confirmed(QStringLiteral("Do you want to delete the selection ? \nThis operation cannot "
                                  "be undone, so make sure you really want to delete the "
                                  "selection."),
                   DontAsk::DeleteSelection))
        return;
    m_timeline.deleteSelection();
    repaintBody();
}

void TKTimelineFrame::eraseSelectionAsked() {
    if (m_timeline.getSelStart() < 0)
        return;
    if (!confirmed(QStringLiteral("Do you want to erase the selection ? \nThis operation cannot "
                                  "be undone, so make sure you really want to erase the "
                                  "selection."),
                   DontAsk::EraseSelection))
        return;
    std::string error;
    // On failure the reason comes back in error and is shown to the user. The repaint below runs
    // in either case.
    if (!m_timeline.eraseSelection(&error))
        TMessageBoxEx::show(QStringLiteral("The pictures of the selection could not be "
                                           "removed: %1")
                                .arg(QString::fromStdString(error)),
                            kMbOk, kMbIconError);
    repaintBody();
}

// Builds the menu for what was pressed. The index refers to an object, a cursor or a
// transformation point depending on kind; the other kinds ignore it. Enabled states are worked out
// here, once, so build a new menu for each press.
QMenu* TKTimelineFrame::contextMenu(TKTimelineMenu kind, int index, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // QMenu hides action tooltips by default; without this the hint set by addUnavailable would
    // not appear.
    menu->setToolTipsVisible(true);
    // Wraps each command so that the toolbar and body are refreshed after it, even if the user
    // declined a question. The command is copied into the handler, since this function has
    // returned long before an entry is picked. The action is returned so the caller can disable
    // it.
    auto add = [&](const QString& caption, auto&& run) {
        QAction* action = menu->addAction(caption);
        connect(action, &QAction::triggered, this, [this, run] {
            run();
            toolbarChanged();
            repaintBody();
        });
        return action;
    };
    switch (kind) {
    case TKTimelineMenu::Scene: {
        add(QStringLiteral("Undo"), [this] {
            onUndoClicked();
        })->setEnabled(m_timeline.hasSnapshot());
        add(QStringLiteral("Select All"), [this] { m_timeline.selectAll(); });
        add(QStringLiteral("Equalize scenes"), [this] {
            const int32_t length = m_timeline.sceneLength();
            const QString text =
                QStringLiteral("This will try to set all scenes' time like %1 (%2)")
                    .arg(QString::fromStdString(m_timeline.doGetSceneName()),
                         QString::fromStdString(formatFrameTime(length < 2 ? 0 : length)));
            const int answer = TMessageBoxEx::showWithDontAsk(
                text, kMbCancelContinue, kMbIconQuestion, DontAsk::EqualizeScenes);
            // This box offers Cancel and Continue, so the agreeing answer is looked up for that
            // button set; confirmed() tests for Yes and does not fit.
            if (answer == messageBoxAffirmativeResult(kMbCancelContinue))
                m_timeline.host().equalizeScenes();
        })->setEnabled(m_timeline.canEqualizeScenes());
        break;
    }
    case TKTimelineMenu::Object: {
        TObjectData data;
        m_timeline.doGetObject(index, data);
        // The order matters: the position is the mode number handed to setItemVisibility.
        const char* const entries[] = {"Visible entire scene", "Visible from here to end",
                                       "Visible from start to here"};
        for (int how = 0; how < 3; ++how)
            add(QString::fromLatin1(entries[how]), [this, index, how] {
                m_timeline.setItemVisibility(index, how);
            })->setEnabled(!data.skip && data.resizable);
        // Keystroke items get a disabled Delete, and the break keeps the working one below from
        // being added as well.
        if (data.isKeystroke) {
            addUnavailable(menu, QStringLiteral("Delete"));
            break;
        }
        add(QStringLiteral("Delete"), [this] {
            // The undo snapshot is dropped before the objects go. The deletion acts on the host's
            // current objects, not on index.
            m_timeline.clearSnapshot();
            m_timeline.host().deleteCurrentObjects();
        });
        break;
    }
    case TKTimelineMenu::ObjectSelection:
        add(QStringLiteral("Delete Selection (objects)"), [this] {
            m_timeline.clearSnapshot();
            m_timeline.host().deleteCurrentObjects();
        });
        break;
    case TKTimelineMenu::Cursor:
        add(QStringLiteral("Delete cursor"), [this, index] {
            if (confirmed(QStringLiteral("Are you sure you want to delete ?"),
                          DontAsk::DeleteObject))
                m_timeline.deleteCursorMotion(index);
        });
        break;
    case TKTimelineMenu::Split:
        add(QStringLiteral("Split"), [this] {
            if (confirmed(QStringLiteral("Do you want to split this scene ? \nThis operation "
                                         "cannot be undone, so make sure you really want to "
                                         "split the scene."),
                          DontAsk::SplitScene))
                m_timeline.splitScene();
        });
        break;
    case TKTimelineMenu::Mark:
        // The result can be ignored here, because add() repaints whether or not a mark was
        // removed.
        add(QStringLiteral("Delete Mark"), [this] { m_timeline.removeSelectedMark(); });
        break;
    case TKTimelineMenu::Transformation:
        add(QStringLiteral("Delete Transformation"),
            [this, index] { m_timeline.deleteTransformationPoint(index); });
        add(QStringLiteral("Equalize Transformations(duration)"),
            [this] { m_timeline.equalizeTransformations(); });
        break;
    default:
        // The menu was created before the kind was checked. Without the delete it would remain a
        // child of the parent.
        delete menu;
        return nullptr;
    }
    return menu;
}

} // namespace sc
