// SPDX-License-Identifier: GPL-3.0-or-later
#include "objects/ui/note_frame.h"

#include "../objects/objects_test_support.h"
#include "common/program_settings.h"
#include "common/rich_text.h"
#include "common/ui/check_controls.h"
#include "message_box_answers.h"
#include "model/project.h"
#include "objects/note.h"
#include "objects/object_kinds.h"
#include "objects/spoken_text.h"
#include "objects/ui/balloon_frame.h"
#include "objects/ui/speech_page.h"
#include "qt_test_app.h"
#include "recording/speech_engine.h"
#include "test_context.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Exercises the property frame of notes on a project with two scenes: passing style, continue
// settings and speech on to other notes, remembering a style for new ones, and editing through the
// frame's controls. SetUp points the global notes folder at skins made for the test and keeps the
// former folder and program settings, which TearDown puts back. Tests create notes with addNote,
// then either call TNoteFrame's static functions directly or build a frame inside panel.
struct NoteFrameTest : ::testing::Test {
    test::TempDir dir;
    std::string savedNotes;
    std::unique_ptr<TKProject> project;
    TKSlide* first = nullptr;
    TKSlide* second = nullptr;
    TProgramSettings savedSettings;
    std::unique_ptr<QWidget> panel;

    void SetUp() override {
        test::ensureWidgetsApplication();
        registerObjectKinds();
        savedSettings = programSettings();
        savedNotes = ucommon().notesFolder;
        ucommon().notesFolder = (dir / "Notes").string() + "/";
        // Writes eight skins, two kinds by two styles by two colours. Each file is named after its
        // style, for example Notes/Success/Paper/Green/Paper.png.
        for (const char* kind : {"Normal", "Success"})
            for (const char* style : {"Classic", "Paper"})
                for (const char* colour : {"White", "Green"})
                    test::savePng(test::handSkin(80, 50, 0xFFEEEEEE, 10, 10, 10, 10),
                                  dir / "Notes" / kind / style / colour /
                                      (std::string(style) + ".png"));
        panel = std::make_unique<QWidget>();
        fs::create_directories(dir / "work");
        project = std::make_unique<TKProject>(test::testContext());
        project->setWorkFolder((dir / "work").string() + "/");
        project->setFolder(dir.path().string() + "/");
        project->setFileName("movie.psc");
        first = project->addScene();
        second = project->addScene();
    }
    void TearDown() override {
        // Deletes the frames along with their parent while the notes they show still exist and
        // before the global folder and settings change back.
        panel.reset();
        ucommon().notesFolder = savedNotes;
        programSettings() = savedSettings;
    }
    // Expects SetUp to have registered the kinds. A note added after a style was remembered for
    // its kind comes up in that style, which the test of remembered styles relies on.
    TKNote* addNote(TKSlide& slide, uint8_t kind) {
        auto* n = TKBase::construct<TKNote>(slide);
        n->assignNextNumber();
        n->assignDefaultName();
        n->setNoteKind(kind);
        return n;
    }
};

TEST_F(NoteFrameTest, StyleGoesToNotesOfTheSameKindAndContinueModeToAll) {
    TKNote* source = addNote(*first, kNoteSuccess);
    TKNote* sameKind = addNote(*second, kNoteSuccess);
    TKNote* normal = addNote(*second, kNoteNormal);
    source->setStyle("Paper");
    ASSERT_TRUE(TNoteFrame::applyStyleToAll(*source));
    EXPECT_EQ(sameKind->style(), "Paper");
    // New notes start as Classic here, so Classic shows that this note was passed over.
    EXPECT_EQ(normal->style(), "Classic");

    // The two settings travel differently. The button mode reaches the Success note and the Normal
    // note alike, while the caption Next stops at notes of the source's kind.
    source->setButtonMode(kContinueAlignBottom);
    source->setButtonCaption("Next");
    ASSERT_TRUE(TNoteFrame::applyContinueToAll(*source));
    EXPECT_EQ(sameKind->continueSettings().buttonMode, kContinueAlignBottom);
    EXPECT_EQ(normal->continueSettings().buttonMode, kContinueAlignBottom);
    EXPECT_EQ(sameKind->continueSettings().buttonCaption, "Next");
    EXPECT_NE(normal->continueSettings().buttonCaption, "Next");
}

