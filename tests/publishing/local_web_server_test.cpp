// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/local_web_server.h"

#include "../common_ui/qt_app.h"
#include "test_support.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// The whole answer to one raw request, read until the server closes.
QByteArray ask(quint16 port, const QByteArray& request) {
    // The waitFor calls block this thread without running its event loop, so the server must be
    // able to answer without that loop.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // The text is what StopsListening looks for. It cannot be mistaken for an answer, which starts
    // with HTTP.
    if (!socket.waitForConnected(5000))
        return "no connection: " + socket.errorString().toUtf8();
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    // The end of the answer is the server closing the connection, so Content-Length need not be
    // trusted to find it. Ten seconds without data end the loop too.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    // Bytes that came in together with the close are still in the buffer when the loop ends.
    answer += socket.readAll();
    return answer;
}

// The path goes out as given, so it must already be encoded. The Host line is needed because a
// request without one gets 403.
QByteArray get(quint16 port, const QByteArray& path, const QByteArray& method = "GET") {
    return ask(port, method + " " + path +
                         " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
}

QByteArray statusOf(const QByteArray& answer) {
    return answer.left(answer.indexOf("\r\n"));
}

// The head ends at the first blank line, and the 4 steps over its CR LF CR LF. An answer that is
// only a head gives an empty body, which the HEAD check relies on.
QByteArray bodyOf(const QByteArray& answer) {
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// Splitting at the line feed leaves a carriage return, which trimmed() removes. Header names are
// compared in lower case because HTTP ignores their case. A header that is not there gives an
// empty array.
QByteArray header(const QByteArray& answer, const QByteArray& name) {
    for (const QByteArray& line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// Serves a folder named export, with secret.txt next to it as the file no request may reach. dir
// is declared before server, so the server is destroyed first, while its files still exist.
struct Served {
    Served() {
        test::application();
        fs::create_directories(dir / "export" / "ruffle" / "sub");
        test::writeFile(dir / "export" / "sample movie.html", {'<', 'p', '>'});
        // Starts with a zero byte, which would cut the body short if it were handled as a C
        // string.
        test::writeFile(dir / "export" / "ruffle" / "core.wasm", {0, 'a', 's', 'm'});
        // 5 << 20 is 5242880 bytes, large enough to make the server send it in many pieces.
        big.resize(5 << 20);
        // i * 131 alone repeats every 256 bytes. Adding i >> 12 shifts the pattern by one for each
        // 4096 bytes, so blocks that are lost or swapped show up in the comparison.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = uint8_t(i * 131 + (i >> 12));
        test::writeFile(dir / "export" / "sample.swf", big);
        test::writeFile(dir / "secret.txt", {'s'});
        // The name lies inside the served folder and the target outside, so a check of the path's
        // text alone would let it through.
        fs::create_symlink(dir / "secret.txt", dir / "export" / "link.txt");
        const Result<QUrl> served = server.urlOf(dir / "export", "sample movie.html");
        if (served)
            url = *served;
        else
            why = served.message();
        port = server.port();
        // The search starts at 1 to pass the leading slash, and the + 1 keeps the closing one:
        // /abc/sample movie.html gives /abc/.
        prefix = url.path().toUtf8().left(url.path().toUtf8().indexOf('/', 1) + 1);
    }
    test::TempDir dir;
    std::vector<uint8_t> big;
    TKLocalWebServer server;
    QUrl url;
    quint16 port = 0;
    QByteArray prefix; // "/<the folder's name>/"
    std::string why;   // why there is no address
};

TEST(LocalWebServer, ServesTheFilesOfAFolderOn127001) {
    Served s;
    ASSERT_TRUE(s.url.isValid()) << s.why;
    EXPECT_EQ(s.url.scheme(), "http");
    EXPECT_EQ(s.url.host(), "127.0.0.1");
    EXPECT_NE(s.port, 0);
    EXPECT_EQ(s.url.port(), s.port);
    EXPECT_TRUE(s.url.path().endsWith("/sample movie.html"));
    // The folder's name in the address is long and random.
    EXPECT_GE(s.prefix.size(), 34);

    // path() gives the decoded name, but the request line needs the encoded one: a raw space would
    // end the path, so toEncoded sends %20.
    QByteArray a = get(s.port, s.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    EXPECT_EQ(statusOf(a), "HTTP/1.1 200 OK");
    EXPECT_EQ(header(a, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(bodyOf(a), "<p>");

    a = get(s.port, s.prefix + "ruffle/core.wasm");
    EXPECT_EQ(header(a, "Content-Type"), "application/wasm");
    // The length is given because the literal starts with a zero byte and would otherwise count as
    // empty.
    EXPECT_EQ(bodyOf(a), QByteArray("\0asm", 4));

    a = get(s.port, s.prefix + "sample.swf");
    EXPECT_EQ(header(a, "Content-Type"), "application/x-shockwave-flash");
    EXPECT_EQ(header(a, "Content-Length").toLongLong(), qint64(s.big.size()));
    const QByteArray body = bodyOf(a);
    // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 5 MiB.
    EXPECT_TRUE(body ==
                QByteArray(reinterpret_cast<const char*>(s.big.data()), qsizetype(s.big.size())));

    // HEAD must announce the same length as GET and then send no body.
    a = get(s.port, s.prefix + "sample.swf", "HEAD");
    EXPECT_EQ(statusOf(a), "HTTP/1.1 200 OK");
    EXPECT_EQ(header(a, "Content-Length").toLongLong(), qint64(s.big.size()));
    EXPECT_TRUE(bodyOf(a).isEmpty());

    // The same folder keeps its address.
    EXPECT_EQ(s.server.urlOf(s.dir / "export", "sample.swf")->path(), s.prefix + "sample.swf");
}

// Sends requests as raw bytes, so that dots, escapes and broken heads reach the server just as
// they are written here.
TEST(LocalWebServer, AnswersNothingElse) {
    Served s;
    ASSERT_TRUE(s.url.isValid()) << s.why;
    // Ends with the blank line that closes the head, so it has to be the last part of a request.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(s.port) + "\r\n\r\n";
    struct Case {
        const char* what;
        QByteArray request;
        QByteArray status;
    };
    // Each request differs from a valid one in the point its text names. Paths to the existing
    // secret.txt get the same 404 as paths to nothing. The endless head never sends its blank
    // line, so only a size limit can bring an answer.
    const Case cases[] = {
        {"a method that writes", "POST " + s.prefix + "sample.swf HTTP/1.1\r\n" + host,
         "HTTP/1.1 405 Method Not Allowed"},
        {"a parent folder", "GET " + s.prefix + "../secret.txt HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"an encoded parent folder", "GET " + s.prefix + "%2e%2e/secret.txt HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"an encoded parent folder and slash",
         "GET " + s.prefix + "%2E%2E%2Fsecret.txt HTTP/1.1\r\n" + host, "HTTP/1.1 404 Not Found"},
        {"a half-encoded parent folder", "GET " + s.prefix + ".%2e/secret.txt HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"a parent folder below a subfolder",
         "GET " + s.prefix + "ruffle/../../secret.txt HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"a link out of the folder", "GET " + s.prefix + "link.txt HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"a folder", "GET " + s.prefix + "ruffle/ HTTP/1.1\r\n" + host, "HTTP/1.1 404 Not Found"},
        {"the folder itself", "GET " + s.prefix + " HTTP/1.1\r\n" + host, "HTTP/1.1 404 Not Found"},
        {"a folder not served", "GET /0123456789abcdef0123456789abcdef/x HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"the root", "GET / HTTP/1.1\r\n" + host, "HTTP/1.1 404 Not Found"},
        {"a backslash", "GET " + s.prefix + "ruffle%5Ccore.wasm HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"a whole address", "GET http://127.0.0.1/" + s.prefix + "sample.swf HTTP/1.1\r\n" + host,
         "HTTP/1.1 404 Not Found"},
        {"another host name",
         "GET " + s.prefix +
             "sample.swf HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(s.port) + "\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"no host name", "GET " + s.prefix + "sample.swf HTTP/1.1\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"no request line", "HELLO\r\n" + host, "HTTP/1.1 400 Bad Request"},
        {"an endless head",
         "GET " + s.prefix + "sample.swf HTTP/1.1\r\nX: " + QByteArray(20000, 'a'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusOf(ask(s.port, c.request)), c.status) << c.what;
    // localhost is this machine too.
    EXPECT_EQ(statusOf(ask(s.port, "GET " + s.prefix + "sample.swf HTTP/1.1\r\nHost: localhost:" +
                                       QByteArray::number(s.port) + "\r\n\r\n")),
              "HTTP/1.1 200 OK");
}

TEST(LocalWebServer, ListensOnlyOn127001) {
    Served s;
    ASSERT_TRUE(s.url.isValid()) << s.why;
    // Another loopback address reaches a server that listens on every
    // address, not one that listens on 127.0.0.1 alone.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.2"), s.port);
    EXPECT_FALSE(socket.waitForConnected(5000));
    EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError)
        << socket.errorString().toStdString();
}

TEST(LocalWebServer, StopsListening) {
    Served s;
    ASSERT_TRUE(s.server.running());
    s.server.stop();
    EXPECT_FALSE(s.server.running());
    // The server forgets its port, while s.port still holds the old number. The next request uses
    // that to knock at the former address.
    EXPECT_EQ(s.server.port(), 0);
    EXPECT_TRUE(ask(s.port, "GET / HTTP/1.1\r\n\r\n").startsWith("no connection"));
    // A folder that does not exist gets no address.
    const Result<QUrl> missing = s.server.urlOf(s.dir / "missing", "a.html");
    // Has to stop the test if there is a value, because error() is read next.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::Missing);
}

} // namespace
} // namespace sc
