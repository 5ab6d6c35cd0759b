// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

class TKExportProgress;

// A file that exists but cannot be opened for reading and writing: another
// program holds it read-only, or it may not be replaced.
bool fileInUse(const std::filesystem::path& file);

// Bytes of the outputs: a file's size, every regular file below a folder; 0
// for what does not exist.
int64_t outputSize(const std::filesystem::path& output);
int64_t outputsSize(const std::vector<std::filesystem::path>& outputs);

// Copies every output (a file, or a folder with all it holds) into folder
// (ending with "/") under its own name, in order, with a task line, the bar
// moved by bytes and Cancel honoured. The outputs are put together in a
// temporary folder inside `folder` and moved over their targets only once
// all of them were copied whole, so a failed or cancelled copy (a full
// disk, say) leaves the earlier export as it was; the error line says why.
// A target in use is asked about (Retry checks again). False, with an
// error line, at the first failure.
bool copyToFolder(const std::vector<std::filesystem::path>& outputs, const std::string& folder,
                  TKExportProgress& progress);

} // namespace sc
