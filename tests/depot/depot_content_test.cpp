// SPDX-License-Identifier: GPL-3.0-or-later
// What the generator writes into the data folder besides the folders: the
// object transitions, the click sounds and the template movies with the
// sizes and named parts the movie build and the movie runtime rely on.

#include "common/cursor_file.h"
#include "common/drawn_pointers.h"
#include "depot_test_support.h"
#include "flash/mp3_frames.h"
#include "flash/swf_bit_reader.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_tag_code.h"
#include "status_assert.h"
#include "test_support.h"

#include <QImage>
#include <gtest/gtest.h>
#include <set>

namespace fs = std::filesystem;
using namespace sc;
using namespace sc::test;

namespace {

// Reads the generated data folder back and checks it against tables of expected values. Movies go
// through TKP_Parser: transformsOf() decodes the placements of a transition into one list in tag
// order, and partNames() collects the instance names a template offers. Sounds, pointers and
// cliparts are opened with their own readers. Most tests only read the folder made by the build;
// the last one runs the generator itself in temporary folders to see it fail.
std::vector<TKP_Transform> transformsOf(const TKP_Parser& p) {
    std::vector<TKP_Transform> out;
    TKP_Transform t;
    for (const auto& tag : p.tags())
        if (auto* place = dynamic_cast<const TKP_TagPlaceObject2*>(tag.get())) {
            // A failed read is reported but does not stop the loop, so the list keeps one entry
            // per placement and the frame count can still be compared.
            EXPECT_TRUE(place->readTransform(t));
            out.push_back(t);
        }
    return out;
}

// The instance names of the placements on the main timeline.
std::set<std::string> partNames(const TKP_Parser& p) {
    std::set<std::string> out;
    for (const auto& tag : p.tags()) {
        if (tag->code() != SwfTag::PlaceObject2)
            continue;
        const std::vector<uint8_t>& d = tag->data();
        TKP_Reader r(d.data(), d.size());
        // The flags byte says which optional fields follow, in a fixed order. Every field before
        // the name has to be consumed even though its value is not needed, or the name would be
        // read from the wrong offset.
        const uint8_t flags = r.readU8();
        // The depth is present whatever the flags say.
        r.readU16();
        if (flags & 0x02)
            r.readU16();
        if (flags & 0x04)
            r.skipMatrix();
        if (flags & 0x08)
            readCXFormFields(r);
        if (flags & 0x10)
            r.readU16();
        // Only named placements count, and the set drops repeated names. Fields that may follow
        // the name stay unread, which is harmless because the next tag has its own data.
        if (flags & 0x20)
            out.insert(r.readString());
        EXPECT_TRUE(r.ok());
    }
    return out;
}

} // namespace

TEST(DepotContent, ObjectTransitionsGiveOnePlacementPerFrame) {
    // How each transition leaves the object on its last frame.
    struct Case {
        const char* name;
        bool in;
        int alpha; // multiplier at the last frame
        double scale;
        int x;
    };
    // Every "in" transition ends with the object at rest: opaque, full size, at x = 0. Every "out"
    // transition ends with alpha 0; zoom and spin also shrink it to a hundredth, and fly moves it
    // to x = 200.
    const Case cases[] = {
        {"fade in", true, 255, 1, 0},  {"zoom in", true, 255, 1, 0},
        {"fly in", true, 255, 1, 0},   {"spin in", true, 255, 1, 0},
        {"fade out", false, 0, 1, 0},  {"zoom out", false, 0, 0.01, 0},
        {"fly out", false, 0, 1, 200}, {"spin out", false, 0, 0.01, 0},
    };
    const std::pair<const char*, int> speeds[] = {{"short", 10}, {"medium", 20}, {"long", 30}};
    for (const Case& c : cases) {
        for (const auto& [speed, frames] : speeds) {
            // An example of the path is Transitions/Object/In/fade in short.kvb, so the names in
            // both tables are parts of file names and must match the generator's.
            const fs::path file = builtDepot() / "Transitions/Object" / (c.in ? "In" : "Out") /
                                  (std::string(c.name) + " " + speed + ".kvb");
            SCOPED_TRACE(file.string());
            TKP_Parser p;
            ASSERT_TRUE(test::isOk(p.loadFromFile(file)));
            EXPECT_EQ(p.frameCount(), frames);
            const std::vector<TKP_Transform> t = transformsOf(p);
            // This has to stop the test on a mismatch, because front() and back() below need a
            // list that is not empty.
            ASSERT_EQ(int(t.size()), frames);
            EXPECT_EQ(t.back().alpha, c.alpha);
            EXPECT_NEAR(t.back().scale, c.scale, 1e-3);
            EXPECT_EQ(t.back().x, c.x);
            EXPECT_EQ(t.back().y, 0);
            EXPECT_NEAR(t.back().angle, 0, 1e-6);
            // The motion is under way from the first frame on.
            const TKP_Transform& first = t.front();
            // One differing property is enough, as each kind of transition animates different
            // ones: a fade changes only alpha, for example.
            EXPECT_TRUE(first.alpha != t.back().alpha || first.scale != t.back().scale ||
                        first.x != t.back().x || first.angle != t.back().angle);
        }
    }
}

