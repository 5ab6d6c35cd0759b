// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/wav_mp4_utils.h"

#include "common/byte_order.h"
#include "platform/atomic_file.h"
#include "platform/mp3_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace sc {

namespace {

// Moves an MP4 file's index ahead of its media data, mixes two mono WAV files into one and
// measures the play time of an MP3 file. For MP4, the top-level atoms are listed, a new order is
// chosen, an offset map records where each atom lands, and the index is patched in memory before
// the output is opened. Patching keeps the index at its old size, which is why the new positions
// can be computed first. Both writers send their output through an AtomicFile and finish with a
// commit.
uint32_t getBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t getBE64(const uint8_t* p) {
    return uint64_t(getBE32(p)) << 32 | getBE32(p + 4);
}

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void putBE64(uint8_t* p, uint64_t v) {
    putBE32(p, uint32_t(v >> 32));
    putBE32(p + 4, uint32_t(v));
}

bool readAt(std::ifstream& in, uint64_t pos, void* buffer, size_t size) {
    // A read that ran into the end of the file leaves the stream's fail bits set, and the seek
    // would then fail too. A short read counts as failure.
    in.clear();
    in.seekg(std::streamoff(pos));
    return bool(in.read(static_cast<char*>(buffer), std::streamsize(size)));
}

// ---- MP4 ----

struct TopAtom {
    uint64_t pos = 0;
    uint64_t size = 0; // header included
    uint32_t headerSize = 8;
    std::string type;
};

// The top-level atoms of the file, in order. A 64-bit size (size field 1)
// is followed; size 0 runs to the end of the file.
Status walkTopLevel(std::ifstream& in, uint64_t fileSize, std::vector<TopAtom>& atoms) {
    uint64_t pos = 0;
    while (pos < fileSize) {
        uint8_t h[16];
        // The subtraction cannot wrap, since the loop runs while pos is below fileSize.
        if (fileSize - pos < 8 || !readAt(in, pos, h, 8))
            return {ErrorKind::Truncated, "truncated atom header at offset " + std::to_string(pos)};
        TopAtom a;
        a.pos = pos;
        a.type.assign(reinterpret_cast<const char*>(h + 4), 4);
        const uint32_t size32 = getBE32(h);
        if (size32 == 1) {
            if (fileSize - pos < 16 || !readAt(in, pos + 8, h + 8, 8))
                return {ErrorKind::Truncated,
                        "truncated atom header at offset " + std::to_string(pos)};
            a.size = getBE64(h + 8);
            a.headerSize = 16;
        } else {
            a.size = size32 == 0 ? fileSize - pos : size32;
        }
        // The lower bound makes pos advance on each pass, so the loop ends; the upper bound keeps
        // pos within the file. A size field of 2 to 7 is refused here, being smaller than the
        // 8-byte header.
        if (a.size < a.headerSize || a.size > fileSize - pos)
            return {ErrorKind::Malformed, "atom \"" + a.type + "\" at offset " +
                                              std::to_string(pos) + " has an impossible size"};
        atoms.push_back(a);
        pos += a.size;
    }
    return {};
}

// Where the bytes of the input's top-level atoms lie in the output.
struct OffsetMap {
    struct Range {
        uint64_t oldPos, size, newPos;
    };
    std::vector<Range> ranges;

    // A range of 1000 bytes moved from 24 to 524 turns offset 40 into 540. The end is exclusive,
    // and comparing the difference with the size avoids a sum that could overflow. No value means
    // the offset lies in no recorded range.
    std::optional<uint64_t> map(uint64_t offset) const {
        for (const auto& r : ranges)
            if (offset >= r.oldPos && offset - r.oldPos < r.size)
                return offset - r.oldPos + r.newPos;
        return std::nullopt;
    }
};

// Edits the caller's index buffer in place through a reference, so the buffer must outlive the
// patcher and keep its size. Without an offset map the chunk tables are still checked but left as
// they are.
class MoovPatcher {
public:
    MoovPatcher(std::vector<uint8_t>& moov, const OffsetMap* offsets, int frameCount)
        : m_moov(moov), m_offsets(offsets), m_frameCount(frameCount) {}

    // The walk starts behind the index atom's own header, which is 8 or 16 bytes long.
    Status patch(size_t headerSize) { return walk(headerSize, m_moov.size(), 0); }

private:
    static bool isContainer(const uint8_t* type) {
        // Atoms outside this list are not descended into. The type is four raw bytes without a
        // terminator, hence memcmp.
        for (const char* t : {"trak", "mdia", "minf", "stbl"})
            if (std::memcmp(type, t, 4) == 0)
                return true;
        return false;
    }

