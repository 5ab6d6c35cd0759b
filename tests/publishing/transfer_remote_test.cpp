// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/transfer_remote.h"

#include "platform/record_store.h"
#include "publishing/export_run.h"
#include "publishing_test_support.h"
#include "transfer_servers.h"

#include <QFile>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::LocalServer;
using test::RecordingProgress;
using test::SampleProject;
using test::SelfSignedCertificate;
using test::TempDir;

// Exercises FTP upload and e-mail sending, from the checks on a record up to a whole export run.
// Servers on the local machine present a self-signed certificate, and the client settings from
// trusting() name that same certificate as authority, so leaving them out produces the untrusted
// case. Tests compare the files and mails the servers stored with what was sent, and read failures
// from the recorded progress. The e-mail tests also check that line breaks in a recipient or
// subject cannot add headers.
const SelfSignedCertificate& certificate() {
    // Made on the first call and shared by the tests of this process, so the servers and
    // trusting() refer to one certificate.
    static SelfSignedCertificate cert;
    return cert;
}

TransferSecurity trusting() {
    TransferSecurity s;
    s.caFile = certificate().certificate().string();
    return s;
}

// A record that passes the rules when the port is in range; tests copy it and spoil a single
// field. The path is the root of the served folder.
TKFtpInfo ftpRecord(int port) {
    TKFtpInfo ftp;
    ftp.server = "127.0.0.1";
    ftp.port = port;
    ftp.path = "/";
    ftp.userName = test::kServerUser;
    ftp.password = test::kServerPassword;
    return ftp;
}

// The product alone repeats every 256 bytes. Mixing in i >> 9 changes the pattern every 512 bytes,
// so a lost or swapped block shows: with seed 1, byte 0 is 7 and byte 512 is 6.
std::vector<uint8_t> bytesOf(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t((i * 131 + seed * 7) ^ (i >> 9));
    return b;
}

TEST(FtpRecord, EveryBrokenRuleIsReportedAndWidePortsPass) {
    TKFtpInfo bad;
    // A server of blanks counts as empty, as does port 0. A proxy port without a proxy server is
    // an error too, and the reverse case follows below.
    bad.server = " ";
    bad.port = 0;
    bad.password = "p";
    bad.proxyPort = 3128;
    EXPECT_EQ(ftpRecordErrors(bad),
              (std::vector<std::string>{"FTP Server is empty", "FTP Port is empty",
                                        "FTP Username is empty", "FTP Proxy Server is empty"}));
    TKFtpInfo proxyWithoutPort = ftpRecord(2121);
    proxyWithoutPort.proxyServer = "proxy";
    EXPECT_EQ(ftpRecordErrors(proxyWithoutPort),
              std::vector<std::string>{"FTP Proxy Port is empty"});
    // 65535 is the highest TCP port and must pass; 65536 below is the first one refused.
    TKFtpInfo wide = ftpRecord(65535);
    wide.proxyServer = "proxy";
    wide.proxyPort = 8080;
    EXPECT_TRUE(ftpRecordErrors(wide).empty());
    EXPECT_EQ(ftpRecordErrors(ftpRecord(65536)),
              std::vector<std::string>{"FTP Port is not between 1 and 65535"});
}

TEST(FtpRecord, BothErrorsComeWithoutAConnectionAttempt) {
    TKFtpInfo ftp = ftpRecord(1); // nothing listens on port 1
    ftp.userName.clear();
    ftp.proxyPort = 8080;
    RecordingProgress progress;
    // The list holds the two record errors and no connection error, so the rules were checked
    // before the network was touched.
    EXPECT_FALSE(uploadToFtp({}, ftp, false, false, trusting(), progress));
    EXPECT_EQ(progress.errors, (std::vector<std::string>{"FTP Username is empty",
                                                         "FTP Proxy Server is empty"}));
}

TEST(PlainLogin, TheChoiceIsKeptPerProfileBesideTheRecords) {
    TempDir dir;
    RecordStore store(dir.path());
    // Without a stored choice a plain login is refused, so it takes an explicit yes.
    EXPECT_FALSE(plainLoginAllowed(store, ProfileKind::Ftp, "ftp.example.com"));
    setPlainLoginAllowed(store, ProfileKind::Ftp, "ftp.example.com", true);
    EXPECT_TRUE(plainLoginAllowed(store, ProfileKind::Ftp, "ftp.example.com"));
    // The choice belongs to the pair of kind and name: the same name under Smtp and another name
    // under Ftp both stay refused.
    EXPECT_FALSE(plainLoginAllowed(store, ProfileKind::Smtp, "ftp.example.com"));
    EXPECT_FALSE(plainLoginAllowed(store, ProfileKind::Ftp, "other.example.com"));
    // The choice must not appear as a value among the FTP records, where it could be taken for a
    // profile.
    EXPECT_TRUE(store.valueNames("Show Crafter 11/Export/FTP").empty());
    setPlainLoginAllowed(store, ProfileKind::Ftp, "ftp.example.com", false);
    EXPECT_FALSE(plainLoginAllowed(store, ProfileKind::Ftp, "ftp.example.com"));
}

