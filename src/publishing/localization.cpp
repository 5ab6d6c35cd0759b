// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/localization.h"

#include "common/rich_text.h"
#include "common/text_utils.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/slide.h"
#include "objects/object_kinds.h"
#include "publishing/docx_writer.h"
#include "publishing/zip_archive.h"

#include <map>
#include <pugixml.hpp>

namespace sc {

namespace fs = std::filesystem;

namespace {

// The object kinds whose text is translated. Export and import both ask here, so a kind added here
// takes part in both directions.
bool localizable(uint8_t kind) {
    switch (kind) {
    case kKindBalloon:
    case kKindNote:
    case kKindText:
    case kKindButton:
    case kKindEdit:
    case kKindTextAnimation:
        return true;
    default:
        return false;
    }
}

// Null when the kind is unknown, has no "text" property, or has one that cannot be both read and
// written. Callers then treat the object as having no text.
const TKPropertyDescriptor* textProperty(const TKBase& object) {
    const TKObjectKindDescriptor* kind = findObjectKind(object.kind());
    const TKPropertyDescriptor* p = kind ? kind->property("text") : nullptr;
    return p && p->get && p->set ? p : nullptr;
}

// The object's text as plain text with CR LF between lines.
std::string plainTextOf(const TKBase& object) {
    const TKPropertyDescriptor* p = textProperty(object);
    if (!p)
        return {};
    const TKPropertyValue v = p->get(object);
    const std::string* s = std::get_if<std::string>(&v);
    // Rich text is reduced to its plain text; other types are returned as stored. A value that
    // holds no string counts as empty.
    return !s ? std::string() : p->type == TKPropertyType::RichText ? getRTFPlainText(*s) : *s;
}

Status fail(ErrorKind kind, const std::string& text) {
    return {kind, text};
}

// Compares the literal prefix "w:", since pugixml does not resolve namespaces. A document that
// binds another prefix is not recognised.
bool isW(const pugi::xml_node& n, const char* local) {
    return n.type() == pugi::node_element &&
           std::string_view(n.name()) == std::string("w:") + local;
}

// The text of a cell: its paragraphs joined by CR LF, breaks as CR LF.
std::string cellText(const pugi::xml_node& cell) {
    std::string text;
    bool first = true;
    for (pugi::xml_node p : cell.children()) {
        if (!isW(p, "p"))
            continue;
        // A flag rather than a test for empty text, so an empty first paragraph still yields its
        // line break. Paragraphs "Hi" and "A", break, "B" give three lines: Hi, A, B.
        if (!first)
            text += "\r\n";
        first = false;
        // Searches at any depth below the paragraph, because text may sit in runs nested in other
        // elements, such as links.
        for (pugi::xpath_node r : p.select_nodes(".//w:t | .//w:br | .//w:tab")) {
            const pugi::xml_node n = r.node();
            if (isW(n, "t"))
                text += n.text().get();
            else if (isW(n, "br"))
                text += "\r\n";
            else
                text += '\t';
        }
    }
    return text;
}

// Direct children only; deeper elements of the same name are not counted.
std::vector<pugi::xml_node> elements(const pugi::xml_node& parent, const char* local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : parent.children())
        if (isW(n, local))
            out.push_back(n);
    return out;
}

// The rows (ID, To text) of the document's one table, or an error.
Status readTable(const fs::path& file, std::map<std::string, std::string>& rows) {
    TKZipReader zip;
    if (Status opened = zip.open(file); !opened)
        return opened;
    const Result<std::string> xml = zip.read("word/document.xml");
    if (!xml)
        return xml.status();
    pugi::xml_document doc;
    // No DOCTYPE processing: entities other than the five of XML stay text.
    if (!doc.load_buffer(xml->data(), xml->size(), pugi::parse_default & ~pugi::parse_doctype))
        return fail(ErrorKind::Malformed, "Word cannot open file");
    const pugi::xml_node body = doc.child("w:document").child("w:body");
    // The first count covers tables at any depth, the second those directly in the body. Together
    // they refuse a second table, a nested one, or a single table wrapped in something else.
    if (doc.select_nodes("//w:tbl").size() != 1 || elements(body, "tbl").size() != 1)
        return fail(ErrorKind::Malformed, "Invalid number of tables");
    const pugi::xml_node table = elements(body, "tbl").front();
    const std::vector<pugi::xml_node> trs = elements(table, "tr");
    if (elements(table.child("w:tblGrid"), "gridCol").size() != 3)
        return fail(ErrorKind::Malformed, "Invalid table structure");
    // Each row is checked before the first one is stored, so a malformed table leaves rows
    // untouched. Merged or removed cells fail here.
    for (const pugi::xml_node& tr : trs)
        if (elements(tr, "tc").size() != 3)
            return fail(ErrorKind::Malformed, "Invalid table structure");
    // The first row is the header, so a table needs at least two rows.
    if (trs.size() < 2)
        return fail(ErrorKind::Missing, "No items to import");
    for (size_t r = 1; r < trs.size(); ++r) {
        const std::vector<pugi::xml_node> cells = elements(trs[r], "tc");
        // The row "2.5.1", "Hello", "Hallo" stores "Hallo" under "2.5.1"; the middle column is not
        // read. The ID is trimmed because it must match localizationId exactly. If an ID occurs
        // twice, the later row wins.
        rows[trimBlanks(cellText(cells[0]))] = cellText(cells[2]);
    }
    return {};
}

// Gives the object the translated text in its own colour.
bool setObjectText(TKBase& object, const std::string& text) {
    const TKPropertyDescriptor* p = textProperty(object);
    if (!p)
        return false;
    // An edit field's text is a list of accepted answers, one per line. Lines are trimmed and
    // empty ones dropped: "red", an empty line and "blue" become "red" CR LF "blue".
    if (object.kind() == kKindEdit) {
        std::string answers;
        size_t start = 0;
        // start may equal the size, after a final newline or for empty text; that last line is
        // empty and is dropped.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            // Without a further newline, end is npos and the count is huge; substr then stops at
            // the end of the text.
            const std::string line = trimBlanks(text.substr(start, end - start));
            if (!line.empty())
                answers += (answers.empty() ? "" : "\r\n") + line;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        // The list is never stored empty: when no answer is left, this default takes its place.
        return p->set(object, answers.empty() ? std::string("your answer") : answers);
    }
    if (p->type != TKPropertyType::RichText)
        return p->set(object, trimBlanks(text));
    // The colour must be read before the text is replaced. It alone is carried over; font and size
    // are set anew, and formatting within the old text is lost.
    const TKPropertyValue old = p->get(object);
    const std::string* rtf = std::get_if<std::string>(&old);
    const TColor colour = rtf ? getRTFTextColor(*rtf) : clBlack;
    return p->set(object, buildRTFFromText(text, "Arial", 10, 0, -1, colour));
}

} // namespace

