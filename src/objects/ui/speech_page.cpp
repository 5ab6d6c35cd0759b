// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/speech_page.h"

#include "common/job.h"
#include "common/program_context.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "flash/mp3_frames.h"
#include "model/object_base.h"
#include "objects/editable_text.h"
#include "objects/spoken_text.h"
#include "objects/ui/apply_to_all.h"
#include "recording/ui/audio_editor_form.h"
#include "recording/ui/speech_play_strip.h"
#include "recording/ui/voice_menu.h"

#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Runs the popup page that gives an object's text a spoken clip, and keeps the speech environment
// such pages share. load() binds the object and its clip path, then refresh() sets the check box
// and the visible page from the text and the clip. Switching speech on or picking another voice
// leads to generate(), which speaks as a job and finishes in its done handler. Loading, speaking,
// playing and editing hold tag at 1, which makes the box and edit handlers return early, so each
// path has to set it back to 0.
TTSEnvironment g_speechEnv;

QToolButton* pageButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

void setFrameSpeechEnvironment(const TTSEnvironment& env) {
    g_speechEnv = env;
}

const TTSEnvironment& frameSpeechEnvironment() {
    return g_speechEnv;
}

QString speechLengthText(int64_t ms) {
    // A negative length shows as zero. 83456 ms gives 01:23:456, and minutes are not wrapped into
    // hours, so 3600000 ms gives 60:00:000.
    ms = std::max<int64_t>(ms, 0);
    return QString::asprintf("%.2d:%.2d:%.3d", int(ms / 60000), int(ms / 1000 % 60),
                             int(ms % 1000));
}

bool confirmSpeechRemoval(int othersWithSpeech, const QString& plural) {
    if (othersWithSpeech <= 0)
        return true;
    QString noun = plural;
    // Drops the plural ending for a single object: "balloons" becomes "balloon". A noun without a
    // final s stays as it is.
    if (othersWithSpeech == 1 && noun.endsWith(QLatin1Char('s')))
        noun.chop(1);
    const QString text =
        QObject::tr("Remove the speech of %1 other %2?").arg(othersWithSpeech).arg(noun);
    return TMessageBoxEx::show(text, kMbYesNo, kMbIconQuestion) == kIdYes;
}

TTTSFrame::TTTSFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("TTSFrame"));
    resize(kWidth, kHeight);
    ckTextToSpeech = new TKCheckbox(this);
    ckTextToSpeech->setObjectName(QStringLiteral("ckTextToSpeech"));
    ckTextToSpeech->setCaption(tr("Text-To-Speech"));
    ckTextToSpeech->setGeometry(8, 6, 128, 20);
    btTTS1 = pageButton(this, "btTTS1", tr("Voice"));
    btTTS1->setToolTip(tr("Voice"));
    btTTS1->setPopupMode(QToolButton::InstantPopup);
    btTTS1->setGeometry(138, 4, 54, 22);
    ppmTTS = new QMenu(btTTS1);
    ppmTTS->setObjectName(QStringLiteral("ppmTTS"));
    btTTS1->setMenu(ppmTTS);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(4, 30, 190, 96);
    // Created without a parent; addWidget() below hands it to the stacked widget, which then owns
    // it. The player page is handled the same way.
    lbInfo = new QLabel(tr("Convert text into speech."));
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbInfo->setContentsMargins(4, 4, 4, 4);
    PageControl->addWidget(lbInfo);
    auto* player = new QWidget;
    Panel = new QWidget(player);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setGeometry(0, 0, 190, 30);
    btPlay = pageButton(Panel, "btPlay", tr("Play"));
    btPlay->setGeometry(2, 3, 52, 24);
    lbTime = new QLabel(QStringLiteral("00:00:000"), Panel);
    lbTime->setObjectName(QStringLiteral("lbTime"));
    lbTime->setAlignment(Qt::AlignCenter);
    lbTime->setGeometry(56, 3, 76, 24);
    btEdit = pageButton(Panel, "btEdit", tr("Edit"));
    btEdit->setToolTip(tr("Edit the spoken sound"));
    btEdit->setGeometry(134, 3, 54, 24);
    lbPause = new QLabel(tr("The movie will automatically pause if there is not enough time "
                            "allocated in the Timeline."),
                         player);
    lbPause->setWordWrap(true);
    lbPause->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbPause->setGeometry(4, 34, 182, 60);
    pPlaying = new TTTSPlayStrip(player);
    // Covers the Panel exactly, so while the strip shows, the Play and Edit buttons beneath it
    // cannot be clicked.
    pPlaying->setGeometry(Panel->geometry());
    pPlaying->hide();
    PageControl->addWidget(player);

    pConverting = new QLabel(tr("Converting..."), this);
    pConverting->setObjectName(QStringLiteral("pConverting"));
    pConverting->setAlignment(Qt::AlignCenter);
    pConverting->setStyleSheet(QStringLiteral("background: #d01010; color: white;"));
    pConverting->setGeometry(4, 128, 190, 18);
    pConverting->hide();
    ckApplyToAll = new TKCheckbox(this);
    ckApplyToAll->setObjectName(QStringLiteral("ckApplyToAll"));
    ckApplyToAll->setCaption(tr("Apply to all balloons"));
    ckApplyToAll->setGeometry(8, 150, 182, 20);
    Timer = new QTimer(this);
    // One shot, 10 ms after the player page is shown, so the clip is probed for its length outside
    // the call that switches the page.
    Timer->setSingleShot(true);
    Timer->setInterval(10);

    connect(ckTextToSpeech, &TKCheckbox::clicked, this, &TTTSFrame::onCkTextToSpeechClick);
    connect(btPlay, &QToolButton::clicked, this, &TTTSFrame::btPlayClick);
    connect(btEdit, &QToolButton::clicked, this, &TTTSFrame::btEditClick);
    connect(pPlaying, &TTTSPlayStrip::stopped, this, &TTTSFrame::btStopClick);
    connect(ppmTTS, &QMenu::aboutToShow, this, &TTTSFrame::ppmTTSPopup);
    connect(Timer, &QTimer::timeout, this, &TTTSFrame::timerTimer);
}

