// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_reader_tags.h"

#include "common/byte_order.h"
#include "flash/swf_bit_reader.h"
#include "flash/swf_bit_writer.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_merge.h"
#include "flash/swf_movie.h"
#include "flash/swf_tag_code.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sc {

// Holds the imported tags' bodies and rewrites the character IDs inside them so that they fit
// another movie. createReaderTag picks an object by tag code, setData copies the body (a sprite
// parses its body into inner tags instead), remapCharacterIds patches IDs in place, and
// writeToStream emits the tags still in use. One ConversionList is shared through the whole merge:
// definitions append pairs and references look them up, so a tag must be renumbered after the
// definitions it names. A body that cannot be walked usually leads to drop(), which makes
// writeToStream skip the tag. Font replacement has to come before renumbering, and setPlacement
// after it.
bool translateCharacterId(const ConversionList& list, uint16_t oldId, uint16_t& newId,
                          bool firstMatch) {
    bool found = false;
    for (const TKP_IdPair& pair : list) {
        if (pair.oldId != oldId)
            continue;
        newId = pair.newId;
        found = true;
        // With the pairs 5 to 20 and 5 to 31, a first-match lookup of 5 stops at 20, while the
        // default runs on and ends with 31. When nothing matches, newId keeps the caller's value,
        // so the result has to be tested before newId is used.
        if (firstMatch)
            break;
    }
    return found;
}

// --- TKP_Tag ---

void TKP_Tag::writeToStream(FSWFStream& stream) {
    // drop() only clears this flag; the object stays in its list and is skipped here.
    if (!m_used)
        return;
    switch (m_code) {
    case SwfTag::DefineBitsLossless:
    case SwfTag::DefineBitsJPEG2:
    case SwfTag::DefineBitsJPEG3:
    case SwfTag::DefineBitsLossless2:
        // Bitmaps take the long header whatever their size, as the writer's
        // own bitmap tags do.
        stream.writeTagHeader(m_code, m_data.size());
        if (!m_data.empty())
            stream.appendChunk(m_data.data(), m_data.size());
        break;
    default:
        stream.writeRawTag(m_code, m_data.size(), m_data.data());
        break;
    }
}

Status TKP_Tag::setData(uint16_t code, const uint8_t* data, size_t length, int) {
    m_code = code;
    m_data.assign(data, data + length);
    return {};
}

// The base versions do nothing, so a class that overrides none of them passes its body through
// unchanged.
void TKP_Tag::remapCharacterIds(ConversionList&, FObjCollection&) {}
void TKP_Tag::replaceFont(uint16_t, uint16_t, uint32_t) {}
void TKP_Tag::setPlacement(uint16_t, uint16_t) {}

bool TKP_Tag::patchU16(size_t offset, uint16_t value) {
    // The first test keeps the subtraction from wrapping around. In a 5-byte body offset 3 is
    // accepted, while offset 4 leaves one byte and is refused without writing.
    if (offset > m_data.size() || m_data.size() - offset < 2)
        return false;
    putLEAt(m_data.data() + offset, value);
    return true;
}

// --- character definitions ---

Status TKP_TagDefineChar::setData(uint16_t code, const uint8_t* data, size_t length, int nesting) {
    (void)TKP_TagUsed::setData(code, data, length, nesting);
    // As a non-control tag, the definition is written by a file wrapper ahead of its DefineSprite,
    // since a sprite's own tag stream may not contain definitions.
    m_isControl = false;
    if (length < 2)
        return {ErrorKind::Malformed, "definition shorter than its character ID"};
    m_oldId = m_newId = getLE<uint16_t>(data);
    return {};
}

// The new ID goes into the body's first two bytes, and the pair lets later tags find it. The pair
// stays in the list even if a derived class then drops the tag.
void TKP_TagDefineChar::remapCharacterIds(ConversionList& list, FObjCollection& movie) {
    m_newId = movie.nextCharacterId();
    patchU16(0, m_newId);
    list.push_back({m_oldId, m_newId});
}

void TKP_TagDefineShape::remapCharacterIds(ConversionList& list, FObjCollection& movie) {
    // This must run before the copy below, so that the copy already carries the new ID when it
    // replaces m_data.
    TKP_TagDefineChar::remapCharacterIds(list, movie);
    // The walk edits a copy, so a walk that fails midway leaves no half-translated body behind.
    std::vector<uint8_t> bytes = m_data;
    ShapeWalkParams params;
    params.mode = ShapeWalkMode::TranslateBitmaps;
    params.list = &list;
    if (walkShape(bytes, m_shapeVersion, params))
        m_data = std::move(bytes);
    else
        drop();
}

