// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/frame_store_export.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "flash/bitmap_batch.h"
#include "flash/movie.h"
#include "flash/picture_parts.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"

#include <algorithm>
#include <deque>
#include <span>
#include <vector>

namespace sc {

namespace {

// Depths inside a picture sprite: the picture underneath, then the parts of
// the change from 2 up.
constexpr uint16_t kUnderDepth = 1;
constexpr uint16_t kFirstPartDepth = 2;

// A picture sprite holds the one before it, so the sprites nest; at most
// this many stack on each other before a picture starts again from the
// first (or the last whole) picture.
constexpr int kMaxStacked = 30;
// Nor may the pixels stacked on that picture reach more than this many
// times what starting again from it costs: the player paints them all.
constexpr int64_t kMaxOverdraw = 2;
// Starting again from the first picture is worth it while what changed
// since then covers less than this share (percent) of the picture; else a
// whole picture is written, and later pictures start from that one.
constexpr int64_t kReferenceShare = 60;
// The changes since the reference picture are kept as this many boxes.
constexpr int kSinceBoxes = 8;
// How far a change next to a cover area spreads into it (a box blur of
// radius 4 in three passes reaches 12 pixels).
constexpr int kCoverSpread = 16;
// Pixels of the parts prepared in one batch, so that look-ahead on large
// pictures stays within memory.
constexpr int64_t kBatchPixels = int64_t(8) << 20;

void placeIn(FDTSprite& sprite, uint16_t characterId, uint16_t depth) {
    sprite.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth,
                                                       characterId, FMatrix::identity(),
                                                       std::nullopt, 0, std::string(), 0));
}

Status failure(std::string text) {
    return {ErrorKind::Failed, std::move(text)};
}

// The last problem the movie reported, for a helper that answered 0.
std::string movieProblem(const TKMovie& movie, const std::string& what) {
    if (!movie.errors().empty())
        return what + ": " + movie.errors().back();
    return what;
}

// What a record's sprite is made of.
struct Plan {
    enum class Kind : uint8_t {
        Skip,  // the same picture as before (or nothing to show): no sprite
        White, // an empty record: white at the size of the picture before
        Whole, // the whole picture, on nothing
        Parts, // parts of the picture over the previous or a reference picture
    };
    Kind kind = Kind::Skip;
    // With Parts: on the previous picture, else on the reference (-1 the
    // first picture, else the whole picture of that record).
    bool onPrevious = false;
    int32_t reference = TKFrameRecord::kSwfOnNothing;
    std::vector<PixelRect> parts;
    int width = 0;
    int height = 0;

    // The record's cache fields that go with this plan.
    int32_t cacheReference() const {
        return kind == Kind::Parts && !onPrevious ? reference : TKFrameRecord::kSwfOnNothing;
    }
    int characters() const {
        switch (kind) {
        case Kind::Skip:
            return 0;
        case Kind::White:
        case Kind::Whole:
            return 3; // the sprite, a bitmap and its shape
        case Kind::Parts:
            return 1 + 2 * int(parts.size());
        }
        return 0;
    }
};

// Decides record by record how each picture is written, from the records'
// rectangles alone, so that the same decisions can be counted up front.
class Planner {
public:
    // The first picture's size; whether a picture shows at the start
    // (onPicture) and whether it is the first record's (firstShown).
    Planner(int maxParts, int firstWidth, int firstHeight, bool onPicture, bool firstShown)
        : m_maxParts(std::clamp(maxParts, 1, kMaxPictureParts)), m_width(firstWidth),
          m_height(firstHeight), m_haveReference(firstShown && onPicture && firstWidth > 0),
          m_onPicture(onPicture && firstWidth > 0) {}

