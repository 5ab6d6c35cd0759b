// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/image.h"

#include "common/bitmap.h"
#include "common/compressed_bitmap.h"
#include "common/image_utils.h"
#include "common/rounding.h"
#include "model/slide.h"
#include "objects/gif_frames.h"
#include "objects/kind_record.h"

#include <QTransform>
#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Keeps an image object's bitmap together with the work file it came from. A new picture is read,
// written as a work file, and only then are the files with other extensions deleted; setPicture
// then puts it into the layer, decides whether it can be keyed, applies the key and sizes the box.
// Flips, turns and the colour key change the layer's bitmap alone, so the work file still holds
// the picture that reloadPicture brings back. File names come from the scene and object numbers.
constexpr const char* kWorkExtensions[] = {".sc51", ".png", ".gif"};

// Reads the rows as 32-bit pixels, so the picture must be in such a format.
bool allOpaque(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

void makeOpaque(QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] |= 0xFF000000u;
    }
}

// The first sub-image of a GIF file (see readGifFile); the count of its
// sub-images in frames.
bool readGifFirstFrame(const fs::path& file, QImage& picture, int& frames) {
    TKGifFile gif;
    if (!readGifFile(file, gif, true))
        return false;
    picture = gif.frames.front().picture;
    frames = gif.frameCount;
    return true;
}

} // namespace

void applyColourKey(QImage& picture, bool on, int32_t tolerance) {
    if (picture.isNull())
        return;
    if (!on) {
        makeOpaque(picture);
        return;
    }
    const QRgb key = reinterpret_cast<const QRgb*>(picture.constScanLine(0))[0];
    const int64_t t2 = int64_t(tolerance) * tolerance;
    if (t2 <= 0)
        return;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int64_t dr = qRed(row[x]) - qRed(key), dg = qGreen(row[x]) - qGreen(key),
                          db = qBlue(row[x]) - qBlue(key);
            const int64_t d = dr * dr + dg * dg + db * db;
            if (d >= t2)
                continue;
            // With tolerance 100, t2 is 10000: a squared distance of 2500 gives alpha 64, and 1200
            // gives 31, which the cut at 32 turns into 0. Half of t2 is added to round.
            int64_t a = (d * 255 + t2 / 2) / t2;
            if (a < 32)
                a = 0;
            row[x] = (row[x] & 0x00FFFFFFu) | (uint32_t(a) << 24);
        }
    }
}

// ---- Construction ---------------------------------------------------------------------------

TKImage::TKImage(TKObjectScene& scene) : TKBase(scene) {
    setKind(kKindImage);
    setHasTransitions(1);
    setDepthCount(2);
}

TKBase* TKImage::clone(TKObjectScene& target) const {
    TKImage* copy = TKBase::construct<TKImage>(target);
    try {
        copy->assignFrom(*this);
        copy->m_sourceKind = m_sourceKind;
        copy->m_imageOpacity = m_imageOpacity;
        copy->m_canKey = m_canKey;
        copy->m_transparent = m_transparent;
        copy->m_clipartFolder = m_clipartFolder;
        copy->m_tolerance = m_tolerance;
        copy->setOpacity(m_imageOpacity);
        // The work file goes with it; an existing file of the copy's name
        // stays, and a copy that fails keeps the picture in the record.
        const fs::path from = existingWorkFile();
        if (!from.empty()) {
            // The name comes from the copy's own scene and number, so both objects have a file
            // each.
            const fs::path to = copy->workFile(from.extension().string().c_str());
            std::error_code ec;
            if (!fs::exists(to, ec))
                fs::copy_file(from, to, ec);
        }
        copy->setImage(image().copy());
        copy->applyTransparency();
        copy->render();
    } catch (...) {
        // Also removes the work file the copy may already have.
        copy->deleteFromSlide();
        return nullptr;
    }
    if (scene().eventOwner() == this)
        target.setEventOwner(copy);
    return copy;
}

void TKImage::deleteFromSlide() {
    // The file names are built from the scene and the object's number, so the files go before the
    // object leaves the slide.
    deleteWorkFiles();
    TKBase::deleteFromSlide();
}

// ---- Work files -----------------------------------------------------------------------------

fs::path TKImage::fileBase() const {
    // Object 12 of scene 3 gives "3i12".
    return scene().workingFolder() /
           (std::to_string(objectSceneNumber(*this)) + "i" + std::to_string(number()));
}

fs::path TKImage::workFile(const char* extension) const {
    fs::path p = fileBase();
    // Appends the text as it is; the / operator would make it a file inside a folder.
    p += extension;
    return p;
}

fs::path TKImage::existingWorkFile() const {
    std::error_code ec;
    // The order of the list decides when more than one file exists: ".sc51" comes first.
    for (const char* ext : kWorkExtensions)
        if (const fs::path p = workFile(ext); fs::is_regular_file(p, ec))
            return p;
    return {};
}

bool TKImage::animated() const {
    std::error_code ec;
    return fs::is_regular_file(workFile(".gif"), ec);
}

void TKImage::deleteWorkFiles(const char* keep) const {
    for (const char* ext : kWorkExtensions) {
        if (keep && std::string(keep) == ext)
            continue;
        std::error_code ec;
        fs::remove(workFile(ext), ec);
    }
}

void TKImage::markModified() {
    if (auto* slide = dynamic_cast<TKSlide*>(&scene()))
        slide->owner().projectModified();
}

