// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ftp_client.h"
#include "platform/smtp_client.h"
#include "platform/transfer_security.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class RecordStore;
class TKExportProgress;
class TKProject;
struct TKFtpInfo;
struct TKSmtpInfo;

// The author's per-profile choice to let a password travel in clear, kept
// beside the stored FTP and SMTP profiles (never inside their records):
// FTP profiles are named by server, SMTP profiles by sender address.
enum class ProfileKind { Ftp, Smtp };
bool plainLoginAllowed(const RecordStore& store, ProfileKind kind, const std::string& name);
void setPlainLoginAllowed(RecordStore& store, ProfileKind kind, const std::string& name,
                          bool allowed);

// The record's errors, one line each, all checked: empty server, port 0,
// a password without user name, a proxy port without proxy server, a proxy
// server without port.
std::vector<std::string> ftpRecordErrors(const TKFtpInfo& ftp);
// Likewise for an SMTP record: empty server, port 0, a password without user
// name, a user name without password.
std::vector<std::string> smtpRecordErrors(const TKSmtpInfo& smtp);

// The connection a record describes (host and proxy trimmed).
FtpConnection ftpConnectionOf(const TKFtpInfo& ftp, const TransferSecurity& security);
SmtpConnection smtpConnectionOf(const TKSmtpInfo& smtp, const TransferSecurity& security);

// Uploads every output (a file, or a folder with all it holds) into the
// record's path, in order, with a task line, the bar moved by bytes and
// Cancel honoured; each upload is checked by the size the server reports.
// Afterwards the address of the first output (the URL prefix and its name)
// is put on the clipboard or opened in the browser, as asked. False, with
// error lines, at the first failure.
bool uploadToFtp(const std::vector<std::filesystem::path>& outputs, const TKFtpInfo& ftp,
                 bool copyUrl, bool openInBrowser, const TransferSecurity& security,
                 TKExportProgress& progress);

// Mails the outputs by the project's e-mail settings: zipped first when
// asked (a single zip goes as it is), then either handed to the desktop's
// mail program (xdg-email) for the author to send, or sent through the
// SMTP server. `zipFolder` receives the zip.
bool sendOutputsByEmail(const std::vector<std::filesystem::path>& outputs,
                        const TKProject& project, const std::filesystem::path& zipFolder,
                        const TransferSecurity& security, TKExportProgress& progress);

// The arguments of xdg-email for a message: subject, body, each attachment,
// then the recipients' addresses (line breaks removed; a word that would
// read as an option is dropped).
std::vector<std::string> xdgEmailArguments(const std::string& recipients,
                                           const std::string& subject, const std::string& body,
                                           const std::vector<std::filesystem::path>& attachments);

} // namespace sc
