// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recording_journal.h"

#include "common/byte_order.h"
#include "common/typed_stream.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sc {

namespace {

// Writes and reads a log file made of a four-byte mark followed by framed entries.
// RecordingJournal::append builds a whole frame in a reused buffer and hands it to writeAll;
// readJournal walks the same frames from the start and stops at the first one that does not check
// out. Both sides must agree on the frame layout and on what entryCrc covers. Nothing after a
// damaged frame can be reached, which is why a failed write closes the journal.
constexpr char kMagic[4] = {'S', 'C', 'J', '1'};
// Entry: 32-bit payload length, type byte, payload, CRC-32 of type and payload.
constexpr size_t kEntryOverhead = 4 + 1 + 4;
// No entry of a take comes near this; a larger length is damage.
constexpr uint32_t kMaxPayload = 64u << 20;

// Lowest byte first, as getLE reads it back: 0x01020304 is stored as 04 03 02 01.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A write may take only part of the data, so the loop goes on with the rest and retries after a
// signal. On failure errno is left for the caller's message.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

uint32_t entryCrc(uint8_t type, const uint8_t* data, size_t size) {
    // The type goes in first and the payload continues the same sum, so a changed type byte is
    // noticed as well. The data pointer must not be null even for size 0, because zlib then
    // answers its start value and drops the type.
    uLong crc = crc32(0, &type, 1);
    // zlib takes lengths as uInt; payloads stay far below its limit.
    return uint32_t(crc32(crc, data, uInt(size)));
}

} // namespace

RecordingJournal::~RecordingJournal() {
    close();
}

Status RecordingJournal::open(const std::filesystem::path& file) {
    close();
    m_status = {};
    m_path = file;
    m_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return m_status = Status(ErrorKind::Io, "Cannot create \"" + file.string() +
                                                    "\": " + std::strerror(errno));
    if (!writeAll(m_fd, reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic)) {
        // The message is built before close, which could change errno.
        m_status = Status(ErrorKind::Io,
                          "Cannot write \"" + file.string() + "\": " + std::strerror(errno));
        close();
        return m_status;
    }
    return {};
}

bool RecordingJournal::append(uint8_t type, const void* data, size_t size) {
    if (m_fd < 0)
        return false;
    // Refused before a byte is written, so the journal stays open and intact for further entries.
    if (size > kMaxPayload) {
        m_status = Status(ErrorKind::TooLarge, "Journal entry too large");
        return false;
    }
    m_buffer.resize(kEntryOverhead + size);
    uint8_t* p = m_buffer.data();
    // A 3-byte payload makes a 12-byte frame: length in bytes 0 to 3, type in 4, payload in 5 to
    // 7, CRC in 8 to 11.
    putU32(p, uint32_t(size));
    p[4] = type;
    if (size > 0)
        std::memcpy(p + 5, data, size);
    putU32(p + 5 + size, entryCrc(type, p + 5, size));
    if (!writeAll(m_fd, m_buffer.data(), m_buffer.size())) {
        m_status = Status(ErrorKind::Io,
                          "Cannot write \"" + m_path.string() + "\": " + std::strerror(errno));
        // Part of the frame may be in the file already, and readers would never get past it to
        // later entries.
        close();
        return false;
    }
    return true;
}

bool RecordingJournal::append(uint8_t type, const TKStream& payload) {
    return append(type, payload.data(), size_t(payload.size()));
}

void RecordingJournal::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void RecordingJournal::remove() {
    close();
    // The path outlives close, so a journal that is already closed can still be deleted.
    if (!m_path.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
}

Status readJournal(const std::filesystem::path& file, std::vector<JournalEntry>& entries) {
    entries.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? ErrorKind::Missing : ErrorKind::Io,
                "Cannot open \"" + file.string() + "\": " + std::strerror(errno)};
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const Status failed(ErrorKind::Io,
                                "Cannot read \"" + file.string() + "\": " + std::strerror(errno));
            ::close(fd);
            return failed;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return {ErrorKind::Malformed, "\"" + file.string() + "\" is not a recording journal"};
    size_t pos = sizeof kMagic;
    // pos never passes the end, so the unsigned subtraction cannot wrap. With 6 bytes left, fewer
    // than the 9 of an empty frame, the loop ends and the entries found so far are still a
    // success.
    while (bytes.size() - pos >= kEntryOverhead) {
        const uint32_t size = getLE<uint32_t>(bytes.data() + pos);
        // The length is checked against what is left before the payload or its CRC is touched.
        if (size > kMaxPayload || bytes.size() - pos - kEntryOverhead < size)
            break;
        const uint8_t type = bytes[pos + 4];
        const uint8_t* payload = bytes.data() + pos + 5;
        if (getLE<uint32_t>(payload + size) != entryCrc(type, payload, size))
            break;
        entries.push_back({type, std::vector<uint8_t>(payload, payload + size)});
        pos += kEntryOverhead + size;
    }
    return {};
}

} // namespace sc
