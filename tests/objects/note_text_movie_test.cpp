// SPDX-License-Identifier: GPL-3.0-or-later
// A note with its attached continue button and a text on a box, through the
// project file and the scene's movie output: the outside parser finds the
// continue sprite's class and label, and the player shows both objects at
// their places.

#include "common/common_unit.h"
#include "common/frame_store.h"
#include "common/rich_text.h"
#include "flash/movie.h"
#include "flash/swf_control_tags.h"
#include "model/movie_build_state.h"
#include "model/project.h"
#include "model/slide_swf.h"
#include "objects/note.h"
#include "objects/object_kinds.h"
#include "objects/text_object.h"
#include "objects_test_support.h"
#include "ruffle_check.h"
#include "swf_check.h"
#include "test_context.h"

#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Takes a note and a text through a whole round trip: one project builds and saves a scene, a
// second loads it from the same file, and the loaded scene is exported as a movie that an outside
// parser reads and a player shows. Images are compared between the two projects, and a few stage
// pixels are compared with loose colour limits. A separate test walks the generated skin folders,
// so a missing picture or glyph is found there by name. The fixture points the global notes folder
// at those skins and puts it back afterwards.
constexpr int kMovieWidth = 640;
constexpr int kMovieHeight = 360;

struct NoteTextMovieTest : ::testing::Test {
    test::TempDir dir;
    std::string savedNotes;

    void SetUp() override {
        test::ensureGuiApplication();
        // The kinds must be registered before a project creates or loads an object.
        registerObjectKinds();
        // The generated skins of the data folder.
        savedNotes = ucommon().notesFolder;
        ucommon().notesFolder = (fs::path(SC_TEST_DEPOT_DIR) / "Objects" / "Notes").string() + "/";
    }
    // GoogleTest runs this after a failed assertion or a skip in the test body too, so the setting
    // does not leak into later tests.
    void TearDown() override { ucommon().notesFolder = savedNotes; }

    // Each project gets its own work folder, but the project folder and the file name are shared.
    // That is how the second project finds what the first one saved.
    std::unique_ptr<TKProject> newProject(const fs::path& work) {
        fs::create_directories(work);
        auto p = std::make_unique<TKProject>(test::testContext());
        p->setWorkFolder(work.string());
        p->setFolder(dir.path().string());
        p->setFileName("notes.psc");
        return p;
    }

    // A scene of ten seconds over a grey recording with a green Success
    // note (continue button attached) at the left and a red text box at the
    // right.
    void buildScene(TKProject& p) {
        EXPECT_TRUE(p.setSize(kMovieWidth, kMovieHeight));
        TKSlide* scene = p.addScene();
        QImage grey = newBitmap(kMovieWidth, kMovieHeight);
        grey.fill(0xFF808080u);
        (void)scene->frames().addFrame(grey, TKFrameRecord::kFormatRaw, 1.0);
        scene->frames().setLength(300);
        auto* n = dynamic_cast<TKNote*>(p.createObject(1, 0, 0, scene, 280));
        ASSERT_TRUE(n);
        n->setNoteKind(kNoteSuccess);
        n->setText(buildRTFFromText("Well done", "Verdana", 12, 0, kRtfAlignCenter, clBlack));
        // Bounds are measured from the middle of the stage: left -300 lies at 320 - 300 = 20 and
        // top -150 at 180 - 150 = 30.
        n->setBounds({-300, -150, -60, -30});
        n->setButtonMode(kContinueAttach);
        n->setButtonCaption("Continue >");
        n->setClickToContinue(true);
        auto* t = dynamic_cast<TKText*>(p.createObject(2, 0, 0, scene, 280));
        ASSERT_TRUE(t);
        t->assignBox({0xFFFFFFFF, 2, 4, false, 0xFFD02020, 0xFFD02020, 255, false});
        t->setText(buildRTFFromText("Boxed", "Verdana", 12, 0, kRtfAlignCenter, clWhite));
        t->setBounds({60, 20, 280, 140});
        t->render();
    }

    // Looks only at the first slide and returns the first layer object of the wanted type, or
    // null, so callers have to check the result.
    template <class K> static K* first(TKProject& p) {
        const TKLayersCollection& layers = p.slides().getItem(0)->layers();
        for (int i = 0; i < layers.count(); ++i)
            if (auto* o = dynamic_cast<K*>(layers.getItem(i)))
                return o;
        return nullptr;
    }

    fs::path exportMovie(TKProject& p, const std::string& name) {
        TKSlide& scene = *p.slides().getItem(0);
        TKMovie movie;
        movie.setVersion(10);
        movie.setFrameRate(30);
        movie.setSize(kMovieWidth, kMovieHeight);
        // The background tag goes in before the scene's sprite, so it is set before anything is
        // shown.
        movie.addObject(std::make_unique<FCTSetBackgroundColor>(FColor(40, 40, 40)));
        TKMovieBuildState build;
        build.scenes = {&scene};
        // The scene list is filled first and then reset is called, so the build state starts from
        // that list.
        build.reset();
        EXPECT_TRUE(buildSwfSprite(scene, movie, build, 0, scene.calcLength(), 0, 0, 100));
        // The streamed message is evaluated only when the check fails, that is, when there is an
        // error; front() is not called on an empty list.
        EXPECT_TRUE(movie.errors().empty()) << movie.errors().front();
        const fs::path file = dir / name;
        EXPECT_TRUE(movie.saveToFile(file));
        return file;
    }

