// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/projector_writer.h"

#include "common/common_unit.h"
#include "common/file_utils.h"
#include "platform/atomic_file.h"
#include "publishing/html_pages.h"
#include "publishing/projector_layout.h"

#include <QString>
#include <algorithm>
#include <sstream>

namespace sc {

namespace fs = std::filesystem;

namespace {

std::string cannotOpen(const fs::path& file) {
    return "Cannot open " + file.filename().string() + " file.";
}

// Where the field after the marker starts; npos unless the marker occurs
// exactly once with room for the field behind it.
size_t fieldAt(const std::vector<uint8_t>& bytes, const projector::Marker& marker, size_t size) {
    auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    // A second hit would leave it open which one is the real field, so it counts as failure. The
    // second search starts one byte on, not sixteen, and so would also find an overlapping copy.
    if (found == bytes.end() ||
        std::search(found + 1, bytes.end(), marker.begin(), marker.end()) != bytes.end())
        return std::string::npos;
    const size_t at = size_t(found - bytes.begin()) + projector::kMarkerSize;
    // For a marker at 100 and a text field of 84 bytes the field starts at 116, and the program
    // must have at least 200 bytes.
    return at + size <= bytes.size() ? at : std::string::npos;
}

void appendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    // Lowest byte first whatever the host's byte order: 0xFA123456 is written as 56 34 12 FA.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

// The result is chars * 2 bytes long for any text, so a short or empty one also overwrites the
// whole of the old field with zeros, and a long one is cut.
std::vector<uint8_t> projectorField(const std::string& text, size_t chars) {
    const QString wide = QString::fromStdString(text);
    size_t units = std::min(size_t(wide.size()), chars);
    // A cut must not split a surrogate pair. If 43 units are cut to 42 and the last one kept is
    // the first half of a pair, it is dropped too and 41 remain.
    if (units > 0 && units < size_t(wide.size()) && wide.at(qsizetype(units - 1)).isHighSurrogate())
        --units;
    std::vector<uint8_t> field(chars * 2, 0);
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = wide.at(qsizetype(i)).unicode();
        field[2 * i] = uint8_t(c & 0xFF);
        field[2 * i + 1] = uint8_t(c >> 8);
    }
    return field;
}

bool patchProjectorFields(std::vector<uint8_t>& program, const TKProjectorTexts& texts) {
    using namespace projector;
    struct Patch {
        const Marker& marker;
        std::vector<uint8_t> bytes;
    };
    const Patch patches[] = {
        {kFlagMarker, {kPatchedFlag}},
        {kTitleMarker, projectorField(texts.title, kTextChars)},
        {kCompanyMarker, projectorField(texts.company, kTextChars)},
        {kNameMarker, projectorField(texts.projectName, kTextChars)},
        {kDescriptionMarker, projectorField(texts.description, kDescriptionChars)},
    };
    // All five positions are found before the first byte is written, so a false return leaves the
    // program untouched. Each patch replaces bytes without inserting any, so the positions found
    // stay valid during the second loop.
    size_t at[std::size(patches)];
    for (size_t i = 0; i < std::size(patches); ++i)
        if ((at[i] = fieldAt(program, patches[i].marker, patches[i].bytes.size())) ==
            std::string::npos)
            return false;
    for (size_t i = 0; i < std::size(patches); ++i)
        std::copy(patches[i].bytes.begin(), patches[i].bytes.end(), program.begin() + long(at[i]));
    return true;
}

Status writeProjector(const fs::path& program, const fs::path& swf, const TKProjectorTexts& texts,
                      fs::path& output) {
    auto fail = [](std::string why) { return Status(ErrorKind::Failed, std::move(why)); };
    // The caller passes the path without the extension and gets it back with .exe added, even when
    // a later step fails. Adding, rather than replacing an extension, turns a.b into a.b.exe.
    output += ".exe";
    const std::optional<std::string> player = readFileToString(program.string());
    if (!player)
        return fail(cannotOpen(program));
    const std::optional<std::string> movie = readFileToString(swf.string());
    if (!movie)
        return fail(cannotOpen(swf));
    // The trailer holds the length in 32 bits; a larger movie would have its length cut short.
    if (movie->size() > UINT32_MAX)
        return fail("The movie " + swf.filename().string() + " is too large for a projector.");
    std::vector<uint8_t> bytes(player->begin(), player->end());
    if (!patchProjectorFields(bytes, texts))
        return fail(program.string() +
                    " is not the projector program of this version: it has no marked fields "
                    "for the movie's texts, so nothing was written.");
    // The movie and trailer go after the patched program in this fixed order. The trailer takes
    // the last 8 bytes, so a movie of 1000 bytes starts 1008 bytes before the end of the file.
    bytes.insert(bytes.end(), movie->begin(), movie->end());
    appendU32(bytes, projector::kTrailerMagic);
    appendU32(bytes, uint32_t(movie->size()));
    AtomicFile out(output);
    if (!out.isOpen())
        return fail(cannotOpen(output));
    out.makeExecutable();
    out.write(bytes);
    if (Status committed = out.commit(); !committed)
        return fail(committed.message());
    return {};
}

Status writeAutorunInf(const fs::path& templateFile, const std::string& exeFileName,
                       fs::path& folder) {
    auto fail = [](std::string why) { return Status(ErrorKind::Failed, std::move(why)); };
    const std::optional<std::string> text = readFileToString(templateFile.string());
    if (!text)
        return fail("File autorun.inf is missing.\r\nPlease reinstall Show Crafter.");
    // Saved as text lines for the Windows CD it belongs to: CR LF after each.
    std::istringstream lines(replaceAllNoCase(*text, "<%FILENAME%>", exeFileName));
    std::string content;
    for (std::string line; std::getline(lines, line);) {
        // getline splits at LF only and leaves the CR of a CR LF pair on the line; without
        // removing it the output would have CR twice. A last line without a line end gets one as
        // well.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        content += line + "\r\n";
    }
    // From here on the caller's folder holds the full path of the file. If the template could not
    // be read, it is still the folder.
    folder /= "autorun.inf";
    if (Status written = writeFileAtomically(folder, content.data(), content.size()); !written)
        return fail(written.message().empty() ? "File cannot be created" : written.message());
    return {};
}

} // namespace sc
