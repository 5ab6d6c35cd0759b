// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/https_client.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

TEST(HttpsClient, FormEncodingKeepsOnlyTheSafeCharacters) {
    EXPECT_EQ(formEncode("abcXYZ019*-._"), "abcXYZ019*-._");
    // A space becomes a plus sign, so a real plus has to be written as %2B for the two to stay
    // distinct.
    EXPECT_EQ(formEncode("a b&c=d+e%f/g"), "a+b%26c%3Dd%2Be%25f%2Fg");
    // Text is encoded byte by byte, in capital hex digits: this one letter takes two bytes in
    // UTF-8 and gives two escapes.
    EXPECT_EQ(formEncode("\xc3\xbc"), "%C3%BC");
}

TEST(HttpsClient, OnlyHttpsAddressesAreRequested) {
    HttpsClient client;
    HttpsRequest request;
    request.url = "http://127.0.0.1:9/";
    HttpsResponse r = client.post(request);
    EXPECT_FALSE(r.answered);
    // The message must name https, which tells a refused scheme from a failed connection.
    EXPECT_NE(r.error.find("https"), std::string::npos);
    request.url = "ftp://127.0.0.1/";
    EXPECT_FALSE(client.post(request).answered);
}

TEST(HttpsClient, ABodyFileThatCannotBeReadSendsNothing) {
    HttpsClient client;
    HttpsRequest request;
    request.url = "https://127.0.0.1:9/";
    request.bodyFile = "/nonexistent/video.mp4";
    const HttpsResponse r = client.post(request);
    EXPECT_FALSE(r.answered);
    // The path in the message shows that the file stopped the request, not the connection.
    EXPECT_NE(r.error.find("/nonexistent/video.mp4"), std::string::npos);
}

TEST(HttpsClient, TheLibraryHasTls) {
    EXPECT_TRUE(HttpsClient::tlsAvailable());
}

} // namespace
} // namespace sc
