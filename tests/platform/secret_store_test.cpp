// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secret_store.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace sc {
namespace {

using test::EnvGuard;
using test::TempDir;

// Checks the format of secret references and how the store backends behave with and without a
// keyring. A secret is stored, found and removed under a reference made beforehand. The round trip
// through libsecret needs a keyring of its own, so the last test forks, starts a private session
// bus and runs this same program again, limited to the child test, which reports success through a
// marker file.
TEST(SecretStore, ReferencesAreTaggedRandomUuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string r = newSecretReference();
        EXPECT_TRUE(isSecretReference(r)) << r;
        EXPECT_EQ(r.substr(0, 10), "secret:v1:");
        // The tag takes 10 characters; 8 + 1 + 4 + 1 = 14 more lead to the first digit of the
        // third group, which holds the UUID version.
        EXPECT_EQ(r[10 + 14], '4') << "version 4 uuid";
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 50u);
    // Besides missing parts, these cover another tag version, one digit too few, a letter beyond
    // F, and a digit where the first dash belongs.
    for (const char* bad : {"", "secret:v1:", "secret:v2:0f0e0d0c-0b0a-4908-8706-050403020100",
                            "secret:v1:0f0e0d0c-0b0a-4908-8706-05040302010",
                            "secret:v1:0f0e0d0c-0b0a-4908-8706-05040302010G",
                            "secret:v1:0f0e0d0c00b0a-4908-8706-050403020100", "plain password"})
        EXPECT_FALSE(isSecretReference(bad)) << bad;
}

TEST(SecretStore, TheNoneBackendKeepsNothing) {
    auto store = createNoSecretStore();
    EXPECT_STREQ(store->backendName(), "none");
    EXPECT_FALSE(store->isAvailable());
    const std::string ref = newSecretReference();
    EXPECT_EQ(store->store(ref, "label", "pw"), SecretStatus::Unavailable);
    // Starts out filled to show that a failed lookup empties the result, so a caller cannot go on
    // with an old value.
    std::string out = "stale";
    EXPECT_EQ(store->lookup(ref, out), SecretStatus::Unavailable);
    EXPECT_TRUE(out.empty());
}

TEST(SecretStore, WithoutASessionBusNothingIsRemembered) {
    // A socket path that does not exist keeps this test away from the keyring of the user running
    // it.
    EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/bus"));
    auto store = createLibsecretStore();
    EXPECT_FALSE(store->isAvailable());
    EXPECT_EQ(store->store(newSecretReference(), "label", "pw"), SecretStatus::Unavailable);
    std::string out;
    EXPECT_EQ(store->lookup(newSecretReference(), out), SecretStatus::Unavailable);

    setDefaultSecretStore(nullptr);
    EXPECT_STREQ(defaultSecretStore().backendName(), "none");
    setDefaultSecretStore(nullptr);
}

// Run by the next test inside a private session bus with its own keyring.
TEST(SecretStoreChild, Libsecret) {
    // The variable is both the switch and the path of the marker file. In an ordinary run it is
    // unset, and the user's own keyring stays untouched.
    const char* done = std::getenv("SC_SECRET_CHILD_DONE");
    if (!done)
        GTEST_SKIP() << "runs only inside a private keyring session";
    auto store = createLibsecretStore();
    ASSERT_TRUE(store->isAvailable());
    const std::string ref = newSecretReference();
    std::string out;
    EXPECT_EQ(store->lookup(ref, out), SecretStatus::NotFound);
    ASSERT_EQ(store->store(ref, "Show Crafter test", "pä55 word"), SecretStatus::Ok);
    ASSERT_EQ(store->lookup(ref, out), SecretStatus::Ok);
    EXPECT_EQ(out, "pä55 word");
    ASSERT_EQ(store->store(ref, "Show Crafter test", "replaced"), SecretStatus::Ok);
    ASSERT_EQ(store->lookup(ref, out), SecretStatus::Ok);
    EXPECT_EQ(out, "replaced");
    EXPECT_EQ(store->remove(ref), SecretStatus::Ok);
    EXPECT_EQ(store->lookup(ref, out), SecretStatus::NotFound);
    // The keyring is available here, so a malformed reference gives Failed, not Unavailable.
    EXPECT_EQ(store->store("not a reference", "x", "y"), SecretStatus::Failed);
    if (!::testing::Test::HasFailure())
        std::ofstream(done) << "ok";
}

// The name goes into the shell line as it is, so it has to be a plain command word.
bool haveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(SecretStore, StoresAndFindsSecretsInARunningKeyring) {
    if (!haveCommand("dbus-run-session") || !haveCommand("gnome-keyring-daemon"))
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string runtime = (dir / "run").string();
    const std::string done = (dir / "done").string();
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Resolved before the fork because the shell, once started, would find itself under
    // /proc/self/exe.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("SC_SECRET_CHILD_DONE", done.c_str(), 1);
        // The inherited address must not reach the child; dbus-run-session sets the one of its new
        // bus.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // With sh -c the argument after the script becomes $0, here the path of this program. The
        // exec lets its exit status stand for the whole script.
        const char* script =
            "printf test | gnome-keyring-daemon --unlock --components=secrets "
            ">/dev/null 2>&1; exec \"$0\" --gtest_filter=SecretStoreChild.Libsecret "
            ">/dev/null";
        execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", script, self.c_str(),
               static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit skips the exit handlers copied from the parent,
        // and 127 is the shell's status for a command not found.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The exit status is not enough, since a skipped test or a filter that matches nothing also
    // ends with 0.
    EXPECT_TRUE(std::filesystem::exists(done)) << "the keyring session did not run the checks";
}

} // namespace
} // namespace sc
