// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "characters/animation_data.h"
#include "common/math3d.h"
#include "platform/error.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TCharacterGL;

// A material of a mesh as the model file gives it; the texture is a file of
// the model's Definition folder.
struct TModelMaterial {
    std::array<float, 4> diffuse{0.5f, 0.5f, 0.5f, 1.0f};
    std::array<float, 3> emissive{0.0f, 0.0f, 0.0f};
    std::string texture;
};

// One mesh container: triangles of one material, in the space of its frame
// or, when skinned, of the bind pose.
struct TModelMesh {
    std::string name;
    int frame = -1;                  // the frame holding the container
    std::vector<TVector3> positions; // the unskinned source (morphed for the face)
    std::vector<TVector3> normals;
    std::vector<float> uvs; // two per vertex
    std::vector<uint32_t> indices;
    TModelMaterial material;
    // Skin: per bone the frame it follows and its offset matrix; per vertex
    // up to four influences.
    std::vector<int> boneFrames;
    std::vector<TMatrix4> boneOffsets;
    std::vector<std::array<int, 4>> influenceBones;
    std::vector<std::array<float, 4>> influenceWeights;
    bool skinned() const { return !boneFrames.empty(); }
    // Vertices in world space after skinning, as last drawn.
    std::vector<TVector3> worldPositions, worldNormals;
};

// A frame of the hierarchy, linked first child / next sibling.
struct TModelFrame {
    std::string name;
    TMatrix4 transform = TMatrix4::identity();
    TMatrix4 combined = TMatrix4::identity();
    int32_t boneIndex = 0; // 0 unnamed, else 1 .. bone count
    int firstChild = -1;
    int nextSibling = -1;
    std::vector<int> meshes;
};

// The constants a model takes from its name.
struct TModelConstants {
    float scale = 0.0447f;
    std::string headMeshName = "tguy5_head";
    std::string lashesMeshName = "not_used";
    std::string headPrefix = "head";
    std::string lashesPrefix = "not_used";
    int headBone = 17;
    int neckBone = 4;
    bool eyeAxisSwap = true;
    int eyeBone1 = 70;
    int eyeBone2 = 72;
    static TModelConstants forName(const std::string& name);
};

inline constexpr int kVisemeTableSize = 22;
// How far each viseme opens the jaw, 0..100.
extern const std::array<uint8_t, kVisemeTableSize> kVisemeJaw;

// One character model: its frame hierarchy with skinned meshes, the morph
// targets of its face, its constants and its clips. Posed by a character and
// drawn off screen by render().
class TK3DModel {
public:
    TK3DModel();
    ~TK3DModel();

    // Loads everything below "<charactersFolder>/<name>". False when the
    // hierarchy cannot be read (the model then draws nothing).
    bool loadModel(const std::filesystem::path& charactersFolder, const std::string& name);

    const std::string& name() const { return m_name; }
    const TModelConstants& constants() const { return m_constants; }
    int boneCount() const { return m_boneCount; }
    int boxWidth() const { return 350; }
    int boxHeight() const { return 450; }
    bool loaded() const { return !m_frames.empty(); }
    TKCharacterAnimationDataManager* clips() { return m_clips.get(); }
    const std::vector<TModelFrame>& frames() const { return m_frames; }
    const std::vector<TModelMesh>& meshes() const { return m_meshes; }
    // Frame of a name; -1 when there is none.
    int findFrame(const std::string& name) const;
    // Names of the expressions, entry 0 being the empty name.
    std::vector<std::string> expressionNames() const;

    // Inputs of the next render.
    void setBoneMatrices(const TMatrix4* bones) { m_bones = bones; }
    void setBlink(int32_t blink) { m_blink = blink; }
    void setExpression(const std::string& name);
    void setExpressionWeight(int32_t w) { m_expressionWeight = w; }
    // Visemes outside the table count as the closed mouth 0.
    void setMouth(int32_t visemeA, int32_t weightA, int32_t visemeB, int32_t weightB);
    int32_t expressionIndex() const { return m_expressionIndex; }

    // The jaw offset of the mouth set.
    float jawOffset() const;
    // Poses the hierarchy and the meshes for the inputs set: face morph
    // (only when its inputs changed), frame matrices, skinning.
    void pose();
    // How many face morphs ran; a test counter.
    int morphCount() const { return m_morphCount; }

    // Renders the posed model off screen into `out` (ARGB32 premultiplied)
    // at w x h, four times larger each way when smooth and the context does
    // not multisample. Needs a current OpenGL context; an error when GL
    // fails.
    Status render(int w, int h, bool smooth, bool multisampled, QImage& out);

    // Meshes drawn, in order, and whether each blends (the eyelashes).
    struct DrawItem {
        int mesh;
        bool blended;
    };
    const std::vector<DrawItem>& drawList() const { return m_drawList; }
    std::filesystem::path definitionFolder() const { return m_folder / "Definition"; }

private:
    struct Target {
        std::vector<TVector3> positions, normals;
    };
    bool loadHierarchy(const std::filesystem::path& file);
    bool loadTarget(const std::filesystem::path& file, const std::string& frameName,
                    Target& out) const;
    void loadMorphTargets();
    void numberBones(int frame, int32_t& next);
    void updateFrames(int frame, const TMatrix4& parent, float jaw);
    void buildDrawList(int frame);
    void morphFace();
    void morphLashes();
    void skin(TModelMesh& m) const;
    int headMesh() const;
    int lashesMesh() const;

    std::string m_name;
    std::filesystem::path m_folder;
    TModelConstants m_constants;
    std::vector<TModelFrame> m_frames;
    std::vector<TModelMesh> m_meshes;
    int m_boneCount = 0;
    std::unique_ptr<TKCharacterAnimationDataManager> m_clips;

    std::unique_ptr<Target> m_headBase, m_headBlink, m_lashesBase, m_lashesBlink;
    std::vector<std::pair<std::string, std::shared_ptr<Target>>> m_expressions;
    std::array<std::shared_ptr<Target>, kVisemeTableSize> m_visemes;

    const TMatrix4* m_bones = nullptr;
    int32_t m_blink = 255;
    std::string m_expressionName;
    int32_t m_expressionIndex = 0;
    int32_t m_expressionWeight = 0;
    int32_t m_visemeA = 0, m_visemeB = 0, m_weightA = 0, m_weightB = 0;
    std::array<int32_t, 7> m_lastMorph{254, 0, 0, 0, 0, 0, 0};
    int m_morphCount = 0;
    std::vector<DrawItem> m_drawList;
    std::unique_ptr<TCharacterGL> m_gl;
};

} // namespace sc
