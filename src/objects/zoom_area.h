// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "model/object_base.h"
#include "model/slide_geometry.h"
#include "model/slide_swf.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sc {

class TKSlide;
class TProgramSettings;

// Tool code of the zoom area tool.
inline constexpr int kZoomAreaTool = 13;

// Largest border width in pixels.
inline constexpr int32_t kZoomMaxBorderWidth = 10;

// Width of the soft glow around the frame, added to the margin.
inline constexpr int32_t kZoomGlowMargin = 12;

// The style every new zoom area takes from the settings: colours are ARGB,
// the opacity is the dimming's alpha (0..255).
struct TKZoomStyle {
    uint32_t borderColor = 0xFF000000;
    int32_t borderWidth = 2;
    uint32_t outerColor = 0xFF000000;
    int32_t outerOpacity = 150;
    bool glow = true;
    uint32_t glowColor = 0xFFFFFFFF;

    bool operator==(const TKZoomStyle&) const = default;
};

TKZoomStyle lastZoomStyle(const TProgramSettings& settings);
void storeLastZoomStyle(TProgramSettings& settings, const TKZoomStyle& style);

// Default cover colour: the button face colour, opaque.
inline constexpr uint32_t kZoomDefaultCoverColor = 0xFFF0F0F0;

// A magnified copy of a rectangle of the scene's recording (the source),
// framed by a border and an optional glow. It can dim everything below it,
// cover the source with a colour, and in live mode follow the recording as
// it plays, pointer included. Its "zoom in" transition grows the copy out of
// the source rectangle, "zoom out" shrinks it back. The layer's picture is
// the framed copy; its size follows the source.
class TKZoomArea : public TKBase, public TKZoomAreaPicture, public TKSwfZoomCover {
public:
    explicit TKZoomArea(TKObjectScene& scene);
    ~TKZoomArea() override;

    // --- TKBase ---
    void render() override;
    void applyCustomTransform(bool& handled) override;
    void prepareDraw() override;
    void draw() override;
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    void buildFramePlan(TKMovie& movie, uint16_t firstDepth) override;
    void writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                       FDTSprite& backgroundSprite) override;
    void getNamedTransitionTransform(int side, int n, bool absolute, float& scale,
                                     int32_t& rotation, int32_t& alpha, float& dy,
                                     float& dx) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;
    void deleteFromSlide() override;

    // --- TKZoomAreaPicture ---
    bool live() const override { return m_live; }
    // Copies the current source picture into the frame; true when it changed
    // (the caller then uploads the layer).
    bool updateZoomImage() override;

    // --- TKSwfZoomCover ---
    bool coversRecording() const override { return m_cover; }

    // Rebuilds the framed picture (glow, copy, border), sizes the layer to
    // it, keeping its top-left corner, and gives it to the canvas.
    void rebuildBitmap();
    // Border width, plus the glow when it is on.
    int32_t margin() const;
    // The world matrix that shows the layer, grown by `margin`, exactly over
    // its source rectangle on the canvas.
    TMatrix4 computeSourceMatrix(int32_t margin) const;

    // --- fields; setters store only, the caller rebuilds and repaints ---
    const PixelRect& sourceRect() const { return m_sourceRect; }
    void setSourceRect(const PixelRect& rect) { m_sourceRect = rect; }
    const TKZoomStyle& style() const { return m_style; }
    void setStyle(const TKZoomStyle& style);
    uint32_t borderColor() const { return m_style.borderColor; }
    void setBorderColor(uint32_t argb) { m_style.borderColor = argb; }
    int32_t borderWidth() const { return m_style.borderWidth; }
    // Kept within 0..10.
    void setBorderWidth(int32_t pixels);
    uint32_t outerColor() const { return m_style.outerColor; }
    void setOuterColor(uint32_t argb) { m_style.outerColor = argb; }
    int32_t outerOpacity() const { return m_style.outerOpacity; }
    // Kept within 0..255.
    void setOuterOpacity(int32_t alpha);
    bool glow() const { return m_style.glow; }
    void setGlow(bool on) { m_style.glow = on; }
    uint32_t glowColor() const { return m_style.glowColor; }
    void setGlowColor(uint32_t argb) { m_style.glowColor = argb; }
    bool cover() const { return m_cover; }
    void setCover(bool on) { m_cover = on; }
    uint32_t coverColor() const { return m_coverColor; }
    void setCoverColor(uint32_t argb) { m_coverColor = argb; }
    void setLive(bool on) { m_live = on; }
    int32_t shownChange() const { return m_shownChange; }

    // The picture of the frame store the zoom area copies when it is not
    // live: the record at its start (its owner's for an event child),
    // decoded; a null picture when there is none.
    QImage startPicture() const;
    // The dimming's alpha on the canvas at a frame while the scene plays.
    int32_t dimAlphaAt(int32_t frame) const;

    // --- movie build state, valid from buildFramePlan to the next build ---
    int32_t dimAlpha() const { return m_dimAlpha; }
    const std::vector<TKFramePlanEntry>& dimPlan() const { return m_dimPlan; }
    // The zoom manager's label of a zoom area that is not attached.
    std::string zoomManagerLabel() const;
    // The label of the "sczoom" sprite.
    std::string zoomLabel() const;

