// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/model_3d.h"

#include "characters/character_gl.h"
#include "characters/character_utils.h"
#include "characters/pose_math.h"
#include "common/path_resolver.h"

#include <QOpenGLContext>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sc {

// Loads a character model, reshapes its face and turns its meshes into world-space vertices for
// drawing. loadModel reads the frame tree and meshes first, then numbers the bones and reads the
// morph targets, which are checked against the loaded head and eyelash meshes. The setters only
// store inputs. pose() turns them into morphed source vertices, combined frame matrices, a draw
// list and skinned vertices, in that order, and render() runs pose() before handing the model to
// the GL renderer. Frames and meshes refer to each other by index into m_frames and m_meshes, with
// -1 for none.
const std::array<uint8_t, kVisemeTableSize> kVisemeJaw = {
    0, 5, 84, 38, 0, 7, 0, 100, 30, 70, 73, 100, 15, 22, 20, 9, 40, 37, 21, 35, 33, 0};

// Any name but "Amy" keeps the defaults of the struct, whose head mesh is "tguy5_head". The
// headPrefix is not overridden here, so Amy's head targets also start with "head".
TModelConstants TModelConstants::forName(const std::string& name) {
    TModelConstants c;
    if (name == "Amy") {
        c.scale = 0.05f;
        c.headMeshName = "tgrl1_head";
        c.lashesMeshName = "tgrl1_Eyelashes";
        c.lashesPrefix = "eyelashes";
        c.headBone = 23;
        c.neckBone = 8;
        c.eyeAxisSwap = false;
        c.eyeBone1 = 77;
        c.eyeBone2 = 78;
    }
    return c;
}

