// SPDX-License-Identifier: GPL-3.0-or-later
// The movie-level sprites around the scenes of a published movie.
#include "publishing/movie_sprites.h"

#include "common/bitmap.h"
#include "common/colour_utils.h"
#include "common/common_unit.h"
#include "common/compressed_bitmap.h"
#include "common/file_utils.h"
#include "common/image_utils.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "flash/mp3_frames.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_sound.h"
#include "flash/swf_sprite.h"
#include "model/media_name.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Ends a field of a label. Labels built with it close the last field with it too, so a field's
// place counts from the front and an empty value still takes up its place.
constexpr const char* kField = "$p$";
// Closes a whole label block. Not each label has it: the preloader's ends with a comma and the
// player bar's with kField.
constexpr const char* kBlockEnd = "$sc$";

// Follows the current floating-point rounding mode, which by default takes halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v) {
    return int(std::nearbyint(v));
}

std::string num(int64_t v) {
    return std::to_string(v);
}

// The error_code overload makes a failed lookup count as "no file" instead of throwing. A folder
// of that name gives false as well.
bool fileExists(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// SWF matrices count in twips, 20 to a pixel, while the layout values here are pixels.
FMatrix translation(int x, int y) {
    return FMatrix::translation(Twips::fromPixels(x), Twips::fromPixels(y));
}

// A placement of a new character at a depth; no matrix when `matrix` is
// empty.
void place(FObjCollection& movie, uint16_t id, uint16_t depth, std::optional<FMatrix> matrix,
           const std::string& name = {}) {
    // The last argument is the clip depth; 0 makes this an ordinary placement. addMovieMask builds
    // its own tag because it needs a real one.
    movie.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, id,
                                                      std::move(matrix), std::nullopt, 0, name, 0));
}

// Same placement inside a sprite's own timeline. Depths there are local to the sprite, so sprites
// can each use depth 1 without clashing with each other or with the movie_depth values.
void placeIn(FDTSprite& sprite, uint16_t id, uint16_t depth, std::optional<FMatrix> matrix,
             const std::string& name = {}) {
    sprite.addObject(std::make_unique<FCTPlaceObject2>(
        false, false, true, false, depth, id, std::move(matrix), std::nullopt, 0, name, 0));
}

// Links a character to the ActionScript class that drives it. Callers add the character to the
// movie first, then bind its ID.
void bindClass(FObjCollection& movie, uint16_t id, const std::string& className) {
    movie.addObject(std::make_unique<FCTSymbolClass>(id, className));
}

std::string flag(bool on) {
    return on ? "y" : "n";
}

// Adds a loaded template sprite with its label; its ID.
uint16_t addTemplate(TKMovie& movie, std::unique_ptr<TKP_TagDefineSprite> sprite,
                     std::string label) {
    // An empty label leaves the template's own frame label untouched.
    if (!label.empty())
        sprite->setFrameLabel(std::move(label));
    // Read the ID before the move: afterwards `sprite` is null. It is the ID given by the
    // remapping in loadTemplateSprite, not the one in the template file.
    const uint16_t id = sprite->newId();
    movie.addObject(std::move(sprite));
    return id;
}

} // namespace

// Height of the whole stage for a movie with scenes: a project 600 high with a bar of 30 and a
// menu of 20 gives 650. The MP4 shell's replay label uses the video height instead.
int TKMovieSpriteContext::totalHeight() const {
    return project.height() + playerBarHeight + menuHeight;
}

// ---- labels -----------------------------------------------------------------

std::string backgroundLabel(const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    // Other types, such as the picture type 2 that addBackgroundImage draws itself, get an empty
    // label, which makes the caller leave the label tag out.
    if (s.backgroundType != 0 && s.backgroundType != 1)
        return {};
    std::string label =
        num(project.width()) + "," + num(project.height()) + "," + num(s.backgroundType) + ",";
    // Type 0 writes one colour, type 1 two. A type 0 project of 800 by 600 gives "800,600,0,0x",
    // the colour's hex digits, then ",$sc$".
    if (s.backgroundType == 0)
        label += "0x" + colorToHex(colorToRGB(s.backgroundColor1)) + ",";
    else
        label += "0x" + colorToHex(colorToRGB(s.backgroundColor2)) + ",0x" +
                 colorToHex(colorToRGB(s.backgroundColor3)) + ",";
    return label + kBlockEnd;
}

