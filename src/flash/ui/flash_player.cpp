// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/ui/flash_player.h"

#include "common/common_unit.h"
#include "flash/swf_parser.h"
#include "flash/ui/external_api_xml.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

// Embeds an SWF player page in a Qt WebEngine view and makes it act as a widget. A control checks
// the movie bytes, keeps them in memory and tells its page to load a URL of a private scheme; the
// scheme handler finds the control by the id in that URL and serves the bytes. The page reports
// back through a web channel object, while movie calls to the host arrive as requests answered on
// the spot. All controls share one lazily made profile and handler. The scheme must be registered
// before the application object exists, and page scripts wait until the page has reported ready.
Q_LOGGING_CATEGORY(lcPlayer, "sc.player", QtWarningMsg)

namespace sc {

namespace {

constexpr char kScheme[] = "scplayer";
constexpr char kHost[] = "player";
// Longest request of a movie's call to the host.
constexpr qsizetype kMaxCallBytes = qsizetype(4) << 20;

// Both flags last for the whole process and are read by playerUsable(). The second one is never
// cleared, so a single late call of prepareApplication() rules the player out even if an earlier
// call came in time.
bool s_schemeRegistered = false;
bool s_preparedTooLate = false;

// A function-local static is built on first use, so the override can be set at any point of
// start-up without depending on the order in which globals are constructed.
QString& folderOverride() {
    static QString folder;
    return folder;
}

QString baseUrl() {
    return QStringLiteral("scplayer://player/");
}

QString jsString(const QString& text) {
    // A JSON string is a JavaScript string literal; "<" is escaped so the
    // text can never close a script element.
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    return json.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
}

// A missing or unreadable resource gives the same empty array as an empty one. playerUsable() uses
// that to detect a missing web channel library.
QByteArray readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Blocks every request that is not the player's own: the page and movie may
// reach nothing outside.
class PlayerInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        const bool own =
            scheme == QLatin1String(kScheme) && info.requestUrl().host() == QLatin1String(kHost);
        // Data and blob URLs carry their content in the URL itself or in the page's memory, so
        // letting them through opens no connection. Any other scheme, and the player's own scheme
        // with a different host, is blocked.
        if (!own && scheme != QLatin1String("data") && scheme != QLatin1String("blob")) {
            qCWarning(lcPlayer) << "blocked request"
                                << info.requestUrl().toString(QUrl::RemoveQuery);
            info.block(true);
        }
    }
};

} // namespace

// ---- Scheme handler ---------------------------------------------------------

class PlayerSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit PlayerSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

    // The map does not own the controls. Its values are guarded pointers, so an entry whose
    // control has gone reads as null and the request ends as not found.
    void addHost(int id, TShockwaveFlashEx* host) { m_hosts[id] = host; }
    void removeHost(int id) { m_hosts.erase(id); }

    // The player's files by name, listed once: only these are served.
    void setFiles(std::map<QString, QString> files) { m_files = std::move(files); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const QUrl initiator = job->initiator();
        // An empty initiator means the request did not come from web content, as with the
        // control's own first load. Otherwise the origin must be exactly that of the player,
        // written without a trailing slash.
        if (job->requestMethod() != "GET" || url.host() != QLatin1String(kHost) ||
            (!initiator.isEmpty() && initiator.toString() != QLatin1String("scplayer://player"))) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() == 1 && parts[0] == QLatin1String("qwebchannel.js"))
            return replyData(job, "text/javascript",
                             readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
        if (parts.size() == 1 && parts[0] == QLatin1String("player.js"))
            return replyData(job, "text/javascript",
                             readResource(QStringLiteral(":/scplayer/player.js")));
        if (parts.size() == 2 && parts[0] == QLatin1String("ruffle"))
            return replyFile(job, parts[1]);
        bool isId = false;
        const int id = parts.isEmpty() ? 0 : parts[0].toInt(&isId);
        auto host = m_hosts.find(id);
        if (!isId || host == m_hosts.end() || !host->second) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        TShockwaveFlashEx* player = host->second;
        if (parts.size() == 2 && parts[1] == QLatin1String("index.html"))
            return replyData(job, "text/html",
                             readResource(QStringLiteral(":/scplayer/player_page.html")));
        // The serial changes with each load and unload, so a late request for an earlier movie is
        // told not found instead of getting the bytes of the present one. It also gives each movie
        // a new URL, which keeps the memory cache from answering with an old movie.
        if (parts.size() == 3 && parts[1] == QLatin1String("movie") &&
            parts[2] == QString::number(player->m_movieSerial) + QLatin1String(".swf"))
            return replyData(job, "application/x-shockwave-flash", player->m_movieInfo.bytes);
        if (parts.size() == 2 && parts[1] == QLatin1String("call")) {
            // The query is taken fully encoded, which makes it plain ASCII, and is decoded just
            // once after the d= prefix is cut off. The size limit therefore counts the encoded
            // form and the prefix: a quote sent as %22 counts as three bytes.
            const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
            if (!query.startsWith("d=") || query.size() > kMaxCallBytes) {
                job->fail(QWebEngineUrlRequestJob::RequestDenied);
                return;
            }
            // The call runs inside this request: answerFlashCall() emits a signal, the connected
            // slots run, and the reply holds what they set. A slow slot delays the reply by the
            // same time.
            return replyData(
                job, "application/json",
                player->answerFlashCall(QByteArray::fromPercentEncoding(query.mid(2))));
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }

private:
    // The job reads the buffer after this method has returned, so the buffer must live on the
    // heap; as a child of the job it is freed along with it. Empty data gives a successful empty
    // reply, not a failure.
    static void replyData(QWebEngineUrlRequestJob* job, const QByteArray& mime,
                          const QByteArray& data) {
        auto* buffer = new QBuffer(job);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mime, buffer);
    }

    void replyFile(QWebEngineUrlRequestJob* job, const QString& name) {
        // The name from the URL is only a key in the list and is never joined to a folder, so a
        // name that was not listed cannot lead to a file.
        auto it = m_files.find(name);
        if (it == m_files.end()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* file = new QFile(it->second, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        QByteArray mime = "application/octet-stream";
        // The type matters for more than display: browsers compile WebAssembly from a stream only
        // when it arrives as application/wasm. Names with other endings are sent as plain binary
        // data.
        if (name.endsWith(QLatin1String(".js")))
            mime = "text/javascript";
        else if (name.endsWith(QLatin1String(".wasm")))
            mime = "application/wasm";
        else if (name.endsWith(QLatin1String(".json")) || name.endsWith(QLatin1String(".map")))
            mime = "application/json";
        job->reply(mime, file);
    }

    std::map<int, QPointer<TShockwaveFlashEx>> m_hosts;
    std::map<QString, QString> m_files;
};

namespace {

// The one web profile of the players: kept in memory only, no storage, no
// network, every permission refused.
struct PlayerEngine {
    QWebEngineProfile* profile = nullptr;
    PlayerSchemeHandler* handler = nullptr;
    // Ids start at 1 and are not reused, so a URL of a destroyed control cannot reach a newer one.
    // Zero is left to mean a control that was never registered, which the destructor relies on.
    int nextId = 1;
};

PlayerEngine* s_engine = nullptr;

// Takes readable files directly in the folder, not those in subfolders. The name must consist of
// letters, digits, dots, underscores and hyphens: ruffle.js is listed, while a name with a space
// is left out and will be reported as not found.
std::map<QString, QString> listPlayerFiles(const QString& folder) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    std::map<QString, QString> files;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable))
        if (plainName.match(info.fileName()).hasMatch())
            files[info.fileName()] = info.absoluteFilePath();
    return files;
}

// Returns the shared engine, or null with the reason in why. The file list is taken when the
// engine is first made, so a later setPlayerFolder() does not change what is served. The profile
// belongs to the application object, and its interceptor and handler belong to the profile.
PlayerEngine* engine(QString* why) {
    if (s_engine)
        return s_engine;
    if (!TShockwaveFlashEx::playerUsable(why))
        return nullptr;
    s_engine = new PlayerEngine;
    // A profile made without a storage name is off the record, so it writes nothing to disk; the
    // cache and cookie settings below agree with that.
    s_engine->profile = new QWebEngineProfile(qApp);
    s_engine->profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    s_engine->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    s_engine->profile->setSpellCheckEnabled(false);
    s_engine->profile->setUrlRequestInterceptor(new PlayerInterceptor(s_engine->profile));
    s_engine->handler = new PlayerSchemeHandler(s_engine->profile);
    s_engine->handler->setFiles(listPlayerFiles(TShockwaveFlashEx::playerFolder()));
    s_engine->profile->installUrlSchemeHandler(kScheme, s_engine->handler);
    return s_engine;
}

} // namespace

// ---- Page -------------------------------------------------------------------

class PlayerPage : public QWebEnginePage {
public:
    PlayerPage(QWebEngineProfile* profile, const QUrl& home, QObject* parent)
        : QWebEnginePage(profile, parent), m_home(home) {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        // A permission request stays open until it is answered, so each one is refused at once and
        // the movie is not left waiting for a prompt that this control does not show.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // The page of this control, and nothing else, in the main frame.
        const bool allowed = isMainFrame && url == m_home;
        if (!allowed)
            qCWarning(lcPlayer) << "refused navigation to" << url.toString(QUrl::RemoveQuery);
        return allowed;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        if (level == ErrorMessageLevel)
            qCWarning(lcPlayer).noquote() << message << "(" << source << line << ")";
        else
            qCDebug(lcPlayer).noquote() << message;
    }

private:
    QUrl m_home;
};

// ---- Web channel object -----------------------------------------------------

