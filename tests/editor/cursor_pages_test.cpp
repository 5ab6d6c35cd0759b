// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/cursor_file.h"
#include "common/drawn_pointers.h"
#include "common/job.h"
#include "common/ui/check_controls.h"
#include "common/ui/colour_button.h"
#include "common/ui/popup_button.h"
#include "common/ui/value_controls.h"
#include "editor/cursor_edits.h"
#include "editor/ui/cursor_pages.h"
#include "editor/ui/pointer_picker.h"
#include "model/cursor_path.h"
#include "model/project.h"
#include "model/slide.h"
#include "project_test_support.h"
#include "qt_test_app.h"
#include "settings_guard.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace sc {
namespace {

// A scene with one motion of five points at frames 10, 20, ... 50; the
// first three use picture 0, the last two picture 1.
class CursorPages : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureWidgetsApplication();
        project = test::makeProject(dir / "work");
        slide = project->addScene();
        TKCursors& cursors = slide->cursors();
        // The two pictures differ only in their fill, so the scene holds two distinct pointers, at
        // index 0 and 1.
        QImage a(12, 19, QImage::Format_ARGB32);
        a.fill(Qt::black);
        QImage b(12, 19, QImage::Format_ARGB32);
        b.fill(Qt::white);
        cursors.addPointer(0, 0, a);
        cursors.addPointer(0, 0, b);
        // Point i sits at (10 * i, 5 * i) on frame 10 + 10 * i, so the motion runs from (0, 0) at
        // frame 10 to (40, 20) at frame 50. The tests below count on these places, frames and
        // picture indexes.
        motion = cursors.addGroup();
        for (int i = 0; i < 5; ++i)
            motion->addPoint(10 * i, 5 * i, 1.0f, i < 3 ? 0 : 1, 10.0 + 10 * i);
        // The frame and its pages are never told which motion to edit; they work on the selected
        // one.
        cursors.setSelectedGroup(0);
    }
    TKPoint& point(int i) { return *motion->getPoint(i); }

    test::TempDir dir;
    std::unique_ptr<TKProject> project;
    TKSlide* slide = nullptr;
    TKCursorGroup* motion = nullptr;
};

TEST_F(CursorPages, APointerGoesToTheLaterPointsThatHadTheSamePicture) {
    // Points 0 to 2 share picture 0. Starting at point 1, the change takes points 1 and 2; points
    // 3 and 4 already have picture 1.
    applyPointerFrom(point(1), 1);
    EXPECT_EQ(point(0).pointerIndex(), 0) << "an earlier point keeps its picture";
    EXPECT_EQ(point(1).pointerIndex(), 1);
    EXPECT_EQ(point(2).pointerIndex(), 1);
    // A point with another picture stops the run.
    point(3).setPointerIndex(0);
    // The pictures are now 0, 1, 1, 0, 1. The run from point 1 covers points 1 and 2 and ends at
    // point 3, so point 4 keeps picture 1 although it matched the old one.
    applyPointerFrom(point(1), 0);
    EXPECT_EQ(point(2).pointerIndex(), 0);
    EXPECT_EQ(point(4).pointerIndex(), 1) << "after the point that stopped it";
}

TEST_F(CursorPages, DoubleSizeFromTheCurrentPointToTheEnd) {
    TCursorSizeFrame page(&point(2));
    // The gauge counts in tenths: a scale of 1.0 stands at 10, and 20 means 2.0.
    EXPECT_EQ(page.gauge()->position(), 10);
    page.setSize(20);
    EXPECT_FLOAT_EQ(point(1).scale(), 1.0f);
    for (int i = 2; i < 5; ++i)
        EXPECT_FLOAT_EQ(point(i).scale(), 2.0f) << i;
}

