// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/frame_store_export.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "flash/movie.h"
#include "flash/swf_actions.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_bitmap.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "ruffle_check.h"
#include "status_assert.h"
#include "swf_check.h"
#include "take_contents.h"
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using namespace sc;
using namespace sc::test;

namespace {

QImage flat(int w, int h, uint32_t colour) {
    QImage img = newBitmap(w, h);
    img.fill(colour);
    return img;
}

QImage painted(QImage img, const QRect& r, uint32_t colour) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = colour;
    return img;
}

template <typename Tag> std::vector<uint8_t> tagBytes(Tag& tag) {
    FSWFStream s;
    tag.writeToStream(s);
    EXPECT_FALSE(s.failed()) << s.status().message();
    return s.toBytes();
}

// ActionStop: the single byte 0x07.
class ActionStop : public FActionRecord {
public:
    void writeToStream(FSWFStream& stream) const override { stream.writeByte(0x07); }
};

// ActionGetURL of "FSCommand:<command>" with an empty target: the player
// hands the command to the page.
class ActionFSCommand : public FActionRecord {
public:
    explicit ActionFSCommand(std::string command) : m_url("FSCommand:" + std::move(command)) {}
    void writeToStream(FSWFStream& stream) const override {
        stream.writeByte(0x83);
        stream.writeWord(uint32_t(m_url.size() + 2));
        for (const char c : m_url)
            stream.writeByte(uint8_t(c));
        stream.writeByte(0);
        stream.writeByte(0);
    }

private:
    std::string m_url;
};

std::unique_ptr<FCTDoAction> stopAction() {
    auto action = std::make_unique<FCTDoAction>();
    action->addAction(std::make_unique<ActionStop>());
    return action;
}

// The frame a scene stops in tells the page, so that a test looks at the
// picture once the player got there, however slowly it plays.
constexpr const char* kStoppedCommand = "stopped";

std::unique_ptr<FCTDoAction> stopAndTellAction() {
    auto action = std::make_unique<FCTDoAction>();
    action->addAction(std::make_unique<ActionFSCommand>(kStoppedCommand));
    action->addAction(std::make_unique<ActionStop>());
    return action;
}

// Waits until the scene stopped, then for the stopped picture to be drawn;
// the pixels are the third step's answer.
QJsonArray pixelsWhenStopped(const std::vector<std::pair<int, int>>& points) {
    return {waitFSCommandStep(kStoppedCommand, 120000), waitStep(500), pixelsStep(points)};
}
constexpr int kStoppedPixelsStep = 2;

template <typename T> const T* tagAt(const FDTSprite& sprite, size_t index) {
    if (index >= sprite.objects().size())
        return nullptr;
    return dynamic_cast<const T*>(sprite.objects()[index].get());
}

const FDTSprite* spriteById(const TKMovie& movie, uint16_t id) {
    for (const auto& obj : movie.objects())
        if (const auto* s = dynamic_cast<const FDTSprite*>(obj.get()); s && s->characterId() == id)
            return s;
    return nullptr;
}

// What one placement inside a picture sprite must be: a character at a
// depth with an identity matrix and nothing else.
void expectInnerPlacement(const FDTSprite& sprite, size_t index, uint16_t depth,
                          uint16_t characterId = 0) {
    const auto* p = tagAt<FCTPlaceObject2>(sprite, index);
    ASSERT_NE(p, nullptr) << "tag " << index;
    EXPECT_EQ(p->depth(), depth);
    EXPECT_NE(p->characterId(), 0);
    if (characterId) {
        EXPECT_EQ(p->characterId(), characterId);
    }
    EXPECT_TRUE(p->matrix() && p->matrix()->isIdentity());
    EXPECT_FALSE(p->cxform());
    EXPECT_FALSE(p->name());
    EXPECT_FALSE(p->hasClipDepth());
}

// The scene sprite's part of a scene: the first picture as a sprite of its
// own at depth 5, named "slideimg", then the store's frames.
struct SceneBuild {
    std::unique_ptr<TKMovie> movie = std::make_unique<TKMovie>();
    std::unique_ptr<FDTSprite> scene;
    TKFrameExportState state;
    uint16_t firstSprite = 0;

