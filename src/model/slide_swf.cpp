// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/slide_swf.h"

#include "common/bitmap.h"
#include "common/changed_rects.h"
#include "common/frame_store.h"
#include "common/rounding.h"
#include "common/text_utils.h"
#include "flash/audio_mixer.h"
#include "flash/bitmap_batch.h"
#include "flash/frame_store_export.h"
#include "flash/label_text.h"
#include "flash/movie.h"
#include "flash/picture_parts.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/action_labels.h"
#include "model/cursor_swf.h"
#include "model/key_strokes_collection.h"
#include "model/movie_build_state.h"
#include "model/object_base.h"
#include "model/project.h"
#include "model/scene_sounds.h"
#include "model/slide.h"
#include "model/slide_geometry.h"
#include "model/timeline_marks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace sc {

namespace {

// The static sits inside the function, so it is constructed on first use and does not depend on
// the start-up order of other files.
std::shared_ptr<TKKeyStrokesSwf>& keyStrokesWriter() {
    static std::shared_ptr<TKKeyStrokesSwf> writer;
    return writer;
}

// Depths of the scene sprite.
constexpr uint16_t kTransitionDepth = 4;
// Higher depths draw in front, so the transition sprite at 4 lies behind the pictures.
// buildSwfSprite counts all further depths of the scene upwards from this one.
constexpr uint16_t kFirstPictureDepth = 5;
// Depths inside the sprite of the first picture: the whole picture (or the
// previous scene's picture sprite), then the patches over it.
constexpr uint16_t kBackgroundDepth = 1;
constexpr uint16_t kFirstPatchDepth = 3;
// How often the progress bar moves and the window gets its messages.
constexpr int kProgressEvery = 10;

// Several blocks are joined into one frame label, so every block closes with this mark to let a
// reader split them again.
constexpr const char* kBlockEnd = "$sc$";
constexpr const char* kField = "$p$";

// An id of 0 means that no character was made. The callers pass on what they got without a test,
// so the case is caught here and nothing is placed.
void placeIn(FDTSprite& sprite, uint16_t characterId, uint16_t depth) {
    if (characterId == 0)
        return;
    sprite.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth,
                                                       characterId, FMatrix::identity(),
                                                       std::nullopt, 0, std::string(), 0));
}

// The form in which a cache holds its pictures: a cache made in another
// form (the other picture option, grey or not, another JPEG quality) is
// not reused.
int32_t cacheForm(bool jpeg, bool grey, int jpegQuality) {
    // The ranges do not overlap: colour JPEG at quality 80 gives 1080, grey JPEG at 80 gives 3080,
    // lossless gives 0 or 2000 for grey. The clamp keeps an odd quality from running into another
    // form's range, and no form is negative, so buildSwfSprite can use -1 for a cache that holds
    // nothing usable.
    return (jpeg ? 1000 + std::clamp(jpegQuality, 0, 100) : 0) + (grey ? 1 : 0) * 2000;
}

// "dr|": centre, size, turns and opacity of the picture on the stage.
std::string placementBlock(const TKViewTransform& v, int movieWidth, int movieHeight,
                           int pictureWidth, int pictureHeight, int32_t alpha) {
    std::string s = "dr|";
    // Centre, turns and opacity go out in thousandths, width and height in whole units. With a
    // stage 640 wide and an offsetX of 10.5 the first field is 1000 * (320 + 10.5) = 330500.
    s += std::to_string(roundToInt(1000.0 * (movieWidth / 2.0 + v.offsetX))) + ",";
    // The offset is subtracted because stage y grows downwards: on a stage 480 high an offsetY of
    // 20 gives 220000, above the middle.
    s += std::to_string(roundToInt(1000.0 * (movieHeight / 2.0 - v.offsetY))) + ",";
    s += std::to_string(roundToInt(double(pictureWidth) * v.scale)) + ",";
    s += std::to_string(roundToInt(double(pictureHeight) * v.scale)) + ",";
    s += std::to_string(roundToInt(-1000.0 * v.rotationX)) + ",";
    s += std::to_string(roundToInt(1000.0 * v.rotationY)) + ",";
    s += std::to_string(roundToInt(-1000.0 * v.rotationZ)) + ",";
    // Opacity is scaled from 0..255 to 0..1000, so 255 gives 1000 and 128 gives 502.
    s += std::to_string(roundToInt(1000.0 * alpha / 255.0)) + ",";
    return s + kBlockEnd;
}

