// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/personalize.h"

#include "common/frame_store.h"
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "common/vocabulary.h"
#include "editor/auto_objects.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Prepares and carries out the personalizing of a project. The size functions propose a movie
// size, build the list of choices and find the entry for a given size; they touch no project.
// applyPersonalize then runs the steps that the settings switch on, in a fixed order, and gives a
// newly added intro or end scene its note or text through the helpers here.
int roundEven(double v) {
    return int(std::nearbyint(v));
}

std::string sizeCaption(int w, int h, const char* suffix) {
    return std::to_string(w) + "x" + std::to_string(h) + " - Original Size" + suffix;
}

// An index outside the scene list answers false, which covers a project without scenes, where the
// last index is -1. Blanks around the scene's name are ignored.
bool hasSceneNamed(TKProject& project, int index, const char* name) {
    const TKSlide* slide =
        index >= 0 && index < project.slides().count() ? project.slides().getItem(index) : nullptr;
    return slide && trimBlanks(slide->name()) == name;
}

// The tilted note of a new intro scene, which then lasts past it.
void addIntroNote(TKProject& project, const TProgramSettings& settings) {
    TKSlide& intro = *project.slides().getItem(0);
    TKBase* note = createNoteFromTemplate(project, intro, settings.personalizeIntroNoteText(), 15,
                                          settings.personalizeIntroNoteSpeech(),
                                          settings.personalizeIntroNoteClickToContinue());
    if (!note)
        return;
    note->setRotationX(13);
    note->setRotationY(-15);
    // The scene must reach 15 frames past the note's end: a note ending at frame 60 needs a length
    // of 75. A scene that is already longer is not shortened.
    const int32_t a = note->endFrame() + 10 + 5;
    if (intro.frames().getLength() < a)
        intro.setLength(a);
}

// The closing text of a new end scene, which then lasts past it.
void addEndText(TKProject& project, const TProgramSettings& settings) {
    // Takes the last scene, so the end scene must already have been added.
    TKSlide& end = *project.slides().getItem(project.slides().count() - 1);
    TKBase* text = createTextFromTemplate(project, end, settings.personalizeEndNoteText(), 15,
                                          settings.personalizeEndNoteSpeech());
    if (!text)
        return;
    const int32_t a = text->endFrame() + 10 + 5;
    if (end.frames().getLength() < a)
        end.setLength(a);
}

} // namespace

void proposePersonalizeSize(int width, int height, int& proposedWidth, int& proposedHeight) {
    proposedWidth = width;
    proposedHeight = height;
    if (width > 960) {
        // 1000x500 is scaled by 0.96 to 960x480, whereas 1920x1080 would need 0.5 and is held at
        // 0.8, giving 1536x864.
        const double s = std::max(960.0 / width, 0.8);
        proposedWidth = roundEven(width * s);
        proposedHeight = roundEven(height * s);
    }
    // A recording larger than the fields take is scaled into them.
    if (proposedWidth > kPersonalizeMaxSide || proposedHeight > kPersonalizeMaxSide) {
        // The smaller factor fits both sides with one scale. 3000x2000 first becomes 2400x1600 and
        // then, by 2000/2400, 2000x1333. A narrow but tall recording skips the first step and can
        // still be reduced here.
        const double f = std::min(double(kPersonalizeMaxSide) / proposedWidth,
                                  double(kPersonalizeMaxSide) / proposedHeight);
        proposedWidth = std::min(roundEven(proposedWidth * f), kPersonalizeMaxSide);
        proposedHeight = std::min(roundEven(proposedHeight * f), kPersonalizeMaxSide);
    }
}

std::vector<TSizeChoice> personalizeSizeList(int width, int height) {
    std::vector<TSizeChoice> list;
    for (const MovieSizePreset& p : kMovieSizePresets)
        list.push_back({p.caption, p.width, p.height});
    list.push_back({sizeCaption(width, height, ""), width, height});
    // Halves round to the even number under the default rounding mode, so at 50 % a width of 1365
    // gives 682 and 1367 gives 684.
    const int w8 = roundEven(width * 0.8), h8 = roundEven(height * 0.8);
    list.push_back({sizeCaption(w8, h8, " 80%"), w8, h8});
    const int w5 = roundEven(width * 0.5), h5 = roundEven(height * 0.5);
    list.push_back({sizeCaption(w5, h5, " 50%"), w5, h5});
    // Must stay the last entry, because personalizeSizeIndex answers the last position when no
    // size matches.
    list.push_back({"Custom", 0, 0});
    return list;
}

int personalizeSizeIndex(const std::vector<TSizeChoice>& list, int width, int height) {
    // Stops before the last entry, so "Custom" is never matched by its 0 x 0. Writing i + 1 <
    // size() avoids the unsigned wrap that size() - 1 would give for an empty list, for which the
    // answer is -1.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].width == width && list[i].height == height)
            return int(i);
    return int(list.size()) - 1;
}

bool applyPersonalize(TKProject& project, const TPersonalizeSize& size,
                      const TProgramSettings& settings) {
    bool changed = false;
    if (settings.personalizeResize()) {
        // The one step that decides the answer; the later steps alter the project without
        // affecting it.
        changed = project.changeSize(size.width, size.height, size.anchor);
        if (settings.personalizeWallpaper())
            project.useDefaultBackgroundPicture();
    }
    if (settings.personalizeControls())
        project.applyPersonalizeOptions();
    if (settings.personalizeIntro()) {
        // Asked before addIntroScene runs, so that a project already opening with an "Intro" scene
        // does not get a second note.
        const bool had = hasSceneNamed(project, 0, "Intro");
        project.addIntroScene();
        if (!had && settings.personalizeIntroNote())
            addIntroNote(project, settings);
    }
    if (settings.personalizeCursors())
        project.applyPersonalizeCursors();
    // One call serves all six automatic options, and a single one of them is enough to make it.
    if (settings.personalizeAutoText() || settings.personalizeAutoHighlight() ||
        settings.personalizeAutoInteract() || settings.personalizeAutoZoom() ||
        settings.personalizeAutoRotate() || settings.personalizeAutoAnimate())
        project.applyPersonalizeAutoActions();
    if (settings.personalizeEnd()) {
        // The last index is worked out again here because the scene count may have grown with the
        // intro; as there, the name is tested before the scene is added.
        const bool had = hasSceneNamed(project, project.slides().count() - 1, "End");
        project.addEndScene();
        if (!had && settings.personalizeEndNote())
            addEndText(project, settings);
    }
    project.setModified(true);
    return changed;
}

} // namespace sc