namespace {

// The model and its morph targets are imported with the same flags, so both end up in the same
// handedness and can be subtracted vertex by vertex. Limiting the weights keeps at most four
// influences per vertex, which is the size of the influence arrays.
constexpr unsigned kImportFlags =
    aiProcess_ConvertToLeftHanded | aiProcess_Triangulate | aiProcess_LimitBoneWeights;

// assimp keeps translations in the last column; ours are in the last row.
TMatrix4 fromAssimp(const aiMatrix4x4& a) {
    TMatrix4 m;
    // Swapping the indices transposes the matrix: the x translation at a[0][3] lands in m[3][0].
    // Points are therefore row vectors, and products read from left to right, child first and
    // parent last.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = a[c][r];
    return m;
}

TVector3 fromAssimp(const aiVector3D& v) {
    return {v.x, v.y, v.z};
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    // A blank string has to leave here, since substr would throw when given npos as its start.
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A vector of length zero comes back unchanged instead of being divided by zero.
TVector3 normalised(TVector3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? TVector3{v.x / l, v.y / l, v.z / l} : v;
}

// Adds w times the difference a - b. With b as the base shape, several targets can be added one
// after another without the base being counted twice.
void addScaled(TVector3& to, const TVector3& a, const TVector3& b, float w) {
    to.x += w * (a.x - b.x);
    to.y += w * (a.y - b.y);
    to.z += w * (a.z - b.z);
}

} // namespace

TK3DModel::TK3DModel() = default;
TK3DModel::~TK3DModel() = default;

bool TK3DModel::loadModel(const std::filesystem::path& charactersFolder, const std::string& name) {
    m_name = name;
    m_constants = TModelConstants::forName(name);
    m_folder = charactersFolder / name;
    // The clip manager is created before the hierarchy is read, so clips() is not null even when
    // loading fails.
    m_clips = std::make_unique<TKCharacterAnimationDataManager>(name, m_folder / "Animations");
    const auto file = resolveStoredName(m_folder, "Definition/Model.x");
    if (!file || !loadHierarchy(*file)) {
        // loaded() tests m_frames, so clearing it marks the model as not loaded and makes pose()
        // return at once.
        m_frames.clear();
        m_meshes.clear();
        return false;
    }
    int32_t next = 0;
    numberBones(0, next);
    m_boneCount = next;
    // Runs after loadHierarchy because each target's vertex count is compared with a mesh in
    // m_meshes. Missing targets do not fail the load; the face then simply stays unmorphed.
    loadMorphTargets();
    return true;
}

bool TK3DModel::loadHierarchy(const std::filesystem::path& file) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), kImportFlags);
    if (!scene || !scene->mRootNode)
        return false;
    // Frames first, breadth of each parent kept as first child / next sibling.
    struct Walk {
        const aiScene* scene;
        TK3DModel* model;
        int add(const aiNode* node) {
            const int index = int(model->m_frames.size());
            model->m_frames.emplace_back();
            // This reference holds only until the first recursive add(), which grows m_frames and
            // may move its elements. The code below the name and transform therefore goes through
            // the index again.
            TModelFrame& f = model->m_frames.back();
            f.name = node->mName.C_Str();
            // Frames whose name starts with "$dummy" are made nameless. numberBones then gives
            // them 0, so they take no bone matrix and keep their own transform.
            if (f.name.rfind("$dummy", 0) == 0)
                f.name.clear();
            f.transform = fromAssimp(node->mTransformation);
            // A mesh used by several nodes is copied for each of them, because a TModelMesh stores
            // a single owning frame and its own world vertices.
            for (unsigned i = 0; i < node->mNumMeshes; ++i)
                model->m_frames[size_t(index)].meshes.push_back(
                    addMesh(scene->mMeshes[node->mMeshes[i]], index));
            int previous = -1;
            for (unsigned i = 0; i < node->mNumChildren; ++i) {
                const int child = add(node->mChildren[i]);
                if (previous < 0)
                    model->m_frames[size_t(index)].firstChild = child;
                else
                    model->m_frames[size_t(previous)].nextSibling = child;
                previous = child;
            }
            return index;
        }
        int addMesh(const aiMesh* a, int frame) {
            TModelMesh m;
            m.name = a->mName.C_Str();
            m.frame = frame;
            for (unsigned v = 0; v < a->mNumVertices; ++v) {
                m.positions.push_back(fromAssimp(a->mVertices[v]));
                m.normals.push_back(a->mNormals ? fromAssimp(a->mNormals[v]) : TVector3{0, 1, 0});
                // Two floats are pushed even when the mesh has no texture coordinates, which keeps
                // the uv data at two entries per vertex.
                m.uvs.push_back(a->mTextureCoords[0] ? a->mTextureCoords[0][v].x : 0.0f);
                m.uvs.push_back(a->mTextureCoords[0] ? a->mTextureCoords[0][v].y : 0.0f);
            }
            // Triangulation leaves points and lines as they are, so faces without exactly three
            // indices are dropped to keep the index list in whole triangles.
            for (unsigned f = 0; f < a->mNumFaces; ++f)
                if (a->mFaces[f].mNumIndices == 3)
                    for (unsigned k = 0; k < 3; ++k)
                        m.indices.push_back(a->mFaces[f].mIndices[k]);
            if (a->mMaterialIndex < scene->mNumMaterials) {
                const aiMaterial* mat = scene->mMaterials[a->mMaterialIndex];
                aiColor4D d;
                if (mat->Get(AI_MATKEY_COLOR_DIFFUSE, d) == AI_SUCCESS)
                    m.material.diffuse = {d.r, d.g, d.b, d.a};
                aiColor3D e;
                if (mat->Get(AI_MATKEY_COLOR_EMISSIVE, e) == AI_SUCCESS)
                    m.material.emissive = {e.r, e.g, e.b};
                aiString tex;
                if (mat->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS)
                    m.material.texture = tex.C_Str();
            }
            if (a->mNumBones > 0) {
                m.influenceBones.assign(a->mNumVertices, {0, 0, 0, 0});
                m.influenceWeights.assign(a->mNumVertices, {0, 0, 0, 0});
                // Counts the influence slots filled per vertex. Assimp lists weights by bone,
                // while skinning needs them by vertex, so each weight goes into the next free slot
                // of its vertex and a fifth would be ignored. Unfilled slots keep weight 0, which
                // skin() skips.
                std::vector<int> used(a->mNumVertices, 0);
                for (unsigned b = 0; b < a->mNumBones; ++b) {
                    const aiBone* bone = a->mBones[b];
                    m.boneFrames.push_back(-1); // resolved by name once all frames exist
                    m.boneOffsets.push_back(fromAssimp(bone->mOffsetMatrix));
                    // Only the name is kept here, as the frame this bone follows may not have been
                    // added yet.
                    boneNames.push_back(bone->mName.C_Str());
                    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                        const unsigned v = bone->mWeights[w].mVertexId;
                        if (v < a->mNumVertices && used[v] < 4) {
                            m.influenceBones[v][size_t(used[v])] = int(b);
                            m.influenceWeights[v][size_t(used[v])] = bone->mWeights[w].mWeight;
                            ++used[v];
                        }
                    }
                }
            }
            m.worldPositions = m.positions;
            m.worldNormals = m.normals;
            model->m_meshes.push_back(std::move(m));
            // One list is pushed per mesh, empty for unskinned ones, so pendingBones stays in step
            // with m_meshes and the same index serves both in the loop that resolves the names.
            pendingBones.push_back(std::move(boneNames));
            boneNames.clear();
            return int(model->m_meshes.size() - 1);
        }
        std::vector<std::string> boneNames;
        std::vector<std::vector<std::string>> pendingBones;
    } walk{scene, this, {}, {}};
    walk.add(scene->mRootNode);
    // Every bone of a skin must name a frame; a skin that does not is not
    // drawn rather than followed through a missing frame.
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        TModelMesh& m = m_meshes[i];
        for (size_t b = 0; b < m.boneFrames.size(); ++b) {
            m.boneFrames[b] = findFrame(walk.pendingBones[i][b]);
            if (m.boneFrames[b] < 0) {
                m.indices.clear();
                break;
            }
        }
    }
    return true;
}

