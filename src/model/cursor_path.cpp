// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/cursor_path.h"

#include "common/bitmap.h"
#include "common/code_page.h"
#include "common/cursor_file.h"
#include "common/image_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sc {

namespace {

// Bytes each stored item takes at least, for checking counts against what
// remains before anything is allocated.
constexpr int64_t kPointerHeaderBytes = 16;

// Smallest size of one stored motion, mirroring the field order in loadFromStream. Version 70
// added the click colour, size and mute byte (4 + 4 + 1); version 80 added two rectangles, the
// element name at its shortest, its role and its state. A field added to the format must be
// counted here too, or the count check there stops matching.
int64_t groupMinBytes(int version) {
    int64_t n = 2 + 4 + 4; // kinds, name length, point count
    if (version >= 70)
        n += 9;
    if (version >= 80)
        n += 16 + 16 + 2 + 4 + 4;
    return n;
}

// Exact size of one stored point. Time, x, y and pointer index make 8 + 4 + 4 + 4 = 20; from
// version 80 the scale (4), highlight flag (1), colour, radius and alpha (4 each) bring it to 37.
int64_t pointBytes(int version) {
    return version >= 80 ? 37 : 20;
}

constexpr int kMaxElementNameBytes = 255;

// Text without blanks and control characters at either end (UTF-8 lead and
// continuation bytes are all above 0x20, so bytes can be compared).
std::string trimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && uint8_t(s[b]) <= 0x20)
        ++b;
    // Stops at b, so text made only of blanks ends with b == e and gives an empty string.
    while (e > b && uint8_t(s[e - 1]) <= 0x20)
        --e;
    return std::string(s.substr(b, e - b));
}

// Stored text cut to its first 255 bytes, as UTF-8.
std::string elementNameFromStored(std::string_view stored) {
    if (stored.size() > size_t(kMaxElementNameBytes))
        stored = stored.substr(0, kMaxElementNameBytes);
    return fromStoredText(stored);
}

Status damaged() {
    return Status(ErrorKind::Malformed, "The cursor data is damaged.");
}

Status noScene() {
    return Status(ErrorKind::Failed, "The cursor belongs to no scene.");
}

// Two null pictures count as equal, a null and a real one do not. Rows are compared one by one
// because their strides may differ; both pictures must hold 4 bytes per pixel.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.size() != b.size())
        return false;
    const size_t rowBytes = size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

// Our own arrow: B black edge, W white fill, '.' transparent.
constexpr const char* kArrowRows[] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......",
    "BWWWWB......", "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..",
    "BWWWWWWWWWB.", "BWWWWWWBBBBB", "BWWWBWWB....", "BWWBBWWB....", "BWB..BWWB...",
    "BB...BWWB...", "B.....BWWB..", "......BWWB..", ".......BB...",
};

} // namespace

// Scene 3 gives "bkup_scene3.fmc". saveBackup and loadBackup both build their path from this, so a
// change here makes existing backups unreachable.
std::string cursorBackupFileName(int sceneNumber) {
    return "bkup_scene" + std::to_string(sceneNumber) + ".fmc";
}

// Turns the 12 x 19 character map into pixels: opaque black, opaque white or fully transparent.
// The width is taken from the first row, so all rows must be equally long.
QImage builtInArrowPointer() {
    constexpr int h = int(std::size(kArrowRows));
    const int w = int(std::strlen(kArrowRows[0]));
    QImage img = newBitmap(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const char c = kArrowRows[y][x];
            row[x] = c == 'B' ? 0xFF000000u : c == 'W' ? 0xFFFFFFFFu : 0u;
        }
    }
    return img;
}

// Takes the system arrow if it can be fetched and has visible content, else the drawn one, whose
// tip is its top left pixel and hence has hot spot (0, 0). All three outputs are set on either
// path.
void standardArrowPointer(QImage& picture, int& hotX, int& hotY) {
    if (screenCursorToBitmap32(StandardCursor::Arrow, picture, hotX, hotY) &&
        !isEmptyBitmap(picture)) {
        picture = toBitmapFormat(picture);
        return;
    }
    picture = builtInArrowPointer();
    hotX = 0;
    hotY = 0;
}

