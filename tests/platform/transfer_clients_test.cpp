// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ftp_client.h"
#include "platform/smtp_client.h"

#include "transfer_servers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::LocalServer;
using test::SelfSignedCertificate;
using test::TempDir;

// Pseudo-random bytes that are the same on every run for the same seed, so a failed comparison can
// be repeated. The unsigned arithmetic wraps at 32 bits by definition. Each byte is taken from
// bits 16 to 23, because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> someBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return bytes;
}

// Made on the first call and then shared by all tests in the process, so the servers present the
// same certificate that the clients are told to trust. Fixtures check ok() on it before they start
// a server.
const SelfSignedCertificate& certificate() {
    static SelfSignedCertificate cert;
    return cert;
}

// A connection of either kind that logs in to the local server and trusts
// its certificate.
template <class Connection>
Connection loginTo(const LocalServer& server, const std::string& password) {
    // Works for both connection types because they use the same field names. The port is read from
    // the running server, so the server must have been started first; the tests assert that it is
    // not 0.
    Connection c;
    c.host = "127.0.0.1";
    c.port = server.port();
    c.userName = test::kServerUser;
    c.password = password;
    // The self-signed certificate is accepted only because it is named here as its own authority.
    // Tests that clear this field get the untrusted case.
    c.security.caFile = certificate().certificate().string();
    return c;
}

FtpConnection ftpTo(const LocalServer& server, const std::string& password = test::kServerPassword) {
    return loginTo<FtpConnection>(server, password);
}

SmtpConnection smtpTo(const LocalServer& server, const std::string& password = test::kServerPassword) {
    return loginTo<SmtpConnection>(server, password);
}

class FtpClientTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use a
    // certificate that was not made.
    void SetUp() override { ASSERT_TRUE(certificate().ok()) << "openssl made no certificate"; }
    // `served` is the root folder the server shows to clients and `local` holds the files to send.
    // Keeping them apart means a file found in `served` really came through the transfer.
    TempDir served;
    TempDir local;
};

TEST_F(FtpClientTest, UploadedFilesAreByteIdenticalOnTheServer) {
    LocalServer server("ftp", served.path(), certificate());
    ASSERT_NE(server.port(), 0);
    // Only "site" is created. The "player" folder of the second upload does not exist yet, so that
    // upload also has to create it.
    fs::create_directories(served / "site");
    const auto page = someBytes(3000, 1);
    // 5 << 20 is 5242880 bytes, enough for the progress callback to be of interest; the page of
    // 3000 bytes covers the small case.
    const auto movie = someBytes(5 << 20, 2);
    test::writeFile(local / "page.html", page);
    test::writeFile(local / "movie.swf", movie);
    FtpConnection c = ftpTo(server);
    c.path = "/site";
    FtpClient client(c);
    ASSERT_TRUE(client.open().ok());
    int64_t last = 0;
    bool rising = true;
    // Records whether the count ever falls, over both uploads. Equal values in a row are allowed.
    // `last` is reset between the files because each upload counts its own bytes from the start.
    auto progress = [&](int64_t sent) {
        rising = rising && sent >= last;
        last = sent;
    };
    TransferResult r = client.upload(local / "page.html", "page.html", progress);
    ASSERT_TRUE(r.ok()) << r.message;
    last = 0;
    r = client.upload(local / "movie.swf", "player/movie.swf", progress);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, int64_t(movie.size()));
    int64_t size = 0;
    ASSERT_TRUE(client.remoteSize("player/movie.swf", size).ok());
    EXPECT_EQ(size, int64_t(movie.size()));
    // The connection is closed before the files are read back from the server's folder and
    // compared byte for byte.
    client.close();
    EXPECT_EQ(test::readFile(served / "site/page.html"), page);
    EXPECT_EQ(test::readFile(served / "site/player/movie.swf"), movie);
}

