// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_editor_form.h"

#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "common/ui/popup_button.h"
#include "platform/audio_output.h"
#include "recording/sound_recorder.h"
#include "recording/ui/audio_collection_form.h"
#include "recording/ui/audio_editor_popups.h"
#include "recording/ui/audio_list.h"
#include "recording/ui/audio_options.h"
#include "recording/ui/audio_wave_view.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Runs a modal waveform editor in which buttons, keys and popups all act on one edit session.
// Edits pass through runEdit, which blocks overlapping calls, shows the error text and refreshes
// the view. m_mode (0 idle, 1 recording, 2 playing) decides which actions are open, and
// updateButtons turns it into enabled states that the keyboard shortcuts obey too. play and
// startRecording leave mode 0, and stopAll returns to it, inserting a finished recording into the
// session. Output and recorder callbacks reach the widgets through queued calls, while the playing
// position is shared through the atomic m_played.
constexpr size_t kOutputBufferBytes = 512;
// 64 buffers of 512 bytes hold 16384 samples of 16 bits, about 0.74 seconds at 22050 Hz.
constexpr int kOutputBuffers = 64;
constexpr int kRecordRate = 22050;

// Fills two grid columns, the title and its value, so the next group of labels starts two columns
// further on.
QLabel* statusLabel(QWidget* parent, QGridLayout* grid, int row, int column, const QString& title) {
    grid->addWidget(new QLabel(title, parent), row, column);
    auto* value = new QLabel(QStringLiteral("00:00:000"), parent);
    grid->addWidget(value, row, column + 1);
    return value;
}

} // namespace

