// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/lms_package.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "model/project.h"
#include "publishing/html_pages.h"
#include "publishing/zip_archive.h"

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Element names are compared without their namespace prefix and letter
// case, so templates may qualify them ("lom:lifeCycle").
bool isNamed(const pugi::xml_node& node, std::string_view name) {
    std::string_view n = node.name();
    // Only the text behind the first colon counts, so "lom:lifeCycle" matches "lifecycle".
    if (const size_t colon = n.find(':'); colon != std::string_view::npos)
        n.remove_prefix(colon + 1);
    // The sizes are compared first because std::equal reads as many characters of name as n has.
    return n.size() == name.size() &&
           std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Visits direct children only and skips text and comments. The node f receives is a handle to the
// same element of the document, so what f changes is changed in the tree. It may rebuild the
// child's content but must not remove the child, since the loop still has to step on from it.
template <class F> void forChildren(const pugi::xml_node& node, std::string_view name, F f) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element && isNamed(child, name))
            f(child);
}

// Removes all content, nested elements included, before the new text goes in. An empty value
// leaves the element in place without text, which is how switched-off fields are cleared of the
// template's sample text.
void setValue(pugi::xml_node node, const std::string& value) {
    while (node.first_child())
        node.remove_child(node.first_child());
    if (!value.empty())
        node.append_child(pugi::node_pcdata).set_value(value.c_str());
}

// Changes an attribute the template already has and adds none, so the template decides which ones
// appear.
void setAttribute(pugi::xml_node node, const char* name, const std::string& value) {
    if (pugi::xml_attribute a = node.attribute(name))
        a.set_value(value.c_str());
}

// The text strings of an element: "langstring" children for SCORM 1.2,
// "string" children for SCORM 2004.
void setStrings(const pugi::xml_node& node, std::string_view textElement,
                const std::string& value) {
    // Every matching child gets the same value, so a template with strings in several languages
    // ends up with one text in all of them.
    forChildren(node, textElement, [&](pugi::xml_node s) { setValue(s, value); });
}

std::string withoutLineBreaks(std::string text) {
    // The breaks are removed and not turned into spaces: "A", CR LF, "B" gives "AB".
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// A CSV field between double quotes: quotes inside are doubled and line
// breaks dropped, so the field cannot end early.
std::string csvField(const std::string& text) {
    std::string out = "\"";
    for (char c : withoutLineBreaks(text)) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

Status fail(ErrorKind kind, const std::string& text) {
    return {kind, text};
}

fs::path lmsFolder(const TKProject& project) {
    const TLMSData& lms = project.settings().lmsData;
    const UCommon& c = project.context().folders();
    // The 2004 flag counts only while scorm is on. lmsZipName makes the same choice, and the two
    // must stay in step so that the archive's name fits its content.
    return !lms.scorm ? c.aiccFolder : lms.manifest.scorm2004 ? c.scorm13Folder : c.scorm12Folder;
}

} // namespace

// A file counts by its name alone, without its folder, while a folder is listed with everything
// below it: "demo.html" and a folder "ruffle" give "demo.html" and "ruffle/ruffle.js". Empty
// folders add nothing, and a folder that cannot be walked ends its listing early instead of
// throwing.
std::vector<std::string> packagedFileNames(const std::vector<fs::path>& outputs) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::path& output : outputs) {
        if (!fs::is_directory(output, ec)) {
            names.push_back(output.filename().string());
            continue;
        }
        std::vector<std::string> below;
        for (fs::recursive_directory_iterator it(output, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec))
                below.push_back(output.filename().string() + "/" +
                                it->path().lexically_relative(output).generic_string());
        // Directory iteration has no fixed order; sorting makes the same export give the same
        // manifest.
        std::sort(below.begin(), below.end());
        names.insert(names.end(), below.begin(), below.end());
    }
    return names;
}