    SceneBuild(const QImage& first, int stageWidth, int stageHeight) {
        movie->setVersion(8);
        movie->setFrameRate(30);
        movie->setSize(stageWidth, stageHeight);
        movie->addObject(std::make_unique<FCTSetBackgroundColor>(FColor(255, 255, 255)));
        auto image = std::make_unique<FDTSprite>(*movie);
        const uint16_t shape = movie->addBitmap256(first, 0, 0, std::string(), false, nullptr);
        image->addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, 1, shape,
                                                           FMatrix::identity(), std::nullopt, 0,
                                                           std::string(), 0));
        image->addObject(std::make_unique<FCTShowFrame>());
        firstSprite = image->characterId();
        movie->addObject(std::move(image));
        scene = std::make_unique<FDTSprite>(*movie);
        const FMatrix offset(false, Fixed16::one(), Fixed16::one(), false, 0, 0,
                             Twips(kSlideImageOffsetTwips), Twips(0));
        scene->addObject(std::make_unique<FCTPlaceObject2>(
            false, false, true, false, 5, firstSprite, offset, std::nullopt, 0, "slideimg", 0));
        state = {5, firstSprite, firstSprite};
    }

    // Frames 0..last of the scene sprite; answers which frames placed a picture.
    std::vector<int> exportFrames(TKFMFile& frames, int last, bool stopAtLast = false,
                                  TKFrameExportOptions options = {}) {
        std::vector<int> placedFrames;
        TKFrameSpriteWriter writer(frames, *movie, options);
        for (int r = 0; r <= last; ++r) {
            bool placed = false;
            const Status written = writer.writeFrame(r, *scene, state, placed);
            EXPECT_TRUE(written) << "frame " << r << ": " << written.message();
            if (placed)
                placedFrames.push_back(r);
            if (stopAtLast && r == last)
                scene->addObject(stopAndTellAction());
            scene->addObject(std::make_unique<FCTShowFrame>());
        }
        return placedFrames;
    }

    // The scene sprite on the main timeline, moved back so the pictures show
    // at the stage's top left.
    std::vector<uint8_t> finish() {
        const uint16_t id = scene->characterId();
        movie->addObject(std::move(scene));
        const FMatrix back(false, Fixed16::one(), Fixed16::one(), false, 0, 0,
                           Twips(-kSlideImageOffsetTwips), Twips(0));
        movie->addPlaceObject(id, back, std::nullopt, 50);
        movie->addObject(stopAction());
        movie->addObject(std::make_unique<FCTShowFrame>());
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(test::isOk(movie->saveToBuffer(bytes, Twips::fromPixels(movie->width()),
                                                   Twips::fromPixels(movie->height()), 30, false)));
        return bytes;
    }
};

// Records: a key record at 1, two changed rectangles at 3, the same picture
// at 5 (a changed record without rectangles), a key record of another size
// at 7 and an empty record at 9.
struct Recording {
    TempDir dir;
    TKFMFile fm;
    QImage first = flat(40, 30, 0xFF3060C0u);

    Recording() {
        fm.setFileName((dir.path() / "2").string());
        EXPECT_TRUE(fm.addFrame(first, 1, 1.0));
        QImage second = painted(first, QRect(2, 3, 6, 4), 0xFFFF0000u);
        second = painted(second, QRect(20, 20, 10, 5), 0xFF00FF00u);
        EXPECT_TRUE(fm.addFrame(second, 1, 3.0));
        EXPECT_TRUE(fm.addFrame(painted(second, QRect(0, 0, 1, 1), 0xFF000000u), 1, 5.0));
        EXPECT_TRUE(fm.replaceFrame(second, 2));
        EXPECT_TRUE(fm.addFrame(flat(20, 20, 0xFFFFFF00u), 1, 7.0));
        fm.setExtraFrames(2);
        fm.addEmptyFrame();
        fm.setExtraFrames(2);
    }
};

} // namespace