// --- TKCursorPointer ---

void TKCursorPointer::setBitmap(const QImage& bitmap) {
    // An empty bitmap is kept as a null image of size 0 x 0, the form findOrAddPointer compares
    // against and saveToStream writes without pixel rows.
    if (isEmptyBitmap(bitmap)) {
        m_pixels = QImage();
        m_width = 0;
        m_height = 0;
        return;
    }
    // The deep copy keeps later changes to the caller's image buffer from reaching the stored
    // picture.
    m_pixels = toBitmapFormat(bitmap).copy();
    m_width = m_pixels.width();
    m_height = m_pixels.height();
}

namespace {

// Source-over of a non-premultiplied picture onto another at (dx, dy).
void blendOver(QImage& dst, const QImage& src, int dx, int dy) {
    // Both images must be 32-bit with straight alpha. Source pixels that fall outside the target
    // are skipped, so the offset may be negative or push the source past an edge.
    for (int y = 0; y < src.height(); ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= dst.height())
            continue;
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(dst.scanLine(ty));
        for (int x = 0; x < src.width(); ++x) {
            const int tx = x + dx;
            if (tx < 0 || tx >= dst.width())
                continue;
            const QRgb f = s[x];
            const int fa = qAlpha(f);
            if (fa == 0)
                continue;
            const QRgb b = d[tx];
            const int ba = qAlpha(b);
            // An opaque source pixel, or any over a fully transparent target, replaces it
            // outright. Together with the skip of fa == 0 above, this leaves the division below
            // with a divisor that is always positive.
            if (fa == 255 || ba == 0) {
                d[tx] = f;
                continue;
            }
            // Alpha and colour of "f over b", in 0..255 x 255 fixed point.
            const int oa255 = fa * 255 + ba * (255 - fa);
            // Weights each colour by its share of the resulting alpha, rounded to nearest. Black
            // at alpha 128 over opaque white: oa255 = 128 x 255 + 255 x 127 = 65025, so each
            // channel becomes (255 x 255 x 127 + 32512) / 65025 = 127 and the alpha stays 255.
            auto mix = [&](int fc, int bc) {
                return (fc * fa * 255 + bc * ba * (255 - fa) + oa255 / 2) / oa255;
            };
            d[tx] = qRgba(mix(qRed(f), qRed(b)), mix(qGreen(f), qGreen(b)), mix(qBlue(f), qBlue(b)),
                          (oa255 + 127) / 255);
        }
    }
}

} // namespace

// Builds a black silhouette of the pointer, blurs it and lays it one pixel right and down, then
// draws the pointer on top at the origin. The canvas is two pixels larger each way to hold the
// offset shadow; the hot spot needs no shift because the picture itself stays at (0, 0).
QImage TKCursorPointer::getShadowedBitmap() const {
    QImage out = newBitmap(m_width + 2, m_height + 2);
    out.fill(uint(0x00FFFFFFu));
    if (m_pixels.isNull())
        return out;
    QImage shadow = m_pixels.copy();
    for (int y = 0; y < shadow.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x)
            if (qAlpha(p[x]) > 0)
                p[x] = 0xFF000000u;
    }
    // The blur must follow the blackening, since it is what gives the hard silhouette its soft
    // edge. It works on a copy, so m_pixels is untouched.
    blurBitmap(shadow, 3, 2);
    blendOver(out, shadow, 1, 1);
    blendOver(out, m_pixels, 0, 0);
    return out;
}

// --- TKPoint ---

int TKPoint::getIndex() const {
    // Found by a linear search on identity, as points store no index that inserts and deletes
    // would have to keep up to date. Gives -1 for a point without a group.
    if (!m_group)
        return -1;
    for (int i = 0; i < m_group->pointCount(); ++i)
        if (m_group->getPoint(i) == this)
            return i;
    return -1;
}

// Every setter below ends here, because the owner caches the point for its current frame and a
// changed point can make that answer stale. A point whose group has no owner has no cache to drop.
void TKPoint::invalidate() {
    if (m_group && m_group->owner())
        m_group->owner()->invalidateCache();
}

