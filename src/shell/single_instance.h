// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace sc {

// One running program per user. The first instance holds the lock
// "SHOW CRAFTER" for its whole run and listens on a local socket of the same
// name; a later start finds the lock taken, sends the bring-to-front message
// over the socket, with the project file it was started with, and ends. Both
// live in a folder only the user can enter.
//
// The message is one line: "ShowCrafterBringToFront", followed for a project
// by a blank and the file's URL ("file:///..." with every special character
// percent-encoded).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr char kMutexName[] = "SHOW CRAFTER";
    static constexpr char kBringToFrontMessage[] = "ShowCrafterBringToFront";

    // $XDG_RUNTIME_DIR, else a folder of this user (mode 0700) under the
    // temporary folder; empty when neither can be used.
    static QString defaultFolder();

    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. True when another living instance already held it
    // (the lock of a dead instance is taken over). Without a usable folder
    // nothing is held and the answer is false.
    bool acquire();
    bool owner() const { return m_owner; }

    // Sends the bring-to-front message to the instance that holds the lock,
    // with the absolute path of a project for it to open when one is given.
    // It returns at once; the caller's event loop carries the hand-over on,
    // trying again every 50 ms while the running instance is on its way to
    // listening, and handedOver() tells whether the message was delivered
    // within the time. A hand-over already under way is left to end.
    void bringRunningToFront(int timeoutMs = 3000, const QString& projectFile = {});

    // Answers the messages of later starts (owner only).
    bool listen();

    QString socketPath() const;
    QString lockPath() const;

signals:
    // The hand-over of bringRunningToFront() has ended; always emitted from
    // the event loop, never inside the call.
    void handedOver(bool delivered);
    // A later start asked this instance to come to the front.
    void bringToFront();
    // It also handed over the project it was started with (an absolute
    // path, not checked further).
    void openRequested(const QString& projectFile);

private:
    void onNewConnection();
    void onMessage(const QByteArray& line);
    void tryHandOver();
    void retryHandOver();
    void endHandOver(bool delivered);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_owner = false;

    // The hand-over under way.
    QByteArray m_message;
    QDeadlineTimer m_deadline;
    QLocalSocket* m_socket = nullptr;
    QTimer* m_retry = nullptr;
    bool m_handingOver = false;
    bool m_retryDue = false;
};

} // namespace sc