bool TKImage::loadPictureFile(const std::string& fileName) {
    const fs::path file(fileName);
    QImage picture;
    if (m_sourceKind == kImageFromCliparts) {
        if (!loadBitmapFile(fileName, picture))
            return false;
        std::error_code ec;
        if (!fs::copy_file(file, workFile(".png"), fs::copy_options::overwrite_existing, ec))
            return false;
        deleteWorkFiles(".png");
        // Only the last folder is kept: "cliparts/animals/cat.png" gives "animals".
        m_clipartFolder = file.parent_path().filename().string();
    } else {
        int frames = 1;
        const bool gif = isGifFile(file);
        if (gif ? !readGifFirstFrame(file, picture, frames) : !loadBitmapFile(fileName, picture))
            return false;
        // A GIF with a single sub-image is kept like any other still picture, in the branch below.
        if (gif && frames > 1) {
            // The file itself keeps the animation.
            std::error_code ec;
            if (!fs::copy_file(file, workFile(".gif"), fs::copy_options::overwrite_existing, ec))
                return false;
            deleteWorkFiles(".gif");
        } else {
            // Shrunk before it is saved, so the work file and the layer hold the same picture.
            shrinkBitmapToFit(picture, kImageMaxSide, kImageMaxSide);
            if (!saveCompressedBitmap(picture, workFile(".sc51")))
                return false;
            deleteWorkFiles(".sc51");
        }
    }
    markModified();
    setPicture(picture, false);
    return true;
}

bool TKImage::loadScreenPicture(const QImage& shot) {
    if (shot.isNull())
        return false;
    QImage picture = toBitmapFormat(shot);
    // Gives the picture pixels of its own before makeOpaque writes to them, so the caller's shot
    // is not touched.
    picture.detach();
    makeOpaque(picture);
    if (!saveCompressedBitmap(picture, workFile(".sc51")))
        return false;
    deleteWorkFiles(".sc51");
    setPicture(picture, false);
    markModified();
    return true;
}

bool TKImage::reloadPicture() {
    std::error_code ec;
    QImage picture;
    bool read = false;
    if (fs::is_regular_file(workFile(".sc51"), ec)) {
        read = bool(loadCompressedBitmap(picture, workFile(".sc51")));
    } else if (fs::is_regular_file(workFile(".jpg"), ec)) {
        read = loadBitmapFile(workFile(".jpg").string(), picture);
        if (read) {
            // The picture is also kept as ".sc51", which is tested first on the next reload.
            makeOpaque(picture);
            (void)saveCompressedBitmap(picture, workFile(".sc51"));
        }
    } else if (fs::is_regular_file(workFile(".png"), ec)) {
        read = loadBitmapFile(workFile(".png").string(), picture);
    } else if (fs::is_regular_file(workFile(".gif"), ec)) {
        int frames = 0;
        read = readGifFirstFrame(workFile(".gif"), picture, frames);
    }
    if (!read || picture.isNull())
        return false;
    setPicture(picture, false);
    return true;
}

// ---- Picture --------------------------------------------------------------------------------

void TKImage::setPicture(const QImage& picture, bool keepBox) {
    QImage copy = toBitmapFormat(picture).copy();
    // Taken before the key is applied, since the key itself makes pixels transparent. Turning a
    // picture with such pixels therefore ends its keying, with the alpha left as it is.
    m_canKey = allOpaque(copy);
    if (!m_canKey)
        m_transparent = false;
    const TFloatRect old = bounds();
    setImage(std::move(copy));
    applyTransparency();
    const float w = float(image().width()), h = float(image().height());
    if (keepBox) {
        const float ow = old.width(), oh = old.height();
        // A box of 200 x 100 at (10, 20) ends at (110, 220).
        setBounds({old.left, old.top, old.left + oh, old.top + ow});
    } else {
        const float cx = (old.left + old.right) / 2.0f, cy = (old.top + old.bottom) / 2.0f;
        // A 60 x 40 picture about the centre (100, 80) gets the box (70, 60, 130, 100).
        setBounds({cx - w / 2.0f, cy - h / 2.0f, cx + w / 2.0f, cy + h / 2.0f});
    }
    render();
}

void TKImage::applyTransparency() {
    // A picture with alpha of its own stops here; with the key off, applyColourKey would make it
    // fully opaque.
    if (!m_canKey || image().isNull())
        return;
    applyColourKey(image(), m_transparent, m_tolerance);
}

void TKImage::setTransparent(bool on) {
    if (on == m_transparent)
        return;
    m_transparent = on;
    // Switching off works on the same bitmap: the key changes alpha only, so the colours are still
    // there.
    applyTransparency();
    render();
}

void TKImage::setTolerance(int32_t value) {
    value = std::clamp(value, 0, 255);
    if (value == m_tolerance)
        return;
    m_tolerance = value;
    applyTransparency();
    render();
}

void TKImage::setImageOpacity(int32_t value) {
    m_imageOpacity = std::clamp(value, 0, 255);
    setOpacity(m_imageOpacity);
}

void TKImage::flip(bool horizontal) {
    if (image().isNull())
        return;
    // One of the two arguments is true: left to right for horizontal, top to bottom otherwise. The
    // box and the can-key flag stay.
    setImage(image().mirrored(horizontal, !horizontal));
    render();
}

void TKImage::rotate90(bool clockwise) {
    if (image().isNull())
        return;
    QTransform turn;
    // Positive angles turn clockwise because y runs downwards. A quarter turn swaps the picture's
    // sides, hence the true below, which swaps those of the box.
    turn.rotate(clockwise ? 90 : -90);
    setPicture(image().transformed(turn), true);
}

} // namespace sc
