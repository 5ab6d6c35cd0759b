// SPDX-License-Identifier: GPL-3.0-or-later
#include "depot_writer.h"

#include "common/common_unit.h"
#include "flash/swf_movie.h"
#include "flash/swf_parser.h"
#include "flash/swf_reader_tags.h"
#include "flash/swf_shape.h"
#include "flash/swf_tag_code.h"
#include "platform/atomic_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace sc::depot {

// Folders that already exist are no error, so this can run again on a depot that is partly or
// wholly there. It stops at the first folder that fails and leaves those made before it.
bool createDepotFolders(const fs::path& depot, std::string& error) {
    std::error_code ec;
    fs::create_directories(depot, ec);
    if (ec) {
        error = "cannot create " + depot.string() + ": " + ec.message();
        return false;
    }
    for (const DepotSubFolder& sub : kDepotSubFolders) {
        const fs::path folder = depot / sub.relative;
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

// Builds the shape in the order the format needs: styles first, then the records that use them.
// Sizes go in as twips, 20 to a pixel, so a width of 100 becomes 2000.
uint16_t addFilledRectangle(FObjCollection& movie, int width, int height, FColor color) {
    const Twips w = Twips::fromPixels(width), h = Twips::fromPixels(height);
    auto shape = std::make_unique<FDTDefineShape3>(movie, FRect(Twips(0), Twips(0), w, h));
    // The returned index is what the style change record below uses to select this fill, so the
    // fill has to be added first.
    const int fill = shape->addSolidFill(color);
    shape->finishStyles();
    shape->addShapeRecord(std::make_unique<FShapeRecChange>(false, true, false, true, Twips(0),
                                                            Twips(0), 0, fill, 0));
    // The edges are relative steps: right, down, left, up. Together they lead back to (0, 0),
    // which closes the outline.
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(w, Twips(0)));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), h));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(-w, Twips(0)));
    shape->addShapeRecord(std::make_unique<FShapeRecEdgeStraight>(Twips(0), -h));
    shape->addShapeRecord(std::make_unique<FShapeRecEnd>());
    // Ownership passes to the movie here, so the ID is read through the pointer addObject returns;
    // `shape` is empty after the move.
    return movie.addObject(std::move(shape))->characterId();
}

int addCodeOf(FObjCollection& movie, const fs::path& compiled, std::string& error) {
    TKP_Parser parser;
    if (Status loaded = parser.loadFromFile(compiled); !loaded) {
        error = loaded.message();
        return -1;
    }
    // A movie without code gives 0, which is no error; callers have to tell it from -1.
    int moved = 0;
    for (std::unique_ptr<TKP_Tag>& tag : parser.takeTags()) {
        if (tag->code() != SwfTag::DoABC)
            continue;
        // The tag itself changes owner and isn't copied, so it must not be used after this line.
        movie.addObject(std::move(tag));
        ++moved;
    }
    return moved;
}

bool saveMovie(FObjCollection& movie, const fs::path& file, int width, int height, int frameRate,
               bool compressed, std::string& error) {
    // DoABC tags need SWF 9 or later, so movies filled by addCodeOf depend on this being set
    // before the save.
    movie.setVersion(10);
    std::error_code ec;
    // The result isn't tested here: without the folder the save below fails and reports the file.
    fs::create_directories(file.parent_path(), ec);
    // The frame rate is narrowed to eight bits, so it must lie between 0 and 255.
    if (Status saved = movie.saveToFile(file, Twips::fromPixels(width), Twips::fromPixels(height),
                                        uint8_t(frameRate), compressed);
        !saved) {
        error = file.string() + ": " + saved.message();
        return false;
    }
    return true;
}

// Encodes into memory first, so a picture that can't be encoded leaves an existing file untouched.
// Only complete bytes go to the atomic write.
bool writePicture(const QImage& picture, const char* format, const fs::path& file,
                  std::string& error, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named outright because a buffer has no file extension to take it from.
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(picture)) {
        error = "cannot encode " + file.string() + ": " + writer.errorString().toStdString();
        return false;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!writeFileAtomically(file, bytes.constData(), size_t(bytes.size()))) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

// Leaves out the quality, so the default of -1 from the declaration applies.
bool writePng(const QImage& picture, const fs::path& file, std::string& error) {
    return writePicture(picture, "png", file, error);
}

} // namespace sc::depot
