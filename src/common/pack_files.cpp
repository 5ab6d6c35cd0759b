// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/pack_files.h"

#include "common/bitmap.h"
#include "common/byte_order.h"
#include "common/code_page.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

// Joins files and in-memory byte blocks into one container and splits such a container back into
// files. Adding an entry only queues it; pack() writes magic, movie length and thumbnail, then has
// packEntry() append one record per entry to an AtomicFile that is committed last. unpack() and
// readHeader() both enter through openPack(), which tells the two magics apart and leaves the
// descriptor just behind the magic. packEntry() and unpack() clear errno before reading data, so 0
// after a failed read means that the file ended early.
const char TPackFiles::kMagic[] = "MORVEKSHOWCRAFTER01";
const char TPackFiles::kOldMagic[] = "MORVEK SHOW CRAFTER";

namespace {

// The "Cannot pack" and "Cannot extract" texts are prefixes that get a colon and a reason; the
// other two are used as complete messages.
const char kCannotPack[] = "Cannot pack files";
const char kCannotCreateDirectory[] = "Cannot create directory";
const char kCannotExtract[] = "Cannot extract files";
const char kNotPsc[] = "Not a PSC file";

// Files shorter than this are refused, even an empty older pack of 19 bytes.
constexpr int64_t kMinPackSize = 20;
// Data is copied through a buffer of this size, never whole files at once.
constexpr size_t kCopyChunk = 64 * 1024;

std::string doesNotExist(const std::filesystem::path& file) {
    return "File \"" + file.string() + "\" does not exist";
}

// An open file descriptor, closed on destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    // Two owners would close the same number twice, and the second close could hit a descriptor
    // opened in between.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // The caller takes over closing the descriptor; the destructor then finds -1 and does nothing.
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO from blocking the
// open; anything but a regular file is refused (errno 0). *size gets the
// file's size.
int openRegularForRead(const std::filesystem::path& file, int64_t* size) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is saved before close(), which may change it, and put back afterwards. The value 0
        // is what callers turn into "not a regular file".
        const int error = S_ISREG(st.st_mode) ? errno : 0;
        ::close(fd);
        errno = error;
        return -1;
    }
    *size = st.st_size;
    return fd;
}

