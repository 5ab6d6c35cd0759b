// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../model/project_test_support.h"
#include "platform/record_store.h"
#include "publishing/server_profiles.h"
#include "test_support.h"

namespace sc::test {

// The program's settings folder of one test, with the server profiles the
// export options read from it.
struct IsolatedSettings {
    TempDir config;
    EnvGuard env{"XDG_CONFIG_HOME", config.path().string()};
    RecordStore store{RecordStore::defaultRoot()};
    MemorySecretStore secrets;
    ServerProfiles profiles{store, secrets};
};

} // namespace sc::test