// Returns the first match in load order, parents before their children. Nameless frames hold an
// empty string, so searching for "" finds the first of those.
int TK3DModel::findFrame(const std::string& name) const {
    for (size_t i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].name == name)
            return int(i);
    return -1;
}

// The order is a contract with whoever fills the bone matrices, since bone n reads m_bones[n - 1].
// Take a root R with children A and B, where A has a child C: R gets 1, A 2, B 3 and C 4, because
// siblings are numbered before children. Blank names get 0 and use up no number.
void TK3DModel::numberBones(int frame, int32_t& next) {
    // A frame, then its siblings (with theirs), then its children.
    if (frame < 0)
        return;
    TModelFrame& f = m_frames[size_t(frame)];
    f.boneIndex = trimmed(f.name).empty() ? 0 : ++next;
    numberBones(f.nextSibling, next);
    numberBones(m_frames[size_t(frame)].firstChild, next);
}

// Reads only the first mesh of the chosen node. The choice of node mirrors headMesh() and
// lashesMesh(), so that the target describes the same mesh it will be applied to.
bool TK3DModel::loadTarget(const std::filesystem::path& file, const std::string& frameName,
                           Target& out) const {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file.string(), kImportFlags);
    if (!scene || !scene->mRootNode)
        return false;
    const aiNode* node = scene->mRootNode->FindNode(frameName.c_str());
    if (!node)
        return false;
    // Amy keeps the face in a child of the named frame, Joey in the frame.
    if (m_name == "Amy")
        node = node->mNumChildren > 0 ? node->mChildren[0] : nullptr;
    if (!node || node->mNumMeshes == 0)
        return false;
    const aiMesh* a = scene->mMeshes[node->mMeshes[0]];
    out.positions.clear();
    out.normals.clear();
    for (unsigned v = 0; v < a->mNumVertices; ++v) {
        out.positions.push_back(fromAssimp(a->mVertices[v]));
        // The same fallback as in addMesh.
        out.normals.push_back(a->mNormals ? fromAssimp(a->mNormals[v]) : TVector3{0, 1, 0});
    }
    return true;
}