namespace {

// Splits a 0x00BBGGRR value: 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
// TKP_TagDefineEditText::replaceFont takes its colour in the opposite byte order.
ShapeWalkParams colorParams(ShapeWalkMode mode, uint32_t color) {
    ShapeWalkParams params;
    params.mode = mode;
    params.red = uint8_t(color);
    params.green = uint8_t(color >> 8);
    params.blue = uint8_t(color >> 16);
    return params;
}

} // namespace

bool TKP_TagDefineShape::setLineWidth(int widthPx) {
    ShapeWalkParams params;
    params.mode = ShapeWalkMode::LineWidth;
    // SWF measures in twips, 20 to a pixel, so 3 pixels become 60. The clamp limits the result to
    // 5100, which fits the 16-bit field.
    params.widthTwips = uint16_t(Twips::fromPixels(std::clamp(widthPx, 0, 255)).get());
    std::vector<uint8_t> bytes = m_data;
    if (!walkShape(bytes, m_shapeVersion, params))
        return false;
    m_data = std::move(bytes);
    return true;
}

bool TKP_TagDefineShape::setLineColor(uint32_t color) {
    std::vector<uint8_t> bytes = m_data;
    if (!walkShape(bytes, m_shapeVersion, colorParams(ShapeWalkMode::LineColor, color)))
        return false;
    m_data = std::move(bytes);
    return true;
}

bool TKP_TagDefineShape::setFillColor(uint32_t color) {
    std::vector<uint8_t> bytes = m_data;
    if (!walkShape(bytes, m_shapeVersion, colorParams(ShapeWalkMode::FillColor, color)))
        return false;
    m_data = std::move(bytes);
    return true;
}

void TKP_TagDefineButton2::remapCharacterIds(ConversionList& list, FObjCollection& movie) {
    TKP_TagDefineChar::remapCharacterIds(list, movie);
    std::vector<uint8_t> bytes;
    // The rewritten body is built in a separate buffer from m_data, which already holds the
    // button's new ID, and is swapped in only on success.
    if (walkButton2(m_data, list, bytes))
        m_data = std::move(bytes);
    else
        drop();
}

namespace {

// Offsets of the font fields of a DefineEditText body.
struct EditTextFields {
    // An offset left at 0 means that the field is absent, so hasFont() or hasTextColor() has to be
    // checked before fontIdAt or colorAt is used.
    size_t flagsAt = 0;
    uint8_t flags1 = 0, flags2 = 0;
    size_t fontIdAt = 0, heightAt = 0, colorAt = 0;
    bool hasFont() const { return flags1 & 0x01; }
    bool hasTextColor() const { return flags1 & 0x04; }
};

// Walks the body from the start because the bounds rectangle is bit-packed and varies in length,
// which moves every later field. A true result is what allows callers to index the body at these
// offsets directly.
bool readEditTextFields(const std::vector<uint8_t>& data, EditTextFields& f) {
    TKP_Reader r(data.data(), data.size());
    r.skip(2);
    r.readRect();
    f.flagsAt = r.position();
    f.flags1 = r.readU8();
    f.flags2 = r.readU8();
    bool hasFontClass = f.flags2 & 0x80;
    if (f.hasFont()) {
        f.fontIdAt = r.position();
        r.readU16();
    }
    if (hasFontClass)
        r.readString();
    // The height follows either kind of font reference, by ID or by class name, so it is read when
    // either flag is set.
    if (f.hasFont() || hasFontClass) {
        f.heightAt = r.position();
        r.readU16();
    }
    if (f.hasTextColor()) {
        f.colorAt = r.position();
        r.skip(4);
    }
    return r.ok();
}

} // namespace

void TKP_TagDefineEditText::remapCharacterIds(ConversionList& list, FObjCollection& movie) {
    TKP_TagDefineChar::remapCharacterIds(list, movie);
    // After replaceFont the body names a font of the target movie. Looking that ID up in the list
    // could match an unrelated imported character with the same number.
    if (m_fontReplaced)
        return;
    EditTextFields f;
    if (!readEditTextFields(m_data, f)) {
        drop();
        return;
    }
    uint16_t newId = 0;
    if (f.hasFont() &&
        translateCharacterId(list, getLE<uint16_t>(m_data.data() + f.fontIdAt), newId))
        patchU16(f.fontIdAt, newId);
}

