// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ftp_client.h"

#include "platform/c_handles.h"
#include "platform/curl_transfer.h"

#include <cstdio>
#include <system_error>

namespace sc {

namespace ct = curl_transfer;

namespace {

// Sends files to an FTP server over one reused libcurl handle. open() applies the connection
// settings to a new handle and logs in with a request that has no body; upload() and remoteSize()
// call it themselves while the client is not open, then change only the URL and the options of
// their own transfer. upload() finishes by comparing remoteSize() with the local size. The handle,
// error text and cancel pointer sit in State without a lock, so one client serves one call at a
// time.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Swallows what the server sends; returning less than size * count would make libcurl abort with a
// write error.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Each part of a slash-separated path escaped for a URL.
std::string escapedPath(CURL* c, const std::string& path) {
    std::string out;
    size_t start = 0;
    // Empty parts are skipped, so "/pub//my files/" gives "pub/my%20files", and urlOf() has to add
    // the outer slashes it needs. The parts are escaped singly because escaping the whole path
    // would turn its slashes into "%2F".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            // The length is above zero here; libcurl takes zero as a request to measure the string
            // itself, which would run past this part.
            char* part = curl_easy_escape(c, path.data() + start, int(end - start));
            if (!out.empty())
                out += '/';
            out += part ? part : "";
            curl_free(part);
        }
        start = end + 1;
    }
    return out;
}

} // namespace

struct FtpClient::State {
    CurlEasyPtr easy;
    ct::Context ctx;
    bool opened = false;
};

FtpClient::FtpClient(FtpConnection connection)
    : m_connection(std::move(connection)), m_state(std::make_unique<State>()) {
    ct::initialize();
}

// Defined here because the unique_ptr can delete State only where it is a complete type.
FtpClient::~FtpClient() = default;

std::string FtpClient::urlOf(const std::string& remoteName) const {
    CurlEasyPtr escaper(curl_easy_init());
    const bool implicitTls = m_connection.port == 990;
    std::string url = implicitTls ? "ftps://" : "ftp://";
    url += m_connection.host + ":" + std::to_string(m_connection.port) + "/";
    // A leading "%2F" makes the first change of folder go to the root.
    if (!m_connection.path.empty() && m_connection.path.front() == '/')
        url += "%2F";
    std::string folder = escapedPath(escaper.get(), m_connection.path);
    if (!folder.empty())
        url += (url.back() == '/' ? "" : "/") + folder + "/";
    else if (url.back() != '/')
        url += '/';
    return url + escapedPath(escaper.get(), remoteName);
}

TransferResult FtpClient::open(const Cancelled& cancelled) {
    State& s = *m_state;
    // Replacing the handle also drops the connection of an earlier open().
    s.easy.reset(curl_easy_init());
    if (!s.easy)
        return {TransferError::Connect, "The FTP library could not start."};
    CURL* c = s.easy.get();
    const FtpConnection& f = m_connection;
    const std::string proxy =
        f.proxyPort != 0 ? f.proxyHost + ":" + std::to_string(f.proxyPort) : std::string();
    // The chain stops at the first refused setting, before anything is sent. libcurl copies string
    // options, so the proxy and URL strings may be short-lived. An empty proxy string also keeps
    // libcurl from taking a proxy from the environment.
    const bool ok =
        ct::applyCommon(c, s.ctx, f.security, "ftp,ftps", !f.password.empty()) &&
        curl_easy_setopt(c, CURLOPT_USERNAME,
                         f.userName.empty() ? "anonymous" : f.userName.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PASSWORD, f.password.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FTP_SSL_CCC, long(CURLFTPSSL_CCC_NONE)) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS)) == CURLE_OK &&
        (f.passive ? curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr)
                   : curl_easy_setopt(c, CURLOPT_FTPPORT, "-")) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard) == CURLE_OK &&
        (proxy.empty()
             ? curl_easy_setopt(c, CURLOPT_PROXY, "")
             : curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK
                   ? curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L)
                   : CURLE_BAD_FUNCTION_ARGUMENT) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_URL, urlOf("").c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (!ok)
        return {TransferError::Connect, "The FTP library refused the connection's settings."};
    s.ctx.cancelled = &cancelled;
    s.ctx.progress = nullptr;
    const CURLcode code = curl_easy_perform(c);
    // The pointer refers to the caller's object and must not stay behind after the call.
    s.ctx.cancelled = nullptr;
    TransferResult r = ct::resultOf(code, s.ctx);
    // The folder is changed into after the login: a refusal there means the
    // path is missing.
    if (code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_REMOTE_FILE_NOT_FOUND)
        r = {TransferError::PathMissing, "Path does not exist"};
    s.opened = r.ok();
    return r;
}

