// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_inputs.h"

#include <mutex>

namespace sc {

namespace {

// The sound server's inputs, asked afresh on every call: a server that
// starts or gains a device after the program started is seen, and no
// server means no devices.
class SoundServerInputs final : public AudioInputs {
public:
    std::vector<std::string> deviceNames() override {
        const std::unique_ptr<AudioInputs> server = makePulseAudioInputs();
        return server ? server->deviceNames() : std::vector<std::string>{};
    }
    std::vector<std::string> deviceIds() override {
        const std::unique_ptr<AudioInputs> server = makePulseAudioInputs();
        return server ? server->deviceIds() : std::vector<std::string>{};
    }
};

struct Installed {
    std::mutex mutex;
    std::unique_ptr<AudioInputs> inputs;
};

Installed& installed() {
    static Installed state;
    return state;
}

} // namespace

AudioInputs& audioInputs() {
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    if (!state.inputs)
        state.inputs = std::make_unique<SoundServerInputs>();
    return *state.inputs;
}

void setAudioInputs(std::unique_ptr<AudioInputs> inputs) {
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    state.inputs = std::move(inputs);
}

} // namespace sc
