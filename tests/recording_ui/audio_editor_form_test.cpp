// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_editor_form.h"

#include "../platform/synth_audio.h"
#include "common/program_settings.h"
#include "common/ui/popup_button.h"
#include "platform/audio_output.h"
#include "recording/ui/audio_editor_popups.h"
#include "recording/ui/audio_wave_view.h"
#include "recording_ui_support.h"
#include "test_support.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// An editor on a mono 22.05 kHz WAV of `samples` samples, opened, with its
// messages collected instead of shown.
struct OpenEditor {
    // Members are destroyed in reverse order, so the form goes first, while the message list its
    // sink writes to and the folder with clip.wav still exist.
    test::TempDir dir;
    TProgramSettings settings;
    QStringList messages;
    std::unique_ptr<TAEForm> form;

    explicit OpenEditor(size_t samples) {
        test::application();
        test::writeFile(dir / "clip.wav", test::wav16(test::tone(400, 22050, samples), 1, 22050));
        form = std::make_unique<TAEForm>(dir / "clip.wav", dir.path(), settings);
        // The sink and the output factory are set before openFile(), so a message raised while
        // opening is collected too. The sink keeps this object's address, so the fixture must stay
        // where it was built.
        form->setMessageSink([this](const QString& text) { messages << text; });
        form->setOutputFactory([] { return createNullAudioOutput(false); });
        form->resize(770, 494);
        form->show();
        form->openFile();
    }
    QToolButton* button(const char* name) { return form->button(name); }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(form.get(), Qt::Key(key), mods);
    }
};

// Opens a popup and waits for its window's activation, which comes late.
void openPopup(TPopupForm* form) {
    // The ASSERT below leaves only this helper; the calling test runs on after a failure. The
    // result of the wait is dropped as well, so after five seconds without activation the test
    // simply continues.
    form->press();
    ASSERT_TRUE(form->popup()->isVisible());
    QTest::qWaitFor([form] { return form->tag() == 1; }, 5000);
}

TEST(AudioEditorForm, ZoomStartsFittedAndStopsAtOnePixelPerSample) {
    {
        // 700 samples fit the view at zoom 1.
        OpenEditor small(700);
        EXPECT_EQ(small.form->view()->zoom(), 1.0);
        EXPECT_FALSE(small.button("btnZoomIn")->isEnabled());
        EXPECT_EQ(small.form->zoomLabel()->text(), "100%");
    }
    OpenEditor minute(22050 * 60);
    const double fit = minute.form->view()->fittingZoom();
    // The fitted zoom is pixels per sample: a 700-pixel view of 1,323,000 samples gives about
    // 0.00053.
    EXPECT_NEAR(fit, double(minute.form->view()->width()) / (22050 * 60), 1e-12);
    int presses = 0;
    // The cap of 40 ends the loop if the button stays enabled at full zoom.
    while (minute.button("btnZoomIn")->isEnabled() && presses < 40) {
        minute.button("btnZoomIn")->click();
        ++presses;
    }
    EXPECT_EQ(minute.form->view()->zoom(), 1.0);
    // For a 700-pixel view the zoom must grow 1890 times, which lies between 2^10 and 2^11, so
    // doubling on each press would take 11 presses.
    EXPECT_LE(presses, 11);
    EXPECT_GE(presses, 10);
    // The right arrow moves by round(1 / zoom) samples.
    minute.button("btnResetZoom")->click();
    minute.form->session().setCursor(1000);
    minute.key(Qt::Key_Right);
    // fit was read before zooming in, so btnResetZoom must also have restored the fitted zoom.
    // With a 700-pixel view the step is 1890 samples and the cursor lands on 2890.
    EXPECT_EQ(minute.form->session().cursor(), 1000 + int(std::lround(1 / fit)));
}