// Builds the widgets without loading the sound, which openFile does later from a timer.
// updateButtons comes last because it looks up the buttons by name and uses them unchecked, so
// each name it lists must exist by then.
TAEForm::TAEForm(const fs::path& file, const fs::path& projectFolder, TProgramSettings& settings,
                 QWidget* parent)
    : QDialog(parent), m_settings(settings), m_session(file, projectFolder),
      m_outputFactory(createAudioOutput), m_restoreCursor(settings.audioEditorRestoreCursor()) {
    setObjectName(QStringLiteral("AEForm"));
    setWindowTitle(tr("Edit Audio"));
    resize(770, 494);
    m_recorderFactory = [] { return std::make_unique<TMFAudioRecorder>(); };
    m_sink = [](const QString& text) { TMessageBoxEx::show(text, kMbOk, kMbIconError); };

    auto* column = new QVBoxLayout(this);
    auto* edits = new QHBoxLayout;
    addButton(edits, "btnCut", tr("Cut (CTRL-X)"), [this] { runEdit([this] { return m_session.cut(); }); });
    addButton(edits, "btnCopy", tr("Copy (CTRL-C)"),
              [this] { runEdit([this] { return m_session.copySelection(); }); });
    addButton(edits, "btnPaste", tr("Paste (CTRL-V)"),
              [this] { runEdit([this] { return m_session.paste(); }); });
    addButton(edits, "btnDelete", tr("Delete (Del)"),
              [this] { runEdit([this] { return m_session.deleteSelection(); }); });
    addButton(edits, "btnUndo", tr("Undo (CTRL-Z)"), [this] {
        runEdit([this] { return m_session.undo().error; });
    });
    addButton(edits, "btnRedo", tr("Redo (CTRL-Y)"), [this] {
        runEdit([this] { return m_session.redo().error; });
    });
    const auto popup = [&](const char* name, const QString& caption) {
        auto* form = new TPopupForm(this);
        form->setObjectName(QString::fromLatin1(name));
        form->setCaption(caption);
        form->setMinimumSize(80, 24);
        edits->addWidget(form);
        return form;
    };
    m_volume = popup("pfVolume", tr("Volume"));
    m_silence = popup("pfSilence", tr("Silence"));
    m_options = popup("pfEditOptions", tr("Options"));
    addButton(edits, "btnZoomIn", tr("Zoom In (CTRL +)"), [this] { m_view->zoomIn(); updateButtons(); });
    addButton(edits, "btnZoomOut", tr("Zoom Out (CTRL -)"), [this] { m_view->zoomOut(); updateButtons(); });
    addButton(edits, "btnMaxZoom", tr("Max Zoom"), [this] { m_view->maxZoom(); updateButtons(); });
    addButton(edits, "btnResetZoom", tr("Reset Zoom"), [this] { m_view->resetZoom(); updateButtons(); });
    addButton(edits, "btnFadeIn", tr("Fade In"),
              [this] { runEdit([this] { return m_session.fadeIn(); }); });
    addButton(edits, "btnFadeOut", tr("Fade Out"),
              [this] { runEdit([this] { return m_session.fadeOut(); }); });
    edits->addStretch(1);
    column->addLayout(edits);

    // The scroll bar is created first because the view takes it in its constructor.
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("FilePosScrollBar"));
    m_view = new TAEWaveView(m_session, m_scroll, this);
    // The view and the buttons refuse the focus so that arrows, Space and Enter arrive at
    // keyPressEvent of the window instead of being used up by a child.
    m_view->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_view, 1);
    column->addWidget(m_scroll);
    connect(m_view, &TAEWaveView::selectionChanged, this, &TAEForm::updateButtons);

    auto* transport = new QHBoxLayout;
    addButton(transport, "btnStartPlay", tr("Play (Enter)"), [this] { play(); });
    addButton(transport, "btnFirst", tr("First"), [this] {
        m_session.setCursor(0);
        m_view->scrollTo(0);
        updateButtons();
    });
    addButton(transport, "btnStartRecord", tr("Record (CTRL-R)"), [this] { startRecording(); });
    addButton(transport, "btnStop", tr("Stop (Break)"), [this] { stopAll(); });
    // The cursor takes the index of the last sample, count() - 1, while the scroll target is
    // count() itself, placed at the view's right edge. The button needs at least two samples to be
    // enabled, so the index is valid.
    addButton(transport, "btnLast", tr("Last"), [this] {
        m_session.setCursor(m_session.count() - 1);
        m_view->scrollTo(m_session.count(), m_view->width());
        updateButtons();
    });
    // A cancelled file dialog returns an empty string, which importSound ignores.
    addButton(transport, "btnImport", tr("Import (CTRL-I)"), [this] {
        const QString file =
            m_importChooser ? m_importChooser(this)
                            : QFileDialog::getOpenFileName(
                                  this, tr("Import"), QString(),
                                  tr("All (*.wav *.mp3);;Wave Files (*.wav);;MP3 Files (*.mp3)"));
        importSound(file.toStdString());
    });
    addButton(transport, "btnAudioCollection", tr("Audio Collection (CTRL-A)"), [this] {
        importSound(m_collectionPicker ? m_collectionPicker(this)
                                       : TACForm::execute(audioCollectionFolder(), this));
    });
    transport->addStretch(1);
    column->addLayout(transport);

    auto* status = new QGridLayout;
    m_cursorLabel = statusLabel(this, status, 0, 0, tr("Cursor"));
    m_zoomLabel = statusLabel(this, status, 1, 0, tr("Zoom"));
    // statusLabel starts every value as a zero time, which would make no sense for the zoom.
    m_zoomLabel->setText(QStringLiteral("100%"));
    m_durationLabel = statusLabel(this, status, 2, 0, tr("Duration"));
    m_selStart = statusLabel(this, status, 0, 2, tr("Start"));
    m_selDuration = statusLabel(this, status, 1, 2, tr("Duration"));
    m_selEnd = statusLabel(this, status, 2, 2, tr("End"));
    // The order of the addWidget calls matters: updateStatus selects page 0 for the progress bar
    // and page 1 for the recording row by index.
    m_pages = new QStackedWidget(this);
    auto* progress = new QProgressBar(m_pages);
    progress->setObjectName(QStringLiteral("ProgressBar"));
    m_pages->addWidget(progress);
    auto* recording = new QWidget(m_pages);
    auto* recordRow = new QHBoxLayout(recording);
    auto* title = new QLabel(tr("Recording"), recording);
    title->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    m_recordTime = new QLabel(recording);
    m_recordTime->setObjectName(QStringLiteral("lblRecordTime"));
    m_level = new QProgressBar(recording);
    m_level->setObjectName(QStringLiteral("RecordLevel"));
    m_level->setRange(0, 32767);
    m_level->setTextVisible(false);
    recordRow->addWidget(title);
    recordRow->addWidget(new QLabel(tr("Time"), recording));
    recordRow->addWidget(m_recordTime);
    recordRow->addWidget(new QLabel(tr("VUMeter"), recording));
    recordRow->addWidget(m_level, 1);
    m_pages->addWidget(recording);
    status->addWidget(m_pages, 0, 4, 3, 1);
    status->setColumnStretch(4, 1);
    column->addLayout(status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* saveButton = new QPushButton(tr("Save"), this);
    saveButton->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {saveButton, cancel}) {
        b->setFocusPolicy(Qt::NoFocus);
        // An auto-default button in a QDialog would take Enter for itself, but here Enter starts
        // playing.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(saveButton, &QPushButton::clicked, this, &TAEForm::save);
    connect(cancel, &QPushButton::clicked, this, &TAEForm::reject);
    column->addLayout(buttons);

    // Each opening gets a new page, so the values of the previous one are not carried over. The
    // edit itself waits for the deactivate handler below.
    connect(m_volume, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* window) {
        auto* page = new TVolumeFrame;
        connect(page, &TVolumeFrame::closeRequested, m_volume, &TPopupForm::popupDeactivated);
        window->hostPage(page);
    });
    // Closing without applying changes nothing. runEdit finishes before it returns, so the lambda
    // may read the page, and deleteLater keeps the page alive until control is back in the event
    // loop.
    connect(m_volume, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow* window) {
        for (auto* page : window->findChildren<TVolumeFrame*>()) {
            if (page->applied())
                runEdit([this, page] {
                    return page->normalize() ? m_session.normalize()
                                             : m_session.changeVolume(page->percent());
                });
            page->deleteLater();
        }
    });
    connect(m_silence, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* window) {
        auto* page = new TSilenceFrame(m_session.hasSelection());
        connect(page, &TSilenceFrame::closeRequested, m_silence, &TPopupForm::popupDeactivated);
        window->hostPage(page);
    });
    connect(m_silence, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow* window) {
        for (auto* page : window->findChildren<TSilenceFrame*>()) {
            // nullSignal wins over a length. Zero seconds returns an empty string, which runEdit
            // takes as success, so nothing is inserted and no message appears.
            if (page->applied())
                runEdit([this, page]() -> std::string {
                    if (page->nullSignal())
                        return m_session.nullSignal();
                    return page->seconds() > 0 ? m_session.insertSilence(page->seconds())
                                               : std::string();
                });
            page->deleteLater();
        }
    });
    connect(m_options, &TPopupForm::formPopupActivate, this, [this](TPopupWindow* window) {
        auto* page = new TEditOptionsFrame(m_restoreCursor);
        TAudioOptionsFrame::showIn(page->devicePanel(), m_settings);
        window->hostPage(page);
    });
    connect(m_options, &TPopupForm::formPopupDeactivate, this, [this](TPopupWindow* window) {
        for (auto* page : window->findChildren<TEditOptionsFrame*>()) {
            // The choice takes effect for the next stopAll in this window; closeEvent writes it to
            // the settings. The shared device frame is closed before the page that holds its panel
            // is deleted.
            m_restoreCursor = page->restoreCursor();
            TAudioOptionsFrame::closeShared();
            page->deleteLater();
        }
    });

    // The marker timer runs only during playing, started by play and stopped by stopAll. The
    // status timer below runs for the whole life of the window, so the labels also catch up with
    // changes that bypass updateButtons.
    m_marker = new QTimer(this);
    m_marker->setInterval(30);
    connect(m_marker, &QTimer::timeout, this, &TAEForm::followPlayback);
    m_status = new QTimer(this);
    m_status->setInterval(100);
    connect(m_status, &QTimer::timeout, this, &TAEForm::updateStatus);
    m_status->start();
    // Passing this as the context drops the call if the window is destroyed first. openFile does
    // nothing when the sound is already open, so calling it earlier by hand does no harm.
    QTimer::singleShot(100, this, &TAEForm::openFile);
    updateButtons();
}