// Turns a fade setting into a length in frames. Code 0 and codes above 3 mean no fade.
int fadeFrames(uint8_t code) {
    switch (code) {
    case 1:
        return 30;
    case 2:
        return 45;
    case 3:
        return 60;
    default:
        return 0;
    }
}

// With looping on, fade codes 1 and 3 and a soundLowerVolume of 1 the label is "p|1,30,60,1$sc$".
std::string backgroundSoundLabel(const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    return "p|" + num(s.soundLoop ? 1 : 0) + "," + num(fadeFrames(s.soundFadeIn)) + "," +
           num(fadeFrames(s.soundFadeOut)) + "," + num(s.soundLowerVolume) + kBlockEnd;
}

// Writes seven fields for a movie with scenes and five for the MP4 shell, which has no width and
// no sound flag. Fields are told apart by position, so a change in number or order must match the
// class that addPlayerBar binds for that mode.
std::string playerBarLabel(const TKMovieSpriteContext& c) {
    const TKProjectSettings& s = c.project.settings();
    // The bar's top edge. With a menu of 20 and a project 600 high, a bar at the bottom starts at
    // 620 and one aligned to the top at 20.
    int top = c.menuHeight;
    if (!s.playerBarAlignTop)
        top += c.mp4Shell() ? c.videoHeight : c.project.height();
    std::string label = num(top) + kField;
    if (!c.mp4Shell())
        label += num(c.project.width()) + kField;
    label += flag(s.playerBarAbout) + kField;
    if (!c.mp4Shell())
        label += flag(c.hasSound) + kField;
    label += flag(s.playerBarFullScreen) + kField;
    label += encodeLabelText(s.playerBarCaption) + kField;
    label += encodeLabelText(s.playerBarCaptionUrl) + kField;
    return label;
}

// Six fields: four encoded texts, then the width and the full height with bar and menu. The web
// address gets its prefix before encoding, so that the prefix is encoded with it.
std::string infoLabel(const TKMovieSpriteContext& c) {
    const TKProjectSettings& s = c.project.settings();
    return encodeLabelText(s.author) + kField + encodeLabelText(s.company) + kField +
           encodeLabelText(s.email) + kField + encodeLabelText(ensureHttpPrefix(s.webSite)) +
           kField + num(c.project.width()) + kField + num(c.totalHeight()) + kField;
}

// An 800 by 600 project with preloaderPercent 40 and a custom picture gives "800,600,40,y,".
std::string preloaderLabel(const TKProject& project, bool customPicture) {
    return num(project.width()) + "," + num(project.height()) + "," +
           num(project.settings().preloaderPercent) + "," + flag(customPicture) + ",";
}

// The size covers bar and menu. A 640 by 360 video with a bar of 30 and no menu gives
// "640,390,$sc$".
std::string replayLabel(const TKMovieSpriteContext& c) {
    const int w = c.mp4Shell() ? c.videoWidth : c.project.width();
    const int h =
        (c.mp4Shell() ? c.videoHeight : c.project.height()) + c.playerBarHeight + c.menuHeight;
    return num(w) + "," + num(h) + "," + kBlockEnd;
}

// Without an address the label is just "y$p$"; with one, the encoded address and the block end
// follow.
std::string watermarkLabel(const TKProject& project) {
    std::string label = std::string("y") + kField;
    std::string url = project.settings().logo.url;
    // Trims both ends, so that an address of blanks alone becomes empty and is left out rather
    // than given a prefix.
    const auto first = url.find_first_not_of(" \t\r\n");
    url = first == std::string::npos ? std::string() : url.substr(first);
    // On an empty string find_last_not_of returns npos, and npos + 1 wraps to 0, so the erase does
    // nothing.
    url.erase(url.find_last_not_of(" \t\r\n") + 1);
    if (!url.empty())
        label += encodeLabelText(ensureHttpPrefix(url)) + kBlockEnd;
    return label;
}

// Returns the picture's top left corner in project pixels through x and y. For an 800 by 600
// project, a 100 by 40 picture and margins of 10, corner 1 gives 690, 550. A picture larger than
// the project gives negative values on the right or bottom side.
void watermarkPosition(const TKProject& project, int w, int h, int& x, int& y) {
    const TKLogo& l = project.settings().logo;
    const int W = project.width();
    const int H = project.height();
    switch (l.corner) {
    case 0:
        x = W - w - l.marginX;
        y = l.marginY;
        break;
    case 2:
        x = l.marginX;
        y = l.marginY;
        break;
    case 3:
        x = l.marginX;
        y = H - h - l.marginY;
        break;
    // Unknown corner codes fall back to the bottom right.
    case 1:
    default:
        x = W - w - l.marginX;
        y = H - h - l.marginY;
        break;
    }
}

