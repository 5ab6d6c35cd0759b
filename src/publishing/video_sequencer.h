// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishing/video_export_list.h"

#include <QImage>
#include <QRect>
#include <cstdint>

namespace sc {

class TKExportProgress;
class TKProject;
class TKSlide;

// What the frame sequencer asks of the scenes: pictures of the movie size.
class TKVideoFrameSource {
public:
    virtual ~TKVideoFrameSource() = default;
    // The scene whose frames come next; `previous` (null for the first) is
    // the scene before it, done with unless it is needed again.
    virtual void beginScene(TKSlide& slide, TKSlide* previous) = 0;
    // Frame `frame` (1-based) of the scene with everything on it.
    virtual bool renderFrame(TKSlide& slide, int32_t frame, QImage& picture) = 0;
    // The recording alone: the first change at its first frame, or the last
    // change at its end frame.
    virtual bool renderChange(TKSlide& slide, bool lastChange, QImage& picture) = 0;
    // What the first scene's transition starts from and what shows where a
    // transition leaves the frame uncovered.
    virtual QImage background() = 0;
};

// The scenes of a project shown on the project's canvas, rendered off
// screen. Every step that shows or renders a scene runs on the canvas's
// thread through the export's progress.
class TKSceneFrameSource : public TKVideoFrameSource {
public:
    TKSceneFrameSource(TKProject& project, TKExportProgress& progress);
    void beginScene(TKSlide& slide, TKSlide* previous) override;
    bool renderFrame(TKSlide& slide, int32_t frame, QImage& picture) override;
    bool renderChange(TKSlide& slide, bool lastChange, QImage& picture) override;
    QImage background() override;

private:
    TKProject& m_project;
    TKExportProgress& m_progress;
    QImage m_background;
};

// The fitted rectangle of a rendered picture inside an output picture:
// shrunk to fit keeping its aspect (never enlarged) and centred, halves
// rounded to even.
QRect videoFitRect(int renderWidth, int renderHeight, int outWidth, int outHeight);

// Produces the pictures of a video export one at a time, in order: for each
// scene its transition frames, then its frames, with the frame before each
// hold repeated as often as the hold says. Pictures have the output size;
// a rendered picture of another size is drawn into the fitted rectangle of
// a frame in the border colour. The holds and transition steps of the list
// are used up as the pictures are made.
class TKFrameSequencer {
public:
    TKFrameSequencer(TKVideoExportList& list, TKVideoFrameSource& source, int renderWidth,
                     int renderHeight, int outWidth, int outHeight, QRgb border);

    // The next picture; null at the end of the stream or when a picture
    // could not be rendered (failed() then tells). Valid until the next call.
    const QImage* next();
    bool failed() const { return m_failed; }
    int delivered() const { return m_delivered; }
    QRect fitRect() const { return m_fit; }

private:
    bool renderTransition(TKSlideExport& r);
    const QImage* fitted();

    TKVideoExportList& m_list;
    TKVideoFrameSource& m_source;
    int m_outWidth;
    int m_outHeight;
    QRect m_fit;
    QRgb m_border;
    int32_t m_frameInScene = 0;
    size_t m_record = 0;
    size_t m_hold = 0;
    int m_begun = -1;
    int m_delivered = 0;
    bool m_failed = false;
    QImage m_render;
    QImage m_output;
    QImage m_from;
    QImage m_to;
    QImage m_backdrop;
};

} // namespace sc
