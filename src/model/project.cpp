// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"

#include "common/bitmap.h"
#include "common/common_unit.h"
#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/path_resolver.h"
#include "common/program_settings.h"
#include "common/text_utils.h"
#include "flash/swf_parser.h"
#include "model/media_name.h"
#include "model/projects_collection.h"
#include "model/scene_undo_list.h"
#include "model/slide_swf.h"
#include "platform/secret_store.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace sc {

namespace {

// Implements the everyday part of a movie project: its defaults, its names and sizes, the canvas
// background and watermark, and look-ups across the scene list. Most of it reads or writes the
// settings record, while the scene collection supplies the scenes in movie order. The collection
// calls back into the project before and after the current scene changes, and the project passes
// that on to its observers. Renaming and resizing carry export settings along only where these
// still match the old name or size, so old values must be compared before new ones are stored.
constexpr int32_t kMaxMovieSide = int32_t(kMaxBitmapSide);

bool sideAllowed(int32_t v) {
    return v >= 1 && v <= kMaxMovieSide;
}

// An empty folder stays empty: adding a slash would turn "not set" into the file system root.
std::string withSlash(const std::string& folder) {
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

std::string underscored(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

} // namespace

TKProject::TKProject(const TKContext& context, T3DLayerCanvas* canvas)
    : m_canvas(canvas), m_context(context) {
    // Defaults are in place before the callbacks are hooked up and before the undo list receives a
    // reference to this project.
    fillEnvironmentDefaults();
    m_slides.setOnBeforeChange([this] { onBeforeSlideChange(); });
    m_slides.setOnAfterChange([this] { onAfterSlideChange(); });
    m_undoSlides = std::make_unique<TKUndoSlideList>(*this);
}

TKProject::~TKProject() {
    // With the list emptied first, facts announced while the scenes are being freed reach no
    // observer.
    m_observers.clear();
    // Scenes go first: they reach back to the project while they are freed.
    m_slides.clear();
}

void TKProject::addObserver(TKProjectObserver& observer) {
    m_observers.add(observer);
}

void TKProject::removeObserver(TKProjectObserver& observer) {
    m_observers.remove(observer);
}

SecretStore& TKProject::secretStore() const {
    return m_secretStore ? *m_secretStore : defaultSecretStore();
}

void TKProject::fillEnvironmentDefaults() {
    const TProgramSettings& prefs = m_context.settings();
    TKProjectSettings& s = m_settings;
    s.author = prefs.projectAuthor();
    s.company = prefs.projectCompany();
    s.email = prefs.projectEmail();
    s.webSite = prefs.projectWebSite();
    s.playerBarCaption = prefs.playerBarCaption();
    s.playerBarCaptionUrl = prefs.playerBarLink();

    const std::string preferred = prefs.defaultExportFolder();
    std::error_code ec;
    // The error_code overload makes an unreadable path count as "not a folder" instead of
    // throwing, so construction goes on with the default movies folder.
    if (!preferred.empty() && fs::is_directory(preferred, ec))
        s.outputFolder = withSlash(preferred);
    else
        s.outputFolder = getDefaultMoviesFolder();

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1. A new
    // project's expiration date is therefore today.
    s.expiration.year = uint16_t(local.tm_year + 1900);
    s.expiration.month = uint16_t(local.tm_mon + 1);
    s.expiration.day = uint16_t(local.tm_mday);

    TSCORMManifest& m = s.lmsData.manifest;
    // The four fields start equal to the project name; rename() relies on that equality to
    // recognise fields the user has not edited.
    m.identifier = m.title = m.itemIdentifier = m.itemTitle = s.name;
}

void TKProject::setWorkFolder(const std::string& folder) {
    m_workFolder = withSlash(folder);
}

void TKProject::setFolder(const std::string& folder) {
    m_folder = withSlash(folder);
}

// ---- Modified flag and counters ---------------------------------------------

void TKProject::setModified(bool modified) {
    // Counted before the early return below, because a further edit to an already modified project
    // must still make an earlier copy count as out of date.
    if (modified)
        ++m_changeCount;
    if (m_modified == modified)
        return;
    m_modified = modified;
    notify(&TKProjectObserver::modifiedChanged, *this);
}

uint16_t TKProject::nextSceneNumber() {
    // The increment comes first, so the stored value is the last number handed out and a new
    // project's first scene gets 1.
    return ++m_settings.lastSceneNumber;
}

void TKProject::exportCacheStale(uint16_t sceneNumber) {
    // Scenes whose picture patches were made against this scene's first
    // picture make them again at the next build.
    std::vector<TKSlide*> scenes;
    for (int i = 0; i < m_slides.count(); ++i)
        scenes.push_back(m_slides.getItem(i));
    invalidateSceneExportCaches(scenes, sceneNumber);
}

int TKProject::sceneDurationSeconds() const {
    return m_context.settings().defaultSceneDuration();
}

int TKProject::objectDurationSeconds() const {
    return m_context.settings().defaultObjectDuration();
}

// ---- Small services ------------------------------------------------------------

int64_t TKProject::getTotalDuration() const {
    int64_t total = 0;
    for (int i = 0; i < m_slides.count(); ++i) {
        const TKSlide* slide = m_slides.getItem(i);
        if (!slide->included())
            continue;
        // An included scene without frames still counts as one frame: length 0 with a transition
        // of 10 adds 11. The sum is made in 64 bits.
        total += std::max(slide->frames().getLength(), 1) + int64_t(slide->transitionDuration());
    }
    return total;
}

std::string TKProject::statusText() const {
    char text[128];
    std::snprintf(text, sizeof text, "%d scene(s) - %s", m_slides.count(),
                  formatFrameTime(getTotalDuration()).c_str());
    return text;
}

int TKProject::getProjectIndex() const {
    return m_collection ? m_collection->indexOf(this) : -1;
}

// Export file names follow the project name only while they still equal its underscored form.
// Renaming "My Movie" to "Demo 2" turns a file name "My_Movie" into "Demo_2" but leaves "final"
// alone. The manifest fields are compared with the plain name instead, spaces included.
void TKProject::rename(const std::string& name) {
    TKProjectSettings& s = m_settings;
    if (name == s.name)
        return;
    const std::string oldFile = underscored(s.name);
    const std::string newFile = underscored(name);
    for (std::string* field :
         {&s.swfInfo.fileName, &s.swfInfo.html.fileName, &s.videoOptions.fileName,
          &s.projectorOptions.fileName, &s.imagesOptions.htmlFileName, &s.docOptions.fileName})
        if (*field == oldFile)
            *field = newFile;
    TSCORMManifest& m = s.lmsData.manifest;
    for (std::string* field : {&m.identifier, &m.title, &m.itemIdentifier, &m.itemTitle})
        if (*field == s.name)
            *field = name;
    // Stored last, since the comparisons above need the old name.
    s.name = name;
}

bool TKProject::setWidth(int32_t w) {
    if (!sideAllowed(w))
        return false;
    // The image export follows while its width equals the movie's, so this test has to run before
    // the movie width is overwritten. Only this one side is compared, whereas setSize() wants both
    // to match.
    if (m_settings.imagesOptions.width == m_settings.width)
        m_settings.imagesOptions.width = w;
    m_settings.width = w;
    return true;
}

bool TKProject::setHeight(int32_t h) {
    if (!sideAllowed(h))
        return false;
    if (m_settings.imagesOptions.height == m_settings.height)
        m_settings.imagesOptions.height = h;
    m_settings.height = h;
    return true;
}

bool TKProject::setSize(int32_t w, int32_t h) {
    TKProjectSettings& s = m_settings;
    // Tested before the range check, so a zero side returns true even when the other side is out
    // of range.
    if (w == 0 || h == 0 || (w == s.width && h == s.height))
        return true;
    if (!sideAllowed(w) || !sideAllowed(h))
        return false;
    const int32_t oldW = s.width;
    const int32_t oldH = s.height;
    // Moves an export size along only if both sides equal the old movie size. Going from 640 x 480
    // to 800 x 600, an export at 640 x 480 becomes 800 x 600, while one at 640 x 360 is taken as a
    // deliberate choice and stays.
    auto follow = [&](int32_t& fw, int32_t& fh) {
        if (fw == oldW && fh == oldH) {
            fw = w;
            fh = h;
        }
    };
    TExtHTMLInfo& html = s.swfInfo.html;
    follow(html.width, html.height);
    // The HTML page may have been sized to hold the movie plus player bar and menu. With 30 extra
    // pixels, a page of 640 x 510 becomes 800 x 630 when the movie goes from 640 x 480 to 800 x
    // 600.
    const int32_t extra = getPlayerBarHeight() + m_menuHeight;
    if (html.width == oldW && html.height == oldH + extra) {
        html.width = w;
        html.height = h + extra;
    }
    follow(s.mp4Options.width, s.mp4Options.height);
    follow(s.videoOptions.width, s.videoOptions.height);
    follow(s.imagesOptions.width, s.imagesOptions.height);
    s.width = w;
    s.height = h;
    return true;
}

bool TKProject::resize(int32_t w, int32_t h, int alignment) {
    if (!setSize(w, h))
        return false;
    // Also reached when setSize() had nothing to change, so calling resize() with the current size
    // still refits the recordings. changeSize() avoids that by comparing first.
    for (int i = 0; i < m_slides.count(); ++i)
        m_slides.getItem(i)->fitRecording(alignment);
    return true;
}

bool TKProject::changeSize(int32_t w, int32_t h, int alignment) {
    if (w == width() && h == height())
        return false;
    return resize(w, h, alignment);
}

std::optional<fs::path> TKProject::getBackgroundPicturePath() const {
    // "custom" stands for a fixed file in the working folder, so it skips the name look-up used
    // for wallpapers.
    if (m_settings.backgroundPicture == "custom")
        return fs::path(m_workFolder) / "wallpaper.sc51";
    return resolveStoredName(m_context.folders().wallpapersFolder, m_settings.backgroundPicture);
}

TKCanvasBackground TKProject::getCanvasBackground() const {
    TKCanvasBackground bg;
    bg.type = m_settings.backgroundType;
    bg.color1 = m_settings.backgroundColor1;
    bg.color2 = m_settings.backgroundColor2;
    bg.color3 = m_settings.backgroundColor3;
    if (bg.type == 2) {
        const auto path = getBackgroundPicturePath();
        std::error_code ec;
        if (path && fs::is_regular_file(*path, ec)) {
            QImage picture;
            const bool ok = m_settings.backgroundPicture == "custom"
                                ? loadCompressedBitmap(picture, *path).ok()
                                : loadBitmapFile(path->string(), picture);
            // After a failed load the type stays 2 and the picture stays null, so the canvas must
            // cope with that pair.
            if (ok)
                bg.picture = picture;
        }
    }
    return bg;
}

void TKProject::useDefaultBackgroundPicture() {
    m_settings.backgroundType = 2;
    m_settings.backgroundPicture = "Abstract\\Abstract 01.jpg";
    notify(&TKProjectObserver::backgroundChanged, *this);
}

TKCanvasWatermark TKProject::getCanvasWatermark() const {
    TKCanvasWatermark mark;
    QImage picture;
    const fs::path logo = fs::path(m_workFolder) / "logo.sc51";
    std::error_code ec;
    if (fs::is_regular_file(logo, ec) && loadCompressedBitmap(picture, logo) && !picture.isNull() &&
        picture.width() > 0 && picture.height() > 0) {
        const TKLogo& l = m_settings.logo;
        const int w = picture.width();
        const int h = picture.height();
        const int W = width();
        const int H = height();
        // Starting from the margins gives the top-left position, which corner 2 and unknown corner
        // values keep. For a 100 x 40 logo with margins of 10 in a 640 x 480 movie, corner 1 gives
        // x = 530 and y = 430.
        int x = l.marginX;
        int y = l.marginY;
        switch (l.corner) {
        case 0:
            x = W - w - l.marginX;
            y = l.marginY;
            break;
        case 1:
            x = W - w - l.marginX;
            y = H - h - l.marginY;
            break;
        case 2:
            break;
        case 3:
            y = H - h - l.marginY;
            break;
        default:
            break;
        }
        if (l.transparent) {
            // The loop below writes rows as 32-bit QRgb values, so the picture must have that
            // layout first.
            picture = picture.convertToFormat(QImage::Format_ARGB32);
            // The top-left pixel sets the transparent colour. Alpha is masked off here and in the
            // comparison, so only the colour decides: matching pixels get alpha 0, the others
            // become fully opaque.
            const QRgb key = picture.pixel(0, 0) & 0x00FFFFFFu;
            for (int py = 0; py < h; ++py) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(py));
                for (int px = 0; px < w; ++px)
                    row[px] = (row[px] & 0x00FFFFFFu) == key ? (row[px] & 0x00FFFFFFu)
                                                             : (row[px] | 0xFF000000u);
            }
        }
        mark.enabled = true;
        mark.picture = picture;
        mark.left = x;
        mark.top = y;
        // Turns the corner position into an offset between centres. In the 640 x 480 example, x =
        // 530 gives 530 + 50 - 320 = 260, and y = 430 gives 430 + 20 - 240 = 210.
        mark.centerX = x + w / 2 - W / 2;
        mark.centerY = y + h / 2 - H / 2;
        mark.opacity = l.opacity;
    }
    return mark;
}

