// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/ui/character_pad_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace sc {

namespace {

// Converts between pixel positions on a round pad and pose values or pointing keys, and builds the
// sample lists for recordings and releases. In both recording classes begin() seeds the smoothed
// position and the first entry, and record() takes one smoothing step and fills the list up to the
// count the elapsed time calls for; later steps extend or trim its tail. Conversions there and
// back match only with the same radius and, for values, the same range. Rounding to whole pixels
// sends ties to the even number by default, so 2.5 becomes 2.
int32_t roundEven(double v) {
    return int32_t(std::nearbyint(v));
}

double sign(double v) {
    return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0;
}

// Needs s[0] and s[1] already set. The neck takes the full share sideways but half of it up and
// down: at flexibility 50, a head at 40 sideways and 20 up gives 20 and 5.
void addNeck(TPadSample& s, const TPadRange& range, int32_t flexibility) {
    if (!range.neck)
        return;
    s[3] = s[1] * float(flexibility) / 100.0f;
    s[2] = s[0] / 2.0f * float(flexibility) / 100.0f;
}

// Comparing with exact zero works because rest samples are written as zeros, not computed.
bool atRest(const TPadSample& s) {
    return std::all_of(s.begin(), s.end(), [](float v) { return v == 0.0f; });
}

} // namespace

TPadSample padToValues(TPadPoint p, const TPadRange& range, int32_t radius, int32_t flexibility) {
    TPadSample s{};
    const double ax = std::abs(p.x), ay = std::abs(p.y);
    // This test is a square, not a circle: (19, 19) is at rest although it lies about 27 pixels
    // out.
    if (ax < kPadDeadZone && ay < kPadDeadZone)
        return s;
    double h, l;
    if (ax != 0) {
        // Takes the 20 pixels off along the line to the centre, which keeps the direction: (60,
        // 80) becomes (48, 64), so the distance drops from 100 to 80. A zero x has its own branch
        // because of the division.
        const double t = ay / ax, L = std::sqrt(t * t + 1);
        h = ax - kPadDeadZone / L;
        l = ay - t * kPadDeadZone / L;
    } else {
        h = 0;
        l = ay > kPadDeadZone ? ay - kPadDeadZone : 0;
    }
    // The radius must be larger than the dead zone. Right and down give negative values: (120, 0)
    // with radius 120 and a side range of 55 gives -55.
    const double span = radius - kPadDeadZone;
    s[1] = float(-sign(p.x) * h * range.side / span);
    s[0] = float(-sign(p.y) * l * range.upDown / span);
    addNeck(s, range, flexibility);
    return s;
}

TPadPoint valuesToPad(const TPadSample& v, const TPadRange& range, int32_t radius) {
    const double span = radius - kPadDeadZone;
    const int32_t px0 = roundEven(-v[1] * span / range.side);
    const int32_t py0 = roundEven(-v[0] * span / range.upDown);
    double px, py;
    if (px0 != 0) {
        // The reverse of the step in padToValues(): (48, 64) grows back to (60, 80).
        const double t = double(std::abs(py0)) / std::abs(px0), L = std::sqrt(t * t + 1);
        px = std::abs(px0) + kPadDeadZone / L;
        py = std::abs(py0) + t * kPadDeadZone / L;
    } else {
        px = 0;
        py = std::abs(py0) > kPadDeadZone ? std::abs(py0) + kPadDeadZone : 0;
    }
    return {roundEven(sign(px0) * px), roundEven(sign(py0) * py)};
}

// The scale starts at the centre: with radius 120 and a side range of 20, x = 60 gives -10, where
// padToValues() gives -8.
TPadSample padToValuesDirect(TPadPoint q, const TPadRange& range, int32_t radius,
                             int32_t flexibility) {
    TPadSample s{};
    s[1] = -(float(q.x) * range.side / float(radius));
    s[0] = -(float(q.y) * range.upDown / float(radius));
    addNeck(s, range, flexibility);
    return s;
}