TEST_F(FtpClientTest, RefusalsAreToldApart) {
    LocalServer tls("ftp", served.path(), certificate());
    // The last argument starts the variant that offers no TLS. The login cases against it depend
    // on whether the profile allows a password in clear.
    LocalServer plain("ftp", served.path(), certificate(), true);
    ASSERT_NE(tls.port(), 0);
    ASSERT_NE(plain.port(), 0);
    struct Case {
        const char* what;
        FtpConnection connection;
        TransferError expected;
    };
    FtpConnection wrongPassword = ftpTo(tls, "wrong");
    FtpConnection untrusted = ftpTo(tls);
    // Without the certificate file nothing vouches for the self-signed certificate, so the check
    // of the server must fail even though the name and password are right.
    untrusted.security.caFile.clear();
    FtpConnection missingPath = ftpTo(tls);
    missingPath.path = "/no/such/folder";
    FtpConnection clear = ftpTo(plain);
    FtpConnection clearAllowed = ftpTo(plain);
    clearAllowed.security.allowPlainLogin = true;
    // Each case differs from a working login in one point, so the reported error can have only
    // that cause. The last entry is the unchanged login and shows that the setup itself works.
    const Case cases[] = {
        {"wrong password", wrongPassword, TransferError::Login},
        {"untrusted certificate", untrusted, TransferError::Certificate},
        {"missing path", missingPath, TransferError::PathMissing},
        {"password without TLS", clear, TransferError::TlsRequired},
        {"password in clear allowed by the profile", clearAllowed, TransferError::None},
        {"the right login", ftpTo(tls), TransferError::None},
    };
    for (const Case& c : cases) {
        FtpClient client(c.connection);
        const TransferResult r = client.open();
        EXPECT_EQ(r.error, c.expected) << c.what << ": " << r.message;
        // Checks both directions: a failure must bring a message and a success must leave it
        // empty.
        EXPECT_EQ(r.message.empty(), c.expected == TransferError::None) << c.what;
    }
}

TEST_F(FtpClientTest, CancelEndsTheUploadAndReportsIt) {
    LocalServer server("ftp", served.path(), certificate());
    ASSERT_NE(server.port(), 0);
    test::writeFile(local / "big.bin", someBytes(8 << 20, 3));
    FtpClient client(ftpTo(server));
    // The two callbacks share this flag. The progress callback sets it once bytes have been sent
    // and the cancel callback returns it, so the upload is stopped in the middle and not before it
    // starts. The 8 MiB file leaves plenty still to send at that point.
    bool started = false;
    const TransferResult r = client.upload(
        local / "big.bin", "big.bin", [&](int64_t sent) { started = started || sent > 0; },
        [&] { return started; });
    EXPECT_TRUE(r.cancelled()) << r.message;
}

TEST_F(FtpClientTest, AnUnreadableFileIsALocalError) {
    LocalServer server("ftp", served.path(), certificate());
    ASSERT_NE(server.port(), 0);
    FtpClient client(ftpTo(server));
    // The source file does not exist, so the error must be Local and not one of the server's. The
    // check after it makes sure that no empty file was left on the server.
    EXPECT_EQ(client.upload(local / "missing.swf", "missing.swf").error, TransferError::Local);
    EXPECT_FALSE(fs::exists(served / "missing.swf"));
}

// Only builds addresses and needs no server. A path with a leading slash gets "%2F" so that it
// starts at the server's root and not in the login folder, and spaces become "%20". The first case
// sets no port and expects 21.
TEST(FtpClientUrl, ThePathIsTakenFromTheRootAndEscaped) {
    FtpConnection c;
    c.host = "example.com";
    c.path = "/www/my site";
    EXPECT_EQ(FtpClient(c).urlOf("a b.html"), "ftp://example.com:21/%2F/www/my%20site/a%20b.html");
    // A path without a leading slash stays relative to the login folder, so no "%2F" appears, and
    // its trailing slash is not doubled. Port 990 switches the scheme to ftps.
    c.path = "docs/";
    c.port = 990;
    EXPECT_EQ(FtpClient(c).urlOf("x/y.js"), "ftps://example.com:990/docs/x/y.js");
    // The root path with an empty name still ends in a slash, so the result names a folder.
    c.path = "/";
    c.port = 2121;
    EXPECT_EQ(FtpClient(c).urlOf(""), "ftp://example.com:2121/%2F/");
}

// A captured mail read by Python's own mail parser.
struct ParsedMail {
    std::string subject, to, from;
    std::vector<std::string> headers;
    std::vector<std::string> attachmentNames;
    std::vector<std::vector<uint8_t>> attachments;
    std::string body;
};