    // extra: areas to write again beside the record's own changes.
    Plan next(const TKFrameRecord& rec, int index, const std::vector<PixelRect>& extra = {}) {
        Plan p;
        p.width = rec.width;
        p.height = rec.height;
        if (rec.rects.empty() && (extra.empty() || rec.isEmpty())) {
            if (!rec.isEmpty() || m_width <= 0 || m_height <= 0)
                return p; // the same picture, or nothing to show white over
            p.kind = Plan::Kind::White;
            p.width = m_width;
            p.height = m_height;
            m_onPicture = false;
            m_haveReference = false;
            return p;
        }
        const int64_t whole = int64_t(rec.width) * rec.height;
        // A key record in palette form was reduced as a whole: its colours
        // outside the rectangles need not match the picture before.
        const bool exactRects =
            rec.kind != TKFrameRecord::kKey || rec.format == TKFrameRecord::kFormatRaw;
        if (!m_onPicture || rec.width != m_width || rec.height != m_height || !exactRects)
            return wholePicture(p, index, whole);

        std::vector<PixelRect> changed;
        changed.reserve(rec.rects.size());
        for (const TKFrameRect& r : rec.rects)
            changed.push_back({r.left, r.top, r.right, r.bottom});
        changed.insert(changed.end(), extra.begin(), extra.end());
        std::vector<PixelRect> delta = coverRects(changed, m_maxParts);
        const int64_t deltaArea = rectsArea(delta);
        changed.insert(changed.end(), m_since.begin(), m_since.end());
        std::vector<PixelRect> since = coverRects(changed, kSinceBoxes);

        std::vector<PixelRect> again;
        int64_t againArea = whole;
        if (m_haveReference) {
            again = coverRects(since, m_maxParts);
            againArea = rectsArea(again);
        }
        if (m_stacked < kMaxStacked && m_overdraw + deltaArea <= kMaxOverdraw * againArea) {
            p.kind = Plan::Kind::Parts;
            p.onPrevious = true;
            p.parts = std::move(delta);
            m_overdraw += deltaArea;
            ++m_stacked;
            m_since = std::move(since);
            return p;
        }
        if (!m_haveReference || againArea * 100 >= whole * kReferenceShare)
            return wholePicture(p, index, whole);
        p.kind = Plan::Kind::Parts;
        p.reference = m_reference;
        p.parts = std::move(again);
        m_overdraw = againArea;
        m_stacked = 1;
        m_since = std::move(since);
        return p;
    }

private:
    Plan& wholePicture(Plan& p, int index, int64_t area) {
        p.kind = Plan::Kind::Whole;
        p.parts = {PixelRect{0, 0, p.width, p.height}};
        m_width = p.width;
        m_height = p.height;
        m_onPicture = true;
        m_haveReference = true;
        m_reference = index;
        m_since.clear();
        m_overdraw = area;
        m_stacked = 1;
        return p;
    }

    int m_maxParts;
    int m_width;
    int m_height;
    bool m_haveReference;
    bool m_onPicture;
    int32_t m_reference = -1;
    std::vector<PixelRect> m_since;
    int64_t m_overdraw = 0;
    int m_stacked = 0;
};

struct Batch {
    explicit Batch(std::vector<QImage> pictures, bool grey) : encoding(std::move(pictures), grey) {}
    std::vector<EncodedBitmap256>& results() {
        if (!taken) {
            encoded = encoding.take();
            taken = true;
        }
        return encoded;
    }
    TKBitmapEncodeBatch encoding;
    std::vector<EncodedBitmap256> encoded;
    bool taken = false;
};

// A record planned and, unless its cache serves, its parts being encoded.
struct Prepared {
    int record = 0;
    Plan plan;
    bool cached = false;
    // The batch that encodes the parts and where this record's start in it.
    std::shared_ptr<Batch> batch;
    size_t firstJob = 0;
    std::string error;
};

} // namespace

struct TKFrameSpriteWriter::Impl {
    Impl(TKFMFile& f, TKMovie& mv, TKFrameExportOptions o) : frames(f), movie(mv), options(o) {}

    TKFMFile& frames;
    TKMovie& movie;
    TKFrameExportOptions options;
    std::unique_ptr<Planner> planner;
    int nextWrite = 1;
    int nextPlan = 1;
    std::deque<Prepared> ready;
    QImage picture;
    // The reference the planner's parts may lie on, as written.
    uint16_t referenceId = 0;
    int32_t referenceRecord = -1;

    // The cover areas of record k (none without a cover).
    std::vector<PixelRect> coverAreas(int k) const {
        return options.coverAreas && k >= 0 ? options.coverAreas(k) : std::vector<PixelRect>{};
    }

