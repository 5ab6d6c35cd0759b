// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/rec_options.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/dialog_style.h"
#include "platform/audio_inputs.h"
#include "platform/desktop_session.h"
#include "platform/hotkeys.h"
#include "recording/sound_recorder.h"
#include "recording/ui/audio_options.h"
#include "recording/ui/recording_hotkeys.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sc {

// ---- THotkeyEdit ----------------------------------------------------------------

THotkeyEdit::THotkeyEdit(QWidget* parent) : QLineEdit(parent) {
    // The line edit must not insert typed characters; its text comes from setShortcut.
    setReadOnly(true);
}

// Does not emit keyChosen, so loading the stored keys does not pass through the duplicate check in
// chooseHotkey.
void THotkeyEdit::setShortcut(uint16_t shortcut) {
    m_shortcut = shortcut;
    setText(shortcutEditText(shortcut));
    setCursorPosition(text().size());
    deselect();
}

// The field does not change itself. It offers the key through keyChosen, and the frame sets it if
// chooseHotkey agrees, so a refused key leaves the old text standing. A result of 0 means the
// event gives no usable shortcut.
void THotkeyEdit::keyPressEvent(QKeyEvent* event) {
    const uint16_t s = shortcutFromKeyEvent(*event);
    if (s != 0)
        emit keyChosen(s);
    // Accepted in either case, so the key does not travel on to the dialog, where Enter or Escape
    // would close it.
    event->accept();
}

// ---- Environment --------------------------------------------------------------

RecOptionsEnvironment RecOptionsEnvironment::desktop() {
    // The first two callbacks ask the system at each call, so a frame opened later sees devices
    // plugged in since. deviceOptions is left at its default.
    RecOptionsEnvironment env;
    env.hasAudioInput = [] { return !audioInputs().deviceNames().empty(); };
    env.systemSoundAvailable = [] { return isSystemSoundAvailable(); };
    env.hotkeys = [] { return makeHotkeys(); };
    return env;
}

// ---- TRecFrame ------------------------------------------------------------------

namespace {

// Starts hidden. Whether such a label is hidden is also the record of the last hotkey check, which
// getHotkeyProblems reads back.
QLabel* usedLabel(QWidget* parent, const char* text) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setStyleSheet(QStringLiteral("color: #d00000;"));
    l->setWordWrap(true);
    l->hide();
    return l;
}

TKCheckbox* checkbox(QWidget* parent, const char* caption, QLayout* layout) {
    auto* c = new TKCheckbox(parent);
    c->setCaption(QString::fromLatin1(caption));
    layout->addWidget(c);
    return c;
}

} // namespace

