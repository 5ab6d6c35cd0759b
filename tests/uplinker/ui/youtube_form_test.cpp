// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/ui/youtube_form.h"

#include "mock_service.h"
#include "platform/user_folders.h"
#include "qt_test_app.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sc::uplinker {
namespace {

namespace fs = std::filesystem;
using sc::test::TempDir;

// Drives the upload wizard's form through its widgets, found by object name, with the default
// service or a local HTTPS server behind it. Each test makes a Wizard, which owns the temporary
// folders, the video and the settings, and opens one or more forms on it. The settings outlive the
// forms, so a test can destroy a form and then read what was kept. Copying and uploading go on
// while the test waits, so waitFor() runs the event loop between its checks to let the form take
// in the results.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // timeout.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// ASSERT macros work only in functions that return void, so a missing widget is recorded with
// EXPECT, under the name that was looked for.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// A wizard on its own temporary folder, for one video.
struct Wizard {
    TempDir temp;
    // Members are built in the order they stand here: temp must exist before TMPDIR can point to
    // it, and TMPDIR must be set before a form makes its private folder.
    sc::test::EnvGuard tmp{"TMPDIR", temp.path().string()};
    TempDir videos;
    fs::path video = videos / "Product Tour.mp4";
    UploaderSettings settings;

    Wizard() {
        // Qt needs its application object before the first widget is made.
        sc::test::ensureWidgetsApplication();
        sc::test::writeFile(video, std::vector<uint8_t>(20000, 0x5A));
    }
    std::unique_ptr<TYouTubeForm> open(const UploadService& service, QStringList args) {
        auto form = std::make_unique<TYouTubeForm>(settings, service, args);
        // A fixed boundary in place of a random one makes the upload the same on every run.
        form->setBoundaryMaker([] { return std::string("0000ABCD_Synapse_boundary"); });
        form->show();
        // Forms without a usable video are opened through here too, so copyReady() must also come
        // true when there is nothing to copy.
        EXPECT_TRUE(waitFor([&] { return form->copyReady(); }, 30000));
        return form;
    }
    std::unique_ptr<TYouTubeForm> open(const UploadService& service) {
        return open(service, {QString::fromStdString(video.string())});
    }
};

void fillAccount(TYouTubeForm& form) {
    child<QLineEdit>(form, "edUserName")->setText("me@example.org");
    child<QLineEdit>(form, "edPassword")->setText("secret");
}

TEST(YouTubeForm, AVideoFromTheCommandLineFillsTheTextsAndIsCopiedPrivately) {
    Wizard w;
    auto form = w.open(UploadService::defaults());
    EXPECT_TRUE(child<QWidget>(*form, "pFile")->isHidden());
    // The title, the tags and the description all start as the file name without its extension.
    EXPECT_EQ(child<QLineEdit>(*form, "edTitle")->text(), "Product Tour");
    EXPECT_EQ(child<QLineEdit>(*form, "edTags")->text(), "Product Tour");
    EXPECT_EQ(child<QPlainTextEdit>(*form, "memoDescription")->toPlainText(), "Product Tour");
    EXPECT_EQ(child<QComboBox>(*form, "cbCategory")->currentText(), "Tech");
    // The copy lies in a folder of this run that only this user can enter.
    const fs::path folder = form->privateFolder();
    EXPECT_EQ(form->videoPath(), folder / "Product Tour.mp4");
    EXPECT_TRUE(fs::exists(form->videoPath()));
    EXPECT_EQ(folder.parent_path(), w.temp.path());
    EXPECT_EQ(sc::test::modeOf(folder) & 0777, 0700u);
    // A second wizard for the same file has a folder of its own.
    auto other = w.open(UploadService::defaults());
    EXPECT_NE(other->privateFolder(), folder);
    // The second form goes first, so the check below is about the first form's folder alone.
    other.reset();
    form.reset();
    EXPECT_FALSE(fs::exists(folder)); // the copy went with its wizard
}

TEST(YouTubeForm, WithoutAVideoTheFilePanelShowsAndTheTextsAreEmpty) {
    Wizard w;
    auto form = w.open(UploadService::defaults(), {});
    EXPECT_FALSE(child<QWidget>(*form, "pFile")->isHidden());
    EXPECT_TRUE(child<QLineEdit>(*form, "edTitle")->text().isEmpty());
    EXPECT_TRUE(form->privateFolder().empty());
    // A path that names no file is ignored too.
    auto missing = w.open(UploadService::defaults(), {"/nonexistent/video.mp4"});
    EXPECT_FALSE(child<QWidget>(*missing, "pFile")->isHidden());
    // Browsing takes the file as it is, without a copy.
    form->setFilePicker([&] { return QString::fromStdString(w.video.string()); });
    form->onBrowse();
    EXPECT_EQ(form->videoPath(), w.video);
    EXPECT_EQ(child<QLineEdit>(*form, "edTitle")->text(), "Product Tour");
}

TEST(YouTubeForm, TextsCannotBeTypedPastTheirLimits) {
    Wizard w;
    auto form = w.open(UploadService::defaults());
    QLineEdit* tags = child<QLineEdit>(*form, "edTags");
    tags->clear();
    // Key clicks pass through the field's own input handling, one character at a time, so the
    // 501st is the one refused.
    QTest::keyClicks(tags, QString(501, 'x'));
    EXPECT_EQ(tags->text().size(), 500);
    QLineEdit* title = child<QLineEdit>(*form, "edTitle");
    title->clear();
    QTest::keyClicks(title, QString(101, 'y'));
    EXPECT_EQ(title->text().size(), 100);
    QPlainTextEdit* memo = child<QPlainTextEdit>(*form, "memoDescription");
    // QPlainTextEdit has no maximum length of its own as QLineEdit has, so the form must cut the
    // text itself, even when it is set by code: of 600 characters 500 stay.
    memo->setPlainText(QString(600, 'z'));
    EXPECT_EQ(memo->toPlainText().size(), 500);
}

TEST(YouTubeForm, EmptyFieldsTurnRedAndTheWizardStays) {
    Wizard w;
    auto form = w.open(UploadService::defaults());
    child<QLineEdit>(*form, "edUserName")->clear();
    child<QLineEdit>(*form, "edTitle")->clear();
    child<QPlainTextEdit>(*form, "memoDescription")->clear();
    // The default service will do here, as the check has to stop the wizard before it leaves the
    // input page.
    form->onNext();
    EXPECT_EQ(form->page(), TYouTubeForm::InputPage);
    auto red = [](QWidget* w) { return w->styleSheet().contains("background: red"); };
    EXPECT_TRUE(red(child<QLineEdit>(*form, "edUserName")));
    // The first empty field stops the check; the description is always checked.
    EXPECT_FALSE(red(child<QLineEdit>(*form, "edTitle")));
    EXPECT_TRUE(red(child<QPlainTextEdit>(*form, "memoDescription")));
}

TEST(YouTubeForm, AnUploadEndsOnTheLinksAndKeepsTheAccountButNotThePassword) {
    test::MockService mock;
    if (!mock.running())
        GTEST_SKIP() << "no python3 or openssl for the HTTPS stand-in";
    Wizard w;
    auto form = w.open(mock.service());
    // The texts were filled from the file name when the form opened, so the account is all that is
    // missing for the input check to pass.
    fillAccount(*form);
    child<QComboBox>(*form, "cbCategory")->setCurrentText("Education");
    form->onNext();
    EXPECT_EQ(form->page(), TYouTubeForm::ProgressPage);
    EXPECT_FALSE(child<QPushButton>(*form, "btNext")->isEnabled());
    // The rest of the test reads the result page, so it stops here if that page does not come, and
    // prints the log label to show why.
    ASSERT_TRUE(waitFor([&] { return form->page() == TYouTubeForm::ResultPage; }, 60000))
        << child<QLabel>(*form, "lbLog")->text().toStdString();
    // The id in the links is the one the server's answer gave.
    EXPECT_EQ(child<QLineEdit>(*form, "edURL")->text(), "http://www.youtube.com/watch?v=Vid-eo_42");
    EXPECT_TRUE(child<QLineEdit>(*form, "edCode")->text().contains("/v/Vid-eo_42&hl=en_US"));
    EXPECT_EQ(child<QPushButton>(*form, "btNext")->text(), "&Close");
    EXPECT_TRUE(child<QPushButton>(*form, "btCancel")->isHidden());
    // The upload sent the private copy under the video's own name.
    const auto upload = mock.request(2);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->header("Slug"), "Product Tour.mp4");
    form->grab().save(
        QString::fromStdString((sc::test::artifactsDir() / "YouTubeForm.result.png").string()));
    form->onNext(); // "Close"
    EXPECT_FALSE(form->isVisible());
    // The settings are read once the form is gone, so that anything it stores while closing is
    // counted too.
    form.reset();
    EXPECT_EQ(w.settings.email(), "me@example.org");
    EXPECT_EQ(w.settings.category(), "Education");
    // The password was used for the upload, but without "remember" it must not reach the settings.
    EXPECT_FALSE(w.settings.remember());
    EXPECT_TRUE(w.settings.password().empty());
}