// The rectangle goes out as a corner and a size, not as two corners.
std::string viewBlock(const PixelRect& r) {
    return "sr|" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.width()) + "," + std::to_string(r.height()) + kBlockEnd;
}

// "bp|": reflection, drop shadow and the border.
std::string borderBlock(const TKSlide& slide) {
    // The number of fields varies. Without a border there are three, the last being 0; with one
    // there are five: reflection, a width of 2, red and a padding of 4 give
    // "bp|1,0,2,16711680,4,$sc$".
    if (slide.isBlank())
        return std::string("bp|0,0,0,") + kBlockEnd;
    std::string s = "bp|";
    s += slide.reflection() ? "1," : "0,";
    s += slide.dropShadow() ? "1," : "0,";
    if (slide.border())
        s += std::to_string(slide.borderWidth()) + "," +
             std::to_string(slide.borderColor() & 0xFFFFFFu) + "," +
             std::to_string(slide.borderPadding()) + ",";
    else
        s += "0,";
    return s + kBlockEnd;
}

// Zoom areas of another class, or which do not cover the recording, are passed over.
// buildSwfSprite reserves one depth for each area counted here.
int coveringZoomAreas(const TKSlide& slide) {
    int z = 0;
    for (const TKBase* zoom : slide.zoomAreas())
        if (const auto* cover = dynamic_cast<const TKSwfZoomCover*>(zoom);
            cover && cover->coversRecording())
            ++z;
    return z;
}

// The scene's first picture into the picture sprite, JPEG-compressed: from
// the cache when it holds one. The character placed, 0 when none.
uint16_t addBackgroundJpeg(TKSlideSwfState& st, TKMovie& movie, FDTSprite& sprite,
                           const QImage& picture, bool grey) {
    const int32_t form = cacheForm(true, grey, movie.jpegQuality());
    // A cache in another form is emptied first, so that the size test below sends it down the path
    // that encodes the picture again.
    if (st.imageCacheForm != form)
        st.imageCache.clear();
    uint16_t id = 0;
    if (st.imageCache.size() > 0) {
        id = movie.addJPEGFromCache(picture.width(), picture.height(), 0, 0, std::string(),
                                    &st.imageCache, &picture, grey);
    } else {
        st.imageCache.clear();
        id = movie.addBitmapJPEG(picture, 0, 0, std::string(), grey, &st.imageCache);
    }
    // The form is noted on both paths, since the next build compares it before it trusts the
    // cache.
    st.imageCacheForm = form;
    placeIn(sprite, id, kBackgroundDepth);
    return id;
}

