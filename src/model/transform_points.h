// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "common/typed_stream.h"
#include "platform/error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKTransformationPoints;

// The view of a scene's recording at one moment: the shown part of the
// recording (recording pixels), opacity 0..255, offset of its centre from
// the movie centre (y upward), scale and rotations in degrees.
struct TKViewTransform {
    PixelRect viewRect;
    int32_t alpha = 255;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scale = 1.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;

    bool operator==(const TKViewTransform&) const = default;
};

// What the key point list needs of its scene.
class TKTransformationScene {
public:
    virtual ~TKTransformationScene() = default;
    // (0, 0, w, h): the recorded frames' size, or the project's base scene
    // size for a scene without a recording.
    virtual PixelRect transformationSceneRect() const = 0;
    // The scene's base values, in force before the first key point.
    virtual TKViewTransform baseTransform() const = 0;
    virtual void setBaseTransform(const TKViewTransform& base) = 0;
    // The scene plays on the timeline or is being written as a SWF sprite.
    virtual bool isPlayingOrBuilding() const = 0;
};

// One key point of a scene's view: the view reached at its frame, after a
// move of `moveDuration` frames that ends there.
class TKTransformationPoint {
public:
    TKTransformationPoint() = default;

    TKTransformationPoints* list() const { return m_list; }
    // The time truncated toward zero.
    int getFrame() const;
    void setFrame(int frame) { m_time = frame; }
    double time() const { return m_time; }
    void setTime(double time) { m_time = time; }
    int32_t moveDuration() const { return m_moveDuration; }
    void setMoveDuration(int32_t frames) { m_moveDuration = frames; }

    // The view values of the point.
    const TKViewTransform& values() const { return m_values; }
    TKViewTransform& values() { return m_values; }
    void setValues(const TKViewTransform& v) { m_values = v; }
    float offsetX() const { return m_values.offsetX; }
    float offsetY() const { return m_values.offsetY; }
    float rotationX() const { return m_values.rotationX; }
    float rotationY() const { return m_values.rotationY; }
    float rotationZ() const { return m_values.rotationZ; }
    float scale() const { return m_values.scale; }
    int32_t alpha() const { return m_values.alpha; }
    const PixelRect& viewRect() const { return m_values.viewRect; }

    // Add one full turn about that axis during the move into this point.
    bool turnX() const { return m_turnX; }
    bool turnY() const { return m_turnY; }
    bool turnZ() const { return m_turnZ; }
    void setTurns(bool x, bool y, bool z) {
        m_turnX = x;
        m_turnY = y;
        m_turnZ = z;
    }

private:
    friend class TKTransformationPoints;

    TKTransformationPoints* m_list = nullptr;
    TKViewTransform m_values;
    bool m_turnX = false;
    bool m_turnY = false;
    bool m_turnZ = false;
    double m_time = 0.0;
    int32_t m_moveDuration = 0;
};

// Value codes of applyValueToOthers.
constexpr int kTransformValueRotationX = 1;
constexpr int kTransformValueRotationY = 2;
constexpr int kTransformValueRotationZ = 3;
constexpr int kTransformValueScale = 4;
constexpr int kTransformValueAlpha = 5;
constexpr int kTransformValueOffsets = 6;
constexpr int kTransformValueViewRect = 7;
constexpr int kTransformValueViewRectToo = 8;

// The time-sorted key points of a scene's view.
class TKTransformationPoints {
public:
    explicit TKTransformationPoints(TKTransformationScene* scene = nullptr) : m_scene(scene) {}
    TKTransformationPoints(const TKTransformationPoints&) = delete;
    TKTransformationPoints& operator=(const TKTransformationPoints&) = delete;

    TKTransformationScene* scene() const { return m_scene; }
    void setScene(TKTransformationScene* scene) { m_scene = scene; }

    int count() const { return int(m_items.size()); }
    // Nullptr for an index out of range.
    TKTransformationPoint* getItem(int index) const;
    void deleteAt(int index);
    void clear();
    int selected() const { return m_selected; }
    void setSelected(int index) { m_selected = index; }
    // Point whose move holds the playhead or that it is on (-1 none).
    int current() const { return m_current; }
    void setCurrent(int index) { m_current = index; }

    // (0, 0, w, h) of the scene; zeros without a scene.
    PixelRect getSceneRect() const;

    // A new point, sorted in by frame; or, when the time lies in an existing
    // point's move (or on its frame), that point's index and nothing added.
    int add(double time, int32_t moveDuration, const TKViewTransform& values, bool turnX = false,
            bool turnY = false, bool turnZ = false);
    // A new point at the time with the values in force just before it.
    int insertAt(double time);
    // The view at a frame, moving between the points.
    TKViewTransform getTransformAt(int frame) const;
    // Position at time t of a rectangle corner moving from (x0, y0) at s to
    // (x1, y1) at e: decelerating (twice the mean speed at the start, at rest
    // at the end) or linear. Coordinates are truncated.
    static void interpolateCorner(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double s,
                                  double e, double t, bool decelerate, int32_t& x, int32_t& y);

    void saveToStream(TKStream& s) const;
    // Adds the stored points (each through add). An error on a damaged or
    // truncated block: the list is unchanged.
    Status loadFromStream(TKStream& s);
    // A copy of the other list's points (empty for nullptr).
    void assign(const TKTransformationPoints* other);

    // Deletes the points of frames first..last; with pullBack the later ones
    // move back by the range's length.
    void deleteFrameRange(int first, int last, bool pullBack);
    // Adds the other list's points moved by `offset` frames; `other` ends up
    // empty.
    void appendFrom(int offset, TKTransformationPoints& other);
    // Moves the points after the frame into `other` (which starts at 0 there)
    // and gives its scene the values in force at the frame as base values.
    void splitAtFrame(int frame, TKTransformationPoints& other);
    // Shortens every move to `limit` frames and to the frames since the
    // previous point (never below 0).
    void limitDurations(int32_t limit);
    // Copies one value of the selected point to the other points (laterOnly:
    // only to those after it; else value codes 1..5 also to the scene's base).
    void applyValueToOthers(int kind, bool laterOnly);

    // The sort order: frame of a minus frame of b.
    static int compareTransformationPoints(const TKTransformationPoint& a,
                                           const TKTransformationPoint& b);

private:
    TKViewTransform baseValues() const;
    void sortItems();

    TKTransformationScene* m_scene;
    int m_selected = -1;
    std::vector<std::unique_ptr<TKTransformationPoint>> m_items;
    int m_current = -1;
};

} // namespace sc
