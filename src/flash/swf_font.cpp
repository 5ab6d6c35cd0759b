// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_font.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"

#include <algorithm>
#include <cstdio>

namespace sc {

namespace {

// Turns the outlines of the characters a movie uses into a DefineFont2 tag and keeps the list of
// fonts to build. Text is reduced to distinct 16-bit codes, each code's outline becomes a shape
// with an advance and bounds, and writing sorts these glyphs and lays out the tables. buildFont()
// runs the steps in the order they depend on: charset, metrics, text, glyphs, then handing the
// font to the movie. Metrics and glyphs draw on one source, opened when first needed, and its
// failures become error lines.
constexpr uint8_t kLanguageLatin = 1;

// Edges hold distances, not positions, so the caller has to keep track of the current point.
std::unique_ptr<FShapeRec> straightEdge(OutlinePoint from, OutlinePoint to) {
    return std::make_unique<FShapeRecEdgeStraight>(Twips(to.x - from.x), Twips(to.y - from.y));
}

// At most `limit` bytes of UTF-8 text, cut before a character, never inside.
std::string_view utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte left out. If it is a continuation byte the cut lies inside a
    // character, so end moves back to that character's lead byte. With limit 255 and a two-byte
    // character at 254 and 255, the result has 254 bytes.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Names a character in an error line by its code, such as U+0041 for "A", so the message does not
// depend on the character being printable.
std::string codeName(char16_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

} // namespace

std::unique_ptr<FShape> glyphShapeFromOutline(const GlyphOutline& outline, int* unsupported) {
    auto shape = std::make_unique<FShape>();
    // Glyph shapes use only fill style 1 and no lines, so one fill bit and no line bits are
    // enough.
    shape->setFillBits(1);
    shape->setLineBits(0);
    for (const OutlineContour& contour : outline.contours) {
        OutlinePoint current = contour.start;
        shape->addRecord(std::make_unique<FShapeRecChange>(
            false, true, false, true, Twips(contour.start.x), Twips(contour.start.y), 0, 1, 0));
        for (const OutlineRecord& record : contour.records) {
            switch (record.kind) {
            case OutlineRecord::Kind::Line:
                for (const OutlinePoint& p : record.points) {
                    // Repeated points would give edges of zero length, so they are skipped.
                    if (p != current)
                        shape->addRecord(straightEdge(current, p));
                    current = p;
                }
                break;
            case OutlineRecord::Kind::QSpline: {
                const auto& pts = record.points;
                // All points but the last are control points. From (0,0), the points (0,100),
                // (100,100), (100,0) give two curves: one ending at the midpoint (50,100), the
                // next at (100,0). Fewer than two points draw nothing.
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    OutlinePoint a = current;
                    OutlinePoint b = pts[i];
                    // The on-curve point halfway to the next control point,
                    // except at the end of the spline.
                    OutlinePoint c = i + 2 == pts.size()
                                         ? pts[i + 1]
                                         : OutlinePoint{(pts[i].x + pts[i + 1].x) / 2,
                                                        (pts[i].y + pts[i + 1].y) / 2};
                    // A control point that coincides with either end makes the curve a straight
                    // line, written as one. A curve that ends where it began encloses no area and
                    // is dropped.
                    if (a == b) {
                        if (a != c)
                            shape->addRecord(straightEdge(a, c));
                    } else if (a != c) {
                        if (b == c)
                            shape->addRecord(straightEdge(a, c));
                        else
                            shape->addRecord(std::make_unique<FShapeRecEdgeCurved>(
                                Twips(b.x - a.x), Twips(b.y - a.y), Twips(c.x - b.x),
                                Twips(c.y - b.y)));
                    }
                    current = c;
                }
                break;
            }
            // The current point does not move, so the next record continues from the last point
            // drawn.
            case OutlineRecord::Kind::Unsupported:
                if (unsupported)
                    ++*unsupported;
                break;
            }
        }
        if (current != contour.start)
            shape->addRecord(straightEdge(current, contour.start));
    }
    shape->addRecord(std::make_unique<FShapeRecEnd>());
    return shape;
}

// ---- FDTDefineFont2 ----

FDTDefineFont2::FDTDefineFont2(FObjCollection& movie, std::string name, uint16_t encoding,
                               bool italic, bool bold, int32_t ascent, int32_t descent,
                               int32_t leading)
    : FDT(movie), m_name(std::move(name)), m_encoding(encoding), m_italic(italic), m_bold(bold),
      m_ascent(ascent), m_descent(descent), m_leading(leading) {}

FDTDefineFont2::~FDTDefineFont2() = default;

void FDTDefineFont2::setCharset(uint16_t charset) {
    if (charset == m_charset)
        return;
    m_charset = charset;
    // The installed face depends on the charset; a source given by the
    // caller stays.
    if (!m_sourceGiven) {
        // Clearing both makes the next source() open the face for the new charset. Metrics and
        // characters already collected are not redone, so the charset has to be set before them.
        m_source.reset();
        m_sourceTried = false;
    }
}

// Counts as tried even when the source is null, so source() will not fall back to the installed
// face.
void FDTDefineFont2::setGlyphSource(std::unique_ptr<GlyphSource> source) {
    m_source = std::move(source);
    m_sourceGiven = true;
    m_sourceTried = true;
}

GlyphSource* FDTDefineFont2::source() {
    if (!m_source && !m_sourceTried) {
        // Set before opening, so a face that fails is not opened again for each caller. Callers
        // must handle the null that source() then returns.
        m_sourceTried = true;
        Result<std::unique_ptr<FontOutlines>> opened =
            FontOutlines::open(m_name, m_bold, m_italic, m_charset);
        if (opened)
            m_source = std::move(opened).value();
        else
            addError("The font \"" + m_name + "\" cannot be embedded: " + opened.message() + ".");
    }
    return m_source.get();
}

void FDTDefineFont2::addError(const std::string& line) {
    if (std::find(m_errorLines.begin(), m_errorLines.end(), line) == m_errorLines.end())
        m_errorLines.push_back(line);
}

void FDTDefineFont2::readTextMetrics() {
    // Without a source the values given to the constructor stay.
    if (GlyphSource* src = source()) {
        FontTextMetrics m = src->textMetrics();
        m_ascent = m.ascent;
        m_descent = m.descent;
        m_leading = m.internalLeading;
    }
}

void FDTDefineFont2::addText(std::string_view utf8) {
    addChars(textToFontChars(utf8, codePage()));
}

void FDTDefineFont2::addChars(std::u16string_view chars) {
    for (char16_t c : chars) {
        if (c == u'\r' || c == u'\n')
            continue;
        // One entry for each 16-bit value, so a code can index it without a range check. It is
        // allocated only when the first character arrives.
        if (m_collected.empty())
            m_collected.resize(0x10000);
        if (!m_collected[c]) {
            m_collected[c] = true;
            m_chars += c;
        }
    }
}

void FDTDefineFont2::buildGlyphs() {
    // Only characters added since the last call are built: after "ab", adding "bc" builds just
    // "c".
    if (m_builtChars >= m_chars.size())
        return;
    GlyphSource* src = source();
    if (!src)
        return;
    int unsupported = 0;
    for (; m_builtChars < m_chars.size(); ++m_builtChars) {
        char16_t c = m_chars[m_builtChars];
        Result<GlyphOutline> outline = src->glyph(c);
        if (!outline) {
            // Counts the failing character too: with 5 collected and a failure at index 3, 2 are
            // reported missing.
            size_t missing = m_chars.size() - m_builtChars;
            addError("The font \"" + m_name + "\" gives no outline for " + codeName(c) + " (" +
                     outline.message() + "); " + std::to_string(missing) +
                     (missing == 1 ? " character is" : " characters are") +
                     " left out of the movie.");
            // m_builtChars is not advanced, so another call would start with this same character.
            break;
        }
        int skipped = 0;
        std::unique_ptr<FShape> shape = glyphShapeFromOutline(*outline, &skipped);
        unsupported += skipped;
        const GlyphMetrics& m = outline->metrics;
        // The far corner is the origin plus the black box: an origin x of -10 and a width of 300
        // give -10 to 290.
        addGlyph(std::move(shape), c, m.advance,
                 FRect(Twips(m.origin.x), Twips(m.origin.y), Twips(m.origin.x + m.blackBoxX),
                       Twips(m.origin.y + m.blackBoxY)));
    }
    if (unsupported > 0)
        addError(kUnsupportedRecordError);
}

void FDTDefineFont2::addGlyph(std::unique_ptr<FShape> shape, char16_t code, int32_t advance,
                              FRect bounds) {
    m_glyphs.push_back({std::move(shape), code, advance, bounds});
    // One glyph is enough to turn the layout part on; a font without glyphs is written without
    // metrics.
    m_hasLayout = true;
}

void FDTDefineFont2::writeToStream(FSWFStream& stream) {
    // The format wants the code table in ascending order. This sorts the member itself, so after
    // writing, glyphs() may no longer follow the order of chars().
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(),
                     [](const Glyph& a, const Glyph& b) { return a.code < b.code; });

