// SPDX-License-Identifier: GPL-3.0-or-later
#include "characters/character_thumbnail.h"

#include "characters/character_device.h"
#include "characters/character_utils.h"
#include "characters/model_3d.h"
#include "characters/model_manager.h"
#include "common/image_utils.h"
#include "common/path_resolver.h"

#include <QPainter>
#include <cmath>
#include <vector>

namespace sc {

// Supplies the picture of an animation clip, either read from a stored PNG or drawn from the 3D
// model. loadAnimationThumbnail asks animationThumbnailFile for the stored picture and falls back
// to renderCharacterThumbnail when there is none or it does not load. The renderer reads the clip
// into a local object, copies one frame into a bone array, gives that array to the model for a
// single draw inside the render context, and scales the result into the caller's bitmap.
std::filesystem::path animationThumbnailFile(const std::filesystem::path& animationsFolder,
                                             const std::string& clipPath) {
    // The stored name resolves only inside the animations folder.
    if (auto found = resolveStoredName(animationsFolder, clipPath + ".png"))
        return *found;
    return {};
}

Status renderCharacterThumbnail(QImage& bitmap, TK3DModel* model, const std::string& clipPath,
                                int32_t frame, bool silhouette, int kind) {
    // Cleared before the checks, so a failed call leaves a transparent picture instead of old
    // pixels.
    bitmap.fill(Qt::transparent);
    if (!model || !model->loaded() || bitmap.isNull())
        return {ErrorKind::Failed, "the character has no model"};
    const double aspect = double(model->boxWidth()) / model->boxHeight();
    int h = bitmap.height();
    // The height leads unless the width would not fit. In a 70 by 63 bitmap an aspect of 1.5 first
    // gives w = 94, which is cut to 69, and h then becomes 46.
    int w = int(std::nearbyint(aspect * h));
    if (w > bitmap.width() - 1) {
        w = bitmap.width() - 1;
        h = int(std::nearbyint(w / aspect));
    }
    // A clip of its own, so the model's cache keeps only what plays.
    TKCharacterAnimationData clip(model->name(), model->clips()->getAnimationsFolder());
    if (!clip.loadFromFile(clipPath) || clip.frameCount() <= 0)
        return {ErrorKind::Missing, "no clip " + clipPath};
    // A clip of 10 frames shows frame 5 for -1 and also for a frame past its end.
    if (frame < 0 || frame >= clip.frameCount())
        frame = clip.frameCount() / 2;
    // Identity to begin with, because copyClipFrame leaves bones that the clip lacks untouched.
    std::vector<TMatrix4> bones(size_t(model->boneCount()), TMatrix4::identity());
    copyClipFrame(model->boneCount(), clip, bones.data(), false, frame);
    QImage picture;
    const Status rendered = withCharacterRenderContext([&](bool multisampled) {
        model->setBoneMatrices(bones.data());
        model->setBlink(0);
        model->setMouth(0, 100, 0, 0);
        Status drawn = model->render(w, h, true, multisampled, picture);
        // Reset whether or not the draw succeeded, before the local bones array goes away.
        model->setBoneMatrices(nullptr);
        return drawn;
    });
    if (!rendered)
        return rendered;
    // Six pixels larger on each side and five lower. A 32 by 63 picture in a 70 by 63 bitmap lands
    // at (13, -1) with size 44 by 75, and the painter clips what hangs over.
    const QRect target(-6 + (bitmap.width() - w) / 2, -6 + (bitmap.height() - h) / 2 + 5, w + 12,
                       h + 12);
    {
        // The block ends the painter before adjustBitmapHSL changes the pixels.
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture);
    }
    if (silhouette)
        adjustBitmapHSL(bitmap, 0.0f, 0.0f, kind == 2 ? 1.0f : -1.0f);
    return {};
}

bool loadAnimationThumbnail(QImage& bitmap, const std::string& modelName,
                            const std::string& clipPath, int32_t frame, bool silhouette, int kind) {
    TK3DModelManager& models = characterModels();
    const std::filesystem::path animations = models.charactersFolder() / modelName / "Animations";
    const std::filesystem::path file = animationThumbnailFile(animations, clipPath);
    if (!file.empty()) {
        QImage stored;
        if (stored.load(QString::fromStdString(file.string()))) {
            // The stored picture brings its own size, whereas a rendering keeps the size of the
            // caller's bitmap.
            bitmap = stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (silhouette)
                adjustBitmapHSL(bitmap, 0.0f, 0.0f, kind == 2 ? 1.0f : -1.0f);
            return true;
        }
    }
    return renderCharacterThumbnail(bitmap, models.findCharacterModel(modelName), clipPath, frame,
                                    silhouette, kind)
        .ok();
}

} // namespace sc
