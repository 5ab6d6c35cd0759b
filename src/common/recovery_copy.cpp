// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/recovery_copy.h"

#include "common/compressed_bitmap.h"
#include "common/pack_files.h"
#include "platform/atomic_file.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace fs = std::filesystem;

namespace {

// The list of a persisted copy's files, written last: a folder without it
// holds no complete copy.
constexpr char kListFile[] = "copy.list";
constexpr char kNoteFile[] = "copy.note";
constexpr char kThumbnailFile[] = "copy.thumbnail";

// Guards names both when persist() lists them and when fromFolder() reads them back, because each
// is joined to the copy's folder. A slash or ".." would lead out of that folder, and the three
// reserved names would collide with the copy's own files: "a/b" fails, "a b" passes.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name != kListFile && name != kNoteFile && name != kThumbnailFile;
}

} // namespace

TRecoveryCopy::TRecoveryCopy(fs::path frozenFolder) : m_frozenFolder(std::move(frozenFolder)) {}

TRecoveryCopy::~TRecoveryCopy() {
    release();
}

TRecoveryCopy::TRecoveryCopy(TRecoveryCopy&& other) noexcept
    : m_frozenFolder(std::move(other.m_frozenFolder)), m_movieLength(other.m_movieLength),
      m_thumbnail(std::move(other.m_thumbnail)), m_items(std::move(other.m_items)) {
    // Emptied by hand: a moved-from path may keep its value, and then the destructors of both
    // objects would remove the same folder.
    other.m_frozenFolder.clear();
}

TRecoveryCopy& TRecoveryCopy::operator=(TRecoveryCopy&& other) noexcept {
    if (this != &other) {
        // This object's own folder has to go before its path is overwritten, as nothing would know
        // of it afterwards. The self check above keeps an assignment to itself from deleting the
        // folder.
        release();
        m_frozenFolder = std::move(other.m_frozenFolder);
        other.m_frozenFolder.clear();
        m_movieLength = other.m_movieLength;
        m_thumbnail = std::move(other.m_thumbnail);
        m_items = std::move(other.m_items);
    }
    return *this;
}

void TRecoveryCopy::release() {
    // Only second names of working files: the files themselves stay.
    if (!m_frozenFolder.empty()) {
        std::error_code ec;
        // The error code overload reports file errors without throwing, which matters in the
        // destructor and in the noexcept assignment.
        fs::remove_all(m_frozenFolder, ec);
        m_frozenFolder.clear();
    }
}

void TRecoveryCopy::addBytes(const std::string& name, std::vector<uint8_t> bytes) {
    Item item;
    item.kind = Kind::Bytes;
    item.name = name;
    item.bytes = std::move(bytes);
    m_items.push_back(std::move(item));
}

void TRecoveryCopy::addPicture(const std::string& name, const QImage& picture) {
    Item item;
    item.kind = Kind::Picture;
    item.name = name;
    item.picture = picture;
    m_items.push_back(std::move(item));
}

