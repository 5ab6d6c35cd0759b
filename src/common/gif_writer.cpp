// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/gif_writer.h"

#include "common/bitmap.h"

#include <libimagequant.h>
#include <memory>

namespace sc {

namespace {

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Reduces the picture to palette indexes; false when quantisation fails.
bool quantise(const QImage& picture, std::vector<uint8_t>& indexes,
              std::vector<uint32_t>& paletteRgb) {
    const int w = picture.width(), h = picture.height();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uint8_t* out = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            out[4 * x] = uint8_t(qRed(row[x]));
            out[4 * x + 1] = uint8_t(qGreen(row[x]));
            out[4 * x + 2] = uint8_t(qBlue(row[x]));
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
    const liq_palette* palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0 || palette->count > 256)
        return false;
    paletteRgb.clear();
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        paletteRgb.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    return true;
}

// Variable-length LZW codes, least significant bit first, as GIF packs them.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void put(int code, int bits) {
        m_acc |= uint32_t(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes.push_back(uint8_t(m_acc));
            m_acc >>= 8;
            m_count -= 8;
        }
    }
    void flush() {
        if (m_count > 0)
            m_bytes.push_back(uint8_t(m_acc));
        m_acc = 0;
        m_count = 0;
    }

private:
    std::vector<uint8_t>& m_bytes;
    uint32_t m_acc = 0;
    int m_count = 0;
};

// LZW-compresses the indexes into a plain byte stream.
std::vector<uint8_t> lzw(const std::vector<uint8_t>& indexes, int minCodeSize) {
    constexpr int kMaxCodes = 4096;
    constexpr int kTableSize = 8192; // open addressing, at most half full
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;

    std::vector<int32_t> keys(kTableSize);
    std::vector<uint16_t> codes(kTableSize);
    auto resetTable = [&] { std::fill(keys.begin(), keys.end(), -1); };

    std::vector<uint8_t> bytes;
    CodeWriter out(bytes);
    int codeSize = minCodeSize + 1;
    int nextCode = clearCode + 2;
    bool cleared = false;
    // Writes a code; the width grows once the table has outgrown it, one code
    // late, as the decoder's table lags one entry behind.
    auto writeCode = [&](int code) {
        out.put(code, codeSize);
        if (cleared) {
            codeSize = minCodeSize + 1;
            cleared = false;
        } else if (nextCode > (1 << codeSize) - 1 && codeSize < 12) {
            ++codeSize;
        }
    };

    resetTable();
    writeCode(clearCode);
    int prefix = indexes[0];
    for (size_t i = 1; i < indexes.size(); ++i) {
        const int k = indexes[i];
        const int32_t key = prefix << 8 | k;
        uint32_t slot = (uint32_t(key) * 2654435761u) >> 19; // 13 bits
        while (keys[slot] != -1 && keys[slot] != key)
            slot = (slot + 1) & (kTableSize - 1);
        if (keys[slot] == key) {
            prefix = codes[slot];
            continue;
        }
        writeCode(prefix);
        if (nextCode < kMaxCodes) {
            keys[slot] = key;
            codes[slot] = uint16_t(nextCode++);
        } else {
            resetTable();
            nextCode = clearCode + 2;
            cleared = true;
            writeCode(clearCode);
        }
        prefix = k;
    }
    writeCode(prefix);
    writeCode(endCode);
    out.flush();
    return bytes;
}

void putU16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

} // namespace

bool encodeGif(const QImage& source, std::vector<uint8_t>& out) {
    if (isEmptyBitmap(source) || source.width() > 65535 || source.height() > 65535)
        return false;
    const QImage picture = toBitmapFormat(source);
    std::vector<uint8_t> indexes;
    std::vector<uint32_t> palette;
    if (!quantise(picture, indexes, palette))
        return false;

    int tableBits = 1;
    while ((1 << tableBits) < int(palette.size()))
        ++tableBits;
    const int minCodeSize = std::max(2, tableBits);

    out = {'G', 'I', 'F', '8', '9', 'a'};
    putU16(out, picture.width());
    putU16(out, picture.height());
    out.push_back(uint8_t(0x80 | 0x70 | (tableBits - 1))); // global table, 8-bit colour
    out.push_back(0);                                      // background index
    out.push_back(0);                                      // pixel aspect
    for (int i = 0; i < (1 << tableBits); ++i) {
        uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
    out.push_back(0x2C); // image descriptor
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, picture.width());
    putU16(out, picture.height());
    out.push_back(0);
    out.push_back(uint8_t(minCodeSize));
    const std::vector<uint8_t> data = lzw(indexes, minCodeSize);
    for (size_t pos = 0; pos < data.size(); pos += 255) {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + ptrdiff_t(pos), data.begin() + ptrdiff_t(pos + n));
    }
    out.push_back(0);    // end of image data
    out.push_back(0x3B); // trailer
    return true;
}

} // namespace sc