void TKP_TagDefineEditText::replaceFont(uint16_t fontId, uint16_t height, uint32_t color) {
    // Set before the body is read, so a later remapCharacterIds leaves the font ID alone.
    m_fontReplaced = true;
    EditTextFields f;
    if (!readEditTextFields(m_data, f)) {
        drop();
        return;
    }
    if (f.hasFont()) {
        patchU16(f.fontIdAt, fontId);
        // Pixels become twips: 12 gives 240. From 3277 pixels up the product no longer fits 16
        // bits (65540) and is held at 65535.
        patchU16(f.heightAt,
                 uint16_t(std::min<uint32_t>(uint32_t(height) * Twips::kPerPixel, 0xFFFF)));
        if (f.hasTextColor()) {
            // The body stores red, green, blue, alpha, so 0x80112233 is written as 11 22 33 FF;
            // the alpha passed in is ignored.
            m_data[f.colorAt] = uint8_t(color >> 16);
            m_data[f.colorAt + 1] = uint8_t(color >> 8);
            m_data[f.colorAt + 2] = uint8_t(color);
            m_data[f.colorAt + 3] = 0xFF;
        }
    }
    m_data[f.flagsAt + 1] |= 0x40; // AutoSize
}

// Text fields in the same import are pointed at the movie's font by their own replaceFont, so the
// imported glyphs need not be written.
void TKP_TagDefineFont2::replaceFont(uint16_t, uint16_t, uint32_t) {
    drop();
}

// --- references ---

Status TKP_TagCharacterRef::setData(uint16_t code, const uint8_t* data, size_t length,
                                    int nesting) {
    (void)TKP_TagUsed::setData(code, data, length, nesting);
    m_isControl = false;
    if (length < 2)
        return {ErrorKind::Malformed, "shorter than the character it refers to"};
    // Keeps the referenced ID beside the body; remapCharacterIds looks this copy up and updates
    // both together. With no matching pair, both stay as they are.
    m_referencedId = getLE<uint16_t>(data);
    return {};
}

void TKP_TagCharacterRef::remapCharacterIds(ConversionList& list, FObjCollection&) {
    uint16_t newId = 0;
    if (translateCharacterId(list, m_referencedId, newId)) {
        m_referencedId = newId;
        patchU16(0, newId);
    }
}

void TKP_TagDoInitAction::remapCharacterIds(ConversionList& list, FObjCollection&) {
    if (m_data.size() < 2) {
        drop();
        return;
    }
    uint16_t newId = 0;
    if (translateCharacterId(list, getLE<uint16_t>(m_data.data()), newId))
        patchU16(0, newId);
}

namespace {

// Offsets of the character IDs of a SymbolClass, ExportAssets or ImportAssets
// body: a count and (ID, name) pairs, after a URL for ImportAssets.
bool readAssetIds(const std::vector<uint8_t>& data, bool hasUrl, std::vector<size_t>& offsets) {
    TKP_Reader r(data.data(), data.size());
    if (hasUrl)
        r.readString();
    uint16_t count = r.readU16();
    // Testing the reader on each pass ends the loop soon after the data runs out, even if the
    // count claims up to 65535 entries.
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        offsets.push_back(r.position());
        r.readU16();
        r.readString();
    }
    return r.ok();
}

} // namespace

void TKP_TagSymbolClass::remapCharacterIds(ConversionList& list, FObjCollection&) {
    std::vector<size_t> offsets;
    // All offsets are gathered before anything is patched, so a malformed table is dropped without
    // being partly translated.
    if (!readAssetIds(m_data, false, offsets)) {
        drop();
        return;
    }
    for (size_t at : offsets) {
        uint16_t newId = 0;
        // An ID without a pair is left alone. That lets ID 0 through, which SymbolClass uses for
        // the main timeline's class.
        if (translateCharacterId(list, getLE<uint16_t>(m_data.data() + at), newId))
            patchU16(at, newId);
    }
}

