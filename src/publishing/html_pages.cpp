// SPDX-License-Identifier: GPL-3.0-or-later
// The HTML page of an exported SWF movie, which plays it in the SWF player
// shipped beside it.
#include "publishing/html_pages.h"

#include "common/colour_utils.h"
#include "common/common_unit.h"
#include "common/file_utils.h"
#include "model/object_base.h"
#include "model/project.h"
#include "publishing/page_templates.h"

#include <algorithm>
#include <cctype>

namespace sc {

namespace {

// Fills the markers of a template text to make the page around a movie, then writes it to disk.
// writeFlashHtmlPage drives the path: it reads the template, asks needsRightClick whether the page
// must pass right clicks on, loads the script for them if so, and gives everything to
// flashHtmlPage, which puts in the name, style, scripts and embed element. The escaping, marker
// and file helpers stand alone and hold no state. The one thing kept between calls is the query in
// this function's static, which setRightClickQuery has to fill before needsRightClick can answer
// true.
TKRightClickQuery& rightClickQuery() {
    static TKRightClickQuery query;
    return query;
}

char lower(char c) {
    // tolower is undefined for negative values, which a plain char gives for bytes above 127,
    // hence the cast.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

// Gives the offset of the first match at or after from, or npos. An empty marker never matches; if
// it did, replaceAllNoCase would find it at every position and not end.
size_t findNoCase(const std::string& text, std::string_view marker, size_t from) {
    if (marker.empty() || text.size() < marker.size())
        return std::string::npos;
    // The bound keeps text[i + k] inside the text, and a from near or past the end simply finds
    // nothing.
    for (size_t i = from; i + marker.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < marker.size() && lower(text[i + k]) == lower(marker[k]))
            ++k;
        if (k == marker.size())
            return i;
    }
    return std::string::npos;
}

// The SWF player's set-up: our page takes the player's WebGL renderer
// first, since its canvas renderer draws no filters; scripts may talk to the
// movie (the movie's ExternalInterface functions and its FSCommands).
std::string playerConfig(bool rightClicks) {
    // The JSON object stays open here so that the context menu entry can still be added; the
    // closing brace comes with the return.
    std::string config = "{\"preferredRenderer\": \"wgpu-webgl\", \"allowScriptAccess\": true, "
                         "\"autoplay\": \"on\", \"unmuteOverlay\": \"visible\"";
    if (rightClicks)
        config += ", \"contextMenu\": \"off\"";
    return config + "}";
}

} // namespace

// Each input character is looked at once, so the ampersand of an entity just written is not
// escaped again. Bytes of multi-byte UTF-8 characters never equal the five special ones and pass
// through unchanged.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string urlPathEscape(std::string_view name) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        // Unsigned, because a negative char shifted right by four would index before the start of
        // digits.
        const auto u = static_cast<unsigned char>(c);
        // Slash, colon, question mark, hash, ampersand, apostrophe and the percent sign are
        // missing from the list on purpose of the result: the name stays one path segment. "My
        // Show" becomes "My%20Show", as byte 0x20 gives digits 2 and 0, and a name that already
        // holds "%20" becomes "%2520".
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                           (u >= '0' && u <= '9') ||
                           std::string_view("-._~!$()*+,;=@").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

// A text without the marker comes back unchanged, so a template may leave a marker out.
std::string replaceFirstNoCase(std::string text, std::string_view marker, std::string_view with) {
    const size_t at = findNoCase(text, marker, 0);
    if (at != std::string::npos)
        text.replace(at, marker.size(), with);
    return text;
}

std::string replaceAllNoCase(std::string text, std::string_view marker, std::string_view with) {
    size_t at = findNoCase(text, marker, 0);
    while (at != std::string::npos) {
        text.replace(at, marker.size(), with);
        // The search goes on behind the inserted text. A replacement that contains the marker
        // itself is therefore not replaced again, and the loop ends.
        at = findNoCase(text, marker, at + with.size());
    }
    return text;
}

// Takes the place of the query set before; an empty function makes needsRightClick answer false
// for every project.
void setRightClickQuery(TKRightClickQuery query) {
    rightClickQuery() = std::move(query);
}

// Stops at the first object that needs right clicks. The kind is tested before the query runs, so
// the query is only asked about click zones, and scenes left out of the export do not count.
bool needsRightClick(const TKProject& project) {
    const TKRightClickQuery& query = rightClickQuery();
    if (!query)
        return false;
    const TKSlidesCollection& slides = project.slides();
    for (int i = 0; i < slides.count(); ++i) {
        const TKSlide* slide = slides.getItem(i);
        if (!slide->included())
            continue;
        const TKLayersCollection& layers = slide->layers();
        for (int k = 0; k < layers.count(); ++k)
            if (layers.getItem(k)->kind() == kKindClickZone && query(*layers.getItem(k)))
                return true;
    }
    return false;
}

void flashPageSize(const TKProject& project, bool mp4Shell, std::string& width,
                   std::string& height) {
    const TExtHTMLInfo& html = project.settings().swfInfo.html;
    switch (html.sizeMode) {
    case 1:
        width = height = "100%";
        return;
    case 2:
        width = std::to_string(html.width);
        height = std::to_string(html.height);
        return;
    default:
        break;
    }
    // A negative menu height counts as zero, so it cannot make the page shorter than the movie.
    const int extra = project.getPlayerBarHeight() + std::max(0, project.menuHeight());
    int w = project.width();
    int h = project.height();
    // Only the base size changes for the MP4 player; the bars are added to either one. A movie of
    // 800 x 600 with a 30 pixel player bar and a 20 pixel menu gives "800" and "650".
    if (mp4Shell)
        project.getVideoSize(w, h);
    width = std::to_string(w);
    height = std::to_string(h + extra);
}

std::string flashPageScript(bool rightClicks, const std::string& rightClickScript) {
    // The configuration has to stand before the player's script, which picks it up from
    // window.RufflePlayer when it loads.
    std::string script = "\r\n<script>\r\n"
                         "window.RufflePlayer = window.RufflePlayer || {};\r\n"
                         "window.RufflePlayer.config = " +
                         playerConfig(rightClicks) + ";\r\n</script>\r\n";
    script += std::string("<script src=\"") + kPagePlayerFolder + "/ruffle.js\"></script>\r\n";
    // The player puts its own element in place of the embed element some time after the page
    // loads, so attach looks for it every 50 ms and gives up after 600 tries, about 30 seconds.
    // The handler it then adds closes the window on "quit" and runs the argument as script on
    // "javascript".
    script += "<script>\r\n"
              "(function () {\r\n"
              "  var tries = 0;\r\n"
              "  function command(name, args) {\r\n"
              "    if (name === \"quit\") {\r\n"
              "      window.close();\r\n"
              "    } else if (name === \"javascript\") {\r\n"
              "      try { (new Function(String(args)))(); }\r\n"
              "      catch (e) { if (window.console) console.error(e); }\r\n"
              "    }\r\n"
              "    return true;\r\n"
              "  }\r\n"
              "  function attach() {\r\n"
              "    var p = document.getElementById(\"media\");\r\n"
              "    if (p && typeof p.ruffle === \"function\") {\r\n"
              "      p.ruffle().addFSCommandHandler(command);\r\n"
              "      return;\r\n"
              "    }\r\n"
              "    if (++tries < 600) setTimeout(attach, 50);\r\n"
              "  }\r\n"
              "  attach();\r\n"
              "})();\r\n"
              "</script>\r\n";
    if (rightClicks) {
        // A closing tag inside the included script would end its element.
        const std::string body = replaceAllNoCase(rightClickScript, "</script", "<\\/script");
        script += "\r\n\r\n<script>\r\n\r\n" + body + "\r\n\r\n</script>\r\n";
    }
    return script;
}

std::string flashHtmlPage(const TKProject& project, std::string page, bool mp4Shell,
                          bool rightClicks, const std::string& rightClickScript) {
    const TExtSWFInfo& swf = project.settings().swfInfo;
    std::string width, height;
    flashPageSize(project, mp4Shell, width, height);
    const std::string colour = colorToHtml(swf.html.pageColor);
    const bool fit = swf.html.sizeMode == 1;

    // The name goes in escaped and before the other blocks, so a name that looks like one of the
    // markers is plain text by the time those are searched for.
    page = replaceAllNoCase(std::move(page), "<!--NAME-->", htmlEscape(project.name()));

    std::string style = "<style type=\"text/css\">";
    if (fit)
        style += "html { width: 100%; height: 100%; } "
                 "body { background-color: <%COLOR%>; width: 100%; height: 100%; margin: 0px; "
                 "padding: 0px; overflow: hidden; } "
                 "#media { width: 100%; height: 100%; }";
    else
        style += "body { background-color: <%COLOR%>; } "
                 "#media { width: <%WIDTH%>px; margin-top: 10px; margin-left: auto; "
                 "margin-right: auto; display: block; }";
    style += "</style>";
    // In the fit mode the style has no width placeholder, so the "100%" text never meets the "px"
    // that follows the placeholder in the other style.
    style = replaceAllNoCase(std::move(style), "<%COLOR%>", colour);
    style = replaceAllNoCase(std::move(style), "<%WIDTH%>", width);
    page = replaceFirstNoCase(std::move(page), "<!--STYLE-->", style);

    page = replaceFirstNoCase(std::move(page), "<!--SCRIPT-->",
                              flashPageScript(rightClicks, rightClickScript));
    // Only the opening of the tag is replaced, so attributes the template gives its body stay
    // behind the new onload. The id "media" must match the embed element below and the one attach
    // looks up.
    if (rightClicks)
        page = replaceFirstNoCase(std::move(page), "<body",
                                  "<body onload=\"SWFRightClick.capture('media');\"");

    std::string movie = "<embed id=\"media\" "
                        "src=\"<%SWF%>\" "
                        "width=\"<%WIDTH%>\" "
                        "height=\"<%HEIGHT%>\" "
                        "quality=\"best\" "
                        "bgcolor=\"<%COLOR%>\" "
                        "allowScriptAccess=\"always\" "
                        "allowFullScreen=\"true\" "
                        "wmode=\"<%WMODE%>\" "
                        "type=\"application/x-shockwave-flash\" "
                        "pluginspace=\"https://ruffle.rs/\">";
    // The URL escaping comes first and the HTML escaping second; the other way round would
    // percent-encode the entities. "Q&A 1" becomes "Q%26A%201.swf".
    movie = replaceAllNoCase(std::move(movie), "<%SWF%>",
                             htmlEscape(urlPathEscape(swf.fileName + ".swf")));
    movie = replaceAllNoCase(std::move(movie), "<%WIDTH%>", width);
    movie = replaceAllNoCase(std::move(movie), "<%HEIGHT%>", height);
    movie = replaceAllNoCase(std::move(movie), "<%COLOR%>", colour);
    // With "opaque" the movie is drawn as part of the page, so page script can see the mouse
    // events over it; "window" is the normal mode.
    movie = replaceAllNoCase(std::move(movie), "<%WMODE%>", rightClicks ? "opaque" : "window");
    return replaceFirstNoCase(std::move(page), "<!--MOVIE-->", movie);
}

std::filesystem::path flashPageTemplate(const TKProject& project) {
    return project.templateFile(pageTemplateKind(project)).value_or(std::filesystem::path());
}

Result<std::string> readPageTemplate(const TKProject& project) {
    return pageTemplateText(project, pageTemplateKind(project));
}

Status writePageFile(const std::string& text, const std::filesystem::path& file) {
    if (writeStringToFile(text, file.string()))
        return {};
    return {ErrorKind::Io, "File cannot be created\n" + file.string()};
}

Status writeFlashHtmlPage(const TKProject& project, const std::filesystem::path& file,
                          bool mp4Shell) {
    const auto text = readPageTemplate(project);
    if (!text)
        return text.status();
    const bool rightClicks = needsRightClick(project);
    std::string rightClickScript;
    // The script file is needed only here, so a project without such click zones exports even if
    // the file is absent. When it is needed and cannot be read, no page is written at all.
    if (rightClicks) {
        const auto script =
            readFileToString(project.context().folders().miscFolder + "SWFRightClick.js");
        if (!script)
            return {ErrorKind::Missing, "File does not exist.\n" +
                                            project.context().folders().miscFolder +
                                            "SWFRightClick.js"};
        rightClickScript = *script;
    }
    return writePageFile(flashHtmlPage(project, *text, mp4Shell, rightClicks, rightClickScript),
                         file);
}

} // namespace sc
