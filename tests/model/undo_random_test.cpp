// SPDX-License-Identifier: GPL-3.0-or-later
// Random edits of a project's scenes and objects, each undone and redone:
// after an undo the project's records (settings, scene index, every scene
// record, frame data and sound files) are byte for byte what they were
// before the edit, after the redo what they were after it. Runs a fixed seed
// by default; SC_UNDO_FUZZ_STEPS and SC_UNDO_FUZZ_SEED ask for longer or
// other runs.
#include "model/object_base.h"
#include "model/object_undo_list.h"
#include "model/scene_undo_list.h"
#include "model/slide.h"
#include "status_assert.h"
#include "stored_edit_state.h"
#include "test_support.h"
#include "undo_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace sc {
namespace {

using namespace test;

// Drives the undo lists with one seeded generator. The run loop picks single steps or bursts; both
// ask sceneEdit or objectEdit to change the project and receive the list that recorded the change.
// Snapshots taken around each edit are then compared with what undo and redo restore. Scenes have
// one list for the project and objects one per scene, so a step must go back through the list it
// was given. All random choices draw from the same generator in sequence, so adding, removing or
// reordering a draw changes every later edit for a given seed.
int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    // An unset or empty variable gives the fallback. Text without a leading number reads as 0,
    // which as a step count means no edits.
    return value && *value ? std::atoi(value) : fallback;
}

// The list an edit recorded into.
struct UndoTarget {
    // A recorded edit fills in exactly one of the two. Until then both are null and undo, redo and
    // position must not be called.
    TKUndoSlideList* scenes = nullptr;
    TKUndoObjectList* objects = nullptr;

    Status undo() { return scenes ? scenes->undo() : objects->undo(); }
    Status redo() { return scenes ? scenes->redo() : objects->redo(); }
    int position() const { return scenes ? scenes->position() : objects->position(); }
};

class UndoFuzzer {
public:
    UndoFuzzer(const std::filesystem::path& work, uint32_t seed)
        : m_project(makeUndoProject(work)), m_rng(seed) {
        // The starting scenes are inserted without an entry from this class, so undoing later
        // edits does not aim to take them away.
        for (int i = 0; i < 3; ++i)
            insertFilledScene(*m_project, i, nextSeed());
    }

    void run(int steps) {
        // A failed ASSERT only leaves the function it stands in, so the loop itself has to look
        // for failures; otherwise later steps would go on from a state already known to be wrong.
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            if (pick(6) == 0)
                burst(step);
            else
                singleStep(step);
        }
    }

