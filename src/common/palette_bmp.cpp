// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/palette_bmp.h"

#include "common/bitmap.h"
#include "common/byte_order.h"

#include <array>
#include <cstring>
#include <libimagequant.h>
#include <memory>

namespace sc {

namespace {

// Writes a rectangle of a picture as an 8-bit palette BMP and reads such files back.
// appendPaletteBmp() converts the picture, gets a palette and one index per pixel from quantise(),
// and lays out headers, palette and bottom-up rows at the end of the caller's buffer. quantise()
// keeps colours exact through ExactPalette while no more than 256 occur and otherwise lets
// libimagequant choose them. readPaletteBmp() checks the header fields against each other and the
// data size before it touches palette or pixels.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPaletteEntries = 256;
// 14 + 40 + 256 x 4 = 1078. The written palette has 256 entries even when fewer colours are used,
// so this offset is constant.
constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteEntries * 4;

// BMP rows are padded to a multiple of 4 bytes: width 5 gives 8 & ~3 = 8, and width 8 gives 11 &
// ~3 = 8.
inline uint32_t rowStride(int64_t width) {
    return uint32_t((width + 3) & ~int64_t(3));
}

// Up to 256 distinct 24-bit colours with their palette index; open addressing
// over a table four times that size keeps probing short.
class ExactPalette {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // never a masked 24-bit colour
    static constexpr size_t kSlots = 1024;

    ExactPalette() {
        // find() recognises free slots by this value and stops probing there.
        m_keys.fill(kEmpty);
        m_index.fill(0);
    }

    // False once a 257th colour shows up.
    bool add(uint32_t rgb) {
        // find() returns either the slot that holds rgb or the free one where it belongs, so one
        // lookup serves both test and insertion.
        size_t slot = find(rgb);
        if (m_keys[slot] == rgb)
            return true;
        // Tested after the lookup, so a colour already stored still succeeds when the palette is
        // full.
        if (m_count == kPaletteEntries)
            return false;
        m_keys[slot] = rgb;
        m_index[slot] = uint8_t(m_count);
        m_colours[m_count++] = rgb;
        return true;
    }
    // Meant for colours that add() accepted; an unknown one lands on a free slot and yields 0.
    uint8_t indexOf(uint32_t rgb) const { return m_index[find(rgb)]; }
    uint32_t count() const { return m_count; }
    uint32_t colour(uint32_t i) const { return m_colours[i]; }

private:
    size_t find(uint32_t rgb) const {
        // The 32-bit product wraps and its top 10 bits choose one of 1024 slots; rgb 1 gives
        // 2654435761 >> 22 = 632.
        size_t slot = ((rgb * 2654435761u) >> 22) & (kSlots - 1);
        // Linear probing with wrap-around. It ends because at most 256 slots are ever filled, and
        // nothing is removed that could break a probe chain.
        while (m_keys[slot] != kEmpty && m_keys[slot] != rgb)
            slot = (slot + 1) & (kSlots - 1);
        return slot;
    }

    std::array<uint32_t, kSlots> m_keys;
    std::array<uint8_t, kSlots> m_index;
    std::array<uint32_t, kPaletteEntries> m_colours{};
    uint32_t m_count = 0;
};

// These deleters let unique_ptr free the library's C objects on each return path.
struct LiqAttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct LiqImageDeleter {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct LiqResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Palette as 0x00RRGGBB values and one index per pixel, rows top to bottom.
bool quantise(const QImage& picture, const QRect& area, std::array<uint32_t, 256>& palette,
              std::vector<uint8_t>& indices) {
    const int w = area.width();
    const int h = area.height();
    indices.resize(size_t(w) * size_t(h));
    palette.fill(0);

    ExactPalette exact;
    bool fits = true;
    // The first pass only collects colours. The 257th one leaves the inner loop by break and the
    // outer one through fits.
    for (int y = 0; y < h && fits; ++y) {
        auto row = reinterpret_cast<const uint32_t*>(picture.constScanLine(area.top() + y));
        for (int x = 0; x < w; ++x) {
            // Masking off alpha makes pixels that differ only in alpha share one entry, and keeps
            // the key from ever equalling kEmpty.
            if (!exact.add(row[area.left() + x] & 0xFFFFFFu)) {
                fits = false;
                break;
            }
        }
    }
    if (fits) {
        // Palette entries stand in order of first appearance, row by row; unused ones stay 0,
        // which is black.
        for (uint32_t i = 0; i < exact.count(); ++i)
            palette[i] = exact.colour(i);
        for (int y = 0; y < h; ++y) {
            auto row = reinterpret_cast<const uint32_t*>(picture.constScanLine(area.top() + y));
            uint8_t* out = indices.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] = exact.indexOf(row[area.left() + x] & 0xFFFFFFu);
        }
        return true;
    }

