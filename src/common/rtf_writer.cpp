// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rtf_writer.h"

#include "common/rtf_reader.h"
#include "common/vocabulary.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>
#include <iconv.h>
#include <map>
#include <vector>

namespace sc {

namespace {

// Everything a run of text is written with, with unset properties resolved.
struct RunStyle {
    QString family;
    // Stays 0 when the format carries no kRtfCharsetProperty, and is then written as \fcharset0.
    int charset = 0;
    // RTF counts font sizes in half points, so 24 is 12 pt and a size such as 11.5 pt stays a
    // whole number, 23.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QColor fore; // invalid: the automatic colour
    QColor back; // invalid: none
};

// A stretch of text with one look. The text may be empty, in which case the run writes its style
// only.
struct Run {
    QString text;
    RunStyle style;
};

// One text block, clipped to the written range. write() gives each at least one run, so each has a
// font and a size to state.
struct Paragraph {
    Qt::Alignment align = Qt::AlignLeft;
    std::vector<Run> runs;
    bool ended = false; // its end lies inside the written range
};

// Resolves a format against the document's default font. Each property is tested for presence
// first, because an unset one reads as a plain zero or false and would hide the default.
RunStyle styleOf(const QTextCharFormat& format, const QFont& defaults) {
    RunStyle s;
    const QVariant families = format.property(QTextFormat::FontFamilies);
    // The family list wins over the older single-family property; only its first name is used, as
    // a font table entry here holds one name.
    const QStringList list = families.toStringList();
    if (!list.isEmpty() && !list.front().isEmpty())
        s.family = list.front();
    else if (!format.stringProperty(QTextFormat::FontFamily).isEmpty())
        s.family = format.stringProperty(QTextFormat::FontFamily);
    else
        s.family = defaults.family();
    if (format.hasProperty(kRtfCharsetProperty))
        s.charset = format.intProperty(kRtfCharsetProperty);
    // pointSizeF() is not positive for a font sized in pixels. The pixel size is then converted at
    // 96 dots per inch, so 16 px gives 12 pt.
    double points = defaults.pointSizeF();
    if (points <= 0)
        points = defaults.pixelSize() * 72.0 / 96.0;
    if (format.hasProperty(QTextFormat::FontPointSize))
        points = format.fontPointSize();
    // Rounds to whole half points and keeps the result between 1 and 3276, that is 0.5 to 1638 pt.
    s.halfPoints = std::clamp(int(std::nearbyint(points * 2)), 1, 3276);
    // RTF knows only bold on or off here, so the weight scale is cut at DemiBold: that weight and
    // heavier ones become \b.
    s.bold = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() >= QFont::DemiBold
                                                         : defaults.bold();
    s.italic =
        format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : defaults.italic();
    // Qt may hold an underline under either property, so the default font decides only when both
    // are missing.
    s.underline = format.hasProperty(QTextFormat::FontUnderline) ||
                          format.hasProperty(QTextFormat::TextUnderlineStyle)
                      ? format.fontUnderline()
                      : defaults.underline();
    s.strike = format.hasProperty(QTextFormat::FontStrikeOut) ? format.fontStrikeOut()
                                                              : defaults.strikeOut();
    // Without a brush the colour stays invalid, which colorIndex() turns into 0, the automatic
    // colour.
    if (format.foreground().style() != Qt::NoBrush)
        s.fore = format.foreground().color();
    if (format.background().style() != Qt::NoBrush)
        s.back = format.background().color();
    return s;
}

// Encodes single characters into one Windows code page; opened once per
// code page and text.
class CodePageEncoder {
public:
    ~CodePageEncoder() {
        // Code pages that iconv could not open stay in the map as iconv_t(-1) and must not be
        // passed to iconv_close.
        for (auto& [codePage, cd] : m_open)
            if (cd != iconv_t(-1))
                iconv_close(cd);
    }

