// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/audio_edit_history.h"
#include "recording/sample_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sc {

// The sound the audio editor window edits, without the window: the file,
// its samples, cursor and selection, the clipboard file, the undo lists and
// the work folder "ae<N>" in the project's working folder that holds their
// files. Every operation records its undo step, leaves the samples as they
// were when it fails, and answers an empty text or the message to show.
class TKAudioEditSession {
public:
    // Makes the work folder: "ae" + the lowest N from 1 up not yet there.
    TKAudioEditSession(std::filesystem::path file, const std::filesystem::path& projectFolder);
    // Deletes the work folder with everything in it.
    ~TKAudioEditSession();
    TKAudioEditSession(const TKAudioEditSession&) = delete;
    TKAudioEditSession& operator=(const TKAudioEditSession&) = delete;

    // Loads the file by its extension: MPEG audio resampled to 22050 Hz,
    // raw and WAV at their own rate (WAV mixed to mono).
    std::string open();
    // Writes the samples back to the file in its format, whole: the file is
    // replaced only once the new one is complete. Another extension writes
    // nothing.
    std::string save();

    // Inserts a WAV or MPEG file at the cursor at this sound's rate and
    // selects what came in.
    std::string import(const std::filesystem::path& file);
    // Inserts recorded 16-bit mono samples of `rate` Hz at the cursor,
    // converted to this sound's rate, and selects them.
    std::string insertRecording(const std::vector<int16_t>& recorded, int rate);

    std::string deleteSelection();
    std::string copySelection();
    std::string cut();
    std::string paste();
    std::string insertSilence(double seconds);
    std::string nullSignal();
    std::string changeVolume(int percent);
    std::string normalize();
    std::string fadeIn();
    std::string fadeOut();
    TKAudioEditHistory::Outcome undo();
    TKAudioEditHistory::Outcome redo();

    const std::filesystem::path& file() const { return m_file; }
    const std::filesystem::path& workFolder() const { return m_folder; }
    const std::vector<int16_t>& samples() const { return m_samples; }
    int32_t count() const { return m_count; }
    int sampleRate() const { return m_rate; }
    bool opened() const { return m_opened; }
    bool clipboardFull() const { return m_clipboardFull; }
    const TKAudioEditHistory& history() const { return m_history; }

    int32_t cursor() const { return m_cursor; }
    void setCursor(int32_t sample);
    int32_t selectionStart() const { return m_selStart; }
    int32_t selectionEnd() const { return m_selEnd; }
    bool hasSelection() const { return m_selEnd > m_selStart; }
    void select(int32_t start, int32_t end);

private:
    // The selection, else the whole sound less its last two samples.
    void operationRange(int32_t& start, int32_t& end) const;
    std::string changeInPlace(uint8_t operation, const std::function<void(int32_t, int32_t)>& run);
    void selectAfter(const TKAudioEditHistory::Outcome& outcome);

    std::filesystem::path m_file;
    std::filesystem::path m_folder;
    std::vector<int16_t> m_samples;
    int32_t m_count = 0;
    int m_rate = 22050;
    bool m_opened = false;
    bool m_clipboardFull = false;
    int32_t m_cursor = 0;
    int32_t m_selStart = 0;
    int32_t m_selEnd = 0;
    TKAudioEditHistory m_history;
};

} // namespace sc