// The key that ties a table row to its object: scene 3, kind 5, object 12 gives "3.5.12". Rows
// find their object as long as these numbers stay the same between export and import, and a change
// of this format makes earlier exports unusable.
std::string localizationId(const TKSlide& scene, const TKBase& object) {
    return std::to_string(scene.number()) + "." + std::to_string(object.kind()) + "." +
           std::to_string(object.number());
}

// A project named "Demo" gives "Demo_captions.docx" in the folder.
fs::path localizationFile(const TKProject& project, const std::string& folder) {
    return fs::path(folder) / (project.name() + "_captions.docx");
}

Status exportCaptions(const TKProject& project, const fs::path& file) {
    TKDocxWriter doc;
    doc.setHeaderText(project.name());
    doc.setPageWidth(710, 30);
    TKDocxWriter::RunStyle tahoma{"Tahoma", 10, false, false, {}};
    doc.append(TKDocxWriter::paragraph(
        "Update the second column to translate your original text into the desired language.",
        tahoma));
    for (int i = 0; i < 4; ++i)
        doc.append(TKDocxWriter::paragraph(""));
    TKDocxWriter::Table t;
    // Import insists on exactly three columns in the order ID, From, To, so a change here needs
    // one in readTable.
    t.columnWidths = {40, 305, 305};
    t.borders = true;
    t.firstColumnShading = "C0C0C0";
    t.headerShading = "000000";
    TKDocxWriter::RunStyle head{"Tahoma", 10, true, false, "FFFFFF"};
    // Import skips the first row unread, so this header must stay the first and only one.
    t.rows.push_back({TKDocxWriter::paragraph("ID", head, "center"),
                      TKDocxWriter::paragraph("From", head, "center"),
                      TKDocxWriter::paragraph("To", head, "center")});
    const TKDocxWriter::RunStyle small{"Tahoma", 7, false, false, {}};
    for (int s = 0; s < project.slides().count(); ++s) {
        const TKSlide& scene = *project.slides().getItem(s);
        for (int i = 0; i < scene.layers().count(); ++i) {
            const TKBase& object = *scene.layers().getItem(i);
            if (!localizable(object.kind()))
                continue;
            const std::string text = plainTextOf(object);
            // Objects with blank text get no row, and import therefore leaves them as they are.
            if (trimBlanks(text).empty())
                continue;
            // The same paragraph fills both text columns, so the translator overwrites a copy. A
            // row left untouched brings the original text back on import.
            const std::string cell = TKDocxWriter::paragraph(text);
            t.rows.push_back(
                {TKDocxWriter::paragraph(localizationId(scene, object), small, "center"), cell,
                 cell});
        }
    }
    // Just the header row means nothing was found; this returns before any file is written.
    if (t.rows.size() == 1)
        return fail(ErrorKind::Missing, "No items to export");
    doc.append(TKDocxWriter::table(t));
    doc.append(TKDocxWriter::paragraph("", tahoma));
    return doc.save(file);
}

Result<int> importCaptions(TKProject& project, const fs::path& file, bool autoResize) {
    std::map<std::string, std::string> rows;
    // The whole table is read and checked before the first object changes, so an unreadable file
    // leaves the project as it was.
    if (Status read = readTable(file, rows); !read)
        return read.error();
    int changed = 0;
    for (int s = 0; s < project.slides().count(); ++s) {
        TKSlide& scene = *project.slides().getItem(s);
        bool sceneChanged = false;
        for (int i = 0; i < scene.layers().count(); ++i) {
            TKBase& object = *scene.layers().getItem(i);
            if (!localizable(object.kind()))
                continue;
            // The objects are walked, not the rows: a row whose ID fits no object is ignored, and
            // an object without a row keeps its text.
            const auto row = rows.find(localizationId(scene, object));
            if (row == rows.end() || !setObjectText(object, row->second))
                continue;
            // Has to follow the text change, since the new text decides the size needed.
            if (autoResize)
                object.autoSize(false);
            // Counts objects that took a text, even when it equals the old one.
            ++changed;
            sceneChanged = true;
        }
        // What is cached for export shows the old text, so it is dropped once per changed scene,
        // except for the current slide.
        if (sceneChanged && &scene != project.getCurrentSlide())
            scene.clearExportCache();
    }
    // A well-formed table that matches no object is an error too, and the project is then not
    // marked as modified.
    if (!changed)
        return Error{ErrorKind::Missing, "No items to import"};
    project.setModified(true);
    return changed;
}

} // namespace sc
