// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/transfer_security.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sc {

struct SmtpConnection {
    std::string host;
    int port = 587; // 465 speaks TLS from the first byte, the others STARTTLS
    std::string userName;
    std::string password;
    TransferSecurity security;
};

struct MailMessage {
    std::string sender;
    // As typed: addresses separated by commas, semicolons or spaces.
    std::string recipients;
    std::string subject;
    std::string body;
    std::vector<std::filesystem::path> attachments;
};

// The addresses of a recipient text (line breaks count as spaces); an
// address in angle brackets ("Name <a@b>") is taken from between them.
std::vector<std::string> mailAddresses(const std::string& text);
// A header value as RFC 2047 words when it is not plain ASCII, line breaks
// removed in either case.
std::string mailHeaderText(const std::string& text);

// Mail through libcurl's SMTP: a login is only sent over TLS (STARTTLS, or
// implicit TLS on port 465) unless security.allowPlainLogin says otherwise;
// the server's certificate is always checked. The message is a MIME
// multipart (the body as text, each attachment in base64) streamed from the
// files as it is sent.
class SmtpClient {
public:
    // Bytes of the message sent so far, of its total.
    using Progress = std::function<void(int64_t sent, int64_t total)>;

    explicit SmtpClient(SmtpConnection connection);

    // Connects and, when a user name or password is given, logs in.
    TransferResult test(const Cancelled& cancelled = {});
    TransferResult send(const MailMessage& message, const Progress& progress = {},
                        const Cancelled& cancelled = {});

private:
    SmtpConnection m_connection;
};

} // namespace sc