// Stricter than runEdit, which refuses edits during playing but not during recording: an import
// needs the idle mode and an opened session. An empty path means that nothing was chosen.
void TAEForm::importSound(const fs::path& file) {
    if (file.empty() || !m_session.opened() || m_mode != 0)
        return;
    runEdit([this, file] { return m_session.import(file); });
}

// Stops the output while the members still exist, because its fill callback reads the session's
// samples and m_played.
TAEForm::~TAEForm() {
    stopAll();
}

bool TAEForm::execute(const fs::path& file, const fs::path& projectFolder,
                      TProgramSettings& settings, QWidget* parent) {
    // With an error code, exists reports a failed lookup as false instead of throwing.
    std::error_code error;
    if (!fs::exists(file, error))
        return false;
    TAEForm form(file, projectFolder, settings, parent);
    return form.exec() == QDialog::Accepted;
}

// The object name is the button's key: updateButtons and keyPressEvent find it through
// button(name), so renaming one means changing those places too.
QToolButton* TAEForm::addButton(QLayout* row, const char* name, const QString& hint,
                                const std::function<void()>& action) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    // The caption is the hint's first word: "Cut (CTRL-X)" gives "Cut". The second split also
    // removes a bracket written without a space, as in "Cut(CTRL-X)".
    b->setText(hint.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('('), 0, 0));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, action);
    row->addWidget(b);
    return b;
}

