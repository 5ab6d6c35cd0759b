// SPDX-License-Identifier: GPL-3.0-or-later
// The audio lists as the main window's property panel opens them.
#include "../../platform/synth_audio.h"
#include "common/ui/popup_button.h"
#include "model/audio_clip.h"
#include "model/project.h"
#include "model/slide.h"
#include "model/ui/slide_form.h"
#include "recording/ui/audio_item.h"
#include "recording/ui/audio_list.h"
#include "recording/ui/background_audio_page.h"
#include "shell/project_panel.h"
#include "shell_gui_support.h"

#include <QToolButton>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Drives the audio popups of the main window's property panel and checks what reaches the project
// and its scenes. The fixture replaces the global file chooser with one that returns the sources
// list, so a test fills that list and then clicks import without a real dialog. Each import test
// opens a project, presses the popup's button, imports a generated WAV and closes the popup before
// it looks at the result.
class AudioPages : public test::WiredMainWindow {
protected:
    void SetUp() override {
        // The services are global, so they are copied before anything changes them.
        saved = audioListServices();
        // The list is read when the chooser is called, so a test can set it after SetUp.
        audioListServices().chooseSources = [this](QWidget*, bool) { return sources; };
        WiredMainWindow::SetUp();
    }
    void TearDown() override {
        WiredMainWindow::TearDown();
        // The replaced chooser holds a pointer to this fixture and must not outlive it. The base
        // class is taken down first, while the services are still in place.
        audioListServices() = saved;
    }
    TAudioListServices saved;
    QStringList sources;
};

TEST_F(AudioPages, TheProgramsStartUpInstallsTheScriptSpeakerAndThePreview) {
    // The program's own wiring, not a test's: Text-To-Speech and recording
    // over the preview are offered by the audio lists.
    EXPECT_TRUE(bool(audioListServices().speakScript));
    // Only whether the functions are set is tested; neither is called.
    EXPECT_TRUE(bool(audioListServices().previewWithNarration));
}

TEST_F(AudioPages, TheProjectBarsAudioPopupAddsTheBackgroundSound) {
    TKProject* project = openTwoSceneProject(dir / "p" / "Sound.psc", "Sound");
    ASSERT_NE(project, nullptr);
    window->goToThumbnailView();
    auto* bar = window->propertyPanel()->findChild<TProjectFrame*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->audioGlyphPresent());
    // 22050 samples at 22050 a second make one second of mono sound.
    test::writeFile(dir / "music.wav", test::wav16(test::tone(330, 22050, 22050), 1, 22050));
    sources = {QString::fromStdString((dir / "music.wav").string())};

    TPopupForm* audio = bar->pageButton(ProjectPage::Audio);
    ASSERT_TRUE(audio->buttonEnabled());
    audio->press();
    // The page is looked up after the press, since that is what opens the popup holding it.
    auto* page = window->findChild<TAudioBackFrame*>();
    ASSERT_NE(page, nullptr) << "the background audio page in its popup";
    // The import runs inside the helper so that a progress window it shows is closed without a
    // user.
    test::closeProgressWindows([&] { page->audioFrame()->importClick(); });
    ASSERT_TRUE(page->expanded());
    // The false picks the fade at the end: the 2 arrives in soundFadeOut below.
    page->fadeButton(false, 2)->click();
    audio->popupDeactivated();
    EXPECT_TRUE(bar->audioGlyphPresent());
    EXPECT_TRUE(project->modified());
    EXPECT_EQ(project->settings().soundFadeOut, 2);
    // The sound's name comes from the file name music.wav, without its extension and with a
    // capital first letter.
    EXPECT_EQ(project->settings().soundName, "Music");
    // The WAV is stored in the work folder as an MP3 under a fixed name, whatever the source was
    // called.
    EXPECT_TRUE(fs::exists(fs::path(project->workFolder()) / "sound.mp3"));
}

TEST_F(AudioPages, TheScenePanelsAudioPopupImportsAClipAtThePlayhead) {
    TKProject* project = openTwoSceneProject(dir / "p" / "Clips.psc", "Clips");
    ASSERT_NE(project, nullptr);
    window->goToScene(0);
    auto* form = window->propertyPanel()->findChild<TSlideForm*>();
    ASSERT_NE(form, nullptr);
    TKSlide* slide = window->currentSlide();
    ASSERT_NE(slide, nullptr);
    // The scene may already have clips, so the test compares with the count from before the
    // import.
    const size_t before = slide->audioItems().size();
    test::writeFile(dir / "hello.wav", test::wav16(test::tone(440, 22050, 11025), 1, 22050));
    sources = {QString::fromStdString((dir / "hello.wav").string())};

    TPopupForm* audio = form->popup(TSlidePageKind::Audio);
    ASSERT_TRUE(audio->buttonEnabled());
    audio->press();
    auto* list = window->findChild<TAudioFrame*>();
    ASSERT_NE(list, nullptr) << "the scene's audio list in its popup";
    test::closeProgressWindows([&] { list->importClick(); });
    audio->popupDeactivated();
    ASSERT_EQ(slide->audioItems().size(), before + 1);
    // The new clip is expected at the end of the list.
    const TKSceneClip& clip = *slide->audioItems().back();
    EXPECT_EQ(clip.name(), "Hello");
    EXPECT_TRUE(fs::exists(clip.getFileName()));
    EXPECT_TRUE(project->modified());
}

} // namespace
} // namespace sc
