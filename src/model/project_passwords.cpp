// SPDX-License-Identifier: GPL-3.0-or-later
// FTP and SMTP passwords: kept in the secret store, named in the project file.
#include "model/project.h"

#include "platform/secret_store.h"

namespace sc {

// ---- Passwords -----------------------------------------------------------------

void TKProject::protectPassword(SecretSlot& slot, const std::string& password, std::string& stored,
                                const std::string& label) {
    if (password.empty()) {
        // A secret this session could not reach stays named in the file, so
        // a session with the store running gets it back.
        if (slot.state == TKPasswordState::Missing && !slot.reference.empty()) {
            stored = slot.reference;
            return;
        }
        stored.clear();
        slot = {};
        return;
    }
    if (slot.state == TKPasswordState::Remembered && slot.resolved == password &&
        !slot.reference.empty()) {
        stored = slot.reference;
        return;
    }
    // A changed password gets a new reference, so copies of the project
    // file keep the password they were saved with.
    const std::string reference = newSecretReference();
    if (secretStore().store(reference, label, password) == SecretStatus::Ok) {
        slot = {TKPasswordState::Remembered, reference, password};
        stored = reference;
    } else {
        slot = {TKPasswordState::NotRemembered, {}, {}};
        stored.clear();
    }
}

void TKProject::protectPasswords() {
    TKProjectSettings& s = m_settings;
    protectPassword(m_ftpSecret, s.ftp.password, s.storedFtpPassword,
                    "Show Crafter FTP password (" + s.ftp.server + ")");
    protectPassword(m_smtpSecret, s.emailInfo.smtp.password, s.storedSmtpPassword,
                    "Show Crafter SMTP password (" + s.emailInfo.smtp.server + ")");
}

void TKProject::unprotectPassword(SecretSlot& slot, std::string& password,
                                  const std::string& stored) {
    slot = {};
    password.clear();
    if (stored.empty())
        return;
    if (stored.compare(0, kSecretReferencePrefix.size(), kSecretReferencePrefix) == 0) {
        std::string secret;
        if (isSecretReference(stored) && secretStore().lookup(stored, secret) == SecretStatus::Ok) {
            slot = {TKPasswordState::Remembered, stored, secret};
            password = secret;
        } else {
            slot = {TKPasswordState::Missing, isSecretReference(stored) ? stored : "", {}};
        }
        return;
    }
    // Older files kept the password as it was typed.
    slot.state = TKPasswordState::Plain;
    password = stored;
}

void TKProject::unprotectPasswords() {
    TKProjectSettings& s = m_settings;
    unprotectPassword(m_ftpSecret, s.ftp.password, s.storedFtpPassword);
    unprotectPassword(m_smtpSecret, s.emailInfo.smtp.password, s.storedSmtpPassword);
}

} // namespace sc
