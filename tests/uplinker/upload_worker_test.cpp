// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/upload_worker.h"

#include "mock_service.h"

#include <QTcpServer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace sc::uplinker {
namespace {

using namespace std::chrono_literals;

// Runs the upload worker against the local HTTPS server and compares the requests it sent and the
// state it ended in. runAttempt() starts a worker, sleeps until the worker's callback wakes it and
// finished() holds, joins the worker and returns its last state; Video and inputFor() supply the
// file and the fields. The tests for cancelling and for bad addresses also measure time or read
// the detail text. The skip is a macro because GTEST_SKIP returns from the function it stands in,
// so inside a helper it would not leave the test.
#define SKIP_WITHOUT_MOCK(mock)                                                                    \
    do {                                                                                           \
        if (!(mock).running())                                                                     \
            GTEST_SKIP() << "no python3 or openssl for the HTTPS stand-in";                        \
    } while (0)

// Known in advance, so the expected body can be written out byte for byte.
constexpr char kBoundary[] = "1A2B3C4D_Synapse_boundary";

// Runs one attempt to its end.
UploadState runAttempt(const UploadService& service, const UploadInput& input,
                       std::chrono::seconds limit = 60s) {
    // The mutex and the condition variable are declared ahead of the worker and so destroyed after
    // it, since its callback uses both.
    std::mutex m;
    std::condition_variable cv;
    UploadWorker worker(
        service, input,
        [&] {
            // Holding the lock keeps a notification from falling between the waiter's test of
            // finished() and its going to sleep, where it would be lost.
            std::lock_guard lock(m);
            cv.notify_all();
        },
        [] { return std::string(kBoundary); });
    worker.start();
    std::unique_lock lock(m);
    // Changes before the end wake this thread too; the condition sends it back to sleep until the
    // worker has finished or the limit is over.
    cv.wait_for(lock, limit, [&] { return worker.finished(); });
    EXPECT_TRUE(worker.finished());
    // Released before the join: a last callback waiting for the mutex would otherwise keep the
    // worker from ending, and wait() would never return.
    lock.unlock();
    worker.wait();
    return worker.peek();
}

struct Video {
    sc::test::TempDir dir;
    std::filesystem::path file = dir / "my clip.mp4";
    std::vector<uint8_t> bytes;
    Video() {
        // The added i >> 8 shifts the pattern by one every 256 bytes: byte 0 is 0 and byte 256 is
        // 1. It repeats only after 65536 bytes, so a lost or swapped block shows, and every byte
        // value occurs, line breaks and zeros included.
        for (int i = 0; i < 300000; ++i)
            bytes.push_back(uint8_t(i * 7 + (i >> 8)));
        sc::test::writeFile(file, bytes);
    }
};

// The values are chosen to be changed on the way: the address and password need form encoding, the
// title holds markup, the description a line break, and the tag "a" is too short to be kept.
UploadInput inputFor(const Video& v) {
    UploadInput in;
    in.email = "me+you@example.org";
    in.password = "p&ss=w rd";
    in.title = "My <first> clip";
    in.tags = "a, web, video";
    in.description = "Line one\r\nline two";
    in.category = "Howto";
    in.video = v.file;
    return in;
}

TEST(UploadWorker, LoginAndUploadAreTheBytesOfTheProtocol) {
    test::MockService mock;
    SKIP_WITHOUT_MOCK(mock);
    Video video;
    const UploadState s = runAttempt(mock.service(), inputFor(video));
    EXPECT_TRUE(s.done) << s.message.toStdString() << " / " << s.detail.toStdString();
    EXPECT_EQ(s.videoId, "Vid-eo_42");
    EXPECT_FALSE(s.failed);

    // The login, built by hand from the protocol's layout.
    const auto login = mock.request(1);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->requestLine, "POST /youtube/accounts/ClientLogin HTTP/1.0");
    EXPECT_EQ(login->header("Content-Type"), "application/x-www-form-urlencoded");
    // Written out rather than made with the protocol's own function, so that a mistake there
    // cannot hide by appearing on both sides.
    const std::string loginBody =
        "Email=me%2Byou%40example.org&Passwd=p%26ss%3Dw+rd&service=youtube&source=ShowCrafter";
    EXPECT_EQ(std::string(login->body.begin(), login->body.end()), loginBody);

