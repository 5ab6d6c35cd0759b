// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The context a benchmark hands to the projects it makes: the process's
// settings and folders.

#include "common/common_unit.h"
#include "common/program_context.h"
#include "common/program_settings.h"

#include <string>

inline const sc::TKContext& benchContext() {
    static const sc::TKContext context(sc::programSettings(), sc::ucommon());
    return context;
}

#ifdef SC_BENCH_DEPOT_DIR
// Points the process's folders at the built data folder.
inline void useBenchDepot() {
    sc::UCommon& c = sc::ucommon();
    c.depotFolder = std::string(SC_BENCH_DEPOT_DIR) + "/";
    for (const sc::DepotSubFolder& sub : sc::kDepotSubFolders)
        c.*sub.folder = c.depotFolder + sub.relative;
}
#endif
