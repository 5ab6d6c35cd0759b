// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/swf_control_tags.h"

#include "flash/swf_bit_writer.h"
#include "flash/swf_tag_code.h"

namespace sc {

// Writes the timeline and control tags of a movie. Apart from ShowFrame, which is a bare header of
// length 0, a tag first collects its fields in a sub-stream and then passes that body to
// writeTag() on the outer stream. The two placement tags share flags() and writeFields(), which
// test the same members, so the flag bits and the optional fields stay in step.
void FCTShowFrame::writeToStream(FSWFStream& stream) {
    stream.writeTagHeader(SwfTag::ShowFrame, 0);
}

FCTSetBackgroundColor::FCTSetBackgroundColor(FColor color) : m_color(color) {
    // Done in the constructor, so color() also returns the form without alpha.
    m_color.setAlphaMode(false);
}

void FCTSetBackgroundColor::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    m_color.writeToStream(body);
    stream.writeTag(SwfTag::SetBackgroundColor, body);
}

void FCTDoAction::addAction(std::unique_ptr<FActionRecord> action) {
    // A null is dropped here because writeToStream() dereferences every element unchecked.
    if (action)
        m_actions.push_back(std::move(action));
}

void FCTDoAction::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    for (const auto& action : m_actions)
        action->writeToStream(body);
    // Written even when there are no actions, so an empty tag still has a one-byte body.
    body.writeByte(0); // ActionEndFlag
    stream.writeTag(SwfTag::DoAction, body);
}

FCTFrameLabel::FCTFrameLabel(std::string name) : m_name(std::move(name)) {}

void FCTFrameLabel::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    m_name.writeToStream(body, true);
    stream.writeTag(SwfTag::FrameLabel, body);
}

FCTPlaceObject2::FCTPlaceObject2(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move,
                                 uint16_t depth, uint16_t characterId,
                                 std::optional<FMatrix> matrix, std::optional<FCXFormWAlpha> cxform,
                                 uint16_t ratio, std::string name, uint16_t clipDepth)
    : m_hasClipDepth(hasClipDepth), m_hasRatio(hasRatio), m_hasCharacter(hasCharacter),
      m_move(move), m_depth(depth), m_characterId(characterId), m_matrix(std::move(matrix)),
      m_cxform(std::move(cxform)), m_ratio(ratio), m_clipDepth(clipDepth) {
    // For an empty name m_name stays unset; flags() then leaves out 0x20 and writeFields() skips
    // the string.
    if (!name.empty())
        m_name = FString(std::move(name));
}

// Placing a new character with a matrix gives 0x04 | 0x02 = 0x06; moving the object at a depth
// with a new matrix gives 0x04 | 0x01 = 0x05.
uint8_t FCTPlaceObject2::flags() const {
    // HasClipActions (bit 7) stays 0: no clip actions are attached.
    return uint8_t((m_hasClipDepth ? 0x40 : 0) | (m_name ? 0x20 : 0) | (m_hasRatio ? 0x10 : 0) |
                   (m_cxform ? 0x08 : 0) | (m_matrix ? 0x04 : 0) | (m_hasCharacter ? 0x02 : 0) |
                   (m_move ? 0x01 : 0));
}

// The optional fields carry no marks of their own, so a reader finds them only by the flag bits.
// Each condition must match its bit in flags(), and the order must not change.
void FCTPlaceObject2::writeFields(FSWFStream& body) const {
    body.writeWord(m_depth);
    if (m_hasCharacter)
        body.writeWord(m_characterId);
    if (m_matrix)
        m_matrix->writeToStream(body);
    if (m_cxform)
        m_cxform->writeToStream(body);
    if (m_hasRatio)
        body.writeWord(m_ratio);
    if (m_name)
        m_name->writeToStream(body, true);
    if (m_hasClipDepth)
        body.writeWord(m_clipDepth);
}

void FCTPlaceObject2::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    body.writeByte(flags());
    writeFields(body);
    stream.writeTag(SwfTag::PlaceObject2, body);
}

void FCTPlaceObject3::addFilter(std::unique_ptr<FFilter> filter) {
    if (filter)
        m_filters.push_back(std::move(filter));
}

void FCTPlaceObject3::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    // Both flag bytes precede the depth, which is why writeFields() leaves the flags to its
    // callers.
    body.writeByte(flags());
    // Reserved, image, class name, bitmap caching and blend mode stay 0.
    body.writeByte(m_filters.empty() ? 0 : 0x01);
    writeFields(body);
    if (!m_filters.empty()) {
        // The count exists only when the filter bit is set. Each record after it starts with its
        // own ID byte.
        body.writeUB(int64_t(m_filters.size()), 8, "PlaceObject3 filter count");
        for (const auto& filter : m_filters)
            filter->writeToStream(body);
    }
    stream.writeTag(SwfTag::PlaceObject3, body);
}

void FCTRemoveObject2::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    // The depth alone is enough, as a depth holds at most one character.
    body.writeWord(m_depth);
    stream.writeTag(SwfTag::RemoveObject2, body);
}

FCTStartSound::FCTStartSound(uint16_t soundId, FSoundInfo soundInfo)
    : m_soundId(soundId), m_soundInfo(std::move(soundInfo)) {}

void FCTStartSound::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    body.writeWord(m_soundId);
    m_soundInfo.writeToStream(body);
    stream.writeTag(SwfTag::StartSound, body);
}

void FCTFileAttributes::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    body.writeDWord(m_flags);
    stream.writeTag(SwfTag::FileAttributes, body);
}

FCTSymbolClass::FCTSymbolClass(uint16_t characterId, std::string className)
    : m_characterId(characterId), m_className(std::move(className)) {}

void FCTSymbolClass::writeToStream(FSWFStream& stream) {
    FSWFStream body = stream.subStream();
    // The count is fixed to match the single binding held here. Character 0 with the class "Main"
    // gives a body of 2 + 2 + 5 = 9 bytes, including the terminator.
    body.writeWord(1); // NumSymbols
    body.writeWord(m_characterId);
    m_className.writeToStream(body, true);
    stream.writeTag(SwfTag::SymbolClass, body);
}

} // namespace sc