TPadPoint clampToCircle(TPadPoint p, int32_t radius) {
    // Squares are taken in 64 bits so that far-off positions don't overflow.
    const int64_t r2 = int64_t(radius) * radius;
    if (int64_t(p.x) * p.x + int64_t(p.y) * p.y <= r2)
        return p;
    if (p.x != 0) {
        const double t = double(std::abs(p.y)) / std::abs(p.x);
        // Cutting off the fraction, rather than rounding, keeps the result from landing outside:
        // (100, 100) with radius 120 becomes (84, 84).
        const double f = std::sqrt(double(r2) / (t * t + 1));
        return {int32_t(sign(p.x)) * int32_t(std::trunc(f)),
                int32_t(sign(p.y)) * int32_t(std::trunc(t * f))};
    }
    return {0, int32_t(sign(p.y)) * radius};
}

// Unlike the square test in padToValues() this one is round, so (19, 19) is not near.
bool isNearCenter(TPadPoint p) {
    return roundEven(std::sqrt(double(p.x) * p.x + double(p.y) * p.y)) < 21;
}

// Rounding can stop the approach short of the target: at speed 50 a gap of one pixel gives a step
// of 0.5, which rounds to 0. Loops that use this need another way to end.
TPadPoint smoothTowards(TPadPoint current, TPadPoint target, int32_t speed) {
    const double k = speed / 100.0;
    return {current.x + roundEven(k * (target.x - current.x)),
            current.y + roundEven(k * (target.y - current.y))};
}

// ---- recording ------------------------------------------------------------------------------

void TPadRecording::begin(TPadPoint handle) {
    m_samples.clear();
    m_smooth = handle;
    m_samples.push_back(values(handle));
}

TPadSample TPadRecording::record(TPadPoint handle, int64_t elapsedMs) {
    m_smooth = smoothTowards(m_smooth, handle, m_speed);
    const TPadSample now = values(m_smooth);
    // One sample stands for 33.3 ms, so 100 ms asks for 3, and there is always at least one. If
    // the list is already that long nothing is stored, yet the smoothed position and the returned
    // pose still move on.
    const int32_t n = std::max(roundEven(double(elapsedMs) / (100.0 / 3.0)), 1);
    if (m_samples.empty())
        m_samples.push_back(now);
    const int32_t c = int32_t(m_samples.size());
    if (c < n) {
        // A copy, because resize() may move the storage. With one sample present and three wanted,
        // the second lies halfway to the new values and the third equals them.
        const TPadSample last = m_samples.back();
        m_samples.resize(size_t(n));
        for (int32_t i = c; i < n; ++i)
            for (size_t k = 0; k < now.size(); ++k)
                m_samples[size_t(i)][k] =
                    last[k] + float(i - c + 1) * (now[k] - last[k]) / float(n - c);
    }
    return now;
}

// Goes on from the smoothed position record() left, for at most 20 steps or until within 3 pixels
// of the centre. The final zero sample is added however far it got.
void TPadRecording::appendReturnToRest(TPadPoint target) {
    if (m_samples.empty() || atRest(m_samples.back()))
        return;
    for (int i = 0; i < 20; ++i) {
        m_smooth = smoothTowards(m_smooth, target, m_speed);
        m_samples.push_back(values(m_smooth));
        if (m_smooth.x * m_smooth.x + m_smooth.y * m_smooth.y <= 9)
            break;
    }
    m_samples.push_back(TPadSample{});
}

void TPadRecording::trimTrailingRepeats() {
    // The size test comes first and keeps the index valid; five equal samples shrink to three.
    while (m_samples.size() > 3 && m_samples[m_samples.size() - 2] == m_samples.back())
        m_samples.pop_back();
}

// ---- release --------------------------------------------------------------------------------

