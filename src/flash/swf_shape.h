// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_records.h"
#include "flash/swf_tag.h"
#include "flash/swf_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class FSWFStream;
class FObjCollection;

// ---- fill and line styles ----

class FAFillStyle {
public:
    virtual ~FAFillStyle() = default;
    virtual void writeToStream(FSWFStream& stream) const = 0;
};

class FFillStyle : public FAFillStyle {};

// Solid fill: type 0x00 and the colour, always as RGBA.
class FFillStyleSolid : public FFillStyle {
public:
    explicit FFillStyleSolid(FColor color);
    const FColor& color() const { return m_color; }
    void writeToStream(FSWFStream& stream) const override;

private:
    FColor m_color;
};

// Clipped bitmap fill without smoothing (type 0x43); the matrix maps bitmap
// pixels to shape coordinates.
class FFillStyleBitmap : public FFillStyle {
public:
    static constexpr uint8_t kType = 0x43;

    FFillStyleBitmap(uint16_t bitmapId, FMatrix matrix);
    uint16_t bitmapId() const { return m_bitmapId; }
    const FMatrix& matrix() const { return m_matrix; }
    void writeToStream(FSWFStream& stream) const override;

private:
    uint16_t m_bitmapId;
    FMatrix m_matrix;
};

class FALineStyle {
public:
    virtual ~FALineStyle() = default;
    virtual void writeToStream(FSWFStream& stream) const = 0;
};

// Width in twips (16 bits) and the colour, always as RGBA.
class FLineStyle : public FALineStyle {
public:
    FLineStyle(Twips width, FColor color);
    Twips width() const { return m_width; }
    const FColor& color() const { return m_color; }
    void writeToStream(FSWFStream& stream) const override;

private:
    Twips m_width;
    FColor m_color;
};

// Style arrays: the count as one byte below 255, else 0xFF and a 16-bit count;
// then every style in order.
class FFillStyleArray {
public:
    // Returns the 1-based index of the style.
    int add(std::unique_ptr<FFillStyle> style);
    int count() const { return int(m_styles.size()); }
    void writeToStream(FSWFStream& stream) const;

private:
    std::vector<std::unique_ptr<FFillStyle>> m_styles;
};

class FLineStyleArray {
public:
    int add(std::unique_ptr<FLineStyle> style);
    int count() const { return int(m_styles.size()); }
    void writeToStream(FSWFStream& stream) const;

private:
    std::vector<std::unique_ptr<FLineStyle>> m_styles;
};

// ---- shape records ----

// One record of a SHAPE. The owner hands it the widths of the style indices
// before it is written.
class FShapeRec {
public:
    virtual ~FShapeRec() = default;
    virtual void writeToStream(FSWFStream& stream) const = 0;
    virtual void setFillBits(int bits) = 0;
    virtual void setLineBits(int bits) = 0;
};

// Style change: the move and the style indices that are flagged. New styles
// are never written (StateNewStyles 0). Indices are 1-based, 0 = none; the
// move is relative to the shape origin.
class FShapeRecChange : public FShapeRec {
public:
    FShapeRecChange(bool stateLineStyle, bool stateFillStyle1, bool stateFillStyle0,
                    bool stateMoveTo, Twips moveDeltaX, Twips moveDeltaY, int fillStyle0,
                    int fillStyle1, int lineStyle);

    bool stateLineStyle() const { return m_stateLineStyle; }
    bool stateFillStyle1() const { return m_stateFillStyle1; }
    bool stateFillStyle0() const { return m_stateFillStyle0; }
    bool stateMoveTo() const { return m_stateMoveTo; }
    Twips moveDeltaX() const { return m_moveDeltaX; }
    Twips moveDeltaY() const { return m_moveDeltaY; }
    int moveBits() const { return m_moveBits; }
    int fillStyle0() const { return m_fillStyle0; }
    int fillStyle1() const { return m_fillStyle1; }
    int lineStyle() const { return m_lineStyle; }
    int fillBits() const { return m_fillBits; }
    int lineBits() const { return m_lineBits; }

    void writeToStream(FSWFStream& stream) const override;
    void setFillBits(int bits) override { m_fillBits = bits; }
    void setLineBits(int bits) override { m_lineBits = bits; }

private:
    bool m_stateLineStyle, m_stateFillStyle1, m_stateFillStyle0, m_stateMoveTo;
    Twips m_moveDeltaX, m_moveDeltaY;
    int m_moveBits;
    int m_fillStyle0, m_fillStyle1, m_lineStyle;
    int m_fillBits = 0, m_lineBits = 0;
};

// Largest edge delta one edge record holds: NumBits is a 4-bit field plus 2,
// so at most 17 signed bits.
constexpr int32_t kMaxEdgeDelta = 65535;

// Straight edge: the general form when both deltas are non-zero, else the
// horizontal or vertical form with the one delta. An edge longer than one
// record holds is written as several equal records along the same line.
class FShapeRecEdgeStraight : public FShapeRec {
public:
    FShapeRecEdgeStraight(Twips deltaX, Twips deltaY);

