// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application object, and a scene with bars, marks, a view key point and
// an audio clip whose waveform the timeline draws, bound to a timeline view.

#include "../model/audio_test_support.h"
#include "common/frame_store.h"
#include "model/audio_clip.h"
#include "model/timeline_marks.h"
#include "status_assert.h"
#include "timeline/scene_timeline_binding.h"
#include "timeline/ui/timeline_frame.h"

#include <QApplication>
#include <QImage>

#include <memory>

namespace sc::test {

// The one application of the binary: the off-screen platform unless an X
// session of its own was given (with_xvfb.sh sets SC_XVFB_SESSION).
inline QApplication& application() {
    if (!qEnvironmentVariableIsSet("SC_XVFB_SESSION") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sc_timeline_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline bool inXvfbSession() {
    return qEnvironmentVariableIsSet("SC_XVFB_SESSION");
}

struct TimelineScene {
    TimelineScene() : slide(owner) {
        owner.sceneSeconds = 12;
        slide.setNumber(1);
        slide.frames().setLength(360);
        first = addShape(21, 90);
        second = addShape(60, 150); // overlaps the first: row 2
        second->setSelected(true);
        locked = addShape(200, 300);
        locked->setLocked(true);
        slide.marks().addMark("Start", 40);
        const int stop = slide.marks().addMark("Stop", 170);
        slide.marks().getMark(stop)->setAction(TKTimelineMark::kStop);
    }

    TestShape* addShape(int32_t start, int32_t end) {
        auto* shape = TKBase::construct<TestShape>(slide);
        shape->setStartFrame(start);
        shape->setEndFrame(end);
        shape->assignNextNumber();
        shape->assignDefaultName();
        return shape;
    }

    // A clip of a tone that swells and fades, with its peaks.
    TKAudio* addClip(int32_t start) {
        auto clip = std::make_unique<TKAudio>(slide);
        clip->setIndex(1);
        clip->setName("Voice Over");
        std::vector<int16_t> samples = tone(330, kClipSampleRate, clipSamples(3.0), 0.9);
        for (size_t i = 0; i < samples.size(); ++i) {
            const double envelope = std::sin(3.14159265 * double(i) / double(samples.size()));
            samples[i] = int16_t(samples[i] * envelope * (0.6 + 0.4 * std::sin(double(i) / 900)));
        }
        writeMp3(clip->getFileName(), samples, kClipSampleRate, 1, kClipBitrate);
        EXPECT_TRUE(test::isOk(clip->updateDuration()));
        clip->setFrames(start, start + soundFrames(clip->duration()) - 1);
        clip->loadSpectrum();
        return static_cast<TKAudio*>(slide.addAudioClip(std::move(clip)));
    }

    ClipOwner owner;
    TKSlide slide;
    TKSceneTimelineBinding binding{slide};
    TestShape* first = nullptr;
    TestShape* second = nullptr;
    TestShape* locked = nullptr;
};

} // namespace sc::test
