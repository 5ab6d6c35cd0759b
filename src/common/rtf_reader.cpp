// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rtf_reader.h"

#include "common/text_utils.h"
#include "common/vocabulary.h"

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace sc {

// Recognises RTF by its head and reads it into a QTextDocument. The parser walks the input once
// with a stack of group states: an opening brace copies the current state, a closing one drops it.
// Text gathers first as undecoded bytes, then as decoded characters, and enters the document
// before the state changes, so each stretch gets the format it was written under. The font and
// colour tables are stored on the way and looked up by number when a format is built. A fault ends
// the reading, but what was read stays in the document.
bool looksLikeRtf(std::string_view bytes) {
    return bytes.substr(0, 5) == "{\\rtf";
}

namespace {

// Plain range tests, since isalpha() depends on the locale and is undefined for negative char
// values.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the content of a group goes. It is part of the group state, so nested groups inherit it
// and the closing brace brings back the outer one.
enum class Dest : uint8_t { Text, FontTable, ColorTable, Skip };

// What a control word means to handleWord(). Several spellings may share a value: sect, page and
// row all end a paragraph like par.
enum class Word : uint8_t {
    Unknown,
    Ansi,
    AnsiCodePage,
    Mac,
    Pc,
    Pca,
    DefaultFont,
    FontTable,
    ColorTable,
    SkipDestination,
    Font,
    FontCharset,
    FontSize,
    Red,
    Green,
    Blue,
    Plain,
    Pard,
    Par,
    Line,
    Tab,
    Cell,
    AlignLeft,
    AlignRight,
    AlignCenter,
    AlignJustify,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    ForeColor,
    BackColor,
    UnicodeSkip,
    Unicode,
    Bin,
    Character,
};

struct WordInfo {
    Word word;
    char16_t character = 0; // for Word::Character
};

// Built on the first call; C++ makes that initialisation thread-safe. The keys are views of string
// literals, which live as long as the program, so a lookup needs no string copy. Names are matched
// case-sensitively.
const std::unordered_map<std::string_view, WordInfo>& wordTable() {
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> t = {
            {"ansi", {Word::Ansi}},
            {"ansicpg", {Word::AnsiCodePage}},
            {"mac", {Word::Mac}},
            {"pc", {Word::Pc}},
            {"pca", {Word::Pca}},
            {"deff", {Word::DefaultFont}},
            {"fonttbl", {Word::FontTable}},
            {"colortbl", {Word::ColorTable}},
            {"f", {Word::Font}},
            {"fcharset", {Word::FontCharset}},
            {"fs", {Word::FontSize}},
            {"red", {Word::Red}},
            {"green", {Word::Green}},
            {"blue", {Word::Blue}},
            {"plain", {Word::Plain}},
            {"pard", {Word::Pard}},
            {"par", {Word::Par}},
            {"sect", {Word::Par}},
            {"page", {Word::Par}},
            {"row", {Word::Par}},
            {"line", {Word::Line}},
            {"tab", {Word::Tab}},
            {"cell", {Word::Cell}},
            {"ql", {Word::AlignLeft}},
            {"qr", {Word::AlignRight}},
            {"qc", {Word::AlignCenter}},
            {"qj", {Word::AlignJustify}},
            {"b", {Word::Bold}},
            {"i", {Word::Italic}},
            {"ulnone", {Word::UnderlineNone}},
            {"strike", {Word::Strike}},
            {"cf", {Word::ForeColor}},
            {"cb", {Word::BackColor}},
            {"highlight", {Word::BackColor}},
            {"chcbpat", {Word::BackColor}},
            {"uc", {Word::UnicodeSkip}},
            {"u", {Word::Unicode}},
            {"bin", {Word::Bin}},
            {"emdash", {Word::Character, u'\u2014'}},
            {"endash", {Word::Character, u'\u2013'}},
            {"emspace", {Word::Character, u'\u2003'}},
            {"enspace", {Word::Character, u'\u2002'}},
            {"qmspace", {Word::Character, u'\u2005'}},
            {"bullet", {Word::Character, u'\u2022'}},
            {"lquote", {Word::Character, u'\u2018'}},
            {"rquote", {Word::Character, u'\u2019'}},
            {"ldblquote", {Word::Character, u'\u201C'}},
            {"rdblquote", {Word::Character, u'\u201D'}},
            {"zwj", {Word::Character, u'\u200D'}},
            {"zwnj", {Word::Character, u'\u200C'}},
            {"ltrmark", {Word::Character, u'\u200E'}},
            {"rtlmark", {Word::Character, u'\u200F'}},
        };
        // The many underline kinds all come out as one plain underline.
        for (std::string_view u : {"ul", "uld", "uldb", "ulw", "ulth", "uldash", "uldashd",
                                   "uldashdd", "ulwave", "ulhwave", "ululdbwave", "ulthd",
                                   "ulthdash", "ulthdashd", "ulthdashdd", "ulldash", "ulthldash"})
            t.emplace(u, WordInfo{Word::Underline});
        // Destinations whose content is not text of the document. Embedded
        // objects and pictures are among them: they are never instantiated.
        for (std::string_view d : {"stylesheet",
                                   "info",
                                   "pict",
                                   "object",
                                   "objdata",
                                   "header",
                                   "headerl",
                                   "headerr",
                                   "headerf",
                                   "footer",
                                   "footerl",
                                   "footerr",
                                   "footerf",
                                   "footnote",
                                   "fldinst",
                                   "listtable",
                                   "listoverridetable",
                                   "rsidtbl",
                                   "xmlnstbl",
                                   "themedata",
                                   "colorschememapping",
                                   "latentstyles",
                                   "datastore",
                                   "generator",
                                   "filetbl",
                                   "revtbl",
                                   "pgdsctbl",
                                   "nonshppict",
                                   "annotation",
                                   "atnid",
                                   "atnauthor",
                                   "comment",
                                   "author",
                                   "title",
                                   "subject",
                                   "keywords",
                                   "operator",
                                   "doccomm",
                                   "company",
                                   "creatim",
                                   "revtim",
                                   "printim",
                                   "buptim",
                                   "template",
                                   "xe",
                                   "tc",
                                   "txe",
                                   "rxe",
                                   "falt",
                                   "panose",
                                   "fname",
                                   "ftnsep",
                                   "ftnsepc",
                                   "ftncn",
                                   "aftnsep",
                                   "aftnsepc",
                                   "aftncn",
                                   "userprops",
                                   "mmathPr",
                                   "wgrffmtfilter",
                                   "bkmkstart",
                                   "bkmkend",
                                   "pn"})
            t.emplace(d, WordInfo{Word::SkipDestination});
        return t;
    }();
    return table;
}

// The formatting in force inside a group, copied whole at an opening brace. In "{\b x} y" the y is
// therefore not bold again, and an alignment set inside a group also ends with it.
struct GroupState {
    int font = -1;      // font number; -1: the default font
    int halfPoints = 0; // 0: not given
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int fore = 0; // colour table indexes; 0 (or no entry) is automatic
    int back = 0;
    Qt::Alignment align = Qt::AlignLeft;
    int unicodeSkip = 1;
    Dest dest = Dest::Text;
};

// The charset is kept beside the name because it decides the code page in which text of this font
// is decoded.
struct FontEntry {
    QString name;
    int charset = -1; // -1: none given
};

// Largest \fs accepted, in half points (1638 pt, the largest rich-text size).
constexpr int kMaxHalfPoints = 3276;

// Reads one RTF text into one document; meant for a single run(). Content passes from m_bytes to
// m_text to the cursor, and each step must be flushed before anything it depends on changes.
class RtfParser {
public:
    RtfParser(std::string_view in, QTextDocument& doc) : m_in(in), m_cursor(&doc) {}

    Status run();

private:
    // Fault must come with a message in m_error, since run() builds its status from that alone.
    enum class Step { Continue, Done, Fault };

    Step controlWord();
    Step controlSymbol();
    void handleWord(std::string_view name, bool hasParam, int param);
    void textByte(uint8_t b);
    void appendUnit(char16_t unit);
    void appendChar(char32_t c);
    void flushBytes();
    void flushText();
    void paragraphEnd();
    void openPendingParagraph();
    void commitFont();
    void decodeFontName();
    void commitColor();
    int codePageOfFont(int font) const;
    QTextCharFormat charFormat() const;
    bool consumeSkip();

    // Needs the base state that run() pushes first and keeps to the end. A later push may move the
    // states, so the reference must not be held across one.
    GroupState& state() { return m_stack.back(); }

    std::string_view m_in;
    size_t m_pos = 0;
    QTextCursor m_cursor;
    std::vector<GroupState> m_stack;
    std::string m_error;

    // Document-wide and not part of the group state, so a closing brace does not restore it.
    int m_codePage = 1252;
    int m_defaultFont = 0;
    // A map, since font numbers need not be dense or in order.
    std::map<int, FontEntry> m_fonts;
    // Indexed by place in the colour table; an invalid QColor stands for the automatic colour.
    std::vector<QColor> m_colors;

    // Font table entry being read.
    int m_entryFont = -1;
    int m_entryCharset = -1;
    std::string m_entryBytes; // name bytes not yet decoded
    QString m_entryName;
    // Colour table entry being read.
    int m_red = -1, m_green = -1, m_blue = -1;

    std::string m_bytes; // 8-bit text not yet decoded (state unchanged since)
    QString m_text;      // decoded text not yet inserted (state unchanged since)
    // First half of a surrogate pair waiting for its second half; 0 when none waits.
    char16_t m_highSurrogate = 0;
    int m_skip = 0; // \uN fallback characters still to drop
    // A paragraph has ended but its successor is not yet in the document. Waiting for more content
    // keeps a final \par from adding an empty paragraph.
    bool m_paragraphPending = false;
};

Status RtfParser::run() {
    m_stack.reserve(16);
    // The base state lies below the outermost group, so a stack of size n means n - 1 open groups.
    m_stack.push_back(GroupState{});
    bool started = false;
    while (m_pos < m_in.size()) {
        const auto c = uint8_t(m_in[m_pos]);
        if (c == '{') {
            ++m_pos;
            // The text so far belongs to the outer state and has to go in before the copy is
            // pushed.
            flushText();
            m_skip = 0;
            // Checked before the push, so at most kMaxRtfGroupDepth groups are open at once and
            // hostile nesting cannot grow the stack without bound.
            if (int(m_stack.size()) > kMaxRtfGroupDepth) {
                m_error = "RTF groups nested too deeply";
                break;
            }
            GroupState inner = state();
            m_stack.push_back(inner);
            started = true;
        } else if (c == '}') {
            ++m_pos;
            flushText();
            m_skip = 0;
            // A font entry may end with its group instead of a semicolon; the name gathered so far
            // is then stored here.
            if (state().dest == Dest::FontTable &&
                (!m_entryName.isEmpty() || !m_entryBytes.empty()))
                commitFont();
            if (m_stack.size() <= 2) {
                // The outermost group is closed: the text ends here.
                m_stack.resize(1);
                break;
            }
            m_stack.pop_back();
        } else if (c == '\\') {
            ++m_pos;
            // A backslash as the very last byte goes to controlSymbol(), which finds nothing and
            // lets the loop end.
            Step step = (m_pos < m_in.size() && isAsciiLetter(m_in[m_pos])) ? controlWord()
                                                                            : controlSymbol();
            if (step == Step::Fault)
                break;
        } else {
            ++m_pos;
            if (started)
                textByte(c);
        }
    }
    // Inserts what is left when the input ends inside a group or a fault broke the loop. Groups
    // left open are not reported as a fault.
    flushText();
    if (m_error.empty())
        return {};
    return {ErrorKind::Malformed, m_error};
}

RtfParser::Step RtfParser::controlWord() {
    const size_t nameStart = m_pos;
    while (m_pos < m_in.size() && isAsciiLetter(m_in[m_pos]))
        ++m_pos;
    std::string_view name = m_in.substr(nameStart, m_pos - nameStart);
    bool negative = false;
    bool hasParam = false;
    int64_t value = 0;
    // A minus sign belongs to the number only when a digit follows; otherwise it is left in the
    // input as text.
    if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() &&
        isAsciiDigit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    while (m_pos < m_in.size() && isAsciiDigit(m_in[m_pos])) {
        hasParam = true;
        // Capped at each digit, so a long run of digits cannot overflow. The cap is one above
        // INT_MAX so that a negative number can still reach INT_MIN.
        value = std::min<int64_t>(value * 10 + (m_in[m_pos] - '0'), int64_t(INT_MAX) + 1);
        ++m_pos;
    }
    // One blank ends the word and is not text; a second blank would be.
    if (m_pos < m_in.size() && m_in[m_pos] == ' ')
        ++m_pos;
    if (negative)
        value = -value;
    const int param = int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));

    if (name == "bin") {
        // Binary data follows; it belongs to destinations we skip anyway.
        if (!hasParam)
            return Step::Continue;
        // Comparing with the bytes that remain avoids a sum of position and length that could
        // overflow.
        if (param < 0 || size_t(param) > m_in.size() - m_pos) {
            m_error = "RTF binary data runs past the end of the text";
            return Step::Fault;
        }
        // The data is jumped over unread, so braces and backslashes in it do not count as RTF.
        m_pos += size_t(param);
        return Step::Continue;
    }
    if (name == "u" && hasParam && m_skip == 0) {
        const auto unit = char16_t(param < 0 ? param + 65536 : param);
        if (state().dest == Dest::Text) {
            flushBytes();
            appendUnit(unit);
            m_skip = state().unicodeSkip;
            return Step::Continue;
        }
        if (state().dest == Dest::FontTable) {
            decodeFontName();
            m_entryName += QChar(unit);
            m_skip = state().unicodeSkip;
            return Step::Continue;
        }
    }
    // An overlong name is passed on as empty, hence unknown, but still goes through the flush and
    // skip handling.
    handleWord(name.size() <= 32 ? name : std::string_view(), hasParam, param);
    return Step::Continue;
}

