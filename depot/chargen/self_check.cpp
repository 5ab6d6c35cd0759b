// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace sc::chargen {

namespace {

// Endings of the in and out clip names; a walk may start in any of the three facings and end in
// any.
const char* kFacings[3] = {"A", "L45", "R45"};

// Root travel (bone 1, _41) of every frame of a clip file.
bool travels(const fs::path& file, int bones, std::vector<float>& out) {
    // Needs at least two bones, since it reads the second one. A clip holds 64 bytes, 16 floats,
    // per bone and frame, with all frames of one bone together.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frame = size_t(bones) * 64;
    // The iterators read from the buffer and leave the stream's state alone, so what this catches
    // is a file that did not open.
    if (!in.eof() && !in.good())
        return false;
    const size_t frames = bytes.size() / frame;
    out.resize(frames);
    for (size_t k = 0; k < frames; ++k) {
        float v = 0;
        // Skips all of bone 0, then k matrices of bone 1, then 12 floats to reach _41. In a clip
        // of 30 frames the first value is at byte 30 * 64 + 48 = 1968.
        std::memcpy(&v, bytes.data() + (frames + k) * 64 + 12 * 4, 4);
        out[k] = v;
    }
    // An empty clip counts as a failure, so callers may use front() and back() on the result.
    return frames > 0;
}

} // namespace

// Checks the numbering first, because the walks are read by bone number, then the clip files, then
// the walks. The first fault found ends it with its reason in error.
bool selfCheck(const ModelDesign& design, const fs::path& root,
               const std::vector<std::string>& clips, std::string& error) {
    const std::vector<int> order = design.numbering();
    auto named = [&](int bone, const std::string& name) {
        return bone < int(order.size()) &&
               design.joints[size_t(order[size_t(bone)])].name == design.prefix + name;
    };
    if (int(order.size()) != design.boneCount || !named(design.headBone, "Head") ||
        !named(design.neckBone, "Neck") || !named(design.eyeBone1, "LEye") ||
        !named(design.eyeBone2, "REye") || !named(1, "Body")) {
        error = "the frame numbering does not give the model's bone table";
        return false;
    }
    const fs::path anim = root / "Animations";
    const uintmax_t frame = uintmax_t(design.boneCount) * 64;
    std::set<std::string> all(clips.begin(), clips.end());
    for (const std::string& c : clips) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(anim / (c + ".sc3da"), ec);
        // ec is tested first, as the size means nothing after an error. One frame of Amy is 87 *
        // 64 = 5568 bytes.
        if (ec || size == 0 || size % frame != 0) {
            error = "clip " + c + " is not a whole number of frames";
            return false;
        }
        // Every clip of the front facing exists for the turned ones too.
        if (c.rfind("States/A/", 0) == 0)
            for (const char* f : {"L45", "R45"}) {
                // The 9 characters of States/A/ are cut off and the rest is kept. The clip named
                // after its facing is the exception: States/A/A pairs with States/L45/L45.
                std::string other = "States/" + std::string(f) + "/" + c.substr(9);
                if (c == "States/A/A")
                    other = "States/" + std::string(f) + "/" + f;
                if (!all.count(other)) {
                    error = "clip " + other + " is missing";
                    return false;
                }
            }
    }
    // Walks of 1 to 8 steps, composed the way the program plays them.
    for (const char* style : {"generic", "forward", "backward", "lateral stepping"}) {
        std::ifstream guide(anim / "Locomotion" / style / "guide.txt");
        std::string line;
        int perCycle = 2;
        // Without a guide file or this entry the walk counts two steps per cycle; of several
        // entries the last one holds.
        while (std::getline(guide, line))
            if (line.rfind("stepspercycle=", 0) == 0)
                perCycle = std::atoi(line.c_str() + 14);
        for (int dir : {1, -1}) {
            const fs::path base = anim / "Locomotion" / style / (dir > 0 ? "left" : "right");
            std::vector<float> cycle;
            if (!travels(base / (std::string(style) + ".sc3da"), design.boneCount, cycle)) {
                error = std::string("walk ") + style + " has no cycle";
                return false;
            }
            for (int f1 = 0; f1 < 3; ++f1)
                for (int f2 = 0; f2 < 3; ++f2)
                    for (int steps = 1; steps <= 8; ++steps) {
                        // The in and out clips together make up one step, so the cycle supplies
                        // the others.
                        const int n = steps - 1;
                        std::vector<float> in, out;
                        std::string outName = std::string("out-") + kFacings[f2];
                        // A cycle of two steps can be left halfway, so an odd n ends with the -2
                        // clip and an even one with -1. A cycle of one step has a single out clip
                        // per facing.
                        if (perCycle == 2)
                            outName += n % 2 ? "-2" : "-1";
                        if (!travels(base / "In" / (std::string("in-") + kFacings[f1] + ".sc3da"),
                                     design.boneCount, in) ||
                            !travels(base / "Out" / (outName + ".sc3da"), design.boneCount, out)) {
                            error = std::string("walk ") + style + " lacks an in or out clip";
                            return false;
                        }
                        std::vector<float> path;
                        for (float t : in)
                            path.push_back(t);
                        const float per = cycle.back() - cycle.front();
                        const int full = perCycle == 1 ? n : n / 2;
                        const int cf = int(cycle.size());
                        // For 4 steps at two per cycle, n is 3: one full cycle and half of
                        // another, which with 30 frames in the cycle makes 45.
                        const int cycFrames = full * cf + (perCycle == 2 && n % 2 ? cf / 2 : 0);
                        // Each pass starts where the one before ended: the entry clip's last
                        // travel, plus the whole cycles done, plus the way into the current one.
                        for (int k = 0; k < cycFrames; ++k)
                            path.push_back(in.back() + per * float(k / cf) + cycle[size_t(k % cf)] -
                                           cycle.front());
                        // The travel at which the out clip takes over, worked out from cycles
                        // rather than from the last frame of the path. The out clip is shifted to
                        // start exactly there.
                        float done = in.back() + per * float(full);
                        if (perCycle == 2 && n % 2)
                            done += cycle[size_t(cf / 2)] - cycle.front();
                        for (float t : out)
                            path.push_back(done + t - out.front());
                        for (size_t k = 1; k < path.size(); ++k)
                            if ((path[k] - path[k - 1]) * float(dir) < -1e-4f) {
                                error = std::string("walk ") + style + " goes back at frame " +
                                        std::to_string(k);
                                return false;
                            }
                        // The start is compared exactly, so the in clip's first frame must hold a
                        // plain 0.
                        if (path.front() != 0.0f || path.back() * float(dir) <= 0.0f) {
                            error = std::string("walk ") + style +
                                    " does not start at 0 and travel its way";
                            return false;
                        }
                    }
        }
    }
    return true;
}

} // namespace sc::chargen
