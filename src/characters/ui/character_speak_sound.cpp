// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_speak_sound.h"

#include "characters/character.h"
#include "characters/ui/character_direct_tab.h"
#include "characters/ui/character_tab_widgets.h"
#include "common/common_unit.h"
#include "common/job.h"
#include "common/program_settings.h"
#include "common/wav_mp4_utils.h"
#include "recording/ui/audio_editor_form.h"
#include "platform/audio_capture.h"
#include "recording/sound_recorder.h"
#include "recording/wave_to_mp3.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace sc {

namespace {

// Turns a microphone recording or an imported WAV or MP3 file into one prepared MP3 with its mouth
// shapes, ready to be added as a clip. Both ways end in runJob(), which encodes in a TKJob,
// collects the shapes and reports through importFinished. The state is spread over the MP3 in the
// character's working folder, m_visemes, m_recorder and m_job, and updateControls() derives the
// buttons from them, so it has to run after a change to any of these. A character must be set
// before anything can be recorded or imported.
std::string lowerExtension(const std::filesystem::path& p) {
    std::string e = p.extension().string();
    for (char& c : e)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

} // namespace

Status convertSpeechImport(const std::filesystem::path& source,
                           const std::filesystem::path& target) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
        return {ErrorKind::Missing, "The file does not exist."};
    const std::string ext = lowerExtension(source);
    if (ext != ".mp3" && ext != ".wav")
        return {ErrorKind::Unsupported, "Only WAV and MP3 files can be imported."};
    // The result is built under a work name in the target's folder, so an earlier target stays
    // untouched until the new sound has passed every check, and the final rename stays within one
    // folder.
    const std::filesystem::path work = target.parent_path() / "imported.mp3sc";
    std::filesystem::remove(work, ec);
    const int r = ext == ".wav" ? convertWaveToMp3(source, work, 64, true, 22050)
                                : reencodeMp3(source, work, 64, true, 22050);
    if (r != kConvertOk) {
        std::filesystem::remove(work, ec);
        // Negative codes other than these two are blamed on the source's format; cancelling, a
        // file that cannot be created and any other code give the general message.
        if (r < 0 && r != kConvertCancelled && r != kConvertCannotCreate)
            return {ErrorKind::Malformed,
                    std::string("Invalid ") + (ext == ".wav" ? "WAV" : "MP3") + " file format."};
        return {ErrorKind::Failed, "MP3 compression failed"};
    }
    const Result<int64_t> ms = getMP3Duration(work);
    // A duration that cannot be read counts as too short as well.
    if (!ms || *ms < kShortestSpeechMs) {
        std::filesystem::remove(work, ec);
        return {ErrorKind::Failed, "The sound is too short."};
    }
    std::filesystem::remove(target, ec);
    std::filesystem::rename(work, target, ec);
    if (ec)
        return {ErrorKind::Io, "MP3 compression failed"};
    return {};
}

