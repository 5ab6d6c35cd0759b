// SPDX-License-Identifier: GPL-3.0-or-later
// TKMovie: the MP3 stream sprite, the sound check before saving, and saving.
#include "flash/movie.h"

#include "common/typed_stream.h"
#include "flash/mp3_frames.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sound.h"
#include "flash/swf_sprite.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

namespace sc {

namespace {

using TagList = std::vector<std::unique_ptr<FObj>>;

// Walks the tags and, by recursion, the sprites inside them. The IDs go into one set for the whole
// movie, because a StartSound tag can sit in another list than the sound it names.
void readSounds(const TagList& tags, TKMovie& movie, std::set<uint16_t>& leftOut) {
    for (const auto& tag : tags) {
        if (auto* sound = dynamic_cast<FDTDefineSoundMP3*>(tag.get())) {
            // A sound left out by an earlier save is not loaded or reported again, but its ID is
            // still collected so that StartSound tags added since then go too.
            if (sound->fileState() == FDTDefineSoundMP3::FileState::LeftOut) {
                leftOut.insert(sound->characterId());
            } else if (Status loaded = sound->load(); !loaded) {
                movie.reportError(loaded.message());
                sound->leaveOut();
                leftOut.insert(sound->characterId());
            }
        } else if (auto* sprite = dynamic_cast<FDTSprite*>(tag.get())) {
            readSounds(sprite->objects(), movie, leftOut);
        }
    }
}

bool startsLeftOutSound(const FObj& tag, const std::set<uint16_t>& leftOut) {
    auto* start = dynamic_cast<const FCTStartSound*>(&tag);
    return start && leftOut.count(start->soundId());
}

// Filters only the lists inside sprites, at any depth. The list passed in is just read, so
// prepareSounds filters the movie's own tags itself.
void dropStartSounds(const TagList& tags, const std::set<uint16_t>& leftOut) {
    for (const auto& tag : tags)
        if (auto* sprite = dynamic_cast<FDTSprite*>(tag.get())) {
            sprite->removeObjectsIf([&](const FObj& t) { return startsLeftOutSound(t, leftOut); });
            dropStartSounds(sprite->objects(), leftOut);
        }
}

} // namespace

void TKMovie::prepareSounds() {
    std::set<uint16_t> leftOut;
    // Collecting must finish before anything is removed: a StartSound tag may be met before the
    // sound that turns out to be unreadable.
    readSounds(objects(), *this, leftOut);
    if (leftOut.empty())
        return;
    removeObjectsIf([&](const FObj& t) { return startsLeftOutSound(t, leftOut); });
    dropStartSounds(objects(), leftOut);
}

uint16_t TKMovie::addMP3StreamSprite(const std::filesystem::path& fileName, bool withEndLabel) {
    // With the error code a failed lookup does not throw; it counts as a missing file.
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        return 0;
    auto walker = Mp3FrameWalker::open(fileName);
    if (!walker) {
        reportError(walker.message());
        return 0;
    }
    // The first header sets the sample rate, channels and frame length for the whole stream; later
    // frames are not compared with it.
    auto first = walker->firstHeader();
    if (!first) {
        reportError("Sound file holds no MPEG audio frame: " + fileName.string());
        return 0;
    }

    auto sprite = std::make_unique<FDTSprite>(*this);
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const int samplesPerMp3Frame = first->samplesPerFrame;
    // At 44100 Hz this is 44100 / 30 = 1470 samples per timeline frame.
    const int samplesPerSwfFrame =
        int(std::nearbyint(double(first->sampleRate) / kProgramFrameRate));
    sprite->addObject(std::make_unique<FDTSoundStreamHead2>(
        kSwfSoundFormatMp3, swfSoundRateCode(first->sampleRate), true, first->stereo(),
        uint16_t(samplesPerSwfFrame)));

    // Each timeline frame adds its share of samples to the budget and takes
    // whole MP3 frames while the budget exceeds one; the rest carries over
    // and is the next block's seek offset.
    const auto& owner = walker->data();
    // With 1470 samples per timeline frame and 1152 per MP3 frame, the blocks start with offsets
    // 0, 318, 636 and 954. The first three take one MP3 frame each; the fourth has 954 + 1470 =
    // 2424 samples, takes two and leaves 120.
    int budget = 0;
    while (!walker->atEnd()) {
        // Made before the new share is added, because the block's offset is the rest carried over
        // from the frames before it.
        auto block =
            std::make_unique<FDTSoundStreamBlock>(uint16_t(samplesPerMp3Frame), uint16_t(budget));
        budget += samplesPerSwfFrame;
        while (budget > samplesPerMp3Frame) {
            auto frame = walker->next();
            // No frame came back, so the samples still owed are dropped instead of being carried
            // into the next block.
            if (!frame) {
                budget = 0;
                break;
            }
            block->addFrame(owner, frame->data, frame->size);
            budget -= samplesPerMp3Frame;
        }
        // When the budget is too small for an MP3 frame there is no block, but the ShowFrame still
        // follows, so the timeline keeps its pace.
        if (block->frameCount() > 0)
            sprite->addObject(std::move(block));
        sprite->addObject(std::make_unique<FCTShowFrame>());
    }
    if (withEndLabel) {
        sprite->addObject(std::make_unique<FCTFrameLabel>("p"));
        sprite->addObject(std::make_unique<FCTShowFrame>());
    }
    uint16_t id = addObject(std::move(sprite))->characterId();
    addObject(std::make_unique<FCTSymbolClass>(id, "sctts"));
    return id;
}

Status TKMovie::saveToFile(const std::filesystem::path& fileName) {
    prepareSounds();
    // The frame rate is passed as one byte; clamping makes 300 become 255, where a bare cast would
    // give 44.
    return FObjCollection::saveToFile(fileName, Twips::fromPixels(m_width),
                                      Twips::fromPixels(m_height),
                                      uint8_t(std::clamp(m_frameRate, 0, 255)), m_compressed);
}

Status TKMovie::saveToStream(TKStream& stream) {
    prepareSounds();
    // Saving goes to a local buffer first, so a failed save leaves the stream's content as it was.
    std::vector<uint8_t> bytes;
    if (Status saved = FObjCollection::saveToBuffer(
            bytes, Twips::fromPixels(m_width), Twips::fromPixels(m_height),
            uint8_t(std::clamp(m_frameRate, 0, 255)), false);
        !saved)
        return saved;
    stream.setBytes(std::move(bytes));
    return {};
}

} // namespace sc