    // Goes through the sibling atoms between two buffer positions and recurses into containers.
    // The usual chain trak, mdia, minf, stbl puts the chunk tables at depth 4; the limit of 8
    // bounds the recursion on damaged input.
    Status walk(size_t from, size_t to, int depth) {
        size_t a = from;
        while (a < to) {
            if (to - a < 8)
                return fail("trailing bytes inside an atom", a);
            const uint8_t* p = m_moov.data() + a;
            const uint32_t z = getBE32(p);
            // At least 8 bytes guarantees progress. The special sizes 0 and 1, accepted at the top
            // level, fail here.
            if (z < 8 || z > to - a)
                return fail("atom size that does not fit its parent", a);
            const uint8_t* type = p + 4;
            // Stays a success for atom types that need no patching, which are then stepped over by
            // their size.
            Status done;
            if (isContainer(type)) {
                done =
                    depth < 8 ? walk(a + 8, a + z, depth + 1) : fail("atoms nested too deeply", a);
            } else if (std::memcmp(type, "stco", 4) == 0) {
                done = patchOffsets(a, z, 4);
            } else if (std::memcmp(type, "co64", 4) == 0) {
                done = patchOffsets(a, z, 8);
            } else if (std::memcmp(type, "mdhd", 4) == 0) {
                done = patchDuration(a, z);
            }
            if (!done)
                return done;
            a += z;
        }
        return {};
    }

    // Counted from the atom's start, the entry count is at byte 12 and the entries follow from
    // byte 16, each 4 or 8 bytes wide.
    Status patchOffsets(size_t a, size_t z, size_t width) {
        if (z < 16)
            return fail("chunk offset table too short", a);
        uint8_t* p = m_moov.data() + a;
        const uint64_t n = getBE32(p + 12);
        // A 40-byte atom with 8-byte entries has room for (40 - 16) / 8 = 3 of them; a larger
        // count would run past the atom.
        if (n > (z - 16) / width)
            return fail("chunk offset table longer than its atom", a);
        // Placed after the checks, so a damaged table is reported even when no data moves.
        if (!m_offsets)
            return {};
        for (uint64_t i = 0; i < n; ++i) {
            uint8_t* e = p + 16 + i * width;
            const uint64_t old = width == 4 ? getBE32(e) : getBE64(e);
            const auto moved = m_offsets->map(old);
            if (!moved)
                return fail("chunk offset " + std::to_string(old) + " outside the media data", a);
            if (width == 4) {
                // The entry width cannot be raised to 64 bits here: the index would grow and the
                // positions already computed for the atoms behind it would be wrong.
                if (*moved > 0xFFFFFFFFu)
                    return fail("chunk offset that no longer fits 32 bits", a);
                putBE32(e, uint32_t(*moved));
            } else {
                putBE64(e, *moved);
            }
        }
        return {};
    }

    // Raises the duration of one media header in place. Version 0 has the time scale at byte 20
    // and a 4-byte duration at 24; version 1 has them at 28 and 32, the duration being 8 bytes.
    Status patchDuration(size_t a, size_t z) {
        if (m_frameCount <= 0)
            return {};
        uint8_t* p = m_moov.data() + a;
        if (z < 9)
            return fail("media header too short", a);
        const uint8_t version = p[8];
        if (version > 1)
            return fail("media header of unknown version", a);
        const size_t scaleAt = version == 0 ? 20 : 28;
        const size_t durationAt = scaleAt + 4;
        const size_t durationSize = version == 0 ? 4 : 8;
        if (z < durationAt + durationSize)
            return fail("media header too short", a);
        const uint32_t scale = getBE32(p + scaleAt);
        // 300 frames give 300000 units at scale 30000 and 441000 at 44100, ten seconds either way.
        // For another scale the target is 0, which is below no stored duration, so the value
        // stays.
        const uint64_t target = scale == 30000   ? uint64_t(m_frameCount) * 1000
                                : scale == 44100 ? uint64_t(m_frameCount) * 1470
                                                 : 0;
        if (version == 0) {
            // A target that does not fit the 32-bit field leaves the old duration in place.
            if (getBE32(p + durationAt) < target && target <= 0xFFFFFFFFu)
                putBE32(p + durationAt, uint32_t(target));
        } else if (getBE64(p + durationAt) < target) {
            putBE64(p + durationAt, target);
        }
        return {};
    }

