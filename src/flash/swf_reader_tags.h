// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flash/swf_parser.h"
#include "flash/swf_tag.h"
#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sc {

class FCTPlaceObject2;
class FObjCollection;
class FSWFStream;

// One renumbered character: its ID in the imported file and in the movie.
struct TKP_IdPair {
    uint16_t oldId = 0;
    uint16_t newId = 0;
    bool operator==(const TKP_IdPair&) const = default;
};
// The pairs of one merge, in the order the characters were renumbered.
using ConversionList = std::vector<TKP_IdPair>;

// The new ID of `oldId`: the last matching pair, or the first one when
// `firstMatch`. False when no pair matches.
bool translateCharacterId(const ConversionList& list, uint16_t oldId, uint16_t& newId,
                          bool firstMatch = false);

// A tag kept by the reader: a copy of its body and the places in it that change
// when it moves into another movie.
//
// Renumbering takes IDs from the movie being built. A tag whose references
// cannot be walked within its bytes is dropped (used() becomes false) rather
// than written with IDs that would name other characters of that movie; so is
// a placement of a character the imported file never defined in a kept tag.
class TKP_Tag : public FObj {
public:
    TKP_Tag() = default;

    uint16_t code() const { return m_code; }
    size_t length() const { return m_data.size(); }
    const std::vector<uint8_t>& data() const { return m_data; }
    // True for a tag that belongs inside a timeline, false for definitions.
    bool isControl() const { return m_isControl; }
    // Only used tags are written.
    bool used() const { return m_used; }

    // When used: the record header and the kept body.
    void writeToStream(FSWFStream& stream) override;

    // Keeps the code and a copy of the body. `nesting` counts the sprites
    // around the tag. An error when the body does not have the structure
    // the tag needs.
    virtual Status setData(uint16_t code, const uint8_t* data, size_t length, int nesting);

    // Gives every character the tag defines a new ID of `movie`, appending the
    // pairs to `list`, and translates the IDs the tag refers to.
    virtual void remapCharacterIds(ConversionList& list, FObjCollection& movie);
    // Points imported text at a font of the movie: `height` in pixels, `color`
    // 32-bit ARGB.
    virtual void replaceFont(uint16_t fontId, uint16_t height, uint32_t color);
    // Patches a placement's depth and character.
    virtual void setPlacement(uint16_t characterId, uint16_t depth);

protected:
    // Replaces the 16-bit value at `offset` when it lies within the body.
    bool patchU16(size_t offset, uint16_t value);
    // Drops the tag from the output.
    void drop() { m_used = false; }

    uint16_t m_code = 0;
    std::vector<uint8_t> m_data;
    bool m_isControl = true;
    bool m_used = false;
};

// A tag that is written back.
class TKP_TagUsed : public TKP_Tag {
public:
    TKP_TagUsed() { m_used = true; }
};

class TKP_TagShowFrame : public TKP_TagUsed {
public:
    bool isFrame() const override { return true; }
};

// A character definition: its ID is the first 16-bit value of the body.
class TKP_TagDefineChar : public TKP_TagUsed {
public:
    uint16_t oldId() const { return m_oldId; }
    uint16_t newId() const { return m_newId; }

    Status setData(uint16_t code, const uint8_t* data, size_t length, int nesting) override;
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;

protected:
    uint16_t m_oldId = 0;
    uint16_t m_newId = 0;
};

class TKP_TagDefineBits : public TKP_TagDefineChar {};
class TKP_TagDefineBitsJPEG2 : public TKP_TagDefineChar {};
class TKP_TagDefineBitsJPEG3 : public TKP_TagDefineChar {};
class TKP_TagDefineBitsLossless : public TKP_TagDefineChar {};
class TKP_TagDefineBitsLossless2 : public TKP_TagDefineChar {};
class TKP_TagDefineSound : public TKP_TagDefineChar {};
class TKP_TagDefineMorphShape : public TKP_TagDefineChar {};
class TKP_TagDefineMorphShape2 : public TKP_TagDefineChar {};
class TKP_DefineBinaryData : public TKP_TagDefineChar {};
// A video stream defines a character as well; its frames are not kept.
class TKP_TagDefineVideoStream : public TKP_TagDefineChar {};

// DefineShape 1 to 4: also translates the bitmap IDs of bitmap fills.
class TKP_TagDefineShape : public TKP_TagDefineChar {
public:
    explicit TKP_TagDefineShape(int version = 1) : m_shapeVersion(version) {}
    int shapeVersion() const { return m_shapeVersion; }
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;

    // Recolouring of imported shapes; each is false, with the body unchanged,
    // when the styles cannot be walked. Every line width becomes `widthPx`
    // (0..255) pixels; every line colour `color`; every opaque white solid
    // fill `color`. Colours are 0x00BBGGRR, alpha 255.
    bool setLineWidth(int widthPx);
    bool setLineColor(uint32_t color);
    bool setFillColor(uint32_t color);

private:
    int m_shapeVersion;
};
class TKP_TagDefineShape2 : public TKP_TagDefineShape {
public:
    TKP_TagDefineShape2() : TKP_TagDefineShape(2) {}
};
class TKP_TagDefineShape3 : public TKP_TagDefineShape {
public:
    TKP_TagDefineShape3() : TKP_TagDefineShape(3) {}
};
class TKP_TagDefineShape4 : public TKP_TagDefineShape {
public:
    TKP_TagDefineShape4() : TKP_TagDefineShape(4) {}
};