namespace {

// n is the number of samples, 0 when there is nothing to release. p is the starting pad position
// and d its rounded distance from the centre; f * j + a * j * j / 2 is the distance from the
// centre j samples before the end.
struct ReleasePlan {
    int32_t n = 0;
    double f = 0, a = 0, d = 0;
    TPadPoint p;
};

ReleasePlan planRelease(const TPadSample& values, const TPadRange& range, int32_t radius,
                        int32_t speed) {
    ReleasePlan plan;
    if (atRest(values))
        return plan;
    plan.p = valuesToPad(values, range, radius);
    plan.d = roundEven(std::sqrt(double(plan.p.x) * plan.p.x + double(plan.p.y) * plan.p.y));
    // The clamp keeps f above zero for a positive radius, so the loop below ends. With radius 120,
    // speed 50 and a distance of 120, f is 6, k is 21, a is about 0.286 and n becomes 15.
    const double v = std::clamp(speed, 10, 100);
    const double e = radius / 10.0;
    plan.f = v * e / 100.0;
    const int32_t k = std::max(roundEven(290.0 / 9.0 - 20.0 * v / 90.0), 1);
    plan.a = std::abs(plan.f - e) / k;
    int32_t n = 1;
    while (plan.f * n + plan.a * n * n / 2.0 < plan.d)
        ++n;
    plan.n = std::max(n, 5);
    return plan;
}

} // namespace

int32_t releaseLength(const TPadSample& values, const TPadRange& range, int32_t radius,
                      int32_t speed) {
    return planRelease(values, range, radius, speed).n;
}

std::vector<TPadSample> computeRelease(const TPadSample& values, const TPadRange& range,
                                       int32_t radius, int32_t speed, int32_t flexibility) {
    const ReleasePlan plan = planRelease(values, range, radius, speed);
    std::vector<TPadSample> out;
    if (plan.n == 0)
        return out;
    out.resize(size_t(plan.n));
    // Short releases scale the values themselves by 4/5, 3/5, 2/5 and 1/5 before the zero sample.
    // A distance that rounds to 0 always lands here, so the other branch never divides by zero.
    if (plan.n == 5) {
        for (int i = 0; i < 4; ++i)
            for (size_t k = 0; k < values.size(); ++k)
                out[size_t(i)][k] = values[k] * float(4 - i) / 5.0f;
    } else {
        auto at = [&](double dist) {
            const TPadPoint q{roundEven(plan.p.x * dist / plan.d),
                              roundEven(plan.p.y * dist / plan.d)};
            return padToValuesDirect(q, range, radius, flexibility);
        };
        out[0] = at(plan.d);
        for (int32_t i = 1; i <= plan.n - 2; ++i) {
            // j counts down, so the largest steps come first and the movement slows towards the
            // centre. In the example with 15 samples the distance goes from 120 to about 102 and
            // ends at about 6 before the rest sample.
            const double j = plan.n - 1 - i;
            out[size_t(i)] = at(plan.f * j + plan.a * j * j / 2.0);
        }
    }
    out.back() = TPadSample{};
    return out;
}

} // namespace sc