class RemoteTransfer : public ::testing::Test {
protected:
    // A failed assertion in SetUp makes gtest skip the test body, so no server starts without a
    // certificate.
    void SetUp() override { ASSERT_TRUE(certificate().ok()); }
    // The root folder of the server: an upload to "/" turns up here and can be read directly.
    TempDir served;
    TempDir local;
};

TEST_F(RemoteTransfer, AFolderOutputIsUploadedWithItsFilesByteIdentical) {
    LocalServer server("ftp", served.path(), certificate());
    // Port 0 means there is no server to talk to, and going on would give misleading upload
    // errors.
    ASSERT_NE(server.port(), 0);
    test::writeFile(local / "page.html", bytesOf(5000, 1));
    fs::create_directories(local / "player/sub");
    test::writeFile(local / "player/ruffle.js", bytesOf(700000, 2));
    test::writeFile(local / "player/sub/core.wasm", bytesOf(1 << 20, 3));
    const std::vector<fs::path> outputs{local / "page.html", local / "player"};
    RecordingProgress progress;
    // The size of the three files together, 1753576 bytes; the upload must end at exactly this
    // count.
    progress.setBytesTotal(5000 + 700000 + (1 << 20));
    ASSERT_TRUE(uploadToFtp(outputs, ftpRecord(server.port()), false, false, trusting(), progress))
        << (progress.errors.empty() ? "" : progress.errors.front());
    // The folder is uploaded under its own name with its subfolder, though neither exists on the
    // server beforehand.
    EXPECT_EQ(progress.tasks, std::vector<std::string>{"upload files"});
    for (const char* name : {"page.html", "player/ruffle.js", "player/sub/core.wasm"})
        EXPECT_EQ(test::readFile(served / name), test::readFile(local / name)) << name;
    EXPECT_EQ(progress.bytesDone(), progress.bytesTotal());
    EXPECT_TRUE(std::is_sorted(progress.bars.begin(), progress.bars.end()));
    EXPECT_EQ(progress.bars.back(), 100);
}

// Each attempt spoils one thing: the first has a good certificate and a bad password, the second a
// good password and no trusted certificate. The messages must tell the two apart.
TEST_F(RemoteTransfer, AWrongPasswordAndAnUntrustedServerAreReported) {
    LocalServer server("ftp", served.path(), certificate());
    ASSERT_NE(server.port(), 0);
    test::writeFile(local / "movie.swf", bytesOf(1000, 4));
    TKFtpInfo wrong = ftpRecord(server.port());
    wrong.password = "wrong";
    RecordingProgress refused;
    EXPECT_FALSE(uploadToFtp({local / "movie.swf"}, wrong, false, false, trusting(), refused));
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_NE(refused.errors[0].find("password was refused"), std::string::npos);
    RecordingProgress untrusted;
    EXPECT_FALSE(uploadToFtp({local / "movie.swf"}, ftpRecord(server.port()), false, false,
                             TransferSecurity{}, untrusted));
    ASSERT_EQ(untrusted.errors.size(), 1u);
    EXPECT_NE(untrusted.errors[0].find("certificate is not trusted"), std::string::npos);
    // Checked after both attempts, so neither may leave even an empty file.
    EXPECT_FALSE(fs::exists(served / "movie.swf"));
}

TEST_F(RemoteTransfer, AMissingPathIsReported) {
    LocalServer server("ftp", served.path(), certificate());
    ASSERT_NE(server.port(), 0);
    TKFtpInfo ftp = ftpRecord(server.port());
    ftp.path = "/missing";
    RecordingProgress progress;
    // With no outputs to send, the error can come from the check of the path alone.
    EXPECT_FALSE(uploadToFtp({}, ftp, false, false, trusting(), progress));
    EXPECT_EQ(progress.errors, std::vector<std::string>{"Path does not exist"});
}

TEST(EmailArguments, XdgEmailGetsAnArgumentListWithoutLineBreaksOrOptions) {
    // Recipients are split at semicolons and commas, and entries that start with a dash are
    // dropped, since xdg-email would read them as options. The subject loses its line breaks and
    // becomes one argument, while the body keeps them.
    EXPECT_EQ(xdgEmailArguments("a@x.org\r\n; --attach=/etc/passwd; -x@y.org, b@y.org",
                                "Movie\r\nBcc: c@z.org", "Line 1\nLine 2", {"/tmp/m.zip"}),
              (std::vector<std::string>{"--utf8", "--subject", "MovieBcc: c@z.org", "--body",
                                        "Line 1\nLine 2", "--attach", "/tmp/m.zip", "a@x.org",
                                        "b@y.org"}));
}

