// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_shape.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace sc {

namespace {

using Curve = std::array<int64_t, 4>; // control x, y, anchor x, y

// The negation is done in 64 bits, so the most negative 32-bit value is fine; v must not be the
// most negative 64-bit value.
uint64_t mag(int64_t v) {
    return v < 0 ? uint64_t(-v) : uint64_t(v);
}

// The limit is symmetric. -65536 would fit 17 signed bits, but edgeBits sizes by magnitude and
// would ask for 18, which NumBits cannot express.
bool fitsEdge(int64_t v) {
    return mag(v) <= uint64_t(kMaxEdgeDelta);
}

// Field width of edge deltas: the sign bit included, never below 2.
int edgeBits(int64_t a, int64_t b, int64_t c = 0, int64_t d = 0) {
    // The floor of 2 exists because the records store the width minus 2. A delta of 65535 gives
    // 17, stored as 15, the largest value of the 4-bit field.
    return std::max(2, FSWFStream::bitCount(FSWFStream::maxAbs4(a, b, c, d), 1));
}

// Nearest integer of num / den (den > 0), halves rounded up.
int64_t roundDiv(int64_t num, int64_t den) {
    int64_t n = 2 * num + den;
    int64_t d = 2 * den;
    int64_t q = n / d;
    // Division truncates toward zero, so a negative quotient with a remainder is moved down by one
    // to get the floor. For -5 / 4, n is -6 and d is 8: q is 0 and becomes -1.
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// Pieces of a straight edge, each short enough for one record, that add up
// exactly to the edge.
std::vector<std::array<int64_t, 2>> straightPieces(int64_t dx, int64_t dy) {
    uint64_t m = std::max(mag(dx), mag(dy));
    // Rounds the division up, with one piece for a zero edge so that it still gives a record. A
    // largest delta of 100000 gives 165534 / 65535 = 2 pieces.
    int64_t n = m == 0 ? 1 : int64_t((m + kMaxEdgeDelta - 1) / kMaxEdgeDelta);
    std::vector<std::array<int64_t, 2>> out;
    out.reserve(size_t(n));
    // Each piece is the difference of two truncated positions along the edge, so rounding errors
    // cancel in the sum. A dx of 100001 in two pieces gives 50000 and 50001.
    for (int64_t i = 0; i < n; ++i)
        out.push_back({dx * (i + 1) / n - dx * i / n, dy * (i + 1) / n - dy * i / n});
    return out;
}

// Splits a curve at its middle (de Casteljau on whole twips) until every
// piece fits; the anchors of the pieces add up exactly to the curve's.
void curvePieces(const Curve& c, int depth, std::vector<Curve>& out) {
    // All four deltas have to fit, since a curve record has one width for them all. At depth 0 the
    // piece is taken as it is, which bounds the recursion.
    bool fits = fitsEdge(c[0]) && fitsEdge(c[1]) && fitsEdge(c[2]) && fitsEdge(c[3]);
    if (fits || depth == 0) {
        out.push_back(c);
        return;
    }
    // Points relative to the start: P1 = control, P2 = control + anchor.
    int64_t p1x = c[0], p1y = c[1];
    // The anchor is stored relative to the control point, so the two are added to get the end
    // point relative to the start.
    int64_t p2x = c[0] + c[2], p2y = c[1] + c[3];
    // m1 and m2 are the middles of the two control legs and mx, my is the point on the curve
    // halfway, taken from the unrounded points to avoid rounding twice. Control (100000, 0) with
    // anchor (0, 100000) gives m1 (50000, 0), m2 (100000, 50000) and middle (75000, 25000).
    int64_t m1x = roundDiv(p1x, 2), m1y = roundDiv(p1y, 2);
    int64_t m2x = roundDiv(p1x + p2x, 2), m2y = roundDiv(p1y + p2y, 2);
    int64_t mx = roundDiv(2 * p1x + p2x, 4), my = roundDiv(2 * p1y + p2y, 4);
    // The first half must go out first: every record starts where the one before it ended. The
    // halves share the rounded middle point, so no gap opens between them.
    curvePieces({m1x, m1y, mx - m1x, my - m1y}, depth - 1, out);
    curvePieces({m2x - mx, m2y - my, p2x - m2x, p2y - m2y}, depth - 1, out);
}

// Used by both pieceCount and writeToStream of the curved edge, so the count agrees with the
// records written.
std::vector<Curve> curvePieces(const Curve& c) {
    std::vector<Curve> out;
    // 2^34 twips need at most 18 halvings to fit; a few more absorb rounding.
    curvePieces(c, 24, out);
    return out;
}

// Expects deltas already cut to size by straightPieces. A horizontal delta of 200 has width 9, is
// stored with NumBits 7 and takes 17 bits in all.
void writeStraight(FSWFStream& s, int64_t dx, int64_t dy) {
    int n = edgeBits(dx, dy);
    s.writeUB(1, 1); // TypeFlag: edge
    s.writeUB(1, 1); // StraightFlag
    s.writeUB(n - 2, 4, "StraightEdge.NumBits");
    // A zero edge is not general and has no dx, so it goes out as a vertical line with DeltaY 0.
    bool general = dx != 0 && dy != 0;
    s.writeUB(general ? 1 : 0, 1);
    if (general) {
        s.writeSB(dx, n, "StraightEdge.DeltaX");
        s.writeSB(dy, n, "StraightEdge.DeltaY");
    } else if (dx != 0) {
        s.writeUB(0, 1); // horizontal
        s.writeSB(dx, n, "StraightEdge.DeltaX");
    } else {
        s.writeUB(1, 1); // vertical
        s.writeSB(dy, n, "StraightEdge.DeltaY");
    }
}

void writeCurved(FSWFStream& s, const Curve& c) {
    // The largest of the four deltas sets the width for all. Nothing is aligned afterwards,
    // because shape records follow each other bit by bit.
    int n = edgeBits(c[0], c[1], c[2], c[3]);
    s.writeUB(1, 1); // TypeFlag: edge
    s.writeUB(0, 1); // StraightFlag
    s.writeUB(n - 2, 4, "CurvedEdge.NumBits");
    s.writeSB(c[0], n, "CurvedEdge.ControlDeltaX");
    s.writeSB(c[1], n, "CurvedEdge.ControlDeltaY");
    s.writeSB(c[2], n, "CurvedEdge.AnchorDeltaX");
    s.writeSB(c[3], n, "CurvedEdge.AnchorDeltaY");
}

void writeStyleCount(FSWFStream& s, int count, const char* field) {
    // 255 itself needs the long form, because the byte 0xFF is the marker for it: 254 is written
    // as FE, 255 as FF FF 00.
    if (count < 255) {
        s.writeByte(uint32_t(count));
    } else {
        s.writeByte(0xFF);
        s.writeU16Checked(count, field);
    }
}

// Works on a copy, so the caller's colour keeps its own mode. A colour built as RGB goes out with
// alpha 255.
FColor rgba(FColor c) {
    c.setAlphaMode(true);
    return c;
}

} // namespace

// ---- styles ----

FFillStyleSolid::FFillStyleSolid(FColor color) : m_color(rgba(color)) {}

// The constructor has forced the alpha mode on, so this is five bytes in all; opaque red gives 00
// FF 00 00 FF.
void FFillStyleSolid::writeToStream(FSWFStream& stream) const {
    stream.writeByte(0x00);
    m_color.writeToStream(stream);
}

FFillStyleBitmap::FFillStyleBitmap(uint16_t bitmapId, FMatrix matrix)
    : m_bitmapId(bitmapId), m_matrix(matrix) {}

// Only the ID links the fill to its bitmap, so the bitmap character has to be defined in the movie
// before the shape.
void FFillStyleBitmap::writeToStream(FSWFStream& stream) const {
    stream.writeByte(kType);
    stream.writeWord(m_bitmapId);
    m_matrix.writeToStream(stream);
}

FLineStyle::FLineStyle(Twips width, FColor color) : m_width(width), m_color(rgba(color)) {}

void FLineStyle::writeToStream(FSWFStream& stream) const {
    stream.writeU16Checked(m_width.get(), "LineStyle.Width");
    m_color.writeToStream(stream);
}

// The count after the append is the 1-based index, which leaves 0 free for no style. The pointer
// must not be null, as writeToStream dereferences each one.
int FFillStyleArray::add(std::unique_ptr<FFillStyle> style) {
    m_styles.push_back(std::move(style));
    return count();
}

void FFillStyleArray::writeToStream(FSWFStream& stream) const {
    writeStyleCount(stream, count(), "FillStyleCount");
    for (const auto& style : m_styles)
        style->writeToStream(stream);
}

// Line styles are numbered from 1 on their own, independently of the fill styles.
int FLineStyleArray::add(std::unique_ptr<FLineStyle> style) {
    m_styles.push_back(std::move(style));
    return count();
}

void FLineStyleArray::writeToStream(FSWFStream& stream) const {
    writeStyleCount(stream, count(), "LineStyleCount");
    for (const auto& style : m_styles)
        style->writeToStream(stream);
}

// ---- records ----

FShapeRecChange::FShapeRecChange(bool stateLineStyle, bool stateFillStyle1, bool stateFillStyle0,
                                 bool stateMoveTo, Twips moveDeltaX, Twips moveDeltaY,
                                 int fillStyle0, int fillStyle1, int lineStyle)
    : m_stateLineStyle(stateLineStyle), m_stateFillStyle1(stateFillStyle1),
      m_stateFillStyle0(stateFillStyle0), m_stateMoveTo(stateMoveTo), m_moveDeltaX(moveDeltaX),
      m_moveDeltaY(moveDeltaY),
      m_moveBits(
          FSWFStream::bitCount(FSWFStream::maxAbs4(moveDeltaX.get(), moveDeltaY.get(), 0, 0), 1)),
      m_fillStyle0(fillStyle0), m_fillStyle1(fillStyle1), m_lineStyle(lineStyle) {}

// At least one state flag has to be set. With all four off, the six bits are the same as those of
// FShapeRecEnd, and a reader would end the shape here.
void FShapeRecChange::writeToStream(FSWFStream& s) const {
    s.writeUB(0, 1); // TypeFlag: not an edge
    s.writeUB(0, 1); // StateNewStyles
    s.writeUB(m_stateLineStyle, 1);
    s.writeUB(m_stateFillStyle1, 1);
    s.writeUB(m_stateFillStyle0, 1);
    s.writeUB(m_stateMoveTo, 1);
    // The values follow in the reverse order of their flags: move, fill style 0, fill style 1,
    // line style. A reader relies on this order because the fields carry no labels.
    if (m_stateMoveTo) {
        s.writeUB(m_moveBits, 5, "StyleChange.MoveBits");
        s.writeSB(m_moveDeltaX.get(), m_moveBits, "StyleChange.MoveDeltaX");
        s.writeSB(m_moveDeltaY.get(), m_moveBits, "StyleChange.MoveDeltaY");
    }
    // The index widths come from the owning shape through setFillBits and setLineBits and are 0
    // until then, so a record must be handed to its owner before it is written.
    if (m_stateFillStyle0)
        s.writeUB(m_fillStyle0, m_fillBits, "StyleChange.FillStyle0");
    if (m_stateFillStyle1)
        s.writeUB(m_fillStyle1, m_fillBits, "StyleChange.FillStyle1");
    if (m_stateLineStyle)
        s.writeUB(m_lineStyle, m_lineBits, "StyleChange.LineStyle");
}

FShapeRecEdgeStraight::FShapeRecEdgeStraight(Twips deltaX, Twips deltaY)
    : m_deltaX(deltaX), m_deltaY(deltaY) {}

int FShapeRecEdgeStraight::numBits() const {
    // Measures the whole edge, so the result can exceed what a record holds: 100000 gives 18,
    // while its two pieces of 50000 are written with 17.
    return edgeBits(m_deltaX.get(), m_deltaY.get());
}

int FShapeRecEdgeStraight::pieceCount() const {
    // Does the same split as writeToStream, so the two agree, at the price of building the list
    // again.
    return int(straightPieces(m_deltaX.get(), m_deltaY.get()).size());
}

void FShapeRecEdgeStraight::writeToStream(FSWFStream& stream) const {
    for (const auto& p : straightPieces(m_deltaX.get(), m_deltaY.get()))
        writeStraight(stream, p[0], p[1]);
}

FShapeRecEdgeCurved::FShapeRecEdgeCurved(Twips controlDeltaX, Twips controlDeltaY,
                                         Twips anchorDeltaX, Twips anchorDeltaY)
    : m_controlDeltaX(controlDeltaX), m_controlDeltaY(controlDeltaY), m_anchorDeltaX(anchorDeltaX),
      m_anchorDeltaY(anchorDeltaY) {}

int FShapeRecEdgeCurved::numBits() const {
    return edgeBits(m_controlDeltaX.get(), m_controlDeltaY.get(), m_anchorDeltaX.get(),
                    m_anchorDeltaY.get());
}

int FShapeRecEdgeCurved::pieceCount() const {
    return int(curvePieces({m_controlDeltaX.get(), m_controlDeltaY.get(), m_anchorDeltaX.get(),
                            m_anchorDeltaY.get()})
                   .size());
}

void FShapeRecEdgeCurved::writeToStream(FSWFStream& stream) const {
    for (const Curve& c : curvePieces({m_controlDeltaX.get(), m_controlDeltaY.get(),
                                       m_anchorDeltaX.get(), m_anchorDeltaY.get()}))
        writeCurved(stream, c);
}

void FShapeRecEnd::writeToStream(FSWFStream& stream) const {
    // One zero for the type flag and five for the state flags mark the end. The flush then lets
    // whatever follows start on a whole byte.
    stream.writeUB(0, 6);
    stream.flushBits();
}

// ---- shapes ----

FShapeWStyle::FShapeWStyle(FFillStyleArray fills, FLineStyleArray lines)
    : m_fills(std::move(fills)), m_lines(std::move(lines)),
      m_numFillBits(FSWFStream::bitCount(uint32_t(m_fills.count()), 0)),
      m_numLineBits(FSWFStream::bitCount(uint32_t(m_lines.count()), 0)) {}

void FShapeWStyle::addRecord(std::unique_ptr<FShapeRec> record) {
    // The widths were fixed in the constructor from the style counts: three fills need 2 bits,
    // enough for indices 0 to 3. The record must not be null.
    record->setFillBits(m_numFillBits);
    record->setLineBits(m_numLineBits);
    m_records.push_back(std::move(record));
}

void FShapeWStyle::writeToStream(FSWFStream& stream) const {
    m_fills.writeToStream(stream);
    m_lines.writeToStream(stream);
    // The two widths fill one byte together and must come before the records, since a reader needs
    // them to read the style indices.
    stream.writeUB(m_numFillBits, 4, "NumFillBits");
    stream.writeUB(m_numLineBits, 4, "NumLineBits");
    for (const auto& record : m_records)
        record->writeToStream(stream);
    stream.flushBits();
}

FDTDefineShape3::FDTDefineShape3(FObjCollection& movie, FRect bounds)
    : FDT(movie), m_bounds(bounds) {}

FDTDefineShape3::~FDTDefineShape3() = default;

void FDTDefineShape3::misuse(const char* what) {
    // Keeps the first misuse only, as later ones often follow from it. Building goes on, and
    // writeToStream reports the text.
    if (m_error.empty())
        m_error = "Shape " + std::to_string(m_id) + ": " + what;
}

int FDTDefineShape3::addFillStyle(std::unique_ptr<FFillStyle> fill) {
    // A non-null m_shape means that the styles are finished. The index widths are already settled
    // by then, so a late style is dropped and 0, the index for no style, is returned.
    if (m_shape) {
        misuse("fill style added after the styles were finished");
        return 0;
    }
    if (!fill) {
        misuse("missing fill style");
        return 0;
    }
    return m_fills.add(std::move(fill));
}

int FDTDefineShape3::addSolidFill(FColor color) {
    return addFillStyle(std::make_unique<FFillStyleSolid>(color));
}

int FDTDefineShape3::addLineStyle(Twips width, FColor color) {
    if (m_shape) {
        misuse("line style added after the styles were finished");
        return 0;
    }
    return m_lines.add(std::make_unique<FLineStyle>(width, color));
}

void FDTDefineShape3::finishStyles() {
    // A second call would replace the shape, and the records in it, with one built from arrays
    // that were already moved away.
    if (m_shape) {
        misuse("styles finished twice");
        return;
    }
    m_shape = std::make_unique<FShapeWStyle>(std::move(m_fills), std::move(m_lines));
}

void FDTDefineShape3::addShapeRecord(std::unique_ptr<FShapeRec> record) {
    // Records need the index widths, which exist only once finishStyles has built the shape from
    // the final style counts.
    if (!m_shape) {
        misuse("shape record added before the styles were finished");
        return;
    }
    if (!record) {
        misuse("missing shape record");
        return;
    }
    m_shape->addRecord(std::move(record));
}

void FDTDefineShape3::writeToStream(FSWFStream& stream) {
    // Checks the order of building one last time; only the last record is tested for being the end
    // record. An earlier misuse keeps its message, because misuse does not overwrite it.
    if (!m_shape)
        misuse("written before the styles were finished");
    else if (m_shape->records().empty() ||
             !dynamic_cast<const FShapeRecEnd*>(m_shape->records().back().get()))
        misuse("written without its end record");
    if (!m_error.empty()) {
        // The stream is marked as failed and no part of the tag is written.
        stream.fail(m_error);
        return;
    }
    // The body is built in a stream of its own because a SWF tag header, which comes first, holds
    // the length of the body.
    FSWFStream body = stream.subStream();
    body.writeWord(m_id);
    m_bounds.writeToStream(body);
    m_shape->writeToStream(body);
    stream.writeTag(SwfTag::DefineShape3, body);
}

void FShape::addRecord(std::unique_ptr<FShapeRec> record) {
    // A null record is ignored without an error, unlike in FDTDefineShape3, so the loop in
    // writeToStream can dereference every entry.
    if (record)
        m_records.push_back(std::move(record));
}

void FShape::writeToStream(FSWFStream& stream) const {
    stream.writeUB(m_fillBits, 4, "Shape.NumFillBits");
    stream.writeUB(m_lineBits, 4, "Shape.NumLineBits");
    for (const auto& record : m_records) {
        // The widths are handed over at write time, so setFillBits and setLineBits may be called
        // after the records were added. This changes the records even though the method is const.
        record->setFillBits(m_fillBits);
        record->setLineBits(m_lineBits);
        record->writeToStream(stream);
    }
    stream.flushBits();
}

} // namespace sc