// The scene's first picture into the picture sprite in 256 colours: as the
// previous scene's picture sprite with the differing parts over it when
// both pictures have the same size, else whole.
uint16_t addBackgroundLossless(TKSlideSwfState& st, TKMovieBuildState& build, TKMovie& movie,
                               FDTSprite& sprite, const QImage& picture, bool pictureEmpty,
                               bool grey) {
    // Patches made under another limit of parts are not reused.
    const int32_t form = cacheForm(false, grey, 0) + 10000 * build.pictureParts;
    // This still refers to the picture of the scene before, because buildSwfSprite replaces
    // build.previousFirstPicture after this call. Replacing it earlier would compare the picture
    // with itself and find no differences.
    const QImage& previous = build.previousFirstPicture;
    if (!previous.isNull() && !pictureEmpty && build.previousSlideImageId != 0 &&
        previous.size() == picture.size()) {
        // The sprite placed may itself consist of an older scene's sprite with patches, so a run
        // of similar scenes nests one sprite in the next.
        placeIn(sprite, build.previousSlideImageId, kBackgroundDepth);
        std::vector<uint16_t> patches;
        // Patches fit one particular picture beneath them, so the cache must come from the same
        // preceding scene as well as the same form. Two equal pictures leave the cache empty, and
        // the comparison then runs again at each build.
        bool cached = st.changesCache.size() > 0 && st.changesScene == build.previousSceneNumber &&
                      st.changesCacheForm == form;
        if (cached) {
            // The cache is one stream with the patches one after another. It is read from the
            // start until too little is left for another picture.
            st.changesCache.setPosition(0);
            while (st.changesCache.remaining() >= 11) {
                const uint16_t id = movie.addLosslessFromStream(st.changesCache);
                if (id == 0) {
                    // A damaged cache: the patches are made afresh.
                    cached = false;
                    break;
                }
                patches.push_back(id);
            }
        }
        if (!cached) {
            // Ids read before a damaged entry are dropped here; otherwise their parts would be
            // placed a second time beside the fresh ones.
            patches.clear();
            // Scene number, form and contents belong together and are renewed together.
            // invalidateSceneExportCaches also finds the cache by this number.
            st.changesScene = build.previousSceneNumber;
            st.changesCache.clear();
            st.changesCacheForm = form;
            RectsArray rects;
            findChangedRects(previous, picture, rects);
            // The parts are encoded side by side and added in their order.
            std::vector<QRect> parts;
            for (const PixelRect& r : coverRects(rects, build.pictureParts))
                parts.emplace_back(r.left, r.top, r.width(), r.height());
            std::vector<EncodedBitmap256> encoded = encodeBitmapParts256(picture, parts, grey);
            for (size_t k = 0; k < parts.size(); ++k) {
                // encoded[k] belongs to parts[k]: the pixels come from the one and the position
                // from the other. Each part is also handed the cache, so the next build can read
                // the patches back in this order.
                const uint16_t id =
                    addEncodedBitmap256(movie, std::move(encoded[k]), parts[k].left(),
                                        parts[k].top(), std::string(), &st.changesCache);
                if (id != 0)
                    patches.push_back(id);
            }
        }
        // Patch k gets depth 3 + k, so the first is at 3 and the second at 4. The bound stops
        // before 65535 is passed, where the cast would wrap round to a low depth.
        for (size_t k = 0; k < patches.size() && kFirstPatchDepth + k <= UINT16_MAX; ++k)
            placeIn(sprite, patches[k], uint16_t(kFirstPatchDepth + k));
        // With patches there is no single character for the new picture, so the id of the sprite
        // beneath them is returned.
        return build.previousSlideImageId;
    }

    if (st.imageCacheForm != form)
        st.imageCache.clear();
    uint16_t id = 0;
    if (st.imageCache.size() > 0) {
        st.imageCache.setPosition(0);
        id = movie.addLosslessFromStream(st.imageCache);
    }
    // Reached with no cache, or with one that could not be read: in both cases the picture is
    // encoded afresh and the cache refilled.
    if (id == 0) {
        st.imageCache.clear();
        id = movie.addBitmap256(picture, 0, 0, std::string(), grey, &st.imageCache);
    }
    st.imageCacheForm = form;
    placeIn(sprite, id, kBackgroundDepth);
    return id;
}

// The scene sprite's label of the frame being written, put out with the
// frame's ShowFrame.
class SceneFrames {
public:
    // The sprite is held by reference and must outlive this object. buildSwfSprite makes its last
    // call here before it hands the sprite to the movie.
    explicit SceneFrames(FDTSprite& sprite) : m_sprite(sprite) {}
    void addBlock(const std::string& block) { m_label += block; }
    // ShowFrame closes a frame, so the collected label has to go out before it. Blocks added
    // afterwards belong to the next frame, and a frame without blocks gets no label tag.
    void showFrame() {
        if (!m_label.empty())
            m_sprite.addObject(std::make_unique<FCTFrameLabel>(m_label));
        m_label.clear();
        m_sprite.addObject(std::make_unique<FCTShowFrame>());
    }

private:
    FDTSprite& m_sprite;
    std::string m_label;
};

