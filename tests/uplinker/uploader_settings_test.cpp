// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/uploader_settings.h"

#include "platform/record_store.h"
#include "platform/secret_store.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <map>

namespace sc::uplinker {
namespace {

// A secret store in memory, or one that is not running.
class MemorySecrets : public SecretStore {
public:
    explicit MemorySecrets(bool running = true) : m_running(running) {}
    const char* backendName() const override { return "memory"; }
    bool isAvailable() override { return m_running; }
    SecretStatus store(const std::string& ref, const std::string&,
                       const std::string& secret) override {
        // A refused call leaves the map untouched, so a test can still inspect what was stored
        // before.
        if (!m_running)
            return SecretStatus::Unavailable;
        // The same ref overwrites its old entry, so repeated saves with one ref still count as one
        // secret.
        secrets[ref] = secret;
        return SecretStatus::Ok;
    }
    SecretStatus lookup(const std::string& ref, std::string& secret) override {
        if (!m_running)
            return SecretStatus::Unavailable;
        auto it = secrets.find(ref);
        if (it == secrets.end())
            return SecretStatus::NotFound;
        // The caller's string is written only on Ok; the other two results leave it as it was.
        secret = it->second;
        return SecretStatus::Ok;
    }
    SecretStatus remove(const std::string& ref) override {
        // Erasing a ref that is absent does nothing and still reports Ok, whether or not the store
        // is running.
        secrets.erase(ref);
        return SecretStatus::Ok;
    }
    std::map<std::string, std::string> secrets;

private:
    bool m_running;
};

// Reads a text field whose first byte is its length. For "Education" at 513, b[513] is 9 and the
// characters are bytes 514 to 522. The vector must reach that far, as nothing is checked here.
std::string text(const std::vector<uint8_t>& b, size_t at) {
    return std::string(b.begin() + at + 1, b.begin() + at + 1 + b[at]);
}

TEST(UploaderSettings, TheRecordKeepsItsLayoutAndNeverThePassword) {
    test::TempDir dir;
    RecordStore store(dir.path());
    MemorySecrets secrets;
    UploaderSettings s;
    EXPECT_EQ(s.category(), "Tech");
    s.setEmail("me@example.org");
    s.setPassword("p&ss=w rd");
    s.setRemember(true);
    s.setCategory("Education");
    ASSERT_TRUE(s.save(store, secrets));
    const auto bytes = store.read(kSettingsKey, kSettingsValue, kSettingsSize);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(text(*bytes, 0), "me@example.org");
    EXPECT_EQ((*bytes)[256], 0); // the password field stays empty
    EXPECT_EQ((*bytes)[512], 1);
    EXPECT_EQ(text(*bytes, 513), "Education");
    // The whole record is searched because a zero length byte at 256 would not show characters
    // left behind it.
    const std::string all(bytes->begin(), bytes->end());
    EXPECT_EQ(all.find("p&ss"), std::string::npos);
    // This has to stop the test on an empty map, since begin() is dereferenced next.
    ASSERT_EQ(secrets.secrets.size(), 1u);
    EXPECT_EQ(secrets.secrets.begin()->second, "p&ss=w rd");

    // A second object is used so that its values can come only from the two stores.
    UploaderSettings loaded;
    ASSERT_TRUE(loaded.load(store, secrets));
    EXPECT_EQ(loaded.password(), "p&ss=w rd");
    EXPECT_TRUE(loaded.remember());
    EXPECT_EQ(loaded.email(), "me@example.org");
}

TEST(UploaderSettings, WithoutRememberMeOrASecretStoreNoPasswordIsKept) {
    test::TempDir dir;
    RecordStore store(dir.path());
    MemorySecrets secrets;
    UploaderSettings s;
    s.setEmail("me@example.org");
    s.setPassword("secret");
    s.setRemember(true);
    ASSERT_TRUE(s.save(store, secrets));
    // The first save has put the password into the secret store, so the second one must take it
    // out again, not merely skip storing it.
    s.setRemember(false);
    ASSERT_TRUE(s.save(store, secrets));
    EXPECT_TRUE(secrets.secrets.empty());
    EXPECT_FALSE(store.readUpTo(kSettingsKey, kPasswordValue, 256));

    MemorySecrets none(false);
    // Remember is on, but the store refuses the password. The save must still succeed and keep the
    // e-mail, and the flag must read back as false.
    s.setRemember(true);
    ASSERT_TRUE(s.save(store, none));
    UploaderSettings loaded;
    ASSERT_TRUE(loaded.load(store, none));
    EXPECT_TRUE(loaded.password().empty());
    EXPECT_FALSE(loaded.remember());
    EXPECT_EQ(loaded.email(), "me@example.org");
}

TEST(UploaderSettings, AnOldClearTextPasswordIsReadAndMovedIntoTheSecretStore) {
    test::TempDir dir;
    RecordStore store(dir.path());
    // A record built by hand: a length byte and "me" at 0, a length byte and "old" at 256, and the
    // remember flag at 512.
    std::vector<uint8_t> old(kSettingsSize, 0);
    old[0] = 2;
    old[1] = 'm';
    old[2] = 'e';
    old[256] = 3;
    old[257] = 'o';
    old[258] = 'l';
    old[259] = 'd';
    old[512] = 1;
    // Written past save(), which would leave the password field empty.
    ASSERT_TRUE(store.write(kSettingsKey, kSettingsValue, old));
    MemorySecrets secrets;
    UploaderSettings s;
    ASSERT_TRUE(s.load(store, secrets));
    EXPECT_EQ(s.password(), "old");
    ASSERT_TRUE(s.save(store, secrets));
    EXPECT_EQ((*store.read(kSettingsKey, kSettingsValue, kSettingsSize))[256], 0);
    EXPECT_EQ(secrets.secrets.begin()->second, "old");
}

TEST(UploaderSettings, ARecordOfAnotherSizeGivesTheDefaults) {
    test::TempDir dir;
    RecordStore store(dir.path());
    MemorySecrets secrets;
    // One byte less and one byte more than the record's 769. The filler 7 would read as a
    // seven-character e-mail if such a record were accepted.
    for (size_t size : {size_t(768), size_t(770)}) {
        ASSERT_TRUE(store.write(kSettingsKey, kSettingsValue, std::vector<uint8_t>(size, 7)));
        UploaderSettings s;
        EXPECT_FALSE(s.load(store, secrets));
        EXPECT_EQ(s.category(), "Tech");
        EXPECT_TRUE(s.email().empty());
    }
}

} // namespace
} // namespace sc::uplinker
