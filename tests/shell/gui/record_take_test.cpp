// SPDX-License-Identifier: GPL-3.0-or-later
// A take through the program's own Record command on the X session of the
// test, with a sound server whose microphone plays a tone.
#include "model/audio_clip.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "platform/accessibility.h"
#include "platform/audio_inputs.h"
#include "platform/mp3_decoder.h"
#include "recording/text_templates.h"
#include "recording/ui/capture_window.h"
#include "shell/main_window.h"
#include "shell/shell_commands_wiring.h"
#include "shell_gui_support.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace sc {
namespace {

// A microphone of the sound server: a 440 Hz tone, gone with the object.
class ToneMicrophone {
public:
    ToneMicrophone() {
        QProcess p;
        p.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                 QStringLiteral("source_name=sc_test_mic"), QStringLiteral("frequency=440")});
        if (p.waitForFinished(5000) && p.exitCode() == 0)
            m_module = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    ~ToneMicrophone() {
        if (!m_module.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
    }
    bool loaded() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};

TCaptureForm* openCaptureWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TCaptureForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// The loudest sample of an MP3 file.
int peakOf(const std::filesystem::path& file) {
    Mp3Decoder decoder;
    if (!decoder.openFile(file))
        return -1;
    std::vector<int16_t> buffer(2 * Mp3Decoder::kMaxFrameSamples);
    int peak = 0;
    bool end = false;
    while (!end) {
        const int n = decoder.readFrame(buffer.data(), end);
        if (n < 0)
            break;
        for (int i = 0; i < n * decoder.channels(); ++i)
            peak = std::max(peak, std::abs(int(buffer[size_t(i)])));
    }
    return peak;
}

QString xdotool(const QStringList& arguments) {
    QProcess x;
    x.start(QStringLiteral("xdotool"), arguments);
    x.waitForFinished(5000);
    return QString::fromLocal8Bit(x.readAllStandardOutput()).trimmed();
}

// The program itself, started as a user starts it: File > New > Record the
// screen opens the capture window, whose microphone button is enabled
// because the program found the server's input on its own.
TEST(RecordTakeWithSound, TheProgramOffersTheServersMicrophone) {
    test::shellApp();
    if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION") ||
        qEnvironmentVariable("SC_TEST_SOUND_SERVER") != QLatin1String("1") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs with_xvfb.sh --atspi and with_sound_server.sh";
    ToneMicrophone microphone;
    ASSERT_TRUE(microphone.loaded());
    test::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((dir / "c").string()));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((dir / "d").string()));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(SC_PROGRAM), {QStringLiteral("-recsc")});
    const auto windowNamed = [](const QString& name) {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), name})
            .section(QLatin1Char('\n'), 0, 0);
    };
    const auto waitFor = [](const std::function<bool()>& condition, int ms) {
        QElapsedTimer clock;
        clock.start();
        // True as soon as the condition held once: a second look can miss a
        // window that the window manager is restacking at that moment.
        while (!condition()) {
            if (clock.elapsed() >= ms)
                return false;
            QTest::qWait(100);
        }
        return true;
    };
    QString main;
    ASSERT_TRUE(waitFor(
        [&] { return !(main = windowNamed(QStringLiteral("^Morvek Show Crafter$"))).isEmpty(); },
        30000));
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    QTest::qWait(500);
    xdotool(
        {QStringLiteral("key"), QStringLiteral("alt+f"), QStringLiteral("n"), QStringLiteral("r")});
    // The main window steps aside for the capture window of the same title.
    QString capture;
    ASSERT_TRUE(waitFor(
        [&] {
            capture = windowNamed(QStringLiteral("^Morvek Show Crafter$"));
            return !capture.isEmpty() && capture != main;
        },
        15000));
    const QStringList place =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), capture})
            .split(QLatin1Char('\n'));
    int x = 0, y = 0;
    for (const QString& line : place) {
        if (line.startsWith(QLatin1String("X=")))
            x = line.mid(2).toInt();
        if (line.startsWith(QLatin1String("Y=")))
            y = line.mid(2).toInt();
    }
    // The microphone button's centre: the panel at (3, 3), the button at
    // (122, 54) in it, 44 x 26.
    const QPoint mic(x + 3 + 122 + 22, y + 3 + 54 + 13);
    auto service = makeAtspiAccessibility();
    ASSERT_TRUE(service);
    AccessibleElement element;
    EXPECT_TRUE(
        waitFor([&] { return service->elementAt(mic, element) && element.name == "Mic"; }, 10000))
        << "read: " << element.name;
    // A toggle: a check button in the stored numbering.
    EXPECT_EQ(element.role, role::CheckButton);
    EXPECT_FALSE(element.state & state::Unavailable) << "the microphone can be chosen";
    program.kill();
    program.waitForFinished(5000);
}

