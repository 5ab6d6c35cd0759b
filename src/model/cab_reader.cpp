// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/cab_reader.h"

#include "common/code_page.h"
#include "model/media_name.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mspack.h>

namespace fs = std::filesystem;

namespace sc {

namespace {

Status fail(std::string text, ErrorKind kind = ErrorKind::Malformed) {
    return Status(kind, std::move(text));
}

const char* mspackErrorText(int code) {
    switch (code) {
    case MSPACK_ERR_OPEN:
        return "cannot open the file";
    case MSPACK_ERR_READ:
        return "read error";
    case MSPACK_ERR_WRITE:
        return "write error";
    case MSPACK_ERR_SEEK:
        return "seek error";
    case MSPACK_ERR_NOMEMORY:
        return "out of memory";
    case MSPACK_ERR_SIGNATURE:
        return "not a cabinet file";
    case MSPACK_ERR_DATAFORMAT:
        return "damaged cabinet";
    case MSPACK_ERR_CHECKSUM:
        return "checksum error";
    case MSPACK_ERR_DECRUNCH:
        return "decompression error";
    default:
        return "cabinet error";
    }
}

constexpr uint64_t kMaxExpandedBytes = uint64_t(2) << 30;
constexpr uint64_t kMaxExpansionRatio = 200;

// The unit changes at 1 MiB and 1 GiB, so 3 * 2^20 bytes read "3.0 MB". Even the largest 64-bit
// value fits the 32 characters.
std::string sizeText(uint64_t bytes) {
    char text[32];
    if (bytes < (uint64_t(1) << 20))
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1024.0);
    else if (bytes < (uint64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
    else
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(1 << 30));
    return text;
}

// Owns the library's decompressor and the cabinet opened with it, so each early return of
// extractCabinet releases both. The cabinet is closed first because closing needs the
// decompressor.
struct Decompressor {
    Decompressor() : cabd(mspack_create_cab_decompressor(nullptr)) {}
    ~Decompressor() {
        if (cabd) {
            if (cab)
                cabd->close(cabd, cab);
            mspack_destroy_cab_decompressor(cabd);
        }
    }
    mscab_decompressor* cabd;
    mscabd_cabinet* cab = nullptr;
};

} // namespace

uint64_t cabinetExpansionLimit(uint64_t cabinetBytes) {
    // Comparing with the quotient comes before multiplying, so the product cannot overflow. The
    // quotient is 10,737,418 bytes: a larger cabinet gets the full 2 GiB, while one of 1,000,000
    // bytes may expand to 200,000,000.
    if (cabinetBytes > kMaxExpandedBytes / kMaxExpansionRatio)
        return kMaxExpandedBytes;
    return std::min(kMaxExpandedBytes, cabinetBytes * kMaxExpansionRatio);
}

bool isCabinetFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    // A file that cannot be opened or has fewer than four bytes fails the read and counts as no
    // cabinet.
    return in.read(magic, 4) && magic[0] == 'M' && magic[1] == 'S' && magic[2] == 'C' &&
           magic[3] == 'F';
}

// Works in two passes over the entry list: the first only adds up the declared lengths, the second
// writes. The size limit can therefore refuse a cabinet while the folder is still untouched.
Status extractCabinet(const fs::path& cabinet, const fs::path& folder) {
    if (!isCabinetFile(cabinet))
        return fail("not a cabinet file", ErrorKind::Unsupported);
    Decompressor d;
    if (!d.cabd)
        return fail("cannot create the cabinet reader", ErrorKind::Failed);
    // The library keeps the pointer to this name and opens the cabinet by it again while
    // extracting, so the text needs a named variable and not a temporary.
    const std::string source = cabinet.string();
    d.cab = d.cabd->open(d.cabd, source.c_str());
    if (!d.cab)
        return fail(mspackErrorText(d.cabd->last_error(d.cabd)));

    // Each entry is written at its declared length, so their sum is what
    // the extraction puts on disk.
    std::error_code ec;
    const uint64_t cabinetBytes = fs::file_size(cabinet, ec);
    // file_size reports failure as the largest possible number, which would select the highest
    // limit, so the error has to be caught before the limit is worked out.
    if (ec)
        return fail("cannot read the cabinet's size: " + ec.message(), ErrorKind::Io);
    const uint64_t limit = cabinetExpansionLimit(cabinetBytes);
    uint64_t expanded = 0;
    // The total is 64 bits wide, so adding up many large entries cannot wrap round to a small sum
    // that passes the check.
    for (const mscabd_file* file = d.cab->files; file; file = file->next)
        expanded += file->length;
    if (expanded > limit)
        return fail("the cabinet of " + sizeText(cabinetBytes) + " would expand to " +
                        sizeText(expanded) + ", more than the " + sizeText(limit) +
                        " an old project of its size can hold",
                    ErrorKind::TooLarge);

    for (mscabd_file* file = d.cab->files; file; file = file->next) {
        const std::string raw = file->filename ? file->filename : "";
        // The attribute says that the entry's name is already UTF-8; a name without it is in an
        // older code page and is converted first. The conversion comes before the name check, so
        // the text that is checked is the one used for the file.
        const std::string name =
            (file->attribs & MSCAB_ATTRIB_UTF_NAME) ? raw : fromStoredText(raw);
        const auto target = resolveMediaName(folder, name);
        if (!target)
            return fail("cabinet entry \"" + name + "\" is not a plain file name");
        // Whatever stands under that name goes first, so a link placed there
        // is replaced rather than written through.
        fs::remove(*target, ec);
        const std::string out = target->string();
        // The first entry that fails ends the loop, and the error names it.
        if (d.cabd->extract(d.cabd, file, out.c_str()) != MSPACK_ERR_OK)
            return fail(std::string(mspackErrorText(d.cabd->last_error(d.cabd))) + " in \"" + name +
                        "\"");
    }
    return {};
}

} // namespace sc