// Builds all the controls, then loads the settings into them, then starts the hotkey timer. That
// order matters: loadSettings and checkHotkeys touch controls on every page and use m_hotkeys
// without a test.
TRecFrame::TRecFrame(TProgramSettings& settings, RecOptionsEnvironment environment, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_env(std::move(environment)) {
    // A caller may leave callbacks empty. Those that loadSettings calls without a test are filled
    // in from the desktop's own.
    const RecOptionsEnvironment desktop = RecOptionsEnvironment::desktop();
    if (!m_env.hasAudioInput)
        m_env.hasAudioInput = desktop.hasAudioInput;
    if (!m_env.systemSoundAvailable)
        m_env.systemSoundAvailable = desktop.systemSoundAvailable;
    m_hotkeys = m_env.hotkeys ? m_env.hotkeys() : makeHotkeys();
    if (!m_hotkeys)
        m_hotkeys = makeNoneHotkeys();

    auto* outer = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    outer->addWidget(m_pages);

    // Method.
    auto* method = new QWidget;
    auto* ml = new QVBoxLayout(method);
    auto* radios = new QWidget(method);
    auto* rl = new QVBoxLayout(radios);
    rl->setContentsMargins(0, 0, 0, 0);
    m_rbShots = new TKRadioButton(radios);
    m_rbShots->setCaption(QStringLiteral("Take screen shots"));
    m_rbFull = new TKRadioButton(radios);
    m_rbFull->setCaption(QStringLiteral("Full Motion Recording"));
    rl->addWidget(m_rbShots);
    rl->addWidget(m_rbFull);
    ml->addWidget(radios);
    // The page order is fixed: methodChanged selects index 0 for screen shots and 1 for full
    // motion.
    m_methodPages = new QStackedWidget(method);
    ml->addWidget(m_methodPages);
    auto* shots = new QWidget;
    auto* sl = new QVBoxLayout(shots);
    sl->addWidget(new QLabel(QStringLiteral("To manually take a screen shot press  "), shots));
    m_edShot = new THotkeyEdit(shots);
    sl->addWidget(m_edShot);
    m_shotUsed = usedLabel(shots, "already in use");
    m_shotUsedHelp =
        usedLabel(shots, "Enter a different hotkey or close the program which is using it.");
    sl->addWidget(m_shotUsed);
    sl->addWidget(m_shotUsedHelp);
    m_autoRec = checkbox(shots, "Enable auto recording", sl);
    m_keys = checkbox(shots, "Record keystrokes", sl);
    sl->addStretch();
    m_methodPages->addWidget(shots);
    auto* full = new QWidget;
    auto* fl = new QVBoxLayout(full);
    m_rate = new QSlider(Qt::Horizontal, full);
    // The slider holds values to this range, so a stored rate of 30 loads as 20 and is saved as
    // 20.
    m_rate->setRange(1, 20);
    m_rateLabel = new QLabel(full);
    fl->addWidget(m_rate);
    fl->addWidget(m_rateLabel);
    m_autoMark = checkbox(full, "Enable Auto-Mark", fl);
    m_layered = checkbox(full, "Capture semi-transparent windows", fl);
    fl->addStretch();
    m_methodPages->addWidget(full);
    m_pages->addTab(method, QStringLiteral("Method"));

    // Audio.
    auto* audio = new QWidget;
    auto* al = new QVBoxLayout(audio);
    m_mic = checkbox(audio, "Record narration", al);
    al->addWidget(
        new QLabel(QStringLiteral("Record voice-over narration at capture time."), audio));
    m_sc = checkbox(audio, "Record system sound from your computer", al);
    m_recOptions = new QWidget(audio);
    // The layout attaches itself to the panel through its parent argument, which is why the
    // pointer is not kept.
    new QVBoxLayout(m_recOptions);
    m_recOptions->layout()->setContentsMargins(0, 0, 0, 0);
    al->addWidget(m_recOptions);
    al->addStretch();
    // This page has index 1, the number TRecConfigForm uses to hide it in insert mode.
    m_pages->addTab(audio, QStringLiteral("Audio"));

    // Misc.
    auto* misc = new QWidget;
    auto* xl = new QVBoxLayout(misc);
    xl->addWidget(new QLabel(QStringLiteral("Pause/Resume"), misc));
    m_edPause = new THotkeyEdit(misc);
    xl->addWidget(m_edPause);
    m_pauseUsed = usedLabel(misc, "already in use");
    xl->addWidget(m_pauseUsed);
    xl->addWidget(new QLabel(QStringLiteral("Start/End  Recording"), misc));
    m_edStop = new THotkeyEdit(misc);
    xl->addWidget(m_edStop);
    m_stopUsed = usedLabel(misc, "already in use");
    xl->addWidget(m_stopUsed);
    // One help line serves both keys on this page and shows when either of them is taken.
    m_usedHelp =
        usedLabel(misc, "Enter a different hotkey or close the program which is using it.");
    xl->addWidget(m_usedHelp);
    m_camera = checkbox(misc, "Camera sound audible during recording", xl);
    m_cursors = checkbox(misc, "Insert cursors", xl);
    m_hideTray = checkbox(misc, "Hide system tray icon", xl);
    m_stopInfo = new QLabel(misc);
    xl->addWidget(m_stopInfo);
    xl->addStretch();
    m_pages->addTab(misc, QStringLiteral("Misc"));

    connect(m_rbShots, &TKRadioButton::clicked, this, &TRecFrame::methodChanged);
    connect(m_rbFull, &TKRadioButton::clicked, this, &TRecFrame::methodChanged);
    connect(m_rate, &QSlider::valueChanged, this,
            [this](int v) { m_rateLabel->setText(QStringLiteral("%1 frames per second").arg(v)); });
    // Keystrokes are recorded as part of auto recording, so that box can be used just while this
    // one is ticked.
    connect(m_autoRec, &TKCheckbox::clicked, this,
            [this] { m_keys->setEnabled(m_autoRec->checked()); });
    connect(m_mic, &TKCheckbox::clicked, this, &TRecFrame::narrationChanged);
    connect(m_sc, &TKCheckbox::clicked, this, &TRecFrame::soundChanged);
    connect(m_hideTray, &TKCheckbox::clicked, this, &TRecFrame::updateStopInfo);
    // The edit is captured by value, so each connection keeps its own field after the loop ends.
    for (THotkeyEdit* e : {m_edShot, m_edPause, m_edStop})
        connect(e, &THotkeyEdit::keyChosen, this, [this, e](uint16_t s) { chooseHotkey(e, s); });

    // Another program can take or release a key at any time, so the keys are tested twice a second
    // while the frame is open.
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, [this] { checkHotkeys(); });

    m_pages->setCurrentIndex(0);
    loadSettings();
    m_timer->start();
}