TEST(YouTubeForm, ARefusedLoginIsShownAndBackLeadsToTheInput) {
    // The options make the server answer the login with status 403 and this text; the form is
    // expected to show only what follows "Error=".
    test::MockService mock({"--login-status", "403", "--login-body", "Error=BadAuthentication"});
    if (!mock.running())
        GTEST_SKIP() << "no python3 or openssl for the HTTPS stand-in";
    Wizard w;
    auto form = w.open(mock.service());
    fillAccount(*form);
    form->onNext();
    QPushButton* back = child<QPushButton>(*form, "btBack");
    // Back becomes enabled when the attempt has failed, which makes it the sign that the result
    // has reached the page.
    ASSERT_TRUE(waitFor([&] { return back->isEnabled(); }, 60000));
    QLabel* log = child<QLabel>(*form, "lbLog");
    // The thread's end changes nothing on the page.
    ASSERT_TRUE(waitFor([&] { return form->workerFinished(); }, 10000));
    // Gives events queued by the thread's end time to arrive, so that a late one overwriting the
    // log would be caught by the checks below.
    QTest::qWait(100);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->text(), "BadAuthentication");
    EXPECT_TRUE(log->styleSheet().contains("background: red"));
    EXPECT_FALSE(child<QPushButton>(*form, "btNext")->isEnabled());
    form->grab().save(
        QString::fromStdString((sc::test::artifactsDir() / "YouTubeForm.refused.png").string()));
    form->onBack();
    EXPECT_EQ(form->page(), TYouTubeForm::InputPage);
    // Next was disabled by the failed attempt; going back must enable it again, or the user could
    // not try a second time.
    EXPECT_TRUE(child<QPushButton>(*form, "btNext")->isEnabled());
    form.reset();
    EXPECT_TRUE(w.settings.email().empty()); // nothing of a failed attempt is kept
}

TEST(YouTubeForm, ClosingDuringTheUploadStopsItAtOnce) {
    test::MockService mock({"--stall-upload"});
    if (!mock.running())
        GTEST_SKIP() << "no python3 or openssl for the HTTPS stand-in";
    Wizard w;
    auto form = w.open(mock.service());
    fillAccount(*form);
    // Noted now, as the form can no longer be asked once it is destroyed.
    const fs::path folder = form->privateFolder();
    form->onNext();
    // The file "stalled" shows that the server holds the upload, so the close falls in the middle
    // of a transfer and not before it.
    ASSERT_TRUE(waitFor([&] { return fs::exists(mock.folder() / "stalled"); }, 60000));
    const auto start = std::chrono::steady_clock::now();
    form->close(); // the window's own close stops the upload, then closes
    EXPECT_FALSE(form->isVisible());
    // The server gives no answer, so a close that waited for one would take far longer than this
    // second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    form.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(w.settings.email().empty());
}

} // namespace
} // namespace sc::uplinker
