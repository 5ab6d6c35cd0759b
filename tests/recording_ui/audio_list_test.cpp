// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_list.h"

#include "../model/audio_test_support.h"
#include "common/program_settings.h"
#include "common/typed_stream.h"
#include "common/ui/check_controls.h"
#include "common/ui/message_box.h"
#include "common/ui/progress_window.h"
#include "common/ui/tool_buttons.h"
#include "common/ui/value_controls.h"
#include "message_box_answers.h"
#include "model/project.h"
#include "platform/audio_capture.h"
#include "platform/audio_output.h"
#include "recording/ui/audio_collection_form.h"
#include "recording/ui/audio_editor_form.h"
#include "recording/ui/audio_item.h"
#include "recording/ui/background_audio_page.h"
#include "recording_ui_support.h"
#include "test_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Presses "Close" of every progress window that waits for it while `run`
// runs; answers the error lines shown.
QStringList closingProgress(const std::function<void()>& run) {
    QStringList lines;
    QPointer<TProgressForm> closed;
    // Declared last, the timer is destroyed first, so its slot cannot run after the variables it
    // refers to are gone. It fires only while run() processes events, as a waiting progress window
    // does.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TProgressForm* form = progressForm();
        // The caption "Close" marks a window that has finished and waits for the user. Remembering
        // the window keeps its error lines from being added twice if it is still up at the next
        // tick. The QPointer turns null when the window is deleted, so a later window at the same
        // address still counts as new.
        if (!form || form == closed || form->cancelButton()->caption() != QLatin1String("Close"))
            return;
        closed = form;
        lines += form->errorLines();
        form->cancelButton()->click();
    });
    timer.start();
    run();
    return lines;
}

// The services the lists use, with fakes for the dialogs and the sound
// server; put back afterwards.
struct FakeServices {
    FakeServices() {
        test::application();
        programSettings().setProgressPinned(false);
        // The copy must be taken before the first assignment below. It holds the whole struct, so
        // services that a test replaces later, such as capture or chooseSaveFile, are put back as
        // well.
        saved = audioListServices();
        TAudioListServices& s = audioListServices();
        s.output = [] { return createNullAudioOutput(false); };
        s.hasInputDevice = [] { return true; };
        // The list is read when the chooser is called, so a test may fill sources at any time
        // before it triggers an import.
        s.chooseSources = [this](QWidget*, bool) { return sources; };
        s.editAudio = [](const fs::path&, QWidget*) { return false; };
        s.pickFromCollection = [](QWidget*) { return fs::path(); };
        // Without speakScript the insert menu disables its Text-To-Speech entry, which a test
        // below relies on. The test that needs previewWithNarration installs its own.
        s.speakScript = nullptr;
        s.previewWithNarration = nullptr;
    }
    ~FakeServices() { audioListServices() = saved; }

    TAudioListServices saved;
    QStringList sources;
};

std::vector<uint8_t> bytesOf(const fs::path& file) {
    return test::readFile(file);
}

std::vector<QString> captions(const TAudioList& list) {
    std::vector<QString> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i)->caption());
    return out;
}

TEST(AudioImport, ClipsAreCopiedOthersEncodedAndUnknownFilesRefused) {
    FakeServices services;
    test::TempDir dir;
    const fs::path canonical = dir / "canonical.mp3";
    test::writeToneClip(canonical, 0.5);
    // These three sources are not in clip form yet, so their results are checked for the clip
    // format and not compared byte for byte.
    test::writeMp3(dir / "loud.mp3", test::tone(440, 22050, 11025), 22050, 1, 128);
    test::writeMp3(dir / "wide.mp3", test::tone(440, 44100, 44100), 44100, 2, 64);
    test::writeFile(dir / "speech.wav", test::wav16(test::tone(300, 48000, 48000), 1, 48000));
    test::writeFile(dir / "noise.ogg", std::vector<uint8_t>(100, 7));

    // Byte for byte when already a clip.
    EXPECT_EQ(importToClip(canonical, dir / "a.mp3"), TClipImport::Done);
    EXPECT_EQ(bytesOf(dir / "a.mp3"), bytesOf(canonical));
    // Onto itself: the file stays as it was.
    EXPECT_EQ(importToClip(canonical, canonical), TClipImport::Done);
    EXPECT_EQ(bytesOf(dir / "a.mp3"), bytesOf(canonical));
    for (const char* source : {"loud.mp3", "wide.mp3", "speech.wav"}) {
        SCOPED_TRACE(source);
        // The source's extension stays in the name, as in out-speech.wav.mp3, so the three targets
        // are easy to tell apart.
        const fs::path target = dir / (std::string("out-") + source + ".mp3");
        EXPECT_EQ(importToClip(dir / source, target), TClipImport::Done);
        test::expectCanonicalClip(target);
        EXPECT_FALSE(fs::exists(dir / "imported.mp3sc"));
    }
    // Refused means that the file exists but is of a kind the importer does not take; Missing
    // means that there is no file at the path. Neither may create the target.
    EXPECT_EQ(importToClip(dir / "noise.ogg", dir / "b.mp3"), TClipImport::Refused);
    EXPECT_EQ(importToClip(dir / "none.wav", dir / "b.mp3"), TClipImport::Missing);
    EXPECT_FALSE(fs::exists(dir / "b.mp3"));
}