// Handles a backslash followed by something other than a letter: hex bytes, escaped characters,
// the \* mark and the special blanks and hyphens.
RtfParser::Step RtfParser::controlSymbol() {
    if (m_pos >= m_in.size())
        return Step::Continue;
    const char c = m_in[m_pos++];
    if (c == '\'') {
        // Gives -1 for a non-digit and also past the end of the input, so a cut-off \'h needs no
        // check of its own.
        auto hex = [&](size_t at) {
            const char h = at < m_in.size() ? m_in[at] : '\0';
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            return -1;
        };
        const int hi = hex(m_pos);
        const int lo = hex(m_pos + 1);
        // Without two hex digits just the \' is dropped, and what follows is read as usual.
        if (hi < 0 || lo < 0)
            return Step::Continue;
        // All of \'hh is passed before the skip test, so it counts as a single fallback character.
        m_pos += 2;
        if (consumeSkip())
            return Step::Continue;
        // \'e4 gives 14 * 16 + 4 = 228. The byte is stored undecoded, because in a multi-byte code
        // page a character can span several \'hh.
        const auto b = uint8_t(hi * 16 + lo);
        if (state().dest == Dest::FontTable)
            m_entryBytes += char(b);
        else if (state().dest == Dest::Text && (b >= 0x20 || b == '\t'))
            m_bytes += char(b);
        return Step::Continue;
    }
    // Escaped characters are ordinary content and take the same route as unescaped bytes,
    // including the skip count.
    if (c == '\\' || c == '{' || c == '}') {
        textByte(uint8_t(c));
        return Step::Continue;
    }
    if (c == '*') {
        flushText();
        // \* marks a destination a reader may ignore. The whole group is dropped here, whichever
        // word follows, and groups nested in it inherit that.
        state().dest = Dest::Skip;
        return Step::Continue;
    }
    if (state().dest != Dest::Text)
        return Step::Continue;
    flushText();
    if (consumeSkip())
        return Step::Continue;
    switch (c) {
    case '~':
        appendUnit(u'\u00A0');
        break;
    case '-':
        appendUnit(u'\u00AD');
        break;
    case '_':
        appendUnit(u'\u2011');
        break;
    // A backslash before a line end in the source means the same as \par.
    case '\r':
    case '\n':
        paragraphEnd();
        break;
    case '\t':
        appendUnit(u'\t');
        break;
    default:
        break;
    }
    return Step::Continue;
}