// Scales each pixel's own alpha instead of replacing it, so soft edges stay soft: alpha 200 at
// opacity 128 becomes 100 (100.39 rounded). The picture is changed in place, and full opacity
// skips the work.
void applyWatermarkOpacity(QImage& picture, uint8_t opacity) {
    if (opacity == 255 || picture.isNull())
        return;
    // The loop below reads rows as 32-bit QRgb values, so the picture has to be converted before
    // scanLine is used.
    picture = toBitmapFormat(picture);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int a = std::min(255, roundHalfEven(qAlpha(row[x]) * double(opacity) / 255.0));
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), a);
        }
    }
}

// ---- template movies and sounds ----------------------------------------------

std::unique_ptr<TKP_TagDefineSprite> loadTemplateSprite(const TKMovieSpriteContext& c,
                                                        const std::string& folder,
                                                        const std::string& fileName) {
    // A null result means that this part is left out of the movie. The warning has been given here
    // by then, so callers just return.
    const auto file = resolveMediaName(folder, fileName);
    const fs::path shown = fs::path(folder) / fileName;
    if (!file || !fileExists(*file)) {
        if (c.warn)
            c.warn("File does not exist.\n" + shown.string());
        return nullptr;
    }
    auto sprite = std::make_unique<TKP_TagDefineSprite>();
    if (Status loaded = sprite->loadFromFile(*file); !loaded) {
        if (c.warn)
            c.warn("File cannot be read: " + shown.string() + " (" + loaded.message() + ")");
        return nullptr;
    }
    // Character IDs must be unique within one SWF, so the template's own IDs are exchanged for
    // ones of this movie before anything refers to the sprite. Each template starts with a fresh
    // list, which keeps the mappings of two templates apart.
    ConversionList list;
    sprite->remapCharacterIds(list, c.movie);
    return sprite;
}

// Walks the file once to get what the sound tag must state up front, then loads the data. The
// sound is handed back without being added: the caller reads its ID and moves it into the movie.
Result<std::unique_ptr<FDTDefineSoundMP3>> defineMp3Sound(TKMovie& movie, const fs::path& file) {
    auto walker = Mp3FrameWalker::open(file);
    if (!walker)
        return walker.error();
    int rate = 0;
    bool stereo = false;
    uint64_t samples = 0;
    while (auto frame = walker->next()) {
        // Rate and channels come from the first frame; a rate of 0 marks that none has been seen.
        // 1,000 frames of 1,152 samples add up to 1,152,000, about 26 seconds at 44,100 Hz.
        if (rate == 0) {
            rate = frame->header.sampleRate;
            stereo = frame->header.stereo();
        }
        samples += uint64_t(frame->header.samplesPerFrame);
    }
    if (rate == 0)
        return Error{ErrorKind::Malformed, file.string() + " holds no MP3 audio."};
    // The tag holds a 32-bit sample count, so the 64-bit sum is capped instead of wrapping. At
    // 44,100 Hz the cap lies at about 27 hours.
    auto sound = std::make_unique<FDTDefineSoundMP3>(
        movie, swfSoundRateCode(rate), stereo, uint32_t(std::min<uint64_t>(samples, UINT32_MAX)),
        file);
    if (Status loaded = sound->load(); !loaded)
        return loaded.error();
    return std::move(sound);
}

// ---- the parts ------------------------------------------------------------------

void addMovieMask(TKMovieSpriteContext& c) {
    // A solid rectangle: the player ignores a mask whose fill names no
    // bitmap, and then hides everything below the mask's depth.
    const uint16_t id = c.movie.addRectangleShape({0, 0, c.project.width(), c.totalHeight()}, 0,
                                                  0xFF000000u, 255, 0);
    // ID 0 means that no shape was made. Leaving the mask out keeps the movie visible.
    if (id == 0)
        return;
    // The leading true and the clip depth at the end turn the shape into a clipping layer: objects
    // above kMask, up to kMaskClipDepth, show only inside the rectangle.
    c.movie.addObject(std::make_unique<FCTPlaceObject2>(
        true, false, true, false, movie_depth::kMask, id, FMatrix::identity(), std::nullopt, 0,
        std::string(), movie_depth::kMaskClipDepth));
}

