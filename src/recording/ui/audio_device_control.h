// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sc {

// One recording device of the sound server and its input lines (ports).
struct AudioInputDevice {
    std::string name; // shown and kept in the settings
    std::string id;   // the sound server's name of the source
    std::vector<std::string> lines;
    std::vector<std::string> lineIds;
    int activeLine = -1;
};

// Input volume 0..65535 maps linearly onto the server's 0..normal volume.
inline constexpr int kInputVolumeMax = 65535;

// The mixer side of the recording devices: which devices and lines exist,
// and the input volume. Changing the volume changes it for the whole
// system and unmutes the source.
class AudioDeviceControl {
public:
    virtual ~AudioDeviceControl() = default;
    virtual std::vector<AudioInputDevice> devices() = 0;
    // False when the device has no volume control.
    virtual bool volume(const std::string& deviceId, int& volume) = 0;
    virtual bool setVolume(const std::string& deviceId, int volume) = 0;
    virtual bool setLine(const std::string& deviceId, const std::string& lineId) = 0;
};

// The sound server's sources that are not monitors of an output; nullptr
// when no server answers.
std::unique_ptr<AudioDeviceControl> makePulseAudioDeviceControl();

int serverVolumeToInput(unsigned serverVolume);
unsigned inputVolumeToServer(int volume);

} // namespace sc
