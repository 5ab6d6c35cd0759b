// SPDX-License-Identifier: GPL-3.0-or-later
#include "clips.h"

#include "characters/pose_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace sc::chargen {

namespace {

// Authors a set of skeletal animation clips from formulas and writes each one as raw float
// matrices. writeClips builds a clip frame by frame: it takes a standing pose from Author, adds
// joint turns on top, and passes the finished clip through its put helper to Author::write, where
// poseBones turns each pose into one matrix per bone. Turns accumulate in a pose while yaw and the
// root's x are assigned, so an override has to follow the call to stand. The guide files repeat
// frame numbers and style names used in the code and must change together with them. The first
// failure ends the run, leaving what was already written on disk and in the list.
constexpr float kPi = 3.14159265358979f;

// The clamp lets callers pass a time outside [0, 1] to finish early or start late: ease(t / 0.5)
// is complete at t = 0.5 and stays there. The curve has zero slope at both ends; ease(0.25) is
// about 0.16 and ease(0.5) is 0.5.
float ease(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
float rad(float d) {
    return d * kPi / 180.0f;
}

// Indexed by the same facing number as kFacingYaw, so the two arrays must keep one order. The
// strings become folder and file names.
const char* kFacings[3] = {"A", "L45", "R45"};
const float kFacingYaw[3] = {0.0f, -45.0f, 45.0f};

// Matrices here act on row vectors, so the translation sits in row 3; resetting that row leaves
// the pure rotation.
TMatrix4 rotationOf(const TMatrix4& m) {
    TMatrix4 r = m;
    r.m[3] = {0, 0, 0, 1};
    return r;
}

// Rise over [0, a], hold to b, fall to the end (frames of a clip of n).
float envelope(int f, int a, int b, int n) {
    // The max avoids a division by zero when the clip has no rise (a = 0); frame 0 then still
    // gives 0.
    if (f <= a)
        return ease(float(f) / float(std::max(1, a)));
    if (f <= b)
        return 1.0f;
    // Dividing by n - 1 - b makes the last frame land exactly on 0. For the bow (18, 34, 60),
    // frame 9 gives 0.5, frames 18 to 34 give 1, and frame 59 gives 1 - ease(25 / 25) = 0.
    return 1.0f - ease(float(f - b) / float(std::max(1, n - 1 - b)));
}

// Holds the design by reference, so the design must outlive it. The bone order is computed once
// and shared by the clips written through it.
class Author {
public:
    explicit Author(const ModelDesign& design) : m_design(design) {}

    bool has(const std::string& joint) const { return m_design.find(m_design.prefix + joint) >= 0; }

    // Standing at ease; `phase` moves the breath (radians).
    Pose stand(int facing, float phase = 0.0f) const {
        // The terms repeat after a phase of 2 pi, so a clip running the phase through one full
        // turn loops without a jump. With the default phase of 0 the result is the fixed pose from
        // which the gestures start and to which they return.
        Pose p;
        p.yaw = kFacingYaw[facing];
        // Left and right arms mirror each other through the sign of z. At phase 0 the breath term
        // is 1.2 * sin(1), so the arms hang about 8 degrees out rather than 7.
        p.turn("LUpperArm", 0, 0, 7.0f + 1.2f * std::sin(phase + 1.0f));
        p.turn("RUpperArm", 0, 0, -7.0f - 1.2f * std::sin(phase + 1.0f));
        p.turn("LForearm", 10, 0, 0);
        p.turn("RForearm", 10, 0, 0);
        // Breath goes into the chest joint where the skeleton has one, otherwise into the single
        // spine joint.
        p.turn(has("Spine1") ? "Spine1" : "Spine", -1.0f * std::sin(phase), 0, 0);
        p.turn("Head", 1.2f * std::sin(phase), 0, 1.5f * std::sin(2.0f * phase));
        p.root.y = 0.06f * std::sin(2.0f * phase);
        return p;
    }

    // Bends the back forward (negative) over the spine joints there are.
    void bend(Pose& p, float degrees) const {
        // The three shares add up to 1, so the total bend is the same for both skeletons: -32
        // degrees becomes -9.6, -12.8 and -9.6. A turn for a joint the design lacks would simply
        // be ignored by poseBones.
        if (has("Spine1")) {
            p.turn("Spine", degrees * 0.3f, 0, 0);
            p.turn("Spine1", degrees * 0.4f, 0, 0);
            p.turn("Spine2", degrees * 0.3f, 0, 0);
        } else {
            p.turn("Spine", degrees, 0, 0);
        }
    }

    std::vector<TMatrix4> bones(const Pose& p) const { return poseBones(m_design, m_order, p); }

    bool write(const std::filesystem::path& animations, const std::string& rel, const Clip& clip,
               std::vector<std::string>& written, std::string& error) const {
        const std::filesystem::path file = animations / (rel + ".sc3da");
        std::error_code ec;
        // A failure here is not reported at once; it shows up when the file below can't be opened.
        std::filesystem::create_directories(file.parent_path(), ec);
        const size_t n = clip.size();
        std::vector<std::vector<TMatrix4>> frames;
        frames.reserve(n);
        for (const Pose& p : clip)
            frames.push_back(bones(p));
        // The frames were computed pose by pose, but the file is ordered by bone: all frames of
        // the first bone, then all frames of the next, 16 floats per matrix, row by row. No header
        // is written, so a reader has to know the bone count to recover the number of frames.
        std::vector<float> data;
        data.reserve(n * m_order.size() * 16);
        for (size_t b = 0; b < m_order.size(); ++b)
            for (size_t k = 0; k < n; ++k)
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        data.push_back(frames[k][b].m[r][c]);
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "wb"), &std::fclose);
        // A null file and a short write end in the same error, and the clip's name is then not
        // added to the list.
        if (!f || std::fwrite(data.data(), sizeof(float), data.size(), f.get()) != data.size()) {
            error = "cannot write " + file.string();
            return false;
        }
        written.push_back(rel);
        return true;
    }

