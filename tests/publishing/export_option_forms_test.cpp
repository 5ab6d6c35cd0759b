// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/export_option_forms.h"

#include "../common_ui/qt_app.h"
#include "model/slide.h"
#include "publishing/video_export.h"
#include "publishing_test_support.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace sc {
namespace {

using test::SampleProject;

// A lower rate factor means better quality. The expected values fit a straight line from 40 at
// quality 1 to 16 at quality 100, rounded: 80 gives 40 - 79 * 24 / 99, about 20.8, so 21. Values
// outside 1 to 100 count as the nearest end, as 0 and 150 show.
TEST(Mp4Quality, MapsToAStatedX264RateFactor) {
    const struct {
        int quality;
        int crf;
    } cases[] = {{1, 40}, {80, 21}, {100, 16}, {50, 28}, {0, 40}, {150, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(mp4QualityCrf(c.quality), c.crf) << c.quality;
    // The quality stored in the project has to pass through the same mapping on its way to the
    // encoder settings.
    SampleProject sample;
    sample.project->settings().mp4Options.quality = 100;
    EXPECT_EQ(videoOutputOf(*sample.project, 9).video.crf, 16);
}

TEST(Mp4OptionsForm, OkWritesTheSixValuesCancelNone) {
    test::application();
    SampleProject sample;
    {
        TH264OptionsForm form(*sample.project);
        form.quality()->setValue(40);
        form.reject();
    }
    EXPECT_EQ(sample.project->settings().mp4Options.quality, 80);
    TH264OptionsForm form(*sample.project);
    EXPECT_EQ(form.quality()->value(), 80);
    EXPECT_FALSE(form.width()->isEnabled());
    form.quality()->setValue(40);
    form.adjust()->setChecked(true);
    form.width()->setValue(5001); // beyond the range: the last value
    // Below the range, so the spin box takes its lowest value, 10.
    form.height()->setValue(9);
    form.mute()->setChecked(true);
    form.accept();
    const TKMp4Options& m = sample.project->settings().mp4Options;
    EXPECT_EQ(m.quality, 40);
    EXPECT_TRUE(m.customSize);
    EXPECT_EQ(m.width, 5000);
    EXPECT_EQ(m.height, 10);
    EXPECT_TRUE(m.noAudio);
}

TEST(FlashOptionsForm, AChangeDropsTheScenesCachedPictures) {
    test::application();
    SampleProject sample;
    TKProjectSettings& s = sample.project->settings();
    s.imageCompression = 0;
    {
        TFlashOptionsForm form(*sample.project);
        EXPECT_TRUE(form.jpegQuality()->isEnabled());
        // Going to 256 colours and back to JPEG leaves the compression at 0, so grayscale is the
        // only setting that really differs on accept.
        form.colours256()->setChecked(true);
        EXPECT_FALSE(form.jpegQuality()->isEnabled());
        form.jpeg()->setChecked(true);
        form.grayscale()->setChecked(!s.grayscale);
        // Cleared right before accept(), so the flag checked below can only come from accepting
        // the form.
        sample.project->setModified(false);
        form.accept();
    }
    EXPECT_TRUE(s.grayscale);
    EXPECT_EQ(s.imageCompression, 0);
    EXPECT_TRUE(sample.project->modified());
    sample.project->setModified(false);
    TFlashOptionsForm unchanged(*sample.project);
    unchanged.accept();
    EXPECT_FALSE(sample.project->modified());
}

TEST(RangeForm, HiddenScenesKeepTheirStateAndKindsRoundTrip) {
    test::application();
    SampleProject sample;
    TKSlide& hidden = sample.scene(1);
    hidden.setIncluded(false);
    const std::vector<int32_t> chosen{int32_t(hidden.number())};
    // The hidden scene is chosen from the start. Its row is disabled, so neither checkAll(false)
    // nor checkAll(true) may change it, and it stays in the result both times.
    TRangeForm scenes(*sample.project, false, chosen);
    ASSERT_EQ(scenes.list()->count(), 3);
    EXPECT_FALSE(scenes.list()->item(1)->flags() & Qt::ItemIsEnabled);
    scenes.checkAll(false);
    EXPECT_EQ(scenes.chosenScenes(), chosen);
    scenes.checkAll(true);
    EXPECT_EQ(scenes.chosenScenes(),
              (std::vector<int32_t>{int32_t(sample.scene(0).number()), int32_t(hidden.number()),
                                    int32_t(sample.scene(2).number())}));

    const uint32_t mask = (1u << 4) | (1u << 10) | (1u << 20); // balloon, cursor, hotkey
    TRangeForm kinds(mask);
    ASSERT_EQ(kinds.list()->count(), 15);
    // Row 0 is checked although bit 2, the lowest of the full mask, is not set here: the rows do
    // not follow the order of the bits.
    EXPECT_EQ(kinds.list()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(kinds.chosenKinds(), mask);
    EXPECT_EQ(kindMaskOf(kindsOfMask(mask)), mask);
    kinds.checkAll(true);
    // Bits 2 to 12 and 17 to 20 are set, 11 + 4 = 15, which matches the number of rows. A kind
    // added to the list changes both numbers.
    EXPECT_EQ(kinds.chosenKinds(), 0x1E1FFCu); // every kind of the list
}

} // namespace
} // namespace sc
