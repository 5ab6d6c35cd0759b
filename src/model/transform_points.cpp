// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/transform_points.h"

#include "model/cursor_motion.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Bytes one stored point takes: time, rectangle and duration, and from
// version 80 rotations, turns, scale, offsets and alpha.
int64_t storedPointBytes(int version) {
    // The terms follow the field order in loadFromStream: 59 bytes from version 80, 28 before. A
    // field added to the format has to be counted here too, because loadFromStream bounds the
    // stored count by this size.
    return version >= 80 ? 8 + 16 + 12 + 3 + 4 + 8 + 4 + 4 : 8 + 16 + 4;
}

constexpr const char* kDamagedTransformation = "The transformation data is damaged.";

} // namespace

int TKTransformationPoint::getFrame() const {
    // Truncation goes toward zero, so 3.9 gives frame 3 and -0.5 gives frame 0. The fraction stays
    // in m_time.
    return truncToInt(m_time);
}

TKTransformationPoint* TKTransformationPoints::getItem(int index) const {
    // The lower bound also catches -1, the value of m_selected when nothing is selected, so
    // applyValueToOthers can pass it straight in.
    return index >= 0 && index < count() ? m_items[size_t(index)].get() : nullptr;
}

// An index out of range does nothing. Erasing the unique_ptr frees the point, so a pointer got
// earlier from getItem must not be used afterwards.
void TKTransformationPoints::deleteAt(int index) {
    if (index >= 0 && index < count())
        m_items.erase(m_items.begin() + index);
}

void TKTransformationPoints::clear() {
    m_items.clear();
    // No point is left to be selected or current.
    m_selected = -1;
    m_current = -1;
}

PixelRect TKTransformationPoints::getSceneRect() const {
    return m_scene ? m_scene->transformationSceneRect() : PixelRect{};
}

// Without a scene this is the default view: scale 1, alpha 255, with zero offsets and rotations.
TKViewTransform TKTransformationPoints::baseValues() const {
    return m_scene ? m_scene->baseTransform() : TKViewTransform{};
}

// Compares truncated frames, not times, so 5.2 and 5.9 count as equal. The result is just a sign,
// since the difference of two ints could overflow.
int TKTransformationPoints::compareTransformationPoints(const TKTransformationPoint& a,
                                                        const TKTransformationPoint& b) {
    // Frames read from a file can be anywhere in the int range.
    return a.getFrame() < b.getFrame() ? -1 : a.getFrame() > b.getFrame() ? 1 : 0;
}

void TKTransformationPoints::sortItems() {
    // Points of the same frame keep the order they were added in.
    std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        return compareTransformationPoints(*a, *b) < 0;
    });
}

// Looks for an existing point that already covers the time, and otherwise creates one, sorts it in
// and finds its new index. The caller's values, duration and turns are dropped when an existing
// index is returned.
int TKTransformationPoints::add(double time, int32_t moveDuration, const TKViewTransform& values,
                                bool turnX, bool turnY, bool turnZ) {
    for (int i = 0; i < count(); ++i) {
        const TKTransformationPoint& p = *m_items[size_t(i)];
        // Held as a double so that subtracting the duration cannot overflow an int.
        const double frame = p.getFrame();
        // Both ends belong to the move: a point at frame 20 with duration 10 claims the times 10
        // to 20, so add(10) returns that point.
        if (frame - p.m_moveDuration <= time && time <= frame)
            return i;
    }
    auto p = std::make_unique<TKTransformationPoint>();
    p->m_list = this;
    p->m_time = time;
    p->m_moveDuration = moveDuration;
    p->m_values = values;
    p->setTurns(turnX, turnY, turnZ);
    // The sort moves the unique_ptrs but not the points they own, so this address still identifies
    // the new point afterwards.
    const TKTransformationPoint* raw = p.get();
    m_items.push_back(std::move(p));
    sortItems();
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)].get() == raw)
            return i;
    return -1;
}

// Starts from a move of up to 10 frames, shortens it when the previous point is close, and leaves
// the insertion to add. With points at 45 and 60, the latter of duration 5, a time of 50 gives
// duration 5, because 50 - 45 is below 9.
int TKTransformationPoints::insertAt(double time) {
    const int frame = truncToInt(time);
    int32_t duration = std::min(frame - 1, 10);
    // The list is sorted by frame, so the last match in the loop is the nearest earlier point.
    const TKTransformationPoint* prev = nullptr;
    for (const auto& p : m_items)
        if (p->getFrame() < time)
            prev = p.get();
    TKViewTransform values;
    if (prev) {
        values = prev->m_values;
        if (int64_t(frame) - prev->getFrame() < int64_t(duration) - 1)
            duration = std::max(frame - prev->getFrame(), 0);
    } else {
        values = baseValues();
    }
    // If the time lies in the move of a later point, add returns that point's index and the values
    // worked out here go unused.
    return add(time, duration, values);
}