// Reads the height from the style's SWF file on every call. A missing or unreadable file counts as
// no bar, so setSize() then adds only the menu height.
int TKProject::getPlayerBarHeight() const {
    const std::string& style = m_settings.playerBarStyle;
    if (style == "(none)")
        return 0;
    const auto file = resolveMediaName(m_context.folders().playerBarsFolder, style + ".swf");
    if (!file)
        return 0;
    TKP_Parser parser;
    if (!parser.loadFromFile(*file))
        return 0;
    return parser.getHeight();
}

std::vector<std::string> TKProject::getSceneNames() const {
    std::vector<std::string> names;
    names.reserve(size_t(m_slides.count()));
    for (int i = 0; i < m_slides.count(); ++i)
        names.push_back(m_slides.getItem(i)->name());
    return names;
}

int TKProject::indexOfSceneNumber(int number) const {
    for (int i = 0; i < m_slides.count(); ++i)
        if (m_slides.getItem(i)->number() == number)
            return i;
    return -1;
}

int TKProject::getSceneNumber(int index) const {
    const TKSlide* slide = m_slides.getItem(index);
    return slide ? slide->number() : 0;
}

bool TKProject::getPreviousCursorEnd(const TKSlide& slide, int32_t& x, int32_t& y) const {
    for (int i = m_slides.indexOf(&slide) - 1; i >= 0; --i) {
        const TKSlide* s = m_slides.getItem(i);
        if (!s->included() || s->cursors().groupCount() == 0)
            continue;
        const TKCursorGroup* group = s->cursors().getGroup(s->cursors().groupCount() - 1);
        // If the last group has no point, the search moves on to the previous scene rather than to
        // an earlier group of this one.
        if (const TKPoint* p = group->lastPoint()) {
            x = p->x();
            y = p->y();
            return true;
        }
    }
    return false;
}

