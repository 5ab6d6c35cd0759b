// SPDX-License-Identifier: GPL-3.0-or-later
#include "template_movies.h"

#include "depot_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_movie.h"
#include "flash/swf_sprite.h"
#include "vector_art.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace fs = std::filesystem;

namespace sc::depot {

namespace {

// Draws the artwork of the template movies and saves each as its own SWF file. A writer fills
// VectorArt figures, turns them into one-shape sprites and places these in a movie, mostly through
// TemplateMovie, which hands out depths so that later parts lie in front of earlier ones. The icon
// functions return character IDs that the player bar then places under names. A single table pairs
// each output path with its writer, and both public functions walk that table, so the reported
// files and the written ones stay the same.
constexpr int kFrameRate = 30;
constexpr uint32_t kClear = 0x00000000;

// A movie of named parts on one frame.
class TemplateMovie {
public:
    // The attributes go in first because SWF expects FileAttributes to be the first tag of a file.
    TemplateMovie() {
        m_movie.addObject(std::make_unique<FCTFileAttributes>(FCTFileAttributes::kActionScript3));
        m_movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));
    }

    // Shapes and sprites have to be defined in this same collection before place() is given their
    // IDs.
    FObjCollection& movie() { return m_movie; }

    // Each call takes the next depth, starting at 1, so the order of the calls is the stacking
    // order and no part replaces another.
    void place(uint16_t characterId, double x, double y, const std::string& name = {}) {
        m_movie.addObject(placeAt(m_depth++, characterId, x, y, name));
    }

    // Ends the single frame, so every part has to be placed before this call. A second call would
    // append another frame.
    bool save(const fs::path& file, int width, int height, std::string& error) {
        m_movie.addObject(std::make_unique<FCTShowFrame>());
        return saveMovie(m_movie, file, width, height, kFrameRate, false, error);
    }

private:
    FObjCollection m_movie;
    uint16_t m_depth = 1;
};

// A sprite of one shape.
uint16_t sprite(FObjCollection& movie, const VectorArt& art) {
    // The inner braces make one Placed with only its ID set, which leaves the offset at 0, 0 and
    // the name empty.
    return defineSprite(movie, {{art.define(movie)}});
}

// Icons in a square of side s, over a clear square that takes the clicks.
VectorArt iconBase(double s) {
    // The clear square also gives each icon the same s by s extent, whatever its figure covers.
    // The clear fill is still set on return, so a caller has to choose a colour before drawing a
    // filled figure.
    VectorArt a;
    a.fill(kClear).rect(0, 0, s, s);
    return a;
}

uint16_t playIcon(FObjCollection& movie, double s, uint32_t fg) {
    VectorArt a = iconBase(s);
    a.fill(fg).polygon({{s * 0.3, s * 0.2}, {s * 0.8, s * 0.5}, {s * 0.3, s * 0.8}});
    return sprite(movie, a);
}

uint16_t pauseIcon(FObjCollection& movie, double s, uint32_t fg) {
    VectorArt a = iconBase(s);
    a.fill(fg)
        .rect(s * 0.27, s * 0.22, s * 0.17, s * 0.56)
        .rect(s * 0.56, s * 0.22, s * 0.17, s * 0.56);
    return sprite(movie, a);
}

VectorArt speaker(double s, uint32_t fg) {
    VectorArt a = iconBase(s);
    a.fill(fg).polygon({{s * 0.15, s * 0.38},
                        {s * 0.3, s * 0.38},
                        {s * 0.5, s * 0.2},
                        {s * 0.5, s * 0.8},
                        {s * 0.3, s * 0.62},
                        {s * 0.15, s * 0.62}});
    return a;
}

uint16_t soundIcon(FObjCollection& movie, double s, uint32_t fg) {
    VectorArt a = speaker(s, fg);
    // The line never gets thinner than one pixel: s = 20 gives 1.4, while any s below about 14 is
    // held at 1.
    a.noFill().outline(std::max(1.0, s * 0.07), fg);
    // Both arcs are centred on the speaker's mouth at 0.5 s and open symmetrically about the
    // horizontal, since angle 0 points right.
    a.arc(s * 0.5, s * 0.5, s * 0.16, -45, 45).arc(s * 0.5, s * 0.5, s * 0.3, -50, 50);
    return sprite(movie, a);
}

