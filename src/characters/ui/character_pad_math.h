// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sc {

// The geometry of the round controller pad: positions are pixel offsets from
// its centre (x right, y down); a 20-pixel dead zone lies round the centre.
inline constexpr int32_t kPadDeadZone = 20;
inline constexpr int32_t kPadRadius = 120;

struct TPadPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPadPoint&) const = default;
};

// The degrees the rim of the pad stands for: sideways and up or down.
// The head's range also turns the neck.
struct TPadRange {
    float side = 20.0f;
    float upDown = 12.0f;
    bool neck = false;
};
inline constexpr TPadRange kEyesRange{20.0f, 12.0f, false};
inline constexpr TPadRange kHeadRange{55.0f, 35.0f, true};

// A sample of the eyes (up-down, left-right) or of the head (head up-down,
// head left-right, neck up-down, neck left-right); the eyes use the first two.
using TPadSample = std::array<float, 4>;

// The values of a pad position, the dead zone taken off; the neck values
// follow the head by the flexibility (0..100).
TPadSample padToValues(TPadPoint p, const TPadRange& range, int32_t radius, int32_t flexibility);
// The pad position that shows values (the dead zone put back).
TPadPoint valuesToPad(const TPadSample& v, const TPadRange& range, int32_t radius);
// Values of a position without the dead zone (the eased release).
TPadSample padToValuesDirect(TPadPoint q, const TPadRange& range, int32_t radius,
                             int32_t flexibility);
// Keeps a position inside the circle of the radius.
TPadPoint clampToCircle(TPadPoint p, int32_t radius);
// Within the snap distance of the centre.
bool isNearCenter(TPadPoint p);
// One step of the smoothing towards a target at a speed of 10..100.
TPadPoint smoothTowards(TPadPoint current, TPadPoint target, int32_t speed);

// The pending samples of a live recording: one per 1/30 s of recording time,
// however rarely the frames that feed it come.
class TPadRecording {
public:
    TPadRecording(const TPadRange& range, int32_t radius) : m_range(range), m_radius(radius) {}
    void setSpeed(int32_t speed) { m_speed = speed; }
    void setFlexibility(int32_t flexibility) { m_flexibility = flexibility; }
    int32_t speed() const { return m_speed; }
    int32_t flexibility() const { return m_flexibility; }

    // Starts at the handle position and the recording time 0.
    void begin(TPadPoint handle);
    // The handle at the recording time (ms since begin): smooths, fills the
    // samples up to that time and answers the values to pose.
    TPadSample record(TPadPoint handle, int64_t elapsedMs);
    // Smoothed steps back to the target and a last sample at rest, unless
    // the last sample is already at rest.
    void appendReturnToRest(TPadPoint target);
    // Trailing repeats dropped, never below three samples.
    void trimTrailingRepeats();
    void clear() { m_samples.clear(); }

    std::vector<TPadSample>& samples() { return m_samples; }
    const std::vector<TPadSample>& samples() const { return m_samples; }
    TPadSample values(TPadPoint p) const {
        return padToValues(p, m_range, m_radius, m_flexibility);
    }

private:
    TPadRange m_range;
    int32_t m_radius;
    int32_t m_speed = 50;
    int32_t m_flexibility = 50;
    TPadPoint m_smooth;
    std::vector<TPadSample> m_samples;
};

// The eased movement back to rest from values, at a speed of 10..100;
// empty when the values are at rest.
std::vector<TPadSample> computeRelease(const TPadSample& values, const TPadRange& range,
                                       int32_t radius, int32_t speed, int32_t flexibility);
// Its length alone (0 when nothing to release).
int32_t releaseLength(const TPadSample& values, const TPadRange& range, int32_t radius,
                      int32_t speed);

} // namespace sc

namespace sc {

// A pointing key: the arm's direction in degrees (0 straight up, 90 to the
// right, 180 down, 270 to the left) and how far it is raised (frame 0..34
// of the pointing clips).
struct TPointKey {
    int32_t angle = 0;
    int32_t raise = 0;
    bool operator==(const TPointKey&) const = default;
};
inline constexpr int32_t kPointMaxRaise = 34;

// Keeps the handle within 60 degrees above or below the horizontal, pulled
// towards the centre beyond that, and inside the circle.
TPadPoint clampPointing(TPadPoint p, int32_t radius);
TPointKey padToKey(TPadPoint p, int32_t radius);
TPadPoint keyToPad(TPointKey key, int32_t radius);

// The pending keys of a live pointing: one per 1/30 s of recording time,
// filled in straight lines on the pad.
class TPointRecording {
public:
    explicit TPointRecording(int32_t radius) : m_radius(radius) {}
    void setSpeed(int32_t speed) { m_speed = speed; }
    void begin(TPadPoint handle);
    TPointKey record(TPadPoint handle, int64_t elapsedMs);
    // Smoothed steps from the last key towards where the handle was let go.
    void runOut(TPadPoint handle);
    void trimTrailingRepeats();
    void clear() { m_keys.clear(); }
    const std::vector<TPointKey>& keys() const { return m_keys; }

private:
    int32_t m_radius;
    int32_t m_speed = 50;
    TPadPoint m_smooth;
    std::vector<TPointKey> m_keys;
};

} // namespace sc
