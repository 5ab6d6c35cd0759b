// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sc {

// One entry of the movie size combo boxes.
struct MovieSizePreset {
    const char* caption;
    int width;
    int height;
};

// Named keys, by Windows virtual-key code (the code the stored records use).
struct KeyName {
    uint16_t code;
    const char* name;
};

// A font charset with the Windows code page of its 8-bit text.
struct TCharSetRec {
    const char* name;
    uint16_t charset;
    uint16_t codePage;
};

inline constexpr std::array<MovieSizePreset, 7> kMovieSizePresets = {{
    {"960 x 600 - Web", 960, 600},
    {"800 x 600 - CD", 800, 600},
    {"640 x 360 - Blog", 640, 360},
    {"480 x 320 - iPhone", 480, 320},
    {"960 x 640 - iPhone 4", 960, 640},
    {"320 x 240 - iPod", 320, 240},
    {"1280 x 720 - HD", 1280, 720},
}};

inline constexpr std::array<KeyName, 55> kKeyNameTable = {{
    {0x70, "F1"},       {0x71, "F2"},     {0x72, "F3"},        {0x73, "F4"},
    {0x74, "F5"},       {0x75, "F6"},     {0x76, "F7"},        {0x77, "F8"},
    {0x78, "F9"},       {0x79, "F10"},    {0x7A, "F11"},       {0x7B, "F12"},
    {0x7C, "F13"},      {0x7D, "F14"},    {0x7E, "F15"},       {0x7F, "F16"},
    {0x80, "F17"},      {0x81, "F18"},    {0x82, "F19"},       {0x83, "F20"},
    {0x84, "F21"},      {0x85, "F22"},    {0x86, "F23"},       {0x87, "F24"},
    {0x0D, "RETURN"},   {0x20, "SPACE"},  {0x21, "PRIOR"},     {0x22, "NEXT"},
    {0x23, "END"},      {0x24, "HOME"},   {0x25, "LEFT"},      {0x26, "UP"},
    {0x27, "RIGHT"},    {0x28, "DOWN"},   {0x29, "SELECT"},    {0x2C, "PRINT SCREEN"},
    {0x2D, "INSERT"},   {0x2E, "DELETE"}, {0x60, "0"},         {0x61, "1"},
    {0x62, "2"},        {0x63, "3"},      {0x64, "4"},         {0x65, "5"},
    {0x66, "6"},        {0x67, "7"},      {0x68, "8"},         {0x69, "9"},
    {0x6A, "MULTIPLY"}, {0x6B, "ADD"},    {0x6C, "SEPARATOR"}, {0x6D, "SUBSTRACT"},
    {0x6E, "DECIMAL"},  {0x6F, "DIVIDE"}, {0x13, "PAUSE"},
}};

inline constexpr std::array<TCharSetRec, 19> kCharSetTable = {{
    {"ANSI_CHARSET", 0, 1252},         {"DEFAULT_CHARSET", 1, 1252},
    {"SYMBOL_CHARSET", 2, 42},         {"SHIFTJIS_CHARSET", 128, 932},
    {"HANGEUL_CHARSET", 129, 949},     {"GB2312_CHARSET", 134, 936},
    {"CHINESEBIG5_CHARSET", 136, 950}, {"OEM_CHARSET", 255, 1252},
    {"JOHAB_CHARSET", 130, 1252},      {"HEBREW_CHARSET", 177, 1255},
    {"ARABIC_CHARSET", 178, 1256},     {"GREEK_CHARSET", 161, 1253},
    {"TURKISH_CHARSET", 162, 1254},    {"VIETNAMESE_CHARSET", 163, 1252},
    {"THAI_CHARSET", 222, 874},        {"EASTEUROPE_CHARSET", 238, 1250},
    {"RUSSIAN_CHARSET", 204, 1251},    {"MAC_CHARSET", 77, 1252},
    {"BALTIC_CHARSET", 186, 1257},
}};

// A keyboard shortcut as the stored records keep it: the virtual-key code in
// the low bits and the modifier flags above.
using TShortCut = uint16_t;
inline constexpr TShortCut kScShift = 0x2000;
inline constexpr TShortCut kScCtrl = 0x4000;
inline constexpr TShortCut kScAlt = 0x8000;

// Code page of the first charset entry with that charset, 1252 when none.
uint16_t charsetToCodePage(uint16_t charset);

// Digits, letters A to Z and every key of the key-name table.
bool isNamedKey(int keyCode);

// Display name of a key: the character for digits and letters, the table's
// name for named keys, empty otherwise.
std::string keyDisplayName(int keyCode);

// "CTRL + ", "SHIFT + ", "ALT + " for the modifiers present, then the key's
// display name; for example Ctrl+Shift+F5 gives "CTRL + SHIFT + F5".
std::string shortCutToDisplayText(TShortCut shortCut);

} // namespace sc
