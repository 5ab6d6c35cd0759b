// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_files.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sc {

// Names the files of take-shots, holds the shot list that threads share, and writes and repairs
// the headers of recorded WAV files. Each list method takes the mutex, and the place that add
// returns is the one update expects until take empties the list. recordingWaveHeader and
// repairRecordingWave follow the same size rules, so a repaired file with the 46-byte header
// carries the sizes a finished one would have.
std::string shotSceneFileName(int n) {
    return std::to_string(n) + " scene.cap";
}

std::string shotPieceFileName(int n, int k, int j) {
    return std::to_string(n) + " scene " + std::to_string(k) + "-" + std::to_string(j) + ".cap";
}

std::string shotCursorFileName(int n) {
    return std::to_string(n) + " cursor.cap";
}

int TShotList::add(std::unique_ptr<TShotRecord> record) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
    return int(m_records.size());
}

int TShotList::count() const {
    std::lock_guard lock(m_mutex);
    return int(m_records.size());
}

std::vector<std::unique_ptr<TShotRecord>> TShotList::take() {
    std::lock_guard lock(m_mutex);
    // Leaves an empty list behind, so places handed out earlier are void and the next add answers
    // 1 again.
    return std::exchange(m_records, {});
}

namespace {

Status fail(ErrorKind kind, const std::string& text) {
    return {kind, text};
}

} // namespace

std::array<uint8_t, kRecWaveHeaderBytes> recordingWaveHeader(uint32_t sampleRate,
                                                             uint32_t dataBytes) {
    std::array<uint8_t, kRecWaveHeaderBytes> h{};
    uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 sample bytes give 100 + 38 = 138.
    putLEAt<uint32_t>(p + 4, dataBytes == 0 ? 0 : dataBytes + uint32_t(kRecWaveHeaderBytes - 8));
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    putLEAt<uint32_t>(p + 16, 18);
    putLEAt<uint16_t>(p + 20, 1); // PCM
    putLEAt<uint16_t>(p + 22, 1); // mono
    putLEAt<uint32_t>(p + 24, sampleRate);
    // Two bytes per mono sample: 44100 samples a second make 88200 bytes.
    putLEAt<uint32_t>(p + 28, sampleRate * 2);
    putLEAt<uint16_t>(p + 32, 2);
    putLEAt<uint16_t>(p + 34, 16);
    // No extra format bytes follow, so the extra-size word is 0.
    putLEAt<uint16_t>(p + 36, 0);
    std::memcpy(p + 38, "data", 4);
    putLEAt<uint32_t>(p + 42, dataBytes);
    return h;
}

Status repairRecordingWave(const std::filesystem::path& file, uint64_t* dataBytes,
                           uint32_t* bytesPerSecond) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOENT ? ErrorKind::Missing : ErrorKind::Io,
                    "Cannot open \"" + file.string() + "\": " + std::strerror(errno));
    uint8_t h[kRecWaveHeaderBytes];
    const ssize_t got = ::pread(fd, h, sizeof h, 0);
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // Closes the file on every way out. An empty reason means success, whatever the kind; callers
    // build the reason first, so errno is read before close can change it.
    auto done = [&](ErrorKind kind, const std::string& why) {
        ::close(fd);
        return why.empty() ? Status() : fail(kind, "\"" + file.string() + "\" " + why);
    };
    // 44 bytes is the smaller of the two accepted headers; a failed read (-1) ends here too.
    if (!statted || got < 44)
        return done(ErrorKind::Truncated, "is too short for a sound file");
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
        std::memcmp(h + 12, "fmt ", 4) != 0)
        return done(ErrorKind::Malformed, "is not a WAV file");
    const uint32_t fmtSize = getLE<uint32_t>(h + 16);
    const size_t dataAt = 20 + fmtSize;
    // The format size is tested first, which keeps the reads at dataAt inside h. Size 16 puts
    // "data" at 36 and needs 44 bytes, size 18 puts it at 38 and needs 46.
    if ((fmtSize != 16 && fmtSize != 18) || size_t(got) < dataAt + 8 ||
        std::memcmp(h + dataAt, "data", 4) != 0 || getLE<uint16_t>(h + 20) != 1)
        return done(ErrorKind::Unsupported, "is not a recording of this program");
    const uint64_t headerBytes = dataAt + 8;
    uint64_t data = uint64_t(st.st_size) > headerBytes ? uint64_t(st.st_size) - headerBytes : 0;
    // At least 1, so that a zero in the header cannot cause a division by zero.
    const uint16_t blockAlign = std::max<uint16_t>(1, getLE<uint16_t>(h + 32));
    // Keeps whole samples only: a 1047-byte file with a 46-byte header and block size 2 has 1001
    // data bytes, of which 1000 stay. The file is cut to 1046 bytes and the RIFF size becomes
    // 1038.
    data -= data % blockAlign;
    // RIFF sizes are 32-bit.
    const uint64_t limit = 0xFFFFFFFFull - headerBytes;
    if (data > limit)
        data = limit - limit % blockAlign;
    if (uint64_t(st.st_size) != headerBytes + data &&
        ::ftruncate(fd, off_t(headerBytes + data)) != 0)
        return done(ErrorKind::Io, "cannot be shortened: " + std::string(std::strerror(errno)));
    uint8_t sizes[4];
    // As the recorders write it: both sizes 0 while there are no samples.
    putLEAt<uint32_t>(sizes, data == 0 ? 0 : uint32_t(data + headerBytes - 8));
    bool ok = ::pwrite(fd, sizes, 4, 4) == 4;
    putLEAt<uint32_t>(sizes, uint32_t(data));
    ok = ok && ::pwrite(fd, sizes, 4, off_t(dataAt + 4)) == 4;
    if (!ok)
        return done(ErrorKind::Io, "cannot be written: " + std::string(std::strerror(errno)));
    if (dataBytes)
        *dataBytes = data;
    if (bytesPerSecond)
        *bytesPerSecond = getLE<uint32_t>(h + 28);
    return done(ErrorKind::Failed, "");
}

} // namespace sc