TRecFrame::~TRecFrame() {
    closeFrame();
}

bool TRecFrame::takeScreenshots() const {
    return m_rbShots->checked();
}

// While m_loading is set, methodChanged skips its hotkey check and narrationChanged neither opens
// nor closes the device options. Otherwise they would act on controls that are not filled yet.
void TRecFrame::loadSettings() {
    m_loading = true;
    (m_settings.recordingMethod() == kRecordScreenShots ? m_rbShots : m_rbFull)->setChecked(true);
    methodChanged();
    m_rate->setValue(m_settings.captureRate());
    // The slider sends valueChanged on an actual change, so a stored rate equal to its current
    // value would leave the label empty without this line.
    m_rateLabel->setText(QStringLiteral("%1 frames per second").arg(m_rate->value()));
    m_autoMark->setChecked(m_settings.autoMarks());
    m_layered->setChecked(m_settings.captureTransparentWindows());
    m_camera->setChecked(m_settings.cameraSound());
    // The box says "hide" while the setting says "show", so the value is turned round here and
    // again in saveSettings.
    m_hideTray->setChecked(!m_settings.trayIconWhileRecording());
    m_edShot->setShortcut(m_settings.takeShotHotkey());
    m_edPause->setShortcut(m_settings.pauseHotkey());
    m_edStop->setShortcut(m_settings.recordHotkey());
    // Reads both the stop key and the tray box, so it follows the loading of the two.
    updateStopInfo();
    checkHotkeys();
    m_autoRec->setChecked(m_settings.autoRecording());
    m_keys->setChecked(m_settings.recordKeystrokes());
    m_keys->setEnabled(m_autoRec->checked());
    if (m_env.hasAudioInput()) {
        m_mic->setEnabled(true);
        m_mic->setChecked(m_settings.recordMicrophone());
    } else {
        // Written at once, because saveSettings leaves the setting alone when the box is disabled
        // and an old "on" would survive without a device.
        m_settings.setRecordMicrophone(false);
        m_mic->setChecked(false);
        m_mic->setEnabled(false);
    }
    // The system sound box is not loaded yet, so the camera box gets its final state from
    // soundChanged further down.
    narrationChanged();
    if (m_env.systemSoundAvailable()) {
        m_sc->setEnabled(true);
        m_sc->setChecked(m_settings.recordSystemSound());
    } else {
        m_settings.setRecordSystemSound(false);
        m_sc->setChecked(false);
        m_sc->setEnabled(false);
    }
    soundChanged();
    m_cursors->setChecked(m_settings.insertCursors());
    m_loading = false;
}

