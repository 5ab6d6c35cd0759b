// SPDX-License-Identifier: GPL-3.0-or-later
// The note record of scene files and undo snapshots, and the note in the movie.
#include "objects/note.h"

#include "common/rich_text.h"
#include "common/rounding.h"
#include "common/typed_stream.h"
#include "flash/movie.h"
#include "flash/swf_sprite.h"
#include "model/movie_build_state.h"
#include "objects/continue_record.h"
#include "objects/continue_swf.h"
#include "objects/kind_record.h"
#include "objects/spoken_text.h"
#include "objects/stored_colour.h"
#include "objects/swf_placing.h"

namespace sc {

namespace {

// Record versions (major x 10 + minor) that added fields.
constexpr int kVersionVerticalAlign = 40;
constexpr int kVersionContinue = 65;
constexpr int kVersionBand = 80;

} // namespace

// Writes the fields in the order in which readOwnFields reads them. A new field needs the same
// place in both, and a version test on the reading side so that older records still load.
bool TKNote::saveToStream(TKStream& stream, bool snapshot) {
    bool whole = TKBase::saveToStream(stream, snapshot);
    stream.writeByte(m_noteKind);
    // The write stands to the left of && so that it runs even when the base part has failed. The
    // other way round, the text would be skipped and the following fields would move up in the
    // stream.
    whole = stream.writeRawString(m_text) && whole;
    stream.writeByte(m_vertAlign);
    writeContinueButtonFields(stream, m_button);
    writeContinueBandFields(stream, m_button);
    stream.writeString(m_style);
    stream.writeString(m_glyph);
    stream.writeString(storedColourText(m_color));
    if (snapshot)
        writeSnapshotSpeech(stream, *this, getSpeechFileName());
    return whole;
}

bool TKNote::loadFromStream(TKStream& stream, bool snapshot) {
    if (!TKBase::loadFromStream(stream, snapshot))
        return false;
    TKKindRecordReader reader(stream, "note");
    if (!reader.run([&](TKKindRecordReader& r) { return readOwnFields(r, snapshot); }))
        return loadFailed(reader.error());
    return true;
}

// Reads into locals and assigns the members only once the reader reports the record intact, so a
// damaged one leaves these fields as they were. A version 70 record, for example, supplies the
// alignment and the button fields, but gets its band fields from the old-record helper and has its
// speech converted.
bool TKNote::readOwnFields(TKKindRecordReader& r, bool snapshot) {
    TKStream& s = r.stream();
    const uint8_t kind = s.readByte();
    std::string text = s.readRawString();
    const uint8_t align = r.since(kVersionVerticalAlign) ? s.readByte() : 0;
    // Starts from the note's present settings, which remain wherever neither the record nor the
    // old-record helper supplies a value.
    TKContinueSettings button = m_button;
    if (r.since(kVersionContinue))
        readContinueButtonFields(s, button);
    if (r.since(kVersionBand))
        readContinueBandFields(s, button);
    else
        setContinueBandFieldsOfOldRecords(button);
    const std::string style = s.readString();
    const std::string glyph = s.readString();
    const std::string colourText = s.readString();
    if (!r.intact())
        return false;
    m_noteKind = kind;
    m_text = std::move(text);
    // The cached caption came from the previous text.
    setCaptionCache("");
    // A stored value outside 0 to 2 falls back to top, so 3 becomes 0.
    m_vertAlign = align <= 2 ? align : 0;
    m_button = button;
    TColor colour = m_color;
    readStoredColourText(colourText, colour);
    applySkinNames(style, glyph, colour);
    if (!r.since(kVersionBand))
        convertOldObjectSpeech(*this);
    // Snapshot speech follows the colour text in the stream, so it has to be the last read.
    if (snapshot && !readSnapshotSpeech(r, *this, getSpeechFileName()))
        return false;
    m_speechFrames = 0;
    return true;
}

// ---- Movie output -----------------------------------------------------------------------------

bool TKNote::defineSwfCharacters(TKMovie& movie, FDTSprite& screenSprite,
                                 FDTSprite& backgroundSprite) {
    (void)screenSprite, (void)backgroundSprite;
    const TKMovieBuildState* build = movieBuild();
    const bool preview = build && build->recordingPreview;
    setSwfCharacterId(defineContinueObjectPictures(
        *this, movie, m_button, m_image, [this](QImage& body) { drawBody(body); },
        [this](int w, int h, int& x, int& y) { return continueButtonPicture(w, h, x, y); },
        getRTFPlainText(m_text), getContinueButtonHeight(), m_continueSpriteId));
    defineBaseSprite(movie, 1, 1);

    // Zero means no speech sprite, which writeSwfFrame tests. Clearing it first keeps an id from
    // an earlier build out of this movie.
    m_speechSpriteId = 0;
    if (hasSpeech() && !preview)
        m_speechSpriteId =
            int16_t(movie.addMP3StreamSprite(getSpeechFileName(), needsSpeechPause()));
    return true;
}

void TKNote::buildFramePlan(TKMovie& movie, uint16_t firstDepth) {
    TKBase::buildFramePlan(movie, firstDepth);
    // Cleared on each build, so a pause planned before does not survive when the button is
    // switched off or a recording preview is built.
    m_continuePlanIndex = -1;
    const TKMovieBuildState* build = movieBuild();
    if (m_button.clickToContinue && !(build && build->recordingPreview))
        m_continuePlanIndex = planContinuePause(*this, getPauseFrame());
}

void TKNote::writeSwfFrame(TKMovie& movie, int frameIndex, FDTSprite& screenSprite,
                           FDTSprite& backgroundSprite) {
    TKBase::writeSwfFrame(movie, frameIndex, screenSprite, backgroundSprite);
    const int64_t i = frameIndex;
    // Frame indexes count from 0 and speech start frames from 1: speech starting at frame 1 is
    // placed at index 0. The 64-bit index keeps i + 1 from overflowing.
    if (m_speechSpriteId != 0 && i >= 0 && getSpeechStartFrame() == i + 1)
        screenSprite.addObject(
            placeNewCharacter(uint16_t(swfDepth() + 2), uint16_t(m_speechSpriteId), std::nullopt));
    placeContinueSprite(*this, m_button, m_continueSpriteId, m_continuePlanIndex, frameIndex,
                        getContinueButtonHeight(), screenSprite, backgroundSprite);
}

} // namespace sc
