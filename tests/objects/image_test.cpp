// SPDX-License-Identifier: GPL-3.0-or-later
// The image: its colour key, box, work files and record, GIF files of every
// size, and the movie, where an animated GIF keeps its frame delays.
#include "objects/image.h"

#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/image_utils.h"
#include "common/typed_stream.h"
#include "objects/gif_frames.h"
#include "objects_test_support.h"
#include "swf_check.h"

#include <QProcess>
#include <QRegularExpression>
#include <fstream>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Feeds generated pictures, GIF files and hand-written records to image objects on a fixture slide
// and checks pixels, boxes, work files and stored data. Expected values are computed by hand or
// read back by programs outside the project: gifsicle for GIF delays, a Python parser for the
// movies. The helpers between the tests start those programs, report a failure to the running test
// and still return a value. Movie tests first give the slide a background frame and a length, then
// write the scene and count what the parser finds in it.
QImage flat(int w, int h, QRgb colour) {
    QImage p = newBitmap(w, h);
    p.fill(colour);
    return p;
}

uint8_t alphaAt(const QImage& p, int x, int y) {
    // Reads the row as 32-bit pixels, so the picture must have a 32-bit format, and x and y must
    // lie inside it.
    return uint8_t(qAlpha(reinterpret_cast<const QRgb*>(p.constScanLine(y))[x]));
}

struct ImageTest : test::SceneFixture {
    TKImage* newImage() { return TKBase::construct<TKImage>(*slide); }
    fs::path file(const std::string& name) const { return dir / name; }
};

TEST_F(ImageTest, TheColourKeyWorksOnTheCurrentPicture) {
    // The key (top-left) and pixels at red distances 20, 50 and 100.
    QImage p = flat(4, 1, 0xFF000000u);
    p.setPixel(1, 0, 0xFF140000u);
    p.setPixel(2, 0, 0xFF320000u);
    p.setPixel(3, 0, 0xFF640000u);
    TKImage* image = newImage();
    image->setPicture(p, false);
    ASSERT_TRUE(image->canKey());
    // No tolerance has been set yet, so the values below rest on the default of 100.
    image->setTransparent(true);
    const QImage& keyed = image->image();
    // d² x 255 / 100², below 32 cleared, at the tolerance and beyond kept.
    EXPECT_EQ(alphaAt(keyed, 0, 0), 0);
    // 20² x 255 / 100² = 10.2, which falls under the limit of 32 and is cleared to 0.
    EXPECT_EQ(alphaAt(keyed, 1, 0), 0) << "10 is below 32";
    // 50² x 255 / 100² = 63.75, rounded to 64.
    EXPECT_EQ(alphaAt(keyed, 2, 0), 64);
    EXPECT_EQ(alphaAt(keyed, 3, 0), 255);

    // A lower tolerance leaves the alpha the wider key gave outside it.
    image->setTolerance(40);
    // Distance 50 now lies outside the tolerance of 40. Keying afresh from the original would give
    // 255 here, so the 64 shows that the key works on the picture as it stands.
    EXPECT_EQ(alphaAt(image->image(), 2, 0), 64);
    EXPECT_EQ(alphaAt(image->image(), 1, 0), 64) << "400 x 255 / 1600";
    // Switching the key off brings back full alpha, including the pixels that were cleared to 0.
    image->setTransparent(false);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(alphaAt(image->image(), x, 0), 255);
    // Even the key pixel itself, at distance 0, is kept, because a distance equal to the tolerance
    // counts as outside.
    image->setTolerance(0);
    image->setTransparent(true);
    EXPECT_EQ(alphaAt(image->image(), 0, 0), 255) << "a tolerance of 0 keys nothing";

    // A picture with transparency cannot be keyed.
    QImage soft = flat(2, 2, 0xFF102030u);
    // One half-transparent pixel is enough to rule the key out. The key was switched on just
    // above, yet it reads as off once this picture is set.
    soft.setPixel(1, 1, 0x80102030u);
    image->setPicture(soft, false);
    EXPECT_FALSE(image->canKey());
    EXPECT_FALSE(image->transparent());
}

