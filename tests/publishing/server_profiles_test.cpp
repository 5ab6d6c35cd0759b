// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/server_profiles.h"

#include "../model/project_test_support.h"
#include "platform/record_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using test::MemorySecretStore;
using test::TempDir;

// A fixed string as stored: length byte, text, zeros to 256 bytes.
void putText(std::vector<uint8_t>& bytes, size_t at, const std::string& text) {
    // One length byte can count up to 255 characters. The zeros after the text are not written
    // here, so the buffer must be zeroed beforehand. "ref" at 772 puts 3 there and the letters at
    // 773 to 775.
    bytes[at] = uint8_t(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + long(at) + 1);
}

void putInt(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    // Lowest byte first: 2121 is 0x0849 and is stored as 49 08 00 00. The unsigned cast makes the
    // shift well defined for negative values too.
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

TKFtpInfo sampleFtp() {
    TKFtpInfo ftp;
    ftp.server = "ftp.example.com";
    ftp.port = 2121;
    ftp.path = "/httpdocs/movies/";
    ftp.passive = true;
    ftp.userName = "author";
    ftp.password = "secret";
    ftp.proxyServer = "proxy.example.com";
    ftp.proxyPort = 3128;
    ftp.urlPrefix = "http://example.com/movies/";
    return ftp;
}

// Builds the record by hand, byte for byte, and compares both directions with it, so a moved field
// shows even when writing and reading agree with each other.
TEST(ServerRecords, TheFtpRecordHasItsFieldsAtTheirOffsets) {
    std::vector<uint8_t> golden(kFtpRecordSize, 0);
    putText(golden, 0, "ftp.example.com");
    putInt(golden, 256, 2121);
    putText(golden, 260, "/httpdocs/movies/");
    golden[516] = 1;
    putText(golden, 517, "author");
    // The password's place holds the text passed as second argument, not the password in the
    // TKFtpInfo.
    putText(golden, 773, "secret:v1:ref");
    putText(golden, 1029, "proxy.example.com");
    // The proxy name ends at 1029 + 256 = 1285. The port starts at the next multiple of four,
    // 1288, and the three bytes between stay zero.
    putInt(golden, 1288, 3128);
    putText(golden, 1292, "http://example.com/movies/");
    EXPECT_EQ(ftpRecordBytes(sampleFtp(), "secret:v1:ref"), golden);
    std::string stored;
    // The stored password text comes back through the second argument; resolving it is left to
    // ServerProfiles.
    const TKFtpInfo back = ftpFromRecord(golden, stored);
    EXPECT_EQ(stored, "secret:v1:ref");
    EXPECT_EQ(back.server, "ftp.example.com");
    EXPECT_EQ(back.port, 2121);
    EXPECT_EQ(back.proxyPort, 3128);
    EXPECT_EQ(back.urlPrefix, "http://example.com/movies/");
    EXPECT_TRUE(back.passive);
}

TEST(ServerRecords, TheSmtpRecordHasItsFieldsAtTheirOffsets) {
    // With no single-byte flag among its fields, this record needs no padding: 256 + 4 = 260, then
    // 516 and 772.
    std::vector<uint8_t> golden(kSmtpRecordSize, 0);
    putText(golden, 0, "smtp.example.com");
    putInt(golden, 256, 587);
    putText(golden, 260, "author@example.com");
    putText(golden, 516, "author");
    putText(golden, 772, "ref");
    const TKSmtpInfo smtp{"smtp.example.com", 587, "author@example.com", "author", "pw"};
    EXPECT_EQ(smtpRecordBytes(smtp, "ref"), golden);
    std::string stored;
    EXPECT_EQ(smtpFromRecord(golden, stored).sender, "author@example.com");
    EXPECT_EQ(stored, "ref");
}

TEST(UrlPrefix, IsGuessedFromServerAndPath) {
    const struct {
        const char* server;
        const char* path;
        const char* prefix;
    } cases[] = {
        {" ftp://ftp.example.com ", "/httpdocs/movies/", "http://example.com/movies/"},
        {"FTP.example.com", "/", "http://FTP.example.com/"},
        {"example.com", "/public_html/", "http://example.com/"},
        {"ftp://example.com/", "a/b", "http://example.com/a/b/"},
        {"", "/movies/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guessUrlPrefix(c.server, c.path), c.prefix) << c.server << " " << c.path;
}

TEST(RecentRecipientList, NewOnesDropTheOldestAndListedOnesChangeNothing) {
    RecentRecipients list;
    // The list has five places with the oldest first, so these five fill it. The result tells
    // whether the list changed.
    for (const char* r : {"a@x", "b@x", "c@x", "d@x", "e@x"})
        EXPECT_TRUE(addRecentRecipient(list, r));
    // An address already listed is not moved to the end either, so b@x becomes the oldest once f@x
    // has pushed out a@x.
    EXPECT_FALSE(addRecentRecipient(list, "b@x"));
    EXPECT_FALSE(addRecentRecipient(list, "  "));
    EXPECT_TRUE(addRecentRecipient(list, "f@x"));
    EXPECT_EQ(list, (RecentRecipients{"b@x", "c@x", "d@x", "e@x", "f@x"}));
}

TEST(ServerProfileStore, PasswordsGoToTheSecretStoreOnly) {
    TempDir dir;
    RecordStore store(dir.path());
    MemorySecretStore secrets;
    ServerProfiles profiles(store, secrets);
    profiles.saveFtp("ftp.example.com", sampleFtp());
    const auto bytes = store.read("Show Crafter 11/Export/FTP", "ftp.example.com", kFtpRecordSize);
    ASSERT_TRUE(bytes);
    const std::string raw(bytes->begin(), bytes->end());
    // The password field starts at 773 with its length byte, so the reference text begins at 774.
    EXPECT_EQ(raw.find("secret:v1:"), 774u);
    // The reference itself starts with "secret", so the search includes the zero that would follow
    // a plain password. The explicit length 7 is needed because a C string would end at that zero.
    EXPECT_EQ(raw.find("secret\0", 0, 7), std::string::npos);
    ASSERT_EQ(secrets.secrets.size(), 1u);
    TKFtpInfo loaded;
    ASSERT_TRUE(profiles.loadFtp("ftp.example.com", loaded));
    EXPECT_EQ(loaded.password, "secret");
    EXPECT_EQ(profiles.ftpServers(), std::vector<std::string>{"ftp.example.com"});
    // Erasing a profile must take its secret along, or the store would keep a password no record
    // points to.
    profiles.eraseFtp("ftp.example.com");
    EXPECT_TRUE(profiles.ftpServers().empty());
    EXPECT_TRUE(secrets.secrets.empty());

    // No secret service: the password is not remembered, and never in clear.
    secrets.running = false;
    const TKSmtpInfo smtp{"smtp.example.com", 465, "a@example.com", "a", "pw"};
    profiles.saveSmtp("a@example.com", smtp);
    TKSmtpInfo back;
    ASSERT_TRUE(profiles.loadSmtp("a@example.com", back));
    EXPECT_EQ(back.port, 465);
    EXPECT_EQ(back.password, "");
    // An address of spaces is no profile.
    profiles.saveSmtp("   ", smtp);
    EXPECT_EQ(profiles.smtpSenders(), std::vector<std::string>{"a@example.com"});
}

TEST(ServerProfileStore, AnOlderRecordWithAPlainPasswordIsReadAndProtectedOnSave) {
    TempDir dir;
    RecordStore store(dir.path());
    MemorySecretStore secrets;
    ServerProfiles profiles(store, secrets);
    // The record is written straight to the store, past ServerProfiles, with the password itself
    // where a reference would be.
    TKFtpInfo old = sampleFtp();
    (void)store.write("Show Crafter 11/Export/FTP", "old", ftpRecordBytes(old, "typed"));
    TKFtpInfo loaded;
    ASSERT_TRUE(profiles.loadFtp("old", loaded));
    // A stored text that is not a secret reference is taken as the password itself.
    EXPECT_EQ(loaded.password, "typed");
    profiles.saveFtp("old", loaded);
    std::string stored;
    // Loading leaves the record alone; it is the save above that swaps the text for a reference,
    // and the reference is the key in the secret store.
    ftpFromRecord(*store.read("Show Crafter 11/Export/FTP", "old", kFtpRecordSize), stored);
    EXPECT_TRUE(isSecretReference(stored));
    EXPECT_EQ(secrets.secrets.at(stored), "typed");
}

TEST(ServerProfileStore, RecentRecipientsAreFiveFixedStrings) {
    TempDir dir;
    RecordStore store(dir.path());
    MemorySecretStore secrets;
    ServerProfiles profiles(store, secrets);
    // Empty places are stored too, as 256 zero bytes each. The fourth string therefore starts at 3
    // * 256 = 768 and the fifth at 1024.
    RecentRecipients list{"", "", "", "a@x", "b@x"};
    profiles.saveRecentRecipients(list);
    std::vector<uint8_t> golden(kRecipientsRecordSize, 0);
    putText(golden, 768, "a@x");
    putText(golden, 1024, "b@x");
    EXPECT_EQ(*store.read("Show Crafter 11/Export/EMAIL", "Last Recipients", kRecipientsRecordSize),
              golden);
    EXPECT_EQ(profiles.recentRecipients(), list);
}

} // namespace
} // namespace sc
