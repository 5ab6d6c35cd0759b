// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The context a test hands to the projects, recorders and builders it makes:
// the process's settings and folders, which the tests prepare themselves.

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/program_settings.h"

namespace sc::test {

inline const TKContext& testContext() {
    static const TKContext context(programSettings(), ucommon());
    return context;
}

} // namespace sc::test
