// SPDX-License-Identifier: GPL-3.0-or-later
#include "ruffle_check.h"

#include "test_support.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace fs = std::filesystem;

namespace sc::test {

namespace {

// Runs movies in the Ruffle player through an external harness process and turns its answers into
// results a test can check. ruffleSetup() finds the programs once; playInRuffle() packs the movies
// into one JSON job, sends it through the shared harness and makes one RuffleResult per movie from
// the answer. The step functions build the JSON objects for a movie's steps, and RuffleResult
// reads their answers by index. Only the order ties an answer to its job, so a job must be
// answered, or the harness stopped, before the next is sent.
fs::path fromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

fs::path findProgram(const QString& name) {
    return fs::path(QStandardPaths::findExecutable(name).toStdString());
}

RuffleSetup lookUp() {
    RuffleSetup s;
    s.node = findProgram("node");
    s.chromium = fromEnv("SC_CHROMIUM");
    // A path set in the environment is kept even when nothing exists there; the check below then
    // reports Chromium as missing instead of falling back to an installed one.
    if (s.chromium.empty())
        s.chromium = fs::exists("/usr/bin/chromium") ? fs::path("/usr/bin/chromium")
                                                     : findProgram("chromium");
    s.ruffleDir = fromEnv("SC_RUFFLE_DIR");
    if (s.ruffleDir.empty())
        s.ruffleDir = SC_TEST_RUFFLE_DIR;
    s.harness = dataDir().parent_path() / "tools" / "ruffle_harness.mjs";
    // Only a missing player skips; the harness and node are part of every
    // set-up, so their absence fails the test instead.
    if (s.chromium.empty() || !fs::exists(s.chromium))
        s.missing = "chromium is not installed";
    else if (!fs::exists(s.ruffleDir / "ruffle.js"))
        s.missing = "the Ruffle package is missing (" + s.ruffleDir.string() + ")";
    return s;
}

// The harness in its serving mode: one job per line in, one answer per line
// out. Started on first use and ended with the test process.
class SharedHarness {
public:
    ~SharedHarness() { stop(); }

