// SPDX-License-Identifier: GPL-3.0-or-later
#include "model_design.h"

#include "characters/pose_math.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace sc::chargen {

namespace {

// The vectors become rows, so with row vectors a point (1, 0, 0) lands on x. The fourth row stays
// that of the identity; a translation has to be set afterwards, as the gum matrices do.
TMatrix4 axes(TVector3 x, TVector3 y, TVector3 z) {
    TMatrix4 m = TMatrix4::identity();
    m.m[0] = {x.x, x.y, x.z, 0};
    m.m[1] = {y.x, y.y, y.z, 0};
    m.m[2] = {z.x, z.y, z.z, 0};
    return m;
}

// Head and neck: local x is the figure's up (turning left and right), local
// y its right-hand side on screen (nodding), local z its forward.
const TMatrix4 kHeadAxes = axes({0, 1, 0}, {1, 0, 0}, {0, 0, -1});

// Fills the joint list of a design it only refers to. Parents must be added before their children,
// and the order of calls among siblings decides their numbers in numbering().
class Builder {
public:
    explicit Builder(ModelDesign& design) : m_design(design) {}
    // The position is in model space, not relative to the parent. A parent name that is not in the
    // list yet gives -1, which would make the joint another root.
    int add(const std::string& name, const std::string& parent, TVector3 pos,
            const TMatrix4& orientation = TMatrix4::identity()) {
        Joint j;
        j.name = name;
        j.parent = parent.empty() ? -1 : m_design.find(parent);
        j.position = pos;
        j.orientation = orientation;
        m_design.joints.push_back(j);
        return int(m_design.joints.size()) - 1;
    }
    // The zero position is a mere filler: with fixedLocal set, restModel and restLocal use the
    // given matrix and ignore position and orientation.
    void addFixed(const std::string& name, const std::string& parent, const TMatrix4& local) {
        add(name, parent, {0, 0, 0});
        m_design.joints.back().fixedLocal = true;
        m_design.joints.back().local = local;
    }

private:
    ModelDesign& m_design;
};

// side is 1 for the left arm, at positive x, and -1 for the right. With Amy's measures the left
// forearm starts at x 6.2 + 0.8 = 7.0 and y 39.5, and the finger joints at y 30.5 - 2.5 - 1.0 =
// 27.0.
void addArm(Builder& b, const std::string& p, const std::string& parent, float side,
            const Figure& f, int fingers) {
    const std::string s = side > 0 ? "L" : "R";
    b.add(p + s + "Clavicle", parent, {side * 1.8f, f.shoulderY, 0});
    b.add(p + s + "UpperArm", p + s + "Clavicle", {side * f.shoulderX, f.shoulderY, 0});
    b.add(p + s + "Forearm", p + s + "UpperArm", {side * (f.shoulderX + 0.8f), f.elbowY, 0});
    b.add(p + s + "Hand", p + s + "Forearm", {side * f.handX, f.wristY, 0});
    const float handY = f.wristY - 2.5f;
    b.add(p + s + "Thumb", p + s + "Hand", {side * (f.handX - 0.6f), handY + 0.8f, -1.0f});
    // The count includes the thumb: 3 adds a separate index finger, any other value one joint for
    // all fingers. It changes the bone numbers of everything listed after the hand.
    if (fingers == 3) {
        b.add(p + s + "Index", p + s + "Hand", {side * f.handX, handY - 1.0f, -0.6f});
        b.add(p + s + "Fingers", p + s + "Hand", {side * f.handX, handY - 1.0f, 0.4f});
    } else {
        b.add(p + s + "Fingers", p + s + "Hand", {side * f.handX, handY - 1.0f, 0.0f});
    }
}

void addLegs(Builder& b, const std::string& p, const Figure& f) {
    b.add(p + "LThigh", p + "Pelvis", {f.hipX, f.hipY, 0});
    b.add(p + "RThigh", p + "Pelvis", {-f.hipX, f.hipY, 0});
    // Right before left has no effect on the numbering, as each of these joints is its parent's
    // only child; the two thighs above are siblings, and there the order counts.
    for (const char* s : {"R", "L"}) {
        const float side = std::string(s) == "L" ? 1.0f : -1.0f;
        b.add(p + s + "Calf", p + s + "Thigh", {side * f.hipX, f.kneeY, 0});
        b.add(p + s + "Foot", p + s + "Calf", {side * f.hipX, f.ankleY, 0});
        b.add(p + s + "Toe", p + s + "Foot", {side * f.hipX, 0.8f, -3.6f});
    }
}

} // namespace

