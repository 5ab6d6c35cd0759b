// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/local_web_server.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Limits of one connection: the request's head, how long it may stay idle,
// how much of a file waits in the socket's buffer.
constexpr qsizetype kMaxRequestHead = 16 * 1024;
// The timer restarts at each read and each written block, so 30000 ms counts from the last
// traffic, not from the start of the connection. A long download that keeps moving is not cut off.
constexpr int kIdleMs = 30000;
// Serves both as the size of one read from the file and as the fill level of the socket's buffer
// below which sendMore reads on.
constexpr qint64 kChunk = 256 * 1024;
constexpr int kMaxConnections = 64;

// Whether `path` lies below `root` (both canonical).
bool inside(const fs::path& root, const fs::path& path) {
    const fs::path rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// Code and reason phrase as they stand in the response's first line; answerError also uses them as
// the body. A code without a case here goes out as the bare number.
QByteArray statusLine(int code) {
    switch (code) {
    case 200:
        return "200 OK";
    case 204:
        return "204 No Content";
    case 400:
        return "400 Bad Request";
    case 403:
        return "403 Forbidden";
    case 404:
        return "404 Not Found";
    case 405:
        return "405 Method Not Allowed";
    case 431:
        return "431 Request Header Fields Too Large";
    default:
        return QByteArray::number(code);
    }
}

} // namespace

// The state falls in two groups. The context, the listening socket's work and the connection count
// belong to the server's thread once it runs; port, roots and names are shared with callers and
// need the mutex.
struct TKLocalWebServer::Impl {
    QThread thread;
    // Lives on the thread; parent of the listening socket and connections.
    QObject* context = nullptr;
    QTcpServer* server = nullptr;
    // Changed on the server's thread alone, so it needs no lock. Each increment in accept is
    // paired with the decrement in serve's disconnected handler.
    int connections = 0;

    // Guards port, roots and names. It must not be held across a blocking call to the server's
    // thread, because resolve takes it there and both sides would wait for each other.
    mutable std::mutex mutex;
    // 0 stands for "not listening"; running() tests just this.
    quint16 port = 0;
    // The inverse of names. Requests look up roots, urlOf looks up names, and both are filled
    // together.
    std::map<QString, fs::path> roots; // name in the address -> folder
    std::map<fs::path, QString> names; // folder -> name

    // ---- on the server's thread ----

    void accept() {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied here.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            if (connections >= kMaxConnections) {
                // Connections over the limit are dropped without a reply. They were never counted,
                // so they must not reach serve, whose cleanup counts down.
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++connections;
            serve(socket);
        }
    }

    // What one connection remembers between signals. It lives on the heap because the handlers
    // outlive serve, and the disconnected handler deletes it.
    struct Exchange {
        QByteArray head;
        QFile file;
        // Set as soon as a reply is decided; input arriving afterwards is read and thrown away.
        bool answered = false;
    };

