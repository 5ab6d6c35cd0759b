// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time generator of the data folder's files.
//
//   sc_depot_gen folders DEPOT                  the data folder and its sub-folders
//   sc_depot_gen templates DEPOT                the template movies (buttons, bars, forms)
//   sc_depot_gen transitions DEPOT              the object transitions (.kvb)
//   sc_depot_gen sounds DEPOT                   the click and key-click sounds
//   sc_depot_gen balloons DEPOT                 the balloon skins
//   sc_depot_gen notes DEPOT                    the note skins and glyphs
//   sc_depot_gen hotkeys DEPOT                  the hotkey key caps
//   sc_depot_gen buttons DEPOT                  the button skins and glyphs
//   sc_depot_gen edits DEPOT                    the edit box skins
//   sc_depot_gen effects DEPOT                  the click zone effect movies
//   sc_depot_gen html5 DEPOT                    the HTML5 player's icons
//   sc_depot_gen gallery DEPOT                  the wallpapers and preloader pictures
//   sc_depot_gen pointers DEPOT                 the program's own pointers (.cur)
//   sc_depot_gen probe-library OUT.swf          the probe's sprite library for Haxe
//   sc_depot_gen probe-merge COMPILED.swf OUT   the probe around compiled Haxe code

#include "balloon_skins.h"
#include "button_skins.h"
#include "click_effects.h"
#include "click_sounds.h"
#include "depot_writer.h"
#include "edit_skins.h"
#include "gallery_pictures.h"
#include "hotkey_skins.h"
#include "html5_player.h"
#include "note_skins.h"
#include "object_transitions.h"
#include "pointer_files.h"
#include "probe_movies.h"
#include "template_movies.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    using namespace sc::depot;
    const std::string_view command = argc > 1 ? argv[1] : "";
    std::string error;
    bool ok = false;
    if (command == "buttons" && argc == 3) {
        ok = writeButtonSkins(argv[2], error);
    } else if (command == "edits" && argc == 3) {
        ok = writeEditSkins(argv[2], error);
    } else if (command == "effects" && argc == 3) {
        ok = writeClickEffects(argv[2], error);
    } else if (command == "folders" && argc == 3) {
        ok = createDepotFolders(argv[2], error);
    } else if (command == "templates" && argc == 3) {
        ok = writeTemplateMovies(argv[2], error);
    } else if (command == "transitions" && argc == 3) {
        ok = writeObjectTransitions(argv[2], error);
    } else if (command == "sounds" && argc == 3) {
        ok = writeClickSounds(argv[2], error);
    } else if (command == "balloons" && argc == 3) {
        ok = writeBalloonSkins(argv[2], error);
    } else if (command == "notes" && argc == 3) {
        ok = writeNoteSkins(argv[2], error);
    } else if (command == "hotkeys" && argc == 3) {
        ok = writeHotkeySkins(argv[2], error);
    } else if (command == "html5" && argc == 3) {
        ok = writeHtml5Icons(argv[2], error);
    } else if (command == "gallery" && argc == 3) {
        ok = writeGalleryPictures(argv[2], error);
    } else if (command == "pointers" && argc == 3) {
        ok = writePointerFiles(argv[2], error);
    } else if (command == "probe-library" && argc == 3) {
        ok = writeProbeLibrary(argv[2], error);
    } else if (command == "probe-merge" && argc == 4) {
        ok = writeProbeMerged(argv[2], argv[3], error);
    } else {
        std::fprintf(stderr,
                     "usage: %s folders|templates|transitions|sounds|balloons|notes|hotkeys|buttons|edits|effects|html5|gallery|"
                     "pointers DEPOT | probe-library OUT.swf | probe-merge COMPILED.swf OUT.swf\n",
                     argv[0]);
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "sc_depot_gen %s: %s\n", std::string(command).c_str(), error.c_str());
        return 1;
    }
    return 0;
}
