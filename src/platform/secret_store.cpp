// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secret_store.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <unistd.h>

namespace sc {

namespace {

// Makes and checks the references that name secrets, and keeps the one store the whole process
// shares. newSecretReference() builds the form that isSecretReference() accepts: the prefix and a
// lower-case uuid. The store sits in a static slot behind a mutex; it is chosen at first use, and
// a store that answers Unavailable fills the slot when libsecret does not respond.
class NoSecretStore final : public SecretStore {
public:
    const char* backendName() const override { return "none"; }
    bool isAvailable() override { return false; }
    SecretStatus store(const std::string&, const std::string&, const std::string&) override {
        return SecretStatus::Unavailable;
    }
    SecretStatus lookup(const std::string&, std::string& secret) override {
        secret.clear();
        return SecretStatus::Unavailable;
    }
    SecretStatus remove(const std::string&) override { return SecretStatus::Unavailable; }
};

// Lower case only, as "%02x" prints it: a uuid with "A" to "F" is not a reference.
bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// 16 random bytes from the kernel; the standard engine seeded from
// random_device when /dev/urandom cannot be read.
void randomBytes(unsigned char* out, size_t n) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    if (fd >= 0) {
        // read() may deliver less than was asked for, so the loop goes on from got until n bytes
        // are there or a read fails.
        while (got < n) {
            const ssize_t r = ::read(fd, out + got, n - got);
            if (r <= 0)
                break;
            got += size_t(r);
        }
        ::close(fd);
    }
    if (got < n) {
        std::random_device device;
        std::mt19937_64 engine((uint64_t(device()) << 32) ^ device());
        for (; got < n; ++got)
            out[got] = static_cast<unsigned char>(engine());
    }
}

std::mutex& defaultMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<SecretStore>& defaultSlot() {
    static std::unique_ptr<SecretStore> store;
    return store;
}

} // namespace

bool isSecretReference(std::string_view text) {
    // substr() clamps the length, so a text shorter than the prefix just compares unequal.
    if (text.substr(0, kSecretReferencePrefix.size()) != kSecretReferencePrefix)
        return false;
    const std::string_view uuid = text.substr(kSecretReferencePrefix.size());
    if (uuid.size() != 36)
        return false;
    for (size_t i = 0; i < uuid.size(); ++i) {
        // The groups of 8-4-4-4-12 digits put the dashes here; the version and variant digits are
        // not checked.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !isHex(uuid[i]))
            return false;
    }
    return true;
}

std::string newSecretReference() {
    unsigned char b[16];
    randomBytes(b, sizeof b);
    // The high digit is forced and the low one stays random: 0xFF becomes 0x4F here and 0xBF
    // below.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 digits, 4 dashes and the closing null.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return std::string(kSecretReferencePrefix) + text;
}

std::unique_ptr<SecretStore> createNoSecretStore() {
    return std::make_unique<NoSecretStore>();
}

SecretStore& defaultSecretStore() {
    // The lock is held during the probe as well, so two threads at first use cannot both choose a
    // store.
    std::lock_guard<std::mutex> lock(defaultMutex());
    auto& slot = defaultSlot();
    if (!slot) {
        auto candidate = createLibsecretStore();
        if (candidate && candidate->isAvailable())
            slot = std::move(candidate);
        else
            slot = createNoSecretStore();
    }
    return *slot;
}

// The old store is destroyed here, so a reference taken earlier from defaultSecretStore() must no
// longer be used.
void setDefaultSecretStore(std::unique_ptr<SecretStore> store) {
    std::lock_guard<std::mutex> lock(defaultMutex());
    defaultSlot() = std::move(store);
}

} // namespace sc
