// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every movie a test of the SWF library writes goes through an independent
// parser (tests/tools/swfcheck.py on Debian's yaswfp), so a layout that only
// our own code believes in cannot pass.

#include "test_support.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sc::test {

// "96 05 00" -> bytes; spaces are ignored.
inline std::vector<uint8_t> hexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Bytes -> "96 05 00", for failure messages.
inline std::string hexDump(const std::vector<uint8_t>& bytes, size_t limit = 256) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        if (i)
            s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    if (bytes.size() > limit)
        s += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

inline std::filesystem::path swfCheckScript() {
    return dataDir().parent_path() / "tools" / "swfcheck.py";
}

// Result of one run of the outside parser: accepted, and what it printed.
struct SwfCheckResult {
    bool accepted = false;
    std::string output;
};

inline SwfCheckResult runOutsideParser(const std::filesystem::path& swf,
                                       const std::vector<int>& allowedCodes = {}) {
    QStringList args{QString::fromStdString(swfCheckScript().string())};
    for (int code : allowedCodes)
        args << "--allow" << QString::number(code);
    args << QString::fromStdString(swf.string());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's python: the packages it sees are the ones setup installs.
    p.start("/usr/bin/python3", args);
    SwfCheckResult r;
    if (!p.waitForStarted(10000)) {
        r.output = "cannot start /usr/bin/python3";
        return r;
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        r.output = "swfcheck.py did not finish within 60 s\n";
    }
    r.output += p.readAll().toStdString();
    r.accepted = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

// Keeps a copy of the movie as an artifact (named after the running test) and
// fails the test, with the parser's output, unless the parser accepts it.
inline bool expectOutsideParserAccepts(const std::filesystem::path& swf,
                                       const std::vector<int>& allowedCodes = {}) {
    std::string name = swf.filename().string();
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name() + "." + name;
    keepArtifact(swf, name);
    SwfCheckResult r = runOutsideParser(swf, allowedCodes);
    if (!r.accepted)
        ADD_FAILURE() << "outside SWF parser rejected " << swf << ":\n" << r.output;
    return r.accepted;
}

// The same for a movie held in memory.
inline bool expectOutsideParserAccepts(const std::vector<uint8_t>& bytes, const std::string& name,
                                       const std::vector<int>& allowedCodes = {}) {
    TempDir dir;
    std::filesystem::path file = dir / name;
    writeFile(file, bytes);
    return expectOutsideParserAccepts(file, allowedCodes);
}

} // namespace sc::test
