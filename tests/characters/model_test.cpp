// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_utils.h"
#include "characters/model_manager.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Checks the generated Amy and Joey models: their lookup by name, bone numbering, jaw movement and
// face morphing. Most tests share one manager, so a model keeps the mouth, expression and pose
// that an earlier test gave it. A test therefore sets the inputs it relies on before it reads a
// result.
std::filesystem::path charactersFolder() {
    return std::filesystem::path(SC_DEPOT_DIR) / "Characters";
}

// The generated models, loaded once for the whole suite.
TK3DModelManager& models() {
    // Built on the first call and kept until the program ends. Models are loaded when
    // getCharacterModel first asks for them.
    static TK3DModelManager manager(charactersFolder());
    return manager;
}

int boneOf(const TK3DModel& m, const std::string& frame) {
    // The stored boneIndex is one higher than the numbering used by constants() and the clips, so
    // a stored 2 means bone 1. An unknown frame gives -1.
    const int f = m.findFrame(frame);
    return f < 0 ? -1 : m.frames()[size_t(f)].boneIndex - 1;
}

} // namespace

TEST(CharacterModel, OnlyRegisteredNamesSelectAModel) {
    EXPECT_EQ(models().getCharacterModel("Bob"), nullptr);
    EXPECT_EQ(models().getCharacterModel("amy"), nullptr);
    EXPECT_EQ(models().findCharacterModel("Bob"), nullptr);
    std::vector<std::string> lines;
    // A new manager is needed to see the state before loading: findCharacterModel only looks up
    // what is already loaded, and the shared manager may have loaded Amy.
    TK3DModelManager fresh(charactersFolder());
    EXPECT_EQ(fresh.findCharacterModel("Amy"), nullptr);
    fresh.loadAll([&](const std::string& s) { lines.push_back(s); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading Amy...", "Loading Joey..."}));
    EXPECT_NE(fresh.findCharacterModel("Joey"), nullptr);
}

TEST(CharacterModel, NumberingGivesTheBoneTable) {
    struct Case {
        const char* name;
        int bones;
        const char* head;
        const char* neck;
        const char* root;
    } cases[] = {{"Amy", 87, "tgrl1_Head", "tgrl1_Neck", "tgrl1_Body"},
                 {"Joey", 84, "tguy5_Head", "tguy5_Neck", "tguy5_Body"}};
    for (const Case& c : cases) {
        TK3DModel* m = models().getCharacterModel(c.name);
        ASSERT_TRUE(m && m->loaded()) << c.name;
        EXPECT_EQ(m->boneCount(), c.bones);
        // The clip reader divides a file by clipBoneCount, so a model with another count would get
        // matrices meant for other bones.
        EXPECT_EQ(m->boneCount(), clipBoneCount(c.name));
        EXPECT_EQ(boneOf(*m, c.head), m->constants().headBone) << c.name;
        EXPECT_EQ(boneOf(*m, c.neck), m->constants().neckBone) << c.name;
        // Bone 1 must be the body, because clips keep their root travel there.
        EXPECT_EQ(boneOf(*m, c.root), 1) << c.name;
        EXPECT_GT(m->expressionNames().size(), 1u) << c.name;
        EXPECT_EQ(m->expressionNames()[0], "");
    }
}

TEST(CharacterModel, JawFollowsTheMouthWeights) {
    TK3DModel* amy = models().getCharacterModel("Amy");
    // The arguments are two pairs of shape and weight, and both shapes add to the jaw offset.
    amy->setMouth(2, 60, 11, 60);
    EXPECT_NEAR(amy->jawOffset(), -0.598f, 1e-5f);
    amy->setMouth(40, 100, -3, 0); // stored numbers outside the table close the mouth
    EXPECT_EQ(amy->jawOffset(), 0.0f);
    TK3DModel* joey = models().getCharacterModel("Joey");
    joey->setMouth(7, 100, 0, 0);
    EXPECT_NEAR(joey->jawOffset(), -0.800003f - 1.12072f, 1e-5f);
}

TEST(CharacterModel, FaceMorphsOnlyWhenItsInputsChange) {
    TK3DModel* m = models().getCharacterModel("Amy");
    std::vector<TMatrix4> bones(size_t(m->boneCount()));
    TKCharacterAnimationData* idle = m->clips()->getData("States\\A\\A");
    ASSERT_GT(idle->frameCount(), 0);
    copyClipFrame(m->boneCount(), *idle, bones.data(), false, 0);
    m->setBoneMatrices(bones.data());
    // Every face input is fixed and posed once, so the count read next does not depend on earlier
    // tests.
    m->setBlink(0);
    m->setExpression("");
    m->setMouth(0, 0, 0, 0);
    m->pose();
    const int before = m->morphCount();
    m->pose();
    EXPECT_EQ(m->morphCount(), before);
    m->setMouth(2, 100, 0, 0);
    m->pose();
    EXPECT_EQ(m->morphCount(), before + 1);
    m->setExpression("SMILE");
    EXPECT_GT(m->expressionIndex(), 0);
    // A blank name selects entry 0, the empty expression.
    m->setExpression("  ");
    EXPECT_EQ(m->expressionIndex(), 0);
    // The lashes blend after every solid mesh.
    ASSERT_FALSE(m->drawList().empty());
    EXPECT_TRUE(m->drawList().back().blended);
    // The shared model outlives the local bones, so it must not go on using them.
    m->setBoneMatrices(nullptr);
}
