// SPDX-License-Identifier: GPL-3.0-or-later
#include "click_effects.h"

#include "depot_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "vector_art.h"

#include <cmath>
#include <memory>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

constexpr int kSize = 100;
// At the 30 frames per second passed to saveMovie, this lasts half a second.
constexpr int kFrames = 15;

struct Colour {
    const char* name;
    uint32_t rrggbb;
};
// The three swatches of the effect page.
constexpr Colour kColours[] = {{"Green", 0x008000}, {"Red", 0xFF0000}, {"Yellow", 0xFFFF00}};

// "ripple": a ring that grows from the centre and fades; "glow": the whole
// area lights up and fades.
void writeFrames(FObjCollection& movie, bool ripple, uint32_t rrggbb) {
    // Both shapes are centred on the origin, so scaling leaves their centre in place. The shift by
    // 8 makes room for an opaque alpha byte: 0x008000 becomes 0x008000FF.
    VectorArt art;
    if (ripple)
        art.noFill().outline(6, rrggbb << 8 | 0xFF).circle(0, 0, 40);
    else
        art.fill(rrggbb << 8 | 0xFF).roundRect(-48, -48, 96, 96, 10);
    const uint16_t shape = art.define(movie);
    for (int i = 0; i < kFrames; ++i) {
        // Runs from 1/15 to 1. The ripple grows from about 0.25 to full size while its alpha falls
        // from about 0.95 to 0.2; the glow keeps its size, and its alpha rises to about 0.7 midway
        // and ends at 0.
        const double u = double(i + 1) / kFrames;
        const double scale = ripple ? 0.2 + 0.8 * u : 1.0;
        const double alpha = ripple ? 1.0 - 0.8 * u : std::sin(u * M_PI) * 0.7;
        const Fixed16 s = Fixed16::fromDouble(scale);
        // A pixel is 20 twips, so kSize * 10 is half the movie's side: 1000 twips, or 50 pixels,
        // puts the shape in the centre.
        const FMatrix matrix(true, s, s, false, 0, 0, Twips(kSize * 10), Twips(kSize * 10));
        const FCXFormWAlpha cx(false, true, Fixed8::one(), Fixed8::one(), Fixed8::one(),
                               Fixed8(int32_t(std::nearbyint(alpha * 255))), 0, 0, 0, 0);
        // The first frame places the shape at depth 1; later ones pass no character and change the
        // object already there, so the shape is defined once.
        movie.addObject(std::make_unique<FCTPlaceObject2>(
            false, false, i == 0, i > 0, 1, i == 0 ? shape : 0, matrix, cx, 0, std::string(), 0));
        movie.addObject(std::make_unique<FCTShowFrame>());
    }
}

} // namespace

bool writeClickEffects(const fs::path& depot, std::string& error) {
    for (const bool ripple : {true, false})
        for (const Colour& c : kColours) {
            FObjCollection movie;
            // From SWF 8 on, this tag has to come first in the file, so it is added before the
            // shape and the frames.
            movie.addObject(std::make_unique<FCTFileAttributes>(0));
            writeFrames(movie, ripple, c.rrggbb);
            const fs::path file = depot / "Effects" /
                                  (std::string(ripple ? "ripple" : "glow") + "%" + c.name + ".swf");
            if (!saveMovie(movie, file, kSize, kSize, 30, false, error))
                return false;
        }
    return true;
}

} // namespace sc::depot
