// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/project.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sc {

class RecordStore;
class SecretStore;

inline constexpr size_t kFtpRecordSize = 1548;
inline constexpr size_t kSmtpRecordSize = 1028;
inline constexpr size_t kRecentRecipients = 5;
inline constexpr size_t kRecipientsRecordSize = kRecentRecipients * 256;

// The stored records, byte for byte. The password field holds what the
// caller puts there (a secret reference, never a password).
std::vector<uint8_t> ftpRecordBytes(const TKFtpInfo& ftp, const std::string& storedPassword);
TKFtpInfo ftpFromRecord(const std::vector<uint8_t>& bytes, std::string& storedPassword);
std::vector<uint8_t> smtpRecordBytes(const TKSmtpInfo& smtp, const std::string& storedPassword);
TKSmtpInfo smtpFromRecord(const std::vector<uint8_t>& bytes, std::string& storedPassword);

// The web address under which files uploaded to server/path are seen:
// "http://" + the host without "ftp://" and a leading "ftp." + "/" + the
// path without "httpdocs" and "public_html" + "/"; empty for no server.
std::string guessUrlPrefix(const std::string& server, const std::string& path);

// The five most recent recipients, oldest first.
using RecentRecipients = std::array<std::string, kRecentRecipients>;
// A recipient not yet listed goes in as the newest, dropping the oldest;
// false (nothing changed) for an empty or listed one.
bool addRecentRecipient(RecentRecipients& list, const std::string& recipient);

// FTP profiles (named by server, as typed) and SMTP profiles (named by
// sender address) of the user, with their passwords in the secret store:
// the record's password field holds the secret's reference. A record of
// an older version with the password in clear is still read, and written
// back with a reference on the next save. Without a running secret store
// the password is not remembered.
class ServerProfiles {
public:
    ServerProfiles(RecordStore& store, SecretStore& secrets) : m_store(store), m_secrets(secrets) {}

    std::vector<std::string> ftpServers() const;
    bool loadFtp(const std::string& server, TKFtpInfo& ftp) const;
    void saveFtp(const std::string& server, const TKFtpInfo& ftp);
    void eraseFtp(const std::string& server);

    std::vector<std::string> smtpSenders() const;
    bool loadSmtp(const std::string& sender, TKSmtpInfo& smtp) const;
    void saveSmtp(const std::string& sender, const TKSmtpInfo& smtp);
    void eraseSmtp(const std::string& sender);

    RecentRecipients recentRecipients() const;
    void saveRecentRecipients(const RecentRecipients& list);

private:
    struct Kind;
    static const Kind kFtp;
    static const Kind kSmtp;
    std::vector<std::string> names(const Kind& kind) const;
    // The stored record of a given name (padded to its size), if any.
    std::optional<std::vector<uint8_t>> load(const Kind& kind, const std::string& name) const;
    // Replaces the record; `bytes` builds it around the password's reference.
    void save(const Kind& kind, const std::string& name, const std::string& password,
              const std::function<std::vector<uint8_t>(const std::string&)>& bytes);
    void erase(const Kind& kind, const std::string& name);
    std::string resolvePassword(const std::string& stored) const;
    std::string protectPassword(const std::string& password, const std::string& label);
    void forgetPassword(const std::string& key, const std::string& name, size_t size,
                        size_t passwordOffset);

    RecordStore& m_store;
    SecretStore& m_secrets;
};

} // namespace sc
