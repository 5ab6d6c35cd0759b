// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace sc {

// Where the desktop portal answers on the session bus (tests put a portal of
// their own at another name).
struct PortalAddress {
    QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    QString path = QStringLiteral("/org/freedesktop/portal/desktop");
};

// The end of a portal request.
struct PortalResponse {
    enum Code : uint32_t { Success = 0, Cancelled = 1, Ended = 2, NoAnswer = 3 };
    uint32_t code = NoAnswer;
    QVariantMap results;
    // Why the request failed when the portal said nothing itself (an error of
    // the call, or no answer in time).
    QString error;

    bool ok() const { return code == Success; }
};

class PortalThread;

// A private connection to the session bus, served by a thread of its own.
// Portal requests answer through a Response signal that may come much later
// (after a dialog of the desktop); they wait for it on that thread, so the
// caller only waits for the result and never runs an event loop of its own.
// Every member may be called from any thread; callbacks run on the
// connection's thread.
class PortalConnection {
public:
    ~PortalConnection();
    PortalConnection(const PortalConnection&) = delete;
    PortalConnection& operator=(const PortalConnection&) = delete;

    // Nullptr when there is no session bus (or no Qt application yet).
    static std::shared_ptr<PortalConnection> open(PortalAddress address = {});

    const PortalAddress& address() const { return m_address; }

    // The version property of a portal interface; nothing when the portal
    // does not offer the interface.
    std::optional<uint32_t> interfaceVersion(const QString& interface);
    // A property of a portal interface.
    std::optional<QVariant> property(const QString& interface, const QString& name);

    // Calls interface.method(args..., options) on the portal, with a fresh
    // handle_token in options, and waits up to timeoutMs for its Response.
    PortalResponse request(const QString& interface, const QString& method, QVariantList args,
                           QVariantMap options, int timeoutMs);
    // A plain method call; the reply (an error message when it failed).
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args, int timeoutMs = 5000);

    // Calls f for every signal of that name on the portal's interface (on the
    // connection's thread) until the returned id is disconnected.
    int connectSignal(const QString& interface, const QString& name,
                      std::function<void(const QDBusMessage&)> f);
    void disconnectSignal(int id);

    // Runs f on the connection's thread, without waiting for it.
    void post(std::function<void()> f);

    // A new token for handle_token and session_handle_token options.
    static QString newToken();
    // The object path the portal gives a request or session of this token
    // for a client of that unique bus name.
    static QString handlePath(const QString& portalPath, const QString& kind,
                              const QString& uniqueName, const QString& token);

private:
    PortalConnection(PortalAddress address, std::unique_ptr<PortalThread> thread);

    PortalAddress m_address;
    std::unique_ptr<PortalThread> m_thread;
};

} // namespace sc
