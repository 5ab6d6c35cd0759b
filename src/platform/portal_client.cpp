// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal_client.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

namespace sc {

namespace {

// Talks to a desktop portal over a session bus connection with a thread of its own.
// PortalConnection is the callers' side; it hands requests, subscriptions and posted jobs to
// PortalThread, whose run() opens the bus and then serves an event loop. A request is a method
// call whose real answer comes later as a Response signal on an object path worked out beforehand
// from the bus name and a random token. Plain calls and property reads block the calling thread
// instead of going through that loop.
const char* const kRequestInterface = "org.freedesktop.portal.Request";
const char* const kPropertiesInterface = "org.freedesktop.DBus.Properties";

// A QVariantMap of a D-Bus reply: Qt hands a{sv} over as a QDBusArgument
// when it arrives inside a message.
QVariantMap toMap(const QVariant& v) {
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

} // namespace

// Receives one kind of signal on the connection's thread.
class PortalSignalReceiver : public QObject {
    Q_OBJECT
public:
    explicit PortalSignalReceiver(std::function<void(const QDBusMessage&)> f) : m_f(std::move(f)) {}

public slots:
    void onSignal(const QDBusMessage& message) {
        if (m_f)
            m_f(message);
    }

private:
    std::function<void(const QDBusMessage&)> m_f;
};

// The QThread object itself belongs to the thread that created it, so jobs are queued to
// m_context, which lives inside run(). The receivers are created, used and deleted on this thread.
class PortalThread : public QThread {
public:
    explicit PortalThread(PortalAddress address) : m_address(std::move(address)) {
        // Qt finds bus connections by name throughout the process, so each thread needs its own
        // name to get a separate connection.
        static QAtomicInteger<int> counter;
        m_name = QStringLiteral("sc-portal-%1").arg(counter.fetchAndAddRelaxed(1));
    }

    // Runs on another thread than this one, since wait() would otherwise wait for itself. The
    // receivers go on the thread they live on, and wait() lets run() finish before the members it
    // uses are destroyed.
    ~PortalThread() override {
        if (isRunning()) {
            invoke([this] {
                m_receivers.clear();
                QDBusConnection::disconnectFromBus(m_name);
                quit();
            });
            wait();
        }
    }

    // The last owner let go on this thread itself, which cannot wait for its
    // own end: it ends after the current job, and the object goes once the
    // thread finished.
    void endFromWithin() {
        m_receivers.clear();
        QDBusConnection::disconnectFromBus(m_name);
        // The object belongs to its creating thread, so the deletion happens in that thread's
        // event loop once this one has finished.
        QObject::connect(this, &QThread::finished, this, &QObject::deleteLater);
        quit();
    }

    // Blocks until run() has tried to connect. The m_ready test covers a run() that reports before
    // the wait starts. After a true answer m_context is set, so invoke() and post() can be used.
    bool begin() {
        start();
        std::unique_lock lock(m_mutex);
        m_readyCond.wait(lock, [this] { return m_ready; });
        return m_connected;
    }

    // Runs f on this thread (at once when called from it).
    void invoke(const std::function<void()>& f) {
        // A job queued from this thread could not start while the thread waits for it, so it runs
        // directly.
        if (QThread::currentThread() == this) {
            f();
            return;
        }
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        // The job captures f and done by reference; that holds because this call does not return
        // before the job has set the promise.
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                f();
                done.set_value();
            },
            Qt::QueuedConnection);
        finished.wait();
    }

    // Does not wait: f is moved into the queue and runs later on this thread, even when posted
    // from it.
    void post(std::function<void()> f) {
        QMetaObject::invokeMethod(m_context, std::move(f), Qt::QueuedConnection);
    }

    QDBusConnection connection() const { return QDBusConnection(m_name); }
    const PortalAddress& address() const { return m_address; }