// Letter case matters: Amy has both a Body and a body frame, and both a Head and a head. If a name
// occurred twice, the first would win.
int ModelDesign::find(const std::string& n) const {
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i].name == n)
            return int(i);
    return -1;
}

TMatrix4 ModelDesign::restModel(int j) const {
    const Joint& joint = joints[size_t(j)];
    // Only a fixed frame needs its parent here, its local transform being applied first and the
    // parent's rest matrix after it. Other joints already hold their place in model space.
    if (joint.fixedLocal)
        return joint.parent < 0 ? joint.local : joint.local * restModel(joint.parent);
    return joint.orientation *
           matrixTranslation(joint.position.x, joint.position.y, joint.position.z);
}

TMatrix4 ModelDesign::restLocal(int j) const {
    const int p = joints[size_t(j)].parent;
    if (joints[size_t(j)].fixedLocal)
        return joints[size_t(j)].local;
    if (p < 0)
        return restModel(j);
    // Times the parent's rest matrix this gives the joint's own again. Amy's Head lies 2.5 above
    // her Neck (54.0 - 51.5), and as both have local x pointing up, the result is a plain shift of
    // 2.5 along x.
    return restModel(j) * matrixInverse(restModel(p));
}

// Accepts -1 for the roots. The result keeps joint list order, on which the written file and the
// numbering both rest.
std::vector<int> ModelDesign::children(int j) const {
    std::vector<int> out;
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i].parent == j)
            out.push_back(int(i));
    return out;
}

std::vector<int> ModelDesign::numbering() const {
    std::vector<int> order;
    std::function<void(const std::vector<int>&, size_t)> list = [&](const std::vector<int>& l,
                                                                    size_t i) {
        if (i >= l.size())
            return;
        // The order of these three steps is the numbering. For Amy, Root is 0, its children Body
        // and body are 1 and 2, then Pelvis and Spine 3 and 4, and Spine's chain runs on to Neck
        // at 8. Pelvis has to wait for all that hangs from Spine, so the legs come last.
        order.push_back(l[i]);
        list(l, i + 1);
        list(children(l[i]), 0);
    };
    list(children(-1), 0);
    return order;
}

