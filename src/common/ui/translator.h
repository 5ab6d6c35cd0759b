// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace sc {

// Turns a display key (a caption, a skin or style name) into the text shown
// to the user. The base class shows every key as it is; the program's
// dictionary derives from it. Keys are compared without regard to case.
class Translator {
public:
    virtual ~Translator() = default;
    virtual QString translate(const QString& key) const { return key; }
};

} // namespace sc
