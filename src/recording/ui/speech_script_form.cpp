// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/speech_script_form.h"

#include "common/job.h"
#include "common/program_settings.h"
#include "recording/ui/speech_play_strip.h"
#include "recording/ui/voice_menu.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Edits a script, has it spoken into a WAV by a background job, and plays or accepts the result.
// OK and Listen both go through convert(), which reuses the WAV while m_modified is false and
// otherwise starts the job, then runs the caller's continuation on the GUI thread. An edit or
// another voice sets m_modified. While m_job is set the dialog refuses to close and its editor is
// read-only. The spelling factory and the pointer to the shown form are process-wide.
TTTSScriptForm::SpellingFactory& spellingFactory() {
    static TTTSScriptForm::SpellingFactory factory;
    return factory;
}

// A QPointer, so it turns null by itself should the form be destroyed.
QPointer<TTTSScriptForm>& shownForm() {
    static QPointer<TTTSScriptForm> form;
    return form;
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

void TTTSScriptForm::setSpellingFactory(SpellingFactory factory) {
    spellingFactory() = std::move(factory);
}

TTTSScriptForm* TTTSScriptForm::current() {
    return shownForm().data();
}

TTTSScriptForm::TTTSScriptForm(const QString& script, const fs::path& workingFolder,
                               const TTSEnvironment& env, QWidget* parent)
    : QDialog(parent), m_env(env), m_settings(env.settings ? *env.settings : programSettings()),
      m_wav(workingFolder / "script.wav") {
    // From here the voice menu and the speaking job use the same settings as the form, also when
    // the caller gave none and programSettings() was chosen.
    m_env.settings = &m_settings;
    setObjectName(QStringLiteral("TTSScriptForm"));
    setWindowTitle(tr("Text-To-Speech"));
    setMinimumWidth(300);
    resize(412, 287);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(4);
    pToolbar = new QWidget(this);
    pToolbar->setObjectName(QStringLiteral("pToolbar"));
    pToolbar->setFixedHeight(28);
    auto* tools = new QHBoxLayout(pToolbar);
    tools->setContentsMargins(2, 1, 2, 1);
    btPlay = toolButton(pToolbar, "btPlay", tr("Listen"));
    btSpell = toolButton(pToolbar, "btSpell", tr("Live Spell"));
    btSpell->setCheckable(true);
    btTTS1 = toolButton(pToolbar, "btTTS1", tr("Voice"));
    btTTS1->setPopupMode(QToolButton::InstantPopup);
    ppmTTS = new QMenu(btTTS1);
    ppmTTS->setObjectName(QStringLiteral("ppmTTS"));
    btTTS1->setMenu(ppmTTS);
    tools->addWidget(btPlay);
    tools->addWidget(btSpell);
    tools->addStretch();
    tools->addWidget(btTTS1);
    // The strip is left out of the tools layout: it lies over the whole toolbar while playing, and
    // play() and resizeEvent() set its geometry.
    pPlaying = new TTTSPlayStrip(pToolbar);
    pPlaying->hide();
    layout->addWidget(pToolbar);

    Editor = new QPlainTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setFrameShape(QFrame::NoFrame);
    Editor->document()->setDocumentMargin(5);
    layout->addWidget(Editor, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(5, 0, 5, 0);
    pConverting = new QLabel(this);
    pConverting->setObjectName(QStringLiteral("pConverting"));
    pConverting->setStyleSheet(QStringLiteral("background: #d01010; color: white; padding: 2px;"));
    pConverting->hide();
    bottom->addWidget(pConverting, 1);
    bottom->addStretch();
    btOK = toolButton(this, "btOK", tr("OK"));
    btCancel = toolButton(this, "btCancel", tr("Cancel"));
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    layout->addLayout(bottom);

    Editor->setPlainText(script);
    Editor->moveCursor(QTextCursor::End);
    // textChanged is connected at the end of the constructor, so filling the editor does not count
    // as a change.
    m_modified = false;
    if (spellingFactory())
        m_spelling = spellingFactory()(nullptr);
    if (m_spelling)
        m_spelling->setParent(this);
    btSpell->setChecked(m_settings.liveSpelling());
    // Called by hand because toggled is not connected yet; it attaches the highlighter, made
    // without a document, when live spelling is on.
    btSpellClick(btSpell->isChecked());
    // A script left by an earlier run is never taken for this one's.
    std::error_code ec;
    fs::remove(m_wav, ec);

    connect(btOK, &QToolButton::clicked, this, &TTTSScriptForm::btOKClick);
    connect(btCancel, &QToolButton::clicked, this, &TTTSScriptForm::btCancelClick);
    connect(btPlay, &QToolButton::clicked, this, &TTTSScriptForm::btPlayClick);
    connect(pPlaying, &TTTSPlayStrip::stopped, this, &TTTSScriptForm::btStopClick);
    connect(btSpell, &QToolButton::toggled, this, &TTTSScriptForm::btSpellClick);
    connect(ppmTTS, &QMenu::aboutToShow, this, &TTTSScriptForm::ppmTTSPopup);
    connect(Editor, &QPlainTextEdit::textChanged, this, [this] { m_modified = true; });
}

TTTSScriptForm::~TTTSScriptForm() {
    // Stopping emits stopped(), which runs btStopClick(), so it is done while the form's members
    // still exist.
    pPlaying->stop();
    // The job waits for its worker as it goes.
    m_job.reset();
}

bool TTTSScriptForm::execute(QString& script, const fs::path& workingFolder,
                             const TTSEnvironment& env, QWidget* parent) {
    TTTSScriptForm form(script, workingFolder, env, parent);
    shownForm() = &form;
    form.exec();
    shownForm() = nullptr;
    std::error_code ec;
    // Acceptance alone is not enough: the WAV must also be there. The script and the live spelling
    // setting are written back only in that case, so a cancelled dialog leaves both as they were.
    const bool ok = form.m_accepted && fs::is_regular_file(form.m_wav, ec);
    if (ok) {
        form.m_settings.setLiveSpelling(form.btSpell->isChecked());
        script = form.script();
    }
    return ok;
}

bool TTTSScriptForm::speakScript(QWidget* parent, const fs::path& workingFolder,
                                 std::string& script) {
    QString text = QString::fromStdString(script);
    // The empty environment carries no settings of its own, so the form falls back to
    // programSettings(). The caller's script is left alone when the dialog is not accepted.
    if (!execute(text, workingFolder, {}, parent))
        return false;
    script = text.toStdString();
    return true;
}

QString TTTSScriptForm::script() const {
    return Editor->toPlainText();
}

bool TTTSScriptForm::playing() const {
    return pPlaying->playing();
}

QString TTTSScriptForm::notice() const {
    // isVisible() is also false while the dialog itself is hidden, so the notice is then empty.
    return pConverting->isVisible() ? pConverting->text() : QString();
}

void TTTSScriptForm::showNotice(const QString& text) {
    pConverting->setText(text);
    pConverting->setVisible(!text.isEmpty());
}

void TTTSScriptForm::setBusy(bool busy) {
    // The script cannot change under the speaking.
    Editor->setReadOnly(busy);
    // The voice button is locked too, because the job's copy of the environment still points to
    // the settings that a pick would change. Live Spell stays usable, as it does not affect the
    // speech.
    for (QToolButton* b : {btPlay, btOK, btCancel, btTTS1})
        b->setEnabled(!busy);
}

// The continuation runs at once when an unchanged WAV exists or the text is blank, and after the
// job otherwise, also when the job failed. It must therefore check for the WAV itself. A call
// during a running job is dropped together with its continuation.
void TTTSScriptForm::convert(std::function<void()> then) {
    if (m_job)
        return;
    std::error_code ec;
    // The old WAV goes before the new speaking, so that a failure cannot leave the sound of an
    // earlier text to be accepted.
    if (m_modified)
        fs::remove(m_wav, ec);
    else if (fs::is_regular_file(m_wav, ec)) {
        then();
        return;
    }
    const QString text = Editor->toPlainText();
    if (isBlank(text)) {
        m_modified = false;
        then();
        return;
    }
    showNotice(tr("Converting..."));
    setBusy(true);
    // The job gets copies of the text, path and environment, so its worker does not read the
    // editor or the form's members.
    const std::string spoken = text.toStdString();
    const fs::path wav = m_wav;
    const TTSEnvironment env = m_env;
    m_job = std::make_unique<TKJob>([spoken, wav, env](TKJobReport& report) {
        if (speakTextToWave(spoken, wav, env))
            return true;
        report.addError("The text could not be spoken.");
        return false;
    });
    connect(m_job.get(), &TKJob::done, this, [this, then](bool ok) {
        // The job object goes once its done signal has returned.
        m_job.release()->deleteLater();
        // Cleared after a failure as well; with no WAV on disk, the next Listen or OK still speaks
        // the text again. As m_job is already empty here, the continuation may close the dialog,
        // which reject() would refuse during a job.
        m_modified = false;
        setBusy(false);
        showNotice(ok ? QString() : tr("The text could not be spoken."));
        emit converted(ok);
        then();
    });
    m_job->start();
}

void TTTSScriptForm::btOKClick() {
    convert([this] {
        std::error_code ec;
        if (fs::is_regular_file(m_wav, ec)) {
            m_accepted = true;
            accept();
            return;
        }
        // A script that could not be spoken keeps the dialog open with the
        // reason shown; a blank one closes it without a result.
        if (isBlank(Editor->toPlainText()))
            QDialog::reject();
    });
}

void TTTSScriptForm::btCancelClick() {
    reject();
}

void TTTSScriptForm::btPlayClick() {
    convert([this] { play(); });
}

void TTTSScriptForm::play() {
    if (pPlaying->playing())
        return;
    pPlaying->setGeometry(pToolbar->rect());
    // The strip is shown before playing starts and hidden again if the file cannot be played, for
    // instance after a blank script.
    pPlaying->show();
    pPlaying->raise();
    if (!pPlaying->play(m_wav))
        pPlaying->hide();
}

void TTTSScriptForm::btStopClick() {
    // When this ends a running sound, stopped() calls this slot a second time; the nested stop()
    // finds no player and returns, so the recursion ends there.
    pPlaying->stop();
    pPlaying->hide();
}

void TTTSScriptForm::btSpellClick(bool on) {
    if (m_spelling)
        m_spelling->setDocument(on ? Editor->document() : nullptr);
}

void TTTSScriptForm::ppmTTSPopup() {
    fillVoiceMenu(ppmTTS, m_env, [this](bool changed) {
        // Another voice speaks the script anew on the next Listen or OK.
        if (changed)
            m_modified = true;
    });
}

void TTTSScriptForm::closeEvent(QCloseEvent* event) {
    // Closing the window is refused during a job, as reject() does for Cancel and Esc.
    if (m_job) {
        event->ignore();
        return;
    }
    pPlaying->stop();
    QDialog::closeEvent(event);
}

void TTTSScriptForm::reject() {
    if (m_job)
        return;
    pPlaying->stop();
    QDialog::reject();
}

void TTTSScriptForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A hidden strip needs no update, since play() sets its geometry before showing it.
    if (pPlaying->isVisible())
        pPlaying->setGeometry(pToolbar->rect());
}

} // namespace sc
