// SPDX-License-Identifier: GPL-3.0-or-later
// Position queries, motion laws and editing operations of a scene's cursor.
#include "model/cursor_motion.h"

#include "model/cursor_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sc {

// Works out where a scene's cursor is at a frame and edits the motions behind that answer. Groups
// are motions in time order: a query finds the group at or before the frame, then either
// interpolates inside it by its path type or rests on an end point. The edits that cut a motion
// use the same queries to fix the position at the cut before they drop points, because the path
// changes once its points are gone. Time between two groups is a rest.
int32_t truncToInt(double v) {
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// The 64-bit arguments keep the difference of two 32-bit coordinates from overflowing. The root is
// cut, not rounded: offsets 3 and 4 give 5, offsets 1 and 1 give 1.
int64_t truncDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const double dx = double(x2 - x1), dy = double(y2 - y1);
    return int64_t(std::trunc(std::sqrt(dx * dx + dy * dy)));
}

int getCursorMoveDuration(int x1, int y1, int x2, int y2) {
    // The pace is 60 frames for 1280 pixels, so 640 pixels take 30 frames. A short hop of 50
    // pixels works out to 2 and is raised to 5.
    const int64_t n = truncDistance(x1, y1, x2, y2) * 60 / 1280;
    return int(std::clamp<int64_t>(n, 5, std::numeric_limits<int>::max()));
}

