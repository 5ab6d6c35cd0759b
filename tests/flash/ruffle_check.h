// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plays movies in the Ruffle web player inside headless Chromium through
// tests/tools/ruffle_harness.mjs, so tests can check what a real player does
// with a movie: that it loads without errors, what its ExternalInterface
// callbacks answer, which FSCommands it sends, what it shows.
//
// One harness process (and one Chromium) serves every call of a test process.
// A test that needs the player starts with SC_SKIP_WITHOUT_RUFFLE(); it skips
// only when Chromium or the Ruffle package is missing.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sc::test {

// The programs and files the harness needs, looked up once per process:
// node from PATH; Chromium from $SC_CHROMIUM, else /usr/bin/chromium or PATH;
// the Ruffle package from $SC_RUFFLE_DIR, else the build tree's data folder.
struct RuffleSetup {
    std::filesystem::path node;
    std::filesystem::path chromium;
    std::filesystem::path ruffleDir;
    std::filesystem::path harness;
    // Empty when the player can run; else whether Chromium or Ruffle is missing.
    std::string missing;
};
const RuffleSetup& ruffleSetup();

#define SC_SKIP_WITHOUT_RUFFLE()                                                                   \
    do {                                                                                           \
        if (const std::string& missing_ = ::sc::test::ruffleSetup().missing; !missing_.empty())    \
            GTEST_SKIP() << missing_;                                                              \
    } while (0)

// One movie of a job, in the harness's terms (see ruffle_harness.mjs): the
// steps run in order after the movie loaded; externals are page functions the
// movie may call, each answering its value.
struct RuffleMovie {
    std::filesystem::path swf;
    QJsonArray steps;
    QJsonObject externals;
    // Further fields of the harness's movie object (timeoutMs, settleMs,
    // width, height, folder, pageScript, config).
    QJsonObject options;
};

// An "eval" step's script for an exported page whose movie element is
// "media": waits until the movie is past a frame (window.__after, 1 at
// first) and answers the frame, which becomes the next one to pass; -1
// after 20 s without.
inline constexpr const char* kPageMovieFrameScript =
    "new Promise((resolve) => { const t0 = Date.now(); const after = window.__after || 1;"
    " (function poll() { const p = document.getElementById('media');"
    " if (p && typeof p.scmoviecurrentframe === 'function') {"
    "  try { const f = p.scmoviecurrentframe();"
    "   if (f > after) { window.__after = f; resolve(f); return; } } catch (e) {} }"
    " if (Date.now() - t0 > 20000) { resolve(-1); return; }"
    " setTimeout(poll, 100); })(); })";

// Steps, for readability at the call site.
QJsonObject callStep(const QString& callback, const QJsonArray& args = {});
QJsonObject waitCallStep(const QString& callback, const QJsonValue& until, int timeoutMs = 5000,
                         const QJsonArray& args = {});
QJsonObject waitFSCommandStep(const QString& command, int timeoutMs = 5000);
QJsonObject waitStep(int ms);
QJsonObject waitFramesStep(int frames);
// Moves the mouse to the stage point and clicks the left button there.
QJsonObject clickStep(int x, int y);
// Types the characters on the keyboard.
QJsonObject typeStep(const QString& text);
// Presses and releases a key: "Enter" or "Tab".
QJsonObject keyStep(const QString& key);
QJsonObject pixelsStep(const std::vector<std::pair<int, int>>& points);
QJsonObject screenshotStep(const std::filesystem::path& png);

// What the player did with one movie.
class RuffleResult {
public:
    RuffleResult() = default;
    explicit RuffleResult(QJsonObject json) : m_json(std::move(json)) {}

    const QJsonObject& json() const { return m_json; }
    bool loaded() const { return m_json.value("loaded").toBool(); }
    // Why the movie could not be run at all (empty when it ran).
    QString runError() const { return m_json.value("error").toString(); }
    // Console errors, the player's error lines, uncaught exceptions, panics.
    QStringList errors() const;
    QJsonArray fscommands() const { return m_json.value("fscommands").toArray(); }
    QJsonArray externalCalls() const { return m_json.value("externalCalls").toArray(); }
    // The answer of step `index` (an empty object when there is none).
    QJsonObject step(int index) const;
    // Its "value" field: what a callback answered.
    QJsonValue value(int index) const { return step(index).value("value"); }
    // The colours of a pixels step, as 0xAARRGGBB (0 for a point outside).
    std::vector<uint32_t> pixels(int index) const;

    // Errors, warnings and the console, for failure messages.
    std::string describe() const;

private:
    QJsonObject m_json;
};

// Plays the movies in one job of the shared harness. When the harness itself
// fails the test fails and the results are empty; a movie that could not be
// run has its runError().
std::vector<RuffleResult> playInRuffle(const std::vector<RuffleMovie>& movies);
RuffleResult playInRuffle(const RuffleMovie& movie);

// Fails the test unless the movie loaded and the player reported no error.
bool expectPlaysWithoutErrors(const RuffleResult& result);

} // namespace sc::test