TTTSFrame::~TTTSFrame() {
    pPlaying->stop();
    // Waits for a speaking under way; it does not reach the object.
    m_job.reset();
}

void TTTSFrame::load(TKBase& object) {
    // While tag is 1 the check box handler returns early, so filling in the state cannot make or
    // delete a clip.
    setTag(1);
    m_object = &object;
    // Null for an object without editable text; refresh() and generate() then do nothing.
    m_text = dynamic_cast<TKEditableText*>(&object);
    m_file = objectSpeechFile(object);
    if (m_text)
        ckApplyToAll->setCaption(
            tr("Apply to all %1").arg(QString::fromStdString(m_text->editableKindPlural())));
    refresh();
    setTag(0);
}

bool TTTSFrame::applyToAll() const {
    return ckApplyToAll->checked();
}

int TTTSFrame::pageIndex() const {
    return PageControl->currentIndex();
}

bool TTTSFrame::playing() const {
    return pPlaying->playing();
}

void TTTSFrame::stopTimer() {
    Timer->stop();
}

void TTTSFrame::showPage(int index) {
    PageControl->setCurrentIndex(index);
    // Only the player page shows a length. Starting a running timer restarts it, so quick repeats
    // lead to one reading.
    if (index == 1)
        Timer->start();
}

TTSEnvironment TTTSFrame::environment() const {
    // Works on a copy, so falling back to the scene's settings does not alter the shared
    // environment.
    TTSEnvironment env = g_speechEnv;
    if (!env.settings && m_object)
        env.settings = &m_object->scene().context().settings();
    return env;
}

void TTTSFrame::refresh() {
    if (!m_object || !m_text)
        return;
    lbInfo->setText(tr("Convert text into speech."));
    // Formatting is stripped and the ends trimmed first, so a text of blanks counts as empty and
    // cannot be switched to speech.
    const QString plain = QString::fromStdString(getRTFPlainText(m_text->editableText())).trimmed();
    if (plain.isEmpty()) {
        ckTextToSpeech->setEnabled(false);
        ckTextToSpeech->setChecked(false);
        showPage(0);
        return;
    }
    ckTextToSpeech->setEnabled(true);
    const bool on = objectHasSpeech(*m_object);
    ckTextToSpeech->setChecked(on);
    showPage(on ? 1 : 0);
}

void TTTSFrame::generate() {
    // One speaking at a time: a second request is dropped while a job exists.
    if (m_job || !m_object || !m_text)
        return;
    pConverting->show();
    // The page holds its popup open and takes no input until the speaking
    // has ended. The job works on what it was given, never on the object.
    setTag(1);
    setControlsEnabled(false);
    // The object is read here, before the job starts. The job captures the finished task by value,
    // so later edits to the text do not reach it.
    const TKObjectSpeechTask task =
        objectSpeechTask(*m_object, m_text->editableText(), environment());
    m_job = std::make_unique<TKJob>([task](TKJobReport&) {
        runObjectSpeechTask(task);
        return true;
    });
    connect(m_job.get(), &TKJob::done, this, [this] {
        // The job object goes once its done signal has returned.
        m_job.release()->deleteLater();
        pConverting->hide();
        setTag(0);
        setControlsEnabled(true);
        // Success is judged by whether the object has a clip now, not by the job's return value,
        // which is always true.
        const bool spoken = m_object && objectHasSpeech(*m_object);
        if (spoken) {
            showPage(1);
        } else {
            // The box stays as clicked; the page says why there is no clip.
            showPage(0);
            lbInfo->setText(tr("The text could not be spoken."));
        }
        changed();
        emit speakingEnded(spoken);
    });
    m_job->start();
}