// Only the presence of morph.fx matters here: without it no target is loaded and the face keeps
// its imported shape.
void TK3DModel::loadMorphTargets() {
    const std::filesystem::path def = m_folder / "Definition";
    if (!resolveStoredName(m_folder, "Definition/morph.fx") ||
        !std::filesystem::exists(*resolveStoredName(m_folder, "Definition/morph.fx")))
        return;
    // A target must have the vertices of the mesh it reshapes.
    auto load = [&](const std::string& rel, const std::string& frame,
                    int mesh) -> std::unique_ptr<Target> {
        const auto file = resolveStoredName(def, rel);
        // Any failure gives null rather than an error. The vertex counts must match because
        // morphing pairs vertices purely by index and would otherwise run past the end of the
        // shorter array.
        auto t = std::make_unique<Target>();
        if (mesh < 0 || !file || !std::filesystem::exists(*file) || !loadTarget(*file, frame, *t) ||
            t->positions.size() != m_meshes[size_t(mesh)].positions.size())
            return nullptr;
        return t;
    };
    const TModelConstants& c = m_constants;
    m_lashesBase =
        load("Expressions/" + c.lashesPrefix + " base.x", c.lashesMeshName, lashesMesh());
    m_lashesBlink =
        load("Expressions/" + c.lashesPrefix + " blink.x", c.lashesMeshName, lashesMesh());
    m_headBase = load("Expressions/" + c.headPrefix + " base.x", c.headMeshName, headMesh());
    m_headBlink = load("Expressions/" + c.headPrefix + " blink.x", c.headMeshName, headMesh());
    // Every head target is applied as a difference from this base, so without it the expressions
    // and visemes are of no use and morphFace() does nothing.
    if (!m_headBase)
        return;
    const std::shared_ptr<Target> base = std::make_shared<Target>(*m_headBase);
    m_expressions.clear();
    // Entry 0 is the base itself. Its difference from the base is zero, so "no expression" has no
    // effect at any weight.
    m_expressions.emplace_back("", base);
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (const auto folder = resolveStoredName(def, "Expressions"))
        for (const auto& e : std::filesystem::directory_iterator(*folder, ec))
            files.push_back(e.path());
    // Directory iteration has no defined order. Sorting keeps the expression indices the same from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        if (lowerCase(f.extension().string()) != ".x")
            continue;
        // Stored in lower case to match setExpression, which lowers the requested name before
        // comparing.
        const std::string stem = lowerCase(f.stem().string());
        bool reserved = false;
        // The base and blink shapes are already held in their own members and must not show up as
        // expressions; for example "head blink" is skipped.
        for (const std::string& prefix : {c.headPrefix, c.lashesPrefix})
            reserved = reserved || stem == lowerCase(prefix) + " base" ||
                       stem == lowerCase(prefix) + " blink";
        if (reserved)
            continue;
        if (auto t = load("Expressions/" + f.filename().string(), c.headMeshName, headMesh()))
            m_expressions.emplace_back(stem, std::move(t));
    }
    m_visemes[0] = base;
    for (int k = 1; k < kVisemeTableSize; ++k) {
        char rel[32];
        std::snprintf(rel, sizeof rel, "Visemes/%02d.x", k);
        auto t = load(rel, c.headMeshName, headMesh());
        // A viseme without a usable file falls back to the base, so it leaves the lips unmoved
        // while its kVisemeJaw entry still opens the jaw.
        m_visemes[size_t(k)] = t ? std::shared_ptr<Target>(std::move(t)) : base;
    }
}

std::vector<std::string> TK3DModel::expressionNames() const {
    std::vector<std::string> names;
    for (const auto& e : m_expressions)
        names.push_back(e.first);
    return names;
}

// The name is looked up at once in the loaded list, so the model must be loaded first. An empty or
// unknown name leaves index 0, the neutral entry.
void TK3DModel::setExpression(const std::string& name) {
    m_expressionName = lowerCase(name);
    m_expressionIndex = 0;
    if (trimmed(m_expressionName).empty())
        return;
    for (size_t i = 0; i < m_expressions.size(); ++i)
        if (m_expressions[i].first == m_expressionName) {
            m_expressionIndex = int32_t(i);
            return;
        }
}

void TK3DModel::setMouth(int32_t visemeA, int32_t weightA, int32_t visemeB, int32_t weightB) {
    auto clamp = [](int32_t v) { return v >= 0 && v < kVisemeTableSize ? v : 0; };
    m_visemeA = clamp(visemeA);
    m_visemeB = clamp(visemeB);
    m_weightA = weightA;
    m_weightB = weightB;
}

