// SPDX-License-Identifier: GPL-3.0-or-later
// System-wide hotkeys through the desktop portal's GlobalShortcuts
// interface, where programs cannot grab keys themselves (Wayland). The
// desktop may let the user choose other keys than the ones asked for, and
// it cannot say whether another program holds a key.
#include "platform/hotkeys_portal.h"
#include "platform/hotkeys.h"
#include "platform/input_state.h"
#include "platform/portal_client.h"
#include "platform/virtual_keys.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include <map>
#include <mutex>
#include <set>

// Xlib only for the names of key symbols; its macros come last.
#include <X11/Xlib.h>

namespace sc {

namespace {

// Keeps the wanted hotkeys in a map and hands the whole set to the portal when it changes:
// registerHotkey() turns key and modifiers into a trigger text, and bind() opens a new session and
// records which ids the desktop accepted. Presses come back as the Activated signal, whose
// shortcut id activated() turns into the hotkey id for the callback. Changes hold m_mutex,
// possibly for as long as a dialog is open, so the signal path takes only the session and callback
// mutexes.
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const char* const kIdPrefix = "sc-hotkey-";
// How long binding may take (the desktop may show a dialog).
constexpr int kBindTimeoutMs = 60000;

// One entry of the portal's shortcut list, sent and received as a D-Bus structure of a string and
// a property map.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace sc

// Must stand at global scope and before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(sc::PortalShortcut)

namespace sc {

namespace {

// The field order is the wire format and has to match the reading operator below.
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

// Qt D-Bus can marshal the list only when both the element and the list type are registered, so
// this runs before any request.
void registerTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
    });
}

// Accepts a session handle sent either as an object path or as a plain string, so that both
// compare as text.
QString pathOf(const QVariant& v) {
    if (v.canConvert<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

class PortalHotkeys final : public Hotkeys {
public:
    explicit PortalHotkeys(std::shared_ptr<PortalConnection> portal) : m_portal(std::move(portal)) {
        registerTypes();
        m_signal = m_portal->connectSignal(kShortcuts, QStringLiteral("Activated"),
                                           [this](const QDBusMessage& m) { activated(m); });
    }

    ~PortalHotkeys() override {
        // The signal handler captures this, so it is disconnected before the session and the
        // members go away.
        m_portal->disconnectSignal(m_signal);
        std::lock_guard lock(m_mutex);
        closeSession();
    }

    void setCallback(Callback callback) override {
        std::lock_guard lock(m_callbackMutex);
        m_callback = std::move(callback);
    }

    HotkeyStatus registerHotkey(int id, uint16_t key, int modifiers) override {
        const QString trigger = portalShortcutTrigger(key, modifiers);
        if (trigger.isEmpty())
            return HotkeyStatus::Invalid;
        std::lock_guard lock(m_mutex);
        // Goes into the map first because bind() sends the map; a trigger already held by this id
        // is overwritten.
        m_wanted[id] = trigger;
        const HotkeyStatus status = bind();
        if (status != HotkeyStatus::Registered) {
            // The failed attempt has already closed the session that held the other hotkeys, so
            // they are bound again without this one.
            m_wanted.erase(id);
            bind();
            return status;
        }
        // A binding can succeed as a whole and still leave out single shortcuts, so the desktop's
        // own list decides.
        return m_bound.count(id) ? HotkeyStatus::Registered : HotkeyStatus::InUse;
    }

    void unregisterHotkey(int id) override {
        std::lock_guard lock(m_mutex);
        if (m_wanted.erase(id))
            bind();
    }

    void unregisterAll() override {
        std::lock_guard lock(m_mutex);
        m_wanted.clear();
        closeSession();
    }

    HotkeyStatus probe(uint16_t key, int modifiers) override {
        // Tests only whether the combination can be written as a trigger; the desktop is not
        // asked, since binding could show a dialog.
        return portalShortcutTrigger(key, modifiers).isEmpty() ? HotkeyStatus::Invalid
                                                               : HotkeyStatus::Registered;
    }

private:
    // A session holds the shortcuts it was bound with, so every change binds
    // the whole set on a fresh session. The lock is held.
    HotkeyStatus bind() {
        // m_bound is emptied along with the old session, so after a failure no id counts as bound.
        // An empty set needs no session and counts as success.
        closeSession();
        m_bound.clear();
        if (m_wanted.empty())
            return HotkeyStatus::Registered;
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"), PortalConnection::newToken());
        PortalResponse r =
            m_portal->request(kShortcuts, QStringLiteral("CreateSession"), {}, options, 10000);
        if (!r.ok())
            return HotkeyStatus::Unavailable;
        const QString session = pathOf(r.results.value(QStringLiteral("session_handle")));
        if (session.isEmpty())
            return HotkeyStatus::Unavailable;
        {
            // Stored before the binding request, so that closeSession() can end the session even
            // if that request fails.
            std::lock_guard lock(m_sessionMutex);
            m_session = session;
        }
        QList<PortalShortcut> shortcuts;
        for (const auto& [id, trigger] : m_wanted) {
            PortalShortcut s;
            // Hotkey 7 travels as "sc-hotkey-7"; idOf() undoes this.
            s.id = QLatin1String(kIdPrefix) + QString::number(id);
            s.properties.insert(QStringLiteral("description"),
                                QStringLiteral("Show Crafter recording (%1)").arg(trigger));
            s.properties.insert(QStringLiteral("preferred_trigger"), trigger);
            shortcuts.append(s);
        }
        r = m_portal->request(kShortcuts, QStringLiteral("BindShortcuts"),
                              {QVariant::fromValue(QDBusObjectPath(session)),
                               QVariant::fromValue(shortcuts), QString()},
                              {}, kBindTimeoutMs);
        // A dialog the user dismisses is reported as InUse, other failures as Unavailable.
        if (!r.ok())
            return r.code == PortalResponse::Cancelled ? HotkeyStatus::InUse
                                                       : HotkeyStatus::Unavailable;
        const QVariant given = r.results.value(QStringLiteral("shortcuts"));
        QList<PortalShortcut> bound;
        // Nested D-Bus values arrive still packed in a QDBusArgument; with anything else the list
        // stays empty and no id counts as bound.
        if (given.canConvert<QDBusArgument>())
            given.value<QDBusArgument>() >> bound;
        for (const PortalShortcut& s : bound)
            if (int id = idOf(s.id); id >= 0)
                m_bound.insert(id);
        return HotkeyStatus::Registered;
    }

    // The lock is held.
    void closeSession() {
        QString session;
        {
            std::lock_guard lock(m_sessionMutex);
            // The handle is taken out under the lock but closed after it is released, so a slow
            // call doesn't hold up activated(). From here on, late signals of the old session no
            // longer match.
            session.swap(m_session);
        }
        if (!session.isEmpty())
            m_portal->call(session, QStringLiteral("org.freedesktop.portal.Session"),
                           QStringLiteral("Close"), {}, 2000);
    }

    // Gives -1 for a foreign prefix or a tail that is no number. Callers drop negative results, so
    // hotkey ids must be zero or above.
    static int idOf(const QString& shortcut) {
        if (!shortcut.startsWith(QLatin1String(kIdPrefix)))
            return -1;
        bool ok = false;
        const int id = shortcut.mid(int(qstrlen(kIdPrefix))).toInt(&ok);
        return ok ? id : -1;
    }

    void activated(const QDBusMessage& m) {
        const QList<QVariant> a = m.arguments();
        if (a.size() < 2)
            return;
        {
            std::lock_guard lock(m_sessionMutex);
            // Drops signals that belong to another session or arrive while none is open.
            if (m_session.isEmpty() || pathOf(a[0]) != m_session)
                return;
        }
        const int id = idOf(a[1].toString());
        if (id < 0)
            return;
        // Held while the callback runs: setCallback() waits for it to finish, and the callback
        // must not call setCallback() itself, as the mutex is not recursive.
        std::lock_guard lock(m_callbackMutex);
        if (m_callback)
            m_callback(id);
    }

    std::shared_ptr<PortalConnection> m_portal;
    int m_signal = 0;
    std::mutex m_mutex; // the wanted and bound shortcuts, the binding
    std::map<int, QString> m_wanted;
    std::set<int> m_bound;
    std::mutex m_sessionMutex; // m_session, read by the signal
    QString m_session;
    std::mutex m_callbackMutex;
    Callback m_callback;
};

} // namespace

// Builds the text in a fixed order: a key named F5 with Control and Shift gives "CTRL+SHIFT+F5". A
// key without a symbol or a symbol name gives an empty string, which registerHotkey() and probe()
// report as Invalid. Other modifier bits are ignored.
QString portalShortcutTrigger(uint16_t key, int modifiers) {
    const unsigned long sym = virtualKeyToKeysym(key);
    if (sym == 0)
        return QString();
    const char* name = XKeysymToString(KeySym(sym));
    if (!name)
        return QString();
    QString trigger;
    if (modifiers & kHotKeyControl)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & kHotKeyAlt)
        trigger += QStringLiteral("ALT+");
    if (modifiers & kHotKeyShift)
        trigger += QStringLiteral("SHIFT+");
    return trigger + QString::fromLatin1(name);
}

bool portalOffersGlobalShortcuts(const PortalAddress& address) {
    std::shared_ptr<PortalConnection> portal = PortalConnection::open(address);
    return portal && portal->interfaceVersion(kShortcuts);
}

std::unique_ptr<Hotkeys> makePortalHotkeys(const PortalAddress& address) {
    std::shared_ptr<PortalConnection> portal = PortalConnection::open(address);
    // Null tells makeHotkeys() to use its fallback.
    if (!portal || !portal->interfaceVersion(kShortcuts))
        return nullptr;
    return std::make_unique<PortalHotkeys>(std::move(portal));
}

} // namespace sc