TransferResult FtpClient::upload(const std::filesystem::path& file, const std::string& remoteName,
                                 const Progress& progress, const Cancelled& cancelled) {
    State& s = *m_state;
    if (!s.opened) {
        TransferResult r = open(cancelled);
        if (!r.ok())
            return r;
    }
    std::error_code ec;
    const int64_t size = int64_t(std::filesystem::file_size(file, ec));
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    if (ec || !in)
        return {TransferError::Local, "Cannot read " + file.string()};
    CURL* c = s.easy.get();
    s.ctx.errorText[0] = 0;
    const bool ok =
        curl_easy_setopt(c, CURLOPT_URL, urlOf(remoteName).c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOBODY, 0L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_READDATA, in.get()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_READFUNCTION, nullptr) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size)) == CURLE_OK;
    if (!ok)
        return {TransferError::Refused, "The FTP library refused the upload's settings."};
    s.ctx.cancelled = &cancelled;
    // The lambda refers to locals of this call, so it is cleared right after the transfer. The
    // count is capped at the size measured above.
    s.ctx.progress = [&](curl_off_t sent, curl_off_t) {
        if (progress)
            progress(std::min<int64_t>(sent, size));
    };
    const CURLcode code = curl_easy_perform(c);
    s.ctx.progress = nullptr;
    s.ctx.cancelled = nullptr;
    // The handle serves later requests: upload mode goes off for the size request below, and the
    // file pointer is removed before the file closes on return.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    if (code != CURLE_OK)
        return ct::resultOf(code, s.ctx);
    // Stays -1 when the server reports no size; that equals no local size, so the upload then ends
    // as SizeMismatch.
    int64_t remote = -1;
    TransferResult r = remoteSize(remoteName, remote, cancelled);
    if (!r.ok())
        return r;
    if (remote != size)
        return {TransferError::SizeMismatch, remoteName + " could not be uploaded."};
    return {};
}

TransferResult FtpClient::remoteSize(const std::string& remoteName, int64_t& size,
                                     const Cancelled& cancelled) {
    State& s = *m_state;
    size = -1;
    if (!s.opened) {
        TransferResult r = open(cancelled);
        if (!r.ok())
            return r;
    }
    CURL* c = s.easy.get();
    s.ctx.errorText[0] = 0;
    if (curl_easy_setopt(c, CURLOPT_URL, urlOf(remoteName).c_str()) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_FILETIME, 0L) != CURLE_OK)
        return {TransferError::Refused, "The FTP library refused the size request."};
    s.ctx.cancelled = &cancelled;
    const CURLcode code = curl_easy_perform(c);
    s.ctx.cancelled = nullptr;
    if (code != CURLE_OK)
        return ct::resultOf(code, s.ctx);
    // libcurl gives -1 for an unknown length, so a successful result can still come with size -1.
    curl_off_t length = -1;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        size = int64_t(length);
    return {};
}

void FtpClient::close() {
    // Freeing the handle sends QUIT on its open connection.
    m_state->easy.reset();
    // Makes the next upload() or remoteSize() connect again instead of using the freed handle.
    m_state->opened = false;
}

} // namespace sc