// Builds two nested sprites for every background type: the inner one holds the picture or stays
// empty, the outer one carries label and class. So "mcback" exists inside "showimg" even when
// there is no picture to show.
void addBackgroundImage(TKMovieSpriteContext& c) {
    const TKProjectSettings& s = c.project.settings();
    auto inner = std::make_unique<FDTSprite>(c.movie);
    if (s.backgroundType == 2) {
        const auto path = c.project.getBackgroundPicturePath();
        QImage picture;
        bool loaded = false;
        // The "custom" picture is stored in the compressed bitmap format; any other is read as an
        // ordinary image file.
        if (path && fileExists(*path))
            loaded = s.backgroundPicture == "custom" ? loadCompressedBitmap(picture, *path).ok()
                                                     : loadBitmapFile(path->string(), picture);
        if (loaded && !isEmptyBitmap(picture)) {
            picture = toBitmapFormat(picture);
            // Makes each pixel opaque while keeping its colour: 0x80336699 becomes 0xFF336699.
            // This comes before the resampling, so that no transparency enters the scaled picture.
            for (int y = 0; y < picture.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    row[x] |= 0xFF000000u;
            }
            const QImage fitted = resampleBitmap(picture, c.project.width(), c.project.height());
            const uint16_t shape = c.movie.addBitmap32(fitted, 0, 0, false);
            if (shape)
                placeIn(*inner, shape, 1, FMatrix::identity());
        } else if (path && c.warn) {
            c.warn("The background picture cannot be read: " + path->string());
        }
    }
    inner->addObject(std::make_unique<FCTShowFrame>());
    // The inner sprite goes into the movie first, since a SWF must define a character before
    // another one places it.
    const uint16_t innerId = inner->characterId();
    c.movie.addObject(std::move(inner));

    auto outer = std::make_unique<FDTSprite>(c.movie);
    placeIn(*outer, innerId, 1, FMatrix::identity(), "mcback");
    const std::string label = backgroundLabel(c.project);
    if (!label.empty())
        outer->addObject(std::make_unique<FCTFrameLabel>(label));
    outer->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t outerId = outer->characterId();
    c.movie.addObject(std::move(outer));
    // Moved down by sceneOffset; the mask, by contrast, starts at the top of the stage.
    place(c.movie, outerId, movie_depth::kBackground, translation(0, c.sceneOffset), "showimg");
    bindClass(c.movie, outerId, "scshowimg");
}

// Adds two characters: the sound data and a sprite whose label carries the play settings. A
// missing file adds neither and is no problem worth a warning; an unreadable one warns and still
// adds the sprite.
void addBackgroundSound(TKMovieSpriteContext& c) {
    const fs::path file = fs::path(c.project.workFolder()) / "sound.mp3";
    if (!fileExists(file))
        return;
    if (auto sound = defineMp3Sound(c.movie, file)) {
        const uint16_t id = (*sound)->characterId();
        c.movie.addObject(std::move(*sound));
        // The sound is not placed on the timeline; its class name is how the template code can
        // reach it.
        bindClass(c.movie, id, "scbackgroundsoundmedia");
    } else if (c.warn) {
        c.warn("The background sound cannot be read: " + sound.message());
    }
    auto sprite = std::make_unique<FDTSprite>(c.movie);
    // A frame label belongs to the frame that the next ShowFrame ends, so it has to be added
    // before that tag.
    sprite->addObject(std::make_unique<FCTFrameLabel>(backgroundSoundLabel(c.project)));
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = sprite->characterId();
    c.movie.addObject(std::move(sprite));
    place(c.movie, id, movie_depth::kBackgroundSound, FMatrix::identity(), "backsound");
    bindClass(c.movie, id, "scbackgroundsound");
}

void addInfoSprite(TKMovieSpriteContext& c) {
    auto sprite =
        loadTemplateSprite(c, c.project.context().folders().playerBarsInfoFolder, "info.swf");
    if (!sprite)
        return;
    const uint16_t id = addTemplate(c.movie, std::move(sprite), infoLabel(c));
    place(c.movie, id, movie_depth::kInfo, std::nullopt, "info");
    bindClass(c.movie, id, c.mp4Shell() ? "scmp4info" : "scinfo");
}

