// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/rec_options.h"

#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "platform/virtual_keys.h"
#include "recording_ui_support.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Tests the recording options, both as the bare TRecFrame and inside its dialog TRecConfigForm.
// Options holds the settings and an environment whose devices and hotkeys are fakes; the flags and
// the desk can be changed by a test, and the frame sees the change when it next asks. The frame
// loads the settings when it is built and writes its controls back on saveSettings() or when the
// dialog is accepted. The Options object has to outlive the frame, because the callbacks point
// into it.
struct Options {
    Options() {
        test::application();
        desk = std::make_shared<test::HotkeyDesk>();
        env.hasAudioInput = [this] { return audioInput; };
        env.systemSoundAvailable = [this] { return systemSound; };
        env.hotkeys = [this] { return std::make_unique<test::FakeHotkeys>(desk); };
        env.deviceOptions = false;
    }
    std::unique_ptr<TRecFrame> frame() { return std::make_unique<TRecFrame>(settings, env); }

    TProgramSettings settings;
    std::shared_ptr<test::HotkeyDesk> desk;
    RecOptionsEnvironment env;
    bool audioInput = true;
    bool systemSound = true;
};

TEST(RecOptions, LoadsAndSavesEveryField) {
    Options o;
    TProgramSettings& s = o.settings;
    s.setRecordingMethod(1);
    s.setCaptureRate(7);
    s.setAutoMarks(true);
    s.setCaptureTransparentWindows(true);
    s.setCameraSound(false);
    s.setTrayIconWhileRecording(false);
    s.setTakeShotHotkey(uint16_t(vk::F1 + 4) | kHotkeyCtrl);
    s.setPauseHotkey(uint16_t('P') | kHotkeyAlt);
    s.setRecordHotkey(uint16_t(vk::F1 + 9));
    s.setAutoRecording(false);
    s.setRecordKeystrokes(true);
    s.setRecordMicrophone(true);
    s.setRecordSystemSound(false);
    s.setInsertCursors(false);
    // A copy of the values, to compare with after the save has written to s itself.
    const TProgramSettings before = s;

    auto f = o.frame();
    EXPECT_TRUE(f->fullMotionRadio()->checked());
    EXPECT_EQ(f->captureRate()->value(), 7);
    EXPECT_EQ(f->captureRateLabel()->text(), QStringLiteral("7 frames per second"));
    // The box says the opposite of the setting: tray icon off means hide is checked. Saving has to
    // turn it round again.
    EXPECT_TRUE(f->hideTrayBox()->checked());
    EXPECT_EQ(f->pauseEdit()->text(), QStringLiteral(" ALT + P"));
    // The record hotkey was set to F1 + 9, which is F10.
    EXPECT_EQ(f->stopInfoLabel()->text(), QStringLiteral("- To stop recording press the F10 key"));
    EXPECT_FALSE(f->keystrokesBox()->isEnabled());  // follows auto recording
    EXPECT_FALSE(f->cameraSoundBox()->isEnabled()); // narration is on

    // Saving what was loaded changes no byte.
    f->saveSettings();
    for (int i = 0; i < kCaptureRectCount; ++i)
        EXPECT_EQ(s.captureRect(i), before.captureRect(i));
    EXPECT_EQ(s.recordingMethod(), 1);
    EXPECT_EQ(s.captureRate(), 7);
    EXPECT_TRUE(s.autoMarks());
    EXPECT_TRUE(s.captureTransparentWindows());
    EXPECT_FALSE(s.cameraSound());
    EXPECT_FALSE(s.trayIconWhileRecording());
    EXPECT_EQ(s.takeShotHotkey(), before.takeShotHotkey());
    EXPECT_EQ(s.pauseHotkey(), before.pauseHotkey());
    EXPECT_EQ(s.recordHotkey(), before.recordHotkey());
    EXPECT_FALSE(s.autoRecording());
    // The keystrokes box is disabled while auto recording is off, yet its value survives the save:
    // disabled must not be stored as unchecked.
    EXPECT_TRUE(s.recordKeystrokes());
    EXPECT_TRUE(s.recordMicrophone());
    EXPECT_FALSE(s.recordSystemSound());
    EXPECT_FALSE(s.insertCursors());

    // Changed values reach the settings.
    f->takeScreenshotsRadio()->setChecked(true);
    f->captureRate()->setValue(20);
    f->hideTrayBox()->setChecked(false);
    // Shift+F2 is used by neither of the other two hotkeys, so it is accepted; a duplicate would
    // give false.
    ASSERT_TRUE(f->chooseHotkey(f->stopEdit(), uint16_t(vk::F1 + 1) | kHotkeyShift));
    f->saveSettings();
    EXPECT_EQ(s.recordingMethod(), 0);
    EXPECT_EQ(s.captureRate(), 20);
    EXPECT_TRUE(s.trayIconWhileRecording());
    EXPECT_EQ(s.recordHotkey(), uint16_t(vk::F1 + 1) | kHotkeyShift);
}

