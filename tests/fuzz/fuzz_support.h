// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What several fuzz targets share: a scratch folder of the process, the
// input written as a file, and a GUI application for the readers that lay
// out text.

#include "common/bitmap.h"
#include "common/rich_text.h"
#include "common/rich_text_painter.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace sc::fuzz {

namespace detail {

struct Scratch {
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sc-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

inline QGuiApplication*& application() {
    static QGuiApplication* app = nullptr;
    return app;
}

inline void closeGuiApplication() {
    delete application();
    application() = nullptr;
}

} // namespace detail

// One folder per process, removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const detail::Scratch scratch;
    return scratch.dir;
}

// An empty folder of that name inside the scratch folder.
inline std::filesystem::path freshFolder(const std::string& name) {
    const std::filesystem::path folder = scratchFolder() / name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void writeInput(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The application lives for the whole run and is destroyed at exit, so that
// what it holds (the font database among it) is freed and the leak checker
// sees only what the code under test loses. Its exit handler is registered
// after a warm-up text, so it runs before the Qt globals that the warm-up
// created are torn down.
inline void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sc_fuzz";
    static char* argv[] = {name, nullptr};
    detail::application() = new QGuiApplication(argc, argv);
    {
        const char* const rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 warm-up}";
        TRTFText text;
        text.setRTF(rtf);
        text.setRect({0, 0, 120, 80});
        text.updateExtent();
        QImage picture = newBitmap(64, 32);
        drawRichTextToBitmap(rtf, picture, {2, 2, 2, 2}, kTextAlignCenter, true, clRed, true);
    }
    std::atexit(detail::closeGuiApplication);
}

} // namespace sc::fuzz