// Loads the template of the chosen SCORM version, overwrites values in the tree and saves the
// result to the working folder, leaving the template file as it was. Elements the template lacks
// are passed over and not created. outputs must already hold every file of the package, because
// the resource list is made from it.
Status writeScormManifest(const TKProject& project, const std::vector<fs::path>& outputs) {
    const TKProjectSettings& s = project.settings();
    const TSCORMManifest& m = s.lmsData.manifest;
    const std::string_view text = m.scorm2004 ? "string" : "langstring";
    const fs::path templateFile = lmsFolder(project) / "imsmanifest.xml";

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(templateFile.c_str());
    if (!parsed)
        return fail(ErrorKind::Io, "The manifest template " + templateFile.string() +
                                       " cannot be read: " + parsed.description());
    pugi::xml_node root = doc.document_element();
    setAttribute(root, "identifier", m.identifier);
    // With the flag off the empty text wipes the keywords that stand in the template.
    const std::string keyword = m.keywordsFlag ? m.keywords : std::string();

    for (pugi::xml_node child : root.children()) {
        if (isNamed(child, "metadata")) {
            forChildren(child, "lom", [&](pugi::xml_node lom) {
                for (pugi::xml_node part : lom.children()) {
                    if (isNamed(part, "general")) {
                        // The identifier sits in two places by version: SCORM 1.2 has a
                        // catalogentry whose entry holds langstring elements, SCORM 2004 an
                        // identifier whose entry is plain text. That is why one goes through
                        // setStrings and the other through setValue.
                        for (pugi::xml_node g : part.children()) {
                            if (isNamed(g, "title"))
                                setStrings(g, text, m.title);
                            else if (isNamed(g, "catalogentry"))
                                forChildren(g, "entry", [&](pugi::xml_node e) {
                                    setStrings(e, text, m.identifier);
                                });
                            else if (isNamed(g, "identifier"))
                                forChildren(g, "entry",
                                            [&](pugi::xml_node e) { setValue(e, m.identifier); });
                            else if (isNamed(g, "description"))
                                setStrings(g, text, m.description);
                            else if (isNamed(g, "keyword"))
                                setStrings(g, text, keyword);
                        }
                    } else if (isNamed(part, "lifecycle")) {
                        forChildren(part, "version", [&](pugi::xml_node v) {
                            setStrings(v, text, m.versionFlag ? m.version : std::string());
                        });
                    } else if (isNamed(part, "classification")) {
                        for (pugi::xml_node c : part.children()) {
                            if (isNamed(c, "description"))
                                setStrings(c, text, m.description);
                            else if (isNamed(c, "keyword"))
                                setStrings(c, text, keyword);
                        }
                    }
                }
            });
        } else if (isNamed(child, "organizations")) {
            // The default attribute names the organization to open, so it has to equal the
            // identifier given to the organization below.
            setAttribute(child, "default", m.identifier + "_ORG");
            forChildren(child, "organization", [&](pugi::xml_node org) {
                setAttribute(org, "identifier", m.identifier + "_ORG");
                forChildren(org, "title", [&](pugi::xml_node t) { setValue(t, m.title); });
                forChildren(org, "item", [&](pugi::xml_node item) {
                    setAttribute(item, "identifier", m.itemIdentifier);
                    // Points the item at its resource and must match the identifier set under
                    // "resources": an item "ITEM" refers to "ITEM_RES".
                    setAttribute(item, "identifierref", m.itemIdentifier + "_RES");
                    forChildren(item, "title", [&](pugi::xml_node t) { setValue(t, m.itemTitle); });
                });
            });
        } else if (isNamed(child, "resources")) {
            forChildren(child, "resource", [&](pugi::xml_node resource) {
                setAttribute(resource, "identifier", m.itemIdentifier + "_RES");
                // The page the LMS launches.
                setAttribute(resource, "href", s.swfInfo.html.fileName + ".html");
                // The files the package really holds, from the export's own
                // list (the manifest itself is no resource file).
                while (pugi::xml_node old = resource.child("file"))
                    resource.remove_child(old);
                for (const std::string& name : packagedFileNames(outputs))
                    if (name != "imsmanifest.xml")
                        resource.append_child("file").append_attribute("href").set_value(
                            name.c_str());
            });
        }
    }

    // Saved to memory first, so the file goes through the same writer and error report as the
    // other files of the package.
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    const fs::path target = fs::path(project.workFolder()) / "imsmanifest.xml";
    if (!writeStringToFile(out.str(), target.string()))
        return fail(ErrorKind::Io, "File cannot be created\n" + target.string());
    return {};
}