    // Turns a point inside an object into stage pixels by adding half the stage to the centred
    // bounds. For the note, 6 from the left gives -300 + 320 + 6 = 26, and half its height of 120
    // gives -150 + 180 + 60 = 90.
    static std::pair<int, int> stagePoint(const TKBase& o, int x, int y) {
        return {int(o.bounds().left) + kMovieWidth / 2 + x,
                int(o.bounds().top) + kMovieHeight / 2 + y};
    }
};

TEST_F(NoteTextMovieTest, NoteAndTextSurviveReopenAndShowInTheMovie) {
    SC_SKIP_WITHOUT_RUFFLE();
    auto p = newProject(dir / "work");
    buildScene(*p);
    ASSERT_TRUE(test::isOk(p->saveToFile()));

    // A fresh project with a work folder of its own shows that the file alone carries everything.
    auto q = newProject(dir / "work2");
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    TKNote* n = first<TKNote>(*q);
    TKText* t = first<TKText>(*q);
    ASSERT_TRUE(n && t);
    EXPECT_EQ(n->noteKind(), kNoteSuccess);
    EXPECT_TRUE(n->continueSettings().clickToContinue);
    // The loaded note draws itself again from its fields and the skin, and the result has to match
    // the first image pixel for pixel.
    EXPECT_EQ(n->image(), first<TKNote>(*p)->image());
    EXPECT_EQ(t->box().fillColor1, 0xFFD02020u);
    EXPECT_EQ(t->image(), first<TKText>(*p)->image());

    const fs::path movie = exportMovie(*q, "notes.swf");
    test::expectOutsideParserAccepts(movie);
    const test::SwfCheckResult parsed = test::runOutsideParser(movie);
    EXPECT_NE(parsed.output.find("sccontinuebtn"), std::string::npos) << parsed.output;
    // The closing quote is part of the search, so a longer label that merely starts like this does
    // not match.
    EXPECT_NE(parsed.output.find("1000000,1,0,0'"), std::string::npos)
        << "the attached button's label";

    test::RuffleMovie m;
    m.swf = movie;
    // The note's green body left of its text, the text's red fill inside its
    // border, and the background.
    const std::vector<std::pair<int, int>> points = {
        stagePoint(*n, 6, int(n->bounds().height()) / 2),
        stagePoint(*t, 8, 8),
        {4, 4},
    };
    // Thirty frames are one second at the movie's rate, which gives both objects time to appear
    // before the pixels are taken.
    m.steps.append(test::waitFramesStep(30));
    m.steps.append(test::pixelsStep(points));
    m.steps.append(test::screenshotStep(dir / "notes_movie.png"));
    const test::RuffleResult r = test::playInRuffle(m);
    ASSERT_TRUE(test::expectPlaysWithoutErrors(r)) << r.describe();
    // The index is that of the step: waiting was step 0 and the pixels step is 1. The results come
    // in the order of the points above.
    const std::vector<uint32_t> px = r.pixels(1);
    ASSERT_EQ(px.size(), points.size());
    // The shifts 16, 8 and 0 pick red, green and blue.
    auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    // The limits are loose on purpose of scaling and smoothing: the note has to be clearly green
    // with little red, and the text box the reverse.
    EXPECT_GT(channel(px[0], 8), 90) << std::hex << px[0];
    EXPECT_LT(channel(px[0], 16), 80) << std::hex << px[0];
    EXPECT_GT(channel(px[1], 16), 170) << std::hex << px[1];
    EXPECT_LT(channel(px[1], 8), 80) << std::hex << px[1];
    // The stage colour of 40 passes this limit, while the recording's grey of 128 would not.
    EXPECT_LT(channel(px[2], 16), 100) << std::hex << px[2];
    if (fs::exists(dir / "notes_movie.png"))
        test::keepArtifact(dir / "notes_movie.png", "notes_movie.png");
}

// Uses the skin folder's path directly, so neither the fixture nor the global setting is needed.
TEST(NoteSkins, GeneratedSkinsHaveMarkersAndEveryKindHasGlyphs) {
    const fs::path notes = fs::path(SC_TEST_DEPOT_DIR) / "Objects" / "Notes";
    for (const char* kind : {"Normal", "Success", "Error"}) {
        for (const char* colour : {"White", "Green", "Red"}) {
            for (const char* style : {"Classic", "Paper"}) {
                SCOPED_TRACE(std::string(kind) + "/" + style + "/" + colour);
                QImage skin;
                ASSERT_TRUE(skin.load(QString::fromStdString(
                    (notes / kind / style / colour / (std::string(style) + ".png")).string())));
                // A loaded PNG can have another pixel format; converting first gives the margin
                // search and the alpha check the same 32-bit layout.
                QImage copy = skin.convertToFormat(QImage::Format_ARGB32);
                const SkinMargins m = findSkinMargins(copy);
                EXPECT_GT(m.left, 8);
                EXPECT_GT(m.bottom, 8);
                // The body is opaque between the margins.
                EXPECT_EQ(qAlpha(copy.pixel(copy.width() / 2, copy.height() / 2)), 255);
            }
            EXPECT_TRUE(fs::is_regular_file(notes / kind / "Paper" / colour / "Paper-top.png"));
        }
        int glyphs = 0;
        for (const auto& e : fs::directory_iterator(notes / kind / "Glyphs")) {
            // The side is taken from the file name without its extension. A glyph whose name holds
            // no side word would have no place on the note.
            EXPECT_NE(glyphPositionFromName(e.path().stem().string()), kGlyphNone) << e.path();
            ++glyphs;
        }
        // Without a least count an empty folder would pass, since the loop would check nothing.
        EXPECT_GE(glyphs, 3);
    }
}

} // namespace
} // namespace sc
