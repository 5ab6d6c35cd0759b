// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/bitmap_coding.h"

#include "common/bitmap.h"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <libimagequant.h>
#include <memory>

namespace sc {

namespace {

// libjpeg reports errors through a callback that must not return: it jumps
// back to the call that set the buffer, which then fails cleanly.
struct JpegError {
    // Must stay the first member: libjpeg holds only a pointer to `mgr`, and jpegErrorExit casts
    // that pointer back to the whole JpegError.
    jpeg_error_mgr mgr;
    // Has to be filled by setjmp before the first libjpeg call that can fail, since jpegErrorExit
    // jumps here unconditionally.
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump, so the code at the setjmp can still put it into its
// own error.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Takes the place of libjpeg's emit_message, which prints warnings and trace messages and also
// counts the warnings. With this hook, recoverable damage in a JPEG neither shows up nor raises
// num_warnings; only fatal errors reach the caller.
void jpegSilence(j_common_ptr, int) {}

// Round to nearest, ties to even, of c x a / 256 for every colour and alpha.
const std::array<uint8_t, 65536>& premultiplyTable() {
    // Built on first use and then shared; the initialisation of a local static runs once even when
    // several threads arrive together.
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t c = 0; c < 256; ++c) {
                uint32_t q = c * a;
                uint32_t v = q >> 8;
                uint32_t frac = q & 0xFF;
                // A remainder of 128 is the exact half and goes to the even neighbour. With a =
                // 128, c = 3 gives 384 = 1 x 256 + 128, and the odd 1 becomes 2; c = 1 gives 128,
                // and the even 0 stays. As the divisor is 256, c = a = 255 gives 65025 = 254 x 256
                // + 1, so 254.
                if (frac > 128 || (frac == 128 && (v & 1)))
                    ++v;
                // Alpha is the high byte of the index, so the 256 results for one alpha lie
                // together and premultipliedArgb can look up a pixel's three colours from one row
                // pointer.
                t[a << 8 | c] = uint8_t(v);
            }
        }
        return t;
    }();
    return table;
}

// Builds an indexed picture from one index per pixel (rows top to bottom,
// no padding) and its palette of 0x00RRGGBB values.
QImage indexedPicture(int w, int h, const uint8_t* indices, const uint32_t* palette,
                      int colorCount) {
    QImage out(w, h, QImage::Format_Indexed8);
    QList<QRgb> table(colorCount);
    for (int i = 0; i < colorCount; ++i)
        table[i] = 0xFF000000u | palette[i];
    out.setColorTable(table);
    // Copied row by row because QImage pads its rows to 4 bytes: a width of 5 takes 5 bytes in
    // `indices` but 8 in the picture.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), indices + size_t(y) * size_t(w), size_t(w));
    return out;
}

// One deleter for the three libimagequant handles; the pointer's type picks the matching destroy
// function.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Up to 256 distinct colours; false once there are more.
bool exactPalette(const QImage& src, std::vector<uint8_t>& indices,
                  std::array<uint32_t, 256>& palette, int& count) {
    const int w = src.width(), h = src.height();
    TExactPalette colours;
    indices.resize(size_t(w) * size_t(h));
    // No masked pixel can equal this value, as their top byte is 0, so the first pixel is always
    // looked up.
    uint32_t lastRgb = 0xFFFFFFFFu;
    int lastIndex = 0;
    for (int y = 0; y < h; ++y) {
        auto row = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        uint8_t* out = indices.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t rgb = row[x] & 0xFFFFFFu;
            // Runs of one colour skip the palette lookup, which pays off in flat areas.
            if (rgb != lastRgb) {
                lastIndex = colours.indexOf(rgb);
                // On this way out `indices` is only partly filled while `palette` and `count` are
                // untouched, so the caller must not use the indices.
                if (lastIndex < 0)
                    return false;
                lastRgb = rgb;
            }
            out[x] = uint8_t(lastIndex);
        }
    }
    palette = colours.colours();
    count = colours.count();
    return true;
}

} // namespace

QImage greyCopy(const QImage& picture) {
    QImage out = toBitmapFormat(picture).copy();
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            uint32_t p = row[x];
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The weights add up to 256, so white stays 255 and pure green gives 255 x 174 >> 8 =
            // 173. colourOf in the batch encoder uses the same formula; the two must agree, or a
            // part's greys would depend on how many colours it has.
            uint32_t i = (r * 61 + g * 174 + b * 21) >> 8;
            row[x] = (p & 0xFF000000u) | i << 16 | i << 8 | i;
        }
    }
    return out;
}

std::vector<uint8_t> premultipliedArgb(const QImage& picture, bool colorKey) {
    const QImage src = toBitmapFormat(picture);
    const int w = src.width(), h = src.height();
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    // An empty picture has no row 0, from which the key is read below.
    if (out.empty())
        return out;
    const auto& mul = premultiplyTable();
    // The top left pixel is the key. It is compared with its alpha, so the same colour at another
    // alpha is not keyed out.
    const uint32_t key = *reinterpret_cast<const uint32_t*>(src.constScanLine(0));
    uint8_t* d = out.data();
    for (int y = 0; y < h; ++y) {
        auto row = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x, d += 4) {
            uint32_t p = row[x];
            if (colorKey && p == key) {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }
            uint32_t a = p >> 24;
            const uint8_t* m = mul.data() + (a << 8);
            // The output order is A, R, G, B. The pixel 0x80FF4000 becomes 80 80 20 00: 255 x 128
            // / 256 is 127.5, rounded to 128, and 64 x 128 / 256 is 32.
            d[0] = uint8_t(a);
            d[1] = m[(p >> 16) & 0xFF];
            d[2] = m[(p >> 8) & 0xFF];
            d[3] = m[p & 0xFF];
        }
    }
    return out;
}