// What the page may tell the host, and nothing more.
class PlayerBridge : public QObject {
    Q_OBJECT

public:
    // The host is also the QObject parent, so the bridge cannot outlive the plain pointer it
    // keeps. The slots are the names the page calls on the channel object registered as host;
    // renaming one breaks the page's script.
    explicit PlayerBridge(TShockwaveFlashEx* host) : QObject(host), m_host(host) {}

public slots:
    void pageReady() { m_host->onPageReady(); }
    void fsCommand(const QString& command, const QString& args, double movieMs) {
        m_host->onFsCommand(command, args, movieMs);
    }
    void movieLoaded(const QString& metadata) { m_host->onMovieLoaded(metadata); }
    void movieFailed(const QString& error) { m_host->onMovieFailed(error); }
    void scriptError(const QString& error) { m_host->onScriptError(error); }

private:
    TShockwaveFlashEx* m_host;
};

// ---- Set-up -----------------------------------------------------------------

void TShockwaveFlashEx::prepareApplication() {
    // WebEngine accepts new schemes only before the application object is created, and the context
    // sharing attribute has the same limit. A late call therefore changes nothing but the flag
    // that playerUsable() reports.
    if (QCoreApplication::instance()) {
        s_preparedTooLate = true;
        return;
    }
    if (!s_schemeRegistered) {
        QWebEngineUrlScheme scheme(kScheme);
        // Host syntax means that URLs have a host and no port or user part, which is the form
        // baseUrl() and the handler's origin check expect.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        s_schemeRegistered = true;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine refuses to start as root with its sandbox on.
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // The variable is split at spaces and compared as whole words, so a second call does not
        // add the option again and options already set by the user stay. For example --foo becomes
        // --foo --no-sandbox.
        if (!flags.split(' ').contains("--no-sandbox")) {
            flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}

void TShockwaveFlashEx::setPlayerFolder(const QString& folder) {
    folderOverride() = folder;
}

QString TShockwaveFlashEx::playerFolder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    // The subfolder name is appended without a separator, so the configured folder must end in a
    // slash: /opt/flash/ gives /opt/flash/ruffle/. An empty setting gives an empty result, which
    // playerUsable() refuses.
    const std::string& flash = ucommon().flashFolder;
    return flash.empty() ? QString() : QString::fromStdString(flash) + QStringLiteral("ruffle/");
}

// The tests run in order and the first that fails supplies the reason. The caller may pass null
// when it wants only the answer; on success a given string is cleared, so text from an earlier
// failure does not remain.
bool TShockwaveFlashEx::playerUsable(QString* why) {
    auto no = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return no(QStringLiteral("The program has no window system."));
    if (!s_schemeRegistered || s_preparedTooLate)
        return no(QStringLiteral("The player was not prepared before the program started."));
    const QString folder = playerFolder();
    // Never a folder relative to wherever the program was started from.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return no(QStringLiteral("The folder of the SWF player is unknown."));
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("ruffle.js"))).isFile())
        return no(QStringLiteral("The SWF player is not installed in %1.").arg(folder));
    if (readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")).isEmpty())
        return no(QStringLiteral("The web channel library is missing."));
    if (why)
        why->clear();
    return true;
}

// When the player cannot run, the control still exists and shows the reason as text. No signal is
// sent here, since nothing can be connected yet; a later attempt to load a valid movie reports the
// stored reason through movieFailed.
TShockwaveFlashEx::TShockwaveFlashEx(QWidget* parent, PlayerOptions options)
    : QWidget(parent), m_options(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString why;
    PlayerEngine* e = playerUsable(&why) ? engine(&why) : nullptr;
    if (!e) {
        showPlaceholder(why);
        return;
    }
    m_id = e->nextId++;
    // The control must be known to the handler before the page is loaded at the end, as the
    // request for index.html already looks it up by id.
    e->handler->addHost(m_id, this);
    const QUrl home(baseUrl() + QString::number(m_id) + QStringLiteral("/index.html"));
    m_page = new PlayerPage(e->profile, home, this);
    m_page->setBackgroundColor(palette().color(QPalette::Window));
    auto* channel = new QWebChannel(m_page);
    m_bridge = new PlayerBridge(this);
    // The object is registered before loading starts, so the page finds it under the name host as
    // soon as it opens the channel.
    channel->registerObject(QStringLiteral("host"), m_bridge);
    m_page->setWebChannel(channel);
    if (m_options.soundTap) {
        // Before the page's own scripts, so that the player's audio nodes
        // are connected through the tap from their start.
        QWebEngineScript tap;
        tap.setName(QStringLiteral("sctap"));
        tap.setSourceCode(
            QString::fromUtf8(readResource(QStringLiteral(":/scplayer/sound_tap.js"))));
        tap.setInjectionPoint(QWebEngineScript::DocumentCreation);
        tap.setWorldId(QWebEngineScript::MainWorld);
        tap.setRunsOnSubFrames(false);
        m_page->scripts().insert(tap);
    }
    m_view = new QWebEngineView(this);
    // With this policy Qt delivers right-button events to the widget as ordinary mouse events
    // instead of turning them into context menu events. handleMouse() needs them to open the
    // control's own popup menu.
    m_view->setContextMenuPolicy(Qt::PreventContextMenu);
    m_view->setPage(m_page);
    m_view->installEventFilter(this);
    layout->addWidget(m_view);
    m_available = true;

    // A failed load counts only while the page has not reported ready; after that the page is
    // running and the result is ignored. The focus proxy is looked up again here because the
    // engine may have put a new input widget in place during the load.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok && !m_pageReady)
            fail(QStringLiteral("The player page could not be loaded."));
        watchFocusProxy();
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int code) {
                // The placeholder comes first because it stores the message in m_error, which
                // fail() then sends out. It also marks the control unavailable, so later loads and
                // calls are turned down.
                showPlaceholder(QStringLiteral("The player stopped (exit code %1).").arg(code));
                fail(m_error);
            });
    m_page->load(home);
}