TEST(AudioImport, ADamagedSourceIsReportedAndKeepsTheTarget) {
    FakeServices services;
    test::TempDir dir;
    test::writeFile(dir / "bad.mp3", std::vector<uint8_t>(4000, 0x11));
    test::writeFile(dir / "bad.wav", std::vector<uint8_t>(100, 0x22));
    test::writeToneClip(dir / "kept.mp3", 0.3);
    const std::vector<uint8_t> before = bytesOf(dir / "kept.mp3");
    struct Case {
        const char* source;
        const char* line;
    };
    // Both files hold only a repeated filler byte, so the extension decides which format's error
    // is reported.
    for (const Case& c : {Case{"bad.mp3", "Invalid MP3 file format."},
                          Case{"bad.wav", "Invalid WAV file format."}}) {
        // Starting from Done makes the check below fail if the import never assigns its result.
        TClipImport result = TClipImport::Done;
        // A failed import leaves its progress window open until "Close" is pressed, so the call
        // has to run inside closingProgress().
        const QStringList lines =
            closingProgress([&] { result = importToClip(dir / c.source, dir / "kept.mp3"); });
        EXPECT_EQ(result, TClipImport::Failed) << c.source;
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.line))) << lines.join("|").toStdString();
        EXPECT_EQ(bytesOf(dir / "kept.mp3"), before);
        EXPECT_FALSE(fs::exists(dir / "imported.mp3sc"));
    }
}

// An audio panel on a host widget.
struct Panel {
    Panel() { host.resize(TAudioFrame::kWidth, TAudioFrame::kHeight); }
    ~Panel() {
        // The list is closed here, in the destructor's body, while the host widget and the fake
        // services still exist. The check covers a test that stops before it has created a frame.
        if (frame)
            frame->closeList();
    }
    TAudioList& list() const { return *frame->list(); }
    // This has to come before host: its constructor creates the application object, and Qt does
    // not allow a QWidget without one. It is also destroyed after host, so the real services
    // return last.
    FakeServices services;
    QWidget host;
    TAudioFrame* frame = nullptr;
};

TEST(AudioList, UniqueNamesCountTheNumbersOfTheFiles) {
    struct Case {
        std::vector<const char*> files;
        const char* next;
    };
    // Names are compared without regard to case, and the result is one above the highest number
    // found. A name without a number counts as 1, and so does one with "(x)". Gaps are not filled:
    // with "Voice Over" and "Voice Over (3)" present the next is 4, not 2. With no match the plain
    // name is used.
    const Case cases[] = {
        {{}, "Voice Over"},
        {{"voice over"}, "Voice Over (2)"},
        {{"Voice Over", "Voice Over (3)"}, "Voice Over (4)"},
        {{"voice over (x)"}, "Voice Over (2)"},
        {{"Voice Over (7)", "Other"}, "Voice Over (8)"},
    };
    for (const Case& c : cases) {
        // Each case gets a new panel and folder, so files from one case cannot raise the number in
        // the next.
        Panel p;
        test::TempDir dir;
        for (const char* name : c.files)
            test::writeToneClip(dir / (std::string(name) + ".mp3"), 0.1);
        p.frame = TAudioFrame::showForCollection(&p.host, dir.path());
        QString caption;
        fs::path file;
        p.list().makeUniqueName(QStringLiteral("Voice Over"), caption, file);
        EXPECT_EQ(caption, QString::fromLatin1(c.next));
        EXPECT_EQ(file, dir / (std::string(c.next) + ".mp3"));
    }
    // A script for a name keeps its file inside the folder.
    Panel p;
    test::TempDir dir;
    p.frame = TAudioFrame::showForCollection(&p.host, dir.path());
    QString caption;
    fs::path file;
    // Each slash and the colon become an underscore, so "../up: a/b" turns into ".._up_ a_b". The
    // two dots stay, but without a separator after them they no longer lead to the parent folder.
    p.list().makeUniqueName(QStringLiteral("../up: a/b"), caption, file);
    EXPECT_EQ(file.parent_path(), dir.path());
    EXPECT_EQ(file.filename(), ".._up_ a_b.mp3");
}