    const auto upload = mock.request(2);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->requestLine, "POST /feeds/api/users/default/uploads HTTP/1.1");
    EXPECT_EQ(upload->header("Content-Type"),
              std::string("multipart/related; boundary=") + kBoundary);
    // The token comes from the server's login answer, while the key below comes from the settings
    // that service() filled in.
    EXPECT_EQ(upload->header("Authorization"), "GoogleLogin Auth=TOKEN-123");
    EXPECT_EQ(upload->header("X-GData-Key"), "key=test-key_0123");
    EXPECT_EQ(upload->header("Slug"), "my clip.mp4");
    EXPECT_EQ(upload->header("Connection"), "close");
    EXPECT_EQ(upload->header("Host"), "localhost:" + std::to_string(mock.port()));
    // Without this header the body is sent at once and does not wait for a "100 Continue" from the
    // server.
    EXPECT_FALSE(upload->header("Expect"));
    const std::string b = kBoundary;
    // The texts appear here as cleaned: each angle bracket became a space beside the one already
    // there, CR and LF became two spaces, and of the tags only "web" and "video" are left.
    std::string expected =
        "--" + b + "\r\n" +
        "Content-Type: application/atom+xml; charset=UTF-8\r\n"
        "\r\n"
        "<?xml version=\"1.0\"?>\r\n"
        "<entry xmlns=\"http://www.w3.org/2005/Atom\"\r\n"
        "  xmlns:media=\"http://search.yahoo.com/mrss/\"\r\n"
        "  xmlns:yt=\"http://gdata.youtube.com/schemas/2007\">\r\n"
        "  <media:group>\r\n"
        "    <media:title type=\"plain\">My  first  clip</media:title>\r\n"
        "    <media:description type=\"plain\">Line one  line two</media:description>\r\n"
        "    <media:category scheme=\"http://gdata.youtube.com/schemas/2007/categories.cat\">"
        "Howto</media:category>\r\n"
        "    <media:keywords>web,video</media:keywords>\r\n"
        "  </media:group>\r\n"
        "</entry>\r\n"
        "--" +
        b + "\r\n" +
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: binary\r\n"
        "\r\n";
    expected.append(video.bytes.begin(), video.bytes.end());
    // The line break ahead of the closing boundary belongs to the boundary and not to the video,
    // so the part still holds exactly the file's bytes.
    expected += "\r\n--" + b + "--\r\n";
    // The sizes are compared first, so a difference in length is reported as two numbers and not
    // just as a failed comparison.
    ASSERT_EQ(upload->body.size(), expected.size());
    // Byte for byte (compared as text, which keeps every byte).
    EXPECT_TRUE(std::string(upload->body.begin(), upload->body.end()) == expected);
    EXPECT_EQ(upload->header("Content-Length"), std::to_string(expected.size()));
    // The progress counts the whole multipart body, not only the 300000 bytes of the video.
    EXPECT_EQ(s.total, int64_t(expected.size()));
    EXPECT_EQ(s.sent, s.total);
}

TEST(UploadWorker, ARefusedLoginShowsTheServicesReason) {
    test::MockService mock({"--login-status", "403", "--login-body",
                            "Error=BadAuthentication\nUrl=https://example.org/\n"});
    SKIP_WITHOUT_MOCK(mock);
    Video video;
    const UploadState s = runAttempt(mock.service(), inputFor(video));
    EXPECT_TRUE(s.failed);
    EXPECT_TRUE(s.error);
    EXPECT_FALSE(s.done);
    // Only the value of the Error line is shown; the Url line after it is left out.
    EXPECT_EQ(s.message, "BadAuthentication");
    EXPECT_FALSE(mock.request(2)); // no upload after a refused login
}