TEST(DepotContent, FadesChangeTheirAlphaSteadily) {
    for (const char* file : {"In/fade in medium.kvb", "Out/fade out medium.kvb"}) {
        TKP_Parser p;
        ASSERT_TRUE(test::isOk(p.loadFromFile(builtDepot() / "Transitions/Object" / file)));
        const std::vector<TKP_Transform> t = transformsOf(p);
        ASSERT_EQ(t.size(), 20u);
        const bool in = std::string(file).starts_with("In");
        // The comparison is strict, so two neighbouring frames with equal alpha fail. It tests the
        // direction of the change, not the size of each step.
        for (size_t i = 1; i < t.size(); ++i)
            EXPECT_TRUE(in ? t[i].alpha > t[i - 1].alpha : t[i].alpha < t[i - 1].alpha)
                << file << " frame " << i;
    }
}

TEST(DepotContent, ClickSoundsAreShortMonoMp3) {
    for (const char* file : {"Objects/Cursors/click.mp3", "Objects/Keystroke/keystroke.mp3"}) {
        const auto info = probeMp3File(builtDepot() / file);
        ASSERT_TRUE(info) << file << ": " << info.message();
        EXPECT_EQ(info->first.sampleRate, 22050) << file;
        EXPECT_FALSE(info->first.stereo()) << file;
        // The limits apply to the play time in milliseconds; the sample rate and channel count are
        // taken from info->first.
        EXPECT_GE(info->durationMs(), 60) << file;
        EXPECT_LE(info->durationMs(), 200) << file;
    }
}

TEST(DepotContent, PointersAreOurDrawingsWithTheirHotSpots) {
    for (const DrawnPointer& pointer : kDrawnPointers) {
        const fs::path file =
            builtDepot() / "Objects" / "Cursors" / (std::string(pointer.name) + ".cur");
        QImage drawn, read;
        // The read values start at -1 so that a reader which leaves them unset cannot match a hot
        // spot at 0.
        int hotX = 0, hotY = 0, readX = -1, readY = -1;
        // The pointer is drawn afresh and serves as the reference for the file. Hot spot and size
        // are compared, the pixels are not.
        ASSERT_TRUE(drawPointer(pointer.shape, drawn, hotX, hotY));
        ASSERT_TRUE(cursorFileToBitmap32(file.string(), read, readX, readY)) << file;
        EXPECT_EQ(readX, hotX) << pointer.name;
        EXPECT_EQ(readY, hotY) << pointer.name;
        EXPECT_EQ(read.size(), drawn.size()) << pointer.name;
    }
    // The default cursor pointer option names this picture.
    const QImage hand(
        QString::fromStdString((builtDepot() / "Objects" / "Cursors" / "hand0.png").string()));
    EXPECT_FALSE(hand.isNull());
}

