// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace {

// The message with the longest path a file system takes, percent-encoded.
constexpr qint64 kMaxMessage = 16384;

// A folder that is ours alone: a real directory (not a link), owned by us,
// closed to others.
bool privateFolder(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) {
        if (::mkdir(native.constData(), 0700) != 0)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString SingleInstance::defaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolder(runtime))
        return runtime;
    const QString own =
        QDir::tempPath() + QStringLiteral("/show-crafter-") + QString::number(::geteuid());
    return privateFolder(own) ? own : QString();
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPath() const {
    return m_folder + QLatin1Char('/') + QLatin1String(kMutexName);
}

QString SingleInstance::lockPath() const {
    return socketPath() + QStringLiteral(".lock");
}

bool SingleInstance::acquire() {
    if (m_folder.isEmpty() || m_lock)
        return false;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock whose process is gone is taken over at once.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_owner = true;
        return false;
    }
    const bool heldByOther = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    return heldByOther;
}

bool SingleInstance::bringRunningToFront(int timeoutMs, const QString& projectFile) const {
    QByteArray message(kBringToFrontMessage);
    if (!projectFile.isEmpty())
        message += ' ' + QUrl::fromLocalFile(projectFile).toEncoded(QUrl::FullyEncoded);
    message += '\n';
    if (message.size() > kMaxMessage)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    // The running instance may still be on its way to listening.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(message);
            const bool sent =
                socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(200);
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}

bool SingleInstance::listen() {
    if (!m_owner)
        return false;
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, no other instance listens here: a socket file left
    // over belongs to a dead one.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A peer that never ends its line gets no more room.
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessage + 1).trimmed();
            socket->disconnectFromServer();
            onMessage(line);
        });
    }
}

void SingleInstance::onMessage(const QByteArray& line) {
    const QByteArray head(kBringToFrontMessage);
    if (line == head) {
        emit bringToFront();
        return;
    }
    if (!line.startsWith(head + ' '))
        return;
    // Only a local file named by an absolute path is handed on.
    const QUrl url = QUrl::fromEncoded(line.mid(head.size() + 1), QUrl::StrictMode);
    const QString file = url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
    if (file.isEmpty() || !QDir::isAbsolutePath(file) || file.contains(QChar(0)))
        return;
    emit bringToFront();
    emit openRequested(file);
}

} // namespace sc
