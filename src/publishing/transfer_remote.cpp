// SPDX-License-Identifier: GPL-3.0-or-later
// Uploading the outputs of an export by FTP and sending them by e-mail.
#include "publishing/transfer_remote.h"

#include "model/project.h"
#include "platform/ftp_client.h"
#include "platform/record_store.h"
#include "platform/smtp_client.h"
#include "publishing/export_progress.h"
#include "publishing/transfer_folder.h"
#include "publishing/zip_archive.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Sends the outputs of an export away by FTP or e-mail and reports to a TKExportProgress. An FTP
// upload and a direct SMTP message take the same path: the profile is checked and its errors
// listed before any connection, a connection record is built, a stored plain login permission is
// added, and the client runs with callbacks for the bar and for Cancel. E-mail can instead be
// handed to xdg-email, which skips the SMTP profile. A cancelled transfer returns false without an
// error line of its own.
const char* plainLoginKey(ProfileKind kind) {
    return kind == ProfileKind::Ftp ? "Show Crafter 11/Export/FTP Plain Login"
                                    : "Show Crafter 11/Export/EMAIL/SMTP Plain Login";
}

// Removes spaces and tabs at both ends only; those inside the text and line breaks stay. A text of
// nothing but blanks becomes empty, which the record checks rely on.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void showBar(TKExportProgress& progress, int64_t done) {
    // Without a total the bar stays where it is, which also avoids dividing by zero. Otherwise 50
    // of 400 bytes is 12.5 percent and shows as 13.
    const int64_t total = progress.bytesTotal();
    if (total > 0)
        progress.setBar(int(std::lround(std::clamp(double(done) / double(total), 0.0, 1.0) * 100)));
}

// The files to upload: (local file, name below the server's path).
std::vector<std::pair<fs::path, std::string>> uploadList(const std::vector<fs::path>& outputs) {
    std::vector<std::pair<fs::path, std::string>> files;
    std::error_code ec;
    for (const fs::path& output : outputs) {
        if (!fs::is_directory(output, ec)) {
            files.emplace_back(output, output.filename().string());
            continue;
        }
        std::vector<std::pair<fs::path, std::string>> inner;
        // Names keep the output's own folder: for an output "show", the file "data/a.js" in it is
        // listed as "show/data/a.js".
        for (fs::recursive_directory_iterator it(output, ec), end; !ec && it != end;
             it.increment(ec))
            if (!it->is_symlink(ec) && it->is_regular_file(ec))
                inner.emplace_back(it->path(), (output.filename() / fs::relative(it->path(), output,
                                                                                  ec))
                                                   .string());
        // A directory walk has no fixed order; sorting makes the upload order repeatable within
        // each folder, while the outputs keep the caller's order.
        std::sort(inner.begin(), inner.end());
        files.insert(files.end(), inner.begin(), inner.end());
    }
    return files;
}

// A port is 1 to 65535; 0 means none was given.
void checkPort(std::vector<std::string>& errors, int port, const std::string& what) {
    if (port == 0)
        errors.push_back(what + " is empty");
    else if (port < 0 || port > 65535)
        errors.push_back(what + " is not between 1 and 65535");
}

bool keepsGoing(TKExportProgress& progress) {
    // Events are handled first, so a Cancel that is waiting in the queue counts in this very call.
    progress.processMessages();
    return !progress.cancelled();
}

} // namespace

bool plainLoginAllowed(const RecordStore& store, ProfileKind kind, const std::string& name) {
    // The name is trimmed as in setPlainLoginAllowed, so both reach the same record. A missing
    // record or a byte other than 1 means not allowed.
    const auto bytes = store.read(plainLoginKey(kind), trimmed(name), 1);
    return bytes && (*bytes)[0] == 1;
}

void setPlainLoginAllowed(RecordStore& store, ProfileKind kind, const std::string& name,
                          bool allowed) {
    if (trimmed(name).empty())
        return;
    // Withdrawing removes the record instead of storing 0, since the reader takes a missing one as
    // a refusal. The results are dropped, so a failed write is not reported to the caller.
    if (allowed) {
        const uint8_t one = 1;
        (void)store.write(plainLoginKey(kind), trimmed(name), &one, 1);
    } else {
        (void)store.remove(plainLoginKey(kind), trimmed(name));
    }
}

// Only the host names are trimmed. The user name, password and path pass unchanged, as blanks may
// belong to them.
FtpConnection ftpConnectionOf(const TKFtpInfo& ftp, const TransferSecurity& security) {
    FtpConnection c;
    c.host = trimmed(ftp.server);
    c.port = ftp.port;
    c.path = ftp.path;
    c.passive = ftp.passive;
    c.userName = ftp.userName;
    c.password = ftp.password;
    c.proxyHost = trimmed(ftp.proxyServer);
    c.proxyPort = ftp.proxyPort;
    c.security = security;
    return c;
}