TEST(EmailByProgram, TheMailProgramIsHandedTheZip) {
    SampleProject sample;
    TempDir bin;
    const fs::path log = bin / "args";
    // A stand-in for xdg-email that writes its arguments, one a line.
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                               log.string() + "\n";
    test::writeFile(bin / "xdg-email", std::vector<uint8_t>(script.begin(), script.end()));
    // The script needs the execute bit to be found and started through PATH.
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    // The folder goes in front, so this script is found before an installed xdg-email.
    test::EnvGuard path("PATH", bin.path().string() + ":" + std::string(getenv("PATH")));
    test::writeFile(sample.work / "sample.swf", bytesOf(100, 5));
    auto& mail = sample.project->settings().emailInfo;
    mail.mailProgram = 0;
    mail.recipient = "reader@example.com";
    mail.subject = "Movie";
    mail.body = "Here";
    RecordingProgress progress;
    ASSERT_TRUE(sendOutputsByEmail({sample.work / "sample.swf"}, *sample.project, sample.work,
                                   TransferSecurity{}, progress))
        << (progress.errors.empty() ? "" : progress.errors.front());
    const auto bytes = test::readFile(log);
    // The attachment is a zip named after the project, not the bare swf, and the recipient comes
    // last.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "--utf8\n--subject\nMovie\n--body\nHere\n--attach\n" +
                  (sample.work / "Sample movie.zip").string() + "\nreader@example.com\n");
    // The zip must outlast the call, because xdg-email hands over a path that the mail program may
    // open later.
    EXPECT_TRUE(fs::exists(sample.work / "Sample movie.zip"));
}

TEST_F(RemoteTransfer, AnExportIsUploadedAndMailedThroughTheRun) {
    LocalServer ftpServer("ftp", served.path(), certificate());
    TempDir mails;
    LocalServer smtpServer("smtp", mails.path(), certificate());
    ASSERT_NE(ftpServer.port(), 0);
    ASSERT_NE(smtpServer.port(), 0);
    SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.swfInfo.withHtml = false;
    // Clears the destinations the sample came with, so that exactly FTP and e-mail run.
    s.transfer.reset();
    s.transfer.set(kTransferFtp);
    s.transfer.set(kTransferEmail);
    s.ftp = ftpRecord(ftpServer.port());
    // With this value the mail goes through the SMTP server below instead of the xdg-email
    // program.
    s.emailInfo.mailProgram = 3;
    s.emailInfo.smtp = {"127.0.0.1", smtpServer.port(), "author@example.com", test::kServerUser,
                        test::kServerPassword};
    s.emailInfo.recipient = "reader@example.com\r\nBcc: victim@example.net";
    s.emailInfo.subject = "Sample\r\nX-Injected: 1";
    // The swf is attached as it is, which the filename check below relies on.
    s.emailZip = false;
    RecordingProgress progress;
    TMExport run(*sample.project, progress);
    // Has to be set before run(), or both servers would be refused as untrusted.
    run.setTransferSecurity(trusting());
    ASSERT_TRUE(run.run()) << (progress.errors.empty() ? "" : progress.errors.front());
    EXPECT_EQ(test::readFile(served / "sample.swf"), test::readFile(sample.work / "sample.swf"));
    const auto eml = test::readFile(mails / "mail-1.eml");
    const std::string text(eml.begin(), eml.end());
    // The line break is taken out and the rest stays as harmless subject text; the next two checks
    // look for a header line starting with the injected name.
    EXPECT_NE(text.find("Subject: SampleX-Injected: 1\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nX-Injected"), std::string::npos);
    EXPECT_EQ(text.find("\r\nBcc"), std::string::npos);
    EXPECT_NE(text.find("filename=\"sample.swf\""), std::string::npos);
    // Every address of the envelope is shown in the To header: none is hidden.
    EXPECT_NE(text.find("To: reader@example.com, victim@example.net\r\n"), std::string::npos);
    // The envelope decides who receives the mail whatever the headers say, so it is compared in
    // full with the same two addresses.
    const auto env = test::readFile(mails / "mail-1.json");
    EXPECT_EQ(std::string(env.begin(), env.end()),
              R"({"from": "author@example.com", "to": ["reader@example.com", "victim@example.net"]})");
}

} // namespace
} // namespace sc