TEST(RecordTakeWithSound, TheMicrophoneIsOfferedRecordedAndItsClipIsInTheScene) {
    test::shellApp();
    if (qEnvironmentVariableIsEmpty("SC_XVFB_SESSION") ||
        qEnvironmentVariable("SC_TEST_SOUND_SERVER") != QLatin1String("1"))
        GTEST_SKIP() << "needs the X session of with_xvfb.sh and with_sound_server.sh";
    ToneMicrophone microphone;
    ASSERT_TRUE(microphone.loaded());
    // Nothing was installed by the test: the program asks the sound server.
    const std::vector<std::string> inputs = audioInputs().deviceNames();
    ASSERT_EQ(inputs.size(), 1u);

    wireShellCommands();
    auto window = std::make_unique<TMainForm>();
    ASSERT_TRUE(window->formCreate()) << window->creationError().toStdString();
    window->setGeometry(40, 40, 1191, 814);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // After the window read the stored settings.
    TProgramSettings& settings = programSettings();
    settings.setRecordingMethod(1);
    settings.setCaptureRate(10);
    settings.setRecordMicrophone(false);
    settings.setRecordSystemSound(false);
    settings.setRecordingDevice(inputs.front());
    settings.setDontAsk(DontAsk::RecordingHint, true);
    settings.setShowPersonalizeAfterRecording(false);

    QAction* record = window->action(QStringLiteral("ActionRecordScreen"));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->isVisible() && record->isEnabled());

    // The take runs inside the command; a timer plays the author.
    bool offered = false, recording = false;
    QStringList titles;
    QString failure;
    QTimer author;
    author.setInterval(50);
    int phase = 0;
    QElapsedTimer clock;
    QObject::connect(&author, &QTimer::timeout, [&] {
        TCaptureForm* form = openCaptureWindow();
        // The hint at the start of a take is answered as a user would.
        if (TInfoForm* info = TInfoForm::current(); info && info->isVisible())
            info->okButton()->click();
        if (TProgressForm* progress = progressForm();
            progress && (titles.isEmpty() || titles.back() != progress->windowTitle()))
            titles << progress->windowTitle();
        if (phase == 0 && form && form->isVisible()) {
            offered = form->micButton()->isEnabled() && form->micButton()->isVisible();
            if (!offered) {
                failure = QStringLiteral("the microphone button is disabled");
                form->cancelClicked();
                author.stop();
                return;
            }
            form->micButton()->click();
            // The start runs the countdown in a loop of its own.
            QTimer::singleShot(0, form, [form] { form->startClicked(); });
            phase = 1;
        } else if (phase == 1 && form && form->recording()) {
            recording = form->recordNarration();
            clock.start();
            phase = 2;
        } else if (phase == 2 && form && clock.elapsed() > 3000) {
            QTimer::singleShot(0, form, [form] { form->stopClicked(); });
            phase = 3;
        }
    });
    author.start();
    QStringList errors;
    test::closeProgressWindows([&] { test::answerMessageBox(kIdOk, [&] { record->trigger(); }); });
    author.stop();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(offered);
    EXPECT_TRUE(recording) << "the take records the narration";
    EXPECT_EQ(titles, QStringList{QStringLiteral(" Import Recording")})
        << "the import ran in the progress window";
    EXPECT_TRUE(settings.recordMicrophone());
    EXPECT_EQ(settings.recordingDevice(), inputs.front()) << "the chosen device is kept";

    TKProject* project = window->getCurrentProject();
    ASSERT_NE(project, nullptr) << "the take became a movie";
    ASSERT_EQ(project->slides().count(), 1);
    TKSlide* scene = project->slides().getItem(0);
    ASSERT_EQ(scene->audioItems().size(), 1u);
    const TKSceneClip& clip = *scene->audioItems().front();
    EXPECT_EQ(clip.name(), "Voice Over");
    EXPECT_GT(clip.duration(), 1500u);
    EXPECT_GT(peakOf(clip.getFileName()), 3000) << "the tone is in the clip";
    EXPECT_EQ(scene->marks().textTemplate(), &programTextTemplates());
    EXPECT_GT(programTextTemplates().groupCount(), 0) << "the program's templates are read";

    project->setModified(false);
    while (window->projects().count() > 0) {
        window->projects().getCurrent()->setModified(false);
        window->closeProject();
    }
    window.reset();
    shellCommands() = ShellCommands();
    shellPanelFactories() = ShellPanelFactories();
}

} // namespace
} // namespace sc
