// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_utils.h"

#include "characters/animation_data.h"
#include "characters/pose_math.h"
#include "common/path_resolver.h"

#include <charconv>
#include <fstream>

namespace sc {

namespace {

// Copies and blends bone matrices for poses, names the folders of facings, and reads settings from
// small text guides. The guide readers go line by line and let the first matching line decide,
// using trim, lowerCase and parseInt to tolerate blanks and differences in case. A guide or value
// that cannot be read leaves a fixed default. No state is kept between calls, so a guide is opened
// again each time.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

// Takes the whole text or nothing: " 7 " and "+7" give 7, while "7a", an empty text or a number
// too large for 32 bits return false and leave `out` as it was.
bool parseInt(const std::string& text, int32_t& out) {
    const std::string t = trim(text);
    if (t.empty())
        return false;
    int32_t v = 0;
    const char* end = t.data() + t.size();
    // std::from_chars does not accept a leading plus, so it is stepped over.
    auto [p, ec] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), end, v);
    if (ec != std::errc() || p != end)
        return false;
    out = v;
    return true;
}

} // namespace

// Bytes outside A to Z pass through and the length never changes; readGuideLoopRange relies on
// that when it cuts the key off the original line.
std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

void getFacingName(uint8_t facing, std::string& name) {
    switch (facing) {
    case 0:
        name = "A";
        break;
    case 1:
        name = "L45";
        break;
    case 2:
        name = "R45";
        break;
    default:
        break;
    }
}

std::string facingName(uint8_t facing) {
    // Preset because getFacingName leaves the string alone for an unknown facing, which thus
    // becomes "A".
    std::string name = "A";
    getFacingName(facing, name);
    return name;
}

void copyClipFrame(int n, const TKCharacterAnimationData& clip, TMatrix4* out,
                   bool removeRootTravel, int32_t frame) {
    if (frame < 0 || frame >= clip.frameCount())
        return;
    // Stops at the smaller bone count. Entries of `out` beyond the clip's bones keep their old
    // values, so the caller must fill them beforehand.
    for (int b = 0; b < n && b < clip.boneCount(); ++b)
        out[b] = *clip.matrix(b, frame);
    if (removeRootTravel && n > 1)
        out[1].m[3][0] = 0.0f;
}

// Mind the order of the arguments: stepB comes before stepA, the reverse of `a` and `b`.
void blendBoneMatrices(int n, const TMatrix4* a, const TMatrix4* b, float x, bool removeRootTravel,
                       int stepB, int stepA, TMatrix4* out) {
    for (int i = 0; i < n; ++i) {
        // Mixing matrix entries directly would distort a bone halfway between two rotations, so
        // the parts are mixed separately and put together again.
        TDecomposedMatrix da, db, r;
        // With a step of 40, bone 3 is read from a[120].
        decomposeMatrix(a[size_t(i) * size_t(stepA)], da);
        decomposeMatrix(b[size_t(i) * size_t(stepB)], db);
        auto mix = [x](const TVector3& p, const TVector3& q) {
            return TVector3{p.x + x * (q.x - p.x), p.y + x * (q.y - p.y), p.z + x * (q.z - p.z)};
        };
        r.scale = mix(da.scale, db.scale);
        r.translation = mix(da.translation, db.translation);
        r.rotation = quaternionSlerp(da.rotation, db.rotation, x);
        out[i] = composeMatrix(r);
    }
    if (removeRootTravel && n > 1)
        out[1].m[3][0] = 0.0f;
}

void readGuideLoopRange(const std::filesystem::path& folder, const std::string& clipFileName,
                        int32_t& first, int32_t& last) {
    // Set first, so that a return without a match reports -1 for both.
    first = -1;
    last = -1;
    const auto file = resolveStoredName(folder, "States/guide.txt");
    if (!file)
        return;
    std::ifstream in(*file);
    const std::string key = lowerCase(clipFileName) + ",";
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t.rfind("//", 0) == 0)
            continue;
        // The untrimmed line must start with the name.
        if (lowerCase(line).rfind(key, 0) != 0)
            continue;
        // The line starts with the key and the key ends in a comma, so trimming cannot have
        // shifted or shortened that part. "Walk,12-30" leaves "12-30", giving first = 12 and last
        // = 30; in "Walk,12-" last stays -1.
        const std::string rest = t.substr(key.size());
        const size_t dash = rest.find('-');
        int32_t v = 0;
        if (dash == std::string::npos)
            return;
        if (parseInt(rest.substr(0, dash), v))
            first = v;
        if (parseInt(rest.substr(dash + 1), v))
            last = v;
        return;
    }
}

int readStepsPerCycle(const std::filesystem::path& guideFile) {
    std::ifstream in(guideFile);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || lowerCase(trim(line.substr(0, eq))) != "stepspercycle")
            continue;
        int32_t v = 0;
        // "StepsPerCycle = 4" gives 4. A value that does not parse gives 2 at once, without
        // looking at later lines.
        return parseInt(line.substr(eq + 1), v) ? v : 2;
    }
    return 2;
}

void adjustAnimationCaption(const std::string& modelName, std::string& caption) {
    if (lowerCase(modelName) == "joey" && lowerCase(caption) == "look at nails")
        caption = "Look At Watch";
}

} // namespace sc