// Reading the mail with an independent parser keeps an error in the writer from being hidden by
// the same error in a reader of our own. The script prints one JSON object; if Python fails or
// takes longer than 60 seconds, the parse gives an empty object and the fields stay empty, so the
// comparisons fail.
ParsedMail parseMail(const fs::path& eml) {
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import email,json,sys,base64\n"
             "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
             "a=[p for p in m.walk() if p.get_filename()]\n"
             "b=[p for p in m.walk() if p.get_content_type()=='text/plain']\n"
             "print(json.dumps({'subject':str(email.header.make_header(email.header.decode_header(m['Subject']))),"
             "'to':m['To'],'from':m['From'],'headers':list(m.keys()),"
             "'names':[p.get_filename() for p in a],"
             "'data':[base64.b64encode(p.get_payload(decode=True)).decode() for p in a],"
             "'body':b[0].get_payload(decode=True).decode() if b else ''}))",
             QString::fromStdString(eml.string())});
    p.waitForFinished(60000);
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    ParsedMail m;
    m.subject = o["subject"].toString().toStdString();
    m.to = o["to"].toString().toStdString();
    m.from = o["from"].toString().toStdString();
    m.body = o["body"].toString().toStdString();
    for (const auto& h : o["headers"].toArray())
        m.headers.push_back(h.toString().toStdString());
    for (const auto& n : o["names"].toArray())
        m.attachmentNames.push_back(n.toString().toStdString());
    for (const auto& d : o["data"].toArray()) {
        // JSON cannot carry raw bytes, so the script sends attachments as base64 and they are
        // decoded here. Names and data are listed in the same order, so equal indexes belong
        // together.
        const QByteArray bytes = QByteArray::fromBase64(d.toString().toLatin1());
        m.attachments.emplace_back(bytes.begin(), bytes.end());
    }
    return m;
}

// Reads the sender and recipients that the server stored beside the mail. These are the SMTP
// envelope, which decides where a mail goes, and they can differ from the From and To headers
// inside it.
QJsonObject envelope(const fs::path& json) {
    const auto bytes = test::readFile(json);
    return QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                              qsizetype(bytes.size())))
        .object();
}

class SmtpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(certificate().ok()) << "openssl made no certificate"; }
    TempDir mails;
    TempDir local;
};

TEST_F(SmtpClientTest, TheMailCarriesAttachmentSubjectAndRecipient) {
    LocalServer server("smtp", mails.path(), certificate());
    ASSERT_NE(server.port(), 0);
    const auto zip = someBytes(300000, 4);
    test::writeFile(local / "movie.zip", zip);
    MailMessage m;
    m.sender = "author@example.com";
    // Mixes a display name, a semicolon and a plain address. Both the To header and the envelope
    // are expected to hold bare addresses, with the header joining them by a comma and a space.
    m.recipients = "Reader <reader@example.com>; second@example.org";
    m.subject = "Your movie: Größe";
    m.body = "The movie is attached.";
    m.attachments = {local / "movie.zip"};
    int64_t sent = 0, total = 0;
    const TransferResult r =
        SmtpClient(smtpTo(server)).send(m, [&](int64_t s, int64_t t) { sent = s, total = t; });
    ASSERT_TRUE(r.ok()) << r.message;
    // The total covers the whole mail and not just the attachment, so it must exceed the 300000
    // bytes of the zip. At the end the sent count has to meet it exactly.
    EXPECT_GT(total, int64_t(zip.size()));
    EXPECT_EQ(sent, total);
    const ParsedMail mail = parseMail(mails / "mail-1.eml");
    EXPECT_EQ(mail.subject, m.subject);
    EXPECT_EQ(mail.from, "author@example.com");
    EXPECT_EQ(mail.to, "reader@example.com, second@example.org");
    EXPECT_EQ(mail.body, m.body);
    ASSERT_EQ(mail.attachmentNames, std::vector<std::string>{"movie.zip"});
    EXPECT_EQ(mail.attachments[0], zip);
    const QJsonObject env = envelope(mails / "mail-1.json");
    EXPECT_EQ(env["from"].toString(), "author@example.com");
    EXPECT_EQ(env["to"].toArray(), (QJsonArray{"reader@example.com", "second@example.org"}));
}

TEST_F(SmtpClientTest, LineBreaksInRecipientAndSubjectAddNoHeader) {
    LocalServer server("smtp", mails.path(), certificate());
    ASSERT_NE(server.port(), 0);
    MailMessage m;
    // A line break ends a header in a mail, so each of these values could start a new header if it
    // were copied as it is.
    m.sender = "author@example.com\r\n";
    m.recipients = "reader@example.com\r\n";
    m.subject = "Movie\r\nX-Injected: yes\nBcc: victim@example.net";
    const TransferResult r = SmtpClient(smtpTo(server)).send(m);
    ASSERT_TRUE(r.ok()) << r.message;
    const ParsedMail mail = parseMail(mails / "mail-1.eml");
    // The breaks are dropped and nothing is put in their place, which is why the words run
    // together. The text survives as part of the subject.
    EXPECT_EQ(mail.subject, "MovieX-Injected: yesBcc: victim@example.net");
    for (const std::string& h : mail.headers) {
        EXPECT_NE(h, "X-Injected");
        EXPECT_NE(h, "Bcc");
    }
    // The envelope is checked too: the address inside the subject must not become a recipient.
    EXPECT_EQ(envelope(mails / "mail-1.json")["to"].toArray(), QJsonArray{"reader@example.com"});
}