void TKPoint::setPosition(int32_t x, int32_t y) {
    m_x = x;
    m_y = y;
    invalidate();
}

void TKPoint::setScale(float scale) {
    m_scale = scale;
    invalidate();
}

void TKPoint::setTime(double time) {
    m_time = time;
    invalidate();
}

void TKPoint::setPointerIndex(int32_t index) {
    m_pointerIndex = index;
    invalidate();
}

void TKPoint::copyHighlightFrom(const TKPoint& other) {
    m_highlight = other.m_highlight;
    m_highlightColor = other.m_highlightColor;
    m_highlightRadius = other.m_highlightRadius;
    m_highlightAlpha = other.m_highlightAlpha;
}

// --- TKCursorGroup ---

TKPoint* TKCursorGroup::getPoint(int index) const {
    // Any index outside the list gives null rather than failing, so callers can probe neighbours
    // without a range check. The group keeps ownership of the point.
    return index >= 0 && index < pointCount() ? m_points[size_t(index)].get() : nullptr;
}

// Searches the owner's list by identity, so the result shifts when motions before this one are
// inserted or deleted. It is -1 without an owner, and also while the group is not yet in the
// owner's list.
int TKCursorGroup::getIndex() const {
    if (!m_owner)
        return -1;
    for (int i = 0; i < m_owner->groupCount(); ++i)
        if (m_owner->getGroup(i) == this)
            return i;
    return -1;
}

// Position codes: -1 appends, -2 puts the point first, and any other value inserts behind the
// point of that index. With 4 points, where = 1 places it at index 2 and where = 9 is clamped to
// the end. Returns null when an append is refused, so callers must check the result.
TKPoint* TKCursorGroup::insertPoint(int where, int32_t x, int32_t y, float scale,
                                    int32_t pointerIndex, double time) {
    // Only an append is tested for a repeat, and only against the last point. The highlight is not
    // compared, so a point differing in that alone is still refused.
    if (where == -1 && !m_points.empty()) {
        const TKPoint& last = *m_points.back();
        if (last.m_x == x && last.m_y == y && last.m_scale == scale && last.m_time == time &&
            last.m_pointerIndex == pointerIndex)
            return nullptr;
    }
    auto p = std::make_unique<TKPoint>(this);
    p->m_x = x;
    p->m_y = y;
    p->m_scale = scale;
    p->m_pointerIndex = pointerIndex;
    p->m_time = time;
    TKPoint* raw = p.get();
    size_t at;
    if (where == -1)
        at = m_points.size();
    else if (where == -2)
        at = 0;
    else
        at = size_t(std::clamp<int64_t>(int64_t(where) + 1, 0, int64_t(m_points.size())));
    m_points.insert(m_points.begin() + ptrdiff_t(at), std::move(p));
    // Drops the cached point, since the insertion may change which point answers for a frame.
    if (m_owner)
        m_owner->invalidateCache();
    return raw;
}

// Copies everything but the time, which the caller gives. The highlight is not among addPoint's
// arguments and is carried over separately; null means the point was refused as a repeat.
TKPoint* TKCursorGroup::appendCopy(const TKPoint& p, double time) {
    TKPoint* q = addPoint(p.m_x, p.m_y, p.m_scale, p.m_pointerIndex, time);
    if (q)
        q->copyHighlightFrom(p);
    return q;
}

TKPoint* TKCursorGroup::addPointWithBitmap(int32_t x, int32_t y, const QImage& picture,
                                           int32_t hotX, int32_t hotY, float scale, double time) {
    // Looks the picture up among the owner's pointers first, so points with the same picture and
    // hot spot share one entry. A group without an owner has no pointer list and uses index 0.
    const int index = m_owner ? m_owner->findOrAddPointer(picture, hotX, hotY) : 0;
    return addPoint(x, y, scale, index, time);
}

