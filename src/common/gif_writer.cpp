// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gif_writer.h"

#include "common/bitmap.h"

#include <gif_lib.h>
#include <libimagequant.h>
#include <memory>
#include <utility>

namespace sc {

namespace {

// Turns a picture into the bytes of a one-image GIF held in memory. encodeGif first has
// libimagequant reduce the pixels to palette indexes plus a list of packed colours, then hands
// both to giflib, whose output callback appends each chunk to a byte vector. The C objects of both
// libraries sit in unique_ptrs with matching deleters, except the encoder, which writeGif closes
// on every path. The caller's output is assigned only once every step has succeeded.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Reduces the picture to palette indexes; false when quantisation fails.
bool quantise(const QImage& picture, std::vector<uint8_t>& indexes,
              std::vector<uint32_t>& paletteRgb) {
    const int w = picture.width(), h = picture.height();
    // libimagequant wants R, G, B, A bytes in that order, whereas QRgb packs them in one integer,
    // hence the copy. The image object made from this buffer keeps pointing into it, so the vector
    // must outlive that object; being declared first, it is destroyed last.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uint8_t* out = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            out[4 * x] = uint8_t(qRed(row[x]));
            out[4 * x + 1] = uint8_t(qGreen(row[x]));
            out[4 * x + 2] = uint8_t(qBlue(row[x]));
            // A fixed alpha of 255 stops transparency from influencing the palette or using up an
            // entry.
            out[4 * x + 3] = 255;
        }
    }
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr)
        return false;
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0));
    if (!image)
        return false;
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return false;
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    liq_set_dithering_level(result.get(), 0.0f);
    indexes.resize(size_t(w) * size_t(h));
    if (liq_write_remapped_image(result.get(), image.get(), indexes.data(), indexes.size()) !=
        LIQ_OK)
        return false;
    // The palette is fetched after the remapping because that step may still refine the colours;
    // its entries then match the indexes just written.
    const liq_palette* palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0 || palette->count > 256)
        return false;
    paletteRgb.clear();
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        // Packed as 0xRRGGBB, which writeGif takes apart again with the same shifts.
        paletteRgb.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    return true;
}

// Collects giflib's output in memory; a failed append is remembered, as
// giflib does not check the write of the trailer.
struct GifSink {
    std::vector<uint8_t>& bytes;
    bool failed = false;
};

// giflib passes back the pointer given to EGifOpen as UserData. A return value other than the
// requested length tells it that the write failed.
int writeToSink(GifFileType* gif, const GifByteType* data, int length) {
    auto* sink = static_cast<GifSink*>(gif->UserData);
    if (length < 0) {
        sink->failed = true;
        return 0;
    }
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + length);
    } catch (...) {
        // No exception may cross giflib's C frames.
        sink->failed = true;
        return 0;
    }
    return length;
}

struct ColorMapDeleter {
    void operator()(ColorMapObject* p) const { GifFreeMapObject(p); }
};

// Writes one image with a global palette and no extensions; false on any
// giflib error. Always closes the encoder, which frees it.
bool writeGif(GifFileType* gif, int w, int h, const std::vector<uint32_t>& palette,
              std::vector<uint8_t>& indexes) {
    // A GIF colour table holds a power of two entries, and GifMakeMapObject refuses other counts.
    // Five colours give 3 bits and a table of 8, its last three entries black; a single colour
    // still gets a table of 2.
    int tableBits = 1;
    while ((1 << tableBits) < int(palette.size()))
        ++tableBits;
    std::vector<GifColorType> colours(size_t(1) << tableBits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = GifColorType{GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8),
                                  GifByteType(palette[i])};
    std::unique_ptr<ColorMapObject, ColorMapDeleter> map(
        GifMakeMapObject(int(colours.size()), colours.data()));

    // The header says GIF89a although no extension needs it.
    EGifSetGifVersion(gif, true);
    // The calls must run in this order, screen, image, then lines; the first failure skips the
    // rest but not the close below.
    bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map.get()) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indexes.data() + size_t(y) * size_t(w), w) == GIF_OK;
    int error = 0;
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    return ok && closed;
}

} // namespace

bool encodeGif(const QImage& source, std::vector<uint8_t>& out) {
    // GIF stores width and height in 16 bits, so 65535 is the largest side it can express.
    if (isEmptyBitmap(source) || source.width() > 65535 || source.height() > 65535)
        return false;
    const QImage picture = toBitmapFormat(source);
    std::vector<uint8_t> indexes;
    std::vector<uint32_t> palette;
    if (!quantise(picture, indexes, palette))
        return false;

    std::vector<uint8_t> bytes;
    GifSink sink{bytes};
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, writeToSink, &error);
    if (!gif)
        return false;
    // The sink flag is read after writeGif returns, when the closing bytes have gone through the
    // callback too.
    if (!writeGif(gif, picture.width(), picture.height(), palette, indexes) || sink.failed)
        return false;
    out = std::move(bytes);
    return true;
}

} // namespace sc