TEST_F(SmtpClientTest, TheLoginTestTellsRefusalsApart) {
    LocalServer tls("smtp", mails.path(), certificate());
    LocalServer plain("smtp", mails.path(), certificate(), true);
    ASSERT_NE(tls.port(), 0);
    ASSERT_NE(plain.port(), 0);
    SmtpConnection untrusted = smtpTo(tls);
    // Clearing the file on a copy leaves the other connections to the same server trusting its
    // certificate.
    untrusted.security.caFile.clear();
    SmtpConnection clearAllowed = smtpTo(plain);
    clearAllowed.security.allowPlainLogin = true;
    const struct {
        const char* what;
        SmtpConnection connection;
        TransferError expected;
    } cases[] = {
        {"the right login", smtpTo(tls), TransferError::None},
        {"wrong password", smtpTo(tls, "wrong"), TransferError::Login},
        {"untrusted certificate", untrusted, TransferError::Certificate},
        {"login without TLS", smtpTo(plain), TransferError::TlsRequired},
        {"login in clear allowed by the profile", clearAllowed, TransferError::None},
    };
    for (const auto& c : cases) {
        // Logs in through test(), which takes no message, so the outcome depends on the connection
        // alone. Each case builds its own client, so no state is carried from one to the next.
        const TransferResult r = SmtpClient(c.connection).test();
        EXPECT_EQ(r.error, c.expected) << c.what << ": " << r.message;
    }
}

TEST(MailText, AddressesAreTakenFromTheRecipientText) {
    // A comma inside quotes belongs to the name, so "Doe, Jane" gives one address. Spaces and line
    // breaks separate addresses like commas and semicolons do. In the case with "Bcc:" that word
    // is dropped and the address after it is an ordinary recipient. Text without an address gives
    // an empty list.
    const struct {
        const char* text;
        std::vector<std::string> addresses;
    } cases[] = {
        {"a@x.org", {"a@x.org"}},
        {" a@x.org, b@y.org;c@z.org ", {"a@x.org", "b@y.org", "c@z.org"}},
        {"\"Doe, Jane\" <jane@x.org>, Bob <bob@y.org>", {"jane@x.org", "bob@y.org"}},
        {"a@x.org b@y.org", {"a@x.org", "b@y.org"}},
        {"a@x.org\r\n", {"a@x.org"}},
        {"a@x.org\r\nBcc: b@y.org", {"a@x.org", "b@y.org"}},
        {"no address here", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailAddresses(c.text), c.addresses) << c.text;
}

TEST(MailText, HeaderTextIsOneLineAndEncodedWhenNotAscii) {
    EXPECT_EQ(mailHeaderText("Plain\r\nBcc: x"), "PlainBcc: x");
    // Non-ASCII text is written as base64 of its UTF-8 bytes. "Größe" has 7 bytes, because ö and ß
    // take two each, and that makes 12 base64 characters including the padding.
    EXPECT_EQ(mailHeaderText("Größe"), "=?UTF-8?B?R3LDtsOfZQ==?=");
    // Long texts become several words, none splitting a character.
    // Long texts become several words, none splitting a character: the "é"
    // that would straddle the 45-byte limit starts the second word.
    const std::string encoded = mailHeaderText(std::string(44, 'a') + "é" + std::string(10, 'b'));
    // The 44 letters leave one byte of room and "é" needs two. 44 bytes become 60 base64
    // characters, and with the 12 characters of marking around them the word is 72 long, within
    // the 75 that an encoded word may have.
    const QByteArray first = QByteArray(44, 'a').toBase64();
    const QByteArray second = QByteArray::fromStdString("é" + std::string(10, 'b')).toBase64();
    // The words are joined by a line break and a space. The space marks the next line as a
    // continuation of the same header; without it the second word would be read as a new one.
    EXPECT_EQ(encoded, "=?UTF-8?B?" + first.toStdString() + "?=\r\n =?UTF-8?B?" +
                           second.toStdString() + "?=");
}

} // namespace
} // namespace sc
