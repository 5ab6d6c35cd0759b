// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sc {

// How an FTP or SMTP connection guards what it sends.
struct TransferSecurity {
    // The author's choice for one server profile: its password may travel
    // in clear when the server offers no TLS. Off unless turned on.
    bool allowPlainLogin = false;
    // Certificates to trust besides the system's; empty: the system's.
    std::string caFile;
    int connectTimeoutSeconds = 20;
    // A transfer that moves no byte for this long is given up.
    int stallTimeoutSeconds = 60;
};

enum class TransferError {
    None,
    Cancelled,
    Connect,      // no connection, no TLS handshake, a time-out
    Certificate,  // the server's certificate is not trusted
    TlsRequired,  // credentials would go in clear: the server offers no TLS
    Login,        // user name or password refused
    PathMissing,  // the folder on the server does not exist
    SizeMismatch, // the uploaded file has another size on the server
    Refused,      // the server refused a command (a recipient, a file)
    Local,        // a local file cannot be read
};

struct TransferResult {
    TransferError error = TransferError::None;
    // What went wrong, for the user.
    std::string message;

    bool ok() const { return error == TransferError::None; }
    bool cancelled() const { return error == TransferError::Cancelled; }
};

// Asked while a transfer runs; true ends it.
using Cancelled = std::function<bool()>;

// The text with every CR and LF removed: what reaches a protocol line or a
// mail header can never start a line of its own.
std::string withoutLineBreaks(std::string_view text);

} // namespace sc