void TKTransformationPoints::interpolateCorner(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                               double s, double e, double t, bool decelerate,
                                               int32_t& x, int32_t& y) {
    // The start corner is the answer when nothing moves or the time span is empty. Returning early
    // also keeps h and d below from being zero divisors.
    x = x0;
    y = y0;
    if ((x0 == x1 && y0 == y1) || !(e > s))
        return;
    const double h = e - s, l = t - s;
    // Widened first, because two int32 coordinates can lie further apart than an int32 holds.
    const double dx = double(int64_t(x1) - x0), dy = double(int64_t(y1) - y0);
    double m;
    if (decelerate) {
        // Corners that differ lie at least one pixel apart, so d >= 1.
        const double d = std::trunc(std::sqrt(dx * dx + dy * dy));
        // Start speed v is twice the mean, and a brakes it to zero at e. With d = 100, h = 10 and
        // l = 5: v = 20, a = -2, m = (100 - 25) / 100 = 0.75, where the linear branch gives 0.5.
        const double v = 2 * d / h;
        const double a = (d - v * h) * 2 / (h * h);
        m = (v * l + a * l * l / 2) / d;
    } else {
        m = l / h;
    }
    // The start is added before truncating, so the final coordinate is what gets cut toward zero,
    // not the distance covered.
    x = truncToInt(dx * m + x0);
    y = truncToInt(dy * m + y0);
}

// Walks the sorted points, keeping in cur the view last reached, until a move is found that holds
// the frame. It then blends from cur to that point; if no move holds the frame, cur is the result.
TKViewTransform TKTransformationPoints::getTransformAt(int frame) const {
    TKViewTransform cur = baseValues();
    // Before the first point the whole scene is shown: the base's own rectangle is replaced by the
    // scene's.
    cur.viewRect = getSceneRect();
    const TKTransformationPoint* moving = nullptr;
    for (const auto& p : m_items) {
        const int pf = p->getFrame();
        // Both ends are excluded. A point at frame 20 with duration 10 is moving at frames 11 to
        // 19; frame 10 still shows cur, and frame 20 shows the point itself.
        if (int64_t(pf) - p->m_moveDuration < frame && frame < pf) {
            moving = p.get();
            // Stopping here leaves cur at the view before the move, which the blend below uses as
            // its start.
            break;
        }
        if (frame >= pf)
            cur = p->m_values;
    }
    if (!moving)
        return cur;

    const TKTransformationPoint& p = *moving;
    const TKViewTransform& to = p.m_values;
    const int end = p.getFrame();
    const double start = double(end) - p.m_moveDuration;
    // A whole frame lies strictly inside the move, so the duration is at least 2 and cannot be a
    // zero divisor. Frame 15 of a move from 10 to 20 gives r = 0.5.
    const double r = (frame - start) / p.m_moveDuration;
    // The extra turns show only while the scene plays or is written out;
    // the editor shows the point without them.
    double turnX = 0, turnY = 0, turnZ = 0;
    // The turn is added to the target angle, so a move from 0 to 0 passes 180 degrees halfway. At
    // the point's own frame the plain values apply, which is the same angle less one full turn.
    // The sign follows the direction of the offset: vertical for X, horizontal for Y and Z.
    if (m_scene && m_scene->isPlayingOrBuilding()) {
        if (p.m_turnX)
            turnX = to.offsetY >= cur.offsetY ? 360 : -360;
        if (p.m_turnY)
            turnY = to.offsetX >= cur.offsetX ? 360 : -360;
        if (p.m_turnZ)
            turnZ = to.offsetX >= cur.offsetX ? -360 : 360;
    }
    TKViewTransform out;
    out.rotationX = float(cur.rotationX + r * (to.rotationX + turnX - cur.rotationX));
    out.rotationY = float(cur.rotationY + r * (to.rotationY + turnY - cur.rotationY));
    out.rotationZ = float(cur.rotationZ + r * (to.rotationZ + turnZ - cur.rotationZ));
    out.scale = float(cur.scale + r * (to.scale - cur.scale));
    out.offsetX = float(cur.offsetX + r * (to.offsetX - cur.offsetX));
    out.offsetY = float(cur.offsetY + r * (to.offsetY - cur.offsetY));
    // The change is rounded, not the sum. In the default rounding mode 255 to 0 at r = 0.5 gives
    // -127.5, rounded to -128, hence 127.
    out.alpha = int32_t(cur.alpha + std::nearbyint(r * (double(to.alpha) - cur.alpha)));
    // The rectangle decelerates while the other values move linearly. In interpolateCorner the
    // distance cancels out of m, so both corners cover the same fraction of their way and the size
    // changes in step with the position.
    interpolateCorner(cur.viewRect.left, cur.viewRect.top, to.viewRect.left, to.viewRect.top, start,
                      end, frame, true, out.viewRect.left, out.viewRect.top);
    interpolateCorner(cur.viewRect.right, cur.viewRect.bottom, to.viewRect.right,
                      to.viewRect.bottom, start, end, frame, true, out.viewRect.right,
                      out.viewRect.bottom);
    return out;
}

