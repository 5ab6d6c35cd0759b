// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screenshot_portal.h"

#include <QUrl>

namespace sc {

// Asks the desktop portal for a picture, then loads the file that the answer names. The bus, the
// Screenshot interface, the request and the file are tried in that order, and a failure at one of
// them returns at once with a message of its own.
Result<QImage> portalScreenshot(bool interactive, const PortalAddress& address) {
    const QString screenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
    std::shared_ptr<PortalConnection> portal = PortalConnection::open(address);
    if (!portal)
        return {ErrorKind::Failed, "There is no session bus to reach the desktop portal."};
    if (!portal->interfaceVersion(screenshot))
        return {ErrorKind::Failed, "The desktop portal offers no screen shots."};
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("interactive"), interactive);
    const PortalResponse r = portal->request(screenshot, QStringLiteral("Screenshot"), {QString()},
                                             options, interactive ? 300000 : 30000);
    if (!r.ok()) {
        if (r.code == PortalResponse::Cancelled)
            return {ErrorKind::Cancelled, "The screen shot was cancelled."};
        return {ErrorKind::Failed, r.error.isEmpty()
                                       ? std::string("The desktop refused the screen shot.")
                                       : r.error.toStdString()};
    }
    const QUrl uri(r.results.value(QStringLiteral("uri")).toString());
    QImage image;
    // An answer without "uri" gives an empty QUrl, which is no local file, so load() is not tried.
    if (!uri.isLocalFile() || !image.load(uri.toLocalFile()))
        return {ErrorKind::Failed, "The desktop's screen shot could not be read."};
    // The step through RGB32 drops the alpha channel, so a file with transparent pixels still
    // comes out with alpha 255 throughout.
    return image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
}

} // namespace sc