uint16_t muteIcon(FObjCollection& movie, double s, uint32_t fg) {
    VectorArt a = speaker(s, fg);
    // Set only after the speaker is drawn, so the body stays without an outline and just the cross
    // is stroked.
    a.outline(std::max(1.0, s * 0.08), fg);
    a.polyline({{s * 0.6, s * 0.36}, {s * 0.86, s * 0.64}});
    a.polyline({{s * 0.86, s * 0.36}, {s * 0.6, s * 0.64}});
    return sprite(movie, a);
}

uint16_t infoIcon(FObjCollection& movie, double s, uint32_t fg) {
    VectorArt a = iconBase(s);
    a.noFill().outline(std::max(1.0, s * 0.07), fg).circle(s * 0.5, s * 0.5, s * 0.36);
    // The outline is dropped here, or the dot and the stem would grow by half a line width on each
    // side.
    a.noOutline()
        .fill(fg)
        .circle(s * 0.5, s * 0.32, s * 0.06)
        .rect(s * 0.45, s * 0.43, s * 0.1, s * 0.3);
    return sprite(movie, a);
}

uint16_t fullScreenIcon(FObjCollection& movie, double s, uint32_t fg) {
    VectorArt a = iconBase(s);
    a.outline(std::max(1.0, s * 0.08), fg);
    // lo and hi are the corners of the frame and k is the length of each arm. With s = 20 the
    // corners lie at 4 and 16 and the arms are 4.4 long, which leaves gaps between the four
    // brackets.
    const double lo = s * 0.2, hi = s * 0.8, k = s * 0.22;
    a.polyline({{lo, lo + k}, {lo, lo}, {lo + k, lo}});
    a.polyline({{hi - k, lo}, {hi, lo}, {hi, lo + k}});
    a.polyline({{hi, hi - k}, {hi, hi}, {hi - k, hi}});
    a.polyline({{lo + k, hi}, {lo, hi}, {lo, hi - k}});
    return sprite(movie, a);
}

// ---- player bars --------------------------------------------------------------

struct BarSkin {
    int height;
    bool glossy;
};

constexpr int kBarWidth = 640;

// Every size follows from the skin's height. For 28 the icons are round(20.16) = 20 pixels, the
// margin is round(5.6) = 6 and the icons sit at y = 4. Rounding keeps the parts on whole pixels.
bool writePlayerBar(const fs::path& file, const BarSkin& skin, std::string& error) {
    TemplateMovie t;
    FObjCollection& m = t.movie();
    const double h = skin.height, s = std::round(h * 0.72), margin = std::round(h * 0.2);
    const uint32_t fg = skin.glossy ? 0xFFFFFFFF : 0xDDDDDDFF;
    const uint32_t accent = skin.glossy ? 0xF39C12FF : 0x3D8FD6FF;

    VectorArt bg;
    if (skin.glossy) {
        bg.fill(0x14283CFF).rect(0, 0, kBarWidth, h);
        // The gloss is a translucent white band over the upper half, 15 pixels high for a bar of
        // 30.
        bg.fill(0xFFFFFF2E).rect(0, 0, kBarWidth, std::round(h / 2));
        bg.fill(0x5A8CB4FF).rect(0, 0, kBarWidth, 1);
    } else {
        bg.fill(0x333333FF).rect(0, 0, kBarWidth, h);
        bg.fill(0x555555FF).rect(0, 0, kBarWidth, 1);
    }
    t.place(sprite(m, bg), 0, 0, "bg");

    const double y = std::round((h - s) / 2);
    // Both buttons take the same spot and both are on the saved frame, with "pausebtn" in front.
    // The sound and mute buttons below are stacked in the same way.
    t.place(playIcon(m, s, fg), margin, y, "playbtn");
    t.place(pauseIcon(m, s, fg), margin, y, "pausebtn");

    const double trackHeight = std::max(4.0, std::round(h * 0.22));
    // The track takes what the buttons leave: one on the left, three on the right, each with its
    // margin. For height 28 it starts at 32 and is 640 - 32 - 78 - 6 = 524 wide, so it ends at
    // 556, one margin before the sound button at 562. Another button on the right needs the factor
    // 3 raised.
    const double trackX = 2 * margin + s,
                 trackWidth = kBarWidth - trackX - 3 * (s + margin) - margin;
    VectorArt track, fill;
    track.fill(skin.glossy ? 0x0A141EFF : 0x1E1E1EFF)
        .roundRect(0, 0, trackWidth, trackHeight, trackHeight / 2);
    // The fill is as large as the track and lies exactly over it, so it is saved in its full-width
    // state. A radius of half the height makes the ends round.
    fill.fill(accent).roundRect(0, 0, trackWidth, trackHeight, trackHeight / 2);
    const double trackY = std::round((h - trackHeight) / 2);
    t.place(sprite(m, track), trackX, trackY, "track");
    t.place(sprite(m, fill), trackX, trackY, "fill");

    // The right-hand buttons are laid out from the edge inwards. For height 28 they land at 614,
    // 588 and 562.
    double x = kBarWidth - margin - s;
    t.place(fullScreenIcon(m, s, fg), x, y, "fsbtn");
    x -= s + margin;
    t.place(infoIcon(m, s, fg), x, y, "infobtn");
    x -= s + margin;
    t.place(soundIcon(m, s, fg), x, y, "soundbtn");
    t.place(muteIcon(m, s, fg), x, y, "mutebtn");
    return t.save(file, kBarWidth, skin.height, error);
}

