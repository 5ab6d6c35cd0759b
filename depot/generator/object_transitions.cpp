// SPDX-License-Identifier: GPL-3.0-or-later
#include "object_transitions.h"

#include "depot_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "vector_art.h"

#include <array>
#include <cmath>
#include <memory>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

// Computes the object transitions frame by frame and writes each as a small movie file.
// objectTransitions is the shared list; combined with three speeds it gives 24 files, and fileOf
// builds the paths both for writing and for objectTransitionFiles, so the two agree.
// transitionPose turns a frame index into offset, turn, scale and opacity, and
// writeObjectTransitions converts these to movie units and places a sample square with them.
struct Speed {
    const char* word;
    int frames;
};
constexpr std::array<Speed, 3> kSpeeds = {{{"short", 10}, {"medium", 20}, {"long", 30}}};

// Distance of the fly transitions, in pixels.
constexpr double kFlyDistance = 200;
// The smallest scale written: a matrix of scale 0 reads back as no scale at all.
constexpr double kMinScale = 0.01;

// Fast at first, at rest at the end.
double easeOut(double t) {
    // At half the time the movement is already at 1 - 0.5 * 0.5 * 0.5 = 0.875.
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

fs::path fileOf(const ObjectTransition& t, const Speed& s) {
    return fs::path("Transitions/Object") / (t.in ? "In" : "Out") /
           (std::string(t.name) + " " + s.word + ".kvb");
}

} // namespace

const std::vector<ObjectTransition>& objectTransitions() {
    static const std::vector<ObjectTransition> list = {
        {"fade in", true},   {"zoom in", true},   {"fly in", true},   {"spin in", true},
        {"fade out", false}, {"zoom out", false}, {"fly out", false}, {"spin out", false},
    };
    return list;
}

TransitionPose transitionPose(const ObjectTransition& t, int index, int frames) {
    // IN moves from nothing to the object as it stands over its frames, the
    // last frame showing it whole; OUT is the same backwards, its last frame
    // showing nothing.
    const double step = double(index + 1) / frames;
    // With 10 frames, IN runs from 0.1 to 1 and OUT from 0.9 to 0, so the untouched state before
    // an OUT transition is not one of its frames.
    const double u = t.in ? step : 1 - step;
    const double e = easeOut(u);
    // The first word of the name picks the motion, so "fly in" and "fly out" share a branch; an
    // unknown word leaves the default pose, the object at rest.
    const std::string_view kind =
        std::string_view(t.name).substr(0, std::string_view(t.name).find(' '));
    TransitionPose p;
    if (kind == "fade") {
        p.alpha = u;
    } else if (kind == "zoom") {
        p.scale = std::max(kMinScale, e);
        p.alpha = std::min(1.0, 2 * u);
    } else if (kind == "fly") {
        // In from the left, out to the right.
        p.dx = (t.in ? -kFlyDistance : kFlyDistance) * (1 - e);
        p.alpha = std::min(1.0, 3 * u);
    } else if (kind == "spin") {
        p.angle = 360 * (1 - e);
        p.scale = std::max(kMinScale, e);
        p.alpha = std::min(1.0, 3 * u);
    }
    return p;
}

std::vector<fs::path> objectTransitionFiles() {
    std::vector<fs::path> out;
    for (const ObjectTransition& t : objectTransitions())
        for (const Speed& s : kSpeeds)
            out.push_back(fileOf(t, s));
    return out;
}

bool writeObjectTransitions(const fs::path& depot, std::string& error) {
    for (const ObjectTransition& t : objectTransitions()) {
        for (const Speed& s : kSpeeds) {
            FObjCollection movie;
            movie.addObject(std::make_unique<FCTFileAttributes>(0));
            VectorArt square;
            // The square is centred on the origin, so turning and scaling happen about its middle.
            square.fill(0x3D8FD6FF).rect(-30, -30, 60, 60);
            const uint16_t shape = square.define(movie);
            for (int i = 0; i < s.frames; ++i) {
                const TransitionPose p = transitionPose(t, i, s.frames);
                const Fixed16 scale = Fixed16::fromDouble(p.scale);
                const int angle = int(std::nearbyint(p.angle));
                // Offsets are converted at 20 twips to the pixel and rounded, since a plain cast
                // would cut towards zero: -145.8 pixels become -2916.
                FMatrix matrix(p.scale != 1, scale, scale, angle != 0, angle, angle,
                               Twips(int32_t(std::nearbyint(p.dx * 20))),
                               Twips(int32_t(std::nearbyint(p.dy * 20))));
                FCXFormWAlpha alpha(false, true, Fixed8::one(), Fixed8::one(), Fixed8::one(),
                                    Fixed8(int32_t(std::nearbyint(p.alpha * 255))), 0, 0, 0, 0);
                // Frame 0 places the shape at depth 1; later frames pass no shape and only change
                // the placement of the object already there.
                movie.addObject(std::make_unique<FCTPlaceObject2>(false, false, i == 0, i > 0, 1,
                                                                  i == 0 ? shape : 0, matrix, alpha,
                                                                  0, std::string(), 0));
                movie.addObject(std::make_unique<FCTShowFrame>());
            }
            if (!saveMovie(movie, depot / fileOf(t, s), 100, 100, 30, false, error))
                return false;
        }
    }
    return true;
}

} // namespace sc::depot
