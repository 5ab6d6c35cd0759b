// SPDX-License-Identifier: GPL-3.0-or-later
// Ends a test binary as soon as Google Test has reported, without running
// static destructors: the web engine behind the player does not survive the
// order in which they tear Qt down, and a crash there would fail a binary
// whose tests all passed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace sc::test {

class FastExitListener : public testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

// Registered once per binary, before main runs the tests.
inline const bool kFastExitRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FastExitListener);
    return true;
}();

} // namespace sc::test