bool writePreloader(const fs::path& file, std::string& error) {
    TemplateMovie t;
    FObjCollection& m = t.movie();
    VectorArt track, fill;
    track.fill(0xFFFFFFFF).outline(1, 0x7F7F7FFF).roundRect(0, 0, 200, 14, 7);
    // Inset by 2 pixels on each side of the track: 2 + 196 = 198 of 200 across and 2 + 10 = 12 of
    // 14 down.
    fill.fill(0x3D8FD6FF).roundRect(0, 0, 196, 10, 5);
    t.place(sprite(m, track), 0, 0, "track");
    t.place(sprite(m, fill), 2, 2, "fill");
    return t.save(file, 200, 14, error);
}

bool writeInfoPanel(const fs::path& file, std::string& error) {
    TemplateMovie t;
    FObjCollection& m = t.movie();
    VectorArt panel;
    // A line is centred on its edge, so the half-pixel offset makes the 1-pixel outline fill whole
    // pixels. It ends at 0.5 + 319 + 0.5 = 320, the width of the movie.
    panel.fill(0xFFFFFFF2).outline(1, 0x808080FF).roundRect(0.5, 0.5, 319, 139, 8);
    panel.noOutline().fill(0x3D8FD6FF).rect(8, 6, 4, 128);
    t.place(sprite(m, panel), 0, 0);
    VectorArt close = iconBase(18);
    close.fill(0xE0E0E0FF).circle(9, 9, 8);
    // The outline is set after the disc is drawn, so only the cross has one. Its strokes run from
    // 5 to 13, centred on 9 like the disc.
    close.outline(2, 0x404040FF).polyline({{5, 5}, {13, 13}}).polyline({{13, 5}, {5, 13}});
    t.place(sprite(m, close), 296, 6, "closebtn");
    return t.save(file, 320, 140, error);
}

