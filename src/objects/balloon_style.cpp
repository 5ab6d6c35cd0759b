// SPDX-License-Identifier: GPL-3.0-or-later
// The skin a balloon wears: the pictures of its style for the nearest tail angle, or the Custom
// skin drawn.
#include "objects/balloon.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "common/image_utils.h"
#include "common/text_utils.h"
#include "model/click_action.h"
#include "model/media_name.h"
#include "objects/balloon_skin.h"

#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// 0x00BBGGRR as 0xRRGGBB.
int64_t swappedRgb(TColor colour) {
    // For example 0x000080FF has red FF, green 80 and blue 00, and becomes 0xFF8000.
    const TColor c = colorToRGB(colour);
    return int64_t(redOf(c)) << 16 | int64_t(greenOf(c)) << 8 | blueOf(c);
}

// Distance between two angles on the circle, 0..180.
int angleDistance(int32_t a, int32_t b) {
    // Adding 360 before the second remainder makes negative differences positive, and 64 bits keep
    // the subtraction from overflowing. Angles 350 and 10 give d = 340 and a distance of 20.
    const int64_t d = ((int64_t(a) - b) % 360 + 360) % 360;
    return int(std::min<int64_t>(d, 360 - d));
}

// Returns -1 for an empty list. On a tie the later candidate wins because of the <=: with the
// custom angles, 34 is 11 away from both 23 and 45 and yields 45.
int32_t nearestOf(const std::vector<int32_t>& candidates, int32_t t) {
    int32_t best = -1;
    int bestDistance = 360;
    for (int32_t c : candidates) {
        const int d = angleDistance(c, t);
        if (d <= bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

// ---- Custom skin cache --------------------------------------------------------------------

void TKBalloonCacheList::add(int16_t key, const QImage& picture) {
    // The pixels are copied both here and in find, so drawing on a skin cannot alter the cached
    // one. Duplicate keys are not checked; the caller adds after a failed find.
    m_entries.push_back({key, picture.copy()});
}

// On a miss the picture is left as it was.
bool TKBalloonCacheList::find(int16_t key, QImage& picture) const {
    for (const Entry& e : m_entries)
        if (e.key == key) {
            picture = e.pixels.copy();
            return true;
        }
    return false;
}

// ---- Skin -------------------------------------------------------------------------------------

fs::path TKBalloon::styleFolder() const {
    const std::string& root = ucommon().balloonsFolder;
    if (root.empty())
        return {};
    fs::path folder(root);
    // Walks down from the root through style, shape and colour, resolving each name within the
    // folder found so far. One name that cannot be resolved gives an empty path, which callers
    // take as no folder.
    for (const std::string& part : {m_style, m_shape, colorToText(m_color)}) {
        const auto next = resolveMediaName(folder, part);
        if (!next)
            return {};
        folder = *next;
    }
    return folder;
}

void TKBalloon::loadSkin() {
    if (isCustomStyle())
        renderCustomSkin();
    else
        loadStyleAngles();
}

void TKBalloon::renderCustomSkin() {
    // The snapped angle is the cache key, so all tail angles that snap to it share a picture.
    // Shape, colours and border are not part of the key; the cache has to be cleared when they
    // change. The angles go up to 337 and fit the 16-bit key.
    const int32_t key = findNearestCustomAngle();
    if (!m_skinCache.find(int16_t(key), m_skin)) {
        // The order of these eight numbers is fixed by renderCustomBalloonSkin, which reads them
        // by index.
        const std::array<int64_t, 8> request = {
            key,
            equalsIgnoringAsciiCase(m_shape, "rectangle") ? 0 : 1,
            swappedRgb(m_bodyColor),
            m_borderWidth,
            swappedRgb(m_borderColor),
            m_rounded ? 1 : 0,
            m_bevel ? 1 : 0,
            m_shadow ? 1 : 0,
        };
        m_skin = renderCustomBalloonSkin(request);
        m_skinCache.add(int16_t(key), m_skin);
    }
    m_textMargins = {kCustomSkinTextMargin, kCustomSkinTextMargin, kCustomSkinTextMargin,
                     kCustomSkinTextMargin};
    setMinSize(m_skin.width(), m_skin.height());
    // The Custom skin has no overlay, so one left from an earlier style is dropped before
    // rendering.
    m_topPicture = QImage();
    render();
}

void TKBalloon::loadStyleAngles() {
    m_styleAngles.clear();
    const fs::path folder = styleFolder();
    if (!folder.empty()) {
        const std::string style = lowerAscii(m_style);
        for (std::string name :
             listFolderNames(folder.string(), FolderListMode::Files, false, ".png")) {
            // Overlay pictures share the folder with the skins and must not count as angles of
            // their own.
            if (name.find("-top") != std::string::npos)
                continue;
            // The style name is removed first so that the angle is what remains: style "Oval"
            // turns "Oval45" into "45". The position found in the lowered copy fits the original,
            // since lowering ASCII keeps the length.
            if (const auto at = lowerAscii(name).find(style);
                !style.empty() && at != std::string::npos)
                name.erase(at, style.size());
            // Parsing twice with different fallbacks tells a real 0 from a failure: a name that is
            // no number gives 0 and then 1, and is skipped.
            const int32_t a = parseStoredInt(name, 0);
            if (a != parseStoredInt(name, 1))
                continue;
            m_styleAngles.push_back(a);
        }
    }
    loadStyleSkin();
}

void TKBalloon::loadStyleSkin() {
    // Relies on m_styleAngles having been filled by loadStyleAngles; an empty list gives -1.
    const int32_t a = findNearestStyleAngle();
    const fs::path folder = styleFolder();
    const std::string base = m_style + std::to_string(a);
    std::optional<fs::path> skinFile, topFile;
    if (!folder.empty()) {
        skinFile = resolveMediaName(folder, base + ".png");
        topFile = resolveMediaName(folder, base + "-top.png");
    }
    if (skinFile)
        loadSkinPicture(*skinFile);
    // Called without a file too, so that an overlay of the previous angle is removed. The skin, in
    // contrast, stays as it was when no file is found.
    loadTopPicture(topFile ? *topFile : fs::path(), a);
    render();
}

void TKBalloon::loadSkinPicture(const fs::path& file) {
    // Members change only after the picture has loaded and proved not empty; until then the old
    // skin, margins and minimum size remain together. The error code keeps the file test from
    // throwing.
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec))
        return;
    QImage picture;
    if (!loadBitmapFile(file.string(), picture) || isEmptyBitmap(picture))
        return;
    m_textMargins = findSkinMargins(picture);
    m_skin = picture;
    setMinSize(m_skin.width(), m_skin.height());
}

void TKBalloon::loadTopPicture(const fs::path& file, int32_t angle) {
    m_topSide = -1;
    std::error_code ec;
    QImage picture;
    if (!file.empty() && fs::is_regular_file(file, ec) && loadBitmapFile(file.string(), picture) &&
        !isEmptyBitmap(picture)) {
        m_topPicture = picture;
        // The overlay's corner lies opposite the tail: 45 points down and left, so side 1 is the
        // top right. An angle between the bands, such as 90, keeps side -1; drawBody then skips
        // its corner pass and draws the overlay at the top left.
        if (angle >= 23 && angle <= 67)
            m_topSide = 1;
        else if (angle >= 113 && angle <= 157)
            m_topSide = 2;
        else if (angle >= 203 && angle <= 247)
            m_topSide = 3;
        else if (angle >= 293 && angle <= 337)
            m_topSide = 0;
    } else {
        m_topPicture = QImage();
    }
}

int32_t TKBalloon::findNearestStyleAngle() const {
    return nearestOf(m_styleAngles, m_tailAngle);
}

int32_t TKBalloon::findNearestCustomAngle() const {
    // The list is built on the first call and shared by all balloons.
    static const std::vector<int32_t> angles(kBalloonTailAngles.begin(), kBalloonTailAngles.end());
    return nearestOf(angles, m_tailAngle);
}

} // namespace sc