// read() may deliver fewer bytes than asked for, so this loops until size is used up. End of file
// counts as failure but leaves errno untouched, which lets a caller that cleared it tell a short
// file from a read error. On failure the bytes read so far stay in out and the file position has
// moved.
bool readExact(int fd, void* out, size_t size) {
    auto p = static_cast<uint8_t*>(out);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        // A signal that arrives before any byte was read is no error; the same read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// A partial write advances p and the remainder is tried again. Size 0 succeeds without a system
// call.
bool writeAll(int fd, const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Advances the file position by 8 bytes; value is left alone when they cannot all be read.
bool readInt64(int fd, int64_t& value) {
    uint8_t b[8];
    if (!readExact(fd, b, sizeof b))
        return false;
    value = getLE<int64_t>(b);
    return true;
}

// The thumbnail's pixel bytes, always 138 x 104 x 4 so the records after it
// keep their offsets: a picture of another size is scaled, a missing one is
// transparent black.
std::vector<uint8_t> thumbnailBytes(const QImage& thumbnail) {
    std::vector<uint8_t> out(size_t(TPackFiles::kThumbnailBytes), 0);
    if (isEmptyBitmap(thumbnail))
        return out;
    // Converting first gives the size check and the row copy one known pixel layout. A scaled
    // picture is converted again, because smooth scaling may return another format.
    QImage img = toBitmapFormat(thumbnail);
    if (img.width() != TPackFiles::kThumbnailWidth || img.height() != TPackFiles::kThumbnailHeight)
        img = toBitmapFormat(img.scaled(TPackFiles::kThumbnailWidth, TPackFiles::kThumbnailHeight,
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // A stored row is 138 x 4 = 552 bytes without padding. Copying row by row keeps that true
    // whatever line stride the image uses.
    const size_t rowBytes = size_t(TPackFiles::kThumbnailWidth) * 4;
    for (int y = 0; y < TPackFiles::kThumbnailHeight; ++y)
        std::memcpy(out.data() + size_t(y) * rowBytes, img.constScanLine(y), rowBytes);
    return out;
}

// A record name may only name a plain file inside the target folder.
bool recordNameAllowed(const std::string& name) {
    // These three name no file of their own: the dots stand for the folder itself and its parent.
    if (name.empty() || name == "." || name == "..")
        return false;
    // The unsigned type matters: as negative signed chars, bytes from 0x80 up would count as below
    // 0x20 and names with such bytes would be refused. Backslash and colon are barred as well
    // because Windows treats them as path syntax.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':')
            return false;
    return true;
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

std::string systemReason(int error) {
    return std::strerror(error);
}

// Opens the source and checks its magic. Returns the open descriptor and sets
// *current (true: current magic, false: older one) and *size; -1 when the
// file cannot be opened (*notPack false) or is no pack (*notPack true).
int openPack(const std::filesystem::path& source, bool* current, int64_t* size, bool* notPack) {
    *notPack = false;
    // Fd closes the file on each early return; only release() at the end lets the descriptor
    // outlive this function.
    Fd fd(openRegularForRead(source, size));
    if (!fd.isOpen())
        return -1;
    *notPack = true;
    if (*size < kMinPackSize)
        return -1;
    char magic[TPackFiles::kMagicSize];
    if (!readExact(fd.get(), magic, sizeof magic))
        return -1;
    // The buffer has no terminating zero, so exactly 19 bytes are compared. The position is then
    // 19: the movie length in a current pack, the first record in an older one.
    if (std::memcmp(magic, TPackFiles::kMagic, sizeof magic) == 0)
        *current = true;
    else if (std::memcmp(magic, TPackFiles::kOldMagic, sizeof magic) == 0)
        *current = false;
    else
        return -1;
    *notPack = false;
    return fd.release();
}

} // namespace

TPackFiles::TPackFiles() : m_thumbnail(newBitmap(kThumbnailWidth, kThumbnailHeight)) {}

Status TPackFiles::fail(ErrorKind kind, const std::string& text) {
    return {kind, text};
}

void TPackFiles::addFile(const std::filesystem::path& path) {
    // Null data marks an entry as a file, and -1 has its size taken when it is packed.
    m_entries.push_back({path, nullptr, {}, -1});
}

// A negative length is raised to 0, since -1 would select the whole file; such an entry is stored
// as a record without data.
void TPackFiles::addFile(const std::filesystem::path& path, int64_t length) {
    m_entries.push_back({path, nullptr, {}, std::max<int64_t>(length, 0)});
}

// The bytes move into a shared constant block, so copies of an Entry share them. The pointer is
// non-null even for an empty vector, and that is what makes packEntry() take the in-memory path.
void TPackFiles::addData(const std::string& name, std::vector<uint8_t> bytes) {
    m_entries.push_back(
        {{}, std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), name, -1});
}

// Appends one entry as a record to `out`, copying a file's data in chunks.
Status TPackFiles::packEntry(AtomicFile& out, const Entry& entry,
                             const std::function<bool()>& cancelled) {
    auto failed = [](ErrorKind kind, const std::string& why) {
        return fail(kind, std::string(kCannotPack) + ": " + why);
    };
    // Only the last path component is stored. /a/x.bmp and /b/x.bmp both become records named
    // x.bmp, and on unpacking the later one overwrites the earlier.
    const std::string bare = entry.data ? entry.name : entry.path.filename().string();
    const std::string shown = entry.data ? bare : entry.path.string();
    // This also catches a path ending in a slash, whose filename() is empty.
    if (!recordNameAllowed(bare))
        return failed(ErrorKind::Malformed,
                      "the file name " + inQuotes(shown) + " cannot be stored");
    bool lossy = false;
    std::string stored = toStoredText(bare, &lossy);
    if (lossy) // the name would come back as another file's name
        return failed(ErrorKind::Malformed, "the file name " + inQuotes(bare) +
                                                " holds characters the project file cannot store");
    int64_t size = 0;
    Fd in;
    if (entry.data) {
        size = int64_t(entry.data->size());
    } else {
        in.reset(openRegularForRead(entry.path, &size));
        if (!in.isOpen())
            return failed(ErrorKind::Io, "cannot read " + inQuotes(shown) + ": " +
                                             (errno == 0 ? std::string("not a regular file")
                                                         : systemReason(errno)));
        // With length 1000 and a file that has grown to 1500 bytes, the record gets size 1000 and
        // the last 500 bytes are not read.
        if (entry.length >= 0) {
            if (size < entry.length)
                return failed(ErrorKind::Io,
                              inQuotes(shown) + " is shorter than when it was listed");
            size = entry.length;
        }
    }
    // The size precedes the data, so it must be final here; the code below then delivers exactly
    // that many bytes or fails. The name "a.bmp" gives a head of 8 + 5 + 8 = 21 bytes.
    std::vector<uint8_t> head;
    putLE<int64_t>(head, int64_t(stored.size()));
    head.insert(head.end(), stored.begin(), stored.end());
    putLE<int64_t>(head, size);
    if (!out.write(head))
        return failed(ErrorKind::Io, out.status().message());
    if (entry.data) {
        // An empty block needs no second write: its head with size 0 is the complete record.
        if (!entry.data->empty() && !out.write(*entry.data))
            return failed(ErrorKind::Io, out.status().message());
        return {};
    }
    std::vector<uint8_t> buf(kCopyChunk);
    // A file of 150,000 bytes goes through in chunks of 65,536, 65,536 and 18,928 bytes; an empty
    // file skips the loop.
    for (int64_t left = size; left > 0;) {
        // Testing the std::function first matters, because calling an empty one throws.
        if (cancelled && cancelled())
            return failed(ErrorKind::Cancelled, "cancelled");
        size_t n = size_t(std::min<int64_t>(left, int64_t(buf.size())));
        errno = 0;
        // A file that shrinks while it is read fails: its record would lie.
        if (!readExact(in.get(), buf.data(), n))
            return failed(ErrorKind::Io,
                          "cannot read " + inQuotes(shown) + ": " +
                              (errno == 0 ? std::string("it became shorter while it was read")
                                          : systemReason(errno)));
        if (!out.write(buf.data(), n))
            return failed(ErrorKind::Io, out.status().message());
        left -= int64_t(n);
    }
    return {};
}

Status TPackFiles::pack(const std::filesystem::path& target,
                        const std::function<bool()>& cancelled) {
    AtomicFile out(target);
    if (!out.isOpen())
        return fail(ErrorKind::Io, std::string(kCannotPack) + ": " + out.status().message());
    // The range ends after 19 characters, which leaves out the terminating zero of the array.
    std::vector<uint8_t> head(kMagic, kMagic + kMagicSize);
    putLE<int64_t>(head, m_movieLength);
    std::vector<uint8_t> thumb = thumbnailBytes(m_thumbnail);
    head.insert(head.end(), thumb.begin(), thumb.end());
    if (!out.write(head))
        return fail(ErrorKind::Io, std::string(kCannotPack) + ": " + out.status().message());
    // Records follow the order in which entries were added. A failed status is passed on unchanged
    // because packEntry() has already put the prefix in front.
    for (const Entry& entry : m_entries)
        if (Status packed = packEntry(out, entry, cancelled); !packed)
            return packed;
    // In-memory entries and empty files never ask in packEntry(), so this catches a cancellation
    // during them, at the last point before the target is replaced.
    if (cancelled && cancelled())
        return fail(ErrorKind::Cancelled, std::string(kCannotPack) + ": cancelled");
    if (!out.commit())
        return fail(ErrorKind::Io, std::string(kCannotPack) + ": " + out.status().message());
    return {};
}

Status TPackFiles::unpack(const std::filesystem::path& source,
                          const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(source, ec))
        return fail(ErrorKind::Missing, doesNotExist(source));

    if (!std::filesystem::is_directory(folder, ec)) {
        // exists() is true here when something other than a folder has that name. mkdir() makes
        // one level only, and the umask narrows its mode.
        if (std::filesystem::exists(folder, ec) || ::mkdir(folder.c_str(), 0777) != 0)
            return fail(ErrorKind::Io, kCannotCreateDirectory);
    }
    auto failed = [](ErrorKind kind, const std::string& why) {
        return fail(kind, std::string(kCannotExtract) + ": " + why);
    };

    bool current = false, notPack = false;
    int64_t size = 0;
    errno = 0;
    Fd in(openPack(source, &current, &size, &notPack));
    if (!in.isOpen()) {
        // notPack tells a file that opened but has the wrong content from one that could not be
        // opened; in the second case errno still holds the reason.
        if (notPack)
            return fail(ErrorKind::Malformed, kNotPsc);
        return failed(ErrorKind::Io,
                      "cannot read " + inQuotes(source.string()) + ": " +
                          (errno == 0 ? std::string("not a regular file") : systemReason(errno)));
    }

    // pos tracks the descriptor's position by hand. Each read below needs an equal step of pos,
    // since the truncation checks rely on size - pos.
    int64_t pos = kMagicSize;
    if (current) {
        // A current pack of exactly 57,435 bytes passes: it has no records and extracts nothing.
        if (size < kRecordsOffset)
            return failed(ErrorKind::Truncated, "the file is truncated: its header is incomplete");
        if (::lseek(in.get(), kRecordsOffset, SEEK_SET) != kRecordsOffset)
            return failed(ErrorKind::Io,
                          "cannot read " + inQuotes(source.string()) + ": " + systemReason(errno));
        pos = kRecordsOffset;
    }

    // The open descriptor pins the folder: openat() and unlinkat() keep working on this one even
    // if its path is renamed or replaced meanwhile.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen())
        return failed(ErrorKind::Io, "cannot open the folder " + inQuotes(folder.string()) + ": " +
                                         systemReason(errno));

    auto truncated = [&](int record) {
        return failed(ErrorKind::Truncated, "the file is truncated: record " +
                                                std::to_string(record) +
                                                " ends after the end of the file");
    };
    // Reads errno, so it must be called before anything else can change the value the failed read
    // left.
    auto readError = [&]() {
        return failed(ErrorKind::Io, "cannot read " + inQuotes(source.string()) + ": " +
                                         (errno == 0 ? std::string("the file became shorter")
                                                     : systemReason(errno)));
    };

    std::vector<uint8_t> buf(kCopyChunk);
    for (int record = 1; pos < size; ++record) {
        // Every size is checked against the bytes left before anything is
        // created or allocated.
        int64_t nameLength = 0;
        // Comparing with size - pos avoids a sum that could overflow; the checks keep pos from
        // passing size. One to seven stray bytes at the end count as a truncated record.
        if (size - pos < 8)
            return truncated(record);
        errno = 0;
        if (!readInt64(in.get(), nameLength))
            return readError();
        pos += 8;
        // Checked before the string is allocated, so a damaged length can ask for no more than 255
        // bytes.
        if (nameLength <= 0 || nameLength > kMaxNameLength)
            return failed(ErrorKind::Malformed, "record " + std::to_string(record) +
                                                    " has an impossible name length (" +
                                                    std::to_string(nameLength) + ")");
        if (nameLength > size - pos)
            return truncated(record);
        std::string stored(size_t(nameLength), '\0');
        errno = 0;
        if (!readExact(in.get(), stored.data(), stored.size()))
            return readError();
        pos += nameLength;
        int64_t dataSize = 0;
        if (size - pos < 8)
            return truncated(record);
        errno = 0;
        if (!readInt64(in.get(), dataSize))
            return readError();
        pos += 8;
        std::string name = fromStoredText(stored);
        // Both forms are tested because the rule must hold for the converted name, which reaches
        // openat(), and not only for the raw bytes.
        if (!recordNameAllowed(stored) || !recordNameAllowed(name)) {
            std::string shown;
            // Control characters become question marks so the message stays printable on one line.
            for (unsigned char c : name)
                shown += c < 0x20 || c == 0x7F ? '?' : char(c);
            return failed(ErrorKind::Malformed, "the file name " + inQuotes(shown) + " of record " +
                                                    std::to_string(record) +
                                                    " is not a plain name inside the folder");
        }
        // A size beyond the whole file is malformed, one beyond the remaining bytes is truncated.
        // In a file of 60,000 bytes with pos at 58,000, a size of 70,000 gives the first error and
        // 3,000 the second.
        if (dataSize < 0 || dataSize > size)
            return failed(ErrorKind::Malformed, "record " + std::to_string(record) + " (" +
                                                    inQuotes(name) + ") has an impossible size (" +
                                                    std::to_string(dataSize) + " bytes)");
        if (dataSize > size - pos)
            return truncated(record);

        // O_NOFOLLOW: a symlink of that name in the folder is not followed
        // out of it. O_NONBLOCK keeps a FIFO from blocking the open.
        Fd out(::openat(dir.get(), name.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
        if (!out.isOpen())
            return failed(ErrorKind::Io,
                          "cannot create " + inQuotes(name) + ": " + systemReason(errno));
        struct stat st {};
        // Asking the open descriptor instead of the name makes sure the answer is about the very
        // file being written.
        if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return failed(ErrorKind::Io,
                          "cannot create " + inQuotes(name) + ": not a regular file");
        for (int64_t left = dataSize; left > 0;) {
            size_t n = size_t(std::min<int64_t>(left, int64_t(buf.size())));
            errno = 0;
            const bool read = readExact(in.get(), buf.data(), n);
            // Kept aside because errno is cleared for the write and the cleanup may change it
            // again.
            const int readErrno = errno;
            errno = 0;
            if (!read || !writeAll(out.get(), buf.data(), n)) {
                // A write() that returns 0 sets no errno; it is reported as a full disk.
                const int writeErrno = errno == 0 ? ENOSPC : errno;
                out.reset();
                ::unlinkat(dir.get(), name.c_str(), 0); // no half-written file stays
                if (!read) {
                    // readError() takes its reason from errno, so the value of the failed read is
                    // put back first.
                    errno = readErrno;
                    return readError();
                }
                return failed(ErrorKind::Io,
                              "cannot write " + inQuotes(name) + ": " + systemReason(writeErrno));
            }
            left -= int64_t(n);
        }
        // Closed by hand because the destructor ignores the result, and some file systems report a
        // failed write only on close.
        if (::close(out.release()) != 0)
            return failed(ErrorKind::Io,
                          "cannot write " + inQuotes(name) + ": " + systemReason(errno));
        pos += dataSize;
    }
    return {};
}

// Once the source is known to exist, both members are reset, so a later failure leaves defaults
// and not the values of an earlier file. `what` is compared for equality, not as a bit mask: 3
// reads neither part and only checks the magic.
Status TPackFiles::readHeader(const std::filesystem::path& source, int what) {
    std::error_code ec;
    if (!std::filesystem::exists(source, ec))
        return fail(ErrorKind::Missing, doesNotExist(source));
    m_movieLength = 0;
    m_thumbnail = newBitmap(kThumbnailWidth, kThumbnailHeight);

    bool current = false, notPack = false;
    int64_t size = 0;
    Fd in(openPack(source, &current, &size, &notPack));
    if (!in.isOpen())
        return fail(ErrorKind::Malformed, kNotPsc);
    if (!current)
        return {ErrorKind::Unsupported, "the file is an older pack, which carries no header"};

    int64_t length = 0;
    if (what == kReadMovieLength) {
        if (!readInt64(in.get(), length))
            return fail(ErrorKind::Malformed, kNotPsc);
        m_movieLength = length;
    } else if (what == kReadThumbnail) {
        // The movie length is read here only to move from byte 19 to 27, where the thumbnail
        // begins. One read fills all rows, which relies on rows of 552 bytes following each other
        // without gaps. The member changes only after the read succeeded.
        QImage thumb = newBitmap(kThumbnailWidth, kThumbnailHeight);
        if (size < kRecordsOffset || !readInt64(in.get(), length) ||
            !readExact(in.get(), thumb.bits(), size_t(kThumbnailBytes)))
            return fail(ErrorKind::Malformed, kNotPsc);
        m_thumbnail = std::move(thumb);
    }
    return {};
}

} // namespace sc