TEST_F(ImageTest, TurnsKeepTheCornerAndNewPicturesTheCentre) {
    TKImage* image = newImage();
    image->setBounds({0, 0, 10, 10});
    image->setPicture(flat(200, 100, 0xFF336699u), false);
    // The old centre is (5, 5), so a 200 x 100 picture runs from 5 - 100 to 5 + 100 and from 5 -
    // 50 to 5 + 50.
    EXPECT_EQ(image->bounds(), (TFloatRect{-95, -45, 105, 55}));
    image->rotate90(true);
    // The left and top edges stay and the sides swap: -95 + 100 = 5 and -45 + 200 = 155.
    EXPECT_EQ(image->bounds(), (TFloatRect{-95, -45, 5, 155}));
    EXPECT_EQ(image->image().size(), QSize(100, 200));

    QImage marked = flat(3, 1, 0xFF000000u);
    marked.setPixel(0, 0, 0xFFFF0000u);
    image->setPicture(marked, false);
    image->flip(true);
    // Red has moved from the left end to the right. In a picture one row high an upside-down flip
    // would have left it at 0, so this also pins down what true means.
    EXPECT_EQ(image->image().pixel(2, 0), 0xFFFF0000u);
}

TEST_F(ImageTest, ANewPictureIsReadBeforeTheOldWorkFilesGo) {
    TKImage* image = newImage();
    const fs::path good = file("good.png");
    test::savePng(flat(2500, 1000, 0xFF204060u), good);
    ASSERT_TRUE(image->loadPictureFile(good.string()));
    // Shrunk to fit 2000 x 2000 and kept as the work file.
    EXPECT_EQ(image->image().size(), QSize(2000, 800));
    ASSERT_EQ(image->existingWorkFile(), image->workFile(".sc51"));

    // A file that is no picture changes nothing: the work file stays and
    // "Reset to original" still works.
    const fs::path bad = file("bad.png");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load tries it.
    std::ofstream(bad) << "not a picture";
    EXPECT_FALSE(image->loadPictureFile(bad.string()));
    EXPECT_TRUE(fs::exists(image->workFile(".sc51")));
    image->flip(false);
    // Neither the flip nor a picture set from memory may touch the work file; the reload must
    // bring back the loaded picture, not this 5 x 5 one.
    image->setPicture(flat(5, 5, 0xFFFFFFFFu), false);
    ASSERT_TRUE(image->reloadPicture());
    EXPECT_EQ(image->image().size(), QSize(2000, 800));
    EXPECT_EQ(image->image().pixel(0, 0), 0xFF204060u);
}

// A GIF of the frames with their delays (hundredths), put together by the
// outside tool from single pictures of our own writer.
fs::path animatedGif(const fs::path& folder, const std::vector<int>& delays) {
    // Each frame is saved as its own GIF, and its delay goes in front of its file name because
    // gifsicle applies the option to the frames that follow. The checks here are EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    QStringList args{"--no-warnings"};
    const QRgb colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (size_t i = 0; i < delays.size(); ++i) {
        const fs::path one = folder / ("f" + std::to_string(i) + ".gif");
        EXPECT_TRUE(saveBitmap32AsGif(flat(40, 30, colours[i % 4]), one.string()));
        args << "--delay" << QString::number(delays[i]) << QString::fromStdString(one.string());
    }
    const fs::path out = folder / "anim.gif";
    args << "-o" << QString::fromStdString(out.string());
    QProcess p;
    p.start("gifsicle", args);
    EXPECT_TRUE(p.waitForFinished(30000) && p.exitCode() == 0)
        << p.readAllStandardError().toStdString();
    return out;
}

// The delays gifsicle reads from the file, in hundredths.
std::vector<int> gifsicleDelays(const fs::path& gif) {
    QProcess p;
    p.start("gifsicle", {"--info", QString::fromStdString(gif.string())});
    EXPECT_TRUE(p.waitForFinished(30000));
    std::vector<int> delays;
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    QRegularExpression delay(QStringLiteral("delay (\\d+)\\.(\\d\\d)s"));
    for (auto it = delay.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        // "0.25s" gives 0 x 100 + 25 = 25. A frame printed without a delay adds no entry, so the
        // list can be shorter than the GIF.
        delays.push_back(m.captured(1).toInt() * 100 + m.captured(2).toInt());
    }
    return delays;
}

