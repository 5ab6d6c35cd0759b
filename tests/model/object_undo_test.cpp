// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/object_undo_list.h"

#include "common/common_unit.h"
#include "model/object_base.h"
#include "model/slide.h"
#include "stored_edit_state.h"
#include "test_support.h"
#include "undo_test_support.h"

#include "status_assert.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Checks how a scene's undo list records moves, resizes, inserts, pastes and deletes and plays
// them back. The fixture builds a project with one filled scene in a temporary folder and adds a
// shape on top, giving five layers at known indexes. The tests edit objects, either through menu
// commands that record themselves or directly with a matching call on the list, then step through
// undo and redo. Results are mostly compared as the saved bytes of the whole scene, because
// deleted objects come back as new ones with new ids.
class ObjectUndo : public ::testing::Test {
protected:
    ObjectUndo() : project(makeUndoProject(dir / "work")) {
        slide = insertFilledScene(*project, 0, 1);
        // [shape, button, child, child, top shape]
        topShape = addShape(*slide, {200.0f, 200.0f, 240.0f, 230.0f});
    }

    // Two equal results mean the same objects, order and properties as far as the saved form holds
    // them. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    std::vector<uint8_t> record() {
        TKStream s;
        std::string why;
        EXPECT_TRUE(test::isOk(slide->saveToStream(s, false)));
        return s.bytes();
    }
    TKBase* layer(int i) const { return slide->layers().getItem(i); }
    // Looks up index 1 on each call, so after an undo it gives the re-created button; a pointer
    // kept from before the delete would be stale.
    TKBase* button() const { return layer(1); }
    TKUndoObjectList& list() { return slide->objectUndo(); }
    void expectConsistent() {
        std::string why;
        EXPECT_TRUE(test::isOk(slide->checkConsistency()));
    }

    // Must stay above project: members are initialised in declaration order, and the project is
    // built from this path.
    TempDir dir;
    std::unique_ptr<UndoProject> project;
    TKSlide* slide = nullptr;
    TKBase* topShape = nullptr;
};

TEST_F(ObjectUndo, MoveNeedsAWholePixelAndIsCaptionedByTheCornerItKept) {
    struct Case {
        TFloatRect delta;
        const char* caption; // null: no entry
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, nullptr}, // ties round to even: 0
        {{-0.5f, 0.0f, -0.5f, 0.0f}, nullptr}, {{0.4f, 0.0f, 0.0f, 0.0f}, nullptr},
        {{1.5f, 0.0f, 0.0f, 0.0f}, "Resize"}, // right and top kept
        {{0.0f, 0.0f, 6.0f, 4.0f}, "Resize"}, // left and top kept (right-bottom handle)
        {{3.0f, 0.0f, 0.0f, 2.0f}, "Resize"}, // right and top kept
        {{0.6f, 0.6f, 0.6f, 0.6f}, "Move"},    {{-7.0f, 3.0f, -7.0f, 3.0f}, "Move"},
    };
    // The edges 200, 200, 240 and 230 are even whole numbers, so a delta of 0.5 rounds back to no
    // change while 1.5 rounds to 2 and counts.
    const TFloatRect old = topShape->bounds();
    for (const Case& c : cases) {
        // Without this an entry of the previous case would make canUndo() true for a case that
        // should record nothing.
        list().clear();
        const TFloatRect moved{old.left + c.delta.left, old.top + c.delta.top,
                               old.right + c.delta.right, old.bottom + c.delta.bottom};
        // The shape itself stays where it is; the entry is made from the two rectangles alone.
        list().addMove(*topShape, old, false, moved);
        std::string caption;
        EXPECT_EQ(list().canUndo(&caption), c.caption != nullptr) << c.delta.left;
        if (c.caption) {
            EXPECT_EQ(caption, c.caption);
        }
    }
}

