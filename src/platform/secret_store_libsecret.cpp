// SPDX-License-Identifier: GPL-3.0-or-later
// The Secret Service backend. No Qt header may come before the GLib ones
// here: Qt's "signals" keyword clashes with GIO's headers.
#include "platform/secret_store.h"

#include <libsecret/secret.h>

namespace sc {

namespace {

// Items are found by their reference alone; the schema name keeps them
// apart from other programs' items.
const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema v{};
        v.name = "org.showcrafter.ServerPassword";
        v.flags = SECRET_SCHEMA_NONE;
        v.attributes[0] = {"reference", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return v;
    }();
    return &s;
}

// Missing service, no session bus, a locked keyring the user would not open:
// all mean that nothing can be remembered now.
SecretStatus statusOf(GError* error) {
    if (!error)
        return SecretStatus::Ok;
    SecretStatus status = SecretStatus::Failed;
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
        (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED))
        status = SecretStatus::Unavailable;
    g_error_free(error);
    return status;
}

class LibsecretStore final : public SecretStore {
public:
    const char* backendName() const override { return "libsecret"; }

    bool isAvailable() override {
        // A lookup of a reference nobody stores reaches the service (starting
        // it by D-Bus activation when it can) without prompting the user.
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "reference",
                                                   "secret:v1:probe", nullptr);
        if (found)
            secret_password_free(found);
        return statusOf(error) == SecretStatus::Ok;
    }

    SecretStatus store(const std::string& reference, const std::string& label,
                       const std::string& secret) override {
        if (!isSecretReference(reference))
            return SecretStatus::Failed;
        GError* error = nullptr;
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "reference", reference.c_str(),
                                   nullptr);
        return statusOf(error);
    }

    SecretStatus lookup(const std::string& reference, std::string& secret) override {
        secret.clear();
        if (!isSecretReference(reference))
            return SecretStatus::NotFound;
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "reference",
                                                   reference.c_str(), nullptr);
        const SecretStatus status = statusOf(error);
        if (status != SecretStatus::Ok)
            return status;
        if (!found)
            return SecretStatus::NotFound;
        secret = found;
        secret_password_free(found);
        return SecretStatus::Ok;
    }

    SecretStatus remove(const std::string& reference) override {
        if (!isSecretReference(reference))
            return SecretStatus::NotFound;
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "reference",
                                                            reference.c_str(), nullptr);
        const SecretStatus status = statusOf(error);
        if (status != SecretStatus::Ok)
            return status;
        return removed ? SecretStatus::Ok : SecretStatus::NotFound;
    }
};

} // namespace

std::unique_ptr<SecretStore> createLibsecretStore() {
    return std::make_unique<LibsecretStore>();
}

} // namespace sc