// Returns null for an unknown name. keyPressEvent checks for that, but updateButtons does not.
QToolButton* TAEForm::button(const char* name) const {
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

// The text is stored before the sink is called, so lastMessage holds it even when no sink is set.
void TAEForm::showMessage(const QString& text) {
    m_lastMessage = text;
    if (m_sink)
        m_sink(text);
}

// The view is reset after a failed load as well, so that it matches whatever the session holds.
void TAEForm::openFile() {
    if (m_session.opened())
        return;
    if (const std::string error = m_session.open(); !error.empty())
        showMessage(QString::fromStdString(error));
    m_view->lengthChanged();
    m_view->resetZoom();
    updateButtons();
}

// An edit that arrives during another one, or during playing, is dropped and not queued. Playing
// reads the sample vector by reference, so changing it then could move the memory under the
// output. m_busy is cleared before the message, because a message box runs its own event loop.
void TAEForm::runEdit(const std::function<std::string()>& edit) {
    if (m_busy || m_mode == 2)
        return;
    m_busy = true;
    const std::string error = edit();
    m_busy = false;
    if (!error.empty())
        showMessage(QString::fromStdString(error));
    m_view->lengthChanged();
    updateButtons();
}

void TAEForm::updateButtons() {
    const bool sound = m_session.count() >= 2;
    const bool idle = m_mode == 0;
    const bool selection = m_session.hasSelection();
    const auto enable = [this](const char* name, bool on) { button(name)->setEnabled(on); };
    // Zoom is in pixels per sample. The buttons work between fittingZoom and 1, and unlike Max
    // Zoom they stay available while playing or recording.
    enable("btnZoomIn", sound && m_view->zoom() < 1);
    enable("btnZoomOut", sound && m_view->zoom() > m_view->fittingZoom());
    enable("btnMaxZoom", sound && idle);
    enable("btnResetZoom", sound);
    enable("btnFirst", sound && idle);
    enable("btnLast", sound && idle);
    for (TPopupForm* form : {m_volume, m_silence, m_options})
        form->setButtonEnabled(sound && idle);
    enable("btnCut", sound && selection && m_mode != 2);
    enable("btnCopy", sound && selection);
    enable("btnDelete", sound && selection && m_mode != 2);
    enable("btnPaste", sound && m_session.clipboardFull() && m_mode != 2);
    enable("btnUndo", m_session.history().canUndo() && m_mode != 2);
    enable("btnRedo", m_session.history().canRedo() && m_mode != 2);
    enable("btnStartPlay", sound && idle);
    enable("btnFadeIn", sound && idle);
    enable("btnFadeOut", sound && idle);
    enable("btnStartRecord", m_session.opened() && m_hasInput && idle);
    enable("btnStop", !idle);
    enable("btnImport", m_session.opened() && idle);
    enable("btnAudioCollection", m_session.opened() && idle);
    m_view->update();
    updateStatus();
}

void TAEForm::updateStatus() {
    const int rate = m_session.sampleRate();
    m_cursorLabel->setText(TAEWaveView::timeText(m_session.cursor(), rate));
    m_durationLabel->setText(TAEWaveView::timeText(m_session.count(), rate));
    m_zoomLabel->setText(QStringLiteral("%1%").arg(m_view->zoomPercent()));
    const bool selection = m_session.hasSelection();
    const QString empty = QStringLiteral("00:00:000");
    const QString colour = selection ? QStringLiteral("color: black")
                                     : QStringLiteral("color: rgb(80, 80, 80)");
    // The end is exclusive, so end - start is the length: 1000 to 1500 is 500 samples.
    const int32_t start = m_session.selectionStart(), end = m_session.selectionEnd();
    m_selStart->setText(selection ? TAEWaveView::timeText(start, rate) : empty);
    m_selEnd->setText(selection ? TAEWaveView::timeText(end, rate) : empty);
    m_selDuration->setText(selection ? TAEWaveView::timeText(end - start, rate) : empty);
    for (QLabel* label : {m_selStart, m_selEnd, m_selDuration})
        label->setStyleSheet(colour);
    m_pages->setCurrentIndex(m_mode == 1 ? 1 : 0);
}

void TAEForm::play() {
    if (m_mode != 0 || m_session.count() < 2)
        return;
    // At least one output buffer after the cursor.
    if (int64_t(m_session.count() - m_session.cursor()) * 2 < int64_t(kOutputBufferBytes))
        return;
    // Saved before a selection moves the cursor to its start, so that stopAll can return to where
    // the cursor really was.
    m_cursorBefore = m_session.cursor();
    if (m_session.hasSelection()) {
        m_session.setCursor(m_session.selectionStart());
        m_playStart = m_session.selectionStart();
        m_playEnd = m_session.selectionEnd();
    } else {
        m_playStart = m_session.cursor();
        m_playEnd = m_session.count() - 1;
    }
    if (!m_view->sampleVisible(m_session.cursor()))
        m_view->scrollTo(m_session.cursor(), std::max(m_view->width() - 50, 0));
    m_output = m_outputFactory();
    // The counter and the mode must be set before start, since the output may ask for data at once
    // and the fill callback returns 0 in any mode but 2.
    m_played = 0;
    m_mode = 2;
    const std::vector<int16_t>& samples = m_session.samples();
    // The bounds are copied into the callback, whereas the samples are held by reference to the
    // session's own vector, which outlives this function.
    const int32_t first = m_playStart, end = m_playEnd;
    AudioOutput::Format format;
    format.sampleRate = m_session.sampleRate();
    // The samples do not change while playing (the edits are disabled).
    const Status started = m_output ? m_output->start(
        format, kOutputBufferBytes, kOutputBuffers,
        [this, &samples, first, end](uint8_t* buffer, size_t size) -> size_t {
            const int64_t next = first + m_played.load();
            if (m_mode != 2 || next >= end)
                return 0;
            // Sizes are in bytes and positions in samples. With 100 samples left and a 512 byte
            // buffer, n is min(256, 100), so 200 bytes are returned; the next call finds next at
            // end and returns 0.
            const size_t n = std::min<size_t>(size / 2, size_t(end - next));
            std::memcpy(buffer, samples.data() + next, n * 2);
            m_played += int64_t(n);
            return n * 2;
        },
        [this] {
            // The queued call runs stopAll in the window's thread and outside the output's
            // callback, where destroying the output would pull it away from under its own code.
            // The mode is tested again because Stop may have been pressed in the meantime.
            QMetaObject::invokeMethod(this, [this] {
                if (m_mode == 2)
                    stopAll();
            }, Qt::QueuedConnection);
        }) : Status(ErrorKind::Failed, {});
    if (!started) {
        // A missing output arrives here too, as a failed Status. The mode is idle again before the
        // message shows, so the window is not left looking as if it were playing.
        m_mode = 0;
        showMessage(tr("Cannot start playing. Error: %1")
                        .arg(QString::fromStdString(started.message())));
        m_output.reset();
    } else {
        m_marker->start();
    }
    updateButtons();
}

void TAEForm::followPlayback() {
    if (m_mode != 2)
        return;
    // m_played counts samples handed to the output, so the marker can run ahead of the sound by
    // what is still buffered.
    const int64_t at = m_playStart + m_played.load();
    m_session.setCursor(int32_t(std::min<int64_t>(at, m_session.count() - 1)));
    // The view keeps the marker 50 pixels before its right edge.
    const double x = (at - m_view->firstVisible()) * m_view->zoom();
    // At the fitting zoom the whole sound is visible and no scrolling is needed. In a view 770
    // wide at zoom 0.1 that starts at sample 0, the marker reaches the limit of 720 pixels at
    // sample 7200.
    if (m_view->zoom() > m_view->fittingZoom() && x > m_view->width() - 50)
        m_view->scrollTo(at, std::max(m_view->width() - 50, 0));
    m_view->update();
}

void TAEForm::startRecording() {
    if (m_mode != 0 || !m_session.opened() || !m_hasInput)
        return;
    m_recorder = m_recorderFactory();
    // stopAll builds the same path to read the take and delete it, so the two names must stay
    // equal.
    m_recorder->setParams(kSoundModeMicrophone, kRecordRate,
                          m_session.workFolder() / "pcmrecord.wav");
    m_recorder->setInputName(m_settings.recordingDevice());
    // The QPointer becomes null when the window is destroyed, and the queued call tests it before
    // touching a widget.
    QPointer<TAEForm> self(this);
    m_recorder->setOnLevel([self](int level, int positionMs) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, level, positionMs] {
                if (!self)
                    return;
                // Scales a percentage to the bar's range of 0..32767: level 50 gives 16383.
                self->m_level->setValue(level * 32767 / 100);
                // timeText expects samples, so 1500 ms becomes 33075 samples at 22050 Hz. The
                // product is 64-bit because a 32-bit int would overflow after about 97 seconds.
                self->m_recordTime->setText(
                    TAEWaveView::timeText(int64_t(positionMs) * kRecordRate / 1000, kRecordRate));
            },
            Qt::QueuedConnection);
    });
    if (Status started = m_recorder->start(); !started) {
        showMessage(tr("Cannot create temporary file. Error = %1")
                        .arg(QString::fromStdString(started.message())));
        m_recorder.reset();
        return;
    }
    // Set only after a successful start, so a failed one leaves the window idle with no recorder.
    m_mode = 1;
    updateButtons();
}

