// SPDX-License-Identifier: GPL-3.0-or-later
// Hotkeys through the desktop portal's GlobalShortcuts interface, against a
// portal of the test's own on the session bus (a private bus when the test
// has none), since no portal of Debian 12 offers the interface.
#include "platform/hotkeys_portal.h"
#include "platform/input_state.h"
#include "platform/portal_client.h"
#include "platform/virtual_keys.h"
#include "qt_test_app.h"
#include "test_support.h"
#include "wayland_test_support.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace sc {
namespace {

// Plays both ends of a D-Bus conversation: the test thread calls the hotkey code while FakePortal
// answers from a thread and connection of its own. A binding arrives as a method call with a list
// of Shortcut pairs; the portal replies with a request path, then sends a Response signal from
// that path with a code and results. Activated signals lead from activate to the callback a test
// sets. Tests steer the portal through offer and decline and read what it recorded under its
// mutex. haveTestBus has to run before a FakePortalThread is made, as that connects to the session
// bus.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace sc

// Must stand at global scope, hence the namespaces closed around it, and before the type is first
// put into a QVariant.
Q_DECLARE_METATYPE(sc::Shortcut)

namespace sc {
namespace {

QDBusArgument& operator<<(QDBusArgument& arg, const Shortcut& s) {
    // The structure calls wrap both fields into one D-Bus struct of a string and a map; without
    // them they would go out as two separate values.
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Shortcut& s) {
    arg.beginStructure();
    // Reads the fields in the order the other operator writes them; the two must change together.
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

// A name of the test's own, so a real portal on the same bus isn't disturbed. The path and
// interface are the standard ones, and fakeAddress points the client at this pair.
const QString kService = QStringLiteral("org.showcrafter.test.FakePortal");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal's side of the conversation, on a thread and a connection of its
// own (the client waits for it on the test's thread).
class FakePortal : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) {}

    QString introspect(const QString&) const override { return QString(); }