void TRecFrame::saveSettings() {
    m_settings.setRecordingMethod(takeScreenshots() ? kRecordScreenShots : kRecordFullMotion);
    m_settings.setCaptureRate(m_rate->value());
    m_settings.setAutoMarks(m_autoMark->checked());
    m_settings.setCaptureTransparentWindows(m_layered->checked());
    m_settings.setCameraSound(m_camera->checked());
    m_settings.setTrayIconWhileRecording(!m_hideTray->checked());
    m_settings.setTakeShotHotkey(m_edShot->shortcut());
    m_settings.setPauseHotkey(m_edPause->shortcut());
    m_settings.setRecordHotkey(m_edStop->shortcut());
    m_settings.setAutoRecording(m_autoRec->checked());
    m_settings.setRecordKeystrokes(m_keys->checked());
    // A disabled box stands for a missing device, not for a choice, so its state is not stored.
    if (m_mic->isEnabled())
        m_settings.setRecordMicrophone(m_mic->checked());
    if (m_sc->isEnabled())
        m_settings.setRecordSystemSound(m_sc->checked());
    // Must come after the two lines above, since it overrides them: screen shots taken in insert
    // mode are recorded without sound whatever the boxes say.
    if (m_insertMode && takeScreenshots()) {
        m_settings.setRecordMicrophone(false);
        m_settings.setRecordSystemSound(false);
    }
    m_settings.setInsertCursors(m_cursors->checked());
}

// Stopping a stopped timer does no harm, so accept, done and the destructor can each call this.
void TRecFrame::closeFrame() {
    if (m_timer)
        m_timer->stop();
}

void TRecFrame::methodChanged() {
    const bool shots = takeScreenshots();
    m_methodPages->setCurrentIndex(shots ? 0 : 1);
    // The camera sound box applies to screen shots and is hidden for full motion; its tick is kept
    // and saved all the same.
    m_camera->setVisible(shots);
    // Switching to screen shots brings the shot key into the check, so its label is brought up to
    // date at once instead of at the next tick.
    if (!m_loading && shots)
        checkHotkeys();
}

void TRecFrame::narrationChanged() {
    // Camera sound can be chosen when neither narration nor system sound is recorded. soundChanged
    // applies the same rule, so the order of the clicks does not matter.
    m_camera->setEnabled(!m_mic->checked() && !m_sc->checked());
    m_recOptions->setVisible(m_mic->checked());
    if (m_loading || !m_env.deviceOptions)
        return;
    if (m_mic->checked()) {
        // Looks for an existing options frame first, so a repeated call does not open a second
        // one.
        if (!m_recOptions->findChild<TAudioOptionsFrame*>())
            TAudioOptionsFrame::showIn(m_recOptions, m_settings);
    } else if (TAudioOptionsFrame::shared() &&
               TAudioOptionsFrame::shared()->parentWidget() == m_recOptions) {
        // The options frame is shared, so it is closed just when it sits in this panel and not
        // when another place shows it.
        TAudioOptionsFrame::closeShared();
    }
}

void TRecFrame::soundChanged() {
    m_camera->setEnabled(!m_mic->checked() && !m_sc->checked());
}

// Called on each change of the stop key as well as of the tray box, so the text is right even if
// the label is shown later.
void TRecFrame::updateStopInfo() {
    m_stopInfo->setText(QStringLiteral("- To stop recording press the %1 key")
                            .arg(shortcutDisplayText(m_edStop->shortcut())));
    m_stopInfo->setVisible(m_hideTray->checked());
}

// The three keys must differ. A key held by one of the fields, including the field being edited,
// is refused and the old one stays. Whether another program holds the key is not asked here; the
// timer reports that within half a second.
bool TRecFrame::chooseHotkey(THotkeyEdit* edit, uint16_t shortcut) {
    if (shortcut == 0 || shortcut == m_edShot->shortcut() || shortcut == m_edPause->shortcut() ||
        shortcut == m_edStop->shortcut())
        return false;
    edit->setShortcut(shortcut);
    updateStopInfo();
    return true;
}

