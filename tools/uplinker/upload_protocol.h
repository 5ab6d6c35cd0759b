// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sc::uplinker {

// The account login and the upload of the video service, as bytes.

inline constexpr char kLoginPath[] = "/youtube/accounts/ClientLogin";
inline constexpr char kUploadPath[] = "/feeds/api/users/default/uploads";
inline constexpr char kAtomNamespace[] = "http://www.w3.org/2005/Atom";
inline constexpr char kMediaNamespace[] = "http://search.yahoo.com/mrss/";
inline constexpr char kServiceNamespace[] = "http://gdata.youtube.com/schemas/2007";
inline constexpr char kCategoriesScheme[] = "http://gdata.youtube.com/schemas/2007/categories.cat";

// "Email=%s&Passwd=%s&service=youtube&source=ShowCrafter", both values form
// encoded.
std::string loginBody(const std::string& email, const std::string& password);

// The first line of a body (without its line end); empty for an empty body.
std::string firstLine(const std::string& body);

// What a login answered: the token, or the message to show.
struct LoginAnswer {
    bool ok = false;
    std::string token;
    std::string message;
};
// The first line holds "Auth=" and the token after it; otherwise it is the
// service's reason, shown without its first "Error=" (any case).
LoginAnswer readLoginAnswer(const std::string& body);

// 8 upper-case hex digits of a number from 0 to 0x7FFFFFFE, then
// "_Synapse_boundary".
std::string makeBoundary(std::mt19937& random);

// What goes into the upload's Atom entry, already cleaned.
struct UploadEntry {
    std::string title;
    std::string description;
    std::string category;
    std::string keywords;
};

// The body up to the video's bytes, and after them.
std::string uploadBodyHead(const std::string& boundary, const UploadEntry& entry);
std::string uploadBodyTail(const std::string& boundary);
// The header lines besides host and length.
std::vector<std::string> uploadHeaders(const std::string& boundary, const std::string& token,
                                       const std::string& developerKey,
                                       const std::string& fileName);

// The video id in the first line of the upload's answer: the link that
// starts 18 characters after "'text/html' href" and ends before the quote in
// front of the next "/><", without the watch page's prefix
// ("http://" + watchHost + "/watch?v=", any case) and without
// "&amp;feature=youtube_gdata". Empty when there is none.
std::string findVideoId(const std::string& body, const std::string& watchHost);

// The watch link and the embed code of a video; every "%" of the templates
// stands for the id.
QString watchUrlTemplate(const QString& watchHost);
QString embedCodeTemplate(const QString& watchHost);
QString withVideoId(const QString& templ, const QString& id);

} // namespace sc::uplinker