TEST_F(CursorPages, HalfOpacityIsStoredAs127) {
    TCursorHighlightFrame page(&point(0));
    page.enableBox()->setChecked(true);
    int fifty = 50;
    // Emitting the signal stands in for a drag of the gauge. The page was opened on point 0, and
    // the check on point 4 shows that the change runs to the end of the motion.
    emit page.opacityGauge()->positionChange(fifty);
    EXPECT_TRUE(point(4).highlight());
    // 50 x 255 / 100 is 127.5, and the fraction is dropped.
    EXPECT_EQ(point(4).highlightAlpha(), 127);
    // A new page has to work its position out from the stored alpha: 127 gives 49.8, again cut
    // down, so a stored 50 comes back as 49.
    TCursorHighlightFrame reopened(&point(0));
    EXPECT_EQ(reopened.opacityGauge()->position(), 49) << "127 x 100 / 255";
}

TEST_F(CursorPages, TheClickEffectGoesOnlyToMotionsOfTheSameClickKind) {
    motion->setClickKind(1);
    motion->setClickSize(60);
    TKSlide* other = project->addScene();
    TKCursorGroup* click = other->cursors().addGroup();
    // Kind 1 is what the click button sets and kind 4 what the double click button sets. Only the
    // first matches the source motion.
    click->setClickKind(1);
    TKCursorGroup* doubleClick = other->cursors().addGroup();
    doubleClick->setClickKind(4);
    // The empty callback means that nobody follows the progress or can stop it.
    EXPECT_TRUE(applyClickEffectToAll(*project, *motion, {}));
    EXPECT_EQ(click->clickSize(), 60);
    // 32 is the size this motion had before the call, as nothing here has set another.
    EXPECT_EQ(doubleClick->clickSize(), 32);
}

TEST_F(CursorPages, ThePathAndScaleReachEveryScene) {
    TKSlide* other = project->addScene();
    TKCursorGroup* far = other->cursors().addGroup();
    far->addPoint(0, 0, 1.0f, 0, 5.0);
    // The flag is lowered first, so that finding it raised afterwards proves the apply did it.
    other->setThumbnailDirty(false);
    int calls = 0;
    // The callback is asked as the work goes on and its answer decides whether to continue. This
    // one always says yes.
    EXPECT_TRUE(applyPathTypeToAll(*project, 2, [&](int) { return ++calls > 0; }));
    EXPECT_EQ(far->pathType(), 2);
    EXPECT_TRUE(other->thumbnailDirty());
    // A callback that refuses does not undo anything: the first scene has its new scale by then,
    // the second keeps 1.0, and the result is false because not every scene was reached.
    EXPECT_FALSE(applyScaleToAll(*project, 1.5f, [](int) { return false; }))
        << "stopped after the first scene";
    EXPECT_FLOAT_EQ(point(0).scale(), 1.5f);
    EXPECT_FLOAT_EQ(far->firstPoint()->scale(), 1.0f);
}

TEST_F(CursorPages, TheFrameSetsClickKindsNamesAndMovesThePlayheadIntoTheMotion) {
    // Frame 200 is past the motion's last point at frame 50, so opening a page has to bring the
    // playhead back. The frame reads and moves it only through the two functions it is given.
    int playhead = 200;
    TKCursorsFrame frame(
        *slide, [&] { return playhead; }, [&](int f) { playhead = f; });
    // The effect button stays disabled until the motion has a click kind, which the click button
    // below gives it.
    EXPECT_FALSE(frame.effectPopup()->buttonEnabled());
    frame.clickButton()->click();
    EXPECT_EQ(motion->clickKind(), 1);
    EXPECT_TRUE(frame.effectPopup()->buttonEnabled());
    frame.doubleClickButton()->click();
    EXPECT_EQ(motion->clickKind(), 4);
    // The two click buttons exclude each other, since a motion holds a single kind.
    EXPECT_FALSE(frame.clickButton()->isChecked());
    // Blanks around the typed name are dropped before it is stored.
    frame.nameEdit()->setText("  Open menu ");
    EXPECT_EQ(motion->name(), "Open menu");

    frame.sizePopup()->press();
    EXPECT_EQ(playhead, 10) << "the playhead went to the motion's first point";
    ASSERT_NE(frame.openPage(), nullptr);
    // Closing the popup also closes its page, so openPage() goes back to null.
    frame.sizePopup()->popupDeactivated();
    EXPECT_EQ(frame.openPage(), nullptr);
}

