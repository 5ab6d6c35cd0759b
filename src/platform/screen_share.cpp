// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop portal's ScreenCast conversation: a session, the sources, the
// start (where the desktop may ask the user) and the PipeWire remote.
#include "platform/screen_share.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <unistd.h>

namespace sc {

namespace {

// Asks the desktop portal for a screen cast and keeps the share that the process currently uses.
// openScreenShareAsync posts runRequest to the portal connection's thread; there CreateSession,
// SelectSources, Start and OpenPipeWireRemote run in that order, since the later calls need the
// session handle from the first. Their answers are gathered in a ScreenCastGrant, from which
// openPipeWireShare makes the live share. Until that hand-over a failure closes the session here;
// afterwards the share owns it. The current share is a separate pointer behind its own mutex.
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

std::mutex g_shareMutex;
std::shared_ptr<ScreenShare> g_share;

// One stream of the Start response: its node and its properties.
struct StreamEntry {
    uint32_t node = 0;
    QPoint position;
    // A default QSize is invalid (-1 x -1), which tells sourceRect() later that the portal gave no
    // size.
    QSize size;
};

// Two ints of a "(ii)" property.
bool readPair(const QVariant& v, int& a, int& b) {
    // A missing property is an invalid QVariant and cannot convert, so a and b stay as they were
    // and the caller keeps its default.
    if (!v.canConvert<QDBusArgument>())
        return false;
    // The const matters: QDBusArgument overloads its begin and end calls, and the const ones read
    // while the others write.
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return true;
}

// Reading moves through the message, so the order must follow its layout: an array of structures,
// each a node number and then a property map. Anything else in the variant gives an empty list.
std::vector<StreamEntry> readStreams(const QVariant& v) {
    std::vector<StreamEntry> streams;
    if (!v.canConvert<QDBusArgument>())
        return streams;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        StreamEntry e;
        QVariantMap props;
        arg.beginStructure();
        arg >> e.node >> props;
        arg.endStructure();
        int a = 0, b = 0;
        if (readPair(props.value(QStringLiteral("position")), a, b))
            e.position = QPoint(a, b);
        if (readPair(props.value(QStringLiteral("size")), a, b))
            e.size = QSize(a, b);
        streams.push_back(e);
    }
    arg.endArray();
    return streams;
}

// A session handle arrives as text or as an object path.
QString pathOf(const QVariant& v) {
    if (v.canConvert<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

void closeSession(PortalConnection& portal, const QString& session) {
    if (!session.isEmpty())
        portal.call(session, QStringLiteral("org.freedesktop.portal.Session"),
                    QStringLiteral("Close"), {}, 2000);
}

// A cancelled step gets a text too, so the cancelled flag and not the error tells a refusal by the
// user from a failure.
QString failureText(const PortalResponse& r, const char* step) {
    if (!r.error.isEmpty())
        return r.error;
    return QStringLiteral("The desktop refused the screen cast (%1).").arg(QLatin1String(step));
}

// Blocks its thread until the last step has answered. The share in the result stays null unless
// every step succeeded.
ScreenShareResult runRequest(const std::shared_ptr<PortalConnection>& portal,
                             const ScreenShareRequest& request) {
    ScreenShareResult result;
    result.offer = screenCastOffer(*portal);
    if (!result.offer.available) {
        result.error = QStringLiteral("The desktop portal offers no screen casts.");
        return result;
    }
    const int stepMs = 30000;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), PortalConnection::newToken());
    PortalResponse r =
        portal->request(kScreenCast, QStringLiteral("CreateSession"), {}, options, stepMs);
    if (!r.ok()) {
        result.cancelled = r.code == PortalResponse::Cancelled;
        result.error = failureText(r, "session");
        return result;
    }
    const QString session = pathOf(r.results.value(QStringLiteral("session_handle")));
    if (session.isEmpty()) {
        result.error = QStringLiteral("The desktop portal gave no screen cast session.");
        return result;
    }

    // Asking for 3 (monitor and window) where only 1 is offered gives 1; asking for 2 there gives
    // 0, and the next lines turn that into a monitor.
    uint32_t types = request.types & result.offer.sourceTypes;
    if (types == 0)
        types = kShareMonitor;
    // The pointer as data where the desktop can hand it over; else drawn
    // into the picture.
    uint32_t cursorMode = kCursorEmbedded;
    // Offered modes 7 give metadata, 3 embedded and 1 hidden. With 0 the mode stays embedded, but
    // the option is not sent at all.
    if (result.offer.cursorModes & kCursorMetadata)
        cursorMode = kCursorMetadata;
    else if (!(result.offer.cursorModes & kCursorEmbedded) &&
             (result.offer.cursorModes & kCursorHidden))
        cursorMode = kCursorHidden;
    // The map is used again, so the session token of the first call must go.
    options.clear();
    options.insert(QStringLiteral("types"), types);
    options.insert(QStringLiteral("multiple"), false);
    if (result.offer.version >= 2 && result.offer.cursorModes != 0)
        options.insert(QStringLiteral("cursor_mode"), cursorMode);
    // The portal knows persist_mode and restore_token from version 4 on. The value is unsigned
    // because the option has the D-Bus type u, which a plain int would not match.
    if (result.offer.version >= 4) {
        // Kept until the user revokes it.
        options.insert(QStringLiteral("persist_mode"), 2u);
        if (!request.restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), request.restoreToken);
    }
    r = portal->request(kScreenCast, QStringLiteral("SelectSources"),
                        {QVariant::fromValue(QDBusObjectPath(session))}, options, stepMs);
    if (!r.ok()) {
        result.cancelled = r.code == PortalResponse::Cancelled;
        result.error = failureText(r, "sources");
        closeSession(*portal, session);
        return result;
    }
    // This step waits for the user's answer in the dialog, hence the caller's longer timeout
    // instead of stepMs. The empty string stands for no parent window.
    r = portal->request(kScreenCast, QStringLiteral("Start"),
                        {QVariant::fromValue(QDBusObjectPath(session)), QString()}, {},
                        request.timeoutMs);
    if (!r.ok()) {
        result.cancelled = r.code == PortalResponse::Cancelled;
        result.error = failureText(r, "start");
        closeSession(*portal, session);
        return result;
    }
    const std::vector<StreamEntry> streams =
        readStreams(r.results.value(QStringLiteral("streams")));
    // Also covers an answer without "streams", for which readStreams returns an empty list.
    if (streams.empty()) {
        result.error = QStringLiteral("The desktop shared no screen.");
        closeSession(*portal, session);
        return result;
    }
    // Read before the stream is opened, so the caller gets the token even when a later step fails.
    // A missing key gives an empty string.
    result.restoreToken = r.results.value(QStringLiteral("restore_token")).toString();