    // The bytes of c in the code page, or false when it has none.
    bool encode(char32_t c, int codePage, std::string& out) {
        out.clear();
        if (codePage == 42) {
            // The symbol code page keeps its characters in U+F020..U+F0FF.
            if (c >= 0xF020 && c <= 0xF0FF) {
                // Drops the 0xF000 offset, so U+F041 becomes the byte 0x41.
                out += char(c - 0xF000);
                return true;
            }
            return false;
        }
        // A failed open is remembered like a successful one, so an unsupported code page is tried
        // once and then keeps returning false.
        auto it = m_open.find(codePage);
        if (it == m_open.end())
            it = m_open
                     .emplace(codePage,
                              iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-32LE"))
                     .first;
        iconv_t cd = it->second;
        if (cd == iconv_t(-1))
            return false;
        // Lowest byte first, to match the UTF-32LE source named in iconv_open whatever the
        // machine's byte order: U+20AC becomes AC 20 00 00.
        char in[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF),
                      char((c >> 24) & 0xFF)};
        char buf[16];
        char* src = in;
        size_t left = sizeof in;
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t rc = iconv(cd, &src, &left, &dst, &room);
        // Resets the shift state for the next character.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (rc == size_t(-1) || left != 0 || dst == buf)
            return false;
        out.assign(buf, size_t(dst - buf));
        return true;
    }

private:
    std::map<int, iconv_t> m_open;
};

int codePageOfCharset(int charset) {
    // Charset 1 means "default" and names no code page. Negative values are caught here too,
    // before the cast to uint16_t would wrap them to large charset numbers.
    if (charset == 1 || charset < 0)
        return 1252;
    if (charset == 2)
        return 42;
    return charsetToCodePage(uint16_t(charset));
}

// Builds the output and remembers whether it ends in a control word, so that a separating space is
// written only where the following text would otherwise be read as part of that word.
class RtfEmitter {
public:
    void controlWord(std::string_view word) {
        m_out += '\\';
        m_out += word;
        m_delimit = true;
    }
    void controlWord(std::string_view word, int param) {
        controlWord(word);
        m_out += std::to_string(param);
    }
    // Adds no separator, so after a control word the text must itself begin with something that
    // ends the word, such as a backslash, a brace or a space.
    void raw(std::string_view text) {
        m_out += text;
        m_delimit = false;
    }
    void literal(char c) {
        // Letters would lengthen the control word, digits and '-' would read as its parameter, and
        // one space is swallowed as the delimiter. So "x" after \tab gives "\tab x", while "."
        // gives "\tab.".
        const bool letterLike = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == ' ' || c == '-';
        if (m_delimit && letterLike)
            m_out += ' ';
        m_out += c;
        m_delimit = false;
    }
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
    bool m_delimit = false;
};

// Writes one text per object: the tables and the output state are filled as it goes and are not
// cleared for a second call of write().
class RtfWriter {
public:
    std::string write(const QTextDocument& doc, int from, int to);

private:
    int fontIndex(const RunStyle& s);
    int colorIndex(const QColor& c);
    void writeText(const QString& text, int charset);
    void writeStyle(const RunStyle& s);

    std::vector<std::pair<QString, int>> m_fonts;
    std::vector<QColor> m_colors;
    RtfEmitter m_out;
    CodePageEncoder m_encoder;

    // What the output has set in the current paragraph; -1 forces the first
    // run to say it.
    int m_font = -1;
    int m_halfPoints = -1;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strike = false;
    int m_fore = 0;
    int m_back = 0;
};

// Finds or adds the font. The same family with two charsets makes two entries, since \fcharset
// belongs to the entry. Every font must be added before the table is written, or the text would
// refer to an entry that is not there.
int RtfWriter::fontIndex(const RunStyle& s) {
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].first == s.family && m_fonts[i].second == s.charset)
            return int(i);
    m_fonts.emplace_back(s.family, s.charset);
    return int(m_fonts.size()) - 1;
}

// Returns a position counted from 1, because entry 0 of the colour table is the automatic colour.
// Colours are compared without alpha, which RTF cannot express.
int RtfWriter::colorIndex(const QColor& c) {
    if (!c.isValid())
        return 0;
    const QRgb rgb = c.rgb();
    for (size_t i = 0; i < m_colors.size(); ++i)
        if (m_colors[i].rgb() == rgb)
            return int(i) + 1;
    m_colors.push_back(c);
    return int(m_colors.size());
}