Result<std::vector<uint8_t>> encodeJpeg(const QImage& picture, int quality) {
    const QImage src = toBitmapFormat(picture);
    if (isEmptyBitmap(src))
        return Error{ErrorKind::Failed, "JPEG: empty picture"};
    jpeg_compress_struct cinfo;
    JpegError jerr;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegErrorExit;
    jerr.mgr.emit_message = jpegSilence;
    // Returns 0 when first called and non-zero when jpegErrorExit jumps back. It comes before
    // jpeg_create_compress because that call can already report an error.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return Error{ErrorKind::Failed, std::string("JPEG encoder: ") + jerr.message};
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates and enlarges the buffer itself; it belongs to this function afterwards and
    // is released with free. Buffer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(src.width());
    cinfo.image_height = JDIMENSION(src.height());
    // The stored pixels are B, G, R, A bytes; the encoder skips the alpha.
    cinfo.input_components = 4;
    // Must be set before jpeg_set_defaults, which chooses the colour space of the file from it.
    cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(src.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

bool readJpegSize(const std::vector<uint8_t>& jpeg, int& width, int& height) {
    // Data without the JPEG start marker FF D8 is turned away before libjpeg is set up. `width`
    // and `height` are written only on success.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegErrorExit;
    jerr.mgr.emit_message = jpegSilence;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), (unsigned long)jpeg.size());
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    width = int(cinfo.image_width);
    height = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Tries an exact palette first, so a picture of at most 256 colours loses nothing, and only then
// libimagequant. Alpha is ignored on both ways, and `indexed` is assigned only on success, so the
// caller can go on to quantizeThroughJpeg with the same picture.
Status quantizeTo256(const QImage& picture, QImage& indexed) {
    const QImage src = toBitmapFormat(picture);
    if (isEmptyBitmap(src))
        return {ErrorKind::Failed, "Quantiser: empty picture"};
    const int w = src.width(), h = src.height();
    std::vector<uint8_t> indices;
    std::array<uint32_t, 256> palette{};
    int count = 0;
    if (exactPalette(src, indices, palette, count)) {
        indexed = indexedPicture(w, h, indices.data(), palette.data(), count);
        return {};
    }

    // libimagequant takes R, G, B, A bytes; the picture holds B, G, R, A.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src.constScanLine(y);
        uint8_t* d = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 0xFF;
        }
    }
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK)
        return {ErrorKind::Failed, "Quantiser: cannot be set up"};
    // The image refers to `rgba` without copying it, so `rgba` must outlive it; being declared
    // earlier, it is destroyed later. The last argument, 0, selects the default gamma.
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0));
    liq_result* raw = nullptr;
    if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return {ErrorKind::Failed, "Quantiser: the picture cannot be reduced to 256 colours"};
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    // Screen pictures are mostly flat areas and text: dithering only adds noise.
    liq_set_dithering_level(result.get(), 0.0f);
    // Clears what exactPalette left behind when it gave up.
    indices.assign(size_t(w) * size_t(h), 0);
    if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
        LIQ_OK)
        return {ErrorKind::Failed, "Quantiser: remapping failed"};
    // Fetched after the remapping, which may still adjust the palette. It belongs to `result`, so
    // its entries are copied out.
    const liq_palette* pal = liq_get_palette(result.get());
    if (!pal || pal->count == 0 || pal->count > 256)
        return {ErrorKind::Failed, "Quantiser: no palette"};
    for (unsigned i = 0; i < pal->count; ++i) {
        const liq_color& c = pal->entries[i];
        palette[i] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    indexed = indexedPicture(w, h, indices.data(), palette.data(), int(pal->count));
    return {};
}

Status quantizeThroughJpeg(const QImage& picture, QImage& indexed) {
    auto jpeg = encodeJpeg(picture, 90);
    if (!jpeg)
        return jpeg.status();
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    // Declared ahead of the setjmp, so that a jump back does not skip their destructors.
    std::vector<uint8_t> indices;
    std::array<uint32_t, 256> palette{};
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegErrorExit;
    jerr.mgr.emit_message = jpegSilence;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {ErrorKind::Failed, std::string("JPEG decoder: ") + jerr.message};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg->data(), (unsigned long)jpeg->size());
    jpeg_read_header(&cinfo, TRUE);
    // The output settings belong between jpeg_read_header, which sets the defaults, and
    // jpeg_start_decompress, which acts on them.
    cinfo.out_color_space = JCS_RGB;
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 256;
    // Two passes choose the palette from the picture's own colours instead of a fixed one. Unlike
    // quantizeTo256, this way dithers.
    cinfo.two_pass_quantize = TRUE;
    cinfo.dither_mode = JDITHER_FS;
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    const int colours = cinfo.actual_number_of_colors;
    indices.resize(size_t(w) * size_t(h));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = indices.data() + size_t(cinfo.output_scanline) * size_t(w);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // The colour map holds one array per component, in R, G, B order because of JCS_RGB. It is
    // libjpeg's memory and must be copied before the decompressor is destroyed.
    for (int i = 0; i < colours && i < 256; ++i)
        palette[size_t(i)] = uint32_t(cinfo.colormap[0][i]) << 16 |
                             uint32_t(cinfo.colormap[1][i]) << 8 | cinfo.colormap[2][i];
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (colours < 1 || colours > 256)
        return {ErrorKind::Failed, "JPEG decoder: no palette"};
    indexed = indexedPicture(w, h, indices.data(), palette.data(), colours);
    return {};
}

} // namespace sc