    std::vector<FSWFStream> shapes;
    shapes.reserve(m_glyphs.size());
    size_t shapeBytes = 0;
    for (const Glyph& g : m_glyphs) {
        // Shapes go into streams of their own first, because the offset table ahead of them needs
        // their sizes. A glyph without a shape takes up zero bytes.
        shapes.push_back(stream.subStream());
        if (g.shape)
            g.shape->writeToStream(shapes.back());
        shapeBytes += shapes.back().getSize();
    }
    const size_t count = m_glyphs.size();
    // The largest offset is that of the code table, which follows the offset table and all shapes.
    // With 100 glyphs the table takes 202 bytes, so 65,333 bytes of shapes still fit 16 bits and
    // one more does not.
    m_wideOffsets = 2 * count + 2 + shapeBytes > 0xFFFF;
    const size_t offsetSize = m_wideOffsets ? 4 : 2;

    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    // WideCodes is always set because the code table below is written in 16-bit words. A bold font
    // with layout, encoding 3 and narrow offsets gives 0x80 | 0x04 | 0x01 = 0x85.
    body.writeByte(uint32_t((m_hasLayout ? 0x80 : 0) | (m_encoding == 1 ? 0x40 : 0) |
                            (m_encoding == 2 ? 0x20 : 0) | (m_wideOffsets ? 0x08 : 0) |
                            0x04 /* WideCodes */ | (m_italic ? 0x02 : 0) | (m_bold ? 0x01 : 0)));
    body.writeByte(kLanguageLatin);
    // The length is one byte: a longer name is cut at a character boundary.
    std::string_view name = utf8Prefix(m_swfName.empty() ? m_name : m_swfName, 255);
    body.writeByte(uint32_t(name.size()));
    body.writeBytes(name.data(), name.size());
    body.writeU16Checked(int64_t(count), "DefineFont2.NumGlyphs");