TEST(FrameStoreExport, OneSpritePerPictureChange) {
    Recording rec;
    ASSERT_EQ(rec.fm.count(), 5);
    ASSERT_EQ(rec.fm.records()[2].kind, TKFrameRecord::kChanged);
    ASSERT_TRUE(rec.fm.records()[2].rects.empty());
    ASSERT_DOUBLE_EQ(rec.fm.records()[4].time, 9.0);

    SceneBuild build(rec.first, 40, 30);
    const std::vector<int> placed = build.exportFrames(rec.fm, 10);
    EXPECT_EQ(placed, (std::vector<int>{2, 6, 8}));
    const FDTSprite& scene = *build.scene;
    ASSERT_EQ(scene.objects().size(), 1u + 3 * 2 + 11);

    // Frame 2: the changed rectangles on top of the first picture's sprite.
    const auto* remove1 = tagAt<FCTRemoveObject2>(scene, 3);
    ASSERT_NE(remove1, nullptr);
    EXPECT_EQ(remove1->depth(), 5);
    const auto* place1 = tagAt<FCTPlaceObject2>(scene, 4);
    ASSERT_NE(place1, nullptr);
    const uint16_t t1 = place1->characterId();
    // PlaceObject2: name, matrix and character; depth 6; the sprite; a matrix
    // that only moves 100000 twips right; "slideimg".
    EXPECT_EQ(hexDump(tagBytes(*const_cast<FCTPlaceObject2*>(place1))),
              hexDump(hexBytes("94 06 26 06 00" + hexDump({uint8_t(t1), uint8_t(t1 >> 8)}) +
                               "24 C3 50 00 00 00 73 6C 69 64 65 69 6D 67 00")));
    const FDTSprite* sprite1 = spriteById(*build.movie, t1);
    ASSERT_NE(sprite1, nullptr);
    ASSERT_EQ(sprite1->objects().size(), 4u);
    expectInnerPlacement(*sprite1, 0, 1, build.firstSprite);
    expectInnerPlacement(*sprite1, 1, 2);
    expectInnerPlacement(*sprite1, 2, 3);
    EXPECT_NE(tagAt<FCTShowFrame>(*sprite1, 3), nullptr);
    EXPECT_EQ(sprite1->frameCount(), 1);
    const TKFrameRecord& changed = rec.fm.records()[1];
    EXPECT_TRUE(changed.swfPreviousPlaced);
    EXPECT_EQ(changed.swfPartCount, 2);
    // The cache holds each part's place and size before its data.
    TKStream cache;
    cache.setBytes(changed.swfCache.bytes());
    EXPECT_EQ(cache.readInteger(), 2);
    EXPECT_EQ(cache.readInteger(), 3);
    EXPECT_EQ(cache.readInteger(), 6);
    EXPECT_EQ(cache.readInteger(), 4);

    // Frame 6: a key record of another size, on its own.
    const auto* remove2 = tagAt<FCTRemoveObject2>(scene, 9);
    const auto* place2 = tagAt<FCTPlaceObject2>(scene, 10);
    ASSERT_TRUE(remove2 && place2);
    EXPECT_EQ(remove2->depth(), 6);
    EXPECT_EQ(place2->depth(), 7);
    const FDTSprite* sprite2 = spriteById(*build.movie, place2->characterId());
    ASSERT_NE(sprite2, nullptr);
    ASSERT_EQ(sprite2->objects().size(), 2u);
    expectInnerPlacement(*sprite2, 0, 2);
    EXPECT_FALSE(rec.fm.records()[3].swfPreviousPlaced);

    // Frame 8: the empty record shows white at the last picture's size.
    const auto* place3 = tagAt<FCTPlaceObject2>(scene, 14);
    ASSERT_NE(place3, nullptr);
    EXPECT_EQ(place3->depth(), 8);
    EXPECT_EQ(build.state.depth, 8);
    EXPECT_EQ(build.state.characterId, 0);
    EXPECT_EQ(rec.fm.lastExportWidth(), 20);
    EXPECT_EQ(rec.fm.lastExportHeight(), 20);
    const FDTDefineBitsLosslessBase* white = nullptr;
    for (const auto& obj : build.movie->objects())
        if (const auto* b = dynamic_cast<const FDTDefineBitsLosslessBase*>(obj.get()))
            white = b;
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->width(), 20);
    EXPECT_EQ(white->height(), 20);
    EXPECT_EQ(white->colorCount(), 1);

    const std::vector<uint8_t> bytes = build.finish();
    expectOutsideParserAccepts(bytes, "changes.swf");
}

TEST(FrameStoreExport, CachedPartsNeedNoDecodingAndGiveTheSameMovie) {
    Recording rec;
    SceneBuild first(rec.first, 40, 30);
    first.exportFrames(rec.fm, 10);
    const std::vector<uint8_t> once = first.finish();

    // Without its data file the store cannot decode anything: the second
    // export lives on the cached parts alone.
    rec.fm.closeDataFile();
    std::filesystem::remove(rec.fm.dataFilePath());
    SceneBuild second(rec.first, 40, 30);
    second.exportFrames(rec.fm, 10);
    EXPECT_EQ(hexDump(second.finish(), 100000), hexDump(once, 100000));

    // Emptied caches are built again, and then the data file is needed.
    rec.fm.clearSpriteCaches();
    SceneBuild third(rec.first, 40, 30);
    TKFrameSpriteWriter writer(rec.fm, *third.movie);
    bool placed = false;
    ASSERT_TRUE(writer.writeFrame(0, *third.scene, third.state, placed));
    const Status written = writer.writeFrame(2, *third.scene, third.state, placed);
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.message().empty());
}