// A size applied to all cursors from the frame runs as a job: the other
// scenes take it, and the project's facts reach this thread while the job
// runs.
TEST_F(CursorPages, ASizeAppliedToAllFromTheFrameRunsAsAJob) {
    TKSlide* other = project->addScene();
    TKCursorGroup* far = other->cursors().addGroup();
    far->addPoint(0, 0, 1.0f, 0, 5.0);
    // The observer only notes what it sees, and the checks follow once the job is over. It records
    // whether it was called on the application's own thread and whether a job was running then.
    struct Facts : TKProjectObserver {
        void modifiedChanged(TKProject&) override {
            onStarter = QThread::currentThread() == QCoreApplication::instance()->thread();
            duringJob = TKJob::anyRunning();
            ++told;
        }
        bool onStarter = false, duringJob = false;
        int told = 0;
    } facts;
    // The project starts unmodified so that the job's first change turns the flag, and the
    // observer joins only afterwards so that clearing the flag is not counted.
    project->setModified(false);
    project->addObserver(facts);

    int playhead = 0;
    TKCursorsFrame frame(
        *slide, [&] { return playhead; }, [&](int f) { playhead = f; });
    frame.sizePopup()->press();
    // qobject_cast gives null if another kind of page is open, so the assertion below also checks
    // that the size button opens the size page.
    auto* page = qobject_cast<TCursorSizeFrame*>(frame.openPage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->point(), nullptr);
    page->point()->setScale(2.0f);
    page->applyToAllBox()->setChecked(true);
    frame.sizePopup()->popupDeactivated();
    // The project outlives this local observer, so it must be taken off before the test body ends.
    project->removeObserver(facts);

    EXPECT_FLOAT_EQ(far->firstPoint()->scale(), 2.0f);
    EXPECT_TRUE(other->thumbnailDirty());
    // The job changes more than one point, yet the change to modified is reported once.
    EXPECT_EQ(facts.told, 1);
    EXPECT_TRUE(facts.onStarter);
    EXPECT_TRUE(facts.duringJob);
    // The job has ended by the time the popup is closed, so the results can be read straight away.
    EXPECT_FALSE(TKJob::anyRunning());
}

// The highlight and click colours are Windows colours from the button to
// the point and back, as the canvas and the movie read them.
TEST_F(CursorPages, TheHighlightAndClickPagesKeepWindowsColours) {
    // Blue and red are each other's image when the red and blue bytes are swapped, so a mix-up of
    // byte order on the way to the button or back would show here.
    point(0).setHighlightColor(clBlue);
    int playhead = 0;
    TKCursorsFrame frame(
        *slide, [&] { return playhead; }, [&](int f) { playhead = f; });
    frame.highlightPopup()->press();
    auto* highlight = qobject_cast<TCursorHighlightFrame*>(frame.openPage());
    ASSERT_NE(highlight, nullptr);
    ASSERT_EQ(highlight->point(), &point(0));
    EXPECT_EQ(highlight->colourButton()->selectedColor(), clBlue);
    highlight->colourButton()->setSelectedColor(clRed);
    // Setting the button's colour in code is followed by the signal that a user's choice would
    // send, and the page then writes the colour to the point.
    emit highlight->colourButton()->colorSelected();
    EXPECT_EQ(point(0).highlightColor(), clRed);
    frame.highlightPopup()->popupDeactivated();

    // The effect page needs a motion with a click kind, as its button is disabled otherwise.
    frame.clickButton()->click();
    motion->setClickColor(clLime);
    frame.effectPopup()->press();
    auto* effect = qobject_cast<TClickEffectFrame*>(frame.openPage());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->colourButton()->selectedColor(), clLime);
    effect->colourButton()->setSelectedColor(clFuchsia);
    emit effect->colourButton()->colorSelected();
    EXPECT_EQ(motion->clickColor(), clFuchsia);
}