// Scene 4 of a project stand-in whose clips are real.
struct SceneFixture {
    // Scene number 4 is the leading digit of the clip files' names, such as 4s4.mp3. The slide is
    // built on owner, so owner must be declared before it.
    SceneFixture() : slide(owner) { slide.setNumber(4); }
    TKAudio* addClip(int32_t start, const std::string& name, double seconds = 0.4) {
        auto clip = std::make_unique<TKAudio>(slide);
        // The slide takes ownership below, so this pointer is good only until the clip is removed
        // from it.
        TKAudio* raw = clip.get();
        // The order matters: the index is part of the file name, the file must exist before
        // updateDuration() can measure it, and the name is set before the clip is handed over.
        clip->assignNextIndex();
        clip->setName(name);
        test::writeToneClip(clip->getFileName(), seconds);
        EXPECT_TRUE(clip->updateDuration());
        // The end frame is fixed at start + 10, whatever the length of the sound, because the
        // tests order clips by their start.
        clip->setFrames(start, start + 10);
        slide.addAudioClip(std::move(clip));
        return raw;
    }
    fs::path folder() const { return owner.dir.path(); }
    test::ClipOwner owner;
    TKSlide slide;
};

TEST(AudioList, TheSceneListIsSortedByStartAndImportsPlaceTheClipAtThePlayhead) {
    SceneFixture scene;
    scene.addClip(300, "Late");
    scene.addClip(10, "Early");
    scene.addClip(150, "Middle");
    Panel p;
    p.frame = TAudioFrame::showForSlide(&p.host, scene.slide, scene.folder());
    EXPECT_EQ(captions(p.list()), (std::vector<QString>{"Early", "Middle", "Late"}));
    // Opening the panel sorts the slide's own clips too, not just the rows, so a row and a clip at
    // the same index belong together.
    ASSERT_EQ(scene.slide.audioItems().size(), 3u);
    EXPECT_EQ(scene.slide.audioItems()[0]->startFrame(), 10);
    EXPECT_EQ(scene.slide.audioItems()[2]->startFrame(), 300);
    EXPECT_EQ(p.list().getSelectedIndex(), -1) << "no clip was flagged";

    // Import through the Add menu: two files, one that cannot be read.
    test::TempDir src;
    test::writeFile(src / "Greeting.wav", test::wav16(test::tone(300, 22050, 22050), 1, 22050));
    test::writeFile(src / "broken.mp3", std::vector<uint8_t>(3000, 0x33));
    p.services.sources = {QString::fromStdString((src / "Greeting.wav").string()),
                          QString::fromStdString((src / "broken.mp3").string())};
    // The playhead must be set before the import, which takes the new clip's start frame from it.
    scene.slide.setCurrentFrame(40);
    int added = 0;
    p.list().onAdded = [&] { ++added; };
    // The broken file leaves a progress window waiting for "Close"; without the helper the import
    // would not return.
    closingProgress([&] { p.frame->menuItem("itImport")->trigger(); });
    EXPECT_EQ(added, 1);
    ASSERT_EQ(p.list().count(), 4) << "the broken file leaves no item";
    ASSERT_EQ(scene.slide.audioItems().size(), 4u) << "and no clip";
    // The new row is appended, not sorted in: its start frame 40 would otherwise put it second,
    // between 10 and 150. The slide's clips keep the same order, as the check on index 3 shows.
    TAudioItem* item = p.list().item(3);
    EXPECT_EQ(item->caption(), "Greeting");
    EXPECT_TRUE(item->selected());
    ASSERT_NE(item->sceneClip(), nullptr);
    EXPECT_EQ(item->sceneClip(), scene.slide.audioItems()[3].get());
    // The scene is number 4 and its three clips took the indexes 1 to 3, so the import gets 4. A
    // leftover of the broken file would be 4s5.mp3.
    EXPECT_EQ(item->file(), scene.folder() / "4s4.mp3");
    test::expectCanonicalClip(item->file());
    EXPECT_EQ(item->sceneClip()->startFrame(), 40);
    // The end frame is inclusive, hence the minus one: a sound of 20 frames that starts at 40 ends
    // at 59.
    EXPECT_EQ(item->sceneClip()->endFrame(),
              40 + test::soundFrames(item->sceneClip()->duration()) - 1);
    // The source lasts exactly 1000 ms (22,050 samples at 22,050 Hz). MP3 stores whole frames, so
    // the encoded clip may be a little longer but not shorter.
    EXPECT_GE(item->sceneClip()->duration(), 1000u);
    EXPECT_EQ(item->durationText(), QString::fromStdString(item->sceneClip()->getDurationText()));
    EXPECT_TRUE(fs::exists(item->sceneClip()->getSpectrumFileName()));
    EXPECT_FALSE(fs::exists(scene.folder() / "4s5.mp3"));
}