// Per sprite of the movie: its frames and its placements, through the
// outside parser.
std::vector<std::pair<int, int>> spriteFrames(const fs::path& swf) {
    // Takes the folder of the check script and the movie as arguments and prints one line of two
    // numbers per sprite, looking only at the movie's top-level tags.
    constexpr const char* kProbe = R"(
import io, sys
sys.path.insert(0, sys.argv[1])
import swfcheck
from yaswfp import swfparser
with open(sys.argv[2], "rb") as f:
    for t in swfparser.SWFParser(io.BytesIO(f.read())).tags:
        if getattr(t, "name", "") == "DefineSprite":
            names = [getattr(c, "name", "") for c in t.ControlTags]
            print(names.count("ShowFrame"), names.count("PlaceObject2"))
)";
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", kProbe, QString::fromStdString(test::swfCheckScript().parent_path().string()),
             QString::fromStdString(swf.string())});
    std::vector<std::pair<int, int>> out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return out;
    }
    // The size test drops the empty piece after the last line break.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (const QList<QByteArray> f = line.split(' '); f.size() == 2)
            out.emplace_back(f[0].toInt(), f[1].toInt());
    return out;
}

TEST_F(ImageTest, AnAnimatedGifKeepsItsFileAndItsDelaysInTheMovie) {
    const std::vector<int> wanted = {10, 2, 25};
    const fs::path gif = animatedGif(dir.path(), wanted);
    // Confirms the input first, so that a wrong frame count further down cannot come from a badly
    // made GIF.
    ASSERT_EQ(gifsicleDelays(gif), wanted);

    TKImage* image = newImage();
    image->setStartFrame(1);
    image->setEndFrame(60);
    ASSERT_TRUE(image->loadPictureFile(gif.string()));
    EXPECT_TRUE(image->animated());
    // An animated GIF is kept as a .gif work file, which is read again below, and not as a still
    // picture.
    EXPECT_FALSE(fs::exists(image->workFile(".sc51")));
    EXPECT_EQ(image->image().size(), QSize(40, 30)) << "the first frame";

    QImage grey = flat(320, 240, 0xFF808080u);
    slide->frames().setFileName((dir / "work" / "3").string());
    ASSERT_TRUE(slide->frames().addFrame(grey, TKFrameRecord::kFormatRaw, 1.0));
    slide->frames().setLength(60);
    slide->setLength(60);
    const fs::path movie = dir / "gif.swf";
    test::writeSceneMovie(*slide, 320, 240, movie);
    test::expectOutsideParserAccepts(movie);

    // Each sub-image lasts trunc(0.3 x delay) frames, at least one, and one
    // frame follows the last.
    int frames = 1;
    // For delays 10, 2 and 25 the sum is 1 + 3 + 1 + 7 = 12. Below 4 hundredths the product would
    // truncate to 0 (3 gives 0.9), hence the branch with 1.
    for (int d : gifsicleDelays(image->workFile(".gif")))
        frames += d >= 4 ? int(30 * d * 10 / 1000) : 1;
    int found = 0;
    // The sprite of the GIF is recognised by its three placements, one per sub-image.
    for (const auto& [showFrames, places] : spriteFrames(movie))
        if (places == int(wanted.size())) {
            ++found;
            EXPECT_EQ(showFrames, frames);
        }
    // Without this count the loop would pass when no sprite matched.
    EXPECT_EQ(found, 1);
}

