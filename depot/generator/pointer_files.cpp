// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer_files.h"

#include "common/cursor_file.h"
#include "common/drawn_pointers.h"

#include <system_error>

namespace sc::depot {

namespace fs = std::filesystem;

// Draws the program's own pointers and saves each as a cursor file, then saves the hand pointer
// once more as a PNG picture. Drawing and writing are joined in one condition, so nothing is
// written when drawing fails, and either failure ends the run with the file's path in the error.
bool writePointerFiles(const fs::path& depot, std::string& error) {
    const fs::path folder = depot / "Objects" / "Cursors";
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const DrawnPointer& pointer : kDrawnPointers) {
        QImage picture;
        int hotX = 0, hotY = 0;
        const fs::path file = folder / (std::string(pointer.name) + ".cur");
        if (!drawPointer(pointer.shape, picture, hotX, hotY) ||
            !writeCursorFile(file.string(), picture, hotX, hotY)) {
            error = "cannot write " + file.string();
            return false;
        }
    }
    // The hand picture the cursor pointer option names by default.
    QImage hand;
    // drawPointer also reports a hot spot, but it is not passed on here: only the picture is
    // saved.
    int hotX = 0, hotY = 0;
    const fs::path handFile = folder / "hand0.png";
    if (!drawPointer(StandardCursor::HandPoint, hand, hotX, hotY) ||
        !hand.save(QString::fromStdString(handFile.string()), "PNG")) {
        error = "cannot write " + handFile.string();
        return false;
    }
    return true;
}

} // namespace sc::depot
