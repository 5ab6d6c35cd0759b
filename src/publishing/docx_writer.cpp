// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/docx_writer.h"

#include "publishing/html_pages.h"
#include "publishing/zip_archive.h"

#include <QBuffer>
#include <algorithm>

namespace sc {

namespace {

// Builds a Word document as strings of WordprocessingML and packs them into a zip. The static
// builders return XML that the caller appends to the body, while picture() also stores PNG bytes
// in the writer, so its XML belongs only in the document of the same writer. save() then wraps the
// body with header, page size and margins and writes the parts. Relationship ids and media file
// names tie these parts together, so picture() and save() must number the images alike.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// An inch is 914400 EMU or 72 points, hence 914400 / 72 = 12700.
constexpr int kEmuPerPoint = 12700;

// A twip is a twentieth of a point: the page width of 612 points becomes 12240.
std::string twips(int points) {
    return std::to_string(points * 20);
}

// The elements follow the order the schema sets for run properties. A default style gives an empty
// string, so the run carries no w:rPr at all.
std::string runProperties(const TKDocxWriter::RunStyle& s) {
    std::string p;
    if (!s.font.empty())
        p += "<w:rFonts w:ascii=\"" + TKDocxWriter::escape(s.font) + "\" w:hAnsi=\"" +
             TKDocxWriter::escape(s.font) + "\" w:cs=\"" + TKDocxWriter::escape(s.font) + "\"/>";
    if (s.bold)
        p += "<w:b/>";
    if (s.italic)
        p += "<w:i/>";
    // Written into the attribute unescaped, so it has to be plain hex digits.
    if (!s.colour.empty())
        p += "<w:color w:val=\"" + s.colour + "\"/>";
    // w:sz counts half points: size 11 is written as 22.
    if (s.size > 0)
        p += "<w:sz w:val=\"" + std::to_string(s.size * 2) + "\"/>";
    return p.empty() ? p : "<w:rPr>" + p + "</w:rPr>";
}

} // namespace

std::string TKDocxWriter::escape(std::string_view text) {
    // Control characters other than tab cannot appear in XML.
    std::string kept;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative
    // and be dropped. Line feeds are dropped too, which is why paragraph() splits its text into
    // lines before escaping.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
            kept += c;
    return htmlEscape(kept);
}

std::string TKDocxWriter::paragraph(std::string_view text, const RunStyle& style, const char* align,
                                    const std::string& shading, bool bottomRule) {
    // Border, shading and alignment must stay in this order, which the schema prescribes within
    // w:pPr.
    std::string p = "<w:p><w:pPr>";
    if (bottomRule)
        p += "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"000000\"/>"
             "</w:pBdr>";
    if (!shading.empty())
        p += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + shading + "\"/>";
    if (align)
        p += std::string("<w:jc w:val=\"") + align + "\"/>";
    p += "</w:pPr>";
    const std::string rPr = runProperties(style);
    size_t start = 0;
    bool first = true;
    // The bound includes text.size() so that a trailing line feed still yields its break: for
    // "a\n" the second pass starts at 2, adds the break and finds an empty line. Empty text passes
    // once and gives a paragraph without runs.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!first)
            p += "<w:r>" + rPr + "<w:br/></w:r>";
        if (!line.empty())
            p += "<w:r>" + rPr + "<w:t xml:space=\"preserve\">" + escape(line) + "</w:t></w:r>";
        first = false;
        if (end == std::string_view::npos)
            break;
        // For "a\r\nb" the line feed is at 2: the first pass writes "a" without its carriage
        // return, the next starts at 3 and writes a break, then "b".
        start = end + 1;
    }
    return p + "</w:p>";
}

std::string TKDocxWriter::pageBreak() {
    return "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
}

// The table is as wide as the sum of its columns, and the fixed layout keeps Word from resizing
// them to their content. Cell contents are inserted as XML, so plain text has to go through
// paragraph() or escape() first.
std::string TKDocxWriter::table(const Table& t) {
    int total = 0;
    for (int w : t.columnWidths)
        total += w;
    const char* line = t.borders ? "single" : "nil";
    std::string x = "<w:tbl><w:tblPr><w:tblW w:w=\"" + twips(total) +
                    "\" w:type=\"dxa\"/><w:jc w:val=\"center\"/><w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        x += std::string("<w:") + side + " w:val=\"" + line + "\" w:sz=\"4\" w:space=\"0\" " +
             "w:color=\"000000\"/>";
    x += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
    for (int w : t.columnWidths)
        x += "<w:gridCol w:w=\"" + twips(w) + "\"/>";
    x += "</w:tblGrid>";
    for (size_t r = 0; r < t.rows.size(); ++r) {
        x += "<w:tr>";
        if (t.rowHeight > 0)
            x += "<w:trPr><w:trHeight w:val=\"" + twips(t.rowHeight) +
                 "\" w:hRule=\"exact\"/></w:trPr>";
        for (size_t c = 0; c < t.rows[r].size(); ++c) {
            // A row may have more cells than there are column widths; the extra ones get width 0.
            const int width = c < t.columnWidths.size() ? t.columnWidths[c] : 0;
            // Header shading wins across the whole first row, its first cell included. Without it,
            // that cell takes the first column's shading like the cells below it.
            std::string shading = r == 0 && !t.headerShading.empty() ? t.headerShading
                                  : c == 0                           ? t.firstColumnShading
                                                                     : std::string();
            x += "<w:tc><w:tcPr><w:tcW w:w=\"" + twips(width) + "\" w:type=\"dxa\"/>";
            if (!shading.empty())
                x += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + shading + "\"/>";
            x += "</w:tcPr>";
            // Every cell must end with a paragraph.
            const std::string& content = t.rows[r][c];
            x += content;
            // Covers empty cells and cells that end with a nested table. The size test comes first
            // because size() - 6 would wrap around on shorter content.
            if (content.size() < 6 || content.compare(content.size() - 6, 6, "</w:p>") != 0)
                x += "<w:p/>";
            x += "</w:tc>";
        }
        x += "</w:tr>";
    }
    return x + "</w:tbl>";
}

