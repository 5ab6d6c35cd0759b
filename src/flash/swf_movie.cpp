// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_movie.h"

#include "flash/bitmap_batch.h"

#include "common/zlib_block.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_tag_code.h"
#include "platform/atomic_file.h"

#include <limits>

namespace sc {

namespace {

// The frame RECT always uses 18-bit fields (5 + 4 x 18 bits, padded to 10
// bytes), then the 8.8 frame rate and the frame count.
void writeFrameHeader(FSWFStream& s, Twips width, Twips height, uint8_t frameRate,
                      uint16_t frameCount) {
    {
        SwfBitWriter bits(s);
        bits.writeUB(18, 5);
        bits.writeSB(0, 18, "movie XMin");
        // A signed 18-bit field ends at 131,071 twips, about 6,553 pixels. encodeBody looks for a
        // field that did not fit once the whole body is written.
        bits.writeSB(width.get(), 18, "movie width");
        bits.writeSB(0, 18, "movie YMin");
        bits.writeSB(height.get(), 18, "movie height");
    }
    // The 8.8 rate is little-endian, so the fraction byte, zero here, comes first: 24 frames per
    // second is 00 18.
    s.writeByte(0);
    s.writeByte(frameRate);
    s.writeWord(frameCount);
}

void writeFileHeader(std::vector<uint8_t>& out, bool compressed, uint8_t version,
                     uint32_t fileLength) {
    out.push_back(compressed ? 'C' : 'F');
    out.push_back('W');
    out.push_back('S');
    out.push_back(version);
    // Lowest byte first: a length of 0x1234 is written as 34 12 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(fileLength >> (8 * i)));
}

// The body as one zlib stream at level 9; zlib needs it in one block, the
// only copy of the payloads the writer makes. Empty when zlib fails.
std::vector<uint8_t> compressBody(const FSWFStream& body) {
    // Level 9; a large body is deflated in pieces side by side, still one
    // zlib stream.
    std::vector<uint8_t> plain = body.toBytes();
    return zlibCompressBestInPieces(plain.data(), plain.size());
}

} // namespace

FObjCollection::FObjCollection() = default;
FObjCollection::~FObjCollection() = default;

void FObjCollection::addObjectImpl(std::unique_ptr<FObj> obj) {
    if (!obj)
        return;
    if (obj->isFrame()) {
        // The tag is still appended and the count stays at its maximum. The recorded failure then
        // keeps both save methods from writing the movie.
        if (m_frameCount == std::numeric_limits<uint16_t>::max())
            fail(Error{ErrorKind::TooLarge, "The movie holds more than 65,535 frames."});
        else
            ++m_frameCount;
    }
    m_objects.push_back(std::move(obj));
}

uint16_t FObjCollection::nextCharacterId() {
    // The counter stays at its maximum, so later calls fail again instead of wrapping and handing
    // out used IDs.
    if (m_characterIdCounter == std::numeric_limits<uint16_t>::max()) {
        fail(Error{ErrorKind::TooLarge, "The movie holds more than 65,535 characters."});
        return 0;
    }
    return ++m_characterIdCounter;
}

void FObjCollection::fail(Error error) {
    if (m_status.ok())
        m_status = Status(std::move(error));
}

Status FObjCollection::encodeBody(FSWFStream& body, Twips width, Twips height, uint8_t frameRate) {
    // The frame count goes out ahead of the tags, so it must already match m_objects.
    writeFrameHeader(body, width, height, frameRate, m_frameCount);
    for (const auto& obj : m_objects)
        obj->writeToStream(body);
    // The End tag is not kept in m_objects but written for each save, so a movie can be saved
    // repeatedly without collecting End tags.
    body.writeTagHeader(SwfTag::End, 0);
    // Write errors are looked up once, after all tags are out. fail() keeps the first failure, and
    // that is the one returned.
    if (body.failed())
        fail(body.status().error());
    else if (body.getSize() > std::numeric_limits<uint32_t>::max() - 8)
        fail(Error{ErrorKind::TooLarge, "The movie is larger than 4 GiB."});
    return m_status;
}

Status FObjCollection::saveToBuffer(std::vector<uint8_t>& out, Twips width, Twips height,
                                    uint8_t frameRate, bool compressed) {
    if (failed())
        return m_status;
    FSWFStream body(m_version);
    if (Status encoded = encodeBody(body, width, height, frameRate); !encoded)
        return encoded;
    std::vector<uint8_t> bytes;
    // The length covers the header and the uncompressed body even in a compressed file: a
    // 1,000-byte body gives 1,008.
    writeFileHeader(bytes, compressed, m_version, uint32_t(body.getSize() + 8));
    if (compressed) {
        std::vector<uint8_t> z = compressBody(body);
        // A compression failure is not recorded in m_status, so the movie can still be saved
        // uncompressed.
        if (z.empty())
            return {ErrorKind::Failed, "The movie could not be compressed."};
        bytes.insert(bytes.end(), z.begin(), z.end());
    } else {
        body.appendTo(bytes);
    }
    // `out` is replaced only here, after the last step that can fail.
    out = std::move(bytes);
    return {};
}

Status FObjCollection::saveToFile(const std::filesystem::path& fileName, Twips width, Twips height,
                                  uint8_t frameRate, bool compressed) {
    if (failed())
        return m_status;
    FSWFStream body(m_version);
    if (Status encoded = encodeBody(body, width, height, frameRate); !encoded)
        return encoded;

    // The file is opened after encoding, so a movie that cannot be encoded does not reach the
    // disk.
    AtomicFile file(fileName);
    // The lambda reads the file's status when it is called, so each step below reports its own
    // error.
    auto fileError = [&]() -> Status {
        return {ErrorKind::Io,
                "Movie file cannot be written: " + fileName.string() +
                    (file.status() ? std::string() : ": " + file.status().message())};
    };
    if (!file.isOpen())
        return fileError();
    std::vector<uint8_t> header;
    writeFileHeader(header, compressed, m_version, uint32_t(body.getSize() + 8));
    if (!file.write(header))
        return fileError();
    if (compressed) {
        std::vector<uint8_t> z = compressBody(body);
        // Returning before commit() leaves an existing file as it was.
        if (z.empty())
            return {ErrorKind::Failed, "The movie could not be compressed."};
        if (!file.write(z))
            return fileError();
    } else if (!body.writeToFile(file)) {
        return fileError();
    }
    if (!file.commit())
        return fileError();
    return {};
}

} // namespace sc
