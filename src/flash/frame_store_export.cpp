// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/frame_store_export.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "common/palette_bmp.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace sc {

namespace {

// Depths inside a picture sprite: the previous picture's sprite, then the
// parts of the change from 2 up.
constexpr uint16_t kPreviousDepth = 1;
constexpr uint16_t kFirstPartDepth = 2;

void placeIn(FDTSprite& sprite, uint16_t characterId, uint16_t depth) {
    sprite.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth,
                                                       characterId, FMatrix::identity(),
                                                       std::nullopt, 0, std::string(), 0));
}

bool failWith(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

// The last problem the movie reported, for a helper that answered 0.
std::string movieProblem(const TKMovie& movie, const std::string& what) {
    if (!movie.errors().empty())
        return what + ": " + movie.errors().back();
    return what;
}

// One changed rectangle's picture from the record's inflated block.
bool decodePart(const TKFrameRecord& rec, const TKFrameRect& r, const std::vector<uint8_t>& content,
                QImage& part, std::string& why) {
    if (r.payloadOffset < 0 || r.payloadSize < 0 ||
        int64_t(r.payloadOffset) + r.payloadSize > int64_t(content.size())) {
        why = "a changed rectangle's payload lies outside its block";
        return false;
    }
    const uint8_t* payload = content.data() + r.payloadOffset;
    if (rec.format == TKFrameRecord::kFormatRaw) {
        const size_t rowBytes = size_t(r.width()) * 4;
        if (int64_t(r.payloadSize) < int64_t(rowBytes) * r.height()) {
            why = "a changed rectangle's payload is too short";
            return false;
        }
        part = newBitmap(r.width(), r.height());
        if (part.isNull()) {
            why = "out of memory for a changed rectangle";
            return false;
        }
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(part.scanLine(y), payload + size_t(y) * rowBytes, rowBytes);
        return true;
    }
    if (!readPaletteBmp(payload, size_t(r.payloadSize), part, &why))
        return false;
    if (part.width() != r.width() || part.height() != r.height()) {
        why = "a changed rectangle's picture has another size than its rectangle";
        return false;
    }
    return true;
}

class SpriteFrameWriter {
public:
    SpriteFrameWriter(TKFMFile& frames, TKMovie& movie, FDTSprite& scene, TKFrameExportState& state,
                      bool grey, bool& placed, std::string* error)
        : m_frames(frames), m_movie(movie), m_scene(scene), m_state(state), m_grey(grey),
          m_placed(placed), m_error(error) {}

    bool writeRecord(int index);

private:
    // Adds the record's parts from its cache into `sprite`; false (nothing
    // to rely on) when the cache is damaged.
    bool replayCache(TKFrameRecord& rec, FDTSprite& sprite);
    bool addPart(TKFrameRecord& rec, FDTSprite& sprite, const QImage& picture, int x, int y,
                 uint16_t depth);
    bool emitSprite(std::unique_ptr<FDTSprite> sprite, const TKFrameRecord& rec);

    TKFMFile& m_frames;
    TKMovie& m_movie;
    FDTSprite& m_scene;
    TKFrameExportState& m_state;
    bool m_grey;
    bool& m_placed;
    std::string* m_error;
};

bool SpriteFrameWriter::replayCache(TKFrameRecord& rec, FDTSprite& sprite) {
    if (rec.swfPreviousPlaced) {
        // Parts made on top of a previous picture need one to lie on.
        if (m_state.characterId == 0)
            return false;
        placeIn(sprite, m_state.characterId, kPreviousDepth);
    }
    rec.swfCache.setPosition(0);
    for (int32_t k = 0; k < rec.swfPartCount; ++k) {
        const uint16_t shape = m_movie.addLosslessFromStream(rec.swfCache);
        if (shape == 0)
            return false;
        placeIn(sprite, shape, uint16_t(kFirstPartDepth + k));
    }
    return true;
}

bool SpriteFrameWriter::addPart(TKFrameRecord& rec, FDTSprite& sprite, const QImage& picture, int x,
                                int y, uint16_t depth) {
    const uint16_t shape =
        m_movie.addBitmap256(picture, x, y, std::string(), m_grey, &rec.swfCache);
    if (shape == 0)
        return failWith(m_error, movieProblem(m_movie, "A recorded picture cannot be added"));
    placeIn(sprite, shape, depth);
    return true;
}

bool SpriteFrameWriter::emitSprite(std::unique_ptr<FDTSprite> sprite, const TKFrameRecord& rec) {
    if (m_state.depth == UINT16_MAX)
        return failWith(m_error, "The scene has more picture changes than the movie has depths");
    m_frames.setLastExportSize(rec.width, rec.height);
    sprite->addObject(std::make_unique<FCTShowFrame>());
    const uint16_t id = sprite->characterId();
    m_movie.addObject(std::move(sprite));
    m_scene.addObject(std::make_unique<FCTRemoveObject2>(m_state.depth));
    const FMatrix offset(false, Fixed16::one(), Fixed16::one(), false, 0, 0,
                         Twips(kSlideImageOffsetTwips), Twips(0));
    m_scene.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false,
                                                        uint16_t(m_state.depth + 1), id, offset,
                                                        std::nullopt, 0, "slideimg", 0));
    ++m_state.depth;
    m_placed = true;
    m_state.characterId = id;
    return true;
}

