// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_parser.h"

#include "common/byte_order.h"
#include "flash/swf_bit_reader.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_tag_code.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <system_error>
#include <zlib.h>

namespace sc {

namespace {

// Turns a SWF movie or a headerless tag file into a list of tag objects owned by the parser. Both
// load methods clear the old error and call parseMovie, which picks the layout by signature,
// inflates a compressed body and reads the frame header. parseTags then takes over the same reader
// and cuts the rest into tags. Failures go through fail(), which keeps the first one, so the error
// must be cleared before each load. takeTags passes the finished list to the caller.
enum class InflateResult { Complete, Broken };

// Inflates one zlib stream into at most `limit` bytes, growing the output as
// data arrives, so a header that claims much more than the stream holds costs
// nothing. Bytes past `limit` are ignored. A broken stream keeps what was
// inflated before the break.
InflateResult inflateBounded(const uint8_t* data, size_t size, size_t limit,
                             std::vector<uint8_t>& out) {
    out.clear();
    // Zeroed fields make zlib use its default allocator.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return InflateResult::Broken;
    size_t fed = 0;
    int rc = Z_OK;
    while (out.size() < limit) {
        if (zs.avail_in == 0) {
            if (fed == size)
                break;
            // zlib counts input in a uInt, so data longer than that is fed in several pieces.
            uInt chunk = uInt(std::min<size_t>(size - fed, UINT_MAX));
            zs.next_in = const_cast<Bytef*>(data + fed);
            zs.avail_in = chunk;
            fed += chunk;
        }
        size_t have = out.size();
        // The buffer starts at 64 KiB and then doubles, to 128 and 256 KiB and so on, but does not
        // grow past `limit`.
        size_t grow = std::min<size_t>(limit - have, std::max<size_t>(have, 64 * 1024));
        grow = std::min<size_t>(grow, UINT_MAX);
        out.resize(have + grow);
        // Resizing may move the buffer, so the output pointer is set again on each pass.
        zs.next_out = out.data() + have;
        zs.avail_out = uInt(grow);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Cuts off the unused tail, so out.size() is the exact number of inflated bytes that the
        // loop test and the next pass rely on.
        out.resize(have + (grow - zs.avail_out));
        if (rc == Z_STREAM_END)
            break;
        // zlib made no progress for lack of input. The next pass feeds more, or leaves the loop
        // when none is left.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            continue; // needs more input
        if (rc != Z_OK)
            break;
    }
    inflateEnd(&zs);
    // Filling `limit` counts as complete even if the stream goes on. Input that ends before either
    // point counts as broken.
    if (rc == Z_STREAM_END || out.size() >= limit)
        return InflateResult::Complete;
    return InflateResult::Broken;
}

ErrorKind kindOf(TKP_Error code) {
    switch (code) {
    case TKP_Error::FileMissing:
        return ErrorKind::Missing;
    case TKP_Error::FileUnreadable:
        return ErrorKind::Io;
    case TKP_Error::TooLarge:
        return ErrorKind::TooLarge;
    case TKP_Error::Truncated:
        return ErrorKind::Truncated;
    case TKP_Error::NotSwf:
        return ErrorKind::Unsupported;
    case TKP_Error::None:
    // Broken compression has no kind of its own and is reported as Malformed; the error code keeps
    // the difference.
    case TKP_Error::BadCompression:
    case TKP_Error::Malformed:
        break;
    }
    return ErrorKind::Malformed;
}

bool hasSignature(const uint8_t* data, size_t size, const char* sig) {
    // The size test comes first, so fewer than three bytes are not compared at all.
    return size >= 3 && std::memcmp(data, sig, 3) == 0;
}

} // namespace

TKP_Parser::TKP_Parser() = default;
TKP_Parser::~TKP_Parser() = default;

Status TKP_Parser::fail(TKP_Error code, std::string message) {
    if (m_errorCode == TKP_Error::None) {
        m_errorCode = code;
        m_error = std::move(message);
    }
    // The status is built from the stored error, so a later call returns the first failure and not
    // its own arguments.
    return {kindOf(m_errorCode), m_error};
}

void TKP_Parser::clearHeader() {
    m_header.fill(0);
    m_bounds = FRect();
    m_frameRate = 0;
    m_frameCount = 0;
    m_headerWords.fill(0);
}

std::vector<std::unique_ptr<TKP_Tag>> TKP_Parser::takeTags() {
    std::vector<std::unique_ptr<TKP_Tag>> tags = std::move(m_tags);
    // Leaves the parser with a definitely empty list after the move.
    m_tags.clear();
    return tags;
}

Status TKP_Parser::loadFromFile(const std::filesystem::path& fileName, TKP_Form form) {
    m_errorCode = TKP_Error::None;
    m_error.clear();
    std::error_code ec;
    // With an error code passed in, this call does not throw. A directory or a path that cannot be
    // examined is reported as missing too.
    if (!std::filesystem::is_regular_file(fileName, ec))
        return fail(TKP_Error::FileMissing, "File does not exist.\n" + fileName.string());
    uintmax_t fileSize = std::filesystem::file_size(fileName, ec);
    if (ec)
        return fail(TKP_Error::FileUnreadable, "Cannot read " + fileName.string());
    // A compressed file is smaller than its body; the same cap bounds both.
    if (fileSize > kMaxSwfBytes)
        return fail(TKP_Error::TooLarge, fileName.string() + " is larger than " +
                                             std::to_string(kMaxSwfBytes) + " bytes");
    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    std::ifstream in(fileName, std::ios::binary);
    // A file that became shorter after its size was taken fails here, as the read wants every
    // byte.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        return fail(TKP_Error::FileUnreadable, "Cannot read " + fileName.string());
    // Messages from parsing do not name the file, so the name is added to the returned status; the
    // stored message stays without it.
    if (Status parsed = parseMovie(bytes.data(), bytes.size(), form); !parsed)
        return parsed.error().prefixed(fileName.string() + ": ");
    return {};
}

Status TKP_Parser::loadFromBytes(const uint8_t* data, size_t size, TKP_Form form) {
    m_errorCode = TKP_Error::None;
    m_error.clear();
    return parseMovie(data, size, form);
}

Status TKP_Parser::parseMovie(const uint8_t* data, size_t size, TKP_Form form) {
    bool plain = hasSignature(data, size, "FWS");
    bool compressed = hasSignature(data, size, "CWS");
    // A known signature decides the layout even when a tag file was asked for. The previous header
    // and tags are dropped only after this check.
    if (!plain && !compressed && form != TKP_Form::TagFile)
        return fail(TKP_Error::NotSwf, "not a SWF movie");

    clearHeader();
    m_tags.clear();
    m_showFrameCount = 0;
    // A file shorter than the header array leaves its remaining bytes at zero.
    std::memcpy(m_header.data(), data, std::min<size_t>(size, m_header.size()));

    if (!plain && !compressed) {
        // Headerless tag file: a 3-byte signature, four words, the tags.
        if (size < 11)
            return fail(TKP_Error::Truncated, "tag file shorter than its 11-byte header");
        TKP_Reader reader(data, size);
        // The words lie at offsets 3, 5, 7 and 9, which puts the first tag at 11. The second word
        // is the frame count.
        reader.setPosition(3);
        for (uint16_t& word : m_headerWords)
            word = reader.readU16();
        m_frameCount = m_headerWords[1];
        return parseTags(reader);
    }

    if (size < 8)
        return fail(TKP_Error::Truncated, "file shorter than the 8-byte SWF header");

    std::vector<uint8_t> inflated;
    const uint8_t* body = data;
    size_t bodySize = size;
    // A plain body is read in place, after the 8 header bytes, while an inflated one starts at 0.
    // Offsets in tag errors therefore count from the file start or from the inflated body.
    size_t start = 8;
    bool broken = false;
    if (compressed) {
        uint32_t fileLength = getLE<uint32_t>(data + 4);
        // The length includes the 8 header bytes; a smaller value would wrap in the subtraction
        // below. A length of 1,000 leaves 992 bytes to inflate.
        if (fileLength < 8)
            return fail(TKP_Error::Malformed,
                        "file length " + std::to_string(fileLength) + " is below 8");
        size_t claimed = size_t(fileLength) - 8;
        if (claimed > kMaxSwfBytes)
            return fail(TKP_Error::TooLarge, "compressed movie claims " + std::to_string(claimed) +
                                                 " bytes, more than " +
                                                 std::to_string(kMaxSwfBytes));
        broken = inflateBounded(data + 8, size - 8, claimed, inflated) == InflateResult::Broken;
        body = inflated.data();
        bodySize = inflated.size();
        start = 0;
    }

    TKP_Reader reader(body, bodySize);
    reader.setPosition(start);
    m_bounds = reader.readRect();
    // Keeps the whole part of the 8.8 rate: 0x1880, or 24.5, becomes 24.
    m_frameRate = uint16_t(reader.readU16() >> 8);
    m_frameCount = reader.readU16();
    if (!reader.ok()) {
        // When the stream broke before the frame header was complete, the compression is named as
        // the cause and not a short file.
        if (broken)
            return fail(TKP_Error::BadCompression, "compressed data is broken");
        return fail(TKP_Error::Truncated, "frame header ends early");
    }
    // A broken stream is parsed as far as it goes, so the tags read up to that point stay
    // available although the load fails.
    Status parsed = parseTags(reader);
    if (broken) {
        // What inflated before the break was parsed; the first error wins.
        m_errorCode = TKP_Error::None;
        m_error.clear();
        return fail(TKP_Error::BadCompression,
                    "compressed data is broken after " + std::to_string(bodySize) + " bytes");
    }
    return parsed;
}

Status TKP_Parser::parseTags(TKP_Reader& reader, int nesting) {
    m_tags.clear();
    m_showFrameCount = 0;
    while (!reader.atEnd()) {
        size_t offset = reader.position();
        uint16_t recordHeader = reader.readU16();
        // The upper 10 bits are the tag code and the lower 6 the length: 0x0243 is tag 9 with 3
        // bytes. A length of 0x3F means that a 32-bit length follows.
        uint16_t code = uint16_t(recordHeader >> 6);
        uint32_t length = recordHeader & 0x3F;
        if (length == 0x3F)
            length = reader.readU32();
        if (!reader.ok())
            return fail(TKP_Error::Truncated,
                        "record header at offset " + std::to_string(offset) + " ends early");
        // Must come before the tag gets its pointer and length, so that setData is not given a
        // range past the end of the data.
        if (length > reader.remaining())
            return fail(TKP_Error::Truncated,
                        "tag " + std::to_string(code) + " at offset " + std::to_string(offset) +
                            ": length " + std::to_string(length) + " runs past the end (" +
                            std::to_string(reader.remaining()) + " bytes left)");
        // A code for which no tag object is created is passed over, and its bytes are not kept for
        // writeToStream.
        if (std::unique_ptr<TKP_Tag> tag = createReaderTag(code)) {
            // A tag that rejects its body stops the parse; the tags before it stay in m_tags.
            if (Status set = tag->setData(code, reader.currentAddress(), length, nesting); !set)
                return fail(TKP_Error::Malformed, "tag " + std::to_string(code) + " at offset " +
                                                      std::to_string(offset) + ": " +
                                                      set.message());
            // The count stops at 65,535 instead of wrapping to 0.
            if (code == SwfTag::ShowFrame && m_showFrameCount < UINT16_MAX)
                ++m_showFrameCount;
            m_tags.push_back(std::move(tag));
        }
        // Moves on by the recorded length, whatever the tag made of its body, so the next header
        // is found in the right place.
        reader.skip(length);
    }
    return {};
}

void TKP_Parser::writeToStream(FSWFStream& stream) {
    for (const std::unique_ptr<TKP_Tag>& tag : m_tags)
        tag->writeToStream(stream);
}

} // namespace sc
