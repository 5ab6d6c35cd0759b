// SPDX-License-Identifier: GPL-3.0-or-later
// The image record of scene files and undo snapshots, and the image in the
// movie: a picture, or an animated GIF as a sprite of its sub-images.
#include "objects/image.h"

#include "common/compressed_bitmap.h"
#include "common/image_utils.h"
#include "common/rounding.h"
#include "common/text_utils.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/media_name.h"
#include "model/movie_build_state.h"
#include "objects/gif_frames.h"
#include "objects/kind_record.h"
#include "objects/swf_placing.h"

#include <cmath>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Record version (major x 10 + minor) that added the tolerance.
constexpr int kVersionTolerance = 80;

} // namespace

// Writes the fields in the order in which readOwnRecord takes them back; a change in one needs the
// same change in the other. The bitmap goes in as it stands, with the alpha the colour key has
// given it. A snapshot adds two names for the work file.
bool TKImage::saveToStream(TKStream& stream, bool snapshot) {
    const bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeByte(m_sourceKind);
    stream.writeInteger(m_imageOpacity);
    stream.writeBoolean(m_canKey);
    stream.writeBoolean(m_transparent);
    stream.writeInteger(m_tolerance);
    stream.writeString(m_clipartFolder);
    stream.writeBitmap(image());
    if (snapshot) {
        // The undo copy keeps the work file under a name of its own.
        std::string workName, snapshotName;
        if (const fs::path work = existingWorkFile(); !work.empty()) {
            workName = lowerAscii(work.filename().string());
            // Snapshot 7 of scene 3 is named "3u7.sc"; workName keeps the extension that this name
            // lacks.
            snapshotName = lowerAscii(std::to_string(objectSceneNumber(*this)) + "u" +
                                      std::to_string(scene().nextSnapshotNumber()) + ".sc");
            std::error_code ec;
            // Moved, not copied, so after a snapshot the file is no longer found under the
            // object's own name.
            fs::rename(work, scene().workingFolder() / snapshotName, ec);
        }
        // Written even when empty, so that a snapshot record has both strings.
        stream.writeString(workName);
        stream.writeString(snapshotName);
    }
    return whole;
}

bool TKImage::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    TKKindRecordReader reader(stream, "image");
    bool ok = true;
    if (!reader.run([&](TKKindRecordReader& r) {
            readOwnRecord(r, snapshot, ok);
            return ok;
        }))
        return loadFailed(reader.error());
    return true;
}

void TKImage::readOwnRecord(TKKindRecordReader& r, bool snapshot, bool& ok) {
    TKStream& s = r.stream();
    // Everything is read into locals first; the members change only once the whole record has been
    // read.
    const uint8_t source = s.readByte();
    const int32_t opacity = s.readInteger();
    const bool canKey = s.readBoolean();
    const bool transparent = s.readBoolean();
    // Records before version 80 have no tolerance; reading one would shift everything after it.
    // They get 100, the member's default.
    const int32_t tolerance = r.since(kVersionTolerance) ? s.readInteger() : 100;
    std::string folder = s.readString();
    if (!r.intact()) {
        ok = false;
        return;
    }
    QImage picture;
    if (!s.readBitmap(picture) || !r.intact()) {
        ok = false;
        return;
    }
    std::string workName, snapshotName;
    if (snapshot) {
        workName = s.readString();
        snapshotName = s.readString();
        if (!r.intact()) {
            ok = false;
            return;
        }
    }
    m_sourceKind = source;
    // Goes through the setter, which limits the value to 0..255 and passes it to the layer.
    setImageOpacity(opacity);
    // Taken from the record and not worked out from the bitmap, whose pixels the key may already
    // have made transparent.
    m_canKey = canKey;
    m_transparent = transparent;
    m_tolerance = std::clamp(tolerance, 0, 255);
    m_clipartFolder = std::move(folder);
    setImage(std::move(picture));

    if (snapshot && !snapshotName.empty()) {
        // Back under the object's own work name, with the extension the
        // snapshot named; names that are not plain names of the working
        // folder are ignored.
        const std::string ext = fs::path(workName).extension().string();
        // Only the extension of workName is used, and it must be one of the three work file kinds;
        // the rest of the name comes from workFile.
        const bool known = ext == ".sc51" || ext == ".png" || ext == ".gif";
        if (const auto from = resolveMediaName(scene().workingFolder(), snapshotName);
            from && known) {
            std::error_code ec;
            fs::rename(*from, workFile(ext.c_str()), ec);
        }
    }
    applyTransparency();
    render();
    // Older projects kept the picture as JPEG.
    std::error_code ec;
    if (fs::is_regular_file(workFile(".jpg"), ec)) {
        QImage old;
        if (loadBitmapFile(workFile(".jpg").string(), old)) {
            for (int y = 0; y < old.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(old.scanLine(y));
                for (int x = 0; x < old.width(); ++x)
                    row[x] |= 0xFF000000u;
            }
            // The JPEG goes only when its replacement has been saved; otherwise the next load
            // tries again.
            if (saveCompressedBitmap(old, workFile(".sc51")))
                fs::remove(workFile(".jpg"), ec);
        }
    }
}

