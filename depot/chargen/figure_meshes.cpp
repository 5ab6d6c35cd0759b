// SPDX-License-Identifier: GPL-3.0-or-later
#include "figure_meshes.h"

#include "characters/pose_math.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>

namespace sc::chargen {

namespace {

// Builds the meshes of a human figure from the measurements in a design and paints the matching
// PNG textures. The surfaces start as regular grids bent into tubes, ellipsoids, face strips or
// eye caps, which are appended to one mesh before its normals are computed. Body parts are
// weighted along chains of joints, while the head and lashes follow the head joint. The texture
// coordinates and writeTextures share one layout of horizontal bands, so a change on one side
// needs the same change on the other. Face parameters move vertices of the head but never alter
// their number or order, so heads built for different expressions correspond vertex by vertex.
constexpr float kPi = 3.14159265358979f;
// The band count is used both for texture coordinates and for painting, so the two stay in step.
constexpr int kBands = 8;

// Uses the middle 60 percent of a band, so texture filtering doesn't pick up the colour of the
// neighbour. Band 4 covers v from 4.2 / 8 = 0.525 to 4.8 / 8 = 0.6.
float bandV(int band, float t) {
    return (float(band) + 0.2f + 0.6f * std::clamp(t, 0.0f, 1.0f)) / kBands;
}

TVector3 add(TVector3 a, TVector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVector3 mul(TVector3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// One influence carries the full weight; the other three slots keep their defaults.
std::array<Influence, 4> rigid(int joint) {
    return {Influence{joint, 1.0f}, {}, {}, {}};
}

// A grid of (nu + 1) x (nv + 1) vertices; `at` gives a vertex's position
// and uv for grid coordinates in [0, 1].
MeshData grid(int nu, int nv,
              const std::function<TVector3(float, float, std::array<float, 2>&)>& at) {
    MeshData m;
    // Vertices are stored row by row, nu + 1 to a row. On a closed shape the last column lies on
    // the first, which lets u run up to 1 at the seam instead of jumping back to 0.
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            std::array<float, 2> uv{};
            m.positions.push_back(at(float(i) / float(nu), float(j) / float(nv), uv));
            m.uvs.push_back(uv);
        }
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            // The two triangles of a cell share the edge from b to c. With nu = 2 the first cell
            // has a = 0, b = 1, c = 3, d = 4 and yields (0, 3, 1) and (1, 3, 4).
            const int a = j * (nu + 1) + i, b = a + 1, c = a + nu + 1, d = c + 1;
            m.triangles.push_back({a, c, b});
            m.triangles.push_back({b, c, d});
        }
    return m;
}

// Rounded shapes pass their centre as the reference; open sheets such as the face strips and
// lashes pass a direction they face and set the flag.
void markPart(MeshData& m, TVector3 reference, bool direction = false) {
    m.parts.push_back({0, reference, direction});
}

// An ellipsoid; polar angle from up, azimuth 0 looking forward (-z).
MeshData ellipsoid(TVector3 c, TVector3 r, int band, int nu = 24, int nv = 14) {
    MeshData m = grid(nu, nv, [&](float u, float v, std::array<float, 2>& uv) {
        // The centre column, u = 0.5, looks forward and the seam is at the back. The body texture
        // is painted with the same mapping, so its bright middle falls on the front.
        const float a = (u - 0.5f) * 2.0f * kPi, t = v * kPi;
        uv = {u, bandV(band, 0.5f + 0.5f * std::cos(t))};
        return TVector3{c.x + r.x * std::sin(t) * std::sin(a), c.y + r.y * std::cos(t),
                        c.z - r.z * std::sin(t) * std::cos(a)};
    });
    markPart(m, c);
    return m;
}

// A tube through rings of elliptic cross-section (centre, half-width in x,
// half-depth in z) lying in planes across `axis`.
struct Ring {
    // The half-widths belong to the ring itself, so a tube can change thickness and flatness along
    // its length.
    TVector3 centre;
    float rx, rz;
};
MeshData tube(const std::vector<Ring>& rings, TVector3 across, int band, int nu = 16) {
    // Cross-section axes: `across` (x-like) and forward (-z-like).
    const int nv = int(rings.size()) - 1;
    // Needs at least two rings, since the grid divides by their number less one.
    MeshData m = grid(nu, nv, [&](float u, float v, std::array<float, 2>& uv) {
        // The grid asks for rows at exact multiples of 1 / nv; rounding recovers the ring's index
        // despite floating-point error.
        const int j = std::clamp(int(std::lround(v * float(nv))), 0, nv);
        const Ring& r = rings[size_t(j)];
        const float a = (u - 0.5f) * 2.0f * kPi;
        // The coordinate follows the ring's index, not its distance, so unevenly spaced rings
        // still divide the band evenly.
        uv = {u, bandV(band, float(j) / float(std::max(1, nv)))};
        return TVector3{r.centre.x + across.x * r.rx * std::sin(a),
                        r.centre.y + across.y * r.rx * std::sin(a),
                        r.centre.z - r.rz * std::cos(a)};
    });
    // Closing discs at both ends.
    for (int end = 0; end < 2; ++end) {
        const Ring& r = rings[end == 0 ? 0 : rings.size() - 1];
        // The centre vertex goes behind the grid's vertices, so the row offsets below stay valid.
        const int centre = m.vertexCount();
        m.positions.push_back(r.centre);
        m.uvs.push_back({0.5f, bandV(band, float(end))});
        // The last ring's row starts after nv full rows: with 5 rings and nu = 16 that is vertex 4
        // * 17 = 68. The disc reuses the rim's vertices.
        const int row = end == 0 ? 0 : nv * (nu + 1);
        for (int i = 0; i < nu; ++i)
            m.triangles.push_back({centre, row + i, row + i + 1});
    }
    // The average of the ring centres serves as the tube's reference point.
    TVector3 mid{};
    for (const Ring& r : rings)
        mid = add(mid, mul(r.centre, 1.0f / float(rings.size())));
    markPart(m, mid);
    return m;
}

// Weights along a chain of joints: segment k belongs to owners[k];
// around the inner joints the two neighbours share the vertex.
std::array<Influence, 4> chainWeights(TVector3 p, const std::vector<TVector3>& points,
                                      const std::vector<int>& owners, float blend) {
    // Arc position of the projection of p.
    std::vector<float> s(points.size(), 0.0f);
    // s holds the distance along the chain at which each joint lies. points has one entry more
    // than owners, because the last segment needs an end.
    for (size_t i = 1; i < points.size(); ++i) {
        const TVector3 d{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y,
                         points[i].z - points[i - 1].z};
        s[i] = s[i - 1] + std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    float best = 1e9f, at = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        const TVector3 a = points[i - 1], b = points[i];
        const TVector3 ab{b.x - a.x, b.y - a.y, b.z - a.z}, ap{p.x - a.x, p.y - a.y, p.z - a.z};
        const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
        // A segment of zero length projects to its start instead of dividing by zero.
        float t = len2 > 0 ? (ab.x * ap.x + ab.y * ap.y + ab.z * ap.z) / len2 : 0.0f;
        // The first segment is left open at its start and the last one at its end. Vertices beyond
        // the chain thus get a position outside it and stay with the outer joint, rather than
        // gathering at the end point.
        if (i > 1)
            t = std::max(t, 0.0f);
        if (i + 1 < points.size())
            t = std::min(t, 1.0f);
        const TVector3 q = add(a, mul(ab, t));
        const float d =
            (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
        // A strict comparison: at equal distance the earlier segment wins.
        if (d < best) {
            best = d;
            at = s[i - 1] + t * (s[i] - s[i - 1]);
        }
    }
    // Finds the segment that contains the position. A position exactly on a joint still belongs to
    // the segment before it.
    size_t k = 0;
    while (k + 1 < owners.size() && at > s[k + 1])
        ++k;
    std::array<Influence, 4> w{Influence{owners[k], 1.0f}, {}, {}, {}};
    // At the joint both bones weigh 0.5, and the share of the own bone rises to 1 at a distance of
    // blend. With blend 1.2, a vertex 0.6 past the joint gets 0.75 and 0.25. The mirrored case
    // below matches at the joint, so the weights run through it without a step, and the two always
    // add up to 1.
    if (k > 0 && at < s[k] + blend) {
        const float f = std::clamp(0.5f + 0.5f * (at - s[k]) / blend, 0.0f, 1.0f);
        w[0].weight = f;
        w[1] = {owners[k - 1], 1.0f - f};
    } else if (k + 1 < owners.size() && at > s[k + 1] - blend) {
        const float f = std::clamp(0.5f + 0.5f * (s[k + 1] - at) / blend, 0.0f, 1.0f);
        w[0].weight = f;
        w[1] = {owners[k + 1], 1.0f - f};
    }
    return w;
}

void skinChain(MeshData& m, const ModelDesign& design, const std::vector<std::string>& joints,
               TVector3 endPoint, float blend) {
    std::vector<TVector3> points;
    std::vector<int> owners;
    for (const std::string& j : joints) {
        // The index is used without a test, so the joints named must exist in the design. They
        // also have to be listed in order along the limb.
        const int index = design.find(design.prefix + j);
        points.push_back(design.joints[size_t(index)].position);
        owners.push_back(index);
    }
    points.push_back(endPoint);
    // Replaces earlier weights with one entry per vertex, so the mesh has to be complete before it
    // is skinned.
    m.skin.clear();
    for (const TVector3& p : m.positions)
        m.skin.push_back(chainWeights(p, points, owners, blend));
}

void skinRigid(MeshData& m, const ModelDesign& design, const std::string& joint) {
    // Overwrites the weights of the whole mesh, whatever parts were appended to it.
    m.skin.assign(m.positions.size(), rigid(design.find(design.prefix + joint)));
}

float headTaper(const Figure& f, float y) {
    // The head keeps its full width from its centre upward and narrows to 0.8 at the lowest point.
    // Halfway down, t = 0.5 gives 0.95.
    const float t = std::clamp((f.headCenterY - y) / f.headRy, 0.0f, 1.0f);
    return 1.0f - 0.2f * t * t;
}

// Depth of the front of the face at (x, y).
float faceZ(const Figure& f, float x, float y) {
    const float rx = f.headRx * headTaper(f, y);
    // Solves the skull's surface from headMesh for the depth, with the same taper. If the skull's
    // shape changes there, this has to follow, or the brows, lips and nose float or sink.
    const float q = 1.0f - (x / rx) * (x / rx) -
                    ((y - f.headCenterY) / f.headRy) * ((y - f.headCenterY) / f.headRy);
    // The lower bound keeps the root real for points outside the face's outline; they get a
    // shallow depth of about 0.14 * headRz.
    return -f.headRz * std::sqrt(std::max(0.02f, q));
}

// A strip across the face between two edge curves, pushed forward by `out`.
MeshData faceStrip(const Figure& f, int nu, int nv, const std::function<float(float)>& x,
                   const std::function<float(float)>& top,
                   const std::function<float(float)>& bottom,
                   const std::function<float(float, float)>& out, int band) {
    MeshData m = grid(nu, nv, [&](float u, float v, std::array<float, 2>& uv) {
        // v runs from the top edge down to the bottom edge, so where the two curves meet the strip
        // closes to a point.
        const float px = x(u), py = top(u) + (bottom(u) - top(u)) * v;
        // u stays within 0.3 to 0.7. That lies inside the columns painted in the lip colour in
        // head.png, about 0.28 to 0.72, with a few pixels to spare.
        uv = {0.3f + 0.4f * u, bandV(band, v)};
        // Forward is -z, so a larger `out` brings the strip nearer to the viewer; this is what
        // layers lips, teeth and mouth opening.
        return TVector3{px, py, faceZ(f, px, py) - out(u, v)};
    });
    markPart(m, {0, 0, -1}, true);
    return m;
}

// A cap of the sphere around an eye: polar angle from `pole` 0..limit over
// azimuths in front.
MeshData eyeCap(TVector3 c, float r, TVector3 pole, float limit, int band, float span = 1.9f) {
    MeshData m = grid(12, 6, [&](float u, float v, std::array<float, 2>& uv) {
        // The default span of 1.9 radians covers about 54 degrees to either side of straight
        // ahead.
        const float a = (u - 0.5f) * span, t = v * limit;
        // Pole direction pole; the cap opens towards -z.
        const TVector3 side{1, 0, 0};
        const TVector3 fwd{pole.y * 0.0f, -pole.z, pole.y > 0 ? -1.0f : -1.0f};
        (void)fwd;
        // Direction: rotate the pole towards the front by t, around by a.
        const TVector3 front{std::sin(a), 0, -std::cos(a)};
        // The callers pass a vertical unit pole, which is at right angles to `front`, so d has
        // length 1 and the cap lies exactly on the sphere. At t = pi / 2 the rim points straight
        // ahead.
        const TVector3 d = add(mul(pole, std::cos(t)), mul(front, std::sin(t)));
        (void)side;
        uv = {0.25f + 0.5f * u, bandV(band, 0.5f)};
        return add(c, mul(d, r));
    });
    markPart(m, c);
    return m;
}

} // namespace

FaceParams visemeFace(int v) {
    // open, wide, round, press, lipTeeth
    static const float table[22][5] = {{0, 0, 0, 0, 0},
                                       {0.5f, 0.2f, 0, 0, 0},
                                       {0.85f, 0.1f, 0, 0, 0},
                                       {0.6f, -0.1f, 0.4f, 0, 0},
                                       {0.45f, 0.25f, 0, 0, 0},
                                       {0.35f, -0.1f, 0.3f, 0, 0},
                                       {0.22f, 0.5f, 0, 0, 0},
                                       {0.25f, -0.3f, 0.9f, 0, 0},
                                       {0.5f, -0.2f, 0.7f, 0, 0},
                                       {0.75f, 0, 0.3f, 0, 0},
                                       {0.6f, 0, 0.5f, 0, 0},
                                       {0.8f, 0.2f, 0, 0, 0},
                                       {0.45f, 0.1f, 0, 0, 0},
                                       {0.3f, -0.1f, 0.5f, 0, 0},
                                       {0.4f, 0.1f, 0, 0, 0},
                                       {0.12f, 0.4f, 0, 0, 0},
                                       {0.25f, -0.1f, 0.6f, 0, 0},
                                       {0.25f, 0.2f, 0, 0, 0},
                                       {0.15f, 0.1f, 0, 0, 1},
                                       {0.3f, 0.2f, 0, 0, 0},
                                       {0.4f, 0.1f, 0, 0, 0},
                                       {0, 0, 0, 1, 0}};
    FaceParams p;
    // A number outside the table is clamped to its first or last row: -1 gives the neutral mouth,
    // 30 the pressed lips of row 21. Parameters the table doesn't cover, such as blink or smile,
    // keep their defaults.
    const float* r = table[std::clamp(v, 0, 21)];
    p.open = r[0];
    p.wide = r[1];
    p.round = r[2];
    p.press = r[3];
    p.lipTeeth = r[4];
    return p;
}

const std::vector<Expression>& expressions() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Parameters not set in an entry keep their defaults.
    static const std::vector<Expression> list = [] {
        std::vector<Expression> l;
        FaceParams smile;
        smile.smile = 1.0f;
        smile.wide = 0.25f;
        smile.open = 0.1f;
        l.push_back({"smile", smile});
        FaceParams sad;
        sad.smile = -0.8f;
        sad.browSad = 1.0f;
        l.push_back({"sad", sad});
        FaceParams surprised;
        surprised.open = 0.6f;
        surprised.round = 0.5f;
        surprised.browUp = 1.0f;
        l.push_back({"surprised", surprised});
        FaceParams angry;
        angry.browIn = 1.0f;
        angry.press = 0.6f;
        angry.smile = -0.3f;
        l.push_back({"angry", angry});
        return l;
    }();
    return list;
}

MeshData bodyMesh(const ModelDesign& design) {
    const Figure& f = design.fig;
    // The hair length tells the two body types apart; it also selects the spine joints and the
    // sleeves below.
    const bool joey = !design.longHair;
    MeshData body;
    auto pos = [&](const std::string& j) {
        return design.joints[size_t(design.find(design.prefix + j))].position;
    };
    // The short-haired figure has one spine joint above the pelvis, the other has four. Naming a
    // joint the design lacks would give an invalid index in skinChain.
    const std::vector<std::string> spine =
        joey ? std::vector<std::string>{"Pelvis", "Spine"}
             : std::vector<std::string>{"Pelvis", "Spine", "Spine1", "Spine2", "Spine3"};
    // Closes the last spine segment above the shoulders, so the top rings of the shirt still
    // project onto the chain.
    const TVector3 top{0, f.shoulderY + 3.0f, 0};
    // Trousers over the hips, the shirt above.
    {
        std::vector<Ring> rings;
        for (float y :
             {f.hipY - 4.5f, f.hipY - 2.0f, f.hipY + 0.5f, f.hipY + 2.5f, f.waistY - 0.5f}) {
            // Runs from 0 at the lowest ring to 1 at the highest, which lies 0.5 below the waist:
            // the distance between them is waistY - hipY + 4.
            const float t = (y - (f.hipY - 4.5f)) / (f.waistY - f.hipY + 4.0f);
            rings.push_back({{0, y, 0},
                             f.hipRx * (0.8f + 0.25f * std::sin(t * kPi * 0.8f)),
                             f.torsoRz * (0.85f + 0.1f * t)});
        }
        MeshData m = tube(rings, {1, 0, 0}, 1);
        // Trousers and shirt are weighted along the same chain, so they bend together where they
        // overlap.
        skinChain(m, design, spine, top, 1.5f);
        body.append(m);
    }
    {
        std::vector<Ring> rings;
        // The shirt begins 1.5 below the waist while the trousers reach to 0.5 below it; this
        // overlap of one unit keeps a gap from opening when the figure bends.
        const float y0 = f.waistY - 1.5f;
        // Entries are height, half-width and half-depth. The outline is narrowest just above the
        // waist, widest at the chest, and closes in to a collar around the neck.
        const std::vector<std::array<float, 3>> prof = {
            {y0, f.torsoRx * 0.82f, f.torsoRz * 0.86f},
            {f.waistY + 1.0f, f.torsoRx * 0.78f, f.torsoRz * 0.82f},
            {f.chestY - 1.5f, f.torsoRx * 0.95f, f.torsoRz * 1.0f},
            {f.chestY + 1.5f, f.torsoRx * 1.0f, f.torsoRz * 1.0f},
            {f.shoulderY - 0.5f, f.torsoRx * 0.98f, f.torsoRz * 0.85f},
            {f.shoulderY + 0.9f, f.torsoRx * 0.7f, f.torsoRz * 0.62f},
            {f.shoulderY + 1.6f, 1.6f, 1.3f}};
        for (const auto& p : prof)
            rings.push_back({{0, p[0], 0}, p[1], p[2]});
        MeshData m = tube(rings, {1, 0, 0}, 0, 20);
        skinChain(m, design, spine, top, 2.0f);
        body.append(m);
    }
    // Neck.
    {
        std::vector<Ring> rings;
        // The lowest ring lies inside the shirt, whose collar ends 1.6 above the shoulders, and
        // the highest one lies inside the head, so neither end shows.
        for (float y : {f.shoulderY + 0.5f, f.neckY + 1.0f, f.headY, f.headY + 2.0f})
            rings.push_back({{0, y, 0.2f}, 1.35f, 1.3f});
        MeshData m = tube(rings, {1, 0, 0}, 2, 12);
        // The chain starts at the topmost spine joint, which differs between the two figures, so
        // the neck's base moves with the chest and its top with the head.
        skinChain(m, design, {joey ? "Spine" : "Spine3", "Neck", "Head"}, {0, f.headCenterY, 0},
                  0.8f);
        body.append(m);
    }
    for (float side : {1.0f, -1.0f}) {
        const std::string s = side > 0 ? "L" : "R";
        const TVector3 sh = pos(s + "UpperArm"), el = pos(s + "Forearm"), wr = pos(s + "Hand");
        const TVector3 across{0, 0, 0};
        // One parameter covers the whole arm: 0.5 is the middle of the upper arm and 1.5 the
        // middle of the forearm.
        auto along = [&](float t) {
            // 0 shoulder, 1 elbow, 2 wrist.
            if (t <= 1.0f)
                return add(sh, mul(TVector3{el.x - sh.x, el.y - sh.y, el.z - sh.z}, t));
            return add(el, mul(TVector3{wr.x - el.x, wr.y - el.y, wr.z - el.z}, t - 1.0f));
        };
        // The pieces meet at the elbow with 1.15; the wrist ends at 0.85.
        auto radius = [&](float t) {
            return t <= 1.0f ? 1.55f - 0.4f * t : 1.15f - 0.3f * (t - 1.0f);
        };
        auto armTube = [&](float t0, float t1, int band, float grow) {
            std::vector<Ring> rings;
            const int n = 6;
            for (int i = 0; i <= n; ++i) {
                const float t = t0 + (t1 - t0) * float(i) / n;
                TVector3 c = along(t);
                // The first ring is moved inward and up, which hides the open shoulder inside the
                // shirt. A tube that starts further down the arm keeps its place.
                if (i == 0 && t0 == 0.0f)
                    c = add(c, {-side * 0.9f, 0.4f, 0});
                rings.push_back({c, radius(t) * grow, radius(t) * grow});
            }
            (void)across;
            MeshData m = tube(rings, {1, 0, 0}, band, 12);
            // The extra point 3 below the wrist gives the hand a segment of its own, so the end of
            // the arm blends into the hand's motion.
            skinChain(m, design, {s + "UpperArm", s + "Forearm", s + "Hand"}, add(wr, {0, -3, 0}),
                      1.2f);
            return m;
        };
        if (joey) {
            // A long sleeve that ends just short of the wrist; the arm under it needs no mesh.
            body.append(armTube(0.0f, 1.95f, 0, 1.08f));
        } else {
            // A short sleeve over a bare arm. The arm starts at 0.35, above the sleeve's end at
            // 0.45, and is thinner by the factor 1.12, so its upper end stays hidden in the
            // sleeve.
            body.append(armTube(0.0f, 0.45f, 0, 1.12f));
            body.append(armTube(0.35f, 2.0f, 2, 1.0f));
        }
        // Hand and thumb.
        MeshData hand = ellipsoid(add(wr, {0, -1.6f, -0.1f}), {0.55f, 1.75f, 0.95f}, 2, 12, 8);
        // The hand moves as one piece with its joint; the thumb below gets a joint of its own.
        skinRigid(hand, design, s + "Hand");
        body.append(hand);
        MeshData thumb =
            ellipsoid(add(wr, {-side * 0.25f, -1.2f, -0.95f}), {0.35f, 0.8f, 0.35f}, 2, 8, 6);
        skinRigid(thumb, design, s + "Thumb");
        body.append(thumb);
        // Leg and shoe.
        const TVector3 hip = pos(s + "Thigh"), knee = pos(s + "Calf"), ankle = pos(s + "Foot");
        std::vector<Ring> rings;
        // Pairs of position along the leg (0 hip, 1 knee, 2 ankle) and radius.
        const std::vector<std::pair<float, float>> prof = {
            {0.0f, 2.5f},  {0.35f, 2.15f}, {0.8f, 1.75f}, {1.0f, 1.6f},
            {1.3f, 1.55f}, {1.75f, 1.2f},  {2.0f, 1.1f}};
        for (const auto& [t, r] : prof) {
            TVector3 c =
                t <= 1.0f
                    ? add(hip, mul(TVector3{knee.x - hip.x, knee.y - hip.y, knee.z - hip.z}, t))
                    : add(knee, mul(TVector3{ankle.x - knee.x, ankle.y - knee.y, ankle.z - knee.z},
                                    t - 1.0f));
            // The top ring moves inward and up into the trousers, so the leg stays covered when
            // the thigh turns.
            if (t == 0.0f)
                c = add(c, {-side * 0.4f, 1.2f, 0});
            rings.push_back({c, r, r});
        }
        MeshData leg = tube(rings, {1, 0, 0}, 1, 14);
        // The end point lies on the ground in front of the hip, giving the foot a forward segment
        // past the ankle.
        skinChain(leg, design, {s + "Thigh", s + "Calf", s + "Foot"}, {hip.x, 0, -3}, 1.4f);
        body.append(leg);
        // Reaches from 1.7 behind to 3.7 in front of the model's origin in z, and from just below
        // the ground to a height of 2.3, which covers the end of the leg.
        MeshData shoe = ellipsoid({ankle.x, 1.1f, -1.0f}, {1.35f, 1.2f, 2.7f}, 3, 14, 8);
        // Weighted over foot and toe, so the front of the shoe bends when the toes do.
        skinChain(shoe, design, {s + "Foot", s + "Toe"}, {ankle.x, 0.8f, -5.0f}, 0.6f);
        body.append(shoe);
    }
    body.texture = "body.png";
    // Follows the last append, so the normals cover all parts.
    body.computeNormals();
    return body;
}

MeshData headMesh(const ModelDesign& design, const FaceParams& fp) {
    const Figure& f = design.fig;
    MeshData head;
    // Skull: the skin region of the texture is a lit sphere.
    {
        MeshData m = grid(36, 24, [&](float u, float v, std::array<float, 2>& uv) {
            const float a = (u - 0.5f) * 2.0f * kPi, t = v * kPi;
            const float y = f.headCenterY + f.headRy * std::cos(t);
            const float tp = headTaper(f, y);
            // Stays between v = 0.02 and 0.48, inside the upper half of head.png that holds the
            // shaded skin, clear of the flat bands below.
            uv = {u, 0.02f + 0.46f * v};
            return TVector3{f.headRx * tp * std::sin(t) * std::sin(a), y,
                            -f.headRz * std::sin(t) * std::cos(a)};
        });
        markPart(m, {0, f.headCenterY, 0});
        head.append(m);
    }
    // Ears and nose.
    for (float side : {1.0f, -1.0f}) {
        MeshData ear = ellipsoid(
            {side * (f.headRx * headTaper(f, f.eyeY - 1.0f) - 0.15f), f.eyeY - 1.2f, 0.4f},
            {0.45f, 1.15f, 0.75f}, 4, 10, 6);
        // All vertices point at one skin pixel, which gives the ear a single colour; the band
        // passed above no longer matters. The lids and the nose do the same with slightly
        // different rows.
        for (auto& uv : ear.uvs)
            uv = {0.5f, 0.3f};
        head.append(ear);
    }
    {
        // Midway between eyes and mouth, a little lower.
        const float ny = (f.eyeY + f.mouthY) * 0.5f - 0.2f;
        // The centre lies 0.15 behind the face's surface and the nose is 0.55 deep, so it sticks
        // out by 0.4 and its back is buried in the skull.
        MeshData nose = ellipsoid({0, ny, faceZ(f, 0, ny) + 0.15f}, {0.5f, 0.65f, 0.55f}, 4, 10, 6);
        for (auto& uv : nose.uvs)
            uv = {0.5f, 0.33f};
        head.append(nose);
    }
    // Lids: the upper one closes over the eye, the lower one stays.
    for (float side : {1.0f, -1.0f}) {
        const TVector3 c{side * f.eyeX, f.eyeY, f.eyeZ};
        // Larger than the eyeball by a tenth, so the lids slide over it without cutting into it.
        const float r = f.eyeRadius * 1.1f;
        // Angles in radians from straight up to the rim of the upper lid; a blink of 0.5 gives
        // 1.8. lashesMesh repeats both numbers to stay on the rim, so they must be changed
        // together.
        const float open = 1.05f, closed = 2.55f;
        MeshData upper =
            eyeCap(c, r, {0, 1, 0}, open + (closed - open) * std::clamp(fp.blink, 0.0f, 1.0f), 4);
        for (auto& uv : upper.uvs)
            uv = {0.5f, 0.3f};
        head.append(upper);
        // Slightly smaller than the upper lid, which passes over it. The lower lid's rim lies 3.14
        // - 0.62 = 2.52 from the top, so the closed upper lid at 2.55 just overlaps it.
        MeshData lower = eyeCap(c, r * 0.99f, {0, -1, 0}, 0.62f, 4);
        for (auto& uv : lower.uvs)
            uv = {0.5f, 0.36f};
        head.append(lower);
    }
    // Brows.
    for (float side : {1.0f, -1.0f}) {
        // Both brows run from the inner end at u = 0 to the outer end at u = 1, so the same lift
        // curve yields a mirrored pair.
        const float x0 = side * (f.eyeX - 1.3f), x1 = side * (f.eyeX + 1.5f);
        const float y = f.eyeY + f.eyeRadius + 0.9f + 0.7f * fp.browUp;
        auto bx = [&](float u) { return x0 + (x1 - x0) * u; };
        // The fixed arch is highest in the middle. The angry and sad terms act fully at the inner
        // end and fade to nothing at the outer one: browIn of 1 lowers the inner end by 0.5,
        // browSad of 1 raises it by 0.55.
        auto lift = [&](float u) {
            const float inner = 1.0f - u;
            return 0.25f * std::sin(u * kPi) - 0.5f * fp.browIn * inner +
                   0.55f * fp.browSad * inner;
        };
        head.append(faceStrip(
            f, 8, 1, bx, [&](float u) { return y + lift(u) + 0.38f; },
            [&](float u) { return y + lift(u); }, [](float, float) { return 0.12f; }, 5));
    }
    // Mouth: lips around a dark opening, upper teeth behind them.
    {
        const float hw = f.mouthHalfWidth;
        // Spreading widens the mouth and rounding narrows it. Viseme row 7, with wide -0.3 and
        // round 0.9, gives 1 - 0.09 - 0.315, about 0.6 of the normal width.
        const float w = hw * (1.0f + 0.3f * fp.wide - 0.35f * fp.round);
        const float o = fp.open * (design.longHair ? 0.95f : 1.0f);
        auto x = [&](float u) { return w * (2.0f * u - 1.0f); };
        // Half an ellipse: 1 in the middle, 0 at the corners, so the lips always meet there. The
        // max guards the root against rounding errors at the ends.
        auto c = [&](float u) {
            const float k = 2.0f * u - 1.0f;
            return std::sqrt(std::max(0.0f, 1.0f - k * k));
        };
        // A smile raises the corners and leaves the middle in place; a negative value lowers them.
        auto y0 = [&](float u) {
            const float k = 2.0f * u - 1.0f;
            return f.mouthY + 0.45f * fp.smile * k * k;
        };
        // The upper edge takes 0.3 of the opening and the lower one 0.7, since the jaw does most
        // of the moving. With open at 1 the gap in the middle is 1 unit high for the short-haired
        // figure.
        auto yu = [&](float u) { return y0(u) + 0.3f * o * c(u); };
        auto yl = [&](float u) { return y0(u) - 0.7f * o * c(u) + 0.25f * fp.lipTeeth * c(u); };
        const float thin = 1.0f - 0.3f * fp.press;
        // Lips stand out furthest in the middle: 0.65 normally and 1.0 when fully rounded.
        auto lipOut = [&](float u, float) { return 0.55f + (0.35f * fp.round + 0.1f) * c(u); };
        head.append(faceStrip(
            f, 16, 2, x, [&](float u) { return yu(u) + 0.42f * thin * (0.4f + 0.6f * c(u)); }, yu,
            lipOut, 4 + 0 * 0));
        // For the lip-to-teeth shape, the lower lip is drawn back by 0.25 as well as raised.
        head.append(faceStrip(
            f, 16, 2, x, yl, [&](float u) { return yl(u) - 0.5f * thin * (0.4f + 0.6f * c(u)); },
            [&](float u, float v) { return lipOut(u, v) - 0.25f * fp.lipTeeth; }, 4));
        // Fills the gap between the lips with the dark band. At 0.12 it lies behind both the lips
        // and the teeth.
        head.append(faceStrip(
            f, 16, 1, x, yu, yl, [](float, float) { return 0.12f; }, 6));
        // The teeth keep their width and height whatever the mouth does. At a depth of 0.42 they
        // sit between the dark opening and the lips, so closed lips cover them.
        auto tx = [&](float u) { return hw * 0.6f * (2.0f * u - 1.0f); };
        head.append(faceStrip(
            f, 8, 1, tx, [&](float) { return f.mouthY + 0.1f; },
            [&](float) { return f.mouthY - 0.32f; }, [](float, float) { return 0.42f; }, 7));
        // Lip colour: the strips above took the first skin band; move them.
        const size_t lipParts = 2;
        (void)lipParts;
    }
    // Texture bands of the strips: lips 4..5 use the lip band.
    head.texture = "head.png";
    // Bands: the faceStrip calls used bands 4 (lips, lids as skin), 5 brows,
    // 6 mouth inside, 7 teeth; lids, ears and nose point into the skin area.
    MeshData out = head;
    out.computeNormals();
    // The expression is already in the vertex positions, so the whole head can follow one joint.
    skinRigid(out, design, "Head");
    return out;
}

MeshData lashesMesh(const ModelDesign& design, float blink) {
    const Figure& f = design.fig;
    MeshData lashes;
    for (float side : {1.0f, -1.0f}) {
        const TVector3 c{side * f.eyeX, f.eyeY, f.eyeZ};
        // Just outside the upper lid, which uses 1.1, so the lashes aren't hidden in it.
        const float r = f.eyeRadius * 1.12f;
        // The same angle as the rim of the upper lid in headMesh, so the lashes travel with a
        // blink.
        const float t = 1.05f + (2.55f - 1.05f) * std::clamp(blink, 0.0f, 1.0f);
        MeshData m = grid(12, 1, [&](float u, float v, std::array<float, 2>& uv) {
            const float a = (u - 0.5f) * 1.9f;
            const TVector3 front{std::sin(a), 0, -std::cos(a)};
            const TVector3 d = add(mul(TVector3{0, 1, 0}, std::cos(t)), mul(front, std::sin(t)));
            // Outward along the lid's rim and a little up.
            const TVector3 rim = add(c, mul(d, r));
            const TVector3 out = add(mul(d, 0.55f), TVector3{0, 0.25f, 0});
            // v is 0 at the root and 1 at the tip, the direction in which lashes.png fades out.
            uv = {u, v};
            return add(rim, mul(out, v));
        });
        markPart(m, {0, 0, -1}, true);
        lashes.append(m);
    }
    lashes.texture = "lashes.png";
    lashes.alpha = 1.0f;
    lashes.computeNormals();
    skinRigid(lashes, design, "Head");
    return lashes;
}

MeshData eyeMesh(const ModelDesign& design, float side) {
    const Figure& f = design.fig;
    const TVector3 c{side * f.eyeX, f.eyeY, f.eyeZ};
    MeshData m = grid(20, 14, [&](float u, float v, std::array<float, 2>& uv) {
        // The sphere's pole points forward: v = 0 is the centre of the pupil and v = 1 the back of
        // the eye.
        const float b = u * 2.0f * kPi, a = v * kPi;
        // Maps the angle from the pole to the distance from the centre of the image, so circles in
        // eye.png become circles on the eye. The painted iris radius of 0.18 covers about 32
        // degrees around the pole.
        uv = {0.5f + 0.5f * v * std::cos(b), 0.5f - 0.5f * v * std::sin(b)};
        const TVector3 d{std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), -std::cos(a)};
        return add(c, mul(d, f.eyeRadius));
    });
    markPart(m, c);
    m.texture = "eye.png";
    m.computeNormals();
    return m;
}

