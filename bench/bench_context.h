// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The context a benchmark hands to the projects it makes: the process's
// settings and folders.

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/program_settings.h"

inline const sc::TKContext& benchContext() {
    static const sc::TKContext context(sc::programSettings(), sc::ucommon());
    return context;
}