void TKP_TagExportAssets::remapCharacterIds(ConversionList& list, FObjCollection&) {
    // Changing sides here makes a file wrapper write the tag with the definitions, outside its
    // DefineSprite. Before renumbering it still counts as a control tag.
    m_isControl = false;
    std::vector<size_t> offsets;
    if (!readAssetIds(m_data, false, offsets)) {
        drop();
        return;
    }
    for (size_t at : offsets) {
        uint16_t newId = 0;
        // Takes the first pair for an ID, unlike the other lookups here, which take the last. The
        // two differ only when an old ID was renumbered more than once.
        if (translateCharacterId(list, getLE<uint16_t>(m_data.data() + at), newId, true))
            patchU16(at, newId);
    }
}

void TKP_TagImportAssets::remapCharacterIds(ConversionList& list, FObjCollection& movie) {
    m_isControl = false;
    std::vector<size_t> offsets;
    if (!readAssetIds(m_data, true, offsets)) {
        drop();
        return;
    }
    for (size_t at : offsets) {
        uint16_t oldId = getLE<uint16_t>(m_data.data() + at);
        // Imported characters are defined by this tag, so each entry gets a fresh ID and a new
        // pair instead of a lookup. Later placements of them then translate like those of any
        // definition.
        uint16_t newId = movie.nextCharacterId();
        patchU16(at, newId);
        list.push_back({oldId, newId});
    }
}

// --- placements ---

void TKP_TagPlaceObject2::remapCharacterIds(ConversionList& list, FObjCollection&) {
    if (m_data.empty()) {
        drop();
        return;
    }
    // Without HasCharacter the tag only changes the object already at its depth and holds no ID to
    // translate.
    if (!(m_data[0] & 0x02))
        return;
    uint16_t newId = 0;
    // One flag byte and a two-byte depth put the ID at bytes 3 and 4, so at least 5 bytes are
    // needed.
    if (m_data.size() < 5 || !translateCharacterId(list, getLE<uint16_t>(m_data.data() + 3), newId))
        drop();
    else
        patchU16(3, newId);
}

// The character ID is written as given, so it must already be an ID of the target movie.
// Renumbering afterwards would look it up as an old ID, and drop the tag if no pair matched.
void TKP_TagPlaceObject2::setPlacement(uint16_t characterId, uint16_t depth) {
    patchU16(1, depth);
    if (!m_data.empty() && (m_data[0] & 0x02))
        patchU16(3, characterId);
}

bool TKP_TagPlaceObject2::readTransform(TKP_Transform& t) const {
    TKP_Reader r(m_data.data(), m_data.size());
    // Works on a copy, so fields missing from the tag keep the caller's values and a failed read
    // leaves t untouched.
    TKP_Transform out = t;
    uint8_t flags = r.readU8();
    r.readU16(); // depth
    if (flags & 0x02)
        r.readU16();
    if (flags & 0x04) {
        SwfMatrixFields m = readMatrixFields(r);
        // A matrix without scale terms means scale 1, and one without rotate terms means no skew,
        // so a pure translation gives scale 1 and angle 0.
        double a = m.hasScale ? m.scaleX : 1.0;
        double b = m.hasRotate ? m.rotateSkew0 : 0.0;
        // A first matrix row of zeros has no direction, so the neutral scale and angle are used.
        if (a == 0.0 && b == 0.0) {
            out.scale = 1.0;
            out.angle = 0.0;
        } else {
            // The writer stores RotateSkew0 = -scale * sin(angle).
            double angle = std::atan2(-b, a) * 180.0 / std::numbers::pi;
            // With a = -1 and b = 0, negating b gives -0.0 and atan2 returns -180; adding 360
            // brings it to 180, inside the half-open range. The next line likewise turns -0.0 into
            // plain 0.
            if (angle <= -180.0)
                angle += 360.0;
            out.angle = angle == 0.0 ? 0.0 : angle;
            out.scale = std::hypot(a, b);
        }
        out.x = int(std::nearbyint(Twips(m.translateX).pixels()));
        out.y = int(std::nearbyint(Twips(m.translateY).pixels()));
    }
    if (flags & 0x08) {
        SwfCXFormFields c = readCXFormFields(r);
        out.alpha = c.hasMultTerms ? c.alphaMult : 256;
    }
    if (!r.ok())
        return false;
    t = out;
    return true;
}