TEST_F(ImageTest, GifSizesAreCheckedBeforeAnythingIsMade) {
    const fs::path gif = animatedGif(dir.path(), {10, 10});
    std::vector<char> bytes;
    {
        std::ifstream in(gif, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 13u);
    // Writes a copy of the good GIF with one 16-bit field replaced, low byte first as GIF stores
    // it, and closes it before returning the path. The bytes in memory stay unchanged for the next
    // call.
    auto patched = [&](size_t at, uint16_t value, const char* name) {
        std::vector<char> b = bytes;
        b[at] = char(value & 0xFF);
        b[at + 1] = char(value >> 8);
        const fs::path f = dir / name;
        std::ofstream(f, std::ios::binary).write(b.data(), long(b.size()));
        return f;
    };
    // The logical screen, then the first sub-image's width (its descriptor
    // follows the global palette and gifsicle's extensions).
    TKGifFile out;
    std::string why;
    // Offset 6, straight after the signature, holds the width of the logical screen.
    EXPECT_FALSE(readGifFile(patched(6, 40000, "screen.gif"), out, false, &why));
    EXPECT_NE(why.find("screen"), std::string::npos) << why;
    size_t desc = 0;
    // A comma opens a sub-image descriptor, with the width 5 and the height 7 bytes on. The same
    // byte can turn up in the palette, so both sizes must match too. The search starts after the
    // 13 bytes of signature and screen descriptor, which leaves 0 free to mean not found.
    for (size_t i = 13; i + 9 < bytes.size(); ++i)
        if (bytes[i] == ',' && bytes[i + 5] == 40 && bytes[i + 7] == 30) {
            desc = i;
            break;
        }
    ASSERT_NE(desc, 0u);
    EXPECT_FALSE(readGifFile(patched(desc + 5, 30000, "frame.gif"), out, false, &why));
    EXPECT_NE(why.find("sub-image"), std::string::npos) << why;
    TKImage* image = newImage();
    // Loads the file patched just above through the object: a refused GIF must leave no work file
    // behind.
    EXPECT_FALSE(image->loadPictureFile((dir / "frame.gif").string()));
    EXPECT_TRUE(image->existingWorkFile().empty());
}

// The bitmaps of a movie (tag and size) and its classes, through the
// outside parser.
std::vector<std::string> movieBitmaps(const fs::path& swf) {
    // Goes down into sprites, so bitmaps nested there are listed as well. The lines printed here
    // are compared as whole strings by the caller.
    constexpr const char* kProbe = R"(
import io, sys
sys.path.insert(0, sys.argv[1])
import swfcheck
from yaswfp import swfparser
def walk(tags):
    for t in tags:
        name = getattr(t, "name", "")
        if name == "DefineSprite":
            walk(t.ControlTags)
        elif name in ("DefineBitsLossless", "DefineBitsLossless2"):
            print(name, t.BitmapWidth, t.BitmapHeight)
        elif name == "SymbolClass":
            for _, n in t.Symbols:
                print("class", n)
with open(sys.argv[2], "rb") as f:
    walk(swfparser.SWFParser(io.BytesIO(f.read())).tags)
)";
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", kProbe, QString::fromStdString(test::swfCheckScript().parent_path().string()),
             QString::fromStdString(swf.string())});
    std::vector<std::string> out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return out;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out.push_back(line.toStdString());
    return out;
}

TEST_F(ImageTest, StillPicturesGoIntoTheMovieAtTheSizeOfTheirBox) {
    QImage grey = flat(320, 240, 0xFF808080u);
    slide->frames().setFileName((dir / "work" / "3").string());
    ASSERT_TRUE(slide->frames().addFrame(grey, TKFrameRecord::kFormatRaw, 1.0));
    slide->frames().setLength(60);
    slide->setLength(60);
    // An opaque screen shot in 256 colours, a keyed picture with alpha;
    // both stretched to their boxes.
    TKImage* shot = newImage();
    shot->setSourceKind(kImageFromScreen);
    ASSERT_TRUE(shot->loadScreenPicture(flat(50, 40, 0xFF00FF00u)));
    shot->setBounds({-100, -50, 0, 30});
    TKImage* keyed = newImage();
    keyed->setNumber(2);
    keyed->setPicture(flat(30, 30, 0xFFFF0000u), false);
    // Every pixel equals the key colour, so the picture becomes transparent and needs the bitmap
    // tag with alpha.
    keyed->setTransparent(true);
    keyed->setBounds({0, 0, 60, 45});
    for (TKImage* i : {shot, keyed}) {
        i->setStartFrame(1);
        i->setEndFrame(60);
    }
    const fs::path movie = dir / "still.swf";
    test::writeSceneMovie(*slide, 320, 240, movie);
    test::expectOutsideParserAccepts(movie);
    const std::vector<std::string> found = movieBitmaps(movie);
    auto count = [&](const std::string& line) {
        return std::count(found.begin(), found.end(), line);
    };
    // The boxes decide the size, not the 50 x 40 and 30 x 30 sources: 0 - (-100) = 100 by 30 -
    // (-50) = 80. The opaque picture uses the tag without alpha.
    EXPECT_EQ(count("DefineBitsLossless 100 80"), 1);
    EXPECT_EQ(count("DefineBitsLossless2 60 45"), 1);
    EXPECT_EQ(count("class scbase"), 2);
}