    // The answer to a job; an empty object, with `error`, when the harness
    // could not answer within the time.
    QJsonObject run(const QJsonObject& job, int timeoutMs, std::string& error) {
        // stop() clears the process, so the job after a timeout starts a fresh harness.
        if (!m_process && !start(error))
            return {};
        // Compact JSON contains no line breaks, so the newline added here is the only one and ends
        // the job.
        m_process->write(QJsonDocument(job).toJson(QJsonDocument::Compact) + "\n");
        m_process->waitForBytesWritten(5000);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // A full line is looked for before the process state, so an answer that was already
        // received still counts when the harness has just ended.
        while (!m_process->canReadLine()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (m_process->state() != QProcess::Running || left.count() <= 0) {
                error =
                    m_process->state() != QProcess::Running
                        ? "the harness ended"
                        : "the harness did not answer within " + std::to_string(timeoutMs) + " ms";
                // Read before stop(), which destroys the process and its buffered output.
                error += "\n" + m_process->readAllStandardError().toStdString();
                // After a timeout the answer could still arrive and be taken for the next job's,
                // so the harness is not kept.
                stop();
                return {};
            }
            // Waits in slices of at most a second, so that the state and the deadline are checked
            // again. The time left is above zero here; a negative one would mean waiting without
            // limit.
            m_process->waitForReadyRead(int(std::min<long long>(left.count(), 1000)));
        }
        const QByteArray line = m_process->readLine();
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        if (!doc.isObject()) {
            error = "the harness answered no JSON: " + parseError.errorString().toStdString() +
                    "\n" + line.left(2000).toStdString();
            return {};
        }
        return doc.object();
    }

private:
    bool start(std::string& error) {
        const RuffleSetup& s = ruffleSetup();
        if (s.node.empty()) {
            error = "node is not installed";
            return false;
        }
        if (!fs::exists(s.harness)) {
            error = "the harness is missing: " + s.harness.string();
            return false;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(QString::fromStdString(s.node.string()));
        m_process->setArguments(
            {"--experimental-websocket", QString::fromStdString(s.harness.string()), "--serve"});
        m_process->start();
        if (!m_process->waitForStarted(10000)) {
            error = "cannot start " + s.node.string();
            m_process.reset();
            return false;
        }
        return true;
    }

    // Gives the harness three chances to end, each harsher than the last: up to 10 s after end of
    // input, 5 s after terminate and 5 s after kill. Does nothing when no process is held.
    void stop() {
        if (!m_process)
            return;
        // End of input ends the harness, which closes Chromium.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(10000)) {
            m_process->terminate(); // the harness closes Chromium on SIGTERM
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }

    std::unique_ptr<QProcess> m_process;
};

SharedHarness& sharedHarness() {
    static SharedHarness harness;
    return harness;
}

QJsonArray pointsArray(const std::vector<std::pair<int, int>>& points) {
    QJsonArray out;
    for (const auto& [x, y] : points)
        out.append(QJsonArray{x, y});
    return out;
}

QString pathText(const fs::path& p) {
    return QString::fromStdString(p.string());
}

} // namespace

const RuffleSetup& ruffleSetup() {
    static const RuffleSetup setup = lookUp();
    return setup;
}

// In this and the following step functions one key names the kind of step and holds its main
// argument: the callback go with the argument 1 gives call = go and args = [1].
QJsonObject callStep(const QString& callback, const QJsonArray& args) {
    return {{"call", callback}, {"args", args}};
}

QJsonObject waitCallStep(const QString& callback, const QJsonValue& until, int timeoutMs,
                         const QJsonArray& args) {
    return {{"waitCall", callback}, {"args", args}, {"until", until}, {"timeoutMs", timeoutMs}};
}

QJsonObject waitFSCommandStep(const QString& command, int timeoutMs) {
    return {{"waitFSCommand", command}, {"timeoutMs", timeoutMs}};
}

QJsonObject waitStep(int ms) {
    return {{"wait", ms}};
}

QJsonObject clickStep(int x, int y) {
    return {{"click", QJsonArray{x, y}}};
}

QJsonObject typeStep(const QString& text) {
    return {{"type", text}};
}

QJsonObject keyStep(const QString& key) {
    return {{"key", key}};
}

QJsonObject waitFramesStep(int frames) {
    return {{"waitFrames", frames}};
}

QJsonObject pixelsStep(const std::vector<std::pair<int, int>>& points) {
    return {{"pixels", pointsArray(points)}};
}

QJsonObject screenshotStep(const fs::path& png) {
    return {{"screenshot", pathText(png)}};
}

QStringList RuffleResult::errors() const {
    QStringList out;
    for (const QJsonValue& e : m_json.value("errors").toArray())
        out << e.toString();
    return out;
}

QJsonObject RuffleResult::step(int index) const {
    // at() gives an undefined value for an index out of range, and toObject() turns that into an
    // empty object.
    return m_json.value("steps").toArray().at(index).toObject();
}

std::vector<uint32_t> RuffleResult::pixels(int index) const {
    std::vector<uint32_t> out;
    for (const QJsonValue& p : step(index).value("pixels").toArray()) {
        const QJsonArray c = p.toArray();
        // A colour arrives as red, green, blue, alpha; alpha moves to the top byte, so [255, 128,
        // 0, 255] becomes 0xFFFF8000. An entry without four values still adds a 0, which keeps the
        // results in step with the entries of the answer.
        out.push_back(c.size() == 4 ? uint32_t(c[3].toInt()) << 24 | uint32_t(c[0].toInt()) << 16 |
                                          uint32_t(c[1].toInt()) << 8 | uint32_t(c[2].toInt())
                                    : 0u);
    }
    return out;
}

std::string RuffleResult::describe() const {
    std::string s = "movie " + m_json.value("swf").toString().toStdString() + "\n";
    if (!runError().isEmpty())
        s += "  not run: " + runError().toStdString() + "\n";
    for (const char* list : {"errors", "warnings"})
        for (const QJsonValue& e : m_json.value(list).toArray())
            s += std::string("  ") + list + ": " + e.toString().toStdString() + "\n";
    for (const QJsonValue& c : m_json.value("console").toArray())
        s += "  console." + c["type"].toString().toStdString() + ": " +
             c["text"].toString().toStdString() + "\n";
    s += "  steps: " +
         QJsonDocument(m_json.value("steps").toArray())
             .toJson(QJsonDocument::Compact)
             .toStdString() +
         "\n";
    return s;
}

std::vector<RuffleResult> playInRuffle(const std::vector<RuffleMovie>& movies) {
    const RuffleSetup& s = ruffleSetup();
    QJsonArray list;
    // Half a minute for the job plus half a minute for each movie: three movies get 120000 ms.
    int timeoutMs = 30000;
    for (const RuffleMovie& m : movies) {
        // The options go in first, so a swf, steps or externals key among them is overwritten by
        // the movie's own field.
        QJsonObject movie = m.options;
        movie["swf"] = pathText(fs::absolute(m.swf));
        movie["steps"] = m.steps;
        movie["externals"] = m.externals;
        list.append(movie);
        timeoutMs += 30000;
    }
    const QJsonObject job{
        {"ruffle", pathText(s.ruffleDir)}, {"chromium", pathText(s.chromium)}, {"movies", list}};
    std::string error;
    const QJsonObject answer = sharedHarness().run(job, timeoutMs, error);
    if (answer.isEmpty()) {
        ADD_FAILURE() << "Ruffle harness: " << error;
        return {};
    }
    // This error concerns the whole job; a movie's own error stays in its result and is read with
    // runError().
    if (!answer.value("error").toString().isEmpty()) {
        ADD_FAILURE() << "Ruffle harness: " << answer.value("error").toString().toStdString();
        return {};
    }
    std::vector<RuffleResult> out;
    for (const QJsonValue& m : answer.value("movies").toArray())
        out.emplace_back(m.toObject());
    // Results are matched to movies by position, so a list of another length can't be used in
    // part.
    if (out.size() != movies.size()) {
        ADD_FAILURE() << "Ruffle harness answered " << out.size() << " movies of " << movies.size();
        return {};
    }
    return out;
}

RuffleResult playInRuffle(const RuffleMovie& movie) {
    std::vector<RuffleResult> r = playInRuffle(std::vector<RuffleMovie>{movie});
    // A default result has loaded() false, so expectPlaysWithoutErrors() fails on it too.
    return r.empty() ? RuffleResult() : r.front();
}

bool expectPlaysWithoutErrors(const RuffleResult& result) {
    // Warnings do not count as errors here, though describe() lists them.
    const bool ok = result.loaded() && result.runError().isEmpty() && result.errors().isEmpty();
    if (!ok)
        ADD_FAILURE() << "the player did not play the movie cleanly:\n" << result.describe();
    return ok;
}

} // namespace sc::test