TCharacterSpeakSoundFrame::TCharacterSpeakSoundFrame(Mode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode) {
    setObjectName(mode == Record ? QStringLiteral("TabSheetRecord")
                                 : QStringLiteral("TabSheetImport"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    btImport = directButton(this, "btImport", tr("Import"), tr("Import..."));
    btRecord = directButton(this, "btRecord", tr("Record"), tr("Record"));
    btImport->setVisible(mode == Import);
    btRecord->setVisible(mode == Record);
    btAddImport = directButton(this, "btAddImport", tr("Add"), QStringLiteral("+"), false);
    btPlayImport = directButton(this, "btPlayImport", tr("Play"), QStringLiteral("\u25B6"), false);
    btRemoveImport = directButton(this, "btRemoveImport", tr("Clear"), QStringLiteral("\u2715"));
    btEdit = directButton(this, mode == Record ? "btEditRecord" : "btEditImport", tr("Edit Audio"),
                          QStringLiteral("\u270E"));
    for (QToolButton* b : {btImport, btRecord, btAddImport, btPlayImport, btEdit, btRemoveImport})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    lbImportInfo = new QLabel(mode == Record ? tr("Press Record and speak into the microphone.")
                                             : tr("Select the folder icon to import audio."),
                              this);
    lbImportInfo->setWordWrap(true);
    layout->addWidget(lbImportInfo);
    lbImportMP3Duration = new QLabel(QStringLiteral("00:00:00"), this);
    layout->addWidget(lbImportMP3Duration);
    pImportInfo = new QLabel(this);
    pImportInfo->setWordWrap(true);
    pImportInfo->setStyleSheet(QStringLiteral("background: #c01010; color: white; padding: 2px;"));
    pImportInfo->hide();
    layout->addWidget(pImportInfo);
    layout->addStretch();
    // An empty name means that the file dialog was cancelled.
    connect(btImport, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, tr("Import"), QString(),
            tr("All (*.wav *.mp3);;Wav File (*.wav);;MP3 File (*.mp3)"));
        if (!file.isEmpty())
            importFile(file.toStdString());
    });
    connect(btRecord, &QToolButton::clicked, this, &TCharacterSpeakSoundFrame::startRecording);
    // The frame neither adds nor plays the sound itself; it only passes the click on as a signal.
    connect(btAddImport, &QToolButton::clicked, this, [this] { emit addRequested(); });
    connect(btPlayImport, &QToolButton::clicked, this, [this] { emit playRequested(); });
    connect(btRemoveImport, &QToolButton::clicked, this, &TCharacterSpeakSoundFrame::clear);
    connect(btEdit, &QToolButton::clicked, this, &TCharacterSpeakSoundFrame::editSound);
    updateControls();
}

void TCharacterSpeakSoundFrame::editSound() {
    // A running job writes the same file that the editor would open, so the two must not overlap.
    if (!prepared() || m_job)
        return;
    // The editor works in a folder beside the sound, in the project's.
    const std::filesystem::path file = preparedFile();
    if (!TAEForm::execute(file, file.parent_path(), programSettings(), this))
        return;
    (void)detectVisemesFromMp3(file, m_visemes);
    updateControls();
    emit preparedChanged();
}

TCharacterSpeakSoundFrame::~TCharacterSpeakSoundFrame() {
    if (m_recorder)
        (void)m_recorder->stop();
    // m_stop is a QPointer and turns null by itself when the button was destroyed elsewhere, so it
    // is tested before use.
    if (m_stop)
        hideCharacterStopButton(m_stop);
}

std::filesystem::path TCharacterSpeakSoundFrame::wavFile() const {
    return m_character ? m_character->speechTrack().files().workingFolder / "character_record.wav"
                       : std::filesystem::path();
}

std::filesystem::path TCharacterSpeakSoundFrame::preparedFile() const {
    const char* name = m_mode == Record ? "character_record.mp3" : "character_import.mp3";
    return m_character ? m_character->speechTrack().files().workingFolder / name
                       : std::filesystem::path();
}

bool TCharacterSpeakSoundFrame::prepared() const {
    std::error_code ec;
    // The file alone is not enough: after takeVisemes() it may still be there, but without mouth
    // shapes the frame counts as empty.
    return m_character && !m_visemes.empty() && std::filesystem::exists(preparedFile(), ec);
}

QString TCharacterSpeakSoundFrame::infoText() const {
    // isHidden() looks at the label's own flag, so the message can be read even while the page
    // around it is not on screen.
    return pImportInfo->isHidden() ? QString() : pImportInfo->text();
}