    static Status fail(const std::string& what, size_t at) {
        return {ErrorKind::Malformed,
                "damaged index: " + what + " at offset " + std::to_string(at) + " of moov"};
    }

    std::vector<uint8_t>& m_moov;
    const OffsetMap* m_offsets;
    int m_frameCount;
};

bool copyRange(std::ifstream& in, uint64_t pos, uint64_t size, AtomicFile& out) {
    // Copies in pieces of at most 1 MiB, so memory use does not depend on the atom's size. False
    // covers read and write errors alike; the caller tells them apart by the output's status.
    std::vector<uint8_t> buffer(size_t(1) << 20);
    in.clear();
    in.seekg(std::streamoff(pos));
    while (size > 0) {
        const size_t n = size_t(std::min<uint64_t>(size, buffer.size()));
        if (!in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(n)) ||
            !out.write(buffer.data(), n))
            return false;
        size -= n;
    }
    return true;
}

// ---- WAV ----

struct WavInput {
    std::ifstream in;
    uint64_t samples = 0; // 16-bit samples of the "data" chunk
};

// Opens a WAV file at the start of its samples; it must be 16-bit mono PCM
// at 22,050 Hz. A data chunk that claims more than the file holds is taken
// as far as the file goes.
Status openMonoWav(const std::filesystem::path& file, WavInput& wav) {
    std::error_code ec;
    const uint64_t fileSize = std::filesystem::file_size(file, ec);
    wav.in.open(file, std::ios::binary);
    if (ec || !wav.in)
        return {ErrorKind::Io, "Sound file cannot be opened: " + file.string()};
    uint8_t h[12];
    if (fileSize < 12 || !readAt(wav.in, 0, h, 12) || std::memcmp(h, "RIFF", 4) != 0 ||
        std::memcmp(h + 8, "WAVE", 4) != 0)
        return {ErrorKind::Malformed, "Not a WAV file: " + file.string()};
    // The format and data chunks may come in either order, and the first of each counts. The data
    // position is therefore remembered and sought after the loop.
    bool haveFormat = false, formatOk = false;
    uint64_t dataPos = 0, dataSize = 0;
    bool haveData = false;
    for (uint64_t pos = 12; pos + 8 <= fileSize && !(haveFormat && haveData);) {
        uint8_t c[8];
        if (!readAt(wav.in, pos, c, 8))
            break;
        const uint64_t size = getLE<uint32_t>(c + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(c, "fmt ", 4) == 0 && !haveFormat) {
            uint8_t f[16];
            haveFormat = true;
            formatOk = size >= 16 && body + 16 <= fileSize && readAt(wav.in, body, f, 16) &&
                       getLE<uint16_t>(f) == 1 && getLE<uint16_t>(f + 2) == 1 &&
                       getLE<uint32_t>(f + 4) == 22050 && getLE<uint16_t>(f + 14) == 16;
        } else if (std::memcmp(c, "data", 4) == 0 && !haveData) {
            haveData = true;
            dataPos = body;
            // The loop condition ensures body is not past fileSize, so the difference cannot wrap.
            dataSize = std::min(size, fileSize - body);
        }
        // Chunks are padded to an even length: one at 12 with 5 bytes has its body at 20, and the
        // next chunk starts at 26.
        pos = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return {ErrorKind::Malformed, "WAV file without format or data: " + file.string()};
    if (!formatOk)
        return {ErrorKind::Unsupported,
                "WAV file is not 16-bit mono PCM at 22050 Hz: " + file.string()};
    // An odd last byte is dropped: 5 data bytes count as 2 samples.
    wav.samples = dataSize / 2;
    wav.in.clear();
    wav.in.seekg(std::streamoff(dataPos));
    if (!wav.in)
        return {ErrorKind::Io, "Sound file cannot be read: " + file.string()};
    return {};
}

// Reads up to `count` samples into `out`; the rest of it becomes silence.
// False on a read error.
bool readSamples(WavInput& wav, uint64_t& left, std::vector<uint8_t>& raw,
                 std::vector<int16_t>& out) {
    // `raw` must hold two bytes for each sample of `out`. Since n is capped by what is left, a
    // short read below is a real error and not the normal end.
    const size_t n = size_t(std::min<uint64_t>(left, out.size()));
    std::fill(out.begin(), out.end(), int16_t(0));
    if (n == 0)
        return true;
    if (!wav.in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(n * 2)))
        return false;
    for (size_t i = 0; i < n; ++i)
        out[i] = getLE<int16_t>(raw.data() + 2 * i);
    left -= n;
    return true;
}

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // Compares the files the paths lead to, not their spelling. When the comparison fails, for
    // instance because neither file exists, the answer is false.
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