bool SpriteFrameWriter::writeRecord(int index) {
    TKFrameRecord& rec = m_frames.records()[size_t(index)];
    auto sprite = std::make_unique<FDTSprite>(m_movie);

    if (rec.swfCache.size() > 0 && rec.swfPartCount > 0) {
        if (replayCache(rec, *sprite))
            return emitSprite(std::move(sprite), rec);
        // A damaged cache: the record is encoded afresh, in a sprite of its own.
        sprite = std::make_unique<FDTSprite>(m_movie);
    }
    rec.swfCache.clear();
    rec.swfPartCount = 0;

    if (rec.rects.empty()) {
        if (!rec.isEmpty())
            return true; // the same picture as before: nothing changes
        // An empty record shows white at the size of the picture before it.
        // Without one there is nothing to show and nothing is placed.
        const int w = m_frames.lastExportWidth();
        const int h = m_frames.lastExportHeight();
        if (w <= 0 || h <= 0)
            return true;
        rec.swfPreviousPlaced = false;
        rec.swfPartCount = 1;
        QImage white = newBitmap(w, h);
        if (white.isNull())
            return failWith(m_error, "Out of memory for an empty recorded picture");
        white.fill(0xFFFFFFFFu);
        if (!addPart(rec, *sprite, white, 0, 0, kFirstPartDepth))
            return false;
        if (!emitSprite(std::move(sprite), rec))
            return false;
        m_frames.setLastExportSize(w, h);
        m_state.characterId = 0;
        return true;
    }

    if (rec.kind == TKFrameRecord::kKey || rec.width != m_frames.lastExportWidth() ||
        rec.height != m_frames.lastExportHeight())
        m_state.characterId = 0;
    rec.swfPreviousPlaced = m_state.characterId != 0;
    if (rec.swfPreviousPlaced) {
        // A changed-rectangle record on top of the current picture.
        placeIn(*sprite, m_state.characterId, kPreviousDepth);
        rec.swfPartCount = int32_t(rec.rects.size());
        std::vector<uint8_t> content;
        if (!m_frames.readBlock(rec, content))
            return failWith(m_error, "A recorded picture cannot be read: " + m_frames.lastError());
        for (size_t k = 0; k < rec.rects.size(); ++k) {
            const TKFrameRect& r = rec.rects[k];
            QImage part;
            std::string why;
            if (!decodePart(rec, r, content, part, why))
                return failWith(m_error, "A recorded picture cannot be read: " + why);
            if (kFirstPartDepth + k > UINT16_MAX)
                return failWith(m_error, "A recorded picture has too many changed rectangles");
            if (!addPart(rec, *sprite, part, r.left, r.top, uint16_t(kFirstPartDepth + k)))
                return false;
        }
    } else {
        rec.swfPartCount = 1;
        QImage picture;
        if (!m_frames.getFrame(picture, index) || picture.isNull())
            return failWith(m_error,
                            "A recorded picture cannot be decoded: " + m_frames.lastError());
        if (!addPart(rec, *sprite, picture, 0, 0, kFirstPartDepth))
            return false;
    }
    return emitSprite(std::move(sprite), rec);
}

} // namespace

bool exportFrameToSprite(TKFMFile& frames, TKMovie& movie, int frame, FDTSprite& sceneSprite,
                         TKFrameExportState& state, bool grey, bool& placed, std::string* error) {
    if (frame == 0) {
        int w = 0;
        int h = 0;
        if (frames.count() > 0) {
            w = frames.records().front().width;
            h = frames.records().front().height;
        }
        frames.setLastExportSize(w, h);
        return true;
    }
    SpriteFrameWriter writer(frames, movie, sceneSprite, state, grey, placed, error);
    // Every record that starts showing in the frame being written.
    for (int k = 0; k < frames.count(); ++k)
        if (frames.getFrameStart(k) == frame + 1 && !writer.writeRecord(k))
            return false;
    return true;
}

} // namespace sc