void TKCursorGroup::deletePoint(int index) {
    if (index < 0 || index >= pointCount())
        return;
    m_points.erase(m_points.begin() + index);
    // Deleting a point may leave its pointer unused; marking the change makes the next
    // saveToStream run compact, which removes such pointers.
    if (m_owner) {
        m_owner->invalidateCache();
        m_owner->markChanged();
    }
}

void TKCursorGroup::setName(std::string_view name) {
    m_name = trimBlanks(name);
}

// The fallback number counts from 1, so an unnamed motion at index 2 is "Cursor 3". It follows the
// motion's place in the list and is not fixed to it; a group outside any list gives "Cursor 0".
std::string TKCursorGroup::getDisplayName() const {
    if (hasName())
        return m_name;
    return "Cursor " + std::to_string(getIndex() + 1);
}

// The limit of 255 applies to the stored encoding, not to UTF-8, so the length is measured after
// conversion. A name that fits is kept as given; a longer one is cut in stored form and converted
// back, so it matches what a reload would give.
void TKCursorGroup::setElementName(std::string_view name) {
    const std::string stored = toStoredText(name);
    m_elementName = stored.size() > size_t(kMaxElementNameBytes) ? elementNameFromStored(stored)
                                                                 : std::string(name);
}

// --- TKCursors ---

TKCursors::TKCursors() = default;
TKCursors::~TKCursors() = default;

// Must run whenever points or motions are added, removed or altered. Frame -1 marks that no frame
// is cached.
void TKCursors::invalidateCache() {
    m_currentFrame = -1;
    // The cached point may be about to be freed; nothing may point at it.
    m_currentPoint = nullptr;
}

// Drops pointers and motions together, because point indices mean nothing without the pointer
// list. The lock and the selection are left alone, which assign and loadFromFile take into
// account.
void TKCursors::clear() {
    m_pointers.clear();
    m_groups.clear();
    invalidateCache();
}

TKCursorGroup* TKCursors::getGroup(int index) const {
    return index >= 0 && index < groupCount() ? m_groups[size_t(index)].get() : nullptr;
}

TKCursorPointer* TKCursors::getPointer(int index) const {
    return index >= 0 && index < pointerCount() ? m_pointers[size_t(index)].get() : nullptr;
}

TKCursorGroup* TKCursors::addGroup() {
    m_groups.push_back(std::make_unique<TKCursorGroup>(this));
    return m_groups.back().get();
}

// The index is clamped, so -1 inserts at the front and a value past the end appends. The returned
// pointer stays valid as the list grows, since the list holds owning pointers and not the groups
// themselves.
TKCursorGroup* TKCursors::insertGroup(int index) {
    const size_t at = size_t(std::clamp(index, 0, groupCount()));
    auto g = std::make_unique<TKCursorGroup>(this);
    TKCursorGroup* raw = g.get();
    m_groups.insert(m_groups.begin() + ptrdiff_t(at), std::move(g));
    invalidateCache();
    return raw;
}

TKCursorGroup* TKCursors::insertGroupLike(int index, uint8_t clickKind, uint8_t pathType) {
    TKCursorGroup* g = insertGroup(index);
    g->m_clickKind = clickKind;
    g->m_pathType = pathType;
    return g;
}

void TKCursors::deleteGroup(int index) {
    if (index < 0 || index >= groupCount())
        return;
    m_groups.erase(m_groups.begin() + index);
    invalidateCache();
    // Its points may have been the last users of some pointers, so the next save has to compact.
    m_changed = true;
}

// Adds without looking for an equal entry and returns the new index; findOrAddPointer is the way
// to share entries. The list owns the pointer.
int TKCursors::addPointer(int32_t hotX, int32_t hotY, const QImage& picture) {
    auto p = std::make_unique<TKCursorPointer>(this);
    p->setBitmap(picture);
    p->setHotSpot(hotX, hotY);
    m_pointers.push_back(std::move(p));
    return pointerCount() - 1;
}

// Removes the entry only. Points that refer to later pointers are not renumbered here, so compact
// shifts their indices before it calls this.
void TKCursors::deletePointer(int index) {
    if (index < 0 || index >= pointerCount())
        return;
    m_pointers.erase(m_pointers.begin() + index);
}