TEST(DepotContent, ClipartsArePicturesOnTransparencyByCategory) {
    const fs::path root = builtDepot() / "Gallery" / "Cliparts";
    for (const char* category : {"Arrows", "Shapes", "Symbols"}) {
        int pictures = 0;
        // Without an error code argument the iterator throws if the category folder is missing.
        // Every entry must load as a picture, so no other kind of file may be placed here.
        for (const auto& entry : fs::directory_iterator(root / category)) {
            const QImage picture(QString::fromStdString(entry.path().string()));
            ASSERT_FALSE(picture.isNull()) << entry.path();
            EXPECT_EQ(picture.size(), QSize(128, 128)) << entry.path();
            // The top left pixel stands for the transparent background.
            EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << entry.path();
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    opaque += qAlpha(picture.pixel(x, y)) == 255;
            // More than a tenth of the picture must be fully opaque: at least 1639 of its 16384
            // pixels. Half-transparent edge pixels do not count.
            EXPECT_GT(opaque, 128 * 128 / 10) << entry.path();
            ++pictures;
        }
        EXPECT_GE(pictures, 5) << category;
    }
}

TEST(DepotContent, TemplateMoviesHaveTheirSizesAndParts) {
    struct Case {
        const char* file;
        int width, height;
        std::set<std::string> parts;
    };
    const std::set<std::string> bar = {"bg",       "playbtn", "pausebtn", "track", "fill",
                                       "soundbtn", "mutebtn", "infobtn",  "fsbtn"};
    // Sizes are in pixels. An empty set means that the main timeline has no named placement at
    // all.
    const Case cases[] = {
        {"Player Bars/Classic.swf", 640, 28, bar},
        {"Player Bars/Classic high.swf", 640, 36, bar},
        {"Player Bars/Glossy.swf", 640, 30, bar},
        {"Player Bars/Glossy high.swf", 640, 40, bar},
        {"Player Bars/preloader.swf", 200, 14, {"track", "fill"}},
        {"Player Bars/Info/info.swf", 320, 140, {"closebtn"}},
        {"Addons/login1.swf", 300, 170, {"passbox", "okbtn"}},
        {"Addons/login2.swf", 300, 220, {"userbox", "passbox", "okbtn"}},
        {"Addons/play.swf", 80, 80, {}},
        {"Addons/replay.swf", 80, 80, {}},
        {"Addons/playmp4.swf", 100, 100, {}},
        {"Addons/loader.swf", 48, 48, {}},
        {"Intro/intro.swf", 660, 100, {"strip", "playSign"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TKP_Parser p;
        ASSERT_TRUE(test::isOk(p.loadFromFile(builtDepot() / c.file)));
        EXPECT_EQ(p.getWidth(), c.width);
        EXPECT_EQ(p.getHeight(), c.height);
        // The sets must be equal, so an additional named part fails just as a missing one does.
        // Adding a part to a template means adding it to this table.
        EXPECT_EQ(partNames(p), c.parts);
    }
    // The loading animation turns by itself.
    TKP_Parser loader;
    ASSERT_TRUE(loader.loadFromFile(builtDepot() / "Addons/loader.swf"));
    EXPECT_EQ(loader.frameCount(), 8);
}

TEST(DepotContent, RuntimeMoviesCarryTheirCode) {
    for (const char* file : {"Addons/scmovie.swf", "Addons/scmp4player.swf"}) {
        TKP_Parser p;
        ASSERT_TRUE(test::isOk(p.loadFromFile(builtDepot() / file)));
        int code = 0;
        // The comparison adds 1 for each DoABC tag, the tag that holds ActionScript 3 bytecode.
        for (const auto& tag : p.tags())
            code += tag->code() == SwfTag::DoABC;
        EXPECT_GE(code, 1) << file;
    }
}

TEST(DepotContent, AGeneratorThatCannotWriteFailsItsCommand) {
    // A file where a folder of the family must go.
    const std::pair<const char*, const char*> cases[] = {
        {"templates", "Addons"}, {"transitions", "Transitions"}, {"sounds", "Objects"}};
    for (const auto& [command, blocker] : cases) {
        TempDir dir;
        // The blocker takes the name of a folder the command needs, so creating that folder fails.
        // Each case has its own TempDir and cannot be affected by the one before.
        writeFile(dir / blocker, {'x'});
        const GeneratorRun r = runGenerator({command, qpath(dir.path())});
        // runGenerator() gives -1 for a program that crashed or did not start, so 1 means that the
        // generator noticed the failure and exited by itself.
        EXPECT_EQ(r.exitCode, 1) << command << ": " << r.output;
        // Standard output and error arrive merged in r.output, so the message is found whichever
        // of the two it was written to.
        EXPECT_NE(r.output.find(blocker), std::string::npos) << command << ": " << r.output;
    }
}
