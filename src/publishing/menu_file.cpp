// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/menu_file.h"

#include "model/click_action.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>
#include <sstream>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Loads the menu file into a TKMenuDocument and writes it back, working on the whole XML tree.
// While reading, the small helpers throw a ReadFault at the first problem, and loadMenuDocument
// catches it and turns it into an Error, so no ReadFault reaches a caller. saveMenuDocument builds
// a new tree, while saveMenuStyle changes the style inside an existing one. Both write through
// writeStyle and writeXml, which replaces the file in one step. The order of the written elements
// matters, since readers may go by position.
constexpr size_t kMaxMenuNodes = 10000;

// Reading stops at the first fault; the message names it.
struct ReadFault {
    // Holds the bare reason without a full stop; loadMenuDocument puts the file's path before it
    // and the stop after it.
    std::string what;
};

// Keeps element nodes alone, so comments or text between them do not shift the positions that
// readStyle, readDocument and saveMenuStyle rely on. A null node gives an empty list.
std::vector<pugi::xml_node> elements(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            list.push_back(child);
    return list;
}

// A missing attribute is a fault, but one that is present and empty is accepted and returned as
// "".
std::string attribute(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        throw ReadFault{std::string("<") + node.name() + "> has no " + name};
    return a.value();
}

int number(const pugi::xml_node& node, const char* name) {
    const std::string text = attribute(node, name);
    const int32_t value = parseStoredInt(text, 0);
    // The two fallbacks differ, so unreadable text gives 0 and 1 and is refused, while a stored
    // "0" gives 0 twice and passes.
    if (value != parseStoredInt(text, 1))
        throw ReadFault{std::string("<") + node.name() + "> " + name + " is not a number"};
    return value;
}

TColor colour(const pugi::xml_node& node, const char* name) {
    const auto c = hexToColor(attribute(node, name));
    if (!c)
        throw ReadFault{std::string("<") + node.name() + "> " + name + " is no colour"};
    return *c;
}

TKMenuEntry readEntry(const pugi::xml_node& node) {
    TKMenuEntry e;
    e.name = attribute(node, "name");
    e.action = attribute(node, "Action");
    // Called for its check alone: a non-numeric action throws, while the entry keeps the text as
    // it was read.
    number(node, "Action");
    e.paramA = attribute(node, "ParamA");
    e.paramB = attribute(node, "ParamB");
    return e;
}

// The style's four children, by name; a child of another name takes the
// place it stands in.
TKMenuStyle readStyle(const pugi::xml_node& style) {
    // The order here fixes the indexes into parts used below; 1 is "menu" in both.
    static const char* kNames[] = {"font", "menu", "submenu", "itemselected"};
    pugi::xml_node parts[4];
    const std::vector<pugi::xml_node> children = elements(style);
    for (size_t i = 0; i < children.size(); ++i) {
        const auto named = std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) {
            return std::string_view(children[i].name()) == n;
        });
        // A known name picks its own slot, an unknown one the slot of its position, and the first
        // child to claim a slot keeps it. In font, bar, submenu, itemselected the "bar" at
        // position 1 is read as the menu part. Unknown children from position 4 on are ignored.
        const size_t slot = named != std::end(kNames) ? size_t(named - std::begin(kNames)) : i;
        if (slot < 4 && !parts[slot])
            parts[slot] = children[i];
    }
    for (size_t i = 0; i < 4; ++i)
        if (!parts[i])
            throw ReadFault{std::string("the style has no <") + kNames[i] + ">"};
    TKMenuStyle s;
    s.fontName = attribute(parts[0], "name");
    s.fontSize = number(parts[0], "size");
    s.menuFG = colour(parts[1], "FG");
    s.menuBG1 = colour(parts[1], "BG1");
    s.menuBG2 = colour(parts[1], "BG2");
    s.menuBorder = colour(parts[1], "border");
    s.submenuFG = colour(parts[2], "FG");
    s.submenuBG = colour(parts[2], "BG");
    s.submenuBorder = colour(parts[2], "border");
    // Out-of-range opacity is corrected instead of refused: 5 becomes 10 and 140 becomes 100.
    s.submenuOpacity = std::clamp(number(parts[2], "opacity"), 10, 100);
    s.selectedFG = colour(parts[3], "FG");
    s.selectedBG = colour(parts[3], "BG");
    return s;
}

TKMenuDocument readDocument(const pugi::xml_node& root) {
    TKMenuDocument doc;
    bool haveStyle = false;
    size_t nodes = 0;
    const std::vector<pugi::xml_node> children = elements(root);
    for (size_t i = 0; i < children.size(); ++i) {
        const std::string_view name = children[i].name();
        // A known name wins over position. An unknown first element counts as the version, an
        // unknown second one as the style, and unknown ones after that as menus. So head, look,
        // entry are read as version, style and menu.
        const bool version = name == "version" || (name != "style" && name != "menu" && i == 0);
        const bool style = name == "style" || (name != "version" && name != "menu" && i == 1);
        if (version)
            continue;
        if (style) {
            doc.style = readStyle(children[i]);
            haveStyle = true;
            continue;
        }
        TKMenuEntry menu = readEntry(children[i]);
        for (const pugi::xml_node& item : elements(children[i])) {
            // Items and menus share one count, and items are counted before they are read, so an
            // oversized file stops early.
            if (++nodes > kMaxMenuNodes)
                throw ReadFault{"too many menu items"};
            menu.items.push_back(readEntry(item));
        }
        if (++nodes > kMaxMenuNodes)
            throw ReadFault{"too many menus"};
        doc.menus.push_back(std::move(menu));
    }
    // A file that exists must have a style; the default style stands in for a missing file alone.
    if (!haveStyle)
        throw ReadFault{"it has no style"};
    return doc;
}

