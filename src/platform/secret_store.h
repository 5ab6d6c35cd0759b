// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sc {

// Passwords the user asked us to remember (FTP and SMTP servers of a
// project) are kept in the desktop's secret store, never in files. A file
// holds only a reference of the form "secret:v1:<uuid>" that names the
// secret in the store.
inline constexpr std::string_view kSecretReferencePrefix = "secret:v1:";

enum class SecretStatus {
    Ok,
    NotFound,    // the store runs but holds no secret of that reference
    Unavailable, // no secret store is running (or it refused access)
    Failed,      // the store answered with an error
};

// True for text of the reference form with a well-formed uuid.
bool isSecretReference(std::string_view text);
// A reference with a fresh random uuid.
std::string newSecretReference();

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Name of the backend ("libsecret", "none"), for messages and logs.
    virtual const char* backendName() const = 0;
    // Whether secrets can be stored now (the service answers).
    virtual bool isAvailable() = 0;
    // Stores (or replaces) the secret under the reference. label is what
    // the desktop's keyring manager shows for it.
    virtual SecretStatus store(const std::string& reference, const std::string& label,
                               const std::string& secret) = 0;
    virtual SecretStatus lookup(const std::string& reference, std::string& secret) = 0;
    virtual SecretStatus remove(const std::string& reference) = 0;
};

// The desktop's Secret Service (GNOME Keyring, KWallet and others) through
// libsecret.
std::unique_ptr<SecretStore> createLibsecretStore();
// A store that keeps nothing: every call answers Unavailable.
std::unique_ptr<SecretStore> createNoSecretStore();

// The store the program uses: libsecret when its service answers at the
// first use, else the "none" backend. Tests may put their own in its place.
SecretStore& defaultSecretStore();
// Replaces the default store (null restores the automatic choice).
void setDefaultSecretStore(std::unique_ptr<SecretStore> store);

} // namespace sc
