// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/audio_options.h"

#include "common/program_settings.h"
#include "recording_ui_support.h"

#include <QComboBox>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sc {
namespace {

// A mixer with fixed devices that keeps the volumes it is given.
struct FakeMixer : AudioDeviceControl {
    std::vector<AudioInputDevice> list;
    std::map<std::string, int> volumes;
    // Each entry reads "id:line", so an empty vector shows that the frame never asked for a line
    // change.
    std::vector<std::string> lines;
    std::vector<AudioInputDevice> devices() override { return list; }
    // An id without an entry in volumes reports false and leaves v as it was. That is how a test
    // gives a device no volume control.
    bool volume(const std::string& id, int& v) override {
        auto it = volumes.find(id);
        if (it == volumes.end())
            return false;
        v = it->second;
        return true;
    }
    bool setVolume(const std::string& id, int v) override {
        volumes[id] = v;
        return true;
    }
    bool setLine(const std::string& id, const std::string& line) override {
        lines.push_back(id + ":" + line);
        return true;
    }
};

// Gives the first device two lines with index 1 ("Headset") active and a volume of 40000. The
// second has no lines, -1 as its active index and no entry in volumes, so volume() fails for it.
std::unique_ptr<FakeMixer> twoDevices() {
    auto m = std::make_unique<FakeMixer>();
    m->list = {{"Built-in Microphone", "alsa_input.a", {"Internal", "Headset"}, {"in", "hs"}, 1},
               {"USB Headset", "alsa_input.b", {}, {}, -1}};
    m->volumes = {{"alsa_input.a", 40000}};
    return m;
}

TEST(AudioOptions, NoDevicesDisablesEverything) {
    test::application();
    TProgramSettings s;
    TAudioOptionsFrame f(s, std::make_unique<FakeMixer>());
    EXPECT_EQ(f.deviceBox()->count(), 0);
    EXPECT_FALSE(f.deviceBox()->isEnabled());
    EXPECT_FALSE(f.lineBox()->isEnabled());
    EXPECT_FALSE(f.volumeBar()->isEnabled());
    EXPECT_FALSE(f.calibrateButton()->isEnabled());
}

TEST(AudioOptions, StoredDeviceIsShownWithItsLineAndVolume) {
    test::application();
    TProgramSettings s;
    s.setRecordingDevice("Built-in Microphone");
    auto mixer = twoDevices();
    // The frame takes over the mixer, so the plain pointer has to be fetched before the move. It
    // is good only while the frame lives.
    FakeMixer* m = mixer.get();
    TAudioOptionsFrame f(s, std::move(mixer));
    EXPECT_EQ(f.deviceBox()->currentIndex(), 0);
    EXPECT_EQ(f.lineBox()->currentText(), QStringLiteral("Headset")); // the active port
    EXPECT_EQ(f.volumeBar()->value(), 40000);
    EXPECT_TRUE(m->lines.empty()); // showing changes nothing
    // A device without volume control disables volume and Calibrate.
    f.deviceBox()->setCurrentIndex(1);
    EXPECT_EQ(s.recordingDevice(), "USB Headset");
    EXPECT_FALSE(f.volumeBar()->isEnabled());
    EXPECT_FALSE(f.calibrateButton()->isEnabled());
}

TEST(AudioOptions, UnpluggedStoredDeviceKeepsItsName) {
    test::application();
    TProgramSettings s;
    s.setRecordingDevice("Studio Mic (unplugged)");
    TAudioOptionsFrame f(s, twoDevices());
    EXPECT_EQ(f.deviceBox()->currentIndex(), 0);
    // The name matches neither device. The box falls back to index 0, but filling it must not
    // write that choice into the settings.
    EXPECT_EQ(s.recordingDevice(), "Studio Mic (unplugged)");
    f.deviceBox()->setCurrentIndex(1); // the author picks one
    EXPECT_EQ(s.recordingDevice(), "USB Headset");
}

TEST(AudioOptions, CalibrationLowersLoudInputBy300) {
    test::application();
    TProgramSettings s;
    auto mixer = twoDevices();
    FakeMixer* m = mixer.get();
    TAudioOptionsFrame f(s, std::move(mixer));
    for (int peak : {32000, 29001, 29000, 12000})
        f.handlePeak(peak);
    // Only peaks above 29000 lower the volume: 32000 and 29001 take 300 each, while 29000 and
    // 12000 change nothing, which leaves 39400.
    EXPECT_EQ(f.volumeBar()->value(), 40000 - 600);
    // The slider and the mixer must agree, so a calibration step has to reach the device as well
    // as the display.
    EXPECT_EQ(m->volumes["alsa_input.a"], 40000 - 600);
}

TEST(AudioOptions, VolumeMapsOntoTheServerRange) {
    EXPECT_EQ(inputVolumeToServer(0), 0u);
    EXPECT_EQ(inputVolumeToServer(kInputVolumeMax), 0x10000u);
    EXPECT_EQ(serverVolumeToInput(0x10000u), kInputVolumeMax);
    EXPECT_EQ(serverVolumeToInput(0x20000u), kInputVolumeMax); // above normal
    // Integer scaling there and back may lose a step, so 30000 returns as 29999. The exact number
    // is pinned here.
    EXPECT_EQ(serverVolumeToInput(inputVolumeToServer(30000)), 29999);
}

} // namespace
} // namespace sc
