// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11_keyboard.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace sc {

// Finds the modifier bits of Alt and Num Lock by looking up their key codes in the server's
// modifier map, starting from Mod1 and Mod2 as defaults.
X11ModifierMasks readX11ModifierMasks(_XDisplay* display) {
    X11ModifierMasks masks{Mod1Mask, Mod2Mask};
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return masks;
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            // With 4 keys per modifier, Mod1 (index 3) owns entries 12 to 15 and gives 1 << 3 = 8.
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            if (code == 0)
                continue;
            if (code == alt)
                masks.alt = 1u << mod;
            if (code == numLock)
                masks.numLock = 1u << mod;
        }
    }
    XFreeModifiermap(map);
    return masks;
}

} // namespace sc
