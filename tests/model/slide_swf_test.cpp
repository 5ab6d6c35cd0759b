// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/slide_swf.h"

#include "common/bitmap.h"
#include "common/frame_store.h"
#include "flash/frame_store_export.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "flash/swf_sprite.h"
#include "model/action_labels.h"
#include "model/cursor_path.h"
#include "model/key_strokes_collection.h"
#include "model/movie_build_state.h"
#include "model/object_speech.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/timeline_marks.h"
#include "slide_test_support.h"
#include "swf_check.h"
#include "test_support.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sc {
namespace {

using test::TestOwner;
using test::TestShape;

// A shape that draws a rectangle, wrapped like the real kinds.
class SwfShape : public TestShape {
public:
    explicit SwfShape(TKObjectScene& scene) : TestShape(scene) {}
    // The rectangle's character id has to be stored before defineBaseSprite wraps it. A scene
    // holding one such shape should end up with a single scbase class, which the three-scene test
    // counts.
    bool defineSwfCharacters(TKMovie& movie, FDTSprite&, FDTSprite&) override {
        setSwfCharacterId(movie.addRectangleShape({0, 0, 40, 20}, 1, 0xFF3366CCu, 200, 0));
        return defineBaseSprite(movie, 1.0, 1.0);
    }
};

// A balloon whose speech runs past its pause frame.
class SpeakingBalloon : public TKBase, public TKSpeechObject {
public:
    explicit SpeakingBalloon(TKObjectScene& scene) : TKBase(scene) { setKind(kKindBalloon); }
    bool hasSpeech() const override { return true; }
    int32_t getSpeechStartFrame() const override { return startFrame(); }
    // Counted from a start frame of 2, a hundred frames run far past both the pause at frame 5 and
    // the balloon's end at 20, which agrees with speechOutlastsPause().
    int32_t getSpeechFrameCount() const override { return 100; }
    int32_t getPauseFrame() const override { return pause; }
    bool speechOutlastsPause() const override { return true; }
    // Frame 5 is also where the marks test puts its stop mark, so two reasons to stop meet in one
    // frame and must yield a single stop block.
    int32_t pause = 5;
};

// The colour is a raw 32-bit value with alpha in the top byte, so 0xFF208040 is opaque with red
// 0x20, green 0x80 and blue 0x40.
QImage flat(int w, int h, uint32_t colour) {
    QImage img = newBitmap(w, h);
    img.fill(colour);
    return img;
}

// The image comes in by value and scanLine() detaches shared pixels, so the caller's picture stays
// as it was and can serve as the base of several variants. Pixels are written as 32-bit words
// without clipping, so the square must lie inside the image: x 8 with side 10 covers columns 8 to
// 17.
QImage withSquare(QImage img, int x, int y, int side, uint32_t colour) {
    for (int j = y; j < y + side; ++j)
        for (int i = x; i < x + side; ++i)
            reinterpret_cast<uint32_t*>(img.scanLine(j))[i] = colour;
    return img;
}

class Cancelling : public TKProgressSink {
public:
    // Cancellation is reported from the first query on, so a build stops at the earliest point
    // where it asks.
    bool cancelled() const override { return true; }
};

// Scenes of one project and the movie they are written into.
struct Project {
    // Declared first and therefore destroyed last: the scenes' frame stores are named inside this
    // directory, so it has to outlive them.
    test::TempDir dir;
    TestOwner owner;
    // Held through unique_ptr so that the references handed out by addScene() stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<TKSlide>> slides;
    std::unique_ptr<TKMovie> movie;
    // Kept from one buildMovie() call to the next. It holds raw pointers to the scenes, and a
    // progress sink set by a test before building has to survive the reset() there.
    TKMovieBuildState build;

    Project() { owner.folder = dir.path(); }

    // Scene numbers start at 1 and come from the count before the new scene is appended. A scene
    // without pictures stays blank and keeps the view rectangle it was constructed with.
    TKSlide& addScene(std::vector<QImage> pictures = {}, int lastFrame = 0) {
        auto slide = std::make_unique<TKSlide>(owner);
        slide->setNumber(uint16_t(slides.size() + 1));
        slide->setName("Scene " + std::to_string(slides.size() + 1));
        TKFMFile& fm = slide->frames();
        fm.setFileName((dir.path() / std::to_string(slide->number())).string());
        // The first picture sits at frame 1 and the later ones at multiples of ten, so three
        // pictures land on frames 1, 10 and 20. The three-scene test expects its change labels at
        // 10 and 20 for this reason.
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_TRUE(fm.addFrame(pictures[i], 1, i == 0 ? 1.0 : 10.0 * double(i)));
        if (!pictures.empty())
            slide->setViewRect({0, 0, pictures[0].width(), pictures[0].height()});
        // Set after the pictures are added, to stretch the recording to the wanted length. With 0
        // the length is left to the frame store.
        if (lastFrame > 0)
            fm.setLength(lastFrame);
        slides.push_back(std::move(slide));
        return *slides.back();
    }