void TCharacterSpeakSoundFrame::setCharacter(TKCharacter* character) {
    if (character == m_character)
        return;
    // A recording still running is stopped and dropped here, not encoded. This comes before the
    // change of m_character, on which wavFile() and preparedFile() depend.
    if (m_recorder) {
        (void)m_recorder->stop();
        m_recorder.reset();
    }
    if (m_stop)
        hideCharacterStopButton(m_stop);
    m_job.reset();
    m_visemes.clear();
    m_character = character;
    // A sound prepared in this working folder before shows again.
    if (m_character && std::filesystem::exists(preparedFile()))
        (void)detectVisemesFromMp3(preparedFile(), m_visemes);
    updateControls();
}

bool TCharacterSpeakSoundFrame::importFile(const std::filesystem::path& file) {
    // False means that nothing was started and no importFinished will follow; true says only that
    // the job began, not that the file is usable.
    if (!m_character || m_job)
        return false;
    const std::filesystem::path target = preparedFile();
    // The paths are copied into the job, so they do not depend on the character that is set when
    // the work runs.
    runJob([file, target] { return convertSpeechImport(file, target); });
    return true;
}

void TCharacterSpeakSoundFrame::runJob(std::function<Status()> work) {
    pImportInfo->hide();
    const std::filesystem::path target = preparedFile();
    // The job fills this shared array, not m_visemes; the frame takes it over only in the done
    // handler and only after success, so a failed job leaves m_visemes as it was.
    auto visemes = std::make_shared<TVisemeDataArray>();
    m_job = std::make_unique<TKJob>([work, target, visemes](TKJobReport& report) {
        report.addTask("Encode to MP3");
        if (Status done = work(); !done) {
            report.addError(done.message());
            return false;
        }
        // An undecodable sound keeps every mouth closed.
        (void)detectVisemesFromMp3(target, *visemes);
        return true;
    });
    connect(m_job.get(), &TKJob::done, this, [this, visemes](bool ok) {
        // The message has to be read before the job is given up below.
        const QString error = QString::fromStdString(m_job ? m_job->error() : std::string());
        // The job is the sender of the signal being handled, so it is deleted later and not on the
        // spot. release() also makes m_job null, which lets updateControls() enable the buttons
        // again.
        if (m_job)
            m_job.release()->deleteLater();
        if (ok) {
            m_visemes = std::move(*visemes);
        } else {
            pImportInfo->setText(error);
            pImportInfo->show();
        }
        updateControls();
        emit importFinished(ok);
    });
    // m_job is already set and connected here, so the buttons are disabled before the work begins
    // and its end cannot be missed.
    updateControls();
    m_job->start();
}

void TCharacterSpeakSoundFrame::startRecording() {
    if (!m_character || m_recorder || m_job)
        return;
    pImportInfo->hide();
    std::error_code ec;
    // An earlier recording is removed first, so that it cannot be taken for the new one.
    std::filesystem::remove(wavFile(), ec);
    m_recorder = captureFactory ? std::make_unique<TMFAudioRecorder>(captureFactory)
                                : std::make_unique<TMFAudioRecorder>();
    m_recorder->setParams(kSoundModeMicrophone, 22050, wavFile());
    if (Status started = m_recorder->start(); !started) {
        pImportInfo->setText(QString::fromStdString(started.message()));
        pImportInfo->show();
        // Without this reset recording() would stay true and the next attempt would return at
        // once.
        m_recorder.reset();
        return;
    }
    // The stop button's callback leads to stopRecording(), which also hides that button.
    m_stop = showCharacterStopButton(btRecord, [this] { stopRecording(); });
    updateControls();
}