TEST(FrameStoreExport, EmptyRecordsWithoutAPictureBeforeThemPlaceNothing) {
    auto fm = TKFMFile::createEmpty();
    fm->setExtraFrames(4);
    fm->addEmptyFrame(); // frame 5
    ASSERT_EQ(fm->count(), 2);
    TKMovie movie;
    auto scene = std::make_unique<FDTSprite>(movie);
    TKFrameExportState state{5, 0};
    TKFrameSpriteWriter writer(*fm, movie);
    for (int r = 0; r < 7; ++r) {
        bool placed = false;
        const Status written = writer.writeFrame(r, *scene, state, placed);
        ASSERT_TRUE(written) << written.message();
        EXPECT_FALSE(placed) << r;
    }
    EXPECT_TRUE(scene->objects().empty());
    EXPECT_EQ(state.depth, 5);
    for (const auto& obj : movie.objects()) {
        const auto* sprite = dynamic_cast<const FDTSprite*>(obj.get());
        ASSERT_NE(sprite, nullptr);
        for (const auto& tag : sprite->objects())
            if (const auto* p = dynamic_cast<const FCTPlaceObject2*>(tag.get())) {
                EXPECT_NE(p->characterId(), 0);
            }
    }
}

TEST(FrameStoreExport, PlayerShowsTheDecodedPictures) {
    SC_SKIP_WITHOUT_RUFFLE();
    // Three picture changes of a 160 x 120 recording on a 200 x 150 stage:
    // two changed-rectangle records, then a smaller key record.
    TempDir dir;
    TKFMFile fm;
    fm.setFileName((dir / "5").string());
    QImage p = painted(flat(160, 120, 0xFF808080u), QRect(10, 10, 40, 40), 0xFF0000FFu);
    ASSERT_TRUE(fm.addFrame(p, 1, 1.0));
    p = painted(p, QRect(60, 10, 40, 30), 0xFFFF0000u);
    p = painted(p, QRect(10, 80, 30, 20), 0xFF00FF00u);
    ASSERT_TRUE(fm.addFrame(p, 1, 3.0));
    p = painted(p, QRect(100, 60, 30, 30), 0xFFFFFF00u);
    p = painted(p, QRect(20, 20, 10, 10), 0xFFFF00FFu);
    ASSERT_TRUE(fm.addFrame(p, 1, 5.0));
    ASSERT_TRUE(
        fm.addFrame(painted(flat(120, 90, 0xFF00FFFFu), QRect(0, 0, 30, 30), 0xFF000000u), 1, 7.0));
    ASSERT_EQ(fm.count(), 4);
    ASSERT_EQ(fm.records()[1].kind, TKFrameRecord::kChanged);
    ASSERT_EQ(fm.records()[2].kind, TKFrameRecord::kChanged);
    fm.setExtraFrames(3);

    const std::vector<std::pair<int, int>> points = {{5, 5},     {30, 30},   {25, 25},
                                                     {80, 25},   {25, 90},   {115, 75},
                                                     {150, 110}, {135, 100}, {180, 140}};
    QImage first;
    ASSERT_TRUE(fm.getFrame(first, 0));
    // One movie per picture, each stopping in the frame after it was placed
    // (and all but the first built from the parts cached by the one before).
    const int stopFrames[] = {1, 3, 5, 7};
    std::vector<RuffleMovie> movies;
    for (int k = 0; k < 4; ++k) {
        SceneBuild build(first, 200, 150);
        build.exportFrames(fm, stopFrames[k], true);
        const auto file = dir / ("picture" + std::to_string(k) + ".swf");
        writeFile(file, build.finish());
        ASSERT_TRUE(build.movie->errors().empty()) << build.movie->errors().front();
        expectOutsideParserAccepts(file);
        movies.push_back({file, pixelsWhenStopped(points)});
    }
    const std::vector<RuffleResult> results = playInRuffle(movies);
    ASSERT_EQ(results.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("picture " + std::to_string(k));
        if (!expectPlaysWithoutErrors(results[size_t(k)]))
            continue;
        QImage decoded;
        ASSERT_TRUE(fm.getFrame(decoded, k));
        const std::vector<uint32_t> pixels = results[size_t(k)].pixels(kStoppedPixelsStep);
        ASSERT_EQ(pixels.size(), points.size()) << results[size_t(k)].describe();
        for (size_t i = 0; i < points.size(); ++i) {
            const auto [x, y] = points[i];
            const uint32_t expected = decoded.rect().contains(x, y)
                                          ? decoded.pixel(x, y) & 0xFFFFFFu
                                          : 0xFFFFFFu; // the stage
            const uint32_t got = pixels[i] & 0xFFFFFFu;
            int distance = 0;
            for (int shift : {0, 8, 16})
                distance = std::max(distance, std::abs(int((got >> shift) & 0xFF) -
                                                       int((expected >> shift) & 0xFF)));
            EXPECT_LE(distance, 3) << "at (" << x << ", " << y << "): got " << std::hex << got
                                   << ", expected " << expected;
        }
    }
}