TEST(AudioEditorForm, KeysEditUndoAndRespectDisabledButtons) {
    OpenEditor e(5000);
    TKAudioEditSession& s = e.form->session();
    // Ctrl+Z with nothing to undo does nothing.
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.count(), 5000);
    EXPECT_FALSE(e.button("btnDelete")->isEnabled());
    s.select(100, 300);
    // The selection was made on the session directly, so the buttons are refreshed by hand;
    // click() on a disabled Qt button does nothing.
    e.form->updateButtons();
    e.button("btnCopy")->click();
    EXPECT_TRUE(e.button("btnDelete")->isEnabled());
    e.key(Qt::Key_Delete);
    // The end of a selection is exclusive: 100 to 300 removes 200 samples, and 5000 becomes 4800.
    EXPECT_EQ(s.count(), 4800);
    EXPECT_TRUE(e.button("btnPaste")->isEnabled());
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.count(), 5000);
    e.key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(s.count(), 4800);
    EXPECT_TRUE(e.messages.isEmpty()) << e.messages.join("; ").toStdString();
}

TEST(AudioEditorForm, VolumeAndSilencePopupsApplyOnlyWhenAsked) {
    OpenEditor e(22050);
    TKAudioEditSession& s = e.form->session();
    // Adjust at 100 % changes nothing and records no step.
    openPopup(e.form->volumePopup());
    ASSERT_TRUE(e.form->volumePopup()->popup());
    auto* volume = e.form->volumePopup()->popup()->findChild<TVolumeFrame*>();
    ASSERT_TRUE(volume);
    volume->applyButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.history().canUndo());

    // Without a selection only "Insert silence"; 45 typed becomes 30 s.
    openPopup(e.form->silencePopup());
    auto* silence = e.form->silencePopup()->popup()->findChild<TSilenceFrame*>();
    ASSERT_TRUE(silence);
    EXPECT_FALSE(silence->nullButton()->isEnabled());
    // Selecting the old value first makes the typed digits replace it instead of joining it.
    silence->secondsEdit()->selectAll();
    QTest::keyClicks(silence->secondsEdit(), "45");
    QTest::keyClick(silence->secondsEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // The 30 seconds add 661,500 samples to the 22,050 already there, which makes 683,550.
    EXPECT_EQ(s.count(), 22050 + 30 * 22050);

    // Half a second is 11025 samples; closing without Apply adds nothing.
    QCoreApplication::processEvents();
    ASSERT_FALSE(e.form->silencePopup()->down());
    openPopup(e.form->silencePopup());
    // The frame is looked up again in the reopened popup, because the earlier pointer came from a
    // popup that has since closed.
    silence = e.form->silencePopup()->popup()->findChild<TSilenceFrame*>();
    silence->secondsEdit()->setValue(0.5);
    silence->apply();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.count(), 22050 + 30 * 22050 + 11025);
    openPopup(e.form->silencePopup());
    // Calling popupDeactivated() directly stands in for the window losing activation, which is the
    // way to close without Apply.
    e.form->silencePopup()->popupDeactivated();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.count(), 22050 + 30 * 22050 + 11025);
}

TEST(AudioEditorForm, PlayRunsThroughTheOutputAndSaveWritesTheFile) {
    OpenEditor e(4000);
    e.form->play();
    // Mode 2 lasts while the clip plays and blocks editing; the mode returns to 0 by itself when
    // the 4000 samples have run out.
    EXPECT_EQ(e.form->mode(), 2);
    EXPECT_FALSE(e.button("btnDelete")->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.form->mode() == 0; }, 10000));
    // Less than one output buffer before the end: nothing plays.
    e.form->session().setCursor(3990);
    e.form->play();
    EXPECT_EQ(e.form->mode(), 0);

    e.form->session().select(0, 1000);
    e.form->updateButtons();
    e.button("btnDelete")->click();
    e.form->save();
    EXPECT_EQ(e.form->result(), QDialog::Accepted);
    // A second form reads the same path, so the count comes from the file on disk and not from the
    // first session: 4000 less 1000 is 3000.
    TAEForm reopened(e.dir / "clip.wav", e.dir.path(), e.settings);
    reopened.openFile();
    EXPECT_EQ(reopened.session().count(), 3000);
}

TEST(AudioEditorForm, AMissingFileOpensNoEditor) {
    test::application();
    test::TempDir dir;
    TProgramSettings settings;
    EXPECT_FALSE(TAEForm::execute(dir / "none.wav", dir.path(), settings));
}

} // namespace
} // namespace sc