// ---- Movie ----------------------------------------------------------------------------------

bool TKImage::defineAnimatedGif(TKMovie& movie) {
    TKGifFile gif;
    std::string why;
    if (!readGifFile(workFile(".gif"), gif, false, &why)) {
        // The caller then falls back to the still picture.
        movie.reportError("The animated picture of \"" + name() + "\" cannot be read: " + why);
        return false;
    }
    const int W = gif.width, H = gif.height;
    auto sprite = std::make_unique<FDTSprite>(movie);
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        const TKGifFrame& f = gif.frames[i];
        // Sub-image i - 1 sits at depth i, so this takes the previous one away. With disposal 0 or
        // 1 it stays, and the next is laid over it.
        if (i > 0 && gif.frames[i - 1].disposal > 1)
            sprite->addObject(std::make_unique<FCTRemoveObject2>(uint16_t(i)));
        const uint16_t shape = movie.addBitmap32(f.picture, 0, 0, false);
        // Depths are 16 bits wide. A sub-image without a shape is not placed but still takes its
        // time. Places are measured from the screen's centre: left 10 on a screen 100 wide gives
        // -40.
        if (shape != 0 && i + 1 <= UINT16_MAX)
            sprite->addObject(
                placeNewCharacter(uint16_t(i + 1), shape,
                                  pixelTranslation(int64_t(f.left) - roundToInt(W / 2.0),
                                                   int64_t(f.top) - roundToInt(H / 2.0))));
        sprite->addObject(std::make_unique<FCTShowFrame>());
        // A delay of d hundredths lasts trunc(0.3 d) movie frames at 30 per
        // second; shorter ones one frame.
        if (f.delay >= 4) {
            // The frame above counts as the first: a delay of 10 gives 3 frames, so 2 extra; a
            // delay of 4 gives 1, so none.
            const int extra = int(std::trunc(30.0 * f.delay * 10 / 1000)) - 1;
            for (int k = 0; k < extra; ++k)
                sprite->addObject(std::make_unique<FCTShowFrame>());
        }
    }
    sprite->addObject(std::make_unique<FCTShowFrame>());
    // Read before the move, after which sprite is empty.
    const uint16_t id = sprite->characterId();
    movie.addObject(std::move(sprite));
    setSwfCharacterId(id);
    const double w = bounds().width(), h = bounds().height();
    // Stretches the GIF's screen to the box: 100 wide in a box 200 wide gets 2.0. A side of zero
    // cannot be divided by and gets 1.0.
    return defineBaseSprite(movie, W > 0 ? w / W : 1.0, H > 0 ? h / H : 1.0);
}

bool TKImage::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                  FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    if (animated() && defineAnimatedGif(movie))
        return true;
    const int w = std::max(1, roundToInt(bounds().width()));
    const int h = std::max(1, roundToInt(bounds().height()));
    if (image().isNull() || !bitmapSizeAllowed(w, h))
        return true;
    // Brought to the box's size here, so the base sprite is defined at scale 1.0.
    QImage picture = resampleBitmap(image(), w, h);
    if (picture.isNull())
        return true;
    if (m_imageOpacity < 255)
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                // Alpha 200 at opacity 128 gives 100.
                const int a = roundToInt(double(qAlpha(row[x])) * m_imageOpacity / 255.0);
                row[x] = (row[x] & 0x00FFFFFFu) | (uint32_t(a) << 24);
            }
        }
    // Puts the picture's centre at the origin: 100 wide starts at -50.
    const int x = -roundToInt(w / 2.0), y = -roundToInt(h / 2.0);
    const TKMovieBuildState* build = movieBuild();
    // loadScreenPicture made the shot opaque, so with no key and full opacity no pixel needs
    // alpha.
    const bool opaqueShot =
        m_sourceKind == kImageFromScreen && !m_transparent && m_imageOpacity >= 255;
    setSwfCharacterId(opaqueShot ? movie.addBitmap256(picture, x, y, std::string(),
                                                      build && build->grayscale, nullptr)
                                 : movie.addBitmap32(picture, x, y, false));
    defineBaseSprite(movie, 1.0, 1.0);
    return true;
}

} // namespace sc