namespace {

// The sprites the writer made, by id, and for each the picture it lies on
// (its placement at depth 1).
struct PictureSprites {
    std::map<uint16_t, uint16_t> under;
    std::map<uint16_t, int> parts;

    explicit PictureSprites(const TKMovie& movie, uint16_t firstSprite) {
        for (const auto& obj : movie.objects()) {
            const auto* sprite = dynamic_cast<const FDTSprite*>(obj.get());
            if (!sprite || sprite->characterId() == firstSprite)
                continue;
            uint16_t below = 0;
            int n = 0;
            for (const auto& tag : sprite->objects())
                if (const auto* p = dynamic_cast<const FCTPlaceObject2*>(tag.get())) {
                    if (p->depth() == 1)
                        below = p->characterId();
                    else
                        ++n;
                }
            under[sprite->characterId()] = below;
            parts[sprite->characterId()] = n;
        }
    }

    // How many picture sprites lie in each other at most.
    int deepestNesting() const {
        int deepest = 0;
        for (const auto& [id, below] : under) {
            int depth = 1;
            for (uint16_t at = below; at != 0 && under.count(at); at = under.at(at))
                ++depth;
            deepest = std::max(deepest, depth);
        }
        return deepest;
    }
};

// A 240 x 180 recording whose 160 x 120 window changes the way `content`
// does, one record per changed frame.
struct Take {
    TempDir dir;
    TKFMFile fm;

    Take(TakeContent content, int frames) {
        fm.setFileName((dir.path() / "take").string());
        TakeScreen screen(content, QSize(240, 180), QRect(40, 30, 160, 120));
        for (int n = 0; n < frames; ++n)
            EXPECT_TRUE(test::isOk(fm.addFrame(screen.frame(n), 1, 1.0 + n)));
        fm.setLength(frames);
    }
};

} // namespace

TEST(FrameStoreExport, ABusyRecordingTakesFewCharactersAndSpritesNestLittle) {
    // Text scrolled every frame changes in many places: on every record
    // dozens of rectangles, many of them key records.
    Take take(TakeContent::BusyWindow, 240);
    ASSERT_EQ(take.fm.count(), 240);
    size_t rects = 0;
    int keys = 0;
    for (const TKFrameRecord& rec : take.fm.records()) {
        rects += rec.rects.size();
        keys += rec.kind == TKFrameRecord::kKey;
    }
    ASSERT_GT(rects / 240, 10u) << "the recording should change in many places";
    ASSERT_GE(keys, 10);

    for (int parts : {4, 1}) {
        SCOPED_TRACE("parts " + std::to_string(parts));
        take.fm.clearSpriteCaches();
        QImage first;
        ASSERT_TRUE(take.fm.getFrame(first, 0));
        SceneBuild build(first, 240, 180);
        const uint16_t before = build.movie->lastCharacterId();
        TKFrameExportOptions options;
        options.maxParts = parts;
        const std::vector<int> placed = build.exportFrames(take.fm, 240, false, options);
        EXPECT_EQ(placed.size(), 239u);
        const int64_t used = build.movie->lastCharacterId() - before;
        EXPECT_LE(used, estimateFrameStoreCharacters(take.fm, parts));
        EXPECT_LE(used, 239 * (1 + 2 * parts));
        if (parts == 1) {
            EXPECT_LE(used, 239 * 3);
        }
        EXPECT_TRUE(build.movie->errors().empty()) << build.movie->errors().front();

        const PictureSprites sprites(*build.movie, build.firstSprite);
        EXPECT_LE(sprites.deepestNesting(), 31);
        for (const auto& [id, n] : sprites.parts)
            EXPECT_LE(n, parts) << "sprite " << id;
    }
}

