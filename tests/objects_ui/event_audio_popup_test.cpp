// SPDX-License-Identifier: GPL-3.0-or-later
#include "../model/stored_edit_state.h"
#include "../platform/synth_audio.h"
#include "../recording/clip_fixtures.h"
#include "common/program_settings.h"
#include "common/ui/popup_button.h"
#include "model/audio_clip.h"
#include "model/project.h"
#include "objects/button.h"
#include "objects/object_kinds.h"
#include "objects/ui/button_frame.h"
#include "qt_test_app.h"
#include "recording/ui/audio_item.h"
#include "recording/ui/audio_list.h"
#include "test_context.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

namespace fs = std::filesystem;

// Adds an audio clip to a button's event through the button's property frame. The scene's edit
// state says which object and event are being edited, updateEventPage makes the frame follow it,
// and the audio popup then imports an MP3 through a replaced file chooser. The clip must end up in
// event 1 and not in event 3, change the popup button's glyph and mark the project modified.
TEST(EventAudioPopup, TheEditedEventsClipsAreAddedThroughTheButtonsAudioPopup) {
    test::ensureWidgetsApplication();
    registerObjectKinds();
    programSettings().setProgressPinned(false);
    test::TempDir dir;
    TKProject project(test::testContext());
    project.setWorkFolder((dir / "work").string());
    fs::create_directories(dir / "work");
    TKSlide* scene = project.addScene();
    TKButton* button = TKBase::construct<TKButton>(*scene);
    test::StoredEditState state;
    scene->setEditState(&state);
    TButtonFrame* frame = nullptr;
    QWidget panel;
    frame = TButtonFrame::createFor(&panel, *button);
    // No event edited: the hint, not the event's popups.
    EXPECT_FALSE(frame->paction->isVisibleTo(frame));

    state.setEventOwner(button);
    // Owner and kind are both set before updateEventPage; until then the frame keeps the event's
    // popups hidden.
    state.setEventKind(1);
    frame->updateEventPage();
    ASSERT_TRUE(frame->paction->isVisibleTo(frame));
    ASSERT_TRUE(frame->pfAudio->buttonEnabled());
    EXPECT_EQ(frame->pfAudio->leftGlyph(), audioListGlyph(false));

    const TAudioListServices saved = audioListServices();
    test::writeMp3(dir / "ding.mp3", test::tone(880, 22050, 5000), 22050, 1, 64);
    audioListServices().chooseSources = [&](QWidget*, bool) {
        return QStringList{QString::fromStdString((dir / "ding.mp3").string())};
    };
    frame->pfAudio->press();
    auto* list = frame->pfAudio->popup()->findChild<TAudioFrame*>();
    ASSERT_NE(list, nullptr);
    list->importClick();
    frame->pfAudio->popupDeactivated();
    // The services are global, and the replaced chooser refers to the local dir, so it must not
    // outlive this test.
    audioListServices() = saved;

    ASSERT_EQ(button->event(1).audioClips.size(), 1u);
    EXPECT_TRUE(fs::exists(button->event(1).audioClips[0]->getFileName()));
    EXPECT_TRUE(button->event(3).audioClips.empty());
    EXPECT_EQ(frame->pfAudio->leftGlyph(), audioListGlyph(true));
    EXPECT_TRUE(project.modified());
    // The state is declared after the project and so destroyed before it; the scene must let go of
    // the pointer first.
    scene->setEditState(nullptr);
}

} // namespace
} // namespace sc
