// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/colour_utils.h"
#include "flash/ui/movie_bytes.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QIODevice;
class QLabel;
class QTimer;
class QWebEngineView;

namespace sc {

class PlayerBridge;
class PlayerPage;

// How the movie fills the control.
enum class PlayerScaleMode { ShowAll, NoBorder, ExactFit, NoScale };

// What a control offers beyond playing; fixed when it is made.
struct PlayerOptions {
    // The page taps the movie's sound so that startSoundCapture() can
    // record it.
    bool soundTap = false;
};

// A block of the movie's sound: 16-bit interleaved PCM that started
// `atFrame` sample frames after the movie started (negative: before).
struct PlayerSoundBlock {
    int64_t atFrame = 0;
    int sampleRate = 0;
    int channels = 0;
    QByteArray pcm;
};

// The SWF player control of the program's windows: the Ruffle player in a
// web view, fed from memory through a private URL scheme. It adds a mouse
// layer (its own events, LockMouseClick, the program's own context menu)
// and the movie's FSCommand and ExternalInterface traffic as signals.
//
// Calls into the movie are asynchronous: they answer through a callback
// once the page ran them. When the player cannot run (its files are
// missing, the URL scheme was not registered, the engine failed) the
// control shows a placeholder, playerAvailable() is false and every load
// reports movieFailed; nothing else changes for the caller.
class TShockwaveFlashEx : public QWidget {
    Q_OBJECT

public:
    // Must run before the QApplication is created: registers the URL scheme
    // and the engine's start-up options. As root the engine cannot use its
    // sandbox and is started without it.
    static void prepareApplication();
    // The folder of the player's files; by default the data folder's
    // "Flash/ruffle/". Set before the first control is created.
    static void setPlayerFolder(const QString& folder);
    static QString playerFolder();
    // Whether controls can run the player; the reason when not.
    static bool playerUsable(QString* why = nullptr);

    explicit TShockwaveFlashEx(QWidget* parent = nullptr, PlayerOptions options = {});
    ~TShockwaveFlashEx() override;

    bool playerAvailable() const { return m_available; }
    // Why the player does not run, or the last load failure.
    QString playerError() const { return m_error; }

    // ---- Movies -------------------------------------------------------------

    // Plays a SWF held in a stream, read from its start whatever its
    // position; a zlib-compressed movie is inflated first. False (and
    // movieFailed) for data that is not a movie or cannot be read.
    bool loadMovieFromStream(QIODevice& stream);
    bool loadMovieFromBytes(const QByteArray& swf);
    bool loadMovieFromFile(const QString& fileName);
    // The file last loaded by name; setting it loads and starts the file.
    QString movie() const { return m_movieFile; }
    void setMovie(const QString& fileName);
    // Stops and removes the movie.
    void unloadMovie();

    // The header of the movie loaded (frame count, size).
    const PreparedMovie& movieInfo() const { return m_movieInfo; }
    int totalFrames() const { return m_movieInfo.frameCount; }
    // Loaded and not stopped, as far as this control has asked it.
    bool isPlaying() const { return m_playing; }
    bool isLoaded() const { return m_loaded; }

    void play();
    void stop();

    // ---- Options (taken at the next load) -----------------------------------

    TColor backgroundColor() const { return m_backgroundColor; }
    // clNone: the movie's own background.
    void setBackgroundColor(TColor colour);
    PlayerScaleMode scaleMode() const { return m_scaleMode; }
    void setScaleMode(PlayerScaleMode mode);
    // Whether the movie may talk to the host (ExternalInterface, FSCommand).
    // A movie that may not runs without any outside access at all.
    bool scriptAccess() const { return m_scriptAccess; }
    void setScriptAccess(bool allowed);

    // ---- Calls between host and movie ---------------------------------------

    using CallResult = std::function<void(bool ok, const QString& replyXml)>;
    using ValueResult = std::function<void(bool ok, const QJsonValue& value)>;

    // An ExternalInterface request in XML (an <invoke> element); the reply is
    // the returned value in XML, e.g. "<string>12</string>". ok is false when
    // the request is malformed, no movie runs or the movie has no such
    // function.
    void callFunction(const QString& request, CallResult result = {});
    // The same with the name and arguments as values.
    void callMovie(const QString& name, const QJsonArray& arguments, ValueResult result = {});
    // Waits for the answer while events are processed; for probes and
    // scripted use, not for the normal flow of a window.
    bool callFunctionAndWait(const QString& request, QString& reply, int timeoutMs = 5000);

    // Lets the movie call `name` through ExternalInterface.call. Each call
    // raises flashCall with the request in XML; a handler may answer with
    // setReturnValue before it returns. False for a name that is not a plain
    // identifier.
    bool addExternalFunction(const QString& name);
    void setReturnValue(const QString& valueXml);

    // Frame control goes through the movie's own navigation function
    // ("scgotoframe"); the player offers no other way in.
    void gotoFrame(int frame, CallResult result = {});
    // Level and variable scripting of the old players; the player has no
    // such access, so these answer false.
    void tCallFrame(const QString& target, int frame, CallResult result = {});
    void setVariable(const QString& name, const QString& value, CallResult result = {});