TEST(RecOptions, HotkeyEditsTakeNamedKeysAndRefuseDuplicates) {
    Options o;
    auto f = o.frame();
    // Shown so that the edit can take the focus and the key events.
    f->show();
    const uint16_t pause = o.settings.pauseHotkey();
    // The pause hotkey as take-shot hotkey is refused.
    EXPECT_FALSE(f->chooseHotkey(f->takeShotEdit(), pause));
    // A refused choice leaves the edit on the hotkey it had.
    EXPECT_EQ(f->takeShotEdit()->shortcut(), o.settings.takeShotHotkey());
    // Keys typed into the edit: Ctrl+K is taken, a key without a name not.
    f->takeShotEdit()->setFocus();
    QTest::keyClick(f->takeShotEdit(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(f->takeShotEdit()->shortcut(), uint16_t('K') | kHotkeyCtrl);
    EXPECT_EQ(f->takeShotEdit()->text(), QStringLiteral(" CTRL + K"));
    // Shift alone names no hotkey, so Ctrl+K has to stay as it was.
    QTest::keyClick(f->takeShotEdit(), Qt::Key_Shift);
    EXPECT_EQ(f->takeShotEdit()->shortcut(), uint16_t('K') | kHotkeyCtrl);
    // Print Screen reaches the focused edit like any key.
    QTest::keyClick(f->takeShotEdit(), Qt::Key_Print);
    EXPECT_EQ(f->takeShotEdit()->shortcut(), vk::Snapshot);
}

TEST(RecOptions, HotkeysHeldElsewhereAreMarked) {
    Options o;
    o.settings.setRecordingMethod(0);
    o.desk->heldElsewhere.insert({vk::F1, 0});
    auto f = o.frame();
    EXPECT_FALSE(f->checkHotkeys());
    // isHidden() is asked because the frame itself is never shown here, and isVisible() would be
    // false for its labels in either case.
    EXPECT_FALSE(f->stopUsedLabel()->isHidden());
    EXPECT_TRUE(f->pauseUsedLabel()->isHidden());
    EXPECT_TRUE(f->takeShotUsedLabel()->isHidden());
    EXPECT_EQ(f->getHotkeyProblems(),
              QStringLiteral("The following hotkeys are not available :\r\n\r\nF1\r\n\r\nYou can "
                             "either try other hotkeys or close the applications which are using "
                             "them."));
    // Freed by the other program: the next check (every 500 ms) clears it.
    o.desk->heldElsewhere.clear();
    // The counter shows whether the frame looked again by itself. Nothing in the test calls
    // checkHotkeys() until the label has been cleared.
    const int probes = o.desk->probes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->stopUsedLabel()->isHidden(); }, 2000));
    EXPECT_GT(o.desk->probes, probes);
    EXPECT_TRUE(f->checkHotkeys());
}