// Uses up one fallback character, if some are still due, and tells the caller to drop the current
// item. A byte, a \'hh and a control word in text each count as one.
bool RtfParser::consumeSkip() {
    if (m_skip <= 0)
        return false;
    --m_skip;
    return true;
}

// Applies a control word according to the destination of the current group. Words in tables feed
// the entry being read; words in text change the state or add characters.
void RtfParser::handleWord(std::string_view name, bool hasParam, int param) {
    const auto& table = wordTable();
    const auto found = table.find(name);
    const WordInfo info = found == table.end() ? WordInfo{Word::Unknown} : found->second;
    GroupState& s = state();
    // A toggle without a number switches on: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasParam || param != 0;

    switch (s.dest) {
    case Dest::Skip:
        return;
    case Dest::FontTable:
        if (info.word == Word::Font) {
            // A new \f starts the next entry, so a name that had no semicolon is stored first.
            if (!m_entryName.isEmpty() || !m_entryBytes.empty())
                commitFont();
            m_entryFont = param;
            m_entryCharset = -1;
        } else if (info.word == Word::FontCharset && hasParam) {
            m_entryCharset = param;
        } else if (info.word == Word::SkipDestination) {
            // Groups such as falt or panose inside a font entry are skipped; their content would
            // otherwise run into the font's name.
            s.dest = Dest::Skip;
        }
        return;
    case Dest::ColorTable:
        if (info.word == Word::Red)
            m_red = std::clamp(param, 0, 255);
        else if (info.word == Word::Green)
            m_green = std::clamp(param, 0, 255);
        else if (info.word == Word::Blue)
            m_blue = std::clamp(param, 0, 255);
        return;
    case Dest::Text:
        break;
    }

    // Must come before the switch: the waiting text was written under the old state. In "a\b b"
    // the a would otherwise turn bold as well.
    flushText();
    if (consumeSkip())
        return;
    switch (info.word) {
    case Word::Unknown:
    case Word::Red:
    case Word::Green:
    case Word::Blue:
    case Word::FontCharset:
    case Word::Unicode:
    case Word::Bin:
        break;
    case Word::Ansi:
        m_codePage = 1252;
        break;
    case Word::AnsiCodePage:
        // Replaces the code page that \ansi set just before, so "\ansi\ansicpg1250" ends with
        // 1250. Numbers out of range leave it unchanged.
        if (hasParam && param > 0 && param < 65536)
            m_codePage = param;
        break;
    case Word::Mac:
        m_codePage = 10000;
        break;
    case Word::Pc:
        m_codePage = 437;
        break;
    case Word::Pca:
        m_codePage = 850;
        break;
    case Word::DefaultFont:
        if (hasParam)
            m_defaultFont = param;
        break;
    case Word::FontTable:
        // The entry is reset so that nothing from an earlier table gets into the first font. Fonts
        // already stored stay and are replaced number by number.
        s.dest = Dest::FontTable;
        m_entryFont = -1;
        m_entryCharset = -1;
        m_entryName.clear();
        m_entryBytes.clear();
        break;
    case Word::ColorTable:
        s.dest = Dest::ColorTable;
        // Colours are found by place, so a second table has to start again at index 0.
        m_colors.clear();
        m_red = m_green = m_blue = -1;
        break;
    case Word::SkipDestination:
        s.dest = Dest::Skip;
        break;
    case Word::Font:
        if (hasParam)
            s.font = param;
        break;
    case Word::FontSize:
        // Zero and negative sizes are ignored and the size in force stays.
        if (hasParam && param > 0)
            s.halfPoints = std::min(param, kMaxHalfPoints);
        break;
    case Word::Plain:
        s.font = -1;
        s.halfPoints = 0;
        s.bold = s.italic = s.underline = s.strike = false;
        s.fore = s.back = 0;
        break;
    case Word::Pard:
        // Alignment is the one paragraph attribute kept in the state, so nothing else is reset.
        s.align = Qt::AlignLeft;
        break;
    case Word::Par:
        paragraphEnd();
        break;
    case Word::Line:
        // U+2028 is the mark QTextDocument uses for a line break inside a paragraph.
        appendUnit(u'\u2028');
        break;
    case Word::Tab:
    case Word::Cell:
        appendUnit(u'\t');
        break;
    case Word::AlignLeft:
        s.align = Qt::AlignLeft;
        break;
    case Word::AlignRight:
        s.align = Qt::AlignRight;
        break;
    case Word::AlignCenter:
        s.align = Qt::AlignHCenter;
        break;
    case Word::AlignJustify:
        s.align = Qt::AlignJustify;
        break;
    case Word::Bold:
        s.bold = on;
        break;
    case Word::Italic:
        s.italic = on;
        break;
    case Word::Underline:
        s.underline = on;
        break;
    case Word::UnderlineNone:
        s.underline = false;
        break;
    case Word::Strike:
        s.strike = on;
        break;
    case Word::ForeColor:
        s.fore = hasParam ? param : 0;
        break;
    case Word::BackColor:
        s.back = hasParam ? param : 0;
        break;
    case Word::UnicodeSkip:
        if (hasParam && param >= 0)
            s.unicodeSkip = std::min(param, 16);
        break;
    case Word::Character:
        appendUnit(info.character);
        break;
    }
}