void addPlayerBar(TKMovieSpriteContext& c, bool scenesWritten) {
    const TKProjectSettings& s = c.project.settings();
    // A movie without scenes gets no bar, except for the MP4 shell, which has none by design.
    if (s.playerBarStyle == "(none)" || (!scenesWritten && !c.mp4Shell()))
        return;
    auto sprite = loadTemplateSprite(c, c.project.context().folders().playerBarsFolder,
                                     s.playerBarStyle + ".swf");
    if (!sprite)
        return;
    // Done after the bar's template has loaded, so a missing bar does not leave an info panel
    // behind.
    if (s.playerBarAbout)
        addInfoSprite(c);
    const uint16_t id = addTemplate(c.movie, std::move(sprite), playerBarLabel(c));
    place(c.movie, id, movie_depth::kPlayerBar, std::nullopt, "playerbar");
    bindClass(c.movie, id, c.mp4Shell() ? "scmp4playerbar" : "scplayerbar");
}

void addReplayButton(TKMovieSpriteContext& c) {
    if (!c.project.settings().showReplayButton)
        return;
    auto sprite = loadTemplateSprite(c, c.project.context().folders().addonsFolder, "replay.swf");
    if (!sprite)
        return;
    const uint16_t id = addTemplate(c.movie, std::move(sprite), replayLabel(c));
    place(c.movie, id, movie_depth::kReplayButton, translation(0, 0));
    bindClass(c.movie, id, c.mp4Shell() ? "scmp4replaybtn" : "screplaybtn");
}

// Returns true when it has ended one main-timeline frame, which moves later content back by a
// frame. When the template cannot be loaded it returns false and adds nothing.
bool addPreloader(TKMovieSpriteContext& c) {
    auto sprite =
        loadTemplateSprite(c, c.project.context().folders().playerBarsFolder, "preloader.swf");
    if (!sprite)
        return false;
    bool custom = false;
    const fs::path pictureFile = fs::path(c.project.workFolder()) / "preloader.sc51";
    if (fileExists(pictureFile)) {
        QImage picture;
        if (loadCompressedBitmap(picture, pictureFile)) {
            if (const uint16_t shape = c.movie.addBitmap32(picture, 0, 0, false)) {
                sprite->setPlaceObject(std::make_unique<FCTPlaceObject2>(
                    false, false, true, false, 100, shape, FMatrix::identity(), std::nullopt, 0,
                    std::string(), 0));
                // Set once the picture is really in the sprite, so the label says "n" when the
                // file is absent, unreadable or yields no shape.
                custom = true;
            }
        } else if (c.warn) {
            c.warn("The preloader picture cannot be read: " + pictureFile.string());
        }
    }
    const uint16_t id = addTemplate(c.movie, std::move(sprite), preloaderLabel(c.project, custom));
    place(c.movie, id, movie_depth::kPreloader, FMatrix::identity());
    bindClass(c.movie, id, "scpreloader");
    // The frame ends with the preloader in place, and the removal belongs to the next one, so it
    // shows for a single frame. Swapping the two tags would remove it before it was ever drawn.
    c.movie.addObject(std::make_unique<FCTShowFrame>());
    c.movie.addObject(std::make_unique<FCTRemoveObject2>(movie_depth::kPreloader));
    return true;
}

// A missing file means that no watermark is wanted and passes silently; a file that cannot be read
// gives a warning.
void addWatermarkLogo(TKMovieSpriteContext& c) {
    const fs::path file = fs::path(c.project.workFolder()) / "logo.sc51";
    if (!fileExists(file))
        return;
    QImage picture;
    if (!loadCompressedBitmap(picture, file)) {
        if (c.warn)
            c.warn("The watermark picture cannot be read: " + file.string());
        return;
    }
    if (isEmptyBitmap(picture))
        return;
    const TKLogo& logo = c.project.settings().logo;
    int x = 0, y = 0;
    watermarkPosition(c.project, picture.width(), picture.height(), x, y);
    applyWatermarkOpacity(picture, logo.opacity);
    const uint16_t shape = c.movie.addBitmap32(picture, 0, 0, logo.transparent);
    if (shape == 0)
        return;
    auto sprite = std::make_unique<FDTSprite>(c.movie);
    // The corner offset is applied inside the sprite, so the sprite itself is placed at the
    // origin.
    placeIn(*sprite, shape, 1, translation(x, y));
    sprite->addObject(std::make_unique<FCTFrameLabel>(watermarkLabel(c.project)));
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = sprite->characterId();
    c.movie.addObject(std::move(sprite));
    place(c.movie, id, movie_depth::kWatermark, FMatrix::identity());
    bindClass(c.movie, id, "sclogo");
}