Result<Mp4FastStartResult> makeMP4FastStart(const std::filesystem::path& folder,
                                            const std::string& fileName, int frameCount) {
    const std::filesystem::path file = folder / fileName;
    auto failed = [&](ErrorKind kind, const std::string& why) -> Result<Mp4FastStartResult> {
        return Error{kind, "MP4 file cannot be made fast-start: " + file.string() + ": " + why};
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Mp4FastStartResult::NoFile;
    const uint64_t fileSize = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in)
        return failed(ErrorKind::Io, "cannot be opened");

    std::vector<TopAtom> atoms;
    if (Status walked = walkTopLevel(in, fileSize, atoms); !walked)
        return failed(walked.kind(), walked.message());
    int moovIndex = -1, ftypIndex = -1;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i].type == "moov") {
            if (moovIndex >= 0)
                return failed(ErrorKind::Malformed, "more than one moov atom");
            moovIndex = int(i);
        } else if (atoms[i].type == "ftyp" && ftypIndex < 0) {
            ftypIndex = int(i);
        }
    }
    if (moovIndex < 0)
        return failed(ErrorKind::Malformed, "no moov atom");
    const TopAtom& moovAtom = atoms[size_t(moovIndex)];
    // Checked before the buffer for the index is allocated.
    if (moovAtom.size > kMaxMoovBytes)
        return failed(ErrorKind::TooLarge, "moov atom too large");

    // The index only moves when media data comes before it.
    bool dataFirst = false;
    // An index preceded by other atoms, such as "ftyp", stays where it is as long as none of them
    // is "mdat".
    for (int i = 0; i < moovIndex; ++i)
        dataFirst = dataFirst || atoms[size_t(i)].type == "mdat";

    std::vector<size_t> order;
    if (dataFirst) {
        if (ftypIndex >= 0)
            order.push_back(size_t(ftypIndex));
        order.push_back(size_t(moovIndex));
        for (size_t i = 0; i < atoms.size(); ++i)
            if (atoms[i].type != "ftyp" && atoms[i].type != "moov")
                order.push_back(i);
    } else {
        for (size_t i = 0; i < atoms.size(); ++i)
            order.push_back(i);
    }
    OffsetMap offsets;
    uint64_t newPos = 0;
    for (size_t i : order) {
        // With 24 bytes of ftyp, 1000 of mdat and 500 of moov, the new order puts mdat at 524
        // instead of 24. The index itself gets no range, so a chunk offset that points into it is
        // refused.
        if (int(i) != moovIndex)
            offsets.ranges.push_back({atoms[i].pos, atoms[i].size, newPos});
        newPos += atoms[i].size;
    }

    std::vector<uint8_t> moov(size_t(moovAtom.size));
    if (!readAt(in, moovAtom.pos, moov.data(), moov.size()))
        return failed(ErrorKind::Io, "moov atom cannot be read");
    // The copy is needed just for the comparison below; when the data moves, the file is rewritten
    // in any case.
    const std::vector<uint8_t> original = dataFirst ? std::vector<uint8_t>() : moov;
    MoovPatcher patcher(moov, dataFirst ? &offsets : nullptr, frameCount);
    if (Status patched = patcher.patch(moovAtom.headerSize); !patched)
        return failed(patched.kind(), patched.message());
    if (!dataFirst && moov == original)
        return Mp4FastStartResult::Unchanged;

    AtomicFile out(file);
    if (!out.isOpen())
        return failed(ErrorKind::Io, out.status().message());
    for (size_t i : order) {
        const bool ok =
            int(i) == moovIndex ? out.write(moov) : copyRange(in, atoms[i].pos, atoms[i].size, out);
        // If the output reports no error, the failed copy must have been a read.
        if (!ok)
            return failed(ErrorKind::Io, out.status() ? "read error" : out.status().message());
    }
    if (Status committed = out.commit(); !committed)
        return failed(ErrorKind::Io, committed.message());
    return Mp4FastStartResult::Rewritten;
}

