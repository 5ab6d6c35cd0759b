// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/transfer_security.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sc {

// Where and how to reach an FTP server.
struct FtpConnection {
    std::string host;
    int port = 21; // 990 speaks TLS from the first byte (implicit FTPS)
    // Folder on the server; one starting with "/" is taken from the root.
    std::string path = "/";
    bool passive = true;
    std::string userName;
    std::string password;
    // An HTTP proxy the connection is tunnelled through (CONNECT); port 0
    // for none.
    std::string proxyHost;
    int proxyPort = 0;
    TransferSecurity security;
};

// FTP and FTPS through libcurl. A password is only sent over TLS (AUTH TLS
// on the control and data connections, or implicit TLS on port 990) unless
// security.allowPlainLogin says otherwise; without a password TLS is used
// whenever the server offers it. The server's certificate and host name are
// always checked. Calls run on the calling thread; `cancelled` is asked
// while they run and ends them at once.
class FtpClient {
public:
    // Bytes of the current file sent so far.
    using Progress = std::function<void(int64_t sent)>;

    explicit FtpClient(FtpConnection connection);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Connects, logs in and changes to the path. A missing path fails with
    // TransferError::PathMissing.
    TransferResult open(const Cancelled& cancelled = {});
    // Uploads a local file as `remoteName` (relative to the path; missing
    // folders on its way are created), in binary mode, then asks the server
    // for the file's size. A size other than the local one fails with
    // TransferError::SizeMismatch.
    TransferResult upload(const std::filesystem::path& file, const std::string& remoteName,
                          const Progress& progress = {}, const Cancelled& cancelled = {});
    // The size the server reports for remoteName, -1 when it reports none.
    TransferResult remoteSize(const std::string& remoteName, int64_t& size,
                              const Cancelled& cancelled = {});
    // Ends the connection (QUIT).
    void close();

    // The address of a name below the path (for messages and tests).
    std::string urlOf(const std::string& remoteName) const;

private:
    struct State;
    FtpConnection m_connection;
    std::unique_ptr<State> m_state;
};

} // namespace sc