    // What record k writes again for the cover: every area when they differ
    // from the record's before, else the areas its changes come near (a blur
    // spreads a change over the area). Clipped to the picture.
    std::vector<PixelRect> coverExtra(const TKFrameRecord& rec, int k) const {
        const std::vector<PixelRect> now = coverAreas(k);
        const std::vector<PixelRect> before = coverAreas(k - 1);
        std::vector<PixelRect> extra;
        if (now != before) {
            extra = now;
            extra.insert(extra.end(), before.begin(), before.end());
        } else {
            for (const PixelRect& a : now)
                for (const TKFrameRect& r : rec.rects)
                    if (r.left < a.right + kCoverSpread && a.left - kCoverSpread < r.right &&
                        r.top < a.bottom + kCoverSpread && a.top - kCoverSpread < r.bottom) {
                        extra.push_back(a);
                        break;
                    }
        }
        std::vector<PixelRect> clipped;
        for (const PixelRect& a : extra) {
            const PixelRect c{std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, rec.width),
                              std::min(a.bottom, rec.height)};
            if (c.left < c.right && c.top < c.bottom)
                clipped.push_back(c);
        }
        return clipped;
    }

    void paintCover(int k, QImage& picture) const {
        if (options.paintCover && !coverAreas(k).empty())
            options.paintCover(k, picture);
    }

    bool cacheServes(const TKFrameRecord& rec, const Plan& p, int k) const {
        // Cached parts hold the pictures as recorded.
        if (!coverAreas(k).empty())
            return false;
        if (rec.swfCache.size() == 0 || rec.swfPartCount <= 0)
            return false;
        // Cached parts of other limits may be more than the count allows.
        const int32_t most = p.kind == Plan::Kind::Parts ? int32_t(p.parts.size()) : 1;
        if (rec.swfPartCount > most)
            return false;
        if (p.kind == Plan::Kind::Parts && p.onPrevious)
            return rec.swfPreviousPlaced;
        return !rec.swfPreviousPlaced && rec.swfReference == p.cacheReference();
    }

    // Plans the next records and starts encoding their parts: one record
    // without look-ahead, else records up to the look-ahead or the batch's
    // pixel budget.
    void prepareBatch() {
        std::vector<QImage> jobs;
        std::vector<Prepared> batch;
        int64_t pixels = 0;
        const int limit = std::max(options.lookAhead, 1);
        while (nextPlan < frames.count() && int(batch.size()) < limit && pixels < kBatchPixels) {
            const int k = nextPlan++;
            TKFrameRecord& rec = frames.records()[size_t(k)];
            Prepared p;
            p.record = k;
            p.plan = planner->next(rec, k, coverExtra(rec, k));
            p.firstJob = jobs.size();
            if (p.plan.kind != Plan::Kind::Skip && cacheServes(rec, p.plan, k)) {
                p.cached = true;
            } else if (p.plan.kind == Plan::Kind::White) {
                QImage white = newBitmap(p.plan.width, p.plan.height);
                if (white.isNull())
                    p.error = "Out of memory for an empty recorded picture";
                else
                    white.fill(0xFFFFFFFFu);
                jobs.push_back(std::move(white));
                pixels += int64_t(p.plan.width) * p.plan.height;
            } else if (p.plan.kind != Plan::Kind::Skip) {
                if (Status decoded = frames.getFrame(picture, k); !decoded || picture.isNull()) {
                    p.error = "A recorded picture cannot be decoded: " + decoded.message();
                } else {
                    paintCover(k, picture);
                    for (const PixelRect& r : p.plan.parts) {
                        jobs.push_back(picture.copy(r.left, r.top, r.width(), r.height()));
                        pixels += int64_t(r.width()) * r.height();
                    }
                }
            }
            batch.push_back(std::move(p));
        }
        auto shared = std::make_shared<Batch>(std::move(jobs), options.grey);
        for (Prepared& p : batch) {
            p.batch = shared;
            ready.push_back(std::move(p));
        }
    }

    // The prepared record k, with the batch after it started already.
    Prepared take(int k) {
        while ((ready.empty() || ready.back().record < k) && nextPlan < frames.count())
            prepareBatch();
        while (!ready.empty() && ready.front().record < k)
            ready.pop_front();
        if (ready.empty() || ready.front().record != k) {
            Prepared none;
            none.record = k;
            none.error = "A recorded picture was not prepared";
            return none;
        }
        if (options.lookAhead > 0 && ready.back().batch == ready.front().batch &&
            nextPlan < frames.count())
            prepareBatch();
        Prepared p = std::move(ready.front());
        ready.pop_front();
        return p;
    }

    // The record's cache fields for the parts about to be added.
    static void startCache(TKFrameRecord& rec, const Plan& plan, size_t parts) {
        rec.swfCache.clear();
        rec.swfPartCount = int32_t(parts);
        rec.swfPreviousPlaced = plan.kind == Plan::Kind::Parts && plan.onPrevious;
        rec.swfReference = plan.cacheReference();
    }

    // Adds the encoded parts over the picture `under` (0: nothing) into the
    // sprite and the record's cache.
    Status addParts(TKFrameRecord& rec, const Plan& plan, uint16_t under,
                    std::span<EncodedBitmap256> encoded, FDTSprite& sprite) {
        startCache(rec, plan, encoded.size());
        if (under != 0)
            placeIn(sprite, under, kUnderDepth);
        for (size_t i = 0; i < encoded.size(); ++i) {
            const PixelRect at = plan.kind == Plan::Kind::White ? PixelRect{} : plan.parts[i];
            if (kFirstPartDepth + i > UINT16_MAX)
                return failure("A recorded picture has too many parts");
            const uint16_t shape =
                addSharedBitmap256(movie, std::move(encoded[i]), at.left, at.top, &rec.swfCache);
            if (shape == 0)
                return failure(movieProblem(movie, "A recorded picture cannot be added"));
            placeIn(sprite, shape, uint16_t(kFirstPartDepth + i));
        }
        return {};
    }

    // The record's planned parts encoded here and now (its whole picture
    // when nothing lies underneath), for a record whose cache is damaged or
    // whose planned picture underneath is not there.
    Status encodeNow(TKFrameRecord& rec, int k, Plan plan, uint16_t under, FDTSprite& sprite) {
        std::vector<QImage> jobs;
        if (plan.kind == Plan::Kind::White) {
            QImage white = newBitmap(plan.width, plan.height);
            if (white.isNull())
                return failure("Out of memory for an empty recorded picture");
            white.fill(0xFFFFFFFFu);
            jobs.push_back(std::move(white));
        } else {
            if (Status decoded = frames.getFrame(picture, k); !decoded || picture.isNull())
                return failure("A recorded picture cannot be decoded: " + decoded.message());
            paintCover(k, picture);
            if (plan.kind == Plan::Kind::Parts && under == 0) {
                plan.kind = Plan::Kind::Whole;
                plan.parts = {PixelRect{0, 0, picture.width(), picture.height()}};
            }
            for (const PixelRect& r : plan.parts)
                jobs.push_back(picture.copy(r.left, r.top, r.width(), r.height()));
        }
        std::vector<EncodedBitmap256> encoded =
            TKBitmapEncodeBatch(std::move(jobs), options.grey).take();
        return addParts(rec, plan, plan.kind == Plan::Kind::Parts ? under : 0, encoded, sprite);
    }

    // The sprite's content from the record's cache; false (nothing added
    // that matters) when the cache is damaged.
    bool replayCache(TKFrameRecord& rec, uint16_t under, FDTSprite& sprite) {
        if (under != 0)
            placeIn(sprite, under, kUnderDepth);
        rec.swfCache.setPosition(0);
        for (int32_t i = 0; i < rec.swfPartCount; ++i) {
            const uint16_t shape = addSharedLosslessFromStream(movie, rec.swfCache);
            if (shape == 0)
                return false;
            placeIn(sprite, shape, uint16_t(kFirstPartDepth + i));
        }
        return true;
    }

    Status write(int k, FDTSprite& scene, TKFrameExportState& state, bool& placed) {
        Prepared p = take(k);
        if (p.plan.kind == Plan::Kind::Skip)
            return {};
        if (!p.error.empty())
            return failure(p.error);
        TKFrameRecord& rec = frames.records()[size_t(k)];
        const Plan& plan = p.plan;

        // What the parts lie on, as written; 0 for nothing.
        uint16_t under = 0;
        if (plan.kind == Plan::Kind::Parts)
            under = plan.onPrevious                     ? state.characterId
                    : plan.reference == referenceRecord ? referenceId
                                                        : 0;
        const bool underMissing = plan.kind == Plan::Kind::Parts && under == 0;

        auto sprite = std::make_unique<FDTSprite>(movie);
        if (underMissing) {
            if (Status encoded = encodeNow(rec, k, plan, 0, *sprite); !encoded)
                return encoded;
        } else if (p.cached) {
            if (!replayCache(rec, under, *sprite)) {
                sprite = std::make_unique<FDTSprite>(movie);
                if (Status encoded = encodeNow(rec, k, plan, under, *sprite); !encoded)
                    return encoded;
            }
        } else {
            std::vector<EncodedBitmap256>& encoded = p.batch->results();
            const size_t parts = plan.kind == Plan::Kind::White ? 1 : plan.parts.size();
            if (p.firstJob + parts > encoded.size())
                return failure("A recorded picture was not encoded");
            if (Status added = addParts(
                    rec, plan, under,
                    std::span<EncodedBitmap256>(encoded).subspan(p.firstJob, parts), *sprite);
                !added)
                return added;
        }

        if (!coverAreas(k).empty()) {
            // Covered parts are not kept for an export without the cover.
            rec.swfCache.clear();
            rec.swfPartCount = 0;
        }
        if (state.depth == UINT16_MAX)
            return failure("The scene has more picture changes than the movie has depths");
        const int w = plan.kind == Plan::Kind::White ? plan.width : rec.width;
        const int h = plan.kind == Plan::Kind::White ? plan.height : rec.height;
        frames.setLastExportSize(w, h);
        sprite->addObject(std::make_unique<FCTShowFrame>());
        const uint16_t id = sprite->characterId();
        movie.addObject(std::move(sprite));
        scene.addObject(std::make_unique<FCTRemoveObject2>(state.depth));
        const FMatrix offset(false, Fixed16::one(), Fixed16::one(), false, 0, 0,
                             Twips(kSlideImageOffsetTwips), Twips(0));
        scene.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false,
                                                          uint16_t(state.depth + 1), id, offset,
                                                          std::nullopt, 0, "slideimg", 0));
        ++state.depth;
        placed = true;
        state.characterId = id;
        if (plan.kind == Plan::Kind::White) {
            // Nothing after it may be drawn over the white.
            state.characterId = 0;
            referenceId = 0;
            referenceRecord = TKFrameRecord::kSwfOnNothing;
        } else if (plan.kind == Plan::Kind::Whole) {
            referenceId = id;
            referenceRecord = k;
        }
        return {};
    }
};