// DefineButton2: also translates the characters of its button records.
class TKP_TagDefineButton2 : public TKP_TagDefineChar {
public:
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
};

// DefineEditText: also translates its font, unless the font was replaced.
class TKP_TagDefineEditText : public TKP_TagDefineChar {
public:
    bool fontReplaced() const { return m_fontReplaced; }
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
    // Font ID and height (when the field has a font), text colour (when it has
    // one, alpha 255), AutoSize on.
    void replaceFont(uint16_t fontId, uint16_t height, uint32_t color) override;

private:
    bool m_fontReplaced = false;
};

// DefineFont2 and DefineFont3: a replaced font is no longer written.
class TKP_TagDefineFont2 : public TKP_TagDefineChar {
public:
    void replaceFont(uint16_t fontId, uint16_t height, uint32_t color) override;
};
class TKP_TagDefineFont3 : public TKP_TagDefineFont2 {};

// A definition-side tag whose first 16-bit value names another character.
class TKP_TagCharacterRef : public TKP_TagUsed {
public:
    Status setData(uint16_t code, const uint8_t* data, size_t length, int nesting) override;
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;

protected:
    uint16_t m_referencedId = 0;
};
class TKP_TagDefineFontAlignZones : public TKP_TagCharacterRef {};
class TKP_TagCSMTextSettings : public TKP_TagCharacterRef {};

// DoInitAction: the sprite it initialises is translated; it stays a control tag.
class TKP_TagDoInitAction : public TKP_TagUsed {
public:
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
};

class TKP_TagJPEGTables : public TKP_TagUsed {
public:
    TKP_TagJPEGTables() { m_isControl = false; }
};
class TKP_TagDoABC : public TKP_TagUsed {
public:
    TKP_TagDoABC() { m_isControl = false; }
};
class TKP_TagDoAction : public TKP_TagUsed {};
class TKP_TagRemoveObject2 : public TKP_TagUsed {};

// SymbolClass: every bound character is translated.
class TKP_TagSymbolClass : public TKP_TagUsed {
public:
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
};

// ExportAssets: becomes a definition; every exported character is translated.
class TKP_TagExportAssets : public TKP_TagUsed {
public:
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
};

// ImportAssets: the characters it defines get new IDs; it becomes a
// definition.
class TKP_TagImportAssets : public TKP_TagUsed {
public:
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
};

// The placement of an imported PlaceObject2, as object transitions read it.
struct TKP_Transform {
    int x = 0, y = 0;   // pixels
    double scale = 1.0; // uniform scale
    double angle = 0.0; // degrees, counter-clockwise, in (-180, 180]
    int alpha = 256;    // alpha multiply term, 256 = opaque
};

class TKP_TagPlaceObject2 : public TKP_TagUsed {
public:
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
    // Bytes 1-2 become `depth`; with HasCharacter, bytes 3-4 `characterId`.
    void setPlacement(uint16_t characterId, uint16_t depth) override;

    // Reads position, rotation and scale (when the tag has a matrix) and alpha
    // (when it has a colour transform) into `t`; fields the tag lacks keep
    // their values. False, with `t` untouched, when the body is malformed.
    bool readTransform(TKP_Transform& t) const;
};

class TKP_TagPlaceObject3 : public TKP_TagUsed {
public:
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
};

// DefineSprite: a nested sprite of an imported file, or a wrapper that turns a
// whole file into one sprite of the movie being built.
class TKP_TagDefineSprite : public TKP_TagUsed {
public:
    TKP_TagDefineSprite();
    ~TKP_TagDefineSprite() override;

    // Replaces the inner tags by those of a file; the wrapper's ID is then
    // taken when it is renumbered. Fails as TKP_Parser::loadFromFile does;
    // a wrapper whose file failed writes what was
    // parsed (an empty sprite when nothing was).
    Status loadFromFile(const std::filesystem::path& fileName, TKP_Form form = TKP_Form::Movie);

    // Written as the first tag inside the wrapper.
    void setFrameLabel(std::string text) { m_frameLabel = std::move(text); }
    const std::string& frameLabel() const { return m_frameLabel; }
    // Written inside the wrapper before its control tags.
    void setPlaceObject(std::unique_ptr<FCTPlaceObject2> place);

    bool fromFile() const { return m_fromFile; }
    uint16_t oldId() const { return m_oldId; }
    uint16_t newId() const { return m_newId; }
    // The inner tags (null for an empty wrapper).
    TKP_Parser* parser() const { return m_parser.get(); }

    // A wrapper writes the inner definitions first, then the DefineSprite with
    // its label, placement and control tags; a nested sprite writes only its
    // control tags.
    void writeToStream(FSWFStream& stream) override;
    Status setData(uint16_t code, const uint8_t* data, size_t length, int nesting) override;
    void remapCharacterIds(ConversionList& list, FObjCollection& movie) override;
    void replaceFont(uint16_t fontId, uint16_t height, uint32_t color) override;

private:
    std::unique_ptr<TKP_Parser> m_parser;
    bool m_fromFile = false;
    std::string m_frameLabel;
    std::unique_ptr<FCTPlaceObject2> m_placeObject;
    uint16_t m_oldId = 0;
    uint16_t m_newId = 0;
};

// The reader's object for a tag code, or null for a code it drops.
std::unique_ptr<TKP_Tag> createReaderTag(uint16_t code);

} // namespace sc
