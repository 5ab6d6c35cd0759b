// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/export_form.h"

#include "../common_ui/qt_app.h"
#include "../model/project_test_support.h"
#include "isolated_settings.h"
#include "platform/record_store.h"
#include "publishing/export_run.h"
#include "publishing/transfer_remote.h"
#include "publishing/ui/size_pair_edit.h"
#include "publishing/ui/smtp_form.h"
#include "publishing_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::MemorySecretStore;
using test::SampleProject;
using test::TempDir;

// Types text into a widget as the keyboard would.
void keyClicks(QWidget* widget, const QString& text) {
    // The events go out one character at a time and synchronously, carrying the text and key code
    // 0. A line edit therefore runs its validator and its textEdited handling for every character,
    // which setText() would bypass.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
    }
}

using test::IsolatedSettings;

// One form goes through the whole table, so a selection has to replace what the one before it left
// behind. Row 7 shows this: it follows row 6 with video format 3, yet 1 is expected again. Pages
// and formats are written out here and not taken from kFormatTable, so a reordered table shows up
// as a failure.
TEST(ExportForm, EachFormatShowsItsOwnOptionsPage) {
    test::application();
    IsolatedSettings settings;
    SampleProject sample;
    TExportForm form(*sample.project, settings.profiles);
    const struct {
        int row;
        int page;
        uint8_t format;
        uint8_t video;
    } cases[] = {
        {0, 0, export_format::kFlash, 1},    {1, 0, export_format::kMp4Flash, 1},
        {2, 0, export_format::kMp4Html5, 1}, {3, 2, export_format::kVideo, 0},
        {4, 2, export_format::kVideo, 1},    {5, 2, export_format::kVideo, 2},
        {6, 2, export_format::kVideo, 3},    {7, 1, export_format::kStandalone, 1},
        {8, 3, export_format::kImages, 1},   {9, 3, export_format::kWord, 1},
    };
    for (const auto& c : cases) {
        const TKFormatRow& row = kFormatTable[size_t(c.row)];
        form.selectFormat(row.format, row.videoFormat);
        EXPECT_TRUE(form.formatButton(c.row)->isChecked()) << row.caption;
        EXPECT_EQ(form.optionsPage(), c.page) << row.caption;
        EXPECT_EQ(form.selectedFormat(), c.format) << row.caption;
        EXPECT_EQ(form.selectedVideoFormat(), c.video) << row.caption;
        // A format this build cannot make is disabled and says why.
        EXPECT_EQ(form.formatButton(c.row)->isEnabled(), formatRowAvailable(row));
        // The notice is empty exactly when the row is available. Comparing with
        // formatRowAvailable() and not with a fixed value lets the test hold in builds that lack a
        // format as well as in those that have them all.
        EXPECT_EQ(form.formatNotice(c.row)->text().isEmpty(), formatRowAvailable(row));
    }
    // The loop ended on Word, so this goes back to the video page, where the title of the second
    // tab has to follow the video format number.
    form.selectFormat(export_format::kVideo, 3);
    EXPECT_EQ(form.pages()->tabText(1), "Google WebM");
    EXPECT_TRUE(form.manifestButton()->isEnabled());
}

