// SPDX-License-Identifier: GPL-3.0-or-later
// The user's FTP and SMTP profiles and recent e-mail recipients.
#include "publishing/server_profiles.h"

#include "common/fixed_record.h"
#include "platform/record_store.h"
#include "platform/secret_store.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

namespace sc {

namespace {

// The SMTP profiles live in a key below the e-mail key, so the recipients value kept in the latter
// does not turn up among the sender names.
const char* const kFtpKey = "Show Crafter 11/Export/FTP";
const char* const kSmtpKey = "Show Crafter 11/Export/EMAIL/SMTP";
const char* const kEmailKey = "Show Crafter 11/Export/EMAIL";
const char* const kRecipientsValue = "Last Recipients";

namespace ftp_at {
// Byte offsets of the stored record. Texts take 256 bytes, integers 4 and the passive flag 1,
// which puts the user name at 517. The proxy text ends at 1285, and three unused bytes bring the
// proxy port to 1288, a multiple of four. Moving an offset would make records already saved read
// wrongly.
constexpr size_t server = 0, port = 256, path = 260, passive = 516, user = 517, password = 773,
                 proxy = 1029, proxyPort = 1288, prefix = 1292;
}
namespace smtp_at {
// The same scheme with texts of 256 bytes and a port of 4, without gaps.
constexpr size_t server = 0, port = 256, sender = 260, user = 516, password = 772;
}

// A name made only of spaces counts as not given; loading, saving and erasing all do nothing for
// it.
bool given(const std::string& name) {
    return name.find_first_not_of(' ') != std::string::npos;
}

// A value shorter than its record fills it from the start; a longer one is
// ignored.
std::optional<std::vector<uint8_t>> readPadded(const RecordStore& store, const char* key,
                                               const std::string& name, size_t size) {
    auto bytes = store.readUpTo(key, name, size);
    if (bytes)
        bytes->resize(size, 0);
    return bytes;
}

} // namespace

// The password field takes `storedPassword`, normally a reference into the secret store;
// `ftp.password` is not written. ftpFromRecord must mirror any change made here.
std::vector<uint8_t> ftpRecordBytes(const TKFtpInfo& ftp, const std::string& storedPassword) {
    FixedRecord r(kFtpRecordSize);
    r.setTextAt(ftp_at::server, ftp.server);
    r.setIntAt(ftp_at::port, ftp.port);
    r.setTextAt(ftp_at::path, ftp.path);
    r.setByteAt(ftp_at::passive, ftp.passive ? 1 : 0);
    r.setTextAt(ftp_at::user, ftp.userName);
    r.setTextAt(ftp_at::password, storedPassword);
    r.setTextAt(ftp_at::proxy, ftp.proxyServer);
    r.setIntAt(ftp_at::proxyPort, ftp.proxyPort);
    r.setTextAt(ftp_at::prefix, ftp.urlPrefix);
    return r.bytes();
}

// Leaves `ftp.password` empty and hands the stored text back separately, because turning a
// reference into a password needs the secret store.
TKFtpInfo ftpFromRecord(const std::vector<uint8_t>& bytes, std::string& storedPassword) {
    FixedRecord r(kFtpRecordSize);
    r.setBytes(bytes);
    TKFtpInfo ftp;
    ftp.server = r.textAt(ftp_at::server);
    ftp.port = r.intAt(ftp_at::port);
    ftp.path = r.textAt(ftp_at::path);
    ftp.passive = r.byteAt(ftp_at::passive) != 0;
    ftp.userName = r.textAt(ftp_at::user);
    storedPassword = r.textAt(ftp_at::password);
    ftp.proxyServer = r.textAt(ftp_at::proxy);
    ftp.proxyPort = r.intAt(ftp_at::proxyPort);
    ftp.urlPrefix = r.textAt(ftp_at::prefix);
    return ftp;
}

// As with FTP, the record gets the stored form of the password and not `smtp.password`.
std::vector<uint8_t> smtpRecordBytes(const TKSmtpInfo& smtp, const std::string& storedPassword) {
    FixedRecord r(kSmtpRecordSize);
    r.setTextAt(smtp_at::server, smtp.server);
    r.setIntAt(smtp_at::port, smtp.port);
    r.setTextAt(smtp_at::sender, smtp.sender);
    r.setTextAt(smtp_at::user, smtp.userName);
    r.setTextAt(smtp_at::password, storedPassword);
    return r.bytes();
}

// The counterpart of smtpRecordBytes; the caller resolves `storedPassword` into the password.
TKSmtpInfo smtpFromRecord(const std::vector<uint8_t>& bytes, std::string& storedPassword) {
    FixedRecord r(kSmtpRecordSize);
    r.setBytes(bytes);
    TKSmtpInfo smtp;
    smtp.server = r.textAt(smtp_at::server);
    smtp.port = r.intAt(smtp_at::port);
    smtp.sender = r.textAt(smtp_at::sender);
    smtp.userName = r.textAt(smtp_at::user);
    storedPassword = r.textAt(smtp_at::password);
    return smtp;
}

// Works purely on the two texts, without contacting the server. Server "ftp.host" and path
// "/public_html/shop" give host "host" and path "shop/".
std::string guessUrlPrefix(const std::string& serverText, const std::string& pathText) {
    QString server = QString::fromStdString(serverText).trimmed();
    QString path = QString::fromStdString(pathText).trimmed();
    auto removeFirst = [](QString& text, const QString& what) {
        const int at = int(text.indexOf(what, 0, Qt::CaseInsensitive));
        if (at >= 0)
            text.remove(at, what.size());
    };
    // The scheme goes first, because the check for a leading "ftp." only looks at the start of the
    // text.
    removeFirst(server, "ftp://");
    if (server.startsWith("ftp."))
        removeFirst(server, "ftp.");
    removeFirst(path, "httpdocs");
    removeFirst(path, "public_html");
    // Slashes are trimmed after the web root folder is cut out, since that leaves one in front:
    // "/public_html/shop" is "//shop" by now. Slashes inside the path stay.
    static const QRegularExpression slashes("^/+|/+$");
    server.remove(slashes);
    path.remove(slashes);
    if (server.isEmpty())
        return {};
    QString prefix = "http://" + server + "/";
    if (!path.isEmpty())
        prefix += path + "/";
    return prefix.toStdString();
}

// The list has a fixed size with the newest entry last. A recipient already in it is refused and
// keeps its place, so repeated use does not move it up.
bool addRecentRecipient(RecentRecipients& list, const std::string& recipient) {
    if (!given(recipient) || std::find(list.begin(), list.end(), recipient) != list.end())
        return false;
    // Rotating by one brings the oldest entry to the end, where it is overwritten: a, b, c with d
    // added becomes b, c, d.
    std::rotate(list.begin(), list.begin() + 1, list.end());
    list.back() = recipient;
    return true;
}

// Text with the reference prefix is never returned as a password: if the reference is malformed or
// its lookup fails, the result is empty.
std::string ServerProfiles::resolvePassword(const std::string& stored) const {
    if (stored.rfind(std::string(kSecretReferencePrefix), 0) != 0)
        return stored; // an older record: the password as typed
    std::string secret;
    if (isSecretReference(stored) && m_secrets.lookup(stored, secret) == SecretStatus::Ok)
        return secret;
    return {};
}

// Stores the password under a new reference and returns that reference for the record. If the
// store refuses, the result is empty and the profile is saved without a password, not with a
// readable one.
std::string ServerProfiles::protectPassword(const std::string& password,
                                            const std::string& label) {
    if (password.empty())
        return {};
    const std::string reference = newSecretReference();
    return m_secrets.store(reference, label, password) == SecretStatus::Ok ? reference
                                                                           : std::string();
}

// The record is the place where the reference is kept, so this has to run before the record is
// removed. A password held in the record itself has no secret to delete.
void ServerProfiles::forgetPassword(const std::string& key, const std::string& name,
                                    size_t size, size_t passwordOffset) {
    if (auto bytes = readPadded(m_store, key.c_str(), name, size)) {
        FixedRecord r(size);
        r.setBytes(*bytes);
        const std::string stored = r.textAt(passwordOffset);
        if (isSecretReference(stored))
            m_secrets.remove(stored);
    }
}

// Where each kind of profile is kept.
struct ServerProfiles::Kind {
    const char* key;
    size_t size;
    size_t passwordOffset;
    // Ends in an open bracket; save appends the profile's name and the closing one.
    const char* label;
};
const ServerProfiles::Kind ServerProfiles::kFtp{kFtpKey, kFtpRecordSize, ftp_at::password,
                                                "Show Crafter FTP password ("};
const ServerProfiles::Kind ServerProfiles::kSmtp{kSmtpKey, kSmtpRecordSize, smtp_at::password,
                                                 "Show Crafter SMTP password ("};

std::vector<std::string> ServerProfiles::names(const Kind& kind) const {
    auto list = m_store.valueNames(kind.key);
    std::sort(list.begin(), list.end());
    return list;
}

std::optional<std::vector<uint8_t>> ServerProfiles::load(const Kind& kind,
                                                         const std::string& name) const {
    if (!given(name))
        return std::nullopt;
    return readPadded(m_store, kind.key, name, kind.size);
}

// `bytes` builds the record once the stored form of the password is known, which lets FTP and SMTP
// share this sequence.
void ServerProfiles::save(const Kind& kind, const std::string& name, const std::string& password,
                          const std::function<std::vector<uint8_t>(const std::string&)>& bytes) {
    if (!given(name))
        return;
    // The old profile goes first, taking its secret with it. Each save makes a new reference, so
    // merely overwriting the record would leave the old secret behind with nothing pointing to it.
    erase(kind, name);
    const std::string stored = protectPassword(password, kind.label + name + ")");
    (void)m_store.write(kind.key, name, bytes(stored));
}

void ServerProfiles::erase(const Kind& kind, const std::string& name) {
    if (!given(name))
        return;
    // The secret is removed while the record can still be read for its reference.
    forgetPassword(kind.key, name, kind.size, kind.passwordOffset);
    (void)m_store.remove(kind.key, name);
}

std::vector<std::string> ServerProfiles::ftpServers() const {
    return names(kFtp);
}

// Leaves `ftp` unchanged when there is no such profile.
bool ServerProfiles::loadFtp(const std::string& server, TKFtpInfo& ftp) const {
    const auto bytes = load(kFtp, server);
    if (!bytes)
        return false;
    std::string stored;
    // The caller's proxy port serves as the default: it is kept aside because the whole structure
    // is replaced, and put back when the record holds 0.
    const int proxyPort = ftp.proxyPort;
    ftp = ftpFromRecord(*bytes, stored);
    ftp.password = resolvePassword(stored);
    if (ftp.proxyPort == 0)
        ftp.proxyPort = proxyPort;
    return true;
}

void ServerProfiles::saveFtp(const std::string& server, const TKFtpInfo& ftp) {
    save(kFtp, server, ftp.password,
         [&](const std::string& stored) { return ftpRecordBytes(ftp, stored); });
}

void ServerProfiles::eraseFtp(const std::string& server) {
    erase(kFtp, server);
}

std::vector<std::string> ServerProfiles::smtpSenders() const {
    return names(kSmtp);
}

// Unlike loadFtp, it takes every number from the record, so a port of 0 stays 0.
bool ServerProfiles::loadSmtp(const std::string& sender, TKSmtpInfo& smtp) const {
    const auto bytes = load(kSmtp, sender);
    if (!bytes)
        return false;
    std::string stored;
    smtp = smtpFromRecord(*bytes, stored);
    smtp.password = resolvePassword(stored);
    return true;
}

void ServerProfiles::saveSmtp(const std::string& sender, const TKSmtpInfo& smtp) {
    save(kSmtp, sender, smtp.password,
         [&](const std::string& stored) { return smtpRecordBytes(smtp, stored); });
}

void ServerProfiles::eraseSmtp(const std::string& sender) {
    erase(kSmtp, sender);
}

// Without a saved record all entries are empty, and the list can be passed to addRecentRecipient
// as it is.
RecentRecipients ServerProfiles::recentRecipients() const {
    RecentRecipients list;
    const auto bytes = m_store.read(kEmailKey, kRecipientsValue, kRecipientsRecordSize);
    if (!bytes)
        return list;
    FixedRecord r(kRecipientsRecordSize);
    r.setBytes(*bytes);
    // Each recipient has a slot of 256 bytes, the second starting at 256 and the third at 512;
    // saveRecentRecipients writes the same layout.
    for (size_t i = 0; i < kRecentRecipients; ++i)
        list[i] = r.textAt(i * 256);
    return list;
}

void ServerProfiles::saveRecentRecipients(const RecentRecipients& list) {
    FixedRecord r(kRecipientsRecordSize);
    for (size_t i = 0; i < kRecentRecipients; ++i)
        r.setTextAt(i * 256, list[i]);
    (void)m_store.write(kEmailKey, kRecipientsValue, r.bytes());
}

} // namespace sc
