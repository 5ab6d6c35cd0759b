// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/curl_transfer.h"

#include <mutex>

namespace sc {

// Prepares libcurl handles with shared security, timeout and progress settings, and turns
// libcurl's result codes into the program's own transfer errors. A Context links the steps:
// applyCommon() registers its error buffer and address with the handle, onProgress() reads its
// callbacks during the transfer, and resultOf() reads the error text afterwards. The separate text
// helper deletes carriage returns and line feeds without putting anything in their place, so
// "a\r\nb" becomes "ab".
std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

namespace curl_transfer {

namespace {

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* ctx = static_cast<Context*>(user);
    if (ctx->progress)
        ctx->progress(ulnow, ultotal);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which resultOf()
    // reports as Cancelled. Both the pointer and the function it points to may be empty, meaning
    // no cancellation.
    return ctx->cancelled && *ctx->cancelled && (*ctx->cancelled)() ? 1 : 0;
}

} // namespace

void initialize() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait until the global setup has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool applyCommon(CURL* c, Context& ctx, const TransferSecurity& security, const char* protocols,
                 bool sendsCredentials) {
    // CURLUSESSL_ALL fails the transfer when TLS cannot be negotiated, whereas CURLUSESSL_TRY
    // carries on unencrypted.
    const long tls =
        sendsCredentials && !security.allowPlainLogin ? CURLUSESSL_ALL : CURLUSESSL_TRY;
    // The chain stops at the first refused option and returns false, leaving the handle partly
    // configured. libcurl keeps the addresses of ctx and its error buffer, so ctx must stay in
    // place while the handle uses them. A transfer slower than 1 byte per second for
    // stallTimeoutSeconds is ended as a timeout.
    return curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_USE_SSL, tls) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           (security.caFile.empty() ||
            curl_easy_setopt(c, CURLOPT_CAINFO, security.caFile.c_str()) == CURLE_OK) &&
           curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(security.connectTimeoutSeconds)) ==
               CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(security.stallTimeoutSeconds)) ==
               CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_ERRORBUFFER, ctx.errorText) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx) == CURLE_OK;
}

TransferResult resultOf(CURLcode code, const Context& ctx) {
    if (code == CURLE_OK)
        return {};
    // The error buffer holds the more specific message; libcurl's generic text for the code is
    // used when it is empty.
    std::string text = ctx.errorText[0] ? std::string(ctx.errorText) : curl_easy_strerror(code);
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return {TransferError::Cancelled, "Cancelled."};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {TransferError::Certificate,
                "The server's certificate is not trusted: " + text};
    case CURLE_USE_SSL_FAILED:
        return {TransferError::TlsRequired,
                "The server offers no encrypted connection, so the password is not sent. "
                "(" + text + ")"};
    case CURLE_LOGIN_DENIED:
        return {TransferError::Login, "The user name or password was refused: " + text};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return {TransferError::Connect, text};
    // libcurl gives this code when reading the data to upload fails, so the fault is on this side
    // and not the server's.
    case CURLE_READ_ERROR:
        return {TransferError::Local, text};
    default:
        return {TransferError::Refused, text};
    }
}

} // namespace curl_transfer
} // namespace sc