TShockwaveFlashEx::~TShockwaveFlashEx() {
    // The handler lets go of the control first, so no request can be routed to it while the view
    // and page are being torn down. Without an engine or an id there is nothing to remove.
    if (s_engine && m_id)
        s_engine->handler->removeHost(m_id);
    // The view goes before its page, the page before the profile.
    delete m_view;
    m_view = nullptr;
    delete m_page;
    m_page = nullptr;
}

void TShockwaveFlashEx::showPlaceholder(const QString& why) {
    m_available = false;
    m_error = why;
    qCWarning(lcPlayer).noquote() << "SWF player unavailable:" << why;
    if (m_view)
        m_view->hide();
    // The label is made once and reused, so a second failure replaces the text instead of stacking
    // labels. The view is only hidden, not deleted, since this can run inside one of the page's
    // signals.
    if (!m_placeholder) {
        m_placeholder = new QLabel(this);
        m_placeholder->setAlignment(Qt::AlignCenter);
        m_placeholder->setWordWrap(true);
        layout()->addWidget(m_placeholder);
    }
    m_placeholder->setText(QStringLiteral("The SWF player cannot run.\n%1").arg(why));
    m_placeholder->show();
}

// The state is reset before the signal, so a slot that asks the control or starts another movie
// sees it as not loaded.
void TShockwaveFlashEx::fail(const QString& error) {
    m_error = error;
    m_loaded = false;
    m_playing = false;
    emit movieFailed(error);
}

// Results come back later through the event loop, when the control may be gone; the guarded
// pointer then drops the callback. Without a page the callback is not called at all, so callers
// that must answer check the state first.
void TShockwaveFlashEx::runInPage(const QString& script,
                                  const std::function<void(const QVariant&)>& done) {
    if (!m_page)
        return;
    if (done) {
        QPointer<TShockwaveFlashEx> self(this);
        m_page->runJavaScript(script, [self, done](const QVariant& value) {
            if (self)
                done(value);
        });
    } else {
        m_page->runJavaScript(script);
    }
}

// ---- Movies -----------------------------------------------------------------

bool TShockwaveFlashEx::loadMovieFromBytes(const QByteArray& swf) {
    PreparedMovie prepared;
    QString error;
    // The bytes are checked before anything is replaced: a refused movie leaves the stored bytes
    // and serial as they were, though fail() still marks the control as not loaded.
    if (!prepareMovie(swf, prepared, error)) {
        fail(error);
        return false;
    }
    if (!m_available) {
        fail(m_error);
        return false;
    }
    m_movieInfo = std::move(prepared);
    ++m_movieSerial;
    m_loaded = false;
    m_playing = false;
    // The movie only waits here. If the page is ready, startMovie() sends it at once; if not,
    // onPageReady() does so later. When several movies are set before that, only the last is
    // loaded, because each one replaces the stored bytes.
    m_movieWaiting = true;
    startMovie();
    return true;
}

bool TShockwaveFlashEx::loadMovieFromStream(QIODevice& stream) {
    // The stream is read from its start whatever its present position. A sequential device such as
    // a socket cannot seek and is refused.
    if (!stream.isReadable() || !stream.seek(0)) {
        fail(QStringLiteral("The movie cannot be read."));
        return false;
    }
    // The size is compared before reading, so an oversized movie is turned down without its bytes
    // being brought into memory.
    const qint64 size = stream.size();
    if (size > qint64(kMaxSwfBytes)) {
        fail(QStringLiteral("The movie is too large."));
        return false;
    }
    return loadMovieFromBytes(stream.read(size));
}

bool TShockwaveFlashEx::loadMovieFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("The movie %1 cannot be opened.").arg(fileName));
        return false;
    }
    m_movieFile = fileName;
    return loadMovieFromStream(file);
}

void TShockwaveFlashEx::setMovie(const QString& fileName) {
    loadMovieFromFile(fileName);
}

void TShockwaveFlashEx::unloadMovie() {
    // Moving the serial on makes the old movie's URL invalid at once, even if the page is still
    // about to fetch it. Clearing the waiting flag also cancels a movie that the page has not been
    // told about yet.
    ++m_movieSerial;
    m_movieWaiting = false;
    m_loaded = false;
    m_playing = false;
    m_movieInfo = PreparedMovie();
    if (m_pageReady)
        runInPage(QStringLiteral("__sc.unload()"));
}