// Can be called in any mode; when idle it just refreshes the buttons. Closing, saving and
// destroying the window rely on this.
void TAEForm::stopAll() {
    if (m_mode == 2) {
        // Going idle first means that a finish call still queued by play finds nothing left to
        // stop.
        m_mode = 0;
        m_marker->stop();
        if (m_output)
            m_output->stop();
        m_output.reset();
        // Without this option the cursor stays where followPlayback last put it.
        if (m_restoreCursor)
            m_session.setCursor(m_cursorBefore);
    } else if (m_mode == 1) {
        m_mode = 0;
        const bool written = m_recorder->stop().ok();
        m_recorder.reset();
        const fs::path take = m_session.workFolder() / "pcmrecord.wav";
        std::vector<int16_t> recorded;
        int32_t count = 0;
        uint16_t rate = 0;
        TSampleLoad plain;
        // Loads the take at the rate it was recorded in; insertRecording is given that rate
        // together with the samples.
        plain.resample = false;
        if (!written || loadWaveSamples(take, recorded, count, rate, plain) != 0)
            showMessage(tr("Error while stopping record: %1").arg(take.filename().c_str()));
        else
            runEdit([this, &recorded, count, rate] {
                // Makes the vector exactly as long as the count reported by the loader before the
                // session receives it.
                recorded.resize(size_t(count));
                return m_session.insertRecording(recorded, rate);
            });
        // The take is deleted whether or not it could be used. runEdit has returned by now, and a
        // failed removal is ignored.
        std::error_code ignored;
        fs::remove(take, ignored);
    }
    if (m_view)
        updateButtons();
}