TEST(FrameStoreExport, KeyRecordsAreWrittenAsTheirChanges) {
    // The window changes whole every frame: the store makes a key record of
    // the whole screen every few records, the movie only the window.
    Take take(TakeContent::Moving3D, 40);
    int keys = 0;
    for (const TKFrameRecord& rec : take.fm.records())
        keys += rec.kind == TKFrameRecord::kKey;
    ASSERT_GE(keys, 5);
    QImage first;
    ASSERT_TRUE(take.fm.getFrame(first, 0));
    SceneBuild build(first, 240, 180);
    build.exportFrames(take.fm, 40);
    int wholeScreens = 0;
    for (const auto& obj : build.movie->objects())
        if (const auto* b = dynamic_cast<const FDTDefineBitsLosslessBase*>(obj.get()))
            wholeScreens += b->width() == 240 && b->height() == 180;
    EXPECT_EQ(wholeScreens, 1) << "only the first picture covers the screen";
}

TEST(FrameStoreExport, PicturesThatComeBackShareTheirCharacters) {
    // A caret that blinks: two pictures in turn.
    TempDir dir;
    TKFMFile fm;
    fm.setFileName((dir / "caret").string());
    const QImage off = flat(64, 48, 0xFF101010u);
    const QImage on = painted(off, QRect(20, 10, 8, 16), 0xFFE0E0E0u);
    for (int k = 0; k < 12; ++k)
        ASSERT_TRUE(fm.addFrame(k % 2 ? on : off, 1, 1.0 + 15 * k));
    ASSERT_EQ(fm.count(), 12);
    SceneBuild build(off, 64, 48);
    const uint16_t before = build.movie->lastCharacterId();
    build.exportFrames(fm, 180);
    // The first two changes make their bitmap and shape, every later one
    // only its sprite.
    EXPECT_EQ(build.movie->lastCharacterId() - before, 2 * 3 + 9 * 1);
}

TEST(FrameStoreExport, PlayerShowsTheBusyPicturesLateInTheRecording) {
    SC_SKIP_WITHOUT_RUFFLE();
    Take take(TakeContent::BusyWindow, 200);
    QImage first;
    ASSERT_TRUE(take.fm.getFrame(first, 0));
    const std::vector<std::pair<int, int>> points = {{45, 35},   {60, 50},  {100, 80}, {150, 100},
                                                     {190, 140}, {120, 60}, {80, 130}, {10, 10}};
    std::vector<RuffleMovie> movies;
    const int stops[] = {51, 123, 187};
    for (const int stop : stops) {
        SceneBuild build(first, 240, 180);
        build.exportFrames(take.fm, stop, true);
        const auto file = take.dir / ("busy" + std::to_string(stop) + ".swf");
        writeFile(file, build.finish());
        movies.push_back({file, pixelsWhenStopped(points)});
    }
    const std::vector<RuffleResult> results = playInRuffle(movies);
    ASSERT_EQ(results.size(), std::size(stops));
    for (size_t i = 0; i < std::size(stops); ++i) {
        SCOPED_TRACE("stopped at frame " + std::to_string(stops[i]));
        if (!expectPlaysWithoutErrors(results[i]))
            continue;
        // The record shown in the frame after the stop: the last one that
        // started by then.
        QImage decoded;
        ASSERT_TRUE(take.fm.getFrame(decoded, take.fm.frameIndexAt(stops[i] + 1)));
        const std::vector<uint32_t> pixels = results[i].pixels(kStoppedPixelsStep);
        ASSERT_EQ(pixels.size(), points.size()) << results[i].describe();
        for (size_t k = 0; k < points.size(); ++k) {
            const auto [x, y] = points[k];
            const uint32_t expected = decoded.pixel(x, y) & 0xFFFFFFu;
            const uint32_t got = pixels[k] & 0xFFFFFFu;
            int distance = 0;
            for (int shift : {0, 8, 16})
                distance = std::max(distance, std::abs(int((got >> shift) & 0xFF) -
                                                       int((expected >> shift) & 0xFF)));
            EXPECT_LE(distance, 3) << "at (" << x << ", " << y << "): got " << std::hex << got
                                   << ", expected " << expected;
        }
    }
}
