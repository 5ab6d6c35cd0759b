// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/zip_archive.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>
#include <zip.h>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Writes and reads ZIP archives through libzip. The writer's add methods just queue members, and
// commit() turns the queue into a file beside the target and renames it into place; zipFiles
// drives that sequence for a list of paths. The reader works the other way round: open() must
// succeed before has() or read() can find anything, and read() adds up the sizes it has handed out
// to enforce the total cap. Failures come back as Status or Result values with a text, which is
// copied before the libzip handle it may point into is discarded.
std::string zipErrorText(zip_t* archive) {
    return archive ? zip_strerror(archive) : "unknown error";
}

} // namespace

TKZipWriter::TKZipWriter(fs::path target) : m_target(std::move(target)) {}

// Queued members are dropped here without being written; an archive comes into being through
// commit() alone.
TKZipWriter::~TKZipWriter() = default;

void TKZipWriter::addBytes(const std::string& name, std::string bytes, bool compress) {
    m_members.push_back({name, std::move(bytes), {}, compress});
}

void TKZipWriter::addFile(const std::string& name, const fs::path& file) {
    m_members.push_back({name, {}, file, true});
}

// Lists the whole folder before queueing anything, so a false result adds no members. Folders
// themselves get no entry, so an empty one leaves no trace.
bool TKZipWriter::addFolder(const std::string& prefix, const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    if (ec)
        return false;
    // Directory iteration has no fixed order; sorting makes the member order repeatable.
    std::sort(files.begin(), files.end());
    // With prefix "doc" and folder /a/doc, the file /a/doc/img/x.png becomes "doc/img/x.png".
    for (const fs::path& file : files)
        addFile(prefix + "/" + file.lexically_relative(folder).generic_string(), file);
    return true;
}

Status TKZipWriter::commit() {
    auto failWith = [&](const std::string& text) { return Status(ErrorKind::Io, text); };
    const fs::path part = m_target.string() + ".part";
    std::error_code ec;
    // Clears a partial file left by an earlier run; having none is no error.
    fs::remove(part, ec);
    int code = 0;
    zip_t* archive = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        return failWith(part.string() + ": " + text);
    }
    for (const Member& m : m_members) {
        // An empty file path marks a member from memory. The final 0 tells libzip not to free the
        // buffer, which it reads as late as zip_close, so m_members must stay unchanged until
        // then.
        zip_source_t* source = m.file.empty()
                                   ? zip_source_buffer(archive, m.bytes.data(), m.bytes.size(), 0)
                                   : zip_source_file(archive, m.file.c_str(), 0, -1);
        if (!source) {
            const std::string text = m.file.string() + ": " + zipErrorText(archive);
            zip_discard(archive);
            return failWith(text);
        }
        // The overwrite flag lets a later member replace an earlier one of the same name instead
        // of failing.
        const zip_int64_t index =
            zip_file_add(archive, m.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns the source only after a successful add; on failure it must be freed
            // here.
            zip_source_free(source);
            const std::string text = m.name + ": " + zipErrorText(archive);
            zip_discard(archive);
            return failWith(text);
        }
        zip_set_file_compression(archive, zip_uint64_t(index),
                                 m.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        const std::string text = m_target.string() + ": " + zipErrorText(archive);
        // A failed zip_close leaves the handle open, so it still has to be discarded.
        zip_discard(archive);
        fs::remove(part, ec);
        return failWith(text);
    }
    // The partial file lies in the target's folder, so the rename stays within one file system.
    fs::rename(part, m_target, ec);
    if (ec) {
        fs::remove(part, ec);
        return failWith(m_target.string() + ": " + ec.message());
    }
    return {};
}

// Stops at the first path that is missing or unreadable; since commit() comes last, an existing
// archive is then untouched.
Status zipFiles(const std::vector<fs::path>& files, const fs::path& zip) {
    TKZipWriter writer(zip);
    std::error_code ec;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        if (fs::is_directory(file, ec)) {
            if (!writer.addFolder(name, file))
                return {ErrorKind::Io, file.string() + " cannot be read."};
        } else if (!fs::is_regular_file(file, ec)) {
            return {ErrorKind::Missing, file.string() + " does not exist."};
        } else {
            writer.addFile(name, file);
        }
    }
    return writer.commit();
}

// ---- reading ----------------------------------------------------------------

struct TKZipReader::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip)
            zip_discard(zip);
    }
};

// Constructor and destructor are defined here because unique_ptr needs the complete Archive type
// to delete it.
TKZipReader::TKZipReader() = default;
TKZipReader::~TKZipReader() = default;

Status TKZipReader::open(const fs::path& file) {
    // Drops the previous archive first, so after a failed open has() is false and read() reports a
    // missing part.
    m_archive.reset();
    m_readTotal = 0;
    int code = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        return {ErrorKind::Malformed, file.string() + " is not a readable document."};
    }
    m_archive = std::make_unique<Archive>();
    m_archive->zip = zip;
    if (zip_get_num_entries(zip, 0) > zip_int64_t(kEntryCap)) {
        m_archive.reset();
        return {ErrorKind::TooLarge, file.string() + " holds too many parts."};
    }
    return {};
}

bool TKZipReader::has(std::string_view name) const {
    return m_archive && zip_name_locate(m_archive->zip, std::string(name).c_str(), 0) >= 0;
}

Result<std::string> TKZipReader::read(std::string_view name) {
    // The error kind is derived from the message text, so "no part" and "too large" must stay in
    // the messages below.
    auto failWith = [&](const std::string& text) -> Result<std::string> {
        return Error{text.find("no part") != std::string::npos     ? ErrorKind::Missing
                     : text.find("too large") != std::string::npos ? ErrorKind::TooLarge
                                                                   : ErrorKind::Malformed,
                     text};
    };
    const std::string member(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (!m_archive || zip_stat(m_archive->zip, member.c_str(), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return failWith("The document has no part " + member + ".");
    // The member cap is tested first, which keeps the sum from overflowing. Four members of 64 MiB
    // just reach the total cap; one more byte is refused. Reading the same member twice counts
    // twice.
    if (st.size > kMemberCap || m_readTotal + st.size > kTotalCap)
        return failWith("The part " + member + " of the document is too large.");
    zip_file_t* f = zip_fopen(m_archive->zip, member.c_str(), 0);
    if (!f)
        return failWith("The part " + member + " of the document cannot be read.");
    std::string bytes(size_t(st.size), '\0');
    zip_int64_t got = 0;
    // zip_fread may deliver less than asked, so it is repeated; an early end or an error shows up
    // as a size mismatch below.
    while (uint64_t(got) < st.size) {
        const zip_int64_t n = zip_fread(f, bytes.data() + got, st.size - uint64_t(got));
        if (n <= 0)
            break;
        got += n;
    }
    // One more byte would mean the stored size lied.
    char extra;
    const bool longer = zip_fread(f, &extra, 1) > 0;
    zip_fclose(f);
    if (uint64_t(got) != st.size || longer)
        return failWith("The part " + member + " of the document is damaged.");
    m_readTotal += st.size;
    return bytes;
}

} // namespace sc
