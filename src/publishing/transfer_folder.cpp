// SPDX-License-Identifier: GPL-3.0-or-later
// Copying the outputs of an export into the chosen folder.
#include "publishing/transfer_folder.h"

#include "platform/atomic_file.h"
#include "publishing/export_progress.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sc {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = size_t(1) << 20;

std::string withName(const char* format, const std::string& name) {
    return QString::fromUtf8(format).arg(QString::fromStdString(name)).toStdString();
}

class Copier {
public:
    Copier(TKExportProgress& progress) : m_progress(progress) {}

    // Copies one file over target; name is what messages call it.
    bool copyFile(const fs::path& source, const fs::path& target, const std::string& name) {
        while (fileInUse(target)) {
            if (!m_progress.askRetry(withName("Cannot copy %1.\r\nIt is being used by another "
                                              "program.\r\nClose any programs that might be "
                                              "using the file and try again.",
                                              name)))
                return failed(name);
        }
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return failed(name);
        std::error_code ec;
        const int64_t size = int64_t(fs::file_size(source, ec));
        m_progress.setBytesDone(m_progress.bytesDone() + (ec ? 0 : size));
        AtomicFile out(target);
        std::vector<uint8_t> buffer(kChunk);
        int64_t copied = 0;
        bool ok = out.isOpen();
        // A program (a projector) stays one when copied.
        struct stat info {};
        if (ok && ::fstat(in, &info) == 0 && (info.st_mode & 0111) != 0)
            ok = out.makeExecutable();
        while (ok) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            ok = out.write(buffer.data(), size_t(n));
            copied += n;
            showProgress(size, copied);
            m_progress.processMessages();
            if (m_progress.cancelled())
                ok = false;
        }
        ::close(in);
        if (!ok || !out.commit())
            return failed(name);
        return true;
    }

    bool copyFolder(const fs::path& source, const fs::path& target) {
        std::error_code ec;
        fs::create_directories(target, ec);
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_symlink(ec))
                continue;
            const fs::path rel = fs::relative(it->path(), source, ec);
            if (it->is_directory(ec))
                fs::create_directories(target / rel, ec);
            else if (it->is_regular_file(ec))
                files.push_back(rel);
        }
        if (ec)
            return failed(source.filename().string());
        for (const fs::path& rel : files)
            if (!copyFile(source / rel, target / rel, (source.filename() / rel).string()))
                return false;
        return true;
    }

private:
    void showProgress(int64_t fileSize, int64_t copied) {
        const int64_t total = m_progress.bytesTotal();
        if (total <= 0)
            return;
        const double done = double(m_progress.bytesDone() - fileSize + copied);
        m_progress.setBar(int(std::nearbyint(std::clamp(done / double(total), 0.0, 1.0) * 100)));
    }

    bool failed(const std::string& name) {
        m_progress.addError(withName("%1 cannot be saved.", name));
        return false;
    }

    TKExportProgress& m_progress;
};

} // namespace

bool fileInUse(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec) || fs::is_directory(file, ec))
        return false;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

int64_t outputSize(const fs::path& output) {
    std::error_code ec;
    if (fs::is_regular_file(output, ec))
        return int64_t(fs::file_size(output, ec));
    int64_t total = 0;
    if (fs::is_directory(output, ec))
        for (fs::recursive_directory_iterator it(output, ec), end; !ec && it != end;
             it.increment(ec))
            if (!it->is_symlink(ec) && it->is_regular_file(ec))
                total += int64_t(it->file_size(ec));
    return total;
}

int64_t outputsSize(const std::vector<fs::path>& outputs) {
    int64_t total = 0;
    for (const fs::path& output : outputs)
        total += outputSize(output);
    return total;
}

bool copyToFolder(const std::vector<fs::path>& outputs, const std::string& folder,
                  TKExportProgress& progress) {
    progress.addTask(outputs.size() == 1 ? "copy file" : "copy files");
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        progress.addError("Location does not exist");
        return false;
    }
    Copier copier(progress);
    for (const fs::path& output : outputs) {
        const fs::path target = fs::path(folder) / output.filename();
        const bool ok = fs::is_directory(output, ec)
                            ? copier.copyFolder(output, target)
                            : copier.copyFile(output, target, output.filename().string());
        if (!ok)
            return false;
    }
    progress.endTask();
    return true;
}

} // namespace sc
