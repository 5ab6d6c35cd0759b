// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/smtp_client.h"

#include "platform/c_handles.h"
#include "platform/curl_transfer.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace sc {

namespace ct = curl_transfer;

namespace {

// Builds mails and sends them through libcurl. send() checks recipients and attachments before it
// creates a handle, reckons the size for the progress, fills the header lists and the MIME tree,
// and then applies the connection and performs the transfer. test() uses the same
// applyConnection() but stops after the login. The lists and the tree must live until
// curl_easy_perform() returns, because the easy handle keeps only pointers to them.
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// Control characters other than the tab also count as not plain. The loop variable is unsigned so
// that bytes from 0x80 up do not turn negative and fall under the wrong test.
bool plainAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80 || (c < 0x20 && c != '\t'))
            return false;
    return true;
}

std::string urlOf(const SmtpConnection& s) {
    return std::string(s.port == 465 ? "smtps://" : "smtp://") + s.host + ":" +
           std::to_string(s.port);
}

// One of the two is enough: a password without a user name still asks for a login.
bool credentials(const SmtpConnection& s) {
    return !s.userName.empty() || !s.password.empty();
}

// Stops at the first setting that is refused. libcurl copies string options, so the temporary made
// by urlOf() may go after the call.
bool applyConnection(CURL* c, ct::Context& ctx, const SmtpConnection& s) {
    return ct::applyCommon(c, ctx, s.security, "smtp,smtps", credentials(s)) &&
           curl_easy_setopt(c, CURLOPT_URL, urlOf(s).c_str()) == CURLE_OK &&
           (!credentials(s) ||
            (curl_easy_setopt(c, CURLOPT_USERNAME, s.userName.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str()) == CURLE_OK));
}

} // namespace

