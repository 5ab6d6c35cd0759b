// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_reader_tags.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sc {

// What a walk over an imported shape's styles changes.
enum class ShapeWalkMode {
    TranslateBitmaps, // bitmap fill IDs through the conversion list
    LineWidth,        // every line width
    LineColor,        // every line colour
    FillColor,        // every opaque white solid fill
};

struct ShapeWalkParams {
    ShapeWalkMode mode = ShapeWalkMode::TranslateBitmaps;
    const ConversionList* list = nullptr; // TranslateBitmaps
    uint16_t widthTwips = 0;              // LineWidth
    uint8_t red = 0, green = 0, blue = 0; // LineColor, FillColor
};

// Walks a DefineShape 1-4 body: the style arrays, then the shape records with
// the new styles of style changes, patching `bytes` in place as the mode asks.
// False when the body does not match the layout; `bytes` may then be partly
// patched, so callers walk a copy and keep it only on success.
bool walkShape(std::vector<uint8_t>& bytes, int shapeVersion, const ShapeWalkParams& params);

// Translates the characters of a DefineButton2 body's records into `out`. A
// record whose character has no pair is left out (the action offset follows).
// False when the records cannot be walked within the body.
bool walkButton2(const std::vector<uint8_t>& body, const ConversionList& list,
                 std::vector<uint8_t>& out);

// Recolouring of an imported DefineShape tag (see TKP_TagDefineShape). False
// for other tags or when the styles cannot be walked.
bool setShapeLineWidth(TKP_Tag& tag, int widthPx);
bool setShapeLineColor(TKP_Tag& tag, uint32_t color);
bool setShapeFillColor(TKP_Tag& tag, uint32_t color);

// The placement of an imported PlaceObject2 as a 2 x 2 matrix.
struct TKP_PlacementMatrix {
    int x = 0, y = 0; // pixels
    double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
    int alpha = 255; // 0..255
};
// Fields the tag lacks keep the defaults above. False when `tag` is not a
// PlaceObject2 or its body is malformed (`out` is then the defaults).
bool readPlaceObjectMatrix(const TKP_Tag& tag, TKP_PlacementMatrix& out);

// A used PlaceObject2 tag with a copy of `tag`'s code and bytes.
std::unique_ptr<TKP_TagPlaceObject2> clonePlaceObject2Tag(const TKP_Tag& tag);

} // namespace sc