    // Builds every scene into a new movie; false when one was cancelled.
    bool buildMovie(bool jpeg = false, bool recordingPreview = false) {
        // Replacing the movie destroys the former one, so sprite and tag pointers taken from an
        // earlier build must not be used afterwards. The scenes themselves stay, and with them
        // their export caches, which lets a second call exercise the cached path.
        movie = std::make_unique<TKMovie>();
        movie->setSize(owner.width, owner.height);
        movie->setFrameRate(30);
        movie->setJpegQuality(80);
        movie->setVersion(10);
        // In pixels; the scene sprite's placement on the main timeline shows it as 12 * 20 = 240
        // twips.
        movie->setContentTop(12);
        build.scenes.clear();
        for (auto& s : slides)
            build.scenes.push_back(s.get());
        build.jpegPictures = jpeg;
        build.recordingPreview = recordingPreview;
        build.reset();
        // Number of movie frames before the current scene, counting transition frames as well.
        // Scenes of 45 frames and of 20 frames with a 5-frame transition give bases of 0, 45 and
        // 70, the values found in the bf blocks.
        int32_t base = 0;
        for (size_t k = 0; k < slides.size(); ++k) {
            TKSlide& s = *slides[k];
            const int32_t length = s.calcLength();
            // A cancelled scene ends the loop at once, so later scenes are not written, but the
            // partly built movie stays in place for the test to inspect.
            if (!buildSwfSprite(s, *movie, build, int(k), length, base, 0, 100))
                return false;
            base += length + sceneTransitionFrames(s);
        }
        return true;
    }