MeshData hairMesh(const ModelDesign& design) {
    const Figure& f = design.fig;
    const bool longHair = design.longHair;
    // Angles from straight up at which the hair ends, in front and at the back. The long style
    // reaches about 53 degrees down the forehead and 132 degrees at the back.
    const float front = longHair ? 0.92f : 0.82f, back = longHair ? 2.3f : 1.95f;
    const float grow = longHair ? 0.5f : 0.32f;
    MeshData hair = grid(32, 12, [&](float u, float v, std::array<float, 2>& uv) {
        const float a = (u - 0.5f) * 2.0f * kPi;
        // The cosine blends from the front limit at a = 0 to the back limit at a = pi; at the
        // sides the hairline lies midway between the two.
        const float limit = front + (back - front) * (0.5f - 0.5f * std::cos(a));
        const float t = v * limit;
        // `grow` lifts the hair off the skull, and the taper used for the width is the skull's
        // own, so the distance is kept further down.
        const float y = f.headCenterY + 0.3f + (f.headRy + grow) * std::cos(t);
        // Widens the lower 40 percent of long hair, mostly at the back, by at most 0.12 * 0.4,
        // about 5 percent.
        const float flare =
            longHair ? 1.0f + 0.12f * std::max(0.0f, v - 0.6f) * (0.5f - 0.5f * std::cos(a)) : 1.0f;
        const float tp = headTaper(f, y);
        uv = {u, v};
        return TVector3{(f.headRx * tp + grow) * flare * std::sin(t) * std::sin(a), y,
                        0.2f - (f.headRz + grow) * flare * std::sin(t) * std::cos(a)};
    });
    markPart(hair, {0, f.headCenterY, 0});
    if (longHair) {
        // Hair falling down the back to the shoulders.
        MeshData fall = grid(12, 6, [&](float u, float v, std::array<float, 2>& uv) {
            // Here angle 0 points backward, and the sheet covers about 66 degrees to either side
            // of it.
            const float a = (u - 0.5f) * 2.3f;
            // Runs from the middle of the head to 0.5 below the shoulders, starting underneath the
            // cap of hair.
            const float y = f.headCenterY - v * (f.headCenterY - f.shoulderY + 0.5f);
            const float r = f.headRx + 0.55f + 0.5f * v;
            // Uses the lower half of the hair texture, whose columns carry the streaks on
            // downward.
            uv = {u, 0.5f + 0.5f * v};
            return TVector3{r * std::sin(a), y, 0.6f + (f.headRz * 0.75f + 0.3f * v) * std::cos(a)};
        });
        // An open sheet facing backward, hence a direction instead of a centre.
        markPart(fall, {0, 0, 1}, true);
        hair.append(fall);
    }
    hair.texture = "hair.png";
    hair.computeNormals();
    return hair;
}