TEST(AudioList, RemovingAsksFirstAndSelectsTheNeighbour) {
    SceneFixture scene;
    TKAudio* first = scene.addClip(10, "One");
    scene.addClip(20, "Two");
    TKAudio* third = scene.addClip(30, "Three");
    // The paths are copied now because removing a clip destroys it, after which first and third
    // must not be used.
    const fs::path thirdFile = third->getFileName(), firstFile = first->getFileName();
    Panel p;
    p.frame = TAudioFrame::showForSlide(&p.host, scene.slide, scene.folder());
    int removed = 0;
    p.list().onRemoved = [&] { ++removed; };
    // Nothing selected: nothing happens.
    test::answerMessageBox(kIdYes, [&] { p.frame->removeClick(); });
    EXPECT_EQ(p.list().count(), 3);

    p.list().item(2)->setActive(true);
    EXPECT_TRUE(p.frame->removeButton()->isEnabled());
    // "No" keeps the clip.
    test::answerMessageBox(kIdNo, [&] { p.frame->removeButton()->click(); });
    EXPECT_EQ(p.list().count(), 3);
    QString asked;
    test::answerMessageBox(
        kIdYes, [&] { p.frame->removeButton()->click(); }, &asked);
    EXPECT_EQ(asked, "Do you want to remove ?");
    EXPECT_EQ(captions(p.list()), (std::vector<QString>{"One", "Two"}));
    EXPECT_EQ(p.list().getSelectedIndex(), 1) << "the item above the last";
    EXPECT_EQ(scene.slide.audioItems().size(), 2u);
    EXPECT_FALSE(fs::exists(thirdFile));
    // The callback ran once for the confirmed removal; the call without a selection and the one
    // answered "No" did not trigger it.
    EXPECT_EQ(removed, 1);

    // The top row has no neighbour above it, so the selection has to go to the row that moves up
    // into index 0.
    p.list().item(0)->setActive(true);
    test::answerMessageBox(kIdYes, [&] { p.frame->removeButton()->click(); });
    EXPECT_EQ(captions(p.list()), (std::vector<QString>{"Two"}));
    EXPECT_EQ(p.list().getSelectedIndex(), 0) << "the new first";
    EXPECT_FALSE(fs::exists(firstFile));
    ASSERT_EQ(scene.slide.audioItems().size(), 1u);
    EXPECT_EQ(scene.slide.audioItems()[0]->name(), "Two");
}

TEST(AudioList, EventClipsAreAddedToTheEventAndRemovedFromIt) {
    SceneFixture scene;
    scene.owner.registry.registerKind(kKindEdit, [](TKObjectScene& s) {
        return std::make_unique<test::TestInteractive>(s, kKindEdit);
    });
    // A failed creation becomes a null pointer here, which the assertion catches before the zone
    // is used.
    TKBase* zone = scene.owner.registry.createObject(kKindClickZone, scene.slide).value_or(nullptr);
    ASSERT_NE(zone, nullptr);
    zone->setNumber(2);
    Panel p;
    p.frame = TAudioFrame::showForEvent(&p.host, *zone, scene.folder(), 3);
    EXPECT_EQ(p.frame->emptyLabel()->text(), "no audio\r\npress + button to add audio");
    // The host is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the label itself was hidden.
    EXPECT_FALSE(p.frame->emptyLabel()->isHidden());
    test::TempDir src;
    test::writeToneClip(src / "click.mp3", 0.2);
    // With an empty caption the item is named after the file, and its first letter is raised:
    // click.mp3 becomes "Click".
    ASSERT_TRUE(p.list().addFromFile(src / "click.mp3", QString()));
    ASSERT_EQ(zone->event(3).audioClips.size(), 1u);
    TAudioItem* item = p.list().item(0);
    EXPECT_EQ(item->caption(), "Click");
    // The name carries the scene number 4 and the zone number 2 set above.
    EXPECT_EQ(item->file(), scene.folder() / "4c2h1.mp3");
    EXPECT_EQ(bytesOf(item->file()), bytesOf(src / "click.mp3"));
    EXPECT_TRUE(p.frame->emptyLabel()->isHidden());
    // No row is activated first: the item just added is already the selected one, otherwise
    // removeClick() would do nothing.
    test::answerMessageBox(kIdYes, [&] { p.frame->removeClick(); });
    EXPECT_TRUE(zone->event(3).audioClips.empty());
    EXPECT_FALSE(fs::exists(scene.folder() / "4c2h1.mp3"));
}

