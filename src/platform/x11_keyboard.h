// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct _XDisplay;

namespace sc {

// The modifier bits that stand for Alt and Num Lock on a server (they are
// Mod1 and Mod2 on most, but the keyboard map decides).
struct X11ModifierMasks {
    unsigned int alt = 0;
    unsigned int numLock = 0;
};

X11ModifierMasks readX11ModifierMasks(_XDisplay* display);

} // namespace sc
