// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/character_animation.h"
#include "common/math3d.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace sc::test {

// Writes "<folder>/<path>.sc3da" ("\" in the path becomes a folder): the
// matrix of bone b at frame k comes from fn(b, k).
inline void writeClip(const std::filesystem::path& folder, std::string path, int bones, int frames,
                      const std::function<TMatrix4(int, int)>& fn) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const std::filesystem::path file = folder / (path + ".sc3da");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (int b = 0; b < bones; ++b)
        for (int k = 0; k < frames; ++k) {
            const TMatrix4 m = fn(b, k);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    const float v = m.m[r][c];
                    char bytes[4];
                    std::memcpy(bytes, &v, 4);
                    out.write(bytes, 4);
                }
        }
}

// Bone 0's x translation is the frame number; bone 1's is the root travel
// `travel(k)`.
inline void writeNumberedClip(const std::filesystem::path& folder, const std::string& path,
                              int bones, int frames, const std::function<float(int)>& travel = {}) {
    writeClip(folder, path, bones, frames, [&](int b, int k) {
        TMatrix4 m = TMatrix4::identity();
        if (b == 0)
            m.m[3][0] = float(k);
        if (b == 1 && travel)
            m.m[3][0] = travel(k);
        return m;
    });
}

// The frame a pose block shows (bone 0's x translation).
inline int shownFrame(const TMatrix4* bones) {
    return int(std::lround(bones[0].m[3][0]));
}

// A character standing in for the host of the body track.
class FakeHost : public TKAnimationHost {
public:
    FakeHost(const std::filesystem::path& folder, std::string model = "Joey")
        : m_clips(model, folder), m_model(std::move(model)) {}
    TKCharacterAnimationDataManager* clips() override { return &m_clips; }
    int boneCount() const override { return clipBoneCount(m_model); }
    uint8_t startFacing() const override { return facing; }
    std::string modelName() const override { return m_model; }
    uint8_t facing = 0;

private:
    TKCharacterAnimationDataManager m_clips;
    std::string m_model;
};

} // namespace sc::test
