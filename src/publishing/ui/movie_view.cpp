// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/movie_view.h"

#include "common/ui/message_box.h"
#include "publishing/export_summary.h"
#include "publishing/local_web_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Shows a finished export to the user, either by opening its main file or by pointing a file
// manager at it. The two entry points at the end take an export summary and reach the browser,
// player and file manager through the members of the shared viewServices() instance, so those have
// to be filled before either entry point runs. The desktop functions in the middle have signatures
// that fit these members. Failures travel outward as false plus a text in the caller's optional
// string, and the entry points wrap the inner reason in a sentence of their own.
bool say(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

QString qs(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The error_code overload does not throw, so a path that cannot be examined counts as missing,
// just as an empty one does.
bool pathExists(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

// Keeps the leading dot: "Movie.SWF" gives ".swf", and a name without an extension gives an empty
// string. The cast to unsigned char matters because tolower is undefined for negative char values,
// which bytes of non-ASCII names can be.
std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The first command of $BROWSER (a list separated by ":") whose program
// exists, split into words; empty when none does.
QStringList browserCommand() {
    const QString list = QProcessEnvironment::systemEnvironment().value(QStringLiteral("BROWSER"));
    // With "nosuch:firefox --new-window %s", where only firefox is installed, the first entry is
    // passed over and the result is the three words "firefox", "--new-window" and "%s".
    for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        QStringList words = QProcess::splitCommand(entry);
        if (!words.isEmpty() && !QStandardPaths::findExecutable(words.front()).isEmpty())
            return words;
    }
    return {};
}

} // namespace

TKViewServices& viewServices() {
    // Created on the first call and kept until the process ends. Callers get a reference, so a
    // member assigned through it is seen by later calls.
    static TKViewServices services;
    return services;
}

bool desktopBrowserAvailable() {
    if (!browserCommand().isEmpty())
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/http")});
    // Blocks the caller for up to five seconds. A program that could not be started also ends the
    // wait with false, so a missing xdg-mime counts as no browser.
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return false;
    // The query can succeed and still print nothing when no handler is registered, so the exit
    // code alone does not answer the question.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool openInDesktopBrowser(const QUrl& url, QString* why) {
    // The encoded form has no spaces or non-ASCII characters, so the address reads the same
    // whatever the browser's locale.
    const QString address = url.toString(QUrl::FullyEncoded);
    QStringList command = browserCommand();
    if (!command.isEmpty()) {
        // "%s" stands for the address; without one it comes last.
        bool placed = false;
        // The address goes in after the command was split, so it stays within one argument
        // whatever it contains. "firefox --new-window %s" passes two arguments, the second being
        // the address; plain "firefox" gets it appended as its single argument.
        for (QString& word : command)
            if (word.contains(QLatin1String("%s"))) {
                word.replace(QLatin1String("%s"), address);
                placed = true;
            }
        if (!placed)
            command.append(address);
        const QString program = command.takeFirst();
        // The result tells only whether the program was started; what the browser does afterwards
        // is not seen here.
        if (!QProcess::startDetached(program, command))
            return say(why, QStringLiteral("%1 cannot be started.").arg(program));
        return true;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return say(why, QStringLiteral("No web browser is set (xdg-open is missing)."));
    // xdg-open hands the address over and ends; a failure shows then.
    auto* process = new QProcess(QCoreApplication::instance());
    // Error output is merged into standard output so that the single readAll() in the handler
    // below picks up both for the message.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Connected before the start so that a quick exit is not missed. The process belongs to the
    // application object and outlives this call; the handler deletes it once xdg-open has ended,
    // whether or not it succeeded.
    QObject::connect(
        process, &QProcess::finished, process, [process](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || code != 0) {
                const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
                TMessageBoxEx::show(QStringLiteral("The web browser cannot be started: xdg-open "
                                                   "ended with code %1.%2")
                                        .arg(code)
                                        .arg(output.isEmpty() ? QString() : "\r\n" + output),
                                    kMbOk, kMbIconError);
            }
            process->deleteLater();
        });
    process->start(QStringLiteral("xdg-open"), {address});
    // A process that never starts emits no finished signal, so the handler above would not delete
    // it and this branch has to.
    if (!process->waitForStarted(5000)) {
        const QString error = process->errorString();
        process->deleteLater();
        return say(why, QStringLiteral("xdg-open cannot be started: %1").arg(error));
    }
    return true;
}

bool showInDesktopFileManager(const fs::path& fileOrFolder, QString* why) {
    const QString url = QUrl::fromLocalFile(qs(fileOrFolder)).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url} << QString();
    // Waits at most three seconds for the answer. An error reply, for instance when no file
    // manager offers this interface, leads on to the plain folder view below.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return true;
    std::error_code ec;
    // A file is replaced by its parent, so "/out/movie.html" opens "/out"; a folder is opened
    // itself. If the path cannot be examined, is_directory gives false and the parent is taken.
    const fs::path folder =
        fs::is_directory(fileOrFolder, ec) ? fileOrFolder : fileOrFolder.parent_path();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(qs(folder))))
        return true;
    return say(why, QStringLiteral("No file manager can show it (%1).")
                        .arg(answer.errorMessage().isEmpty() ? QStringLiteral("none is set")
                                                             : answer.errorMessage()));
}