    const ModelDesign& m_design;
    // Initialised from m_design, so it has to stay declared after it: members are initialised in
    // declaration order.
    const std::vector<int> m_order = m_design.numbering();
};

// Legs, arms and bounce of a walk at gait phase p (one period = two steps).
void gait(Pose& p, float phase, float amp) {
    // At phase 0.25 the sine is 1: the left thigh swings 24 degrees forward, the right one 24
    // back, and the arms go the opposite way by 16. Half a period later the sides are exchanged.
    const float s = std::sin(2.0f * kPi * phase), c = std::cos(2.0f * kPi * phase);
    p.turn("LThigh", 24.0f * s * amp, 0, 0);
    p.turn("RThigh", -24.0f * s * amp, 0, 0);
    // The knee bends while its own thigh is moving forward, which is when the cosine is positive
    // for the left leg and negative for the right. The constant 5 degrees keep the standing leg
    // from locking straight.
    p.turn("LCalf", -amp * (5.0f + 38.0f * std::max(0.0f, c)), 0, 0);
    p.turn("RCalf", -amp * (5.0f + 38.0f * std::max(0.0f, -c)), 0, 0);
    p.turn("LUpperArm", -16.0f * s * amp, 0, 0);
    p.turn("RUpperArm", 16.0f * s * amp, 0, 0);
    p.turn("LForearm", 12.0f * amp, 0, 0);
    p.turn("RForearm", 12.0f * amp, 0, 0);
    p.turn("Spine", 0, 4.0f * s * amp, 0);
    // The cosine runs at twice the gait frequency, giving one bounce per step. It is added to the
    // root's height so that the offset from stand survives.
    p.root.y += amp * (0.3f * std::cos(4.0f * kPi * phase) - 0.25f);
}