void TShockwaveFlashEx::startMovie() {
    // Called from both sides, by a new movie and by the page becoming ready; whichever comes
    // second gets past this test. The flag is cleared so that one movie is sent once.
    if (!m_pageReady || !m_movieWaiting)
        return;
    m_movieWaiting = false;
    runInPage(QStringLiteral("__sc.load(") + configJson() + QStringLiteral(")"));
}

QString TShockwaveFlashEx::configJson() const {
    // Indexed by the numeric value of the scale mode, so the order must match the enumerators:
    // value 2 picks exactFit. A new mode needs an entry here, or the lookup reads past the end.
    static const char* const scales[] = {"showAll", "noBorder", "exactFit", "noScale"};
    QJsonObject config{
        {"url", baseUrl() + QString::number(m_id) + QStringLiteral("/movie/") +
                    QString::number(m_movieSerial) + QStringLiteral(".swf")},
        {"publicPath", baseUrl() + QStringLiteral("ruffle/")},
        {"autoplay", "on"},
        {"splashScreen", false},
        {"unmuteOverlay", "hidden"},
        {"letterbox", "off"},
        {"contextMenu", "off"},
        {"menu", false},
        {"allowScriptAccess", m_scriptAccess},
        // A movie that must not talk to the host gets no outside access at
        // all; the page blocks every request outside the player anyway.
        {"allowNetworking", m_scriptAccess ? "all" : "none"},
        {"openUrlMode", "deny"},
        {"allowFullscreen", false},
        {"upgradeToHttps", false},
        {"warnOnUnsupportedContent", false},
        {"showSwfDownload", false},
        {"favorFlash", false},
        {"logLevel", "warn"},
        // The canvas renderer draws no filters; the player falls back to it
        // by itself when WebGL is not available.
        {"preferredRenderer", "wgpu-webgl"},
        {"scale", scales[int(m_scaleMode)]},
    };
    // Without a colour of its own the key is left out entirely, and the choice of background is
    // left to the player.
    if (m_backgroundColor != clNone)
        config.insert("backgroundColor", QString::fromStdString(colorToHtml(m_backgroundColor)));
    // In JSON a "<" can occur only inside a string, so replacing it throughout the text changes
    // the spelling and not the values.
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))
        .replace(QLatin1Char('<'), QLatin1String("\\u003c"));
}

// Ignored until the page has reported the movie as loaded; a play request made earlier is not
// remembered.
void TShockwaveFlashEx::play() {
    if (!m_loaded)
        return;
    m_playing = true;
    runInPage(QStringLiteral("__sc.play()"));
}

void TShockwaveFlashEx::stop() {
    m_playing = false;
    if (m_pageReady)
        runInPage(QStringLiteral("__sc.pause()"));
}

void TShockwaveFlashEx::setBackgroundColor(TColor colour) {
    m_backgroundColor = colour;
}

void TShockwaveFlashEx::setScaleMode(PlayerScaleMode mode) {
    m_scaleMode = mode;
}

void TShockwaveFlashEx::setScriptAccess(bool allowed) {
    m_scriptAccess = allowed;
}

// ---- Page events ------------------------------------------------------------

void TShockwaveFlashEx::onPageReady() {
    // A repeated report is ignored, so the functions are not exposed twice. The names collected so
    // far go to the page before the movie does, because a movie may call the host as soon as it
    // starts.
    if (m_pageReady)
        return;
    m_pageReady = true;
    for (const QString& name : std::as_const(m_exposed))
        runInPage(QStringLiteral("__sc.expose(") + jsString(name) + QStringLiteral(")"));
    startMovie();
}

void TShockwaveFlashEx::onMovieLoaded(const QString& metadata) {
    // Metadata that is not valid JSON or lacks the stamp gives 0, and startSoundCapture() refuses
    // to run with that. The movie itself still counts as loaded.
    m_movieStartStamp =
        QJsonDocument::fromJson(metadata.toUtf8()).object().value("scStartStamp").toDouble();
    // Minus one stands for no command yet, since the time kept for the previous movie means
    // nothing for this one.
    m_lastCommandMovieMs = -1;
    m_loaded = true;
    m_playing = true;
    m_error.clear();
    emit movieLoaded();
}

void TShockwaveFlashEx::onFsCommand(const QString& command, const QString& args, double movieMs) {
    // Stored before the signal, so that the time already belongs to this command while the slots
    // run.
    m_lastCommandMovieMs = movieMs;
    emit fsCommand(command, args);
}

// ---- Sound ------------------------------------------------------------------

bool TShockwaveFlashEx::startSoundCapture() {
    // Capture needs the tap script, which is added only at construction, and a loaded movie with a
    // start stamp above zero. Each new load brings its own stamp, so this must be called after
    // movieLoaded.
    if (!m_options.soundTap || !m_available || !m_loaded || m_movieStartStamp <= 0)
        return false;
    if (!m_soundTimer) {
        m_soundTimer = new QTimer(this);
        // The page is polled four times a second and hands over what it has gathered since the
        // last take. The timer is made once and reused by later captures.
        m_soundTimer->setInterval(250);
        connect(m_soundTimer, &QTimer::timeout, this,
                [this] { takeSound(QStringLiteral("__scSoundTap.take()"), {}); });
    }
    // Fixed notation with three decimals keeps a large stamp from being written with an exponent
    // and losing digits: 1234.5 is sent as 1234.500.
    runInPage(QStringLiteral("__scSoundTap.arm(%1)").arg(m_movieStartStamp, 0, 'f', 3));
    m_soundCapturing = true;
    m_soundTimer->start();
    return true;
}

