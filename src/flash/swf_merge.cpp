// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_merge.h"

#include "common/byte_order.h"
#include "flash/swf_bit_reader.h"
#include "flash/swf_tag_code.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sc {

namespace {

// Edits character IDs, line widths and colours directly in the encoded bytes of SWF shapes and
// buttons, and reads or copies placement tags. walkShape gives a shape body to one ShapeWalker,
// which steps over the fields in stream order to keep its position right and overwrites some of
// them at their old size. walkButton2 may drop whole records, so it collects its edits while
// reading and applies them to a copy afterwards. The setShape functions pass the request to the
// tag itself once a cast has shown that it is a shape.
class ShapeWalker {
public:
    // The reader holds a raw pointer into the vector that the walk patches, so the vector must
    // keep its size and storage until run() returns. The parameters are held by reference and must
    // outlive the walker too.
    ShapeWalker(std::vector<uint8_t>& bytes, int version, const ShapeWalkParams& params)
        : m_bytes(bytes), m_reader(bytes.data(), bytes.size()), m_version(version),
          m_params(params) {}

    bool run() {
        TKP_Reader& r = m_reader;
        // Passes over the shape's own character ID, which this walk leaves as it is.
        r.skip(2);
        r.readRect();
        if (m_version >= 4) {
            r.readRect();
            r.readU8();
        }
        if (!fillStyles() || !lineStyles())
            return false;
        // These widths apply to the style indexes of later records until a style change brings new
        // ones.
        int fillBits = int(r.readUB(4));
        int lineBits = int(r.readUB(4));
        while (r.ok()) {
            if (!r.readBit()) {
                // A leading 0 bit means a style change, unless its five flags are all zero, which
                // ends the shape.
                uint32_t flags = r.readUB(5);
                if (flags == 0)
                    return r.ok(); // end record
                if (flags & 0x01) {
                    int n = int(r.readUB(5));
                    r.readSB(n);
                    r.readSB(n);
                }
                // Both fill indexes share one width; even unused values must be read, or each
                // later record would start at the wrong bit.
                if (flags & 0x02)
                    r.readUB(fillBits);
                if (flags & 0x04)
                    r.readUB(fillBits);
                if (flags & 0x08)
                    r.readUB(lineBits);
                // New style arrays come after the indexes of the same record, so those indexes
                // still use the old widths and only later records use the new ones.
                if (flags & 0x10) {
                    if (!fillStyles() || !lineStyles())
                        return false;
                    fillBits = int(r.readUB(4));
                    lineBits = int(r.readUB(4));
                }
            } else {
                bool straight = r.readBit();
                // The stored width is two less than the real one: a stored 3 means 5-bit deltas.
                int n = int(r.readUB(4)) + 2;
                if (straight) {
                    if (r.readBit()) {
                        r.readSB(n);
                        r.readSB(n);
                    } else {
                        // A line along one axis stores a bit that picks the axis and then a single
                        // delta.
                        r.readBit();
                        r.readSB(n);
                    }
                } else {
                    // A curve has four deltas: x and y to the control point, then x and y to the
                    // anchor.
                    for (int i = 0; i < 4; ++i)
                        r.readSB(n);
                }
            }
        }
        // The data ran out before an end record, so the body is rejected even if styles were
        // already patched.
        return false;
    }

private:
    size_t styleCount(bool extendedAllowed) {
        size_t count = m_reader.readU8();
        // 0xFF announces a 16-bit count: the bytes FF 2C 01 mean 300 styles. Fill arrays of
        // version 1 lack this escape, so there 0xFF simply means 255.
        if (count == 0xFF && extendedAllowed)
            count = m_reader.readU16();
        return count;
    }

    bool fillStyles() {
        size_t count = styleCount(m_version >= 2);
        for (size_t i = 0; i < count && m_reader.ok(); ++i)
            if (!fillStyle())
                return false;
        return m_reader.ok();
    }

    bool fillStyle() {
        TKP_Reader& r = m_reader;
        uint8_t type = r.readU8();
        switch (type) {
        case 0x00: {
            size_t at = r.position();
            size_t n = m_version >= 3 ? 4 : 3;
            r.skip(n);
            if (!r.ok())
                return false;
            // Only opaque white is replaced. From version 3 on the alpha byte must be 0xFF as
            // well, so FF FF FF 80 keeps its colour.
            if (m_params.mode == ShapeWalkMode::FillColor &&
                std::all_of(m_bytes.begin() + long(at), m_bytes.begin() + long(at + n),
                            [](uint8_t b) { return b == 0xFF; }))
                putColor(at, n);
            return true;
        }
        case 0x10:
        case 0x12:
            r.skipMatrix();
            r.skipGradient(m_version);
            return r.ok();
        case 0x13: // focal gradient: a FIXED8 focal point follows the gradient
            r.skipMatrix();
            r.skipGradient(m_version);
            r.skip(2);
            return r.ok();
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43: {
            size_t at = r.position();
            uint16_t id = r.readU16();
            if (!r.ok())
                return false;
            uint16_t newId = 0;
            // The list is tested before it is dereferenced. An ID without a pair stays unchanged
            // and does not fail the walk.
            if (m_params.mode == ShapeWalkMode::TranslateBitmaps && m_params.list &&
                translateCharacterId(*m_params.list, id, newId))
                putLEAt<uint16_t>(m_bytes.data() + at, newId);
            r.skipMatrix();
            return r.ok();
        }
        default:
            // The length of an unknown fill is not known, so nothing after it could be located.
            return false;
        }
    }

