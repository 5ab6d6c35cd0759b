// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

namespace sc::test {

// Passes for an ok Status or Result, and fails with its message otherwise:
// ASSERT_TRUE(isOk(saveThing(...))).
template <class Outcome>::testing::AssertionResult isOk(const Outcome& outcome) {
    if (outcome.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << outcome.message();
}

} // namespace sc::test