bool TRecFrame::checkHotkeys() {
    // A Wayland desktop without global shortcuts holds no keys to report:
    // the keys stay for the sessions that have them.
    if (isWaylandSession() &&
        m_hotkeys->probe(m_edStop->shortcut() & 0xFF, 0) == HotkeyStatus::Unavailable) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_shotUsed, m_shotUsedHelp, m_pauseUsed,
                                                          m_stopUsed, m_usedHelp})
            w->hide();
        for (THotkeyEdit* e : {m_edShot, m_edPause, m_edStop})
            e->setToolTip(QStringLiteral("This desktop offers no system-wide hotkeys"));
        // True means there is nothing to report, and the hidden labels make getHotkeyProblems
        // agree.
        return true;
    }
    bool all = true;
    // The shot key matters in the screen shot method alone, so in full motion a taken shot key
    // does not spoil the result.
    if (takeScreenshots()) {
        const bool free = shortcutIsFree(*m_hotkeys, m_edShot->shortcut());
        m_shotUsed->setVisible(!free);
        m_shotUsedHelp->setVisible(!free);
        all = all && free;
    } else {
        m_shotUsed->hide();
        m_shotUsedHelp->hide();
    }
    // Both keys are tested before the results are combined, so each label is updated even when the
    // first key is already taken.
    const bool pauseFree = shortcutIsFree(*m_hotkeys, m_edPause->shortcut());
    const bool stopFree = shortcutIsFree(*m_hotkeys, m_edStop->shortcut());
    m_pauseUsed->setVisible(!pauseFree);
    m_stopUsed->setVisible(!stopFree);
    m_usedHelp->setVisible(!pauseFree || !stopFree);
    return all && pauseFree && stopFree;
}

// Reports what the last checkHotkeys found and does no new test. It asks isHidden rather than
// isVisible because a label on a page that is not in front is not visible, though its key may well
// be taken.
QString TRecFrame::getHotkeyProblems() const {
    std::vector<uint16_t> taken;
    // The method is tested as well, since after a switch to full motion the shot label can stay
    // shown until the next tick.
    if (takeScreenshots() && !m_shotUsed->isHidden())
        taken.push_back(m_edShot->shortcut());
    if (!m_pauseUsed->isHidden())
        taken.push_back(m_edPause->shortcut());
    if (!m_stopUsed->isHidden())
        taken.push_back(m_edStop->shortcut());
    return hotkeyProblemsText(taken);
}

// ---- TRecConfigForm ---------------------------------------------------------------

TRecConfigForm::TRecConfigForm(TProgramSettings& settings, bool insertMode,
                               RecOptionsEnvironment environment, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Recording Options"));
    auto* layout = new QVBoxLayout(this);
    // The frame loads the settings while it is constructed, so the radio buttons already hold the
    // stored method when insert mode reads them below.
    m_frame = new TRecFrame(settings, std::move(environment), this);
    layout->addWidget(m_frame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (insertMode) {
        m_frame->setInsertMode(true);
        // For inserted screen shots saveSettings turns both sound settings off, so the Audio page
        // would have no effect.
        if (m_frame->takeScreenshotsRadio()->checked())
            m_frame->pages()->setTabVisible(1, false);
    }
    styleDialogForm(this, true);
}

// Covers a dialog destroyed without going through done. The options frame is closed while the
// dialog is still whole, and left alone if it belongs elsewhere.
TRecConfigForm::~TRecConfigForm() {
    if (TAudioOptionsFrame::shared() && isAncestorOf(TAudioOptionsFrame::shared()))
        TAudioOptionsFrame::closeShared();
}

// Saves before the base class runs, because QDialog::accept goes on to done, which closes the
// device options. Cancel reaches done without passing here, so the values in the boxes are
// dropped.
void TRecConfigForm::accept() {
    m_frame->closeFrame();
    m_frame->saveSettings();
    m_closed = true;
    QDialog::accept();
}

// OK and Cancel both end here, so the timer and the device options are stopped in one place. After
// OK the timer is already stopped.
void TRecConfigForm::done(int result) {
    m_frame->closeFrame();
    if (TAudioOptionsFrame::shared() && isAncestorOf(TAudioOptionsFrame::shared()))
        TAudioOptionsFrame::closeShared();
    QDialog::done(result);
}

bool TRecConfigForm::execute(TProgramSettings& settings, bool insertMode, QWidget* parent) {
    RecOptionsEnvironment env = RecOptionsEnvironment::desktop();
    TRecConfigForm form(settings, insertMode, env, parent);
    // While loading, the frame does not open the device options itself, so for a ticked narration
    // box they are put into its panel here, before the dialog is shown.
    if (form.frame()->narrationBox()->checked())
        TAudioOptionsFrame::showIn(form.frame()->deviceOptionsPanel(), settings);
    // True after OK, when the settings have been saved; false after Cancel.
    return form.exec() == QDialog::Accepted;
}

} // namespace sc
