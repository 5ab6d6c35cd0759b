// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/font_code_page.h"
#include "flash/font_outlines.h"
#include "flash/swf_records.h"
#include "flash/swf_shape.h"
#include "flash/swf_tag.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

class FObjCollection;
class FSWFStream;

// Receives the error lines of a movie build (the progress window's red lines).
using BuildErrorSink = std::function<void(const std::string&)>;

// DefineFont2 (48): an embedded font holding the glyphs of the characters the
// movie's texts use, taken from an installed face at a 1,024-unit em.
//
// Build it in order: construct, readTextMetrics(), addText() for every text,
// buildGlyphs(), then add it to the movie. Problems of the face (it cannot be
// opened, a glyph cannot be read, a record cannot be drawn) never stop the
// movie; each is kept once in errorLines() for the build to report.
class FDTDefineFont2 : public FDT {
public:
    struct Glyph {
        std::unique_ptr<FShape> shape;
        char16_t code = 0;
        int32_t advance = 0;
        FRect bounds;
    };

    // The text of the error line for an outline record that cannot be drawn.
    static constexpr const char* kUnsupportedRecordError = "Error GetGlyphOutline";

    // Takes a new character ID from the movie. `encoding` 1 sets the ShiftJIS
    // flag, 2 the SmallText flag; the program passes 3 (neither).
    FDTDefineFont2(FObjCollection& movie, std::string name, uint16_t encoding, bool italic,
                   bool bold, int32_t ascent, int32_t descent, int32_t leading);
    ~FDTDefineFont2() override;

    const std::string& name() const { return m_name; }
    // Written in place of the face name when not empty.
    const std::string& swfName() const { return m_swfName; }
    void setSwfName(std::string name) { m_swfName = std::move(name); }
    uint16_t encoding() const { return m_encoding; }
    bool italic() const { return m_italic; }
    bool bold() const { return m_bold; }

    // Windows charset of the face; it picks the face and the code page of
    // addText(). DEFAULT_CHARSET (1) until set.
    uint16_t charset() const { return m_charset; }
    void setCharset(uint16_t charset);
    uint16_t codePage() const { return codePageOfCharset(m_charset); }

    // Draws the glyphs from `source` instead of the installed face.
    void setGlyphSource(std::unique_ptr<GlyphSource> source);

    int32_t ascent() const { return m_ascent; }
    int32_t descent() const { return m_descent; }
    int32_t leading() const { return m_leading; }
    // Ascent, descent and leading := the face's ascent, descent and internal
    // leading.
    void readTextMetrics();

    // Collects the characters of an in-memory text (see textToFontChars).
    void addText(std::string_view utf8);
    // Appends each character not collected yet, in order; carriage returns
    // and line feeds are skipped.
    void addChars(std::u16string_view chars);
    // The distinct characters collected, in order of first appearance.
    const std::u16string& chars() const { return m_chars; }

    // One glyph per collected character, in order. A character whose outline
    // cannot be read ends the building: the glyphs built until then stay, and
    // an error line says which characters are missing.
    void buildGlyphs();
    void addGlyph(std::unique_ptr<FShape> shape, char16_t code, int32_t advance, FRect bounds);
    const std::vector<Glyph>& glyphs() const { return m_glyphs; }
    bool hasLayout() const { return m_hasLayout; }

    const std::vector<std::string>& errorLines() const { return m_errorLines; }

    // Glyphs in code order, 16-bit offsets while the offset table and the
    // shapes stay below 65,536 bytes, 32-bit offsets (WideOffsets) beyond.
    void writeToStream(FSWFStream& stream) override;
    // True when the last writeToStream needed 32-bit offsets.
    bool wroteWideOffsets() const { return m_wideOffsets; }

private:
    GlyphSource* source();
    void addError(const std::string& line);

    std::string m_name;
    std::string m_swfName;
    uint16_t m_encoding;
    bool m_italic;
    bool m_bold;
    uint16_t m_charset = 1;
    int32_t m_ascent;
    int32_t m_descent;
    int32_t m_leading;
    bool m_hasLayout = false;
    bool m_wideOffsets = false;
    std::u16string m_chars;
    std::vector<bool> m_collected; // by code, so long texts are collected in linear time
    std::vector<Glyph> m_glyphs;
    size_t m_builtChars = 0; // chars() that have been through buildGlyphs()
    std::unique_ptr<GlyphSource> m_source;
    bool m_sourceGiven = false;
    bool m_sourceTried = false;
    std::vector<std::string> m_errorLines;
};

// Glyph shape of one outline: per contour a move to its start with fill style
// 1, its records as straight and curved edges, and an edge back to the start
// when the contour does not end there; then the end record. *unsupported
// counts the records that cannot be drawn (they are skipped).
std::unique_ptr<FShape> glyphShapeFromOutline(const GlyphOutline& outline, int* unsupported);

// The fonts that a project's text objects use, with the text each of them
// needs in the movie being built, so that each font is embedded once per
// movie under a short name ("F" + its index).
class TKP_FontsList {
public:
    struct Entry {
        std::string name;
        bool bold = false;
        bool italic = false;
        uint16_t charset = 0;
        std::string text; // UTF-8
        int useCount = 0;
        uint16_t fontId = 0; // 0 when not built in the current movie
    };

    const std::vector<Entry>& entries() const { return m_entries; }

    // An empty name does nothing; a matching entry counts one more use;
    // otherwise a new entry with one use.
    void addFontUse(const std::string& name, bool bold, bool italic, uint16_t charset);
    // One use less for the first matching entry; the entry stays.
    void removeFontUse(const std::string& name, bool bold, bool italic, uint16_t charset);
    // Appends text to the first matching entry; an empty name or text does
    // nothing.
    void addText(const std::string& name, bool bold, bool italic, uint16_t charset,
                 const std::string& text);
    // Empties every text and forgets every font ID, at the start of a build.
    void clearTexts();
    // The font of the entry in this movie: built and added on the first call,
    // its ID returned on later ones; 0 when no entry matches. The font's
    // error lines go to `errors`.
    uint16_t buildFont(FObjCollection& movie, const std::string& name, bool bold, bool italic,
                       uint16_t charset, const BuildErrorSink& errors = {});

private:
    Entry* find(const std::string& name, bool bold, bool italic, uint16_t charset);

    std::vector<Entry> m_entries;
};

} // namespace sc
