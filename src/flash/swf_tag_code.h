// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace sc {

// SWF tag codes written or read by this library.
namespace SwfTag {
// Names the numeric codes that identify tags in a SWF file. The file format fixes the values, so a
// changed number would produce a different tag. End closes the movie's tag list and also the
// nested list of a sprite.
constexpr uint16_t End = 0;
// The code sits above a six-bit length in the tag header, so a ShowFrame, which has no body, is
// the word 1 << 6 = 0x0040.
constexpr uint16_t ShowFrame = 1;
constexpr uint16_t DefineShape = 2;
constexpr uint16_t RemoveObject = 5;
constexpr uint16_t DefineBits = 6;
constexpr uint16_t JPEGTables = 8;
constexpr uint16_t SetBackgroundColor = 9;
constexpr uint16_t DoAction = 12;
constexpr uint16_t DefineSound = 14;
constexpr uint16_t StartSound = 15;
// Carries sound data in the format announced by the stream head that precedes it on the same
// timeline.
constexpr uint16_t SoundStreamBlock = 19;
constexpr uint16_t DefineBitsLossless = 20;
constexpr uint16_t DefineBitsJPEG2 = 21;
constexpr uint16_t DefineShape2 = 22;
constexpr uint16_t PlaceObject2 = 26;
constexpr uint16_t RemoveObject2 = 28;
constexpr uint16_t DefineShape3 = 32;
constexpr uint16_t DefineButton2 = 34;
constexpr uint16_t DefineBitsJPEG3 = 35;
constexpr uint16_t DefineBitsLossless2 = 36;
constexpr uint16_t DefineEditText = 37;
constexpr uint16_t DefineSprite = 39;
constexpr uint16_t FrameLabel = 43;
constexpr uint16_t SoundStreamHead2 = 45;
constexpr uint16_t DefineMorphShape = 46;
constexpr uint16_t DefineFont2 = 48;
constexpr uint16_t ExportAssets = 56;
constexpr uint16_t ImportAssets = 57;
constexpr uint16_t DoInitAction = 59;
constexpr uint16_t DefineVideoStream = 60;
constexpr uint16_t FileAttributes = 69;
constexpr uint16_t PlaceObject3 = 70;
constexpr uint16_t DefineFontAlignZones = 73;
constexpr uint16_t CSMTextSettings = 74;
constexpr uint16_t DefineFont3 = 75;
constexpr uint16_t SymbolClass = 76;
constexpr uint16_t DoABC = 82;
constexpr uint16_t DefineShape4 = 83;
constexpr uint16_t DefineMorphShape2 = 84;
constexpr uint16_t DefineSceneAndFrameLabelData = 86;
constexpr uint16_t DefineBinaryData = 87;
} // namespace SwfTag

} // namespace sc