TEST(UploadWorker, AnAnswerWithoutTheLinkOrAnErrorStatusFails) {
    {
        // The status is left as the server's default here, so the missing link alone must make the
        // attempt fail, and the message carries no status number.
        test::MockService mock({"--upload-body", "<entry>accepted, but no link</entry>\n"});
        SKIP_WITHOUT_MOCK(mock);
        Video video;
        const UploadState s = runAttempt(mock.service(), inputFor(video));
        EXPECT_TRUE(s.failed);
        EXPECT_EQ(s.message, "Upload failed");
    }
    {
        // With an error status the number is added to the message.
        test::MockService mock({"--upload-status", "404", "--upload-body", "Not Found\n"});
        SKIP_WITHOUT_MOCK(mock);
        Video video;
        const UploadState s = runAttempt(mock.service(), inputFor(video));
        EXPECT_TRUE(s.failed);
        EXPECT_EQ(s.message, "Upload failed (HTTP 404)");
    }
}

// The server's self-signed certificate is known to the client only through caFile. Without it the
// connection must fail during the handshake, before the login with its password is sent.
TEST(UploadWorker, AnUntrustedCertificateIsNotTalkedTo) {
    test::MockService mock;
    SKIP_WITHOUT_MOCK(mock);
    Video video;
    UploadService service = mock.service();
    service.caFile.clear(); // only the system's certificates
    const UploadState s = runAttempt(service, inputFor(video));
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(s.message, "Cannot connect to YouTube server");
    EXPECT_FALSE(mock.request(1)); // nothing reached the server
}

TEST(UploadWorker, ADeadPortEndsWithTheMessageWithinTheTimeOut) {
    // A port that was just free.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    UploadService service = UploadService::defaults();
    // Only the login address is changed, as the attempt should end there and never come to the
    // upload.
    service.loginUrl =
        QStringLiteral("https://127.0.0.1:%1/youtube/accounts/ClientLogin").arg(port);
    service.connectTimeoutSeconds = 3;
    Video video;
    const auto start = std::chrono::steady_clock::now();
    const UploadState s = runAttempt(service, inputFor(video), 30s);
    // Two seconds on top of the connect timeout leave room for starting and ending the thread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s + 2s);
    EXPECT_TRUE(s.failed);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(s.message, "Cannot connect to YouTube server");
}

TEST(UploadWorker, TerminatingEndsAStalledUploadWithinASecond) {
    test::MockService mock({"--stall-upload"});
    SKIP_WITHOUT_MOCK(mock);
    Video video;
    // No callback is given, as this test joins the worker itself and has no need to be woken.
    UploadWorker worker(mock.service(), inputFor(video), {}, [] { return std::string(kBoundary); });
    worker.start();
    // Wait until the server holds the upload.
    for (int i = 0; i < 600 && !std::filesystem::exists(mock.folder() / "stalled"); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(mock.folder() / "stalled"));
    const auto start = std::chrono::steady_clock::now();
    // terminate() is called while the transfer hangs, and wait() then returns only when the worker
    // has ended, so the time measured covers both.
    worker.terminate();
    worker.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // A cancelled attempt ends in neither state, so done and failed both being false does not by
    // itself mean that the worker is still running.
    EXPECT_FALSE(worker.peek().done);
    EXPECT_FALSE(worker.peek().failed); // a cancel is no failure to report
}

TEST(UploadWorker, OnlyHttpsIsSpoken) {
    Video video;
    UploadService service = UploadService::defaults();
    service.loginUrl = "http://127.0.0.1:9/youtube/accounts/ClientLogin";
    const UploadState s = runAttempt(service, inputFor(video), 30s);
    EXPECT_TRUE(s.failed);
    // The message is the same as for a dead port; only the detail names https and so tells the two
    // apart.
    EXPECT_EQ(s.message, "Cannot connect to YouTube server");
    EXPECT_NE(s.detail.indexOf("https"), -1);
}

} // namespace
} // namespace sc::uplinker
