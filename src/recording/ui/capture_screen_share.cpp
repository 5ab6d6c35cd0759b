// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/capture_screen_share.h"

#include "common/program_settings.h"
#include "platform/desktop_session.h"
#include "platform/hotkeys_portal.h"
#include "platform/input_devices.h"
#include "platform/record_store.h"
#include "platform/screen_share.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace sc {

namespace {

// A token is a short text; anything longer is not one.
constexpr size_t kMaxTokenBytes = 1024;

// Finds out what the running desktop offers a take and, in a Wayland session, obtains a shared
// screen or window through the desktop portal. A request opens the portal connection if there is
// none, sends the stored token unless a fresh choice is wanted, and takes the answer on the GUI
// thread, where the new share becomes the current one. Outside Wayland the offer keeps its
// defaults and no share object is made.
QString loadToken() {
    const RecordStore store;
    const std::optional<std::vector<uint8_t>> bytes =
        store.readUpTo(kProgramSettingsKey, kScreenShareTokenValue, kMaxTokenBytes);
    if (!bytes)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), int(bytes->size()));
}

// An empty token removes the stored value. Failures are ignored, since a lost token costs no more
// than being asked again.
void saveToken(const QString& token) {
    RecordStore store;
    if (token.isEmpty()) {
        (void)store.remove(kProgramSettingsKey, kScreenShareTokenValue);
        return;
    }
    const QByteArray bytes = token.toUtf8();
    (void)store.write(kProgramSettingsKey, kScreenShareTokenValue, bytes.constData(),
                      size_t(bytes.size()));
}

class PortalCaptureShare final : public CaptureScreenShare {
public:
    ~PortalCaptureShare() override {
        // Cleared only while it is still this object's share, so that one set later by other code
        // stays.
        if (m_share && currentScreenShare() == m_share)
            setCurrentScreenShare(nullptr);
        // Deleting the context also discards calls still queued to it, which hold this.
        delete m_context;
    }

    void request(bool window, bool fresh, std::function<void(const QString&, bool)> done) override {
        if (!m_portal)
            m_portal = PortalConnection::open();
        if (!m_portal) {
            done(QStringLiteral("The desktop portal cannot be reached: there is no session bus."),
                 false);
            return;
        }
        // Queued answers run in the thread this object was created in, so the first request has to
        // come from the GUI thread.
        if (!m_context)
            m_context = new QObject;
        ScreenShareRequest r;
        r.types = window ? kShareWindow : kShareMonitor;
        r.restoreToken = fresh ? QString() : loadToken();
        // With requests 1 and 2 both open, the answer to 1 finds m_serial at 2 and is dropped, and
        // its done is not called.
        const uint64_t serial = ++m_serial;
        QPointer<QObject> context(m_context);
        openScreenShareAsync(m_portal, r, [this, context, serial, done](ScreenShareResult result) {
            // Back to the GUI thread; an answer for a request given up on, or
            // for a window that is gone, is dropped.
            QMetaObject::invokeMethod(
                context.data(),
                [this, context, serial, done, result = std::move(result)]() mutable {
                    if (!context || serial != m_serial)
                        return;
                    // Kept even when the request failed, so windowsOffered() reflects the latest
                    // answer.
                    m_offer = result.offer;
                    if (!result.share) {
                        done(result.error, result.cancelled);
                        return;
                    }
                    // An answer without a token must not reach saveToken, which would remove the
                    // stored one.
                    if (!result.restoreToken.isEmpty())
                        saveToken(result.restoreToken);
                    m_share = std::move(result.share);
                    setCurrentScreenShare(m_share);
                    done(QString(), false);
                },
                Qt::QueuedConnection);
        });
    }

    // A share the desktop ended (the user stopped it there) shares nothing.
    QRect source() const override {
        return m_share && !m_share->ended() ? m_share->sourceRect() : QRect();
    }
    bool pointerIsData() const override { return m_share && m_share->pointerIsData(); }
    bool windowsOffered() const override { return m_offer.sourceTypes & kShareWindow; }

    bool still(QImage& picture) override {
        if (!m_share || !m_share->waitForPicture(2000))
            return false;
        return m_share->grab(m_share->sourceRect(), picture);
    }

private:
    std::shared_ptr<PortalConnection> m_portal;
    std::shared_ptr<ScreenShare> m_share;
    ScreenCastOffer m_offer;
    QObject* m_context = nullptr;
    uint64_t m_serial = 0;
};

} // namespace

CaptureDesktopOffer desktopCaptureOffer() {
    CaptureDesktopOffer offer;
    if (!isWaylandSession())
        return offer;
    const InputDeviceAccess access = inputDeviceAccess(inputDevices());
    offer.framesTheArea = false;
    offer.clicks = access.clicks();
    offer.keys = access.keys();
    offer.hotkeys = portalOffersGlobalShortcuts();
    offer.windowList = false;
    offer.showDesktop = false;
    return offer;
}

std::unique_ptr<CaptureScreenShare> makeDesktopScreenShare() {
    if (!isWaylandSession())
        return nullptr;
    return std::make_unique<PortalCaptureShare>();
}

} // namespace sc