    // Must run on this thread, as PortalConnection::request() arranges. While it waits, its nested
    // event loop goes on handling other jobs and signals, so those can run in the middle of a
    // request.
    PortalResponse request(const QString& interface, const QString& method, QVariantList args,
                           QVariantMap options, int timeoutMs) {
        PortalResponse response;
        QDBusConnection bus = connection();
        const QString token = PortalConnection::newToken();
        // The portal builds the request's object path from this token, which lets the path be
        // known before the call.
        options.insert(QStringLiteral("handle_token"), token);
        QString path = PortalConnection::handlePath(m_address.path, QStringLiteral("request"),
                                                    bus.baseService(), token);
        bool answered = false;
        QEventLoop loop;
        PortalSignalReceiver receiver([&](const QDBusMessage& m) {
            // The signal carries a response code and then a map of results; a missing argument
            // leaves its field as it was.
            const QList<QVariant> a = m.arguments();
            if (a.size() >= 1)
                response.code = a[0].toUInt();
            if (a.size() >= 2)
                response.results = toMap(a[1]);
            answered = true;
            loop.quit();
        });
        // Listening starts before the call, so an answer that comes at once
        // is not missed.
        auto listen = [&](const QString& at, bool on) {
            if (on)
                bus.connect(m_address.service, at, QString::fromLatin1(kRequestInterface),
                            QStringLiteral("Response"), &receiver, SLOT(onSignal(QDBusMessage)));
            else
                bus.disconnect(m_address.service, at, QString::fromLatin1(kRequestInterface),
                               QStringLiteral("Response"), &receiver, SLOT(onSignal(QDBusMessage)));
        };
        listen(path, true);
        QDBusMessage message =
            QDBusMessage::createMethodCall(m_address.service, m_address.path, interface, method);
        args.append(options);
        message.setArguments(args);
        // This reply just brings the handle of the request, hence the short fixed limit of 10
        // seconds. The time the user takes is covered by timeoutMs below.
        const QDBusMessage reply = bus.call(message, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            listen(path, false);
            response.error =
                reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
            return response;
        }
        // Portals before version 0.9 chose the path themselves.
        if (!reply.arguments().isEmpty()) {
            const QString given = reply.arguments()[0].value<QDBusObjectPath>().path();
            if (!given.isEmpty() && given != path) {
                listen(path, false);
                // The stored path changes too, so that the final disconnect and the Close call
                // reach the request the portal really made.
                path = given;
                listen(path, true);
            }
        }
        // quit() has no effect on a loop that is not running yet, so an answer already handled
        // must skip the wait.
        if (!answered) {
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            // The time counts from the reply to the call, not from its start: with 30000 the whole
            // request may take about 10 + 30 + 2 seconds, counting the Close call.
            timer.start(timeoutMs);
            loop.exec();
        }
        listen(path, false);
        if (!answered) {
            // Withdraw the request, so that a dialog it opened goes away.
            bus.call(QDBusMessage::createMethodCall(m_address.service, path,
                                                    QString::fromLatin1(kRequestInterface),
                                                    QStringLiteral("Close")),
                     QDBus::Block, 2000);
            response.code = PortalResponse::NoAnswer;
            response.error = QStringLiteral("The desktop portal did not answer in time.");
        }
        return response;
    }

    // Runs on this thread, and f is later called on it as well. Ids count up from 1, so the first
    // is not 0.
    int connectSignal(const QString& interface, const QString& name,
                      std::function<void(const QDBusMessage&)> f) {
        const int id = ++m_nextId;
        auto receiver = std::make_unique<PortalSignalReceiver>(std::move(f));
        connection().connect(m_address.service, m_address.path, interface, name, receiver.get(),
                             SLOT(onSignal(QDBusMessage)));
        m_receivers[id] = {interface, name, std::move(receiver)};
        return id;
    }

    // An unknown or already removed id is ignored. The bus lets go of the receiver before erase()
    // deletes it.
    void disconnectSignal(int id) {
        auto it = m_receivers.find(id);
        if (it == m_receivers.end())
            return;
        connection().disconnect(m_address.service, m_address.path, it->second.interface,
                                it->second.name, it->second.receiver.get(),
                                SLOT(onSignal(QDBusMessage)));
        m_receivers.erase(it);
    }

protected:
    void run() override {
        // Created here rather than as a member, so that it belongs to this thread and jobs queued
        // to it run in exec() below.
        QObject context;
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        {
            // The three fields are set under the lock begin() waits with, so it sees them
            // together.
            std::lock_guard lock(m_mutex);
            m_context = &context;
            m_connected = bus.isConnected();
            m_ready = true;
        }
        m_readyCond.notify_all();
        // Without a bus no loop starts; the name is released and the thread ends.
        if (!m_connected) {
            QDBusConnection::disconnectFromBus(m_name);
            return;
        }
        exec();
        // Deletes what is still subscribed while this thread is alive; after a regular shutdown
        // the map is already empty.
        m_receivers.clear();
    }

private:
    struct Subscription {
        QString interface, name;
        std::unique_ptr<PortalSignalReceiver> receiver;
    };