SmtpConnection smtpConnectionOf(const TKSmtpInfo& smtp, const TransferSecurity& security) {
    // The values are given by position, so their order must follow that of SmtpConnection.
    return {trimmed(smtp.server), smtp.port, smtp.userName, smtp.password, security};
}

std::vector<std::string> ftpRecordErrors(const TKFtpInfo& ftp) {
    std::vector<std::string> errors;
    if (trimmed(ftp.server).empty())
        errors.push_back("FTP Server is empty");
    checkPort(errors, ftp.port, "FTP Port");
    // A login without user name is accepted only if the password is empty too.
    if (ftp.userName.empty() && !ftp.password.empty())
        errors.push_back("FTP Username is empty");
    // No server and port 0 together mean no proxy. Port 8080 without a server gives one error
    // here; a server with port 0 gets "FTP Proxy Port is empty" from the check below.
    if (trimmed(ftp.proxyServer).empty() && ftp.proxyPort != 0)
        errors.push_back("FTP Proxy Server is empty");
    if (!trimmed(ftp.proxyServer).empty() || ftp.proxyPort != 0)
        checkPort(errors, ftp.proxyPort, "FTP Proxy Port");
    return errors;
}

std::vector<std::string> smtpRecordErrors(const TKSmtpInfo& smtp) {
    std::vector<std::string> errors;
    if (trimmed(smtp.server).empty())
        errors.push_back("SMTP Server is empty");
    checkPort(errors, smtp.port, "SMTP Port");
    if (smtp.userName.empty() && !smtp.password.empty())
        errors.push_back("SMTP Server Username is empty");
    // Stricter than the FTP check, which accepts a user name without a password. Leaving both
    // empty passes here as well.
    if (!smtp.userName.empty() && smtp.password.empty())
        errors.push_back("SMTP Server Password is empty");
    return errors;
}

