// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnails.h"

#include "characters/character_device.h"
#include "characters/character_thumbnail.h"
#include "characters/model_manager.h"

#include <QImage>
#include <algorithm>

namespace fs = std::filesystem;

namespace sc::chargen {

namespace {

// Clip paths below a folder of the animations, "\" separated, without the
// extension, in name order.
std::vector<std::string> clipsBelow(const fs::path& animations, const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms keep the constructor and increment from throwing: a missing folder sets
    // ec and gives an empty list, and an error midway ends the list with the clips found so far.
    for (fs::recursive_directory_iterator it(animations / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".sc3da")
            continue;
        // Paths are taken relative to `animations`, not to `folder`, so States/A/Pose/x.sc3da
        // becomes "States\A\Pose\x" and the folder stays part of the clip name.
        std::string rel = fs::relative(it->path(), animations).replace_extension().string();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        out.push_back(rel);
    }
    // The order of a directory walk is unspecified; sorting makes clips render, and a failure turn
    // up, in the same order on each run.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

bool writeThumbnails(const fs::path& characters, const std::vector<std::string>& models,
                     std::string& warning, std::string& error) {
    // The empty callback makes this a mere test for a context. Failure goes to `warning` and
    // returns true, so the caller can carry on without pictures.
    if (Status context = withCharacterRenderContext([](bool) { return Status(); }); !context) {
        warning = context.message();
        return true;
    }
    // The context goes after the models that drew in it.
    struct Release {
        ~Release() { releaseCharacterRenderContext(); }
    } release;
    // Locals are destroyed in reverse order, so declaring this after `release` makes it go first
    // on every return path below.
    TK3DModelManager registry(characters);
    for (const std::string& name : models) {
        TK3DModel* model = registry.getCharacterModel(name);
        if (!model || !model->loaded()) {
            error = name + ": the model does not load";
            return false;
        }
        const fs::path animations = characters / name / "Animations";
        for (const char* folder : {"States/A/Pose", "States/A/Mimic", "States/A/Actions"})
            for (const std::string& clip : clipsBelow(animations, folder)) {
                QImage picture(kClipThumbnailWidth, kClipThumbnailHeight,
                               QImage::Format_ARGB32_Premultiplied);
                if (Status drawn = renderCharacterThumbnail(picture, model, clip, -1, false, 1);
                    !drawn) {
                    error = name + ": " + clip + ": " + drawn.message();
                    return false;
                }
                const fs::path file = animationThumbnailFile(animations, clip);
                // An empty path counts as a failed write. Pictures saved before a failure stay on
                // disk.
                if (file.empty() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
                    error = "cannot write the picture of " + clip;
                    return false;
                }
            }
    }
    return true;
}

} // namespace sc::chargen
