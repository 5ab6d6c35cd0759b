// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/object_base.h"
#include "objects/picture_object.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sc {

class TKKindRecordReader;

// Where a new image takes its picture from.
enum TKImageSource : uint8_t {
    kImageFromFile = 0,
    kImageFromCliparts = 1,
    kImageFromScreen = 2,
};

// Tool codes of the three image tools (file, cliparts, screen shot).
inline constexpr int kImageFileTool = 61;
inline constexpr int kImageScreenTool = 63;

// Largest picture a file gives an image; bigger ones are shrunk to fit.
inline constexpr int kImageMaxSide = 2000;

// A picture on a scene: from a file (an animated GIF too), the clipart
// gallery or a region of the screen. The picture is the layer's bitmap,
// stored in the record, and also a work file in the working folder (base +
// ".sc51", ".png" for a clipart or ".gif" for an animated GIF) from which
// "Reset to original" reloads it. Opaque pictures can be colour-keyed: the
// top-left pixel's colour becomes transparent within a tolerance.
class TKImage : public TKBase, public TKPictureObject {
public:
    explicit TKImage(TKObjectScene& scene);

    // --- TKBase ---
    bool defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                             FDTSprite& backgroundSprite) override;
    bool saveToStream(TKStream& stream, bool snapshot) override;
    bool loadFromStream(TKStream& stream, bool snapshot) override;
    TKBase* clone(TKObjectScene& scene) const override;
    void deleteFromSlide() override;

    // --- TKPictureObject ---
    // Takes the picture of a file (source file) or a clipart (source
    // cliparts). The new picture is read first; only then do the old work
    // files go. False, everything as it was, when it cannot be read.
    bool loadPictureFile(const std::string& fileName) override;

    // Takes a region of the screen: made opaque and kept as ".sc51".
    bool loadScreenPicture(const QImage& shot) override;

    uint8_t sourceKind() const { return m_sourceKind; }
    void setSourceKind(uint8_t kind) { m_sourceKind = kind; }
    int32_t imageOpacity() const { return m_imageOpacity; }
    // Kept within 0..255; also the layer's opacity.
    void setImageOpacity(int32_t value);
    bool canKey() const { return m_canKey; }
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);
    int32_t tolerance() const { return m_tolerance; }
    // Kept within 0..255.
    void setTolerance(int32_t value);
    const std::string& clipartFolder() const { return m_clipartFolder; }
    bool hasPicture() const { return !image().isNull(); }

    // Copies the picture into the layer; the can-key flag follows its
    // alpha. keepBox keeps the top-left corner and swaps the box's sides
    // (the turns); otherwise the box takes the picture's size about the old
    // box's centre.
    void setPicture(const QImage& picture, bool keepBox);
    void flip(bool horizontal);
    void rotate90(bool clockwise);
    // "Reset to original": the work file's picture again; false when there
    // is none that can be read (the picture stays).
    bool reloadPicture();
    // The picture kept as an animated GIF (no flips, turns or key).
    bool animated() const;

    // The working folder + scene number + "i" + object number.
    std::filesystem::path fileBase() const;
    std::filesystem::path workFile(const char* extension) const;
    // The work file that holds the picture (".sc51", ".png", ".gif"); empty
    // when none exists.
    std::filesystem::path existingWorkFile() const;

    // The colour key on the current bitmap (nothing without can-key).
    void applyTransparency();

private:
    void deleteWorkFiles(const char* keep = nullptr) const;
    void markModified();
    bool defineAnimatedGif(TKMovie& movie);
    void readOwnRecord(TKKindRecordReader& r, bool snapshot, bool& ok);

    uint8_t m_sourceKind = kImageFromFile;
    int32_t m_imageOpacity = 255;
    bool m_canKey = true;
    bool m_transparent = false;
    std::string m_clipartFolder;
    int32_t m_tolerance = 100;
};

// The colour key of an image on a picture: with on, every pixel closer to
// the top-left pixel's colour than tolerance (squared RGB distance) gets
// alpha distance x 255 / tolerance², rounded, and 0 when that is below 32;
// pixels further away keep their alpha. With on false every pixel becomes
// opaque.
void applyColourKey(QImage& picture, bool on, int32_t tolerance);

} // namespace sc
