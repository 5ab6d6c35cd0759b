// SPDX-License-Identifier: GPL-3.0-or-later
// Settings and results shared by the FTP and SMTP clients.
#pragma once

#include "platform/transfer_security.h"

#include <curl/curl.h>
#include <string>

namespace sc::curl_transfer {

void initialize();

// The error buffer and the cancel question of one handle.
struct Context {
    char errorText[CURL_ERROR_SIZE] = {};
    const Cancelled* cancelled = nullptr;
    std::function<void(curl_off_t sent, curl_off_t total)> progress;
};

// Certificate checks, time-outs, no signals, progress and cancel through
// ctx, and `protocols` as the only ones allowed. TLS is demanded (level
// CURLUSESSL_ALL) when credentials are sent and the profile does not allow
// them in clear, else tried. False when the library refuses a setting.
bool applyCommon(CURL* c, Context& ctx, const TransferSecurity& security, const char* protocols,
                 bool sendsCredentials);

// The result of a finished perform.
TransferResult resultOf(CURLcode code, const Context& ctx);

} // namespace sc::curl_transfer