// The blurs of a scene that cover each recorded picture in the movie, so
// that what they hide never reaches the file unblurred: a picture gets every
// blur alive while it shows (a blur of an event, whose time runs on the
// event's timeline, covers every picture).
class SceneCover {
public:
    SceneCover(const TKSlide& slide, int32_t length) {
        const TKFMFile& frames = slide.frames();
        const int n = frames.count();
        // There is at least one record even when the scene has no pictures, because buildSwfSprite
        // still makes a cleared first picture and asks for record 0.
        m_records.resize(size_t(std::max(n, 1)));
        for (const TKBase* object : slide.blurs()) {
            const auto* area = dynamic_cast<const TKBlurArea*>(object);
            if (!area)
                continue;
            const PixelRect r = area->blurredRect();
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
            for (int k = 0; k < int(m_records.size()); ++k) {
                // A picture shows from its start to the frame before the next one starts, the last
                // to the end of the scene. With starts at 1 and 31 and a length of 100, the spans
                // are 1..30 and 31..100; a blur alive over 20..40 covers both pictures, one over
                // 1..30 just the first.
                const int64_t from = n > 0 ? frames.getFrameStart(k) : 1;
                const int64_t to = k + 1 < n ? int64_t(frames.getFrameStart(k + 1)) - 1 : length;
                // When two pictures start on the same frame, "to" falls before "from". Taking the
                // larger treats the picture as one frame long, so that a blur alive on that frame
                // is still counted.
                const bool alive =
                    object->eventOwner() != nullptr ||
                    (object->startFrame() <= std::max(to, from) && from <= object->endFrame());
                if (alive) {
                    // Both lists grow together: the rectangles tell the picture writer where to
                    // cover, the pointers do the painting. The blurs stay owned by the slide.
                    m_records[size_t(k)].areas.push_back(r);
                    m_records[size_t(k)].blurs.push_back(area);
                }
            }
        }
    }
    bool any() const {
        return std::any_of(m_records.begin(), m_records.end(),
                           [](const Record& r) { return !r.areas.empty(); });
    }
    // A picture index out of range yields an empty list, which means that nothing covers it.
    std::vector<PixelRect> areas(int k) const {
        return k >= 0 && size_t(k) < m_records.size() ? m_records[size_t(k)].areas
                                                      : std::vector<PixelRect>{};
    }
    // The blurs are painted one over another in the slide's order. The pixels are changed in
    // place, so a picture sharing its data must be detached by the caller first.
    void paint(int k, QImage& picture) const {
        if (k < 0 || size_t(k) >= m_records.size() || picture.isNull())
            return;
        for (const TKBlurArea* blur : m_records[size_t(k)].blurs)
            blur->paintBlur(picture);
    }

private:
    struct Record {
        std::vector<PixelRect> areas;
        std::vector<const TKBlurArea*> blurs;
    };
    std::vector<Record> m_records;
};

} // namespace

// A null writer is allowed: buildSwfSprite tests for it and then leaves the key strokes out.
void setKeyStrokesSwf(std::shared_ptr<TKKeyStrokesSwf> writer) {
    keyStrokesWriter() = std::move(writer);
}

// Pictures are counted, not key strokes: one key stroke with three pictures adds 3. Both the depth
// layout and the character estimate rest on this number.
int keyStrokeImageCount(const TKKeyStrokesCollection& keystrokes) {
    int n = 0;
    for (int i = 0; i < keystrokes.count(); ++i)
        n += int(keystrokes.getItem(i)->images().size());
    return n;
}

// Empties the patches that other scenes made over the given scene's first picture, which no longer
// fit once that picture changes. The scenes' whole-picture caches stay, as they depend on no other
// scene. Null entries are skipped.
void invalidateSceneExportCaches(const std::vector<TKSlide*>& scenes, uint16_t sceneNumber) {
    for (TKSlide* slide : scenes)
        if (slide && slide->swfState().changesScene == sceneNumber) {
            slide->swfState().changesScene = -1;
            slide->swfState().changesCache.clear();
        }
}

// Adds up an allowance per kind of content. With 20 parts the base is 4 + 40 = 44; two cursor
// motions, three key stroke pictures and one layer add 8 + 9 + 16, giving 77 before the frame
// store's own share.
int64_t estimateSceneCharacters(TKSlide& slide, int pictureParts) {
    // The scene, picture, cursor and transition sprites, and the first
    // picture whole or as patches over the scene before.
    int64_t n = 4 + 2 * int64_t(std::max(pictureParts, 1));
    n += estimateFrameStoreCharacters(slide.frames(), pictureParts, true);
    // A pointer sprite and click shapes per cursor motion, a patch per key
    // stroke picture, and for an object its sprite, pictures and sounds.
    n += 4 * int64_t(slide.cursors().groupCount());
    n += 3 * int64_t(keyStrokeImageCount(slide.keystrokes()));
    n += 16 * int64_t(slide.layers().count());
    return n;
}

