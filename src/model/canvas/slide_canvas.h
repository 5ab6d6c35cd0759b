// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/math3d.h"
#include "model/project_observer.h"
#include "model/slide.h"

#include <QImage>
#include <bitset>
#include <cstdint>
#include <functional>

namespace sc {

class TKCanvasView;

// Kind codes 0..31 of the objects a change picture shows; kind 10 (the old
// cursor-data code) stands for the cursor.
using TKKindSet = std::bitset<32>;

// The thumbnail of the scene strip and the picture inside it, which keeps a
// margin of 2 pixels on each side.
inline constexpr int kThumbnailWidth = 138;
inline constexpr int kThumbnailHeight = 104;
inline constexpr int kThumbnailPictureWidth = 134;
inline constexpr int kThumbnailPictureHeight = 100;

// What the canvas binding asks of a scene's character; the character type
// implements it beside TKSceneCharacter.
class TKCanvasCharacter {
public:
    virtual ~TKCanvasCharacter() = default;
    // Poses the character for the frame and renders it into bitmap().
    virtual void renderFrame(int32_t frame) = 0;
    virtual const QImage& bitmap() const = 0;
    // The canvas rectangle: (left, top) the centre in pixels from the frame
    // centre, y downward; width and height the drawn size.
    virtual TFloatRect canvasRect() const = 0;
    // A preview drives the opacity itself.
    virtual bool hasPreviewCallbacks() const = 0;
    virtual void updateOpacity(int32_t frame) = 0;
    virtual int32_t opacity() const = 0;
    // Smooth (multisampled) rendering.
    virtual bool smooth() const = 0;
    virtual void setSmooth(bool smooth) = 0;
};

// Draws into the scene's background picture the patches of the first key
// stroke within a frame-store record. The key-stroke code installs it; until
// then the picture stays as recorded.
using TKKeyStrokePatchPainter = std::function<void(TKSlide& slide, int record, QImage& picture)>;
void setKeyStrokePatchPainter(TKKeyStrokePatchPainter painter);

// Set while a video export runs: every blur then counts, shown in the editor
// or not.
void setVideoExportRunning(bool running);
bool videoExportRunning();

// Binds a scene to the canvas of its project (the TKCanvasView its owner
// gives): copies the scene's state for the frame it shows into the canvas
// and renders the canvas off-screen. The scene knows nothing of it; the
// binding follows the scene's facts (recording changed, objects added or
// removed, pointer images changed) and keeps what it uploaded so that it uploads
// again only what changed. One binding per scene, made on first use and
// freed with the scene.
class TKSlideCanvas : public TKSlideViewData, private TKSlideObserver {
public:
    explicit TKSlideCanvas(TKSlide& slide);
    ~TKSlideCanvas() override;
    TKSlideCanvas(const TKSlideCanvas&) = delete;
    TKSlideCanvas& operator=(const TKSlideCanvas&) = delete;

    TKSlide& slide() const { return m_slide; }
    // The canvas the scene is shown on (the project's); null without one.
    TKCanvasView* getCanvas() const;
    // Binds the canvas to the scene at its current frame: layers, recorded
    // background, border, view, cursor, zoom areas, blurs and character.
    void showOnCanvas();
    void applyBorderToCanvas();
    // The base view, or the key points' view at the current frame.
    void applyTransformationToCanvas();
    void resizeCanvasBackgroundIfNeeded();
    // Decodes the current change with its key-stroke patches and uploads it.
    void updateCanvasBackground();
    // Uploads the background with the blurs active at the current frame;
    // unless forced only when the set of active blurs changed.
    void applyBlursToBackground(bool force);
    void updateZoomAreas();
    void updateCursorOnCanvas();
    void updateCharacterOnCanvas();
    // Brings the canvas from the scene's frame fromFrame to `frame` (of
    // change changeIndex): recorded picture, zoom areas, blurs, the view
    // where key points move it, cursor and character. The current frame is
    // the caller's to set.
    void showSceneFrame(int changeIndex, int32_t frame, int32_t fromFrame);
    // Takes the thumbnail file a save left, else renders the canvas into the
    // thumbnail when it is dirty. A failed rendering leaves it dirty.
    void updateThumbnail();
    // Renders recorded change `changeIndex` with the objects whose kinds are
    // in `kinds` (kind 10: the cursor) into a width x height picture. Leaves
    // the current change and frame at the change (its end frame with
    // atChangeEnd, else its start). False, picture untouched, when the size
    // is not allowed or the canvas cannot render.
    bool renderChangeImage(QImage& picture, const TKKindSet& kinds, int width, int height,
                           int changeIndex, bool atChangeEnd);
    // The pointer image last uploaded (-1: none since the scene was shown or
    // its pointer images changed).
    int32_t cursorImageIndex() const { return m_cursorImageIndex; }

private:
    void recordingChanged(TKSlide& slide) override;
    void objectsAdded(TKSlide& slide) override;
    void objectsRemoved(TKSlide& slide) override;
    void pointerImagesChanged(TKSlide& slide) override;

    TKSlide& m_slide;
    // The first frame of the set of active blurs last uploaded (-1: the
    // plain background).
    int32_t m_blurFrame = -1;
    int32_t m_cursorImageIndex = -1;
};

// The scene's canvas binding, made on first use.
TKSlideCanvas& slideCanvas(TKSlide& slide);

} // namespace sc