void TAEForm::save() {
    // Ends a running recording first, so that its samples are in the session before it is saved.
    stopAll();
    // Blocks input to the window during the save; it is enabled again before any message, so the
    // user can go on editing after a failure.
    setEnabled(false);
    const std::string error = m_session.save();
    setEnabled(true);
    if (!error.empty()) {
        // The window stays open so the edits are not lost.
        showMessage(QString::fromStdString(error));
        return;
    }
    accept();
}

void TAEForm::closeEvent(QCloseEvent* event) {
    stopAll();
    m_settings.setAudioEditorRestoreCursor(m_restoreCursor);
    QDialog::closeEvent(event);
}

void TAEForm::keyPressEvent(QKeyEvent* event) {
    // Shortcuts go through the button, so they obey its enabled state. A shortcut whose button is
    // disabled is still consumed.
    const auto click = [this](const char* name) {
        if (QToolButton* b = button(name); b && b->isEnabled())
            b->click();
    };
    // Keys on the number pad carry an extra modifier; removing it lets its Enter, plus, minus and
    // arrows match the cases below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // One key press moves about one pixel: 10 samples at zoom 0.1, 1 sample at zoom 1, and never
    // less than 1.
    const int32_t step = std::max(1, int(std::lround(1 / m_view->zoom())));
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_A: click("btnAudioCollection"); return;
        case Qt::Key_C: click("btnCopy"); return;
        case Qt::Key_I: click("btnImport"); return;
        case Qt::Key_R: click("btnStartRecord"); return;
        case Qt::Key_V: click("btnPaste"); return;
        case Qt::Key_X: click("btnCut"); return;
        case Qt::Key_Y: click("btnRedo"); return;
        case Qt::Key_Z: click("btnUndo"); return;
        case Qt::Key_Plus: click("btnZoomIn"); return;
        case Qt::Key_Minus: click("btnZoomOut"); return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // The first such key sets the anchor at the cursor.
            if (!m_ctrlSelecting) {
                m_ctrlSelecting = true;
                m_session.select(m_session.cursor(), m_session.cursor());
            }
            // The end of the selection that lies at the cursor stays fixed and the other one
            // moves. With the cursor at 1000 and a step of 10, the first Ctrl+Right selects 1000
            // to 1010; for a selection of 990 to 1000 the anchor is its end, and 990 moves.
            const int32_t anchor = m_session.selectionStart() == m_session.cursor()
                                       ? m_session.selectionStart()
                                       : m_session.selectionEnd();
            const int32_t moving = anchor == m_session.selectionStart() ? m_session.selectionEnd()
                                                                         : m_session.selectionStart();
            m_session.select(anchor, moving + (key == Qt::Key_Left ? -step : step));
            updateButtons();
            return;
        }
        default:
            break;
        }
    }
    // Pressing Ctrl itself also gets here, so each new hold of Ctrl starts a fresh selection at
    // the cursor, while repeated arrows under one hold extend the same one.
    m_ctrlSelecting = false;
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: click("btnStartPlay"); return;
        case Qt::Key_Space: click("btnStop"); return;
        case Qt::Key_Delete: click("btnDelete"); return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int32_t cursor = m_session.cursor();
            if (cursor <= 0 && key == Qt::Key_Left)
                return;
            m_session.setCursor(cursor + (key == Qt::Key_Left ? -step : step));
            // Scrolls when the cursor has left the view, putting it at the edge it is moving
            // towards.
            if (!m_view->sampleVisible(m_session.cursor()))
                m_view->scrollTo(m_session.cursor(), key == Qt::Key_Left ? 0 : m_view->width());
            updateButtons();
            return;
        }
        case Qt::Key_Escape: reject(); return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace sc
