// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/sample_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sc {

// The audio editor's operations as its steps record them.
namespace audio_edit {
constexpr uint8_t kInsertSilence = 0;
constexpr uint8_t kDelete = 1; // also the delete of Cut
constexpr uint8_t kPaste = 2;
constexpr uint8_t kImport = 4;
constexpr uint8_t kRecord = 7;
constexpr uint8_t kVolume = 8; // also normalize and null signal
constexpr uint8_t kFade = 9;
} // namespace audio_edit

// One undoable step: the operation and the samples [position, position +
// length) it touched; its data file is named after the serial.
struct TKAudioEditStep {
    uint8_t operation = 0;
    int32_t position = 0;
    int32_t length = 0;
    int32_t serial = 0;
};

// 0 inserting, 1 removing, 2 changing in place (3 counts as removing, 5 and
// 6 as changing).
int audioEditKind(uint8_t operation);

// Writes the step's range of samples, headerless, to the file: 0, or -1
// when it cannot be written.
int saveAudioEditData(const TKAudioEditStep& step, const std::filesystem::path& file,
                      const std::vector<int16_t>& samples);
// Reverses the step with its data file (the samples it removed or changed).
int undoAudioEdit(const TKAudioEditStep& step, const std::filesystem::path& file,
                  std::vector<int16_t>& samples, int32_t& count,
                  const TSampleProgressEvent& progress = {});
// Applies the step again with its data file (the samples it inserted or
// its changed ones).
int redoAudioEdit(const TKAudioEditStep& step, const std::filesystem::path& file,
                  std::vector<int16_t>& samples, int32_t& count,
                  const TSampleProgressEvent& progress = {});

// The editor's undo and redo lists, at most five steps, their data files
// "u<serial>.ae" and "r<serial>.ae" in the work folder.
class TKAudioEditHistory {
public:
    static constexpr int kMaxSteps = 5;

    explicit TKAudioEditHistory(std::filesystem::path workFolder)
        : m_folder(std::move(workFolder)) {}

    // Records a step: removing and changing steps before the samples change
    // (their range is saved now), inserting ones after. A new edit empties
    // the redo list. False when the data could not be saved; undo is then
    // unavailable until the next step.
    bool addUndoStep(uint8_t operation, int32_t position, int32_t length,
                     const std::vector<int16_t>& samples, bool clearRedo = true);

    // What an undo or redo did: 0 or the failing routine's code, with the
    // selection it leaves ([start, end), empty when start == end) and the
    // message for a failure.
    struct Outcome {
        int result = 0;
        int32_t selectionStart = 0;
        int32_t selectionEnd = 0;
        std::string error;
    };
    // Reverses the newest step. Its redo step is kept only when the undo
    // succeeded; the step leaves the undo list either way.
    Outcome undo(std::vector<int16_t>& samples, int32_t& count,
                 const TSampleProgressEvent& progress = {});
    // Applies the newest undone step again.
    Outcome redo(std::vector<int16_t>& samples, int32_t& count,
                 const TSampleProgressEvent& progress = {});

    bool canUndo() const { return m_undoEnabled && !m_undo.empty(); }
    bool canRedo() const { return m_redoEnabled && !m_redo.empty(); }
    size_t undoCount() const { return m_undo.size(); }
    size_t redoCount() const { return m_redo.size(); }
    const std::vector<TKAudioEditStep>& undoSteps() const { return m_undo; }
    // Forgets both lists (the files go with the work folder).
    void clear();

    std::filesystem::path undoFile(const TKAudioEditStep& step) const;
    std::filesystem::path redoFile(const TKAudioEditStep& step) const;

private:
    std::filesystem::path m_folder;
    std::vector<TKAudioEditStep> m_undo;
    std::vector<TKAudioEditStep> m_redo;
    bool m_undoEnabled = false;
    bool m_redoEnabled = false;
};

} // namespace sc
