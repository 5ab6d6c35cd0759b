// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/error.h"

#include <QImage>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

// How a run of text looks.
struct TKDocxRunStyle {
    std::string font;
    int size = 0; // points; 0: the default
    bool bold = false;
    bool italic = false;
    std::string colour; // RRGGBB; empty: automatic
};

// Writes a WordprocessingML document (.docx) of US Letter pages: a header
// line and a body the caller composes from the pieces below (paragraphs,
// tables with rows of exact height, inline PNG pictures, page breaks).
// Lengths are in points unless named otherwise.
class TKDocxWriter {
public:
    static constexpr int kPageWidth = 612;
    static constexpr int kPageHeight = 792;
    static constexpr int kMargin = 72;

    // The text of the first header of the document.
    void setHeaderText(std::string text) { m_header = std::move(text); }
    // Page width and side margins of the document (portrait letter by default).
    void setPageWidth(int width, int sideMargin) {
        m_pageWidth = width;
        m_sideMargin = sideMargin;
    }
    int usableWidth() const { return m_pageWidth - 2 * m_sideMargin; }

    // Body XML appended as it is (from the builders below).
    void append(std::string_view xml) { m_body += xml; }

    // ---- builders (they return XML and touch nothing) ----
    using RunStyle = TKDocxRunStyle;
    // A paragraph of text; lines of the text (CR LF, LF) become line breaks.
    static std::string paragraph(std::string_view text, const RunStyle& style = {},
                                 const char* align = nullptr, const std::string& shading = {},
                                 bool bottomRule = false);
    static std::string pageBreak();
    // A table of rows (each a list of cell contents, already XML), with
    // column widths, an exact row height (0: automatic), borders or none.
    struct Table {
        std::vector<int> columnWidths;
        int rowHeight = 0;
        bool borders = false;
        std::string firstColumnShading; // RRGGBB
        std::string headerShading;      // RRGGBB of the first row
        std::vector<std::vector<std::string>> rows;
    };
    static std::string table(const Table& table);

    // An inline picture of the image scaled to fit w x h points (its aspect
    // kept), centred in its own paragraph; the picture goes into the
    // document's media.
    std::string picture(const QImage& image, int maxWidth, int maxHeight);

    // Writes the document; an error when it cannot be written whole. The
    // file is replaced only when the new one is complete.
    Status save(const std::filesystem::path& file) const;

    // XML text escaping.
    static std::string escape(std::string_view text);

private:
    std::string m_header;
    std::string m_body;
    std::vector<std::string> m_media; // PNG bytes of image1.png, image2.png...
    int m_pageWidth = kPageWidth;
    int m_sideMargin = kMargin;
};

} // namespace sc