ModelDesign amySpec() {
    ModelDesign s;
    s.name = "Amy";
    s.prefix = "tgrl1_";
    // selfCheck compares these numbers with numbering(), so adding, removing or reordering frames
    // below makes the generator fail until both agree.
    s.boneCount = 87;
    s.headBone = 23;
    s.neckBone = 8;
    s.eyeBone1 = 77;
    s.eyeBone2 = 78;
    s.hasLashes = true;
    s.longHair = true;
    s.scale = 0.05f;
    s.jawRest = 0.0f;
    s.jawPerPercent = -0.65f / 100.0f;
    s.gumT = {2.569562f, -0.000004f, -0.811417f};
    s.gumR = axes({-0.0f, -0.222735f, -0.974879f}, {-1, -0.0f, 0}, {-0.0f, 0.974879f, -0.222735f});
    s.gumR.m[3] = {-0.093274f, -2.850861f, -9.84572f, 1};
    Figure& f = s.fig;
    // Filled by position in the order Figure declares its fields, so the two must change together:
    // 32.0 is hipY, 17.0 kneeY, 3.2 ankleY and 3.1 hipX.
    f = {32.0f, 17.0f, 3.2f,  3.1f,  37.0f, 44.0f, 49.5f, 6.2f, 39.5f,
         30.5f, 7.6f,  51.5f, 54.0f, 60.5f, 6.3f,  6.9f,  6.3f, 2.3f,
         61.6f, -4.9f, 1.55f, 56.6f, 1.6f,  5.2f,  3.5f,  5.6f, 12.0f};
    Builder b(s);
    const std::string p = s.prefix;
    b.add(p + "Root", "", {0, 0, 0});
    b.add(p + "Body", p + "Root", {0, f.hipY + 1.0f, 0});
    // Must follow Body, which has to keep number 1: the root travel of the clips is read from that
    // bone.
    b.add(p + "body", p + "Root", {0, 0, 0});
    b.add(p + "Pelvis", p + "Body", {0, f.hipY + 1.0f, 0});
    b.add(p + "Spine", p + "Body", {0, f.hipY + 3.0f, 0});
    b.add(p + "Spine1", p + "Spine", {0, f.waistY, 0});
    b.add(p + "Spine2", p + "Spine1", {0, f.chestY - 3.0f, 0});
    b.add(p + "Spine3", p + "Spine2", {0, f.chestY, 0});
    b.add(p + "Neck", p + "Spine3", {0, f.neckY, 0}, kHeadAxes);
    addArm(b, p, p + "Spine3", 1.0f, f, 3);
    addArm(b, p, p + "Spine3", -1.0f, f, 3);
    b.add(p + "Head", p + "Neck", {0, f.headY, 0}, kHeadAxes);
    b.add(p + "face", p + "Head", {0, f.headCenterY, 0});
    b.add(p + "mouth", p + "Head", {0, f.mouthY, -f.headRz});
    b.add(p + "hair", p + "Head", {0, f.headCenterY, 0});
    b.add(p + "Eyelashes", p + "Head", {0, 0, 0});
    b.add(p + "head", p + "Head", {0, 0, 0});
    b.add(p + "headmesh", p + "head", {0, 0, 0});
    b.add(p + "lashesmesh", p + "Eyelashes", {0, 0, 0});
    // The jaw's rest offset goes into z of the translation, before the fixed matrix turns it. Gum
    // and tongue share the result, and the tongue's mesh frame adds nothing to it.
    const TMatrix4 gum = matrixTranslation(s.gumT.x, s.gumT.y, s.gumT.z + s.jawRest) * s.gumR;
    b.addFixed(p + "gum", p + "mouth", gum);
    b.addFixed(p + "tongue", p + "mouth", gum);
    b.addFixed(p + "tonguemesh", p + "tongue", TMatrix4::identity());
    b.add(p + "eyes", p + "face", {0, f.eyeY, f.eyeZ});
    // The count fixes the eye numbers. The eyes frame is 34 and these siblings take 35 to 76; only
    // then come its children, LEye at 77 and REye at 78.
    for (int i = 1; i <= 42; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, "facerig%02d", i);
        b.add(p + n, p + "face", {0, f.headCenterY, 0});
    }
    // Looking up and down turns about local x, left and right about local z.
    const TMatrix4 eyeAxes = axes({1, 0, 0}, {0, 0, -1}, {0, 1, 0});
    b.add(p + "LEye", p + "eyes", {f.eyeX, f.eyeY, f.eyeZ}, eyeAxes);
    b.add(p + "REye", p + "eyes", {-f.eyeX, f.eyeY, f.eyeZ}, eyeAxes);
    addLegs(b, p, f);
    return s;
}