// An xml_node is a handle, so passing it by value still changes the tree. pugixml copies the
// strings, so the entry need not outlive the call.
void writeEntry(pugi::xml_node node, const TKMenuEntry& e) {
    node.append_attribute("name") = e.name.c_str();
    node.append_attribute("Action") = e.action.c_str();
    node.append_attribute("ParamA") = e.paramA.c_str();
    node.append_attribute("ParamB") = e.paramB.c_str();
}

void setColour(pugi::xml_node node, const char* name, TColor c) {
    node.append_attribute(name) = colorToHex(c).c_str();
}

// Appends without looking for existing children, so the style node must be empty. The order
// matches kNames, which keeps the file readable by position too.
void writeStyle(pugi::xml_node style, const TKMenuStyle& s) {
    pugi::xml_node font = style.append_child("font");
    font.append_attribute("name") = s.fontName.c_str();
    font.append_attribute("size") = s.fontSize;
    pugi::xml_node menu = style.append_child("menu");
    setColour(menu, "FG", s.menuFG);
    setColour(menu, "BG1", s.menuBG1);
    // The second background may be a desktop colour; the movie needs its RGB.
    setColour(menu, "BG2", colorToRGB(s.menuBG2));
    setColour(menu, "border", s.menuBorder);
    pugi::xml_node sub = style.append_child("submenu");
    setColour(sub, "FG", s.submenuFG);
    setColour(sub, "BG", s.submenuBG);
    setColour(sub, "border", s.submenuBorder);
    sub.append_attribute("opacity") = s.submenuOpacity;
    pugi::xml_node selected = style.append_child("itemselected");
    setColour(selected, "FG", s.selectedFG);
    setColour(selected, "BG", s.selectedBG);
}

Status writeXml(const fs::path& file, const pugi::xml_document& doc) {
    // The text is built in memory first, so writeFileAtomically gets the complete content and its
    // length in one call.
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    const std::string text = out.str();
    const Status written = writeFileAtomically(file, text.data(), text.size());
    if (written)
        return {};
    return written.error().prefixed("The menu bar file " + file.string() + " cannot be written: ");
}

} // namespace

Result<TKMenuDocument> loadMenuDocument(const fs::path& file) {
    std::error_code ec;
    // The error code overload does not throw; a path that cannot be examined counts as missing and
    // also gives the default document.
    if (!fs::exists(file, ec))
        return TKMenuDocument{};
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_file(file.c_str());
    try {
        // Tested inside the try so that a parse error gets the same message form as a fault in the
        // content.
        if (!parsed)
            throw ReadFault{parsed.description()};
        const pugi::xml_node root = xml.document_element();
        if (!root)
            throw ReadFault{"it holds no menu"};
        return readDocument(root);
    } catch (const ReadFault& fault) {
        return Error{ErrorKind::Malformed,
                     "The menu bar file " + file.string() + " cannot be read: " + fault.what + "."};
    }
}

Status saveMenuDocument(const fs::path& file, const TKMenuDocument& document) {
    pugi::xml_document xml;
    pugi::xml_node decl = xml.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = xml.append_child("mainmenu");
    // Version first and style second are required: readMenuFile finds them by position, not by
    // name.
    root.append_child("version").append_attribute("number") = 1;
    writeStyle(root.append_child("style"), document.style);
    for (const TKMenuEntry& m : document.menus) {
        pugi::xml_node menu = root.append_child("menu");
        writeEntry(menu, m);
        // Writes one level of items; anything nested inside an item is not saved.
        for (const TKMenuEntry& item : m.items)
            writeEntry(menu.append_child("item"), item);
    }
    return writeXml(file, xml);
}

// Edits the parsed tree instead of going through TKMenuDocument, so menus that loadMenuDocument
// would refuse do not stop it. The result is true when the file was rewritten.
bool saveMenuStyle(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return false;
    pugi::xml_document xml;
    if (!xml.load_file(file.c_str()))
        return false;
    const std::vector<pugi::xml_node> children = elements(xml.document_element());
    if (children.size() < 2)
        return false;
    // The style is taken by position, as the second element, whatever its name.
    pugi::xml_node style = children[1];
    // The old children must go first, or writeStyle would add a second set behind them. Attributes
    // on the style element itself stay.
    while (style.first_child())
        style.remove_child(style.first_child());
    writeStyle(style, TKMenuStyle());
    return writeXml(file, xml).ok();
}

// The extension is appended, not exchanged: "bar.xml" becomes "bar.xml.scmenu", while "Bar.SCMENU"
// is returned with its case unchanged.
fs::path menuExportName(const fs::path& chosen) {
    std::string ext = chosen.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".scmenu")
        return chosen;
    fs::path named = chosen;
    named += ".scmenu";
    return named;
}

} // namespace sc
