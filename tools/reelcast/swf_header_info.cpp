// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/swf_header_info.h"

#include "flash/swf_bit_reader.h"

#include <array>
#include <cstdio>
#include <memory>
#include <zlib.h>

namespace sc::reelcast {

namespace {

// The header fields after the signature block: a RECT of at most 5 + 4 x 31
// bits (17 bytes), the frame rate and the frame count.
constexpr size_t kHeaderBytes = 17 + 2 + 2;
// Compressed bytes read at most to inflate them: a genuine movie needs a few
// dozen, a crafted stream that inflates to nothing is given up on.
constexpr size_t kMaxCompressedRead = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool no(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

// Inflates up to out.size() bytes from the rest of the file; answers how many
// came before the stream ended or broke.
size_t inflateStart(std::FILE* file, std::array<uint8_t, kHeaderBytes>& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return 0;
    std::array<uint8_t, 512> in{};
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    size_t read = 0;
    while (zs.avail_out > 0 && read < kMaxCompressedRead) {
        if (zs.avail_in == 0) {
            const size_t n = std::fread(in.data(), 1, in.size(), file);
            if (n == 0)
                break;
            read += n;
            zs.next_in = in.data();
            zs.avail_in = uInt(n);
        }
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
    }
    const size_t made = out.size() - zs.avail_out;
    inflateEnd(&zs);
    return made;
}

} // namespace

bool readSwfHeaderInfo(const std::filesystem::path& path, SwfHeaderInfo& info, std::string* error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return no(error, "The file cannot be opened.");
    std::array<uint8_t, 8> signature{};
    if (std::fread(signature.data(), 1, signature.size(), file.get()) != signature.size())
        return no(error, "The file is too short for a movie.");
    const bool compressed = signature[0] == 'C';
    if ((signature[0] != 'F' && signature[0] != 'C') || signature[1] != 'W' || signature[2] != 'S')
        return no(error, "The file is not a SWF movie.");
    std::array<uint8_t, kHeaderBytes> header{};
    const size_t got = compressed ? inflateStart(file.get(), header)
                                  : std::fread(header.data(), 1, header.size(), file.get());
    TKP_Reader reader(header.data(), got);
    const FRect rect = reader.readRect();
    const uint16_t rate = reader.readU16();
    const uint16_t frames = reader.readU16();
    if (!reader.ok())
        return no(error, compressed ? "The compressed movie is damaged or ends early."
                                    : "The movie's header ends early.");
    const int64_t width = (int64_t(rect.xMax().value) - rect.xMin().value) / Twips::kPerPixel;
    const int64_t height = (int64_t(rect.yMax().value) - rect.yMin().value) / Twips::kPerPixel;
    if (width <= 0 || height <= 0 || width > kMaxStageSide || height > kMaxStageSide)
        return no(error, "The movie's stage size is not possible.");
    info.width = int(width);
    info.height = int(height);
    info.fps = (rate >> 8) == 0 ? 30 : rate >> 8;
    info.frameCount = frames;
    if (error)
        error->clear();
    return true;
}

} // namespace sc::reelcast