    bool lineStyles() {
        TKP_Reader& r = m_reader;
        size_t count = styleCount(true);
        for (size_t i = 0; i < count && r.ok(); ++i) {
            size_t widthAt = r.position();
            r.readU16();
            // The check comes after the read, so the two bytes being overwritten are known to lie
            // inside the body.
            if (r.ok() && m_params.mode == ShapeWalkMode::LineWidth)
                putLEAt<uint16_t>(m_bytes.data() + widthAt, m_params.widthTwips);
            if (m_version < 4) {
                size_t at = r.position();
                size_t n = m_version >= 3 ? 4 : 3;
                r.skip(n);
                if (r.ok() && m_params.mode == ShapeWalkMode::LineColor)
                    putColor(at, n);
                continue;
            }
            // Version 4 lines have two flag bytes. The first holds the join style in bits 4 and 5
            // and the fill flag in bit 3: 0x28 means a miter join, with its extra limit field, and
            // a fill.
            uint8_t flags = r.readU8();
            r.readU8();
            if (((flags >> 4) & 3) == 2) // miter join: the limit factor
                r.readU16();
            // A fill style takes the place of the colour here. LineColor leaves such a line alone,
            // while FillColor and TranslateBitmaps also act on its fill.
            if (flags & 0x08) {
                if (!fillStyle())
                    return false;
            } else {
                size_t at = r.position();
                r.skip(4);
                if (r.ok() && m_params.mode == ShapeWalkMode::LineColor)
                    putColor(at, 4);
            }
        }
        return r.ok();
    }

    // The caller must have checked that `n` bytes from `at` exist. Alpha, where present, becomes
    // opaque whatever it was before.
    void putColor(size_t at, size_t n) {
        m_bytes[at] = m_params.red;
        m_bytes[at + 1] = m_params.green;
        m_bytes[at + 2] = m_params.blue;
        if (n == 4)
            m_bytes[at + 3] = 0xFF;
    }

    std::vector<uint8_t>& m_bytes;
    TKP_Reader m_reader;
    int m_version;
    const ShapeWalkParams& m_params;
};

// Size of a filter record after its ID byte, read from `data` (which starts
// after the ID); false for an unknown ID or counts running past `size`.
bool filterBodySize(uint8_t filterId, const uint8_t* data, size_t size, size_t& bodySize) {
    switch (filterId) {
    case 0: // drop shadow
        bodySize = 23;
        return true;
    case 1: // blur
        bodySize = 9;
        return true;
    case 2: // glow
        bodySize = 15;
        return true;
    case 3: // bevel
        bodySize = 27;
        return true;
    case 4: // gradient glow
    case 7: // gradient bevel: colours, ratios, then the common fields
        if (size < 1)
            return false;
        // Each colour stop takes 4 colour bytes and 1 ratio byte, so two stops give 1 + 10 + 19 =
        // 30. The result may still exceed `size`; the caller finds that out when it skips.
        bodySize = 1 + size_t(data[0]) * 5 + 19;
        return true;
    case 5: // convolution: the matrix size, divisor, bias, matrix, colour, flags
        if (size < 2)
            return false;
        // A 3 x 3 matrix gives 2 + 4 + 4 + 36 + 4 + 1 = 51 bytes.
        bodySize = 2 + 4 + 4 + size_t(data[0]) * data[1] * 4 + 4 + 1;
        return true;
    case 6: // colour matrix: 20 floats
        bodySize = 80;
        return true;
    default:
        return false;
    }
}

TKP_TagDefineShape* asShape(TKP_Tag& tag) {
    return dynamic_cast<TKP_TagDefineShape*>(&tag);
}

} // namespace

bool walkShape(std::vector<uint8_t>& bytes, int shapeVersion, const ShapeWalkParams& params) {
    if (bytes.empty())
        return false;
    return ShapeWalker(bytes, shapeVersion, params).run();
}