private:
    // Gives 0 to n - 1, so n must be at least 1. Callers that choose from a list check first that
    // it is not empty.
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_rng)); }
    // Both ends can occur, and lo must not exceed hi.
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    int nextSeed() { return ++m_seed; }

    void expectState(const ProjectState& expected, const char* when) {
        const ProjectState now = captureState(*m_project);
        EXPECT_TRUE(now == expected) << when << ": " << stateDiff(now, expected);
        std::string why;
        EXPECT_TRUE(projectConsistent(*m_project, &why)) << when << ": " << why;
    }

    // One edit, undone and redone; sometimes left undone, so that the next
    // edit drops the redo entry.
    void singleStep(int step) {
        const ProjectState before = captureState(*m_project);
        UndoTarget target;
        std::string name;
        // Without a recorded entry there is nothing to undo, and an undo here would hit an older
        // edit.
        if (!randomEdit(target, name))
            return;
        SCOPED_TRACE("step " + std::to_string(step) + ": " + name);
        const ProjectState after = captureState(*m_project);
        std::string why;
        ASSERT_TRUE(projectConsistent(*m_project, &why)) << why;

        ASSERT_TRUE(test::isOk(target.undo()));
        expectState(before, "after the undo");
        ASSERT_TRUE(test::isOk(target.redo()));
        expectState(after, "after the redo");
        if (pick(4) == 0) {
            ASSERT_TRUE(test::isOk(target.undo()));
            expectState(before, "after the second undo");
        }
    }

    // Several edits into one list, undone one by one back to the start and
    // redone to the end.
    void burst(int step) {
        const bool scenes = pick(2) == 0;
        // The scene is chosen once for the whole burst because every scene has its own object
        // list; edits spread over several scenes could not be undone through one target.
        TKSlide* slide = scenes ? nullptr : randomScene();
        std::vector<ProjectState> states{captureState(*m_project)};
        std::vector<std::string> names;
        UndoTarget target;
        const int edits = range(2, 5);
        for (int i = 0; i < edits; ++i) {
            UndoTarget t;
            std::string name;
            // An edit that records nothing must also change nothing, or the next snapshot would
            // include a change that no undo step covers.
            const bool recorded =
                scenes ? sceneEdit(t, name) : objectEdit(*slide, nullptr, t, name);
            if (!recorded)
                continue;
            target = t;
            names.push_back(name);
            states.push_back(captureState(*m_project));
        }
        std::string trace = "burst at step " + std::to_string(step) + ":";
        for (const std::string& name : names)
            trace += " [" + name + "]";
        SCOPED_TRACE(trace);
        // states[0] is the start and states[i] the state after the i-th recorded edit, so the
        // third undo entry leads back to states[2]. If nothing was recorded there is just the
        // start state, neither loop runs, and the empty target is not used.
        for (size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_TRUE(test::isOk(target.undo()));
            expectState(states[i - 1], ("undo " + std::to_string(i)).c_str());
        }
        for (size_t i = 1; i < states.size(); ++i) {
            ASSERT_TRUE(test::isOk(target.redo()));
            expectState(states[i], ("redo " + std::to_string(i)).c_str());
        }
    }

    bool randomEdit(UndoTarget& target, std::string& name) {
        if (pick(3) == 0)
            return sceneEdit(target, name);
        TKSlide& slide = *randomScene();
        TKBase* owner = nullptr;
        if (pick(3) == 0) {
            std::vector<TKBase*> owners;
            // Only top-level objects qualify as owners, so edits go at most one event deep.
            for (TKBase* o : topLevel(slide))
                if (o->hasEvents())
                    owners.push_back(o);
            if (!owners.empty())
                owner = owners[size_t(pick(int(owners.size())))];
        }
        return objectEdit(slide, owner, target, name);
    }

    TKSlide* randomScene() {
        // Needs at least one scene, which holds because deletions leave one behind.
        return m_project->slides().getItem(pick(m_project->slides().count()));
    }

    static std::vector<TKBase*> topLevel(TKSlide& slide) {
        std::vector<TKBase*> out;
        // The layers also contain objects that belong to an event. They are left out here, since
        // they are edited through their owner.
        for (int i = 0; i < slide.layers().count(); ++i)
            if (!slide.layers().getItem(i)->eventOwner())
                out.push_back(slide.layers().getItem(i));
        return out;
    }

    bool sceneEdit(UndoTarget& target, std::string& name) {
        TKUndoSlideList& list = sceneUndo(*m_project);
        target.scenes = &list;
        TKSlidesCollection& slides = m_project->slides();
        const int before = list.position();
        int what = pick(4);
        // Above seven scenes only deletion is allowed, which keeps snapshots small. Two scenes
        // inserted at seven can still bring the count to nine.
        if (slides.count() > 7)
            what = 2;
        switch (what) {
        case 0:
            name = "add a scene";
            // Adding a scene makes its own undo entry, so none is added here.
            m_project->addScene();
            break;
        case 1: {
            const bool paste = pick(2) == 0;
            name = paste ? "paste scenes" : "duplicate scenes";
            // The new group together with the last argument true ties the entries of one command
            // together: the caller undoes once, and both inserted scenes must be gone.
            list.newGroup();
            for (int n = range(1, 2); n > 0; --n) {
                // One more than the count, so a scene can also go in after the last one.
                const int index = pick(slides.count() + 1);
                TKSlide* slide = insertFilledScene(*m_project, index, nextSeed());
                list.add(*slide, index, paste ? TKUndoKind::Paste : TKUndoKind::Duplicate, true);
            }
            break;
        }
        case 2: {
            if (slides.count() < 2)
                return false;
            name = "delete scenes";
            std::vector<int> indexes(size_t(slides.count()));
            for (size_t i = 0; i < indexes.size(); ++i)
                indexes[i] = int(i);
            std::shuffle(indexes.begin(), indexes.end(), m_rng);
            // Takes one or two scenes, but no more than count - 1, so the project is not emptied.
            indexes.resize(size_t(range(1, std::min(2, slides.count() - 1))));
            // Deletes from the highest index down, so the remaining indexes stay valid: with 1 and
            // 3, removing 1 first would turn 3 into 2.
            std::sort(indexes.rbegin(), indexes.rend());
            list.newGroup();
            for (int index : indexes) {
                TKSlide* slide = slides.getItem(index);
                // The entry is made while the scene is still in the project. EXPECT is used
                // because ASSERT does not compile in a function that returns a value.
                EXPECT_TRUE(test::isOk(list.addDelete(*slide, index, true)));
                deleteSlideFromProject(*m_project, *slide);
            }
            break;
        }
        default: {
            if (slides.count() < 2)
                return false;
            const int from = pick(slides.count());
            // Draws from one place fewer and skips the source, so the target differs from it: with
            // four scenes and from = 1, draws 0, 1, 2 become 0, 2, 3.
            int to = pick(slides.count() - 1);
            if (to >= from)
                ++to;
            name = "move scene " + std::to_string(from) + " to " + std::to_string(to);
            slides.move(from, to);
            // After the move the scene stands at its new index, so that is where it is fetched.
            list.addMove(*slides.getItem(to), from, false, to);
            break;
        }
        }
        // Commands that record by themselves report nothing back; a changed list position is the
        // sign that an entry was made.
        return list.position() != before;
    }

    TFloatRect randomRect() {
        const float x = float(range(-100, 500));
        const float y = float(range(-100, 400));
        // At least 5 wide and high, so no shape is empty, though it may lie partly or wholly at
        // negative coordinates. The braces evaluate left to right, which fixes the order of the
        // draws.
        return {x, y, x + float(range(5, 120)), y + float(range(5, 90))};
    }

    // An edit of the objects at one level: the scene's own (owner null) or
    // the first event of owner. Every time stays inside the scene's length.
    bool objectEdit(TKSlide& slide, TKBase* owner, UndoTarget& target, std::string& name) {
        // The scene edits the event's timeline for this edit only.
        struct EventLevel {
            TKSlide& slide;
            test::StoredEditState state;
            // Runs on every way out, early returns included, and before the state member is
            // destroyed, so the scene does not keep a pointer to a dead state.
            ~EventLevel() { slide.setEditState(nullptr); }
        } level{slide, {}};
        if (owner) {
            slide.setEditState(&level.state);
            // The owner goes before the kind, because the stored state turns a kind into 0 while
            // it has no owner.
            slide.setEventOwner(owner);
            slide.setEventKind(kEventSuccess);
        }
        TKUndoObjectList& list = slide.getUndoList();
        target.objects = &list;
        const int before = list.position();
        name = owner ? "in an event: " : "";
        // A copy of the pointers, so deleting or adding event children below does not disturb the
        // list being walked.
        std::vector<TKBase*> objects =
            owner ? owner->event(kEventSuccess).children : topLevel(slide);
        auto any = [&] { return objects[size_t(pick(int(objects.size())))]; };
        auto adopt = [&](TKBase* object) {
            if (owner)
                owner->addEventObject(object, kEventSuccess);
        };

        int what = pick(8);
        // With no objects only the two inserts are possible; the other cases call any() or need
        // existing objects.
        if (objects.empty())
            what = pick(2);
        switch (what) {
        case 0: {
            name += "insert a shape";
            // The end is drawn from the start upwards, so the last frame is not before the first.
            const int start = range(1, 40);
            TestShape* shape = addShape(slide, randomRect(), start, range(start, 80));
            shape->shapeType = range(0, 1000);
            // The shape joins the event before its entry is made, so it is recorded in its final
            // place.
            adopt(shape);
            list.add(*shape, TKUndoKind::Insert, false);
            break;
        }
        case 1: {
            if (owner)
                return false;
            name += "insert a button";
            TKBase* button = addButton(slide, pick(3), float(range(0, 300)));
            list.add(*button, TKUndoKind::Insert, false);
            break;
        }
        case 2:
            name += "delete from the menu";
            // The menu command records its own entry, so adding another here would make two for
            // one edit.
            any()->executeMenuCommand(kMenuDelete);
            break;
        case 3: {
            if (objects.size() < 2)
                return false;
            name += "delete two";
            std::shuffle(objects.begin(), objects.end(), m_rng);
            list.newGroup();
            for (int i = 0; i < 2; ++i) {
                // Recorded first, then detached from the event, then deleted from the scene; the
                // pointer is not used after that.
                EXPECT_TRUE(test::isOk(list.addDelete(*objects[size_t(i)], true)));
                if (owner)
                    owner->removeEventObject(objects[size_t(i)], kEventSuccess);
                objects[size_t(i)]->deleteFromSlide();
            }
            break;
        }
        case 4:
            name += "duplicate from the menu";
            any()->executeMenuCommand(kMenuDuplicate);
            break;
        case 5: {
            name += "paste";
            list.newGroup();
            for (int n = range(1, 3); n > 0; --n) {
                TKBase* source = any();
                TKBase* copy = source->clone(slide);
                // An object that yields no copy is skipped. If this happens for every round, the
                // position stays put and the edit counts as not recorded.
                if (!copy)
                    continue;
                adopt(copy);
                // The copy gets its source's frames before it is recorded, so that a redo can
                // bring back the same times.
                copy->setStartFrame(source->startFrame());
                copy->setEndFrame(source->endFrame());
                list.add(*copy, TKUndoKind::Paste, true);
            }
            break;
        }
        default: {
            // One object dragged or resized, or two aligned in one command.
            const int count = what == 7 && objects.size() >= 2 ? 2 : 1;
            name += count == 2 ? "align two" : "move or resize";
            std::shuffle(objects.begin(), objects.end(), m_rng);
            list.newGroup();
            for (int i = 0; i < count; ++i) {
                TKBase* object = objects[size_t(i)];
                const TFloatRect old = object->bounds();
                // Zero is replaced by 1 so that the bounds really change: a move shifts sideways,
                // and a resize widens by at least one.
                int dx = range(-20, 20);
                if (dx == 0)
                    dx = 1;
                // A quarter is exact in binary, so the fraction itself adds no rounding while
                // still testing bounds that are not whole numbers.
                const float fraction = pick(2) ? 0.25f : 0.0f;
                TFloatRect moved = pick(2) ? old.moved(float(dx) + fraction, float(range(-9, 9)))
                                           : TFloatRect{old.left, old.top,
                                                        old.right + float(std::abs(dx)) + fraction,
                                                        old.bottom + float(range(0, 9))};
                object->setBounds(moved);
                // The entry needs both rectangles, so the old one is read before setBounds
                // replaces it.
                list.addMove(*object, old, true, moved);
            }
            break;
        }
        }
        // The caller takes its snapshot right after this returns, so the scene's length has to
        // match the edited objects by then.
        slide.calcLength();
        return list.position() != before;
    }

    std::unique_ptr<UndoProject> m_project;
    // The engine's sequence is fixed by the standard but the distributions' results are not, so
    // one seed can give different edits with another standard library.
    std::mt19937 m_rng;
    // A plain counter, separate from the generator, gives each filled scene a different seed.
    int m_seed = 0;
};

TEST(UndoRandom, EveryEditUndoesAndRedoesToTheSameRecords) {
    // Declared before the fuzzer, so the folder outlives the project that works in it.
    TempDir dir;
    const int steps = envInt("SC_UNDO_FUZZ_STEPS", 150);
    const auto seed = uint32_t(envInt("SC_UNDO_FUZZ_SEED", 20240611));
    // Puts the seed into each failure message, so the run can be repeated by setting the variable,
    // with at least as many steps.
    SCOPED_TRACE("seed " + std::to_string(seed));
    UndoFuzzer fuzzer(dir / "work", seed);
    fuzzer.run(steps);
}

} // namespace
} // namespace sc
