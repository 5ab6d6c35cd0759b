// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/media_name.h"

#include "common/path_resolver.h"

#include <system_error>

namespace sc {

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
    std::filesystem::rename(from, to, ec);
    if (ec)
        return {ErrorKind::Io,
                "Cannot move " + from.string() + " to " + to.string() + ": " + ec.message()};
    return {};
}

} // namespace sc
