// SPDX-License-Identifier: GPL-3.0-or-later
#include "uplinker/upload_protocol.h"

#include "platform/https_client.h"

#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sc::uplinker {

namespace {

// Builds the texts of a login and a video upload and takes apart the answers to them, working on
// strings alone and opening no connection. The token that readLoginAnswer finds goes into
// uploadHeaders, and one makeBoundary result has to serve the headers, the body head and the body
// tail of the same upload. The id from findVideoId then fills the link and embed templates through
// withVideoId.
constexpr char kCrLf[] = "\r\n";

std::string lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Removes the first occurrence of `what`, in any letter case.
std::string removeFirstNoCase(const std::string& text, const std::string& what) {
    // Lowering keeps the length, so a position found in the lowered copy also fits the original,
    // whose letter case survives in the result.
    const size_t at = lower(text).find(lower(what));
    if (at == std::string::npos || what.empty())
        return text;
    return text.substr(0, at) + text.substr(at + what.size());
}

std::string trimmed(const std::string& text) {
    // Text of nothing but blanks has no first other character and gives an empty string; past that
    // check the backward search must find one.
    const size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

} // namespace

// Both values are encoded so that an "&" or "=" in a password can't end its field early.
std::string loginBody(const std::string& email, const std::string& password) {
    return "Email=" + formEncode(email) + "&Passwd=" + formEncode(password) +
           "&service=youtube&source=ShowCrafter";
}

std::string firstLine(const std::string& body) {
    const size_t end = body.find_first_of("\r\n");
    return end == std::string::npos ? body : body.substr(0, end);
}

LoginAnswer readLoginAnswer(const std::string& body) {
    LoginAnswer answer;
    const std::string line = firstLine(body);
    // The match is case-sensitive and includes the "=", so "Error=BadAuthentication" isn't taken
    // for a token and yields the message "BadAuthentication". An empty first line fails with an
    // empty message.
    const size_t auth = line.find("Auth=");
    if (auth != std::string::npos) {
        answer.ok = true;
        answer.token = line.substr(auth + 5);
        return answer;
    }
    answer.message = removeFirstNoCase(line, "Error=");
    return answer;
}

std::string makeBoundary(std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> pick(0, 0x7FFFFFFE);
    // Eight digits and the terminating zero; the largest number still fits eight digits. 255 gives
    // "000000FF".
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08X", pick(random));
    return std::string(hex) + "_Synapse_boundary";
}

// The entry's texts are inserted as they are, so markup characters must be dealt with before the
// call.
std::string uploadBodyHead(const std::string& b, const UploadEntry& e) {
    std::string out;
    auto line = [&out](const std::string& text) { out += text + kCrLf; };
    line("--" + b);
    line("Content-Type: application/atom+xml; charset=UTF-8");
    line("");
    line("<?xml version=\"1.0\"?>");
    line(std::string("<entry xmlns=\"") + kAtomNamespace + "\"");
    line(std::string("  xmlns:media=\"") + kMediaNamespace + "\"");
    line(std::string("  xmlns:yt=\"") + kServiceNamespace + "\">");
    line("  <media:group>");
    line("    <media:title type=\"plain\">" + e.title + "</media:title>");
    line("    <media:description type=\"plain\">" + e.description + "</media:description>");
    line(std::string("    <media:category scheme=\"") + kCategoriesScheme + "\">" + e.category +
         "</media:category>");
    line("    <media:keywords>" + e.keywords + "</media:keywords>");
    line("  </media:group>");
    line("</entry>");
    line("--" + b);
    line("Content-Type: application/octet-stream");
    line("Content-Transfer-Encoding: binary");
    // The blank line ends the part's headers; the video's bytes must follow directly.
    line("");
    return out;
}

// The leading line end belongs to the delimiter, not to the video, and the "--" after the boundary
// marks the last part.
std::string uploadBodyTail(const std::string& b) {
    return std::string(kCrLf) + "--" + b + "--" + kCrLf;
}

std::vector<std::string> uploadHeaders(const std::string& boundary, const std::string& token,
                                       const std::string& developerKey,
                                       const std::string& fileName) {
    return {"Content-Type: multipart/related; boundary=" + boundary,
            "Authorization: GoogleLogin Auth=" + token, "X-GData-Key: key=" + developerKey,
            "Slug:" + fileName};
}

std::string findVideoId(const std::string& body, const std::string& watchHost) {
    const std::string line = firstLine(body);
    if (trimmed(line).empty())
        return {};
    // The searched text has 16 characters; 18 also skips the "=" and the opening quote.
    const size_t match = line.find("'text/html' href");
    if (match == std::string::npos || match + 18 > line.size())
        return {};
    const size_t start = match + 18;
    const size_t close = line.find("/><", start);
    // These checks keep the unsigned length below from wrapping when no link stands before the
    // "/><".
    if (close == std::string::npos || close == 0 || close - 1 < start)
        return {};
    std::string link = line.substr(start, close - 1 - start);
    link = removeFirstNoCase(link, "http://" + watchHost + "/watch?v=");
    link = removeFirstNoCase(link, "&amp;feature=youtube_gdata");
    return link;
}

QString watchUrlTemplate(const QString& watchHost) {
    return QStringLiteral("http://") + watchHost + QStringLiteral("/watch?v=%");
}

// The source address appears twice, for the movie parameter and the embed tag, so both need the
// id. No other "%" may enter the template, as withVideoId would replace it too.
QString embedCodeTemplate(const QString& watchHost) {
    const QString source =
        QStringLiteral("http://") + watchHost + QStringLiteral("/v/%&hl=en_US&fs=1&");
    return QStringLiteral("<object width=\"425\" height=\"344\"><param name=\"movie\" value=\"") +
           source +
           QStringLiteral("\"></param><param name=\"allowFullScreen\" value=\"true\"></param>"
                          "<param name=\"allowscriptaccess\" value=\"always\"></param>"
                          "<embed src=\"") +
           source +
           QStringLiteral(
               "\" type=\"application/x-shockwave-flash\" allowscriptaccess=\"always\" "
               "allowfullscreen=\"true\" width=\"425\" height=\"344\"></embed></object>");
}

QString withVideoId(const QString& templ, const QString& id) {
    QString out = templ;
    return out.replace(u'%', id);
}

} // namespace sc::uplinker
