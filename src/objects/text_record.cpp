// SPDX-License-Identifier: GPL-3.0-or-later
// The text record of scene files and undo snapshots, and the text in the movie.
#include "objects/text_object.h"

#include "common/rounding.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_sprite.h"
#include "model/movie_build_state.h"
#include "objects/kind_record.h"
#include "objects/swf_placing.h"

namespace sc {

namespace {

// Record versions (major x 10 + minor) that added fields.
constexpr int kVersionVerticalAlign = 40;
// This version brought the padding, the second fill and the shadow along with the gradient flag;
// readOwnFields tests all four against it.
constexpr int kVersionGradient = 80;
constexpr int kVersionOutline = 90;

} // namespace

// The order and width of these writes are the file format, and readOwnFields must read them in the
// same sequence. The border size takes one byte, the padding a full integer.
bool TKText::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeInteger(int32_t(m_box.borderColor));
    stream.writeByte(uint8_t(m_box.borderSize));
    stream.writeInteger(m_box.padding);
    stream.writeBoolean(m_box.gradient);
    stream.writeInteger(int32_t(m_box.fillColor1));
    stream.writeInteger(int32_t(m_box.fillColor2));
    stream.writeInteger(m_box.opacity);
    stream.writeBoolean(m_box.shadow);
    stream.writeInteger(int32_t(m_outlineColor));
    stream.writeByte(m_vertAlign);
    // The write stands before the && so that it still runs when the base class has already
    // reported a failure.
    whole = stream.writeRawString(m_text) && whole;
    if (snapshot)
        writeSnapshotSpeech(stream, *this, getSpeechFileName());
    return whole;
}

bool TKText::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    TKKindRecordReader reader(stream, "text");
    if (!reader.run([&](TKKindRecordReader& r) { return readOwnFields(r, snapshot); }))
        return loadFailed(reader.error());
    return true;
}

// All values are read into locals and taken over only once the record proves intact, so a record
// cut short leaves the box, outline, alignment and text as they were.
bool TKText::readOwnFields(TKKindRecordReader& r, bool snapshot) {
    TKStream& s = r.stream();
    // Starts from the current box because older records lack some members: the second fill and the
    // shadow then keep their present values, while padding and gradient become 0 and off.
    TKTextBox box = m_box;
    box.borderColor = s.readCardinal();
    box.borderSize = s.readByte();
    box.padding = r.since(kVersionGradient) ? s.readInteger() : 0;
    box.gradient = r.since(kVersionGradient) ? s.readBoolean() : false;
    box.fillColor1 = s.readCardinal();
    if (r.since(kVersionGradient))
        box.fillColor2 = s.readCardinal();
    const int32_t opacity = s.readInteger();
    if (r.since(kVersionGradient))
        box.shadow = s.readBoolean();
    const uint32_t outline = r.since(kVersionOutline) ? s.readCardinal() : kNoOutline;
    const uint8_t align = r.since(kVersionVerticalAlign) ? s.readByte() : 0;
    std::string text = s.readRawString();
    if (!r.intact())
        return false;
    m_box = box;
    m_outlineColor = outline;
    m_vertAlign = align <= 2 ? align : 0;
    // The opacity was kept out of the local box so that it passes through the setter, which clamps
    // it to 0..255.
    setOpacity(opacity);
    // Makes setText see a change even when the loaded text equals the present one, so that the
    // cached caption is cleared.
    m_text = "-force-";
    setText(text);
    if (snapshot && !readSnapshotSpeech(r, *this, getSpeechFileName()))
        return false;
    m_speechFrames = 0;
    updateMinimumSize();
    render();
    return true;
}

bool TKText::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                 FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    // Half the size becomes a negative offset that puts the character's origin in the middle of
    // the picture: 150 x 200 is placed at -75, -100.
    const int32_t halfW = roundToInt(double(m_image.width()) / 2);
    const int32_t halfH = roundToInt(double(m_image.height()) / 2);
    setSwfCharacterId(movie.addBitmap32(m_image, -halfW, -halfH, false));
    defineBaseSprite(movie, 1, 1);
    const TKMovieBuildState* build = movieBuild();
    const bool preview = build && build->recordingPreview;
    // Cleared for each build, or writeSwfFrame would place an id left from an earlier movie when
    // this one has no speech. Preview builds define no speech sprite.
    m_speechSpriteId = 0;
    if (hasSpeech() && !preview)
        m_speechSpriteId =
            int16_t(movie.addMP3StreamSprite(getSpeechFileName(), needsSpeechPause()));
    return true;
}

void TKText::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                           FDTSprite& backgroundSprite) {
    TKBase::writeSwfFrame(movie, frameIndex, screenSprite, backgroundSprite);
    // Frame indexes count from 0 and the speech start frame from 1, so a start of 1 matches index
    // 0. The 64-bit copy keeps i + 1 from overflowing.
    const int64_t i = frameIndex;
    if (m_speechSpriteId != 0 && i >= 0 && getSpeechStartFrame() == i + 1)
        screenSprite.addObject(
            placeNewCharacter(uint16_t(swfDepth() + 1), uint16_t(m_speechSpriteId), std::nullopt));
}

} // namespace sc