// Mixes the jaw openings of both visemes by weight. The divisor is at least 100, so small weights
// open the jaw only partly, while larger sums become an average: visemes 7 and 1 at 100 each give
// (10000 + 500) / 200 = 52.5. Viseme 2 alone at 100 gives 84, which is -0.546 for Amy and about
// -1.793 for Joey, whose offset is -1.12072 even with the mouth closed.
float TK3DModel::jawOffset() const {
    const int32_t sum = m_weightA + m_weightB;
    const float divisor = sum > 100 ? float(sum) : 100.0f;
    const float x = (float(m_weightA) * float(kVisemeJaw[size_t(m_visemeA)]) +
                     float(m_weightB) * float(kVisemeJaw[size_t(m_visemeB)])) /
                    divisor;
    if (m_name == "Amy")
        return x * -0.65f / 100.0f;
    if (m_name == "Joey")
        return x * -0.800003f / 100.0f - 1.12072f;
    return x;
}

// Amy's face is the first mesh of the head frame's first child, Joey's the first mesh of the head
// frame itself. Returns -1 when that place is empty.
int TK3DModel::headMesh() const {
    const int f = findFrame(m_constants.headMeshName);
    if (f < 0)
        return -1;
    const TModelFrame& head = m_frames[size_t(f)];
    if (m_name == "Amy") {
        if (head.firstChild < 0 || m_frames[size_t(head.firstChild)].meshes.empty())
            return -1;
        return m_frames[size_t(head.firstChild)].meshes.front();
    }
    return head.meshes.empty() ? -1 : head.meshes.front();
}

int TK3DModel::lashesMesh() const {
    const int f = findFrame(m_constants.lashesMeshName);
    if (f < 0 || m_frames[size_t(f)].firstChild < 0)
        return -1;
    const TModelFrame& child = m_frames[size_t(m_frames[size_t(f)].firstChild)];
    return child.meshes.empty() ? -1 : child.meshes.front();
}

void TK3DModel::updateFrames(int frame, const TMatrix4& parent, float jaw) {
    // Iterates along the siblings; recursion only goes down.
    for (; frame >= 0; frame = m_frames[size_t(frame)].nextSibling) {
        TModelFrame& f = m_frames[size_t(frame)];
        const int b = f.boneIndex;
        // Without a usable bone matrix the frame keeps the transform from the file.
        if (b == 0 || !m_bones || b > m_boneCount) {
            f.combined = f.transform * parent;
        } else {
            // The bone matrix replaces the frame's own transform; the two are not multiplied
            // together.
            const TMatrix4& B = m_bones[b - 1];
            // Gums and tongue follow the jaw. The offset is added along z before R1 turns the
            // part, so it moves along R1's third row: a jaw of -0.546 shifts it by about -0.532 in
            // y and +0.122 in z of the parent's space. The guy's gum below works the same way with
            // R2.
            if (f.name == "tgrl1_gum" || f.name == "tgrl1_tongue") {
                const TMatrix4 R1{{{{-0.0f, -0.222735f, -0.974879f, 0},
                                    {-1, -0.0f, 0, 0},
                                    {-0.0f, 0.974879f, -0.222735f, 0},
                                    {-0.093274f, -2.850861f, -9.84572f, 1}}}};
                f.combined =
                    B * matrixTranslation(2.569562f, -0.000004f, -0.811417f + jaw) * R1 * parent;
            } else if (f.name == "tguy5_tgumtup01") {
                const TMatrix4 R2{{{{0.000002f, -0.173648f, -0.984808f, 0},
                                    {-1, -0.0f, -0.000002f, 0},
                                    {-0.0f, 0.984808f, -0.173648f, 0},
                                    {0.000009f, 0.874126f, -2.414115f, 1}}}};
                f.combined = B * matrixTranslation(2.414273f, -0.069355f, jaw) * R2 * parent;
            } else {
                f.combined = B * parent;
            }
        }
        updateFrames(f.firstChild, f.combined, jaw);
    }
}