// Writes the layout that loadFromStream reads from version 80 on. The order and types of the two
// must match field by field.
void TKTransformationPoints::saveToStream(TKStream& s) const {
    s.writeInteger(count());
    for (const auto& p : m_items) {
        const TKViewTransform& v = p->m_values;
        s.writeDouble(p->m_time);
        s.writeInteger(v.viewRect.left);
        s.writeInteger(v.viewRect.top);
        s.writeInteger(v.viewRect.right);
        s.writeInteger(v.viewRect.bottom);
        s.writeReal(v.rotationX);
        s.writeReal(v.rotationY);
        s.writeReal(v.rotationZ);
        s.writeBoolean(p->m_turnX);
        s.writeBoolean(p->m_turnY);
        s.writeBoolean(p->m_turnZ);
        s.writeReal(v.scale);
        s.writeReal(v.offsetX);
        s.writeReal(v.offsetY);
        s.writeInteger(v.alpha);
        s.writeInteger(p->m_moveDuration);
    }
}

Status TKTransformationPoints::loadFromStream(TKStream& s) {
    auto fail = [] { return Status(ErrorKind::Malformed, kDamagedTransformation); };
    const int version = s.getVersion();
    // Before version 80 one byte precedes the count; its value is not used.
    if (version < 80)
        s.readByte();
    const int32_t n = s.readInteger();
    // Checked before reserve, so a damaged count cannot ask for a huge allocation. With 118 bytes
    // left in a version 80 stream, at most 2 points of 59 bytes fit.
    if (s.failed() || n < 0 || n > s.remaining() / storedPointBytes(version))
        return fail();
    struct Stored {
        double time;
        int32_t duration;
        TKViewTransform values;
        bool turns[3];
    };
    // Points are collected here first and added after the last one has been read, which is what
    // leaves the list unchanged on an error.
    std::vector<Stored> read;
    read.reserve(size_t(n));
    const TKViewTransform base = baseValues();
    for (int32_t i = 0; i < n; ++i) {
        // Value initialisation gives older versions their missing fields: no turns, zero rotations
        // and zero offsets.
        Stored st{};
        st.time = s.readDouble();
        TKViewTransform& v = st.values;
        v.viewRect.left = s.readInteger();
        v.viewRect.top = s.readInteger();
        v.viewRect.right = s.readInteger();
        v.viewRect.bottom = s.readInteger();
        if (version >= 80) {
            v.rotationX = s.readReal();
            v.rotationY = s.readReal();
            v.rotationZ = s.readReal();
            for (bool& t : st.turns)
                t = s.readBoolean();
            v.scale = s.readReal();
            v.offsetX = s.readReal();
            v.offsetY = s.readReal();
            v.alpha = s.readInteger();
        } else {
            // Older data has no scale or alpha, so the scene's base supplies them instead of the
            // defaults 1 and 255.
            v.scale = base.scale;
            v.alpha = base.alpha;
        }
        st.duration = s.readInteger();
        // A NaN or infinite time would have no usable frame to sort by.
        if (s.failed() || !std::isfinite(st.time))
            return fail();
        read.push_back(st);
    }
    // Because add is used, a stored point whose time falls in the move of one already in the list
    // is not added again.
    for (const Stored& st : read)
        add(st.time, st.duration, st.values, st.turns[0], st.turns[1], st.turns[2]);
    return {};
}

void TKTransformationPoints::assign(const TKTransformationPoints* other) {
    // Must come before clear, which would otherwise empty the source as well.
    if (other == this)
        return;
    clear();
    if (!other)
        return;
    // Copies by a round trip through a memory stream. It needs a new TKStream to report version 80
    // or later, since saveToStream writes that layout.
    TKStream s;
    other->saveToStream(s);
    // Writing leaves the position at the end, so reading has to start over.
    s.setPosition(0);
    (void)loadFromStream(s);
}

