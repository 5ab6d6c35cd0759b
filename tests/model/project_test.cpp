// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/project.h"

#include "common/compressed_bitmap.h"
#include "common/frame_store.h"
#include "common/program_settings.h"
#include "model/projects_collection.h"
#include "project_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace sc {
namespace {

using test::makeProject;
using test::RecordingHost;
using test::TempDir;

TEST(Project, NewProjectHasTheDocumentedDefaults) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    const TKProjectSettings& s = p->settings();
    EXPECT_EQ(s.name, "untitled");
    EXPECT_EQ(p->width(), 640);
    EXPECT_EQ(p->height(), 480);
    EXPECT_FLOAT_EQ(s.zoom, 1.0f);
    EXPECT_TRUE(s.shrinkToFit);
    EXPECT_EQ(s.backgroundColor1.value(), 0x00956500u);
    EXPECT_EQ(s.backgroundColor2.value(), 0x00C08000u);
    EXPECT_EQ(s.backgroundPicture, "Abstract\\Abstract 01.jpg");
    EXPECT_EQ(s.imageCompression, 2);
    EXPECT_EQ(s.jpegQuality, 90);
    EXPECT_EQ(s.playerBarStyle, "Classic");
    EXPECT_EQ(s.reservedPlayback, 1);
    EXPECT_EQ(s.soundLowerVolume, 20);
    EXPECT_EQ(s.exportFormat, 9);
    EXPECT_EQ(s.videoOptions.format, 1);
    EXPECT_EQ(s.videoOptions.videoCompressor, "MJPEG Compressor");
    EXPECT_EQ(s.projectorOptions.titleBar, "Morvek Show Crafter");
    EXPECT_EQ(s.imagesOptions.pictureFormat, 2);
    EXPECT_EQ(s.imagesOptions.htmlTemplate, "one image per page");
    EXPECT_EQ(s.ftp.port, 21);
    EXPECT_EQ(s.ftp.path, "/");
    EXPECT_TRUE(s.ftp.passive);
    EXPECT_EQ(s.emailInfo.smtp.port, 25);
    EXPECT_EQ(s.emailInfo.subject, "Movie created with Show Crafter");
    EXPECT_TRUE(s.transfer.test(kTransferFolder));
    EXPECT_EQ(s.transfer.count(), 1u);
    EXPECT_EQ(s.logo.corner, 1);
    EXPECT_EQ(s.logo.opacity, 255);
    EXPECT_TRUE(s.login.presetMode);
    EXPECT_TRUE(s.login.presetPassword.empty()) << "no built-in movie password";
    EXPECT_EQ(s.lmsData.manifest.title, "untitled");
    EXPECT_EQ(s.domainLock.text, "Invalid Domain");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900, so the expected year comes from the clock at run time. Local time
    // is used, so the default must follow the local calendar, not UTC.
    localtime_r(&now, &local);
    EXPECT_EQ(s.expiration.year, local.tm_year + 1900);
    // Filling in the defaults must not count as an edit.
    EXPECT_FALSE(p->modified());
    EXPECT_EQ(p->fileMajorVersion(), 11);
    EXPECT_EQ(p->fileMinorVersion(), 0);
    // A new project has no scenes, so callers must be ready for a null current scene.
    EXPECT_EQ(p->getCurrentSlide(), nullptr);
}

TEST(Project, SetModifiedTellsTheWindowOnlyOnChange) {
    TempDir dir;
    RecordingHost host;
    auto p = makeProject(dir / "work", {}, &host);
    p->setModified(true);
    // The value is already true, so this call must not reach the host and the count stays at 1.
    p->setModified(true);
    EXPECT_EQ(host.captionUpdates, 1);
    p->setModified(false);
    EXPECT_EQ(host.captionUpdates, 2);
}

TEST(Project, SceneNumbersAreNeverGivenTwice) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* first = p->addScene();
    TKSlide* second = p->addScene();
    EXPECT_EQ(first->number(), 1);
    EXPECT_EQ(second->number(), 2);
    // The index is zero-based, so this removes scene number 2. The next scene gets 3: numbers come
    // from a running counter, not from the scene count, which would give 2 again.
    p->slides().deleteAt(1);
    EXPECT_EQ(p->addScene()->number(), 3);
    // Temporary numbers have their own counter, which still starts at 1 after three scenes have
    // been numbered.
    EXPECT_EQ(p->nextTempNumber(), 1);
    EXPECT_EQ(p->nextTempNumber(), 2);
}

