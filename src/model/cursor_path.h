// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/bezier.h"
#include "common/changed_rects.h"
#include "common/colour_utils.h"
#include "common/typed_stream.h"
#include "model/cursor_motion.h"
#include "platform/error.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class TKCursors;
class TKCursorGroup;

// Cursor file of a finished recording, in the record folder.
inline constexpr const char* kRecordingCursorFileName = "rec.fmc";

// Name of a scene's cursor backup in the working folder: "bkup_scene4.fmc".
std::string cursorBackupFileName(int sceneNumber);

// The picture given to the first motion of an empty cursor: the desktop's
// arrow pointer when it has one, else our own arrow (hot spot at its tip).
void standardArrowPointer(QImage& picture, int& hotX, int& hotY);
// Our own arrow pointer, 12 x 19 with the hot spot at (0, 0).
QImage builtInArrowPointer();

// One pointer picture of a cursor. Points refer to it by index.
class TKCursorPointer {
public:
    explicit TKCursorPointer(TKCursors* owner) : m_owner(owner) {}

    TKCursors* owner() const { return m_owner; }
    // Replaces the picture by a copy of `bitmap` (size and pixels).
    void setBitmap(const QImage& bitmap);
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // The pixels; a null image when either side is 0.
    const QImage& pixels() const { return m_pixels; }
    int32_t hotSpotX() const { return m_hotSpotX; }
    int32_t hotSpotY() const { return m_hotSpotY; }
    void setHotSpot(int32_t x, int32_t y) {
        m_hotSpotX = x;
        m_hotSpotY = y;
    }
    // Character id of the picture's sprite while a movie is built.
    uint16_t swfId() const { return m_swfId; }
    void setSwfId(uint16_t id) { m_swfId = id; }

    // The picture as a bitmap (implicitly shared; a null image when empty).
    QImage getBitmap() const { return m_pixels; }
    // The picture over a soft black shadow, 2 pixels wider and higher, on a
    // transparent white ground.
    QImage getShadowedBitmap() const;

private:
    friend class TKCursors;

    TKCursors* m_owner;
    int32_t m_width = 0;
    int32_t m_height = 0;
    QImage m_pixels;
    int32_t m_hotSpotX = 0;
    int32_t m_hotSpotY = 0;
    uint16_t m_swfId = 0;
};

// One timed hot-spot position of a cursor motion.
class TKPoint {
public:
    explicit TKPoint(TKCursorGroup* group) : m_group(group) {}

    TKCursorGroup* group() const { return m_group; }
    // Position of the point in its motion (-1 when detached).
    int getIndex() const;
    // The time truncated toward zero.
    int getFrame() const { return truncToInt(m_time); }

    int32_t x() const { return m_x; }
    int32_t y() const { return m_y; }
    void setPosition(int32_t x, int32_t y);
    float scale() const { return m_scale; }
    void setScale(float scale);
    bool highlight() const { return m_highlight; }
    void setHighlight(bool on) { m_highlight = on; }
    // Colour 0x00BBGGRR.
    TColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(TColor colour) { m_highlightColor = colour; }
    int32_t highlightRadius() const { return m_highlightRadius; }
    void setHighlightRadius(int32_t radius) { m_highlightRadius = radius; }
    int32_t highlightAlpha() const { return m_highlightAlpha; }
    void setHighlightAlpha(int32_t alpha) { m_highlightAlpha = alpha; }
    // Takes the four highlight settings of another point.
    void copyHighlightFrom(const TKPoint& other);
    double time() const { return m_time; }
    void setTime(double time);
    int32_t pointerIndex() const { return m_pointerIndex; }
    void setPointerIndex(int32_t index);

private:
    friend class TKCursors;
    friend class TKCursorGroup;

    void invalidate();

    TKCursorGroup* m_group;
    int32_t m_x = 0;
    int32_t m_y = 0;
    float m_scale = 1.0f;
    bool m_highlight = false;
    TColor m_highlightColor{0x00FFFF};
    int32_t m_highlightRadius = 64;
    int32_t m_highlightAlpha = 80;
    double m_time = 0.0;
    int32_t m_pointerIndex = 0;
};

// Where a motion puts the pointer at a time, and the point whose picture and
// scale apply there.
struct TKMotionPosition {
    int32_t x = 0;
    int32_t y = 0;
    TKPoint* governing = nullptr;
};

// One cursor motion: points in time order, ending with an optional click.
class TKCursorGroup {
public:
    explicit TKCursorGroup(TKCursors* owner) : m_owner(owner) {}

    TKCursors* owner() const { return m_owner; }
    int pointCount() const { return int(m_points.size()); }
    // Nullptr for an index out of range.
    TKPoint* getPoint(int index) const;
    // Nullptr for a motion without points.
    TKPoint* firstPoint() const { return m_points.empty() ? nullptr : m_points.front().get(); }
    TKPoint* lastPoint() const { return m_points.empty() ? nullptr : m_points.back().get(); }
    // Position of the motion in its cursor (-1 when detached).
    int getIndex() const;