TEST(AudioList, TheCollectionRenamesSafelyAndRemovesWithoutAsking) {
    Panel p;
    test::TempDir dir;
    test::writeToneClip(dir / "bells.mp3", 0.2);
    test::writeToneClip(dir / "Applause.MP3", 0.2);
    test::writeFile(dir / "readme.txt", std::vector<uint8_t>(3, 1));
    // This refers to a value shared by all collection lists, and it has to be set before the panel
    // opens, since the list picks its selected row while it is being filled.
    TACForm::lastCollectionFile() = dir / "bells.mp3";
    p.frame = TAudioFrame::showForCollection(&p.host, dir.path());
    // The text file is skipped, while the extension .MP3 is accepted in any case. Captions start
    // with a capital letter, though the file on disk is still bells.mp3.
    EXPECT_EQ(captions(p.list()), (std::vector<QString>{"Applause", "Bells"}));
    EXPECT_EQ(p.list().getSelectedIndex(), 1) << "the file picked last";
    EXPECT_EQ(p.frame->menuItem("itAudioCollection"), nullptr);

    TAudioItemFrame* row = p.list().item(1)->row();
    // Typing refuses what file names cannot hold.
    row->setEditingCaption(true);
    // The keys arrive one at a time, so each forbidden character is dropped alone and the letters
    // around it remain.
    QTest::keyClicks(row->captionEditor(), QStringLiteral("a:b?/c"));
    EXPECT_EQ(row->captionEditor()->text(), "abc");
    // Another item's name (in any case) and an escape from the folder are
    // refused.
    for (const char* text : {"APPLAUSE", "../out"}) {
        // setText() does not pass through the filter for typed keys, so the refusal has to come
        // from setEditingCaption(false), which commits the text.
        row->captionEditor()->setText(QString::fromLatin1(text));
        row->setEditingCaption(false);
        EXPECT_EQ(p.list().item(1)->caption(), "Bells") << text;
        EXPECT_TRUE(fs::exists(dir / "bells.mp3"));
        // Editing is turned on again for the next text, and after the loop for the accepted rename
        // that follows.
        row->setEditingCaption(true);
    }
    row->captionEditor()->setText(QStringLiteral("chimes"));
    row->setEditingCaption(false);
    EXPECT_EQ(p.list().item(1)->caption(), "Chimes");
    // The file takes the name as typed, in lower case, and only the caption gets the capital
    // letter.
    EXPECT_EQ(p.list().item(1)->file(), dir / "chimes.mp3");
    EXPECT_TRUE(fs::exists(dir / "chimes.mp3"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "out.mp3"));

    // No question in the collection.
    p.list().item(0)->setActive(true);
    p.frame->removeClick();
    EXPECT_EQ(captions(p.list()), (std::vector<QString>{"Chimes"}));
    EXPECT_FALSE(fs::exists(dir / "Applause.MP3"));
}

TEST(AudioList, APlayedItemRunsToItsEndInThePlayerWindow) {
    Panel p;
    test::TempDir dir;
    test::writeToneClip(dir / "tone.mp3", 0.3);
    p.frame = TAudioFrame::showForCollection(&p.host, dir.path());
    p.host.show();
    TAudioItemFrame* row = p.list().item(0)->row();
    // The paced null output plays in real time: the end comes from the
    // player, however long that takes on a busy machine.
    audioListServices().output = [] { return createNullAudioOutput(true); };
    row->playButton()->click();
    ASSERT_TRUE(row->isPlaying());
    ASSERT_NE(row->playerWindow(), nullptr);
    EXPECT_EQ(row->playButton()->toolTip(), "Stop");
    // While the item plays, its play button sits in the player window and acts as Stop. Afterwards
    // it has to return to the row, or the item could not be started again.
    EXPECT_EQ(row->playButton()->window(), row->playerWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isPlaying(); }, 30000));
    EXPECT_EQ(row->playButton()->window(), row->window());
    EXPECT_EQ(row->playButton()->toolTip(), "Play");

    // Esc in the player window stops it; a missing file does not play.
    row->playButton()->click();
    ASSERT_TRUE(row->isPlaying());
    QTest::keyClick(row->playerWindow(), Qt::Key_Escape);
    EXPECT_FALSE(row->isPlaying());
    // The row still exists when its file goes, so setPlaying(true) has to notice the loss itself
    // and stay off.
    fs::remove(dir / "tone.mp3");
    row->setPlaying(true);
    EXPECT_FALSE(row->isPlaying());
}

// An output that refuses to start.
class RefusingOutput final : public AudioOutput {
public:
    Status start(const Format&, size_t, int, FillFunction, StoppedFunction) override {
        // The status is stored as well as returned, so a caller that asks status() later gets the
        // same refusal.
        return m_status = Status(ErrorKind::Failed, "device refused");
    }
    void stop() override {}
    bool isActive() const override { return false; }
    Status status() const override { return m_status; }
    std::string backendName() const override { return "refusing"; }

private:
    Status m_status;
};

TEST(AudioList, APlayTheDeviceRefusesIsToldAndTheRowStaysStill) {
    Panel p;
    test::TempDir dir;
    test::writeToneClip(dir / "tone.mp3", 0.3);
    p.frame = TAudioFrame::showForCollection(&p.host, dir.path());
    TAudioItemFrame* row = p.list().item(0)->row();
    audioListServices().output = [] { return std::make_unique<RefusingOutput>(); };
    // This has to exist before the click, so that it is there to count and answer the box. The box
    // may appear only after click() has returned, hence the wait below.
    test::MessageBoxAnswers boxes;
    row->playButton()->click();
    EXPECT_FALSE(row->isPlaying());
    EXPECT_EQ(row->playButton()->toolTip(), "Play");
    EXPECT_EQ(row->playerWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count() == 1; }, 5000));
    EXPECT_TRUE(boxes.lastText().contains("device refused")) << boxes.lastText().toStdString();
}