void TKTransformationPoints::deleteFrameRange(int first, int last, bool pullBack) {
    // Runs backward because deleteAt shifts the later indexes down.
    for (int i = count() - 1; i >= 0; --i) {
        const int f = m_items[size_t(i)]->getFrame();
        if (f >= first && f <= last)
            deleteAt(i);
    }
    if (!pullBack)
        return;
    // Deleting 10..19 gives a shift of 10, so a point at 25.5 goes to 15.5. The earliest point
    // moved back lands no lower than `first`, so the order holds without a new sort.
    const double shift = double(last) - first + 1;
    for (const auto& p : m_items)
        if (p->getFrame() >= last)
            p->m_time -= shift;
}

void TKTransformationPoints::appendFrom(int offset, TKTransformationPoints& other) {
    // Adding to m_items while iterating over it would invalidate the iterators.
    if (&other == this)
        return;
    // add builds new points owned by this list, so clearing `other` below frees just the
    // originals.
    for (const auto& p : other.m_items)
        add(p->m_time + offset, p->m_moveDuration, p->m_values, p->m_turnX, p->m_turnY, p->m_turnZ);
    other.clear();
}

void TKTransformationPoints::splitAtFrame(int frame, TKTransformationPoints& other) {
    if (&other == this)
        return;
    other.clear();
    // Goes from the end toward the frame: later points are moved over until the first one at or
    // before the frame, which stays here and supplies the base values. If there is no such point,
    // the other scene's base is left as it is.
    for (int i = count() - 1; i >= 0; --i) {
        const TKTransformationPoint& p = *m_items[size_t(i)];
        const int pf = p.getFrame();
        if (frame >= pf) {
            if (other.m_scene) {
                // The view rectangle of the other scene's base stays.
                TKViewTransform base = other.m_scene->baseTransform();
                const PixelRect keep = base.viewRect;
                base = p.m_values;
                base.viewRect = keep;
                other.m_scene->setBaseTransform(base);
            }
            break;
        }
        // A move that began before the split is cut to start at 0 in `other`. Splitting at 30
        // turns a point at 35 with duration 10 into one at 5 with duration 5.
        const int32_t duration = int32_t(std::min<int64_t>(p.m_moveDuration, int64_t(pf) - frame));
        // Has to precede deleteAt, which frees the point that p refers to.
        other.add(p.m_time - frame, duration, p.m_values, p.m_turnX, p.m_turnY, p.m_turnZ);
        deleteAt(i);
    }
}

// Sets each duration to the smaller of the limit and the room before the point; the old duration
// plays no part. With limit 10, points at 10 and 15 get 9 and 4.
void TKTransformationPoints::limitDurations(int32_t limit) {
    for (int i = 0; i < count(); ++i) {
        TKTransformationPoint& p = *m_items[size_t(i)];
        const int64_t since = i == 0
                                  ? int64_t(p.getFrame()) - 1
                                  : int64_t(p.getFrame()) - m_items[size_t(i) - 1]->getFrame() - 1;
        // Two points on one frame leave no time for a move: 0, not -1.
        p.m_moveDuration = int32_t(std::max<int64_t>(std::min<int64_t>(limit, since), 0));
    }
}

void TKTransformationPoints::applyValueToOthers(int kind, bool laterOnly) {
    const TKTransformationPoint* sel = getItem(m_selected);
    // The codes form one range, 1 to 8, so two comparisons reject an unknown one. Without a
    // selected point nothing is copied.
    if (!sel || kind < kTransformValueRotationX || kind > kTransformValueViewRectToo)
        return;
    const TKViewTransform src = sel->m_values;
    auto copyInto = [&](TKViewTransform& v) {
        switch (kind) {
        case kTransformValueRotationX:
            v.rotationX = src.rotationX;
            break;
        case kTransformValueRotationY:
            v.rotationY = src.rotationY;
            break;
        case kTransformValueRotationZ:
            v.rotationZ = src.rotationZ;
            break;
        case kTransformValueScale:
            v.scale = src.scale;
            break;
        case kTransformValueAlpha:
            v.alpha = src.alpha;
            break;
        case kTransformValueOffsets:
            v.offsetX = src.offsetX;
            v.offsetY = src.offsetY;
            break;
        // The check at the top lets no other codes through, so this handles both view rectangle
        // codes.
        default:
            v.viewRect = src.viewRect;
            break;
        }
    };
    for (int i = 0; i < count(); ++i) {
        // Indexes follow frame order, so a higher index means a later point.
        if (i == m_selected || (laterOnly && i < m_selected))
            continue;
        copyInto(m_items[size_t(i)]->m_values);
    }
    // Relies on the numeric order of the codes: 1 to 5 are rotations, scale and alpha. Offsets and
    // view rectangle do not reach the base.
    if (!laterOnly && kind <= kTransformValueAlpha && m_scene) {
        // baseTransform returns a copy, so the change takes effect through setBaseTransform.
        TKViewTransform base = m_scene->baseTransform();
        copyInto(base);
        m_scene->setBaseTransform(base);
    }
}

} // namespace sc