    auto writeOffset = [&](size_t offset) {
        if (m_wideOffsets)
            body.writeDWord(uint32_t(offset));
        else
            body.writeWord(uint32_t(offset));
    };
    // Offsets count from the start of the offset table, which has one extra entry for the code
    // table. Three narrow glyphs of 20, 30 and 10 bytes get 8, 28 and 58, and the code table 68.
    size_t offset = offsetSize * (count + 1);
    for (const FSWFStream& s : shapes) {
        writeOffset(offset);
        offset += s.getSize();
    }
    writeOffset(offset); // CodeTableOffset
    for (FSWFStream& s : shapes)
        body.appendStream(s);
    // Codes, advances and bounds are matched to shapes by position alone, so each loop must run
    // over m_glyphs in the same sorted order.
    for (const Glyph& g : m_glyphs)
        body.writeWord(g.code);

    if (m_hasLayout) {
        body.writeU16Checked(m_ascent, "DefineFont2.FontAscent");
        body.writeU16Checked(m_descent, "DefineFont2.FontDescent");
        body.writeU16Checked(m_leading, "DefineFont2.FontLeading");
        for (const Glyph& g : m_glyphs) {
            if (g.advance < -32768 || g.advance > 32767)
                body.fail("DefineFont2 advance " + std::to_string(g.advance) +
                          " does not fit 16 bits");
            body.writeWord(uint32_t(g.advance));
        }
        for (const Glyph& g : m_glyphs)
            g.bounds.writeToStream(body);
        body.writeWord(0); // KerningCount
    }
    stream.writeTag(SwfTag::DefineFont2, body);
}