namespace {

// Fraction of an eased move of length m (>= 1) from t1 to t2 reached at t.
double easedFraction(double m, double t1, double t2, double t) {
    // The speed falls evenly to zero at t2, so with u = (t - t1) / h the result is 2u - u*u:
    // halfway in time is 0.75 of the way. The length m cancels out but must not be zero, nor may
    // h. Nothing is clamped, and past t2 the fraction falls again.
    const double h = t2 - t1;
    const double speed = 2.0 * m / h;
    const double a = 2.0 * (m - speed * h) / (h * h);
    const double d = t - t1;
    return (speed * d + a * d * d / 2.0) / m;
}

// 16.16 fixed point of a value, rounded half to even and saturated.
int32_t fixedOf(double v) {
    const double f = std::nearbyint(v * 65536.0);
    if (f <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (f >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(f);
}

// Pixel of a fixed-point vertex coordinate: (v + 2047) shifted right by 16.
int64_t vertexPixel(int32_t v) {
    // The sum is made in 64 bits because a saturated coordinate would overflow 32. The small bias
    // lets a vertex just short of a pixel count as that pixel: 10 * 65536 - 2047 still gives 10.
    return (int64_t(v) + 2047) >> 16;
}

// Deletes the points whose frame lies strictly between q and p.
void deleteBetween(TKCursorGroup& g, int q, int p) {
    // Walking backwards keeps the lower indexes valid while points go. Points at q and p
    // themselves stay, so a boundary point added by the caller survives.
    for (int j = g.pointCount() - 1; j >= 0; --j) {
        const int f = g.getPoint(j)->getFrame();
        if (f > q && f < p)
            g.deletePoint(j);
    }
}

} // namespace

void cursorMoveAt(int x1, int y1, double t1, int x2, int y2, double t2, double t, bool eased,
                  int& x, int& y) {
    x = x1;
    y = y1;
    // Equal ends or an empty time span leave the start position. The test also guards the
    // divisions below: distinct whole-pixel ends are at least 1 apart, so neither the length nor
    // the duration can be zero.
    if ((x1 == x2 && y1 == y2) || !(t2 > t1))
        return;
    // A move from 0 to 100 over frames 0 to 20 is at 50 at frame 10 when linear, and at 75 when
    // eased. A t outside the span extrapolates, so callers choose the span first.
    const double f = eased ? easedFraction(double(truncDistance(x1, y1, x2, y2)), t1, t2, t)
                           : (t - t1) / (t2 - t1);
    x = truncToInt(double(x1) + double(int64_t(x2) - x1) * f);
    y = truncToInt(double(y1) + double(int64_t(y2) - y1) * f);
}

std::string addMotionMessage(AddMotionResult result) {
    switch (result) {
    case AddMotionResult::InsideMotion:
        return "You cannot add a new cursor inside an existing cursor motion, please move the "
               "Playhead.";
    case AddMotionResult::NotEnoughTime:
        return "There is not enough time to move the cursor, please move the Playhead.";
    case AddMotionResult::Added:
        break;
    }
    return {};
}

// --- TKCursorGroup ---

std::vector<FixedPoint> TKCursorGroup::buildCurvePolygon() const {
    const TKPoint* a = firstPoint();
    const TKPoint* b = lastPoint();
    if (!a || !b)
        return {};
    const double x0 = a->x(), y0 = a->y(), x3 = b->x(), y3 = b->y();
    // The extra 1 makes a path that rises by a single pixel count as level, so it does not swap
    // the bend.
    const double w = x3 - x0 + 1, h = y3 - y0 + 1;
    // Convex bends one way and Concave (and any other type) the other; a
    // path going up swaps the two.
    const bool firstForm = (m_pathType == kPathConvex) == (h >= 0);
    double c1x, c1y, c2x, c2y;
    if (firstForm) {
        // This form leaves the start sideways and arrives vertically; the other does the reverse.
        // From (0,0) to (299,149), w is 300 and h is 150, so the inner control points are (200,0)
        // and (299,50) here, or (0,100) and (100,149) there.
        c1x = x0 + 2 * w / 3;
        c1y = y0;
        c2x = x3;
        c2y = y0 + h / 3;
    } else {
        c1x = x0;
        c1y = y0 + 2 * h / 3;
        c2x = x0 + w / 3;
        c2y = y3;
    }
    const std::vector<FixedPoint> control = {
        {fixedOf(x0), fixedOf(y0)},
        {fixedOf(c1x), fixedOf(c1y)},
        {fixedOf(c2x), fixedOf(c2y)},
        {fixedOf(x3), fixedOf(y3)},
    };
    std::vector<FixedPoint> out;
    flattenBezier(control, out);
    return out;
}

TKMotionPosition TKCursorGroup::getPositionAt(double t) const {
    TKMotionPosition r;
    TKPoint* last = lastPoint();
    if (!last)
        return r;
    // The last point is the answer whenever no case below finds a better one, such as a custom
    // path after its end or a curve of no length. For a group with points, governing is therefore
    // never null, and the editing methods rely on that.
    r = {last->x(), last->y(), last};
    TKPoint* first = firstPoint();
    switch (m_pathType) {
    case kPathStraight:
        // Only the two end points shape a straight motion; points between them have no effect on
        // the position.
        cursorMoveAt(first->x(), first->y(), first->getFrame(), last->x(), last->y(), last->time(),
                     t, true, r.x, r.y);
        r.governing = first;
        break;
    case kPathCustom: {
        const int frame = truncToInt(t);
        // Takes the first segment that ends at or after the whole frame, so a frame on a shared
        // point belongs to the earlier segment. Each segment runs at even speed, since easing
        // would make the cursor stop at every recorded point.
        for (int i = 0; i + 1 < pointCount(); ++i) {
            const TKPoint& p = *m_points[size_t(i)];
            const TKPoint& q = *m_points[size_t(i) + 1];
            if (double(frame) <= q.time()) {
                cursorMoveAt(p.x(), p.y(), p.getFrame(), q.x(), q.y(), q.time(), t, false, r.x,
                             r.y);
                r.governing = m_points[size_t(i)].get();
                break;
            }
        }
        break;
    }
    default: {
        const std::vector<FixedPoint> poly = buildCurvePolygon();
        const int n = int(poly.size());
        if (n < 2)
            break;
        // Lengths are summed from whole pixels, as they would be drawn. The sum cancels out of the
        // fraction, so its real use is to catch a curve whose vertices share one pixel and avoid
        // dividing by zero.
        int64_t sum = 0;
        for (int i = 0; i + 1 < n; ++i)
            sum += truncDistance(vertexPixel(poly[size_t(i)].x), vertexPixel(poly[size_t(i)].y),
                                 vertexPixel(poly[size_t(i) + 1].x),
                                 vertexPixel(poly[size_t(i) + 1].y));
        if (sum == 0)
            break;
        const double t1 = first->getFrame(), t2 = last->time();
        // A motion that takes no time shows its start; the fraction is not
        // clamped elsewhere, so the vertex index is kept inside the curve.
        const double f = t2 > t1 ? easedFraction(double(sum), t1, t2, t) : 0.0;
        // The fraction picks a vertex by its index, not by distance along the curve. With 11
        // vertices, halfway in time gives 0.75 * 10 = 7.5 and so vertex 7; positions between
        // vertices are not interpolated.
        const int k = std::clamp(truncToInt(double(n - 1) * f), 0, n - 1);
        r.x = int32_t(vertexPixel(poly[size_t(k)].x));
        r.y = int32_t(vertexPixel(poly[size_t(k)].y));
        r.governing = first;
        break;
    }
    }
    return r;
}

// --- TKCursors: position queries ---

TKGroupLocation TKCursors::findGroupAt(int frame) const {
    const TKCursorGroup* g0 = getGroup(0);
    if (!g0 || !g0->firstPoint() || frame < g0->firstPoint()->getFrame())
        return {};
    // The scan runs from the latest group, so where two groups share a frame the later one wins.
    // With motions at 10..20 and 40..60, frame 20 is inside the first, 30 rests after it, and 5
    // has already left with the default location, which callers test as a negative index.
    for (int i = groupCount() - 1; i >= 0; --i) {
        const TKCursorGroup& g = *m_groups[size_t(i)];
        if (!g.firstPoint())
            continue;
        if (g.firstPoint()->getFrame() <= frame && frame <= g.lastPoint()->getFrame())
            return {i, true};
        if (g.lastPoint()->getFrame() < frame)
            return {i, false};
    }
    return {};
}

TKCursorPosition TKCursors::getPointAt(int frame) const {
    const TKCursorGroup* g0 = getGroup(0);
    if (!g0)
        return {};
    // A lone point has no time span, so it is the position at every frame and counts as inside.
    if (groupCount() == 1 && g0->pointCount() == 1) {
        TKPoint* p = g0->firstPoint();
        return {p->x(), p->y(), true, p};
    }
    const TKGroupLocation loc = findGroupAt(frame);
    if (loc.inside) {
        const TKMotionPosition m = getGroup(loc.index)->getPositionAt(double(frame));
        return {m.x, m.y, true, m.governing};
    }
    // Outside a motion the cursor waits at the end of the previous one, or at the first point when
    // no motion has begun.
    TKPoint* p = loc.index < 0 ? g0->firstPoint() : getGroup(loc.index)->lastPoint();
    if (!p)
        return {};
    return {p->x(), p->y(), false, p};
}

TKRestPosition TKCursors::getRestPosition(int frame) const {
    const TKCursorGroup* g0 = getGroup(0);
    if (!g0)
        return {};
    const TKPoint* p = nullptr;
    if (groupCount() == 1 && g0->pointCount() == 1) {
        p = g0->firstPoint();
    } else {
        // Unlike getPointAt, this does not interpolate: a frame inside a motion gives that
        // motion's end point, together with the frame it is reached.
        const TKGroupLocation loc = findGroupAt(frame);
        p = loc.index < 0 ? g0->firstPoint() : getGroup(loc.index)->lastPoint();
    }
    if (!p)
        return {};
    return {p->x(), p->y(), true, p->getFrame()};
}

void TKCursors::setCurrentFrame(int frame) {
    if (groupCount() == 0) {
        // Without groups only the point is cleared; the stored coordinates and moving flag keep
        // their old values, so the point must be tested first.
        m_currentPoint = nullptr;
    } else if (frame != m_currentFrame) {
        // The lookup runs only for a new frame. Setting the same frame again keeps the stored
        // point and position.
        const TKCursorPosition pos = getPointAt(frame);
        m_currentPoint = pos.governing;
        m_currentMoving = pos.inside;
        m_currentX = pos.x;
        m_currentY = pos.y;
    }
    m_currentFrame = frame;
}

bool TKCursors::hasClickSounds() const {
    return std::any_of(m_groups.begin(), m_groups.end(), [](const auto& g) {
        return g->clickKind() != kClickNone && !g->clickMute();
    });
}

QImage TKCursors::getCurrentPointerBitmap() const {
    if (!m_currentPoint)
        return {};
    const TKCursorPointer* pic = pointerOf(*m_currentPoint);
    if (!pic)
        return {};
    // Both sides must fit: a 32 x 32 pointer gets its shadow, while one 33 pixels wide is returned
    // plain.
    if (pic->width() <= 32 && pic->height() <= 32)
        return pic->getShadowedBitmap();
    return pic->getBitmap();
}

// --- TKCursors: editing ---

AddMotionResult TKCursors::addMotion(int32_t x, int32_t y, int& frame) {
    invalidateCache();
    const int p = frame;
    if (groupCount() == 0) {
        // The first cursor of a scene is a lone resting point with the standard arrow, not yet a
        // motion.
        QImage arrow;
        int hx = 0, hy = 0;
        standardArrowPointer(arrow, hx, hy);
        const int pic = findOrAddPointer(arrow, hx, hy);
        insertGroupLike(0, kClickNone, kPathStraight)->addPoint(x, y, 1.0f, pic, p);
        return AddMotionResult::Added;
    }
    TKCursorGroup* g0 = getGroup(0);
    if (groupCount() == 1 && g0->pointCount() == 1) {
        TKPoint* first = g0->firstPoint();
        const int s = getCursorMoveDuration(first->x(), first->y(), x, y);
        TKPoint* added = g0->addPoint(x, y, 1.0f, first->pointerIndex(), p);
        if (!added)
            return AddMotionResult::Added;
        // The lone point becomes the start of a motion that arrives at the playhead. If that start
        // falls before frame 1, both ends move later by the same amount, keeping the duration: at
        // frame 10 with 30 frames needed, the start goes from -20 to 1, the end from 10 to 31, and
        // the caller's frame follows to 31.
        first->m_time = double(p) - s;
        if (first->m_time < 1.0) {
            added->m_time += 1.0 - first->m_time;
            first->m_time = 1.0;
            frame = added->getFrame();
        }
        return AddMotionResult::Added;
    }
    const TKGroupLocation loc = findGroupAt(p);
    if (loc.inside)
        return AddMotionResult::InsideMotion;
    if (loc.index < 0) {
        const TKPoint* f = g0->firstPoint();
        if (!f)
            return AddMotionResult::NotEnoughTime;
        // Before the first motion, the new one leaves (x, y) at the playhead and ends where the
        // first begins, at least one frame earlier. With playhead 30, a need of 30 frames and a
        // first motion at 50, the time shrinks to 19 and it arrives at 49. One frame or less is
        // refused.
        int s = getCursorMoveDuration(f->x(), f->y(), x, y);
        if (int64_t(f->getFrame()) - 1 < int64_t(p) + s)
            s = f->getFrame() - p - 1;
        if (s <= 1)
            return AddMotionResult::NotEnoughTime;
        const int32_t fx = f->x(), fy = f->y(), pic = f->pointerIndex();
        const float scale = f->scale();
        TKCursorGroup* g = insertGroupLike(0, kClickNone, kPathStraight);
        g->addPoint(x, y, scale, pic, p);
        g->addPoint(fx, fy, scale, pic, double(p) + s);
        return AddMotionResult::Added;
    }
    TKCursorGroup* before = getGroup(loc.index);
    const TKPoint* l = before->lastPoint();
    if (!l)
        return AddMotionResult::NotEnoughTime;
    // After a motion, the new one arrives at the playhead and may start no earlier than the frame
    // after the previous end. With that end at 20, playhead 40 and 30 frames needed, the time
    // shrinks to 19 and it starts at 21.
    int s = getCursorMoveDuration(l->x(), l->y(), x, y);
    if (int64_t(p) - s < int64_t(l->getFrame()) + 1)
        s = p - l->getFrame() - 1;
    if (s <= 1)
        return AddMotionResult::NotEnoughTime;
    const int32_t lx = l->x(), ly = l->y(), pic = l->pointerIndex();
    const float scale = l->scale();
    // The following motion must start where the new one ends, or the cursor would jump. This comes
    // before the insertion, which shifts that motion's index.
    if (TKCursorGroup* next = getGroup(loc.index + 1)) {
        if (TKPoint* nf = next->firstPoint())
            nf->setPosition(x, y);
        next->setPathType(kPathStraight);
    }
    TKCursorGroup* g = insertGroupLike(loc.index + 1, kClickNone, kPathStraight);
    g->addPoint(lx, ly, scale, pic, double(p) - s);
    g->addPoint(x, y, scale, pic, p);
    return AddMotionResult::Added;
}

void TKCursors::splitGroup(int index, int frame) {
    TKCursorGroup* g = getGroup(index);
    if (!g || g->pointCount() == 0)
        return;
    const TKMotionPosition q = g->getPositionAt(frame);
    // The joining point takes the governing point's picture, scale and
    // highlight at the split position.
    TKPoint joint(nullptr);
    joint.copyHighlightFrom(*q.governing);
    joint.m_scale = q.governing->m_scale;
    joint.m_pointerIndex = q.governing->m_pointerIndex;
    joint.m_x = q.x;
    joint.m_y = q.y;

    // The halves go in behind the original, whose points are still being copied, and slide down to
    // index and index + 1 once it is deleted. The click belongs to the end of the motion, so the
    // first half has none and the second keeps it.
    TKCursorGroup* first = insertGroupLike(index + 1, kClickNone, g->pathType());
    first->m_clickColor = g->m_clickColor;
    first->m_clickSize = g->m_clickSize;
    first->m_clickMute = g->m_clickMute;
    int i = 0;
    // The counter runs on into the second loop, so each point lands in exactly one half. The joint
    // is added to both, which makes the second half start where the first stops.
    for (; i < g->pointCount() && g->getPoint(i)->time() <= frame; ++i)
        first->appendCopy(*g->getPoint(i), g->getPoint(i)->time());
    first->appendCopy(joint, frame);

    TKCursorGroup* second = insertGroupLike(index + 2, g->clickKind(), g->pathType());
    second->appendCopy(joint, frame);
    for (; i < g->pointCount(); ++i)
        second->appendCopy(*g->getPoint(i), g->getPoint(i)->time());
    deleteGroup(index);
}

void TKCursors::mergeWithNext(int index) {
    TKCursorGroup* a = getGroup(index);
    TKCursorGroup* b = getGroup(index + 1);
    if (!a || !b)
        return;
    // The custom path keeps the points of both motions in play, where a straight one would use
    // only the ends. The group goes in behind the pair, so deleting at index twice removes both
    // and leaves it in their place.
    TKCursorGroup* merged = insertGroupLike(index + 2, b->clickKind(), kPathCustom);
    for (const TKCursorGroup* g : {a, b})
        for (const auto& p : g->m_points)
            merged->appendCopy(*p, p->time());
    deleteGroup(index);
    deleteGroup(index);
}

bool TKCursors::mergeAdjacentGroups() {
    if (groupCount() < 2)
        return false;
    bool merged = false;
    int i = 0;
    while (i <= groupCount() - 2) {
        const TKCursorGroup* g = getGroup(i);
        const TKCursorGroup* n = getGroup(i + 1);
        // Groups join when the next starts at most one frame after this one ends: 20 and 21 join,
        // 20 and 22 do not. A click at the end of the first keeps them apart, as merging would
        // lose it.
        if (!g->lastPoint() || !n->firstPoint() ||
            int64_t(n->firstPoint()->getFrame()) - g->lastPoint()->getFrame() > 1 ||
            g->clickKind() != kClickNone) {
            ++i;
            continue;
        }
        // The index stays, so the merged group is tested against its new neighbour and a run such
        // as 1..10, 11..20, 21..30 becomes one motion.
        mergeWithNext(i);
        merged = true;
    }
    return merged;
}

void TKCursors::removeShortMotions() {
    for (int i = groupCount() - 1; i >= 0; --i) {
        TKCursorGroup* g = getGroup(i);
        // Two points or fewer are removed whatever their length or click. With more points, a
        // motion that clicks stays and its click becomes a single one; one without a click goes
        // only if it is both brief and short, so 8 frames over 6 pixels goes but 8 frames over 40
        // stays.
        if (g->pointCount() <= 2) {
            deleteGroup(i);
        } else if (g->clickKind() != kClickNone) {
            g->setClickKind(kClickSingle);
        } else {
            const TKPoint* a = g->firstPoint();
            const TKPoint* b = g->lastPoint();
            if (int64_t(b->getFrame()) - a->getFrame() <= 10 &&
                truncDistance(a->x(), a->y(), b->x(), b->y()) < 10)
                deleteGroup(i);
        }
    }
}

void TKCursors::deleteFrameRange(int first, int last, bool pull) {
    if (groupCount() == 0)
        return;
    // The range becomes q up to but not including p: deleting 10 to 19 gives q = 10, p = 20 and a
    // shift of 10. The largest int is kept as it is, since adding 1 would overflow.
    const int q = std::max(first, 1);
    const int p = last == std::numeric_limits<int>::max() ? last : last + 1;
    const double shift = double(p) - q;
    TKCursorGroup* g0 = getGroup(0);
    if (groupCount() == 1 && g0->pointCount() == 1) {
        // A lone resting point moves without making the cache stale: its
        // position does not depend on time.
        TKPoint* only = g0->firstPoint();
        if (only->getFrame() >= p)
            only->m_time -= shift;
        else if (only->getFrame() >= q)
            only->m_time = q;
        return;
    }
    for (int i = groupCount() - 1; i >= 0; --i) {
        TKCursorGroup* g = getGroup(i);
        if (!g->firstPoint())
            continue;
        const int f1 = g->firstPoint()->getFrame();
        const int f2 = g->lastPoint()->getFrame();
        // The order of the tests matters: wholly covered motions go first, then those spanning the
        // range, which lose only their inner points. What remains overlaps the range at one end.
        if (f1 >= q && f2 <= p) {
            deleteGroup(i);
        } else if (f1 <= q && f2 >= p) {
            deleteBetween(*g, q, p);
        } else if (f1 <= p && p <= f2) {
            // The start is cut off, so a point at p takes over as the new start. A motion at
            // 15..40 with 10 to 19 deleted now begins at 20, at the place it had reached there.
            const TKMotionPosition m = g->getPositionAt(p);
            const TKPoint src = *m.governing;
            if (TKPoint* np = g->insertPoint(-2, m.x, m.y, src.m_scale, src.m_pointerIndex, p))
                np->copyHighlightFrom(src);
            deleteBetween(*g, q, p);
        } else if (f1 <= q && q <= f2) {
            // The end is cut off: a motion at 5..15 gets a new end at 10. Its later points lie
            // before p, so the call below removes them and the appended point is last.
            const TKMotionPosition m = g->getPositionAt(q);
            TKPoint src = *m.governing;
            src.m_x = m.x;
            src.m_y = m.y;
            g->appendCopy(src, q);
            deleteBetween(*g, q, p);
        }
    }
    // Closing the gap moves points at p or later back by the shift, so frame 20 lands on frame 10
    // in the example above.
    if (pull)
        for (const auto& g : m_groups)
            for (const auto& pt : g->m_points)
                if (pt->getFrame() >= p)
                    pt->m_time -= shift;
    invalidateCache();
    m_changed = true;
}

void TKCursors::splitAtFrame(int frame, TKCursors& other) {
    if (&other == this)
        return;
    // Motions without points answer no position and would make the two
    // copies disagree on motion indexes.
    for (int i = groupCount() - 1; i >= 0; --i)
        if (getGroup(i)->pointCount() == 0)
            deleteGroup(i);
    // The index is taken after empty groups are gone and before the copy, so it names the same
    // motion in both objects. This object then keeps the part up to the frame and the other keeps
    // the rest.
    const TKGroupLocation loc = findGroupAt(frame);
    invalidateCache();
    other.assign(this);
    const int n = loc.index;
    if (n < 0) {
        clear();
    } else if (loc.inside) {
        TKCursorGroup* g = getGroup(n);
        const TKMotionPosition m = g->getPositionAt(frame);
        // The joint is a copy because its position is changed and the points it comes from may be
        // deleted below.
        TKPoint joint = *m.governing;
        joint.m_x = m.x;
        joint.m_y = m.y;
        for (int j = g->pointCount() - 1; j >= 0; --j)
            if (g->getPoint(j)->getFrame() > frame)
                g->deletePoint(j);
        g->appendCopy(joint, frame);
        while (groupCount() > n + 1)
            deleteGroup(groupCount() - 1);

        // The other side's motion is trimmed while index n still fits; the earlier groups are
        // removed afterwards, each time at index 0 because the list shrinks.
        if (TKCursorGroup* t = other.getGroup(n)) {
            for (int j = t->pointCount() - 1; j >= 0; --j)
                if (t->getPoint(j)->getFrame() < frame)
                    t->deletePoint(j);
            if (TKPoint* np = t->insertPoint(-2, joint.m_x, joint.m_y, joint.m_scale,
                                             joint.m_pointerIndex, frame))
                np->copyHighlightFrom(joint);
        }
        for (int j = 0; j < n; ++j)
            other.deleteGroup(0);
    } else {
        while (groupCount() > n + 1)
            deleteGroup(groupCount() - 1);
        for (int j = 0; j <= n; ++j)
            other.deleteGroup(0);
    }
    // Times restart so that the split frame becomes frame 1: after a split at 100, a point at 130
    // moves to 31.
    for (const auto& g : other.m_groups)
        for (const auto& pt : g->m_points)
            if (pt->getFrame() >= frame)
                pt->m_time = pt->m_time - frame + 1;
    other.invalidateCache();
}

void TKCursors::appendFrom(int offset, TKCursors& other) {
    if (&other == this)
        return;
    // Groups of one point are rests, not motions, and are dropped from both sides of the join.
    for (int i = groupCount() - 1; i >= 0; --i)
        if (getGroup(i)->pointCount() <= 1)
            deleteGroup(i);
    for (const auto& src : other.m_groups) {
        if (src->pointCount() <= 1)
            continue;
        TKCursorGroup* g = addGroup();
        g->m_clickKind = src->m_clickKind;
        g->m_pathType = src->m_pathType;
        g->m_clickColor = src->m_clickColor;
        g->m_clickSize = src->m_clickSize;
        g->m_clickMute = src->m_clickMute;
        for (const auto& p : src->m_points) {
            // Pointer indexes count within their own object, so the picture and hot spot are
            // handed over instead of the index. With an offset of 100, a point at time 1 arrives
            // at 101.
            const TKCursorPointer* pic = other.pointerOf(*p);
            TKPoint* q = g->addPointWithBitmap(p->x(), p->y(), pic ? pic->pixels() : QImage(),
                                               pic ? pic->hotSpotX() : 0, pic ? pic->hotSpotY() : 0,
                                               p->scale(), p->time() + offset);
            if (q)
                q->copyHighlightFrom(*p);
        }
    }
    other.clear();
    m_changed = true;
    invalidateCache();
}

TKCursorsFrameState TKCursors::getPropertiesState(bool hasPreviousCursorEnd,
                                                  bool hasNextSceneCursorPoint) const {
    TKCursorsFrameState st;
    const TKCursorGroup* g = getGroup(m_selectedGroup);
    if (!g)
        return st;
    st.valid = true;
    st.name = g->getDisplayName();
    st.clickDown = g->clickKind() == kClickSingle;
    st.doubleClickDown = g->clickKind() == kClickDouble;
    st.effectEnabled = st.clickDown || st.doubleClickDown;
    // Aligning with the scene before makes sense only for the first motion, and with the scene
    // after only for the last. A single motion is both, so both choices can show.
    st.alignPreviousVisible = m_selectedGroup == 0 && hasPreviousCursorEnd;
    st.alignNextVisible = m_selectedGroup == groupCount() - 1 && hasNextSceneCursorPoint;
    st.alignVisible = st.alignPreviousVisible || st.alignNextVisible;
    return st;
}

} // namespace sc