void TKP_TagPlaceObject3::remapCharacterIds(ConversionList& list, FObjCollection&) {
    TKP_Reader r(m_data.data(), m_data.size());
    uint8_t flags1 = r.readU8();
    uint8_t flags2 = r.readU8();
    r.readU16(); // depth
    bool hasCharacter = flags1 & 0x02;
    // The class name, when present, comes before the character ID.
    if ((flags2 & 0x08) || ((flags2 & 0x10) && hasCharacter))
        r.readString();
    // The position depends on the class name: without one the ID starts at byte 4, after two flag
    // bytes and the depth.
    size_t idAt = r.position();
    uint16_t id = hasCharacter ? r.readU16() : 0;
    if (!r.ok()) {
        drop();
        return;
    }
    if (!hasCharacter)
        return;
    uint16_t newId = 0;
    if (translateCharacterId(list, id, newId))
        patchU16(idAt, newId);
    else
        drop();
}

// --- sprites ---

TKP_TagDefineSprite::TKP_TagDefineSprite() {
    // A file wrapper does not go through setData, so its code and side are set here.
    m_code = SwfTag::DefineSprite;
    m_isControl = false;
}

// Defined here because the header only forward-declares FCTPlaceObject2, and destroying the
// unique_ptr needs the complete type.
TKP_TagDefineSprite::~TKP_TagDefineSprite() = default;

Status TKP_TagDefineSprite::loadFromFile(const std::filesystem::path& fileName, TKP_Form form) {
    m_parser = std::make_unique<TKP_Parser>();
    // Set before the load's result is known, so a wrapper whose file failed is still written as a
    // wrapper.
    m_fromFile = true;
    return m_parser->loadFromFile(fileName, form);
}

void TKP_TagDefineSprite::setPlaceObject(std::unique_ptr<FCTPlaceObject2> place) {
    m_placeObject = std::move(place);
}

Status TKP_TagDefineSprite::setData(uint16_t code, const uint8_t* data, size_t length,
                                    int nesting) {
    m_code = code;
    // The content lives on as parsed inner tags, so data() is empty and length() is 0 for a
    // sprite.
    m_data.clear();
    m_fromFile = false;
    if (length < 4)
        return {ErrorKind::Malformed, "sprite shorter than its ID and frame count"};
    // Each level parses its content with nesting + 1, so levels 0 to 7 are accepted and the ninth
    // sprite in a chain is refused. This bounds the recursion.
    if (nesting >= kMaxSpriteNesting)
        return {ErrorKind::Malformed,
                "sprites nested more than " + std::to_string(kMaxSpriteNesting) + " deep"};
    m_oldId = m_newId = getLE<uint16_t>(data);
    m_parser = std::make_unique<TKP_Parser>();
    TKP_Reader reader(data, length);
    // Skips the ID and the stored frame count; writeToStream emits the number of ShowFrame tags
    // counted by the parser instead.
    reader.setPosition(4);
    if (Status inner = m_parser->parseTags(reader, nesting + 1); !inner)
        return inner.error().prefixed("inner ");
    return {};
}

void TKP_TagDefineSprite::remapCharacterIds(ConversionList& list, FObjCollection& movie) {
    m_newId = movie.nextCharacterId();
    // A file wrapper has no ID in the imported file, so a pair for it could wrongly catch
    // references to an old ID of 0.
    if (!m_fromFile)
        list.push_back({m_oldId, m_newId});
    if (!m_parser)
        return;
    // Inner tags use the same list, so a nested sprite's placements find characters defined
    // earlier in the file.
    for (const std::unique_ptr<TKP_Tag>& tag : m_parser->tags())
        tag->remapCharacterIds(list, movie);
}

void TKP_TagDefineSprite::replaceFont(uint16_t fontId, uint16_t height, uint32_t color) {
    if (!m_parser)
        return;
    for (const std::unique_ptr<TKP_Tag>& tag : m_parser->tags())
        tag->replaceFont(fontId, height, color);
}

void TKP_TagDefineSprite::writeToStream(FSWFStream& stream) {
    if (!m_used || !m_parser)
        return;
    const std::vector<std::unique_ptr<TKP_Tag>>& tags = m_parser->tags();
    // Definitions go to the outer stream first, so that they exist before the sprite that places
    // them.
    if (m_fromFile)
        for (const std::unique_ptr<TKP_Tag>& tag : tags)
            if (!tag->isControl())
                tag->writeToStream(stream);
    FSWFStream body = stream.subStream();
    body.writeU16(m_newId);
    body.writeU16(m_parser->showFrameCount());
    if (m_fromFile) {
        if (!m_frameLabel.empty())
            FCTFrameLabel(m_frameLabel).writeToStream(body);
        if (m_placeObject)
            m_placeObject->writeToStream(body);
    }
    // The ShowFrame tags are among these, which keeps the frames in step with the count written
    // above.
    for (const std::unique_ptr<TKP_Tag>& tag : tags)
        if (tag->isControl())
            tag->writeToStream(body);
    body.writeTagHeader(SwfTag::End, 0);
    stream.writeTag(SwfTag::DefineSprite, body);
}