TEST(AudioList, ALongCaptionIsShortenedWithTheWholeInItsHint) {
    Panel p;
    test::TempDir dir;
    test::writeToneClip(dir / "a.mp3", 0.1);
    p.frame = TAudioFrame::showForCollection(&p.host, dir.path());
    TAudioItem* item = p.list().item(0);
    // The caption already starts with a capital, so the label's raising of the first letter cannot
    // disturb the prefix check below.
    const QString caption = QStringLiteral("A very long caption that cannot fit the row at all");
    item->setCaption(caption);
    const QString shown = item->row()->captionLabel()->text();
    EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
    // Taking off the three dots must leave an exact beginning of the caption, so the text is cut
    // at its end and not in the middle.
    EXPECT_TRUE(caption.startsWith(shown.chopped(3)));
    EXPECT_EQ(item->row()->captionLabel()->toolTip(), caption + "\r\nDouble click to edit");
    item->setCaption(QStringLiteral("short"));
    EXPECT_EQ(item->row()->captionLabel()->text(), "Short");
    EXPECT_EQ(item->row()->captionLabel()->toolTip(), "Double click to edit");
}

TEST(AudioList, TheRowsReplaceMenuImportsIntoTheClipAndSavesACopy) {
    SceneFixture scene;
    TKAudio* clip = scene.addClip(20, "Intro", 0.3);
    const fs::path file = clip->getFileName();
    Panel p;
    p.frame = TAudioFrame::showForSlide(&p.host, scene.slide, scene.folder());
    TAudioItem* item = p.list().item(0);
    item->setActive(true);
    // Without the speech dialog Text-To-Speech says it is not there.
    p.frame->insertMenu()->aboutToShow();
    // The menu updates its entries on aboutToShow, which is emitted by hand above because the menu
    // is not opened here.
    EXPECT_FALSE(p.frame->menuItem("itTextToSpeech")->isEnabled());
    EXPECT_TRUE(p.frame->menuItem("itTextToSpeech")->text().contains("not available"));

    test::TempDir src;
    test::writeToneClip(src / "longer.mp3", 1.5);
    p.services.sources = {QString::fromStdString((src / "longer.mp3").string())};
    // Importing from the row replaces the sound inside the existing clip: the file path and start
    // frame stay, while the duration, the end frame and the row's text follow the new sound.
    item->row()->importClick();
    EXPECT_EQ(bytesOf(file), bytesOf(src / "longer.mp3"));
    EXPECT_GE(clip->duration(), 1500u);
    EXPECT_EQ(clip->startFrame(), 20);
    EXPECT_EQ(clip->endFrame(), 20 + test::soundFrames(clip->duration()) - 1);
    EXPECT_EQ(item->durationText(), QString::fromStdString(clip->getDurationText()));

    // The chosen name has no extension on purpose; saving has to add .mp3 to it.
    audioListServices().chooseSaveFile = [&](QWidget*) {
        return QString::fromStdString((src / "copy").string());
    };
    item->row()->saveClick();
    EXPECT_EQ(bytesOf(src / "copy.mp3"), bytesOf(file));
}