// Collects the opaque meshes, walking siblings in the loop and children by recursion. The
// "tgrl1_tongue" frame adds no meshes of its own, though its children are still visited.
void TK3DModel::buildDrawList(int frame) {
    for (; frame >= 0; frame = m_frames[size_t(frame)].nextSibling) {
        const TModelFrame& f = m_frames[size_t(frame)];
        const bool isHead = f.name == m_constants.headMeshName;
        const bool isLashes = f.name == m_constants.lashesMeshName;
        if (!isHead || f.firstChild >= 0) {
            if (f.name != "tgrl1_tongue")
                for (int m : f.meshes)
                    m_drawList.push_back({m, false});
        } else if (!f.meshes.empty()) {
            m_drawList.push_back({f.meshes.front(), false});
        }
        // The meshes below the eyelash frame are left out here because pose() appends them at the
        // end as blended items.
        if (isLashes)
            continue;
        if (isHead && f.firstChild >= 0) {
            const TModelFrame& child = m_frames[size_t(f.firstChild)];
            // With a head base loaded, only the mesh that morphFace() reshapes is drawn from below
            // the head. Without one, everything under the head is drawn as imported.
            if (m_headBase) {
                if (!child.meshes.empty())
                    m_drawList.push_back({child.meshes.front(), false});
            } else {
                buildDrawList(f.firstChild);
            }
        } else if (!isHead) {
            buildDrawList(f.firstChild);
        }
    }
}

void TK3DModel::morphFace() {
    const int target = headMesh();
    if (!m_headBase || target < 0)
        return;
    // Blink is read as a signed byte, so 128 to 255 turn negative and count as open eyes. The
    // initial value of 255 becomes -1 and then 0.
    const int8_t signedBlink = int8_t(uint8_t(m_blink));
    const int32_t blink = signedBlink < 0 ? 0 : signedBlink;
    const std::array<int32_t, 7> inputs{blink,     m_expressionIndex, m_expressionWeight, m_visemeA,
                                        m_weightA, m_visemeB,         m_weightB};
    // m_lastMorph starts with a blink of 254, which the 0 to 127 range above can't produce, so the
    // first call does not stop here.
    if (inputs == m_lastMorph)
        return;
    TModelMesh& m = m_meshes[size_t(target)];
    const Target& base = *m_headBase;
    const Target* expression = size_t(m_expressionIndex) < m_expressions.size()
                                   ? m_expressions[size_t(m_expressionIndex)].second.get()
                                   : &base;
    const Target* parts[4] = {m_headBlink ? m_headBlink.get() : &base, expression,
                              m_visemes[size_t(m_visemeA)].get(),
                              m_visemes[size_t(m_visemeB)].get()};
    // Weights are percentages, and their effects add up: the same viseme in both slots at 60 and
    // 40 gives its full shape.
    const float w[4] = {float(blink) / 100.0f, float(m_expressionWeight) / 100.0f,
                        float(m_weightA) / 100.0f, float(m_weightB) / 100.0f};
    for (size_t v = 0; v < base.positions.size(); ++v) {
        // Starts from the base each time rather than from the mesh's current positions, so
        // repeated morphs do not pile up.
        TVector3 p = base.positions[v], n = base.normals[v];
        for (int k = 0; k < 4; ++k)
            if (parts[k] && w[k] != 0.0f) {
                addScaled(p, parts[k]->positions[v], base.positions[v], w[k]);
                addScaled(n, parts[k]->normals[v], base.normals[v], w[k]);
            }
        m.positions[v] = p;
        m.normals[v] = normalised(n);
    }
    m_lastMorph = inputs;
    ++m_morphCount;
}

// Blends the lashes with the same blink rule as the face, but on every pose and for positions
// only; the normals stay as imported.
void TK3DModel::morphLashes() {
    const int target = lashesMesh();
    if (!m_lashesBase || target < 0)
        return;
    const int8_t signedBlink = int8_t(uint8_t(m_blink));
    const float w = float(signedBlink < 0 ? 0 : signedBlink) / 100.0f;
    TModelMesh& m = m_meshes[size_t(target)];
    for (size_t v = 0; v < m_lashesBase->positions.size(); ++v) {
        TVector3 p = m_lashesBase->positions[v];
        if (m_lashesBlink)
            addScaled(p, m_lashesBlink->positions[v], m_lashesBase->positions[v], w);
        m.positions[v] = p;
    }
}