MeshData gumMesh(const ModelDesign& design) {
    const Figure& f = design.fig;
    const float hw = f.mouthHalfWidth;
    auto x = [&](float u) { return hw * 0.6f * (2.0f * u - 1.0f); };
    // Set at 0.45, just in front of the teeth strip of the head mesh at 0.42, so the two don't
    // flicker against each other. Band numbers here refer to mouth.png, not head.png.
    MeshData teeth = faceStrip(
        f, 8, 1, x, [&](float) { return f.mouthY + 0.08f; }, [&](float) { return f.mouthY - 0.3f; },
        [](float, float) { return 0.45f; }, 0);
    // Continues where the teeth end, at 0.3 below the mouth line, and lies slightly behind them.
    MeshData gum = faceStrip(
        f, 8, 1, x, [&](float) { return f.mouthY - 0.3f; }, [&](float) { return f.mouthY - 0.6f; },
        [](float, float) { return 0.43f; }, 1);
    teeth.append(gum);
    // The short-haired figure has its tongue in this mesh; for the other one tongueMesh has to be
    // used separately.
    if (!design.longHair)
        teeth.append(tongueMesh(design));
    teeth.texture = "mouth.png";
    teeth.computeNormals();
    return teeth;
}

MeshData tongueMesh(const ModelDesign& design) {
    const Figure& f = design.fig;
    // Reaches from 0.03 to 0.27 in front of the face's surface, which leaves it behind teeth and
    // gum.
    MeshData t = ellipsoid({0, f.mouthY - 0.45f, faceZ(f, 0, f.mouthY) - 0.15f},
                           {f.mouthHalfWidth * 0.55f, 0.22f, 0.12f}, 2, 12, 6);
    t.texture = "mouth.png";
    t.computeNormals();
    return t;
}