TEST(RecOptions, InsertModeTakeShotsSavesNoSound) {
    Options o;
    o.settings.setRecordingMethod(0);
    o.settings.setRecordMicrophone(true);
    o.settings.setRecordSystemSound(true);
    TRecConfigForm dialog(o.settings, true, o.env);
    // The second tab is hidden, so the user could not switch the sound off there; accepting the
    // dialog has to do it.
    EXPECT_FALSE(dialog.frame()->pages()->isTabVisible(1));
    dialog.accept();
    EXPECT_FALSE(o.settings.recordMicrophone());
    EXPECT_FALSE(o.settings.recordSystemSound());
}

TEST(RecOptions, MissingDevicesClearTheirSettings) {
    Options o;
    o.audioInput = false;
    o.systemSound = false;
    o.settings.setRecordMicrophone(true);
    o.settings.setRecordSystemSound(true);
    // Building the frame is enough to clear both settings; no save follows.
    auto f = o.frame();
    EXPECT_FALSE(f->narrationBox()->isEnabled());
    EXPECT_FALSE(f->systemSoundBox()->isEnabled());
    EXPECT_FALSE(o.settings.recordMicrophone());
    EXPECT_FALSE(o.settings.recordSystemSound());
    // Free to use because narration has just been switched off; with narration on, this box is
    // disabled.
    EXPECT_TRUE(f->cameraSoundBox()->isEnabled());
}

// Whether a control is shown whole inside the dialog.
bool shownWhole(const QWidget* control, const QWidget* dialog) {
    // A control on a hidden page or squeezed to less than 4 pixels doesn't count as shown.
    if (!control->isVisibleTo(dialog) || control->width() < 4 || control->height() < 4)
        return false;
    // Brings the control's position into the dialog's coordinates, so nested parents don't matter.
    const QRect at(control->mapTo(dialog, QPoint(0, 0)), control->size());
    return dialog->rect().contains(at);
}

TEST(RecOptions, TheDialogTakesTheSizeOfItsContentAndItsControlsWork) {
    Options o;
    o.settings.setRecordingMethod(1);
    o.settings.setCaptureRate(5);
    o.settings.setAutoMarks(false);
    // Made as the capture window makes it: with an owner.
    QWidget owner;
    TRecConfigForm dialog(o.settings, false, o.env, &owner);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Sized by its layout, not by the default size it had before.
    EXPECT_EQ(dialog.size(), dialog.sizeHint());
    EXPECT_GE(dialog.width(), dialog.frame()->minimumSizeHint().width());
    // The extra 30 pixels stand for the row of buttons below the frame.
    EXPECT_GE(dialog.height(), dialog.frame()->minimumSizeHint().height() + 30);
    TRecFrame* f = dialog.frame();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             f->pages(), f->takeScreenshotsRadio(), f->fullMotionRadio(), f->captureRate(),
             f->autoMarkBox(), ok, buttons->button(QDialogButtonBox::Cancel)})
        EXPECT_TRUE(shownWhole(control, &dialog)) << control->metaObject()->className();

    // Clicks reach the controls and OK keeps what they set.
    QTest::mouseClick(f->autoMarkBox(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_TRUE(f->autoMarkBox()->checked());
    f->captureRate()->setFocus();
    // One step of the slider, from 5 to 6, which the label has to follow at once.
    QTest::keyClick(f->captureRate(), Qt::Key_Right);
    EXPECT_EQ(f->captureRateLabel()->text(), QStringLiteral("6 frames per second"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(o.settings.autoMarks());
    EXPECT_EQ(o.settings.captureRate(), 6);
}

TEST(RecOptions, CancelKeepsTheSettings) {
    Options o;
    o.settings.setCaptureRate(5);
    TRecConfigForm dialog(o.settings, false, o.env);
    // Changes the control only. The settings would get the 12 on accept, so reject leaves 5.
    dialog.frame()->captureRate()->setValue(12);
    dialog.reject();
    EXPECT_EQ(o.settings.captureRate(), 5);
}

} // namespace
} // namespace sc
