// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/common_unit.h"
#include "model/audio_clip.h"

#include <cstdio>

// Until the main window exists the program sets up its environment, checks
// the SWF player, reports what it found and ends.
int main() {
    if (!sc::initializeCommonUnit()) {
        std::fprintf(stderr, "Show Crafter: %s\n", sc::commonUnitError().c_str());
        sc::finalizeCommonUnit();
        return 1;
    }
    sc::registerAudioClipKinds();
    if (!sc::checkFlashPlayer()) {
        sc::finalizeCommonUnit();
        return 1;
    }
    const sc::UCommon& c = sc::ucommon();
    std::printf("Show Crafter %s\n", c.programVersion.c_str());
    for (const sc::CommonFolder& f : sc::kMainFolders)
        std::printf("%-27s %s\n", f.name, (c.*f.folder).c_str());
    for (const sc::DepotSubFolder& f : sc::kDepotSubFolders)
        std::printf("%-27s %s\n", f.name, (c.*f.folder).c_str());
    sc::finalizeCommonUnit();
    return 0;
}
