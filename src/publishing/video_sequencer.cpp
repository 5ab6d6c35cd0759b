// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_sequencer.h"

#include "common/canvas_view.h"
#include "common/frame_store.h"
#include "model/canvas/slide_canvas.h"
#include "model/project.h"
#include "model/slide.h"
#include "publishing/export_progress.h"
#include "publishing/video_transitions.h"

#include <QPainter>
#include <cmath>

namespace sc {

// Turns the list of scenes into the stream of pictures of a video. The sequencer asks a frame
// source for pictures, mixes transitions from two of them and centres the result in the output
// frame, shrunk where it does not fit. Its position is a record, a frame within that record and a
// hold, and next() moves it on by one picture per call. The canvas source shows and renders scenes
// on the canvas thread; a picture that cannot be rendered ends the stream for good.
QRect videoFitRect(int renderWidth, int renderHeight, int outWidth, int outHeight) {
    int fw = renderWidth;
    int fh = renderHeight;
    if ((outWidth < renderWidth || outHeight < renderHeight) && renderWidth > 0 &&
        renderHeight > 0) {
        // The side with the smaller ratio sets the scale: 1920x1080 into 1280x1000 compares 0.93
        // with 0.67, so the width wins and the picture becomes 1280x720, 140 rows down.
        if (double(outHeight) / renderHeight > double(outWidth) / renderWidth) {
            fw = outWidth;
            fh = int(std::nearbyint(double(renderHeight) * outWidth / renderWidth));
        } else {
            fh = outHeight;
            fw = int(std::nearbyint(double(renderWidth) * outHeight / renderHeight));
        }
    }
    const int left = int(std::nearbyint((outWidth - fw) / 2.0));
    const int top = int(std::nearbyint((outHeight - fh) / 2.0));
    return QRect(left, top, fw, fh);
}

// ---- the scenes on the canvas ----

TKSceneFrameSource::TKSceneFrameSource(TKProject& project, TKExportProgress& progress)
    : m_project(project), m_progress(progress) {}

void TKSceneFrameSource::beginScene(TKSlide& slide, TKSlide* previous) {
    m_progress.onCanvasThread([&] {
        if (previous && previous != &slide && previous != m_project.getCurrentSlide())
            previous->releaseImageCache();
        slideCanvas(slide).showOnCanvas();
    });
}

bool TKSceneFrameSource::renderFrame(TKSlide& slide, int32_t frame, QImage& picture) {
    bool rendered = false;
    m_progress.onCanvasThread([&] {
        TKCanvasView* view = slideCanvas(slide).getCanvas();
        if (!view)
            return;
        // Read before the playhead moves, because showSceneFrame is given both the new frame and
        // the one it comes from.
        const int32_t from = slide.currentFrame();
        slide.setCurrentFrame(frame);
        slideCanvas(slide).showSceneFrame(slide.frames().frameIndexAt(frame), frame, from);
        slide.updateObjectVisibility();
        rendered = view->renderToBitmap(picture) && !picture.isNull();
    });
    return rendered;
}

bool TKSceneFrameSource::renderChange(TKSlide& slide, bool lastChange, QImage& picture) {
    const int changes = slide.frames().count();
    bool rendered = false;
    m_progress.onCanvasThread([&] {
        rendered = slideCanvas(slide).renderChangeImage(
            picture, TKKindSet(), m_project.width(), m_project.height(),
            lastChange ? std::max(0, changes - 1) : 0, lastChange);
    });
    return rendered;
}

QImage TKSceneFrameSource::background() {
    if (m_background.isNull())
        m_background = projectBackground(m_project);
    return m_background;
}

// ---- the sequencer ----

TKFrameSequencer::TKFrameSequencer(TKVideoExportList& list, TKVideoFrameSource& source,
                                   int renderWidth, int renderHeight, int outWidth, int outHeight,
                                   QRgb border)
    : m_list(list), m_source(source), m_outWidth(outWidth), m_outHeight(outHeight),
      m_fit(videoFitRect(renderWidth, renderHeight, outWidth, outHeight)), m_border(border) {
    m_output = QImage(outWidth, outHeight, QImage::Format_RGB32);
    m_output.fill(border);
}

// The two end pictures are rendered at step 1 only and kept for the later steps, which just mix
// them again.
bool TKFrameSequencer::renderTransition(TKSlideExport& r) {
    ++r.transitionStep;
    if (r.transitionStep == 1) {
        if (m_backdrop.isNull())
            m_backdrop = m_source.background();
        if (m_record == 0) {
            m_from = m_backdrop;
        } else {
            TKSlideExport& previous = m_list.records[m_record - 1];
            // The previous scene must be rendered before beginScene, which may release its image
            // cache.
            if (!m_source.renderChange(*previous.slide, true, m_from))
                return false;
            m_source.beginScene(*r.slide, previous.slide);
            m_begun = int(m_record);
        }
        if (!m_source.renderChange(*r.slide, false, m_to))
            return false;
        if (m_from.size() != m_to.size())
            m_from = m_from.scaled(m_to.size());
    }
    renderTransitionFrame(r.transitionName, r.transitionLength, r.transitionStep, m_to, m_from,
                          m_backdrop, m_render);
    return true;
}

// The border is filled once, in the constructor; the fitted rectangle never changes, so each
// picture covers the one before it exactly.
const QImage* TKFrameSequencer::fitted() {
    ++m_delivered;
    if (m_render.width() == m_outWidth && m_render.height() == m_outHeight)
        return &m_render;
    QPainter painter(&m_output);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(m_fit, m_render);
    return &m_output;
}

const QImage* TKFrameSequencer::next() {
    if (m_failed || m_record >= m_list.records.size())
        return nullptr;
    ++m_frameInScene;
    TKSlideExport* r = &m_list.records[m_record];
    // The scene is used up once the frame number passes its length; the next record then starts at
    // frame 1 with its own holds.
    if (uint32_t(r->frameCount) < uint32_t(m_frameInScene)) {
        ++m_record;
        m_hold = 0;
        if (m_record >= m_list.records.size())
            return nullptr;
        m_frameInScene = 1;
        r = &m_list.records[m_record];
    } else {
        // Holds that repeat nothing are passed over.
        while (m_hold < r->holds.size() && r->holds[m_hold].extension <= 0)
            ++m_hold;
        // Stepping back renders the frame before the hold again. With a hold of 2 at frame 10, two
        // calls go from 10 back to 9, and the third delivers frame 10, so frame 9 is seen three
        // times.
        if (m_hold < r->holds.size() && r->holds[m_hold].frame == m_frameInScene) {
            --m_frameInScene;
            if (--r->holds[m_hold].extension == 0)
                ++m_hold;
        }
    }
    if (m_begun != int(m_record)) {
        // A transition first renders the previous scene's last picture and
        // begins the scene itself.
        TKSlide* previous = m_record > 0 ? m_list.records[m_record - 1].slide : nullptr;
        // The first scene has no predecessor to render, so it begins at once, even with a
        // transition ahead.
        if (r->transitionStep >= r->transitionLength || !previous) {
            m_source.beginScene(*r->slide, previous);
            m_begun = int(m_record);
        }
    }
    if (r->transitionStep < r->transitionLength) {
        if (!renderTransition(*r)) {
            m_failed = true;
            return nullptr;
        }
        // Takes back the step made on entry, so that transition pictures use up none of the
        // scene's frames.
        --m_frameInScene;
        return fitted();
    }
    // A hold at frame 1 steps back to 0, which is rendered as frame 1.
    if (!m_source.renderFrame(*r->slide, std::max(1, m_frameInScene), m_render)) {
        m_failed = true;
        return nullptr;
    }
    return fitted();
}

} // namespace sc