ModelDesign joeySpec() {
    ModelDesign s;
    s.name = "Joey";
    s.prefix = "tguy5_";
    s.boneCount = 84;
    s.headBone = 17;
    s.neckBone = 4;
    s.eyeBone1 = 70;
    s.eyeBone2 = 72;
    s.eyeAxisSwap = true;
    s.hasLashes = false;
    s.longHair = false;
    s.scale = 0.0447f;
    s.jawRest = -1.12072f;
    s.jawPerPercent = -0.800003f / 100.0f;
    s.gumT = {2.414273f, -0.069355f, 0.0f};
    s.gumR = axes({0.000002f, -0.173648f, -0.984808f}, {-1, -0.0f, -0.000002f},
                  {-0.0f, 0.984808f, -0.173648f});
    s.gumR.m[3] = {0.000009f, 0.874126f, -2.414115f, 1};
    Figure& f = s.fig;
    f = {36.5f, 19.5f, 3.5f,  3.6f,  42.0f, 50.0f, 56.5f, 7.6f, 45.0f,
         34.5f, 9.0f,  58.5f, 61.0f, 68.0f, 6.6f,  7.4f,  6.7f, 2.4f,
         69.0f, -5.3f, 1.5f,  63.6f, 1.8f,  6.4f,  4.0f,  6.2f, 13.5f};
    Builder b(s);
    const std::string p = s.prefix;
    b.add(p + "Root", "", {0, 0, 0});
    b.add(p + "Body", p + "Root", {0, f.hipY + 1.0f, 0});
    b.add(p + "Pelvis", p + "Body", {0, f.hipY + 1.0f, 0});
    b.add(p + "Spine", p + "Body", {0, f.waistY, 0});
    b.add(p + "Neck", p + "Spine", {0, f.neckY, 0}, kHeadAxes);
    addArm(b, p, p + "Spine", 1.0f, f, 2);
    addArm(b, p, p + "Spine", -1.0f, f, 2);
    b.add(p + "Head", p + "Neck", {0, f.headY, 0}, kHeadAxes);
    b.add(p + "face", p + "Head", {0, f.headCenterY, 0});
    b.add(p + "jaw", p + "Head", {0, f.mouthY, -f.headRz});
    b.add(p + "hair", p + "Head", {0, f.headCenterY, 0});
    b.add(p + "head", p + "Head", {0, 0, 0});
    // Unlike Amy's, this body frame hangs from Head. The mesh in it is skinned to all joints, and
    // Body is left as the only child of Root, with number 1.
    b.add(p + "body", p + "Head", {0, 0, 0});
    b.addFixed(p + "tgumtup01", p + "jaw",
               matrixTranslation(s.gumT.x, s.gumT.y, s.gumT.z + s.jawRest) * s.gumR);
    b.add(p + "eyes", p + "face", {0, f.eyeY, f.eyeZ});
    // With the eyes frame at 24 these take 25 to 69, so the first child of eyes, LEye, gets 70.
    for (int i = 1; i <= 45; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, "facerig%02d", i);
        b.add(p + n, p + "face", {0, f.headCenterY, 0});
    }
    // Left and right turn about local x, up and down about local y.
    const TMatrix4 eyeAxes = axes({0, -1, 0}, {1, 0, 0}, {0, 0, 1});
    // Local x points straight down here, while Amy's eyes have their vertical axis on local z.
    b.add(p + "LEye", p + "eyes", {f.eyeX, f.eyeY, f.eyeZ}, eyeAxes);
    // Sits between the two eyes in the list, which is why REye is 72 and not 71.
    b.add(p + "EyeMid", p + "eyes", {0, f.eyeY, f.eyeZ});
    b.add(p + "REye", p + "eyes", {-f.eyeX, f.eyeY, f.eyeZ}, eyeAxes);
    b.add(p + "LLid", p + "eyes", {f.eyeX, f.eyeY, f.eyeZ});
    b.add(p + "RLid", p + "eyes", {-f.eyeX, f.eyeY, f.eyeZ});
    b.add(p + "EyeNub", p + "eyes", {0, f.eyeY, f.eyeZ});
    addLegs(b, p, f);
    return s;
}

} // namespace sc::chargen
