// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/media_name.h"

#include "common/path_resolver.h"

#include <system_error>

namespace sc {

// Turns names stored in a project into paths inside a given folder, and renames media files. A
// name passes only if normalising leaves it unchanged and it holds no slash. The skin lookup
// applies this check to style, colour and file in turn, each inside the folder found before it.
std::optional<std::filesystem::path> resolveMediaName(const std::filesystem::path& folder,
                                                      std::string_view name) {
    const std::optional<std::string> plain = normaliseStoredName(name);
    if (!plain || plain->find('/') != std::string::npos)
        return std::nullopt;
    // A name such as "a\." normalises to "a": only names that are already
    // plain are taken.
    if (*plain != name)
        return std::nullopt;
    return resolveStoredName(folder, *plain);
}

Status moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    // The error code form does not throw, so a failure reaches the caller as a Status.
    std::filesystem::rename(from, to, ec);
    if (ec)
        return {ErrorKind::Io,
                "Cannot move " + from.string() + " to " + to.string() + ": " + ec.message()};
    return {};
}

std::filesystem::path styleSkinFile(const std::string& root, const std::string& style,
                                    const std::string& colour, const std::string& suffix) {
    if (root.empty())
        return {};
    const auto styleFolder = resolveMediaName(root, style);
    const auto colourFolder = styleFolder ? resolveMediaName(*styleFolder, colour) : std::nullopt;
    // Style "a", colour "b" and suffix "_c" lead to a/b/a_c.png below root.
    const auto file =
        colourFolder ? resolveMediaName(*colourFolder, style + suffix + ".png") : std::nullopt;
    return file ? *file : std::filesystem::path();
}

} // namespace sc