Status mixWavFiles(const std::filesystem::path& first, const std::filesystem::path& second,
                   const std::filesystem::path& output) {
    WavInput a, b;
    if (Status opened = openMonoWav(first, a); !opened)
        return opened;
    if (Status opened = openMonoWav(second, b); !opened)
        return opened;
    const uint64_t total = std::max(a.samples, b.samples);
    const uint64_t dataSize = total * 2;
    // Both size fields of the header are 32 bits wide. This check makes the casts below lossless.
    if (dataSize + kMixedWavHeaderSize > 0xFFFFFFFFu)
        return {ErrorKind::TooLarge, "Mixed sound would be too long for a WAV file"};

    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes of tag and size: 1000 samples give 2000 data bytes
    // and a value of 2038.
    putLE<uint32_t>(header, uint32_t(dataSize + kMixedWavHeaderSize - 8));
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // 16 bytes of basic fields plus the 2-byte extra size. With the 12 bytes before, two 8-byte
    // chunk headers and this body, the header comes to 46 bytes.
    putLE<uint32_t>(header, 18);
    putLE<uint16_t>(header, 1);     // PCM
    putLE<uint16_t>(header, 1);     // mono
    putLE<uint32_t>(header, 22050); // samples per second
    putLE<uint32_t>(header, 44100); // bytes per second
    putLE<uint16_t>(header, 2);     // block alignment
    putLE<uint16_t>(header, 16);    // bits per sample
    putLE<uint16_t>(header, 0);     // extra format bytes
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLE<uint32_t>(header, uint32_t(dataSize));

    AtomicFile out(output);
    if (!out.isOpen() || !out.write(header))
        return {ErrorKind::Io, "Mixed sound cannot be written: " + out.status().message()};
    constexpr size_t kBlock = 1024;
    std::vector<int16_t> sa(kBlock), sb(kBlock);
    std::vector<uint8_t> raw(kBlock * 2), mixed;
    uint64_t leftA = a.samples, leftB = b.samples;
    for (uint64_t done = 0; done < total;) {
        // Both inputs can share `raw`, because the samples are decoded into `sa` before the second
        // read overwrites it.
        if (!readSamples(a, leftA, raw, sa))
            return {ErrorKind::Io, "Sound file cannot be read: " + first.string()};
        if (!readSamples(b, leftB, raw, sb))
            return {ErrorKind::Io, "Sound file cannot be read: " + second.string()};
        // The last block may be shorter: 1500 samples are written as 1024 and then 476.
        const size_t n = size_t(std::min<uint64_t>(kBlock, total - done));
        mixed.clear();
        for (size_t i = 0; i < n; ++i) {
            // Summed as int, so 20000 + 20000 gives 40000 and is cut to 32700 instead of wrapping
            // in 16 bits.
            const int s = std::clamp(int(sa[i]) + int(sb[i]), -32700, 32700);
            putLE<int16_t>(mixed, int16_t(s));
        }
        if (!out.write(mixed))
            return {ErrorKind::Io, "Mixed sound cannot be written: " + out.status().message()};
        done += n;
    }
    // An input that is also the output must stay, or the finished mix would be deleted. When both
    // inputs are one file, its removal is left to the first.
    const bool keepFirst = samePath(first, output);
    const bool keepSecond = samePath(second, output) || samePath(first, second);
    if (Status committed = out.commit(); !committed)
        return {ErrorKind::Io, "Mixed sound cannot be written: " + committed.message()};
    // The streams are closed first, because Windows can refuse to delete a file that is still
    // open. Removal errors are ignored, as the mix is already in place.
    a.in.close();
    b.in.close();
    std::error_code ec;
    if (!keepFirst)
        std::filesystem::remove(first, ec);
    if (!keepSecond)
        std::filesystem::remove(second, ec);
    return {};
}

Result<int64_t> getMP3Duration(const std::filesystem::path& file) {
    Mp3Decoder decoder;
    // A file that opens but has no positive sample rate is reported as malformed; this also keeps
    // the division below from dividing by zero. 66150 samples at 44100 give 1500 ms.
    if (Status opened = decoder.openFile(file); !opened || decoder.sampleRate() <= 0)
        return Error{opened ? ErrorKind::Malformed : opened.kind(),
                     "Sound file cannot be read: " + file.string() + ": " + opened.message()};
    return int64_t(std::nearbyint(double(decoder.lengthSamples()) * 1000.0 / decoder.sampleRate()));
}

} // namespace sc