    // A plain call instead of request(): this method returns the descriptor in its reply, with no
    // separate response to wait for.
    const QDBusMessage fdReply =
        portal->call(portal->address().path, kScreenCast, QStringLiteral("OpenPipeWireRemote"),
                     {QVariant::fromValue(QDBusObjectPath(session)), QVariantMap()});
    QDBusUnixFileDescriptor fd;
    if (fdReply.type() == QDBusMessage::ReplyMessage && !fdReply.arguments().isEmpty())
        fd = fdReply.arguments()[0].value<QDBusUnixFileDescriptor>();
    // An error reply and a reply without arguments both end here, because fd was then left at its
    // invalid default.
    if (!fd.isValid()) {
        result.error = QStringLiteral("The desktop gave no access to the screen stream: %1")
                           .arg(fdReply.errorMessage());
        closeSession(*portal, session);
        return result;
    }
    ScreenCastGrant grant;
    grant.session = session;
    grant.node = streams[0].node;
    grant.position = streams[0].position;
    grant.size = streams[0].size;
    // Without the option the grant says embedded, so the share will neither ask for pointer
    // metadata nor report any.
    grant.cursorMode =
        options.contains(QStringLiteral("cursor_mode")) ? cursorMode : kCursorEmbedded;
    // The message keeps its own descriptor; the stream takes a copy.
    grant.pipewireFd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    // The grant now carries the session and the descriptor. No closeSession follows, because a
    // share that fails to connect closes both in its destructor.
    Result<std::shared_ptr<ScreenShare>> share = openPipeWireShare(portal, grant, request.maxRate);
    if (share)
        result.share = std::move(share).value();
    else
        result.error = QString::fromStdString(share.message());
    return result;
}

} // namespace

void setCurrentScreenShare(std::shared_ptr<ScreenShare> share) {
    // Declared outside the locked block so that it outlives the lock: ending a share joins a
    // thread and calls the portal, and currentScreenShare() would have to wait for that.
    std::shared_ptr<ScreenShare> old;
    {
        std::lock_guard lock(g_shareMutex);
        old = std::move(g_share);
        g_share = std::move(share);
    }
    // The old share ends here, outside the lock.
}

// The caller's copy keeps the share open even when another one is installed meanwhile.
std::shared_ptr<ScreenShare> currentScreenShare() {
    std::lock_guard lock(g_shareMutex);
    return g_share;
}

ScreenCastOffer screenCastOffer(PortalConnection& portal) {
    ScreenCastOffer offer;
    // No version means that the portal lacks the interface; the offer then stays unavailable with
    // all fields 0.
    const std::optional<uint32_t> version = portal.interfaceVersion(kScreenCast);
    if (!version)
        return offer;
    offer.available = true;
    offer.version = *version;
    if (auto v = portal.property(kScreenCast, QStringLiteral("AvailableSourceTypes")))
        offer.sourceTypes = v->toUInt();
    if (auto v = portal.property(kScreenCast, QStringLiteral("AvailableCursorModes")))
        offer.cursorModes = v->toUInt();
    // Keeps at least one source kind in an available offer. The cursor modes may stay 0, which
    // makes runRequest leave the option out.
    if (offer.sourceTypes == 0)
        offer.sourceTypes = kShareMonitor;
    return offer;
}

void openScreenShareAsync(std::shared_ptr<PortalConnection> portal, ScreenShareRequest request,
                          std::function<void(ScreenShareResult)> done) {
    // Taken first because the capture below moves portal away. The task then holds the connection
    // until it has run.
    PortalConnection* p = portal.get();
    p->post([portal = std::move(portal), request = std::move(request), done = std::move(done)] {
        // done is called for failures as well. If it is empty, the result is dropped and a share
        // in it ends at once.
        ScreenShareResult result = runRequest(portal, request);
        if (done)
            done(std::move(result));
    });
}

} // namespace sc