bool TRecoveryCopy::addFile(const fs::path& file) {
    Item item;
    item.kind = Kind::File;
    item.name = file.filename().string();
    item.file = file;
    if (!m_frozenFolder.empty()) {
        // When the link fails, for instance because a file of the same name was frozen before,
        // item.file stays the working file. write() can read that, while persist() refuses it.
        const fs::path frozen = m_frozenFolder / item.name;
        if (::link(file.c_str(), frozen.c_str()) == 0)
            item.file = frozen;
    }
    struct stat st {};
    if (::stat(item.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Fixes how much is packed: if the file grows from 4096 to 5000 bytes before write() runs,
    // 4096 is still the length handed to the pack.
    item.length = st.st_size;
    m_items.push_back(std::move(item));
    return true;
}

Status TRecoveryCopy::write(const fs::path& target, const std::function<bool()>& cancelled) const {
    TPackFiles pack;
    pack.setMovieLength(m_movieLength);
    if (!m_thumbnail.isNull())
        pack.setThumbnail(m_thumbnail);
    for (const Item& item : m_items) {
        switch (item.kind) {
        case Kind::Bytes:
            pack.addData(item.name, item.bytes);
            break;
        case Kind::Picture:
            pack.addData(item.name, encodeCompressedBitmap(item.picture));
            break;
        case Kind::File:
            pack.addFile(item.file, item.length);
            break;
        }
    }
    return pack.pack(target, cancelled);
}

// Leaves the items in memory as they are, so write() can still be called on this object
// afterwards.
Status TRecoveryCopy::persist(const std::string& note) {
    if (m_frozenFolder.empty())
        return {ErrorKind::Missing, "the copy has no folder"};
    std::ostringstream list;
    list << "length " << m_movieLength << '\n';
    for (Item& item : m_items) {
        if (!plainName(item.name))
            return {ErrorKind::Failed, "the file name \"" + item.name + "\" cannot be kept"};
        const fs::path file = m_frozenFolder / item.name;
        switch (item.kind) {
        case Kind::Bytes:
            if (Status written = writeFileAtomically(file, item.bytes); !written)
                return written;
            break;
        case Kind::Picture:
            if (Status written = writeFileAtomically(file, encodeCompressedBitmap(item.picture));
                !written)
                return written;
            break;
        case Kind::File:
            // A frozen file is already in place, so comparing its path is enough and nothing is
            // copied.
            if (item.file != file)
                return {ErrorKind::Failed, "\"" + item.file.string() + "\" could not be frozen"};
            break;
        }
        // The name comes last because it may hold blanks. A length of -1 stands for the whole
        // file: "item 4096 a b" takes 4096 bytes of "a b", "item -1 c" takes all of "c".
        list << "item " << (item.kind == Kind::File ? item.length : -1) << ' ' << item.name << '\n';
    }
    if (Status written = writeFileAtomically(m_frozenFolder / kThumbnailFile,
                                             encodeCompressedBitmap(m_thumbnail));
        !written)
        return written;
    if (Status written = writeFileAtomically(m_frozenFolder / kNoteFile, note.data(), note.size());
        !written)
        return written;
    const std::string text = list.str();
    return writeFileAtomically(m_frozenFolder / kListFile, text.data(), text.size());
}

void TRecoveryCopy::markWritten() {
    if (m_frozenFolder.empty())
        return;
    std::error_code ec;
    // Without the list fromFolder() finds no copy here, even if the folder itself is left behind.
    // The other files are not touched.
    fs::remove(m_frozenFolder / kListFile, ec);
}

// Rebuilds every item as a file, whatever its kind was when persisted, so write() packs bytes and
// pictures from their files too.
std::optional<TRecoveryCopy> TRecoveryCopy::fromFolder(const fs::path& folder, std::string* note) {
    std::ifstream in(folder / kListFile);
    if (!in)
        return std::nullopt;
    TRecoveryCopy copy;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "length") {
            fields >> copy.m_movieLength;
            continue;
        }
        int64_t length = -1;
        std::string name;
        if (word != "item" || !(fields >> length))
            return std::nullopt;
        fields.ignore(1); // the space before the name, which may hold spaces
        if (!std::getline(fields, name) || !plainName(name))
            return std::nullopt;
        struct stat st {};
        const fs::path file = folder / name;
        // lstat does not follow a symbolic link, so one is refused here. A file longer than listed
        // passes, since a frozen file shares its content with a working file that may have grown:
        // for a listed 4096, 5000 bytes pass and 3000 fail.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (length >= 0 && st.st_size < length))
            return std::nullopt;
        Item item;
        item.kind = Kind::File;
        item.name = name;
        item.file = file;
        item.length = length >= 0 ? length : st.st_size;
        copy.m_items.push_back(std::move(item));
    }
    QImage thumbnail;
    // A thumbnail that cannot be loaded does not spoil the copy: it stays null, and write() then
    // sets none.
    if (loadCompressedBitmap(thumbnail, folder / kThumbnailFile))
        copy.m_thumbnail = thumbnail;
    if (note) {
        std::ifstream noteIn(folder / kNoteFile);
        *note = std::string(std::istreambuf_iterator<char>(noteIn), {});
    }
    // Set only after all checks, because the destructor removes the folder: with the path set
    // earlier, each early return above would delete what it had just rejected.
    copy.m_frozenFolder = folder;
    return copy;
}

} // namespace sc