TEST(Project, SetSizeMovesTheSizesThatFollowedIt) {
    struct Case {
        const char* what;
        int w, h;
        // The return value of setSize, which is not the same as "the size changed": a zero width
        // and an unchanged size both return true and leave everything alone.
        bool accepted;
        int width, height;    // project afterwards
        int videoW, videoH;   // video started at 640 x 480
        int mp4W, mp4H;       // MP4 started at 1024 x 768
        int imagesW, imagesH; // image sequence started at 640 x 480
    };
    // Each row starts from a 640 x 480 project. 70000 exceeds the 16-bit maximum of 65535, while
    // 16385 fits in 16 bits and so can be refused only by the separate, lower picture limit.
    const Case cases[] = {
        {"new size", 800, 600, true, 800, 600, 800, 600, 1024, 768, 800, 600},
        {"zero width is ignored", 0, 600, true, 640, 480, 640, 480, 1024, 768, 640, 480},
        {"same size changes nothing", 640, 480, true, 640, 480, 640, 480, 1024, 768, 640, 480},
        {"beyond 16 bits is refused", 70000, 600, false, 640, 480, 640, 480, 1024, 768, 640, 480},
        {"beyond the picture cap", 800, 16385, false, 640, 480, 640, 480, 1024, 768, 640, 480},
        {"negative is refused", -800, 600, false, 640, 480, 640, 480, 1024, 768, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh project for each row keeps the 800 x 600 of the first row from becoming the
        // starting size of the next.
        TempDir dir;
        auto p = makeProject(dir / "work");
        // Moves the MP4 size away from the project size before the call. An output size follows
        // only while it equals the old project size, so 1024 x 768 must survive every row.
        p->settings().mp4Options.width = 1024;
        p->settings().mp4Options.height = 768;
        EXPECT_EQ(p->setSize(c.w, c.h), c.accepted);
        EXPECT_EQ(p->width(), c.width);
        EXPECT_EQ(p->height(), c.height);
        EXPECT_EQ(p->settings().videoOptions.width, c.videoW);
        EXPECT_EQ(p->settings().videoOptions.height, c.videoH);
        EXPECT_EQ(p->settings().mp4Options.width, c.mp4W);
        EXPECT_EQ(p->settings().mp4Options.height, c.mp4H);
        EXPECT_EQ(p->settings().imagesOptions.width, c.imagesW);
        EXPECT_EQ(p->settings().imagesOptions.height, c.imagesH);
    }
}

TEST(Project, SetSizeKeepsThePlayerBarRoomOfTheHtmlPage) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    // No player bar file and no menu: the page held the movie size exactly.
    p->settings().playerBarStyle = "(none)";
    // The page is 640 x 480 like the movie, so it follows to 1024 x 768. That depends on comparing
    // it with the old movie size, before the new one replaces it.
    EXPECT_TRUE(p->setSize(1024, 768));
    EXPECT_EQ(p->settings().swfInfo.html.width, 1024);
    EXPECT_EQ(p->settings().swfInfo.html.height, 768);
    // 500 no longer matches the movie width of 1024, so the next resize must treat it as the
    // user's own value.
    p->settings().swfInfo.html.width = 500;
    EXPECT_TRUE(p->setSize(800, 600));
    EXPECT_EQ(p->settings().swfInfo.html.width, 500) << "a custom page size stays";
}

TEST(Project, SetWidthAndHeightMoveTheImageSequenceSize) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    // Only the height stops matching the project's 480. The width still matches at 640, so the
    // test shows that each dimension follows on its own.
    p->settings().imagesOptions.height = 300;
    EXPECT_TRUE(p->setWidth(800));
    EXPECT_TRUE(p->setHeight(600));
    EXPECT_EQ(p->settings().imagesOptions.width, 800);
    EXPECT_EQ(p->settings().imagesOptions.height, 300);
    // Unlike setSize, which accepts a zero width and ignores it, setWidth reports failure. The
    // width of 800 stays in both senses.
    EXPECT_FALSE(p->setWidth(0));
    EXPECT_EQ(p->width(), 800);
}