TEST_F(ObjectUndo, JoinedMovesAreUndoneAndRedoneAsOneGroup) {
    EXPECT_EQ(list().undo(), Status(ErrorKind::Missing, "There is nothing to undo."));
    EXPECT_EQ(list().redo(), Status(ErrorKind::Missing, "There is nothing to redo."));
    TKBase* shape = layer(0);
    const TFloatRect a = shape->bounds();
    const TFloatRect b = topShape->bounds();
    // Opens the group that the entries added with true then join, so one undo() call takes back
    // both moves.
    list().newGroup();
    shape->setBounds(a.moved(0.0f, 30.0f));
    list().addMove(*shape, a, true, shape->bounds());
    topShape->setBounds(b.moved(0.0f, -30.0f));
    list().addMove(*topShape, b, true, topShape->bounds());
    ASSERT_EQ(list().count(), 2);

    EXPECT_TRUE(list().undo());
    EXPECT_EQ(shape->bounds(), a);
    EXPECT_EQ(topShape->bounds(), b);
    // The position is the index of the last applied entry: -1 when everything is undone, 1 again
    // once both entries are redone.
    EXPECT_EQ(list().position(), -1);
    std::string caption;
    EXPECT_FALSE(list().canUndo());
    EXPECT_TRUE(list().canRedo(&caption));
    EXPECT_EQ(caption, "Move");

    EXPECT_TRUE(list().redo());
    EXPECT_EQ(shape->bounds(), a.moved(0.0f, 30.0f));
    EXPECT_EQ(topShape->bounds(), b.moved(0.0f, -30.0f));
    EXPECT_EQ(list().position(), 1);
}

TEST_F(ObjectUndo, PastedGroupGoesOnUndoAndComesBackFromItsFiles) {
    const std::vector<uint8_t> before = record();
    list().newGroup();
    // The first layer is copied twice, so the group also holds two copies of one source, which
    // must stay separate entries with separate files.
    for (TKBase* source : {layer(0), topShape, layer(0)}) {
        TKBase* copy = source->clone(*slide);
        ASSERT_NE(copy, nullptr);
        list().add(*copy, TKUndoKind::Paste, true);
    }
    const std::vector<uint8_t> after = record();
    ASSERT_EQ(slide->layers().count(), 8);

    ASSERT_TRUE(test::isOk(list().undo()));
    EXPECT_EQ(slide->layers().count(), 5);
    EXPECT_EQ(record(), before);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fs::is_regular_file(list().item(i).fileName)) << i;

    // Redo has to build the three copies anew from their snapshot files and put them back at
    // indexes 5 to 7, or the bytes would differ.
    ASSERT_TRUE(test::isOk(list().redo()));
    EXPECT_EQ(record(), after);
    // The entries name the re-created objects.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list().item(i).item, layer(5 + i)->id());
    expectConsistent();
}

TEST_F(ObjectUndo, DeletedButtonComesBackWithItsChildrenInItsPlace) {
    const std::vector<uint8_t> before = record();
    // Kept to show that undo makes a new object rather than reviving the old one; the entry must
    // take over the new id or the redo below could not find the button.
    const int32_t formerId = button()->id();
    button()->executeMenuCommand(kMenuDelete);
    ASSERT_EQ(slide->layers().count(), 2); // the children went with it
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(list().item(0).kind, TKUndoKind::Delete);
    const std::vector<uint8_t> after = record();

    ASSERT_TRUE(test::isOk(list().undo()));
    EXPECT_EQ(record(), before);
    TKBase* restored = button();
    EXPECT_EQ(restored->kind(), kKindButton);
    EXPECT_NE(restored->id(), formerId);
    EXPECT_EQ(list().item(0).item, restored->id());
    // The children must be linked to the new button again, in their old order, and not just be
    // present as layers.
    ASSERT_EQ(restored->event(kEventSuccess).children.size(), 2u);
    EXPECT_EQ(restored->event(kEventSuccess).children[0], layer(2));
    EXPECT_EQ(slide->currentObject(), nullptr);
    expectConsistent();

    ASSERT_TRUE(test::isOk(list().redo()));
    EXPECT_EQ(record(), after);
    expectConsistent();
}

