// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/rich_text.h"

#include "common/code_page.h"
#include "common/rtf_reader.h"
#include "common/rtf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace sc {

namespace {

// Faces that fontconfig does not list although a package installs them:
// the Tahoma of fonts-wine sits outside the font folders. Registered once,
// when a GUI application exists to hold them.
void registerExtraFaces() {
    // Checked before the once flag, so a call made without a GUI application does not use up the
    // single registration and a later call can still do it.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* file :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            if (QFile::exists(QString::fromLatin1(file)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    });
}

QColor toQColor(TColor colour) {
    const TColor rgb = colorToRGB(colour);
    return QColor(redOf(rgb), greenOf(rgb), blueOf(rgb));
}

TColor fromQColor(const QColor& c) {
    return rgbColor(c.red(), c.green(), c.blue());
}

// Delphi's Trim: characters up to the blank go at both ends.
std::u32string trimmed(std::u32string s) {
    size_t a = 0;
    while (a < s.size() && s[a] <= U' ')
        ++a;
    size_t b = s.size();
    while (b > a && s[b - 1] <= U' ')
        --b;
    return s.substr(a, b - a);
}

// UCS-4 gives one element per code point, so cutting such a string by length cannot split a
// surrogate pair.
std::u32string toU32(const std::string& utf8) {
    const QList<uint> ucs4 = QString::fromStdString(utf8).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

std::string fromU32(const std::u32string& s) {
    return QString::fromUcs4(s.data(), qsizetype(s.size())).toStdString();
}

} // namespace

// ---------------------------------------------------------------- engine

QPaintDevice* richTextLayoutDevice() {
    // 3780 dots per metre reads as 96 dpi, whatever the screen says.
    static QImage device = [] {
        // One pixel is enough, as layouts only ask this image for its resolution and nothing is
        // painted on it.
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return &device;
}

TTextServices::TTextServices() {
    registerExtraFaces();
    m_document.setUndoRedoEnabled(false);
    // Qt's default margin would shift every position and add to the measured size.
    m_document.setDocumentMargin(0);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(12);
    m_document.setDefaultFont(font);
}

TTextServices::~TTextServices() = default;

bool TTextServices::loadRtf(std::string_view rtf) {
    bool complete = true;
    if (looksLikeRtf(rtf)) {
        // A failed read only clears the result; whatever the reader put into the document stays
        // there. Text that does not look like RTF takes the other branch and always counts as
        // complete.
        complete = readRtf(rtf, m_document).ok();
    } else {
        loadPlainText(fromStoredText(rtf));
    }
    // Puts an empty selection at the final paragraph mark, behind the last character.
    setSelection(storyLength() - 1, storyLength() - 1);
    return complete;
}

std::string TTextServices::saveRtf() const {
    return writeRtf(m_document);
}

std::string TTextServices::saveRtf(int from, int to) const {
    return writeRtf(m_document, from, to);
}

void TTextServices::loadPlainText(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // The pairs go first: "a\r\nb\rc" becomes "a\nb\nc", whereas replacing single returns first
    // would turn the pair into two line ends and add an empty paragraph.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    // Must come before the loop below, which drops control characters and would take the vertical
    // tab with them.
    text.replace(u'\v', QChar::LineSeparator);
    QString clean;
    clean.reserve(text.size());
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\n' && u != u'\t')
            continue;
        // The document keeps its own structure marks among these.
        const bool reserved = (u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFFFC || u >= 0xFFFE;
        // The test works on UTF-16 units. Surrogates lie outside the reserved ranges, so
        // characters beyond the basic plane pass unharmed.
        clean += reserved ? QChar(QChar::ReplacementCharacter) : c;
    }
    m_document.clear();
    QTextCursor cursor(&m_document);
    cursor.insertText(clean);
    setSelection(storyLength() - 1, storyLength() - 1);
}

std::string TTextServices::plainText() const {
    QString out;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        // The break is put before each paragraph but the first, so the text does not end with one.
        if (block != m_document.begin())
            out += QLatin1String("\r\n");
        QString text = block.text();
        text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
        out += text;
    }
    return out.toStdString();
}

// Gives one character per document position, unlike plainText(), so offsets in the result match
// positions. With the paragraphs "ab" and "c", positions 0 to 4 hold a, b, mark, c, mark, and
// textRange(1, 4) returns "b\rc". A range should not cut a surrogate pair.
std::string TTextServices::textRange(int from, int to) const {
    from = std::clamp(from, 0, storyLength());
    to = std::clamp(to, from, storyLength());
    QString out;
    for (QTextBlock block = m_document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const QString text = block.text();
        const int start = block.position();
        for (int p = std::max(from, start); p < std::min(to, start + block.length()); ++p) {
            const int rel = p - start;
            if (rel >= text.size())
                out += u'\r';
            else if (text[rel] == QChar::LineSeparator)
                out += u'\v';
            else
                out += text[rel];
        }
    }
    return out.toStdString();
}

int TTextServices::storyLength() const {
    // Counts the paragraph marks too, including the final one. An empty document therefore has
    // length 1, and storyLength() - 1 is a valid position in every document.
    return m_document.characterCount();
}

void TTextServices::setSelection(int from, int to) {
    const int last = storyLength() - 1;
    // The ends may come in either order and out of range; they are stored sorted and within the
    // text.
    m_selectionStart = std::clamp(std::min(from, to), 0, last);
    m_selectionEnd = std::clamp(std::max(from, to), 0, last);
}

QTextCharFormat TTextServices::charFormatAt(int position) const {
    const QTextBlock block = m_document.findBlock(std::clamp(position, 0, storyLength() - 1));
    // Fragments cover only the characters of a paragraph. Its mark, an empty paragraph and
    // positions outside the text match none of them and get the paragraph's own character format.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position >= f.position() && position < f.position() + f.length())
            return f.charFormat();
    }
    return block.charFormat();
}

