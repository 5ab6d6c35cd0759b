// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace sc::projector {

// The texts the export wrote into this program's reserved fields.
struct ProjectorTexts {
    // False for the bare program the export copies: its fields are empty.
    bool patched = false;
    QString title;
    QString company;
    QString projectName;
    QString description;
};

ProjectorTexts projectorTexts();

} // namespace sc::projector