void TCharacterSpeakSoundFrame::stopRecording() {
    if (!m_recorder)
        return;
    if (m_stop)
        hideCharacterStopButton(m_stop);
    m_stop = nullptr;
    // The outcome is copied into plain values because the recorder is gone before the job runs;
    // the reset also keeps recording() false while encoding.
    const Status stopped = m_recorder->stop();
    const bool written = stopped.ok();
    const std::string recordError = stopped.message();
    m_recorder.reset();
    const std::filesystem::path wav = wavFile(), mp3 = preparedFile();
    // A failed recording goes through the job too, so that its message and importFinished take the
    // same path as an encoding error.
    runJob([wav, mp3, written, recordError]() -> Status {
        if (!written)
            return {ErrorKind::Io,
                    recordError.empty() ? "The recording could not be written." : recordError};
        // A failed encoding keeps the recording and says where it is.
        const int r = convertWaveToMp3(wav, mp3, 64, true, 22050);
        if (r != kConvertOk)
            return {ErrorKind::Failed, "The recording could not be encoded as MP3; it is kept in " +
                                           wav.string() + "."};
        const Result<int64_t> ms = getMP3Duration(mp3);
        std::error_code ec;
        if (!ms || *ms < kShortestSpeechMs) {
            std::filesystem::remove(mp3, ec);
            return {ErrorKind::Failed, "The sound is too short."};
        }
        // The WAV is deleted only once the MP3 exists and is long enough.
        std::filesystem::remove(wav, ec);
        return {};
    });
}

void TCharacterSpeakSoundFrame::loadClip(int index) {
    const TKCharacterAudio* clip =
        m_character ? m_character->speechTrack().getItem(index) : nullptr;
    if (!clip)
        return;
    std::error_code ec;
    // The clip's file is copied, so editing or clearing the prepared sound does not touch the
    // clip. If the copy fails, the mouth shapes held so far stay.
    std::filesystem::copy_file(clip->getFileName(), preparedFile(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return;
    // The shapes come from the clip and are not detected again.
    m_visemes = clip->visemes();
    updateControls();
}

void TCharacterSpeakSoundFrame::clear() {
    // With the shapes emptied, prepared() is false even if the file cannot be removed.
    m_visemes.clear();
    std::error_code ec;
    if (m_character)
        std::filesystem::remove(preparedFile(), ec);
    updateControls();
}

TVisemeDataArray TCharacterSpeakSoundFrame::takeVisemes() {
    // The shapes move to the caller and the frame shows itself as empty, but the MP3 stays on
    // disk. clear() follows because a moved-from array need not be empty.
    TVisemeDataArray v = std::move(m_visemes);
    m_visemes.clear();
    updateControls();
    return v;
}

void TCharacterSpeakSoundFrame::updateControls() {
    // The Import or Record button and the buttons for a finished sound take turns: the first shows
    // while nothing is prepared, the others afterwards. A running job disables them but does not
    // hide them, except for Clear, which stays enabled.
    const bool has = prepared();
    btAddImport->setEnabled(has && !m_job);
    btPlayImport->setEnabled(has && !m_job);
    btImport->setVisible(m_mode == Import && !has);
    btImport->setEnabled(m_character && !m_job);
    btRecord->setVisible(m_mode == Record && !has);
    // Recording also needs a source: either a given captureFactory or an audio input of the
    // machine.
    btRecord->setEnabled(m_character && !m_job && !m_recorder &&
                         (captureFactory || hasAudioInput()));
    btRemoveImport->setVisible(has);
    btEdit->setVisible(has);
    btEdit->setEnabled(has && !m_job);
    lbImportInfo->setVisible(!has);
    lbImportMP3Duration->setVisible(has);
    if (has) {
        // The length follows from the number of shape frames, not from the file. Twice
        // kVisemeFramesPerSec entries give 2000 ms, shown as 00:00:02; parts of a second are cut
        // off. Multiplying before dividing keeps the milliseconds.
        const int64_t ms = int64_t(m_visemes.size()) * 1000 / kVisemeFramesPerSec;
        lbImportMP3Duration->setText(
            QTime(0, 0).addMSecs(int(ms)).toString(QStringLiteral("hh:mm:ss")));
    }
    // The signal is sent on every refresh, even if nothing about the prepared sound changed, so a
    // listener must not call back into a method that refreshes.
    emit preparedChanged();
}

} // namespace sc
