// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/changed_rects.h"

#include "common/bitmap.h"

#include <cstring>

namespace sc {

namespace {

// Runs of differing columns closer than this many equal columns are merged.
constexpr int kMergeGap = 5;

const uint32_t* row32(const QImage& img, int y) {
    return reinterpret_cast<const uint32_t*>(img.constScanLine(y));
}

bool rowsEqual(const QImage& a, const QImage& b, int y) {
    return std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) == 0;
}

bool columnEqual(const QImage& a, const QImage& b, int x, int bottom, int top) {
    for (int y = top; y < bottom; ++y)
        if (row32(a, y)[x] != row32(b, y)[x])
            return false;
    return true;
}

// First and last differing pixel of two rows known to differ, found eight
// bytes at a time from either end.
void differingSpan(const uint32_t* p, const uint32_t* q, int w, int& first, int& last) {
    int x = 0;
    for (; x + 2 <= w; x += 2) {
        uint64_t a, b;
        std::memcpy(&a, p + x, 8);
        std::memcpy(&b, q + x, 8);
        if (a != b)
            break;
    }
    while (p[x] == q[x])
        ++x;
    first = x;
    x = w;
    for (; x - 2 >= first; x -= 2) {
        uint64_t a, b;
        std::memcpy(&a, p + x - 2, 8);
        std::memcpy(&b, q + x - 2, 8);
        if (a != b)
            break;
    }
    while (p[x - 1] == q[x - 1])
        --x;
    last = x - 1;
}

// Cuts the band of rows [top, bottom) into runs of differing columns, merges
// near runs and appends one rectangle per run. The columns are compared row by
// row over the band, which reads memory in order and gives the same answer as
// comparing each column segment; each row is compared only between its first
// and last differing pixel.
void closeBand(const QImage& a, const QImage& b, int top, int bottom, RectsArray& rects) {
    const int w = a.width();
    std::vector<uint8_t> differs(size_t(w), 0);
    for (int y = top; y < bottom; ++y) {
        const uint32_t* p = row32(a, y);
        const uint32_t* q = row32(b, y);
        if (std::memcmp(p, q, size_t(w) * 4) == 0)
            continue;
        int first = 0, last = 0;
        differingSpan(p, q, w, first, last);
        differs[size_t(first)] = differs[size_t(last)] = 1;
        for (int x = first + 1; x < last; ++x)
            differs[size_t(x)] |= uint8_t(p[x] != q[x]);
    }

    struct Run {
        int start;
        int end;
    };
    std::vector<Run> runs;
    int start = -1;
    for (int x = 0; x < w; ++x) {
        if (differs[size_t(x)]) {
            if (start < 0)
                start = x;
            if (x + 1 == w) {
                runs.push_back({start, w});
                start = -1;
            }
        } else if (start >= 0) {
            runs.push_back({start, x});
            start = -1;
        }
    }

    // A run absorbs its left neighbour when at most kMergeGap equal columns
    // lie between them; the neighbour is marked empty (end 0).
    for (size_t j = 0; j + 1 < runs.size(); ++j) {
        if (runs[j + 1].start - runs[j].end <= kMergeGap) {
            runs[j + 1].start = runs[j].start;
            runs[j] = {0, 0};
        }
    }
    for (const Run& r : runs)
        if (r.end != 0)
            rects.push_back({r.start, top, r.end, bottom});
}

void changedRects(const QImage& a, const QImage& b, RectsArray& rects) {
    const int h = b.height();
    int bandTop = -1;
    for (int y = 0; y < h; ++y) {
        if (rowsEqual(a, b, y)) {
            if (bandTop >= 0) {
                closeBand(a, b, bandTop, y, rects);
                bandTop = -1;
            }
        } else {
            if (bandTop < 0)
                bandTop = y;
            if (y + 1 == h) {
                closeBand(a, b, bandTop, h, rects);
                bandTop = -1;
            }
        }
    }
}

} // namespace

bool sameBitmaps(const QImage& a, const QImage& b, int64_t tolerance) {
    if (isEmptyBitmap(a) || isEmptyBitmap(b) || a.size() != b.size())
        return false;
    const QImage pa = toBitmapFormat(a);
    const QImage pb = toBitmapFormat(b);
    const int w = pa.width();
    const int h = pa.height();
    if (tolerance <= 0) {
        for (int y = 0; y < h; ++y)
            if (!rowsEqual(pa, pb, y))
                return false;
        return true;
    }
    int64_t differing = 0;
    for (int y = 0; y < h; ++y) {
        if (rowsEqual(pa, pb, y))
            continue;
        const uint32_t* p = row32(pa, y);
        const uint32_t* q = row32(pb, y);
        for (int x = 0; x < w; ++x)
            if (p[x] != q[x] && ++differing > tolerance)
                return false;
    }
    return true;
}

bool sameBitmapRow(const QImage& a, const QImage& b, int row) {
    if (a.width() != b.width() || row < 0 || row >= a.height() || row >= b.height())
        return false;
    return rowsEqual(toBitmapFormat(a), toBitmapFormat(b), row);
}

bool sameBitmapColumn(const QImage& a, const QImage& b, int column, int bottom, int top) {
    if (a.width() != b.width() || column < 0 || column >= a.width() || top < 0 ||
        bottom > a.height() || bottom > b.height())
        return false;
    return columnEqual(toBitmapFormat(a), toBitmapFormat(b), column, bottom, top);
}

void findChangedRects(const QImage& previous, const QImage& current, RectsArray& rects) {
    rects.clear();
    if (isEmptyBitmap(current))
        return;
    if (previous.size() != current.size()) {
        rects.push_back({0, 0, current.width(), current.height()});
        return;
    }
    changedRects(toBitmapFormat(previous), toBitmapFormat(current), rects);
}

RectsArray findChangedRects(const QImage& previous, const QImage& current) {
    RectsArray rects;
    findChangedRects(previous, current, rects);
    return rects;
}

} // namespace sc
