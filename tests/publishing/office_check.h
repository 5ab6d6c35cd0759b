// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Documents checked by outside programs: LibreOffice converts a .docx to
// PDF headless, pdftotext reads its text back.

#include "media_probe.h"

#include <filesystem>
#include <string>

namespace sc::test {

// The text of the document as LibreOffice lays it out; empty, with why,
// when it could not be converted.
inline std::string documentTextThroughPdf(const std::filesystem::path& docx,
                                          const std::filesystem::path& folder, std::string* why) {
    const std::filesystem::path profile = folder / "office-profile";
    const MediaToolResult convert = runMediaTool(
        "soffice",
        {"-env:UserInstallation=file://" + QString::fromStdString(profile.string()), "--headless",
         "--convert-to", "pdf", "--outdir", QString::fromStdString(folder.string()),
         QString::fromStdString(docx.string())},
        180000);
    const std::filesystem::path pdf = folder / (docx.stem().string() + ".pdf");
    if (!std::filesystem::exists(pdf)) {
        *why = "soffice: " + convert.out.toStdString() + convert.err.toStdString();
        return {};
    }
    const MediaToolResult text =
        runMediaTool("pdftotext", {QString::fromStdString(pdf.string()), "-"});
    if (text.exitCode != 0)
        *why = "pdftotext: " + text.err.toStdString();
    return text.out.toStdString();
}

} // namespace sc::test
