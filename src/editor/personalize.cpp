// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/personalize.h"

#include "common/program_settings.h"
#include "common/vocabulary.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

int roundEven(double v) {
    return int(std::nearbyint(v));
}

std::string sizeCaption(int w, int h, const char* suffix) {
    return std::to_string(w) + "x" + std::to_string(h) + " - Original Size" + suffix;
}

} // namespace

void proposePersonalizeSize(int width, int height, int& proposedWidth, int& proposedHeight) {
    proposedWidth = width;
    proposedHeight = height;
    if (width > 960) {
        const double s = std::max(960.0 / width, 0.8);
        proposedWidth = roundEven(width * s);
        proposedHeight = roundEven(height * s);
    }
    // A recording larger than the fields take is scaled into them.
    if (proposedWidth > kPersonalizeMaxSide || proposedHeight > kPersonalizeMaxSide) {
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
    const int w8 = roundEven(width * 0.8), h8 = roundEven(height * 0.8);
    list.push_back({sizeCaption(w8, h8, " 80%"), w8, h8});
    const int w5 = roundEven(width * 0.5), h5 = roundEven(height * 0.5);
    list.push_back({sizeCaption(w5, h5, " 50%"), w5, h5});
    list.push_back({"Custom", 0, 0});
    return list;
}

int personalizeSizeIndex(const std::vector<TSizeChoice>& list, int width, int height) {
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].width == width && list[i].height == height)
            return int(i);
    return int(list.size()) - 1;
}

bool applyPersonalize(TKProject& project, const TPersonalizeSize& size,
                      const TProgramSettings& settings) {
    bool changed = false;
    if (settings.personalizeResize()) {
        changed = project.changeSize(size.width, size.height, size.anchor);
        if (settings.personalizeWallpaper())
            project.useDefaultBackgroundPicture();
    }
    if (settings.personalizeControls())
        project.applyPersonalizeOptions();
    if (settings.personalizeIntro())
        project.addIntroScene();
    if (settings.personalizeCursors())
        project.applyPersonalizeCursors();
    if (settings.personalizeAutoText() || settings.personalizeAutoHighlight() ||
        settings.personalizeAutoInteract() || settings.personalizeAutoZoom() ||
        settings.personalizeAutoRotate() || settings.personalizeAutoAnimate())
        project.applyPersonalizeAutoActions();
    if (settings.personalizeEnd())
        project.addEndScene();
    project.setModified(true);
    return changed;
}

} // namespace sc