private:
    TKSlide* slide() const;
    const TKBase& timed() const {
        return m_eventOwner ? *m_eventOwner : static_cast<const TKBase&>(*this);
    }
    void copySource(const QImage& picture);
    // Zoom targets of an attached zoom area at a frame: centre and scale.
    void zoomTarget(int32_t frame, float& x, float& y, float& scale) const;
    // Placement of the cover rectangle at frame f of the recording sprite.
    void placeCover(FDTSprite& sprite, int32_t frame, bool place);

    PixelRect m_sourceRect{0, 0, 32, 32};
    TKZoomStyle m_style;
    bool m_cover = false;
    uint32_t m_coverColor = kZoomDefaultCoverColor;
    bool m_live = false;
    int32_t m_shownChange = -1;

    uint16_t m_dimShapeId = 0;
    int32_t m_dimAlpha = 0;
    std::vector<TKFramePlanEntry> m_dimPlan;
    // Frames of the dimming's fade in and out, and the steps written.
    int32_t m_dimInCount = 0, m_dimOutCount = 0, m_dimInStep = 0, m_dimOutStep = 0;
    float m_zoomInX = 0.0f, m_zoomInY = 0.0f, m_zoomInScale = 1.0f;
    float m_zoomOutX = 0.0f, m_zoomOutY = 0.0f, m_zoomOutScale = 1.0f;
    int32_t m_inFirst = 0, m_inLast = 0, m_outFirst = 0, m_outLast = 0;
    uint16_t m_coverShapeId = 0;
    uint16_t m_coverDepth = 0;
    PixelRect m_lastViewRect;
};

// How a new zoom area gets its source rectangle: the picker shows the
// picture and edits the rectangle; false when the author cancelled.
using TKZoomSourcePicker = std::function<bool(const QImage& picture, PixelRect& rect)>;
void setZoomSourcePicker(TKZoomSourcePicker picker);
const TKZoomSourcePicker& zoomSourcePicker();

// Where a refused paste is told ("Cannot paste a Zoom Area ..."); the
// program shows it in a message box.
void setZoomAreaRefusalMessage(std::function<void(const std::string&)> tell);

// The picture the picker shows for a zoom area: the scene's current picture
// when it is live or shows the zoom area's start record, else that record.
QImage zoomPickerPicture(TKZoomArea& zoom);

struct TKObjectKindDescriptor;
// The kind as the registry describes it, and the zoom area tool's set-up:
// the picker chooses the source before the object is made.
TKObjectKindDescriptor zoomAreaKindDescriptor();
void setZoomAreaToolSetup();

// The view rectangle's zoom: the recording's width over the view's width;
// 1 for a view without width.
double viewZoom(int frameWidth, const PixelRect& view);

} // namespace sc