TEST(Project, RenameMovesTheFileNamesThatFollowedTheName) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    p->rename("my demo");
    TKProjectSettings& s = p->settings();
    // File names carry the project name with its space replaced by an underscore, so rename has to
    // compare them with "my_demo", while the manifest title is compared with the plain "my demo".
    s.swfInfo.fileName = "my_demo";
    s.videoOptions.fileName = "my_demo";
    s.docOptions.fileName = "other";
    s.lmsData.manifest.title = "my demo";
    s.lmsData.manifest.identifier = "custom id";
    p->rename("new");
    EXPECT_EQ(p->name(), "new");
    EXPECT_EQ(s.swfInfo.fileName, "new");
    EXPECT_EQ(s.videoOptions.fileName, "new");
    EXPECT_EQ(s.docOptions.fileName, "other");
    EXPECT_EQ(s.lmsData.manifest.title, "new");
    EXPECT_EQ(s.lmsData.manifest.identifier, "custom id");
}

TEST(Project, WatermarkSitsInItsCorner) {
    struct Case {
        uint8_t corner;
        int left, top;
    };
    // The logo is 100 x 50 on a 640 x 480 canvas with a margin of 10. Right is 640 - 100 - 10 =
    // 530 and bottom is 480 - 50 - 10 = 420. Corners 0 and 1 are top and bottom right, 2 and 3 top
    // and bottom left.
    const Case cases[] = {{0, 530, 10}, {1, 530, 420}, {2, 10, 10}, {3, 10, 420}};
    TempDir dir;
    auto p = makeProject(dir / "work");
    QImage logo(100, 50, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 255, 255, 255));
    // One pixel that differs from the white fill, so the transparency check below can tell removed
    // background from kept picture.
    logo.setPixel(5, 5, qRgba(0, 0, 255, 255));
    // No setting names this file: the watermark is found by its name in the project's work folder.
    ASSERT_TRUE(saveCompressedBitmap(logo, dir / "work" / "logo.sc51"));
    for (const Case& c : cases) {
        p->settings().logo.corner = c.corner;
        const TKCanvasWatermark mark = p->getCanvasWatermark();
        EXPECT_TRUE(mark.enabled);
        EXPECT_EQ(mark.left, c.left) << int(c.corner);
        EXPECT_EQ(mark.top, c.top) << int(c.corner);
        // The centre is measured from the middle of the canvas, not from its top left. For corner
        // 0 that gives 530 + 50 - 320 = 260 across and 10 + 25 - 240 = -205 down.
        EXPECT_EQ(mark.centerX, c.left + 50 - 320);
        EXPECT_EQ(mark.centerY, c.top + 25 - 240);
    }
    p->settings().logo.transparent = true;
    const TKCanvasWatermark clear = p->getCanvasWatermark();
    EXPECT_EQ(qAlpha(clear.picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(clear.picture.pixel(5, 5)), 255);

    // The earlier calls found a logo, so this shows that its presence is checked again on each
    // call.
    std::filesystem::remove(dir / "work" / "logo.sc51");
    EXPECT_FALSE(p->getCanvasWatermark().enabled);
}

TEST(Project, StatusTextCountsScenesAndIncludedDuration) {
    TempDir dir;
    RecordingHost host;
    auto p = makeProject(dir / "work", {}, &host);
    p->addScene()->setLength(45);
    // 45 frames read as 1.5 seconds, which is 30 frames a second.
    EXPECT_EQ(p->statusText(), "1 scene(s) - 00:01.500");
    TKSlide* second = p->addScene();
    // Compared before the length changes below, because the host's text dates from the moment the
    // scene was added.
    EXPECT_EQ(host.statusText, p->statusText()) << "adding a scene tells the timing";
    second->setLength(45);
    second->setIncluded(false);
    // An excluded scene still counts as a scene but adds no time.
    EXPECT_EQ(p->statusText(), "2 scene(s) - 00:01.500");
    second->setIncluded(true);
    EXPECT_EQ(p->statusText(), "2 scene(s) - 00:03.000");
}

TEST(Project, TotalDurationCountsIncludedScenesAndTransitions) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    TKSlide* a = p->addScene();
    a->setLength(100);
    a->setTransition("cross fade", 0, 10);
    TKSlide* b = p->addScene();
    b->setLength(50);
    b->setIncluded(false);
    // 100 frames plus the 10 of the transition. The 50 of the excluded scene are left out, yet the
    // transition of the scene before it still counts.
    EXPECT_EQ(p->getTotalDuration(), 110);
}

