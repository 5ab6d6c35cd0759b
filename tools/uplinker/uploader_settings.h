// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/fixed_record.h"

#include <string>

namespace sc {
class RecordStore;
class SecretStore;
} // namespace sc

namespace sc::uplinker {

inline constexpr char kSettingsKey[] = "Morvek Uplinker/Configuration";
inline constexpr char kSettingsValue[] = "Data";
// Beside "Data": the reference of the remembered password in the desktop's
// secret store.
inline constexpr char kPasswordValue[] = "Password";
inline constexpr size_t kSettingsSize = 769;

// The uploader's settings record: e-mail (0), password (256, written
// empty), remember flag (512), category (513), each text a short string.
// A remembered password is kept in the desktop's secret store; without a
// secret store it is not remembered. A record that still holds a password
// in the clear is read, and the next save moves it into the secret store.
class UploaderSettings {
public:
    UploaderSettings();

    // Empty account, nothing remembered, category "Tech".
    void setDefaults();
    // Takes a stored record of exactly 769 bytes; false (defaults kept)
    // otherwise. The remembered password comes from the secret store.
    bool load(const RecordStore& store, SecretStore& secrets);
    bool save(RecordStore& store, SecretStore& secrets) const;

    std::string email() const { return m_record.textAt(0); }
    void setEmail(const std::string& email) { m_record.setTextAt(0, email); }
    bool remember() const { return m_record.byteAt(512) != 0; }
    void setRemember(bool on) { m_record.setByteAt(512, on ? 1 : 0); }
    std::string category() const { return m_record.textAt(513); }
    void setCategory(const std::string& category) { m_record.setTextAt(513, category); }
    const std::string& password() const { return m_password; }
    void setPassword(const std::string& password) { m_password = password; }

    // The record as it is written (the password field empty).
    std::vector<uint8_t> storedBytes() const;

private:
    FixedRecord m_record;
    std::string m_password;
};

} // namespace sc::uplinker
