// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screenshot_portal.h"

#include <QUrl>

namespace sc {

bool portalScreenshot(QImage& picture, QString& error, bool interactive,
                      const PortalAddress& address) {
    const QString screenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
    std::shared_ptr<PortalConnection> portal = PortalConnection::open(address);
    if (!portal) {
        error = QStringLiteral("There is no session bus to reach the desktop portal.");
        return false;
    }
    if (!portal->interfaceVersion(screenshot)) {
        error = QStringLiteral("The desktop portal offers no screen shots.");
        return false;
    }
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("interactive"), interactive);
    const PortalResponse r = portal->request(screenshot, QStringLiteral("Screenshot"), {QString()},
                                             options, interactive ? 300000 : 30000);
    if (!r.ok()) {
        error = r.code == PortalResponse::Cancelled
                    ? QStringLiteral("The screen shot was cancelled.")
                : r.error.isEmpty() ? QStringLiteral("The desktop refused the screen shot.")
                                    : r.error;
        return false;
    }
    const QUrl uri(r.results.value(QStringLiteral("uri")).toString());
    QImage image;
    if (!uri.isLocalFile() || !image.load(uri.toLocalFile())) {
        error = QStringLiteral("The desktop's screen shot could not be read.");
        return false;
    }
    picture = image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    return true;
}

} // namespace sc
