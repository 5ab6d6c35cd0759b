// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML page of an MP4 played by our HTML5 player (html5sc.js beside it).
#include "publishing/html5_page.h"

#include "common/colour_utils.h"
#include "common/json_builder.h"
#include "common/text_utils.h"
#include "model/action_labels.h"
#include "model/project.h"
#include "publishing/html_pages.h"
#include "publishing/menu_bar.h"

#include <algorithm>
#include <cctype>

namespace sc {

namespace {

// Makes the page around an MP4: it fills the markers of a page template and hands the project's
// settings and menu to the player script as JSON in attributes of the video tag. writeHtml5Page
// drives the work: it reads the template, has html5SetupJson and html5MenuJson produce the data,
// and passes both to html5Page, which puts them into the page text. The member names and codes in
// the JSON are what the script reads, so a change here needs the same change there.
std::string lowerCase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// After each cut the search goes on from the same position, since the text behind it has moved up.
// The part must not be empty: an empty one would be found again and again without end.
std::string removeAll(std::string text, std::string_view part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

// The JSON is read back from a single-quoted attribute, where the browser
// decodes character references: an ampersand must arrive as itself.
void addText(TJSONObject& o, std::string_view name, std::string_view value) {
    std::string text;
    for (char c : value)
        text += c == '&' ? std::string("&amp;") : std::string(1, c);
    o.addString(name, text);
}

// The domain as the page compares it: lower case, without scheme and "www.".
std::string domainKey(const std::string& domain) {
    std::string key = lowerCase(trimBlanks(domain));
    for (const char* part : {"http://", "https://", "www."})
        key = removeAll(std::move(key), part);
    return key;
}

// Each nested object is filled completely before its next sibling is added, so a reference from
// addObject is used only until the parent grows again. Keep that order when adding members. Text
// typed by the user goes through addText because of its ampersands, while fixed words and digests
// use addString directly.
void addSetupMembers(TJSONObject& o, const TKProject& project) {
    const TKProjectSettings& s = project.settings();
    o.addBoolean("fittobrowser", s.swfInfo.html.sizeMode == 1);
    o.addBoolean("showplaybutton", s.showPlayButton);

    TJSONObject& domain = o.addObject("domain");
    // The page receives a digest of the domain, not its text. The word "no" marks a lock that is
    // switched off, and it cannot be mistaken for a digest, which is far longer.
    domain.addString("lock", s.domainLock.enabled ? md5Hex(domainKey(s.domainLock.domain)) : "no");
    domain.addInteger("action", s.domainLock.action);
    addText(domain, "text", s.domainLock.text);
    addText(domain, "url", s.domainLock.url);

    const TKExpiration& e = s.expiration;
    TJSONObject& expire = o.addObject("expire");
    expire.addBoolean("enabled", e.enabled);
    expire.addInteger("day", e.day);
    // The script counts months from zero as JavaScript dates do, so a stored 12 for December is
    // written as 11. Day and year go out unchanged.
    expire.addInteger("month", int(e.month) - 1);
    expire.addInteger("year", e.year);
    expire.addInteger("action", e.action);
    addText(expire, "text", e.text);
    addText(expire, "url", e.url);

    const TKLogin& l = s.login;
    TJSONObject& password = o.addObject("password");
    password.addBoolean("enabled", l.enabled);
    // Type 0 means the preset password, 1 the server script. The members of both kinds are written
    // in either case, so the script has to look at the type first.
    password.addInteger("type", l.presetMode ? 0 : 1);
    password.addObject("preset").addString("value", md5Hex(l.presetPassword));
    TJSONObject& script = password.addObject("serverscript");
    script.addBoolean("askusername", l.askUserName);
    addText(script, "url", l.scriptUrl);
    script.addString("method", l.scriptMethod == 1 ? "get" : "post");

    // The stored style holds two facts in one name: "Modern High" gives the style "modern" and
    // enlarge true. The lower-case copy lets both tests find " high" however it was typed.
    const std::string style = lowerCase(s.playerBarStyle);
    TJSONObject& bar = o.addObject("playerbar");
    addText(bar, "style", removeAll(style, " high"));
    bar.addBoolean("aligntop", s.playerBarAlignTop);
    bar.addBoolean("enlarge", style.find(" high") != std::string::npos);
    addText(bar, "caption", s.playerBarCaption);
    addText(bar, "captionurl", s.playerBarCaptionUrl);
    bar.addBoolean("fullscreen", s.playerBarFullScreen);
    bar.addBoolean("about", s.playerBarAbout);
    TJSONObject& about = bar.addObject("about_options");
    addText(about, "author", s.author);
    addText(about, "company", s.company);
    addText(about, "email", s.email);
    addText(about, "website", s.webSite);

    TJSONObject& end = o.addObject("atend");
    end.addInteger("action", s.atEndAction);
    addText(end, "parama", s.atEndParamA);
    end.addInteger("paramb", s.atEndParamB);
    end.addBoolean("replaybutton", s.showReplayButton);
}

// The stored colour has no "#", which is added here. If the style child is missing, the value is
// the bare "#", so the member is always present.
void addColour(TJSONObject& o, std::string_view name, const TKMenuFile::StyleChild* child,
               const char* attribute) {
    o.addString(name, "#" + (child ? child->attribute(attribute) : std::string()));
}

// Calls itself for sub-menus, so the JSON nests as deep as the menu does. An entry without an
// action still gets its caption, which is enough for a heading that only opens a sub-menu.
void addMenuEntries(TJSONArray& array, const std::vector<TKMenuEntry>& entries) {
    for (const TKMenuEntry& e : entries) {
        TJSONObject& o = array.addObject();
        addText(o, "caption", e.name);
        // Text that is no number counts as 0, and then neither the action nor its parameters are
        // written.
        const int action = parseStoredInt(trimBlanks(e.action), 0);
        if (action > 0) {
            o.addInteger("action", action);
            // Go To Scene carries the frame of the video it resolved to.
            const std::string& a = action == 1 ? e.paramB : e.paramA;
            if (!a.empty())
                addText(o, "parama", a);
            // Action 1 has already sent paramB as "parama", so it is not sent a second time under
            // its own name.
            if (action != 1 && !e.paramB.empty())
                addText(o, "paramb", e.paramB);
        }
        if (!e.items.empty())
            addMenuEntries(o.addArray("submenu"), e.items);
    }
}

} // namespace

std::string html5SetupJson(const TKProject& project) {
    TJSONObject setup;
    addSetupMembers(setup, project);
    return setup.toText();
}

// The menu is taken by value because resolving its targets changes the entries, and the caller's
// menu should not change with them. A menu without entries gives an empty text rather than an
// empty object, which the caller takes as a sign to leave the attribute out.
std::string html5MenuJson(const TKProject& project, TKMenuFile menu) {
    if (menu.menus.empty())
        return {};
    std::vector<TKSlide*> scenes;
    for (int i = 0; i < project.slides().count(); ++i)
        scenes.push_back(project.slides().getItem(i));
    // Must run before addMenuEntries, which writes the resolved values. All scenes are passed in
    // project order.
    resolveMenuTargets(menu.menus, scenes, true);

    // The style's children by position: font, menu, sub-menu, selected item.
    auto child = [&](size_t i) { return i < menu.style.size() ? &menu.style[i] : nullptr; };
    TJSONObject o;
    TJSONObject& design = o.addObject("design");
    // A menu file may have fewer style children than four. Each missing one falls back to a
    // neutral value, here an empty font name and size 0, so the script finds the same members in
    // any case.
    addText(design, "font", child(0) ? child(0)->attribute("name") : std::string());
    design.addInteger("size", child(0) ? parseStoredInt(child(0)->attribute("size"), 0) : 0);
    TJSONObject& bar = design.addObject("menu");
    addColour(bar, "text", child(1), "FG");
    addColour(bar, "bg1", child(1), "BG1");
    addColour(bar, "bg2", child(1), "BG2");
    addColour(bar, "spacer", child(1), "border");
    TJSONObject& sub = design.addObject("submenu");
    addColour(sub, "text", child(2), "FG");
    addColour(sub, "bg", child(2), "BG");
    addColour(sub, "spacer", child(2), "border");
    sub.addInteger("opacity", child(2) ? parseStoredInt(child(2)->attribute("opacity"), 0) : 0);
    TJSONObject& selected = design.addObject("selected");
    addColour(selected, "text", child(3), "FG");
    addColour(selected, "bg", child(3), "BG");
    addMenuEntries(o.addArray("items"), menu.menus);
    return o.toText();
}

// Works on its own copy of the template. A marker the template does not contain is simply passed
// over, so a custom page may leave parts out.
std::string html5Page(const TKProject& project, std::string page, const std::string& setupText,
                      const std::string& menuText) {
    const TKProjectSettings& s = project.settings();
    const TExtHTMLInfo& html = s.swfInfo.html;
    int w = html.width;
    int h = html.height;
    // Only size mode 2 uses the width and height typed for the page. In the other modes
    // getVideoSize overwrites both with the size of the video.
    if (html.sizeMode != 2)
        project.getVideoSize(w, h);
    const std::string width = std::to_string(w);
    const std::string height = std::to_string(h);

    // The project name may stand in several places, such as the title and a heading, so every
    // marker is filled. The style, script and movie markers are filled once, which avoids loading
    // the player twice.
    page = replaceAllNoCase(std::move(page), "<!--NAME-->", htmlEscape(project.name()));
    const std::string style =
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"html5sc.css\"/>\r\n\t"
        "<style type=\"text/css\">body { background-color: " +
        colorToHtml(html.pageColor) + "; }</style>";
    page = replaceFirstNoCase(std::move(page), "<!--STYLE-->", style);
    page = replaceFirstNoCase(std::move(page), "<!--SCRIPT-->",
                              "<script type=\"text/javascript\" src=\"html5sc.js\"></script>");

    // The setup and menu markers follow the height without a space. Their texts bring their own
    // leading space, so an absent menu leaves no gap in the tag.
    std::string video = "<div class=\"sc-video-container\">\r\n"
                        "<video width=\"<%WIDTH%>\" height=\"<%HEIGHT%>\"<%HTML5_SETUP%>"
                        "<%HTML5_MENU%>>\r\n"
                        "<source src=\"<%HTML5_FILENAME%>.mp4\" type=\"video/mp4\">\r\n"
                        "<p><%HTML5_NOTSUPPORTED%></p>\r\n"
                        "</video>\r\n"
                        "</div>";
    video = replaceAllNoCase(std::move(video), "<%WIDTH%>", width);
    video = replaceAllNoCase(std::move(video), "<%HEIGHT%>", height);
    video = replaceAllNoCase(std::move(video), "<%HTML5_SETUP%>", setupText);
    video = replaceAllNoCase(std::move(video), "<%HTML5_MENU%>", menuText);
    // The name goes into a URL: the ".mp4" the marker is followed by stays.
    std::string name = htmlEscape(urlPathEscape(s.swfInfo.fileName));
    video = replaceAllNoCase(std::move(video), "<%HTML5_FILENAME%>", name);
    video = replaceAllNoCase(std::move(video), "<%HTML5_NOTSUPPORTED%>",
                             "Your browser does not support the video tag.");
    // The video goes in last, so a page marker that happens to occur in its JSON is not filled.
    return replaceFirstNoCase(std::move(page), "<!--MOVIE-->", video);
}

// Only a template that cannot be read or a page that cannot be written makes this fail. The menu
// is optional.
Status writeHtml5Page(const TKProject& project, const std::filesystem::path& file) {
    const auto text = readPageTemplate(project);
    if (!text)
        return text.status();
    // The attribute is set in single quotes because JSON is full of double ones, which would end
    // the value early.
    const std::string setupText = " data-setup='" + html5SetupJson(project) + "'";
    std::string menuText;
    const std::filesystem::path menuFile = std::filesystem::path(project.workFolder()) / "menu.xml";
    std::error_code ec;
    // A menu file that is missing or cannot be read leaves menuText empty, and the page is written
    // without a menu. The error code keeps the test from throwing.
    if (std::filesystem::is_regular_file(menuFile, ec))
        if (auto menu = readMenuFile(menuFile)) {
            const std::string json = html5MenuJson(project, std::move(*menu));
            if (!json.empty())
                menuText = " data-menu='" + json + "'";
        }
    return writePageFile(html5Page(project, *text, setupText, menuText), file);
}

} // namespace sc