bool writeTextures(const ModelDesign& design, const std::filesystem::path& folder,
                   std::string& error) {
    const bool amy = design.longHair;
    const QColor skin =
        amy ? QColor::fromRgbF(0.99f, 0.82f, 0.7f) : QColor::fromRgbF(0.94f, 0.75f, 0.6f);
    // The clamps are needed because a factor above 1 could push a channel past the range QColor
    // accepts.
    auto shade = [](const QColor& c, float k) {
        return QColor::fromRgbF(std::clamp(float(c.redF()) * k, 0.0f, 1.0f),
                                std::clamp(float(c.greenF()) * k, 0.0f, 1.0f),
                                std::clamp(float(c.blueF()) * k, 0.0f, 1.0f));
    };
    // Sets the error text on failure; the callers below then return at once, leaving the images
    // already saved in place.
    auto save = [&](const QImage& img, const char* name) {
        if (!img.save(QString::fromStdString((folder / name).string()), "PNG")) {
            error = std::string("cannot write ") + name;
            return false;
        }
        return true;
    };
    const int n = 256;
    // Body: shirt, trousers, skin, shoes; lit from the front.
    {
        QImage img(n, n, QImage::Format_ARGB32);
        const QColor bands[4] = {
            amy ? QColor::fromRgbF(0.93f, 0.38f, 0.45f) : QColor::fromRgbF(0.42f, 0.62f, 0.9f),
            amy ? QColor::fromRgbF(0.24f, 0.34f, 0.62f) : QColor::fromRgbF(0.33f, 0.3f, 0.27f),
            skin,
            amy ? QColor::fromRgbF(0.45f, 0.18f, 0.22f) : QColor::fromRgbF(0.16f, 0.12f, 0.1f)};
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Each band is 32 rows high at a size of 256; row 40 belongs to band 1, the
                // trousers.
                const int band = std::min(kBands - 1, y * kBands / n);
                // The column gives the angle around the body, with the front in the middle, as in
                // ellipsoid and tube.
                const float a = (float(x) / float(n - 1) - 0.5f) * 2.0f * kPi;
                // Brightness falls from about 1 at the front to 0.66 at the back, so the shading
                // is part of the texture. The last term adds a faint fixed pattern of at most
                // 0.016 that looks like cloth.
                const float k = 0.66f + 0.34f * (0.5f + 0.5f * std::cos(a)) +
                                0.02f * float((x * 7 + y * 13) % 5) / 5.0f;
                // Bands 4 to 7 are filled with the skin colour.
                img.setPixelColor(x, y, shade(bands[band < 4 ? band : 2], k));
            }
        if (!save(img, "body.png"))
            return false;
    }
    // Head: a lit skin sphere above, flat colours below.
    {
        QImage img(n, n, QImage::Format_ARGB32);
        const QColor lips =
            amy ? QColor::fromRgbF(0.85f, 0.36f, 0.4f) : QColor::fromRgbF(0.78f, 0.5f, 0.46f);
        const QColor brows =
            amy ? QColor::fromRgbF(0.45f, 0.2f, 0.1f) : QColor::fromRgbF(0.2f, 0.13f, 0.08f);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float v = float(y) / float(n - 1);
                QColor c;
                if (v < 0.5f) {
                    // Treats the upper half as an unrolled sphere, with the rows as the angle from
                    // the top, and computes the surface normal for each pixel.
                    const float a = (float(x) / float(n - 1) - 0.5f) * 2.0f * kPi,
                                t = v / 0.5f * kPi;
                    const TVector3 nrm{std::sin(t) * std::sin(a), std::cos(t),
                                       -std::sin(t) * std::cos(a)};
                    // Light comes from the front and slightly above; surfaces turned away get 0
                    // and keep the base brightness of 0.72.
                    const float l = std::max(0.0f, nrm.x * 0.1f + nrm.y * 0.35f - nrm.z * 0.93f);
                    c = shade(skin, 0.72f + 0.3f * l);
                    // Cheeks.
                    const float cheek =
                        std::exp(-((std::fabs(a) - 0.75f) * (std::fabs(a) - 0.75f) * 30.0f +
                                   (t - 1.75f) * (t - 1.75f) * 30.0f));
                    // The blush has its centres at 0.75 radians left and right of the middle, a
                    // little below mid-height. It takes away green and blue rather than adding
                    // much red, so the cheeks grow warmer without becoming brighter.
                    c = QColor::fromRgbF(std::clamp(float(c.redF()) + 0.02f * cheek, 0.0f, 1.0f),
                                         float(c.greenF()) * (1.0f - 0.12f * cheek),
                                         float(c.blueF()) * (1.0f - 0.1f * cheek));
                } else {
                    // Rows 128 to 159 are band 4, followed by brows, mouth opening and teeth, in
                    // the order headMesh uses them.
                    const int band = std::min(kBands - 1, y * kBands / n);
                    c = band == 4   ? skin
                        : band == 5 ? brows
                        : band == 6 ? QColor::fromRgbF(0.2f, 0.04f, 0.06f)
                                    : QColor::fromRgbF(0.98f, 0.97f, 0.92f);
                    if (band == 4 && x > n / 4 - 8 && x < 3 * n / 4 + 8 && (y * kBands / n) == 4)
                        c = c;
                }
                img.setPixelColor(x, y, c);
            }
        // Lips share the lid band; paint its middle columns in the lip colour.
        for (int y = n / 2; y < n * 5 / 8; ++y)
            for (int x = n / 4 + 8; x < 3 * n / 4 - 8; ++x)
                if (x > n * 0.28 && x < n * 0.72)
                    img.setPixelColor(x, y, lips);
        if (!save(img, "head.png"))
            return false;
    }
    // Eye: pupil, iris and white, radially.
    {
        QImage img(128, 128, QImage::Format_ARGB32);
        const QColor iris =
            amy ? QColor::fromRgbF(0.2f, 0.55f, 0.45f) : QColor::fromRgbF(0.4f, 0.25f, 0.12f);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                // Scaled so that a radius of 1 reaches the edge of the image, which equals v in
                // eyeMesh.
                const float dx = (float(x) - 63.5f) / 64.0f, dy = (float(y) - 63.5f) / 64.0f;
                const float r = std::sqrt(dx * dx + dy * dy);
                QColor c = QColor::fromRgbF(0.97f, 0.97f, 0.95f);
                // The order of the tests matters: the pupil reaches to 0.08, the iris to 0.18 with
                // a darker rim beyond 0.16, and the rest stays white.
                if (r < 0.08f)
                    c = QColor::fromRgbF(0.03f, 0.03f, 0.03f);
                else if (r < 0.18f)
                    c = shade(iris, r > 0.16f
                                        ? 0.55f
                                        : 0.8f + 0.3f * std::cos(std::atan2(dy, dx) * 9.0f) * 0.2f);
                // The highlight is painted over pupil and iris, up and to the left of the centre.
                if (std::hypot(dx + 0.05f, dy + 0.06f) < 0.035f)
                    c = Qt::white;
                if (r > 0.75f)
                    c = shade(c, 0.85f);
                img.setPixelColor(x, y, c);
            }
        if (!save(img, "eye.png"))
            return false;
    }
    // Hair, with streaks along the strands.
    {
        QImage img(n, n, QImage::Format_ARGB32);
        const QColor hair =
            amy ? QColor::fromRgbF(0.62f, 0.3f, 0.14f) : QColor::fromRgbF(0.24f, 0.15f, 0.09f);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float a = (float(x) / float(n - 1) - 0.5f) * 2.0f * kPi;
                // Depends on the column alone, so the streaks run down the hair. The product of
                // two waves with unrelated lengths keeps the pattern from looking regular.
                const float streak =
                    0.9f + 0.1f * std::sin(float(x) * 1.7f) * std::sin(float(x) * 0.37f + 1.0f);
                // Combines the front light, the streaks and a darkening towards the tips of up to
                // 15 percent.
                const float k = (0.72f + 0.28f * (0.5f + 0.5f * std::cos(a))) * streak *
                                (1.0f - 0.15f * float(y) / float(n));
                img.setPixelColor(x, y, shade(hair, k));
            }
        if (!save(img, "hair.png"))
            return false;
    }
    // Mouth: teeth, gum, tongue.
    {
        QImage img(64, 64, QImage::Format_ARGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // A band is 8 rows high here; rows from 16 on have the tongue's colour.
                const int band = y * kBands / 64;
                img.setPixelColor(x, y,
                                  band == 0   ? QColor::fromRgbF(0.97f, 0.96f, 0.9f)
                                  : band == 1 ? QColor::fromRgbF(0.85f, 0.45f, 0.5f)
                                              : QColor::fromRgbF(0.75f, 0.25f, 0.3f));
            }
        if (!save(img, "mouth.png"))
            return false;
    }
    // Lashes: dark strands fading out at their tips.
    if (design.hasLashes) {
        QImage img(128, 32, QImage::Format_ARGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 128; ++x) {
                const float v = float(y) / 31.0f;
                const float strand = 0.5f + 0.5f * std::cos(float(x) * 0.9f + v * 2.0f);
                // The alpha is greatest at the root and 0 in the last row. Between strands it
                // drops to 0.35 of the strand's value, which makes single lashes visible on one
                // flat strip.
                const float a = std::clamp((1.0f - v) * (0.35f + 0.65f * strand), 0.0f, 1.0f);
                img.setPixelColor(x, y, QColor::fromRgbF(0.08f, 0.05f, 0.05f, a));
            }
        if (!save(img, "lashes.png"))
            return false;
    }
    return true;
}

} // namespace sc::chargen