TEST_F(NoteFrameTest, ClosingTheStylePageRemembersTheKindsStyle) {
    TKNote* n = addNote(*first, kNoteSuccess);
    n->setStyle("Paper");
    n->setColor(TColor(0x00008000));
    TNoteFrame::rememberStyle(*n);
    // Slot 2 holds the style for Success notes and slot 1 the one for Normal notes.
    EXPECT_EQ(programSettings().noteStyle(2), "Paper");
    EXPECT_EQ(addNote(*second, kNoteSuccess)->style(), "Paper");
    // A Normal note's style only while the settings remember styles.
    programSettings().setRememberLastStyle(false);
    TKNote* m = addNote(*first, kNoteNormal);
    m->setStyle("Paper");
    TNoteFrame::rememberStyle(*m);
    EXPECT_EQ(programSettings().noteStyle(1), "Classic");
}

TEST_F(NoteFrameTest, FrameShowsTheNoteAndRenamesIt) {
    TKNote* n = addNote(*first, kNoteNormal);
    TNoteFrame* frame = TNoteFrame::createFor(panel.get(), *n);
    EXPECT_EQ(frame->objectName(), "NoteFrame");
    EXPECT_EQ(frame->pfStyle->caption(), "Classic");
    // Changing the text is enough to rename the note; no Enter or loss of focus is needed.
    frame->edName->setText("Hint");
    EXPECT_EQ(n->name(), "Hint");
    EXPECT_TRUE(frame->pCTC->isVisibleTo(frame));
}

TEST_F(NoteFrameTest, SpeechPassSpeaksEveryNoteOrTakesItsSpeechAway) {
    test::ToneSynth synth;
    TProgramSettings speech;
    // The environment is shared by all balloon frames and holds the addresses of two locals, so it
    // is replaced by an empty one before the test returns.
    TBalloonFrame::setSpeechEnvironment(TTSEnvironment{&synth, &speech, {}});
    TKNote* source = addNote(*first, kNoteNormal);
    TKNote* other = addNote(*second, kNoteError);
    ASSERT_TRUE(source->generateSpeech(TBalloonFrame::speechEnvironment()));
    // The source decides the direction. It has speech here, so the other note gets speech made
    // from its own text; once the source's speech is deleted, the same call takes the other's
    // away.
    ASSERT_TRUE(TNoteFrame::applySpeechToAll(*source));
    EXPECT_TRUE(other->hasSpeech());
    EXPECT_NE(synth.lastText.find("Error message"), std::string::npos) << "its own text";
    deleteObjectSpeech(*source);
    ASSERT_TRUE(TNoteFrame::applySpeechToAll(*source));
    EXPECT_FALSE(other->hasSpeech());
    TBalloonFrame::setSpeechEnvironment(TTSEnvironment{});
}

// The notes' frame asks as the balloons' does before their speech goes.
TEST_F(NoteFrameTest, TakingEveryNotesSpeechAwayAsksFirst) {
    test::ToneSynth synth;
    TProgramSettings speech;
    TBalloonFrame::setSpeechEnvironment(TTSEnvironment{&synth, &speech, {}});
    TKNote* source = addNote(*first, kNoteNormal);
    TKNote* other = addNote(*second, kNoteError);
    ASSERT_TRUE(other->generateSpeech(TBalloonFrame::speechEnvironment()));
    TNoteFrame* frame = TNoteFrame::createFor(panel.get(), *source);
    QString asked;
    // The source has no speech and one other note has, so applying to all would remove exactly
    // one, which is the count in the question. The frame is driven inside the callback so that the
    // box it raises can be answered; No must leave the speech in place.
    test::answerMessageBox(
        kIdNo,
        [&] {
            frame->pfTTS->press();
            auto* page = frame->pfTTS->popup()->findChild<TTTSFrame*>();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->ckApplyToAll->caption(), "Apply to all notes");
            page->ckApplyToAll->setChecked(true);
            frame->pfTTS->popupDeactivated();
        },
        &asked);
    EXPECT_EQ(asked, "Remove the speech of 1 other note?");
    EXPECT_TRUE(other->hasSpeech());
    TBalloonFrame::setSpeechEnvironment(TTSEnvironment{});
}

} // namespace
} // namespace sc
