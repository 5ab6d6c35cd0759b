// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sc {

// The sound system's capture devices (microphones and line inputs), in the
// order the system lists them; index 0 is the first device.
class AudioInputs {
public:
    virtual ~AudioInputs() = default;
    // Human-readable names of the devices.
    virtual std::vector<std::string> deviceNames() = 0;
    // The sound server's names of the same devices, in the same order (what
    // AudioCaptureSource::name takes); empty when the source has none.
    virtual std::vector<std::string> deviceIds() { return {}; }
};

// The source the program asks. Unless another source was installed it is
// the sound server's, chosen at first use; without a server it reports no
// devices, as on a machine without sound input.
AudioInputs& audioInputs();

// Installs the source of device lists; nullptr restores the sound server's.
void setAudioInputs(std::unique_ptr<AudioInputs> inputs);

// The sound server's inputs (every source that is not the monitor of an
// output); nullptr when no sound server answers.
std::unique_ptr<AudioInputs> makePulseAudioInputs();

} // namespace sc