    // libimagequant takes R, G, B, A bytes; the picture holds B, G, R, A.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = picture.constScanLine(area.top() + y) + size_t(area.left()) * 4;
        uint8_t* dst = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            // Full opacity makes the library choose by colour alone, matching the exact path,
            // which ignores alpha too.
            dst[3] = 0xFF;
        }
    }
    std::unique_ptr<liq_attr, LiqAttrDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK)
        return false;
    // The library image refers to the rgba buffer without copying it. rgba is declared earlier and
    // so is destroyed later than image. The final 0 selects the default gamma.
    std::unique_ptr<liq_image, LiqImageDeleter> image(
        liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0));
    if (!image)
        return false;
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return false;
    std::unique_ptr<liq_result, LiqResultDeleter> result(raw);
    // Screen pictures are mostly flat areas and text: dithering would only add noise.
    liq_set_dithering_level(result.get(), 0.0f);
    // Remapping comes before the palette is fetched, because the library may still refine the
    // palette while remapping.
    if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
        LIQ_OK)
        return false;
    const liq_palette* pal = liq_get_palette(result.get());
    if (!pal || pal->count > 256)
        return false;
    for (unsigned i = 0; i < pal->count; ++i) {
        const liq_color& c = pal->entries[i];
        palette[i] = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    }
    return true;
}

} // namespace

bool appendPaletteBmp(const QImage& picture, const QRect& area, std::vector<uint8_t>& out) {
    // The area must lie inside the picture, since quantise() indexes scan lines without further
    // checks. Both failure returns come before out is touched, so its content stays as it was.
    if (picture.isNull() || area.isEmpty() || !picture.rect().contains(area))
        return false;
    const QImage src = toBitmapFormat(picture);
    std::array<uint32_t, 256> palette;
    std::vector<uint8_t> indices;
    if (!quantise(src, area, palette, indices))
        return false;

    const int w = area.width();
    const int h = area.height();
    const uint32_t stride = rowStride(w);
    const uint32_t imageSize = stride * uint32_t(h);
    // An area of 5 x 3 has stride 8, image size 24 and file size 1078 + 24 = 1102.
    const uint32_t fileSize = kPixelOffset + imageSize;

    const size_t start = out.size();
    // The zero fill supplies the reserved fields, the row padding and the fourth byte of each
    // palette entry. p is taken afterwards because resize() may move the buffer.
    out.resize(start + fileSize, 0);
    uint8_t* p = out.data() + start;
    p[0] = 'B';
    p[1] = 'M';
    putLEAt<uint32_t>(p + 2, fileSize);
    putLEAt<uint32_t>(p + 10, kPixelOffset);
    uint8_t* info = p + kFileHeaderSize;
    putLEAt<uint32_t>(info + 0, kInfoHeaderSize);
    putLEAt<uint32_t>(info + 4, uint32_t(w));
    putLEAt<uint32_t>(info + 8, uint32_t(h)); // positive: rows bottom-up
    // Planes and bit count are 16-bit fields; only the low byte is set and the high byte is
    // already 0.
    info[12] = 1;                             // planes
    info[14] = 8;                             // bits per pixel
    putLEAt<uint32_t>(info + 16, 0);          // BI_RGB
    putLEAt<uint32_t>(info + 20, imageSize);
    putLEAt<uint32_t>(info + 32, kPaletteEntries);
    uint8_t* pal = info + kInfoHeaderSize;
    // BMP palette entries are stored as blue, green, red and a zero byte.
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        pal[i * 4 + 0] = uint8_t(palette[i]);
        pal[i * 4 + 1] = uint8_t(palette[i] >> 8);
        pal[i * 4 + 2] = uint8_t(palette[i] >> 16);
    }
    uint8_t* pixels = p + kPixelOffset;
    // Picture row 0 goes to the last file row: with h = 3 it lands at 2 x stride. Only w bytes are
    // copied, which leaves the padding zero.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels + size_t(h - 1 - y) * stride, indices.data() + size_t(y) * size_t(w),
                    size_t(w));
    return true;
}

// When nothing can be written, as for a null picture, the result is an empty vector.
std::vector<uint8_t> writePaletteBmp(const QImage& picture) {
    std::vector<uint8_t> out;
    appendPaletteBmp(picture, picture.rect(), out);
    return out;
}