std::string TKDocxWriter::picture(const QImage& image, int maxWidth, int maxHeight) {
    // Nothing is stored in this case, so the numbering of the images has no gap. A non-null image
    // has nonzero sides, which keeps the divisions below valid.
    if (image.isNull() || maxWidth < 1 || maxHeight < 1)
        return "<w:p/>";
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_media.emplace_back(png.constData(), size_t(png.size()));
    // Taken after the append, so numbers start at 1 and match the rImg ids and file names that
    // save() derives from the position in m_media.
    const size_t n = m_media.size();
    // Pixels at 96 per inch are 0.75 points; never larger than the box.
    double w = image.width() * 0.75, h = image.height() * 0.75;
    // An 800 x 400 pixel image is 600 x 300 points; in a 300 x 300 box the scale is min(1, 0.5, 1)
    // = 0.5, giving 300 x 150 points or 3810000 x 1905000 EMU. The 1.0 keeps small images from
    // being enlarged.
    const double scale = std::min({1.0, maxWidth / w, maxHeight / h});
    const long cx = long(w * scale * kEmuPerPoint), cy = long(h * scale * kEmuPerPoint);
    const std::string id = std::to_string(n);
    // The w, wp and r prefixes are declared only on the root element that save() writes; a and pic
    // are declared here. The extent and the a:ext further down carry the same size.
    return "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"
           "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/><wp:docPr id=\"" + id +
           "\" name=\"Picture " + id +
           "\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
           "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:nvPicPr><pic:cNvPr id=\"" +
           id + "\" name=\"image" + id +
           ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rImg" + id +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
           std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
           "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

Status TKDocxWriter::save(const std::filesystem::path& file) const {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    TKZipWriter zip(file);
    // The xml default is only a generic type, so the document and header parts need overrides of
    // their own. Pictures are covered by the png default.
    zip.addBytes(
        "[Content_Types].xml",
        head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" "
               "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Default Extension=\"png\" ContentType=\"image/png\"/>"
               "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
               "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/></Types>");
    zip.addBytes("_rels/.rels",
                 head + "<Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                        "officeDocument/2006/relationships/officeDocument\" "
                        "Target=\"word/document.xml\"/></Relationships>");
    // rHdr1 is the id that the section properties of the document refer to for the header.
    std::string rels = head +
                       "<Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rHdr1\" Type=\"http://schemas.openxmlformats.org/"
                       "officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>";
    // Counts from 1 to match the ids in the picture XML; the loop that adds the files counts from
    // 0 and adds 1 to reach the same names.
    for (size_t i = 1; i <= m_media.size(); ++i)
        rels += "<Relationship Id=\"rImg" + std::to_string(i) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "image\" Target=\"media/image" +
                std::to_string(i) + ".png\"/>";
    zip.addBytes("word/_rels/document.xml.rels", rels + "</Relationships>");
    zip.addBytes("word/header1.xml", head + "<w:hdr xmlns:w=\"" + kW + "\">" +
                                         paragraph(m_header, {}, "center") + "</w:hdr>");
    // The section properties come last in the body, where they apply to the whole document. The
    // header and footer distances are already in twips: 720 is 36 points, half the top margin of
    // 72.
    zip.addBytes(
        "word/document.xml",
        head + "<w:document xmlns:w=\"" + kW + "\" xmlns:r=\"" + kR +
            "\" "
            "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
            "<w:body>" +
            m_body + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rHdr1\"/>" +
            "<w:pgSz w:w=\"" + twips(m_pageWidth) + "\" w:h=\"" + twips(kPageHeight) +
            "\"/><w:pgMar w:top=\"" + twips(kMargin) + "\" w:right=\"" + twips(m_sideMargin) +
            "\" w:bottom=\"" + twips(kMargin) + "\" w:left=\"" + twips(m_sideMargin) +
            "\" w:header=\"720\" w:footer=\"720\" "
            "w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
    for (size_t i = 0; i < m_media.size(); ++i)
        zip.addBytes("word/media/image" + std::to_string(i + 1) + ".png", m_media[i], false);
    return zip.commit();
}

} // namespace sc