// Takes one content byte, plain or escaped, to where the current group sends it.
void RtfParser::textByte(uint8_t b) {
    const Dest dest = state().dest;
    if (dest == Dest::Skip)
        return;
    // Line ends in the RTF source are not text; other control bytes neither,
    // except the tab.
    if (b < 0x20 && b != '\t')
        return;
    if (dest == Dest::FontTable) {
        if (consumeSkip())
            return;
        if (b == ';')
            commitFont();
        else
            m_entryBytes += char(b);
        return;
    }
    if (dest == Dest::ColorTable) {
        if (b == ';')
            commitColor();
        return;
    }
    if (consumeSkip())
        return;
    m_bytes += char(b);
}

void RtfParser::decodeFontName() {
    if (m_entryBytes.empty())
        return;
    // Charset 1 is treated like none given and uses the document's code page; charset 2 goes to
    // code page 42, and others are looked up.
    const int codePage = (m_entryCharset < 0 || m_entryCharset == 1)
                             ? m_codePage
                             : (m_entryCharset == 2 ? 42 : charsetToCodePage(m_entryCharset));
    m_entryName += QString::fromStdString(ansiToWideByCodePage(m_entryBytes, codePage));
    m_entryBytes.clear();
}

void RtfParser::commitFont() {
    decodeFontName();
    // A name without a preceding \f number has no key and is dropped. A number used twice keeps
    // its last entry.
    if (m_entryFont >= 0) {
        FontEntry entry;
        QString name;
        for (QChar c : std::as_const(m_entryName))
            if (c.unicode() >= 0x20)
                name += c;
        entry.name = name.trimmed();
        entry.charset = m_entryCharset;
        m_fonts[m_entryFont] = entry;
    }
    m_entryName.clear();
    // Back to -1, so stray text after the semicolon cannot overwrite the font just stored.
    m_entryFont = -1;
    m_entryCharset = -1;
}

