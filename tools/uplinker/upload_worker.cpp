// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/upload_worker.h"

#include "platform/https_client.h"
#include "uplinker/metadata_text.h"
#include "uplinker/upload_protocol.h"

#include <QObject>
#include <QRegularExpression>
#include <random>
#include <system_error>

namespace sc::uplinker {

namespace {

// Runs one upload attempt on its own thread: a TLS check, a login that yields a token, then a
// request that carries the video, each step running only if the one before it succeeded. The steps
// report through update(), which changes the shared state under the mutex and then notifies the
// owner, who reads it with take() or peek(). Cancelling sets an atomic flag that the steps test
// and the HTTP client polls, and a cancelled attempt ends without a failure message. start()
// begins the thread; the destructor cancels and joins it.
QString cannotConnect() {
    return QObject::tr("Cannot connect to YouTube server");
}

// Only the 2xx range counts: 200 and 299 pass, while a redirect such as 302 fails just as 404
// does.
bool success(long status) {
    return status >= 200 && status < 300;
}

// An id the service could give: letters, digits, "-" and "_". Anything else
// is not taken into the links and embed code the user copies.
bool plausibleId(const QString& id) {
    // An empty id does not match either, so an empty result from findVideoId() ends as a failed
    // upload.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

UploadWorker::UploadWorker(UploadService service, UploadInput input, std::function<void()> changed,
                           BoundaryMaker boundary)
    : m_service(std::move(service)), m_input(std::move(input)), m_changed(std::move(changed)),
      m_boundary(std::move(boundary)) {
    // Filling in a default here lets upload() call m_boundary without a test; calling an empty
    // std::function would throw.
    if (!m_boundary)
        m_boundary = [] {
            // Seeded anew for each upload.
            std::random_device seed;
            std::mt19937 random(seed());
            return makeBoundary(random);
        };
}

UploadWorker::~UploadWorker() {
    // The flag must be set before the join, or destruction would wait for the whole transfer. The
    // join itself keeps the members alive until run() has stopped using them.
    terminate();
    wait();
}

void UploadWorker::start() {
    // A thread that has ended but was not joined is still joinable, so a second start() does
    // nothing until wait() was called. Assigning over a joinable std::thread would end the
    // program.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void UploadWorker::wait() {
    // The id test covers a call from inside m_changed, which runs on the worker thread: a thread
    // cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

UploadState UploadWorker::take() {
    std::lock_guard lock(m_mutex);
    UploadState state = m_state;
    // Cleared after the copy, so the caller still sees the flag set and the next take() does not.
    // The revision stays as it is.
    m_state.messagePending = false;
    return state;
}

UploadState UploadWorker::peek() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// The callback runs after the lock is released, so it may call take() or peek() itself. The change
// function runs under the lock and must not, because the mutex is not recursive.
void UploadWorker::update(const std::function<void(UploadState&)>& change) {
    {
        std::lock_guard lock(m_mutex);
        change(m_state);
        ++m_state.revision;
    }
    if (m_changed)
        m_changed();
}

void UploadWorker::run() {
    if (checkTls() && login())
        upload();
    // Set before the last notification, so that the callback already sees finished() as true. This
    // also happens after a failure or a cancel; the outcome is in the state's done and failed.
    m_finished = true;
    if (m_changed)
        m_changed();
}

bool UploadWorker::checkTls() {
    if (HttpsClient::tlsAvailable())
        return true;
    update([](UploadState& s) {
        s.message = QObject::tr("SSL Interface cannot initialize.");
        s.messagePending = true;
        s.error = false;
    });
    return false;
}

bool UploadWorker::login() {
    if (m_terminated)
        return false;
    update([](UploadState& s) {
        s.message = QObject::tr("Logging in...");
        s.messagePending = true;
        s.error = false;
    });
    HttpsRequest request;
    request.url = m_service.loginUrl.toStdString();
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    request.bodyHead = loginBody(m_input.email.toStdString(), m_input.password.toStdString());
    request.http10 = true;
    request.caFile = m_service.caFile.toStdString();
    request.connectTimeoutSeconds = m_service.connectTimeoutSeconds;
    request.stallTimeoutSeconds = m_service.stallTimeoutSeconds;
    HttpsClient client;
    const HttpsResponse response = client.post(request, {}, [this] { return m_terminated.load(); });
    // The flag is tested as well because terminate() may come after the answer has arrived but
    // before it is used.
    if (response.cancelled || m_terminated)
        return false;
    if (!response.answered) {
        update([&](UploadState& s) {
            s.failed = s.error = s.messagePending = true;
            s.message = cannotConnect();
            s.detail = QString::fromStdString(response.error);
        });
        return false;
    }
    const LoginAnswer answer = readLoginAnswer(response.body);
    // Both the body and the status must report success before the token is kept for upload().
    if (answer.ok && success(response.status)) {
        m_token = answer.token;
        // An empty message that is pending tells the owner to clear "Logging in...".
        update([](UploadState& s) {
            s.message.clear();
            s.messagePending = true;
            s.error = false;
        });
        return true;
    }
    update([&](UploadState& s) {
        s.failed = s.error = s.messagePending = true;
        s.message = QString::fromStdString(answer.message).trimmed();
        // Trimming comes first, so an answer of nothing but blanks also falls back to the text
        // with the status.
        if (s.message.isEmpty())
            s.message = QObject::tr("Cannot log in (HTTP %1)").arg(response.status);
    });
    return false;
}

void UploadWorker::upload() {
    if (m_terminated)
        return;
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing; an exception leaving
    // the thread function would end the program. A directory counts as missing too.
    if (!std::filesystem::is_regular_file(m_input.video, ec)) {
        update([](UploadState& s) {
            s.failed = s.error = s.messagePending = true;
            s.message = QObject::tr("The video file is missing.");
        });
        return;
    }
    update([](UploadState& s) {
        s.message = QObject::tr("Preparing data. Please wait.");
        s.messagePending = true;
        s.error = false;
    });
    // Made once per upload, since the headers, the head and the tail of the body must all carry
    // the same boundary.
    const std::string boundary = m_boundary();
    UploadEntry entry;
    entry.title = cleanMetadataText(m_input.title).toStdString();
    entry.description = cleanMetadataText(m_input.description).toStdString();
    entry.category = cleanMetadataText(m_input.category).toStdString();
    entry.keywords = cleanKeywords(m_input.tags).toStdString();
    HttpsRequest request;
    request.url = m_service.uploadUrl.toStdString();
    request.headers = uploadHeaders(boundary, m_token, m_service.developerKey.toStdString(),
                                    m_input.video.filename().string());
    request.bodyHead = uploadBodyHead(boundary, entry);
    request.bodyFile = m_input.video;
    request.bodyTail = uploadBodyTail(boundary);
    request.keepAlive = false;
    request.caFile = m_service.caFile.toStdString();
    request.connectTimeoutSeconds = m_service.connectTimeoutSeconds;
    request.stallTimeoutSeconds = m_service.stallTimeoutSeconds;
    // Counts the multipart framing as well as the video: a head of 900 bytes, a tail of 60 and a
    // video of 10,000 give 10,960.
    const int64_t total = int64_t(request.bodyHead.size() + request.bodyTail.size()) +
                          int64_t(std::filesystem::file_size(m_input.video, ec));
    update([&](UploadState& s) {
        s.total = total;
        s.message = QObject::tr("Uploading...");
        s.messagePending = true;
    });
    HttpsClient client;
    // Starts at -1 so that a first report of 0 bytes still gets through; later reports with an
    // unchanged count are dropped without waking the owner.
    int64_t shown = -1;
    const HttpsResponse response = client.post(
        request,
        [&](int64_t sent, int64_t) {
            if (sent == shown)
                return;
            shown = sent;
            update([&](UploadState& s) {
                s.sent = std::min(sent, s.total);
                // The first progress clears "Uploading...".
                if (s.message == QObject::tr("Uploading...")) {
                    s.message.clear();
                    s.messagePending = true;
                }
            });
        },
        [this] { return m_terminated.load(); });
    if (response.cancelled || m_terminated)
        return;
    if (!response.answered) {
        update([&](UploadState& s) {
            s.failed = s.error = s.messagePending = true;
            s.message = cannotConnect();
            s.detail = QString::fromStdString(response.error);
        });
        return;
    }
    const QString id =
        QString::fromStdString(findVideoId(response.body, m_service.watchHost.toStdString()));
    if (success(response.status) && plausibleId(id)) {
        update([&](UploadState& s) {
            s.videoId = id;
            s.done = true;
            // Shows the full amount even if the last progress report fell short of it.
            s.sent = s.total;
        });
        return;
    }
    update([&](UploadState& s) {
        s.failed = s.error = s.messagePending = true;
        // A 2xx status gets here when no usable id was found, so the number is left out; a 403
        // gives "Upload failed (HTTP 403)".
        s.message = success(response.status)
                        ? QObject::tr("Upload failed")
                        : QObject::tr("Upload failed (HTTP %1)").arg(response.status);
    });
}

} // namespace sc::uplinker