    // where -1 appends, -2 inserts before the first point, k inserts after
    // point k (clamped to the list). Appending a point equal to the last one
    // (position, scale, time and picture) adds nothing and gives nullptr.
    TKPoint* insertPoint(int where, int32_t x, int32_t y, float scale, int32_t pointerIndex,
                         double time);
    TKPoint* addPoint(int32_t x, int32_t y, float scale, int32_t pointerIndex, double time) {
        return insertPoint(-1, x, y, scale, pointerIndex, time);
    }
    // Appends with the picture found in (or added to) the cursor's pictures.
    TKPoint* addPointWithBitmap(int32_t x, int32_t y, const QImage& picture, int32_t hotX,
                                int32_t hotY, float scale, double time);
    void deletePoint(int index);

    // Stored without leading and trailing blanks and control characters.
    void setName(std::string_view name);
    const std::string& name() const { return m_name; }
    bool hasName() const { return !m_name.empty(); }
    // The name, or "Cursor " and the motion's number when it has none.
    std::string getDisplayName() const;

    uint8_t clickKind() const { return m_clickKind; }
    void setClickKind(uint8_t kind) { m_clickKind = kind; }
    uint8_t pathType() const { return m_pathType; }
    void setPathType(uint8_t type) { m_pathType = type; }
    // Colour 0x00BBGGRR of the click effect.
    TColor clickColor() const { return m_clickColor; }
    void setClickColor(TColor colour) { m_clickColor = colour; }
    int32_t clickSize() const { return m_clickSize; }
    void setClickSize(int32_t size) { m_clickSize = size; }
    bool clickMute() const { return m_clickMute; }
    void setClickMute(bool mute) { m_clickMute = mute; }
    // Recorded foreground window and clicked element, in picture pixels.
    const PixelRect& windowRect() const { return m_windowRect; }
    void setWindowRect(const PixelRect& r) { m_windowRect = r; }
    const PixelRect& elementRect() const { return m_elementRect; }
    void setElementRect(const PixelRect& r) { m_elementRect = r; }
    // Accessible name of the clicked element: at most 255 stored bytes.
    const std::string& elementName() const { return m_elementName; }
    void setElementName(std::string_view name);
    int32_t elementRole() const { return m_elementRole; }
    void setElementRole(int32_t role) { m_elementRole = role; }
    int32_t elementState() const { return m_elementState; }
    void setElementState(int32_t state) { m_elementState = state; }

    // Position at a time inside the motion, by its path type. A motion
    // without points gives (0, 0) and no governing point.
    TKMotionPosition getPositionAt(double time) const;
    // The Concave or Convex curve from the first to the last point as a
    // polyline of 16.16 fixed-point vertices (empty without points).
    std::vector<FixedPoint> buildCurvePolygon() const;

private:
    friend class TKCursors;

    // Appends a copy of `p` (its highlight included) unless it repeats the
    // last point.
    TKPoint* appendCopy(const TKPoint& p, double time);

    TKCursors* m_owner;
    std::vector<std::unique_ptr<TKPoint>> m_points;
    uint8_t m_clickKind = kClickNone;
    std::string m_name;
    uint8_t m_pathType = kPathStraight;
    TColor m_clickColor{0x0000FF};
    int32_t m_clickSize = 32;
    bool m_clickMute = false;
    PixelRect m_windowRect;
    PixelRect m_elementRect;
    std::string m_elementName;
    int32_t m_elementRole = -1;
    int32_t m_elementState = -1;
};

// The motion that holds a frame, or the last one that ended before it.
struct TKGroupLocation {
    int index = -1;
    bool inside = false;
};

// Where the pointer is at a frame.
struct TKCursorPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool inside = false;
    TKPoint* governing = nullptr;
};

// Where the pointer rests at a frame and since which frame.
struct TKRestPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool hasFrame = false;
    int frame = 0;
};

// What a cursor needs of the scene that owns it.
class TKCursorsHost {
public:
    virtual ~TKCursorsHost() = default;
    // Picture indexes are about to change: forget the picture last uploaded.
    virtual void forgetUploadedPointer() = 0;
    // The project's working folder, which holds the cursor backups.
    virtual std::filesystem::path cursorWorkFolder() const = 0;
    virtual int cursorSceneNumber() const = 0;
};

// The recorded mouse cursor of one scene: pointer pictures and motions.
class TKCursors {
public:
    TKCursors();
    ~TKCursors();
    TKCursors(const TKCursors&) = delete;
    TKCursors& operator=(const TKCursors&) = delete;

    TKCursorsHost* host() const { return m_host; }
    void setHost(TKCursorsHost* host) { m_host = host; }

    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    int selectedGroup() const { return m_selectedGroup; }
    void setSelectedGroup(int index) { m_selectedGroup = index; }
    // Pictures may have become unused: the next write compacts first.
    bool changed() const { return m_changed; }
    void markChanged() { m_changed = true; }