// An image record of `version` with a 2 x 1 picture.
TKStream imageRecord(int version) {
    // The order of the writes is the record layout, and the tolerance is present only from version
    // 80 on. The picture comes last, which the cut record in the next test relies on.
    TKStream s;
    test::writeBaseRecord(s, kKindImage, version);
    s.writeByte(kImageFromScreen);
    s.writeInteger(200);
    s.writeBoolean(true);
    s.writeBoolean(false);
    if (version >= 80)
        s.writeInteger(37);
    s.writeString("People");
    QImage p = flat(2, 1, 0xFF0000FFu);
    p.setPixel(1, 0, 0xFFFF0000u);
    s.writeBitmap(p);
    // The reader needs the version to choose the layout: 79 becomes 7 and 9, 110 becomes 11 and 0.
    s.setVersion(uint8_t(version / 10), uint8_t(version % 10));
    s.setPosition(0);
    return s;
}

TEST_F(ImageTest, RecordsOfEachLayoutReadAndWriteTheCurrentOne) {
    // 79 is the last layout without a tolerance and 80 the first with one, so the pair covers both
    // sides of the change.
    for (int version : {79, 80, 110}) {
        SCOPED_TRACE(version);
        TKStream s = imageRecord(version);
        const TKObjectReadResult r = owner.registry.readObject(s, *slide, false);
        ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
        // Nothing left over means that the reader took exactly the fields of this layout.
        EXPECT_EQ(s.remaining(), 0);
        auto* image = dynamic_cast<TKImage*>(r.object);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->sourceKind(), kImageFromScreen);
        EXPECT_EQ(image->imageOpacity(), 200);
        EXPECT_EQ(image->opacity(), 200);
        // A record without the field falls back to 100 instead of the 37 written from version 80
        // on.
        EXPECT_EQ(image->tolerance(), version >= 80 ? 37 : 100);
        EXPECT_EQ(image->clipartFolder(), "People");
        EXPECT_EQ(image->image().pixel(1, 0), 0xFFFF0000u);

        TKStream out;
        ASSERT_TRUE(image->saveToStream(out, false));
        out.setPosition(0);
        const TKObjectReadResult again = owner.registry.readObject(out, *slide, false);
        ASSERT_EQ(again.status, TKObjectReadStatus::Object) << again.error;
        EXPECT_EQ(out.remaining(), 0);
        auto* twin = dynamic_cast<TKImage*>(again.object);
        EXPECT_EQ(twin->tolerance(), image->tolerance());
        EXPECT_EQ(twin->image(), image->image());
    }
    // Cut inside the picture: the load stops at the object.
    TKStream s = imageRecord(110);
    std::vector<uint8_t> cut(s.bytes().begin(), s.bytes().end() - 4);
    TKStream damaged;
    damaged.write(cut);
    // The bytes alone do not set the stream's version, so the new stream has to be given it again.
    damaged.setVersion(11, 0);
    damaged.setPosition(0);
    EXPECT_EQ(owner.registry.readObject(damaged, *slide, false).status, TKObjectReadStatus::Failed);
}

TEST_F(ImageTest, AnUndoSnapshotKeepsTheWorkFileAndACopyGetsItsOwn) {
    TKImage* image = newImage();
    const fs::path png = file("pic.png");
    test::savePng(flat(30, 20, 0xFF405060u), png);
    ASSERT_TRUE(image->loadPictureFile(png.string()));
    const fs::path work = image->workFile(".sc51");
    ASSERT_TRUE(fs::exists(work));

    TKStream snap;
    // With true the save is a snapshot and takes the work file along; the read with true below
    // gives it to the restored object.
    ASSERT_TRUE(image->saveToStream(snap, true));
    EXPECT_FALSE(fs::exists(work)) << "moved under the snapshot's name";
    snap.setPosition(0);
    const TKObjectReadResult r = owner.registry.readObject(snap, *slide, true);
    ASSERT_EQ(r.status, TKObjectReadStatus::Object) << r.error;
    auto* back = dynamic_cast<TKImage*>(r.object);
    ASSERT_TRUE(back);
    EXPECT_TRUE(fs::exists(back->workFile(".sc51")));

    auto other = newSlide(4);
    auto* copy = dynamic_cast<TKImage*>(back->clone(*other));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(fs::exists(copy->workFile(".sc51")));
    // The clone needs a file under its own name, otherwise a change to one image's work file would
    // reach the other.
    EXPECT_NE(copy->workFile(".sc51"), back->workFile(".sc51"));
    EXPECT_EQ(copy->image(), back->image());
    copy->deleteFromSlide();
}

} // namespace
} // namespace sc