bool TKProject::getNextSceneCursorPoint(const TKSlide& slide, int32_t& x, int32_t& y) const {
    const int from = m_slides.indexOf(&slide);
    // Without this check, index -1 would start the search at scene 0 and report a point for a
    // scene that is not in the list.
    if (from < 0)
        return false;
    for (int i = from + 1; i < m_slides.count(); ++i) {
        const TKSlide* s = m_slides.getItem(i);
        if (!s->included() || s->cursors().groupCount() == 0)
            continue;
        const TKCursorGroup* group = s->cursors().getGroup(s->cursors().groupCount() - 1);
        if (const TKPoint* p = group->firstPoint()) {
            x = p->x();
            y = p->y();
            return true;
        }
    }
    return false;
}

void TKProject::onBeforeSlideChange() {
    TKSlide* slide = getCurrentSlide();
    if (!slide)
        return;
    notify(&TKProjectObserver::currentSceneLeaving, *this, *slide);
    // The scene is marked before thumbnailStale is announced, so an observer that looks at it then
    // finds the mark set. The image cache is released last, after the observers have been told.
    slide->setThumbnailDirty(true);
    notify(&TKProjectObserver::thumbnailStale, *this, *slide);
    slide->releaseImageCache();
}

void TKProject::onAfterSlideChange() {
    notify(&TKProjectObserver::currentSceneChanged, *this);
}

} // namespace sc