void TTextServices::mergeCharFormat(int from, int to, const QTextCharFormat& format) {
    // A cursor cannot stand behind the final paragraph mark, so both ends are limited to that
    // mark's position.
    const int last = storyLength() - 1;
    QTextCursor cursor(&m_document);
    cursor.setPosition(std::clamp(from, 0, last));
    cursor.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    // Paragraph ends carry their own format (an empty paragraph's height).
    for (QTextBlock block = m_document.findBlock(std::max(from, 0)); block.isValid();
         block = block.next()) {
        const int mark = block.position() + block.length() - 1;
        // Compares with the unclamped end, so that passing storyLength() includes the final mark.
        // For "ab" the mark is at 2: an end of 3 formats it, an end of 2 leaves it alone.
        if (mark >= to)
            break;
        if (mark >= from) {
            QTextCursor c(block);
            c.mergeBlockCharFormat(format);
        }
    }
}

void TTextServices::setAlignment(int from, int to, Qt::Alignment alignment) {
    const int last = storyLength() - 1;
    QTextCursor cursor(&m_document);
    cursor.setPosition(std::clamp(from, 0, last));
    cursor.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // Applies to whole paragraphs, even those the range only touches; an empty range still aligns
    // the paragraph it stands in.
    cursor.mergeBlockFormat(format);
}

void TTextServices::setLayoutRect(const PixelRect& rect) {
    m_layout = rect;
    // Only notes the change. prepareLayout() does the work once, however many settings were
    // changed before it.
    m_layoutChanged = true;
}

void TTextServices::setWordWrap(bool on) {
    m_wordWrap = on;
    m_layoutChanged = true;
}

void TTextServices::prepareLayout() {
    // Nothing is laid out before it is asked for, so that reading and
    // writing texts needs no font database (and no GUI application).
    if (!m_layoutCreated) {
        registerExtraFaces();
        // The device has to be set before anything is measured, as it fixes the pixel size of
        // fonts given in points.
        m_document.documentLayout()->setPaintDevice(richTextLayoutDevice());
        m_layoutCreated = true;
        m_layoutChanged = true;
    }
    if (!m_layoutChanged)
        return;
    m_layoutChanged = false;
    QTextOption option = m_document.defaultTextOption();
    // A word longer than the line is broken where it must, as the stored
    // texts' editor did.
    option.setWrapMode(m_wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::NoWrap);
    // Paragraphs run left to right, so left and right alignment keep their
    // meaning; right-to-left runs inside them are still reordered.
    option.setTextDirection(Qt::LeftToRight);
    m_document.setDefaultTextOption(option);
    // Negative widths become 0, because Qt reads a text width of -1 as no limit at all.
    m_document.setTextWidth(std::max(0, m_layout.width()));
}

QSizeF TTextServices::layoutExtent() {
    prepareLayout();
    // Asking for the size forces the whole document to be laid out, so the line loop below sees
    // every line.
    const QSizeF size = m_document.documentLayout()->documentSize();
    double widest = 0;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // The natural width is what the text of a line takes up, not the width it was given, so
        // the result can be narrower than the layout rectangle.
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            widest = std::max(widest, double(layout->lineAt(i).naturalTextWidth()));
    }
    return {widest, size.height()};
}

PixelRect TTextServices::neededExtent() {
    const QSizeF extent = layoutExtent();
    // With wrapping the given width is kept and only the height follows the text. Without it the
    // widest line counts, rounded up so that nothing is cut off: 120.3 becomes 121.
    const int width = m_wordWrap ? m_layout.width() : int(std::ceil(extent.width()));
    return {m_layout.left, m_layout.top, m_layout.left + width,
            m_layout.top + int(std::ceil(extent.height()))};
}