// Sideways steps towards `dir`: the leading leg opens, the other closes.
void sideStep(Pose& p, float q, float amp, float dir) {
    const std::string lead = dir > 0 ? "L" : "R", trail = dir > 0 ? "R" : "L";
    // Expects q in [0, 1). Each half is one sine hump that starts and ends at 0, so the legs are
    // together at q = 0 and 0.5 and the move repeats without a jump.
    if (q < 0.5f) {
        const float k = std::sin(2.0f * kPi * q);
        p.turn(lead + "Thigh", 0, 0, dir * 14.0f * k * amp);
        p.turn(lead + "Calf", -8.0f * k * amp, 0, 0);
    } else {
        const float k = std::sin(2.0f * kPi * (q - 0.5f));
        // The same sign of z as for the leading leg means outward for that one but inward for this
        // one, which is what closes the stance.
        p.turn(trail + "Thigh", 0, 0, dir * 14.0f * k * amp);
        p.turn(trail + "Calf", -8.0f * k * amp, 0, 0);
    }
    p.root.y += -0.25f * amp * std::sin(2.0f * kPi * q) * std::sin(2.0f * kPi * q);
}

// stepsPerCycle does more than fill the guide: 1 selects sideways steps and 2 the normal gait, and
// it also sets the clip lengths and the number of out variants.
struct Style {
    const char* name;
    int stepsPerCycle;
    float yawRight; // body turn while walking towards +x
    float phaseSign;
    float armAmp;
};
// The names serve as folder names and as the file names of the cycle clips, and they are repeated
// in reorder.txt at the end of writeClips. A phaseSign of -1 plays the gait in reverse for walking
// backward.
const Style kStyles[] = {
    {"generic", 2, -90.0f, 1.0f, 0.8f},
    {"forward", 2, -90.0f, 1.0f, 1.0f},
    {"backward", 2, 90.0f, -1.0f, 0.6f},
    {"lateral stepping", 1, 0.0f, 1.0f, 0.0f},
};

void walkPose(const Author& a, Pose& p, const Style& st, float dir, float phase, float amp) {
    (void)a;
    // sideStep needs a phase within one period, so whole periods are dropped here: a phase of 1
    // becomes 0, where the legs are together again. gait is periodic by itself and needs no
    // wrapping.
    if (st.stepsPerCycle == 1) {
        sideStep(p, phase - std::floor(phase), amp, dir);
        return;
    }
    gait(p, st.phaseSign * phase, amp);
}

} // namespace

std::vector<TMatrix4> poseBones(const ModelDesign& design, const std::vector<int>& order,
                                const Pose& pose) {
    std::vector<TMatrix4> out;
    out.reserve(order.size());
    for (int j : order) {
        const Joint& joint = design.joints[size_t(j)];
        // Poses use names without the prefix. The joints listed in the order must therefore carry
        // the design's prefix, or the lookup fails to match.
        const std::string name = joint.name.substr(design.prefix.size());
        // A joint with a fixed local matrix ignores any turns given for it in the pose.
        if (joint.fixedLocal) {
            out.push_back(TMatrix4::identity());
            continue;
        }
        TVector3 t{};
        if (auto it = pose.turns.find(name); it != pose.turns.end())
            t = it->second;
        // With row vectors the leftmost factor acts first, which gives the order x, y, z. A joint
        // without an entry has zero turns and gets the identity.
        const TMatrix4 q =
            matrixRotationX(rad(t.x)) * matrixRotationY(rad(t.y)) * matrixRotationZ(rad(t.z));
        // The pose's yaw and root offset enter here and nowhere else; the rest of the figure
        // follows through its parents.
        if (name == "Body") {
            out.push_back(matrixRotationY(rad(pose.yaw)) * q *
                          matrixTranslation(joint.position.x + pose.root.x,
                                            joint.position.y + pose.root.y,
                                            joint.position.z + pose.root.z));
            continue;
        }
        const TMatrix4 local = design.restLocal(j);
        const TMatrix4 r = rotationOf(local);
        const TMatrix4 tr = matrixTranslation(local.m[3][0], local.m[3][1], local.m[3][2]);
        if (joint.parent < 0) {
            out.push_back(r * q * tr);
            continue;
        }
        // The turns are given about the model's axes, but a bone's matrix is relative to its
        // parent. With c as the parent's rest rotation, r * (c * q * inverse(c)) * c equals r * c
        // * q: the rest orientation followed by the turn in model axes. With no turn the product
        // falls back to the rest matrix.
        const TMatrix4 c = rotationOf(design.restModel(joint.parent));
        // The translation comes last, so a joint turns about its own origin and its offset from
        // the parent stays as it was at rest.
        out.push_back(r * (c * q * matrixInverse(c)) * tr);
    }
    return out;
}

