// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/animation_data.h"

#include "common/path_resolver.h"

#include <cstdio>
#include <cstring>

namespace sc {

// Reads baked animation clips from disk and hands out single matrices or whole frames of them. The
// manager's getData asks find first and falls back to load, which builds a clip object, has it
// read its file and stores it even when the read failed. The bone count follows from the model
// name when a clip is constructed, and it decides how the bytes of a file divide into frames, so a
// clip must be made for the model its file belongs to.
int clipBoneCount(const std::string& modelName) {
    return modelName == "Amy" ? 87 : 84;
}

TKCharacterAnimationData::TKCharacterAnimationData(std::string modelName,
                                                   std::filesystem::path animationsFolder)
    : m_modelName(std::move(modelName)), m_folder(std::move(animationsFolder)),
      m_boneCount(clipBoneCount(m_modelName)) {}

bool TKCharacterAnimationData::loadFromFile(const std::string& clipPath) {
    const auto file = resolveStoredName(m_folder, clipPath + ".sc3da");
    if (!file)
        return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(*file, ec);
    if (ec || size > kMaxClipFileBytes)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file->c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return false;
    // The frame count follows from the size alone: 84 bones take 84 x 64 = 5376 bytes a frame, so
    // a file of 12000 bytes gives 2 frames and the last 1248 bytes are ignored.
    const size_t frameBytes = size_t(m_boneCount) * 64;
    const size_t frames = bytes.size() / frameBytes;
    // The members change from here on, after the last check that can fail, so a failed read leaves
    // a clip loaded earlier intact.
    m_matrices.assign(frames * size_t(m_boneCount), TMatrix4{});
    for (size_t i = 0; i < m_matrices.size(); ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const uint8_t* p = bytes.data() + i * 64 + size_t(r * 16 + c * 4);
                const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                   uint32_t(p[3]) << 24;
                float v;
                std::memcpy(&v, &u, 4);
                m_matrices[i].m[r][c] = v;
            }
    m_clipPath = clipPath;
    m_frameCount = int32_t(frames);
    return true;
}

void TKCharacterAnimationData::keepAsMissing(const std::string& clipPath) {
    m_clipPath = clipPath;
    m_frameCount = 0;
    m_matrices.clear();
}

const TMatrix4* TKCharacterAnimationData::matrix(int bone, int32_t frame) const {
    if (bone < 0 || bone >= m_boneCount || frame < 0 || frame >= m_frameCount)
        return nullptr;
    return &m_matrices[size_t(bone) * size_t(m_frameCount) + size_t(frame)];
}

const TMatrix4* TKCharacterAnimationData::column(int32_t frame) const {
    return matrix(0, frame);
}

float TKCharacterAnimationData::getTravelAt(int32_t frame) const {
    // An empty clip gets here with frame -1 through getTotalTravel, finds no matrix and so travels
    // 0.
    const TMatrix4* m = matrix(1, frame);
    return m ? m->m[3][0] : 0.0f;
}

TKCharacterAnimationDataManager::TKCharacterAnimationDataManager(
    std::string modelName, std::filesystem::path animationsFolder)
    : m_modelName(std::move(modelName)), m_folder(std::move(animationsFolder)) {}

TKCharacterAnimationData* TKCharacterAnimationDataManager::getData(const std::string& clipPath) {
    if (TKCharacterAnimationData* found = find(clipPath))
        return found;
    return load(clipPath);
}

TKCharacterAnimationData* TKCharacterAnimationDataManager::find(const std::string& clipPath) {
    for (size_t i = 0; i < m_clips.size(); ++i)
        if (m_clips[i]->clipPath() == clipPath) {
            if (i > 0) {
                // The clip object stays in place on the heap and just its owning pointer moves, so
                // pointers handed out earlier stay valid, while the indices that item takes shift.
                auto clip = std::move(m_clips[i]);
                m_clips.erase(m_clips.begin() + long(i));
                m_clips.insert(m_clips.begin(), std::move(clip));
            }
            return m_clips.front().get();
        }
    return nullptr;
}

TKCharacterAnimationData* TKCharacterAnimationDataManager::load(const std::string& clipPath) {
    auto clip = std::make_unique<TKCharacterAnimationData>(m_modelName, m_folder);
    if (!clip->loadFromFile(clipPath))
        clip->keepAsMissing(clipPath);
    m_clips.push_back(std::move(clip));
    return m_clips.back().get();
}

TKCharacterAnimationData* TKCharacterAnimationDataManager::item(int index) const {
    return index >= 0 && index < count() ? m_clips[size_t(index)].get() : nullptr;
}

} // namespace sc
