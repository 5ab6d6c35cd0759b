// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/recovery_copy.h"

#include "common/compressed_bitmap.h"
#include "common/pack_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sc {

namespace fs = std::filesystem;

TRecoveryCopy::TRecoveryCopy(fs::path frozenFolder) : m_frozenFolder(std::move(frozenFolder)) {}

TRecoveryCopy::~TRecoveryCopy() {
    release();
}

TRecoveryCopy::TRecoveryCopy(TRecoveryCopy&& other) noexcept
    : m_frozenFolder(std::move(other.m_frozenFolder)), m_movieLength(other.m_movieLength),
      m_thumbnail(std::move(other.m_thumbnail)), m_items(std::move(other.m_items)) {
    other.m_frozenFolder.clear();
}

TRecoveryCopy& TRecoveryCopy::operator=(TRecoveryCopy&& other) noexcept {
    if (this != &other) {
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
        const fs::path frozen = m_frozenFolder / item.name;
        if (::link(file.c_str(), frozen.c_str()) == 0)
            item.file = frozen;
    }
    struct stat st {};
    if (::stat(item.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    item.length = st.st_size;
    m_items.push_back(std::move(item));
    return true;
}

bool TRecoveryCopy::write(const fs::path& target, const std::function<bool()>& cancelled,
                          std::string* error) const {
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
    if (pack.pack(target, cancelled))
        return true;
    if (error)
        *error = pack.errorText();
    return false;
}

} // namespace sc