int TKCursors::findOrAddPointer(const QImage& picture, int32_t hotX, int32_t hotY) {
    // Brought to the same form setBitmap stores, null for empty and the common pixel format
    // otherwise, so that the byte comparison below compares like with like.
    const QImage pic = isEmptyBitmap(picture) ? QImage() : toBitmapFormat(picture);
    // A pointer with a negative hot spot coordinate is never matched and always gets an entry of
    // its own.
    if (hotX >= 0 && hotY >= 0) {
        for (int i = 0; i < pointerCount(); ++i) {
            const TKCursorPointer& p = *m_pointers[size_t(i)];
            if (p.m_hotSpotX == hotX && p.m_hotSpotY == hotY && p.m_width == pic.width() &&
                p.m_height == pic.height() && samePixels(p.m_pixels, pic))
                return i;
        }
    }
    return addPointer(hotX, hotY, pic);
}

// Removes pointers no point uses and renumbers the points to match. It works in three passes: mark
// the used ones, derive each new index, then rewrite the points before deleting. The pictures each
// point shows stay the same, but any pointer index held elsewhere is out of date afterwards.
void TKCursors::compact() {
    if (m_host)
        m_host->forgetUploadedPointer();
    const int n = pointerCount();
    std::vector<char> used(size_t(n), 0);
    for (const auto& g : m_groups)
        for (const auto& p : g->m_points)
            if (p->m_pointerIndex >= 0 && p->m_pointerIndex < n)
                used[size_t(p->m_pointerIndex)] = 1;
    std::vector<int32_t> newIndex(size_t(n), 0);
    int32_t next = 0;
    // A pointer's new index is the number of used ones before it. With used = 1, 0, 1 the new
    // indices are 0, 1, 1, so points on pointer 2 move to 1; the value for the unused one is not
    // read.
    for (int i = 0; i < n; ++i) {
        newIndex[size_t(i)] = next;
        next += used[size_t(i)];
    }
    for (const auto& g : m_groups)
        for (const auto& p : g->m_points)
            if (p->m_pointerIndex >= 0 && p->m_pointerIndex < n)
                p->m_pointerIndex = newIndex[size_t(p->m_pointerIndex)];
    // Runs from the end so that an erase does not shift the entries still to be visited.
    for (int i = n - 1; i >= 0; --i)
        if (!used[size_t(i)])
            deletePointer(i);
}

// Writes the newest layout, with the lock byte and all fields of versions 70 and 80. Order and
// widths must stay in step with loadFromStream. It is not const: after deletions it compacts
// first, which renumbers pointers in this object as well.
void TKCursors::saveToStream(TKStream& s) {
    if (m_changed)
        compact();
    s.writeBoolean(m_locked);
    s.writeInteger(pointerCount());
    for (const auto& p : m_pointers) {
        s.writeInteger(p->m_hotSpotX);
        s.writeInteger(p->m_hotSpotY);
        s.writeInteger(p->m_width);
        s.writeInteger(p->m_height);
        if (!p->m_pixels.isNull())
            for (int y = 0; y < p->m_pixels.height(); ++y)
                s.write(p->m_pixels.constScanLine(y), size_t(p->m_pixels.width()) * 4);
    }
    s.writeInteger(groupCount());
    for (const auto& g : m_groups) {
        s.writeByte(g->m_clickKind);
        s.writeByte(g->m_pathType);
        s.writeCardinal(g->m_clickColor.value());
        s.writeInteger(g->m_clickSize);
        s.writeByte(g->m_clickMute ? 1 : 0);
        for (const PixelRect* r : {&g->m_windowRect, &g->m_elementRect}) {
            s.writeInteger(r->left);
            s.writeInteger(r->top);
            s.writeInteger(r->right);
            s.writeInteger(r->bottom);
        }
        s.writeString(g->m_elementName);
        s.writeInteger(g->m_elementRole);
        s.writeInteger(g->m_elementState);
        // The display name is written, so an unnamed motion goes out as "Cursor 3" or the like.
        // The length that follows counts bytes of the stored encoding, not of the UTF-8 text.
        const std::string name = toStoredText(g->getDisplayName());
        s.writeInteger(int32_t(name.size()));
        s.write(name.data(), name.size());
        s.writeInteger(g->pointCount());
        for (const auto& p : g->m_points) {
            s.writeDouble(p->m_time);
            s.writeInteger(p->m_x);
            s.writeInteger(p->m_y);
            s.writeReal(p->m_scale);
            s.writeInteger(p->m_pointerIndex);
            s.writeBoolean(p->m_highlight);
            s.writeCardinal(p->m_highlightColor.value());
            s.writeInteger(p->m_highlightRadius);
            s.writeInteger(p->m_highlightAlpha);
        }
    }
}