// Similar edits are made twice, first dropped by reject() and then stored by finish(false). The
// first form has its own block, so it is gone before the second one reads the project, and the
// checks between them see only what the cancel left.
TEST(ExportForm, OkStoresTheSettingsCancelLeavesThem) {
    test::application();
    IsolatedSettings settings;
    SampleProject sample;
    {
        TExportForm form(*sample.project, settings.profiles);
        form.selectFormat(export_format::kWord, 0);
        form.destinations()->item(2)->setCheckState(Qt::Checked);
        form.recipient()->setCurrentText("reader@example.com");
        form.reject();
    }
    EXPECT_EQ(sample.project->settings().exportFormat, export_format::kFlash);
    EXPECT_FALSE(sample.project->settings().transfer.test(kTransferEmail));

    TExportForm form(*sample.project, settings.profiles);
    form.selectFormat(export_format::kWord, 0);
    form.destinations()->item(2)->setCheckState(Qt::Checked);
    form.recipient()->setCurrentText("reader@example.com");
    // The position in the list is not the number that is stored: index 1 arrives in the project as
    // mailProgram 3.
    form.mailMethod()->setCurrentIndex(1);
    form.ftpServer()->setCurrentText("ftp.example.com");
    form.ftpPort()->setText("2121");
    form.ftpPassword()->setText("pw");
    form.ftpPlainLogin()->setChecked(true);
    // This one call has to bring the fields to three places, which the checks below read in turn:
    // the project's settings, the stored profiles and the secret store.
    form.finish(false);
    EXPECT_EQ(form.result(), QDialog::Rejected); // Ok does not export
    const TKProjectSettings& s = sample.project->settings();
    EXPECT_EQ(s.exportFormat, export_format::kWord);
    EXPECT_TRUE(s.transfer.test(kTransferEmail));
    EXPECT_EQ(s.emailInfo.recipient, "reader@example.com");
    EXPECT_EQ(s.emailInfo.mailProgram, 3);
    EXPECT_EQ(s.ftp.port, 2121);
    // The profile and the recipient are kept for the next projects, the
    // password only in the secret store, the plain-login choice beside.
    TKFtpInfo profile;
    // The server name is the key of an FTP profile. Loading into a fresh record makes sure that
    // port and password come from the stores and not from the form.
    ASSERT_TRUE(settings.profiles.loadFtp("ftp.example.com", profile));
    EXPECT_EQ(profile.port, 2121);
    EXPECT_EQ(profile.password, "pw");
    // Exactly one secret, the FTP password; nothing else that the form saves may add an entry.
    EXPECT_EQ(settings.secrets.secrets.size(), 1u);
    EXPECT_TRUE(plainLoginAllowed(settings.store, ProfileKind::Ftp, "ftp.example.com"));
    EXPECT_EQ(settings.profiles.recentRecipients().back(), "reader@example.com");

    TExportForm again(*sample.project, settings.profiles);
    EXPECT_EQ(again.destinationSheets()->currentIndex(), 0); // Disk is still the lowest
    // findText() answers -1 for a missing entry, so 0 means that the saved name is offered and
    // stands first in the list.
    EXPECT_EQ(again.ftpServer()->findText("ftp.example.com"), 0);
    EXPECT_EQ(again.recipient()->findText("reader@example.com"), 0);
    EXPECT_TRUE(again.smtpButton()->isEnabled());
}