// The start page's banner: a film strip running out of a play button.
bool writeStartMovie(const fs::path& file, std::string& error) {
    TemplateMovie t;
    FObjCollection& m = t.movie();
    VectorArt band;
    band.fill(0x2F3A48FF).rect(0, 0, 660, 100);
    band.fill(0x3D8FD6FF).rect(0, 92, 660, 8);
    t.place(sprite(m, band), 0, 0);
    VectorArt strip;
    strip.fill(0x1E252EFF).rect(120, 30, 540, 40);
    strip.fill(0xDDE6F0FF);
    // Perforations in pairs, 12 pixels wide with gaps of 12. The last pair starts at 632 and ends
    // at 644, inside the strip.
    for (int x = 128; x < 650; x += 24)
        strip.rect(x, 34, 12, 6).rect(x, 60, 12, 6);
    strip.fill(0x56677AFF);
    for (int x = 130; x < 640; x += 72)
        strip.roundRect(x, 43, 60, 14, 3);
    t.place(sprite(m, strip), 0, 0, "strip");
    VectorArt play;
    play.fill(0xFFFFFFFF).roundRect(30, 14, 72, 72, 14);
    // Drawn where it appears in the banner, so its sprite is placed at 0, 0 and its origin is the
    // banner's corner, not the sign's.
    play.fill(0x3D8FD6FF).polygon({{56, 32}, {84, 50}, {56, 68}});
    t.place(sprite(m, play), 0, 0, "playSign");
    return t.save(file, 660, 100, error);
}

// ---- buttons and forms of the add-ons folder ---------------------------------------

bool writeRoundButton(const fs::path& file, int size, bool replay, std::string& error) {
    TemplateMovie t;
    FObjCollection& m = t.movie();
    const double s = size, c = s / 2;
    VectorArt a;
    // The radius is reduced by s / 32 to keep the line inside the square. For size 80 it is 37.5,
    // and half of the 2.5 line brings the outer edge to 38.75 of 40.
    a.fill(0x000000A0).outline(std::max(2.0, s / 32), 0xFFFFFFFF).circle(c, c, c - s / 32);
    if (replay) {
        // Sweeps 280 degrees clockwise and leaves a gap of 80 for the arrowhead.
        a.noFill().outline(s * 0.08, 0xFFFFFFFF).arc(c, c, s * 0.24, -60, 220);
        // The arrowhead hangs on the arc's starting point, so -60 and 0.24 have to match the arc
        // call above. For size 80 this is about 49.6, 23.4.
        const double ax = c + s * 0.24 * std::cos(-60 * std::numbers::pi / 180),
                     ay = c + s * 0.24 * std::sin(-60 * std::numbers::pi / 180);
        a.noOutline()
            .fill(0xFFFFFFFF)
            .polygon({{ax - s * 0.12, ay - s * 0.1},
                      {ax + s * 0.1, ay - s * 0.04},
                      {ax - s * 0.02, ay + s * 0.14}});
    } else {
        a.noOutline()
            .fill(0xFFFFFFFF)
            .polygon({{s * 0.38, s * 0.28}, {s * 0.74, s * 0.5}, {s * 0.38, s * 0.72}});
    }
    t.place(sprite(m, a), 0, 0);
    return t.save(file, size, size, error);
}

// The loading animation: eight dots, the bright one turning once in eight frames.
bool writeLoader(const fs::path& file, std::string& error) {
    FObjCollection movie;
    movie.addObject(std::make_unique<FCTFileAttributes>(FCTFileAttributes::kActionScript3));
    movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));
    constexpr int kDots = 8;
    constexpr double kSize = 48, kCentre = 24;
    // TemplateMovie is not used here because it ends only one frame and never reuses a depth. Each
    // pass defines a complete ring as a new shape and swaps it in at depth 1. At 30 frames a
    // second one turn takes about 0.27 seconds.
    for (int frame = 0; frame < kDots; ++frame) {
        VectorArt a;
        for (int i = 0; i < kDots; ++i) {
            // Counts how many frames ago dot i was the bright one; adding kDots keeps the
            // remainder from going negative. In frame 2, dot 2 has age 0 and alpha 255, dot 1 has
            // 227 and dot 3, with age 7, has 59. Alpha therefore fits the low byte that it is
            // combined with below.
            const int age = (frame - i + kDots) % kDots;
            const uint32_t alpha = uint32_t(255 - age * 28);
            const double angle = i * 2 * std::numbers::pi / kDots;
            a.fill(0x3D8FD600 | alpha)
                .circle(kCentre + 16 * std::cos(angle), kCentre + 16 * std::sin(angle), 4);
        }
        const uint16_t shape = a.define(movie);
        // The ring of the previous frame would otherwise still hold depth 1.
        if (frame > 0)
            movie.addObject(std::make_unique<FCTRemoveObject2>(1));
        movie.addObject(placeAt(1, shape, 0, 0));
        movie.addObject(std::make_unique<FCTShowFrame>());
    }
    return saveMovie(movie, file, int(kSize), int(kSize), kFrameRate, false, error);
}