// Reads everything into a temporary object and hands it over only at the end, so damaged data
// leaves the lock, pointers and motions as they were. The result is appended to what is already
// here; callers wanting a replacement must clear first.
Status TKCursors::loadFromStream(TKStream& s) {
    const int v = s.getVersion();
    TKCursors parsed;
    bool locked = m_locked;
    if (v >= 100) {
        if (s.remaining() < 1)
            return damaged();
        locked = s.readBoolean();
    }
    const int32_t pointers = s.readInteger();
    // Bounds the count by what the stream can still hold: with 100 bytes left, at most 100 / 16 =
    // 6 pointers are accepted. The same test guards motions and points, so a damaged count cannot
    // start a huge loop.
    if (s.failed() || pointers < 0 || pointers > s.remaining() / kPointerHeaderBytes)
        return damaged();
    for (int32_t i = 0; i < pointers; ++i) {
        const int32_t hx = s.readInteger();
        const int32_t hy = s.readInteger();
        const int32_t w = s.readInteger();
        const int32_t h = s.readInteger();
        // The pixel size is checked against the remaining bytes before the image is allocated.
        // Zero width or height is valid and means a pointer without a picture.
        if (s.failed() || w < 0 || h < 0 || bitmapByteSize(w, h) > s.remaining())
            return damaged();
        auto p = std::make_unique<TKCursorPointer>(this);
        p->m_hotSpotX = hx;
        p->m_hotSpotY = hy;
        p->m_width = w;
        p->m_height = h;
        if (w > 0 && h > 0) {
            if (!bitmapSizeAllowed(w, h))
                return damaged();
            QImage img = newBitmap(w, h);
            if (img.isNull())
                return damaged();
            for (int y = 0; y < h; ++y)
                if (!s.readBytes(img.scanLine(y), size_t(w) * 4))
                    return damaged();
            p->m_pixels = std::move(img);
        }
        parsed.m_pointers.push_back(std::move(p));
    }
    const int32_t groups = s.readInteger();
    if (s.failed() || groups < 0 || groups > s.remaining() / groupMinBytes(v))
        return damaged();
    for (int32_t gi = 0; gi < groups; ++gi) {
        auto g = std::make_unique<TKCursorGroup>(&parsed);
        g->m_clickKind = s.readByte();
        g->m_pathType = s.readByte();
        if (v >= 70) {
            g->m_clickColor = TColor(s.readCardinal());
            g->m_clickSize = s.readInteger();
            g->m_clickMute = s.readByte() != 0;
        }
        if (v >= 80) {
            for (PixelRect* r : {&g->m_windowRect, &g->m_elementRect}) {
                r->left = s.readInteger();
                r->top = s.readInteger();
                r->right = s.readInteger();
                r->bottom = s.readInteger();
            }
            g->m_elementName = elementNameFromStored(s.readRawString());
            g->m_elementRole = s.readInteger();
            g->m_elementState = s.readInteger();
        }
        const int32_t nameLength = s.readInteger();
        // Checked before the string is allocated, as the length comes straight from the stream.
        if (s.failed() || nameLength < 0 || nameLength > s.remaining())
            return damaged();
        std::string name(size_t(nameLength), '\0');
        s.readBytes(name.data(), name.size());
        if (nameLength > 0)
            g->setName(fromStoredText(name));
        const int32_t points = s.readInteger();
        if (s.failed() || points < 0 || points > s.remaining() / pointBytes(v))
            return damaged();
        for (int32_t pi = 0; pi < points; ++pi) {
            const double time = s.readDouble();
            const int32_t x = s.readInteger();
            const int32_t y = s.readInteger();
            const float scale = v >= 80 ? s.readReal() : 1.0f;
            const int32_t pointer = s.readInteger();
            // A time that is infinite or not a number is rejected, and the pointer must be one of
            // those in this block. Indices are still relative to the block here; takeOver shifts
            // them later.
            if (s.failed() || !std::isfinite(time) || pointer < 0 || pointer >= pointers)
                return damaged();
            g->addPoint(x, y, scale, pointer, time);
            if (v >= 80) {
                // A point refused as a repeat passes its highlight to the one
                // it repeats.
                TKPoint* last = g->lastPoint();
                last->m_highlight = s.readBoolean();
                last->m_highlightColor = TColor(s.readCardinal());
                last->m_highlightRadius = s.readInteger();
                last->m_highlightAlpha = s.readInteger();
            }
        }
        if (s.failed())
            return damaged();
        // A motion without points holds nothing to show and would answer no
        // position; it is left out.
        if (g->pointCount() > 0)
            parsed.m_groups.push_back(std::move(g));
    }
    m_locked = locked;
    takeOver(parsed);
    return {};
}

