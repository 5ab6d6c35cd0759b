// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/upload_service.h"

#include "uplinker/upload_protocol.h"

#include <QObject>
#include <QSettings>

namespace sc::uplinker {

// Supplies the addresses, key and timeouts for the uploader, built in or overridden by the user's
// ini file. load() starts from defaults() and passes each default as the fallback of its lookup,
// so a missing key changes nothing.
UploadService UploadService::defaults() {
    UploadService s;
    s.loginUrl = QStringLiteral("https://www.google.com") + QLatin1String(kLoginPath);
    s.uploadUrl = QStringLiteral("https://uploads.gdata.youtube.com") + QLatin1String(kUploadPath);
    s.watchHost = QStringLiteral("www.youtube.com");
    s.developerKey = QString::fromLatin1(kDefaultDeveloperKey);
    return s;
}

UploadService UploadService::load() {
    UploadService s = defaults();
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("show-crafter"),
                       QStringLiteral("uplinker"));
    settings.beginGroup(QStringLiteral("Service"));
    // A key that is present but empty still replaces the default.
    s.loginUrl = settings.value(QStringLiteral("LoginUrl"), s.loginUrl).toString();
    s.uploadUrl = settings.value(QStringLiteral("UploadUrl"), s.uploadUrl).toString();
    s.watchHost = settings.value(QStringLiteral("WatchHost"), s.watchHost).toString();
    s.developerKey = settings.value(QStringLiteral("DeveloperKey"), s.developerKey).toString();
    s.caFile = settings.value(QStringLiteral("CaFile")).toString();
    // Zero, negative numbers and text that isn't a number (toInt gives 0) all become 1 second; a
    // missing key gives 20.
    s.connectTimeoutSeconds =
        std::max(1, settings.value(QStringLiteral("ConnectTimeout"), 20).toInt());
    s.stallTimeoutSeconds = std::max(1, settings.value(QStringLiteral("StallTimeout"), 60).toInt());
    s.makerAddress = settings.value(QStringLiteral("MakerAddress")).toString();
    return s;
}

} // namespace sc::uplinker