void TShockwaveFlashEx::stopSoundCapture(const std::function<void()>& done) {
    // With no capture running, done is called before this method returns; otherwise it is called
    // after the last blocks have been delivered. Callers must cope with both.
    if (!m_soundCapturing) {
        if (done)
            done();
        return;
    }
    m_soundCapturing = false;
    m_soundTimer->stop();
    // In a JavaScript comma expression both parts run from left to right and the last gives the
    // result. So the tap stops first, and the take then returns the remainder with nothing added
    // behind it.
    takeSound(QStringLiteral("__scSoundTap.disarm(), __scSoundTap.take()"), done);
}

void TShockwaveFlashEx::takeSound(const QString& script, const std::function<void()>& done) {
    if (!m_page) {
        if (done)
            done();
        return;
    }
    // The page answers in order, so the last take comes after the earlier.
    QPointer<TShockwaveFlashEx> self(this);
    m_page->runJavaScript(script, [self, done](const QVariant& value) {
        // Blocks are delivered only if the control still exists, but done is called either way, so
        // a caller waiting for the end is not left hanging. It must therefore not assume that the
        // control is alive.
        if (self) {
            const QJsonObject answer = QJsonDocument::fromJson(value.toString().toUtf8()).object();
            QList<PlayerSoundBlock> blocks;
            for (const QJsonValue& item : answer.value("blocks").toArray()) {
                const QJsonObject b = item.toObject();
                PlayerSoundBlock block;
                // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2 to the
                // power 53, far more than a frame position needs.
                block.atFrame = int64_t(b.value("at").toDouble());
                block.sampleRate = b.value("rate").toInt();
                block.channels = b.value("channels").toInt();
                block.pcm = QByteArray::fromBase64(b.value("pcm").toString().toLatin1());
                // An incomplete block is left out without a message and is not added to the
                // dropped count, which comes from the page. The signal is sent only if there is a
                // block or a loss to report.
                if (block.sampleRate > 0 && block.channels > 0 && !block.pcm.isEmpty())
                    blocks.append(std::move(block));
            }
            const int dropped = answer.value("dropped").toInt();
            if (!blocks.isEmpty() || dropped > 0)
                emit self->soundCaptured(blocks, dropped);
        }
        if (done)
            done();
    });
}

void TShockwaveFlashEx::onMovieFailed(const QString& error) {
    fail(error.isEmpty() ? QStringLiteral("The movie could not be played.") : error);
}

void TShockwaveFlashEx::onScriptError(const QString& error) {
    qCWarning(lcPlayer).noquote() << "page error:" << error;
}

// ---- Calls ------------------------------------------------------------------

void TShockwaveFlashEx::callMovie(const QString& name, const QJsonArray& arguments,
                                  ValueResult result) {
    // A call that cannot be made is answered from the event loop, so the callback does not run
    // before this method has returned, just as with a real answer. The timer is tied to the
    // control and falls silent if the control is destroyed first.
    if (!m_available || !m_pageReady || !m_loaded) {
        if (result)
            QTimer::singleShot(0, this, [result] { result(false, QJsonValue()); });
        return;
    }
    const QString args = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))
                             .replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    // The name and arguments are put into the script as literals: name f with the arguments 1 and
    // "a" gives __sc.callback("f",[1,"a"]). The JSON array serves directly as a JavaScript array.
    runInPage(QStringLiteral("__sc.callback(") + jsString(name) + QLatin1Char(',') + args +
                  QLatin1Char(')'),
              [result](const QVariant& answer) {
                  if (!result)
                      return;
                  const QJsonObject reply =
                      QJsonDocument::fromJson(answer.toString().toUtf8()).object();
                  if (!reply.value("ok").toBool()) {
                      result(false, QJsonValue());
                      return;
                  }
                  // JSON has no undefined, so the page sends it as a separate flag. A reply with
                  // ok and undefined set gives an undefined value, one with ok and value 5 gives
                  // 5, and one that is not valid JSON counts as a failed call.
                  result(true, reply.value("undefined").toBool() ? QJsonValue(QJsonValue::Undefined)
                                                                 : reply.value("value"));
              });
}

void TShockwaveFlashEx::callFunction(const QString& request, CallResult result) {
    ExternalInvoke invoke;
    if (!externalInvokeFromXml(request, invoke)) {
        if (result)
            QTimer::singleShot(0, this, [result] { result(false, QString()); });
        return;
    }
    // The callback is wrapped even when the caller gave none, and the test is made inside. The
    // value is turned into XML only on success; a failure passes an empty string.
    callMovie(invoke.name, invoke.arguments, [result](bool ok, const QJsonValue& value) {
        if (result)
            result(ok, ok ? externalValueToXml(value) : QString());
    });
}

