// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "common/colour_utils.h"
#include "flash/swf_types.h"

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class FDTSprite;
class TKCursors;
class TKFMFile;
class TKMovie;
class TKTransformationPoints;

// The pointer pictures and highlight discs of one movie build: each distinct
// picture and each distinct disc is defined once in the movie, however many
// scenes use it. A list lives for one build only, since its ids belong to
// that movie.
class TKCursorList {
public:
    TKCursorList() = default;
    TKCursorList(const TKCursorList&) = delete;
    TKCursorList& operator=(const TKCursorList&) = delete;

    // The sprite showing the picture (an outer sprite around the one bound
    // to "scpointer"); pictures with equal size and pixels share it. 0 for
    // an empty picture or when the movie refused it.
    uint16_t getPointerSprite(TKMovie& movie, const QImage& picture);
    // The disc of a highlight: colour 0x00BBGGRR (or a system colour), the
    // point's scale, the alpha byte and the radius setting. The disc's
    // radius is radius / 2 / scale, so that the pointer's matrix (whose
    // scale holds the point's scale) shows it at half the radius setting.
    uint16_t getHighlightShape(TKMovie& movie, TColor colour, float scale, int32_t alpha,
                               int32_t radius);
    // Forgets every picture and disc.
    void clear();

    int pointerSpriteCount() const { return int(m_pointerSprites.size()); }
    int highlightShapeCount() const { return int(m_highlightShapes.size()); }

private:
    struct PointerSprite {
        QImage bitmap;
        uint16_t id = 0;
    };
    struct HighlightShape {
        uint16_t id = 0;
        TColor colour;
        int32_t radius = 0;
        int32_t alpha = 0;
        float scale = 0.0f;
    };
    std::vector<PointerSprite> m_pointerSprites;
    std::vector<HighlightShape> m_highlightShapes;
};

// What the cursor does in one frame of a scene sprite.
struct TKCursorFrameEntry {
    // Pointer: 0 nothing, 1 place, 2 move, 10 replace (remove, then place).
    static constexpr uint8_t kNothing = 0;
    static constexpr uint8_t kPlace = 1;
    static constexpr uint8_t kMove = 2;
    static constexpr uint8_t kReplace = 10;
    // Click effects: 6 the click, 7 the first click of a double click.
    static constexpr uint8_t kClick = 6;
    static constexpr uint8_t kFirstOfDoubleClick = 7;

    uint8_t kind = kNothing;
    uint16_t depth = 0; // where a place or replace puts the pointer
    uint16_t characterId = 0;
    Twips x;
    Twips y;
    float scale = 0.0f;
    uint16_t highlightId = 0; // 0: none
    uint16_t highlightDepth = 0;

    // A click effect of the frame (0, kClick or kFirstOfDoubleClick), with
    // its own placement. It comes in addition to the pointer's work, so a
    // click never holds the pointer back or leaves it unplaced.
    uint8_t click = kNothing;
    Twips clickX;
    Twips clickY;
    float clickScale = 0.0f;
    TColor clickColor;
    int32_t clickSize = 0;
    bool clickMute = false;
};

// The label of a click effect sprite: the colour as a signed opaque ARGB
// number, the size, 1 for a silent click, then "$sc$" ("-65536,32,0$sc$").
std::string clickEffectLabel(TColor colour, int32_t size, bool mute);

// The cursor of one scene written into the scene's cursor sprite during a
// movie build: first the plan of every frame, then one frame at a time.
// Pointer pictures keep their sprite ids (TKCursorPointer::swfId) for the
// build, which the zoom-area copy reuses.
class TKCursorSwf {
public:
    TKCursorSwf(TKCursors& cursors, TKCursorList& list) : m_cursors(cursors), m_list(list) {}

    // Plans frames 1..frameCount. The pointer goes to depths above
    // pointerBase, the highlight to highlightBase + 1 and click effects to
    // highlightBase + 2 and + 3. Positions are picture pixels from the
    // centre of the view rectangle of each frame, scaled by the view's zoom
    // (the frame store gives the picture width); a pointer outside the view
    // is scaled to nothing. With silentClicks every click effect is silent.
    void buildFramePlan(TKMovie& movie, int frameCount, const TKTransformationPoints& view,
                        const TKFMFile& frames, uint16_t pointerBase, uint16_t highlightBase,
                        bool silentClicks);
    // Writes the tags of plan entry `index` (frame index + 1) into the
    // sprite; nothing past the plan.
    void writeSwfFrame(TKMovie& movie, int index, FDTSprite& sprite);
    // A sprite of frames first + 1 .. last + 1 showing the cursor over the
    // part `source` of the picture (pixels), centred, at the point's own
    // scale, with silent click effects; its first tag is the label of the
    // zoom area's number and a comma. 0 when the cursor has no motion or no
    // picture. Needs this build's plan (the sprite ids of the pictures).
    uint16_t writeZoomAreaSwf(TKMovie& movie, int first, const PixelRect& source, int zoomNumber,
                              int last);

    const std::vector<TKCursorFrameEntry>& framePlan() const { return m_plan; }
    // The pointer's depth and sprite as the last written frame left them.
    uint16_t pointerDepth() const { return m_pointerDepth; }
    uint16_t currentSpriteId() const { return m_currentSpriteId; }

private:
    bool writable() const;
    void writeClickEffect(TKMovie& movie, FDTSprite& sprite, uint16_t depth, Twips x, Twips y,
                          float scale, TColor colour, int32_t size, bool mute);

    TKCursors& m_cursors;
    TKCursorList& m_list;
    std::vector<TKCursorFrameEntry> m_plan;
    uint16_t m_highlightBaseDepth = 0;
    uint16_t m_clickDepth = 0;
    uint16_t m_pointerDepth = 0;
    uint16_t m_pointerBase = 0;
    uint16_t m_highlightDepth = 0;
    uint16_t m_currentSpriteId = 0;
    uint16_t m_currentHighlightId = 0;
    bool m_silentClicks = false;
};

} // namespace sc