    void serve(QTcpSocket* socket) {
        auto* exchange = new Exchange;
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(kIdleMs);
        // Aborting leads to the disconnected signal, so a timeout goes through the same cleanup as
        // a normal close.
        QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start();
        // The one place where the count goes down and the exchange is freed. The socket is
        // released with deleteLater because this runs inside one of its own signals; the timer
        // goes with it as its child.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, exchange] {
            --connections;
            delete exchange;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, exchange, idle] {
            idle->start();
            if (exchange->answered) {
                socket->readAll(); // one request per connection
                return;
            }
            // A head may arrive in several pieces, so they are collected until the blank line that
            // ends it. While that is missing, more than 16 KB collected gets a 431.
            exchange->head += socket->readAll();
            const qsizetype end = exchange->head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (exchange->head.size() > kMaxRequestHead)
                    answerError(socket, *exchange, 431);
                return;
            }
            // Set before answering, so that further input cannot start a second reply on this
            // connection.
            exchange->answered = true;
            answer(socket, *exchange, exchange->head.left(end));
        });
        // Drives the rest of a download: each time the socket has passed on some bytes, sendMore
        // tops up its buffer. For replies without an open file it does nothing.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, exchange, idle] {
            idle->start();
            sendMore(socket, *exchange);
        });
    }

    void answerError(QTcpSocket* socket, Exchange& exchange, int code) {
        exchange.answered = true;
        // The body is the status text and a newline: for 404 "404 Not Found" plus one, so
        // Content-Length is 14.
        const QByteArray body = statusLine(code) + "\n";
        QByteArray head = "HTTP/1.1 " + statusLine(code) +
                          "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
        if (code == 405)
            head += "Allow: GET, HEAD\r\n";
        socket->write(head + "\r\n" + body);
        // Closes after the bytes already queued have been written, unlike abort, which would
        // discard them.
        socket->disconnectFromHost();
    }

    // The file a request's path names, or an empty path when it names none
    // that may be served.
    fs::path resolve(const QByteArray& target) {
        QByteArray path = target;
        // The query is cut off before decoding, so an encoded "%3F" remains part of the file name.
        const qsizetype query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        if (!path.startsWith('/'))
            return {};
        // Decoding comes before the checks and the split, so "%2e%2e" is recognised as ".." and
        // "%2F" separates parts like a plain slash.
        const QByteArray decoded = QByteArray::fromPercentEncoding(path);
        if (decoded.contains('\0') || decoded.contains('\\'))
            return {};
        const QList<QByteArray> parts = decoded.mid(1).split('/');
        // "/name/sub/a.html" gives "name", "sub" and "a.html". A bare "/name" has one part and is
        // refused; "/name/" passes here but ends at the root folder, which inside() turns down.
        if (parts.size() < 2)
            return {};
        fs::path root;
        {
            // Held just for the lookup, so the file system calls below do not block urlOf on
            // another thread.
            std::lock_guard lock(mutex);
            auto it = roots.find(QString::fromUtf8(parts.front()));
            if (it == roots.end())
                return {};
            root = it->second;
        }
        fs::path file = root;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (parts[i] == ".." || parts[i] == ".")
                return {};
            // Empty parts, as in "a//b", are skipped.
            if (!parts[i].isEmpty())
                file /= parts[i].toStdString();
        }
        std::error_code ec;
        // Resolves links, so the check below sees where the file really is: a link inside the
        // folder that points out of it is refused. A file that does not exist sets ec.
        const fs::path real = fs::canonical(file, ec);
        if (ec || !inside(root, real) || !fs::is_regular_file(real, ec))
            return {};
        return real;
    }

    void answer(QTcpSocket* socket, Exchange& exchange, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        // "GET /name/a.html HTTP/1.1" must give exactly three parts; trimming removes the carriage
        // return that splitting at the newline leaves.
        const QList<QByteArray> request = lines.front().trimmed().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/1."))
            return answerError(socket, exchange, 400);
        const QByteArray& method = request[0];
        if (method != "GET" && method != "HEAD")
            return answerError(socket, exchange, 405);
        // Only this machine's own names: a page of another site that got a
        // name of its own to point here (DNS rebinding) is turned away.
        QByteArray host;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            // Header names and host names ignore case, so both are lowered: "Host: LOCALHOST:8080"
            // becomes "localhost:8080".
            if (line.left(5).toLower() == "host:")
                host = line.mid(5).trimmed().toLower();
        }
        // The port is part of the comparison, so a Host header without it, or no Host header at
        // all, ends in 403.
        const QByteArray portText = ":" + QByteArray::number(server->serverPort());
        if (host != "127.0.0.1" + portText && host != "localhost" + portText)
            return answerError(socket, exchange, 403);
        // Browsers ask every server for its icon; it has none.
        if (request[1] == "/favicon.ico") {
            socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const fs::path file = resolve(request[1]);
        if (file.empty())
            return answerError(socket, exchange, 404);
        // The file is kept in the exchange, not in a local variable, because sendMore reads on
        // from it in later signals.
        exchange.file.setFileName(QString::fromStdString(file.string()));
        if (!exchange.file.open(QIODevice::ReadOnly))
            return answerError(socket, exchange, 404);
        // The length is taken from the opened file. "no-store" keeps browsers from reusing an old
        // copy after a new export, and "nosniff" holds them to the type from contentType.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType(file) +
                      "\r\nContent-Length: " + QByteArray::number(exchange.file.size()) +
                      "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                      "Connection: close\r\n\r\n");
        // HEAD gets the same headers as GET, length included, but no body. Closing the file keeps
        // the bytesWritten handler from sending it after all.
        if (method == "HEAD") {
            exchange.file.close();
            socket->disconnectFromHost();
            return;
        }
        sendMore(socket, exchange);
    }

    void sendMore(QTcpSocket* socket, Exchange& exchange) {
        if (!exchange.file.isOpen())
            return;
        // Stops once 256 KB are waiting. For a 600 KB file the first call queues one chunk of 256
        // KB and returns; later calls follow as the socket drains, so memory use does not grow
        // with the file.
        while (socket->bytesToWrite() < kChunk) {
            const QByteArray chunk = exchange.file.read(kChunk);
            // Nothing left to read: the closed file makes later calls return at once, and the
            // socket closes after its buffer is written.
            if (chunk.isEmpty()) {
                exchange.file.close();
                socket->disconnectFromHost();
                return;
            }
            socket->write(chunk);
        }
    }
};