    // Handles a property read, the closing of a session and the shortcut calls. Returning false
    // leaves a message unhandled, so that Qt answers it with an error.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        const QList<QVariant> a = m.arguments();
        if (m.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            m.member() == QLatin1String("Get")) {
            // The client learns from this read whether the interface exists. With offer off it
            // gets the error that a portal without the interface would give; otherwise the value
            // is 1, whichever property was asked for.
            if (!offer || a.value(0).toString() != kShortcuts) {
                bus.send(m.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no")));
                return true;
            }
            bus.send(m.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (m.interface() == QLatin1String("org.freedesktop.portal.Session") &&
            m.member() == QLatin1String("Close")) {
            std::lock_guard lock(mutex);
            // A session is closed by a call on its own object path, so the path tells which one.
            // Such calls arrive here because the object is registered with SubPath.
            closed.push_back(m.path());
            bus.send(m.createReply());
            return true;
        }
        if (m.interface() != kShortcuts)
            return false;
        // The options come last in each of the calls served here and arrive still encoded, so they
        // are cast to a map first.
        const QVariantMap options = qdbus_cast<QVariantMap>(a.last().value<QDBusArgument>());
        // Built from the caller's bus name and token by the same function the client uses. The
        // client can thus know the path beforehand and listen there before the answer is sent.
        const QString request =
            PortalConnection::handlePath(kPath, QStringLiteral("request"), m.service(),
                                         options.value(QStringLiteral("handle_token")).toString());
        bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        uint code = 0;
        if (m.member() == QLatin1String("CreateSession")) {
            const QString session = PortalConnection::handlePath(
                kPath, QStringLiteral("session"), m.service(),
                options.value(QStringLiteral("session_handle_token")).toString());
            // Passed as a plain string in the results, while activate sends the session as an
            // object path.
            results.insert(QStringLiteral("session_handle"), session);
            std::lock_guard lock(mutex);
            sessions.push_back(session);
        } else if (m.member() == QLatin1String("BindShortcuts")) {
            QList<Shortcut> asked;
            // BindShortcuts takes the session first and the list of shortcuts second.
            a.value(1).value<QDBusArgument>() >> asked;
            QList<Shortcut> bound;
            {
                std::lock_guard lock(mutex);
                // Holds the triggers of the latest binding only, so a test sees whether the whole
                // set was asked for again.
                triggers.clear();
                for (const Shortcut& s : asked) {
                    triggers.push_back(s.properties.value("preferred_trigger").toString());
                    Shortcut b;
                    b.id = s.id;
                    b.properties.insert(QStringLiteral("trigger_description"), triggers.back());
                    bound.push_back(b);
                }
            }
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
            // In a Response, 0 stands for success and 1 for a request the user cancelled.
            code = decline ? 1 : 0;
        }
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        // Sent after the method reply on the same connection, so the client receives the two in
        // that order.
        bus.send(response);
        return true;
    }

    // Takes whatever session and id it is given without looking them up, which lets a test send
    // signals that don't belong to the client.
    void activate(const QString& session, const QString& id) {
        QDBusMessage s = QDBusMessage::createSignal(kPath, kShortcuts, QStringLiteral("Activated"));
        s << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        m_bus.send(s);
    }

    // The flags are set on the test's thread and read on the portal's, hence atomic; the vectors
    // below need the mutex for the same reason.
    std::atomic<bool> offer{true};
    std::atomic<bool> decline{false};
    std::mutex mutex;
    std::vector<QString> sessions, closed, triggers;

private:
    QDBusConnection m_bus;
};

// A session bus for the test: the session's own, else a private one for the
// rest of the process (the bus library keeps the first address it reads).
bool haveTestBus() {
    // A static initialiser runs once, so later calls return the first outcome and at most one
    // daemon is started.
    static const bool ok = [] {
        test::ensureGuiApplication();
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (address && *address)
            return true;
        // Static, so the daemon outlives this function and serves the later tests too.
        static test::PipedChild daemon;
        if (!daemon.start(
                {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}))
            return false;
        // The daemon prints its address on standard output, asked for by --print-address=1.
        // Waiting for that line also waits until there is an address to connect to.
        const std::string line = daemon.readLine();
        return !line.empty() && setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1) == 0;
    }();
    return ok;
}

// The fake portal served by a thread of its own.
struct FakePortalThread {
    FakePortalThread() {
        // Connections are shared by name, so a repeated name could hand a later portal the
        // connection of an earlier one.
        static std::atomic<int> counter{0};
        name = QStringLiteral("fake-portal-%1").arg(counter++);
        thread = QThread::create([this] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            // Both the struct and its list have to be registered before one is sent or read as a
            // D-Bus value.
            qDBusRegisterMetaType<Shortcut>();
            qDBusRegisterMetaType<QList<Shortcut>>();
            // Created on this thread so that its messages are handled here, and reset on this
            // thread too, after the loop has ended.
            portal = std::make_unique<FakePortal>(bus);
            const bool registered =
                bus.registerVirtualObject(kPath, portal.get(), QDBusConnection::SubPath) &&
                bus.registerService(kService);
            {
                std::lock_guard lock(mutex);
                // ready says that registration was tried, ok whether it worked. Were they one
                // flag, a failure would leave the constructor waiting for ever.
                ready = true;
                ok = registered;
            }
            cond.notify_all();
            QEventLoop loop;
            QObject::connect(QThread::currentThread(), &QThread::finished, &loop,
                             &QEventLoop::quit);
            stopLoop = &loop;
            loop.exec();
            bus.unregisterService(kService);
            // The object is taken off the bus before it is destroyed, so no message can reach a
            // dead portal.
            bus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
            portal.reset();
            QDBusConnection::disconnectFromBus(name);
        });
        thread->start();
        std::unique_lock lock(mutex);
        // The condition covers a notification that came before the wait began as well as a
        // spurious wake-up.
        cond.wait(lock, [this] { return ready; });
    }
    ~FakePortalThread() {
        QMetaObject::invokeMethod(stopLoop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->wait();
        delete thread;
    }
    QString name;
    QThread* thread = nullptr;
    QEventLoop* stopLoop = nullptr;
    std::unique_ptr<FakePortal> portal;
    std::mutex mutex;
    std::condition_variable cond;
    bool ready = false;
    bool ok = false;
};

PortalAddress fakeAddress() {
    PortalAddress a;
    a.service = kService;
    a.path = kPath;
    return a;
}

TEST(PortalClient, RequestAndSessionPathsFollowTheSendersName) {
    // The colon is dropped and the dot becomes an underscore, since a path element may hold
    // neither: ":1.42" becomes "1_42".
    EXPECT_EQ(PortalConnection::handlePath(kPath, "request", ":1.42", "sc1"),
              "/org/freedesktop/portal/desktop/request/1_42/sc1");
    EXPECT_EQ(PortalConnection::handlePath(kPath, "session", ":1.7", "t"),
              "/org/freedesktop/portal/desktop/session/1_7/t");
    const QString a = PortalConnection::newToken(), b = PortalConnection::newToken();
    // Equal tokens would give two requests of one client the same path and mix up their answers.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith("sc"));
}

TEST(PortalHotkeys, TriggersAreAskedForInTheShortcutsNotation) {
    EXPECT_EQ(portalShortcutTrigger(vk::F1, 0), "F1");
    EXPECT_EQ(portalShortcutTrigger(vk::Pause, 0), "Pause");
    EXPECT_EQ(portalShortcutTrigger(vk::Snapshot, 0), "Print");
    // Modifiers come first in capitals, joined by plus signs, and a letter key is written in lower
    // case even with Shift.
    EXPECT_EQ(portalShortcutTrigger('P', kHotKeyControl | kHotKeyShift), "CTRL+SHIFT+p");
    // The function keys have consecutive codes, so F1 + 4 is F5.
    EXPECT_EQ(portalShortcutTrigger(vk::F1 + 4, kHotKeyAlt), "ALT+F5");
    // No key gives an empty trigger, which fits the Invalid status that registering key 0 yields
    // below.
    EXPECT_EQ(portalShortcutTrigger(0, 0), "");
}

TEST(PortalHotkeys, BoundShortcutsFireAndTheirSessionCloses) {
    ASSERT_TRUE(haveTestBus()) << "no session bus and no dbus-daemon";
    FakePortalThread fake;
    ASSERT_TRUE(fake.ok);
    std::unique_ptr<Hotkeys> hotkeys = makePortalHotkeys(fakeAddress());
    ASSERT_TRUE(hotkeys);
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> fired;
    hotkeys->setCallback([&](int id) {
        // Locked because the callback may run on another thread than the one that waits for it.
        std::lock_guard lock(m);
        fired.push_back(id);
        cv.notify_all();
    });
    EXPECT_EQ(hotkeys->probe(vk::F1, 0), HotkeyStatus::Registered);
    EXPECT_EQ(hotkeys->probe(0, 0), HotkeyStatus::Invalid);
    EXPECT_EQ(hotkeys->registerHotkey(1, vk::Pause, 0), HotkeyStatus::Registered);
    EXPECT_EQ(hotkeys->registerHotkey(2, vk::F1, kHotKeyControl), HotkeyStatus::Registered);
    EXPECT_EQ(hotkeys->registerHotkey(3, 0, 0), HotkeyStatus::Invalid);
    QString session;
    {
        std::lock_guard lock(fake.portal->mutex);
        // Both triggers are here though the hotkeys were registered one at a time: the second call
        // sent the first hotkey again. The invalid third one left no trace.
        EXPECT_EQ(fake.portal->triggers, (std::vector<QString>{"Pause", "CTRL+F1"}));
        ASSERT_FALSE(fake.portal->sessions.empty());
        session = fake.portal->sessions.back();
        // Each change binds the whole set on a fresh session.
        ASSERT_EQ(fake.portal->closed.size(), 1u);
        EXPECT_EQ(fake.portal->closed[0], fake.portal->sessions[0]);
    }
    // Only this signal has both the current session and a known id. The next has a known id in a
    // foreign session, the last an unknown id in the right session.
    fake.portal->activate(session, "sc-hotkey-2");
    fake.portal->activate("/org/freedesktop/portal/desktop/session/1_1/other", "sc-hotkey-1");
    fake.portal->activate(session, "someone-else");
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !fired.empty(); }));
    }
    // The first callback ends the wait above, so the two later signals get time to arrive; without
    // the pause a wrong callback could come after the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(fired, std::vector<int>{2});
    }
    hotkeys->unregisterAll();
    std::lock_guard lock(fake.portal->mutex);
    // The session in use is closed when the last hotkeys go, and the portal has recorded this by
    // the time unregisterAll returns.
    EXPECT_EQ(fake.portal->closed.back(), session);
}

TEST(PortalHotkeys, ADeclinedBindingIsInUseAndAPortalWithoutThemGivesNone) {
    ASSERT_TRUE(haveTestBus()) << "no session bus and no dbus-daemon";
    FakePortalThread fake;
    ASSERT_TRUE(fake.ok);
    std::unique_ptr<Hotkeys> hotkeys = makePortalHotkeys(fakeAddress());
    ASSERT_TRUE(hotkeys);
    fake.portal->decline = true;
    // The portal answers with code 1, which the hotkey code reports as a combination that is
    // taken.
    EXPECT_EQ(hotkeys->registerHotkey(1, vk::F1, 0), HotkeyStatus::InUse);
    fake.portal->decline = false;
    // The interface is looked for when the hotkeys are made, so this shows in the new object asked
    // for below, which must come back empty.
    fake.portal->offer = false;
    EXPECT_FALSE(makePortalHotkeys(fakeAddress()));
}

} // namespace
} // namespace sc
