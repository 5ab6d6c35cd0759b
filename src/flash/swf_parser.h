// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"
#include "flash/swf_tag.h"
#include "platform/error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class TKP_Reader;
class TKP_Tag;

// Largest SWF body the reader holds in memory: the size of a plain file, and
// the inflated size of a compressed one.
constexpr size_t kMaxSwfBytes = size_t(256) << 20;

// Nested sprites deeper than this end the parse (the standard allows none).
constexpr int kMaxSpriteNesting = 8;

// Which file forms a load accepts.
enum class TKP_Form {
    // "FWS" and "CWS" movies only.
    Movie,
    // Also the program's own headerless tag files (three signature bytes, four
    // 16-bit words, then the tags), as transition and text-effect files are.
    TagFile,
};

// Why a load or parse stopped early.
enum class TKP_Error {
    None,
    FileMissing,
    FileUnreadable,
    NotSwf,
    TooLarge,
    Truncated,
    BadCompression,
    Malformed,
};

// An outside SWF file split into tags, to be renumbered and merged into the
// movie being built. Only the tag codes the merge knows are kept (the rest,
// End included, are dropped); each kept tag holds a copy of its bytes.
//
// Placed in a movie as an object, the parser writes its tags and no header, so
// the other movie's tags are inlined.
class TKP_Parser : public FObj {
public:
    TKP_Parser();
    ~TKP_Parser() override;

    // Loads and parses a file. A missing or unreadable file, a file of another
    // form, a compressed body above kMaxSwfBytes (or above the length its
    // header claims) or data that ends early give an error (its code is
    // errorCode()). Once the header was read, the tags parsed before a
    // failure stay.
    Status loadFromFile(const std::filesystem::path& fileName, TKP_Form form = TKP_Form::Movie);
    // The same over bytes in memory.
    Status loadFromBytes(const uint8_t* data, size_t size, TKP_Form form = TKP_Form::Movie);

    // Empties the tag list and parses the tag stream from the reader's
    // position to its end. `nesting` counts the sprites around the stream.
    Status parseTags(TKP_Reader& reader, int nesting = 0);

    const FRect& bounds() const { return m_bounds; }
    // Frame size in pixels.
    int getWidth() const { return (m_bounds.xMax() - m_bounds.xMin()).toPixels(); }
    int getHeight() const { return (m_bounds.yMax() - m_bounds.yMin()).toPixels(); }
    // The 8-byte file header as read (signature, version, file length).
    const std::array<uint8_t, 8>& header() const { return m_header; }
    uint8_t version() const { return m_header[3]; }
    // Integer part of the header's frame rate.
    uint16_t frameRate() const { return m_frameRate; }
    uint16_t frameCount() const { return m_frameCount; }
    // The four words after the signature of a headerless tag file.
    const std::array<uint16_t, 4>& headerWords() const { return m_headerWords; }
    // ShowFrame tags at the top level of the stream.
    uint16_t showFrameCount() const { return m_showFrameCount; }

    const std::vector<std::unique_ptr<TKP_Tag>>& tags() const { return m_tags; }
    // Hands the tags over (to a movie, one by one); the parser is left empty.
    std::vector<std::unique_ptr<TKP_Tag>> takeTags();

    // What stopped the last load (None after a load that succeeded).
    TKP_Error errorCode() const { return m_errorCode; }

    // Every kept tag in order, each written by itself; no header.
    void writeToStream(FSWFStream& stream) override;

private:
    // Keeps the first failure of a load and answers it.
    Status fail(TKP_Error code, std::string message);
    Status parseMovie(const uint8_t* data, size_t size, TKP_Form form);
    void clearHeader();

    std::array<uint8_t, 8> m_header{};
    FRect m_bounds;
    uint16_t m_frameRate = 0;
    uint16_t m_frameCount = 0;
    std::array<uint16_t, 4> m_headerWords{};
    uint16_t m_showFrameCount = 0;
    std::vector<std::unique_ptr<TKP_Tag>> m_tags;
    TKP_Error m_errorCode = TKP_Error::None;
    std::string m_error; // the first failure's message, with its tag and offset
};

} // namespace sc