// Plans depths, writes the first picture's sprite, then fills the scene and cursor sprites frame
// by frame in step, and finally places the scene as one frame of the main timeline. Scenes must be
// built in playing order, since the picture, depth and number of the preceding one are read from
// build and then replaced. False means cancelled; other trouble is reported through the movie.
bool buildSwfSprite(TKSlide& slide, TKMovie& movie, TKMovieBuildState& build, int sceneIndex,
                    int32_t length, int32_t baseFrame, int progressFrom, int progressTo) {
    TKSlideSwfState& st = slide.swfState();
    TKFMFile& frames = slide.frames();
    const bool grey = build.grayscale;
    // A scene has at least one frame, so the first label and the end action have a frame to go
    // into.
    const int32_t L = std::max(length, 1);

    // The slide and the build state point at each other while the scene is built. The links are
    // undone at the end, also after a cancel.
    slide.setBuildingSwf(true);
    st.build = &build;
    build.scene = &slide;
    build.sceneBaseFrame = baseFrame;
    build.sceneTransitionFrames = sceneTransitionFrames(slide);
    build.sceneLength = L;
    movie.addObject(std::make_unique<FCTFrameLabel>("F" + std::to_string(sceneIndex)));

    // Depths: the pictures from 5, the cursor sprite above them, then a
    // block for every object.
    const int R = frames.count();
    const int K = keyStrokeImageCount(slide.keystrokes());
    const int Z = coveringZoomAreas(slide);
    // With 20 pictures, 3 key stroke pictures and one covering zoom area, d is 28, which becomes
    // the image top; then 39. The first object starts at 49, and if it takes 4 depths the next
    // starts at 63.
    int64_t d = int64_t(R) + kFirstPictureDepth + K;
    st.imageDepthTop = uint16_t(std::min<int64_t>(d, UINT16_MAX));
    d += Z + 10;
    TKLayersCollection& layers = slide.layers();
    // A character id is good within one movie, so ids from an earlier build are cleared on every
    // layer, including those the next loop skips.
    for (int i = 0; i < layers.count(); ++i)
        layers.getItem(i)->setSwfCharacterId(0);
    std::vector<TKBase*> objects;
    for (int i = 0; i < layers.count(); ++i) {
        TKBase* object = layers.getItem(i);
        // An object owned by an event does not run on the scene's timeline, so it gets neither
        // depths here nor frames in the main loop.
        if (object->eventOwner())
            continue;
        d += 10;
        if (d > UINT16_MAX)
            break;
        object->buildFramePlan(movie, uint16_t(d));
        d += object->depthCount();
        objects.push_back(object);
    }
    // The cursor's plan starts 100 above the objects, so that much room must remain. The clamp
    // below keeps topDepth + 100 within 16 bits even after the failure has been noted.
    if (d + 100 > UINT16_MAX)
        movie.fail("The scene \"" + slide.name() + "\" has more objects than a movie has depths.");
    const uint16_t topDepth = uint16_t(std::min<int64_t>(d, UINT16_MAX - 100));
    // The copy of the shared pointer keeps the writer alive for the whole build, even if
    // setKeyStrokesSwf replaces it meanwhile.
    const std::shared_ptr<TKKeyStrokesSwf> keys = keyStrokesWriter();
    if (keys)
        keys->buildFramePlans(slide.keystrokes(), L);

    // The first picture, or a cleared picture of the base scene size.
    auto scene = std::make_unique<FDTSprite>(movie);
    auto image = std::make_unique<FDTSprite>(movie);
    QImage first;
    const Status decoded = frames.getFrame(first, 0);
    if (!decoded)
        first = QImage();
    const bool emptyFirst = !decoded || isEmptyBitmap(first);
    if (emptyFirst) {
        // An error is reported when a picture was recorded but cannot be had. A scene without
        // pictures, or with an empty first record, gets the cleared picture silently.
        if (R > 0 && !frames.records().front().isEmpty())
            movie.reportError("The first picture of scene \"" + slide.name() +
                              "\" cannot be decoded: " + decoded.message());
        const int w = slide.owner().baseSceneWidth();
        const int h = slide.owner().baseSceneHeight();
        first = newBitmap(std::max(w, 1), std::max(h, 1));
        first.fill(0);
    }
    first = toBitmapFormat(first);
    const SceneCover cover(slide, L);
    if (cover.any()) {
        // Caches hold the pictures as recorded: neither used nor kept here.
        st.imageCache.clear();
        st.imageCacheForm = -1;
        st.changesCache.clear();
        st.changesScene = -1;
        if (!emptyFirst && !cover.areas(0).empty()) {
            // QImage shares its pixels between copies. Detaching first keeps the blur out of any
            // other copy of this picture.
            first.detach();
            cover.paint(0, first);
        }
    }

    st.swfCharacterId = build.jpegPictures ? addBackgroundJpeg(st, movie, *image, first, grey)
                                           : addBackgroundLossless(st, build, movie, *image, first,
                                                                   emptyFirst, grey);
    if (cover.any()) {
        // Nor are the blurred ones kept, for this scene or as the picture
        // the next scene's patches are made against.
        st.imageCache.clear();
        st.imageCacheForm = -1;
        st.changesCache.clear();
        st.changesScene = -1;
        // Other scenes may hold patches made over this picture as it was recorded. Laid over the
        // blurred one they would not match, so they are dropped.
        invalidateSceneExportCaches(build.scenes, slide.number());
    }
    image->addObject(std::make_unique<FCTShowFrame>());
    // The id is read before the sprite is moved into the movie, after which the pointer is null.
    const uint16_t imageId = image->characterId();
    movie.addObject(std::move(image));

    SceneFrames sceneFrames(*scene);
    const TKTransformationPoints& view = slide.transformation();
    {
        const TKViewTransform v = view.getTransformAt(1);
        sceneFrames.addBlock("bf|" + std::to_string(baseFrame) + kBlockEnd);
        sceneFrames.addBlock("mi|" + std::to_string(sceneIndex) + kBlockEnd);
        sceneFrames.addBlock(borderBlock(slide));
        sceneFrames.addBlock(std::string("hs|") + (slide.hasAudio() ? "1" : "0") + kBlockEnd);
        sceneFrames.addBlock(placementBlock(v, slide.movieWidth(), slide.movieHeight(),
                                            first.width(), first.height(),
                                            emptyFirst ? 0 : v.alpha));
        sceneFrames.addBlock(viewBlock(v.viewRect));
    }

    // Set after the background was made, because addBackgroundLossless needs the number of the
    // scene before to judge its cache.
    build.previousSceneNumber = slide.number();
    // Replaces the id the background call returned: the scene is represented by its whole picture
    // sprite, patches included.
    st.swfCharacterId = imageId;

    const FMatrix offset(false, Fixed16::one(), Fixed16::one(), false, 0, 0,
                         Twips(kSlideImageOffsetTwips), Twips(0));
    scene->addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false,
                                                       kFirstPictureDepth, imageId, offset,
                                                       std::nullopt, 0, "slideimg", 0));
    auto cursorSprite = std::make_unique<FDTSprite>(movie);
    FDTSprite& C = *cursorSprite;
    // The cursor sprite is placed by its id now, though it is filled in the main loop. That works
    // because it is added to the movie ahead of the scene sprite that refers to it.
    scene->addObject(std::make_unique<FCTPlaceObject2>(
        false, false, true, false,
        uint16_t(std::min<int64_t>(int64_t(st.imageDepthTop) + 1, UINT16_MAX)), C.characterId(),
        FMatrix::identity(), std::nullopt, 0, "slidecursor", 0));

    if (slide.transition() != "(none)") {
        auto tr = std::make_unique<FDTSprite>(movie);
        tr->addObject(std::make_unique<FCTFrameLabel>(
            encodeLabelText(lowerAscii(slide.transition())) + kField +
            std::to_string(slide.transitionDuration()) + kField + kBlockEnd));
        tr->addObject(std::make_unique<FCTShowFrame>());
        const uint16_t trId = tr->characterId();
        movie.addObject(std::move(tr));
        scene->addObject(
            std::make_unique<FCTPlaceObject2>(false, false, true, false, kTransitionDepth, trId,
                                              FMatrix::identity(), std::nullopt, 0, "tr", 0));
        movie.addObject(std::make_unique<FCTSymbolClass>(trId, "sctransition"));
        const int32_t n = sceneTransitionFrames(slide);
        // The transition's frames come before frame 1 of the recording. The first one carries the
        // label started above, and the "ic|" left over from the last goes out with frame 1. The
        // cursor sprite gets an equal number of frames, or it would run ahead of the scene.
        for (int32_t i = 0; i < n; ++i) {
            sceneFrames.showFrame();
            sceneFrames.addBlock(std::string("ic|") + kBlockEnd);
            C.addObject(std::make_unique<FCTShowFrame>());
        }
        scene->addObject(std::make_unique<FCTRemoveObject2>(kTransitionDepth));
    }

    // Shared, not copied: whoever paints into either picture detaches it first.
    build.previousFirstPicture = first;
    // Read by the next scene, which may place this sprite as the background under its patches.
    build.previousSlideImageId = imageId;
    frames.releaseMemory();
    build.cursorHandOver.clear();
    // A sound stream needs its head in the timeline that carries it, and every scene is a sprite
    // with a timeline of its own.
    st.needSoundHead = true;

    TKCursors& cursors = slide.cursors();
    TKCursorSwf cursor(cursors, build.cursorList());
    // Points at a local object, so it has to be reset before this function returns.
    build.sceneCursor = &cursor;
    cursor.buildFramePlan(movie, L, view, frames, uint16_t(topDepth + 100),
                          uint16_t(std::min<int64_t>(int64_t(st.imageDepthTop) + Z, UINT16_MAX)),
                          build.recordingPreview);

    TKAudioMixer mixer;
    prepareAudioMixer(slide, mixer);

    TKFrameExportState pictures{kFirstPictureDepth, imageId, emptyFirst ? uint16_t(0) : imageId};
    TKFrameExportOptions pictureOptions;
    pictureOptions.grey = grey;
    pictureOptions.maxParts = build.pictureParts;
    if (cover.any()) {
        // The callbacks refer to the local cover, which is declared before the picture writer and
        // therefore outlives it.
        pictureOptions.coverAreas = [&cover](int k) { return cover.areas(k); };
        pictureOptions.paintCover = [&cover](int k, QImage& picture) { cover.paint(k, picture); };
    }
    TKFrameSpriteWriter pictureWriter(frames, movie, pictureOptions);
    TKTimelineMarks& marks = slide.marks();
    bool reportedPictureError = false;
    bool cancelled = false;
    // r counts from 0 and goes to the writers; f counts from 1 and is compared with key points and
    // marks.
    for (int32_t r = 0; r < L; ++r) {
        const int32_t f = r + 1;

        // Within a key point's move the label of frame f carries the
        // transform of frame f + 1.
        bool moving = false;
        TKViewTransform v;
        int pictureWidth = 0, pictureHeight = 0;
        if (r > 0) {
            for (int i = 0; i < view.count(); ++i) {
                const TKTransformationPoint* p = view.getItem(i);
                const int64_t at = p->getFrame();
                // For a key point at frame 50 with a move of 10 frames this holds for f from 39 to
                // 50, whose labels carry the transforms of frames 40 to 51. Overlapping moves set
                // the same values again, so the loop needs no break.
                if (at - p->moveDuration() <= f + 1 && f + 1 <= at + 1) {
                    frames.getFrameSizeAt(f, pictureWidth, pictureHeight);
                    v = view.getTransformAt(f + 1);
                    moving = true;
                }
            }
        }

        bool pictureChanged = false;
        // The picture goes first, since the key strokes are handed its state and whether it
        // changed. An error is reported once per scene, not for each frame that fails.
        if (Status written = pictureWriter.writeFrame(r, *scene, pictures, pictureChanged);
            !written && !reportedPictureError) {
            movie.reportError("Scene \"" + slide.name() + "\": " + written.message());
            reportedPictureError = true;
        }
        if (keys)
            keys->writeSwfFrame(slide.keystrokes(), movie, r, pictureChanged, pictures, *scene);

        if (cursors.groupCount() > 0)
            cursor.writeSwfFrame(movie, r, C);
        if (!build.recordingPreview)
            mixer.writeFrame(movie, r, st.needSoundHead, *scene);

        // Objects on the screen go into the scene sprite, objects on the
        // recording into the cursor sprite, which moves with the picture.
        uint8_t markCode = TKTimelineMark::kNone;
        TKTimelineMark* markFrom = nullptr;
        for (TKBase* object : objects) {
            object->writeSwfFrame(movie, r, *scene, C);
            if (objectNeedsSpeechPause(*object, f))
                markCode = TKTimelineMark::kStop;
        }
        // The first mark with an action on this frame wins, and it also replaces a stop that an
        // object's speech asked for above.
        for (int i = 0; i < marks.getCount(); ++i) {
            TKTimelineMark* mark = marks.getMark(i);
            if (mark->getFrame() == f && mark->action() != TKTimelineMark::kNone) {
                markCode = mark->action();
                markFrom = mark;
                break;
            }
        }
        // A recording preview runs through without stopping, whether the stop came from a mark or
        // from speech.
        if (build.recordingPreview && markCode == TKTimelineMark::kStop)
            markCode = TKTimelineMark::kNone;
        std::string markAction;
        if (markCode != TKTimelineMark::kNone)
            markAction = markFrom ? markActionBlock(*markFrom, slide.number(), build.scenes, movie)
                                  : actionBlock("ma", markCode, {});

        if (r > 0) {
            if (moving)
                sceneFrames.addBlock(placementBlock(v, slide.movieWidth(), slide.movieHeight(),
                                                    pictureWidth, pictureHeight, v.alpha));
            // A view of width 0 stands for no view, so no block is written for it.
            if (moving && v.viewRect.width() != 0)
                sceneFrames.addBlock(viewBlock(v.viewRect));
            if (pictureChanged)
                sceneFrames.addBlock(std::string("ic|") + kBlockEnd);
        }
        // Frame 1's label was started before the loop: its mark and, in a
        // scene of one frame, its end action join it.
        sceneFrames.addBlock(markAction);
        // A block added to the last frame before its ShowFrame, so the end action runs there.
        if (f == L)
            sceneFrames.addBlock(endActionBlock(slide.endAction(), build.scenes, movie));

        sceneFrames.showFrame();
        C.addObject(std::make_unique<FCTShowFrame>());

        if (r % kProgressEvery == 0 && build.progress) {
            // With a range of 40 to 60 and 200 frames, r = 100 sets the bar to 50. The 64-bit
            // product keeps a long scene from overflowing.
            build.progress->setBar(int(progressFrom + int64_t(progressTo - progressFrom) * r / L));
            build.progress->processMessages();
            // The cancel takes effect after a finished frame, so both sprites have the same number
            // of frames. The code below still adds them and resets the shared state.
            if (build.progress->cancelled()) {
                cancelled = true;
                break;
            }
        }
    }

    const uint16_t cursorId = C.characterId();
    movie.addObject(std::move(cursorSprite));
    movie.addObject(std::make_unique<FCTSymbolClass>(cursorId, "scslidecursor"));
    const uint16_t sceneId = scene->characterId();
    movie.addObject(std::move(scene));

    // The scene before leaves the main timeline in the same frame in which this one is placed.
    if (build.previousSceneDepth != 0)
        movie.addObject(std::make_unique<FCTRemoveObject2>(build.previousSceneDepth));
    int position = -1;
    for (size_t i = 0; i < build.scenes.size(); ++i)
        if (build.scenes[i] == &slide)
            position = int(i);
    if (position < 0)
        position = std::max(slide.getIndex(), 0);
    // Depths go up by two per scene: position 0 gets 50, position 3 gets 56. The depth is
    // remembered so that the next scene can remove this one.
    const uint16_t depth = uint16_t(std::min(2 * position + 50, int(UINT16_MAX)));
    build.previousSceneDepth = depth;

    build.cursorHandOver.clear();
    if (cursors.groupCount() > 0) {
        TKCursorHandOver& h = build.cursorHandOver;
        h.valid = true;
        h.pointerDepth = cursor.pointerDepth();
        h.pointerId = cursor.currentSpriteId();
        const TKCursorGroup* lastGroup = cursors.getGroup(cursors.groupCount() - 1);
        if (const TKPoint* p = lastGroup->lastPoint()) {
            h.x = p->x();
            h.y = p->y();
            if (const TKCursorPointer* picture = cursors.pointerOf(*p)) {
                // The hand-over holds the corner of the pointer's picture, not the point it shows:
                // a point at 300,200 with the hot spot at 4,2 gives 296,198. The click below keeps
                // the point itself.
                h.x -= picture->hotSpotX();
                h.y -= picture->hotSpotY();
            }
            // A click is passed on when the last point lies on the scene's last frame, where its
            // effect has no frames left to play.
            if (p->getFrame() == length && lastGroup->clickKind() != kClickNone) {
                h.hasClick = true;
                h.clickSize = lastGroup->clickSize();
                h.clickColor = lastGroup->clickColor();
                h.clickX = p->x();
                h.clickY = p->y();
            }
        }
    }

    const FMatrix down = FMatrix::translation(Twips(0), Twips::fromPixels(movie.contentTop()));
    movie.addObject(std::make_unique<FCTPlaceObject2>(false, false, true, false, depth, sceneId,
                                                      down, std::nullopt, 0, std::string(), 0));
    movie.addObject(std::make_unique<FCTSymbolClass>(sceneId, "scslide"));
    // The whole scene takes one frame of the main timeline, the one labelled "F" and its index at
    // the start.
    movie.addObject(std::make_unique<FCTShowFrame>());

    build.sceneCursor = nullptr;
    build.scene = nullptr;
    st.build = nullptr;
    slide.setBuildingSwf(false);
    return !cancelled;
}

} // namespace sc