TEST_F(ObjectUndo, EntriesNamingAChildFollowItWhenItsOwnerComesBack) {
    TKBase* child = addShape(*slide, {1.0f, 1.0f, 20.0f, 20.0f});
    // This entry sits below the delete in the list and names the child by id. Undoing the delete
    // gives the child a new id, so an entry that is not itself being undone has to be updated too.
    list().add(*child, TKUndoKind::Insert, false);
    button()->addEventObject(child, kEventRollOver);
    button()->executeMenuCommand(kMenuDelete);
    // One insert and one delete: putting the child into the event added no entry here.
    ASSERT_EQ(list().count(), 2);

    ASSERT_TRUE(test::isOk(list().undo()));
    const auto& children = button()->event(kEventRollOver).children;
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(list().item(0).item, children[0]->id());

    // The insert of the child now removes the re-created one.
    ASSERT_TRUE(test::isOk(list().undo()));
    EXPECT_TRUE(button()->event(kEventRollOver).children.empty());
    expectConsistent();
}

TEST_F(ObjectUndo, EventTimelineEditsGoToTheOwnersListAndKeepTheChildOrder) {
    TKBase* owner = button();
    test::ScopedEditState edit(*slide);
    slide->setEventOwner(owner);
    slide->setEventKind(kEventSuccess);
    // While an event is being edited the scene hands out the list of that owner and event, so the
    // delete below is recorded there and not in the scene's own list.
    TKUndoObjectList& events = slide->getUndoList();
    EXPECT_NE(&events, &slide->objectUndo());
    EXPECT_EQ(&events, dynamic_cast<TKUndoObjectList*>(owner->eventUndo(kEventSuccess)));
    EXPECT_EQ(events.owner(), owner);

    const std::vector<uint8_t> before = record();
    TKBase* first = owner->event(kEventSuccess).children.front();
    first->executeMenuCommand(kMenuDelete);
    ASSERT_EQ(events.count(), 1);
    ASSERT_EQ(owner->event(kEventSuccess).children.size(), 1u);
    const std::vector<uint8_t> after = record();
    // Leaves event editing before the undo, which must work from the list's own owner; it also
    // makes that owner the current object.
    slide->setEventOwner(nullptr);

    ASSERT_TRUE(test::isOk(events.undo()));
    EXPECT_EQ(record(), before);
    ASSERT_EQ(owner->event(kEventSuccess).children.size(), 2u);
    // The first child was deleted, so it must return to the front; appending it would swap the two
    // children.
    EXPECT_EQ(owner->event(kEventSuccess).children[0], layer(2));
    EXPECT_EQ(slide->currentObject(), owner);
    expectConsistent();

    ASSERT_TRUE(test::isOk(events.redo()));
    EXPECT_EQ(record(), after);
    expectConsistent();
}