namespace sc {

namespace {

double degrees(double radians) {
    return radians * 180.0 / M_PI;
}

} // namespace

TPadPoint clampPointing(TPadPoint p, int32_t radius) {
    const double ax = std::abs(p.x), ay = std::abs(p.y);
    const int32_t e = int32_t(std::nearbyint(degrees(std::atan2(ay, ax))));
    const double dist = std::sqrt(ax * ax + ay * ay);
    const double tan60 = std::tan(M_PI / 3.0);
    auto onLine = [&](double r) {
        const double x = std::sqrt(r * r / (tan60 * tan60 + 1));
        return std::pair{x, x * tan60};
    };
    double nx = ax, ny = ay;
    if (dist > radius) {
        // Past 60 degrees the point is put on the 60-degree line and pulled inwards: full distance
        // at 60, half at 75, the centre at 90. Beyond the rim the radius replaces the real
        // distance.
        if (e > 59) {
            std::tie(nx, ny) = onLine(radius * (1.0 - (e - 60) / 30.0));
        } else {
            nx = ax * radius / dist;
            ny = ay * radius / dist;
        }
    } else if (e > 59) {
        std::tie(nx, ny) = onLine((1.0 - (e - 60) / 30.0) * dist);
    }
    return {int32_t(sign(p.x) * std::nearbyint(nx)), int32_t(sign(p.y) * std::nearbyint(ny))};
}

TPointKey padToKey(TPadPoint p, int32_t radius) {
    const int32_t c = roundEven(std::sqrt(double(p.x) * p.x + double(p.y) * p.y));
    if (c <= kPadDeadZone)
        return {};
    // acos() accepts nothing above 1, hence the limit. The result is the angle from the
    // horizontal, 0 to 90, and the branches below turn it into a clockwise direction; straight up
    // comes out as 360, not 0.
    const int32_t a = roundEven(degrees(std::acos(std::min(1.0, double(std::abs(p.x)) / c))));
    int32_t angle;
    if (p.x >= 0 && p.y >= 0)
        angle = a + 90;
    else if (p.x < 0 && p.y >= 0)
        angle = 270 - a;
    else if (p.x <= 0 && p.y < 0)
        angle = a + 270;
    else
        angle = 90 - a;
    // Counted from the edge of the dead zone: with radius 120, a distance of 70 gives 17, and
    // anything beyond the rim stays at 34.
    const int32_t raise = roundEven(kPointMaxRaise * double(std::min(c, radius) - kPadDeadZone) /
                                    (radius - kPadDeadZone));
    return {angle, raise};
}

TPadPoint keyToPad(TPointKey key, int32_t radius) {
    if (key.raise == 0 || key.angle > 360 || key.angle < 0)
        return {};
    const double r =
        roundEven(key.raise * double(radius - kPadDeadZone) / kPointMaxRaise + kPadDeadZone);
    const double a = key.angle * M_PI / 180.0;
    // The angle runs clockwise from straight up and y points down, hence sine for x and negated
    // cosine for y: angle 90 and raise 17 with radius 120 give (70, 0).
    return {roundEven(r * std::sin(a)), -roundEven(r * std::cos(a))};
}

void TPointRecording::begin(TPadPoint handle) {
    m_keys.clear();
    m_smooth = handle;
    m_keys.push_back(padToKey(handle, m_radius));
}

TPointKey TPointRecording::record(TPadPoint handle, int64_t elapsedMs) {
    // m_smooth keeps the old position until the end of the call, because the filled-in keys run
    // from there to s.
    const TPadPoint s = clampPointing(smoothTowards(m_smooth, handle, m_speed), m_radius);
    const TPointKey key = padToKey(s, m_radius);
    const int32_t n = std::max(roundEven(double(elapsedMs) / (100.0 / 3.0)), 1);
    if (m_keys.empty())
        m_keys.push_back(key);
    const int32_t c = int32_t(m_keys.size());
    if (c < n) {
        // Linear on the pad, not between the keys.
        for (int32_t i = 1; i <= n - c - 1; ++i) {
            const TPadPoint q{m_smooth.x + roundEven(double(i) * (s.x - m_smooth.x) / (n - c)),
                              m_smooth.y + roundEven(double(i) * (s.y - m_smooth.y) / (n - c))};
            // Clamped again because a straight line between two allowed positions, one on each
            // side, can cross the barred zone above or below the centre.
            m_keys.push_back(padToKey(clampPointing(q, m_radius), m_radius));
        }
        m_keys.push_back(key);
    }
    m_smooth = s;
    return key;
}

void TPointRecording::runOut(TPadPoint handle) {
    if (m_keys.empty())
        return;
    // Starts from the last stored key rather than m_smooth, so the added keys continue what was
    // recorded. It ends when a step no longer moves, when the handle is less than 4 pixels away,
    // or after 20 steps.
    const TPadPoint k = keyToPad(m_keys.back(), m_radius);
    if (k == handle)
        return;
    m_smooth = k;
    for (int i = 0; i < 20; ++i) {
        const TPadPoint s = clampPointing(smoothTowards(m_smooth, handle, m_speed), m_radius);
        if (s == m_smooth)
            break;
        m_keys.push_back(padToKey(s, m_radius));
        m_smooth = s;
        const double dx = s.x - handle.x, dy = s.y - handle.y;
        if (dx * dx + dy * dy < 16)
            break;
    }
}

void TPointRecording::trimTrailingRepeats() {
    while (m_keys.size() > 3 && m_keys[m_keys.size() - 2] == m_keys.back())
        m_keys.pop_back();
}

} // namespace sc