// A microphone that hums from its own thread.
class HumCapture final : public AudioCapture {
public:
    // Destroying a std::thread that is still joinable ends the program, so the thread must be
    // stopped before the members go.
    ~HumCapture() override { stop(); }
    Status start(const AudioCaptureSource&, Callback callback) override {
        m_run = true;
        // The callback is captured by copy because the thread goes on using it after start() has
        // returned. It is called on this thread, not on the caller's.
        m_thread = std::thread([this, callback] {
            // At 22,050 Hz 735 samples last 33.3 ms, which matches the sleep below, so sound
            // arrives at about the speed of a real device.
            std::vector<int16_t> block(735);
            // The counter runs on across blocks, so the sine continues without a jump where one
            // block meets the next.
            int64_t n = 0;
            while (m_run) {
                const int64_t at = monotonicUs();
                for (int16_t& s : block)
                    s = int16_t(9000 * std::sin(double(n++) * 2 * M_PI * 440 / 22050));
                callback({block.data(), block.size(), at});
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });
        return {};
    }
    void stop() override {
        // The flag must fall before the join, or the loop would not end and join() would wait for
        // ever. The joinable() check allows a second call, as when the destructor follows an
        // explicit stop().
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool isActive() const override { return m_run; }
    int sampleRate() const override { return 22050; }
    int channels() const override { return 1; }
    std::string backendName() const override { return "hum"; }

private:
    // Written by the controlling thread and read by the humming one, so it has to be atomic.
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

TEST(AudioList, ARecordingBecomesAVoiceOverClipOfTheScene) {
    SceneFixture scene;
    // This clip already holds the default name, so the recording must be called "Voice Over (2)".
    scene.addClip(5, "Voice Over");
    Panel p;
    audioListServices().capture = [] { return std::make_unique<HumCapture>(); };
    p.frame = TAudioFrame::showForSlide(&p.host, scene.slide, scene.folder());
    p.host.show();
    scene.slide.setCurrentFrame(60);
    p.frame->menuItem("itRecord")->trigger();
    ASSERT_EQ(p.list().count(), 2);
    TAudioItemFrame* row = p.list().item(1)->row();
    ASSERT_TRUE(row->isRecording());
    // Some sound first, by the recorder's own clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->timeLabel()->text() >= "00:00:400"; }, 30000));
    // While recording, the play button ends the take. Turning the take into a clip may leave a
    // progress window open, which the helper closes.
    closingProgress([&] { row->playButton()->click(); });
    EXPECT_FALSE(row->isRecording());
    ASSERT_EQ(scene.slide.audioItems().size(), 2u);
    TAudioItem* item = p.list().item(1);
    EXPECT_EQ(item->caption(), "Voice Over (2)");
    ASSERT_NE(item->sceneClip(), nullptr);
    EXPECT_EQ(item->sceneClip()->startFrame(), 60);
    // The limit is below the 400 ms waited for, which leaves room for sound lost at either end of
    // the take.
    EXPECT_GT(item->sceneClip()->duration(), 300u);
    test::expectCanonicalClip(item->file());
    EXPECT_FALSE(fs::exists(scene.folder() / "rec.wav"));
}

// ---- the background audio page -------------------------------------------------------

struct BackgroundPage {
    BackgroundPage() {
        project.setWorkFolder(dir.path().string() + "/");
        project.settings().soundFadeIn = 2;
        project.settings().soundFadeOut = 7; // from an older file
        project.settings().soundLowerVolume = 35;
        project.settings().soundLoop = false;
    }
    void open() {
        // The page has no parent, so nothing else deletes it: a test that calls open() must also
        // call close().
        page = TAudioBackFrame::showFor(nullptr, project, dir.path());
        page->show();
    }
    void close() {
        // The settings are taken over first, while the page and its audio list are still there to
        // be read. Deleting comes last, and the null pointer lets open() be called again.
        page->applyToProject();
        page->closeAudioFrame();
        delete page;
        page = nullptr;
    }
    FakeServices services;
    test::TempDir dir;
    TKProject project{test::testContext()};
    TAudioBackFrame* page = nullptr;
};

TEST(BackgroundAudioPage, TheSettingsShowOnlyWithASound) {
    BackgroundPage bg;
    bg.open();
    TAudioFrame* audio = bg.page->audioFrame();
    EXPECT_FALSE(bg.page->expanded());
    EXPECT_TRUE(bg.page->extraPanel()->isHidden());
    EXPECT_EQ(audio->emptyLabel()->text(), "no background audio\r\npress + button to add audio");
    EXPECT_TRUE(audio->addButton()->isEnabled());
    EXPECT_FALSE(audio->removeButton()->isEnabled());
    const int collapsed = bg.page->height();

    test::TempDir src;
    test::writeToneClip(src / "music.mp3", 0.5);
    bg.services.sources = {QString::fromStdString((src / "music.mp3").string())};
    audio->importClick();
    EXPECT_TRUE(bg.page->expanded());
    EXPECT_FALSE(bg.page->extraPanel()->isHidden());
    EXPECT_GT(bg.page->height(), collapsed);
    EXPECT_FALSE(audio->addButton()->isEnabled()) << "one background sound at most";
    EXPECT_TRUE(audio->removeButton()->isEnabled());
    // The background sound has one fixed file name in the project's folder, whatever the source is
    // called.
    EXPECT_EQ(bytesOf(bg.dir / "sound.mp3"), bytesOf(src / "music.mp3"));

    test::answerMessageBox(kIdYes, [&] { audio->removeClick(); });
    EXPECT_FALSE(bg.page->expanded());
    EXPECT_FALSE(fs::exists(bg.dir / "sound.mp3"));
    EXPECT_TRUE(audio->addButton()->isEnabled());
    bg.close();
    // The settings stay as they were.
    EXPECT_EQ(bg.project.settings().soundFadeIn, 2);
    EXPECT_EQ(bg.project.settings().soundLowerVolume, 35);
}

TEST(BackgroundAudioPage, FadeCodesOfOlderFilesStayUntilTheAuthorPicksOne) {
    BackgroundPage bg;
    test::writeToneClip(bg.dir / "sound.mp3", 0.3);
    // The file alone makes the page open expanded, but the caption comes from this setting and not
    // from the file name.
    bg.project.settings().soundName = "Theme";
    bg.open();
    EXPECT_TRUE(bg.page->expanded());
    EXPECT_EQ(bg.page->audioFrame()->list()->item(0)->caption(), "Theme");
    EXPECT_TRUE(bg.page->fadeButton(true, 2)->isChecked());
    EXPECT_EQ(bg.page->fadeInLabel()->text(), "Medium");
    // The buttons stand for the codes 0 to 3, so the stored 7 matches none of them. Checking one
    // as a fallback would misstate the stored value.
    for (int code = 0; code < 4; ++code)
        EXPECT_FALSE(bg.page->fadeButton(false, code)->isChecked()) << code;
    EXPECT_EQ(bg.page->lowerGauge()->position(), 35);
    EXPECT_FALSE(bg.page->loopBox()->checked());
    // Closed without a change: every value as stored, the unknown code too.
    bg.close();
    TKStream out;
    writeProjectSettings(out, bg.project.settings());
    TKStream in;
    // The bytes go into a second stream, so that reading starts at the beginning and uses only
    // what was written.
    in.setBytes(out.bytes());
    TKProjectSettings read;
    ASSERT_TRUE(readProjectSettings(in, read));
    EXPECT_EQ(read.soundFadeIn, 2);
    EXPECT_EQ(read.soundFadeOut, 7);
    EXPECT_EQ(read.soundLowerVolume, 35);
    EXPECT_FALSE(read.soundLoop);
    EXPECT_EQ(read.soundName, "Theme");

    // A click sets a code; the row keeps one button down.
    bg.open();
    // The first argument picks the row: true is fade in, false is fade out. This click replaces
    // the unknown 7 with 3.
    bg.page->fadeButton(false, 3)->click();
    bg.page->fadeButton(true, 1)->click();
    EXPECT_FALSE(bg.page->fadeButton(true, 2)->isChecked());
    EXPECT_EQ(bg.page->fadeOutLabel()->text(), "Long");
    bg.page->loopBox()->setChecked(true);
    bg.close();
    EXPECT_EQ(bg.project.settings().soundFadeIn, 1);
    EXPECT_EQ(bg.project.settings().soundFadeOut, 3);
    EXPECT_TRUE(bg.project.settings().soundLoop);
}

TEST(BackgroundAudioPage, RecordingOverTheMoviePreviewAddsTheSoundOnlyWhenThePreviewWorked) {
    BackgroundPage bg;
    bg.open();
    TAudioFrame* audio = bg.page->audioFrame();
    bool works = false;
    int previews = 0;
    // works is captured by reference, so the same fake can fail on the first recording and succeed
    // on the second. It writes the take in both cases, which gives the failed run a file to clear
    // away.
    audioListServices().previewWithNarration = [&](TKProject& project, const fs::path& wav) {
        EXPECT_EQ(&project, &bg.project);
        ++previews;
        test::writeFile(wav, test::wav16(test::tone(500, 22050, 22050), 1, 22050));
        return works;
    };
    QString asked;
    test::answerMessageBox(kIdYes, [&] { audio->recordClick(); }, &asked);
    EXPECT_EQ(asked, "Would you like to preview the movie during background audio recording ?");
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(audio->list()->hasItems()) << "a failed preview adds nothing";
    EXPECT_FALSE(fs::exists(bg.dir / "rec.wav")) << "nor leaves its take behind";
    EXPECT_FALSE(bg.page->expanded());

    works = true;
    test::answerMessageBox(kIdYes, [&] { audio->recordClick(); });
    ASSERT_TRUE(audio->list()->hasItems());
    EXPECT_EQ(audio->list()->item(0)->caption(), "Voice Over");
    test::expectCanonicalClip(bg.dir / "sound.mp3");
    EXPECT_FALSE(fs::exists(bg.dir / "rec.wav"));
    EXPECT_TRUE(bg.page->expanded());
    bg.close();
    // The clip's caption reaches the project only when the page is closed and applied.
    EXPECT_EQ(bg.project.settings().soundName, "Voice Over");
}

// ---- the audio editor's imports ------------------------------------------------------

TEST(AudioEditorImports, ImportAndTheCollectionInsertAtTheCursor) {
    // This comes first because it creates the application object that the form, a widget, needs.
    FakeServices services;
    test::TempDir dir;
    TProgramSettings settings;
    test::writeFile(dir / "clip.wav", test::wav16(test::tone(400, 22050, 4000), 1, 22050));
    // The rate is the same as the clip's, so its 1000 samples go in without a change in number and
    // the counts add up exactly: 4000, 5000, 6000.
    test::writeFile(dir / "more.wav", test::wav16(test::tone(600, 22050, 1000), 1, 22050));
    TAEForm form(dir / "clip.wav", dir.path(), settings);
    form.setOutputFactory([] { return createNullAudioOutput(false); });
    form.setMessageSink([](const QString&) {});
    form.setImportChooser(
        [&](QWidget*) { return QString::fromStdString((dir / "more.wav").string()); });
    form.setCollectionPicker([&](QWidget*) { return dir / "more.wav"; });
    form.show();
    form.openFile();
    const size_t before = size_t(form.session().count());
    ASSERT_TRUE(form.button("btnImport")->isEnabled());
    ASSERT_TRUE(form.button("btnAudioCollection")->isEnabled());
    form.button("btnImport")->click();
    EXPECT_EQ(size_t(form.session().count()), before + 1000);
    // Ctrl+A is the shortcut for the collection here, not for selecting everything; a mere
    // selection would leave the count at 5000.
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(size_t(form.session().count()), before + 2000);
}

} // namespace
} // namespace sc
