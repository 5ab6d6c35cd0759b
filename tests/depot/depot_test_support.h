// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the build put the data folder and the probe movies, and a runner for
// the generator program.

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace sc::test {

inline std::filesystem::path builtDepot() {
    return SC_TEST_DEPOT_DIR;
}

inline std::filesystem::path probeDir() {
    return SC_TEST_PROBE_DIR;
}

// The movie runtime built with its test hooks.
inline std::filesystem::path runtimeTestDir() {
    return SC_TEST_RUNTIME_DIR;
}

// Every movie below a folder (.swf files and the object transitions, .kvb),
// sorted.
inline std::vector<std::filesystem::path> moviesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() &&
            (it->path().extension() == ".swf" || it->path().extension() == ".kvb"))
            out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

struct GeneratorRun {
    int exitCode = -1;
    std::string output;
};

inline GeneratorRun runGenerator(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(SC_TEST_DEPOT_GEN, args);
    GeneratorRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        r.output = "sc_depot_gen did not run";
        return r;
    }
    r.output = p.readAll().toStdString();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

inline QString qpath(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

} // namespace sc::test