    // ---- Movie clock and sound ----------------------------------------------

    // Milliseconds between the movie's start and its last FSCommand, in the
    // page's own clock, so that the time does not depend on how late the
    // command reached the host; -1 when unknown.
    double lastCommandMovieTime() const { return m_lastCommandMovieMs; }

    // With the sound tap: keeps what the movie plays from now on, placed
    // against the movie's start, and hands it out through soundCaptured in
    // portions. False when the control has no tap or no movie started.
    bool startSoundCapture();
    // Ends the capture; `done` runs once the last blocks were handed out (at
    // once when no capture runs).
    void stopSoundCapture(const std::function<void()>& done);

    // ---- Mouse layer --------------------------------------------------------

    bool lockMouseClick() const { return m_lockMouseClick; }
    // When set the movie receives no button presses, releases or left double
    // clicks; the mouse signals still come.
    void setLockMouseClick(bool value) { m_lockMouseClick = value; }
    // The player's own context menu: when off, right presses never reach it.
    bool menu() const { return m_menu; }
    void setMenu(bool value) { m_menu = value; }
    // Shown on a right release that followed a right press on the control.
    QMenu* popupMenu() const { return m_popupMenu; }
    void setPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    // Whether a mouse event goes on to the movie.
    static bool passesToMovie(int eventType, Qt::MouseButton button, bool lockMouseClick,
                              bool menu);

    // The web view (null while the placeholder shows).
    QWebEngineView* view() const { return m_view; }

signals:
    void movieLoaded();
    void movieFailed(const QString& error);
    void fsCommand(const QString& command, const QString& args);
    // The movie called an exposed function; request is an <invoke> element.
    void flashCall(const QString& request);
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void mouseMove(Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void clicked();
    // Blocks of the captured sound, oldest first; `dropped` blocks were lost
    // because the page held too many.
    void soundCaptured(const QList<sc::PlayerSoundBlock>& blocks, int dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PlayerBridge;
    friend class PlayerSchemeHandler;

    void showPlaceholder(const QString& why);
    void fail(const QString& error);
    void startMovie();
    void runInPage(const QString& script, const std::function<void(const QVariant&)>& done = {});
    void watchFocusProxy();
    bool handleMouse(QObject* target, QEvent* event);
    QString configJson() const;
    // From the page.
    void onPageReady();
    void onMovieLoaded(const QString& metadata);
    void onFsCommand(const QString& command, const QString& args, double movieMs);
    void takeSound(const QString& script, const std::function<void()>& done);
    void onMovieFailed(const QString& error);
    void onScriptError(const QString& error);
    // From the URL scheme: a synchronous call of an exposed function.
    QByteArray answerFlashCall(const QByteArray& json);

    int m_id = 0;
    bool m_available = false;
    bool m_pageReady = false;
    bool m_loaded = false;
    bool m_playing = false;
    QString m_error;
    QWebEngineView* m_view = nullptr;
    PlayerPage* m_page = nullptr;
    PlayerBridge* m_bridge = nullptr;
    QLabel* m_placeholder = nullptr;
    QPointer<QWidget> m_focusProxy;

    QString m_movieFile;
    PreparedMovie m_movieInfo;
    int m_movieSerial = 0;
    bool m_movieWaiting = false;
    QStringList m_exposed;
    QString m_returnValue;
    bool m_returnValueSet = false;

    TColor m_backgroundColor = clNone;
    PlayerScaleMode m_scaleMode = PlayerScaleMode::ShowAll;
    bool m_scriptAccess = true;
    bool m_lockMouseClick = false;
    bool m_menu = false;
    bool m_pressed = false;
    QPointer<QMenu> m_popupMenu;

    PlayerOptions m_options;
    double m_movieStartStamp = 0;
    double m_lastCommandMovieMs = -1;
    bool m_soundCapturing = false;
    QTimer* m_soundTimer = nullptr;
};

// The start-up check run beside the main window: the player's files are
// present and the engine plays a movie. finished() comes once, from the
// event loop; when the player cannot run its text is
// flashPlayerMissingText() with the reason. Needs the QApplication.
class TPlayerEngineCheck : public QObject {
    Q_OBJECT

public:
    explicit TPlayerEngineCheck(QObject* parent = nullptr);
    ~TPlayerEngineCheck() override;

    // Starts the probe; it gives up after timeoutMs.
    void start(int timeoutMs = 20000);
    bool done() const { return m_done; }
    bool usable() const { return m_usable; }
    const std::string& text() const { return m_text; }

signals:
    void finished(bool usable);

private:
    void finish(bool usable, const QString& why);

    std::unique_ptr<TShockwaveFlashEx> m_probe;
    QTimer* m_timer = nullptr;
    bool m_started = false;
    bool m_done = false;
    bool m_usable = false;
    std::string m_text;
};

} // namespace sc
