// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/program_settings.h"

namespace sc::test {

// Puts the program's settings back as they were when the guard was made.
class ProgramSettingsGuard {
public:
    ProgramSettingsGuard() : m_saved(programSettings()) {}
    ~ProgramSettingsGuard() { programSettings() = m_saved; }
    ProgramSettingsGuard(const ProgramSettingsGuard&) = delete;
    ProgramSettingsGuard& operator=(const ProgramSettingsGuard&) = delete;

private:
    TProgramSettings m_saved;
};

} // namespace sc::test