std::vector<std::string> mailAddresses(const std::string& text) {
    // A line break separates words like a space, so that no text after it
    // can join an address.
    std::string clean = text;
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::vector<std::string> out;
    // Adds the addresses of one piece to out. The last pair of brackets counts, and what is
    // between them is taken as it stands, without looking for an "@".
    auto take = [&](const std::string& piece) {
        const size_t open = piece.rfind('<');
        const size_t close = piece.rfind('>');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            out.push_back(piece.substr(open + 1, close - open - 1));
            return;
        }
        // Without brackets every word with an "@" is an address.
        size_t at = 0;
        while ((at = piece.find_first_not_of(" \t", at)) != std::string::npos) {
            // The last word has no blank after it; find_first_of() then gives npos, which min()
            // turns into the end of the piece.
            const size_t end = std::min(piece.find_first_of(" \t", at), piece.size());
            const std::string word = piece.substr(at, end - at);
            if (word.find('@') != std::string::npos)
                out.push_back(word);
            at = end;
        }
    };
    std::string piece;
    // Separators inside quotes or brackets do not end a piece. The text "Doe, Jo" <j@x>, k@y, with
    // the name in quotes, is cut only at its second comma and gives j@x and k@y.
    bool quoted = false;
    bool bracket = false;
    for (char c : clean) {
        if (c == '"' && !bracket)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            bracket = true;
        else if (c == '>' && !quoted)
            bracket = false;
        if ((c == ',' || c == ';') && !quoted && !bracket) {
            take(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // No separator follows the last piece, so it is taken here; an empty one adds nothing.
    take(piece);
    return out;
}

std::string mailHeaderText(const std::string& text) {
    const std::string clean = withoutLineBreaks(text);
    if (plainAscii(clean))
        return clean;
    // Encoded words of at most 45 bytes (60 characters of base64) each.
    std::string out;
    size_t at = 0;
    while (at < clean.size()) {
        // 45 is a multiple of 3, so a full word needs no padding; with the 12 characters around
        // it, it is 72 long, below the 75 that RFC 2047 allows. If a two-byte character lies at
        // offsets 44 and 45, end moves back to 44 and the character opens the next word.
        size_t end = std::min(clean.size(), at + 45);
        // Never split a UTF-8 sequence.
        while (end < clean.size() && end > at && (uint8_t(clean[end]) & 0xC0) == 0x80)
            --end;
        // Decoders drop the fold between two encoded words, so the parts join without a gap.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" +
               QByteArray(clean.data() + at, qsizetype(end - at)).toBase64().toStdString() + "?=";
        at = end;
    }
    return out;
}

SmtpClient::SmtpClient(SmtpConnection connection) : m_connection(std::move(connection)) {
    ct::initialize();
}

TransferResult SmtpClient::test(const Cancelled& cancelled) {
    CurlEasyPtr easy(curl_easy_init());
    if (!easy)
        return {TransferError::Connect, "The mail library could not start."};
    ct::Context ctx;
    // Only the address is kept, so the callable must outlive the transfer.
    ctx.cancelled = &cancelled;
    CURL* c = easy.get();
    // Only the connection: greeting, EHLO, STARTTLS and the login.
    if (!applyConnection(c, ctx, m_connection) ||
        curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L) != CURLE_OK)
        return {TransferError::Connect, "The mail library refused the connection's settings."};
    return ct::resultOf(curl_easy_perform(c), ctx);
}

TransferResult SmtpClient::send(const MailMessage& message, const Progress& progress,
                                const Cancelled& cancelled) {
    const std::vector<std::string> to = mailAddresses(message.recipients);
    if (to.empty())
        return {TransferError::Refused, "Recipient is empty"};
    // The sender goes into a header and into the envelope, where a line break would begin a new
    // line. It has to be a bare address, since angle brackets are put around it for the envelope.
    const std::string sender = withoutLineBreaks(message.sender);
    for (const auto& file : message.attachments) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            return {TransferError::Local, "Cannot read " + file.string()};
    }
    CurlEasyPtr easy(curl_easy_init());
    if (!easy)
        return {TransferError::Connect, "The mail library could not start."};
    CURL* c = easy.get();
    ct::Context ctx;
    ctx.cancelled = &cancelled;
    // The library does not tell the size of a mail it streams: the total
    // is reckoned from the parts (base64 lines of 76 characters).
    int64_t total = int64_t(message.body.size()) + 2048;
    for (const auto& file : message.attachments) {
        std::error_code ec;
        const int64_t size = int64_t(std::filesystem::file_size(file, ec));
        // A file of 100 bytes gives 102 / 3 * 4 = 136 characters on two lines, so 4 bytes of line
        // ends and the fixed 256 make 396. When file_size() fails, size is -1 and encoded comes
        // out as 0.
        const int64_t encoded = (size + 2) / 3 * 4;
        total += encoded + (encoded + 75) / 76 * 2 + 256;
    }
    // The total is an estimate that the real count may pass, hence the min(). The lambda refers to
    // total and progress, which both live until send() returns.
    ctx.progress = [&](curl_off_t sent, curl_off_t) {
        if (progress)
            progress(std::min<int64_t>(sent, total), total);
    };

    curl_slist* rcpt = nullptr;
    std::string toHeader = "To: ";
    for (size_t i = 0; i < to.size(); ++i) {
        // The addresses serve twice: in brackets as the envelope's recipients, and joined by
        // commas in the visible To line.
        rcpt = curl_slist_append(rcpt, ("<" + to[i] + ">").c_str());
        toHeader += (i ? ", " : "") + to[i];
    }
    CurlSlistPtr recipients(rcpt);
    curl_slist* head = nullptr;
    head = curl_slist_append(head, ("From: " + sender).c_str());
    head = curl_slist_append(head, toHeader.c_str());
    head = curl_slist_append(head, ("Subject: " + mailHeaderText(message.subject)).c_str());
    head = curl_slist_append(
        head, ("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString())
                  .c_str());
    const std::string domain = sender.find('@') != std::string::npos
                                   ? sender.substr(sender.find('@') + 1)
                                   : std::string("localhost");
    head = curl_slist_append(
        head, ("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() +
               "@" + domain + ">")
                  .c_str());
    head = curl_slist_append(head, "MIME-Version: 1.0");
    CurlSlistPtr headers(head);

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    // The 1 passed to curl_mime_headers() hands this list over to the part, which frees it with
    // the tree; a CurlSlistPtr around it would free it twice.
    curl_slist* textHead = curl_slist_append(nullptr, "Content-Disposition: inline");
    // ok gathers the results, so a single test before the transfer covers them; after a failure
    // the remaining settings are skipped.
    bool ok = text && curl_mime_data(text, message.body.data(), message.body.size()) == CURLE_OK &&
              curl_mime_type(text, "text/plain; charset=UTF-8") == CURLE_OK &&
              curl_mime_encoder(text, "quoted-printable") == CURLE_OK &&
              curl_mime_headers(text, textHead, 1) == CURLE_OK;
    for (const auto& file : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // The file is read as the message goes out, never held whole.
        ok = ok && part && curl_mime_filedata(part, file.c_str()) == CURLE_OK &&
             curl_mime_filename(part, withoutLineBreaks(file.filename().string()).c_str()) ==
                 CURLE_OK &&
             curl_mime_type(part, "application/octet-stream") == CURLE_OK &&
             curl_mime_encoder(part, "base64") == CURLE_OK;
    }
    ok = ok && applyConnection(c, ctx, m_connection) &&
         curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + sender + ">").c_str()) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get()) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get()) == CURLE_OK;
    if (!ok)
        return {TransferError::Refused, "The mail library refused the message."};
    const TransferResult r = ct::resultOf(curl_easy_perform(c), ctx);
    // The count seldom ends exactly on the estimate, so a last call reports the whole as sent.
    if (r.ok() && progress)
        progress(total, total);
    return r;
}

} // namespace sc