// ---- TKP_FontsList ----

TKP_FontsList::Entry* TKP_FontsList::find(const std::string& name, bool bold, bool italic,
                                          uint16_t charset) {
    // The pointer leads into m_entries and is valid only until an entry is added.
    for (Entry& e : m_entries)
        if (e.name == name && e.bold == bold && e.italic == italic && e.charset == charset)
            return &e;
    return nullptr;
}

void TKP_FontsList::addFontUse(const std::string& name, bool bold, bool italic, uint16_t charset) {
    if (name.empty())
        return;
    if (Entry* e = find(name, bold, italic, charset)) {
        ++e->useCount;
        return;
    }
    Entry e;
    e.name = name;
    e.bold = bold;
    e.italic = italic;
    e.charset = charset;
    e.useCount = 1;
    m_entries.push_back(std::move(e));
}

void TKP_FontsList::removeFontUse(const std::string& name, bool bold, bool italic,
                                  uint16_t charset) {
    // Keeping the entry even at zero uses leaves the index of later entries, and so their "F"
    // names, unchanged.
    if (Entry* e = find(name, bold, italic, charset))
        --e->useCount;
}

void TKP_FontsList::addText(const std::string& name, bool bold, bool italic, uint16_t charset,
                            const std::string& text) {
    if (name.empty() || text.empty())
        return;
    // Text for a font without an entry is ignored. Repeated characters do no harm, since
    // addChars() keeps each one once.
    if (Entry* e = find(name, bold, italic, charset))
        e->text += text;
}

void TKP_FontsList::clearTexts() {
    for (Entry& e : m_entries) {
        e.text.clear();
        // The ID belongs to the previous movie; if it stayed, buildFont() would return it without
        // adding a font to the new one.
        e.fontId = 0;
    }
}

uint16_t TKP_FontsList::buildFont(FObjCollection& movie, const std::string& name, bool bold,
                                  bool italic, uint16_t charset, const BuildErrorSink& errors) {
    Entry* e = find(name, bold, italic, charset);
    if (!e)
        return 0;
    if (e->fontId != 0)
        return e->fontId;
    // The position in the list gives the short name, so the third entry is written as "F2".
    size_t index = size_t(e - m_entries.data());
    // The three zeros are ascent, descent and leading; readTextMetrics() replaces them if the face
    // opens.
    auto font = std::make_unique<FDTDefineFont2>(movie, e->name, 3, e->italic, e->bold, 0, 0, 0);
    font->setSwfName("F" + std::to_string(index));
    font->setCharset(e->charset);
    font->readTextMetrics();
    font->addText(e->text);
    font->buildGlyphs();
    // Reported before the font is handed over, and the font is added to the movie even when some
    // glyphs are missing.
    if (errors)
        for (const std::string& line : font->errorLines())
            errors(line);
    // Read before the move, which leaves font null.
    uint16_t id = font->characterId();
    movie.addObject(std::move(font));
    e->fontId = id;
    return id;
}

} // namespace sc
