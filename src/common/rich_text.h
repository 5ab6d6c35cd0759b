// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/changed_rects.h"
#include "common/colour_utils.h"

#include <QColor>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextDocument>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QPaintDevice;

namespace sc {

// Style bits of the RTF routines.
inline constexpr int kRtfStyleBold = 1;
inline constexpr int kRtfStyleItalic = 2;
inline constexpr int kRtfStyleUnderline = 4;

// Paragraph alignment codes of the RTF routines.
inline constexpr int kRtfAlignLeft = 0;
inline constexpr int kRtfAlignRight = 1;
inline constexpr int kRtfAlignCenter = 2;

// The 96-dpi device every text is laid out and measured for.
QPaintDevice* richTextLayoutDevice();

// Where one character position of a laid-out text lies, in pixels of the
// layout rectangle's coordinates: the box of its line from its left edge to
// the next position, and the baseline of the line.
struct RichTextCharBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double baseline = 0;
    bool valid = false;
};

// The rich text engine every object text goes through: one document (a
// QTextDocument read from and written to RTF) with its layout in a
// rectangle, measured at 96 dpi. Character positions count like the stored
// texts' editor counted them: every paragraph end is one position, and the
// story ends with one more.
//
// Reading and writing need no display; layout and measuring need a
// QGuiApplication (the offscreen platform is enough). Faces named in texts
// ("Verdana", "Tahoma", "Arial") resolve through fontconfig to installed
// faces. One object per task, on one thread.
class TTextServices {
public:
    TTextServices();
    virtual ~TTextServices();
    TTextServices(const TTextServices&) = delete;
    TTextServices& operator=(const TTextServices&) = delete;

    QTextDocument& document() { return m_document; }
    const QTextDocument& document() const { return m_document; }

    // --- content ---
    // RTF (stored bytes). Bytes without the RTF head are taken as plain text
    // in the stored code page. False when the RTF was malformed; what could
    // be read is kept.
    bool loadRtf(std::string_view rtf);
    std::string saveRtf() const;
    std::string saveRtf(int from, int to) const;
    // Plain UTF-8 text; never read as RTF, whatever it begins with. CR LF,
    // CR and LF end paragraphs, VT breaks a line.
    void loadPlainText(std::string_view utf8);
    // The plain text in UTF-8, paragraphs and line breaks as CR LF.
    std::string plainText() const;
    // Characters of positions [from, to) in UTF-8, a paragraph end as CR
    // and a line break as VT.
    std::string textRange(int from, int to) const;
    // Characters plus the final paragraph end.
    int storyLength() const;

    // --- selection, collapsed at the end after loading ---
    void setSelection(int from, int to);
    int selectionStart() const { return m_selectionStart; }
    int selectionEnd() const { return m_selectionEnd; }

    // --- formatting ---
    // Format of the character at the position (of the paragraph end there).
    QTextCharFormat charFormatAt(int position) const;
    // Merges the format into the characters and paragraph ends of [from, to).
    void mergeCharFormat(int from, int to, const QTextCharFormat& format);
    // Sets the alignment of every paragraph touching [from, to).
    void setAlignment(int from, int to, Qt::Alignment alignment);

    // --- layout ---
    void setLayoutRect(const PixelRect& rect);
    const PixelRect& layoutRect() const { return m_layout; }
    void setWordWrap(bool on);
    bool wordWrap() const { return m_wordWrap; }
    // Width of the widest line and height of the laid-out text, in pixels.
    QSizeF layoutExtent();
    // The rectangle the text needs from the layout rectangle's origin: as
    // wide as the layout with word wrap, as its widest line without; as high
    // as the text.
    PixelRect neededExtent();
    RichTextCharBox charBox(int position);

protected:
    // Creates the layout on first use and applies the rectangle and wrap.
    void prepareLayout();

private:
    QTextDocument m_document;
    PixelRect m_layout;
    bool m_wordWrap = true;
    bool m_layoutCreated = false;
    bool m_layoutChanged = true;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
};

// An off-screen RTF text: loads and saves RTF, gives the plain text and the
// size the text needs in a rectangle.
class TRTFText : public TTextServices {
public:
    TRTFText() = default;

    // False when the RTF was malformed; what could be read is kept.
    bool setRTF(std::string_view rtf);
    std::string getRTF() const { return saveRtf(); }
    std::string getSelectionRTF() const { return saveRtf(selectionStart(), selectionEnd()); }
    // Plain text (UTF-8), escaped: a text beginning like RTF stays text.
    void setText(std::string_view text);
    std::string getText() const { return plainText(); }

    // Lays out in the rectangle; the needed rectangle starts as the same.
    void setRect(const PixelRect& rect);
    // Lays out the text so that neededRect() holds neededExtent().
    void updateExtent();
    const PixelRect& neededRect() const { return m_neededRect; }

private:
    PixelRect m_neededRect;
};

// One laid-out character: its top-left point and the character.
struct TRTFCharPos {
    int32_t x = 0;
    int32_t y = 0;
    std::string character; // UTF-8
    bool operator==(const TRTFCharPos&) const = default;
};
using TArrayOfRTFPoints = std::vector<TRTFCharPos>;

// --- one-call routines, each on its own text object ---

std::string getRTFPlainText(std::string_view rtf);
// For lists and captions: trimmed, each CR LF as one blank, and the first
// 999 characters only when longer than 1000.
std::string getRTFPlainTextShort(std::string_view rtf);
// Colour (0x00BBGGRR) of the first character; black for the automatic
// colour.
TColor getRTFTextColor(std::string_view rtf);
// The RTF with every character in the colour.
std::string setRTFTextColor(TColor colour, std::string_view rtf);
// An RTF of the plain text, all of it in the font, size (points), style bits
// (set bits on, clear bits off) and colour, every paragraph aligned by the
// code (other codes leave the alignment).
std::string buildRTFFromText(std::string_view text, std::string_view fontName, int size, int styles,
                             int alignment, TColor colour);
// The RTF with the asked attributes set over the whole text. Styles only
// switch on: a clear bit leaves that style as it is.
std::string setRTFFontAttributes(std::string_view rtf, std::string_view fontName, bool setName,
                                 int styles, bool setStyles, int size, bool setSize, TColor colour,
                                 bool setColour);
// The box (margins included) the text needs when laid out in width x height
// less the margins, each side raised to its minimum.
void getRTFNeededSize(std::string_view rtf, int left, int top, int right, int bottom, bool wordWrap,
                      int minWidth, int minHeight, int& width, int& height);
// The visible characters of the text laid out (wrapped) in the box, line by
// line until a line ends below the box; blanks, tabs and line ends are left
// out. textHeight receives the height of the whole text.
TArrayOfRTFPoints getRTFCharPositions(std::string_view rtf, int boxWidth, int boxHeight,
                                      int& textHeight);

// A text drawn into a rectangle of a canvas, with the canvas's font and pen
// colour for what the text leaves unset.
class TDrawRTFText : public TTextServices {
public:
    explicit TDrawRTFText(QPainter& canvas);

    bool setRTF(std::string_view rtf) { return loadRtf(rtf); }
    void setRect(const PixelRect& rect);
    // Lays the text out so that neededRect() holds the size it needs.
    void measure();
    // Draws the text into the rectangle, clipped to it.
    void draw();
    const PixelRect& neededRect() const { return m_neededRect; }

private:
    QPainter& m_canvas;
    QColor m_textColour;
    PixelRect m_drawRect;
    PixelRect m_neededRect;
};

} // namespace sc