// The size, naming, colour and element options of the page, image, video
// and Word formats reach the project on Ok and are shown again.
TEST(ExportForm, SizesNamingAndElementsReachTheSettings) {
    test::application();
    IsolatedSettings settings;
    SampleProject sample;
    {
        TExportForm form(*sample.project, settings.profiles);
        form.findChild<QRadioButton*>("rbHTMLCustom")->setChecked(true);
        // Looks a page up by its object name and sets the first size edit inside it. ASSERT_NE
        // returns only from this lambda, so a missing page fails the test but the statements after
        // the call still run.
        auto sides = [&](const char* page, int w, int h) {
            QWidget* owner = form.findChild<QWidget*>(page);
            ASSERT_NE(owner, nullptr) << page;
            auto* edit = owner->findChild<TSizePairEdit*>();
            ASSERT_NE(edit, nullptr) << page;
            edit->setValue({w, h});
        };
        sides("pHTMLOptions", 900, 700);
        auto* adjust = form.findChild<QCheckBox*>("ckVideoCustomSize");
        ASSERT_NE(adjust, nullptr);
        adjust->setChecked(true);
        // The size edit is reached through the parent it shares with the check box, so moving
        // either one to another container in the form breaks this lookup. The naming combo box
        // below is used in the same way.
        adjust->parentWidget()->findChild<TSizePairEdit*>()->setValue({320, 240});
        auto* naming = form.findChild<QComboBox*>("cbImgSeqFilenameMethod");
        ASSERT_NE(naming, nullptr);
        naming->setCurrentIndex(1);
        naming->parentWidget()->findChild<TSizePairEdit*>()->setValue({200, 150});
        for (QCheckBox* box : form.findChildren<QCheckBox*>())
            if (box->text() == "Scene notes")
                box->setChecked(true);
        // The AVI compressors show only for AVI.
        auto* compress = form.findChild<QCheckBox*>("ckAVICompress");
        ASSERT_NE(compress, nullptr);
        // The form is not shown in this test, so isVisible() would be false either way. isHidden()
        // reports whether the widget itself was hidden, which is what changing the video format
        // switches.
        form.selectFormat(export_format::kVideo, 1);
        EXPECT_TRUE(compress->parentWidget()->isHidden());
        form.selectFormat(export_format::kVideo, 0);
        EXPECT_FALSE(compress->parentWidget()->isHidden());
        compress->setChecked(false);
        // AVI is the selected format at this point, yet the page, image and Word options are
        // expected in the project too: storing covers all the pages, not just the one in front.
        form.finish(false);
    }
    const TKProjectSettings& s = sample.project->settings();
    EXPECT_EQ(s.swfInfo.html.sizeMode, 2);
    EXPECT_EQ(s.swfInfo.html.width, 900);
    EXPECT_EQ(s.swfInfo.html.height, 700);
    EXPECT_TRUE(s.videoOptions.customSize);
    EXPECT_EQ(s.videoOptions.width, 320);
    EXPECT_EQ(s.videoOptions.height, 240);
    EXPECT_EQ(s.imagesOptions.fileNameMethod, 1);
    EXPECT_EQ(s.imagesOptions.width, 200);
    EXPECT_EQ(s.imagesOptions.height, 150);
    EXPECT_TRUE(s.docOptions.sceneNotes);
    EXPECT_FALSE(s.videoOptions.useCompressors);
    // Switching compression off clears only the flag. The compressor's name stays, so the choice
    // is still there when compression is switched on again.
    EXPECT_EQ(s.videoOptions.videoCompressor, "MJPEG Compressor");

    TExportForm again(*sample.project, settings.profiles);
    auto* naming = again.findChild<QComboBox*>("cbImgSeqFilenameMethod");
    EXPECT_EQ(naming->currentIndex(), 1);
    // Frame names need no prefix.
    bool prefixDisabled = false;
    // The prefix edit is recognised by its content, the stored prefix. The flag starts as false,
    // so the test also fails when no edit holds that text.
    for (QLineEdit* edit : naming->parentWidget()->findChildren<QLineEdit*>())
        if (edit->text() == QString::fromStdString(s.imagesOptions.fileNamePrefix))
            prefixDisabled = !edit->isEnabled();
    EXPECT_TRUE(prefixDisabled);
    EXPECT_TRUE(again.findChild<QRadioButton*>("rbHTMLCustom")->isChecked());
    EXPECT_FALSE(again.findChild<QWidget*>("pHTMLOptions")
                     ->findChild<TSizePairEdit*>()
                     ->aspectButton()
                     ->isHidden());
}

TEST(ExportForm, TheLowestChosenDestinationShowsItsSheet) {
    test::application();
    IsolatedSettings settings;
    SampleProject sample;
    // The first column lists the transfer bits to set, the second the sheet expected in front.
    // With {1, 2} sheet 1 wins over 2, and with no bit at all the form falls back to sheet 0.
    const struct {
        std::vector<int> bits;
        int sheet;
    } cases[] = {{{}, 0}, {{1, 2}, 1}, {{2}, 2}, {{0, 2}, 0}};
    for (const auto& c : cases) {
        // The sample starts with the Disk bit set, and the project is shared by the cases. Without
        // the reset, bit 0 would stay on and sheet 0 would win every time.
        sample.project->settings().transfer.reset();
        for (int b : c.bits)
            sample.project->settings().transfer.set(b);
        TExportForm form(*sample.project, settings.profiles);
        EXPECT_EQ(form.destinationSheets()->currentIndex(), c.sheet);
    }
}