TEST(Project, SceneLookups) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    p->addScene();
    p->addScene()->setName("Second");
    EXPECT_EQ(p->getSceneNames(), (std::vector<std::string>{"Scene 1", "Second"}));
    EXPECT_EQ(p->indexOfSceneNumber(2), 1);
    EXPECT_EQ(p->indexOfSceneNumber(7), -1);
    EXPECT_EQ(p->getSceneNumber(0), 1);
    // Zero can stand for "no such scene" because scene numbers start at 1.
    EXPECT_EQ(p->getSceneNumber(5), 0);
    EXPECT_EQ(p->getSceneNumber(-1), 0);
}

TEST(Project, CurrentSceneChangeStoresTheOldAndShowsTheNew) {
    TempDir dir;
    RecordingHost host;
    auto p = makeProject(dir / "work", {}, &host);
    p->addScene();
    p->addScene();
    p->slides().setCurrentIndex(0);
    // The host records scene numbers, not indexes, so index 0 appears as 1. Adding the two scenes
    // displayed neither of them.
    EXPECT_EQ(host.displayed, std::vector<int>{1});
    EXPECT_TRUE(host.left.empty());
    // Cleared by hand so that the flag seen below can only have been set by leaving the scene.
    p->slides().getItem(0)->setThumbnailDirty(false);
    p->slides().setCurrentIndex(1);
    EXPECT_EQ(host.left, std::vector<int>{1});
    EXPECT_EQ(host.refreshed, std::vector<int>{1});
    EXPECT_TRUE(p->slides().getItem(0)->thumbnailDirty());
    EXPECT_EQ(host.displayed, (std::vector<int>{1, 2}));
}

TEST(Project, CursorEndsOfNeighbouringScenes) {
    TempDir dir;
    auto p = makeProject(dir / "work");
    QImage pointer(4, 4, QImage::Format_ARGB32);
    pointer.fill(qRgba(0, 0, 0, 255));
    TKSlide* a = p->addScene();
    TKCursorGroup* g = a->cursors().addGroup();
    g->addPointWithBitmap(1, 2, pointer, 0, 0, 1.0f, 1.0);
    g->addPointWithBitmap(30, 40, pointer, 0, 0, 1.0f, 9.0);
    // Sits between the first scene and the middle one. If excluded scenes were not skipped, the
    // search backwards would return 99, 99.
    TKSlide* hidden = p->addScene();
    hidden->cursors().addGroup()->addPointWithBitmap(99, 99, pointer, 0, 0, 1.0f, 1.0);
    hidden->setIncluded(false);
    TKSlide* middle = p->addScene();
    TKSlide* last = p->addScene();
    TKCursorGroup* h = last->cursors().addGroup();
    h->addPointWithBitmap(7, 8, pointer, 0, 0, 1.0f, 1.0);
    h->addPointWithBitmap(70, 80, pointer, 0, 0, 1.0f, 9.0);

    int32_t x = 0, y = 0;
    // Going back, the last point of the scene counts: 30, 40 and not 1, 2. Going forward it is the
    // first point: 7, 8 and not 70, 80.
    ASSERT_TRUE(p->getPreviousCursorEnd(*middle, x, y));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    ASSERT_TRUE(p->getNextSceneCursorPoint(*middle, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    // The scene's own points are no substitute: with no scene before the first or after the last,
    // both lookups return false.
    EXPECT_FALSE(p->getPreviousCursorEnd(*a, x, y));
    EXPECT_FALSE(p->getNextSceneCursorPoint(*last, x, y));
}

TEST(Project, IndexInTheOpenProjects) {
    TempDir dir;
    TKProjectsCollection open;
    // The collection takes over the project and returns a plain pointer for access.
    TKProject* first = open.add(makeProject(dir / "a"));
    TKProject* second = open.add(makeProject(dir / "b"));
    second->rename("b");
    EXPECT_EQ(first->getProjectIndex(), 0);
    EXPECT_EQ(second->getProjectIndex(), 1);
    EXPECT_EQ(open.names(), (std::vector<std::string>{"untitled", "b"}));
    // Taking a project out hands it back to the caller, and taken keeps it alive for the check
    // below. Its index becomes -1 and the later project moves from 1 to 0, so an index must not be
    // kept across a removal.
    auto taken = open.take(first);
    EXPECT_EQ(taken->getProjectIndex(), -1);
    EXPECT_EQ(second->getProjectIndex(), 0);
}

} // namespace
} // namespace sc