TEST_F(CursorPages, APointerOfTheMovieAddsNoPictureAndAnUnreadableFileKeepsThePointer) {
    TKCursors& cursors = slide->cursors();
    // Frame 25 lies between the points at frames 20 and 30, and there must still be a current
    // point to work on.
    cursors.setCurrentFrame(25);
    ASSERT_NE(cursors.currentPoint(), nullptr);
    const std::vector<TKPointerItem> movie = moviePointers(*project);
    ASSERT_EQ(movie.size(), 2u);
    TKPoint* current = cursors.currentPoint();
    // The second picture of the movie is already pointer 1 of this scene, so the point is just
    // switched to that index and the count stays at 2.
    ASSERT_TRUE(
        setCurrentPointer(cursors, current, movie[1].picture, movie[1].hotX, movie[1].hotY));
    EXPECT_EQ(cursors.pointerCount(), 2) << "found, not added";
    EXPECT_EQ(current->pointerIndex(), 1);

    const auto folder = dir / "Cursors";
    std::filesystem::create_directories(folder);
    QImage hand(16, 16, QImage::Format_ARGB32);
    hand.fill(Qt::red);
    // The extension is in capitals on purpose: the file must be listed all the same, and its name
    // is kept exactly as written when it is stored in the settings.
    ASSERT_TRUE(hand.save(QString::fromStdString((folder / "Hand.PNG").string())));
    std::ofstream(folder / "broken.cur") << "not a cursor";
    cursors.setCurrentFrame(25);
    // The files have to be in the folder before the page is built, as its lists are read right
    // after that.
    TCSFrame page(*slide, folder);
    ASSERT_EQ(page.items(TCSFrame::kCustom).size(), 1u) << "the unreadable file is left out";
    std::string error;
    // A failed pick must leave the point as it was, so its index is remembered to compare with
    // afterwards. The message has to name the file.
    const int pointer = current->pointerIndex();
    EXPECT_FALSE(page.pickFile((folder / "broken.cur").string(), &error));
    EXPECT_NE(error.find("broken.cur"), std::string::npos) << error;
    EXPECT_EQ(current->pointerIndex(), pointer);
    page.tabs()->setCurrentIndex(TCSFrame::kCustom);
    // pick() writes the chosen file name into the program-wide settings, which outlive this test,
    // so the guard must be in place before the call.
    test::ProgramSettingsGuard settings;
    page.pick(0);
    EXPECT_EQ(cursors.pointerCount(), 3) << "the custom picture joined the scene";
    EXPECT_EQ(programSettings().cursorPointer(), "Hand.PNG") << "kept for the next pick";
}

TEST_F(CursorPages, EveryThemeShapeIsOfferedAndOurCursorFilesAreCustomPointers) {
    const auto folder = dir / "Cursors";
    std::filesystem::create_directories(folder);
    // Every drawn pointer is written out with its hot spot as a cursor file, so the custom list
    // below can be checked against the same table.
    for (const DrawnPointer& pointer : kDrawnPointers) {
        QImage picture;
        int hotX = 0, hotY = 0;
        ASSERT_TRUE(drawPointer(pointer.shape, picture, hotX, hotY));
        ASSERT_TRUE(writeCursorFile((folder / (std::string(pointer.name) + ".cur")).string(),
                                    picture, hotX, hotY));
    }
    TCSFrame page(*slide, folder);
    // The desktop's pictures where it has them, the program's own otherwise.
    EXPECT_EQ(page.items(TCSFrame::kTheme).size(), kDrawnPointers.size());
    const std::vector<TKPointerItem>& custom = page.items(TCSFrame::kCustom);
    ASSERT_EQ(custom.size(), kDrawnPointers.size());
    // Listed by name: "app start", "arrow", ... "hand point" is the 9th.
    EXPECT_EQ(std::filesystem::path(custom[1].fileName).filename(), "arrow.cur");
    EXPECT_EQ(custom[1].hotX, 0);
    // The pointer is looked up by file name, so this check does not hang on its place in the list.
    const auto hand = std::find_if(custom.begin(), custom.end(), [](const TKPointerItem& item) {
        return std::filesystem::path(item.fileName).filename() == "hand point.cur";
    });
    ASSERT_NE(hand, custom.end());
    // The hot spot has gone through the file and back, so both writing and reading must keep it.
    EXPECT_EQ(hand->hotX, 11);
    EXPECT_EQ(hand->hotY, 1);
}