bool writeClips(const ModelDesign& design, const std::filesystem::path& anim,
                std::vector<std::string>& written, std::string& error) {
    Author a(design);
    const float s = design.fig.stepLength;
    auto put = [&](const std::string& rel, const Clip& clip) {
        return a.write(anim, rel, clip, written, error);
    };

    for (int f = 0; f < 3; ++f) {
        const std::string base = std::string("States/") + kFacings[f] + "/";
        // Standing.
        {
            Clip c;
            // Dividing by 120 and not 119 leaves out the closing frame, which would equal frame 0
            // and make the loop hesitate.
            for (int k = 0; k < 120; ++k)
                c.push_back(a.stand(f, 2.0f * kPi * float(k) / 120.0f));
            if (!put(base + kFacings[f], c))
                return false;
        }
        // Pointing: frame r raises the arm by r / 34.
        struct PointClip {
            const char* name;
            const char* arm;
            float z, x, head;
        };
        // The side in a file name is the opposite of the arm prefix: "Point Right" raises the L
        // arm. Mirrored pairs differ in the signs of z and head.
        const PointClip points[] = {{"Point Right Upper", "L", 150.0f, 15.0f, -12.0f},
                                    {"Point Right Lower", "L", 25.0f, 40.0f, -12.0f},
                                    {"Point Left Upper", "R", -150.0f, 15.0f, 12.0f},
                                    {"Point Left Lower", "R", -25.0f, 40.0f, 12.0f}};
        for (const PointClip& pc : points) {
            Clip c;
            // There are 35 frames, with both ends included, and the arm stays up at the end. Since
            // the raise is eased, frame 17 is halfway: for "Point Right Upper" the z turn is then
            // 75 of 150 degrees.
            for (int r = 0; r <= 34; ++r) {
                const float e = ease(float(r) / 34.0f);
                Pose p = a.stand(f);
                p.turn(std::string(pc.arm) + "UpperArm", pc.x * e, 0, pc.z * e);
                p.turn(std::string(pc.arm) + "Forearm", -10.0f * e, 0, 0);
                p.turn("Head", 0, pc.head * e, 0);
                p.turn("Spine", 0, pc.head * 0.3f * e, 0);
                c.push_back(p);
            }
            if (!put(base + "Point/" + pc.name, c))
                return false;
        }
        // Actions.
        {
            Clip c;
            for (int k = 0; k < 60; ++k) {
                const float e = envelope(k, 18, 34, 60);
                Pose p = a.stand(f);
                a.bend(p, -32.0f * e);
                p.turn("Head", -14.0f * e, 0, 0);
                p.turn("LUpperArm", 12.0f * e, 0, 0);
                p.turn("RUpperArm", 12.0f * e, 0, 0);
                c.push_back(p);
            }
            if (!put(base + "Actions/Intro/Bow", c))
                return false;
        }
        {
            Clip c;
            for (int k = 0; k < 75; ++k) {
                const float e = envelope(k, 20, 50, 75);
                // One wave takes 10 frames, so frames 20 to 50 hold three whole waves and the
                // value is 0 at both ends. That allows the range to be looped, and the guide file
                // lists it as 20-50.
                const float wave =
                    k >= 20 && k <= 50 ? std::sin(2.0f * kPi * float(k - 20) / 10.0f) : 0.0f;
                Pose p = a.stand(f);
                p.turn("LUpperArm", 10.0f * e, 0, 128.0f * e);
                // While the arm is up, the forearm swings between -3 and 53 degrees.
                p.turn("LForearm", 0, 0, e * (25.0f + 28.0f * wave));
                p.turn("Head", 0, -6.0f * e, -5.0f * e);
                c.push_back(p);
            }
            if (!put(base + "Actions/End/Bye Bye", c))
                return false;
        }
        {
            Clip c;
            for (int k = 0; k < 70; ++k) {
                const float e = envelope(k, 25, 45, 70);
                // One full wiggle over the held frames 25 to 45, the loop range given in the guide
                // file.
                const float wiggle =
                    k >= 25 && k <= 45 ? std::sin(2.0f * kPi * float(k - 25) / 20.0f) : 0.0f;
                Pose p = a.stand(f);
                p.turn("LUpperArm", 38.0f * e, 0, 12.0f * e);
                p.turn("LForearm", 100.0f * e, -30.0f * e, 0);
                p.turn("LHand", -25.0f * e, 0, 8.0f * wiggle * e);
                p.turn("Head", -16.0f * e, -10.0f * e, 0);
                c.push_back(p);
            }
            if (!put(base + "Actions/Gestures/Look At Nails", c))
                return false;
        }
        {
            Clip c;
            for (int k = 0; k < 45; ++k) {
                const float e = envelope(k, 15, 25, 45);
                Pose p = a.stand(f);
                p.turn("LClavicle", 0, 0, 12.0f * e);
                p.turn("RClavicle", 0, 0, -12.0f * e);
                p.turn("LUpperArm", 10.0f * e, 0, 20.0f * e);
                p.turn("RUpperArm", 10.0f * e, 0, -20.0f * e);
                p.turn("LForearm", 60.0f * e, 0, 0);
                p.turn("RForearm", 60.0f * e, 0, 0);
                p.turn("Head", 0, 0, 7.0f * e);
                c.push_back(p);
            }
            if (!put(base + "Actions/Gestures/Shrug", c))
                return false;
        }
        {
            Clip c;
            for (int k = 0; k < 40; ++k) {
                Pose p = a.stand(f);
                // The max removes the backward half of the sine, leaving two nods with a rest
                // after each, deepest at frames 5 and 25.
                p.turn("Head", -13.0f * std::max(0.0f, std::sin(2.0f * kPi * float(k) / 20.0f)), 0,
                       0);
                c.push_back(p);
            }
            if (!put(base + "Actions/Gestures/Nod", c))
                return false;
        }
        // Mimic: small gestures of the hand at the screen.
        struct Mimic {
            const char* name;
            int frames;
            float lift, out, taps, sweep;
        };
        const Mimic mimic[] = {{"click", 24, 35, 15, 1, 0},
                               {"select", 30, 40, 18, 0, 14},
                               {"select item", 30, 30, 20, 2, 0},
                               {"select tab", 30, 55, 12, 1, 0},
                               {"drag slider", 40, 45, 10, 0, 24}};
        for (const Mimic& m : mimic) {
            Clip c;
            // Rise, hold and fall take a third each; 24 frames give a rise to frame 8 and a hold
            // to frame 16. A clip needs at least 2 frames, or hold - rise is 0 and the division
            // for t fails.
            const int rise = m.frames / 3, hold = m.frames * 2 / 3;
            for (int k = 0; k < m.frames; ++k) {
                const float e = envelope(k, rise, hold, m.frames);
                const float t = float(std::clamp(k - rise, 0, hold - rise)) / float(hold - rise);
                // t runs from 0 to 1 over the hold, so the finger press happens while the arm is
                // up; with one tap it is deepest at t = 0.5.
                const float tap = m.taps > 0 ? std::max(0.0f, std::sin(kPi * m.taps * t)) : 0.0f;
                Pose p = a.stand(f);
                // The sweep follows half a sine, out and back, so the arm is where it began when
                // the fall starts. For "drag slider" the z turn goes from 10 to 34 degrees and
                // returns.
                p.turn("LUpperArm", m.lift * e, 0, (m.out + m.sweep * std::sin(kPi * t)) * e);
                p.turn("LForearm", 35.0f * e, 0, 0);
                p.turn("LHand", -25.0f * tap * e, 0, 0);
                p.turn("Head", -6.0f * e, -8.0f * e, 0);
                c.push_back(p);
            }
            if (!put(base + "Mimic/" + m.name, c))
                return false;
        }
        // Poses: into the pose, a breathing hold, back to standing.
        struct PoseClip {
            const char* path;
            std::function<void(Pose&, float)> apply;
        };
        const PoseClip poses[] = {
            {"Pose/Standing/Arms Crossed",
             [](Pose& p, float e) {
                 p.turn("LUpperArm", 22.0f * e, 0, -8.0f * e);
                 p.turn("RUpperArm", 22.0f * e, 0, 8.0f * e);
                 p.turn("LForearm", 92.0f * e, 60.0f * e, 0);
                 p.turn("RForearm", 92.0f * e, -60.0f * e, 0);
             }},
            {"Pose/Standing/Hands On Hips",
             [](Pose& p, float e) {
                 p.turn("LUpperArm", -10.0f * e, 0, 32.0f * e);
                 p.turn("RUpperArm", -10.0f * e, 0, -32.0f * e);
                 p.turn("LForearm", 30.0f * e, 0, -72.0f * e);
                 p.turn("RForearm", 30.0f * e, 0, 72.0f * e);
             }},
            {"Pose/Thinking/Hand On Chin",
             [](Pose& p, float e) {
                 p.turn("RUpperArm", 30.0f * e, 0, -10.0f * e);
                 p.turn("RForearm", 118.0f * e, 20.0f * e, 0);
                 p.turn("Head", -5.0f * e, 0, 5.0f * e);
             }},
        };
        for (const PoseClip& pc : poses) {
            Clip c;
            for (int k = 0; k < 60; ++k) {
                const float e = envelope(k, 20, 40, 60);
                // One breath fills the held frames 20 to 40. It starts at phase 0 and ends at 2
                // pi, which is the same pose, so the hold can be looped and joins the still frames
                // on both sides.
                const float breath = k >= 20 && k <= 40 ? 2.0f * kPi * float(k - 20) / 20.0f : 0.0f;
                Pose p = a.stand(f, breath);
                pc.apply(p, e);
                c.push_back(p);
            }
            if (!put(base + pc.path, c))
                return false;
        }
    }
    // Turns between facings.
    for (int f1 = 0; f1 < 3; ++f1)
        for (int f2 = 0; f2 < 3; ++f2) {
            if (f1 == f2)
                continue;
            Clip c;
            for (int k = 0; k < 24; ++k) {
                // Dividing by 23 makes the last frame reach t = 1 exactly, so the clip ends on the
                // target's yaw.
                const float t = float(k) / 23.0f;
                Pose p = a.stand(f1);
                p.yaw = lerp(kFacingYaw[f1], kFacingYaw[f2], ease(t));
                // The left leg steps for t from 0.1 to 0.5 and the right one from 0.5 to 0.9. The
                // clamps hold each leg at rest outside its own span, so one foot is always down.
                const float s1 = std::sin(kPi * std::clamp((t - 0.1f) / 0.4f, 0.0f, 1.0f));
                const float s2 = std::sin(kPi * std::clamp((t - 0.5f) / 0.4f, 0.0f, 1.0f));
                p.turn("LThigh", 14.0f * s1, 0, 0);
                p.turn("LCalf", -22.0f * s1, 0, 0);
                p.turn("RThigh", 14.0f * s2, 0, 0);
                p.turn("RCalf", -22.0f * s2, 0, 0);
                c.push_back(p);
            }
            if (!put(std::string("Transitions/") + kFacings[f1] + "-" + kFacings[f2], c))
                return false;
        }
    // Walks: per style and direction the in clips from each facing, the cycle
    // and the out clips to each facing. The root's x is the travel: the in
    // clips start at 0, the out clips end at 0.
    for (const Style& st : kStyles) {
        const std::filesystem::path styleDir = anim / "Locomotion" / st.name;
        std::error_code ec;
        // The guide is written before any clip of this style, so its folder has to be created
        // here.
        std::filesystem::create_directories(styleDir, ec);
        std::ofstream guide(styleDir / "guide.txt");
        guide << "stepspercycle=" << st.stepsPerCycle << "\n";
        // A failed open also leaves the stream in a failed state, so one test after the output
        // covers both cases.
        if (!guide) {
            error = "cannot write the guide of " + std::string(st.name);
            return false;
        }
        for (float dir : {1.0f, -1.0f}) {
            const std::string folder =
                std::string("Locomotion/") + st.name + "/" + (dir > 0 ? "left" : "right") + "/";
            const float walkYaw = st.yawRight * dir;
            const bool two = st.stepsPerCycle == 2;
            const int inFrames = two ? 20 : 18, stepFrames = 15;
            const int cycleFrames = two ? 30 : stepFrames;
            const float cyclePhase = two ? 1.0f : 1.0f; // one period per cycle clip
            for (int f = 0; f < 3; ++f) {
                Clip in;
                for (int k = 0; k < inFrames; ++k) {
                    const float t = float(k) / float(inFrames - 1);
                    Pose p = a.stand(f);
                    // The turn to the walking direction is complete at half the clip.
                    p.yaw = lerp(kFacingYaw[f], walkYaw, ease(t / 0.5f));
                    // The gait's phase ends at 0.5, where the two-step cycle clip begins; sideways
                    // steps end at 1, which equals the cycle's start at 0. The amplitude grows
                    // from 0, so the first frame is plain standing.
                    walkPose(a, p, st, dir, two ? 0.5f * t : t, ease(t));
                    // The power gives a slow start; at t = 1 the root has moved exactly one step
                    // length.
                    p.root.x = dir * s * std::pow(t, 1.3f);
                    in.push_back(p);
                }
                if (!put(folder + "In/in-" + kFacings[f], in))
                    return false;
            }
            {
                Clip cycle;
                for (int k = 0; k < cycleFrames; ++k) {
                    const float t = float(k) / float(cycleFrames - 1);
                    Pose p = a.stand(0);
                    p.yaw = walkYaw;
                    // The two-step cycle runs from phase 0.5 to 1.5, so its last frame has the
                    // same leg position as its first, one cycle's travel further on.
                    walkPose(a, p, st, dir, (two ? 0.5f : 0.0f) + cyclePhase * t, 1.0f);
                    p.root.x = dir * s * float(st.stepsPerCycle) * t;
                    cycle.push_back(p);
                }
                if (!put(folder + st.name, cycle))
                    return false;
            }
            const int outFrames = two ? 20 : 18;
            // A two-step walk can stop after either foot, so it gets two out clips per facing:
            // variant 1 continues from phase 0.5 and variant 2 from 1.0. Sideways steps end with
            // the legs together and need one clip, without a number in its name.
            for (int f = 0; f < 3; ++f)
                for (int variant = two ? 1 : 0; variant <= (two ? 2 : 0); ++variant) {
                    Clip out;
                    const float start = variant == 2 ? 1.0f : 0.5f;
                    for (int k = 0; k < outFrames; ++k) {
                        const float t = float(k) / float(outFrames - 1);
                        Pose p = a.stand(f);
                        // The body keeps its walking direction until t = 0.4 and then turns to the
                        // facing.
                        p.yaw = lerp(walkYaw, kFacingYaw[f], ease((t - 0.4f) / 0.6f));
                        walkPose(a, p, st, dir, two ? start + 0.5f * t : t, 1.0f - ease(t));
                        // Mirrors the in clip: the root starts one step length before the goal and
                        // slows down until it arrives at 0.
                        p.root.x = -dir * s * std::pow(1.0f - t, 1.3f);
                        out.push_back(p);
                    }
                    std::string name = folder + "Out/out-" + kFacings[f];
                    if (variant)
                        name += "-" + std::to_string(variant);
                    if (!put(name, out))
                        return false;
                }
        }
    }
    // Guides: the loop ranges of the states clips and the order of the
    // walk styles.
    {
        // Relies on the States folder having been created by the clips above. The ranges listed
        // are the held frames of those clips.
        std::ofstream guide(anim / "States" / "guide.txt");
        guide << "// loop ranges of the states clips: file name, first-last frame\n"
              << "bye bye,20-50\n"
              << "look at nails,25-45\n"
              << "arms crossed,20-40\n"
              << "hands on hips,20-40\n";
        std::ofstream order(anim / "Locomotion" / "reorder.txt");
        // These names must match those in kStyles.
        order << "forward\nbackward\nlateral stepping\ngeneric\n";
        if (!guide || !order) {
            error = "cannot write the guide files";
            return false;
        }
    }
    return true;
}

} // namespace sc::chargen
