// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/wav_mp4_utils.h"

#include "../recording/clip_fixtures.h"
#include "common/byte_order.h"
#include "status_assert.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- MP4 atoms by hand ----

Bytes be32(uint32_t v) {
    // MP4 numbers are big-endian, unlike those of WAV files, so the atoms need their own helpers
    // beside putLE.
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes be64(uint64_t v) {
    // The high half goes first, so a value below 2^32 shows up as four zero bytes followed by its
    // 32-bit form.
    Bytes b = be32(uint32_t(v >> 32));
    for (uint8_t x : be32(uint32_t(v)))
        b.push_back(x);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The size field counts its own four bytes and the four of the type as well, so a body of 100
// bytes gives 108. The type must have at least four characters, and just those are copied, without
// the terminator.
Bytes atom(const char* type, const Bytes& body) {
    return cat({be32(uint32_t(body.size() + 8)), Bytes(type, type + 4), body});
}

// The body is a version and flags word, the entry count and then the offsets, counted from the
// start of the file. Measured from the start of the atom, the count is at 12 and the first entry
// at 16, which the checks below rely on.
Bytes stco(const std::vector<uint32_t>& offsets) {
    Bytes body = cat({be32(0), be32(uint32_t(offsets.size()))});
    for (uint32_t o : offsets)
        body = cat({body, be32(o)});
    return atom("stco", body);
}

// Laid out like stco but with 8-byte entries: the high word of the first is at 16 and its low word
// at 20.
Bytes co64(const std::vector<uint64_t>& offsets) {
    Bytes body = cat({be32(0), be32(uint32_t(offsets.size()))});
    for (uint64_t o : offsets)
        body = cat({body, be64(o)});
    return atom("co64", body);
}

// Version 0 has 32-bit times. After the 8-byte atom header come flags, two times, the time scale
// and the duration, which puts the duration at 24.
Bytes mdhd0(uint32_t scale, uint32_t duration) {
    return atom("mdhd", cat({be32(0), be32(0), be32(0), be32(scale), be32(duration), be32(0)}));
}

// The leading byte 1 selects version 1, where both times and the duration take 64 bits. That moves
// the duration to 32, with its low word at 36.
Bytes mdhd1(uint32_t scale, uint64_t duration) {
    return atom("mdhd",
                cat({be32(0x01000000), be64(0), be64(0), be32(scale), be64(duration), be32(0)}));
}

// Nests the two atoms that get patched where a real movie keeps them: mdhd directly in mdia, and
// the offset table deeper down in minf and stbl.
Bytes track(const Bytes& mdhd, const Bytes& offsets) {
    return atom("trak", atom("mdia", cat({mdhd, atom("minf", atom("stbl", offsets))})));
}

struct TopAtom {
    std::string type;
    uint64_t pos, size;
};

std::vector<TopAtom> topAtoms(const Bytes& b) {
    std::vector<TopAtom> out;
    for (size_t p = 0; p + 8 <= b.size();) {
        const uint32_t size =
            uint32_t(b[p]) << 24 | uint32_t(b[p + 1]) << 16 | uint32_t(b[p + 2]) << 8 | b[p + 3];
        out.push_back(
            {std::string(b.begin() + std::ptrdiff_t(p + 4), b.begin() + std::ptrdiff_t(p + 8)), p,
             size});
        // A size below the 8-byte header cannot lead on to the next atom, and a size of 0 would
        // repeat the same position forever. The odd atom has already been recorded at this point.
        if (size < 8)
            break;
        p += size;
    }
    return out;
}

std::string layoutOf(const Bytes& b) {
    std::string s;
    for (const auto& a : topAtoms(b))
        s += (s.empty() ? "" : ",") + a.type;
    return s;
}

// There is no bounds check, so callers must first make sure that the atom is present and long
// enough, which is why the searches are followed by count assertions.
uint32_t be32At(const Bytes& b, size_t pos) {
    return uint32_t(b[pos]) << 24 | uint32_t(b[pos + 1]) << 16 | uint32_t(b[pos + 2]) << 8 |
           b[pos + 3];
}

// Start of every atom of the type, in file order.
std::vector<size_t> findAll(const Bytes& b, const char* type) {
    std::vector<size_t> out;
    // Starts at 4 because the size field comes before the type, which also keeps i - 4 from going
    // below zero. Scanning bytes reaches nested atoms without walking the tree, but would also
    // match the same four letters inside media data. The handmade files fill that data with 0x55,
    // so no false match arises.
    for (size_t i = 4; i + 4 <= b.size(); ++i)
        if (std::equal(type, type + 4, b.begin() + std::ptrdiff_t(i)))
            out.push_back(i - 4);
    return out;
}

test::ToolResult ffmpeg(const QStringList& args) {
    // Printing errors alone means that empty error output can be read as a flawless run. The other
    // switches keep the tool from waiting for input or asking before it overwrites a file.
    return test::runTool("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + args);
}

// A one-second H.264 and AAC movie made by the outside encoder.
std::filesystem::path makeMovie(const std::filesystem::path& file, bool fastStart) {
    // Both generated sources are endless, so the one-second limit is what ends the encoding.
    QStringList args{"-f",       "lavfi",   "-i",   "testsrc=size=96x64:rate=30",
                     "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=44100",
                     "-t",       "1",       "-c:v", "libx264",
                     "-pix_fmt", "yuv420p", "-c:a", "aac"};
    args << "-movflags" << (fastStart ? "+faststart" : "0")
         << QString::fromStdString(file.string());
    const auto r = ffmpeg(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return file;
}

// Checksums of every decoded frame, so moved data must still be found.
std::string frameSums(const std::filesystem::path& file) {
    // The sums are taken from decoded frames, not from file bytes, so they stay equal when data
    // moves and change when an offset leads to the wrong place.
    const auto r = ffmpeg({"-i", QString::fromStdString(file.string()), "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// ---- WAV ----

Bytes mixedHeader(uint32_t dataSize) {
    Bytes h = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out the first 8 bytes of the file. The header has 46 bytes, hence 38
    // more than the samples: 12 bytes of samples give 50.
    putLE<uint32_t>(h, dataSize + 38);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk has 18 bytes instead of the minimal 16. The extra two are the zero
    // extension length written last, and they put the data size at offset 42 and the samples at
    // 46.
    putLE<uint32_t>(h, 18);
    putLE<uint16_t>(h, 1);
    putLE<uint16_t>(h, 1);
    putLE<uint32_t>(h, 22050);
    // Bytes per second: 22050 samples of two bytes each.
    putLE<uint32_t>(h, 44100);
    putLE<uint16_t>(h, 2);
    putLE<uint16_t>(h, 16);
    putLE<uint16_t>(h, 0);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    putLE<uint32_t>(h, dataSize);
    return h;
}

std::vector<int16_t> samplesAfterHeader(const Bytes& wav) {
    std::vector<int16_t> s;
    // Testing i + 1 ignores a lone last byte, so a file of odd length is never read past its end.
    for (size_t i = kMixedWavHeaderSize; i + 1 < wav.size(); i += 2)
        s.push_back(getLE<int16_t>(wav.data() + i));
    return s;
}

// What makeMP4FastStart did, or nothing (the test failing with its
// message) when it failed.
std::optional<Mp4FastStartResult> fastStart(const std::filesystem::path& folder,
                                            const std::string& name, int frames) {
    const Result<Mp4FastStartResult> done = makeMP4FastStart(folder, name, frames);
    // A failure is recorded here with its message, and the empty optional returned then differs
    // from whatever result the caller compares it with.
    if (!done) {
        ADD_FAILURE() << done.message();
        return std::nullopt;
    }
    return *done;
}

} // namespace

// An outside encoder's movie with its index at the end: afterwards the index
// comes first, every frame still decodes to the same picture and sound, and
// a leftover "tmp.mp4" in the folder is not touched.
TEST(MakeMP4FastStart, OutsideMovie) {
    test::TempDir dir;
    const auto file = makeMovie(dir / "movie.mp4", false);
    const Bytes before = test::readFile(file);
    // Confirms that the encoder really left the index at the end. Otherwise there would be nothing
    // to move and the checks below would prove little.
    ASSERT_EQ(layoutOf(before), "ftyp,free,mdat,moov");
    const std::string sums = frameSums(file);
    test::writeFile(dir / "tmp.mp4", {1, 2, 3});

    // A frame count of 0 asks for no minimum duration, so just the order of the atoms and the
    // offsets change.
    ASSERT_EQ(fastStart(dir.path(), "movie.mp4", 0), Mp4FastStartResult::Rewritten);
    const Bytes after = test::readFile(file);
    EXPECT_EQ(layoutOf(after), "ftyp,moov,free,mdat");
    // Moving the index neither adds nor drops bytes; offsets are patched in place at their old
    // width.
    EXPECT_EQ(after.size(), before.size());
    test::keepArtifact(file, "MakeMP4FastStart.OutsideMovie.mp4");
    const auto check = ffmpeg({"-i", QString::fromStdString(file.string()), "-f", "null", "-"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(frameSums(file), sums);
    EXPECT_EQ(test::readFile(dir / "tmp.mp4"), (Bytes{1, 2, 3}));

    // Once fast-start, the file stays as it is.
    EXPECT_EQ(fastStart(dir.path(), "movie.mp4", 0), Mp4FastStartResult::Unchanged);
    EXPECT_EQ(test::readFile(file), after);
}

TEST(MakeMP4FastStart, AlreadyFastStartIsLeftAlone) {
    test::TempDir dir;
    const auto file = makeMovie(dir / "movie.mp4", true);
    const Bytes before = test::readFile(file);
    // Looking for the prefix at position 0 alone checks how the layout starts and leaves the atoms
    // after moov open.
    ASSERT_EQ(layoutOf(before).rfind("ftyp,moov", 0), 0u);
    EXPECT_EQ(fastStart(dir.path(), "movie.mp4", 0), Mp4FastStartResult::Unchanged);
    EXPECT_EQ(test::readFile(file), before);
    EXPECT_EQ(fastStart(dir.path(), "absent.mp4", 0), Mp4FastStartResult::NoFile);
}

// Offsets move with the data; durations are raised to the frame count and
// never lowered; both header versions and both offset widths.
TEST(MakeMP4FastStart, PatchesIndex) {
    const Bytes ftyp = atom("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
    const Bytes mdat = atom("mdat", Bytes(100, 0x55));
    const uint32_t data = uint32_t(ftyp.size() + 8); // first byte of the media data
    // The four tracks cover different paths: a duration to raise with two offsets, a duration
    // already long enough with an empty table, the 64-bit forms of both atoms, and a time scale
    // that is left alone.
    const Bytes moov = atom("moov", cat({atom("mvhd", Bytes(100, 0)),
                                         track(mdhd0(30000, 9000), stco({data, data + 40})),
                                         track(mdhd0(44100, 14800), stco({})),
                                         track(mdhd1(30000, 5), co64({uint64_t(data) + 10})),
                                         track(mdhd0(600, 3), stco({data + 99}))}));
    test::TempDir dir;
    test::writeFile(dir / "m.mp4", cat({ftyp, mdat, moov}));
    ASSERT_EQ(fastStart(dir.path(), "m.mp4", 10), Mp4FastStartResult::Rewritten);
    const Bytes out = test::readFile(dir / "m.mp4");
    ASSERT_EQ(layoutOf(out), "ftyp,moov,mdat");
    // The index is put in front of the media data, which therefore moves back by the size of the
    // whole moov atom, and each offset must grow by that amount.
    const uint32_t shift = uint32_t(moov.size());

    const auto tables = findAll(out, "stco");
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(be32At(out, tables[0] + 12), 2u);
    EXPECT_EQ(be32At(out, tables[0] + 16), data + shift);
    EXPECT_EQ(be32At(out, tables[0] + 20), data + 40 + shift);
    EXPECT_EQ(be32At(out, tables[1] + 12), 0u); // empty table: nothing to move
    // The third track uses co64, so the third stco found belongs to the fourth track. Its offset
    // points at the last of the 100 media bytes.
    EXPECT_EQ(be32At(out, tables[2] + 16), data + 99 + shift);
    const auto wide = findAll(out, "co64");
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(be32At(out, wide[0] + 16), 0u);
    EXPECT_EQ(be32At(out, wide[0] + 20), data + 10 + shift);
    // The bytes the offsets point at are still the media data.
    EXPECT_EQ(out[data + shift], 0x55);
    EXPECT_EQ(out[data + 99 + shift], 0x55);

    const auto headers = findAll(out, "mdhd");
    ASSERT_EQ(headers.size(), 4u);
    // At scale 30000 a frame lasts 1000 units and at 44100 it lasts 1470. Ten frames thus need
    // 10000, above the stored 9000, but for sound 14700, below the stored 14800, which stays.
    EXPECT_EQ(be32At(out, headers[0] + 24), 10000u); // video raised to 10 x 1000
    EXPECT_EQ(be32At(out, headers[1] + 24), 14800u); // audio already above 10 x 1470
    EXPECT_EQ(be32At(out, headers[2] + 32), 0u);     // version 1: 64-bit duration at 32
    EXPECT_EQ(be32At(out, headers[2] + 36), 10000u);
    EXPECT_EQ(be32At(out, headers[3] + 24), 3u); // other time scales are left

    // With the index already first only the durations change.
    test::writeFile(dir / "first.mp4", cat({ftyp, moov, mdat}));
    ASSERT_EQ(fastStart(dir.path(), "first.mp4", 10), Mp4FastStartResult::Rewritten);
    const Bytes first = test::readFile(dir / "first.mp4");
    // No data moves in this file, so adding the size of the index here would be wrong: the offset
    // stays at 24, the 16 bytes of ftyp plus the 8-byte mdat header.
    EXPECT_EQ(be32At(first, findAll(first, "stco")[0] + 16), data);
    EXPECT_EQ(be32At(first, findAll(first, "mdhd")[0] + 24), 10000u);
}

// Files whose atoms do not add up are refused and left as they were.
TEST(MakeMP4FastStart, RefusesDamagedFiles) {
    const Bytes ftyp = atom("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0});
    const Bytes mdat = atom("mdat", Bytes(64, 0x55));
    const uint32_t data = uint32_t(ftyp.size() + 8);
    auto moovOf = [](const Bytes& body) { return atom("moov", body); };
    // The child gives its size as 4, less than its own 8-byte header, so a reader that trusted it
    // would step into the middle of that header.
    const Bytes shortChild = atom("trak", cat({be32(4), Bytes{'m', 'd', 'i', 'a'}}));
    Bytes escaping = atom("trak", atom("mdia", Bytes(16, 0)));
    // Byte 11 is the low byte of the child's size: the parent's header takes bytes 0 to 7 and the
    // size field 8 to 11. The child then claims 200 bytes inside a parent of 32.
    escaping[11] = 200; // the child claims more than its parent holds
    Bytes countTooLarge = stco({data});
    // Byte 15 is the low byte of the entry count, so the table promises 50 offsets while the atom
    // holds one.
    countTooLarge[15] = 50;
    // Some cases break a size, the others are well formed but cannot be used: an offset far beyond
    // the small file, no index to move, or two indexes with no way to tell which one counts.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"child below its header", cat({ftyp, mdat, moovOf(shortChild)})},
        {"child passing its parent", cat({ftyp, mdat, moovOf(escaping)})},
        {"offset table longer than its atom",
         cat({ftyp, mdat, moovOf(track(mdhd0(30000, 1), countTooLarge))})},
        {"offset outside the data",
         cat({ftyp, mdat, moovOf(track(mdhd0(30000, 1), stco({100000})))})},
        {"top-level size below its header", cat({ftyp, be32(4), Bytes{'m', 'd', 'a', 't'}})},
        {"top-level atom passing the end", cat({ftyp, be32(4000), Bytes{'m', 'd', 'a', 't'}})},
        {"no index", cat({ftyp, mdat})},
        {"two indexes", cat({ftyp, mdat, moovOf({}), moovOf({})})},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir / "bad.mp4", c.file);
        const Result<Mp4FastStartResult> done = makeMP4FastStart(dir.path(), "bad.mp4", 10);
        EXPECT_FALSE(done);
        // The message has to name the file, and the bytes must be identical afterwards, so a
        // refusal may not leave a half-written movie.
        EXPECT_NE(done.message().find("bad.mp4"), std::string::npos);
        EXPECT_EQ(test::readFile(dir / "bad.mp4"), c.file);
    }
}

TEST(MixWavFiles, MixesAndPads) {
    test::TempDir dir;
    const auto a = dir / "rec.wav", b = dir / "recsc.wav", out = dir / "recmix.wav";
    // Samples are added, not averaged, and limited to 32700 either way: 30000 + 30000 gives 32700
    // and 100 - 50 gives 50. The fourth sample has no partner, yet 32767 still comes down to
    // 32700, while 7 and -9 pass through unchanged.
    test::writeFile(a, test::wav16({30000, -30000, 100, 32767, 7, -9}, 1, 22050));
    test::writeFile(b, test::wav16({30000, -30000, -50}, 1, 22050));
    ASSERT_TRUE(test::isOk(mixWavFiles(a, b, out)));
    const Bytes wav = test::readFile(out);
    // Six samples of two bytes follow the header, as many as the longer input has.
    ASSERT_EQ(wav.size(), size_t(kMixedWavHeaderSize + 12));
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + kMixedWavHeaderSize), mixedHeader(12));
    // The shorter track goes on as silence; lone samples are clamped too.
    EXPECT_EQ(samplesAfterHeader(wav), (std::vector<int16_t>{32700, -32700, 50, 32700, 7, -9}));
    // A successful mix consumes its inputs, so a caller who still needs the separate tracks must
    // copy them first.
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
}

TEST(MixWavFiles, LengthOfTheLongerInput) {
    test::TempDir dir;
    const auto a = dir / "a.wav", b = dir / "b.wav", out = dir / "mix.wav";
    // The second input has a chunk before its samples.
    test::writeFile(a, test::wav16(test::tone(440, 22050, 2 * 22050, 0.3), 1, 22050));
    test::writeFile(b, test::riffWave({{"fmt ", test::fmtBody(1, 22050, 16)},
                                       {"LIST", Bytes(7, 'x')},
                                       {"data", test::pcm16(test::tone(300, 22050, 3 * 22050))}}));
    ASSERT_TRUE(mixWavFiles(a, b, out));
    const Bytes wav = test::readFile(out);
    // The sizes inside the header must agree with the real file: offset 42 counts the samples
    // alone and offset 4 everything after the first 8 bytes. Three seconds make 46 + 2 * 3 * 22050
    // = 132346 bytes.
    EXPECT_EQ(getLE<uint32_t>(wav.data() + 42), wav.size() - 46);
    EXPECT_EQ(getLE<uint32_t>(wav.data() + 4), wav.size() - 8);
    EXPECT_EQ(wav.size(), size_t(46 + 2 * 3 * 22050));
    test::keepArtifact(out, "MixWavFiles.LengthOfTheLongerInput.wav");
    const auto soxi = test::runTool("soxi", {"-D", QString::fromStdString(out.string())});
    ASSERT_TRUE(soxi.started);
    EXPECT_EQ(soxi.exitCode, 0) << soxi.err;
    // Empty output is turned into "0" because stod throws on an empty string; the test then fails
    // on the comparison instead of on an exception.
    EXPECT_NEAR(std::stod(soxi.out.empty() ? "0" : soxi.out), 3.0, 0.001);
}

// Inputs of another format, or missing, fail the mix: nothing is written and
// nothing is deleted.
TEST(MixWavFiles, RefusedInputsAreKept) {
    const auto good = test::wav16({1, 2, 3}, 1, 22050);
    // The second input is the one that is refused while the first is fine, so the mix must check
    // both before it writes or deletes anything.
    struct Case {
        const char* name;
        Bytes second;
    } cases[] = {
        {"stereo", test::wav16({1, 2, 3, 4}, 2, 22050)},
        {"44100 Hz", test::wav16({1, 2, 3}, 1, 44100)},
        {"8-bit", test::riffWave({{"fmt ", test::fmtBody(1, 22050, 8)}, {"data", Bytes(4, 128)}})},
        {"not PCM",
         test::riffWave({{"fmt ", test::fmtBody(1, 22050, 16, 3)}, {"data", Bytes(4, 0)}})},
        {"no data chunk", test::riffWave({{"fmt ", test::fmtBody(1, 22050, 16)}})},
        {"not a WAV file", Bytes(100, 'x')},
    };
    test::TempDir dir;
    const auto a = dir / "a.wav", b = dir / "b.wav", out = dir / "mix.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(a, good);
        test::writeFile(b, c.second);
        const Status mixed = mixWavFiles(a, b, out);
        EXPECT_FALSE(mixed);
        // The message must name the input at fault, not the first one or the output.
        EXPECT_NE(mixed.message().find("b.wav"), std::string::npos) << mixed.message();
        EXPECT_EQ(test::readFile(a), good);
        EXPECT_EQ(test::readFile(b), c.second);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // With the second input gone altogether, the first must still survive the failed mix.
    std::filesystem::remove(b);
    EXPECT_FALSE(mixWavFiles(a, b, out));
    EXPECT_EQ(test::readFile(a), good);
}

TEST(GetMP3Duration, AgreesWithOutsideProbe) {
    test::TempDir dir;
    const auto file = dir / "clip.mp3";
    test::writeMp3(file, test::tone(440, 22050, 2 * 22050), 22050, 1);
    const auto ms = getMP3Duration(file);
    ASSERT_TRUE(test::isOk(ms));
    const auto probe =
        test::runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                  "default=nw=1:nk=1", QString::fromStdString(file.string())});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    // An MP3 frame at 22050 Hz holds 576 samples, about 26.1 ms, so 27 ms lets the two
    // measurements differ by one frame.
    EXPECT_NEAR(double(*ms), std::stod(probe.out) * 1000, 27);
    // Encoding works in whole frames and pads the end, so the result may exceed the two seconds of
    // sound but not fall short of them.
    EXPECT_GE(*ms, 2000);

    // A repeated 0x33 never contains the 0xFF that begins an MP3 frame, so no duration can be
    // worked out. This must be an error with a message, not a length of 0.
    test::writeFile(dir / "noise.mp3", Bytes(3000, 0x33));
    const Result<int64_t> noise = getMP3Duration(dir / "noise.mp3");
    EXPECT_FALSE(noise);
    EXPECT_FALSE(noise.message().empty());
    EXPECT_FALSE(getMP3Duration(dir / "absent.mp3"));
}
