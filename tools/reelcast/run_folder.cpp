// SPDX-License-Identifier: GPL-3.0-or-later
#include "reelcast/run_folder.h"

#include <system_error>

namespace sc::reelcast {

namespace {

// Makes the folder of one converter run and names the encoded videos in it; kProgram goes to both
// the clearing of dead folders and the making of a new one, so both work under the same name.
constexpr char kProgram[] = "reelcast";

// The test ignores case but the rest of the name keeps its own: "Intro.SWF" gives "Intro". A name
// under four characters comes back whole.
std::string withoutSwf(const std::string& name) {
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".swf")
            return name.substr(0, name.size() - 4);
    }
    return name;
}

} // namespace

const char* outputExtension(OutputType type) {
    switch (type) {
    case OutputType::Mp4:
        return ".mp4";
    case OutputType::Wmv:
        return ".wmv";
    case OutputType::Avi:
        break;
    }
    return ".avi";
}

Status RunFolder::create(const std::filesystem::path& base) {
    InstanceFolder::clearDeadInstances(base, kProgram);
    return m_folder.create(base, kProgram);
}

std::filesystem::path RunFolder::encodedFile(const std::string& movieName, OutputType type) const {
    return path() / (withoutSwf(std::filesystem::path(movieName).filename().string()) +
                     outputExtension(type));
}

void RunFolder::deleteEncodedFiles(const std::string& movieName) const {
    // Errors are dropped: a kind of video that was not made is simply not there to delete.
    std::error_code ec;
    for (OutputType type : {OutputType::Avi, OutputType::Mp4, OutputType::Wmv})
        std::filesystem::remove(encodedFile(movieName, type), ec);
}

} // namespace sc::reelcast
