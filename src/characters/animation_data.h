// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

// Bones of one clip frame: 87 for "Amy", 84 for every other model.
int clipBoneCount(const std::string& modelName);
// Largest clip file read (a clip of 87 bones at this size runs for hours).
inline constexpr uintmax_t kMaxClipFileBytes = 256u * 1024u * 1024u;

// One animation clip: a 4 x 4 matrix per bone and frame, stored bone-major
// (bone b at frame k is matrix b x frames + k) as little-endian floats.
class TKCharacterAnimationData {
public:
    TKCharacterAnimationData(std::string modelName, std::filesystem::path animationsFolder);

    // Reads "<clip path>.sc3da" of the animations folder (the path uses "\"
    // or "/", any letter case, and never leaves the folder). A missing or
    // unusable file changes nothing and answers false.
    bool loadFromFile(const std::string& clipPath);
    // Stands for a clip whose file was not found: that path, no frames.
    void keepAsMissing(const std::string& clipPath);

    const std::string& modelName() const { return m_modelName; }
    const std::string& clipPath() const { return m_clipPath; }
    int32_t frameCount() const { return m_frameCount; }
    int boneCount() const { return m_boneCount; }
    // The matrix of a bone at a frame; null outside the clip.
    const TMatrix4* matrix(int bone, int32_t frame) const;
    // The column of frame k (bone 0's matrix; the next bone is frameCount()
    // further on); null outside the clip.
    const TMatrix4* column(int32_t frame) const;
    // Root travel: _41 of bone 1 at frame k; 0 outside the clip.
    float getTravelAt(int32_t frame) const;
    float getTotalTravel() const { return getTravelAt(m_frameCount - 1); }

private:
    std::string m_modelName;
    std::filesystem::path m_folder;
    std::string m_clipPath;
    int m_boneCount = 0;
    int32_t m_frameCount = 0;
    std::vector<TMatrix4> m_matrices;
};

// The clips of one model, loaded once and kept (most recently found
// first). A clip whose file is missing is kept as an empty clip, so its file
// is looked for once.
class TKCharacterAnimationDataManager {
public:
    TKCharacterAnimationDataManager(std::string modelName, std::filesystem::path animationsFolder);

    TKCharacterAnimationData* getData(const std::string& clipPath);
    // Exact match of the path; a clip found is moved to the front.
    TKCharacterAnimationData* find(const std::string& clipPath);
    TKCharacterAnimationData* load(const std::string& clipPath);
    const std::filesystem::path& getAnimationsFolder() const { return m_folder; }
    const std::string& modelName() const { return m_modelName; }
    int count() const { return int(m_clips.size()); }
    TKCharacterAnimationData* item(int index) const;

private:
    std::string m_modelName;
    std::filesystem::path m_folder;
    std::vector<std::unique_ptr<TKCharacterAnimationData>> m_clips;
};

} // namespace sc
