// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/interactive_frame.h"

#include "common/job.h"
#include "common/ui/progress_window.h"
#include "model/job_relay.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/ui/event_action_page.h"
#include "objects/ui/object_pages.h"
#include "recording/ui/audio_list.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace sc {

// Supplies what the property frames of objects with events have in common, plus two display-name
// helpers and a project-wide apply loop. The handlers ask object() at the moment a signal fires,
// so a derived class can switch objects and then refresh through loadCommon() and
// updateEventPage(). The position and audio pages are made when their popup activates, held in
// QPointers, and closed on deactivation, where their results flow back into the frame. Edits made
// here end in markModified(), which tells the project first and the editor second.
QString actionDisplayName(uint8_t code) {
    static const char* const kNames[] = {"None",        "Continue",  "Go To Scene",
                                         "Go To Movie", "Go To URL", "Send E-Mail",
                                         "Close Movie", "Run EXE",   "JavaScript"};
    // The position in the table is the code, so entries must not be reordered: 2 gives "Go To
    // Scene", and 9, one past the end, gives an empty string.
    return code < std::size(kNames) ? QString::fromLatin1(kNames[code]) : QString();
}

QString effectDisplayName(const std::string& effect) {
    // Text without a "%" is taken whole. "fade%500" becomes "fade" and finally "Fade"; "(none)"
    // becomes "none" and then "None".
    QString name = QString::fromStdString(effect).section(QLatin1Char('%'), 0, 0);
    if (name == QLatin1String("(none)"))
        name = QStringLiteral("none");
    // An empty string, or one starting with "%", leaves no first letter to index.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

bool applyToProjectObjects(TKBase& source, const QString& title,
                           const std::function<bool(TKBase& object)>& step) {
    // Both casts must succeed, otherwise the function returns before a progress window is opened.
    auto* slide = dynamic_cast<TKSlide*>(&source.scene());
    auto* project = slide ? dynamic_cast<TKProject*>(&slide->owner()) : nullptr;
    if (!project)
        return false;
    return TProgressForm::executeJob(title, [&](TKJobReport& report) {
        TKJobRelayScope relay(*project, report);
        report.addTask(title.toStdString());
        const int count = project->slides().count();
        for (int i = 0; i < count; ++i) {
            TKSlide& scene = *project->slides().getItem(i);
            bool changed = false;
            for (int k = 0; k < scene.layers().count(); ++k) {
                TKBase* object = scene.layers().getItem(k);
                // step stands last in the condition and outside any test of changed, so it still
                // runs for the remaining objects after one has answered true. Objects owned by an
                // event are passed over.
                if (object && !object->eventOwner() && step(*object))
                    changed = true;
            }
            // One changed object is enough to make the scene's thumbnail and exported form out of
            // date; untouched scenes keep theirs.
            if (changed) {
                scene.setThumbnailDirty(true);
                project->exportCacheStale(scene.number());
            }
            // Percent of scenes finished: after the third of eight the bar stands at 3 * 100 / 8 =
            // 37.
            report.setBar((i + 1) * 100 / std::max(count, 1));
            // Cancelling is looked at only after a scene is complete and its marks are set. Scenes
            // already changed stay changed; nothing is rolled back.
            if (report.cancelled())
                return false;
        }
        return true;
    });
}

TInteractiveFrame::TInteractiveFrame(const char* name, int eventsLeft, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QString::fromLatin1(name));
    resize(kWidth, kHeight);

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setGeometry(4, 4, 120, 22);
    connect(edName, &QLineEdit::textChanged, this, [this](const QString& text) {
        TKBase* o = object();
        if (m_loading || !o)
            return;
        o->setName(text.toStdString());
        emit timelineRefreshRequested();
        markModified();
    });

    // The position page belongs to the scene editor, which plugs it in.
    pfPosition = new TPopupForm(this);
    pfPosition->setToolTip(tr("Position"));
    pfPosition->setCaption(tr("Position"));
    // The state is decided once, here, so the position page hook has to be registered before the
    // frame is constructed.
    pfPosition->setButtonEnabled(bool(objectPositionPage().create));
    pfPosition->setGeometry(128, 3, 70, 24);
    connect(pfPosition, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        if (object() && popup && objectPositionPage().create)
            m_positionPage = objectPositionPage().create(*popup, *object());
    });
    connect(pfPosition, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        // The member is cleared before the page is closed, so a repeated deactivation finds
        // nothing to do. The close hook's answer decides whether the project counts as modified.
        QWidget* page = m_positionPage.data();
        m_positionPage = nullptr;
        if (page && objectPositionPage().close && objectPositionPage().close(page))
            markModified();
    });

    Label1 = new QLabel(
        tr("Click an Event button on the TimeLine toolbar below to edit the event actions"), this);
    Label1->setGeometry(eventsLeft, 0, kWidth - eventsLeft - 4, kHeight);
    Label1->setWordWrap(true);

    // Shares its place with Label1; updateEventPage() shows one of the two and hides the other.
    paction = new QWidget(this);
    paction->setObjectName(QStringLiteral("paction"));
    paction->setGeometry(eventsLeft, 0, kWidth - eventsLeft, kHeight);
    pfAction = new TPopupForm(paction);
    pfAction->setObjectName(QStringLiteral("pfAction"));
    pfAction->setToolTip(tr("On Event"));
    pfAction->setCaption(tr("Action"));
    pfAction->setGeometry(0, 3, 90, 24);
    connectEventActionPopup(
        pfAction, this, [this] { return object(); }, [this] { markModified(); },
        [this] { updateEventPage(); });
    pfAudio = new TPopupForm(paction);
    pfAudio->setObjectName(QStringLiteral("pfAudio"));
    pfAudio->setCaption(tr("Audio"));
    pfAudio->setToolTip(tr("Audio"));
    pfAudio->setGeometry(158, 3, 70, 24);
    connect(pfAudio, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* popup) {
        TKBase* o = object();
        const int e = o ? editedEventOf(*o) : 0;
        if (!o || !popup || !showsEvent(e))
            return;
        // The page has no parent until hostPage() is called, and it is filled before that. The
        // deactivation handler deletes it.
        auto* page = new TFrame;
        TAudioFrame::showForEvent(page, *o, o->scene().workingFolder(), e);
        popup->hostPage(page);
        m_audioPage = page;
    });
    connect(pfAudio, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow*) {
        QWidget* page = m_audioPage.data();
        m_audioPage = nullptr;
        if (!page)
            return;
        // The audio list is closed while the page still exists, because the frame is a child of
        // the page and dies with it. The event page is refreshed last, so that its audio glyph
        // reflects the edited clips.
        if (auto* frame = page->findChild<TAudioFrame*>()) {
            if (frame->list())
                frame->list()->closeEventAudio();
            frame->closeList();
        }
        delete page;
        updateEventPage();
        emit timelineRefreshRequested();
    });
}

// Setting the name emits textChanged, so the caller must hold m_loading true; otherwise loading
// would rename the object and mark the project modified.
void TInteractiveFrame::loadCommon() {
    setEnabled(object() != nullptr);
    if (TKBase* o = object())
        edName->setText(QString::fromStdString(o->name()));
}

void TInteractiveFrame::updateEventPage() {
    TKBase* o = object();
    const int e = o ? editedEventOf(*o) : 0;
    const bool shown = showsEvent(e);
    paction->setVisible(shown);
    Label1->setVisible(!shown);
    if (shown) {
        // The object is not checked again: without one, e is 0, which the default showsEvent()
        // refuses. An override must refuse 0 as well.
        pfAction->setCaption(actionDisplayName(o->event(e).action.code));
        pfAction->update();
        pfAudio->setLeftGlyph(audioListGlyph(!o->event(e).audioClips.empty()));
        pfAudio->update();
    }
}

void TInteractiveFrame::markModified() {
    TKBase* o = object();
    if (!o)
        return;
    if (auto* slide = dynamic_cast<TKSlide*>(&o->scene()))
        slide->owner().projectModified();
    emit projectModified();
}

} // namespace sc