// Writes only what differs from the state last output, and updates that state in the same step.
// Plain, bold, plain therefore gives nothing, \b, then \b0.
void RtfWriter::writeStyle(const RunStyle& s) {
    const int font = fontIndex(s);
    if (font != m_font)
        m_out.controlWord("f", m_font = font);
    if (s.halfPoints != m_halfPoints)
        m_out.controlWord("fs", m_halfPoints = s.halfPoints);
    if (s.bold != m_bold)
        m_out.controlWord((m_bold = s.bold) ? "b" : "b0");
    if (s.italic != m_italic)
        m_out.controlWord((m_italic = s.italic) ? "i" : "i0");
    if (s.underline != m_underline)
        m_out.controlWord((m_underline = s.underline) ? "ul" : "ulnone");
    if (s.strike != m_strike)
        m_out.controlWord((m_strike = s.strike) ? "strike" : "strike0");
    const int fore = colorIndex(s.fore);
    if (fore != m_fore)
        m_out.controlWord("cf", m_fore = fore);
    const int back = colorIndex(s.back);
    if (back != m_back)
        m_out.controlWord("highlight", m_back = back);
}

void RtfWriter::writeText(const QString& text, int charset) {
    const int codePage = codePageOfCharset(charset);
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Joins a surrogate pair into one code point, so the encoder sees the real character; the
        // extra increment skips the second half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        // These three are RTF syntax and need a backslash. The test comes before the ASCII case,
        // which would write them bare.
        if (c == '\\' || c == '{' || c == '}') {
            m_out.raw("\\");
            m_out.raw(std::string(1, char(c)));
        } else if (c == '\t') {
            m_out.controlWord("tab");
        } else if (c == 0x2028) {
            // U+2028 is how Qt stores a line break inside a block, so it becomes \line and does
            // not end the paragraph.
            m_out.controlWord("line");
        } else if (c == 0x2029) {
            m_out.controlWord("par");
        } else if (c < 0x20) {
            // Control characters have no place in a rich text.
        } else if (c < 0x80 && codePage != 42) {
            // The symbol code page reads even plain letters as its own
            // characters, so there they take the Unicode form below.
            m_out.literal(char(c));
        } else if (m_encoder.encode(c, codePage, bytes)) {
            static const char hex[] = "0123456789abcdef";
            // A character of a multi-byte code page gets one escape per byte, so the bytes 82 A0
            // become \'82\'a0.
            for (unsigned char b : bytes) {
                const char escaped[] = {'\\', '\'', hex[b >> 4], hex[b & 15], '\0'};
                m_out.raw(escaped);
            }
        } else {
            // The fallback is written as \'3f rather than a literal "?",
            // which some readers mistake for more than one character.
            const auto unit = [&](char16_t u) {
                m_out.controlWord("u", int(int16_t(u)));
                m_out.raw("\\'3f");
            };
            if (c > 0xFFFF) {
                unit(QChar::highSurrogate(c));
                unit(QChar::lowSurrogate(c));
            } else {
                unit(char16_t(c));
            }
        }
    }
}