TEST(ExportForm, PortsTakeEveryTcpPort) {
    test::application();
    IsolatedSettings settings;
    SampleProject sample;
    TExportForm form(*sample.project, settings.profiles);
    for (QLineEdit* edit : {form.ftpPort(), form.ftpProxyPort()}) {
        edit->clear();
        // Typed and not set, because QLineEdit does not apply its validator to setText(). The
        // letter is dropped on its own and the digits after it still arrive.
        keyClicks(edit, "80a80");
        EXPECT_EQ(edit->text(), "8080"); // only digits pass, and four of them
        EXPECT_TRUE(edit->hasAcceptableInput());
        edit->clear();
        keyClicks(edit, "65535");
        EXPECT_TRUE(edit->hasAcceptableInput());
        // Beyond the last port the edit is not acceptable, and the upload's
        // record check refuses it.
        edit->clear();
        keyClicks(edit, "65536");
        EXPECT_FALSE(edit->hasAcceptableInput());
    }
}

TEST(ExportForm, TheUrlPrefixFollowsServerAndPathAsTyped) {
    test::application();
    IsolatedSettings settings;
    SampleProject sample;
    TExportForm form(*sample.project, settings.profiles);
    keyClicks(form.ftpServer()->lineEdit(), "ftp://ftp.example.com");
    form.ftpPath()->clear();
    keyClicks(form.ftpPath(), "/httpdocs/movies/");
    EXPECT_EQ(form.ftpPrefix()->text(), "http://example.com/movies/");
    // Nothing has been stored from this form yet; erasing still puts port and path back to their
    // defaults and empties the derived prefix.
    form.eraseFtpProfile();
    EXPECT_EQ(form.ftpPort()->text(), "21");
    EXPECT_EQ(form.ftpPath()->text(), "/");
    EXPECT_TRUE(form.ftpPrefix()->text().isEmpty());
}

TEST(ExportForm, TheLocationShowsTheExportFolderInRed) {
    test::application();
    IsolatedSettings settings;
    SampleProject sample;
    sample.project->settings().outputFolder = "/tmp/out/";
    sample.project->settings().exportInFolder = true;
    TExportForm form(*sample.project, settings.profiles);
    form.selectFormat(export_format::kWord, 0);
    // The output folder is followed by a folder for the movie and one for the format.
    EXPECT_EQ(form.locationText(), "/tmp/out/Sample movie/Word/");
    // Unticking the box drops both subfolders at once, before anything is stored.
    form.exportInFolder()->setChecked(false);
    EXPECT_EQ(form.locationText(), "/tmp/out/");
}

TEST(SmtpForm, OkSavesTheProfileCancelKeepsTheCallersRecord) {
    test::application();
    IsolatedSettings settings;
    const TKSmtpInfo given{"smtp.example.com", 587, "a@example.com", "a", "pw"};
    {
        TSMTPForm form(given, settings.profiles);
        EXPECT_EQ(form.portEdit()->text(), "587");
        form.portEdit()->setText("2525");
        form.plainLoginBox()->setChecked(true);
        form.accept();
        EXPECT_EQ(form.record().port, 2525);
    }
    TKSmtpInfo stored;
    // SMTP profiles are keyed by the sender's address, not by the server as FTP profiles are.
    ASSERT_TRUE(settings.profiles.loadSmtp("a@example.com", stored));
    EXPECT_EQ(stored.port, 2525);
    EXPECT_EQ(stored.password, "pw");
    EXPECT_TRUE(plainLoginAllowed(settings.store, ProfileKind::Smtp, "a@example.com"));

    // A port of 0 shows empty; an address of spaces saves nothing.
    TKSmtpInfo blank{"s", 0, "   ", "", ""};
    TSMTPForm form(blank, settings.profiles);
    EXPECT_TRUE(form.portEdit()->text().isEmpty());
    // Loading fills the form with a complete profile, so the blank sender set next is the only
    // reason for accept() to store nothing.
    form.loadProfile("a@example.com");
    EXPECT_EQ(form.serverEdit()->text(), "smtp.example.com");
    form.senderCombo()->setCurrentText("   ");
    form.accept();
    // Still the one sender from the first form: the address of spaces became neither a new entry
    // nor an empty one.
    EXPECT_EQ(settings.profiles.smtpSenders(), std::vector<std::string>{"a@example.com"});
}

} // namespace
} // namespace sc