// Writes the four course description files and then the three pages, all named after the HTML
// file. Each path joins written as soon as its file exists, so after an error the list still tells
// what was created.
Status writeAiccFiles(const TKProject& project, std::vector<fs::path>& written) {
    const std::string& name = project.settings().swfInfo.html.fileName;
    const fs::path work(project.workFolder());
    const std::string product = "Morvek Show Crafter";
    // Ends every line with CR LF, the last one too.
    auto lines = [](std::initializer_list<std::string> list) {
        std::string text;
        for (const std::string& line : list)
            text += line + "\r\n";
        return text;
    };
    // The id A001 ties the files together: .des describes it, .cst makes it a member of the root
    // block and .au tells how to start it, so it must be changed in all of them at once. The .au
    // file names the main page that the loop further down writes. The .crs file is made of plain
    // lines and not CSV, so its title only loses line breaks and gets no quotes.
    const std::pair<std::string, std::string> files[] = {
        {".des", lines({"\"System_ID\",\"Title\",\"Description\",\"Developer_ID\"",
                        "\"A001\"," + csvField(name) + "," + csvField(product) + ",\"KVB_ID\""})},
        {".cst", lines({"\"Block\",\"Member\"", "\"Root\",\"A001\""})},
        {".crs", lines({"[Course]", "Course_ID = A001", "Course_System = HTML",
                        "Course_Title = " + withoutLineBreaks(project.name()), "Level = 1",
                        "Max_Fields_CST = 1", "Total_AUs = 1", "Total_Blocks = 0", "Version = 1.0",
                        "[Course_Behavior]", "Max_Normal = 99", "[Course_Description]", product})},
        {".au", lines({"\"System_ID\",\"type\",\"command_line\",\"Max_Time_Allowed\","
                       "\"time_limit_action\",\"Max_Score\",\"Core_Vendor\",\"System_Vendor\","
                       "\"File_name\",\"Mastery_Score\",\"Web_Launch\",\"AU_Password\"",
                       "\"A001\",\"Course\",\"\",\"\",\"\",\"100\",\"\",\"HTML\"," +
                           csvField(name + "_main.html") + ",\"0\",\"\",\"\""})},
    };
    for (const auto& [extension, text] : files) {
        const fs::path target = work / (name + extension);
        if (!writeStringToFile(text, target.string()))
            return fail(ErrorKind::Io, "File cannot be created\n" + target.string());
        written.push_back(target);
    }
    for (const char* page : {"comm.html", "main.html", "results.html"}) {
        const fs::path source = fs::path(project.context().folders().aiccFolder) / page;
        std::optional<std::string> text = readFileToString(source.string());
        if (!text)
            return fail(ErrorKind::Missing, "File " + source.string() + " is missing.");
        // Only the main page refers to the exported page by name. The name is percent-encoded
        // there because it becomes part of a URL, while the file names on disk keep it as it is:
        // "My Show" gives "My%20Show" in the text and "My Show_main.html" as the file.
        if (std::string_view(page) == "main.html")
            *text = replaceAllNoCase(std::move(*text), "<%HTML%>", urlPathEscape(name));
        const fs::path target = work / (name + "_" + page);
        if (!writeStringToFile(*text, target.string()))
            return fail(ErrorKind::Io, "File cannot be created\n" + target.string());
        written.push_back(target);
    }
    return {};
}

// An HTML file name "demo" gives "demo_aicc.zip", "demo_scorm2004.zip" or "demo_scorm12.zip".
std::string lmsZipName(const TKProject& project) {
    const TLMSData& lms = project.settings().lmsData;
    return project.settings().swfInfo.html.fileName + (!lms.scorm               ? "_aicc.zip"
                                                       : lms.manifest.scorm2004 ? "_scorm2004.zip"
                                                                                : "_scorm12.zip");
}

// Runs after the export proper: outputs comes in with the exported files, gets the LMS files added
// and, with zip on, is cut down to the archive alone. On an error it may already hold some of the
// added files.
Status buildLmsPackage(const TKProject& project, std::vector<fs::path>& outputs) {
    const TLMSData& lms = project.settings().lmsData;
    if (lms.scorm) {
        const fs::path script = lmsFolder(project) / "APIWrapper.js";
        std::error_code ec;
        if (!fs::is_regular_file(script, ec))
            return fail(ErrorKind::Missing, "File " + script.string() + " is missing.");
        // The script is listed with its path in the data folder and is not copied to the working
        // folder. It has to be added before the manifest is written, since the manifest lists what
        // outputs holds at that moment.
        outputs.push_back(script);
        if (Status written = writeScormManifest(project, outputs); !written)
            return written;
        // Added only once the file exists, so that the archive contains it.
        outputs.push_back(fs::path(project.workFolder()) / "imsmanifest.xml");
    } else if (Status written = writeAiccFiles(project, outputs); !written) {
        return written;
    }
    // Without an archive the caller keeps the full list of single files.
    if (!lms.zip)
        return {};
    const fs::path zip = fs::path(project.workFolder()) / lmsZipName(project);
    // Keeps the kind of the zip error and puts a general line before its message. The list is
    // replaced only after success, so a failed archive leaves the single files in outputs.
    if (Status zipped = zipFiles(outputs, zip); !zipped)
        return fail(zipped.kind(), "Cannot create zip file.\n" + zipped.message());
    outputs.assign(1, zip);
    return {};
}

} // namespace sc