// Moves the parsed contents behind the existing ones and makes this object their owner, since the
// temporary they came from is about to be destroyed. Points keep their group pointer, as the
// groups themselves do not move in memory.
void TKCursors::takeOver(TKCursors& parsed) {
    // Counted before anything is appended: with 3 pointers already here, a parsed point using
    // pointer 1 ends up using 4.
    const int32_t base = pointerCount();
    for (auto& p : parsed.m_pointers) {
        p->m_owner = this;
        m_pointers.push_back(std::move(p));
    }
    for (auto& g : parsed.m_groups) {
        g->m_owner = this;
        for (auto& pt : g->m_points)
            pt->m_pointerIndex += base;
        m_groups.push_back(std::move(g));
    }
    parsed.m_pointers.clear();
    parsed.m_groups.clear();
    invalidateCache();
}

// Copies through a stream, so the two objects share no pointers, groups or points. Saving may
// compact the source. Null leaves this object empty, and the self check keeps clear from wiping
// the very data to be copied.
void TKCursors::assign(TKCursors* other) {
    if (other == this)
        return;
    clear();
    if (!other)
        return;
    TKStream s;
    other->saveToStream(s);
    s.setPosition(0);
    (void)loadFromStream(s);
    invalidateCache();
    // The selection is not part of the stream and has to be copied by hand; both are set after
    // loading so the source's values win.
    m_locked = other->m_locked;
    m_selectedGroup = other->m_selectedGroup;
}

Status TKCursors::saveToFile(const std::filesystem::path& path) {
    TKStream s;
    saveToStream(s);
    return s.saveToFile(path, 0);
}

// Replaces the contents, unlike loadFromStream. The file is parsed into a temporary first and
// clear runs only after success, so an unreadable or damaged file changes nothing.
Status TKCursors::loadFromFile(const std::filesystem::path& path) {
    TKStream s;
    if (Status loaded = s.loadFromFile(path); !loaded)
        return loaded;
    TKCursors parsed;
    // Blocks older than the lock byte keep the lock as it is.
    parsed.m_locked = m_locked;
    if (Status read = parsed.loadFromStream(s); !read)
        return read;
    clear();
    m_locked = parsed.m_locked;
    takeOver(parsed);
    return {};
}

Status TKCursors::saveBackup() {
    if (!m_host)
        return noScene();
    return saveToFile(m_host->cursorWorkFolder() /
                      cursorBackupFileName(m_host->cursorSceneNumber()));
}

Status TKCursors::loadBackup() {
    if (!m_host)
        return noScene();
    const auto path =
        m_host->cursorWorkFolder() / cursorBackupFileName(m_host->cursorSceneNumber());
    // The error code overload keeps a failed lookup from throwing. A missing backup counts as
    // success and leaves the current cursors in place.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    return loadFromFile(path);
}

