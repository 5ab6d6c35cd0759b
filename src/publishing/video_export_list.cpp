// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/video_export_list.h"

#include "common/common_unit.h"
#include "model/action_labels.h"
#include "model/project.h"
#include "model/slide.h"
#include "publishing/video_soundtrack.h"

#include <filesystem>

namespace sc {

namespace fs = std::filesystem;

// Lists the scenes a video export will render and counts the pictures they make together. Building
// the list walks the slides in order, saves the playhead of an included scene as it is recorded
// and, when sound is wanted, gathers the scenes' sounds on the way and writes the soundtrack at
// the end. restorePositions puts the playheads back from the last record to the first, so that the
// position saved first is restored last.
void TKVideoExportList::restorePositions() {
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        it->position.restore(*it->slide);
}

namespace {

// The returned reference points into the vector, so it holds only until the next scene is added.
TKSlideExport& addSlideExport(TKVideoExportList& list, TKSlide& slide) {
    TKSlideExport r;
    r.position = TKScenePosition::leave(slide);
    r.frameCount = slide.calcLength();
    r.slide = &slide;
    // The frames the movie gives the transition, so that video and movie
    // agree: none for "(none)", the default length for a length of 0.
    r.transitionLength = uint16_t(sceneTransitionFrames(slide));
    r.transitionName = slide.transition();
    list.records.push_back(std::move(r));
    return list.records.back();
}

} // namespace

Status buildSlideExportList(TKProject& project, bool noAudio, TKVideoExportList& list,
                            TKProgressSink* progress) {
    list.records.clear();
    list.totalFrames = 0;
    const TKSlidesCollection& slides = project.slides();
    if (noAudio) {
        for (int i = 0; i < slides.count(); ++i) {
            TKSlide& slide = *slides.getItem(i);
            if (!slide.included())
                continue;
            const TKSlideExport& r = addSlideExport(list, slide);
            list.totalFrames += uint32_t(r.frameCount + r.transitionLength);
        }
        return {};
    }

    const fs::path work(project.workFolder());
    TKSoundtrack soundtrack(work);
    std::error_code ec;
    if (fs::is_regular_file(work / "sound.mp3", ec))
        soundtrack.setBackgroundSound(work / "sound.mp3", project.settings().soundLowerVolume,
                                      project.settings().soundLoop);
    TKAudioExporter exporter;
    int32_t offset = 0;
    for (int i = 0; i < slides.count(); ++i) {
        TKSlide& slide = *slides.getItem(i);
        if (!slide.included())
            continue;
        TKSlideExport& r = addSlideExport(list, slide);
        // Added before the scene's sounds are placed, since the transition's frames run ahead of
        // the scene's own.
        offset += r.transitionLength;
        addSoundsToExporter(slide, exporter, r.holds, offset);
        list.totalFrames += uint32_t(r.frameCount + r.transitionLength);
        // A hold with a negative extension adds nothing, just as the sequencer skips it: 90
        // frames, a transition of 15 and holds of 10 and -3 make 115.
        for (const TKScenePause& hold : r.holds)
            list.totalFrames += uint32_t(std::max(0, hold.extension));
    }
    soundtrack.setClickSound(fs::path(project.context().folders().cursorsFolder) / "click.mp3");
    soundtrack.setKeystrokeSound(fs::path(project.context().folders().keystrokeFolder) /
                                 "keystroke.mp3");
    return soundtrack.write(exporter, progress);
}

} // namespace sc
