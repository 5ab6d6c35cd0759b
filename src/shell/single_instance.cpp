// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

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

void SingleInstance::bringRunningToFront(int timeoutMs, const QString& projectFile) {
    if (m_handingOver)
        return;
    m_handingOver = true;
    m_message = QByteArray(kBringToFrontMessage);
    if (!projectFile.isEmpty())
        m_message += ' ' + QUrl::fromLocalFile(projectFile).toEncoded(QUrl::FullyEncoded);
    m_message += '\n';
    m_deadline = QDeadlineTimer(timeoutMs);
    if (!m_retry) {
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        m_retry->setTimerType(Qt::PreciseTimer);
        connect(m_retry, &QTimer::timeout, this, [this] {
            // Either the pause before the next try is over, or a try was
            // still under way at the deadline.
            if (m_retryDue && !m_deadline.hasExpired())
                tryHandOver();
            else
                endHandOver(false);
        });
    }
    if (m_message.size() > kMaxMessage) {
        QMetaObject::invokeMethod(
            this, [this] { endHandOver(false); }, Qt::QueuedConnection);
        return;
    }
    m_retryDue = true;
    m_retry->start(0);
}

void SingleInstance::tryHandOver() {
    m_retryDue = false;
    if (m_socket)
        m_socket->deleteLater();
    auto* socket = new QLocalSocket(this);
    m_socket = socket;
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            socket->write(m_message);
    });
    connect(socket, &QLocalSocket::bytesWritten, this, [this, socket] {
        if (socket != m_socket || socket->bytesToWrite() > 0)
            return;
        socket->disconnectFromServer();
        endHandOver(true);
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        if (socket != m_socket || !m_handingOver)
            return;
        // A refused or missing socket: the running instance may still be on
        // its way to listening. A connection lost halfway is not tried again.
        const bool connected = socket->state() == QLocalSocket::ConnectedState ||
                               socket->state() == QLocalSocket::ClosingState;
        socket->abort();
        if (connected || m_deadline.hasExpired())
            endHandOver(false);
        else
            retryHandOver();
    });
    // Whatever stage the hand-over has reached, it ends at the deadline.
    m_retry->start(int(std::max<qint64>(m_deadline.remainingTime(), 0)));
    socket->connectToServer(socketPath());
}

void SingleInstance::retryHandOver() {
    m_retryDue = true;
    m_retry->start(int(std::clamp<qint64>(m_deadline.remainingTime(), 0, 50)));
}

void SingleInstance::endHandOver(bool delivered) {
    if (!m_handingOver)
        return;
    m_handingOver = false;
    m_retry->stop();
    if (m_socket && !delivered)
        m_socket->abort();
    emit handedOver(delivered);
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