    // Sprites bound to a class, in movie order.
    std::vector<const FDTSprite*> spritesOf(const std::string& className) const {
        // A sprite does not carry its class name; the link is a symbol tag that pairs the name
        // with a character id. The result therefore follows the order of those tags, and ids that
        // belong to something other than a sprite are skipped. The pointers belong to the movie.
        std::vector<const FDTSprite*> out;
        for (const auto& o : movie->objects())
            if (const auto* sc = dynamic_cast<const FCTSymbolClass*>(o.get());
                sc && sc->className().text() == className)
                if (const FDTSprite* s = sprite(sc->characterId()))
                    out.push_back(s);
        return out;
    }
    // Searches the movie's top-level objects only and gives null when the id is unknown or names a
    // character of another type, such as a shape or bitmap.
    const FDTSprite* sprite(uint16_t id) const {
        for (const auto& o : movie->objects())
            if (const auto* s = dynamic_cast<const FDTSprite*>(o.get());
                s && s->characterId() == id)
                return s;
        return nullptr;
    }
};

// The label of every frame (1-based) of a sprite that has one.
std::map<int, std::string> labelsOf(const FDTSprite& sprite) {
    std::map<int, std::string> out;
    // A frame consists of the tags up to its ShowFrame, so counting starts at 1 and moves on after
    // each one. Several labels in one frame are joined in order. A frame without a label gets no
    // entry, which is why tests use count() to prove absence and at() where a label must exist.
    int frame = 1;
    for (const auto& o : sprite.objects()) {
        if (o->isFrame())
            ++frame;
        else if (const auto* l = dynamic_cast<const FCTFrameLabel*>(o.get()))
            out[frame] += l->name().text();
    }
    return out;
}

// The tags of frame `frame` (1-based) of a sprite.
std::vector<const FObj*> frameTags(const FDTSprite& sprite, int frame) {
    // The ShowFrame that closes a frame is left out, and a frame number past the end gives an
    // empty list.
    std::vector<const FObj*> out;
    int f = 1;
    for (const auto& o : sprite.objects()) {
        if (o->isFrame()) {
            ++f;
            continue;
        }
        if (f == frame)
            out.push_back(o.get());
    }
    return out;
}

// Every placement of a character, in every sprite and the main timeline.
std::vector<const FCTPlaceObject2*> allPlacements(const TKMovie& movie) {
    std::vector<const FCTPlaceObject2*> out;
    // A std::function is needed because the lambda calls itself for the tags inside each sprite.
    // Placements that only move or alter an object already on stage carry no character id and are
    // passed over.
    std::function<void(const std::vector<std::unique_ptr<FObj>>&)> walk =
        [&](const std::vector<std::unique_ptr<FObj>>& tags) {
            for (const auto& o : tags) {
                if (const auto* p = dynamic_cast<const FCTPlaceObject2*>(o.get());
                    p && p->hasCharacter())
                    out.push_back(p);
                if (const auto* s = dynamic_cast<const FDTSprite*>(o.get()))
                    walk(s->objects());
            }
        };
    walk(movie.objects());
    return out;
}

TEST(SlideSwf, BlankSceneWritesItsFirstLabelAndEndAction) {
    Project p;
    TKSlide& s = p.addScene({}, 3);
    ASSERT_TRUE(p.buildMovie());
    const auto scenes = p.spritesOf("scslide");
    ASSERT_EQ(scenes.size(), 1u);
    const auto labels = labelsOf(*scenes[0]);
    // Each block ends with $sc$. Here bf is 0 because no frames come before the scene, mi is its
    // zero-based index, and sr is the view rectangle, 800 by 600 for a scene without pictures.
    EXPECT_EQ(labels.at(1), "bf|0$sc$mi|0$sc$bp|0,0,0,$sc$hs|0$sc$"
                            "dr|320000,240000,800,600,0,0,0,0,$sc$sr|0,0,800,600$sc$");
    // Nothing changes in the middle frame, so it must have no label at all, not an empty one.
    EXPECT_EQ(labels.count(2), 0u);
    EXPECT_EQ(labels.at(3), "ea|1$p$$p$$sc$");
    EXPECT_EQ(scenes[0]->frameCount(), 3);
    EXPECT_FALSE(s.buildingSwf());
    // The main timeline: label, the scene sprite moved down by the bars.
    bool labelled = false;
    for (const auto& o : p.movie->objects()) {
        if (const auto* l = dynamic_cast<const FCTFrameLabel*>(o.get()))
            labelled = labelled || l->name().text() == "F0";
        if (const auto* pl = dynamic_cast<const FCTPlaceObject2*>(o.get())) {
            // The main timeline places nothing but the scene sprite; the other sprites are placed
            // inside it.
            EXPECT_EQ(pl->characterId(), scenes[0]->characterId());
            EXPECT_EQ(pl->depth(), 50);
            EXPECT_EQ(pl->matrix()->translateY().get(), 12 * 20);
        }
    }
    EXPECT_TRUE(labelled);
    EXPECT_EQ(p.movie->frameCount(), 1);
}

TEST(SlideSwf, TransitionFramesLeadTheScene) {
    struct Case {
        int32_t duration;
        int frames;
    };
    // A duration of 0 does not mean no transition: it yields 30 lead-in frames, while the
    // transition sprite's own label still carries the 0.
    for (const Case c : {Case{0, 30}, Case{7, 7}}) {
        SCOPED_TRACE(c.duration);
        Project p;
        TKSlide& s = p.addScene({flat(64, 48, 0xFF208040)}, 4);
        s.setTransition("Cross Fade", 0, c.duration);
        ASSERT_TRUE(p.buildMovie());
        const FDTSprite& scene = *p.spritesOf("scslide").at(0);
        EXPECT_EQ(scene.frameCount(), c.frames + 4);
        const auto labels = labelsOf(scene);
        EXPECT_EQ(labels.at(1).substr(0, 8), "bf|0$sc$");
        // With 7 transition frames, labels 2 to 8 hold only the change block. Frame 8 is the
        // scene's own first frame, and frame 9 is the first with nothing to announce.
        for (int f = 2; f <= c.frames + 1; ++f)
            EXPECT_EQ(labels.at(f), "ic|$sc$") << f;
        EXPECT_EQ(labels.count(c.frames + 2), 0u);
        const auto transitions = p.spritesOf("sctransition");
        ASSERT_EQ(transitions.size(), 1u);
        // The name was set as "Cross Fade" and must be written in lower case.
        EXPECT_EQ(labelsOf(*transitions[0]).at(1),
                  "cross fade$p$" + std::to_string(c.duration) + "$p$$sc$");
        // "tr" at depth 4 from the first frame, removed when the scene starts.
        bool placed = false;
        for (const FObj* t : frameTags(scene, 1))
            if (const auto* pl = dynamic_cast<const FCTPlaceObject2*>(t); pl && pl->depth() == 4) {
                placed = true;
                EXPECT_EQ(pl->name()->text(), "tr");
            }
        EXPECT_TRUE(placed);
        bool removed = false;
        // For a duration of 7 this is frame 8: the transition covers frames 1 to 7 and is taken
        // off in the frame where the scene proper begins.
        for (const FObj* t : frameTags(scene, c.frames + 1))
            if (const auto* r = dynamic_cast<const FCTRemoveObject2*>(t); r && r->depth() == 4)
                removed = true;
        EXPECT_TRUE(removed);
        // The cursor sprite keeps step with the scene.
        EXPECT_EQ(p.spritesOf("scslidecursor").at(0)->frameCount(), scene.frameCount());
    }
}

TEST(SlideSwf, OneFrameSceneKeepsItsEndAction) {
    // Without a transition the sprite has one frame, so the opening blocks and the end action must
    // share a label. With one, the scene's single frame is the last of 5 + 1 = 6 and shares its
    // label with a change block.
    for (const char* transition : {"(none)", "cross fade"}) {
        SCOPED_TRACE(transition);
        Project p;
        TKSlide& s = p.addScene({flat(64, 48, 0xFF208040)}, 1);
        s.setTransition(transition, 0, 5);
        TKClickAction end;
        end.code = TKClickAction::kCloseMovie;
        s.setEndAction(end);
        ASSERT_TRUE(p.buildMovie());
        const FDTSprite& scene = *p.spritesOf("scslide").at(0);
        const auto labels = labelsOf(scene);
        const std::string last = labels.at(scene.frameCount());
        // The expected block is 14 characters long. Only the tail is compared because other blocks
        // come before the end action in the same label.
        EXPECT_EQ(last.substr(last.size() - 14), "ea|6$p$$p$$sc$");
    }
}

TEST(SlideSwf, MarksAndSpeechPausesStopOrAct) {
    Project p;
    TKSlide& target = p.addScene({flat(64, 48, 0xFF000000)}, 40);
    TKSlide& s = p.addScene({flat(64, 48, 0xFF208040)}, 30);
    // Makes the first scene 40 + 6 = 46 frames long, so that a jump to its end shows whether the
    // transition frames are counted.
    target.setTransition("cross fade", 0, 6);
    auto* balloon = TKBase::construct<SpeakingBalloon>(s);
    balloon->setStartFrame(2);
    balloon->setEndFrame(20);
    TKTimelineMarks& marks = s.marks();
    // Adds a mark at the given frame and returns it so that a test can read back what the build
    // did to its parameters. addMark() reports failure with a negative index.
    auto mark = [&](double at, uint8_t action, std::string p1 = "", std::string p2 = "") {
        const int i = marks.addMark("m", at);
        EXPECT_GE(i, 0);
        marks.getMark(i)->setAction(action);
        marks.getMark(i)->setParams(std::move(p1), std::move(p2));
        return marks.getMark(i);
    };
    mark(1, TKTimelineMark::kJavaScript, "start()");
    mark(5, TKTimelineMark::kStop); // with the balloon's pause
    mark(8, TKTimelineMark::kGoToUrl, "http://a.org/x|y", "1");
    // A script address is refused: the block is still written with its target window, but the
    // address part is empty and the movie records one error.
    mark(11, TKTimelineMark::kGoToUrl, "javascript:steal()", "0");
    mark(14, TKTimelineMark::kGoToScene, "99", "10000"); // scene deleted
    // The parameters are a scene number and a position, where 10000 stands for the start and 10001
    // for the end. The block holds the zero-based scene index and a real frame, here 0 and 46. The
    // missing scene 99 above falls back to index 0 and frame 1.
    mark(17, TKTimelineMark::kGoToScene, "1", "10001");
    TKTimelineMark* repaired = mark(20, TKTimelineMark::kGoToScene, "first", "end");
    mark(23, TKTimelineMark::kRunExe, "tool.exe", "1");
    mark(26, TKTimelineMark::kNone);
    ASSERT_TRUE(p.buildMovie());
    const auto labels = labelsOf(*p.spritesOf("scslide").at(1));
    // A mark of the first frame joins the first label.
    const std::string& head = labels.at(1);
    const std::string startMark = "ma|8$p$start()$p$$sc$";
    ASSERT_GT(head.size(), startMark.size());
    EXPECT_EQ(head.substr(head.size() - startMark.size()), startMark);
    // The mark and the balloon's pause both ask for a stop here, and the exact comparison fails if
    // the block is written twice.
    EXPECT_EQ(labels.at(5), "ma|1$p$$p$$sc$");
    // The vertical bar separates a block's code from its contents, so one inside a parameter is
    // written as %7C and the parameter gets the prefix $e$ to show that it is encoded.
    EXPECT_EQ(labels.at(8), "ma|4$p$$e$http://a.org/x%7Cy$p$_blank$sc$");
    EXPECT_EQ(labels.at(11), "ma|4$p$$p$_self$sc$");
    EXPECT_EQ(labels.at(14), "ma|2$p$0$p$1$sc$");
    EXPECT_EQ(labels.at(17), "ma|2$p$0$p$" + std::to_string(40 + 6) + "$sc$");
    // Texts that are not numbers become this scene and its start.
    EXPECT_EQ(labels.at(20), "ma|2$p$1$p$1$sc$");
    // The build writes the repaired values back into the mark itself: scene number 2, which is
    // this scene, and the start position.
    EXPECT_EQ(repaired->param1(), "2");
    EXPECT_EQ(repaired->param2(), "10000");
    EXPECT_EQ(labels.at(23), "ma|7$p$tool.exe$p$1$sc$");
    EXPECT_EQ(labels.count(26), 0u);
    EXPECT_EQ(p.movie->errors().size(), 1u); // the refused address

    // A preview during narration recording does not stop.
    ASSERT_TRUE(p.buildMovie(false, true));
    EXPECT_EQ(labelsOf(*p.spritesOf("scslide").at(1)).count(5), 0u);
}

TEST(SlideSwf, EndActionsBecomeTheLastBlock) {
    struct Case {
        const char* what;
        TKClickAction action;
        const char* block; // empty: none
    };
    // The meaning of option and value depends on the code: for an address, option picks the target
    // window; for a scene jump, value is the position; for a program, value becomes the second
    // parameter.
    auto act = [](uint8_t code, std::string text = "", uint8_t option = 0, int32_t value = 0,
                  int16_t scene = 0) {
        TKClickAction a;
        a.code = code;
        a.text = std::move(text);
        a.option = option;
        a.value = value;
        a.sceneNumber = scene;
        return a;
    };
    // Two kinds of row expect no block: no action at all, and sending e-mail. The scene-end row
    // expects 26, the 20 frames of the first scene plus its 6 transition frames. The comma in the
    // script row is encoded as %2C under $e$, while texts without separators are written as they
    // are.
    const Case cases[] = {
        {"continue", act(TKClickAction::kContinue), "ea|1$p$$p$$sc$"},
        {"none", act(TKClickAction::kNone), ""},
        {"send e-mail", act(TKClickAction::kSendEmail, "a@b.org"), ""},
        {"scene end", act(TKClickAction::kGoToScene, "", 0, 10001, 1), "ea|2$p$0$p$26$sc$"},
        {"scene start", act(TKClickAction::kGoToScene, "", 0, 10000, 1), "ea|2$p$0$p$1$sc$"},
        {"url", act(TKClickAction::kGoToUrl, "mailto:x@y.org", 2),
         "ea|4$p$mailto:x@y.org$p$_parent$sc$"},
        {"script url", act(TKClickAction::kGoToUrl, "vbscript:x", 1), "ea|4$p$$p$_blank$sc$"},
        {"movie", act(TKClickAction::kGoToMovie, "../b.swf"), "ea|3$p$../b.swf$p$$sc$"},
        {"program", act(TKClickAction::kRunExe, "run.exe", 0, 1), "ea|7$p$run.exe$p$1$sc$"},
        {"script", act(TKClickAction::kJavaScript, "a(1,2)"), "ea|8$p$$e$a(1%2C2)$p$$sc$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        TKSlide& first = p.addScene({flat(64, 48, 0xFF000000)}, 20);
        first.setTransition("fade", 0, 6);
        TKSlide& s = p.addScene({flat(64, 48, 0xFF208040)}, 10);
        s.setEndAction(c.action);
        ASSERT_TRUE(p.buildMovie());
        const auto labels = labelsOf(*p.spritesOf("scslide").at(1));
        // The second scene has no transition, so its last frame is 10. The count() test turns a
        // missing label into an empty string, since at() would throw for the rows that expect no
        // block.
        EXPECT_EQ(labels.count(10) ? labels.at(10) : std::string(), c.block);
    }
}

TEST(SlideSwf, SameSizedScenesShareThePictureAndNeverPlaceNothing) {
    Project p;
    const QImage base = flat(64, 48, 0xFF102030);
    p.addScene({base}, 5);
    // Same size as the first scene's picture and different only in a 10 by 10 square, so the build
    // can reuse that picture and add a patch.
    TKSlide& second = p.addScene({withSquare(base, 8, 8, 10, 0xFFFFFFFF)}, 5);
    ASSERT_TRUE(p.buildMovie());

    // Looks everything up again on each call, because each build makes a new movie and frees the
    // sprites of the one before.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const FCTPlaceObject2* pl : allPlacements(*p.movie))
            EXPECT_NE(pl->characterId(), 0);
        const auto scenes = p.spritesOf("scslide");
        ASSERT_EQ(scenes.size(), 2u);
        // The picture sprites placed as "slideimg" at depth 5.
        auto pictureOf = [&](const FDTSprite& scene) -> const FDTSprite* {
            for (const FObj* t : frameTags(scene, 1))
                if (const auto* pl = dynamic_cast<const FCTPlaceObject2*>(t);
                    pl && pl->depth() == 5)
                    return p.sprite(pl->characterId());
            return nullptr;
        };
        const FDTSprite* firstPicture = pictureOf(*scenes[0]);
        const FDTSprite* secondPicture = pictureOf(*scenes[1]);
        ASSERT_TRUE(firstPicture && secondPicture);
        std::vector<std::pair<uint16_t, uint16_t>> placed; // depth, character
        for (const auto& o : secondPicture->objects())
            if (const auto* pl = dynamic_cast<const FCTPlaceObject2*>(o.get()))
                placed.push_back({pl->depth(), pl->characterId()});
        ASSERT_EQ(placed.size(), 2u);
        // The second scene places the first scene's picture sprite itself at depth 1, with the
        // patch above it at depth 3, instead of storing the whole picture again.
        EXPECT_EQ(placed[0], std::make_pair(uint16_t(1), firstPicture->characterId()));
        EXPECT_EQ(placed[1].first, 3);
    };
    check("first build");
    EXPECT_EQ(second.swfState().changesScene, 1);
    const int64_t cached = second.swfState().changesCache.size();
    EXPECT_GT(cached, 0);

    ASSERT_TRUE(p.buildMovie());
    check("from the caches");
    // An equal size after the second build shows that the cache was neither dropped nor appended
    // to.
    EXPECT_EQ(second.swfState().changesCache.size(), cached);

    // A damaged cache is made afresh rather than leaving a hole.
    std::vector<uint8_t> bytes = second.swfState().changesCache.bytes();
    // Fills the cache with 0xFF, 0xFE, 0xFD and so on, wrapping every 256 bytes. The length is
    // unchanged, so the damage has to be noticed from the contents.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(0xFF - i);
    second.swfState().changesCache.setBytes(bytes);
    ASSERT_TRUE(p.buildMovie());
    check("after a damaged cache");

    // A JPEG build does not take the 256-colour caches for JPEG data.
    ASSERT_TRUE(p.buildMovie(true));
    for (const FDTSprite* scene : p.spritesOf("scslide")) {
        const FDTSprite* picture = nullptr;
        for (const FObj* t : frameTags(*scene, 1))
            if (const auto* pl = dynamic_cast<const FCTPlaceObject2*>(t); pl && pl->depth() == 5)
                picture = p.sprite(pl->characterId());
        ASSERT_TRUE(picture);
        // In the JPEG build both scenes have a complete picture of their own: one placement and no
        // patch, unlike the shared form checked above.
        ASSERT_EQ(picture->objects().size(), 2u); // the picture and the ShowFrame
        EXPECT_NE(dynamic_cast<const FCTPlaceObject2*>(picture->objects()[0].get())->characterId(),
                  0);
    }
    // Errors belong to the movie, so this covers the JPEG build alone.
    EXPECT_TRUE(p.movie->errors().empty());

    // A new first picture of the scene before makes the patches again.
    invalidateSceneExportCaches({p.slides[0].get(), &second}, 1);
    // With the patches dropped, -1 means that no stored changes exist, and the cache is empty to
    // match.
    EXPECT_EQ(second.swfState().changesScene, -1);
    EXPECT_EQ(second.swfState().changesCache.size(), 0);
}

TEST(SlideSwf, CancelledBuildStillClosesTheScene) {
    Project p;
    TKSlide& s = p.addScene({flat(64, 48, 0xFF208040)}, 50);
    Cancelling progress;
    // Has to be set before buildMovie(), which leaves this field alone when it fills in the
    // others.
    p.build.progress = &progress;
    EXPECT_FALSE(p.buildMovie());
    ASSERT_EQ(p.spritesOf("scslide").size(), 1u);
    // Only one of the 50 frames is written, yet the sprite is registered under its class and the
    // main timeline gets its frame, so the movie is well formed even though the build returned
    // false.
    EXPECT_EQ(p.spritesOf("scslide")[0]->frameCount(), 1);
    EXPECT_FALSE(s.buildingSwf());
    EXPECT_EQ(p.movie->frameCount(), 1);
}

// Key strokes that show a new picture in frame index 3.
class FakeKeyStrokes : public TKKeyStrokesSwf {
public:
    void buildFramePlans(TKKeyStrokesCollection&, int32_t frameCount) override {
        planned = frameCount;
    }
    // The index counts from 0, so index 3 is frame 4, where the test looks for the change label.
    // Raising state.depth claims one depth, as a placed picture would.
    void writeSwfFrame(TKKeyStrokesCollection&, TKMovie&, int frameIndex, bool& pictureChanged,
                       TKFrameExportState& state, FDTSprite&) override {
        if (frameIndex == 3) {
            pictureChanged = true;
            ++state.depth;
        }
    }
    int32_t planned = 0;
};

TEST(SlideSwf, KeyStrokePicturesTakeDepthsAndMarkTheirFrames) {
    // The test keeps its own shared pointer, so the object can still be read after the hook is
    // cleared.
    auto keys = std::make_shared<FakeKeyStrokes>();
    setKeyStrokesSwf(keys);
    Project p;
    TKSlide& s = p.addScene({flat(64, 48, 0xFF208040)}, 8);
    TKKeyStrokeEx* stroke = s.keystrokes().add();
    stroke->setFrames(2, 6);
    stroke->images().resize(2);
    // The result is kept and the hook cleared before anything is asserted. ASSERT_TRUE leaves the
    // test on failure, and the fake would otherwise stay installed for the tests that follow.
    const bool built = p.buildMovie();
    setKeyStrokesSwf(nullptr);
    ASSERT_TRUE(built);
    EXPECT_EQ(keys->planned, 8);
    const FDTSprite& scene = *p.spritesOf("scslide").at(0);
    EXPECT_EQ(labelsOf(scene).at(4), "ic|$sc$");
    // One record and two key-stroke pictures below the cursor sprite.
    bool cursorPlaced = false;
    for (const FObj* t : frameTags(scene, 1))
        if (const auto* pl = dynamic_cast<const FCTPlaceObject2*>(t);
            pl && pl->name() && pl->name()->text() == "slidecursor") {
            // The sum is 9. The fake places nothing in frame 1, so the two key-stroke depths must
            // be set aside from the number of images in the stroke, not from what was drawn.
            EXPECT_EQ(pl->depth(), 1 + 5 + 2 + 1);
            cursorPlaced = true;
        }
    EXPECT_TRUE(cursorPlaced);
}

// Symbol classes and labels of a movie file as the outside parser reads
// them: "class <id> <name>" and "label <sprite id or main> <text>" lines.
std::vector<std::string> outsideParserSymbols(const std::filesystem::path& swf) {
    // With -c, Python's argv[0] is "-c" itself, so argv[1] is the directory holding the swfcheck
    // module and argv[2] the movie. The walk goes into sprites and passes their id along, so a
    // label can be told apart from one on the main timeline.
    const std::string script = R"(
import sys
sys.path.insert(0, sys.argv[1])
import swfcheck
p = swfcheck.swfparser.SWFParser(open(sys.argv[2], 'rb'))
def walk(tags, where):
    for t in tags:
        n = getattr(t, 'name', '?')
        if n == 'SymbolClass':
            for cid, cls in t.Symbols:
                print('class %d %s' % (cid, cls))
        elif n == 'FrameLabel':
            print('label %s %s' % (where, t.Name))
        elif n == 'DefineSprite':
            walk(t.ControlTags, str(t.CharacterID))
walk(p.tags, 'main')
)";
    QProcess py;
    // The arguments are passed as a list with no shell in between, so spaces in paths and line
    // breaks in the script need no quoting.
    py.start("/usr/bin/python3",
             {"-c", QString::fromStdString(script),
              QString::fromStdString(test::swfCheckScript().parent_path().string()),
              QString::fromStdString(swf.string())});
    EXPECT_TRUE(py.waitForFinished(60000));
    std::vector<std::string> lines;
    std::istringstream in(py.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // A failed parse shows up as a non-zero exit code, with Python's error text as the message.
    // The check does not stop the function, so the lines read so far are still returned.
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return lines;
}

TEST(SlideSwf, ThreeScenesMakeAMovieThatOutsideToolsRead) {
    Project p;
    const QImage a = flat(160, 120, 0xFF204060);
    TKSlide& s1 = p.addScene(
        {a, withSquare(a, 10, 10, 20, 0xFFFFFF00), withSquare(a, 60, 40, 30, 0xFF00FFFF)}, 45);
    TKCursors& cursor = s1.cursors();
    cursor.addPointer(1, 1, flat(12, 19, 0xFFFFFFFF));
    TKCursorGroup* g = cursor.addGroup();
    g->addPoint(20, 20, 1.0f, 0, 2);
    g->addPoint(120, 90, 1.0f, 0, 25);
    // A double click is expected to give two scmouseclick classes, counted below.
    g->setClickKind(kClickDouble);
    auto* shape = TKBase::construct<SwfShape>(s1);
    shape->setBounds({-30, -20, 30, 20});
    shape->setStartFrame(5);
    shape->setEndFrame(40);
    shape->setCustomTransition(kTransitionIn, 0);
    shape->setEndFrame(40);

    TKSlide& s2 = p.addScene({withSquare(a, 100, 50, 8, 0xFFFF0000)}, 20);
    // Its 5 frames move the third scene's base from 65 to 70.
    s2.setTransition("cross fade", 0, 5);
    TKClickAction back;
    back.code = TKClickAction::kGoToScene;
    back.sceneNumber = 1;
    back.value = TKClickAction::kSceneStartMark;
    s2.setEndAction(back);

    TKSlide& s3 = p.addScene({}, 1);
    TKClickAction away;
    away.code = TKClickAction::kGoToUrl;
    // The comma must come out as %2C. The option is left at its default, for which the expected
    // target window is _blank.
    away.text = "https://example.org/end?a=1,2";
    s3.setEndAction(away);

    ASSERT_TRUE(p.buildMovie());
    EXPECT_TRUE(p.movie->errors().empty());
    const std::filesystem::path file = p.dir / "three-scenes.swf";
    ASSERT_TRUE(p.movie->saveToFile(file));
    ASSERT_TRUE(test::expectOutsideParserAccepts(file));

    const std::vector<std::string> lines = outsideParserSymbols(file);
    std::map<std::string, int> classes;
    std::vector<std::string> mainLabels;
    std::string allLabels;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string kind, where, rest;
        in >> kind >> where;
        // Takes the remainder of the line rather than one word, since label texts such as "cross
        // fade" contain spaces. The separating space left by >> is then removed.
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (kind == "class")
            ++classes[rest];
        if (kind == "label" && where == "main")
            mainLabels.push_back(rest);
        // The line break keeps the end of one label from joining the start of the next and
        // producing a match that no single label contains.
        if (kind == "label")
            allLabels += rest + "\n";
    }
    EXPECT_EQ(classes["scslide"], 3);
    // Even the blank third scene gets a cursor sprite, whereas only the second scene has a
    // transition.
    EXPECT_EQ(classes["scslidecursor"], 3);
    EXPECT_EQ(classes["sctransition"], 1);
    EXPECT_EQ(classes["scpointer"], 1);
    EXPECT_EQ(classes["scmouseclick"], 2);
    EXPECT_EQ(classes["scbase"], 1);
    EXPECT_EQ(mainLabels, (std::vector<std::string>{"F0", "F1", "F2"}));
    for (const char* block :
         {"bf|0$sc$mi|0$sc$", "bf|45$sc$mi|1$sc$", "bf|70$sc$mi|2$sc$", "bp|0,0,0,$sc$", "hs|0$sc$",
          "dr|", "sr|0,0,160,120$sc$", "ic|$sc$", "ea|2$p$0$p$1$sc$",
          "ea|4$p$$e$https://example.org/end?a=1%2C2$p$_blank$sc$", "cross fade$p$5$p$$sc$",
          "-65536,32,0$sc$", "0,0,0,0,1000000,1000000,"})
        EXPECT_NE(allLabels.find(block), std::string::npos) << block;
    // Picture changes of the recording mark their frames.
    const auto first = labelsOf(*p.spritesOf("scslide").at(0));
    // This scene has no transition, so sprite frames equal recording frames and the pictures added
    // at 10 and 20 are found under the same numbers.
    EXPECT_EQ(first.at(10), "ic|$sc$");
    EXPECT_EQ(first.at(20), "ic|$sc$");
}

} // namespace
} // namespace sc
