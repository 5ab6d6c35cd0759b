// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/uploader_settings.h"

#include "platform/record_store.h"
#include "platform/secret_store.h"

namespace sc::uplinker {

namespace {

// Keeps the uploader's settings in a fixed-size record and the password beside it in memory, so
// that the record is written without the password. The record store holds the settings and a
// reference, and the secret store holds the password under that reference. load() follows the
// reference to get the password back, and save() creates, reuses or removes it depending on the
// remember flag.
constexpr size_t kPasswordField = 256;

// A value that is missing or not in the form of a reference comes back as an empty string, which
// save() takes as the cue to make a new one.
std::string storedReference(const RecordStore& store) {
    const auto bytes = store.readUpTo(kSettingsKey, kPasswordValue, 256);
    const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    return isSecretReference(text) ? text : std::string();
}

} // namespace

UploaderSettings::UploaderSettings() : m_record(kSettingsSize) {
    setDefaults();
}

void UploaderSettings::setDefaults() {
    m_record.clear();
    setCategory("Tech");
    m_password.clear();
}

bool UploaderSettings::load(const RecordStore& store, SecretStore& secrets) {
    const auto bytes = store.read(kSettingsKey, kSettingsValue, kSettingsSize);
    if (!bytes || !m_record.setBytes(*bytes))
        return false;
    // An old record's password in the clear is still used.
    m_password = m_record.textAt(kPasswordField);
    // Blanked once it is copied out, so from here on only m_password holds the password.
    m_record.setTextAt(kPasswordField, "");
    if (m_password.empty() && remember()) {
        const std::string reference = storedReference(store);
        std::string secret;
        if (!reference.empty() && secrets.lookup(reference, secret) == SecretStatus::Ok)
            m_password = secret;
    }
    // Without its password (no secret store, or it lost it) the login is not
    // remembered.
    if (m_password.empty())
        setRemember(false);
    return true;
}

std::vector<uint8_t> UploaderSettings::storedBytes() const {
    // Works on a copy, so the blanking holds for the written bytes whatever the member contains.
    FixedRecord copy = m_record;
    copy.setTextAt(kPasswordField, "");
    return copy.bytes();
}

bool UploaderSettings::save(RecordStore& store, SecretStore& secrets) const {
    std::string reference = storedReference(store);
    if (remember() && !m_password.empty()) {
        if (reference.empty())
            reference = newSecretReference();
        // The reference is written only after the secret was stored, so a failed store leaves none
        // behind that leads nowhere.
        if (secrets.store(reference, "Uplinker account " + email(), m_password) ==
            SecretStatus::Ok) {
            (void)store.write(kSettingsKey, kPasswordValue, reference.data(), reference.size());
        } else {
            // No secret store: the password is not remembered at all.
            (void)store.remove(kSettingsKey, kPasswordValue);
        }
    } else {
        // The secret goes first, while its reference is still at hand. An empty password ends up
        // here too, even with the remember flag set.
        if (!reference.empty())
            secrets.remove(reference);
        (void)store.remove(kSettingsKey, kPasswordValue);
    }
    // The result covers the settings record alone; true does not mean that the password was
    // stored.
    return store.write(kSettingsKey, kSettingsValue, storedBytes()).ok();
}

} // namespace sc::uplinker