// Converts one record of the older per-object format into points, and is meant to be called for
// successive records: each call may extend the last motion and open a new one. Fields without a
// counterpart are read only to advance the stream, so none of these reads may be dropped or
// reordered.
Status TKCursors::loadOldCursorObject(TKStream& s) {
    s.readWord();      // object number
    s.readRawString(); // object name
    s.readBoolean();
    s.readBoolean();
    const int16_t left = s.readSmallInt();
    const int16_t top = s.readSmallInt();
    s.readSmallInt(); // right
    s.readSmallInt(); // bottom
    const uint16_t start = s.readWord();
    const uint16_t second = s.readWord();
    const uint16_t end = s.readWord();
    for (int i = 0; i < 2; ++i) { // IN and OUT transitions
        s.readRawString();
        s.readByte();
        s.readWord();
    }
    const uint8_t click = s.readByte();
    s.readByte();
    s.readByte();
    const int32_t hotX = s.readInteger();
    const int32_t hotY = s.readInteger();
    QImage picture;
    // Checked before anything is added, so a damaged record leaves pointers and motions unchanged.
    if (s.failed() || !s.readBitmap(picture))
        return damaged();

    // Summed in 64 bits because adding the corner to a large stored hot spot could overflow an
    // int32.
    const int32_t x = int32_t(int64_t(hotX) + left);
    const int32_t y = int32_t(int64_t(hotY) + top);
    const int pointer = findOrAddPointer(picture, hotX, hotY);
    // Adds to the last motion, so at least one must exist; each call below is placed where that
    // holds. Other click values leave the motion's kind as it is.
    auto addAt = [&](double time) {
        TKCursorGroup* g = getGroup(groupCount() - 1);
        g->addPoint(x, y, 1.0f, pointer, time);
        if (click == 1)
            g->m_clickKind = kClickSingle;
        else if (click == 2)
            g->m_clickKind = kClickDouble;
    };
    // A record whose times differ ends the previous motion at start and opens a new one at second.
    // With start 0, second 30 and end 60, the old motion gets a point at 0 and the new one begins
    // at 30.
    if (start != end || start != second) {
        if (groupCount() > 0)
            addAt(start);
        addGroup();
    } else if (groupCount() > 0) {
        addAt(start);
    } else {
        // A first record that does not move opens the first motion.
        addGroup();
    }
    // For a record that does not move, start equals second, so after the append above this one is
    // refused as a repeat and the motion gains a single point.
    addAt(second);
    invalidateCache();
    return {};
}

// Maps the position plus hot spot from one rectangle to the other and moves the point by the
// difference, so the hot spot is what scales while the picture keeps its size. From 0..100 to
// 0..200, a point at 40 with hot spot 10 has its hot spot at 50, which maps to 100; the point
// moves by 50 to 90.
void TKCursors::scaleToRect(const PixelRect& from, const PixelRect& to) {
    if (from == to)
        return;
    auto map = [](int32_t v, int32_t hot, int32_t f0, int32_t f1, int32_t t0, int32_t t1) {
        // An empty source span maps nothing (it would divide by zero).
        if (f1 == f0)
            return v;
        const float sv = float(v) + float(hot);
        const float tv = float(t1 - t0) * ((sv - float(f0)) / float(f1 - f0)) + float(t0);
        return int32_t(int64_t(v) + truncToInt(double(tv) - double(sv)));
    };
    for (const auto& g : m_groups)
        for (const auto& p : g->m_points) {
            // A point whose index matches no pointer is scaled as if its hot spot were (0, 0).
            const TKCursorPointer* pic = getPointer(p->m_pointerIndex);
            const int32_t hx = pic ? pic->m_hotSpotX : 0;
            const int32_t hy = pic ? pic->m_hotSpotY : 0;
            p->m_x = map(p->m_x, hx, from.left, from.right, to.left, to.right);
            p->m_y = map(p->m_y, hy, from.top, from.bottom, to.top, to.bottom);
        }
    invalidateCache();
}

} // namespace sc
