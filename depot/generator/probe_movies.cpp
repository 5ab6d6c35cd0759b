// SPDX-License-Identifier: GPL-3.0-or-later
#include "probe_movies.h"

#include "depot_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "flash/swf_sprite.h"

#include <array>
#include <memory>

namespace sc::depot {

namespace {

// Builds two small probe movies around one shared sprite, which shows a differently coloured
// square on each of its frames. Both writers start from an empty collection, add the file
// attributes and the background, then the sprite, and finish by saving with the same size and
// frame rate. The merged one also takes in the code of a compiled movie and lays out a main
// timeline. The order of the addObject calls matters: squares come before the sprite that shows
// them, and the sprite before its placement.
constexpr int kWidth = 400, kHeight = 300, kFrameRate = 30;
constexpr int kSquare = 100;

// One frame per entry: its label and the colour of its square. The second
// label carries the separator the movie build puts in its parameter labels
// and a non-ASCII letter, so the test sees them arrive intact.
struct ProbeFrame {
    const char* label;
    FColor color;
};
const std::array<ProbeFrame, 3> kFrames = {{
    {"first", FColor(255, 0, 0)},
    {"second$p$\xc3\xbc", FColor(0, 255, 0)},
    {"third", FColor(0, 0, 255)},
}};

std::unique_ptr<FCTPlaceObject2> placement(uint16_t depth, uint16_t characterId,
                                           std::optional<FMatrix> matrix = {},
                                           std::string name = {}) {
    return std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, characterId,
                                             std::move(matrix), std::nullopt, 0, std::move(name),
                                             0);
}

// The squares and the sprite that shows one per frame; returns the sprite's ID.
uint16_t addProbeSprite(FObjCollection& movie) {
    // The squares are defined in the movie and not in the sprite, because a SWF sprite holds only
    // control tags and refers to shapes by ID.
    std::array<uint16_t, kFrames.size()> squares{};
    for (size_t i = 0; i < kFrames.size(); ++i)
        squares[i] = addFilledRectangle(movie, kSquare, kSquare, kFrames[i].color);
    auto sprite = std::make_unique<FDTSprite>(movie);
    for (size_t i = 0; i < kFrames.size(); ++i) {
        sprite->addObject(std::make_unique<FCTFrameLabel>(kFrames[i].label));
        // The display list carries over from frame to frame, so depth 1 is emptied before the next
        // square goes there. Frame 0 has nothing to remove.
        if (i > 0)
            sprite->addObject(std::make_unique<FCTRemoveObject2>(1));
        sprite->addObject(placement(1, squares[i]));
        sprite->addObject(std::make_unique<FCTShowFrame>());
    }
    return movie.addObject(std::move(sprite))->characterId();
}

} // namespace

bool writeProbeLibrary(const std::filesystem::path& file, std::string& error) {
    FObjCollection movie;
    movie.addObject(std::make_unique<FCTFileAttributes>(FCTFileAttributes::kActionScript3));
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));
    const uint16_t sprite = addProbeSprite(movie);
    movie.addObject(std::make_unique<FCTSymbolClass>(sprite, "scslide"));
    movie.addObject(std::make_unique<FCTShowFrame>());
    return saveMovie(movie, file, kWidth, kHeight, kFrameRate, false, error);
}

bool writeProbeMerged(const std::filesystem::path& compiled, const std::filesystem::path& file,
                      std::string& error) {
    FObjCollection movie;
    movie.addObject(std::make_unique<FCTFileAttributes>(FCTFileAttributes::kActionScript3));
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));
    const uint16_t sprite = addProbeSprite(movie);
    const int code = addCodeOf(movie, compiled, error);
    if (code < 0)
        return false;
    // With no code tags the class bindings below would name classes that do not exist, so this
    // ends as a failure too, before anything is saved.
    if (code == 0) {
        error = compiled.string() + ": no DoABC tag";
        return false;
    }
    movie.addObject(std::make_unique<FCTSymbolClass>(sprite, "scslide"));
    // In a SymbolClass tag, ID 0 means the main timeline and not a defined character.
    movie.addObject(std::make_unique<FCTSymbolClass>(0, "scprobemovie"));
    movie.addObject(std::make_unique<FCTFrameLabel>("start"));
    movie.addObject(placement(1, sprite,
                              FMatrix(false, Fixed16::one(), Fixed16::one(), false, 0, 0,
                                      Twips::fromPixels(50), Twips::fromPixels(50)),
                              "slide1"));
    movie.addObject(std::make_unique<FCTShowFrame>());
    // Nothing is removed between the two frames, so "slide1" is still on the stage in this one.
    movie.addObject(std::make_unique<FCTFrameLabel>("end"));
    movie.addObject(std::make_unique<FCTShowFrame>());
    return saveMovie(movie, file, kWidth, kHeight, kFrameRate, false, error);
}

} // namespace sc::depot