TEST_F(ObjectUndo, BrokenSnapshotLeavesTheSceneAsItWas) {
    struct Case {
        const char* name;
        // Breaks a snapshot file.
        void (*breakFile)(const fs::path& file);
    } cases[] = {
        {"missing", [](const fs::path& f) { fs::remove(f); }},
        {"foreign", [](const fs::path& f) { writeFile(f, std::vector<uint8_t>(40, 0x41)); }},
        {"record cut short",
         [](const fs::path& f) {
             std::vector<uint8_t> bytes = readFile(f);
             // Keeps the first 18 bytes, so the file begins like a real snapshot and the failure
             // comes only while its content is read.
             bytes.resize(6 + 12);
             writeFile(f, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own folder and project, so a broken file or a failed undo cannot
        // affect the next case.
        TempDir caseDir;
        auto p = makeUndoProject(caseDir / "work");
        TKSlide* s = insertFilledScene(*p, 0, 2);
        auto snapshot = [&] {
            TKStream stream;
            EXPECT_TRUE(test::isOk(s->saveToStream(stream, false)));
            return stream.bytes();
        };
        TKUndoObjectList& undo = s->objectUndo();
        const std::vector<uint8_t> before = snapshot();
        // One command deletes the button, then the shape: undo restores the
        // shape first, so a broken button snapshot needs that undone again.
        undo.newGroup();
        for (int i : {1, 0}) {
            TKBase* object = s->layers().getItem(i);
            // The snapshot has to be taken while the object is still on the scene, so recording
            // comes before deleting.
            ASSERT_TRUE(test::isOk(undo.addDelete(*object, true)));
            object->deleteFromSlide();
        }
        ASSERT_EQ(s->layers().count(), 0);
        const std::vector<uint8_t> after = snapshot();
        // The button was deleted first, so its entry is item 0 and is the last one that undo
        // reaches.
        const fs::path buttonFile = undo.item(0).fileName;
        const std::vector<uint8_t> good = readFile(buttonFile);
        c.breakFile(buttonFile);

        const Status undone = undo.undo();
        EXPECT_FALSE(undone);
        EXPECT_NE(undone.message().find(buttonFile.filename().string()), std::string::npos)
            << undone.message();
        // A group is undone completely or not at all: the shape restored from item 1 is removed
        // again and the position stays on the last entry.
        EXPECT_EQ(undo.position(), 1);
        EXPECT_EQ(snapshot(), after);
        std::string why;
        EXPECT_TRUE(test::isOk(s->checkConsistency()));

        // With the file back, the same step succeeds, which shows that the failed try used up
        // neither an entry nor a snapshot.
        writeFile(buttonFile, good);
        ASSERT_TRUE(test::isOk(undo.undo()));
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(test::isOk(s->checkConsistency()));
    }
}

TEST_F(ObjectUndo, AStepWhoseObjectIsGoneFailsWithoutChangingAnything) {
    list().addMove(*topShape, topShape->bounds(), false, topShape->bounds().moved(9.0f, 0.0f));
    topShape->setBounds(topShape->bounds().moved(9.0f, 0.0f));
    topShape->deleteFromSlide(); // not recorded
    const std::vector<uint8_t> before = record();
    const Status undone = list().undo();
    EXPECT_FALSE(undone);
    EXPECT_EQ(undone.message(), "The object of the step \"Move\" is no longer on the scene.");
    // The entry stays applied after the failure, so the position does not move below it.
    EXPECT_EQ(list().position(), 0);
    EXPECT_EQ(record(), before);
}

TEST_F(ObjectUndo, ASnapshotThatCannotBeWrittenIsKeptInMemory) {
    const std::vector<uint8_t> before = record();
    // A file where the working folder should be: no snapshot file can go there.
    fs::remove_all(dir / "work");
    writeFile(dir / "work", {1});
    topShape->executeMenuCommand(kMenuDelete);
    // The snapshot that could not go to disk waits in the entry itself, and undo restores the
    // shape from there.
    EXPECT_TRUE(list().item(0).pending.has_value());
    ASSERT_TRUE(test::isOk(list().undo()));
    EXPECT_EQ(record(), before);
}

TEST_F(ObjectUndo, UndoClearsTheClipboardEntryOfWhatItFrees) {
    test::ScopedEditState edit(*slide);
    TKBase* shape = addShape(*slide, {5.0f, 5.0f, 9.0f, 9.0f});
    list().add(*shape, TKUndoKind::Insert, false);
    edit.putOnClipboard({shape, button()}, false);
    // Passing true joins this entry to the shape's insert, so the single undo below removes both
    // objects.
    list().add(*button(), TKUndoKind::Insert, true);
    ASSERT_TRUE(test::isOk(list().undo()));
    // The clipboard holds plain pointers, so those of removed objects must become null. The slots
    // themselves remain, which keeps the number of entries at two.
    EXPECT_EQ(edit.clipboard, (std::vector<TKBase*>{nullptr, nullptr}));
}

TEST_F(ObjectUndo, DiscardedEntriesTakeTheirSnapshotFilesAlong) {
    const fs::path work = dir / "work";
    topShape->executeMenuCommand(kMenuDelete);
    // Copies the name, because the entry that holds it is discarded below.
    const std::string first = list().item(0).fileName;
    ASSERT_TRUE(fs::is_regular_file(first));
    ASSERT_TRUE(list().undo());
    // A new edit after the undo drops the redo entry and its file.
    list().addMove(*layer(0), layer(0)->bounds(), false, layer(0)->bounds().moved(5.0f, 5.0f));
    EXPECT_EQ(list().count(), 1);
    EXPECT_FALSE(fs::exists(first));

    button()->executeMenuCommand(kMenuDelete);
    // The button and its two children share one snapshot file, and the move entry has none.
    EXPECT_EQ(snapshotFiles(work).size(), 1u);
    // Writing the scene file ends its undo history.
    std::string why;
    ASSERT_TRUE(test::isOk(slide->saveToFile()));
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(list().position(), -1);
    EXPECT_TRUE(snapshotFiles(work).empty());
}

} // namespace
} // namespace sc