    // --- cache of the current frame ---
    TKPoint* currentPoint() const { return m_currentPoint; }
    bool currentMoving() const { return m_currentMoving; }
    int32_t currentX() const { return m_currentX; }
    int32_t currentY() const { return m_currentY; }
    int currentFrame() const { return m_currentFrame; }
    // Makes the next setCurrentFrame recompute.
    void invalidateCache();

    // Frees every picture and motion; lock, selection and changed stay.
    void clear();

    TKCursorGroup* getGroup(int index) const;
    int groupCount() const { return int(m_groups.size()); }
    TKCursorPointer* getPointer(int index) const;
    int pointerCount() const { return int(m_pointers.size()); }
    // The picture a point uses (nullptr for an index out of range).
    TKCursorPointer* pointerOf(const TKPoint& point) const {
        return getPointer(point.pointerIndex());
    }

    TKCursorGroup* addGroup();
    // Index clamped to the list.
    TKCursorGroup* insertGroup(int index);
    void deleteGroup(int index);

    // Appends a copy of the picture; returns its index.
    int addPointer(int32_t hotX, int32_t hotY, const QImage& picture);
    void deletePointer(int index);
    // The first picture with this hot spot and the same pixels, else a new
    // one. A negative hot spot never matches.
    int findOrAddPointer(const QImage& picture, int32_t hotX, int32_t hotY);
    // Drops the pictures no point uses and renumbers the points.
    void compact();

    // The cursor block, always in the newest layout (compacting first when
    // pictures may be unused).
    void saveToStream(TKStream& s);
    // Appends the block at the stream's position, branching on its version.
    // An error on a damaged or truncated block: the cursor is unchanged.
    Status loadFromStream(TKStream& s);
    // A copy of the other cursor (empty for nullptr), with its lock and
    // selection. The other one is compacted when it changed.
    void assign(TKCursors* other);

    // A stream file holding just the cursor block ("rec.fmc", backups).
    Status saveToFile(const std::filesystem::path& path);
    // Clears and reads the file's block; on failure the cursor is unchanged.
    Status loadFromFile(const std::filesystem::path& path);
    // The scene's backup "bkup_scene" + number + ".fmc" in the working folder.
    // Needs a host. A failed write keeps any older backup.
    Status saveBackup();
    // Reads the backup when it exists (ok and nothing changes when it does
    // not); a damaged backup gives an error and leaves the cursor unchanged.
    Status loadBackup();

    // Reads an old cursor object record (after its kind byte) and adds its
    // point to the motions. An error, nothing changed, on a damaged record.
    Status loadOldCursorObject(TKStream& s);
    // Moves every point so that its hot spot position maps from one
    // rectangle into the other.
    void scaleToRect(const PixelRect& from, const PixelRect& to);

    // --- position queries ---
    TKGroupLocation findGroupAt(int frame) const;
    TKCursorPosition getPointAt(int frame) const;
    TKRestPosition getRestPosition(int frame) const;
    void setCurrentFrame(int frame);
    // Some motion clicks and is not muted.
    bool hasClickSounds() const;
    // The current point's picture: shadowed when it is at most 32 x 32.
    QImage getCurrentPointerBitmap() const;

    // --- editing ---
    // Links (x, y) at `frame` with the neighbouring rest position. The
    // frame may move later when the move would start before frame 1.
    AddMotionResult addMotion(int32_t x, int32_t y, int& frame);
    void splitGroup(int index, int frame);
    void mergeWithNext(int index);
    bool mergeAdjacentGroups();
    void removeShortMotions();
    void deleteFrameRange(int first, int last, bool pull);
    // Moves what lies from the frame on into `other`, which starts at 1.
    void splitAtFrame(int frame, TKCursors& other);
    // Takes over the motions of `other` moved by `offset` frames; `other`
    // ends up empty.
    void appendFrom(int offset, TKCursors& other);
    // What the property frame shows for the selected motion, given whether
    // the project knows a cursor end in an earlier scene and a cursor point
    // in the next one.
    TKCursorsFrameState getPropertiesState(bool hasPreviousCursorEnd,
                                           bool hasNextSceneCursorPoint) const;

private:
    // Moves the pictures and motions of `parsed` to the end of this cursor,
    // renumbering its points' pictures.
    void takeOver(TKCursors& parsed);
    TKCursorGroup* insertGroupLike(int index, uint8_t clickKind, uint8_t pathType);

    TKCursorsHost* m_host = nullptr;
    bool m_locked = false;
    std::vector<std::unique_ptr<TKCursorPointer>> m_pointers;
    std::vector<std::unique_ptr<TKCursorGroup>> m_groups;
    int m_selectedGroup = -1;
    TKPoint* m_currentPoint = nullptr;
    bool m_currentMoving = false;
    int32_t m_currentX = 0;
    int32_t m_currentY = 0;
    int m_currentFrame = -1;
    bool m_changed = false;
};

} // namespace sc