// Picks the way to show the export from the main file's extension, in lower case. Once a branch is
// chosen its failure is final: a page whose browser fails to start does not fall back to the
// player.
bool viewExport(const TKExportSummary& summary, QString* why) {
    const TKViewServices& services = viewServices();
    if (!pathExists(summary.mainFile))
        return say(why, QStringLiteral("The file %1 does not exist.").arg(qs(summary.mainFile)));
    const std::string ext = lowerExtension(summary.mainFile);
    const bool page = ext == ".html" || ext == ".htm";
    // An empty browserAvailable counts as no browser, so the page falls through to the player
    // branch instead of failing here.
    if (page && services.browserAvailable && services.browserAvailable()) {
        if (!services.webServer || !services.openInBrowser)
            return say(why, QStringLiteral("The program has no web server for its pages."));
        // The server is given the output folder and the bare file name, so the main file is taken
        // to lie directly in that folder.
        const Result<QUrl> url =
            services.webServer->urlOf(summary.outputFolder, summary.mainFile.filename());
        if (!url)
            return say(why, QStringLiteral("The page cannot be served to the web browser: %1")
                                .arg(QString::fromStdString(url.message())));
        QString reason;
        if (!services.openInBrowser(*url, &reason))
            return say(why, QStringLiteral("The web browser cannot be started: %1").arg(reason));
        return true;
    }
    if (page || ext == ".swf") {
        // A .swf main file is played itself; a page reaches this point only without a browser and
        // then needs the summary's separate movie file. "course.html" with the movie file
        // "course.swf" plays the latter.
        const fs::path movie = ext == ".swf" ? summary.mainFile : summary.movieFile;
        if (!pathExists(movie))
            return say(why, QStringLiteral("No web browser is set, and the export holds no movie "
                                           "to play in the program."));
        if (!services.openInPlayer)
            return say(why, QStringLiteral("The program has no player for the movie."));
        QString reason;
        if (!services.openInPlayer(movie, &reason))
            return say(why,
                       QStringLiteral("The movie %1 cannot be played: %2").arg(qs(movie), reason));
        return true;
    }
    // Other types, such as .mp4, go to whatever program the desktop has assigned to them.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(qs(summary.mainFile))))
        return say(why,
                   QStringLiteral("No program of the desktop opens %1.").arg(qs(summary.mainFile)));
    return true;
}

// Prefers the main file, since a file manager can select it within its folder, and falls back to
// the bare output folder when that file is missing. With neither present no service is called.
bool openExportFolder(const TKExportSummary& summary, QString* why) {
    fs::path target;
    if (pathExists(summary.mainFile))
        target = summary.mainFile;
    else if (pathExists(summary.outputFolder))
        target = summary.outputFolder;
    else
        return say(why, QStringLiteral("Location does not exist"));
    const TKViewServices& services = viewServices();
    if (!services.showInFileManager)
        return say(why,
                   QStringLiteral("The program has no file manager to show %1.").arg(qs(target)));
    QString reason;
    if (!services.showInFileManager(target, &reason))
        return say(why,
                   QStringLiteral("The folder of %1 cannot be shown: %2").arg(qs(target), reason));
    return true;
}

} // namespace sc