void RtfParser::commitColor() {
    // In "\colortbl;\red255;" the first semicolon closes an entry without components, so index 0
    // is automatic. The second makes index 1 the colour 255, 0, 0, with missing components as 0.
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.push_back(QColor()); // the automatic colour
    else
        m_colors.push_back(QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
    m_red = m_green = m_blue = -1;
}

// Follows the same charset rules as decodeFontName(). A negative number means the default font,
// and a font not in the table falls back to the document's code page.
int RtfParser::codePageOfFont(int font) const {
    const auto it = m_fonts.find(font < 0 ? m_defaultFont : font);
    const int charset = it == m_fonts.end() ? -1 : it->second.charset;
    if (charset < 0 || charset == 1)
        return m_codePage;
    if (charset == 2)
        return 42;
    return charsetToCodePage(uint16_t(charset));
}

// Joins UTF-16 units into characters: 0xD83D waits, and 0xDE00 after it gives U+1F600. A half
// without its partner becomes U+FFFD, so the document gets no broken pairs.
void RtfParser::appendUnit(char16_t unit) {
    if (QChar::isHighSurrogate(unit)) {
        if (m_highSurrogate)
            appendChar(0xFFFD);
        m_highSurrogate = unit;
        return;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (m_highSurrogate)
            appendChar(QChar::surrogateToUcs4(m_highSurrogate, unit));
        else
            appendChar(0xFFFD);
        m_highSurrogate = 0;
        return;
    }
    if (m_highSurrogate) {
        appendChar(0xFFFD);
        m_highSurrogate = 0;
    }
    appendChar(unit);
}

void RtfParser::appendChar(char32_t c) {
    if (c < 0x20 && c != '\t')
        return;
    // The document keeps its own structure marks among these; text must not
    // carry them.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFC || c == 0xFFFE || c == 0xFFFF)
        c = 0xFFFD;
    const char32_t one[1] = {c};
    m_text += QString::fromUcs4(one, 1);
}

void RtfParser::flushBytes() {
    if (m_bytes.empty())
        return;
    // Decodes with the font of the current state, so it has to run before the font or the
    // document's code page changes.
    const QString decoded =
        QString::fromStdString(ansiToWideByCodePage(m_bytes, codePageOfFont(state().font)));
    m_bytes.clear();
    for (QChar ch : decoded)
        appendUnit(ch.unicode());
}

// Builds the format from the current group and the tables. Weight, italic, underline and
// strike-out are set even when off; font, size and colours that were not given stay unset for the
// document's defaults.
QTextCharFormat RtfParser::charFormat() const {
    const GroupState& s = m_stack.back();
    QTextCharFormat format;
    // Looked up when text is inserted, not when \f is read, so a font missing from the table
    // simply leaves the family unset.
    const auto font = m_fonts.find(s.font < 0 ? m_defaultFont : s.font);
    if (font != m_fonts.end()) {
        if (!font->second.name.isEmpty())
            format.setFontFamilies(QStringList{font->second.name});
        if (font->second.charset >= 0)
            format.setProperty(kRtfCharsetProperty, font->second.charset);
    }
    // Sizes are in half points: \fs25 gives 12.5 points.
    if (s.halfPoints > 0)
        format.setFontPointSize(s.halfPoints / 2.0);
    format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.italic);
    format.setFontUnderline(s.underline);
    format.setFontStrikeOut(s.strike);
    // Index 0, an index outside the table and an automatic entry leave the brush unset, which
    // foreColourOf() in the painter shows as black.
    if (s.fore > 0 && size_t(s.fore) < m_colors.size() && m_colors[size_t(s.fore)].isValid())
        format.setForeground(m_colors[size_t(s.fore)]);
    if (s.back > 0 && size_t(s.back) < m_colors.size() && m_colors[size_t(s.back)].isValid())
        format.setBackground(m_colors[size_t(s.back)]);
    return format;
}

