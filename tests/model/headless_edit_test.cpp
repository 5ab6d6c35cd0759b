// SPDX-License-Identifier: GPL-3.0-or-later
// A project built, edited and saved by the document alone: this suite links
// the model and nothing above it, so no editor, timeline or widget is there
// to answer.
#include "common/frame_store.h"
#include "model/project.h"
#include "project_test_support.h"
#include "status_assert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace sc {
namespace {

using test::makeProject;
using test::MemorySecretStore;
using test::TempDir;

// The scene facts as a view would hear them.
class SceneFacts : public TKSlideObserver {
public:
    void timedItemsChanged(TKSlide&) override { ++timed; }
    void sceneSplit(TKSlide&, TKSlide& fresh) override { splits.push_back(fresh.number()); }
    void slideDestroyed(TKSlide&) override { ++destroyed; }
    void recordingChanged(TKSlide&) override { ++recording; }
    void objectsAdded(TKSlide&) override { ++added; }
    void objectsRemoved(TKSlide&) override { ++removed; }
    int timed = 0;
    int destroyed = 0;
    int recording = 0;
    int added = 0;
    int removed = 0;
    std::vector<int> splits;
};

TEST(HeadlessEdit, BuildsEditsAndSavesAProjectWithoutAnEditor) {
    TempDir dir;
    MemorySecretStore secrets;
    test::RecordingHost facts;
    auto p = makeProject(dir / "work", dir / "edited.psc", &facts);
    p->setSecretStore(&secrets);
    p->rename("headless");
    TKSlide* first = p->addScene();
    test::fillScene(*first, 3, 4);
    first->setLength(120);
    SceneFacts sceneFacts;
    first->addObserver(sceneFacts);

    // Objects made from tools, one deleted and one pasted; no editor keeps
    // a current object or an event shown.
    first->setCurrentFrame(10);
    TKBase* kept = p->createObject(4, 100, 80, first, 30);
    TKBase* gone = p->createObject(4, 200, 80, first, 30);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    const int before = first->layers().count();
    ASSERT_TRUE(first->deleteObjects({gone}));
    EXPECT_EQ(first->layers().count(), before - 1);
    EXPECT_EQ(sceneFacts.removed, 1);
    first->selectObject(kept);
    first->setEventOwner(kept);
    first->setEventKind(1);
    EXPECT_EQ(first->currentObject(), nullptr);
    EXPECT_FALSE(first->isEditingEvent());
    first->setCurrentFrame(40);
    const std::vector<TKBase*> pasted = first->pasteObjects({kept}, false);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->startFrame(), 40);
    EXPECT_EQ(first->layers().count(), before);
    EXPECT_EQ(sceneFacts.added, 1) << "a view hears of the pasted objects";

    // Time edits: a range out, then a split at the playhead.
    ASSERT_TRUE(first->deleteTimeRange(100, 109));
    EXPECT_EQ(first->frames().getLength(), 110);
    EXPECT_EQ(sceneFacts.recording, 1) << "a view hears that the pictures changed";
    first->setCurrentFrame(60);
    TKSlide* second = first->splitAtPlayhead();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(sceneFacts.splits, std::vector<int>{second->number()});
    EXPECT_GT(sceneFacts.timed, 0) << "length changes are told";
    EXPECT_EQ(p->slides().count(), 2);
    EXPECT_TRUE(p->modified());
    EXPECT_GT(facts.captionUpdates, 0);
    EXPECT_GT(facts.panelRepaints, 0);
    EXPECT_FALSE(facts.statusText.empty());

    ASSERT_TRUE(test::isOk(p->saveToFile()));
    EXPECT_FALSE(p->modified());
    test::keepArtifact(dir / "edited.psc", "headless_edited.psc");

    auto q = makeProject(dir / "work2", dir / "edited.psc");
    q->setSecretStore(&secrets);
    ASSERT_TRUE(test::isOk(q->loadFromFile()));
    ASSERT_EQ(q->slides().count(), 2);
    EXPECT_EQ(q->name(), "headless");
    for (int i = 0; i < 2; ++i) {
        const TKSlide& a = *p->slides().getItem(i);
        const TKSlide& b = *q->slides().getItem(i);
        EXPECT_EQ(b.number(), a.number());
        EXPECT_EQ(b.layers().count(), a.layers().count());
        EXPECT_EQ(b.frames().getLength(), a.frames().getLength());
    }

    // A recorded picture deleted from the loaded copy: its view hears of it.
    TKSlide& loaded = *q->slides().getItem(0);
    SceneFacts loadedFacts;
    loaded.addObserver(loadedFacts);
    const int changes = loaded.frames().count();
    loaded.setCurrentChange(changes - 1);
    ASSERT_TRUE(loaded.deleteCurrentChange());
    EXPECT_EQ(loaded.frames().count(), changes - 1);
    EXPECT_EQ(loadedFacts.recording, 1);
    loaded.removeObserver(loadedFacts);
    p.reset();
    EXPECT_EQ(sceneFacts.destroyed, 1) << "the scene tells its observers it goes";
}

} // namespace
} // namespace sc