// Returns the box of one position in the coordinates of the layout rectangle, or an untouched box
// when the position is outside the text or has no line. Callers must test `valid` first.
RichTextCharBox TTextServices::charBox(int position) {
    RichTextCharBox box;
    if (position < 0 || position >= storyLength())
        return box;
    prepareLayout();
    m_document.documentLayout()->documentSize(); // finishes the layout
    const QTextBlock block = m_document.findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return box;
    const int rel = position - block.position();
    QTextLine line = layout->lineForTextPosition(rel);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    const QPointF origin = layout->position() + QPointF(m_layout.left, m_layout.top);
    const int lineEnd = line.textStart() + line.textLength();
    box.left = origin.x() + line.cursorToX(rel);
    // A position at the end of its line, such as a paragraph mark, gets a box without width.
    box.right = rel < lineEnd ? origin.x() + line.cursorToX(rel + 1) : box.left;
    // In a right-to-left run the next cursor position lies further left, so the edges come out
    // swapped.
    if (box.right < box.left)
        std::swap(box.left, box.right);
    box.top = origin.y() + line.y();
    box.bottom = box.top + line.height();
    box.baseline = box.top + line.ascent();
    box.valid = true;
    return box;
}

// ---------------------------------------------------------------- TRTFText

bool TRTFText::setRTF(std::string_view rtf) {
    return loadRtf(rtf);
}

void TRTFText::setText(std::string_view text) {
    loadPlainText(text);
}

void TRTFText::setRect(const PixelRect& rect) {
    setLayoutRect(rect);
    // Until updateExtent() is called the needed rectangle is simply the given one.
    m_neededRect = rect;
}

void TRTFText::updateExtent() {
    m_neededRect = neededExtent();
}

// ---------------------------------------------------------------- routines

std::string getRTFPlainText(std::string_view rtf) {
    TRTFText text;
    text.setRTF(rtf);
    return text.getText();
}

std::string getRTFPlainTextShort(std::string_view rtf) {
    std::u32string s = trimmed(toU32(getRTFPlainText(rtf)));
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Only complete pairs turn into a blank, one for each: "a\r\n\r\nb" gives "a", two blanks
        // and "b". A lone return is kept.
        if (s[i] == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') {
            out += U' ';
            ++i;
        } else {
            out += s[i];
        }
    }
    // Counts code points after the pairs are joined: a text of 1000 stays whole, one of 1001 is
    // cut to 999.
    if (out.size() > 1000)
        out.resize(999);
    return fromU32(out);
}

TColor getRTFTextColor(std::string_view rtf) {
    TRTFText text;
    text.setRTF(rtf);
    // The first position decides for the whole text. In an empty text that is the paragraph mark,
    // whose format is used instead.
    const QTextCharFormat format = text.charFormatAt(0);
    if (format.foreground().style() == Qt::NoBrush)
        return clBlack;
    return fromQColor(format.foreground().color());
}

std::string setRTFTextColor(TColor colour, std::string_view rtf) {
    TRTFText text;
    text.setRTF(rtf);
    QTextCharFormat format;
    format.setForeground(toQColor(colour));
    // The end is storyLength(), not one less, so the final paragraph mark takes the colour too and
    // an empty text still carries it.
    text.mergeCharFormat(0, text.storyLength(), format);
    return text.getRTF();
}