bool walkButton2(const std::vector<uint8_t>& body, const ConversionList& list,
                 std::vector<uint8_t>& out) {
    // The records start after the button ID, a flag byte and the 16-bit action offset, five bytes
    // in all.
    if (body.size() < 5)
        return false;
    TKP_Reader r(body.data(), body.size());
    r.setPosition(5);
    // Positions in both lists refer to `body`. Nothing is applied until the whole record list has
    // been read, so `out` is untouched when false is returned.
    std::vector<std::pair<size_t, uint16_t>> patches;
    std::vector<std::pair<size_t, size_t>> removed;
    for (;;) {
        size_t start = r.position();
        uint8_t flags = r.readU8();
        if (!r.ok())
            return false;
        if (flags == 0)
            break;
        size_t idAt = r.position();
        uint16_t id = r.readU16();
        r.readU16(); // depth
        r.skipMatrix();
        r.skipCXFormWithAlpha();
        if (flags & 0x10) {
            uint8_t count = r.readU8();
            for (int i = 0; i < count && r.ok(); ++i) {
                uint8_t filterId = r.readU8();
                size_t size = 0;
                if (!r.ok() || !filterBodySize(filterId, r.currentAddress(), r.remaining(), size))
                    return false;
                r.skip(size);
            }
        }
        if (flags & 0x20)
            r.readU8(); // blend mode
        if (!r.ok())
            return false;
        uint16_t newId = 0;
        if (translateCharacterId(list, id, newId))
            patches.emplace_back(idAt, newId);
        else
            removed.emplace_back(start, r.position());
    }
    out = body;
    // IDs are patched before any erase, while the recorded positions still match the copy.
    for (const auto& [at, id] : patches)
        putLEAt<uint16_t>(out.data() + at, id);
    size_t removedBytes = 0;
    // Erasing from the last range back keeps the positions of the earlier ranges valid.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        out.erase(out.begin() + long(it->first), out.begin() + long(it->second));
        removedBytes += it->second - it->first;
    }
    // The offset counts from its own field, and the removed records lie between it and the
    // actions. An offset of 60 with 25 bytes removed becomes 35; 0 means no actions and is kept,
    // and the subtraction stops at 0 instead of wrapping.
    uint16_t actionOffset = getLE<uint16_t>(out.data() + 3);
    if (actionOffset != 0 && removedBytes > 0)
        putLEAt<uint16_t>(out.data() + 3,
                          uint16_t(actionOffset > removedBytes ? actionOffset - removedBytes : 0));
    return true;
}

bool setShapeLineWidth(TKP_Tag& tag, int widthPx) {
    TKP_TagDefineShape* shape = asShape(tag);
    return shape && shape->setLineWidth(widthPx);
}

bool setShapeLineColor(TKP_Tag& tag, uint32_t color) {
    TKP_TagDefineShape* shape = asShape(tag);
    return shape && shape->setLineColor(color);
}

bool setShapeFillColor(TKP_Tag& tag, uint32_t color) {
    TKP_TagDefineShape* shape = asShape(tag);
    return shape && shape->setFillColor(color);
}

bool readPlaceObjectMatrix(const TKP_Tag& tag, TKP_PlacementMatrix& out) {
    out = TKP_PlacementMatrix();
    if (tag.code() != SwfTag::PlaceObject2)
        return false;
    TKP_Reader r(tag.data().data(), tag.data().size());
    // Values are gathered here and handed to `out` only after the last read succeeded, so a short
    // body cannot leave it half filled.
    TKP_PlacementMatrix m;
    uint8_t flags = r.readU8();
    r.readU16(); // depth
    if (flags & 0x02)
        r.readU16();
    if (flags & 0x04) {
        SwfMatrixFields f = readMatrixFields(r);
        if (f.hasScale) {
            m.m11 = f.scaleX;
            m.m22 = f.scaleY;
        }
        if (f.hasRotate) {
            // Both skew terms change sign on the way into the matrix.
            m.m12 = -f.rotateSkew0;
            m.m21 = -f.rotateSkew1;
        }
        // Positions are rounded to whole pixels; in the default rounding mode halves go to the
        // even number, so 50 twips, or 2.5 pixels, become 2.
        m.x = int(std::nearbyint(Twips(f.translateX).pixels()));
        m.y = int(std::nearbyint(Twips(f.translateY).pixels()));
    }
    if (flags & 0x08) {
        SwfCXFormFields c = readCXFormFields(r);
        // A multiplier of 256 means 1.0. 128 gives 127.5 and is cut to 127; values above 256 or
        // below 0 are clamped. Add terms have no effect on the result.
        int32_t mult = c.hasMultTerms ? c.alphaMult : 256;
        m.alpha = std::clamp(int(std::trunc(mult / 256.0 * 255.0)), 0, 255);
    }
    if (!r.ok())
        return false;
    out = m;
    return true;
}

std::unique_ptr<TKP_TagPlaceObject2> clonePlaceObject2Tag(const TKP_Tag& tag) {
    auto copy = std::make_unique<TKP_TagPlaceObject2>();
    // The tag was read once already, so its body holds what a placement needs.
    (void)copy->setData(tag.code(), tag.data().data(), tag.data().size(), 0);
    return copy;
}

} // namespace sc