    PortalAddress m_address;
    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_readyCond;
    bool m_ready = false;
    bool m_connected = false;
    // Points to a local object of run(), so it is usable from the moment begin() succeeds until
    // run() returns.
    QObject* m_context = nullptr;
    std::map<int, Subscription> m_receivers; // this thread only
    int m_nextId = 0;
};

PortalConnection::PortalConnection(PortalAddress address, std::unique_ptr<PortalThread> thread)
    : m_address(std::move(address)), m_thread(std::move(thread)) {}

// The last owner may let go inside a signal handler or a posted job, thus on the portal thread.
// Ownership is then released, because deleting the running thread there would make it wait for
// itself. On other threads m_thread's destructor ends and joins it.
PortalConnection::~PortalConnection() {
    if (QThread::currentThread() == m_thread.get())
        m_thread.release()->endFromWithin();
}

std::shared_ptr<PortalConnection> PortalConnection::open(PortalAddress address) {
    // Qt's bus connections and event loops need the program's application.
    if (!QCoreApplication::instance())
        return nullptr;
    // The address is copied here because the connection object takes the original below.
    auto thread = std::make_unique<PortalThread>(address);
    if (!thread->begin())
        return nullptr;
    return std::shared_ptr<PortalConnection>(
        new PortalConnection(std::move(address), std::move(thread)));
}

std::optional<QVariant> PortalConnection::property(const QString& interface, const QString& name) {
    const QDBusMessage reply = call(m_address.path, QString::fromLatin1(kPropertiesInterface),
                                    QStringLiteral("Get"), {interface, name}, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Get wraps the value in a D-Bus variant, which is taken off here.
    return reply.arguments()[0].value<QDBusVariant>().variant();
}

// Empty when the property cannot be read; a value that is not a number gives 0.
std::optional<uint32_t> PortalConnection::interfaceVersion(const QString& interface) {
    const std::optional<QVariant> v = property(interface, QStringLiteral("version"));
    if (!v)
        return std::nullopt;
    return v->toUInt();
}

PortalResponse PortalConnection::request(const QString& interface, const QString& method,
                                         QVariantList args, QVariantMap options, int timeoutMs) {
    PortalResponse response;
    // Blocks the caller until the answer or the timeout, which is why the lambda may use the
    // arguments and response by reference.
    m_thread->invoke([&] {
        response =
            m_thread->request(interface, method, std::move(args), std::move(options), timeoutMs);
    });
    return response;
}

// Sends from the calling thread, so it does not queue behind a request in progress. A failure or
// timeout comes back as an error message, so callers check the reply's type.
QDBusMessage PortalConnection::call(const QString& path, const QString& interface,
                                    const QString& method, const QVariantList& args,
                                    int timeoutMs) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_address.service, path, interface, method);
    message.setArguments(args);
    return m_thread->connection().call(message, QDBus::Block, timeoutMs);
}

int PortalConnection::connectSignal(const QString& interface, const QString& name,
                                    std::function<void(const QDBusMessage&)> f) {
    int id = 0;
    m_thread->invoke([&] { id = m_thread->connectSignal(interface, name, std::move(f)); });
    return id;
}

void PortalConnection::disconnectSignal(int id) {
    m_thread->invoke([&] { m_thread->disconnectSignal(id); });
}

void PortalConnection::post(std::function<void()> f) {
    m_thread->post(std::move(f));
}

// 64 random bits as 16 hex digits with leading zeros: 0x1f gives sc000000000000001f. Letters and
// digits alone are allowed in an object path element.
QString PortalConnection::newToken() {
    return QStringLiteral("sc%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                      QLatin1Char('0'));
}

// The bus name loses its colon and its dots become underscores, as portals do it: kind request,
// name :1.42 and token sc1f give the portal path followed by /request/1_42/sc1f. A mismatch would
// mean listening on the wrong path.
QString PortalConnection::handlePath(const QString& portalPath, const QString& kind,
                                     const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') +
           token;
}

} // namespace sc

#include "portal_client.moc"