// Inserts the block promised by the last paragraph end; called when text or another paragraph end
// follows.
void RtfParser::openPendingParagraph() {
    if (!m_paragraphPending)
        return;
    m_cursor.insertBlock();
    m_paragraphPending = false;
}

// Moves all waiting content into the document under the current state, so callers run it before
// they change that state.
void RtfParser::flushText() {
    flushBytes();
    // The other half can no longer follow once the text is inserted, so a waiting high surrogate
    // ends as U+FFFD.
    if (m_highSurrogate) {
        m_highSurrogate = 0;
        appendChar(0xFFFD);
    }
    // Leaving here keeps mere state changes from opening a pending paragraph.
    if (m_text.isEmpty())
        return;
    openPendingParagraph();
    QTextBlockFormat block = m_cursor.blockFormat();
    // Set with each stretch of text, then once more at the paragraph's end, so the alignment in
    // force at \par decides for the whole paragraph.
    block.setAlignment(state().align);
    m_cursor.setBlockFormat(block);
    m_cursor.insertText(m_text, charFormat());
    m_text.clear();
}

void RtfParser::paragraphEnd() {
    flushText();
    // An earlier paragraph end may still be pending when no text came between. Opening its block
    // here makes "a\par\par b" three paragraphs, the middle one empty.
    openPendingParagraph();
    QTextBlockFormat block = m_cursor.blockFormat();
    block.setAlignment(state().align);
    m_cursor.setBlockFormat(block);
    // The paragraph end has a format of its own, which gives an empty paragraph its font and
    // height.
    m_cursor.setBlockCharFormat(charFormat());
    m_paragraphPending = true;
}

} // namespace

// Replaces the content of the document. Input without the RTF head is refused before the document
// is touched; a later fault leaves it with the part read so far.
Status readRtf(std::string_view rtf, QTextDocument& document) {
    if (!looksLikeRtf(rtf))
        return {ErrorKind::Malformed, "not an RTF text"};
    const bool undo = document.isUndoRedoEnabled();
    // Keeps the many small insertions out of the undo history. Switching it off also discards the
    // history the document had.
    document.setUndoRedoEnabled(false);
    document.clear();
    // Created after clear(), so its cursor starts in the empty document.
    RtfParser parser(rtf, document);
    Status complete = parser.run();
    document.setUndoRedoEnabled(undo);
    return complete;
}

} // namespace sc
