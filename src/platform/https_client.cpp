// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/https_client.h"

#include "platform/c_handles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

namespace sc {

namespace {

// Sends one POST through libcurl and collects the answer, or a sentence saying why there is none.
// post() checks the address, opens the body file and lends libcurl pointers to its own locals: the
// body parts, the progress figures and the response text. It then drives the transfer in a loop,
// from which libcurl calls readBody, keepBody and reportProgress on the same thread. The library's
// global setup runs once per process, even when several threads arrive together. formEncode is a
// separate helper that escapes a form value.
void initializeCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The body as it is sent: head, file, tail.
struct BodySource {
    const std::string* head = nullptr;
    std::FILE* file = nullptr;
    const std::string* tail = nullptr;
    size_t headAt = 0;
    size_t tailAt = 0;
    bool fileDone = false;
    bool failed = false;

    // Each call returns bytes of one part only, as libcurl accepts short reads: a 10-byte head
    // with room for 4 goes out as 4, 4 and 2. Zero would mean the end of the body, so an exhausted
    // file falls through to the tail within the same call.
    size_t read(char* out, size_t room) {
        size_t n = 0;
        if (headAt < head->size()) {
            n = std::min(room, head->size() - headAt);
            std::memcpy(out, head->data() + headAt, n);
            headAt += n;
            return n;
        }
        if (file && !fileDone) {
            n = std::fread(out, 1, room, file);
            if (n > 0)
                return n;
            // fread returns 0 both at the end and on an error. The flag lets post() name the file
            // instead of reporting a general abort.
            if (std::ferror(file)) {
                failed = true;
                return CURL_READFUNC_ABORT;
            }
            fileDone = true;
        }
        if (tailAt < tail->size()) {
            n = std::min(room, tail->size() - tailAt);
            std::memcpy(out, tail->data() + tailAt, n);
            tailAt += n;
        }
        return n;
    }
};

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    return static_cast<BodySource*>(user)->read(buffer, size * count);
}

// Returns the full count even when bytes are dropped, because libcurl treats a smaller one as a
// write error and ends the transfer. With 1,048,000 bytes kept and 1,000 arriving, 576 are added
// and 1,000 is returned.
size_t keepBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() < HttpsClient::kMaxBody)
        body->append(data, std::min(n, HttpsClient::kMaxBody - body->size()));
    return n;
}

struct ProgressContext {
    const HttpsClient::Progress* progress = nullptr;
    int64_t total = 0;
};

// The sent count is capped at the body's total. Returning 0 lets the transfer go on; cancelling is
// left to the loop in post().
int reportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* p = static_cast<ProgressContext*>(user);
    if (p->progress && *p->progress)
        (*p->progress)(std::min<int64_t>(ulnow, p->total), p->total);
    return 0;
}

} // namespace

bool HttpsClient::tlsAvailable() {
    initializeCurl();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL);
}

std::string formEncode(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes above 127 give valid indexes into hex: the byte 0xC3 becomes "%C3".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HttpsResponse HttpsClient::post(const HttpsRequest& request, const Progress& progress,
                                const Cancelled& cancelled) {
    HttpsResponse response;
    // Returns a copy of the response, so other fields such as cancelled must be set before the
    // call.
    auto failed = [&](const std::string& why) {
        response.error = why;
        return response;
    };
    initializeCurl();
    if (request.url.rfind("https://", 0) != 0)
        return failed("Only https:// addresses are used.");

    std::unique_ptr<std::FILE, FileCloser> file;
    int64_t fileSize = 0;
    if (!request.bodyFile.empty()) {
        std::error_code ec;
        // With ec given, a failure is reported there instead of thrown; the size is used only once
        // the check below has passed.
        fileSize = int64_t(std::filesystem::file_size(request.bodyFile, ec));
        file.reset(std::fopen(request.bodyFile.c_str(), "rb"));
        if (ec || !file)
            return failed("Cannot read " + request.bodyFile.string());
    }
    BodySource body{&request.bodyHead, file.get(), &request.bodyTail};
    ProgressContext progressContext{&progress, int64_t(request.bodyHead.size()) + fileSize +
                                                   int64_t(request.bodyTail.size())};

    CurlEasyPtr easy(curl_easy_init());
    CurlMultiPtr multi(curl_multi_init());
    if (!easy || !multi)
        return failed("The HTTP library could not start.");
    curl_slist* list = nullptr;
    for (const std::string& h : request.headers)
        list = curl_slist_append(list, h.c_str());
    // No "Expect: 100-continue" pause before the body.
    list = curl_slist_append(list, "Expect:");
    if (!request.keepAlive)
        list = curl_slist_append(list, "Connection: close");
    // libcurl keeps a pointer to this list without copying it, so it must live until the transfer
    // is over.
    CurlSlistPtr headers(list);
    if (!headers)
        return failed("Out of memory.");
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = easy.get();
    // The chain stops at the first refused setting, and the handle joins the multi handle only
    // when all were accepted. Host check level 2 demands a certificate that matches the host name.
    // The low-speed pair gives up when less than 1 byte per second moves for the stall time.
    // NOSIGNAL keeps libcurl from using signals for time-outs, which matters in a program with
    // threads.
    const bool ok =
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        (request.caFile.empty() ||
         curl_easy_setopt(c, CURLOPT_CAINFO, request.caFile.c_str()) == CURLE_OK) &&
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION,
                         request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(progressContext.total)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_READDATA, &body) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keepBody) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, reportProgress) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progressContext) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(request.connectTimeoutSeconds)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(request.stallTimeoutSeconds)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK &&
        curl_multi_add_handle(multi.get(), c) == CURLM_OK;
    if (!ok)
        return failed("The HTTP library refused the request's settings.");

    int running = 1;
    CURLcode result = CURLE_OK;
    // The wait is at most 100 ms, so cancelled is asked again even when the network is silent. A
    // library error leaves the loop without a completion message, which the finished flag below
    // reveals.
    while (running) {
        if (cancelled && cancelled()) {
            response.cancelled = true;
            curl_multi_remove_handle(multi.get(), c);
            return failed("Cancelled.");
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        if (running && curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK)
            break;
    }
    int left = 0;
    bool finished = false;
    // The result is copied here because a message does not outlive the removal of its handle.
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
        if (m->msg == CURLMSG_DONE && m->easy_handle == c) {
            result = m->data.result;
            finished = true;
        }
    curl_multi_remove_handle(multi.get(), c);
    if (!finished)
        return failed("The transfer broke off.");
    // Tested before result, since a failed file read also makes the transfer itself fail, with a
    // less telling message.
    if (body.failed)
        return failed("Cannot read " + request.bodyFile.string());
    if (result != CURLE_OK)
        return failed(errorText[0] ? std::string(errorText) : curl_easy_strerror(result));
    // A status of 0 means no response code was received. Codes such as 404 or 500 still count as
    // answered and are left to the caller.
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK ||
        response.status == 0)
        return failed("The server gave no answer.");
    response.answered = true;
    return response;
}

} // namespace sc