    Twips deltaX() const { return m_deltaX; }
    Twips deltaY() const { return m_deltaY; }
    bool generalLine() const { return m_deltaX.get() != 0 && m_deltaY.get() != 0; }
    bool verticalLine() const { return !generalLine() && m_deltaX.get() == 0; }
    // Field width of the deltas (at least 2) when written as one record.
    int numBits() const;
    // Records written: 1 unless the edge has to be split.
    int pieceCount() const;

    void writeToStream(FSWFStream& stream) const override;
    void setFillBits(int) override {}
    void setLineBits(int) override {}

private:
    Twips m_deltaX, m_deltaY;
};

// Quadratic curve: control point and anchor, each relative to the point
// before. A curve longer than one record holds is split in halves until
// every piece fits; the pieces end exactly at the anchor.
class FShapeRecEdgeCurved : public FShapeRec {
public:
    FShapeRecEdgeCurved(Twips controlDeltaX, Twips controlDeltaY, Twips anchorDeltaX,
                        Twips anchorDeltaY);

    Twips controlDeltaX() const { return m_controlDeltaX; }
    Twips controlDeltaY() const { return m_controlDeltaY; }
    Twips anchorDeltaX() const { return m_anchorDeltaX; }
    Twips anchorDeltaY() const { return m_anchorDeltaY; }
    int numBits() const;
    int pieceCount() const;

    void writeToStream(FSWFStream& stream) const override;
    void setFillBits(int) override {}
    void setLineBits(int) override {}

private:
    Twips m_controlDeltaX, m_controlDeltaY, m_anchorDeltaX, m_anchorDeltaY;
};

// End of a shape: six zero bits, then the stream is aligned.
class FShapeRecEnd : public FShapeRec {
public:
    void writeToStream(FSWFStream& stream) const override;
    void setFillBits(int) override {}
    void setLineBits(int) override {}
};

// ---- shapes ----

// SHAPEWITHSTYLE: the two style arrays, the index widths fixed from their
// counts, and the records.
class FShapeWStyle {
public:
    FShapeWStyle(FFillStyleArray fills, FLineStyleArray lines);

    int numFillBits() const { return m_numFillBits; }
    int numLineBits() const { return m_numLineBits; }
    const FFillStyleArray& fillStyles() const { return m_fills; }
    const FLineStyleArray& lineStyles() const { return m_lines; }
    const std::vector<std::unique_ptr<FShapeRec>>& records() const { return m_records; }

    // Gives the record the index widths and appends it.
    void addRecord(std::unique_ptr<FShapeRec> record);
    void writeToStream(FSWFStream& stream) const;

private:
    FFillStyleArray m_fills;
    FLineStyleArray m_lines;
    int m_numFillBits, m_numLineBits;
    std::vector<std::unique_ptr<FShapeRec>> m_records;
};

// DefineShape3 (32). Built in a fixed order: styles, finishStyles(), records
// ending with an FShapeRecEnd. A step out of that order (a style after
// finishStyles, a record before it, a missing style or record, writing an
// unfinished shape) is recorded and fails the movie when it is written.
class FDTDefineShape3 : public FDT {
public:
    // Takes a new character ID from the movie.
    FDTDefineShape3(FObjCollection& movie, FRect bounds);
    ~FDTDefineShape3() override;

    const FRect& bounds() const { return m_bounds; }

    // Return the 1-based index of the new style (0 on misuse).
    int addFillStyle(std::unique_ptr<FFillStyle> fill);
    int addSolidFill(FColor color);
    int addLineStyle(Twips width, FColor color);
    // Moves the styles into the shape; no style can be added afterwards.
    void finishStyles();
    void addShapeRecord(std::unique_ptr<FShapeRec> record);

    // Null before finishStyles().
    const FShapeWStyle* shape() const { return m_shape.get(); }
    // First misuse, empty when none.
    const std::string& buildError() const { return m_error; }

    void writeToStream(FSWFStream& stream) override;

private:
    void misuse(const char* what);

    FRect m_bounds;
    FFillStyleArray m_fills;
    FLineStyleArray m_lines;
    std::unique_ptr<FShapeWStyle> m_shape;
    std::string m_error;
};

// SHAPE of a font glyph: 4-bit fill and line index widths and the records.
class FShape {
public:
    FShape() = default;
    void setFillBits(int bits) { m_fillBits = bits; }
    void setLineBits(int bits) { m_lineBits = bits; }
    int fillBits() const { return m_fillBits; }
    int lineBits() const { return m_lineBits; }
    void addRecord(std::unique_ptr<FShapeRec> record);
    const std::vector<std::unique_ptr<FShapeRec>>& records() const { return m_records; }

    // The widths, each record with the widths given to it, then alignment.
    void writeToStream(FSWFStream& stream) const;

private:
    int m_fillBits = 0, m_lineBits = 0;
    std::vector<std::unique_ptr<FShapeRec>> m_records;
};

} // namespace sc
