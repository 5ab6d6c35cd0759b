// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sc {

class TProgramSettings;
struct UCommon;

// What projects, recorders and builders need of the program around them:
// the program settings, and the data folder's sub-folders, the working
// folders and the frame rate (UCommon). The program makes one at start-up
// and hands it to what it creates; nothing below the program reaches for a
// global of them. A test makes its own.
class TKContext {
public:
    TKContext(TProgramSettings& settings, UCommon& common)
        : m_settings(&settings), m_common(&common) {}

    TProgramSettings& settings() const { return *m_settings; }
    // The folders (ending with "/") and the frame rate.
    const UCommon& folders() const { return *m_common; }
    // The same, with the flags of a paste under way, which editing
    // changes.
    UCommon& common() const { return *m_common; }

private:
    TProgramSettings* m_settings;
    UCommon* m_common;
};

} // namespace sc