// --- the table of kept codes ---

std::unique_ptr<TKP_Tag> createReaderTag(uint16_t code) {
    // Shape classes differ by the version they pass to walkShape, and a class without overrides
    // keeps its body as read. A null result tells the caller to leave the tag out.
    switch (code) {
    case SwfTag::ShowFrame:
        return std::make_unique<TKP_TagShowFrame>();
    case SwfTag::DefineShape:
        return std::make_unique<TKP_TagDefineShape>();
    case SwfTag::RemoveObject:
    case SwfTag::FrameLabel:
        return std::make_unique<TKP_TagUsed>();
    case SwfTag::DefineBits:
        return std::make_unique<TKP_TagDefineBits>();
    case SwfTag::JPEGTables:
        return std::make_unique<TKP_TagJPEGTables>();
    case SwfTag::DoAction:
        return std::make_unique<TKP_TagDoAction>();
    case SwfTag::DefineSound:
        return std::make_unique<TKP_TagDefineSound>();
    case SwfTag::DefineBitsLossless:
        return std::make_unique<TKP_TagDefineBitsLossless>();
    case SwfTag::DefineBitsJPEG2:
        return std::make_unique<TKP_TagDefineBitsJPEG2>();
    case SwfTag::DefineShape2:
        return std::make_unique<TKP_TagDefineShape2>();
    case SwfTag::PlaceObject2:
        return std::make_unique<TKP_TagPlaceObject2>();
    case SwfTag::RemoveObject2:
        return std::make_unique<TKP_TagRemoveObject2>();
    case SwfTag::DefineShape3:
        return std::make_unique<TKP_TagDefineShape3>();
    case SwfTag::DefineButton2:
        return std::make_unique<TKP_TagDefineButton2>();
    case SwfTag::DefineBitsJPEG3:
        return std::make_unique<TKP_TagDefineBitsJPEG3>();
    case SwfTag::DefineBitsLossless2:
        return std::make_unique<TKP_TagDefineBitsLossless2>();
    case SwfTag::DefineEditText:
        return std::make_unique<TKP_TagDefineEditText>();
    case SwfTag::DefineSprite:
        return std::make_unique<TKP_TagDefineSprite>();
    case SwfTag::DefineMorphShape:
        return std::make_unique<TKP_TagDefineMorphShape>();
    case SwfTag::DefineFont2:
        return std::make_unique<TKP_TagDefineFont2>();
    case SwfTag::ExportAssets:
        return std::make_unique<TKP_TagExportAssets>();
    case SwfTag::ImportAssets:
        return std::make_unique<TKP_TagImportAssets>();
    case SwfTag::DoInitAction:
        return std::make_unique<TKP_TagDoInitAction>();
    case SwfTag::DefineVideoStream:
        return std::make_unique<TKP_TagDefineVideoStream>();
    case SwfTag::PlaceObject3:
        return std::make_unique<TKP_TagPlaceObject3>();
    case SwfTag::DefineFontAlignZones:
        return std::make_unique<TKP_TagDefineFontAlignZones>();
    case SwfTag::CSMTextSettings:
        return std::make_unique<TKP_TagCSMTextSettings>();
    case SwfTag::DefineFont3:
        return std::make_unique<TKP_TagDefineFont3>();
    case SwfTag::SymbolClass:
        return std::make_unique<TKP_TagSymbolClass>();
    case SwfTag::DoABC:
        return std::make_unique<TKP_TagDoABC>();
    case SwfTag::DefineShape4:
        return std::make_unique<TKP_TagDefineShape4>();
    case SwfTag::DefineMorphShape2:
        return std::make_unique<TKP_TagDefineMorphShape2>();
    case SwfTag::DefineBinaryData:
        return std::make_unique<TKP_DefineBinaryData>();
    default:
        return nullptr;
    }
}

} // namespace sc