Status readPaletteBmp(const uint8_t* data, size_t size, QImage& picture) {
    // 18 bytes reach just past the info header's size field at offset 14, the last one read before
    // the next length check.
    if (size < kFileHeaderSize + 4)
        return {ErrorKind::Truncated, "BMP file too short"};
    if (data[0] != 'B' || data[1] != 'M')
        return {ErrorKind::Malformed, "not a BMP file"};
    // Header values are widened to 64 bits so that sums such as offBits + imageSize cannot wrap.
    const uint64_t fileSize = getLE<uint32_t>(data + 2);
    const uint64_t offBits = getLE<uint32_t>(data + 10);
    const uint64_t infoSize = getLE<uint32_t>(data + 14);
    // The plain info header and its later extensions; the old core header
    // has 16-bit fields and is not written by anything that makes these files.
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return {ErrorKind::Unsupported, "unsupported BMP header"};
    if (kFileHeaderSize + infoSize > size)
        return {ErrorKind::Truncated, "BMP header truncated"};
    const uint8_t* info = data + kFileHeaderSize;
    const int64_t width = getLE<int32_t>(info + 4);
    const int64_t rawHeight = getLE<int32_t>(info + 8);
    const uint16_t planes = getLE<uint16_t>(info + 12);
    const uint16_t bits = getLE<uint16_t>(info + 14);
    const uint32_t compression = getLE<uint32_t>(info + 16);
    const uint64_t sizeImage = getLE<uint32_t>(info + 20);
    const uint64_t clrUsed = getLE<uint32_t>(info + 32);
    const uint64_t clrImportant = getLE<uint32_t>(info + 36);
    // A negative height means that rows are stored top to bottom. In 64 bits even the smallest
    // 32-bit value can be negated.
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -rawHeight : rawHeight;

    if (!bitmapSizeAllowed(width, height))
        return {ErrorKind::Malformed, "BMP picture size out of range"};
    if (planes != 1)
        return {ErrorKind::Malformed, "BMP plane count is not 1"};
    if (bits != 8)
        return {ErrorKind::Malformed, "BMP is not an 8-bit palette picture"};
    if (compression != 0)
        return {ErrorKind::Unsupported, "compressed BMP files are not supported"};
    if (clrUsed > 256 || clrImportant > 256)
        return {ErrorKind::TooLarge, "BMP palette too large"};
    // A colour count of 0 stands for the full 256 entries of an 8-bit picture.
    const uint64_t colours = clrUsed == 0 ? 256 : clrUsed;
    const uint64_t paletteStart = kFileHeaderSize + infoSize;
    const uint64_t stride = rowStride(width);
    const uint64_t imageSize = stride * uint64_t(height);
    // A gap before the pixels is allowed, an overlap is not: with a 40-byte header and 16 colours
    // the pixels may start at 54 + 64 = 118 or later.
    if (offBits < paletteStart + colours * 4)
        return {ErrorKind::Malformed, "BMP pixels overlap the palette"};
    // 0 is valid here, since BMP allows uncompressed files to leave the image size unset.
    if (sizeImage != 0 && sizeImage < imageSize)
        return {ErrorKind::Malformed, "BMP image size too small"};
    // With the overlap check above, this also proves that the whole palette lies inside the data.
    if (offBits + imageSize > size)
        return {ErrorKind::Truncated, "BMP pixels truncated"};
    // The field must cover the pixels but may be smaller than size, so extra bytes after the BMP
    // are accepted.
    if (fileSize < offBits + imageSize || fileSize > size)
        return {ErrorKind::Malformed, "BMP file size field is wrong"};

    std::array<uint32_t, 256> palette;
    palette.fill(0xFF000000u); // indices beyond the palette show black
    // The fourth byte of an entry is ignored and alpha is set to 0xFF, so the picture comes out
    // opaque.
    for (uint64_t i = 0; i < colours; ++i) {
        const uint8_t* e = data + paletteStart + i * 4;
        palette[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }

    QImage result = newBitmap(int(width), int(height));
    if (result.isNull())
        return {ErrorKind::TooLarge, "out of memory"};
    const uint8_t* pixels = data + offBits;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* src = pixels + uint64_t(topDown ? y : height - 1 - y) * stride;
        auto dst = reinterpret_cast<uint32_t*>(result.scanLine(int(y)));
        // No range check is needed: an index byte is at most 255 and the palette has 256 filled
        // entries.
        for (int64_t x = 0; x < width; ++x)
            dst[x] = palette[src[x]];
    }
    // The caller's picture is replaced only here, so an error return leaves it unchanged.
    picture = std::move(result);
    return {};
}

} // namespace sc
