// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_inputs.h"

namespace sc {

namespace {

class NoAudioInputs final : public AudioInputs {
public:
    std::vector<std::string> deviceNames() override { return {}; }
};

std::unique_ptr<AudioInputs>& installed() {
    static std::unique_ptr<AudioInputs> inputs;
    return inputs;
}

} // namespace

AudioInputs& audioInputs() {
    static NoAudioInputs none;
    auto& inputs = installed();
    return inputs ? *inputs : static_cast<AudioInputs&>(none);
}

void setAudioInputs(std::unique_ptr<AudioInputs> inputs) {
    installed() = std::move(inputs);
}

} // namespace sc