TEST_F(CursorPages, AMotionAlignsToTheCursorOfTheSceneBeforeOrAfter) {
    TKSlide* after = project->addScene();
    TKCursors& next = after->cursors();
    QImage arrow(12, 19, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    next.addPointer(0, 0, arrow);
    TKCursorGroup* moved = next.addGroup();
    // The later scene's motion starts and ends away from the earlier one's, and its path type is
    // set to 2 so that the reset to 0 by the alignment can be seen.
    moved->addPoint(300, 200, 1.0f, 0, 5.0);
    moved->addPoint(320, 260, 1.0f, 0, 25.0);
    moved->setPathType(2);
    next.setSelectedGroup(0);

    TKCursorsFrame frame(
        *after, [] { return 1; }, [](int) {});
    EXPECT_TRUE(frame.alignPanel()->isVisibleTo(&frame));
    EXPECT_TRUE(frame.alignPreviousButton()->isVisibleTo(&frame));
    EXPECT_FALSE(frame.alignNextButton()->isVisibleTo(&frame)) << "no scene after it";
    // The signal is counted because one click must report exactly one change.
    int changes = 0;
    QObject::connect(&frame, &TKCursorsFrame::cursorChanged, [&] { ++changes; });
    frame.alignPreviousButton()->click();
    // The first point goes where the earlier scene's cursor ends.
    EXPECT_EQ(moved->firstPoint()->x(), 40);
    EXPECT_EQ(moved->firstPoint()->y(), 20);
    // Only the end that meets the neighbour moves; the motion's other end stays in place.
    EXPECT_EQ(moved->lastPoint()->x(), 320);
    EXPECT_EQ(moved->pathType(), 0);
    EXPECT_EQ(changes, 1);
    // The last argument chooses the side: false looks at the scene after, true at the one before.
    // Nothing follows this scene, so there is nothing to align to and the result is false.
    EXPECT_FALSE(alignMotionToNeighbour(*project, *after, false));

    // The earlier scene's last motion ends where the later scene's starts.
    TKCursorsFrame first(
        *slide, [] { return 1; }, [](int) {});
    EXPECT_FALSE(first.alignPreviousButton()->isVisibleTo(&first));
    ASSERT_TRUE(first.alignNextButton()->isVisibleTo(&first));
    // The earlier click has already moved the later scene's start to (40, 20), which is where this
    // motion's end belongs. Clicking in the other order would give point 4 the original start,
    // (300, 200).
    first.alignNextButton()->click();
    EXPECT_EQ(point(4).x(), 40);
    EXPECT_EQ(point(4).y(), 20);
    EXPECT_EQ(point(0).x(), 0);

    // A scene without cursors on either side offers neither.
    auto lone = test::makeProject(dir / "lone");
    TKSlide* only = lone->addScene();
    only->cursors().addGroup()->addPoint(1, 1, 1.0f, 0, 1.0);
    only->cursors().setSelectedGroup(0);
    TKCursorsFrame none(
        *only, [] { return 1; }, [](int) {});
    EXPECT_FALSE(none.alignPanel()->isVisibleTo(&none));
    EXPECT_FALSE(alignMotionToNeighbour(*lone, *only, true));
}

TEST_F(CursorPages, APointerAppliedToAllReachesEveryPoint) {
    TKSlide* other = project->addScene();
    // This scene starts without any pictures, so the new one has to be added to it as well before
    // its point can use it.
    other->cursors().addGroup()->addPoint(0, 0, 1.0f, 0, 5.0);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    applyPointerToAll(*project, picture, 1, 2);
    // A pointer index counts within its own scene, so the picture is fetched through that scene's
    // list rather than compared by number.
    const TKCursorPointer* far =
        other->cursors().pointerOf(*other->cursors().getGroup(0)->firstPoint());
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->hotSpotY(), 2);
    // The first scene already had pictures 0 and 1, so the new one is number 2 there, and all five
    // points change whatever they had before.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(point(i).pointerIndex(), 2) << i;
}

} // namespace
} // namespace sc
