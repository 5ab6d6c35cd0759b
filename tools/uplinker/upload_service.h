// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace sc::uplinker {

// The developer key the uploader was shipped with: the default of its
// setting.
inline constexpr char kDefaultDeveloperKey[] =
    "Qx7mTbR2wNp4ZcVk8LhJd3FsYg6UeAo5MiKq1WtXvBn9HyPr0CjSl-Ed_GuOa2zIfQ7bTm4RxNk8VwLc3JpZs6YhDg5"
    "FeUo1Ki";

// Where and how the uploader talks to the video service. Every field is a
// setting ([Service] in uplinker.ini under the user's configuration
// folder). The service retired its login and upload endpoints long ago, so
// the defaults name addresses that no longer answer; both go over HTTPS.
struct UploadService {
    QString loginUrl;  // https://<host>/youtube/accounts/ClientLogin
    QString uploadUrl; // https://<host>/feeds/api/users/default/uploads
    QString watchHost; // of the watch page and the embed code
    QString developerKey;
    // Certificates to trust besides the system's (a test's own server).
    QString caFile;
    int connectTimeoutSeconds = 20;
    int stallTimeoutSeconds = 60;
    // The maker's web address shown on the result page; empty: none.
    QString makerAddress;

    static UploadService defaults();
    // The defaults with what uplinker.ini sets.
    static UploadService load();
};

} // namespace sc::uplinker