bool uploadToFtp(const std::vector<fs::path>& outputs, const TKFtpInfo& ftp, bool copyUrl,
                 bool openInBrowser, const TransferSecurity& security,
                 TKExportProgress& progress) {
    progress.addTask(outputs.size() == 1 ? "upload file" : "upload files");
    const std::vector<std::string> errors = ftpRecordErrors(ftp);
    // All the errors are shown at once, so the user can correct the profile in one go.
    for (const std::string& e : errors)
        progress.addError(e);
    if (!errors.empty())
        return false;
    FtpConnection c = ftpConnectionOf(ftp, security);
    // Either source is enough: the permission passed in for this transfer or the one stored for
    // the host. The stored one is looked up by the trimmed host name.
    c.security.allowPlainLogin =
        security.allowPlainLogin || plainLoginAllowed(RecordStore(), ProfileKind::Ftp, c.host);
    const Cancelled cancelled = [&] { return !keepsGoing(progress); };

    FtpClient client(c);
    TransferResult r = client.open(cancelled);
    if (!r.ok()) {
        // Cancelling also gives a result that is not ok, but it is the user's wish and gets no
        // error line.
        if (!r.cancelled())
            progress.addError(r.message);
        return false;
    }
    progress.setBar(0);
    progress.setBytesDone(0);
    // Restarted after the connection is open, so the time for connecting and logging in is not
    // counted.
    progress.restartClock();
    for (const auto& [file, name] : uploadList(outputs)) {
        // The bytes of the files already finished; the callback adds the current file's share.
        // With a total of 1000, 300 before and 200 sent, the bar shows 50.
        const int64_t before = progress.bytesDone();
        r = client.upload(file, name, [&](int64_t sent) { showBar(progress, before + sent); },
                          cancelled);
        if (!r.ok()) {
            if (!r.cancelled())
                progress.addError(r.message);
            return false;
        }
        progress.setBytesDone(before + outputSize(file));
    }
    client.close();
    if (!trimmed(ftp.urlPrefix).empty() && !outputs.empty() && (copyUrl || openInBrowser)) {
        // The address points to the first output only. Prefix and name are joined without a
        // separator, so the prefix must end with a slash, as guessUrlPrefix makes it.
        const QString address = QString::fromStdString(trimmed(ftp.urlPrefix) +
                                                       outputs.front().filename().string());
        // The clipboard needs a GUI application; under a plain QCoreApplication the cast gives
        // null and copying is skipped.
        if (copyUrl && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(address);
        if (openInBrowser)
            QDesktopServices::openUrl(QUrl(address));
    }
    // Set outright, because showBar does nothing when the total is 0.
    progress.setBar(100);
    progress.endTask();
    return true;
}

std::vector<std::string> xdgEmailArguments(const std::string& recipients,
                                           const std::string& subject, const std::string& body,
                                           const std::vector<fs::path>& attachments) {
    std::vector<std::string> args{"--utf8", "--subject", withoutLineBreaks(subject), "--body",
                                  body};
    for (const fs::path& file : attachments) {
        args.push_back("--attach");
        args.push_back(file.string());
    }
    // An address beginning with a dash would be read by xdg-email as an option, so it is left out.
    for (const std::string& address : mailAddresses(recipients))
        if (address.front() != '-')
            args.push_back(address);
    return args;
}

bool sendOutputsByEmail(const std::vector<fs::path>& outputs, const TKProject& project,
                        const fs::path& zipFolder, const TransferSecurity& security,
                        TKExportProgress& progress) {
    progress.addTask("send email");
    const TKProjectSettings& s = project.settings();
    const TExdEMailInfo& mail = s.emailInfo;
    std::vector<fs::path> attachments = outputs;
    auto isZip = [](const fs::path& p) {
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        return ext == ".zip";
    };
    // A single output that is already a zip file, in upper or lower case, is attached as it is
    // instead of being packed again.
    if (s.emailZip && !(outputs.size() == 1 && isZip(outputs.front()))) {
        // The archive is named after the project file, so "Tour.abc" gives "Tour.zip"; without one
        // the project's name is used, and "movie" as a last resort.
        std::string base = fs::path(project.fileName()).stem().string();
        if (base.empty())
            base = trimmed(project.name());
        if (base.empty())
            base = "movie";
        const fs::path zip = zipFolder / (base + ".zip");
        if (!zipFiles(outputs, zip)) {
            progress.addError("Cannot create zip file.");
            return false;
        }
        // The archive takes the place of the outputs; they are not attached beside it.
        attachments = {zip};
    }
    std::error_code ec;
    // Matters when nothing was zipped, since an archive is the only attachment otherwise.
    for (const fs::path& a : attachments)
        if (fs::is_directory(a, ec)) {
            progress.addError(a.filename().string() +
                              " is a folder and cannot be attached: turn on Zip Files.");
            return false;
        }

    // Only the value 3 leads to the SMTP code below; any other hands the message to xdg-email and
    // returns inside this block.
    if (mail.mailProgram != 3) {
        // The desktop's mail program opens the message for the author to send.
        QStringList args;
        for (const std::string& a :
             xdgEmailArguments(mail.recipient, mail.subject, mail.body, attachments))
            args << QString::fromStdString(a);
        QProcess p;
        // The arguments go as a list without a shell command line, so blanks and quotes in the
        // subject or body need no escaping here.
        p.start("xdg-email", args);
        if (!p.waitForStarted(30000)) {
            progress.addError("No mail program is set up (xdg-email cannot be run).");
            return false;
        }
        while (!p.waitForFinished(100)) {
            if (!keepsGoing(progress)) {
                p.kill();
                // Gives the killed process up to five seconds to end before p is destroyed.
                p.waitForFinished(5000);
                return false;
            }
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            progress.addError("The mail program could not open the message (xdg-email exit code " +
                              std::to_string(p.exitCode()) + ").");
            return false;
        }
        // Success means only that xdg-email ended without an error, not that the message was sent.
        progress.endTask();
        return true;
    }

    const TKSmtpInfo& smtp = mail.smtp;
    std::vector<std::string> errors = smtpRecordErrors(smtp);
    // Put at the front so that it is shown before the errors of the SMTP profile.
    if (mailAddresses(mail.recipient).empty())
        errors.insert(errors.begin(), "Recipient is empty");
    for (const std::string& e : errors)
        progress.addError(e);
    if (!errors.empty())
        return false;
    SmtpConnection c = smtpConnectionOf(smtp, security);
    // The stored permission is looked up by sender address here, not by host as for FTP, because
    // SMTP profiles are named by sender.
    c.security.allowPlainLogin =
        security.allowPlainLogin ||
        plainLoginAllowed(RecordStore(), ProfileKind::Smtp, smtp.sender);
    MailMessage m{smtp.sender, mail.recipient, mail.subject, mail.body, attachments};
    progress.setBytesDone(0);
    progress.restartClock();
    const TransferResult r = SmtpClient(c).send(
        m,
        [&](int64_t sent, int64_t total) {
            // The total comes from the client with each report and must be set before showBar,
            // which divides by it.
            progress.setBytesTotal(total);
            showBar(progress, sent);
        },
        [&] { return !keepsGoing(progress); });
    if (!r.ok()) {
        if (!r.cancelled())
            progress.addError(r.message);
        return false;
    }
    progress.setBar(100);
    progress.endTask();
    return true;
}

} // namespace sc