void defineClickSound(TKMovieSpriteContext& c) {
    const auto file = resolveMediaName(c.project.context().folders().cursorsFolder, "click.mp3");
    // A missing file is turned into an error of the same Result type, so that it and an unreadable
    // MP3 share the one warning below.
    Result<std::unique_ptr<FDTDefineSoundMP3>> sound =
        file && fileExists(*file)
            ? defineMp3Sound(c.movie, *file)
            : Error{ErrorKind::Missing,
                    "File does not exist.\n" +
                        (fs::path(c.project.context().folders().cursorsFolder) / "click.mp3")
                            .string()};
    if (!sound) {
        if (c.warn)
            c.warn(sound.message());
        return;
    }
    const uint16_t id = (*sound)->characterId();
    c.movie.addObject(std::move(*sound));
    bindClass(c.movie, id, "scclicksound");
}

// Unlike the click sound, this binds no class and gives no warning: the caller gets the ID to
// refer to, or 0 when there is no usable sound.
uint16_t defineKeystrokeSound(TKMovie& movie, const UCommon& folders) {
    const auto file = resolveMediaName(folders.keystrokeFolder, "keystroke.mp3");
    if (!file || !fileExists(*file))
        return 0;
    auto sound = defineMp3Sound(movie, *file);
    if (!sound)
        return 0;
    const uint16_t id = (*sound)->characterId();
    movie.addObject(std::move(*sound));
    return id;
}

namespace {

// Pixels the MP4 shell's parts are moved down by a bar on top.
int barOnTop(const TKMovieSpriteContext& c) {
    const TKProjectSettings& s = c.project.settings();
    return s.playerBarStyle != "(none)" && s.playerBarAlignTop ? c.playerBarHeight : 0;
}

void addCentredTemplate(TKMovieSpriteContext& c, const std::string& fileName, uint16_t depth,
                        const std::string& name, const std::string& className) {
    auto sprite = loadTemplateSprite(c, c.project.context().folders().addonsFolder, fileName);
    if (!sprite)
        return;
    // Read while the sprite is still owned here, as addTemplate takes it away. Without a parser
    // the size counts as 0, which puts the template's origin at the video's centre.
    const int w = sprite->parser() ? sprite->parser()->getWidth() : 0;
    const int h = sprite->parser() ? sprite->parser()->getHeight() : 0;
    const int x = roundHalfEven((c.videoWidth - w) / 2.0);
    const int y = barOnTop(c) + roundHalfEven((c.videoHeight - h) / 2.0);
    const uint16_t id = addTemplate(c.movie, std::move(sprite), {});
    place(c.movie, id, depth, translation(x, y), name);
    bindClass(c.movie, id, className);
}

} // namespace

void addMp4Loader(TKMovieSpriteContext& c) {
    addCentredTemplate(c, "loader.swf", movie_depth::kVideoLoader, "mcloader", "scmp4loader");
}

// An empty sprite of one frame: it draws nothing itself and gives the class a named instance at
// the video's position.
void addMp4VideoHolder(TKMovieSpriteContext& c) {
    auto sprite = std::make_unique<FDTSprite>(c.movie);
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = sprite->characterId();
    c.movie.addObject(std::move(sprite));
    place(c.movie, id, movie_depth::kVideoHolder, translation(0, c.menuHeight + barOnTop(c)),
          "tmpvideo");
    bindClass(c.movie, id, "scmp4video");
}

// The rectangle has alpha 0: it is invisible, yet the player still counts its area for mouse
// events. If no shape could be made, the sprite is added empty and has no area to click.
void addMp4ClickArea(TKMovieSpriteContext& c) {
    const uint16_t shape =
        c.movie.addRectangleShape({0, 0, c.videoWidth, c.videoHeight}, 0, 0xFF000000u, 0, 0);
    auto sprite = std::make_unique<FDTSprite>(c.movie);
    if (shape)
        placeIn(*sprite, shape, 1, FMatrix::identity());
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = sprite->characterId();
    c.movie.addObject(std::move(sprite));
    place(c.movie, id, movie_depth::kVideoClickArea, translation(0, barOnTop(c)));
    bindClass(c.movie, id, "scmp4click");
}

void addMp4PlayButton(TKMovieSpriteContext& c) {
    addCentredTemplate(c, "playmp4.swf", movie_depth::kVideoPlayButton, "tmpbtn", "scmp4videobtn");
}

} // namespace sc