void TK3DModel::skin(TModelMesh& m) const {
    m.worldPositions.resize(m.positions.size());
    m.worldNormals.resize(m.normals.size());
    // A mesh without bones moves rigidly with the frame that holds it.
    if (!m.skinned()) {
        const TMatrix4& world = m_frames[size_t(m.frame)].combined;
        for (size_t v = 0; v < m.positions.size(); ++v) {
            m.worldPositions[v] = transformPoint(m.positions[v], world);
            // The world matrix contains the model scale, so the normals have to be brought back to
            // unit length.
            m.worldNormals[v] = normalised(transformNormal(m.normals[v], world));
        }
        return;
    }
    std::vector<TMatrix4> palette(m.boneFrames.size());
    // The offset takes a vertex from the bind pose into the bone's space, and the frame's combined
    // matrix then takes it to the world. This needs updateFrames() to have run already.
    for (size_t b = 0; b < palette.size(); ++b)
        palette[b] = m.boneOffsets[b] * m_frames[size_t(m.boneFrames[b])].combined;
    for (size_t v = 0; v < m.positions.size(); ++v) {
        TVector3 p{0, 0, 0}, n{0, 0, 0};
        float total = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float w = m.influenceWeights[v][size_t(k)];
            if (w <= 0.0f)
                continue;
            const TMatrix4& M = palette[size_t(m.influenceBones[v][size_t(k)])];
            const TVector3 q = transformPoint(m.positions[v], M),
                           r = transformNormal(m.normals[v], M);
            p = {p.x + w * q.x, p.y + w * q.y, p.z + w * q.z};
            n = {n.x + w * r.x, n.y + w * r.y, n.z + w * r.z};
            total += w;
        }
        // A vertex without any weight would collapse to the origin, so it follows the first bone
        // instead.
        if (total <= 0.0f) {
            p = transformPoint(m.positions[v], palette[0]);
            n = transformNormal(m.normals[v], palette[0]);
        }
        m.worldPositions[v] = p;
        m.worldNormals[v] = normalised(n);
    }
}

// The order matters: skinning reads the morphed positions and the combined matrices, and goes
// through the finished draw list. Meshes outside that list keep their earlier world vertices.
void TK3DModel::pose() {
    if (m_frames.empty())
        return;
    morphFace();
    morphLashes();
    // Scaling comes first, so the shift of -1.5 is in world units: for Amy at scale 0.05, a height
    // of 30 becomes 0.
    const TMatrix4 world = matrixScaling(m_constants.scale, m_constants.scale, m_constants.scale) *
                           matrixTranslation(0.0f, -1.5f, 0.0f);
    updateFrames(0, world, jawOffset());
    m_drawList.clear();
    buildDrawList(0);
    const int lashes = findFrame(m_constants.lashesMeshName);
    // The lashes go last so that they blend over the opaque meshes already drawn.
    if (lashes >= 0 && m_frames[size_t(lashes)].firstChild >= 0)
        for (int m : m_frames[size_t(m_frames[size_t(lashes)].firstChild)].meshes)
            m_drawList.push_back({m, true});
    for (const DrawItem& d : m_drawList)
        skin(m_meshes[size_t(d.mesh)]);
}

} // namespace sc

namespace sc {

Status TK3DModel::render(int w, int h, bool smooth, bool multisampled, QImage& out) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return {ErrorKind::Failed, "bad character picture size"};
    // Without multisampling, smoothing relies on a larger picture: 350 x 450 is rendered, and
    // returned, as 1400 x 1800.
    if (smooth && !multisampled) {
        w *= 4;
        h *= 4;
    }
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current)
        return {ErrorKind::Failed, "no OpenGL context is current"};
    // GL objects belong to the context they were created in, so a change of context needs a new
    // renderer.
    if (!m_gl || m_gl->context() != current)
        m_gl = std::make_unique<TCharacterGL>(current);
    pose();
    return m_gl->render(*this, w, h, multisampled, out);
}

} // namespace sc
