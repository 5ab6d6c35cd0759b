// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishing/movie_build.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace sc {

class FDTDefineSoundMP3;
class TKMovie;
class TKP_TagDefineSprite;
class TKProject;
struct UCommon;

// Depths of the main timeline that the movie runtime finds its sprites at.
namespace movie_depth {
inline constexpr uint16_t kMovieData = 1;
inline constexpr uint16_t kMask = 2;
inline constexpr uint16_t kBackground = 3;
inline constexpr uint16_t kFirstScene = 50;
inline constexpr uint16_t kSecurity = 5001;
inline constexpr uint16_t kPlayButtonImage = 5002;
inline constexpr uint16_t kPlayButton = 5003;
inline constexpr uint16_t kLogin = 5004;
inline constexpr uint16_t kPreloader = 5006;
inline constexpr uint16_t kVideoHolder = 5007;
inline constexpr uint16_t kVideoClickArea = 5008;
inline constexpr uint16_t kVideoPlayButton = 5009;
inline constexpr uint16_t kPlayerBar = 5010;
inline constexpr uint16_t kMenu = 5011;
inline constexpr uint16_t kBackgroundSound = 5012;
inline constexpr uint16_t kVideoLoader = 5013;
inline constexpr uint16_t kWatermark = 5099;
inline constexpr uint16_t kReplayButton = 5100;
inline constexpr uint16_t kInfo = 5300;
// The mask clips every depth up to this one.
inline constexpr uint16_t kMaskClipDepth = 10000;
} // namespace movie_depth

// What the movie-level sprites read of the build in progress.
struct TKMovieSpriteContext {
    TKProject& project;
    TKMovie& movie;
    TKBuildMode mode = TKBuildMode::Movie;
    bool recordingPreview = false;
    // Some scene written (or the background sound) plays sound.
    bool hasSound = false;
    int playerBarHeight = 0;
    int menuHeight = 0;
    // Vertical offset of the scenes (menu bar, and a bar aligned to the top).
    int sceneOffset = 0;
    // The video size of the MP4 shell.
    int videoWidth = 0;
    int videoHeight = 0;
    // A problem that leaves a part out; the build goes on.
    std::function<void(const std::string&)> warn;

    bool mp4Shell() const { return mode == TKBuildMode::Mp4Shell; }
    // Project height plus player bar and menu bar.
    int totalHeight() const;
};

// ---- labels -----------------------------------------------------------------

// "w,h,0,0xRRGGBB,$sc$" for a solid background, "w,h,1,0xTOP,0xBOTTOM,$sc$"
// for a gradient; empty for a picture (which has no label).
std::string backgroundLabel(const TKProject& project);
// "p|loop,fade-in frames,fade-out frames,lower%$sc$".
std::string backgroundSoundLabel(const TKProject& project);
// Fade codes 0..3 as frames: 0, 30, 45, 60.
int fadeFrames(uint8_t code);
std::string playerBarLabel(const TKMovieSpriteContext& context);
std::string infoLabel(const TKMovieSpriteContext& context);
// "w,h,percent,y|n,".
std::string preloaderLabel(const TKProject& project, bool customPicture);
// "w,h,$sc$".
std::string replayLabel(const TKMovieSpriteContext& context);
// "y$p$", then the link with "http://" in front and "$sc$" when it has one.
std::string watermarkLabel(const TKProject& project);

// Top-left corner of the watermark picture of w x h in the movie by the
// corner setting and its margins.
void watermarkPosition(const TKProject& project, int w, int h, int& x, int& y);
// Every pixel's alpha scaled by opacity / 255 (rounded); 255 changes nothing.
void applyWatermarkOpacity(QImage& picture, uint8_t opacity);

// ---- template movies and sounds ----------------------------------------------

// A movie of the data folder loaded as a sprite of the movie and renumbered
// into it, not yet added. Null, with a warning naming the file, when the file
// is missing or cannot be read.
std::unique_ptr<TKP_TagDefineSprite> loadTemplateSprite(const TKMovieSpriteContext& context,
                                                        const std::string& folder,
                                                        const std::string& fileName);

// A DefineSound of a whole MP3 file: the rate of its frames (code 2 for
// 22,050 Hz, 3 for 44,100 Hz, 1 otherwise), stereo unless mono, and the
// samples of all its frames. An error when the file cannot be read or holds
// no MP3 audio.
Result<std::unique_ptr<FDTDefineSoundMP3>> defineMp3Sound(TKMovie& movie,
                                                          const std::filesystem::path& file);

// ---- the parts ------------------------------------------------------------------

// Each adds its definitions, one sprite (or shape) placed at its depth and its
// class binding; a part whose file cannot be read is left out with a warning.
void addMovieMask(TKMovieSpriteContext& context);
void addBackgroundImage(TKMovieSpriteContext& context);
void addBackgroundSound(TKMovieSpriteContext& context);
void addPlayerBar(TKMovieSpriteContext& context, bool scenesWritten);
void addInfoSprite(TKMovieSpriteContext& context);
void addReplayButton(TKMovieSpriteContext& context);
// Adds the preloader's own main-timeline frame; false when it was left out.
bool addPreloader(TKMovieSpriteContext& context);
void addWatermarkLogo(TKMovieSpriteContext& context);
void defineClickSound(TKMovieSpriteContext& context);
// The key-click sound of key-stroke replays, without a class; its ID, 0 when
// it could not be defined.
uint16_t defineKeystrokeSound(TKMovie& movie, const UCommon& folders);

void addMp4Loader(TKMovieSpriteContext& context);
void addMp4VideoHolder(TKMovieSpriteContext& context);
void addMp4ClickArea(TKMovieSpriteContext& context);
void addMp4PlayButton(TKMovieSpriteContext& context);

} // namespace sc