std::string RtfWriter::write(const QTextDocument& doc, int from, int to) {
    const QFont defaults = doc.defaultFont();
    std::vector<Paragraph> paragraphs;
    // Starts at the block holding from, which may begin before it. A position past the document
    // gives an invalid block and no paragraphs.
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        Paragraph p;
        p.align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        // length() counts the paragraph mark. For "abc" at position 10 the length is 4 and the
        // mark sits at 13: the range [10, 13) leaves the paragraph open, [10, 14) ends it.
        const int end = block.position() + block.length() - 1; // the paragraph mark
        p.ended = end >= from && end < to;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the range. With a fragment at 10 and a range [12, 15), three
            // characters are taken from offset 2.
            const int a = std::max(from, fragment.position());
            const int b = std::min(to, fragment.position() + fragment.length());
            if (a >= b)
                continue;
            p.runs.push_back({fragment.text().mid(a - fragment.position(), b - a),
                              styleOf(fragment.charFormat(), defaults)});
        }
        // An empty paragraph keeps the look of its mark (its line height).
        if (p.runs.empty())
            p.runs.push_back({QString(), styleOf(block.charFormat(), defaults)});
        paragraphs.push_back(std::move(p));
    }
    // An empty range still yields one paragraph with the default look, so the font table always
    // has the entry 0 that \deff0 names.
    if (paragraphs.empty())
        paragraphs.push_back({Qt::AlignLeft, {{QString(), styleOf(QTextCharFormat(), defaults)}}});

    // Tables first: they precede the text in the output.
    for (const Paragraph& p : paragraphs)
        for (const Run& r : p.runs) {
            // Called for the side effect of adding to the tables; the indexes are looked up again
            // in writeStyle(). The first run's font becomes entry 0.
            fontIndex(r.style);
            colorIndex(r.style.fore);
            colorIndex(r.style.back);
        }

    m_out.raw("{");
    m_out.controlWord("rtf1");
    m_out.controlWord("ansi");
    m_out.controlWord("ansicpg", 1252);
    m_out.controlWord("deff", 0);
    m_out.controlWord("uc", 1);
    m_out.raw("{");
    m_out.controlWord("fonttbl");
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        m_out.raw("{");
        m_out.controlWord("f", int(i));
        m_out.controlWord("fnil");
        m_out.controlWord("fcharset", m_fonts[i].second);
        // A ';' would end the entry early; no real face name holds one.
        writeText(QString(m_fonts[i].first).remove(u';'), m_fonts[i].second);
        m_out.raw(";}");
    }
    m_out.raw("}\r\n");
    // Without colours every index is 0, so no \cf or \highlight is written that would need a
    // table.
    if (!m_colors.empty()) {
        m_out.raw("{");
        m_out.controlWord("colortbl");
        // The lone ';' is the empty entry 0, the automatic colour, which is why colorIndex()
        // counts from 1. The space ends the control word.
        m_out.raw(" ;");
        for (const QColor& c : m_colors) {
            m_out.controlWord("red", c.red());
            m_out.controlWord("green", c.green());
            m_out.controlWord("blue", c.blue());
            m_out.raw(";");
        }
        m_out.raw("}\r\n");
    }
    for (const Paragraph& p : paragraphs) {
        // Each paragraph states its whole look: some readers drop character
        // properties at a paragraph end.
        m_out.controlWord("pard");
        m_out.controlWord("plain");
        // The recorded state must match what \plain leaves: switches off and colours 0. Font and
        // size get -1, which no run has, so the first run always writes both.
        m_font = -1;
        m_halfPoints = -1;
        m_bold = m_italic = m_underline = m_strike = false;
        m_fore = m_back = 0;
        // Left alignment writes nothing, because \pard has already reset the paragraph to it.
        if (p.align & Qt::AlignRight)
            m_out.controlWord("qr");
        else if (p.align & Qt::AlignHCenter)
            m_out.controlWord("qc");
        else if (p.align & Qt::AlignJustify)
            m_out.controlWord("qj");
        for (const Run& r : p.runs) {
            writeStyle(r.style);
            writeText(r.text, r.style.charset);
        }
        if (p.ended) {
            m_out.controlWord("par");
            // Readers ignore the line break itself; it keeps the output in lines and also ends the
            // \par control word.
            m_out.raw("\r\n");
        }
    }
    m_out.raw("}");
    return m_out.take();
}

} // namespace

std::string writeRtf(const QTextDocument& document) {
    // characterCount() includes the last paragraph mark, so the final paragraph is closed by \par
    // as well.
    return writeRtf(document, 0, document.characterCount());
}

std::string writeRtf(const QTextDocument& document, int from, int to) {
    RtfWriter writer;
    // Limits the range to the document, so callers may pass a negative start or an end past the
    // text.
    return writer.write(document, std::max(from, 0), std::min(to, document.characterCount()));
}

} // namespace sc
