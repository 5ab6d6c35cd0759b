// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/gif_frames.h"

#include "common/bitmap.h"

#include <gif_lib.h>

#include <fstream>
#include <memory>

namespace sc {

namespace {

// Reads a GIF into frames of 32-bit pixels, each with its offset, delay and disposal mode; frames
// are not composed onto the screen area. readGifFile() walks the records in file order: an
// extension fills the control block, and the next image uses it up. The result is gathered in a
// local and handed over at the end, so a failure leaves the caller's object untouched. The closer
// releases the library's handle on the early returns too.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Returns false in all cases so that a caller can report and leave in one statement; a null error
// pointer drops the text.
bool fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

// Rows of an interlaced image in the order they are stored.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9, so each row
    // appears once.
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

} // namespace

bool isGifFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[6] = {};
    in.read(head, 6);
    // A missing file or one shorter than six bytes fails the count; the version after the three
    // letters is not checked.
    return in.gcount() == 6 && std::string(head, 3) == "GIF";
}

bool readGifFile(const std::filesystem::path& file, TKGifFile& gif, bool firstOnly,
                 std::string* error) {
    int code = 0;
    std::unique_ptr<GifFileType, GifCloser> f(DGifOpenFileName(file.c_str(), &code));
    if (!f)
        return fail(error, "not a GIF file");
    TKGifFile out;
    out.width = f->SWidth;
    out.height = f->SHeight;
    if (!bitmapSizeAllowed(out.width, out.height))
        return fail(error, "the GIF's screen size is out of range");

    GraphicsControlBlock gcb{};
    // A zeroed block would make colour index 0 transparent in images that have no control
    // extension.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    std::vector<GifPixelType> line;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(f.get(), &type) == GIF_ERROR)
            return fail(error, "the GIF file is damaged");
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int ext = 0;
            GifByteType* data = nullptr;
            if (DGifGetExtension(f.get(), &ext, &data) == GIF_ERROR)
                return fail(error, "the GIF file is damaged");
            // The first byte is the block's length and the payload follows it, hence the test for
            // four bytes before the block is unpacked.
            if (ext == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4)
                DGifExtensionToGCB(data[0], data + 1, &gcb);
            // The remaining sub-blocks must be read up to the null, or the next record type would
            // be taken from the middle of this extension.
            while (data) {
                if (DGifGetExtensionNext(f.get(), &data) == GIF_ERROR)
                    return fail(error, "the GIF file is damaged");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(f.get()) == GIF_ERROR)
            return fail(error, "the GIF file is damaged");
        const GifImageDesc& d = f->Image;
        // With firstOnly later images still raise frameCount and are checked, but they get no
        // picture and no entry in frames.
        const bool decode = !firstOnly || out.frameCount == 0;
        ++out.frameCount;
        if (!bitmapSizeAllowed(d.Width, d.Height) || d.Left < 0 || d.Top < 0 ||
            d.Left > kMaxBitmapSide || d.Top > kMaxBitmapSide)
            return fail(error, "a GIF sub-image's size is out of range");
        // An image's own colour table takes precedence over the one shared by the file.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : f->SColorMap;
        TKGifFrame frame;
        frame.left = d.Left;
        frame.top = d.Top;
        frame.delay = gcb.DelayTime;
        frame.disposal = gcb.DisposalMode;
        if (decode) {
            frame.picture = newBitmap(d.Width, d.Height);
            if (frame.picture.isNull())
                return fail(error, "out of memory for a GIF sub-image");
        }
        line.resize(size_t(d.Width));
        for (const int y : rowOrder(d.Height, d.Interlace)) {
            if (DGifGetLine(f.get(), line.data(), d.Width) == GIF_ERROR)
                return fail(error, "the GIF file is damaged");
            // The line has been read by now even if it is not wanted, because the decoder reaches
            // the next record by passing through the pixel data.
            if (!decode)
                continue;
            auto* row = reinterpret_cast<QRgb*>(frame.picture.scanLine(y));
            for (int x = 0; x < d.Width; ++x) {
                const int index = line[size_t(x)];
                // An index beyond the colour table, or an image without a table, gives a clear
                // pixel instead of a read out of bounds.
                if (index == gcb.TransparentColor || !map || index >= map->ColorCount) {
                    row[x] = 0;
                    continue;
                }
                const GifColorType& c = map->Colors[index];
                row[x] = qRgba(c.Red, c.Green, c.Blue, 255);
            }
        }
        if (decode)
            out.frames.push_back(std::move(frame));
        // A control block applies to one image, so its delay, disposal and transparent index must
        // not carry over to the next.
        gcb = GraphicsControlBlock{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    }
    if (out.frames.empty())
        return fail(error, "the GIF file holds no picture");
    gif = std::move(out);
    return true;
}

} // namespace sc