bool writeLoginForm(const fs::path& file, bool withUser, std::string& error) {
    TemplateMovie t;
    FObjCollection& m = t.movie();
    const double width = 300, height = withUser ? 220 : 170;
    VectorArt panel;
    panel.fill(0xF4F4F4FF).outline(1, 0x808080FF).roundRect(0.5, 0.5, width - 1, height - 1, 10);
    panel.noOutline().fill(0x3D8FD6FF).rect(1, 10, width - 2, 4);
    t.place(sprite(m, panel), 0, 0);
    auto box = [&](double y, const char* name) {
        VectorArt b;
        b.fill(0xFFFFFFFF).outline(1, 0xA0A0A0FF).rect(0.5, 0.5, 200, 24);
        t.place(sprite(m, b), 50, y, name);
    };
    // y is the top of the next box and moves down only when there is a user box. With it the
    // password box is at 105 and the button at 150; without it they are at 50 and 95, which
    // matches the 50 pixels taken off the height.
    double y = 50;
    if (withUser) {
        box(y, "userbox");
        y += 55;
    }
    box(y, "passbox");
    VectorArt ok;
    ok.fill(0x3D8FD6FF).roundRect(0, 0, 120, 28, 6);
    t.place(sprite(m, ok), 90, y + 45, "okbtn");
    return t.save(file, int(width), int(height), error);
}

struct TemplateFile {
    const char* relative;
    std::function<bool(const fs::path&, std::string&)> write;
};

// The list is built on the first call and then kept. The lambdas fix the size or the skin, so
// writers with extra parameters fit the common signature.
const std::vector<TemplateFile>& templates() {
    static const std::vector<TemplateFile> list = {
        {"Addons/play.swf",
         [](const fs::path& f, std::string& e) { return writeRoundButton(f, 80, false, e); }},
        {"Addons/replay.swf",
         [](const fs::path& f, std::string& e) { return writeRoundButton(f, 80, true, e); }},
        {"Addons/playmp4.swf",
         [](const fs::path& f, std::string& e) { return writeRoundButton(f, 100, false, e); }},
        {"Addons/loader.swf", writeLoader},
        {"Addons/login1.swf",
         [](const fs::path& f, std::string& e) { return writeLoginForm(f, false, e); }},
        {"Addons/login2.swf",
         [](const fs::path& f, std::string& e) { return writeLoginForm(f, true, e); }},
        {"Player Bars/Classic.swf",
         [](const fs::path& f, std::string& e) {
             return writePlayerBar(f, {28, false}, e);
         }},
        {"Player Bars/Classic high.swf",
         [](const fs::path& f, std::string& e) {
             return writePlayerBar(f, {36, false}, e);
         }},
        {"Player Bars/Glossy.swf",
         [](const fs::path& f, std::string& e) {
             return writePlayerBar(f, {30, true}, e);
         }},
        {"Player Bars/Glossy high.swf",
         [](const fs::path& f, std::string& e) {
             return writePlayerBar(f, {40, true}, e);
         }},
        {"Player Bars/preloader.swf", writePreloader},
        {"Player Bars/Info/info.swf", writeInfoPanel},
        {"Intro/intro.swf", writeStartMovie},
    };
    return list;
}

} // namespace

std::vector<fs::path> templateMovieFiles() {
    std::vector<fs::path> out;
    for (const TemplateFile& t : templates())
        out.emplace_back(t.relative);
    return out;
}

bool writeTemplateMovies(const fs::path& depot, std::string& error) {
    // Files written before a failure stay on disk, and the ones after it are not attempted.
    for (const TemplateFile& t : templates())
        if (!t.write(depot / t.relative, error))
            return false;
    return true;
}

} // namespace sc::depot