TKLocalWebServer::TKLocalWebServer() : m(std::make_unique<Impl>()) {
    m->thread.setObjectName(QStringLiteral("Local web server"));
}

TKLocalWebServer::~TKLocalWebServer() {
    stop();
}

Status TKLocalWebServer::start() {
    if (running())
        return {};
    m->thread.start();
    m->context = new QObject;
    // The context moves to the thread so that calls invoked on it run there. The server has to be
    // created there too, as a child of the context.
    m->context->moveToThread(&m->thread);
    bool ok = false;
    QString why;
    // Waits for the lambda to finish, which is why it may write to the local ok and why. Called
    // from the server's own thread, this would wait forever.
    QMetaObject::invokeMethod(
        m->context,
        [this, &ok, &why] {
            m->server = new QTcpServer(m->context);
            m->server->setMaxPendingConnections(kMaxConnections);
            QObject::connect(m->server, &QTcpServer::newConnection, m->server,
                             [this] { m->accept(); });
            // Port 0 lets the system choose a free one, which is read back below.
            ok = m->server->listen(QHostAddress::LocalHost, 0);
            if (ok) {
                std::lock_guard lock(m->mutex);
                m->port = m->server->serverPort();
            } else {
                why = m->server->errorString();
            }
        },
        Qt::BlockingQueuedConnection);
    if (ok)
        return {};
    // Ends the thread and deletes the context, so that a later start() begins anew.
    stop();
    return {ErrorKind::Io, "The local web server cannot listen: " + why.toStdString()};
}

void TKLocalWebServer::stop() {
    if (m->context) {
        QObject* context = m->context;
        // Sockets and timers must be deleted on their own thread. This has to come before quit(),
        // since the call needs the thread's event loop still running.
        QMetaObject::invokeMethod(
            context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        m->context = nullptr;
        m->server = nullptr;
    }
    // Without a start both calls return at once, so stop() can be called at any time, as the
    // destructor does.
    m->thread.quit();
    m->thread.wait();
    std::lock_guard lock(m->mutex);
    m->port = 0;
    // Folder names end with the server: after a restart urlOf hands out new names, and addresses
    // given earlier no longer work.
    m->roots.clear();
    m->names.clear();
}

bool TKLocalWebServer::running() const {
    std::lock_guard lock(m->mutex);
    return m->port != 0;
}

quint16 TKLocalWebServer::port() const {
    std::lock_guard lock(m->mutex);
    return m->port;
}

Result<QUrl> TKLocalWebServer::urlOf(const fs::path& folder, const fs::path& relativeFile) {
    std::error_code ec;
    // The canonical path is the key, so different spellings of one folder share one name and
    // resolve can compare against it.
    const fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec))
        return Error{ErrorKind::Missing, "The folder " + folder.string() + " does not exist."};
    // Must come before the lock below, because start() takes the same mutex.
    if (Status started = start(); !started)
        return started.error();
    QString name;
    quint16 port = 0;
    {
        std::lock_guard lock(m->mutex);
        auto it = m->names.find(root);
        if (it != m->names.end()) {
            name = it->second;
        } else {
            // Four random 32-bit words, each padded to 8 hex digits (0x1f gives "0000001f"), make
            // a name of 32 digits.
            quint32 words[4];
            QRandomGenerator::system()->fillRange(words);
            for (quint32 w : words)
                name += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
            m->names[root] = name;
            m->roots[name] = root;
        }
        port = m->port;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    // The relative file is not checked here; a missing one shows up as a 404 when it is requested.
    // generic_string gives forward slashes on each platform.
    url.setPath(QLatin1Char('/') + name + QLatin1Char('/') +
                QString::fromStdString(relativeFile.generic_string()));
    return url;
}

QByteArray TKLocalWebServer::contentType(const fs::path& file) {
    std::string ext = file.extension().string();
    // "Movie.MP4" is looked up as ".mp4". The unsigned char matters because tolower is undefined
    // for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static const std::map<std::string, QByteArray> types = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
        {".swf", "application/x-shockwave-flash"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".xml", "application/xml"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/plain; charset=utf-8"},
    };
    auto it = types.find(ext);
    // Unknown extensions, and files without one, are sent as plain bytes.
    return it != types.end() ? it->second : QByteArray("application/octet-stream");
}

} // namespace sc
