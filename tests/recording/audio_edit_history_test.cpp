// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/audio_edit_history.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace sc;
namespace ae = audio_edit;

namespace {

// The sound, its count, and the history of its edits.
struct Editor {
    // Declared before history, which is built with this folder's path.
    test::TempDir dir;
    std::vector<int16_t> samples;
    // The length of the sound. The vector may be longer, so sound() takes only this many samples
    // from it.
    int32_t count = 0;
    TKAudioEditHistory history{dir.path()};

    explicit Editor(size_t n) : samples(n) {
        // Numbering the samples from 1 makes each value tell its original place, so a lost or
        // shifted sample is noticed.
        std::iota(samples.begin(), samples.end(), int16_t(1));
        count = int32_t(n);
    }
    std::vector<int16_t> sound() const { return {samples.begin(), samples.begin() + count}; }

    void remove(int32_t start, int32_t end) {
        // The step is recorded first, while the samples about to be deleted are still in the
        // vector.
        history.addUndoStep(ae::kDelete, start, end - start, samples);
        deleteSamples(samples, count, start, end);
    }
    void fade(int32_t start, int32_t end) {
        // Recorded before the fade overwrites the range, so that undo can bring the old values
        // back.
        history.addUndoStep(ae::kFade, start, end - start, samples);
        fadeSamples(samples, start, end, 0, 100);
    }
    void silence(int32_t at, int ms) {
        // Here the edit comes before the step, and the step is given milliseconds where the others
        // give a sample count. At a rate of 1000 the two are equal, so 7 ms is 7 samples.
        insertSilentSamples(samples, count, at, ms, 1000);
        history.addUndoStep(ae::kInsertSilence, at, ms, samples);
    }
};

} // namespace

TEST(AudioEditHistory, EachOperationUndoesToTheOriginalAndRedoesToTheEdit) {
    // The expected lengths show what ends up selected: undoing the delete selects the 20 samples
    // that return, redoing the silence selects its 7, and a fade selects nothing.
    const struct {
        const char* name;
        void (*edit)(Editor&);
        int32_t selectedAfterUndo, selectedAfterRedo;
    } cases[] = {
        {"delete", [](Editor& e) { e.remove(10, 30); }, 20, 0},
        {"fade", [](Editor& e) { e.fade(5, 50); }, 0, 0},
        {"silence", [](Editor& e) { e.silence(40, 7); }, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(100);
        const std::vector<int16_t> original = e.sound();
        c.edit(e);
        const std::vector<int16_t> edited = e.sound();
        // Without this, an edit that did nothing would pass the undo check.
        ASSERT_NE(edited, original);
        auto undone = e.history.undo(e.samples, e.count);
        ASSERT_EQ(undone.result, 0) << undone.error;
        EXPECT_EQ(e.sound(), original);
        EXPECT_EQ(undone.selectionEnd - undone.selectionStart, c.selectedAfterUndo);
        ASSERT_TRUE(e.history.canRedo());
        auto redone = e.history.redo(e.samples, e.count);
        ASSERT_EQ(redone.result, 0) << redone.error;
        EXPECT_EQ(e.sound(), edited);
        EXPECT_EQ(redone.selectionEnd - redone.selectionStart, c.selectedAfterRedo);
        EXPECT_TRUE(e.history.canUndo());
    }
}

TEST(AudioEditHistory, SixEditsKeepFiveAndTheFirstFileGoesToTheSixth) {
    Editor e(100);
    for (int i = 0; i < 6; ++i)
        e.remove(0, 1);
    // Only five steps are kept, so the sixth edit pushes out the first.
    ASSERT_EQ(e.history.undoCount(), 5u);
    EXPECT_EQ(e.history.undoSteps().back().serial, 1) << "the oldest serial is reused";
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(e.history.undo(e.samples, e.count).result, 0);
    EXPECT_FALSE(e.history.canUndo());
    // Five of the six deletes come back: 94 + 5 = 99 samples, starting with the value 2.
    EXPECT_EQ(e.count, 99) << "the first delete stays";
    EXPECT_EQ(e.samples[0], 2);
}

TEST(AudioEditHistory, ANewEditEmptiesRedo) {
    Editor e(50);
    e.remove(0, 5);
    e.remove(0, 5);
    e.history.undo(e.samples, e.count);
    e.history.undo(e.samples, e.count);
    // Each undo has moved its step to the redo side, so there is something for the new edit to
    // clear.
    EXPECT_EQ(e.history.redoCount(), 2u);
    e.fade(0, 10);
    EXPECT_FALSE(e.history.canRedo());
    EXPECT_EQ(e.history.redoCount(), 0u);
}

// A data file that went away: the undo fails, says so and keeps no redo
// step; the samples stay as they were.
TEST(AudioEditHistory, AFailedUndoRecordsNoRedoStep) {
    Editor e(40);
    e.remove(5, 15);
    const std::vector<int16_t> edited = e.sound();
    // The newest step is the one undo takes next, so its file is the one removed.
    std::filesystem::remove(e.history.undoFile(e.history.undoSteps().back()));
    const auto outcome = e.history.undo(e.samples, e.count);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.error, "Cannot undo. Error : -1");
    EXPECT_EQ(e.sound(), edited);
    EXPECT_FALSE(e.history.canRedo());
    EXPECT_EQ(e.history.undoCount(), 0u) << "the step leaves the list";
}