// Runs a nested event loop until the answer or the time-out, so timers, input and other slots run
// meanwhile and may even delete this control. After the loop only the shared answer and the
// caller's string are touched, not the control. A time-out gives false and an empty reply.
bool TShockwaveFlashEx::callFunctionAndWait(const QString& request, QString& reply, int timeoutMs) {
    // Shared with the callback, which may still come after a time-out.
    struct Answer {
        QEventLoop loop;
        bool done = false;
        bool ok = false;
        QString xml;
    };
    auto answer = std::make_shared<Answer>();
    callFunction(request, [answer](bool success, const QString& xml) {
        answer->done = true;
        answer->ok = success;
        answer->xml = xml;
        answer->loop.quit();
    });
    if (!answer->done) {
        // The timer is tied to the loop object, so it does nothing once the answer has been freed.
        // A callback that comes after the time-out still holds its share of the answer, and
        // quitting a finished loop has no effect.
        QTimer::singleShot(timeoutMs, &answer->loop, &QEventLoop::quit);
        answer->loop.exec();
    }
    reply = answer->done ? answer->xml : QString();
    return answer->done && answer->ok;
}

// False means the name is not acceptable; a name added before gives true and is not sent again.
// Before the page is ready the name is only noted, and onPageReady() sends it.
bool TShockwaveFlashEx::addExternalFunction(const QString& name) {
    if (!isExternalFunctionName(name))
        return false;
    if (!m_exposed.contains(name)) {
        m_exposed << name;
        if (m_pageReady)
            runInPage(QStringLiteral("__sc.expose(") + jsString(name) + QStringLiteral(")"));
    }
    return true;
}

// Meant to be called by a slot while flashCall is being emitted. answerFlashCall() clears the
// value before the signal and reads it straight after, so one set earlier, or from a queued slot,
// is not used.
void TShockwaveFlashEx::setReturnValue(const QString& valueXml) {
    m_returnValue = valueXml;
    m_returnValueSet = true;
}

// Handles one call from the movie and returns the reply as JSON. The starting answer is
// {"undefined":true}, which stays for a name that was not exposed, a slot that sets nothing, or a
// value that does not parse. If a slot sets <number>5</number>, the reply becomes {"value":5}.
QByteArray TShockwaveFlashEx::answerFlashCall(const QByteArray& json) {
    const QJsonObject call = QJsonDocument::fromJson(json).object();
    ExternalInvoke invoke;
    invoke.name = call.value("name").toString();
    invoke.arguments = call.value("args").toArray();
    QJsonObject answer{{"undefined", true}};
    if (!m_exposed.contains(invoke.name))
        return QJsonDocument(answer).toJson(QJsonDocument::Compact);
    m_returnValue.clear();
    m_returnValueSet = false;
    QPointer<TShockwaveFlashEx> self(this);
    emit flashCall(externalInvokeToXml(invoke));
    // A slot may have deleted the control, so no member may be read before this test; the answer
    // is a local and can still be returned.
    if (!self)
        return QJsonDocument(answer).toJson(QJsonDocument::Compact);
    QJsonValue value;
    if (m_returnValueSet && externalValueFromXml(m_returnValue, value) && !value.isUndefined())
        answer = QJsonObject{{"value", value}};
    m_returnValueSet = false;
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void TShockwaveFlashEx::gotoFrame(int frame, CallResult result) {
    // Needs a movie that offers a callback under this name; otherwise the result reports failure.
    // The frame number is handed on unchanged, with no range check here.
    ExternalInvoke invoke{QStringLiteral("scgotoframe"), QJsonArray{frame}};
    callFunction(externalInvokeToXml(invoke), std::move(result));
}

void TShockwaveFlashEx::tCallFrame(const QString&, int, CallResult result) {
    if (result)
        QTimer::singleShot(0, this, [result] { result(false, QString()); });
}

void TShockwaveFlashEx::setVariable(const QString&, const QString&, CallResult result) {
    if (result)
        QTimer::singleShot(0, this, [result] { result(false, QString()); });
}

// ---- Mouse layer ------------------------------------------------------------

bool TShockwaveFlashEx::passesToMovie(int eventType, Qt::MouseButton button, bool lockMouseClick,
                                      bool menu) {
    // True lets the event go on to the movie, false keeps it in the control. With the click lock
    // on, a left press is held back but a middle press passes; a right press depends on menu
    // alone. Moves pass whatever the settings.
    switch (eventType) {
    case QEvent::MouseButtonPress:
        if (button == Qt::RightButton)
            return menu;
        return !(button == Qt::LeftButton && lockMouseClick);
    case QEvent::MouseButtonRelease:
        if (button == Qt::LeftButton || button == Qt::RightButton)
            return !lockMouseClick;
        return true;
    case QEvent::MouseButtonDblClick:
        return !(button == Qt::LeftButton && lockMouseClick);
    default:
        return true;
    }
}

// The view hands its input to an inner widget set as its focus proxy, so filtering the view alone
// would miss the mouse. The engine can replace that widget, so the filter is moved from the old
// one to the new. Calling this again with an unchanged proxy does nothing.
void TShockwaveFlashEx::watchFocusProxy() {
    if (!m_view)
        return;
    QWidget* proxy = m_view->focusProxy();
    if (proxy == m_focusProxy)
        return;
    if (m_focusProxy)
        m_focusProxy->removeEventFilter(this);
    m_focusProxy = proxy;
    if (proxy)
        proxy->installEventFilter(this);
}

bool TShockwaveFlashEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        // A child event arrives while the view is still changing its children, before the new
        // proxy has been set. Looking it up from the event loop finds the finished state.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
            QTimer::singleShot(0, this, &TShockwaveFlashEx::watchFocusProxy);
        return false;
    }
    if (watched == m_focusProxy)
        return handleMouse(watched, event);
    return QWidget::eventFilter(watched, event);
}