void TTTSFrame::changed() {
    // Dereferenced without a test, so an object must have been bound by load() before this is
    // called.
    markObjectProjectModified(*m_object);
    m_object->scene().repaintCanvas();
    emit speechChanged();
}

void TTTSFrame::onCkTextToSpeechClick() {
    if (tag() == 1 || !m_object || !m_text)
        return;
    update();
    if (!ckTextToSpeech->checked()) {
        pPlaying->stop();
        deleteObjectSpeech(*m_object);
        // Asks again instead of assuming the deletion worked: if a clip is still there, the player
        // page stays.
        if (!objectHasSpeech(*m_object))
            showPage(0);
        changed();
    } else {
        generate();
    }
}

void TTTSFrame::timerTimer() {
    Timer->stop();
    std::error_code ec;
    // A missing file, or an error reported through ec, leaves the shown time as it was.
    if (!fs::is_regular_file(m_file, ec))
        return;
    if (const auto info = probeMp3File(m_file))
        lbTime->setText(speechLengthText(info->durationMs()));
}

void TTTSFrame::btPlayClick() {
    std::error_code ec;
    if (m_job || pPlaying->playing() || !fs::is_regular_file(m_file, ec))
        return;
    // A playing page keeps its popup open, and nothing else on it can be
    // used until the strip is stopped.
    setTag(1);
    pPlaying->setGeometry(Panel->geometry());
    pPlaying->show();
    pPlaying->raise();
    // Playback that fails to start undoes the steps above, or the tag would keep the popup open
    // with nothing playing.
    if (!pPlaying->play(m_file)) {
        pPlaying->hide();
        setTag(0);
        return;
    }
    setControlsEnabled(false);
}

void TTTSFrame::setControlsEnabled(bool on) {
    // Being switched on is not enough for the box: it also needs text to speak, so the end of
    // playing or speaking does not enable it for an empty text.
    ckTextToSpeech->setEnabled(
        on && m_text &&
        !QString::fromStdString(getRTFPlainText(m_text->editableText())).trimmed().isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{btTTS1, ckApplyToAll})
        w->setEnabled(on);
}

// Undoes btPlayClick(): the strip goes, the controls return and the tag is cleared last. It also
// runs when the strip reports that it stopped.
void TTTSFrame::btStopClick() {
    pPlaying->stop();
    pPlaying->hide();
    setControlsEnabled(true);
    if (QWidget* p = parentWidget(); p && p->focusPolicy() != Qt::NoFocus)
        p->setFocus();
    setTag(0);
}

void TTTSFrame::btEditClick() {
    if (!m_object || tag() == 1)
        return;
    pPlaying->stop();
    // Held for as long as the editor runs, so the page's popup is kept open and a second edit
    // cannot begin.
    setTag(1);
    const bool saved = TAEForm::execute(m_file, m_object->scene().workingFolder(),
                                        m_object->scene().context().settings(), window());
    setTag(0);
    if (saved) {
        // The edited clip may have another length, so the time is read again.
        Timer->start();
        changed();
    }
}

void TTTSFrame::ppmTTSPopup() {
    // The menu is filled anew at each opening, so it follows the environment of the moment.
    fillVoiceMenu(ppmTTS, environment(), [this](bool changedVoice) {
        // Another voice speaks the text anew when speech is on; with speech
        // off only the setting changes.
        if (!changedVoice || !m_object || !ckTextToSpeech->checked() ||
            !ckTextToSpeech->isEnabled())
            return;
        // The old clip goes before the new voice speaks. The info page shows meanwhile, and
        // generate() brings the player back once a clip exists.
        pPlaying->stop();
        deleteObjectSpeech(*m_object);
        showPage(0);
        generate();
    });
}

void TTTSFrame::pickVoiceItem(int tag) {
    // Fills the menu first, since its entries exist only after that. The first checkable entry
    // with this tag is triggered; an unknown tag does nothing.
    ppmTTSPopup();
    for (QAction* a : ppmTTS->actions())
        if (a->isCheckable() && a->data().toInt() == tag) {
            a->trigger();
            return;
        }
}

} // namespace sc