TKFrameSpriteWriter::TKFrameSpriteWriter(TKFMFile& frames, TKMovie& movie,
                                         TKFrameExportOptions options)
    : m(std::make_unique<Impl>(frames, movie, options)) {}

TKFrameSpriteWriter::~TKFrameSpriteWriter() = default;

Status TKFrameSpriteWriter::writeFrame(int frame, FDTSprite& sceneSprite, TKFrameExportState& state,
                                       bool& placed) {
    TKFMFile& frames = m->frames;
    if (frame == 0 || !m->planner) {
        int w = 0, h = 0;
        if (frames.count() > 0) {
            w = frames.records().front().width;
            h = frames.records().front().height;
        }
        frames.setLastExportSize(w, h);
        m->planner = std::make_unique<Planner>(m->options.maxParts, w, h, state.characterId != 0,
                                               state.firstPictureId != 0);
        m->referenceId = state.firstPictureId;
        m->referenceRecord = -1;
        m->nextWrite = m->nextPlan = 1;
        m->ready.clear();
        if (frame == 0)
            return {};
    }
    // Every record that starts showing by the frame being written, in order.
    while (m->nextWrite < frames.count() && frames.getFrameStart(m->nextWrite) <= frame + 1)
        if (Status written = m->write(m->nextWrite++, sceneSprite, state, placed); !written)
            return written;
    return {};
}

int64_t estimateFrameStoreCharacters(const TKFMFile& frames, int maxParts, bool firstPictureShown) {
    if (frames.count() < 2)
        return 0;
    const TKFrameRecord& first = frames.records().front();
    Planner planner(maxParts, first.width, first.height, true, firstPictureShown);
    int64_t n = 0;
    for (int k = 1; k < frames.count(); ++k)
        n += planner.next(frames.records()[size_t(k)], k).characters();
    return n;
}

} // namespace sc