std::string buildRTFFromText(std::string_view plain, std::string_view fontName, int size,
                             int styles, int alignment, TColor colour) {
    TRTFText text;
    text.setText(plain);
    QTextCharFormat format;
    if (!fontName.empty())
        format.setFontFamilies(
            QStringList{QString::fromUtf8(fontName.data(), qsizetype(fontName.size()))});
    // A size of 0 or less leaves the document's default size; anything above 1638 points is
    // reduced to that.
    if (size > 0)
        format.setFontPointSize(std::min(size, 1638));
    format.setForeground(toQColor(colour));
    // Weight, italic and underline are set either way, so a style missing from `styles` is
    // switched off explicitly, unlike in setRTFFontAttributes().
    format.setFontWeight(styles & kRtfStyleBold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(styles & kRtfStyleItalic);
    format.setFontUnderline(styles & kRtfStyleUnderline);
    text.mergeCharFormat(0, text.storyLength(), format);
    if (alignment == kRtfAlignLeft)
        text.setAlignment(0, text.storyLength(), Qt::AlignLeft);
    else if (alignment == kRtfAlignRight)
        text.setAlignment(0, text.storyLength(), Qt::AlignRight);
    else if (alignment == kRtfAlignCenter)
        text.setAlignment(0, text.storyLength(), Qt::AlignHCenter);
    return text.getRTF();
}

std::string setRTFFontAttributes(std::string_view rtf, std::string_view fontName, bool setName,
                                 int styles, bool setStyles, int size, bool setSize, TColor colour,
                                 bool setColour) {
    TRTFText text;
    text.setRTF(rtf);
    QTextCharFormat format;
    if (setName && !fontName.empty())
        format.setFontFamilies(
            QStringList{QString::fromUtf8(fontName.data(), qsizetype(fontName.size()))});
    if (setColour)
        format.setForeground(toQColor(colour));
    if (setSize && size > 0)
        format.setFontPointSize(std::min(size, 1638));
    // Only bits that are set reach the format, and merging keeps what it does not mention. Text
    // that is already bold stays bold when `styles` lacks that bit.
    if (setStyles) {
        if (styles & kRtfStyleBold)
            format.setFontWeight(QFont::Bold);
        if (styles & kRtfStyleItalic)
            format.setFontItalic(true);
        if (styles & kRtfStyleUnderline)
            format.setFontUnderline(true);
    }
    text.mergeCharFormat(0, text.storyLength(), format);
    return text.getRTF();
}

void getRTFNeededSize(std::string_view rtf, int left, int top, int right, int bottom, bool wordWrap,
                      int minWidth, int minHeight, int& width, int& height) {
    TRTFText text;
    text.setRTF(rtf);
    text.setWordWrap(wordWrap);
    // Width and height come in as the outer size and go out as the needed one. With margins of 10
    // and a width of 200 the text gets 180; wrapped, it returns 200, while an unwrapped line of
    // 95.4 gives 96 + 20 = 116, or minWidth if that is larger.
    text.setRect({0, 0, width - left - right, height - top - bottom});
    text.updateExtent();
    width = std::max(text.neededRect().width() + left + right, minWidth);
    height = std::max(text.neededRect().height() + top + bottom, minHeight);
}

TArrayOfRTFPoints getRTFCharPositions(std::string_view rtf, int boxWidth, int boxHeight,
                                      int& textHeight) {
    TArrayOfRTFPoints points;
    textHeight = 0;
    TRTFText text;
    text.setWordWrap(true);
    text.setRTF(rtf);
    text.setRect({0, 0, boxWidth, boxHeight});
    text.updateExtent();
    // Wrapping keeps the width, so the line breaks stay the same and only the height of the
    // rectangle changes.
    text.setRect(text.neededRect());
    textHeight = text.neededRect().height();
    const int length = text.storyLength();
    for (int i = 0; i < length; ++i) {
        const RichTextCharBox box = text.charBox(i);
        if (!box.valid || box.bottom <= 0 || box.bottom > boxHeight)
            break;
        int end = i + 1;
        // A character outside the basic plane takes two positions.
        if (QChar::isHighSurrogate(text.document().characterAt(i).unicode()) && end < length)
            ++end;
        std::string c = text.textRange(i, end);
        // Paragraph marks, line breaks, tabs and blanks yield no point. The cast matters where
        // char is signed: bytes of multi-byte UTF-8 characters would be negative there and count
        // as blank.
        const bool blank = c.empty() || std::all_of(c.begin(), c.end(),
                                                    [](char ch) { return uint8_t(ch) <= ' '; });
        if (!blank)
            points.push_back({int32_t(std::nearbyint(box.left)), int32_t(std::nearbyint(box.top)),
                              std::move(c)});
        // Together with the loop's own increment this continues at `end`, stepping over the second
        // half of a surrogate pair.
        i = end - 1;
    }
    return points;
}

// ---------------------------------------------------------------- TDrawRTFText

TDrawRTFText::TDrawRTFText(QPainter& canvas)
    : m_canvas(canvas), m_textColour(canvas.pen().color()) {
    QFont font = canvas.font();
    document().setDefaultFont(font);
}

void TDrawRTFText::setRect(const PixelRect& rect) {
    // The drawing rectangle is kept apart from the needed one: measure() replaces only the latter,
    // and draw() goes on clipping to the rectangle given here.
    m_drawRect = rect;
    m_neededRect = rect;
    setLayoutRect(rect);
}

void TDrawRTFText::measure() {
    m_neededRect = neededExtent();
}

void TDrawRTFText::draw() {
    prepareLayout();
    m_canvas.save();
    m_canvas.translate(m_drawRect.left, m_drawRect.top);
    // The clip is in translated coordinates: a rectangle at (50, 20) of 100 by 40 clips to (0, 0,
    // 100, 40). Intersecting keeps a clip the caller has already set.
    const QRectF clip(0, 0, m_drawRect.width(), m_drawRect.height());
    m_canvas.setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    // Used for text without a colour of its own; a foreground stored in the text takes precedence.
    context.palette.setColor(QPalette::Text, m_textColour);
    context.clip = clip;
    document().documentLayout()->draw(&m_canvas, context);
    m_canvas.restore();
}

} // namespace sc