bool TShockwaveFlashEx::handleMouse(QObject* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(target);
    // Positions arrive relative to the inner widget and are mapped to this control, so the signals
    // carry the control's own coordinates.
    const QPoint pos =
        widget ? widget->mapTo(this, mouse->position().toPoint()) : mouse->position().toPoint();
    const Qt::MouseButton button = mouse->button();
    const Qt::KeyboardModifiers modifiers = mouse->modifiers();
    // Decided before any signal is sent, because a slot may delete the control or change its
    // settings. The return at the end then uses only this local value.
    const bool passes = passesToMovie(type, button, m_lockMouseClick, m_menu);
    QPointer<TShockwaveFlashEx> self(this);
    if (type == QEvent::MouseMove) {
        emit mouseMove(modifiers, pos);
    } else if (type == QEvent::MouseButtonPress &&
               (button == Qt::LeftButton || button == Qt::RightButton)) {
        m_pressed = true;
        emit mouseDown(button, modifiers, pos);
    } else if (type == QEvent::MouseButtonRelease && button == Qt::LeftButton) {
        // The flag is cleared before mouseUp, so a slot that opens a dialog does not leave the
        // button marked as pressed. clicked follows only if a press was seen first and the control
        // survived mouseUp.
        const bool wasPressed = m_pressed;
        m_pressed = false;
        emit mouseUp(button, modifiers, pos);
        if (self && wasPressed)
            emit clicked();
    } else if (type == QEvent::MouseButtonRelease && button == Qt::RightButton) {
        // The menu opens on release, and only after a press on this control. popup() returns at
        // once, so the event filter is not held up while the menu is open.
        if (m_popupMenu && m_pressed) {
            m_pressed = false;
            m_popupMenu->popup(mouse->globalPosition().toPoint());
        }
    }
    return !passes;
}

// ---- Start-up check ---------------------------------------------------------

TPlayerEngineCheck::TPlayerEngineCheck(QObject* parent) : QObject(parent) {}

TPlayerEngineCheck::~TPlayerEngineCheck() = default;

// Runs once for each object; later calls are ignored. A hidden control loads an empty movie, which
// exercises the page, channel and player together. The result is finished(), caused by whichever
// comes first: loaded, failed or timed out.
void TPlayerEngineCheck::start(int timeoutMs) {
    if (m_started)
        return;
    m_started = true;
    QString why;
    if (!TShockwaveFlashEx::playerUsable(&why)) {
        // Reported from the event loop, as every other outcome.
        QTimer::singleShot(0, this, [this, why] { finish(false, why); });
        return;
    }
    m_probe = std::make_unique<TShockwaveFlashEx>();
    // The connections and the timer are set up before the load, because a refused movie reports
    // its failure during the load call itself, and finish() must then find a timer to stop.
    connect(m_probe.get(), &TShockwaveFlashEx::movieLoaded, this, [this] { finish(true, {}); });
    connect(m_probe.get(), &TShockwaveFlashEx::movieFailed, this,
            [this](const QString& error) { finish(false, error); });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
            [this] { finish(false, QStringLiteral("The SWF player did not start in time.")); });
    m_timer->start(timeoutMs);
    m_probe->loadMovieFromBytes(emptyMovie(8, 8));
}

void TPlayerEngineCheck::finish(bool usable, const QString& why) {
    // Only the first outcome counts. The probe stays alive until the event loop deletes it and
    // could still send a signal, and the other outcome may already be on its way.
    if (m_done)
        return;
    m_done = true;
    m_usable = usable;
    if (m_timer)
        m_timer->stop();
    if (!usable)
        m_text =
            flashPlayerMissingText() + "\n\n" +
            (why.isEmpty() ? std::string("The movie could not be played.") : why.toStdString());
    // The probe may be inside one of its own signals: it goes later.
    if (m_probe)
        m_probe.release()->deleteLater();
    // Sent last, when the result and its text are in place and the probe has been given up, so a
    // slot can read them or delete this object.
    emit finished(usable);
}

} // namespace sc

#include "flash_player.moc"
