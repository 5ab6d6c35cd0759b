// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sc {

// One HTTPS POST: its body is `bodyHead`, then the bytes of `bodyFile` (when
// given) read as they are sent, then `bodyTail`.
struct HttpsRequest {
    std::string url; // must be https://
    // Extra header lines ("Name: value"); the client adds the host and the
    // length itself.
    std::vector<std::string> headers;
    std::string bodyHead;
    std::filesystem::path bodyFile;
    std::string bodyTail;
    bool http10 = false;
    bool keepAlive = true;
    // Certificates to trust besides the system's; empty: the system's.
    std::string caFile;
    int connectTimeoutSeconds = 20;
    // A transfer that moves no byte for this long is given up.
    int stallTimeoutSeconds = 60;
};

struct HttpsResponse {
    // A response came (whatever its status).
    bool answered = false;
    // The user cancelled.
    bool cancelled = false;
    long status = 0;
    std::string body;
    // Why no response came.
    std::string error;
};

// HTTPS requests through libcurl: only https, the peer's certificate and
// host name always checked, no redirects followed, connect and stall
// time-outs. Nothing of a request or an answer is logged. A request runs on
// the calling thread; `cancelled` is asked at least every 100 ms and ends
// the transfer at once when it says yes.
class HttpsClient {
public:
    using Progress = std::function<void(int64_t sent, int64_t total)>;
    using Cancelled = std::function<bool()>;

    // Whether the library was built with TLS.
    static bool tlsAvailable();
    // The answer's body is kept up to this size.
    static constexpr size_t kMaxBody = 1 << 20;

    HttpsResponse post(const HttpsRequest& request, const Progress& progress = {},
                       const Cancelled& cancelled = {});
};

// The form encoding of a value (application/x-www-form-urlencoded): letters,
// digits and "*-._" stay, a space becomes "+", every other byte "%XX".
std::string formEncode(const std::string& value);

} // namespace sc
